/*
 * Collects visual requests in a fixed-size list, optionally counting each accepted one in a 16-bit
 * counter owned by the caller.
 */
#include "engine/rendering/graphics/detail/GFX_VisualRequest.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"

GFX_st_VisualRequestList GFX_g_stVisualRequests{};

bool GFX_fn_bQueueVisualRequest(GFX_st_VisualRequestList* pstList, OBJ_cl_GameObject* poObject, uint32_t ulFirst,
                                uint32_t ulSecond, void* pvCounter) {
    // Checked first, so a refused request changes neither list nor counter.
    if (pstList->m_ulCount >= GFX_k_VisualRequestMax) {
        DBG_fn_vError("GFX: the visual request list is full (%u entries); a request is refused\n",
                      GFX_k_VisualRequestMax);
        return false;
    }
    pstList->m_astEntries[pstList->m_ulCount++] = {poObject, ulFirst, ulSecond, pvCounter};
    if (pvCounter) {
        uint16_t count;
        // Copying bytes avoids assuming the counter's alignment.
        std::memcpy(&count, pvCounter, sizeof count);
        ++count;
        std::memcpy(pvCounter, &count, sizeof count);
    }
    return true;
}

// Old entries stay in memory and their counters are not lowered.
void GFX_fn_vClearVisualRequests(GFX_st_VisualRequestList* pstList) { pstList->m_ulCount = 0; }
