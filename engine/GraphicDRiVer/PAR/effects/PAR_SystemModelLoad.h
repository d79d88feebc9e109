#pragma once
// The loader of particle-system model records (bigfile type 4724).
#include <cstdint>

constexpr uint16_t PAR_k_SystemModelType = 4724;

// Refuses the record with a message and gives no model: the particle
// systems that read it are not part of the engine yet.
void* PAR_fn_lLoadSystemModel(int32_t lEntry, uintptr_t ulUser, uintptr_t, uintptr_t);
