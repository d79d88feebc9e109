/*
 * Keeps, for each pair of boxes in a fixed-size table, the axes on which the two overlap, and
 * reports a pair when its full overlap begins or ends. Taking, moving and freeing entries changes
 * boxes and stored states without any report. COL_fn_vSweepAndPruneStep then compares each pair of
 * used entries with its stored state, calls back for the changes and ends with the call for the
 * pending lists.
 */
#include "engine/collision2d/COL_SweepAndPrune.h"

#include <cstring>

COL_st_SweepAndPrune* COL_g_pstSweepAndPrune = nullptr;

namespace {

// Half a byte per pair, rounded up, plus one byte: 4 entries make 6 pairs and (6 + 1) / 2 + 1 = 4
// bytes.
uint32_t PairStateBytes(uint32_t capacity) {
    const uint64_t pairs = uint64_t(capacity) * (capacity - 1) / 2;
    return static_cast<uint32_t>((pairs + 1) / 2 + 1);
}

// Both ends count, so boxes that only touch overlap: 0..1 and 1..2 give true. Indexing by axis
// relies on y and z lying right behind x.
bool BoxesOverlapOnAxis(const COL_st_SweepEntry& a, const COL_st_SweepEntry& b, int axis) {
    const float* amin = &a.stMin.x;
    const float* amax = &a.stMax.x;
    const float* bmin = &b.stMin.x;
    const float* bmax = &b.stMax.x;
    return amin[axis] <= bmax[axis] && bmin[axis] <= amax[axis];
}

}  // namespace

COL_st_SweepAndPrune* COL_fn_pstNewSweepAndPrune(uint32_t ulCapacity) {
    if (ulCapacity == 0 || ulCapacity > COL_k_SweepEntry_Max) ulCapacity = COL_k_SweepEntry_Max;
    auto* sap = static_cast<COL_st_SweepAndPrune*>(MEM_fn_pvAlloc(sizeof(COL_st_SweepAndPrune)));
    // Zeroing leaves both callbacks null and the count and cursor at 0. Neither the callbacks nor
    // COL_g_pstSweepAndPrune is set here.
    std::memset(sap, 0, sizeof(COL_st_SweepAndPrune));
    sap->m_ulCapacity = ulCapacity;
    sap->m_pstEntries = static_cast<COL_st_SweepEntry*>(MEM_fn_pvAlloc(sizeof(COL_st_SweepEntry) * ulCapacity));
    std::memset(sap->m_pstEntries, 0, sizeof(COL_st_SweepEntry) * ulCapacity);
    const uint32_t bytes = PairStateBytes(ulCapacity);
    sap->m_pucPairStates = static_cast<uint8_t*>(MEM_fn_pvAlloc(bytes));
    std::memset(sap->m_pucPairStates, 0, bytes);
    return sap;
}

void COL_fn_vDeleteSweepAndPrune(COL_st_SweepAndPrune* pstSap) {
    if (!pstSap) return;
    BAS_fn_vFreeArray(&pstSap->m_stPendingInsertions);
    BAS_fn_vFreeArray(&pstSap->m_stPendingRemovals);
    MEM_fn_vFree(pstSap->m_pucPairStates);
    MEM_fn_vFree(pstSap->m_pstEntries);
    if (COL_g_pstSweepAndPrune == pstSap) COL_g_pstSweepAndPrune = nullptr;
    MEM_fn_vFree(pstSap);
}

// Even positions use the low half of a byte and odd ones the high half: 4 and 5 share byte 2.
uint8_t COL_fn_ucGetPairState(const uint8_t* pucStates, uint32_t ulPosition) {
    const uint8_t b = pucStates[ulPosition >> 1];
    return (ulPosition & 1) ? uint8_t(b >> 4) : uint8_t(b & 0x0F);
}

void COL_fn_vSetPairState(uint8_t* pucStates, uint32_t ulPosition, uint8_t ucState) {
    uint8_t& b = pucStates[ulPosition >> 1];
    if (ulPosition & 1)
        b = uint8_t((b & 0x0F) | ((ucState & 0x0F) << 4));
    else
        b = uint8_t((b & 0xF0) | (ucState & 0x0F));
}

namespace {

// An entry is the higher index in its pairs with the entries below it and the lower index in those
// above, hence two loops.
void ClearPairsOf(COL_st_SweepAndPrune* sap, uint32_t k) {
    for (uint32_t i = 0; i < k; ++i) COL_fn_vSetPairState(sap->m_pucPairStates, COL_fn_ulSweepPairIndex(k, i), 0);
    for (uint32_t j = k + 1; j < sap->m_ulEntryCount; ++j)
        COL_fn_vSetPairState(sap->m_pucPairStates, COL_fn_ulSweepPairIndex(j, k), 0);
}

}  // namespace

int32_t COL_fn_lTakeSweepEntry(COL_st_SweepAndPrune* pstSap, const GEO_st_Box* pstBox, uint8_t ucOverlapList,
                               uint16_t uwSlot) {
    // No free entry lies below the cursor, so the search can start there. A full table returns -1
    // with nothing changed.
    uint32_t k = pstSap->m_ulFreeCursor;
    while (k < pstSap->m_ulCapacity && pstSap->m_pstEntries[k].ucUsed) ++k;
    if (k >= pstSap->m_ulCapacity) return -1;
    COL_st_SweepEntry& e = pstSap->m_pstEntries[k];
    e.stMin = pstBox->stMin;
    e.stMax = pstBox->stMax;
    e.ucUsed = 1;
    e.ucOverlapList = ucOverlapList;
    e.uwSlot = uwSlot;
    if (k >= pstSap->m_ulEntryCount) pstSap->m_ulEntryCount = k + 1;
    ClearPairsOf(pstSap, k);
    pstSap->m_ulFreeCursor = k + 1;
    pstSap->m_ucDirty = 1;
    return static_cast<int32_t>(k);
}

void COL_fn_vFreeSweepEntry(COL_st_SweepAndPrune* pstSap, uint32_t ulEntry) {
    if (ulEntry >= pstSap->m_ulEntryCount) return;
    ClearPairsOf(pstSap, ulEntry);
    pstSap->m_pstEntries[ulEntry].ucUsed = 0;
    if (ulEntry < pstSap->m_ulFreeCursor) pstSap->m_ulFreeCursor = ulEntry;
    // Free entries at the top leave the count as well: with entry 3 already free, freeing 4 takes
    // the count from 5 to 3.
    while (pstSap->m_ulEntryCount > 0 && !pstSap->m_pstEntries[pstSap->m_ulEntryCount - 1].ucUsed)
        --pstSap->m_ulEntryCount;
}

void COL_fn_vSetSweepEntryBox(COL_st_SweepAndPrune* pstSap, uint32_t ulEntry, const GEO_st_Box* pstBox,
                              uint8_t ucOverlapList) {
    COL_st_SweepEntry& e = pstSap->m_pstEntries[ulEntry];
    e.stMin = pstBox->stMin;
    e.stMax = pstBox->stMax;
    e.ucOverlapList = ucOverlapList;
    pstSap->m_ucDirty = 1;
}

void COL_fn_vSweepAndPruneStep(COL_st_SweepAndPrune* pstSap) {
    pstSap->m_ucInsertionBusy = 1;
    pstSap->m_ucRemovalBusy = 1;
    const COL_st_SweepEntry* entries = pstSap->m_pstEntries;
    for (uint32_t j = 1; j < pstSap->m_ulEntryCount; ++j) {
        if (!entries[j].ucUsed) continue;
        for (uint32_t i = 0; i < j; ++i) {
            if (!entries[i].ucUsed) continue;
            uint8_t state = 0;
            for (int axis = 0; axis < 3; ++axis)
                if (BoxesOverlapOnAxis(entries[j], entries[i], axis)) state |= uint8_t(1u << axis);
            const uint32_t position = COL_fn_ulSweepPairIndex(j, i);
            const uint8_t before = COL_fn_ucGetPairState(pstSap->m_pucPairStates, position) & 7;
            if (before == state) continue;
            // Every change is stored, but only a move into or out of 7 is reported: 5 to 3 is
            // silent, 5 to 7 is a start, 7 to 3 an end.
            COL_fn_vSetPairState(pstSap->m_pucPairStates, position, state);
            const bool wasOverlapping = before == COL_k_SweepPairOverlapping;
            const bool isOverlapping = state == COL_k_SweepPairOverlapping;
            if (wasOverlapping != isOverlapping && pstSap->m_pfnPairChanged)
                pstSap->m_pfnPairChanged(pstSap, j, i, isOverlapping);
        }
    }
    pstSap->m_ucDirty = 0;
    pstSap->m_ucInsertionBusy = 0;
    pstSap->m_ucRemovalBusy = 0;
    if (pstSap->m_pfnApplyPending) pstSap->m_pfnApplyPending(pstSap);
}

void COL_fn_vRelocateSweepAndPrune(COL_st_SweepAndPrune* pstSap) {
    if (!MEM_fn_bBeginRelocation(pstSap)) return;
    MEM_fn_vRelocate(pstSap->m_pstEntries);
    MEM_fn_vRelocate(pstSap->m_pucPairStates);
    BAS_fn_vRelocateArray(&pstSap->m_stPendingInsertions);
    BAS_fn_vRelocateArray(&pstSap->m_stPendingRemovals);
}
