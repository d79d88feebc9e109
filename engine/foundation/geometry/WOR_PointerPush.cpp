// The world's push onto geometry's pointer list sits with the list: it grows the list by the list's own rule (first capacity, growth factor).
#include "engine/foundation/geometry/detail/GEO_PointerList.h"

uint32_t WOR_fn_ulPushPointer(GEO_st_PointerList* pstList, void* pvPointer) {
    if (pstList->m_ulCount == pstList->m_ulCapacity) {
        const uint32_t capacity = pstList->m_ulCapacity;
        uint32_t grown = GEO_k_PointerListFirstCapacity;
        if (capacity != 0) {
            const float product = float(capacity) * pstList->m_fGrowthFactor;  // truncated toward zero
            grown = product >= 4294967295.0f ? 0xFFFFFFFFu : product > 0.0f ? uint32_t(product) : 0u;
            // A factor of 1.0 or less would not make room for the new entry.
            if (grown <= capacity) grown = capacity + 1;
        }
        GEO_fn_vReservePointerArray(pstList, grown);
    }
    pstList->m_ppvData[pstList->m_ulCount] = pvPointer;
    return pstList->m_ulCount++;
}
