/*
 * Converts single values between float and 16-bit half through the D3DX array routines, one
 * element per call.
 */
#include "engine/physics/PHY_Half.h"

#include "platform/d3d9/d3dx.h"

float PHY_fn_fHalfToFloat(uint16_t half) {
    D3DXFLOAT16 h{half};
    float f = 0.0f;
    D3DXFloat16To32Array(&f, &h, 1);
    return f;
}

uint16_t PHY_fn_uwFloatToHalf(float value) {
    D3DXFLOAT16 h{0};
    D3DXFloat32To16Array(&h, &value, 1);
    return h.value;
}
