#include "ai/menu/AI_MenuContext.h"

#include <cstring>

#include "engine/MEMory/MEM.h"

AI_st_MenuContext* AI_g_pstMenuContext = nullptr;

void AI_fn_vInitMenuContext(AI_st_MenuContext* pstContext) {
    if (pstContext) std::memset(pstContext, 0, sizeof(AI_st_MenuContext));
}

void AI_fn_vRelocateMenuContext(AI_st_MenuContext* pstContext) {
    // The record holds no pointer yet: it only takes its part in the pass.
    MEM_fn_bBeginRelocation(pstContext);
}

void AI_fn_vClearMenuRequests(AI_st_MenuContext* pstContext) {
    if (!pstContext) return;
    for (uint8_t request : pstContext->m_aucRequests) {
        if (!request) continue;
        std::memset(pstContext->m_aucRequests, 0, sizeof(pstContext->m_aucRequests));
        return;
    }
}

// No menu answers the requests yet: the widgets' pages do that.
void AI_fn_vUpdateMenuContext() {}
