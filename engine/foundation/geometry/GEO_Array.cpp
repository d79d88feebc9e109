/*
 * Sizes and grows untyped arrays: a push asks the grow step for one more slot, which doubles the
 * capacity and leaves rounding and allocation to the reserve step.
 */
#include "engine/foundation/geometry/detail/GEO_Array.h"

#include "engine/foundation/memory/MEM.h"

void GEO_fn_vReserveArrayRaw(BAS_st_ArrayBase* a, uint32_t stored, uint32_t memory, uint32_t n) {
    // Rounding to 16 bytes uses the stored size, and slack becomes extra elements: three of 12
    // bytes round to 48, giving capacity 4.
    const uint64_t bytes = (static_cast<uint64_t>(n) * stored + 15u) & ~uint64_t{15};
    const uint64_t wide = bytes / stored;
    const uint32_t capacity = wide > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(wide);
    if (capacity == 0) {
        BAS_fn_vFreeArray(a);
        return;
    }
    // Shrinking below the count is ignored, so live elements stay.
    if (capacity == a->m_ulCapacity || capacity < a->m_ulCount) return;
    const uint64_t size = static_cast<uint64_t>(capacity) * memory;
    // Beyond what one engine block holds the request cannot be met.
    if (size > 0xFFFFFFF0u) {
        MEM_fn_pvAlloc(0xFFFFFFFFu);
        return;
    }
    a->m_pvData = a->m_pvData ? MEM_fn_pvRealloc(a->m_pvData, static_cast<uint32_t>(size))
                              : MEM_fn_pvAlloc(static_cast<uint32_t>(size));
    a->m_ulCapacity = capacity;
}

void GEO_fn_vGrowArrayRaw(BAS_st_ArrayBase* a, uint32_t stored, uint32_t memory, uint32_t n) {
    if (n <= a->m_ulCapacity) return;
    uint32_t capacity = a->m_ulCapacity;
    while (capacity < n) {
        // Doubling from zero would never end, so an empty array starts at n.
        if (capacity == 0) capacity = n;
        else capacity = capacity > 0x7FFFFFFFu ? 0xFFFFFFFFu : capacity * 2;
    }
    GEO_fn_vReserveArrayRaw(a, stored, memory, capacity);
}

void* GEO_fn_pPushArrayRaw(BAS_st_ArrayBase* a, uint32_t stored, uint32_t memory) {
    GEO_fn_vGrowArrayRaw(a, stored, memory, a->m_ulCount + 1);
    // The base is read after growing, which may move the block.
    return static_cast<uint8_t*>(a->m_pvData) + static_cast<size_t>(a->m_ulCount++) * memory;
}
