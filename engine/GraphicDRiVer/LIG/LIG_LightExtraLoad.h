#pragma once
// The loader of light extra records (bigfile type 3746).
#include <cstdint>

constexpr uint16_t LIG_k_LightExtraType = 3746;

// Refuses the record with a message and gives no record: the scene
// renderer that reads it is not part of the engine yet.
void* LIG_fn_lLoadLightExtra(int32_t lEntry, uintptr_t ulUser, uintptr_t, uintptr_t);
