// The 2D disk collision (COL): disks and sets named by slot indexes, their
// walls, the responses, the step and the contacts.
//
// Slot indexes come from AI code and are checked by the collision module: a
// free, stale or out-of-range slot is refused with a message and getters
// answer 0 or -1. Values that would poison the positions (NaN, infinities)
// are refused here before they reach a disk.
#include <cmath>
#include <cstring>

#include "ai/natives/AI_Natives.h"

#include <iterator>
#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/simulation/collision2d/COL.h"
#include "engine/simulation/navigation/NAV.h"

namespace {

// Iterations of one step call; more would hold the AI frame for nothing.
constexpr int32_t colnatives_kIterationsMax = 64;

// Tests one float before it reaches a disk: NaN and both infinities fail, while zero and negative
// numbers pass. szWhat goes into the error message, so the text names the kind of value and not
// the native that was called.
bool colnatives_FiniteFloat(float f, const char* szWhat) {
    if (std::isfinite(f)) return true;
    DBG_fn_vError("AI: %s refuses a value that is not a finite number\n", szWhat);
    return false;
}

// The address a word names when the whole value of that size lies there: a
// value-stack word may name any byte of the stack, up to its last.
void* colnatives_Pointer(AI_Word ulWord, uint32_t ulBytes) {
    // Without its tag bit a stack word is a byte offset. The sum is taken in 64 bits, so a large
    // offset cannot wrap round to a small one and pass. For a 12-byte vector the last offset
    // accepted is the stack's size minus 12; one byte further gives null, and the caller must then
    // write nothing.
    if ((ulWord & AI_k_StackWordTag) &&
        (ulWord & ~AI_k_StackWordTag) + uint64_t(ulBytes) > uint64_t(AI_k_ValueStackWords) * sizeof(AI_Word))
        return nullptr;
    return AI_fn_pWordPointer(ulWord);
}


// Brings the script's count into 0 to 64 before a step sees it. A negative count becomes 0 without
// a message, 64 passes as it is, and 65 is reported and becomes 64.
int32_t colnatives_Iterations(AI_Word ulWord) {
    const int32_t iterations = AI_fn_lWordInt(ulWord);
    if (iterations < 0) return 0;
    if (iterations > colnatives_kIterationsMax) {
        DBG_fn_vError("AI: a 2D collision step of %d iterations is limited to %d\n", iterations,
                      colnatives_kIterationsMax);
        return colnatives_kIterationsMax;
    }
    return iterations;
}

// Records reach the AI array through one staging copy, so that one pointer
// word serves every element.
alignas(16) unsigned char colnatives_aucStaging[64];

// Appends by setting the element at index m_lCount, one past the last. ulBytes must not exceed the
// 64 bytes of the staging buffer, since the copy does not test it; a larger record type needs a
// larger buffer. The next append overwrites the buffer, so the pointer word describes this record
// only until then.
void colnatives_AppendRecord(void* pvArray, uint32_t ulBytes, const void* pvRecord) {
    auto* pstArray = static_cast<AI_st_Array*>(pvArray);
    std::memcpy(colnatives_aucStaging, pvRecord, ulBytes);
    AI_fn_vArraySetAt(pstArray, pstArray->m_lCount, AI_fn_ulPointerWord(colnatives_aucStaging));
}

// Has the shape of the callback that the contact copies take: they hand over the array as an
// untyped pointer and no size, so the size of a contact is fixed here.
void colnatives_AppendContact(void* pvArray, const void* pvRecord) {
    colnatives_AppendRecord(pvArray, sizeof(COL_st_Contact), pvRecord);
}

// A new array of fixed-size engine records; -1 when no handle is free.
AI_Handle colnatives_NewRecordArray(uint16_t uwElementSize, int32_t lCapacity, AI_st_Array** ppstArray) {
    const AI_Handle hHandle = AI_fn_hAllocObjectHandle(uwElementSize, lCapacity, 0xFF, 0, 0);
    *ppstArray = hHandle == AI_k_NoHandle ? nullptr : AI_fn_pObjectFromHandle(hHandle);
    // Covers both failures, no handle and a handle that leads to no object. The out pointer is
    // null in either case, so callers need to test only that pointer.
    if (!*ppstArray) return AI_k_NoHandle;
    return hHandle;
}

// Kept outside the native because COL_GetDiskInfo may hand out its address, which must stay valid
// after the call returns. Each call overwrites it, so a script that holds the address of one
// disk's state sees the next disk's state after asking for that one.
COL_st_DiskState colnatives_stState;

// A network element comes from the engine as a pointer word. It is used only
// when it names a navshape of the current world: a word naming the value
// stack, or any other address, is refused.
NAV_st_Navshape* colnatives_Element(AI_Word ulWord) {
    // Tested before the word is resolved, so a stack word never gets as far as the navshape
    // lookup.
    if (ulWord & AI_k_StackWordTag) return nullptr;
    auto* pstElement = AI_fn_pWordAs<NAV_st_Navshape>(ulWord);
    return NAV_fn_bIsCurrentWorldNavshape(pstElement) ? pstElement : nullptr;
}

}  // namespace

// ---- Disks ----------------------------------------------------------------------

AI_Word AI_Function_COL_CreateDisk(const AI_Word*) { return static_cast<AI_Word>(COL_fn_ulCreateDisk()); }

AI_Word AI_Function_COL_ReleaseDisk(const AI_Word* args) {
    COL_fn_vDestroyDisk(AI_fn_lWordInt(args[0]));
    return 0;
}

// A refused vector leaves the disk where it was. The script gets 0 either way, so the result does
// not tell whether the disk moved.
AI_Word AI_Function_COL_SetDiskPosition(const AI_Word* args) {
    MATH_st_Vector position;
    if (AI_fn_bReadFiniteVector(args[1], "a disk position", &position))
        COL_fn_vSetDiskPosition(AI_fn_lWordInt(args[0]), &position);
    return 0;
}

AI_Word AI_Function_COL_SetDiskMove(const AI_Word* args) {
    MATH_st_Vector move;
    if (AI_fn_bReadFiniteVector(args[1], "a disk move", &move)) COL_fn_vSetDiskMove(AI_fn_lWordInt(args[0]), &move);
    return 0;
}

// The finite test matters most for a sum: a NaN let in once would survive every later addition.
AI_Word AI_Function_COL_AddDiskMove(const AI_Word* args) {
    MATH_st_Vector move;
    if (AI_fn_bReadFiniteVector(args[1], "a disk move", &move)) COL_fn_vAddDiskMove(AI_fn_lWordInt(args[0]), &move);
    return 0;
}

// Vector result: args[0] is the result buffer.
AI_Word AI_Function_COL_GetDiskPosition(const AI_Word* args) {
    // The result buffer takes args[0], so the disk index is in args[1], one place later than in
    // the other disk natives.
    const MATH_st_Vector position = COL_fn_stGetDiskPosition(AI_fn_lWordInt(args[1]));
    if (void* pvResult = colnatives_Pointer(args[0], sizeof(position))) std::memcpy(pvResult, &position, sizeof(position));
    // The buffer word goes back even when it named no room for the vector and nothing was written.
    return args[0];
}

// Both radii are set or neither is. The test stops at the first bad one, so two bad radii give one
// message.
AI_Word AI_Function_COL_SetDiskSize(const AI_Word* args) {
    const float radius = AI_fn_fWordFloat(args[1]);
    const float outer = AI_fn_fWordFloat(args[2]);
    if (colnatives_FiniteFloat(radius, "a disk radius") && colnatives_FiniteFloat(outer, "a disk radius"))
        COL_fn_vSetDiskRadii(AI_fn_lWordInt(args[0]), radius, outer);
    return 0;
}

AI_Word AI_Function_COL_SetDiskValueA(const AI_Word* args) {
    const float mass = AI_fn_fWordFloat(args[1]);
    if (colnatives_FiniteFloat(mass, "a disk mass")) COL_fn_vSetDiskMass(AI_fn_lWordInt(args[0]), mass);
    return 0;
}

// The word is the disk's category, which COL_GetDiskWordB reads back.
AI_Word AI_Function_COL_SetDiskWordB(const AI_Word* args) {
    COL_fn_vSetDiskCategory(AI_fn_lWordInt(args[0]), AI_fn_lWordInt(args[1]));
    return 0;
}

AI_Word AI_Function_COL_SetDiskValueB(const AI_Word* args) {
    COL_fn_vSetDiskPushOutSpeed(AI_fn_lWordInt(args[0]), AI_fn_fWordFloat(args[1]));
    return 0;
}

AI_Word AI_Function_COL_SetDiskValueC(const AI_Word* args) {
    COL_fn_vSetDiskAiParameter(AI_fn_lWordInt(args[0]), AI_fn_fWordFloat(args[1]));
    return 0;
}

// A set index beyond the table or of a free slot puts the disk in no set.
AI_Word AI_Function_COL_SetDiskSet(const AI_Word* args) {
    COL_fn_vPutDiskInSet(AI_fn_lWordInt(args[0]), COL_fn_pstFindSet(AI_fn_lWordInt(args[1])));
    return 0;
}

// Only the low byte of each flag word counts: 0x100 reads as off, 0x101 as on.
AI_Word AI_Function_COL_SetDiskContactFlags(const AI_Word* args) {
    COL_fn_vSetDiskReports(AI_fn_lWordInt(args[0]), (args[1] & 0xFF) != 0, (args[2] & 0xFF) != 0);
    return 0;
}

// Pushed value: the 68-byte state (its address while the AI module is loaded).
AI_Word AI_Function_COL_GetDiskInfo(const AI_Word* args) {
    colnatives_stState = COL_fn_stGetDiskState(AI_fn_lWordInt(args[0]));
    if (AI_g_pstEngine) {
        // The script finds one of two shapes on the stack: a single word with the state's address,
        // or the whole state by value. Code that pops the result must follow the same flag.
        if (AI_g_bDLLLoaded) {
            AI_fn_vPushWord(AI_g_pstEngine, AI_fn_ulPointerWord(&colnatives_stState));
        } else {
            AI_fn_vPushWords(AI_g_pstEngine, &colnatives_stState, sizeof(colnatives_stState));
        }
    }
    // The size of the state, whichever shape was pushed, and also when there was no engine to push
    // to.
    return sizeof(COL_st_DiskState);
}

AI_Word AI_Function_COL_GetDiskContacts(const AI_Word* args) {
    const COL_st_Disk* pstDisk = COL_fn_pstGetDisk(AI_fn_lWordInt(args[0]), "AI_Function_COL_GetDiskContacts");
    // Contacts can be fetched only from a disk whose COL_k_DiskReportDisks flag is set. Without it
    // the answer is -1, the same as for a bad slot, no contacts or no free handle.
    if (!pstDisk || !(pstDisk->ucFlags & COL_k_DiskReportDisks)) return AI_k_NoHandle;
    // Counted first to give the new array its capacity; the copy below then appends the contacts
    // one by one. No step may come between the two, or the count could differ from what is copied.
    const int32_t count = COL_fn_lCountDiskContacts(pstDisk);
    if (count <= 0) return AI_k_NoHandle;
    AI_st_Array* pstArray = nullptr;
    const AI_Handle hHandle = colnatives_NewRecordArray(sizeof(COL_st_Contact), count, &pstArray);
    if (!pstArray) return AI_k_NoHandle;
    COL_fn_vCopyDiskContacts(pstDisk, pstArray, colnatives_AppendContact);
    return hHandle;
}

AI_Word AI_Function_COL_SetDiskWordA(const AI_Word* args) {
    COL_fn_vSetDiskUserValue(AI_fn_lWordInt(args[0]), AI_fn_lWordInt(args[1]));
    return 0;
}

AI_Word AI_Function_COL_GetDiskWordA(const AI_Word* args) {
    return static_cast<AI_Word>(COL_fn_lGetDiskUserValue(AI_fn_lWordInt(args[0])));
}

AI_Word AI_Function_COL_SetDiskFlag0(const AI_Word* args) {
    COL_fn_vSetDiskFixed(AI_fn_lWordInt(args[0]), (args[1] & 0xFF) != 0);
    return 0;
}

AI_Word AI_Function_COL_GetDiskWordB(const AI_Word* args) {
    return static_cast<AI_Word>(COL_fn_lGetDiskCategory(AI_fn_lWordInt(args[0])));
}

// The mask has 16 bits and the cast drops the rest: 0x12345 is stored as 0x2345.
AI_Word AI_Function_COL_SetDiskTag(const AI_Word* args) {
    COL_fn_vSetDiskEdgeMask(AI_fn_lWordInt(args[0]), static_cast<uint16_t>(args[1]));
    return 0;
}

AI_Word AI_Function_COL_GetDiskTag(const AI_Word* args) { return COL_fn_uwGetDiskEdgeMask(AI_fn_lWordInt(args[0])); }

// ---- Sets ----------------------------------------------------------------------------

AI_Word AI_Function_COL_CreateSet(const AI_Word*) { return static_cast<AI_Word>(COL_fn_ulCreateSet()); }

// The second argument is tested as a whole word, unlike the byte flags of the disk natives: 0x100
// counts as true here.
AI_Word AI_Function_COL_ReleaseSet(const AI_Word* args) {
    COL_fn_vDestroySet(AI_fn_lWordInt(args[0]), args[1] != 0);
    return 0;
}

AI_Word AI_Function_COL_AddShapeToSet(const AI_Word* args) {
    auto* pstElement = colnatives_Element(args[1]);
    if (!pstElement) {
        DBG_fn_vError("AI: walls without a network element are refused\n");
        return 0;
    }
    COL_fn_vAddBackground(AI_fn_lWordInt(args[0]), pstElement, args[2]);
    return 0;
}

// Adds the shape to the set's extras, where COL_AddShapeToSet adds to its background and passes a
// further word along.
AI_Word AI_Function_COL_AddShapeToSetB(const AI_Word* args) {
    auto* pstElement = colnatives_Element(args[1]);
    if (!pstElement) {
        DBG_fn_vError("AI: walls without a network element are refused\n");
        return 0;
    }
    COL_fn_vAddExtra(AI_fn_lWordInt(args[0]), pstElement);
    return 0;
}

// The counterpart of COL_AddShapeToSetB, as both work on the set's extras. An element that is not
// a navshape of the current world is ignored without the message that the two adds give.
AI_Word AI_Function_COL_RemoveShapeFromSet(const AI_Word* args) {
    auto* pstElement = colnatives_Element(args[1]);
    if (!pstElement) return 0;
    COL_fn_vRemoveExtra(AI_fn_lWordInt(args[0]), pstElement);
    return 0;
}

// The byte switches the set active or inactive; only the low byte of the word is read.
AI_Word AI_Function_COL_SetSetByte(const AI_Word* args) {
    COL_fn_vSetSetActive(AI_fn_lWordInt(args[0]), (args[1] & 0xFF) != 0);
    return 0;
}

// ---- Responses, the step and the contacts ---------------------------------------------------

AI_Word AI_Function_COL_SetPairRule(const AI_Word* args) {
    COL_fn_vSetPairResponse(AI_fn_lWordInt(args[0]), AI_fn_lWordInt(args[1]), AI_fn_lWordInt(args[2]));
    return 0;
}

// Sets the default response, where COL_SetPairRule sets the one for a given pair.
AI_Word AI_Function_COL_SelectRule(const AI_Word* args) {
    COL_fn_vSetDefaultResponse(AI_fn_lWordInt(args[0]));
    return 0;
}

// Steps all sets in one call. A negative count does not skip the step; it is made with 0
// iterations.
AI_Word AI_Function_COL_Solve(const AI_Word* args) {
    COL_fn_vStepAllSets(colnatives_Iterations(args[0]), args[1] != 0);
    return 0;
}

// The set is named by its slot index, like every other set native.
AI_Word AI_Function_COL_SolveB(const AI_Word* args) {
    COL_st_Set* pstSet = COL_fn_pstGetSet(AI_fn_lWordInt(args[0]), "AI_Function_COL_SolveB");
    // The count is read only once the set is found, so a bad slot does not also bring the message
    // about too many iterations.
    if (pstSet) COL_fn_vStepSet(pstSet, colnatives_Iterations(args[1]), args[2] != 0);
    return 0;
}

// These four natives read no arguments and answer 0; their table entries keep the four ids
// callable.
AI_Word AI_Function_COL_Nothing41E(const AI_Word*) { return 0; }
AI_Word AI_Function_COL_Nothing41F(const AI_Word*) { return 0; }
AI_Word AI_Function_COL_Nothing42A(const AI_Word*) { return 0; }
AI_Word AI_Function_COL_Nothing42B(const AI_Word*) { return 0; }

AI_Word AI_Function_COL_SetGlobalFlags(const AI_Word* args) {
    COL_fn_vSetReportAll((args[0] & 0xFF) != 0, (args[1] & 0xFF) != 0);
    return 0;
}

AI_Word AI_Function_COL_GetAllContacts(const AI_Word*) {
    // The context is tested before its flags because it may be null. As with a single disk,
    // reporting must be on, and -1 also stands for an empty list or no free handle.
    if (!COL_g_poContactContext || !(COL_g_poContactContext->m_ucReportFlags & COL_k_ReportAllDisks))
        return AI_k_NoHandle;
    const int32_t count = COL_fn_lCountAllContacts();
    if (count <= 0) return AI_k_NoHandle;
    AI_st_Array* pstArray = nullptr;
    const AI_Handle hHandle = colnatives_NewRecordArray(sizeof(COL_st_Contact), count, &pstArray);
    if (!pstArray) return AI_k_NoHandle;
    COL_fn_vCopyAllContacts(pstArray, colnatives_AppendContact);
    return hHandle;
}

// The set is looked up first, so a bad slot ends the query before either end point is read. A bad
// slot, an unusable point, no hits and no free handle all answer -1.
AI_Word AI_Function_COL_QuerySet(const AI_Word* args) {
    COL_st_Set* pstSet = COL_fn_pstGetSet(AI_fn_lWordInt(args[0]), "AI_Function_COL_QuerySet");
    MATH_st_Vector start;
    MATH_st_Vector end;
    if (!pstSet || !AI_fn_bReadFiniteVector(args[1], "a segment query", &start) ||
        !AI_fn_bReadFiniteVector(args[2], "a segment query", &end))
        return AI_k_NoHandle;
    const BAS_st_Array<COL_st_QueryHit>* pstHits =
        COL_fn_poQuerySegment(pstSet, &start, &end, args[3], AI_fn_lWordInt(args[4]));
    if (!pstHits || pstHits->m_ulCount == 0) return AI_k_NoHandle;
    AI_st_Array* pstArray = nullptr;
    const AI_Handle hHandle =
        colnatives_NewRecordArray(sizeof(COL_st_QueryHit), int32_t(pstHits->m_ulCount), &pstArray);
    if (!pstArray) return AI_k_NoHandle;
    // The hits lie in an array that the collision module returned and that is not freed here. They
    // are copied out in its order before the script gets the handle.
    for (uint32_t i = 0; i < pstHits->m_ulCount; ++i)
        colnatives_AppendRecord(pstArray, sizeof(COL_st_QueryHit), BAS_fn_pGetElement(pstHits, i));
    return hHandle;
}

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesCOL(size_t* pCount) {
    // The letters after the colon must match the words a native reads: "i:ippii" stands for
    // args[0] to args[4] of COL_QuerySet. "V:i" is the exception, as its result buffer comes
    // before the listed argument. A change to a native's arguments needs the same change here.
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x406, COL_CreateDisk, "i:"),
        AI_NATIVE(0x407, COL_ReleaseDisk, "n:i"),
        AI_NATIVE(0x408, COL_SetDiskPosition, "n:ip"),
        AI_NATIVE(0x409, COL_SetDiskMove, "n:ip"),
        AI_NATIVE(0x40A, COL_AddDiskMove, "n:ip"),
        AI_NATIVE(0x40B, COL_GetDiskPosition, "V:i"),
        AI_NATIVE(0x40C, COL_SetDiskSize, "n:iff"),
        AI_NATIVE(0x40D, COL_SetDiskValueA, "n:if"),
        AI_NATIVE(0x40E, COL_SetDiskWordB, "n:ii"),
        AI_NATIVE(0x40F, COL_SetDiskValueB, "i:if"),
        AI_NATIVE(0x410, COL_SetDiskValueC, "n:if"),
        AI_NATIVE(0x411, COL_SetDiskSet, "n:ii"),
        AI_NATIVE(0x412, COL_SetDiskContactFlags, "c:iii"),
        AI_NATIVE(0x413, COL_GetDiskInfo, "x:i"),
        AI_NATIVE(0x414, COL_GetDiskContacts, "i:i"),
        AI_NATIVE(0x415, COL_CreateSet, "i:"),
        AI_NATIVE(0x416, COL_ReleaseSet, "n:ii"),
        AI_NATIVE(0x417, COL_AddShapeToSet, "n:ipi"),
        AI_NATIVE(0x418, COL_AddShapeToSetB, "n:ip"),
        AI_NATIVE(0x419, COL_RemoveShapeFromSet, "n:ip"),
        AI_NATIVE(0x41A, COL_SetPairRule, "n:iii"),
        AI_NATIVE(0x41B, COL_SelectRule, "n:i"),
        AI_NATIVE(0x41C, COL_Solve, "n:ii"),
        AI_NATIVE(0x41D, COL_SolveB, "n:iii"),
        AI_NATIVE(0x41E, COL_Nothing41E, "n:"),
        AI_NATIVE(0x41F, COL_Nothing41F, "n:"),
        AI_NATIVE(0x420, COL_SetSetByte, "n:ii"),
        AI_NATIVE(0x421, COL_SetDiskWordA, "n:ii"),
        AI_NATIVE(0x422, COL_GetDiskWordA, "i:i"),
        AI_NATIVE(0x423, COL_SetGlobalFlags, "n:ii"),
        AI_NATIVE(0x424, COL_GetAllContacts, "i:"),
        AI_NATIVE(0x425, COL_SetDiskFlag0, "n:ii"),
        AI_NATIVE(0x426, COL_GetDiskWordB, "i:i"),
        AI_NATIVE(0x427, COL_SetDiskTag, "n:ii"),
        AI_NATIVE(0x428, COL_GetDiskTag, "h:i"),
        AI_NATIVE(0x429, COL_QuerySet, "i:ippii"),
        AI_NATIVE(0x42A, COL_Nothing42A, "n:"),
        AI_NATIVE(0x42B, COL_Nothing42B, "n:"),
    };
    *pCount = std::size(kEntries);
    // The table is static, so the pointer stays valid after the return.
    return kEntries;
}
