/*
 * Creates, tears down and relocates the navigation module's global state. Starting makes one
 * zeroed record, and stopping frees it together with the link jobs and the sight data. Relocating
 * corrects the record pointer and then hands on to the lists that hold pointers of their own.
 */
#include "engine/simulation/navigation/detail/NAV_Module.h"

#include "engine/foundation/memory/MEM.h"
#include "engine/simulation/navigation/detail/NAV_LinkJobs.h"
#include "engine/simulation/navigation/detail/NAV_NavObject.h"
#include "engine/simulation/navigation/detail/NAV_PathSearch.h"
#include "engine/simulation/navigation/detail/NAV_Synchro.h"

NAV_st_ModuleRecord* NAV_g_pstModuleRecord = nullptr;

void NAV_fn_vStartModule() {
    // A second start keeps the block already allocated and only zeroes its two words again.
    if (!NAV_g_pstModuleRecord)
        NAV_g_pstModuleRecord = static_cast<NAV_st_ModuleRecord*>(MEM_fn_pvAlloc(sizeof(NAV_st_ModuleRecord)));
    NAV_g_pstModuleRecord->m_aulListWords[0] = 0;
    NAV_g_pstModuleRecord->m_aulListWords[1] = 0;
}

void NAV_fn_vStopModule() {
    if (NAV_st_ModuleRecord* record = NAV_g_pstModuleRecord) {
        record->m_aulListWords[0] = 0;
        record->m_aulListWords[1] = 0;
        MEM_fn_vFree(record);
        NAV_g_pstModuleRecord = nullptr;
    }
    BAS_fn_vFreeArray(&NAV_g_stLinkJobs);
    NAV_fn_vReleaseSightData();
}

void NAV_fn_vRelocateModule() {
    MEM_fn_vRelocate(NAV_g_pstModuleRecord);
    // The module-wide lists hold heap pointers of their own: the registry's
    // objects, the queued path requests and rebuilds, and the link jobs.
    NAV_fn_vRelocateNavObjectRegistry();
    NAV_fn_vRelocateSynchroQueue();
    NAV_fn_vRelocateLinkJobs();
}
