#pragma once
// Navigation's module entries used at start and stop.
#include <cstdint>

constexpr uint16_t NAV_k_NavshapeType = 0x5C39;

// Forgets every queued path request and rebuild and every link job (the
// link-job queue keeps its capacity).
void NAV_fn_vReset();
// Module stop: frees the link-job queue.
void NAV_fn_vStopModule();
