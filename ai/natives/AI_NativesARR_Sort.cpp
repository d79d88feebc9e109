// The sort natives (ARR): values in place at an address, vectors by one
// axis, and AI arrays by their values, by one axis of their vectors or by one
// field of their records. Each sorts ascending, or descending when asked,
// on 32-bit keys whose unsigned order is the values' order. A value type
// without key (only 2 to 8 have one), an axis beyond z, a field the record
// type does not have or an element too small for the value read sorts
// nothing.
#include "ai/natives/AI_Natives.h"

#include <iterator>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/foundation/base/BAS.h"

namespace {

// The most bytes a sort of values at an address may cover (the whole
// value stack is 8 KB; AI variables are far smaller).
constexpr uint64_t kMaxSortBytes = 1u << 24;

// The radix sort of the value's size: one pass per byte.
void RadixSortBySize(void* data, uint32_t elementSize, uint32_t count, uint32_t valueSize, AI_tdpfnSortKey key) {
    if (count < 2) return;
    if (valueSize == 1) BAS_fn_vRadixSortKey8(data, elementSize, count, key);
    else if (valueSize == 2) BAS_fn_vRadixSortKey16(data, elementSize, count, key);
    else BAS_fn_vRadixSortKey32(data, elementSize, count, key);
}

// The elements of an array when it has at least two; null otherwise.
AI_st_Array* SortableArray(AI_Word handle) {
    AI_st_Array* a = AI_fn_pObjectFromHandle(handle);
    return a && a->m_lCount >= 2 && a->m_pucData ? a : nullptr;
}

}  // namespace

AI_Word AI_Function_ARR_SortValues(const AI_Word* args) {
    const auto type = static_cast<uint8_t>(args[1]);
    const auto count = static_cast<int32_t>(args[2]);
    const AI_tdpfnSortKey key = AI_fn_pfnValueSortKey(type, static_cast<uint8_t>(args[3]) != 0);
    const uint32_t size = AI_fn_ulSortValueSize(type);
    if (!key || count < 2 || uint64_t(count) * size > kMaxSortBytes) return 0;
    if (void* data = AI_fn_pWordBytes(args[0], uint64_t(count) * size))
        RadixSortBySize(data, size, uint32_t(count), size, key);
    return 0;
}

AI_Word AI_Function_ARR_SortVectors(const AI_Word* args) {
    const auto count = static_cast<int32_t>(args[2]);
    const AI_tdpfnSortKey key = AI_fn_pfnVectorSortKey(static_cast<uint8_t>(args[1]), static_cast<uint8_t>(args[3]) != 0);
    if (!key || count < 2 || uint64_t(count) * 12 > kMaxSortBytes) return 0;
    if (void* data = AI_fn_pWordBytes(args[0], uint64_t(count) * 12)) BAS_fn_vSort(data, 12, uint32_t(count), key);
    return 0;
}

AI_Word AI_Function_ARR_SortArray(const AI_Word* args) {
    const auto type = static_cast<uint8_t>(args[1]);
    const AI_tdpfnSortKey key = AI_fn_pfnValueSortKey(type, static_cast<uint8_t>(args[2]) != 0);
    AI_st_Array* a = SortableArray(args[0]);
    const uint32_t size = AI_fn_ulSortValueSize(type);
    if (!key || !a || a->m_uwElementSize < size) return 0;
    RadixSortBySize(a->m_pucData, a->m_uwElementSize, uint32_t(a->m_lCount), size, key);
    return 0;
}

AI_Word AI_Function_ARR_SortVectorArray(const AI_Word* args) {
    const AI_tdpfnSortKey key = AI_fn_pfnVectorSortKey(static_cast<uint8_t>(args[1]), static_cast<uint8_t>(args[2]) != 0);
    AI_st_Array* a = SortableArray(args[0]);
    if (!key || !a || a->m_uwElementSize < 12) return 0;
    BAS_fn_vSort(a->m_pucData, a->m_uwElementSize, uint32_t(a->m_lCount), key);
    return 0;
}

AI_Word AI_Function_ARR_SortRecordArray(const AI_Word* args) {
    AI_g_ulSortKeyOffset = 0;
    const auto type = static_cast<uint8_t>(args[3]);
    const AI_tdpfnSortKey key = AI_fn_pfnOffsetSortKey(type, static_cast<uint8_t>(args[4]) != 0);
    AI_st_Array* a = SortableArray(args[0]);
    const auto* recordType = static_cast<const AI_st_RecordTypeHeader*>(AI_fn_pWordBytes(args[1], sizeof(AI_st_RecordTypeHeader)));
    // The field table follows the header: a record type on the value stack must hold it all.
    if (recordType && recordType->m_ulFieldCount <= AI_k_RecordFieldLimit &&
        !AI_fn_pWordBytes(args[1], sizeof(AI_st_RecordTypeHeader) + uint64_t(recordType->m_ulFieldCount) * sizeof(AI_st_RecordField)))
        recordType = nullptr;
    uint32_t offset = 0;
    if (!key || !a || !AI_fn_bRecordFieldOffset(recordType, args[2], &offset)) return 0;
    if (uint64_t(offset) + AI_fn_ulSortValueSize(type) > a->m_uwElementSize) return 0;
    AI_g_ulSortKeyOffset = offset;
    BAS_fn_vSort(a->m_pucData, a->m_uwElementSize, uint32_t(a->m_lCount), key);
    AI_g_ulSortKeyOffset = 0;
    return 0;
}

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesARR_Sort(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        {0x781, AI_Function_ARR_SortValues, "AI_Function_ARR_SortValues", "n:piii"},
        {0x782, AI_Function_ARR_SortVectors, "AI_Function_ARR_SortVectors", "n:piii"},
        {0x783, AI_Function_ARR_SortArray, "AI_Function_ARR_SortArray", "n:iii"},
        {0x784, AI_Function_ARR_SortVectorArray, "AI_Function_ARR_SortVectorArray", "n:iii"},
        {0x786, AI_Function_ARR_SortRecordArray, "AI_Function_ARR_SortRecordArray", "n:ipiii"},
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
