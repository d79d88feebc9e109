// Dynamic arrays (ARR): AI code's growable typed arrays, named by their
// handles, on the runtime's array operations. A handle that names no live
// array, or an index the array does not hold, changes nothing and gives the
// neutral result (0, -1 for an index or a handle).
#include "ai/natives/AI_Natives.h"
#include "ai/natives/detail/AI_NativeHelpers.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/foundation/debug/DBG.h"

namespace {

// A data block AI code may ask for; more is refused rather than ending the
// program for want of memory.
constexpr uint64_t kMaxArrayBytes = 64ull << 20;

AI_st_Array* arrnatives_Array(AI_Word ulHandle) {
    AI_st_Array* a = AI_fn_pObjectFromHandle(ulHandle);
    if (!a) DBG_fn_vError("AI: 0x%08X names no live array\n", ulHandle);
    return a;
}

bool arrnatives_FitsCapacity(uint32_t ulElementSize, int32_t lCapacity) {
    if (lCapacity <= 0 || uint64_t(lCapacity) * (ulElementSize ? ulElementSize : 4) <= kMaxArrayBytes) return true;
    DBG_fn_vError("AI: an array of %d elements of %u bytes is refused\n", lCapacity, ulElementSize);
    return false;
}

bool arrnatives_Holds(const AI_st_Array* a, int32_t lIndex) { return lIndex >= 0 && lIndex < a->m_lCount; }

// Copies of large element values, in fixed blocks so that their pointer words
// are made once (an element holds at most 0xFFFF bytes).
struct ARR_st_Scratch {
    uint8_t m_aucBytes[0x10000];
};
ARR_st_Scratch arrnatives_stValue, arrnatives_stMoved;

// The value behind an address as an element value: the word itself for 4
// bytes, the bytes otherwise (never more than the element holds, the rest
// zero). Large elements take a pointer word to the copy in pvScratch.
AI_Word arrnatives_ValueFrom(const AI_st_Array* a, AI_Word ulAddress, uint32_t ulSize, ARR_st_Scratch* pstScratch) {
    const uint32_t element = a->m_uwElementSize;
    const uint32_t n = ulSize < element ? ulSize : element;
    // The bytes read must lie where the address points (the stack's or the
    // variable block's end).
    const auto* src = static_cast<const uint8_t*>(AI_fn_pWordBytes(ulAddress, element <= 4 && ulSize == 4 ? 4 : n));
    if (!src) return 0;
    if (element <= 4) {
        AI_Word v = 0;
        std::memcpy(&v, src, ulSize == 4 ? 4 : n);
        return v;
    }
    std::memset(pstScratch->m_aucBytes, 0, element);
    std::memcpy(pstScratch->m_aucBytes, src, n);
    return AI_fn_ulPointerWord(pstScratch->m_aucBytes);
}

// A large element's value is a pointer word that may name the array's own
// data, which an append can move: the bytes are copied first.
AI_Word arrnatives_Stable(const AI_st_Array* a, AI_Word ulValue, ARR_st_Scratch* pstScratch) {
    if (a->m_uwElementSize <= 4) return ulValue;
    const auto* src = static_cast<const uint8_t*>(AI_fn_pWordBytes(ulValue, a->m_uwElementSize));
    if (!src) return 0;
    // The value may already be one of the copies.
    if (src != pstScratch->m_aucBytes) std::memmove(pstScratch->m_aucBytes, src, a->m_uwElementSize);
    return AI_fn_ulPointerWord(pstScratch->m_aucBytes);
}

// element[index] = value; the count appends.
void arrnatives_Set(AI_st_Array* a, int32_t lIndex, AI_Word ulValue) {
    AI_fn_vArraySetAt(a, lIndex, arrnatives_Stable(a, ulValue, &arrnatives_stValue));
}

// Stores at the index: with keep order, the elements from it move up; without,
// the element there moves to the end. An index at or past the count stores
// only (the runtime refuses one past the count).
void arrnatives_Insert(AI_st_Array* a, int32_t lIndex, AI_Word ulValue, bool bKeepOrder) {
    if (lIndex < 0 || lIndex >= a->m_lCount) return arrnatives_Set(a, lIndex, ulValue);
    ulValue = arrnatives_Stable(a, ulValue, &arrnatives_stValue);
    if (bKeepOrder) return AI_fn_vArrayInsertAt(a, lIndex, ulValue);
    const AI_Word old = arrnatives_Stable(a, AI_fn_ulArrayGetAt(a, lIndex), &arrnatives_stMoved);
    AI_fn_vArraySetAt(a, a->m_lCount, old);
    AI_fn_vArraySetAt(a, lIndex, ulValue);
}

// The split value: an element of 4 bytes or less is the result; a larger one
// pushes every word but the last, which is the result.
AI_Word arrnatives_Split(const AI_st_Array* a, AI_Word ulValue) {
    if (a->m_uwElementSize <= 4) return ulValue;
    const auto* src = static_cast<const uint8_t*>(AI_fn_pWordBytes(ulValue, a->m_uwElementSize));
    const uint32_t words = (a->m_uwElementSize + 3u) / 4u;
    std::vector<AI_Word> copy(words, 0);
    if (src) std::memcpy(copy.data(), src, a->m_uwElementSize);
    if (AI_g_pstEngine) AI_fn_vPushWords(AI_g_pstEngine, copy.data(), (words - 1) * 4);
    return copy[words - 1];
}

// The pushed value of element i: its address while the AI module is loaded,
// else its words (a small value as one sign-extended word); the size. Read
// before a pop lowers the count (the popped bytes stay where they were).
AI_Word arrnatives_Pushed(AI_st_Array* a, int32_t lIndex) {
    const uint32_t size = a->m_uwElementSize;
    const AI_Word value = AI_fn_ulArrayGetAt(a, lIndex);
    if (!AI_g_pstEngine) return size;
    if (AI_g_bDLLLoaded) {
        AI_fn_vPushWord(AI_g_pstEngine, AI_fn_ulPointerWord(AI_fn_pArrayElement(a, lIndex)));
    } else if (size <= 4) {
        AI_fn_vPushWord(AI_g_pstEngine, value);
    } else if (const void* src = AI_fn_pWordPointer(value)) {
        AI_fn_vPushWords(AI_g_pstEngine, src, size);
    }
    return size;
}

// ---- Natives ---------------------------------------------------------------------------

AI_Word AI_Function_ARR_Create(const AI_Word* args) {
    const uint8_t type = static_cast<uint8_t>(args[1]);
    const uint16_t size = type < 128 ? AI_g_awTypeSize[type] : 0;
    const auto capacity = static_cast<int32_t>(args[2]);
    if (!arrnatives_FitsCapacity(size, capacity)) return AI_k_NoHandle;
    return AI_fn_hAllocObjectHandle(size, capacity, type, 0, 0);
}

// The record type's header (AI_NativeHelpers.h) gives the byte size.
AI_Word AI_Function_ARR_CreateRecordArray(const AI_Word* args) {
    const auto* type = AI_fn_pWordRecord<const AI_st_RecordTypeHeader>(args[1]);
    if (!type) return AI_k_NoHandle;
    const uint32_t size = type->m_ulByteSize > 0xFFFCu ? 0u : (type->m_ulByteSize + 3u) & ~3u;
    const auto capacity = static_cast<int32_t>(args[2]);
    if (size == 0 || !arrnatives_FitsCapacity(size, capacity)) {
        DBG_fn_vError("AI: a record array of %u-byte records is refused\n", type->m_ulByteSize);
        return AI_k_NoHandle;
    }
    return AI_fn_hAllocObjectHandle(static_cast<uint16_t>(size), capacity, AI_k_ArrayRecord, args[1], 0);
}

AI_Word AI_Function_ARR_Release(const AI_Word* args) {
    AI_fn_bReleaseHandle(args[0]);
    return 0;
}

AI_Word AI_Function_ARR_SetKeep(const AI_Word* args) {
    if (AI_st_Array* a = arrnatives_Array(args[0])) a->m_ucPersistence = static_cast<uint8_t>(args[1]);
    return 0;
}

AI_Word AI_Function_ARR_IsValid(const AI_Word* args) {
    return args[0] != AI_k_NoHandle && AI_fn_pObjectFromHandle(args[0]) != nullptr;
}

AI_Word AI_Function_ARR_GetCount(const AI_Word* args) {
    const AI_st_Array* a = arrnatives_Array(args[0]);
    return a ? static_cast<AI_Word>(a->m_lCount) : 0;
}

AI_Word AI_Function_ARR_Reserve(const AI_Word* args) {
    AI_st_Array* a = arrnatives_Array(args[0]);
    const auto capacity = static_cast<int32_t>(args[1]);
    if (a && capacity > a->m_lCapacity && arrnatives_FitsCapacity(a->m_uwElementSize, capacity))
        AI_fn_vArrayReserve(a, capacity);
    return 0;
}

AI_Word AI_Function_ARR_Clear(const AI_Word* args) {
    AI_fn_vArrayClear(arrnatives_Array(args[0]));
    return 0;
}

AI_Word AI_Function_ARR_Append(const AI_Word* args) {
    if (AI_st_Array* a = arrnatives_Array(args[0])) arrnatives_Set(a, a->m_lCount, args[1]);
    return 0;
}

AI_Word AI_Function_ARR_AppendFrom(const AI_Word* args) {
    AI_st_Array* a = arrnatives_Array(args[0]);
    if (!a || !AI_fn_pWordPointer(args[1])) return 0;
    AI_fn_vArraySetAt(a, a->m_lCount, arrnatives_ValueFrom(a, args[1], args[2], &arrnatives_stValue));
    return 0;
}

AI_Word AI_Function_ARR_SetAt(const AI_Word* args) {
    if (AI_st_Array* a = arrnatives_Array(args[0])) arrnatives_Set(a, static_cast<int32_t>(args[1]), args[2]);
    return 0;
}

AI_Word AI_Function_ARR_SetAtFrom(const AI_Word* args) {
    AI_st_Array* a = arrnatives_Array(args[0]);
    if (!a || !AI_fn_pWordPointer(args[2])) return 0;
    AI_fn_vArraySetAt(a, static_cast<int32_t>(args[1]), arrnatives_ValueFrom(a, args[2], args[3], &arrnatives_stValue));
    return 0;
}

AI_Word AI_Function_ARR_InsertAt(const AI_Word* args) {
    if (AI_st_Array* a = arrnatives_Array(args[0]))
        arrnatives_Insert(a, static_cast<int32_t>(args[1]), args[2], static_cast<uint8_t>(args[3]) != 0);
    return 0;
}

AI_Word AI_Function_ARR_InsertAtFrom(const AI_Word* args) {
    AI_st_Array* a = arrnatives_Array(args[0]);
    if (!a || !AI_fn_pWordPointer(args[2])) return 0;
    arrnatives_Insert(a, static_cast<int32_t>(args[1]), arrnatives_ValueFrom(a, args[2], args[3], &arrnatives_stValue),
                      static_cast<uint8_t>(args[4]) != 0);
    return 0;
}

AI_Word AI_Function_ARR_RemoveAt(const AI_Word* args) {
    if (AI_st_Array* a = arrnatives_Array(args[0]))
        AI_fn_vArrayRemoveAt(a, static_cast<int32_t>(args[1]), static_cast<uint8_t>(args[2]) != 0);
    return 0;
}

AI_Word AI_Function_ARR_Pop(const AI_Word* args) {
    AI_st_Array* a = arrnatives_Array(args[0]);
    if (!a || a->m_lCount == 0) return 0;
    return arrnatives_Split(a, AI_fn_ulArrayPop(a));
}

AI_Word AI_Function_ARR_PopPushed(const AI_Word* args) {
    AI_st_Array* a = arrnatives_Array(args[0]);
    if (!a || a->m_lCount == 0) return 0;
    const AI_Word size = arrnatives_Pushed(a, a->m_lCount - 1);
    AI_fn_ulArrayPop(a);
    return size;
}

AI_Word AI_Function_ARR_GetLast(const AI_Word* args) {
    AI_st_Array* a = arrnatives_Array(args[0]);
    if (!a || a->m_lCount == 0) return 0;
    return arrnatives_Split(a, AI_fn_ulArrayGetAt(a, a->m_lCount - 1));
}

AI_Word AI_Function_ARR_GetLastPushed(const AI_Word* args) {
    AI_st_Array* a = arrnatives_Array(args[0]);
    if (!a || a->m_lCount == 0) return 0;
    return arrnatives_Pushed(a, a->m_lCount - 1);
}

AI_Word AI_Function_ARR_GetAt(const AI_Word* args) {
    AI_st_Array* a = arrnatives_Array(args[0]);
    if (!a || !arrnatives_Holds(a, static_cast<int32_t>(args[1]))) return 0;
    return arrnatives_Split(a, AI_fn_ulArrayGetAt(a, static_cast<int32_t>(args[1])));
}

AI_Word AI_Function_ARR_GetAtPushed(const AI_Word* args) {
    AI_st_Array* a = arrnatives_Array(args[0]);
    if (!a || !arrnatives_Holds(a, static_cast<int32_t>(args[1]))) return 0;
    return arrnatives_Pushed(a, static_cast<int32_t>(args[1]));
}

AI_Word AI_Function_ARR_Find(const AI_Word* args) {
    const AI_st_Array* a = arrnatives_Array(args[0]);
    return a ? static_cast<AI_Word>(AI_fn_lArrayFindNext(a, static_cast<int32_t>(args[2]), args[1])) : AI_k_NoHandle;
}

// A plain list of 32-bit integers at an address: the first index after the
// start holding the value, -1 when none.
AI_Word AI_Function_ARR_FindInt(const AI_Word* args) {
    const auto count = static_cast<int32_t>(args[1]);
    const auto start = static_cast<int32_t>(args[3]);
    // The count is AI data: the list must hold that many values where it lies.
    const auto* list =
        count > 0 ? static_cast<const int32_t*>(AI_fn_pWordBytes(args[0], uint64_t(count) * sizeof(int32_t))) : nullptr;
    if (!list) return AI_k_NoHandle;
    for (int32_t i = start < 0 ? 0 : start >= count ? count : start + 1; i < count; ++i)
        if (list[i] == static_cast<int32_t>(args[2])) return static_cast<AI_Word>(i);
    return AI_k_NoHandle;
}

AI_Word AI_Function_ARR_Nop(const AI_Word*) { return 0; }

}  // namespace

const AI_st_NativePair* AI_fn_pNativesARR_Dynamic(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        {0x6D6, AI_Function_ARR_Create, "AI_Function_ARR_Create", "i:iii"},
        {0x6D7, AI_Function_ARR_Nop, "AI_Function_ARR_Nop", "n:"},
        {0x6D8, AI_Function_ARR_SetKeep, "AI_Function_ARR_SetKeep", "n:ii"},
        {0x6D9, AI_Function_ARR_Clear, "AI_Function_ARR_Clear", "n:i"},
        {0x6DA, AI_Function_ARR_Append, "AI_Function_ARR_Append", "n:ii"},
        {0x6DB, AI_Function_ARR_Pop, "AI_Function_ARR_Pop", "y:i"},
        {0x6DC, AI_Function_ARR_SetAt, "AI_Function_ARR_SetAt", "n:iii"},
        {0x6DD, AI_Function_ARR_InsertAt, "AI_Function_ARR_InsertAt", "n:iiii"},
        {0x6DE, AI_Function_ARR_RemoveAt, "AI_Function_ARR_RemoveAt", "n:iii"},
        {0x6DF, AI_Function_ARR_Reserve, "AI_Function_ARR_Reserve", "n:ii"},
        {0x6E0, AI_Function_ARR_GetCount, "AI_Function_ARR_GetCount", "i:i"},
        {0x6E1, AI_Function_ARR_GetLast, "AI_Function_ARR_GetLast", "y:i"},
        {0x6E2, AI_Function_ARR_GetAt, "AI_Function_ARR_GetAt", "y:ii"},
        {0x6E3, AI_Function_ARR_Find, "AI_Function_ARR_Find", "i:iii"},
        {0x6E4, AI_Function_ARR_AppendFrom, "AI_Function_ARR_AppendFrom", "n:ipi"},
        {0x6E5, AI_Function_ARR_PopPushed, "AI_Function_ARR_PopPushed", "x:i"},
        {0x6E6, AI_Function_ARR_SetAtFrom, "AI_Function_ARR_SetAtFrom", "n:iipi"},
        {0x6E7, AI_Function_ARR_InsertAtFrom, "AI_Function_ARR_InsertAtFrom", "n:iipii"},
        {0x6E8, AI_Function_ARR_GetLastPushed, "AI_Function_ARR_GetLastPushed", "x:i"},
        {0x6E9, AI_Function_ARR_GetAtPushed, "AI_Function_ARR_GetAtPushed", "x:ii"},
        {0x6EA, AI_Function_ARR_IsValid, "AI_Function_ARR_IsValid", "b:i"},
        {0x6EB, AI_Function_ARR_Release, "AI_Function_ARR_Release", "i:i"},
        {0x6EC, AI_Function_ARR_CreateRecordArray, "AI_Function_ARR_CreateRecordArray", "i:ipi"},
        {0x6ED, AI_Function_ARR_FindInt, "AI_Function_ARR_FindInt", "i:piii"},
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
