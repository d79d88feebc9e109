// Points and floating objects on the renderer's waves: each wave's
// horizontal and vertical travel, the angle that turns every direction, the
// scene time, several waves together, and a matrix fitted to the slope.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/graphics/detail/GFX_Waves.h"
#include "engine/foundation/math/MATH.h"

namespace {

constexpr float kHalfPi = 1.5707963f;

class WavesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(GDRV_g_pstRenderer, nullptr);
        context = std::make_unique<GDRV_st_RendererContext>();
        GDRV_g_pstRenderer = context.get();
    }
    void TearDown() override { GDRV_g_pstRenderer = nullptr; }
    // direction x, y, reserved, steepness, amplitude, wave number, speed.
    void addWave(float dx, float dy, float q, float a, float k, float w) {
        const GDRV_st_Wave wave{dx, dy, 0.0f, q, a, k, w};
        GDRV_fn_vAddWave(&wave);
    }
    std::unique_ptr<GDRV_st_RendererContext> context;
};

TEST_F(WavesTest, OffsetOfOnePoint) {
    struct Case {
        const char* what;
        float dx, dy, q, a, k, w;
        float time, angle, scale;
        MATH_st_Vector point, expected;
    };
    const Case cases[] = {
        {"steepness 0 moves only up and down", 1, 0, 0.0f, 2.0f, 1.0f, 0, 0, 0, 0.5f, {kHalfPi, 0, 1}, {kHalfPi, 0, 2}},
        {"amplitude 0 moves only sideways", 1, 0, 0.5f, 0.0f, 2.0f, 0, 0, 0, 1.0f, {0, 0, 1}, {0.25f, 0, 1}},
        {"the angle turns the direction", 1, 0, 0.5f, 0.0f, 2.0f, 0, 0, kHalfPi, 1.0f, {0, 0, 1}, {0, 0.25f, 1}},
        {"the draw time moves the phase", 1, 0, 0.0f, 1.0f, 1.0f, 1.0f, kHalfPi, 0, 1.0f, {0, 0, 0}, {0, 0, 1}},
        {"wave number 0 has no sideways travel", 1, 0, 0.5f, 1.0f, 0.0f, 1.0f, kHalfPi, 0, 1.0f, {3, 4, 0}, {3, 4, 1}},
    };
    for (const Case& c : cases) {
        context->m_ulWaveCount = 0;
        context->m_fFrameValue = c.time;
        addWave(c.dx, c.dy, c.q, c.a, c.k, c.w);
        MATH_st_Vector out{};
        GDRV_fn_vGetWaveOffset(&c.point, &out, c.angle, c.scale);
        EXPECT_NEAR(out.x, c.expected.x, 1e-5f) << c.what;
        EXPECT_NEAR(out.y, c.expected.y, 1e-5f) << c.what;
        EXPECT_NEAR(out.z, c.expected.z, 1e-5f) << c.what;
        EXPECT_TRUE(std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z)) << c.what;
    }
}

TEST_F(WavesTest, NoWaveLeavesThePointAndWavesAddUp) {
    const MATH_st_Vector point{1, 2, 3};
    MATH_st_Vector out{};
    GFX_fn_vGetWaveOffset(&point, 0.3f, 1.0f, &out);
    EXPECT_EQ(out.x, 1.0f);
    EXPECT_EQ(out.y, 2.0f);
    EXPECT_EQ(out.z, 3.0f);
    addWave(1, 0, 0.5f, 0.0f, 2.0f, 0.0f);  // sideways by 0.25 where x = 0
    addWave(0, 1, 0.0f, 1.5f, 1.0f, 0.0f);  // up by 1.5 sin(y)
    const MATH_st_Vector origin{0, kHalfPi, 0};
    GFX_fn_vGetWaveOffset(&origin, 0.0f, 1.0f, &out);
    EXPECT_NEAR(out.x, 0.25f, 1e-5f);
    EXPECT_NEAR(out.y, kHalfPi, 1e-5f);
    EXPECT_NEAR(out.z, 1.5f, 1e-5f);
}

TEST_F(WavesTest, FitFollowsTheSlopeAndStaysOrthonormal) {
    MATH_st_Matrix in;
    MATH_fn_vSetIdentity(&in);
    MATH_st_Matrix out;
    // Calm water: the axes stay, the object sits where it was.
    in.T = MATH_st_Vector{1, 2, 3};
    GFX_fn_vFitMatrixToWaves(&in, &out, 1.0f, 2.0f, 0.0f, 1.0f);
    EXPECT_NEAR(out.X.x, 1.0f, 1e-6f);
    EXPECT_NEAR(out.Y.y, 1.0f, 1e-6f);
    EXPECT_NEAR(out.Z.z, 1.0f, 1e-6f);
    EXPECT_NEAR(out.T.x, 1.0f, 1e-6f);
    EXPECT_NEAR(out.T.y, 2.0f, 1e-6f);
    EXPECT_NEAR(out.T.z, 3.0f, 1e-6f);

    // A swell along y: the front rises by sin(0.1), the back sinks as much.
    addWave(0, 1, 0.0f, 1.0f, 0.1f, 0.0f);
    in.T = MATH_st_Vector{0, 0, 0};
    GFX_fn_vFitMatrixToWaves(&in, &out, 1.0f, 2.0f, 0.0f, 1.0f);
    const float rise = 4.0f * std::sin(0.1f);  // two front-to-back differences of 2 sin(0.1)
    const float length = std::sqrt(16.0f + rise * rise);
    EXPECT_NEAR(out.Y.x, 0.0f, 1e-5f);
    EXPECT_NEAR(out.Y.y, 4.0f / length, 1e-5f);
    EXPECT_NEAR(out.Y.z, rise / length, 1e-5f);
    EXPECT_NEAR(out.X.x, 1.0f, 1e-5f);
    EXPECT_NEAR(out.Z.y, -rise / length, 1e-5f);
    EXPECT_NEAR(out.Z.z, 4.0f / length, 1e-5f);
    EXPECT_NEAR(out.T.z, 0.0f, 1e-5f);
    EXPECT_EQ(out.Tw, 1.0f);
    EXPECT_NEAR(MATH_fn_fDotProduct(&out.X, &out.Y), 0.0f, 1e-5f);
    EXPECT_NEAR(MATH_fn_fDotProduct(&out.Y, &out.Z), 0.0f, 1e-5f);

    // No width: no side slope to measure; the side axis is kept, not NaN.
    GFX_fn_vFitMatrixToWaves(&in, &out, 0.0f, 2.0f, 0.0f, 1.0f);
    EXPECT_NEAR(out.X.x, 1.0f, 1e-5f);
    EXPECT_TRUE(std::isfinite(out.Y.y) && std::isfinite(out.Z.z));
}

TEST_F(WavesTest, AFifthWaveLeavesTheSet) {
    for (int i = 0; i < 4; ++i) addWave(1, 0, 0.1f * i, 1, 1, 0);
    GDRV_st_Wave before[GDRV_C_WaveMax];
    std::memcpy(before, context->m_astWaves, sizeof before);
    addWave(9, 9, 9, 9, 9, 9);
    EXPECT_EQ(context->m_ulWaveCount, 4u);
    EXPECT_EQ(std::memcmp(before, context->m_astWaves, sizeof before), 0);
}

TEST_F(WavesTest, OffsetAtTheDrawTimeNotTheSceneTime) {
    // The draw time is what the last draw used (real time for some visuals):
    // floating objects must follow the drawn surface, not the scene clock.
    addWave(1, 0, 0.0f, 1.0f, 1.0f, 1.0f);
    context->m_fTime = 0.0f;
    context->m_fFrameValue = kHalfPi;
    const MATH_st_Vector origin{0, 0, 0};
    MATH_st_Vector out{};
    GDRV_fn_vGetWaveOffset(&origin, &out, 0.0f, 1.0f);
    EXPECT_NEAR(out.z, 1.0f, 1e-6f);
}

TEST(WaveParts, SingleWaveAndRotationMatchTheSum) {
    // The stand-alone steps give what the sum gives for one wave.
    float direction[2] = {1.0f, 0.0f};
    GDRV_fn_vRotate2D(direction, direction, kHalfPi);
    EXPECT_NEAR(direction[0], 0.0f, 1e-6f);
    EXPECT_NEAR(direction[1], 1.0f, 1e-6f);
    const float unturned[2] = {0.6f, 0.8f};
    float same[2];
    GDRV_fn_vRotate2D(unturned, same, 0.0f);
    EXPECT_EQ(same[0], 0.6f);
    EXPECT_EQ(same[1], 0.8f);

    const MATH_st_Vector point{0, 0, 5};
    MATH_st_Vector out{};
    // f = w t = pi / 2 at t = 1: no sideways travel, full heave (no vertical scale).
    GDRV_fn_vGetSingleWaveOffset(&point, direction, &out, 1.0f, 0.5f, 2.0f, 2.0f, kHalfPi);
    EXPECT_NEAR(out.x, 0.0f, 1e-6f);
    EXPECT_NEAR(out.y, 0.0f, 1e-6f);
    EXPECT_NEAR(out.z, 2.0f, 1e-6f);
    // f = 0 at t = 0: sideways by Q / k along the direction, no heave.
    GDRV_fn_vGetSingleWaveOffset(&point, direction, &out, 0.0f, 0.5f, 2.0f, 2.0f, kHalfPi);
    EXPECT_NEAR(out.y, 0.25f, 1e-6f);
    EXPECT_NEAR(out.z, 0.0f, 1e-6f);
}

TEST(WavesWithoutRenderer, PointUnchanged) {
    const MATH_st_Vector point{1, 2, 3};
    MATH_st_Vector out{};
    GDRV_fn_vGetWaveOffset(&point, &out, 0.0f, 1.0f);
    EXPECT_EQ(out.z, 3.0f);
}

}  // namespace
