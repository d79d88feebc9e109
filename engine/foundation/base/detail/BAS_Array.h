#pragma once
// BAS_st_Array: the engine's growable array of plain records {data, capacity,
// count}, on the engine heap.
//
// Elements are raw memory: they are never constructed or destroyed, only
// moved with byte copies, so T must be trivially copyable. All zero is the
// empty array and owns nothing; an array is embedded by value in its owner
// (BAS_st_Array<T> a{}) or allocated alone on the engine heap.
//
// Capacity changes go through BAS_fn_vSetCapacity, which rounds the block's
// byte size up to a multiple of 16, never shrinks below the count in use and
// frees the block at 0. Pushes and appends double the capacity when full.
// Nothing checks an index against the count. The array takes no lock; each
// heap call takes the allocation mutex for itself.
//
// One template serves every element type: the typed functions below are thin
// inline wrappers, and the work is done once, by element size (a size_t, as
// sizeof gives it), in BAS_Array.cpp. Capacity and count stay 32-bit fields
// of the record, whose layout other records embed.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "engine/foundation/memory/MEM.h"

struct BAS_st_ArrayBase {
    void* m_pvData;          // engine-heap block of capacity elements; null at capacity 0
    uint32_t m_ulCapacity;   // elements that fit in the block
    uint32_t m_ulCount;      // elements in use, never above the capacity
};

template <class T>
struct BAS_st_Array : BAS_st_ArrayBase {
    static_assert(std::is_trivially_copyable_v<T>, "array elements are moved as raw bytes");
};

// ---- The work, by element size (used by the typed wrappers) ------------------
void BAS_fn_vSetCapacityRaw(BAS_st_ArrayBase* pstArray, size_t ulElementSize, uint32_t ulCapacity);
void BAS_fn_vGrowCapacityRaw(BAS_st_ArrayBase* pstArray, size_t ulElementSize, uint32_t ulNeeded);
void BAS_fn_vSetCountRaw(BAS_st_ArrayBase* pstArray, size_t ulElementSize, uint32_t ulCount);
void* BAS_fn_pAppendRaw(BAS_st_ArrayBase* pstArray, size_t ulElementSize);
bool BAS_fn_bFindValueRaw(const BAS_st_ArrayBase* pstArray, size_t ulElementSize, const void* pvValue,
                          uint32_t* pulIndex);
void BAS_fn_vSwapRemoveAtRaw(BAS_st_ArrayBase* pstArray, size_t ulElementSize, uint32_t ulIndex);
void BAS_fn_vMoveElementsRaw(BAS_st_ArrayBase* pstArray, size_t ulElementSize, uint32_t ulDestination,
                             uint32_t ulSource, uint32_t ulCount);

// Releases the block (when there is one) and sets all three fields to 0.
void BAS_fn_vFreeArray(BAS_st_ArrayBase* pstArray);

// Relocation step of the data pointer alone (records without pointers).
void BAS_fn_vRelocateArrayData(BAS_st_ArrayBase* pstArray);

// ---- Typed operations -----------------------------------------------------------
template <class T> inline void BAS_fn_vInitArray(BAS_st_Array<T>* a) {
    a->m_pvData = nullptr;
    a->m_ulCapacity = 0;
    a->m_ulCount = 0;
}
template <class T> inline T* BAS_fn_pGetData(const BAS_st_Array<T>* a) { return static_cast<T*>(a->m_pvData); }
template <class T> inline T* BAS_fn_pGetElement(const BAS_st_Array<T>* a, uint32_t ulIndex) {
    return static_cast<T*>(a->m_pvData) + ulIndex;
}
template <class T> inline uint32_t BAS_fn_ulGetCount(const BAS_st_Array<T>* a) { return a->m_ulCount; }
template <class T> inline void BAS_fn_vClearArray(BAS_st_Array<T>* a) { a->m_ulCount = 0; }

// The reserve step: capacity n rounded so that the block's bytes are a
// multiple of 16; 0 frees the array; a request below the count is ignored.
template <class T> inline void BAS_fn_vSetCapacity(BAS_st_Array<T>* a, uint32_t n) {
    BAS_fn_vSetCapacityRaw(a, sizeof(T), n);
}
template <class T> inline void BAS_fn_vReserveAtLeast(BAS_st_Array<T>* a, uint32_t n) {
    if (a->m_ulCapacity < n) BAS_fn_vSetCapacityRaw(a, sizeof(T), n);
}
// Doubles the capacity (from n when empty) until n elements fit.
template <class T> inline void BAS_fn_vGrowCapacity(BAS_st_Array<T>* a, uint32_t n) {
    BAS_fn_vGrowCapacityRaw(a, sizeof(T), n);
}
// Count = n; the capacity grows to exactly n (rounded), without doubling. New
// elements are uninitialised.
template <class T> inline void BAS_fn_vSetCount(BAS_st_Array<T>* a, uint32_t n) {
    BAS_fn_vSetCountRaw(a, sizeof(T), n);
}
// One uninitialised element at the end.
template <class T> inline T* BAS_fn_pAppend(BAS_st_Array<T>* a) {
    return static_cast<T*>(BAS_fn_pAppendRaw(a, sizeof(T)));
}
// Copies the value to the end and returns its index. The value may be an
// element of the array itself.
template <class T> inline uint32_t BAS_fn_ulPushValue(BAS_st_Array<T>* a, const T* pValue) {
    const T value = *pValue;  // before a growth moves the block it may lie in
    *static_cast<T*>(BAS_fn_pAppendRaw(a, sizeof(T))) = value;
    return a->m_ulCount - 1;
}
// First element bytewise equal to the value; its index through pulIndex.
template <class T> inline bool BAS_fn_bFindValue(const BAS_st_Array<T>* a, const T* pValue, uint32_t* pulIndex) {
    return BAS_fn_bFindValueRaw(a, sizeof(T), pValue, pulIndex);
}
// Index of the first equal element; the value is pushed when absent.
template <class T> inline uint32_t BAS_fn_ulAddUnique(BAS_st_Array<T>* a, const T* pValue) {
    uint32_t index;
    if (BAS_fn_bFindValueRaw(a, sizeof(T), pValue, &index)) return index;
    return BAS_fn_ulPushValue(a, pValue);
}
// Count - 1, then the last element moves into the index (order not kept).
template <class T> inline void BAS_fn_vSwapRemoveAt(BAS_st_Array<T>* a, uint32_t ulIndex) {
    BAS_fn_vSwapRemoveAtRaw(a, sizeof(T), ulIndex);
}
// Swap-removes the first equal element; its index, or the count when absent.
template <class T> inline uint32_t BAS_fn_ulFindAndSwapRemove(BAS_st_Array<T>* a, const T* pValue) {
    uint32_t index;
    if (!BAS_fn_bFindValueRaw(a, sizeof(T), pValue, &index)) return a->m_ulCount;
    BAS_fn_vSwapRemoveAtRaw(a, sizeof(T), index);
    return index;
}
// Copies n elements from index s to index d (ranges may overlap); when d + n
// passes the count, the array first grows (without doubling) and the count
// becomes d + n. BAS_fn_vMoveElements(a, 1, 0, count) opens a slot at the front.
template <class T> inline void BAS_fn_vMoveElements(BAS_st_Array<T>* a, uint32_t d, uint32_t s, uint32_t n) {
    BAS_fn_vMoveElementsRaw(a, sizeof(T), d, s, n);
}
// Removes the element at the index, keeping the order of the others.
template <class T> inline void BAS_fn_vRemoveAtOrdered(BAS_st_Array<T>* a, uint32_t ulIndex) {
    BAS_fn_vMoveElementsRaw(a, sizeof(T), ulIndex, ulIndex + 1, a->m_ulCount - ulIndex - 1);
    --a->m_ulCount;
}

// ---- Relocation steps (after a heap compaction) ---------------------------------
// Records without pointers: the data pointer.
template <class T> inline void BAS_fn_vRelocateArray(BAS_st_Array<T>* a) { BAS_fn_vRelocateArrayData(a); }
// Arrays of pointers: the data pointer, then every element.
template <class T> inline void BAS_fn_vRelocateArray(BAS_st_Array<T*>* a) {
    BAS_fn_vRelocateArrayData(a);
    T** data = static_cast<T**>(a->m_pvData);
    for (uint32_t i = 0; i < a->m_ulCount; ++i) MEM_fn_vRelocate(data[i]);
}
// Records with one pointer field: the data pointer, then that field of every element.
template <class T, class P> inline void BAS_fn_vRelocateArray(BAS_st_Array<T>* a, P* T::*pField) {
    BAS_fn_vRelocateArrayData(a);
    T* data = static_cast<T*>(a->m_pvData);
    for (uint32_t i = 0; i < a->m_ulCount; ++i) MEM_fn_vRelocate(data[i].*pField);
}
// Records with a relocation step of their own: the data pointer, then the
// step on every element in index order.
template <class T> inline void BAS_fn_vRelocateArray(BAS_st_Array<T>* a, void (*pfnRelocateElement)(T*)) {
    BAS_fn_vRelocateArrayData(a);
    T* data = static_cast<T*>(a->m_pvData);
    for (uint32_t i = 0; i < a->m_ulCount; ++i) pfnRelocateElement(&data[i]);
}
