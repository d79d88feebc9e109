#pragma once
// The engine's visual request list: what AI code asks of the visuals of its
// objects, {object, two words, counter}, kept in a fixed array with its
// count. Adding an entry raises the requester's 16-bit counter, when it gave
// one, so that it can tell how many of its requests are waiting.
#include <cstdint>

struct OBJ_cl_GameObject;

constexpr uint32_t GFX_k_VisualRequestMax = 64;

struct GFX_st_VisualRequest {
    OBJ_cl_GameObject* m_poObject;
    uint32_t m_ulFirst;
    uint32_t m_ulSecond;
    void* m_pvCounter;        // a 16-bit counter, not necessarily aligned; null when none was given
};

struct GFX_st_VisualRequestList {
    GFX_st_VisualRequest m_astEntries[GFX_k_VisualRequestMax];
    uint32_t m_ulCount;
};

extern GFX_st_VisualRequestList GFX_g_stVisualRequests;

// Appends a request and raises its counter. A full list refuses it with a
// message on the error channel: false, nothing written, the counter unchanged.
bool GFX_fn_bQueueVisualRequest(GFX_st_VisualRequestList* pstList, OBJ_cl_GameObject* poObject, uint32_t ulFirst,
                                uint32_t ulSecond, void* pvCounter);
// Empties the list.
void GFX_fn_vClearVisualRequests(GFX_st_VisualRequestList* pstList);
