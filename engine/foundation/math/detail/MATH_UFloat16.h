#pragma once
// The unsigned 16-bit float of packed records: a 6-bit exponent (the float's
// exponent field minus 96) over a 10-bit mantissa, the word 0 standing for 0.
#include <cstdint>

// 0 for values at or below 0 or with an exponent field below 96 (the
// mantissa is truncated, not rounded); 0xFFFF from exponent field 160 on.
void MATH_fn_vFloatToUFloat16(uint16_t* out, float value);
float MATH_fn_fUFloat16ToFloat(uint16_t value);
