#pragma once
// Navigation's module entries used at start and stop.
#include <cstdint>

constexpr uint16_t NAV_k_NavshapeType = 0x5C39;

// Forgets every queued path request and rebuild and every link job.
void NAV_fn_vReset();
