/*
 * Grows, frees, relocates and packs a list of pointers held in one block from the engine heap.
 * Entries can be holes, which still count in m_ulCount until compaction closes them, so code
 * walking the list has to test for them.
 */
#include "engine/foundation/geometry/detail/GEO_PointerList.h"

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"

void GEO_fn_vInitPointerList(GEO_st_PointerList* pstList) {
    *pstList = GEO_st_PointerList{};
    pstList->m_fGrowthFactor = 2.0f;
}

GEO_st_PointerList* GEO_fn_pNewPointerList() {
    auto* list = static_cast<GEO_st_PointerList*>(MEM_fn_pvAlloc(sizeof(GEO_st_PointerList)));
    GEO_fn_vInitPointerList(list);
    return list;
}

void GEO_fn_vReservePointerArray(GEO_st_PointerList* pstList, uint32_t ulCapacity) {
    if (ulCapacity <= pstList->m_ulCapacity) return;
    // Computed in 64 bits because the allocator takes 32: with 8-byte pointers, 0x20000000 entries
    // would wrap to 0 bytes.
    const uint64_t bytes = uint64_t(ulCapacity) * sizeof(void*);
    if (bytes > 0xFFFFFFFFu)
        DBG_fn_vFatal("GEO: out of memory: a pointer list of %u entries exceeds the engine heap", ulCapacity);
    pstList->m_ppvData = static_cast<void**>(pstList->m_ppvData ? MEM_fn_pvRealloc(pstList->m_ppvData, uint32_t(bytes))
                                                                : MEM_fn_pvAlloc(uint32_t(bytes)));
    pstList->m_ulCapacity = ulCapacity;
}

void GEO_fn_vFreeArrayData(GEO_st_PointerList* pstList) {
    if (pstList->m_ulCapacity == 0) return;
    MEM_fn_vFree(pstList->m_ppvData);
    pstList->m_ulCapacity = 0;
}

void GEO_fn_vRelocatePointerList(GEO_st_PointerList* pstList) {
    // The block goes first, because the loop reads the entries through it.
    MEM_fn_vRelocate(pstList->m_ppvData);
    for (uint32_t i = 0; i < pstList->m_ulCount; ++i)
        if (!GEO_fn_bIsPointerListHole(pstList->m_ppvData[i])) MEM_fn_vRelocate(pstList->m_ppvData[i]);
}

// Packs in place and keeps the order; kept cannot overtake i, so no unread entry is overwritten.
// Capacity stays as it is.
void GEO_fn_vCompactPointerList(GEO_st_PointerList* pstList) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < pstList->m_ulCount; ++i)
        if (!GEO_fn_bIsPointerListHole(pstList->m_ppvData[i])) pstList->m_ppvData[kept++] = pstList->m_ppvData[i];
    pstList->m_ulCount = kept;
    pstList->m_ulHoleCount = 0;
}
