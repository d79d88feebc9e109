// Camera-facing matrices and shell materials: the facing modes, a camera at
// the object, scale kept; shell counts, offsets and alpha scales of both shell
// kinds; the draw loop's alpha references and offsets; the displacement clamp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/renderer/GDRV_Renderer.h"
#include "engine/rendering/renderer/detail/GDRV_Shells.h"
#include "engine/rendering/shaders/SHD.h"
#include "engine/foundation/math/MATH.h"
#include "platform/d3d9/d3d9_testing.h"
#include "tests/engine/rendering/driver/DriverKit.h"

namespace {

// The value initialisation zeroes the fourth component of the three axis rows, and Tw is then set
// to 1, which together make an affine matrix with the translation in the last row.
MATH_st_Matrix matrix(MATH_st_Vector x, MATH_st_Vector y, MATH_st_Vector z, MATH_st_Vector t) {
    MATH_st_Matrix m{};
    m.X = x;
    m.Y = y;
    m.Z = z;
    m.T = t;
    m.Tw = 1.0f;
    return m;
}

MATH_st_Matrix identityAt(MATH_st_Vector t) { return matrix({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, t); }

// p x M for a direction (row vector, no translation).
MATH_st_Vector turn(const MATH_st_Matrix& m, MATH_st_Vector v) {
    // With row vectors the matrix rows are the images of the axes: turning (1, 0, 0) returns row
    // X. The tests below use this to ask where an axis ends up.
    return {v.x * m.X.x + v.y * m.Y.x + v.z * m.Z.x, v.x * m.X.y + v.y * m.Y.y + v.z * m.Z.y,
            v.x * m.X.z + v.y * m.Y.z + v.z * m.Z.z};
}

void expectNear(MATH_st_Vector a, MATH_st_Vector b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

float length(MATH_st_Vector v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

bool finite(const MATH_st_Matrix& m) {
    // This reads the matrix as 16 consecutive floats starting at X.x, so it depends on the four
    // rows and their fourth components being packed without gaps.
    const float* f = &m.X.x;
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(f[i])) return false;
    return true;
}

// Camera at (0, -10, 0) with its up axis (row 2) along world Z.
const MATH_st_Matrix kCamera = identityAt({0.0f, -10.0f, 0.0f});

}  // namespace

TEST(FacingMatrix, FullFacingTurnsMinusYTowardsTheCameraAndZUp) {
    // An object turned a quarter about Z, away from the camera on X.
    const MATH_st_Matrix object = matrix({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {5, 0, 0});
    // The outputs are left uninitialised on purpose or not, but the byte comparison below needs
    // both calls to fill all 16 values identically.
    MATH_st_Matrix full, three;
    GRO_fn_vBuildFacingMatrix(1, &full, &object, &kCamera);
    GRO_fn_vBuildFacingMatrix(3, &three, &object, &kCamera);
    EXPECT_EQ(0, std::memcmp(&full, &three, sizeof full)) << "mode 3 is mode 1";
    // Camera minus object: (0, -10, 0) - (5, 0, 0) = (-5, -10, 0), normalised to about (-0.447,
    // -0.894, 0).
    MATH_st_Vector towards = {-5.0f, -10.0f, 0.0f};
    MATH_fn_vNormalizeInPlace(&towards);
    // The object's minus-Y axis in world space is -(object Y row); it ends along p.
    expectNear(turn(full, {1, 0, 0}), towards, "object -Y axis (world +X) faces the camera");
    expectNear(turn(full, {0, 0, 1}), {0, 0, 1}, "object Z on the camera's up");
    // The object's X axis (world +Y) ends along up x p: a rotation, not a mirror.
    MATH_st_Vector side = {10.0f, -5.0f, 0.0f};
    // The cross product of up (0, 0, 1) and (-5, -10, 0) is (10, -5, 0), the third axis of a
    // right-handed frame.
    MATH_fn_vNormalizeInPlace(&side);
    expectNear(turn(full, {0, 1, 0}), side, "object X axis");
    // A mirrored frame would give -1 here, even though each axis taken alone has unit length.
    EXPECT_NEAR(MATH_fn_fDeterminant3(&full), 1.0f, 1e-5f);
    expectNear(full.T, object.T, "position kept");
    EXPECT_FLOAT_EQ(full.Tw, 1.0f);
}

TEST(FacingMatrix, AxialFacingTurnsAboutTheObjectZOnly) {
    const MATH_st_Matrix object = identityAt({0, 0, 0});
    MATH_st_Matrix out;
    GRO_fn_vBuildFacingMatrix(2, &out, &object, &kCamera);
    // d = (0, 1, 0): row 0 = d x z = (1, 0, 0), row 1 = z x row 0 = (0, 1, 0).
    expectNear(out.X, {1, 0, 0}, "row 0");
    expectNear(out.Y, {0, 1, 0}, "row 1");
    expectNear(out.Z, {0, 0, 1}, "row 2 is the object's Z");
    // The output was not initialised, so these two checks show that the function also writes the
    // fourth column.
    EXPECT_FLOAT_EQ(out.Xw, 0.0f);
    EXPECT_FLOAT_EQ(out.Tw, 1.0f);
}

TEST(FacingMatrix, CameraAtTheObjectOrAlongItsAxisGivesNullRowsWithoutNaN) {
    // With the object at the camera the view direction has zero length, and an unguarded
    // normalisation would divide zero by zero. The rows are expected to collapse to null instead.
    const MATH_st_Matrix atCamera = identityAt(kCamera.T);
    MATH_st_Matrix full, axial;
    GRO_fn_vBuildFacingMatrix(1, &full, &atCamera, &kCamera);
    GRO_fn_vBuildFacingMatrix(2, &axial, &atCamera, &kCamera);
    EXPECT_TRUE(finite(full));
    EXPECT_TRUE(finite(axial));
    expectNear(axial.X, {0, 0, 0}, "axial row 0");
    expectNear(axial.Y, {0, 0, 0}, "axial row 1");
    // The full facing's Q has a null first row: the object's -Y axis maps to null.
    expectNear(turn(full, {0, -1, 0}), {0, 0, 0}, "full facing, -Y");

    // The view direction along the object's Z axis.
    const MATH_st_Matrix above = identityAt({0.0f, -10.0f, 5.0f});
    // Camera and object differ only in z, so the direction is parallel to the object's Z axis and
    // their cross product is null. Both turned rows vanish although the distance is 5.
    GRO_fn_vBuildFacingMatrix(2, &axial, &above, &kCamera);
    EXPECT_TRUE(finite(axial));
    expectNear(axial.X, {0, 0, 0}, "axis-aligned row 0");
    expectNear(axial.Y, {0, 0, 0}, "axis-aligned row 1");
}

TEST(FacingMatrix, ScaleIsKeptAlongTheObjectAxes) {
    const MATH_st_Matrix uniform = matrix({2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {3, 4, 0});
    MATH_st_Matrix out;
    // Axial facing rebuilds rows 0 and 1 from unit vectors, so the object's scale of 2 has to be
    // put back on them.
    GRO_fn_vBuildFacingMatrix(2, &out, &uniform, &kCamera);
    EXPECT_NEAR(length(out.X), 2.0f, 1e-5f);
    EXPECT_NEAR(length(out.Y), 2.0f, 1e-5f);
    EXPECT_NEAR(length(out.Z), 2.0f, 1e-5f);
    expectNear(out.T, uniform.T, "position");

    // Scale 3 along the object's Z: the full facing keeps it on the camera's up axis.
    const MATH_st_Matrix tall = matrix({1, 0, 0}, {0, 1, 0}, {0, 0, 3}, {0, 0, 0});
    GRO_fn_vBuildFacingMatrix(1, &out, &tall, &kCamera);
    expectNear(turn(out, {0, 0, 1}), {0, 0, 3}, "Z scaled then turned up");
    // The scale of 3 belongs to Z alone and must not spread to the other axes through the
    // rotation.
    EXPECT_NEAR(length(turn(out, {1, 0, 0})), 1.0f, 1e-5f);

    MATH_st_Matrix at;
    const MATH_st_Vector position = {1, 2, 3};
    // The position form has to match the matrix form for an unrotated, unscaled object at that
    // point, down to the last bit.
    GRO_fn_vBuildFacingMatrixAt(&position, 1, &at, &kCamera);
    const MATH_st_Matrix object = identityAt(position);
    GRO_fn_vBuildFacingMatrix(1, &out, &object, &kCamera);
    EXPECT_EQ(0, std::memcmp(&at, &out, sizeof at)) << "the position form";
}

namespace {

// The fixture creates the device first, then the renderer, then a visual and a material with four
// inflate passes. TearDown releases them before the base class and resets the shell globals, which
// would otherwise carry one test's values into the next.
class ShellTest : public driverkit::DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        ASSERT_TRUE(create());
        context = GDRV_fn_pstCreateRenderer();
        ASSERT_TRUE(context);
        visual = GFX_fn_pstCreateVisual();
        material = MAT_fn_pCreateMaterial(1);
        // The fixture holds this one reference, and TearDown gives it back.
        material->m_uwRefCount = 1;
        material->m_ucInflatePasses = 4;
        material->m_fInflateScale = 1.0f;
        material->m_fThirdValue = 0.5f;
    }
    void TearDown() override {
        MAT_fn_vReleaseMaterial(material);
        GFX_fn_vDestroyVisual(visual);
        GDRV_fn_vDestroyRenderer();
        GDRV_g_fShellInvCount = 1.0f;
        GDRV_g_fShellOffset = 0.0f;
        GDRV_g_fShellAlphaScale = 0.0f;
        GDRV_g_afShellDisplacement[0] = 0.025f;
        GDRV_g_afShellDisplacement[1] = 0.05f;
        GDRV_g_afShellDisplacement[2] = 0.025f;
        DriverTest::TearDown();
    }
    static IDirect3DDevice9* device() { return GDRV_fn_pGetDevice(); }
    static float mipBias() {
        DWORD bits = 0;
        device()->GetSamplerState(0, D3DSAMP_MIPMAPLODBIAS, &bits);
        float value;
        // The sampler state holds the bias as the bits of a float, so they are copied and not
        // converted.
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    GDRV_st_RendererContext* context = nullptr;
    GFX_st_Visual* visual = nullptr;
    MAT_st_Material* material = nullptr;
};

}  // namespace

TEST_F(ShellTest, FullShellsDrawTheBaseAndEveryShell) {
    // A value other than 1 is planted here so that the later check proves the full shells reset
    // it.
    GDRV_g_fShellInvCount = 0.25f;
    // Four inflate passes plus the base give 5 draws. The expected offset fits (count - 1) x
    // inverse count + 0.005: 4 x 1 + 0.005 = 4.005.
    EXPECT_EQ(GDRV_fn_ulSetupShells(visual, material), 5u);
    EXPECT_FLOAT_EQ(GDRV_g_fShellOffset, 4.005f);
    EXPECT_FLOAT_EQ(GDRV_g_fShellInvCount, 1.0f);
    EXPECT_TRUE(visual->m_ulFlags & GDRV_k_VisualFullShellsDrawn);
}

TEST_F(ShellTest, DistanceReducedShellsFollowTheFirstLodBand) {
    SHD_st_ShaderTreeSet* set = SHD_fn_pstNewShaderTreeSet();   // bands at 0, 10, 30, 60
    SHD_fn_vAddRefShaderTreeSet(set);
    material->m_pstTreeSet = set;
    // With t = distance / 10 and z = 1 - t, the bias is -2z. The count stays at 4 while z is at
    // least 0.5, and below that it is 4 x z / 0.5 truncated. At distance 6, z = 0.4 gives a bias
    // of -0.8 and 3.2, so 3 shells. The offset is then 2 x 0.25 + 0.005 = 0.505, and the alpha
    // scale is sqrt(4 / 3) = 1.1547, which makes up for the dropped shell.
    struct Case {
        float distance;
        bool secondBandDrawn;
        uint32_t count;
        float bias, offset, alphaScale;
    } cases[] = {
        {0.0f, false, 4, -2.0f, 0.755f, 1.0f},            // t = 0: every shell
        {7.5f, false, 2, -0.5f, 0.255f, 1.4142135f},      // t = 0.75: 4 x 0.5 = 2
        {5.0f, false, 4, -1.0f, 0.755f, 1.0f},            // z = g exactly: still every shell
        {6.0f, false, 3, -0.8f, 0.505f, 1.1547005f},      // 0.8 x 4 truncated
        {20.0f, true, 2, 0.0f, 0.255f, 1.4142135f},       // beyond band 0
    };
    const uint32_t nodes = set->m_astTrees[1].m_uiNbNodes;
    for (const Case& c : cases) {
        // The node count of the second tree decides whether that band counts as drawn. It is
        // changed per case and put back after the loop.
        set->m_astTrees[1].m_uiNbNodes = c.secondBandDrawn ? 2 : nodes;
        // The LOD metric is squared, so distance 7.5 is stored as 56.25.
        visual->m_fLodMetric = c.distance * c.distance;
        // The flags are cleared so that each case has to set the reduced-shells bit itself.
        visual->m_ulFlags = 0;
        EXPECT_EQ(GDRV_fn_ulSetupShellLod(visual, material), c.count) << c.distance;
        EXPECT_NEAR(mipBias(), c.bias, 1e-5f) << c.distance;
        EXPECT_NEAR(GDRV_g_fShellOffset, c.offset, 1e-5f) << c.distance;
        EXPECT_NEAR(GDRV_g_fShellAlphaScale, c.alphaScale, 1e-5f) << c.distance;
        // The inverse count stays 1 / 4 even when fewer shells are drawn: the spacing follows the
        // material's passes, not the reduced count.
        EXPECT_FLOAT_EQ(GDRV_g_fShellInvCount, 0.25f);
        EXPECT_TRUE(visual->m_ulFlags & GDRV_k_VisualReducedShellsDrawn);
    }
    set->m_astTrees[1].m_uiNbNodes = nodes;
}

TEST_F(ShellTest, DrawLoopRaisesTheAlphaReferenceShellByShell) {
    GDRV_g_fShellInvCount = 0.25f;
    EXPECT_FLOAT_EQ(GDRV_fn_fShellOffset(1, 4, 1.0f), -0.45f);
    EXPECT_FLOAT_EQ(GDRV_fn_fShellOffset(0, 4, 1.0f), 0.0f);

    GFX_st_DrawState draw{};
    // The fields are the lowest vertex 2, 30 vertices, start 6 and 10 triangles. They are all
    // different, so the loop over the draws would notice two of them being swapped.
    const GDRV_st_PrimitiveGroup group = {2, 30, 6, 10, D3DPT_TRIANGLELIST};
    // Draws recorded earlier would shift the indices used below, so the record is emptied just
    // before the call.
    d3d9_testing::ClearDraws(device());
    GDRV_fn_vDrawShells(context, 4, &group, visual, material, &draw);
    const std::vector<d3d9_testing::DrawRecord> draws = d3d9_testing::Draws(device());
    ASSERT_EQ(draws.size(), 4u);
    EXPECT_EQ(draws[0].RenderState(D3DRS_ALPHATESTENABLE), 0u) << "the base shell is not alpha-tested";
    // These belong to shells 1 to 3. The base shell has no entry, hence the i - 1 in the loop.
    const DWORD references[] = {41, 67, 92};
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(draws[i].RenderState(D3DRS_ALPHATESTENABLE), 1u) << i;
        EXPECT_EQ(draws[i].RenderState(D3DRS_ALPHAFUNC), DWORD(D3DCMP_GREATEREQUAL)) << i;
        EXPECT_EQ(draws[i].RenderState(D3DRS_ALPHAREF), references[i - 1]) << i;
    }
    for (const d3d9_testing::DrawRecord& d : draws) {
        EXPECT_EQ(d.minVertexIndex, 2u);
        EXPECT_EQ(d.numVertices, 30u);
        EXPECT_EQ(d.start, 6u);
        EXPECT_EQ(d.primitiveCount, 10u);
    }
    // The last shell's offset stays for the fog constants; the test is off again.
    EXPECT_FLOAT_EQ(GDRV_g_fShellOffset, GDRV_fn_fShellOffset(3, 4, 1.0f));
    // The fog constants sit in vertex register 117, and its second component must hold the same
    // offset as the global after the last shell.
    float c117[4];
    device()->GetVertexShaderConstantF(117, c117, 1);
    EXPECT_FLOAT_EQ(c117[1], GDRV_g_fShellOffset);
    DWORD alphaTest = 1;
    device()->GetRenderState(D3DRS_ALPHATESTENABLE, &alphaTest);
    EXPECT_EQ(alphaTest, 0u);
    // The draw state keeps its alpha-test bit although the device's test has been switched off
    // again, so the two must not be assumed to agree after this call.
    EXPECT_TRUE(draw.m_ulDrawMode & GDRV_k_DrawShellAlphaTest);
}

TEST_F(ShellTest, DisplacementIsClampedAndItsWFollowsTheCurrentLight) {
    // The inputs cover both limits and the range between: 0.3 is cut to 0.25, -0.5 to -0.25, and
    // 0.1 passes unchanged.
    GDRV_g_afShellDisplacement[0] = 0.3f;
    GDRV_g_afShellDisplacement[1] = -0.5f;
    GDRV_g_afShellDisplacement[2] = 0.1f;
    float c100[4];
    context->m_ulFlags &= ~GDRV_C_RendererLightCurrent;
    GDRV_fn_vSetShellDisplacement(context);
    device()->GetVertexShaderConstantF(100, c100, 1);
    EXPECT_FLOAT_EQ(c100[0], 0.25f);
    EXPECT_FLOAT_EQ(c100[1], -0.25f);
    EXPECT_FLOAT_EQ(c100[2], 0.1f);
    EXPECT_FLOAT_EQ(c100[3], 1.0f);
    // The w value is 1 without a current light and 0 with one. It is computed when the
    // displacement is uploaded, so a change of this flag takes effect at the next call.
    context->m_ulFlags |= GDRV_C_RendererLightCurrent;
    GDRV_fn_vSetShellDisplacement(context);
    device()->GetVertexShaderConstantF(100, c100, 1);
    EXPECT_FLOAT_EQ(c100[3], 0.0f);
}
