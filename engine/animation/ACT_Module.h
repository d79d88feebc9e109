#pragma once
// Animation entries of the engine's module start and stop: the request
// queue and the animation module.
#include <cstdint>

struct ACT_st_RequestQueue {
    uint32_t m_ulRequestCapacity;  // 512
    uint32_t m_ulEntryCapacity;    // 2,048
    uint32_t m_ulCount;
};

ACT_st_RequestQueue* ACT_fn_poNewRequestQueue(uint32_t ulRequests, uint32_t ulEntries);
void ACT_fn_vFreeRequestQueue(ACT_st_RequestQueue* pstQueue);
void ACT_fn_vInitModule();
void ACT_fn_vResetModule();
// Relocation step of the module's graph tables, manager, channel blocks and pending lists.
void ACT_fn_vRelocateModule();
