#pragma once
// Navigation's module entries used at start and stop.
#include <cstdint>

constexpr uint16_t NAV_k_NavshapeType = 0x5C39;

// Forgets every navigation object and path request.
void NAV_fn_vReset();
