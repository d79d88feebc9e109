#pragma once
// Growable arrays of the geometry and navigation records whose capacities
// follow the element sizes of the stored layout (8 bytes for a point pair,
// 16 for a keyed list, 24 for a navigation outline record), not their sizes
// in this build's memory, so that an array grows in the same steps on every
// build. They are BAS_st_Array records under the engine's array rules:
// reserve rounds n x stored size up to a multiple of 16 bytes and divides
// back, reallocates only when that capacity differs and still holds the
// count, and frees the block at 0 (under the allocation mutex, as every heap
// call); push doubles the capacity, starting from the count needed.
#include <cstdint>

#include "engine/foundation/base/BAS.h"

// `storedBytes` is the element's size in the stored layout, `memoryBytes` its
// size in this build. A capacity past what one engine block holds ends the
// program as an exhausted heap does.
void GEO_fn_vReserveArrayRaw(BAS_st_ArrayBase* pstArray, uint32_t storedBytes, uint32_t memoryBytes, uint32_t n);
// The push rule's growth for n elements, without adding any.
void GEO_fn_vGrowArrayRaw(BAS_st_ArrayBase* pstArray, uint32_t storedBytes, uint32_t memoryBytes, uint32_t n);
// One uninitialised element at the end.
void* GEO_fn_pPushArrayRaw(BAS_st_ArrayBase* pstArray, uint32_t storedBytes, uint32_t memoryBytes);

template <uint32_t StoredBytes, class T> inline void GEO_fn_vReserveStoredArray(BAS_st_Array<T>* a, uint32_t n) {
    GEO_fn_vReserveArrayRaw(a, StoredBytes, uint32_t(sizeof(T)), n);
}
template <uint32_t StoredBytes, class T> inline T* GEO_fn_pPushStoredValue(BAS_st_Array<T>* a, const T& value) {
    const T copy = value;  // the value may lie in the array itself
    T* slot = static_cast<T*>(GEO_fn_pPushArrayRaw(a, StoredBytes, uint32_t(sizeof(T))));
    *slot = copy;
    return slot;
}

// The three sizes the geometry records come in. The free is BAS_fn_vFreeArray.
template <class T> inline void GEO_fn_vReserveArray8(BAS_st_Array<T>* a, uint32_t n) { GEO_fn_vReserveStoredArray<8>(a, n); }
template <class T> inline void GEO_fn_vReserveArray16(BAS_st_Array<T>* a, uint32_t n) { GEO_fn_vReserveStoredArray<16>(a, n); }
template <class T> inline void GEO_fn_vReserveArray24(BAS_st_Array<T>* a, uint32_t n) { GEO_fn_vReserveStoredArray<24>(a, n); }
template <class T> inline T* GEO_fn_pPushArray8(BAS_st_Array<T>* a, const T& v) { return GEO_fn_pPushStoredValue<8>(a, v); }
template <class T> inline T* GEO_fn_pPushArray16(BAS_st_Array<T>* a, const T& v) { return GEO_fn_pPushStoredValue<16>(a, v); }
template <class T> inline T* GEO_fn_pPushArray24(BAS_st_Array<T>* a, const T& v) { return GEO_fn_pPushStoredValue<24>(a, v); }
