#pragma once
// Navigation's module entries used at start and stop.
#include <cstdint>

constexpr uint16_t NAV_k_NavshapeType = 0x5C39;

// The module's record: two list words, empty from start to stop.
struct NAV_st_ModuleRecord {
    uintptr_t m_aulListWords[2];
};
// Null before the start and after the stop.
extern NAV_st_ModuleRecord* NAV_g_pstModuleRecord;

// Module start: makes the record (engine heap) when absent and clears its
// two list words; binds no record type.
void NAV_fn_vStartModule();
// Forgets every queued path request and rebuild and every link job (the
// link-job queue keeps its capacity).
void NAV_fn_vReset();
// Module stop: clears and frees the record, and frees the link-job queue;
// nothing when the module never started.
void NAV_fn_vStopModule();
// Relocation step of the module: the record's pointer, the navigation-object
// registry, the synchro queue (each queued object and network runs its own
// step) and the link-job queue.
void NAV_fn_vRelocateModule();
