// Where shadow maps look from: the sun's split distances, update periods,
// size thresholds and split placement; the local projections by kind; the
// box test against six planes.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/lights/detail/LIG_Light.h"
#include "engine/rendering/lights/detail/LIG_ShadowProjection.h"
#include "engine/foundation/math/MATH.h"

namespace {

constexpr float kPi = 3.14159265f;

struct SunFixture {
    LIG_st_Light* light = LIG_fn_pstCreateLight();
    MATH_st_Matrix matrix = MATH_g_stIdentityMatrix;
    MATH_st_Matrix splits[8];
    LIG_st_SplitCamera camera{MATH_g_stIdentityMatrix, kPi / 2.0f, 1.0f, 300.0f, 0};
    LIG_st_SunSplits out{};
    SunFixture() {
        // Straight down: X east, Y (the direction) down, Z north.
        matrix.X = {1, 0, 0};
        matrix.Y = {0, 0, -1};
        matrix.Z = {0, 1, 0};
        light->m_ucKind = LIG_k_KindDirectional;
        light->m_pstMatrix = &matrix;
        GDRV_fn_vResetRenderGlobals();
    }
    ~SunFixture() {
        light->m_pstMatrix = nullptr;
        LIG_fn_vDestroyLight(light);
        GDRV_fn_vResetRenderGlobals();
    }
    void compute(const float* box = nullptr) {
        static const float kNoBox[6] = {0, 0, 0, 0, 0, 0};
        LIG_fn_vComputeSunSplits(light, splits, &camera, 1.0f / 1024.0f, box ? box : kNoBox, &out);
    }
};

// Where a world point lands in a light's map: clip coordinates after the
// divide, and whether it lies in the map (x and y within 1, depth 0 to 1).
struct MapPoint {
    MATH_st_Vector clip;
    bool inside;
};
MapPoint InMap(const MATH_st_Matrix& view, const MATH_st_Matrix& projection, MATH_st_Vector p) {
    MATH_st_Matrix both;
    MATH_fn_vMulMatrix(&both, &view, &projection);
    const float w = p.x * both.Xw + p.y * both.Yw + p.z * both.Zw + both.Tw;
    MapPoint out{};
    MATH_fn_vTransformPointHomogeneous(&both, &p, &out.clip);
    out.inside = w > 0.0f && std::fabs(out.clip.x) <= 1.0f && std::fabs(out.clip.y) <= 1.0f && out.clip.z >= 0.0f &&
                 out.clip.z <= 1.0f;
    return out;
}

TEST(SunSplits, DistanceAndSplitEndsFromTheCameraFarPlane) {
    SunFixture f;
    f.light->m_uwShadowDistance = 0;
    f.compute();
    const float n = 1.0f, D = 200.0f;
    EXPECT_FLOAT_EQ(f.out.m_fDistance, D) << "no distance of its own: at most 200 (c x far = 300)";
    const float ends[4] = {n + (D - n) / 27.0f, n + (D - n) / 9.0f, n + (D - n) / 3.0f, D};
    const float starts[4] = {n, ends[0], ends[1], ends[2]};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(f.out.m_afEnd[i], ends[i], 1e-3f) << i;
        EXPECT_NEAR(f.out.m_afStart[i], starts[i], 1e-3f) << i;
        EXPECT_NEAR(GDRV_g_stRenderGlobals.m_afSplitDistances[i], 1.5f * ends[i], 2e-3f) << i;
    }
    EXPECT_FLOAT_EQ(GDRV_g_stRenderGlobals.m_fShadowFadeStart, 100.0f * 100.0f);
    EXPECT_FLOAT_EQ(GDRV_g_stRenderGlobals.m_fShadowFadeEnd, 200.0f * 200.0f);
    EXPECT_FLOAT_EQ(f.out.m_fDepthLimit, 400.0f) << "min(7 D, 4/3 c far)";
}

TEST(SunSplits, OwnShadowDistanceIsCutAtTheFarPlane) {
    struct Case {
        float own, cameraFar, expected;
    } cases[] = {{50.0f, 300.0f, 50.0f}, {500.0f, 300.0f, 300.0f}, {0.0f, 120.0f, 120.0f}};
    for (const Case& c : cases) {
        SunFixture f;
        MATH_fn_vFloatToUFloat16(&f.light->m_uwShadowDistance, c.own);
        f.camera.m_fFar = c.cameraFar;
        f.compute();
        EXPECT_NEAR(f.out.m_fDistance, c.expected, c.expected * 1e-3f) << c.own << " / " << c.cameraFar;
    }
}

TEST(SunSplits, UpdatePeriodsSpreadTheRedrawsOverFrames) {
    const float quarter = kPi / 2.0f;
    const uint8_t periods[4] = {1, 1, 2, 2};
    for (uint32_t frame = 0; frame < 6; ++frame) {
        EXPECT_TRUE(LIG_fn_bSunSplitRecomputed(periods, 0, quarter, frame));
        EXPECT_TRUE(LIG_fn_bSunSplitRecomputed(periods, 1, quarter, frame));
        // Splits 2 and 3 every second frame, never on the same one.
        EXPECT_EQ(LIG_fn_bSunSplitRecomputed(periods, 2, quarter, frame), frame % 2 == 0) << frame;
        EXPECT_EQ(LIG_fn_bSunSplitRecomputed(periods, 3, quarter, frame), frame % 2 == 1) << frame;
    }
    const uint8_t allOnes[4] = {1, 1, 1, 1};
    const uint8_t never[4] = {1, 0, 0x81, 3};
    for (uint32_t frame = 0; frame < 4; ++frame) {
        EXPECT_TRUE(LIG_fn_bSunSplitRecomputed(allOnes, 3, quarter, frame));
        EXPECT_FALSE(LIG_fn_bSunSplitRecomputed(never, 1, quarter, frame)) << "a period of 0 never redraws";
        EXPECT_TRUE(LIG_fn_bSunSplitRecomputed(never, 2, quarter, frame)) << "0x81: period 1 in the low bits";
    }
    // Period 3 at 90 degrees: every third frame; a narrow view keeps period 2 as 1.
    EXPECT_TRUE(LIG_fn_bSunSplitRecomputed(never, 3, quarter, 0));
    EXPECT_FALSE(LIG_fn_bSunSplitRecomputed(never, 3, quarter, 1));
    EXPECT_TRUE(LIG_fn_bSunSplitRecomputed(never, 3, quarter, 3));
    EXPECT_TRUE(LIG_fn_bSunSplitRecomputed(periods, 3, kPi / 8.0f, 0)) << "trunc(1 x 1/16 + 1.5) = 1";
}

TEST(SunSplits, SizeThresholdsGrowWithTheSplitAndTheFieldOfView) {
    struct Case {
        float fov;
        uint32_t thresholds[4];
    } cases[] = {{kPi / 2.0f, {3, 6, 9, 12}}, {kPi / 4.0f, {1, 2, 2, 3}}, {kPi, {3, 6, 9, 12}}};
    for (const Case& c : cases)
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(LIG_fn_ulSunSplitThreshold(i, c.fov), c.thresholds[i]) << c.fov << " " << i;
}

TEST(SunSplits, SplitsSitOverTheirSliceAndByte0x81TakesTheVisibleBox) {
    SunFixture f;
    const uint8_t periods[4] = {0x81, 1, 1, 1};
    LIG_fn_vSetSplitUpdatePeriods(f.light, periods);
    const float box[6] = {10, 30, 0, 20, 40, 5};
    f.compute(box);
    const float step = 2.0f * 1.4142f * f.out.m_afEnd[0] * 4.0f / 1024.0f;
    // Light space: x east, y down, z north; the split's centre lies over
    // the box's middle, snapped to four texels.
    EXPECT_NEAR(f.splits[0].T.x, 15.0f, step);
    EXPECT_NEAR(f.splits[0].T.y, 35.0f, step);
    EXPECT_GT(f.splits[0].T.z, 5.0f) << "above the box, looking down";
    // The split keeps the sun's axes and is an orthographic square.
    EXPECT_FLOAT_EQ(f.splits[0].Y.z, -1.0f);
    EXPECT_NEAR(std::fabs(f.splits[1 * 2 + 1].X.x), 2.0f / (2.0f * 1.4142f * f.out.m_afEnd[1]), 1e-5f);
    EXPECT_FLOAT_EQ(std::fabs(f.splits[3].X.x), f.splits[3].Z.y) << "the light's Z axis is the map's height";
    // Split 1 covers the camera's slice: the camera at the origin looks
    // north (+Y), so its centre lies north of it.
    EXPECT_GT(f.splits[2].T.y, f.out.m_afStart[1]);
    EXPECT_LT(f.splits[2].T.y, f.out.m_afEnd[1]);
    // The box's middle, below the sun, lies in split 0's map.
    MATH_st_Matrix view;
    MATH_fn_vInvertMatrix(&view, &f.splits[0]);
    EXPECT_TRUE(InMap(view, f.splits[1], {15, 35, 2.5f}).inside);
    EXPECT_FALSE(InMap(view, f.splits[1], {15, 35, f.splits[0].T.z + 1.0f}).inside) << "above the split's near side";
    // Another box moves the first split only.
    const float far[6] = {110, 30, 0, 120, 40, 5};
    const MATH_st_Matrix second = f.splits[2];
    f.compute(far);
    EXPECT_NEAR(f.splits[0].T.x, 115.0f, step);
    EXPECT_FLOAT_EQ(f.splits[2].T.x, second.T.x);
}

TEST(SunSplits, CentresSnapToWholeTexelSteps) {
    SunFixture f;
    f.camera.m_stMatrix.T = {0.37f, 1.91f, 0.0f};
    f.compute();
    for (uint32_t i = 0; i < 4; ++i) {
        const float step = 2.0f * 1.4142f * f.out.m_afEnd[i] * 4.0f / 1024.0f;
        const float q = f.splits[2 * i].T.x / step;
        EXPECT_NEAR(q, std::round(q), 1e-3f) << i;
    }
}

// A unit cube's six inner-facing planes.
const float kCube[6][4] = {{-1, 0, 0, 1}, {1, 0, 0, 1}, {0, 0, -1, 1}, {0, 0, 1, 1}, {0, 1, 0, 1}, {0, -1, 0, 1}};

TEST(ShadowProjection, BoxInPlanes) {
    struct Case {
        float box[6];
        uint32_t expected;
    } cases[] = {
        {{-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f}, LIG_k_BoxInside},
        {{-2, -2, -2, 2, 2, 2}, LIG_k_BoxCrossing},
        {{0.5f, 0, 0, 1.5f, 0.2f, 0.2f}, LIG_k_BoxCrossing},
        {{1.5f, 0, 0, 2.5f, 0.2f, 0.2f}, LIG_k_BoxOutside},
        {{0, 0, -3, 0.1f, 0.1f, -2}, LIG_k_BoxOutside},
        {{NAN, 0, 0, NAN, 0.1f, 0.1f}, LIG_k_BoxOutside},
    };
    for (const Case& c : cases) EXPECT_EQ(LIG_fn_ulTestBoxInPlanes(c.box, kCube), c.expected) << c.box[0] << " " << c.box[2];
}

TEST(ShadowProjection, ViewsByKind) {
    LIG_st_Light* light = LIG_fn_pstCreateLight();
    MATH_st_Matrix matrix = MATH_g_stIdentityMatrix;
    MATH_fn_vRotateMatrixZ(&matrix, 0.7f);
    matrix.T = {3, 4, 5};
    light->m_pstMatrix = &matrix;
    light->m_fFar = 30.0f;
    light->m_fOuterAngle = 0.6f;
    const float box[6] = {-10, -10, 0, 10, 10, 4};
    MATH_st_Matrix view, projection, back;
    const auto along = [&](const MATH_st_Vector& axis, float d) {
        return MATH_st_Vector{matrix.T.x + axis.x * d, matrix.T.y + axis.y * d, matrix.T.z + axis.z * d};
    };

    // Point light: no rotation, centred on the light, looking along world Y.
    light->m_ucKind = LIG_k_KindPoint;
    LIG_fn_vComputeShadowProjection(light, &view, &projection, box);
    EXPECT_FLOAT_EQ(view.X.x, 1.0f);
    EXPECT_FLOAT_EQ(view.T.x, -3.0f);
    EXPECT_FLOAT_EQ(view.T.z, -5.0f);
    EXPECT_TRUE(InMap(view, projection, along({0, 1, 0}, 10.0f)).inside);
    EXPECT_FALSE(InMap(view, projection, along({0, 0, 1}, 10.0f)).inside) << "world Z is up, not the depth";

    // Spot light: the light's own placement; its cone along the light's Y
    // axis is in the map, from near (depth 0) to far (depth 1).
    light->m_ucKind = LIG_k_KindSpot;
    LIG_fn_vComputeShadowProjection(light, &view, &projection, box);
    MATH_fn_vMulMatrix(&back, &matrix, &view);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_NEAR(MATH_fn_pfMatrix(&back)[i], MATH_fn_pfMatrix(&MATH_g_stIdentityMatrix)[i], 1e-5f) << i;
    const MapPoint centre = InMap(view, projection, along(matrix.Y, 10.0f));
    EXPECT_TRUE(centre.inside);
    EXPECT_NEAR(centre.clip.x, 0.0f, 1e-5f);
    EXPECT_NEAR(centre.clip.y, 0.0f, 1e-5f);
    EXPECT_NEAR(InMap(view, projection, along(matrix.Y, 0.05f)).clip.z, 0.0f, 1e-4f);
    EXPECT_NEAR(InMap(view, projection, along(matrix.Y, 30.0f)).clip.z, 1.0f, 1e-4f);
    EXPECT_FALSE(InMap(view, projection, along(matrix.Y, -10.0f)).inside) << "behind the spot";
    EXPECT_FALSE(InMap(view, projection, along(matrix.Z, 10.0f)).inside) << "above the spot, outside its cone";
    EXPECT_FALSE(InMap(view, projection, along(matrix.Y, 31.0f)).inside) << "beyond its far range";
    // The light's Z axis is the map's up: a point a little above the axis
    // lands in the upper half.
    MATH_st_Vector up = along(matrix.Y, 10.0f);
    up = {up.x + matrix.Z.x, up.y + matrix.Z.y, up.z + matrix.Z.z};
    EXPECT_GT(InMap(view, projection, up).clip.y, 0.0f);

    // Directional light looking down: over the box's middle, a tenth of its
    // depth before its near side.
    matrix = MATH_g_stIdentityMatrix;
    matrix.Y = {0, 0, -1};
    matrix.Z = {0, 1, 0};
    light->m_ucKind = LIG_k_KindDirectional;
    LIG_fn_vComputeShadowProjection(light, &view, &projection, box);
    MATH_fn_vInvertMatrix(&back, &view);
    EXPECT_NEAR(back.T.x, 0.0f, 1e-5f);
    EXPECT_NEAR(back.T.y, 0.0f, 1e-5f);
    EXPECT_NEAR(back.T.z, 4.0f + 0.4f, 1e-5f);
    EXPECT_NEAR(std::fabs(projection.X.x), 2.0f / 20.0f, 1e-6f) << "width: the box's X extent";
    // The box below it is in the map, its top nearer than its floor.
    const MapPoint top = InMap(view, projection, {0, 0, 4}), floor = InMap(view, projection, {-9, 9, 0});
    EXPECT_TRUE(top.inside);
    EXPECT_TRUE(floor.inside);
    EXPECT_LT(top.clip.z, floor.clip.z);
    EXPECT_FALSE(InMap(view, projection, {0, 0, 6}).inside) << "above the light's near side";

    // A flat, empty or unbounded box still gives finite matrices.
    const float bad[][6] = {{1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f},
                            {-FLT_MAX, -FLT_MAX, 0, FLT_MAX, FLT_MAX, 1},
                            {0, 0, 2, 0, 0, 2},
                            {NAN, 0, 0, 1, 1, 1}};
    for (const auto& b : bad) {
        LIG_fn_vComputeShadowProjection(light, &view, &projection, b);
        for (uint32_t i = 0; i < 16; ++i) {
            EXPECT_TRUE(std::isfinite(MATH_fn_pfMatrix(&projection)[i])) << b[0] << " " << i;
            EXPECT_TRUE(std::isfinite(MATH_fn_pfMatrix(&view)[i])) << b[0] << " " << i;
        }
    }

    light->m_pstMatrix = nullptr;
    LIG_fn_vDestroyLight(light);
}

}  // namespace
