/*
 * Drops, frees and relocates the two parallel arrays of a pending list, applying each step to both
 * so that entry i keeps naming the same object in each.
 */
#include "engine/GraphicDRiVer/GDRV/GDRV_PendingList.h"

namespace {

// The arrays are parallel; should their counts ever differ, neither is read
// past its own count.
template <class T>
void PendingDropFront(BAS_st_Array<T>* a, uint32_t n) {
    const uint32_t count = BAS_fn_ulGetCount(a);
    if (n > count) n = count;
    if (n == 0) return;
    // With 5 entries and n = 2, the 3 behind move to index 0; when n takes everything there is
    // nothing to move.
    if (count > n) BAS_fn_vMoveElements(a, 0, n, count - n);
    a->m_ulCount = count - n;
}

}  // namespace

void GDRV_fn_vDropLeadingEntries(GDRV_st_PendingList* pstList, uint32_t ulCount) {
    if (!pstList) return;
    PendingDropFront(&pstList->m_stVisuals, ulCount);
    PendingDropFront(&pstList->m_stLinks, ulCount);
}

void GDRV_fn_vFreePendingList(GDRV_st_PendingList* pstList) {
    if (!pstList) return;
    BAS_fn_vFreeArray(&pstList->m_stVisuals);
    BAS_fn_vFreeArray(&pstList->m_stLinks);
}

void GDRV_fn_vRelocatePendingList(GDRV_st_PendingList* pstList) {
    if (!pstList) return;
    BAS_fn_vRelocateArray(&pstList->m_stVisuals);
    BAS_fn_vRelocateArray(&pstList->m_stLinks);
}
