// Parameter records and the program's boot block (PRM): the designers' typed
// values of the world manager's parameter table, read by id (a missing record
// or one of another kind reads 0 or false); the 255 boot-info words that a
// restart of the program keeps; and the request to close the program.
#include "ai/natives/AI_Natives.h"

#include <cstring>
#include <iterator>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "engine/foundation/text/TXT.h"
#include "engine/game/world/WOR.h"

namespace {

// The count comes first in the bounds test of prmn_BootWord, so the usable indices are 0 to 254.
constexpr uint32_t prmn_kBootWords = 255;
// Kinds 4 to 7 hold four entries of each type; a larger index reads the last.
constexpr uint32_t prmn_kLastEntry = 3;

// The kind range is what makes the casts in prmn_Kind0 and prmn_Vector valid: each caller must ask
// only for kinds that share the layout it casts to. The result is null without a manager, a table
// or a fitting record, so each native tests it before reading.
const PRM_st_Record* prmn_Record(AI_Word id, uint8_t kindFirst, uint8_t kindLast) {
    WOR_st_WorldManager* manager = WOR_g_pstWorldManager;
    if (!manager || !manager->m_pstParamTable) return nullptr;
    // Only the low 16 bits of the id count: 0x10005 looks up record 5.
    const PRM_st_Record* r = PRM_fn_pGetRecordById(manager->m_pstParamTable, static_cast<uint16_t>(id));
    // Both ends of the kind range are included. The null test has to stay first, as the two kind
    // tests read through r.
    return r && r->m_ucKind >= kindFirst && r->m_ucKind <= kindLast ? r : nullptr;
}

const PRM_st_RecordKind0* prmn_Kind0(AI_Word id) {
    return reinterpret_cast<const PRM_st_RecordKind0*>(prmn_Record(id, 0, 0));
}

// Four kinds share this one layout, so the indexed natives need not know which of them they read.
const PRM_st_RecordVector* prmn_Vector(AI_Word id) {
    return reinterpret_cast<const PRM_st_RecordVector*>(prmn_Record(id, 4, 7));
}

// The index is cut to a byte before the clamp: 2 stays 2, 7 gives 3, -1 becomes 255 and gives 3,
// but 256 becomes 0 and reads the first entry.
uint32_t prmn_Entry(AI_Word index) {
    const uint8_t i = static_cast<uint8_t>(index);
    return i < prmn_kLastEntry ? i : prmn_kLastEntry;
}

// The boot word of an index, null for an index past the 255 words or
// without the program's block.
uint32_t* prmn_BootWord(AI_Word index) {
    // The comparison is unsigned, so a negative index from AI code turns into a huge number and is
    // refused here as well.
    if (index >= prmn_kBootWords) return nullptr;
    // The block's address is asked for on each call and not kept, and it may be null.
    uint32_t* words = AI_g_stNativeServices.m_pfnBootInfo();
    return words ? words + index : nullptr;
}

AI_Word AI_Function_PRM_GetFloat(const AI_Word* args) {
    const PRM_st_RecordKind0* r = prmn_Kind0(args[0]);
    return AI_fn_ulFloatWord(r ? r->m_afFirst[0] : 0.0f);
}

AI_Word AI_Function_PRM_GetHalfFloat(const AI_Word* args) {
    const PRM_st_RecordKind0* r = prmn_Kind0(args[0]);
    return AI_fn_ulFloatWord(r ? PHY_fn_fHalfToFloat(r->m_auwFirstHalf[0]) : 0.0f);
}

// The sixteen floats of a kind 0 record, halves widened: float A, float B,
// the first two halves, the two floats, the other two halves, the last eight.
AI_Word AI_Function_PRM_GetBlock(const AI_Word* args) {
    const PRM_st_RecordKind0* r = prmn_Kind0(args[0]);
    // Both the record and the target are settled before anything is written, so an answer of 0
    // leaves the caller's block untouched.
    auto* out = static_cast<uint32_t*>(AI_fn_pWordBytes(args[1], 16 * sizeof(uint32_t)));
    if (!r || !out) return 0;
    // Words 8 and 14 are packed from the integer fields, the other fourteen from floats or widened
    // halves. The order is what AI code indexes by, so a new field must not shift the others.
    const AI_Word block[16] = {
        AI_fn_ulFloatWord(r->m_afFirst[0]),
        AI_fn_ulFloatWord(r->m_afFirst[1]),
        AI_fn_ulFloatWord(PHY_fn_fHalfToFloat(r->m_auwFirstHalf[0])),
        AI_fn_ulFloatWord(PHY_fn_fHalfToFloat(r->m_auwFirstHalf[1])),
        AI_fn_ulFloatWord(r->m_afSecond[0]),
        AI_fn_ulFloatWord(r->m_afSecond[1]),
        AI_fn_ulFloatWord(PHY_fn_fHalfToFloat(r->m_auwSecondHalf[0])),
        AI_fn_ulFloatWord(PHY_fn_fHalfToFloat(r->m_auwSecondHalf[1])),
        AI_fn_ulIntWord(r->m_lFirstInteger),
        AI_fn_ulFloatWord(r->m_afThird[0]),
        AI_fn_ulFloatWord(r->m_afThird[1]),
        AI_fn_ulFloatWord(r->m_afThird[2]),
        AI_fn_ulFloatWord(r->m_afThird[3]),
        AI_fn_ulFloatWord(r->m_afThird[4]),
        AI_fn_ulIntWord(r->m_lSecondInteger),
        AI_fn_ulFloatWord(r->m_fLast),
    };
    // This copies 64 bytes, which has to match the size asked for with AI_fn_pWordBytes above.
    std::memcpy(out, block, sizeof(block));
    return 1;
}

AI_Word AI_Function_PRM_GetBytes(const AI_Word* args) {
    const auto* r = reinterpret_cast<const PRM_st_RecordKind2*>(prmn_Record(args[0], 2, 2));
    // sizeof does not evaluate its operand, so naming r before its null test reads nothing.
    void* out = AI_fn_pWordBytes(args[1], sizeof(r->m_aucValues));
    if (!r || !out) return 0;
    std::memcpy(out, r->m_aucValues, sizeof(r->m_aucValues));
    return 1;
}

AI_Word AI_Function_PRM_GetValue(const AI_Word* args) {
    const PRM_st_RecordVector* r = prmn_Vector(args[0]);
    return r ? r->m_ulFlags : 0;
}

AI_Word AI_Function_PRM_GetFloatAt(const AI_Word* args) {
    const PRM_st_RecordVector* r = prmn_Vector(args[0]);
    return AI_fn_ulFloatWord(r ? r->m_afValues[prmn_Entry(args[1])] : 0.0f);
}

AI_Word AI_Function_PRM_GetIntAt(const AI_Word* args) {
    const PRM_st_RecordVector* r = prmn_Vector(args[0]);
    return r ? static_cast<AI_Word>(r->m_alValues[prmn_Entry(args[1])]) : 0;
}

AI_Word AI_Function_PRM_GetShortAt(const AI_Word* args) {
    const PRM_st_RecordVector* r = prmn_Vector(args[0]);
    // Widening through int32_t keeps the sign: a stored -2 comes back as 0xFFFFFFFE.
    return r ? static_cast<AI_Word>(int32_t(r->m_awValues[prmn_Entry(args[1])])) : 0;
}

AI_Word AI_Function_PRM_GetByteAt(const AI_Word* args) {
    const PRM_st_RecordVector* r = prmn_Vector(args[0]);
    return r ? r->m_aucValues[prmn_Entry(args[1])] : 0;
}

AI_Word AI_Function_PRM_TestBit(const AI_Word* args) {
    const PRM_st_RecordVector* r = prmn_Vector(args[0]);
    // The bit number is cut to a byte, so 256 asks for bit 0. The test of r must come first, since
    // the call takes an address inside the record.
    return r && PRM_fn_bTestBit(&r->stHead, static_cast<uint8_t>(args[1])) ? 1 : 0;
}

// Only the address is stored, with no copy of what it points at, so that memory has to last as
// long as the manager's users read it. Without a manager the call does nothing.
AI_Word AI_Function_PRM_SetWorldManagerPointer(const AI_Word* args) {
    if (WOR_g_pstWorldManager) WOR_g_pstWorldManager->m_pvAIPointer = AI_fn_pWordPointer(args[0]);
    return 0;
}

AI_Word AI_Function_PRM_SetBootInt(const AI_Word* args) {
    if (uint32_t* w = prmn_BootWord(args[0])) *w = args[1];
    return 0;
}

// The argument already carries the float's bits, so they are stored without conversion. A word set
// to 1.0 here and read with PRM_GetBootInt gives 0x3F800000.
AI_Word AI_Function_PRM_SetBootFloat(const AI_Word* args) {
    if (uint32_t* w = prmn_BootWord(args[0])) *w = args[1];
    return 0;
}

AI_Word AI_Function_PRM_GetBootInt(const AI_Word* args) {
    const uint32_t* w = prmn_BootWord(args[0]);
    return w ? *w : 0;
}

// The stored bits go back as they are. The fallback word 0 also reads as 0.0 when taken as a
// float.
AI_Word AI_Function_PRM_GetBootFloat(const AI_Word* args) {
    const uint32_t* w = prmn_BootWord(args[0]);
    return w ? *w : 0;
}

AI_Word AI_Function_PRM_QuitApplication(const AI_Word*) {
    return static_cast<AI_Word>(AI_g_stNativeServices.m_pfnQuitApplication());
}

AI_Word AI_Function_PRM_Nop(const AI_Word*) { return 0; }

}  // namespace

// The table has static storage, so the returned pointer stays good after the call. pCount must not
// be null.
const AI_st_NativePair* AI_fn_pNativesPRM(size_t* pCount) {
    // Each row ties an id to a function and its signature: the result before the colon, then one
    // letter for each argument. The functions read args[] without checking a count, so a signature
    // must list at least the arguments its function reads.
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x352, PRM_TestBit, "b:ii"),
        AI_NATIVE(0x353, PRM_GetByteAt, "c:ii"),
        AI_NATIVE(0x354, PRM_GetShortAt, "h:ii"),
        AI_NATIVE(0x355, PRM_GetHalfFloat, "f:i"),
        AI_NATIVE(0x356, PRM_GetFloat, "f:i"),
        AI_NATIVE(0x357, PRM_GetValue, "i:i"),
        AI_NATIVE(0x358, PRM_GetIntAt, "i:ii"),
        AI_NATIVE(0x359, PRM_GetFloatAt, "f:ii"),
        AI_NATIVE(0x35B, PRM_SetWorldManagerPointer, "n:p"),
        AI_NATIVE(0x35C, PRM_QuitApplication, "i:"),
        AI_NATIVE(0x35E, PRM_SetBootInt, "n:ii"),
        AI_NATIVE(0x35F, PRM_SetBootFloat, "n:if"),
        AI_NATIVE(0x360, PRM_GetBootInt, "i:i"),
        AI_NATIVE(0x361, PRM_GetBootFloat, "f:i"),
        AI_NATIVE(0x362, PRM_Nop, "n:"),
        AI_NATIVE(0x365, PRM_GetBlock, "b:ip"),
        AI_NATIVE(0x366, PRM_GetBytes, "b:ip"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
