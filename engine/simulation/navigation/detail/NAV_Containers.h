#pragma once
// Growth rules of navigation's arrays. Capacities follow the element sizes
// that the navigation records had when their data were designed (a pointer
// 4 bytes, a link 40, a contour set 100), not their sizes in this build's
// memory, so that every array grows in the same steps whatever the platform:
// reserve rounds n x element size up to a multiple of 16 and divides back;
// push doubles the capacity (count + 1 when it is 0) and then reserves.
#include <cstdint>

#include "engine/foundation/base/BAS.h"

struct GRP_st_Member;
struct OBJ_cl_GameObject;

// Reserve: capacity ((n x stored + 15) & ~15) / stored; 0 frees the array
// (count 0 too); a result equal to the capacity or below the count changes
// nothing. `memoryBytes` is the element's size in this build.
void NAV_fn_vReserveRaw(BAS_st_ArrayBase* array, uint32_t storedBytes, uint32_t memoryBytes, uint32_t n);
// Ensure: the push rule's growth for n elements without adding any.
void NAV_fn_vEnsureRaw(BAS_st_ArrayBase* array, uint32_t storedBytes, uint32_t memoryBytes, uint32_t n);
// Push: one uninitialised element at the end.
void* NAV_fn_pPushRaw(BAS_st_ArrayBase* array, uint32_t storedBytes, uint32_t memoryBytes);
// Erase keeping the order (the caller released the element's own storage).
void NAV_fn_vEraseRaw(BAS_st_ArrayBase* array, uint32_t memoryBytes, uint32_t index);
// Entry index of a counted table of 32-bit entries; 0 when the index is not
// below the count.
uint32_t NAV_fn_ulGetEntryAt(uint32_t index, const BAS_st_Array<uint32_t>* table);
// Index of the first entry of a counted pointer list whose object is `key`;
// 0xFFFF when none is (null entries are passed over). Object groups keep
// their members in such lists.
uint16_t NAV_fn_uwFindEntryIndexByKey(GRP_st_Member* const* entries, uint16_t count, const OBJ_cl_GameObject* key);
// Count within capacity and storage present exactly when the capacity is not 0.
bool NAV_fn_bIsArrayValid(const BAS_st_ArrayBase* array);

template <uint32_t StoredBytes, class T> inline void NAV_fn_vReserveArray(BAS_st_Array<T>* a, uint32_t n) {
    NAV_fn_vReserveRaw(a, StoredBytes, sizeof(T), n);
}
template <uint32_t StoredBytes, class T> inline void NAV_fn_vEnsureArray(BAS_st_Array<T>* a, uint32_t n) {
    NAV_fn_vEnsureRaw(a, StoredBytes, sizeof(T), n);
}
template <uint32_t StoredBytes, class T> inline T* NAV_fn_pPushRecord(BAS_st_Array<T>* a) {
    return static_cast<T*>(NAV_fn_pPushRaw(a, StoredBytes, sizeof(T)));
}
template <uint32_t StoredBytes, class T> inline T* NAV_fn_pPushValue(BAS_st_Array<T>* a, const T& value) {
    const T copy = value;  // the value may lie in the array itself
    T* slot = NAV_fn_pPushRecord<StoredBytes>(a);
    *slot = copy;
    return slot;
}
template <class T> inline void NAV_fn_vEraseElement(BAS_st_Array<T>* a, uint32_t index) {
    NAV_fn_vEraseRaw(a, sizeof(T), index);
}

// The stored element sizes of the navigation records.
constexpr uint32_t NAV_k_Bytes2 = 2;         // contour sizes, running indices
constexpr uint32_t NAV_k_Bytes4 = 4;         // pointers
constexpr uint32_t NAV_k_Bytes8 = 8;         // outline entries, edge pairs, obstacle entries
constexpr uint32_t NAV_k_Bytes12 = 12;       // points
constexpr uint32_t NAV_k_Bytes16 = 16;       // keyed lists, obstacle circles
constexpr uint32_t NAV_k_Bytes24 = 24;       // outline pieces
constexpr uint32_t NAV_k_Bytes36 = 36;       // link jobs
constexpr uint32_t NAV_k_Bytes40 = 40;       // navshape links
constexpr uint32_t NAV_k_Bytes56 = 56;       // subnavshape edges
constexpr uint32_t NAV_k_Bytes100 = 100;     // contour sets

// Keyed list record: a key and an array; a list of them is searched by key.
struct NAV_st_Keyed {
    uintptr_t ulKey;
    BAS_st_Array<uint32_t> stArray;
};
// The record with the key (first in order), appended empty when none.
NAV_st_Keyed* NAV_fn_pFindOrAddKeyed(BAS_st_Array<NAV_st_Keyed>* list, uintptr_t key);
