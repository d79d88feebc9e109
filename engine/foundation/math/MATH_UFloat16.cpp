/*
 * Packs positive floats into 16 bits, six of exponent above ten of mantissa, and unpacks them;
 * 1.0f becomes 0x7C00.
 */
#include "engine/foundation/math/detail/MATH_UFloat16.h"

#include <cstring>

void MATH_fn_vFloatToUFloat16(uint16_t* out, float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    const uint32_t exponent = (bits >> 23) & 0xFF;
    if (!(value > 0.0f) && !(exponent == 0xFF)) { *out = 0; return; }
    if (bits & 0x80000000u) { *out = 0; return; }   // negative NaN
    if (exponent < 96) { *out = 0; return; }
    // Values from 2^33 up, infinity and positive NaN saturate to 0xFFFF, which unpacks to
    // 8585740288.
    if (exponent >= 160) { *out = 0xFFFF; return; }
    *out = static_cast<uint16_t>(((exponent - 96) << 10) | ((bits & 0x7FFFFF) >> 13));
}

float MATH_fn_fUFloat16ToFloat(uint16_t value) {
    if (value == 0) return 0.0f;
    const uint32_t bits = ((uint32_t(value >> 10) + 96) << 23) | (uint32_t(value & 0x3FF) << 13);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
