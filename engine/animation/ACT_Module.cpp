#include "engine/animation/ACT_Module.h"

#include "engine/MEMory/MEM.h"
#include "engine/animation/ACT_AnimSet.h"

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

// The rest of the module's start (channel blocks, tables, the manager and
// the players) comes with the skeletal animation.
void ACT_fn_vInitModule() { ACT_fn_vRegisterLoaders(); }
void ACT_fn_vResetModule() {}
void JOC_fn_vInitModule() {}
void JOC_fn_vClearControllerSets() {}
void JOC_fn_vDeleteAllControllerSets() {}
