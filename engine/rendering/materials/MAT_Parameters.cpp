/*
 * Keeps the shader parameters of a material layer in one packed heap block per shader stage: a
 * head, then entries of varying length, holding either 16-byte elements or curves. Lookups walk
 * from the front, since an entry's length follows from its tag and count. Setting by key builds an
 * entry head from a template table and passes it to one routine that overwrites, converts or
 * appends. Appending, converting and removing can move the block, so entry pointers have to be
 * looked up again afterwards. Blocks are also read from a stream, copied, relocated and freed.
 */
#include "engine/rendering/materials/detail/MAT_Parameters.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/materials/detail/MAT_Layer.h"
#include "engine/rendering/shaders/SHD.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/math/CRV.h"

namespace {

// Key templates: tag and count.
struct ParamTemplate {
    uint8_t tag;
    uint8_t count;
};
// Indexed by parameter key, so the order of the rows matters. Key 8, for example, has tag 0x00 and
// count 4, which makes an array of 4 * 16 = 64 bytes.
constexpr ParamTemplate kParamTemplates[MAT_C_ParamKeyCount] = {
    {0xA0, 1}, {0xA0, 1}, {0x60, 1}, {0x80, 1}, {0xC0, 2}, {0xC0, 2}, {0x00, 1}, {0x00, 2}, {0x00, 4}, {0x00, 1}, {0x00, 2},
};

constexpr uint32_t kParamHeadBytes = sizeof(MAT_st_ParamEntry);
// The classic variants walk the entries in this layout.
static_assert(sizeof(MAT_st_ParamEntry) == SHD_C_ParamEntryHeadBytes);
// The first entry starts right behind this head, so the head's size also decides the alignment of
// the entries.
static_assert(sizeof(MAT_st_ParamBlock) == 8);
constexpr uint32_t kParamBlockHeadBytes = sizeof(MAT_st_ParamBlock);
// Stored sizes (m_uwSize) count 4 bytes for the block head and 4 for each entry head, whatever
// these take in memory.
constexpr uint32_t kParamStoredHead = 4;

// Entries differ in length, so the ordinal is reached by stepping over those before it. An ordinal
// at or past the count gives null.
MAT_st_ParamEntry* ParamEntryAt(MAT_st_ParamBlock* block, uint32_t ordinal) {
    if (!block || ordinal >= block->m_ucCount) return nullptr;
    MAT_st_ParamEntry* e = MAT_fn_pstFirstParam(block);
    for (uint32_t i = 0; i < ordinal; ++i) e = MAT_fn_pstNextParam(e);
    return e;
}

uint32_t ParamEntryBytes(const MAT_st_ParamEntry* e) { return kParamHeadBytes + MAT_fn_ulParamDataBytes(e->m_ucTag, e->m_ucCount); }

// Frees what the curves hold, not the entry's own bytes, so it has to run before those bytes are
// overwritten or released. An entry without curves is left alone.
void ParamFreeCurves(MAT_st_ParamEntry* e) {
    const uint32_t curves = MAT_fn_ulParamCurveCount(e->m_ucTag);
    for (uint32_t i = 0; i < curves; ++i) CRV_fn_vFree(&MAT_fn_pstParamCurves(e)[i]);
}

// The entry's value as four floats (curves evaluated at 0, missing ones 0).
void ParamValueAsFloats(MAT_st_ParamEntry* e, float out[4]) {
    std::memset(out, 0, 4 * sizeof(float));
    const uint32_t curves = MAT_fn_ulParamCurveCount(e->m_ucTag);
    if (curves) {
        for (uint32_t i = 0; i < curves; ++i) out[i] = CRV_fn_fValueAt(&MAT_fn_pstParamCurves(e)[i], 0.0f);
    } else if (e->m_ucCount) {
        // Takes the first 16-byte element alone: with a count of 4 the other 48 bytes are ignored.
        // A count of 0 leaves the zeros.
        std::memcpy(out, MAT_fn_pvParamData(e), 4 * sizeof(float));
    }
}

// The entry's own tag and count decide how much is read from value: one float per curve, or count
// * 16 bytes for an array.
void ParamSetValue(MAT_st_ParamEntry* e, const void* value) {
    if (MAT_fn_ulParamCurveCount(e->m_ucTag))
        MAT_fn_vSetParamCurveConstants(e, static_cast<const float*>(value));
    else
        std::memcpy(MAT_fn_pvParamData(e), value, MAT_fn_ulParamDataBytes(e->m_ucTag, e->m_ucCount));
}

// Returns the pointer by reference so that callers can store a reallocated block back into the
// layer. A stage other than the pixel one selects the vertex field, so callers that must refuse
// other stages test for them first.
MAT_st_ParamBlock*& ParamBlockField(MAT_st_Layer* layer, uint32_t stage) {
    return stage == MAT_C_StagePixel ? layer->m_pstPixelParams : layer->m_pstVertexParams;
}

}  // namespace

// Types 0x04 to 0x10 stand for one to four curves: 0x0C >> 2 = 3. A result of 0 sends the entry
// down the array path in the size functions.
uint32_t MAT_fn_ulParamCurveCount(uint8_t ucTag) {
    const uint32_t type = ucTag & MAT_C_ParamTypeMask;
    return type >= 0x04 && type <= 0x10 ? type >> 2 : 0;
}

// Size as counted in m_uwSize, with 8 bytes per curve: three curves make 24, an array of count 2
// makes 32. The memory taken is given by MAT_fn_ulParamDataBytes.
uint32_t MAT_fn_ulParamSize(uint8_t ucTag, uint8_t ucCount) {
    const uint32_t curves = MAT_fn_ulParamCurveCount(ucTag);
    return curves ? curves * 8 : uint32_t(ucCount) * 16;
}

// Size in memory, where a curve takes a whole CRV_st_Value. For curves the count plays no part.
// Allocation and walking both rest on this result, so they have to agree on it.
uint32_t MAT_fn_ulParamDataBytes(uint8_t ucTag, uint8_t ucCount) {
    const uint32_t curves = MAT_fn_ulParamCurveCount(ucTag);
    return curves ? curves * uint32_t(sizeof(CRV_st_Value)) : uint32_t(ucCount) * 16;
}

MAT_st_ParamEntry* MAT_fn_pstFirstParam(MAT_st_ParamBlock* b) { return reinterpret_cast<MAT_st_ParamEntry*>(b + 1); }

// Does not look for the end of the block: callers stop by the entry count or use
// MAT_fn_pstNextParamOf.
MAT_st_ParamEntry* MAT_fn_pstNextParam(MAT_st_ParamEntry* e) {
    return reinterpret_cast<MAT_st_ParamEntry*>(reinterpret_cast<uint8_t*>(e) + ParamEntryBytes(e));
}

// Adds up the entries because m_uwSize holds the stored size, which cannot be used for allocating
// or copying.
uint32_t MAT_fn_ulParamBlockBytes(const MAT_st_ParamBlock* b) {
    if (!b) return 0;
    uint32_t bytes = kParamBlockHeadBytes;
    auto* block = const_cast<MAT_st_ParamBlock*>(b);
    MAT_st_ParamEntry* e = MAT_fn_pstFirstParam(block);
    for (uint32_t i = 0; i < b->m_ucCount; ++i, e = MAT_fn_pstNextParam(e)) bytes += ParamEntryBytes(e);
    return bytes;
}

MAT_st_ParamEntry* MAT_fn_pstFirstParamOf(MAT_st_ParamBlock* b) {
    return b && b->m_ucCount ? MAT_fn_pstFirstParam(b) : nullptr;
}

// The end is found by address: a next entry at or past the measured end of the block gives null.
MAT_st_ParamEntry* MAT_fn_pstNextParamOf(MAT_st_ParamBlock* b, MAT_st_ParamEntry* e) {
    if (!b || !e) return nullptr;
    MAT_st_ParamEntry* next = MAT_fn_pstNextParam(e);
    const auto* end = reinterpret_cast<const uint8_t*>(b) + MAT_fn_ulParamBlockBytes(b);
    return reinterpret_cast<const uint8_t*>(next) < end ? next : nullptr;
}

uint16_t MAT_fn_uwParamListSize(const MAT_st_ParamBlock* b) { return b ? b->m_uwSize : 0; }
uint8_t MAT_fn_ucParamListCount(const MAT_st_ParamBlock* b) { return b ? b->m_ucCount : 0; }

// An unknown key gives 0, which is also the tag of keys 6 to 10, so the result alone does not tell
// whether a key exists.
uint8_t MAT_fn_ucParamTemplateTag(uint8_t k) { return k < MAT_C_ParamKeyCount ? kParamTemplates[k].tag : 0; }
uint8_t MAT_fn_ucParamTemplateCount(uint8_t k) { return k < MAT_C_ParamKeyCount ? kParamTemplates[k].count : 0; }

uint8_t MAT_fn_ucParamRegister(uint8_t ucKey, uint32_t ulStage) {
    // The classic variants upload to the same registers: one lookup for both.
    if (ucKey >= MAT_C_ParamKeyCount) return MAT_C_NoRegister;
    if (ulStage == MAT_C_StageVertex) return SHD_fn_ucVertexParamRegister(ucKey);
    if (ulStage == MAT_C_StagePixel) return SHD_fn_ucPixelParamRegister(ucKey);
    return MAT_C_NoRegister;
}

// ---- Lookups --------------------------------------------------------------------------------------------

MAT_st_ParamBlock* MAT_fn_pstParamBlock(MAT_st_Layer* l, uint32_t s) { return l ? ParamBlockField(l, s) : nullptr; }

// The first entry with the key wins; a null or empty block gives null. The pointer is good until
// the block is next reallocated.
MAT_st_ParamEntry* MAT_fn_pstFindParam(MAT_st_ParamBlock* b, uint8_t ucKey) {
    for (MAT_st_ParamEntry* e = MAT_fn_pstFirstParamOf(b); e; e = MAT_fn_pstNextParamOf(b, e))
        if (e->m_ucKey == ucKey) return e;
    return nullptr;
}

// The layer must not be null here, unlike in MAT_fn_pstParamBlock; a layer without a block is
// fine.
MAT_st_ParamEntry* MAT_fn_pstFindVsParam(MAT_st_Layer* l, uint8_t k) { return MAT_fn_pstFindParam(l->m_pstVertexParams, k); }
MAT_st_ParamEntry* MAT_fn_pstGetPixelStageParam(MAT_st_Layer* l, uint8_t k) { return MAT_fn_pstFindParam(l->m_pstPixelParams, k); }
// Ordinals shift when an earlier entry is removed, and a converted entry moves to the end, so they
// should not be kept across such changes.
MAT_st_ParamEntry* MAT_fn_pstGetParamAt(MAT_st_Layer* l, uint32_t i) { return ParamEntryAt(l->m_pstVertexParams, i); }
MAT_st_ParamEntry* MAT_fn_pstGetPixelParamAt(MAT_st_Layer* l, uint32_t i) { return ParamEntryAt(l->m_pstPixelParams, i); }

// The data are floats, integers or CRV_st_Value records depending on the entry's tag, which the
// caller has to check.
void* MAT_fn_pvGetParamDataAt(MAT_st_Layer* l, uint32_t i) {
    MAT_st_ParamEntry* e = MAT_fn_pstGetParamAt(l, i);
    return e ? MAT_fn_pvParamData(e) : nullptr;
}
void* MAT_fn_pvGetPixelParamDataAt(MAT_st_Layer* l, uint32_t i) {
    MAT_st_ParamEntry* e = MAT_fn_pstGetPixelParamAt(l, i);
    return e ? MAT_fn_pvParamData(e) : nullptr;
}
void* MAT_fn_pvGetParamData(MAT_st_Layer* l, uint8_t k) {
    MAT_st_ParamEntry* e = MAT_fn_pstFindVsParam(l, k);
    return e ? MAT_fn_pvParamData(e) : nullptr;
}
void* MAT_fn_pvGetPixelParamData(MAT_st_Layer* l, uint8_t k) {
    MAT_st_ParamEntry* e = MAT_fn_pstGetPixelStageParam(l, k);
    return e ? MAT_fn_pvParamData(e) : nullptr;
}

// ---- Setting --------------------------------------------------------------------------------------------

void MAT_fn_vSetParamCurveConstants(MAT_st_ParamEntry* pstEntry, const float* pfValue) {
    if (!pstEntry || !pfValue) return;
    const uint32_t curves = MAT_fn_ulParamCurveCount(pstEntry->m_ucTag);
    // Animated components keep their curve: only constants take the value.
    for (uint32_t i = 0; i < curves; ++i) {
        CRV_st_Value* c = &MAT_fn_pstParamCurves(pstEntry)[i];
        if (c->ucKind == CRV_k_Constant) c->fConstant = pfValue[i];
    }
}

// Writes into an existing entry only; a missing entry or a null value changes nothing.
void MAT_fn_vSetParamAt(MAT_st_Layer* l, uint32_t i, const void* v) {
    if (MAT_st_ParamEntry* e = MAT_fn_pstGetParamAt(l, i); e && v) ParamSetValue(e, v);
}
void MAT_fn_vSetPixelParamAt(MAT_st_Layer* l, uint32_t i, const void* v) {
    if (MAT_st_ParamEntry* e = MAT_fn_pstGetPixelParamAt(l, i); e && v) ParamSetValue(e, v);
}

MAT_st_ParamBlock* MAT_fn_pstNewParamBlock() {
    auto* b = static_cast<MAT_st_ParamBlock*>(MEM_fn_pvAlloc(kParamBlockHeadBytes));
    std::memset(b, 0, kParamBlockHeadBytes);
    // An empty block already has a stored size of 4, the base to which MAT_fn_vSetParam adds each
    // entry.
    b->m_uwSize = kParamStoredHead;
    return b;
}

// For a key already present only the key and type of pstHead are used, and a null value leaves the
// entry's value alone. A new key takes over the whole head and goes to the end of the block, with
// zeroed or freshly initialised data when no value is given.
void MAT_fn_vSetParam(MAT_st_Layer* pstLayer, uint32_t ulStage, const MAT_st_ParamEntry* pstHead, const void* pvValue) {
    if (!pstLayer || !pstHead || (ulStage != MAT_C_StageVertex && ulStage != MAT_C_StagePixel)) return;
    MAT_st_ParamBlock*& block = ParamBlockField(pstLayer, ulStage);
    MAT_st_ParamEntry* e = MAT_fn_pstFindParam(block, pstHead->m_ucKey);
    if (e) {
        const uint8_t type = pstHead->m_ucTag & MAT_C_ParamTypeMask;
        if ((e->m_ucTag & MAT_C_ParamTypeMask) != type) {
            MAT_fn_vChangeParamType(pstHead->m_ucKey, pstLayer, type, ulStage);
            // Converting removes the entry and appends it anew, so the old pointer is dead. None
            // may be found if the converted entry did not fit, hence the null test below.
            e = MAT_fn_pstFindParam(block, pstHead->m_ucKey);
        }
        if (e && pvValue) ParamSetValue(e, pvValue);
        return;
    }
    // A first parameter with tag 0x00 and count 2 needs 4 + 4 + 32 = 40 bytes.
    const uint32_t storedSize = (block ? block->m_uwSize : kParamStoredHead) + kParamStoredHead +
                                MAT_fn_ulParamSize(pstHead->m_ucTag, pstHead->m_ucCount);
    // Tested before anything is allocated, so a refusal leaves the layer as it was. The limits
    // matter because the size is kept in 16 bits and the count in 8.
    if (storedSize > MAT_C_MaxParamBlockSize || (block && block->m_ucCount == 0xFF)) {
        DBG_fn_vError("material parameters: key %u does not fit its block (%u bytes)\n", pstHead->m_ucKey, storedSize);
        return;
    }
    if (!block) block = MAT_fn_pstNewParamBlock();
    // Measured before the reallocation and the new count, this is also the offset at which the new
    // entry starts.
    const uint32_t oldBytes = MAT_fn_ulParamBlockBytes(block);
    const uint32_t entryBytes = kParamHeadBytes + MAT_fn_ulParamDataBytes(pstHead->m_ucTag, pstHead->m_ucCount);
    block = static_cast<MAT_st_ParamBlock*>(MEM_fn_pvRealloc(block, oldBytes + entryBytes));
    e = reinterpret_cast<MAT_st_ParamEntry*>(reinterpret_cast<uint8_t*>(block) + oldBytes);
    *e = *pstHead;
    e->m_ulPad = 0;
    std::memset(MAT_fn_pvParamData(e), 0, entryBytes - kParamHeadBytes);
    const uint32_t curves = MAT_fn_ulParamCurveCount(e->m_ucTag);
    for (uint32_t i = 0; i < curves; ++i) {
        CRV_st_Value* c = &MAT_fn_pstParamCurves(e)[i];
        // ParamSetValue below looks at ucKind, so each curve has to be initialised before a value
        // is set.
        CRV_fn_vInitValue(c);
        c->ucOwns = 1;
    }
    if (pvValue) ParamSetValue(e, pvValue);
    // Size and count take in the entry only once it is filled; until then walks stop short of it.
    block->m_uwSize = static_cast<uint16_t>(storedSize);
    ++block->m_ucCount;
}

void MAT_fn_vSetParamByKey(uint8_t ucKey, MAT_st_Layer* pstLayer, const void* pvValue) {
    // Guards the table index below; a null layer is refused by MAT_fn_vSetParam.
    if (ucKey >= MAT_C_ParamKeyCount) return;
    const MAT_st_ParamEntry head{ucKey, MAT_fn_ucParamRegister(ucKey, MAT_C_StageVertex), kParamTemplates[ucKey].tag,
                                 kParamTemplates[ucKey].count, 0};
    MAT_fn_vSetParam(pstLayer, MAT_C_StageVertex, &head, pvValue);
}

void MAT_fn_vSetPixelParamByKey(uint8_t ucKey, MAT_st_Layer* pstLayer, const void* pvValue) {
    // The layer is tested here as well because its flags are written after the call.
    if (ucKey >= MAT_C_ParamKeyCount || !pstLayer) return;
    const MAT_st_ParamEntry head{ucKey, MAT_fn_ucParamRegister(ucKey, MAT_C_StagePixel), kParamTemplates[ucKey].tag,
                                 kParamTemplates[ucKey].count, 0};
    MAT_fn_vSetParam(pstLayer, MAT_C_StagePixel, &head, pvValue);
    // Raised for the pixel stage only; setting key 6 for the vertex stage leaves the flags alone.
    if (ucKey == 6) pstLayer->m_ulFlags |= MAT_C_LayerKey6Set;
}

void MAT_fn_vRemoveParam(MAT_st_Layer* pstLayer, uint8_t ucKey, uint32_t ulStage) {
    if (!pstLayer || (ulStage != MAT_C_StageVertex && ulStage != MAT_C_StagePixel)) return;
    MAT_st_ParamBlock*& block = ParamBlockField(pstLayer, ulStage);
    MAT_st_ParamEntry* e = MAT_fn_pstFindParam(block, ucKey);
    if (!e) return;
    // All three sizes are taken before the move below overwrites the entry's tag and count.
    const uint32_t total = MAT_fn_ulParamBlockBytes(block);
    const uint32_t bytes = ParamEntryBytes(e);
    const uint32_t stored = kParamStoredHead + MAT_fn_ulParamSize(e->m_ucTag, e->m_ucCount);
    ParamFreeCurves(e);
    auto* at = reinterpret_cast<uint8_t*>(e);
    const size_t after = reinterpret_cast<uint8_t*>(block) + total - (at + bytes);
    // The ranges may overlap, so this needs memmove. The entries behind, curves included, slide
    // down as plain bytes.
    std::memmove(at, at + bytes, after);
    // Takes off just what MAT_fn_vSetParam added: removing an array of count 2 from a size of 40
    // leaves 40 - 36 = 4, an empty block.
    block->m_uwSize = static_cast<uint16_t>(block->m_uwSize - stored);
    --block->m_ucCount;
    // Removing the last entry leaves a block with its head alone, not a null pointer.
    block = static_cast<MAT_st_ParamBlock*>(MEM_fn_pvRealloc(block, total - bytes));
}

void MAT_fn_vChangeParamType(uint8_t ucKey, MAT_st_Layer* pstLayer, uint8_t ucNewType, uint32_t ulStage) {
    if (!pstLayer || ucKey >= MAT_C_ParamKeyCount) return;
    MAT_st_ParamEntry* e = MAT_fn_pstFindParam(MAT_fn_pstParamBlock(pstLayer, ulStage), ucKey);
    const uint8_t newType = ucNewType & MAT_C_ParamTypeMask;
    const uint8_t oldType = e ? e->m_ucTag & MAT_C_ParamTypeMask : 0;
    // One side has to be the array type: going from one number of curves to another is refused.
    if (!e || oldType == newType || (oldType != MAT_C_ParamArray && newType != MAT_C_ParamArray)) return;
    // Template counts are at most 4 elements: room for all of them, the
    // first four floats carrying the value.
    float value[16] = {};
    // Read before the removal frees the curves. An animated curve contributes its value at 0, and
    // array elements after the first come out as zero.
    ParamValueAsFloats(e, value);
    // Mask 0xE3 clears bits 2 to 4 of the template tag to make room for the new type: 0xA0 with
    // type 0x10 becomes 0xB0.
    const MAT_st_ParamEntry head{ucKey, MAT_fn_ucParamRegister(ucKey, ulStage),
                                 static_cast<uint8_t>((kParamTemplates[ucKey].tag & 0xE3) | newType),
                                 kParamTemplates[ucKey].count, 0};
    // The old entry has to go first: MAT_fn_vSetParam would otherwise find it with a different
    // type and call back into this function.
    MAT_fn_vRemoveParam(pstLayer, ucKey, ulStage);
    MAT_fn_vSetParam(pstLayer, ulStage, &head, value);
}

void MAT_fn_vToggleParamCurves(uint8_t ucKey, MAT_st_Layer* pstLayer, uint32_t ulStage) {
    if (!pstLayer) return;
    MAT_st_ParamEntry* e = MAT_fn_pstFindParam(MAT_fn_pstParamBlock(pstLayer, ulStage), ucKey);
    if (!e) return;
    uint8_t curveType;
    // The masked tag tells how many components the value has, and so how many curves replace the
    // array: 0x60 picks type 0x0C, three curves. Values not listed cannot be toggled.
    switch (e->m_ucTag & MAT_C_ParamToggleMask) {
        case 0x00: case 0xA0: curveType = 0x10; break;  // four curves
        case 0x20: case 0x60: curveType = 0x0C; break;  // three
        case 0x40: case 0x80: curveType = 0x08; break;  // two
        default: return;
    }
    const uint8_t type = e->m_ucTag & MAT_C_ParamTypeMask;
    // An array turns into curves and curves turn into an array; other types stay as they are.
    if (type == MAT_C_ParamArray)
        MAT_fn_vChangeParamType(ucKey, pstLayer, curveType, ulStage);
    else if (MAT_fn_ulParamCurveCount(e->m_ucTag))
        MAT_fn_vChangeParamType(ucKey, pstLayer, MAT_C_ParamArray, ulStage);
}

// ---- Life with the layer ------------------------------------------------------------------------------

bool MAT_fn_bReadParamBlock(MAT_st_ParamBlock** ppstBlock, ByteReader& in, uint8_t ucCount, uint16_t uwSize,
                            uint32_t ulStage) {
    // First the entries are walked without keeping anything: the block is
    // sized from what they need, and a bad one refuses before allocation.
    const size_t start = in.offset();
    // Two sums run side by side: stored is checked against the declared size, bytes becomes the
    // allocation. One array entry of count 1 makes stored 4 + 4 + 16 = 24.
    uint32_t stored = kParamStoredHead;
    uint32_t bytes = kParamBlockHeadBytes;
    for (uint32_t i = 0; i < ucCount; ++i) {
        const uint8_t key = in.u8();
        const uint8_t tag = in.u8();
        const uint8_t count = in.u8();
        (void)key;
        if (!in.ok()) break;
        const uint32_t curves = MAT_fn_ulParamCurveCount(tag);
        if (curves) {
            for (uint32_t c = 0; c < curves && in.ok(); ++c) {
                // Reading into a scratch value moves the reader past the curve, and freeing it at
                // once means this pass keeps nothing.
                CRV_st_Value scratch;
                CRV_fn_vInitValue(&scratch);
                CRV_fn_vRead(&scratch, in);
                CRV_fn_vFree(&scratch);
            }
        } else if ((tag & MAT_C_ParamTypeMask) == MAT_C_ParamArray && (tag & MAT_C_ParamElementMask) != 3) {
            in.skip(size_t(count) * 16);
        }
        // Entries without data in the stream count in full too, since the block reserves their
        // space.
        stored += kParamStoredHead + MAT_fn_ulParamSize(tag, count);
        bytes += kParamHeadBytes + MAT_fn_ulParamDataBytes(tag, count);
    }
    if (!in.ok()) {
        DBG_fn_vError("material: parameter entries of stage %u lie past the record's data\n", ulStage);
        return false;
    }
    if (stored > uwSize) {
        DBG_fn_vError("material: %u parameter entries of stage %u need %u bytes, more than the block's %u\n", ucCount,
                      ulStage, stored, uwSize);
        // Marks the reader as failed, so that the caller sees the same state as when the data run
        // out.
        in.fail();
        return false;
    }
    // Without a target the entries are still checked, and the reader ends up behind them.
    if (!ppstBlock) return true;
    // Now built for good from the same bytes.
    in.seek(start);
    auto* block = static_cast<MAT_st_ParamBlock*>(MEM_fn_pvAlloc(bytes));
    // Entries that bring no data from the stream keep these zeros.
    std::memset(block, 0, bytes);
    // The computed size is kept, not the declared one, so that later additions and removals stay
    // in step. It fits 16 bits because it was found no larger than uwSize.
    block->m_uwSize = static_cast<uint16_t>(stored);
    block->m_ucCount = ucCount;
    MAT_st_ParamEntry* e = MAT_fn_pstFirstParam(block);
    for (uint32_t i = 0; i < ucCount; ++i, e = MAT_fn_pstNextParam(e)) {
        // Tag and count have to be in place before the loop steps on, since MAT_fn_pstNextParam
        // derives the length from them.
        e->m_ucKey = in.u8();
        e->m_ucTag = in.u8();
        e->m_ucCount = in.u8();
        // The register is not in the stream; it follows from key and stage.
        e->m_ucRegister = MAT_fn_ucParamRegister(e->m_ucKey, ulStage);
        const uint32_t curves = MAT_fn_ulParamCurveCount(e->m_ucTag);
        if (curves) {
            for (uint32_t c = 0; c < curves; ++c) {
                CRV_st_Value* v = &MAT_fn_pstParamCurves(e)[c];
                CRV_fn_vInitValue(v);
                CRV_fn_vRead(v, in);
            }
        } else if ((e->m_ucTag & MAT_C_ParamTypeMask) == MAT_C_ParamArray &&
                   (e->m_ucTag & MAT_C_ParamElementMask) != 3) {
            // Floats and integers alike are four 32-bit words per element.
            auto* words = static_cast<uint32_t*>(MAT_fn_pvParamData(e));
            for (uint32_t w = 0; w < uint32_t(e->m_ucCount) * 4; ++w) words[w] = in.u32();
        }
    }
    *ppstBlock = block;
    return true;
}

MAT_st_ParamBlock* MAT_fn_pstCopyParamBlock(MAT_st_ParamBlock* src) {
    if (!src) return nullptr;
    const uint32_t bytes = MAT_fn_ulParamBlockBytes(src);
    auto* block = static_cast<MAT_st_ParamBlock*>(MEM_fn_pvAlloc(bytes));
    std::memset(block, 0, bytes);
    *block = *src;
    MAT_st_ParamEntry* from = MAT_fn_pstFirstParam(src);
    MAT_st_ParamEntry* to = MAT_fn_pstFirstParam(block);
    // Stepping the target relies on its head having been copied in the body, as its length comes
    // from its own tag and count.
    for (uint32_t i = 0; i < src->m_ucCount; ++i, from = MAT_fn_pstNextParam(from), to = MAT_fn_pstNextParam(to)) {
        *to = *from;
        const uint32_t curves = MAT_fn_ulParamCurveCount(from->m_ucTag);
        if (!curves) {
            std::memcpy(MAT_fn_pvParamData(to), MAT_fn_pvParamData(from), MAT_fn_ulParamDataBytes(from->m_ucTag, from->m_ucCount));
            continue;
        }
        for (uint32_t c = 0; c < curves; ++c) {
            // Curves are copied one by one, not as bytes, because each block frees its own curves
            // in MAT_fn_vFreeParamBlock.
            CRV_fn_vInitValue(&MAT_fn_pstParamCurves(to)[c]);
            CRV_fn_vCopy(&MAT_fn_pstParamCurves(to)[c], &MAT_fn_pstParamCurves(from)[c]);
        }
    }
    return block;
}

void MAT_fn_vFreeParamBlock(MAT_st_ParamBlock* pstBlock) {
    if (!pstBlock) return;
    MAT_st_ParamEntry* e = MAT_fn_pstFirstParam(pstBlock);
    // The curves lie inside the block, so they have to be freed before it. The layer's pointer is
    // left for the caller to clear.
    for (uint32_t i = 0; i < pstBlock->m_ucCount; ++i, e = MAT_fn_pstNextParam(e)) ParamFreeCurves(e);
    MEM_fn_vFree(pstBlock);
}

// The walk goes by sizes and the entries hold no links to each other, so only the curves need
// relocating.
void MAT_fn_vRelocateParamBlock(MAT_st_ParamBlock* pstBlock) {
    if (!pstBlock) return;
    MAT_st_ParamEntry* e = MAT_fn_pstFirstParam(pstBlock);
    for (uint32_t i = 0; i < pstBlock->m_ucCount; ++i, e = MAT_fn_pstNextParam(e)) {
        const uint32_t curves = MAT_fn_ulParamCurveCount(e->m_ucTag);
        for (uint32_t c = 0; c < curves; ++c) CRV_fn_vRelocate(&MAT_fn_pstParamCurves(e)[c]);
    }
}
