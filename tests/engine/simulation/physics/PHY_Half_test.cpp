// Half floats of physics records: physics converts them itself, and must give
// exactly what the graphics layer's conversions give (the stored records were
// written with them).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/simulation/physics/detail/PHY_Half.h"
#include "platform/d3d9/d3d9_api.h"

namespace {

uint32_t HalfBits(float f) {
    uint32_t x;
    std::memcpy(&x, &f, sizeof(x));
    return x;
}
float HalfFromBits(uint32_t x) {
    float f;
    std::memcpy(&f, &x, sizeof(f));
    return f;
}
float GraphicsHalfToFloat(uint16_t h) {
    D3DXFLOAT16 in{h};
    float out = 0.0f;
    D3DXFloat16To32Array(&out, &in, 1);
    return out;
}
uint16_t GraphicsFloatToHalf(float f) {
    D3DXFLOAT16 out{0};
    D3DXFloat32To16Array(&out, &f, 1);
    return out.value;
}

}  // namespace

TEST(PhysicsHalf, EveryHalfWidensToTheGraphicsLayersFloatBitForBit) {
    for (uint32_t h = 0; h <= 0xFFFF; ++h)
        ASSERT_EQ(HalfBits(PHY_fn_fHalfToFloat(uint16_t(h))), HalfBits(GraphicsHalfToFloat(uint16_t(h)))) << h;
}

// Around every half value: the value itself, the floats just beside it and
// the midpoints to its neighbours (ties, subnormals, the carry into the next
// exponent, overflow to infinity), plus the specials.
TEST(PhysicsHalf, NarrowingRoundsAsTheGraphicsLayerDoes) {
    auto check = [](float f) {
        ASSERT_EQ(PHY_fn_uwFloatToHalf(f), GraphicsFloatToHalf(f)) << f << " bits " << std::hex << HalfBits(f);
    };
    for (uint32_t h = 0; h <= 0xFFFF; ++h) {
        const float f = GraphicsHalfToFloat(uint16_t(h));
        if (std::isnan(f)) continue;
        check(f);
        check(std::nextafter(f, 0.0f));
        check(std::nextafter(f, f < 0 ? -INFINITY : INFINITY));
        if (std::isfinite(f) && (h & 0x7FFF) < 0x7BFF) {
            const float next = GraphicsHalfToFloat(uint16_t(h + 1));
            const float mid = f + (next - f) * 0.5f;
            check(mid);
            check(std::nextafter(mid, 0.0f));
            check(std::nextafter(mid, mid < 0 ? -INFINITY : INFINITY));
        }
    }
    for (float f : {65504.0f, 65519.0f, 65520.0f, 1e10f, -1e10f, 5.96e-8f, 2.98e-8f, 2.97e-8f, 1e-30f, -0.0f,
                    std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::denorm_min(), HalfFromBits(0x7FC00000u), HalfFromBits(0xFF800001u)})
        check(f);
}

TEST(PhysicsHalf, KnownValues) {
    struct Case {
        float value;
        uint16_t half;
    };
    for (const Case& c : {Case{0.5f, 0x3800}, Case{-2.0f, 0xC000}, Case{1.0f, 0x3C00}, Case{65504.0f, 0x7BFF},
                          Case{1e6f, 0x7C00}, Case{0.0f, 0x0000}, Case{-0.0f, 0x8000}}) {
        EXPECT_EQ(PHY_fn_uwFloatToHalf(c.value), c.half) << c.value;
        EXPECT_EQ(PHY_fn_fHalfToFloat(c.half), c.half == 0x7C00 ? INFINITY : c.value);
    }
    EXPECT_TRUE(std::isnan(PHY_fn_fHalfToFloat(0x7E00)));
}
