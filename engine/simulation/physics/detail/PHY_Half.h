#pragma once
// Half floats (IEEE binary16) of physics materials and shape records.
#include <cstdint>

float PHY_fn_fHalfToFloat(uint16_t half);
uint16_t PHY_fn_uwFloatToHalf(float value);
