#pragma once
// The UI menu context: what AI code asks of the menus during a procedure. The
// AI runtime allocates it at start, resets it on every world restart,
// relocates it and frees it at shutdown; the procedure runner drops the
// requests left after each procedure run. The UI widgets give the requests
// their meaning and the frame step its work.
#include <cstdint>

constexpr uint32_t AI_k_MenuRequestCount = 4;

struct AI_st_MenuContext {
    uint8_t m_aucRequests[AI_k_MenuRequestCount];
};

// Null before the AI runtime's start and after its shutdown.
extern AI_st_MenuContext* AI_g_pstMenuContext;

void AI_fn_vInitMenuContext(AI_st_MenuContext* pstContext);
void AI_fn_vRelocateMenuContext(AI_st_MenuContext* pstContext);
// Clears the four request bytes when any of them is set.
void AI_fn_vClearMenuRequests(AI_st_MenuContext* pstContext);
// The menu context's update, once per AI frame step.
void AI_fn_vUpdateMenuContext();
