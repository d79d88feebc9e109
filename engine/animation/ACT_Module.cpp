#include "engine/animation/ACT_Module.h"

#include "engine/MEMory/MEM.h"

ACT_st_RequestQueue* ACT_fn_poNewRequestQueue(uint32_t ulRequests, uint32_t ulEntries) {
    auto* queue = static_cast<ACT_st_RequestQueue*>(MEM_fn_pvAlloc(sizeof(ACT_st_RequestQueue)));
    queue->m_ulRequestCapacity = ulRequests;
    queue->m_ulEntryCapacity = ulEntries;
    queue->m_ulCount = 0;
    return queue;
}

void ACT_fn_vFreeRequestQueue(ACT_st_RequestQueue* pstQueue) {
    if (pstQueue) MEM_fn_vFree(pstQueue);
}

void ACT_fn_vInitModule() {}
void ACT_fn_vResetModule() {}
void JOC_fn_vInitModule() {}
void JOC_fn_vClearControllerSets() {}
void JOC_fn_vDeleteAllControllerSets() {}
