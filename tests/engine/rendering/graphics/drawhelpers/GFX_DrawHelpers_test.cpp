// The rendering layer's small helpers: full matrix products (a projection
// keeps its fourth column, m may be n), the scale matrix and its kept
// translation, the draw-state reset, the flag mask and word clears, the
// object box against the renderer's frustum, and the register-layout query
// per pixel shader profile.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/graphics/detail/GFX_DrawHelpers.h"
#include "engine/rendering/driver/GDRV_Culling.h"
#include "engine/rendering/shaders/SHD.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/math/MATH.h"
#include "engine/foundation/records/object/OBJ_Records.h"

namespace {

// Fills the fourth column too, so an element that the function under test forgets to write keeps
// the odd value and is caught.
MATH_st_Matrix DhFilled(float value) {
    MATH_st_Matrix m;
    float* f = MATH_fn_pfMatrix(&m);
    for (int i = 0; i < 16; ++i) f[i] = value;
    return m;
}

// The sixteen values are listed row by row, with the translation in elements 12 to 14 and Tw last.
// A braced list that is too short is filled up with zeros.
void DhExpectMatrix(const MATH_st_Matrix& m, const float (&expected)[16]) {
    const float* f = MATH_fn_pfMatrix(&m);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(f[i], expected[i]) << "element " << i;
}

TEST(DrawHelpersMatrix, ProductAppliesMFirstAndKeepsTheFourthColumn) {
    // Translate then scale: the origin goes to (1, 2, 3), then to (2, 4, 6).
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    MATH_fn_vSetTranslation(&m, 1.0f, 2.0f, 3.0f);
    MATH_st_Matrix scale = MATH_g_stIdentityMatrix;
    GFX_fn_vSetScaleMatrix(&scale, 2.0f, 2.0f, 2.0f, true);
    // The order shows in the translation: scaling after the move doubles (1, 2, 3) to (2, 4, 6),
    // while the reverse order would leave it at (1, 2, 3).
    GFX_fn_vMulMatrixInPlace(&m, &scale);
    DhExpectMatrix(m, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 2, 4, 6, 1});

    // A perspective matrix carries depth into w: an affine product would
    // lose it.
    MATH_st_Matrix eye = MATH_g_stIdentityMatrix;
    MATH_fn_vSetTranslation(&eye, 0.0f, 0.0f, 5.0f);
    MATH_st_Matrix projection = MATH_g_stIdentityMatrix;
    projection.Zw = 1.0f;
    projection.Tw = 0.0f;
    projection.T = {0.0f, 0.0f, -0.25f};
    // The translation row (0, 0, 5, 1) times the projection gives z = 5 x 1 + 1 x -0.25 = 4.75 and
    // w = 5 x 1 + 1 x 0 = 5.
    GFX_fn_vMulMatrixInPlace(&eye, &projection);
    EXPECT_FLOAT_EQ(eye.T.z, 5.0f - 0.25f);
    EXPECT_FLOAT_EQ(eye.Tw, 5.0f);
    EXPECT_FLOAT_EQ(eye.Zw, 1.0f);

    // m = m x m: the product is not written over its input while read.
    MATH_st_Matrix twice = MATH_g_stIdentityMatrix;
    GFX_fn_vSetScaleMatrix(&twice, 2.0f, 3.0f, 4.0f, true);
    // Set after the scale, because the reset asked for there would clear it again.
    MATH_fn_vSetTranslation(&twice, 1.0f, 1.0f, 1.0f);
    // The last row becomes (1 x 2 + 1, 1 x 3 + 1, 1 x 4 + 1) = (3, 4, 5). Writing results into the
    // matrix while it is still being read would spoil these sums.
    GFX_fn_vMulMatrixInPlace(&twice, &twice);
    DhExpectMatrix(twice, {4, 0, 0, 0, 0, 9, 0, 0, 0, 0, 16, 0, 3, 4, 5, 1});
}

TEST(DrawHelpersMatrix, ScaleMatrixResetsTheTranslationOnlyWhenAsked) {
    struct Case {
        bool reset;
        float tx;
    } cases[] = {{false, 7.0f}, {true, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reset);
        // Starting from sevens shows that the off-diagonal elements and the fourth column are
        // rewritten in both cases, and that only the translation depends on the flag.
        MATH_st_Matrix m = DhFilled(7.0f);
        GFX_fn_vSetScaleMatrix(&m, 2.0f, -3.0f, 0.5f, c.reset);
        DhExpectMatrix(m, {2, 0, 0, 0, 0, -3, 0, 0, 0, 0, 0.5f, 0, c.tx, c.tx, c.tx, 1});
    }
}

TEST(DrawHelpersRecords, ResetDrawStateLeavesNoEnvironmentAndTheUnlitByteAt0xFF) {
    GFX_st_DrawState draw;
    // A nonzero pattern in every byte, so a field the reset skips cannot pass for cleared.
    std::memset(&draw, 0xAB, sizeof draw);
    GFX_fn_vResetDrawState(&draw);
    EXPECT_EQ(draw.m_ulKeyWord, 0u);
    EXPECT_EQ(draw.m_ulSecondWord, 0u);
    EXPECT_EQ(draw.m_ulDrawFlags, 0u);
    EXPECT_EQ(draw.m_ulDrawMode, 0u);
    EXPECT_EQ(draw.m_pstEnvironment, nullptr);
    EXPECT_EQ(draw.m_ppstLights, nullptr);
    EXPECT_EQ(draw.m_ucLightCount, 0);
    EXPECT_EQ(draw.m_ucUnlit, 0xFF);
    EXPECT_EQ(draw.m_ucFlags, 0);
}

TEST(DrawHelpersRecords, FlagMaskReadsOnlyTheSecondWord) {
    // The first word holds the bits of mask 0x00F0 and the second does not, so reading the wrong
    // word would turn that case true.
    const uint16_t record[2] = {0x00F0, 0x0101};
    struct Case {
        // One shared bit is enough: 0x8101 passes although 0x8000 is not set in the record. An
        // empty mask matches nothing.
        uint16_t mask;
        bool set;
    } cases[] = {{0x0001, true}, {0x0100, true}, {0x8101, true}, {0x00F0, false}, {0x0000, false}};
    for (const Case& c : cases) EXPECT_EQ(GFX_fn_bTestFlagMask(record, c.mask), c.set) << std::hex << c.mask;
    EXPECT_FALSE(GFX_fn_bTestFlagMask(nullptr, 0xFFFF));
}

TEST(DrawHelpersRecords, Clear4WordsStopsAtTheFourthAndFreeBlockTakesNull) {
    uint32_t words[5] = {1, 2, 3, 4, 5};
    GFX_fn_vClear4Words(words);
    // The OR is zero only if all four words are, and the fifth word guards against a clear that
    // runs too far.
    EXPECT_EQ(words[0] | words[1] | words[2] | words[3], 0u);
    EXPECT_EQ(words[4], 5u);
    GFX_fn_vFreeBlock(nullptr);
    GFX_fn_vFreeBlock(MEM_fn_pvAlloc(48));
}

// The cube [-10, 10]^3 as six inward planes.
class DrawHelpersFrustum : public ::testing::Test {
protected:
    void SetUp() override {
        context = std::make_unique<GDRV_st_RendererContext>();
        // Zeroing leaves the context's frustum pointer null, which the test without a frustum
        // relies on. Tests that need one set it themselves.
        std::memset(static_cast<void*>(context.get()), 0, sizeof *context);
        std::memset(static_cast<void*>(&frustum), 0, sizeof frustum);
        // Each row is a normal and a distance, positive on the inner side. For the first, x = 9
        // gives -9 + 10 = 1, inside, and x = 11 gives -1, outside.
        const float planes[GDRV_C_FrustumPlaneCount][4] = {
            {-1, 0, 0, 10}, {1, 0, 0, 10}, {0, -1, 0, 10}, {0, 1, 0, 10}, {0, 0, 1, 10}, {0, 0, -1, 10}};
        std::memcpy(frustum.m_astPlanes, planes, sizeof planes);
        GDRV_g_pstRenderer = context.get();
        volume = std::make_unique<OBJ_st_BoundingVolume>();
        std::memset(static_cast<void*>(volume.get()), 0, sizeof *volume);
        std::memset(static_cast<void*>(&object), 0, sizeof object);
        // The box counts only with both this identity bit and the block pointer below.
        object.m_ulIdentity = OBJ_k_Id_WorldBox;
        object.m_pstBoundingVolume = volume.get();
    }
    // The global only borrows the context, so it is cleared before the fixture's members free it.
    void TearDown() override { GDRV_g_pstRenderer = nullptr; }
    // Writes into the block the object already points to, so the object needs no new link after a
    // move.
    void place(MATH_st_Vector min, MATH_st_Vector max) {
        volume->stWorldBox.stMin = min;
        volume->stWorldBox.stMax = max;
    }
    std::unique_ptr<GDRV_st_RendererContext> context;
    GDRV_st_Frustum frustum;
    std::unique_ptr<OBJ_st_BoundingVolume> volume;
    OBJ_cl_GameObject object;
};

TEST_F(DrawHelpersFrustum, ABoxIsInWhenAnyOfItIsInside) {
    context->m_pstFrustum = &frustum;
    EXPECT_EQ(GFX_fn_pGetRendererFrustum(), &frustum);
    // The box around the whole frustum has no corner inside, so testing corners alone would miss
    // it. The touching box reaches the far plane at z = 10, where the distance is -10 + 10 = 0,
    // and that counts as out.
    struct Case {
        const char* what;
        MATH_st_Vector min, max;
        bool in;
    } cases[] = {
        {"inside", {-1, -1, -1}, {1, 1, 1}, true},
        {"across the right plane", {9, 0, 0}, {11, 1, 1}, true},
        {"around the whole frustum", {-20, -20, -20}, {20, 20, 20}, true},
        {"beyond the right plane", {11, 0, 0}, {12, 1, 1}, false},
        {"touching the far plane from outside", {0, 0, 10}, {1, 1, 12}, false},
        {"below the bottom plane", {0, 0, -30}, {1, 1, -11}, false},
    };
    for (const Case& c : cases) {
        place(c.min, c.max);
        EXPECT_EQ(GFX_fn_bBoxInFrustum(&object), c.in) << c.what;
    }
}

TEST_F(DrawHelpersFrustum, NoBoxOrNoFrustumIsNeverIn) {
    place({-1, -1, -1}, {1, 1, 1});
    // No frustum set up yet: nothing can be said to be in it.
    EXPECT_EQ(GFX_fn_pGetRendererFrustum(), nullptr);
    // The same object passes two lines further on, so the missing frustum alone decides this
    // answer.
    EXPECT_FALSE(GFX_fn_bBoxInFrustum(&object));
    context->m_pstFrustum = &frustum;
    EXPECT_TRUE(GFX_fn_bBoxInFrustum(&object));
    // The box block without its identity bit, and the bit without a block.
    object.m_ulIdentity = 0;
    // From here one requirement is taken away at a time, with the others in place, so each refusal
    // has a single cause.
    EXPECT_FALSE(GFX_fn_bBoxInFrustum(&object));
    object.m_ulIdentity = OBJ_k_Id_WorldBox;
    object.m_pstBoundingVolume = nullptr;
    EXPECT_FALSE(GFX_fn_bBoxInFrustum(&object));
    EXPECT_FALSE(GFX_fn_bBoxInFrustum(nullptr));
    object.m_pstBoundingVolume = volume.get();
    // The context still holds its frustum, but it is reached through this global, so clearing the
    // global is enough to lose it.
    GDRV_g_pstRenderer = nullptr;
    EXPECT_EQ(GFX_fn_pGetRendererFrustum(), nullptr);
    EXPECT_FALSE(GFX_fn_bBoxInFrustum(&object));
}

TEST(DrawHelpersDevice, SecondRegisterLayoutFollowsThePixelShaderModel) {
    const uint32_t saved = GDRV_g_ulPixelShaderProfile;
    // The change falls between profiles 9 and 10. The closing 7 repeats the first row to show that
    // the layout also switches back after a higher profile.
    struct Case {
        uint32_t profile;
        bool second;
    } cases[] = {{7, false}, {9, false}, {10, true}, {12, true}, {13, true}, {7, false}};
    for (const Case& c : cases) {
        GDRV_g_ulPixelShaderProfile = c.profile;
        // Called after each change of the profile and before the query, so that the layout matches
        // the new value.
        GDRV_fn_vSetPixelRegisterLayout();
        EXPECT_EQ(GFX_fn_bHasSecondRegisterLayout(), c.second) << c.profile;
    }
    // The profile goes back first and the layout is then set from it. In the other order the last
    // case's layout would stay behind for later tests.
    GDRV_g_ulPixelShaderProfile = saved;
    GDRV_fn_vSetPixelRegisterLayout();
}

}  // namespace
