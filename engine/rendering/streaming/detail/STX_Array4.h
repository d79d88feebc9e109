#pragma once
// The growable arrays behind a cell's two lists. Their capacities follow the
// 4-byte elements the lists had when the data were designed, whatever an
// element takes in this build's memory: a reserve rounds the element count
// up to a multiple of 4, and a push doubles the capacity (the needed count
// when it is 0) until the new element fits.
#include <cstdint>

#include "engine/foundation/base/BAS.h"

// The key list's reserve and the slot list's (one rule, two callers' names):
// 0 frees the data (capacity and count 0); otherwise the data is resized to
// the rounded count only when that differs from the capacity and is not
// below the count, so a request below the count changes nothing.
void STX_fn_vReserveArray4Raw(BAS_st_ArrayBase* array, uint32_t memoryBytes, uint32_t count);
// Capacity for `count` elements by the push rule, the count unchanged.
void STX_fn_vGrowArray4Raw(BAS_st_ArrayBase* array, uint32_t memoryBytes, uint32_t count);
// One uninitialised element at the end; its address.
void* STX_fn_pPushArray4Raw(BAS_st_ArrayBase* array, uint32_t memoryBytes);

template <class T> inline void STX_fn_vReserveArray4(BAS_st_Array<T>* a, uint32_t count) {
    STX_fn_vReserveArray4Raw(a, sizeof(T), count);
}
template <class T> inline void STX_fn_vGrowArray4(BAS_st_Array<T>* a, uint32_t count) {
    STX_fn_vGrowArray4Raw(a, sizeof(T), count);
}
// Appends the value; the new index.
template <class T> inline uint32_t STX_fn_ulPushArray4(BAS_st_Array<T>* a, T value) {
    *static_cast<T*>(STX_fn_pPushArray4Raw(a, sizeof(T))) = value;
    return a->m_ulCount - 1;
}
// True with the index of the first equal element; false otherwise.
template <class T> inline bool STX_fn_bFindArray4(const BAS_st_Array<T>* a, T value, uint32_t* index) {
    const T* data = static_cast<const T*>(a->m_pvData);
    for (uint32_t i = 0; i < a->m_ulCount; ++i)
        if (data[i] == value) {
            if (index) *index = i;
            return true;
        }
    return false;
}
// The index of an equal element, else of the value pushed.
template <class T> inline uint32_t STX_fn_ulPushUniqueArray4(BAS_st_Array<T>* a, T value) {
    uint32_t index = 0;
    return STX_fn_bFindArray4(a, value, &index) ? index : STX_fn_ulPushArray4(a, value);
}
template <class T> inline uint32_t STX_fn_ulArray4Count(const BAS_st_Array<T>* a) { return a->m_ulCount; }
template <class T> inline T* STX_fn_pArray4Element(const BAS_st_Array<T>* a, uint32_t i) {
    return static_cast<T*>(a->m_pvData) + i;
}
// Frees the data; data, capacity and count 0.
inline void STX_fn_vFreeArray4(BAS_st_ArrayBase* a) { BAS_fn_vFreeArray(a); }
// Relocation step: the data pointer.
inline void STX_fn_vRelocateArray4(BAS_st_ArrayBase* a) { BAS_fn_vRelocateArrayData(a); }
