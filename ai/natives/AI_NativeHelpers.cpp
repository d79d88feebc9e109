/*
 * Turns the raw 32-bit argument words of the natives into checked pointers, values and records,
 * and turns results back into words. An address word goes through AI_fn_pWordBytes, which bounds
 * it by the value stack, by a variable block of the running code or by the engine heap. A word
 * that names a record goes through CheckedRecord, which asks the owning system whether the pointer
 * is still live before handing it out. Results leave as pool texts, as one word, or as words
 * pushed on the value stack. The rest gives sort keys that make a value ordered as an unsigned
 * integer, and readers for record fields, triangle lists and object lists.
 */
#include "ai/natives/detail/AI_NativeHelpers.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "ai/runtime/AI_RuntimeObjects.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/base/BAS.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/foundation/math/CRV.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/foundation/math/MATH.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/game/objects/OBJ.h"
#include "engine/audio/gamesound/SND.h"
#include "engine/game/world/WOR.h"
#include "engine/game/world/WOR_Documents.h"
#include "engine/foundation/records/world/WOR_Record.h"

// Byte offset of the sorted field inside its record, read by the OffsetKey functions on each key
// they build. A sort key receives just the element's address, so the offset travels through this
// global: set it before a sort that uses AI_fn_pfnOffsetSortKey, and keep it unchanged until that
// sort ends.
uint32_t AI_g_ulSortKeyOffset = 0;

// ---- Addresses --------------------------------------------------------------------

namespace {

// Whether [p, p + bytes) may be used when p lies in the block [begin, begin +
// size); *inside tells whether it lies there at all.
bool FitsBlock(const uint8_t* p, uint64_t bytes, const uint8_t* begin, uint64_t size, bool* inside) {
    // An address equal to begin + size is already outside, so a zero-size block contains no
    // address. On this path *inside stays as the caller left it, which lets one flag collect the
    // answer over several blocks.
    if (!begin || p < begin || uint64_t(p - begin) >= size) return false;
    *inside = true;
    // The room left is found by subtraction, so a huge byte count cannot wrap the sum around. In a
    // block of 16 bytes, an address at offset 12 has 4 left: a request for 4 fits, one for 8 does
    // not.
    return bytes <= size - uint64_t(p - begin);
}

// The variable blocks the running AI code reaches: its instances' blocks and
// its models' global blocks. An address inside one must keep its bytes there;
// 1 when it does, 0 when it passes the block's end, -1 when the address lies
// in none of them (its extent is unknown).
int FitsVariableBlock(const uint8_t* p, uint64_t bytes, const AI_st_Engine* e) {
    // Set by whichever block contains the address and not reset afterwards, so an overrun in one
    // block is remembered while the remaining blocks are still tried. One block that holds the
    // whole extent is enough for the answer 1.
    bool inside = false;
    // The current and the owner instance may be null or the same one; a null is skipped, and a
    // repeated one merely costs a second look.
    for (const AI_st_Instance* a : {e->m_pstCurrentInstance, e->m_pstOwnerInstance}) {
        if (!a) continue;
        if (FitsBlock(p, bytes, a->m_pucVariables, a->m_ulVariableSize, &inside)) return 1;
        for (uint32_t i = 0; i < AI_k_MaxModelSlots; ++i)
            if (FitsBlock(p, bytes, a->m_apucBlocks[i], a->m_aulBlockSizes[i], &inside)) return 1;
    }
    for (const AI_st_Model* m : {e->m_pstCurrentModel, e->m_pstOwnerModel})
        if (m && FitsBlock(p, bytes, m->m_pucGlobalBlock, m->m_ulGlobalBlockSize, &inside)) return 1;
    // The caller must keep 0 and -1 apart: 0 refuses the address for good, while -1 sends it on to
    // the heap test in AI_fn_pWordBytes.
    return inside ? 0 : -1;
}

}  // namespace

// Resolves a word to a pointer only when the requested bytes are usable there, otherwise null. The
// order is variable block, then engine heap for a plain address, and the stack bounds for a word
// with the stack tag. Variable blocks come first because their limits are tighter: an overrun into
// a neighbouring variable block would still lie in used heap.
void* AI_fn_pWordBytes(AI_Word word, uint64_t bytes) {
    void* p = AI_fn_pWordPointer(word);
    const AI_st_Engine* e = AI_g_pstEngine;
    if (!p || !(word & AI_k_StackWordTag)) {
        if (!p) return nullptr;
        // A variable's address: its bytes must stay in its block.
        const int fits = e ? FitsVariableBlock(static_cast<const uint8_t*>(p), bytes, e) : -1;
        if (fits >= 0) return fits ? p : nullptr;
        // Any other address (an array's element, a record): a word keeps its
        // pointer for the whole run, so it may name a block freed since (a
        // released mix or bank) or now part of another block; its bytes must
        // lie in one block of the engine heap that is still in use.
        return MEM_fn_bIsInUseRange(p, bytes) ? p : nullptr;
    }
    // A tagged word is relative to the engine's value stack, so without an engine there are no
    // bounds to check it against.
    if (!e) return nullptr;
    // Without its tag the word is a byte offset from the stack base. With a stack of 1024 words,
    // 4096 bytes, a 12-byte vector at offset 4088 would end at 4100 and is refused, while 8 bytes
    // there end exactly at 4096 and pass. The limit is the whole stack, not its current top.
    const uint64_t stackBytes = uint64_t(e->m_pulStackEnd - e->m_pulStackBase) * sizeof(AI_Word);
    return uint64_t(word & ~AI_k_StackWordTag) + bytes <= stackBytes ? p : nullptr;
}

// The same check as AI_fn_pWordBytes, with an error that carries the caller's name, the word and
// the size. It still answers null, so the caller has to test the result.
void* AI_fn_pWordBlock(AI_Word word, uint64_t bytes, const char* who) {
    void* p = AI_fn_pWordBytes(word, bytes);
    if (!p) DBG_fn_vError("%s: the word 0x%08X names no %llu readable bytes\n", who, word, (unsigned long long)bytes);
    return p;
}

// Reads a vector and accepts it only when its three components are finite, so that a NaN or an
// infinity does not spread into positions or physics. Both refusals are reported under szWhat.
bool AI_fn_bReadFiniteVector(AI_Word ulWord, const char* szWhat, MATH_st_Vector* pstOut) {
    const void* pvVector = AI_fn_pWordBytes(ulWord, sizeof(MATH_st_Vector));
    if (!pvVector) {
        DBG_fn_vError("AI: %s without a vector is refused\n", szWhat);
        return false;
    }
    // The copy comes before the test, so after a refusal for a value that is not finite *pstOut
    // already holds the refused vector. Without readable bytes it is left untouched. Use the
    // output only when the answer is true.
    std::memcpy(pstOut, pvVector, sizeof(*pstOut));
    if (!std::isfinite(pstOut->x) || !std::isfinite(pstOut->y) || !std::isfinite(pstOut->z)) {
        DBG_fn_vError("AI: %s refuses a vector that is not finite\n", szWhat);
        return false;
    }
    return true;
}

MATH_st_Vector AI_fn_stWordVector(AI_Word ulWord) {
    MATH_st_Vector v;
    AI_fn_bReadWordValue(ulWord, &v);
    return v;
}

MATH_st_Matrix AI_fn_stWordMatrix(AI_Word ulWord) {
    MATH_st_Matrix m;
    AI_fn_bReadWordValue(ulWord, &m);
    return m;
}

AI_Word AI_fn_ulWriteVector(AI_Word ulOut, const MATH_st_Vector& stValue) { return AI_fn_ulWriteWordValue(ulOut, stValue); }
AI_Word AI_fn_ulWriteMatrix(AI_Word ulOut, const MATH_st_Matrix& stValue) { return AI_fn_ulWriteWordValue(ulOut, stValue); }

// ---- Records that argument words name ---------------------------------------------

namespace {

// The pointer a word names when it may name a record: a value-stack address
// never does.
const void* RecordPointer(AI_Word word) {
    // Records live outside the value stack, so a tagged word is turned into null here and
    // CheckedRecord refuses it without asking the live test.
    return (word & AI_k_StackWordTag) ? nullptr : AI_fn_pWordPointer(word);
}

void Refused(const char* who, AI_Word word, const char* what) {
    DBG_fn_vError("%s: the word 0x%08X names no %s; the call is refused\n", who, word, what);
}

// Null while there is no current world. VisitLiveGroups then visits nothing, and each non-zero
// group or member word is refused.
const GRP_st_GroupTable* CurrentGroups() {
    return WOR_g_pstCurrentWorld ? &WOR_g_pstCurrentWorld->m_stGroups : nullptr;
}

// Sub-groups nest a few levels at most; the bound keeps damaged (cyclic)
// lists from looping.
constexpr int kGroupDepth = 8;

// Calls visit on the group and the sub-groups it lists, until visit answers true.
template <class Visit>
bool VisitGroup(const GRP_st_Group* g, int depth, Visit&& visit) {
    // The top group has depth 0 and depth 8 is still visited, which makes nine levels at most. A
    // list that leads back to its own group ends here instead of recursing without limit.
    if (!g || depth > kGroupDepth) return false;
    if (visit(g)) return true;
    if (g->uwFlags & GRP_k_SubGroup) return false;   // its pvParent is its parent, not a list
    const auto* list = static_cast<const GRP_st_SubGroupList*>(g->pvParent);
    if (!list) return false;
    for (uint32_t i = 0; list->ppstGroups && i < list->uwCount; ++i)
        if (VisitGroup(list->ppstGroups[i], depth + 1, visit)) return true;
    for (uint32_t i = 0; list->pstPairs && i < list->uwPairCount; ++i)
        if (VisitGroup(list->pstPairs[i].pstGroup, depth + 1, visit)) return true;
    return false;
}

template <class Visit>
bool VisitLiveGroups(Visit&& visit) {
    // Slots for which GRP_fn_pstLiveGroup gives null are passed over by VisitGroup, so gaps in the
    // table do not end the walk. The first visit that answers true does.
    const GRP_st_GroupTable* t = CurrentGroups();
    for (uint32_t i = 0; t && i < t->ulCount; ++i)
        if (VisitGroup(GRP_fn_pstLiveGroup(t, i), 0, visit)) return true;
    return false;
}

// The record a word names when `live` accepts its pointer; 0 is none
// without a word, anything else that is not live is reported as `what`.
template <class T, class Live>
T* CheckedRecord(AI_Word word, const char* who, const char* what, Live&& live) {
    // Zero is the scripts' way to say none, so it gives null without a report. The caller gets
    // null for a refused word too and cannot tell the two apart by the result.
    if (!word) return nullptr;
    const void* p = RecordPointer(word);
    if (p && live(p)) return static_cast<T*>(const_cast<void*>(p));
    Refused(who, word, what);
    return nullptr;
}

}  // namespace

// Gives the game object a word names, or null. The pointer is handed to OBJ_fn_bIsLiveObject
// before it is used as an object, since a script may still hold the word of one destroyed earlier.
OBJ_cl_GameObject* AI_fn_poWordObject(AI_Word word, const char* who) {
    return CheckedRecord<OBJ_cl_GameObject>(word, who, "live object", [](const void* p) {
        return OBJ_fn_bIsLiveObject(static_cast<const OBJ_cl_GameObject*>(p));
    });
}

// Searches the current world's groups and their sub-groups for this very address. The pointer is
// compared and not followed, so a stale word can be tested without touching the memory it names.
// The cost grows with the number of groups.
GRP_st_Group* AI_fn_pstWordGroup(AI_Word word, const char* who) {
    return CheckedRecord<GRP_st_Group>(word, who, "group of the current world", [](const void* p) {
        return VisitLiveGroups([p](const GRP_st_Group* g) { return g == p; });
    });
}

// As for groups, with one more level: the member tables of the visited groups are scanned for the
// address. A member that belongs to another world's groups is therefore refused.
GRP_st_Member* AI_fn_pstWordGroupMember(AI_Word word, const char* who) {
    return CheckedRecord<GRP_st_Member>(word, who, "member of a group of the current world", [](const void* p) {
        return VisitLiveGroups([p](const GRP_st_Group* g) {
            // A group without a member table is treated as empty; the visit then answers false and
            // the walk goes on with the next group.
            for (uint32_t i = 0; g->ppstMembers && i < g->uwMemberCount; ++i)
                if (g->ppstMembers[i] == p) return true;
            return false;
        });
    });
}

MAT_st_Material* AI_fn_pstWordMaterial(AI_Word word, const char* who) {
    return CheckedRecord<MAT_st_Material>(word, who, "live material", MAT_fn_bIsLiveMaterial);
}

// A curve has no live test of its own here. The word must be the address of an entry that the open
// bigfile reader knows, and the type of that entry must be the curve type; the address of a loaded
// record of another type is refused.
CRV_st_Record* AI_fn_pstWordCurve(AI_Word word, const char* who) {
    return CheckedRecord<CRV_st_Record>(word, who, "loaded curve record", [](const void* p) {
        const BIG_st_Reader* r = BIG_g_pstReader;
        // With no reader open the entry becomes -1, the same as an address not found, and the
        // lookup of the type is then not reached.
        const int32_t entry = r ? BIG_fn_lFindAddress(r, p) : -1;
        return entry >= 0 && BIG_fn_uwTypeAtIndex(r, r->m_pstEntries[entry].m_ucTypeIndex) == CRV_k_RecordType;
    });
}

SND_tdstSoundMix* AI_fn_pstWordSoundMix(AI_Word word, const char* who) {
    return CheckedRecord<SND_tdstSoundMix>(word, who, "live sound mix", SND_fn_bIsLiveSoundMix);
}

SND_tdstSoundBank* AI_fn_pstWordSoundBank(AI_Word word, const char* who) {
    return CheckedRecord<SND_tdstSoundBank>(word, who, "live sound bank", SND_fn_bIsLiveSoundBank);
}

SND_tdstSoundRecord* AI_fn_pstWordSoundRecord(AI_Word word, const char* who) {
    return CheckedRecord<SND_tdstSoundRecord>(word, who, "live sound record", SND_fn_bIsLiveSoundRecord);
}

const TiXmlNode* AI_fn_pWordXmlNode(AI_Word word, const char* who) {
    return CheckedRecord<const TiXmlNode>(word, who, "node of a live XML document", WOR_fn_bIsLiveXmlNode);
}

const TiXmlAttribute* AI_fn_pWordXmlAttribute(AI_Word word, const char* who) {
    return CheckedRecord<const TiXmlAttribute>(word, who, "attribute of a live XML document",
                                               WOR_fn_bIsLiveXmlAttribute);
}

// ---- Texts -----------------------------------------------------------------------

AI_Word AI_fn_ulReturnText(const char* text, uint32_t length) {
    // Returns a text as a pool string. Without a pool string the constant empty text is returned
    // instead, so the script receives a text word in both cases. A length of 0 skips the copy,
    // which lets text be null then.
    char* pool = AI_fn_szNewPoolString(length);
    if (!pool) return AI_fn_ulPointerWord(AI_fn_szEmptyText());
    if (length) std::memcpy(pool, text, length);
    pool[length] = 0;
    return AI_fn_ulPointerWord(pool);
}

// The wide version of AI_fn_ulReturnText, with room for extra characters behind the text. The
// terminator is written at length, not at length + extra, so a text of 5 with extra 3 reads as 5
// characters until a caller fills the spare room.
AI_Word AI_fn_ulReturnWideText(const char16_t* text, uint32_t length, uint32_t extra) {
    char16_t* pool = AI_fn_wszNewPoolString(length + extra);
    if (!pool) return AI_fn_ulPointerWord(AI_fn_wszEmptyText());
    // The length counts characters, and the copy needs bytes: 5 characters are 10 bytes.
    if (length) std::memcpy(pool, text, size_t(length) * sizeof(char16_t));
    pool[length] = 0;
    return AI_fn_ulPointerWord(pool);
}


// ---- Values on the value stack -------------------------------------------------------

namespace {

// A value of 1 or 2 bytes sign-extended, of 4 bytes as it is.
AI_Word SmallValueWord(const void* value, uint32_t bytes) {
    // The int8_t cast makes the conversion sign-extend: the byte 0xFF becomes 0xFFFFFFFF, which is
    // -1, and 0x7F stays 127. Two bytes behave the same way below.
    if (bytes == 1) return AI_Word(int32_t(*static_cast<const int8_t*>(value)));
    int16_t h = 0;
    if (bytes == 2) {
        std::memcpy(&h, value, 2);
        return AI_Word(int32_t(h));
    }
    AI_Word w = 0;
    // The word starts at zero, so 3 bytes leave the top byte clear, and sizes above 4 are cut to
    // the first word.
    std::memcpy(&w, value, bytes < 4 ? bytes : 4);
    return w;
}

}  // namespace

// Hands back a value of any size with its last word as the native's result and the words before it
// on the value stack. A 12-byte vector pushes 8 bytes and returns the third float; up to 4 bytes
// nothing is pushed. Null or an empty value gives 0.
AI_Word AI_fn_ulReturnSplitValue(const void* value, uint32_t bytes) {
    if (!value || !bytes) return 0;
    if (bytes <= 4) return SmallValueWord(value, bytes);
    // Subtracting 1 first keeps a full last word out of the push: 8 bytes give a head of 4, not 8.
    // For 6 bytes the head is 4 and the last 2 bytes go into a zeroed word, without sign
    // extension.
    const uint32_t head = (bytes - 1) / 4 * 4;   // the words before the last
    if (AI_g_pstEngine) AI_fn_vPushWords(AI_g_pstEngine, value, head);
    AI_Word last = 0;
    std::memcpy(&last, static_cast<const uint8_t*>(value) + head, bytes - head);
    return last;
}

// Puts the whole value on the value stack and returns its size in bytes, in contrast to
// AI_fn_ulReturnSplitValue, which keeps the last word as the result. Without an engine or a value
// nothing is pushed and the size is 0.
AI_Word AI_fn_ulReturnPushedValue(const void* value, uint32_t bytes) {
    if (!AI_g_pstEngine || !value) return 0;
    // With no DLL loaded, 1 or 2 bytes are widened to a full word by sign before the push. The
    // returned size stays that of the value: a 16-bit value gives 2 although a word was pushed.
    // With a DLL loaded the bytes go through AI_fn_vPushArguments whatever their size.
    if (!AI_g_bDLLLoaded && bytes <= 2) {
        AI_fn_vPushWord(AI_g_pstEngine, SmallValueWord(value, bytes));
        return bytes;
    }
    AI_fn_vPushArguments(value, bytes);
    return bytes;
}

// ---- Sort keys ------------------------------------------------------------------------

namespace {

// Copies through memcpy because a key may point at a field with no alignment for T inside a
// record.
template <class T>
T Load(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

// Ascending keys of the value types 2 to 8 (the descending key is the
// complement).
uint32_t AscendingKey(uint8_t type, const void* p) {
    switch (type) {
    // Adding half the range moves the smallest signed value to 0 and keeps the order: -128 becomes
    // 0, -5 becomes 123 and 127 becomes 255.
    case 2: return uint32_t(int32_t(Load<int8_t>(p)) + 128);
    case 3: return Load<uint8_t>(p);
    case 4: return uint32_t(int32_t(Load<int16_t>(p)) + 32768);
    case 5: return Load<uint16_t>(p);
    // Flipping the sign bit does for 32 bits what the additions do above: -1 becomes 0x7FFFFFFF,
    // just below 0, which becomes 0x80000000.
    case 6: return Load<uint32_t>(p) ^ 0x80000000u;
    case 7: return Load<uint32_t>(p);
    default: {
        // Type 8 is a float, sorted by its bits. Positive values get the sign bit set; negative
        // ones are inverted, since their bits grow as the value falls. So -2.0 gives 0x3FFFFFFF,
        // -1.0 gives 0x407FFFFF and 1.0 gives 0xBF800000, which is ascending order. Minus zero
        // sorts just before plus zero.
        const uint32_t b = Load<uint32_t>(p);
        return (b & 0x80000000u) ? ~b : b ^ 0x80000000u;
    }
    }
}

// Type and direction are template parameters so that each pairing is a plain function the sort can
// call with an address alone. The complement reverses the order over the full 32 bits: 3 and 5
// become 0xFFFFFFFC and 0xFFFFFFFA.
template <uint8_t Type, bool Descending>
uint32_t ValueKey(const void* p) {
    const uint32_t k = AscendingKey(Type, p);
    return Descending ? ~k : k;
}

// Adds the shared offset and then behaves as ValueKey, so one set of functions serves fields at
// different places in a record.
template <uint8_t Type, bool Descending>
uint32_t OffsetKey(const void* p) {
    return ValueKey<Type, Descending>(static_cast<const uint8_t*>(p) + AI_g_ulSortKeyOffset);
}

// Vector components are floats 4 bytes apart, so axis 2 is read at byte 8 with the float key, type
// 8.
template <uint8_t Axis, bool Descending>
uint32_t AxisKey(const void* p) {
    return ValueKey<8, Descending>(static_cast<const uint8_t*>(p) + 4 * Axis);
}

// Indexed by type - 2, then direction.
constexpr AI_tdpfnSortKey kValueKeys[7][2] = {
    {ValueKey<2, false>, ValueKey<2, true>}, {ValueKey<3, false>, ValueKey<3, true>},
    {ValueKey<4, false>, ValueKey<4, true>}, {ValueKey<5, false>, ValueKey<5, true>},
    {ValueKey<6, false>, ValueKey<6, true>}, {ValueKey<7, false>, ValueKey<7, true>},
    {ValueKey<8, false>, ValueKey<8, true>},
};
// The same layout as kValueKeys, which the two lookup functions below rely on: type 6 descending
// is row 4, column 1 in both tables.
constexpr AI_tdpfnSortKey kOffsetKeys[7][2] = {
    {OffsetKey<2, false>, OffsetKey<2, true>}, {OffsetKey<3, false>, OffsetKey<3, true>},
    {OffsetKey<4, false>, OffsetKey<4, true>}, {OffsetKey<5, false>, OffsetKey<5, true>},
    {OffsetKey<6, false>, OffsetKey<6, true>}, {OffsetKey<7, false>, OffsetKey<7, true>},
    {OffsetKey<8, false>, OffsetKey<8, true>},
};
// Indexed by axis + 3 x direction.
constexpr AI_tdpfnSortKey kAxisKeys[6] = {AxisKey<0, false>, AxisKey<1, false>, AxisKey<2, false>,
                                          AxisKey<0, true>,  AxisKey<1, true>,  AxisKey<2, true>};

}  // namespace

// Key function for elements that are plain values of the given type. Types outside 2 to 8 give
// null, so test the result before sorting.
AI_tdpfnSortKey AI_fn_pfnValueSortKey(uint8_t type, bool descending) {
    return (type >= 2 && type <= 8) ? kValueKeys[type - 2][descending] : nullptr;
}

AI_tdpfnSortKey AI_fn_pfnVectorSortKey(uint8_t axis, bool descending) {
    // Axis 1 descending is entry 1 + 3 = 4, AxisKey<1, true>. An axis above 2 gives null.
    return axis <= 2 ? kAxisKeys[axis + 3 * (descending ? 1 : 0)] : nullptr;
}

// Key function for a field inside a record. It depends on AI_g_ulSortKeyOffset during the sort,
// unlike the functions from AI_fn_pfnValueSortKey.
AI_tdpfnSortKey AI_fn_pfnOffsetSortKey(uint8_t type, bool descending) {
    return (type >= 2 && type <= 8) ? kOffsetKeys[type - 2][descending] : nullptr;
}

// Size in bytes of a sort value: 1 for types 2 and 3, 2 for types 4 and 5, 4 for types 6 to 8. A
// result of 0 means the type cannot be sorted, which matches the null from the key lookups.
uint32_t AI_fn_ulSortValueSize(uint8_t type) {
    static constexpr uint8_t kSizes[9] = {0, 0, 1, 1, 2, 2, 4, 4, 4};
    return type <= 8 ? kSizes[type] : 0;
}

// ---- Record types --------------------------------------------------------------------

bool AI_fn_bRecordFieldOffset(const AI_st_RecordTypeHeader* type, uint32_t index, uint32_t* offset) {
    // The field index counts in order of offset, not in the order the fields are stored. Fields
    // stored with offsets 8, 0 and 4 give 4 for index 1. The limit on the count comes first
    // because the count sizes the allocation and the loop; on false *offset is not written.
    if (!type || type->m_ulFieldCount > AI_k_RecordFieldLimit || index >= type->m_ulFieldCount) return false;
    struct Pair {
        uint32_t m_ulOffset;
        uint32_t m_ulSecond;
    };
    std::vector<Pair> pairs(type->m_ulFieldCount);
    // The field records follow the header directly, so the first one lies just past it. They are
    // copied out one at a time, which asks nothing of their alignment.
    const auto* fields = reinterpret_cast<const uint8_t*>(type + 1);
    for (uint32_t i = 0; i < type->m_ulFieldCount; ++i) {
        AI_st_RecordField f;
        std::memcpy(&f, fields + size_t(i) * sizeof(AI_st_RecordField), sizeof(f));
        pairs[i] = {f.m_ulOffset, f.m_ulSecond};
    }
    // Sorting on the offset alone is enough: two fields with the same offset would give the same
    // result in either order.
    BAS_fn_vSort(pairs.data(), sizeof(Pair), uint32_t(pairs.size()),
                 [](const void* p) { return static_cast<const Pair*>(p)->m_ulOffset; });
    *offset = pairs[index].m_ulOffset;
    return true;
}

// ---- Geometry -----------------------------------------------------------------------

AI_st_TriangleList AI_fn_stReadTriangleList(AI_Handle handle, int32_t first, int32_t end) {
    AI_st_Array* a = AI_fn_pObjectFromHandle(handle);
    // The element size stands in for a type check: an array whose elements are not the size of a
    // vector cannot be read as vertices. The empty list covers this, a handle without an array and
    // an array without data.
    if (!a || a->m_uwElementSize != sizeof(MATH_st_Vector) || !a->m_pucData) return {nullptr, 0};
    // A negative end means up to the last vertex. first and end count vertices, not triangles, and
    // the range is half open.
    if (end < 0) end = a->m_lCount;
    if (first < 0 || end > a->m_lCount || first > end) return {nullptr, 0};
    const auto* vertices = reinterpret_cast<const MATH_st_Vector*>(a->m_pucData) + first;
    // Vertices left over after the last full triple are dropped: first 0 and end 8 give 2
    // triangles. The list points into the array's own storage, so it must be read before that
    // array changes or is released.
    return {vertices, uint32_t(end - first) / 3};
}

// Decides from two surface words whether a test looks through a surface. The values 156 and 157 in
// w4 settle it first, whatever w0 holds. Then self blocks w0 96, which would otherwise pass in the
// list at the end.
bool AI_fn_bSeeThroughSurface(uint32_t w0, uint32_t w4, bool option, bool self) {
    if (w4 == 156) return true;
    if (w4 == 157) return false;
    if (self && w0 == 96) return false;
    // The option replaces the list below rather than adding to it: w0 111 is seen through without
    // the option and blocks with it, and w0 109 is the reverse.
    if (option) return w0 == 109 || w0 == 110 || w0 == 117;
    switch (w0) {
    case 96: case 111: case 116: case 118: case 119: case 120: case 125: case 130: case 140: return true;
    default: return false;
    }
}

// Reads count object words, stride bytes apart, into out. A word that names no live object becomes
// a null entry and the result is still true, so the list keeps its length and positions, and
// callers must skip nulls. False means there were no words to read; out is then empty.
bool AI_fn_bReadObjectList(const uint8_t* words, uint32_t count, uint32_t stride, const char* who,
                           std::vector<OBJ_cl_GameObject*>* out) {
    out->clear();
    if (!words && count) return false;
    out->resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        AI_Word word;
        std::memcpy(&word, words + size_t(i) * stride, sizeof(word));
        (*out)[i] = AI_fn_poWordObject(word, who);
    }
    return true;
}

bool AI_fn_bReadObjectList(AI_Word list, uint32_t count, uint32_t stride, const char* who,
                           std::vector<OBJ_cl_GameObject*>* out) {
    // A smaller stride, 0 included, would make neighbouring words overlap, so it is raised to one
    // word.
    if (stride < sizeof(AI_Word)) stride = sizeof(AI_Word);
    // The last element needs only its object word, not a full stride. Three elements 12 bytes
    // apart need 2 * 12 + 4 = 28 bytes. A count of 0 asks for no bytes, and the list comes out
    // empty with the result true even when the address resolves to null.
    const uint64_t bytes = count ? uint64_t(count - 1) * stride + sizeof(AI_Word) : 0;
    return AI_fn_bReadObjectList(static_cast<const uint8_t*>(AI_fn_pWordBytes(list, bytes)), count, stride, who, out);
}
