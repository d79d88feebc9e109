/*
 * Chooses the thread count from the number of processors and manages the zero-filled table of
 * thread ids.
 */
#include "engine/foundation/base/detail/THR_ThreadCount.h"

#include <cstdlib>

#include "engine/foundation/debug/DBG.h"

uint32_t THR_g_ulThreadCount = 1;
DWORD* THR_g_aulThreadIds = nullptr;
int32_t THR_g_lThreadSlotCount = THR_k_ThreadIdSlots;

// Rounds down to a power of two, at most 8: 6 processors give 4, 12 give 8, and 0 gives 1.
uint32_t THR_fn_ulThreadCountForProcessors(uint32_t ulProcessorCount) {
    if (ulProcessorCount >= 8) return 8;
    if (ulProcessorCount >= 4) return 4;
    if (ulProcessorCount >= 2) return 2;
    return 1;
}

void THR_fn_vInitThreadTable() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    THR_g_ulThreadCount = THR_fn_ulThreadCountForProcessors(info.dwNumberOfProcessors);
    // A repeated call refreshes the count but keeps the existing table and its ids.
    if (!THR_g_aulThreadIds) {
        THR_g_aulThreadIds = static_cast<DWORD*>(calloc(THR_k_ThreadIdSlots, sizeof(DWORD)));
        if (!THR_g_aulThreadIds) DBG_fn_vFatal("THR: out of memory for the thread-id table");
    }
}

void THR_fn_vFreeThreadIds() {
    free(THR_g_aulThreadIds);
    // The null lets a later init allocate a new table.
    THR_g_aulThreadIds = nullptr;
}
