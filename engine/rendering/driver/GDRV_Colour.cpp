/*
 * Converts float colours in 0..1 to packed 32-bit ARGB and back, and stores a float as a 16-bit
 * unorm; both packing paths clamp what lies outside the range.
 */
#include "engine/rendering/driver/detail/GDRV_Colour.h"

#include <cmath>

namespace {
uint32_t ComponentByte(float c) {
    float scaled = c * 255.0f;
    // The negated test also catches NaN, which would otherwise reach the integer cast.
    if (!(scaled > 0.0f)) scaled = 0.0f;
    if (scaled > 255.0f) scaled = 255.0f;
    return uint32_t(std::nearbyint(scaled));   // the default rounding mode: halves to even
}
}  // namespace

uint32_t GDRV_fn_ulColorToARGB(const float c[4]) {
    return (ComponentByte(c[3]) << 24) | (ComponentByte(c[0]) << 16) | (ComponentByte(c[1]) << 8) | ComponentByte(c[2]);
}

void GDRV_fn_vColorToFloat4(uint32_t argb, float out[4]) {
    constexpr float k = 0.003921569f;
    out[0] = float((argb >> 16) & 0xFFu) * k;
    out[1] = float((argb >> 8) & 0xFFu) * k;
    out[2] = float(argb & 0xFFu) * k;
    out[3] = float(argb >> 24) * k;
}

void GDRV_fn_vStoreUnorm16(uint16_t* out, float x) {
    if (!(x > 0.0f)) *out = 0;
    else if (x >= 1.0f) *out = 65535;
    else *out = uint16_t(std::nearbyint(x * 65535.0f));
}
