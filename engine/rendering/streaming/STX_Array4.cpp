/*
 * Untyped storage for arrays whose capacity is kept a multiple of four elements: a push asks for
 * growth, growth doubles the capacity, and the reserve step alone allocates, resizes or frees the
 * block.
 */
#include "engine/rendering/streaming/detail/STX_Array4.h"

#include "engine/foundation/memory/MEM.h"

void STX_fn_vReserveArray4Raw(BAS_st_ArrayBase* a, uint32_t memoryBytes, uint32_t count) {
    if (count == 0) {
        BAS_fn_vFreeArray(a);
        return;
    }
    // Rounded up in 64 bits, so a count near the 32-bit limit cannot wrap to 0; 5 gives 8.
    const uint64_t rounded = (uint64_t{count} + 3u) & ~uint64_t{3};
    if (rounded == a->m_ulCapacity || rounded < a->m_ulCount) return;
    const uint64_t bytes = rounded * memoryBytes;
    // More than one engine block holds: the heap's own exhaustion ends the
    // program in order.
    if (bytes > 0xFFFFFFF0u) {
        MEM_fn_pvAlloc(0xFFFFFFFFu);
        return;
    }
    a->m_pvData = a->m_pvData ? MEM_fn_pvRealloc(a->m_pvData, static_cast<uint32_t>(bytes))
                              : MEM_fn_pvAlloc(static_cast<uint32_t>(bytes));
    a->m_ulCapacity = static_cast<uint32_t>(rounded);
}

void STX_fn_vGrowArray4Raw(BAS_st_ArrayBase* a, uint32_t memoryBytes, uint32_t count) {
    if (count <= a->m_ulCapacity) return;
    // A capacity of 8 asked for 17 goes to 16, then 32; an empty array starts at the count itself.
    uint64_t capacity = a->m_ulCapacity ? uint64_t{a->m_ulCapacity} * 2 : count;
    while (capacity < count) capacity *= 2;
    STX_fn_vReserveArray4Raw(a, memoryBytes, capacity > 0xFFFFFFFCu ? 0xFFFFFFFCu : static_cast<uint32_t>(capacity));
}

void* STX_fn_pPushArray4Raw(BAS_st_ArrayBase* a, uint32_t memoryBytes) {
    STX_fn_vGrowArray4Raw(a, memoryBytes, a->m_ulCount + 1);
    return static_cast<uint8_t*>(a->m_pvData) + size_t(a->m_ulCount++) * memoryBytes;
}
