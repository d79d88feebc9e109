#pragma once
// The pointer list with a growth factor: a growable list of object pointers
// used by the world's object tables and navshape lists.
//
// An entry whose bit 0 is set is a hole: a removed entry whose value is no
// longer a valid pointer (live pointers are at least 2-aligned). The code that
// removes entries marks the holes and keeps the hole count; the compaction
// here drops them. The first push allocates 256 entries; each later growth
// multiplies the capacity by the growth factor (2.0 at creation).
#include <cstdint>

constexpr uint32_t GEO_k_PointerListFirstCapacity = 256;
constexpr uintptr_t GEO_k_PointerListHoleBit = 1;

struct GEO_st_PointerList {
    void** m_ppvData;                 // engine-heap block of capacity entries
    uint32_t m_ulCapacity;
    uint32_t m_ulHoleCount;           // entries with bit 0 set, kept by the code that marks them
    uint32_t m_ulCount;               // entries in use, holes included
    float m_fGrowthFactor;
    uint32_t m_ulReadCursor;          // these three belong to the world tables'
    uint32_t m_ulHoleThreshold;       // incremental compaction
    uint32_t m_ulHolesBelowThreshold;
};

inline bool GEO_fn_bIsPointerListHole(const void* pvEntry) {
    return (reinterpret_cast<uintptr_t>(pvEntry) & GEO_k_PointerListHoleBit) != 0;
}

// Every field 0 except the growth factor, 2.0.
void GEO_fn_vInitPointerList(GEO_st_PointerList* pstList);
// A new list on the engine heap, initialised as above.
GEO_st_PointerList* GEO_fn_pNewPointerList();
// Grows the block to n entries when n is above the capacity; never shrinks.
void GEO_fn_vReservePointerArray(GEO_st_PointerList* pstList, uint32_t ulCapacity);
// Frees the block when the capacity is not 0 and sets the capacity to 0. The
// data word and the count are left as they were: the list must be deleted or
// initialised again before further use.
void GEO_fn_vFreeArrayData(GEO_st_PointerList* pstList);
// Appends a pointer (growing first when full) and returns its index.
uint32_t WOR_fn_ulPushPointer(GEO_st_PointerList* pstList, void* pvPointer);
// Relocation step: the data pointer, then every live entry; holes are left alone.
void GEO_fn_vRelocatePointerList(GEO_st_PointerList* pstList);
// Drops the holes, keeping the order of the live entries; hole count 0. The
// capacity, the factor and the three cursor words are unchanged.
void GEO_fn_vCompactPointerList(GEO_st_PointerList* pstList);
