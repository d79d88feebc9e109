// The screen-space draws on the in-memory device: sprites placed on a wide
// view in either unit, with their texture rectangles and offset pairs; the
// screen picture with its corners, blend and restored projection; and the
// overlay cells with their threshold, atlas cells and opacity.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/renderer/detail/GDRV_ScreenDraw.h"
#include "engine/rendering/shaders/SHD.h"
#include "tests/engine/rendering/renderer/draws/ElementDrawKit.h"

namespace {

// The corner of a drawn quad: pixel position and the first texture pair.
struct Corner {
    float x, y, u, v;
};

// Fixture for draws that go to the device as user-pointer vertices, which the draw log keeps and
// corners() decodes. A test may switch to the wide view; the fixture then owns that view and
// destroys it at the end.
class ScreenDraw : public elementdrawkit::ElementDrawTest {
protected:
    void SetUp() override {
        ElementDrawTest::SetUp();
        // Direct3D 9 wants draws inside a scene, and these tests check the result of their draws.
        // The device has to exist first, hence after the base SetUp.
        dev()->BeginScene();
    }
    void TearDown() override {
        dev()->EndScene();
        if (wide) {
            // The fixture's usual view becomes current again before the wide one is destroyed, so
            // the current view never points at freed memory.
            GFX_fn_vSetCurrentView(view, view->m_pstCamera);
            GFX_fn_vDestroyView(wide);
        }
        // Switched off for every test, including one that a failed ASSERT ended early after
        // turning the recording on.
        d3d9_testing::RecordPixelConstants(dev(), 0);
        ElementDrawTest::TearDown();
    }
    // A 1280 x 720 view made current (aspect 16:9).
    void wideView() {
        wide = GFX_fn_pCreateViewWithArea(1280, 720, 0, 0);
        // The view is made current before the projection is set up, so that the projection is the
        // one for 1280 x 720.
        GFX_fn_vSetCurrentView(wide, wide->m_pstCamera);
        GDRV_fn_vSetupViewProjection(context, nullptr);
    }
    void sprite(float x, float y, float w, float h, uint8_t flags, MAT_st_Material* m) {
        const GDRV_st_ScreenSprite s{x, y, w, h, flags, m};
        BAS_fn_ulPushValue(&context->m_stScreenSprites, &s);
    }
    // The four corners of a user-pointer draw whose vertices start with a
    // float4 position followed by the first texture pair.
    static std::vector<Corner> corners(const d3d9_testing::DrawRecord& d) {
        std::vector<Corner> out;
        // Only whole vertices are read. The floor of 24 bytes covers the six floats copied below
        // and also keeps a stride of zero from looping forever; a shorter stride yields an empty
        // list.
        for (size_t i = 0; i + d.stride <= d.vertices.size() && d.stride >= 24; i += d.stride) {
            float f[6];
            std::memcpy(f, d.vertices.data() + i, sizeof f);
            out.push_back({f[0], f[1], f[4], f[5]});
        }
        return out;
    }
    GFX_st_View* wide = nullptr;
};

TEST_F(ScreenDraw, SpritesKeepTheirAspectInWidthUnitsAndStretchInHeightUnits) {
    wideView();
    MAT_st_Material* m = material();
    // A square of a quarter of the view's height, from the centre's height
    // and 0.1 to the right; flag 0 divides x and width by the aspect, flag 1
    // leaves them in height units.
    struct Case {
        uint8_t flags;
        // With aspect 16/9, flag 0 gives a width of 0.25 / (16/9) x 1280 = 180 and a shift of 0.1
        // x 720 = 72 pixels, so left is 712. Flag 1 gives 0.25 x 1280 = 320 and a shift of 128, so
        // left is 768. The height is 0.25 x 720 = 180 in both.
        float width, height, left;
    } const cases[] = {{0, 180.0f, 180.0f, 640.0f + 0.1f * 720.0f}, {1, 320.0f, 180.0f, 640.0f + 0.1f * 1280.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.flags));
        context->m_stScreenSprites.m_ulCount = 0;
        sprite(0.1f, 0.0f, 0.25f, 0.25f, c.flags, m);
        clearDraws();
        GDRV_fn_vDrawScreenSprites(context);
        const elementdrawkit::Draws d = draws();
        ASSERT_EQ(d.size(), 1u);
        EXPECT_EQ(d[0].result, D3D_OK) << d[0].refusal;
        EXPECT_EQ(d[0].primitiveType, D3DPT_TRIANGLESTRIP);
        EXPECT_EQ(d[0].primitiveCount, 2u);
        EXPECT_EQ(d[0].stride, 40u);
        EXPECT_EQ(d[0].declaration, GDRV_g_pstDriver->m_ppstVertexDeclarations[62]);
        EXPECT_EQ(d[0].RenderState(D3DRS_ZENABLE), 0u);
        EXPECT_EQ(d[0].RenderState(D3DRS_ZWRITEENABLE), 0u);
        EXPECT_EQ(d[0].RenderState(D3DRS_ALPHABLENDENABLE), 1u);
        const std::vector<Corner> q = corners(d[0]);
        ASSERT_EQ(q.size(), 4u);
        EXPECT_NEAR(q[1].x - q[0].x, c.width, 0.01f);
        // Pixel y grows downwards, so the first corner is the lower left: the quad rises from
        // 359.5 to 179.5.
        EXPECT_NEAR(q[0].y - q[2].y, c.height, 0.01f) << "y grows up the view";
        // The half pixel is the Direct3D 9 offset that lines texel centres up with pixel centres.
        EXPECT_NEAR(q[0].x, c.left - 0.5f, 0.01f);
        EXPECT_NEAR(q[0].y, 360.0f - 0.5f, 0.01f);
        // No textures: every rectangle is the whole texture.
        EXPECT_EQ(q[3].u, 1.0f);
        EXPECT_EQ(q[3].v, 1.0f);
        EXPECT_EQ(q[0].u, 0.0f);
    }
    DWORD z = 0;
    dev()->GetRenderState(D3DRS_ZENABLE, &z);
    EXPECT_EQ(z, 1u) << "the depth test comes back";
}

TEST_F(ScreenDraw, EveryLayerOfASpriteDrawsAndAnEmptyListDrawsNothing) {
    clearDraws();
    GDRV_fn_vDrawScreenSprites(context);
    EXPECT_TRUE(draws().empty());

    // Each layer is a draw of its own, while the report counts sprites: two layers give two draws
    // and one sprite, and the sprite without a material adds to neither.
    MAT_st_Material* two = MAT_fn_pCreateMaterial(2);
    two->m_uwRefCount = 1;
    materials.push_back(two);
    sprite(0.0f, 0.0f, 0.1f, 0.1f, 1, two);
    sprite(0.0f, 0.0f, 0.1f, 0.1f, 1, nullptr);   // no material: skipped
    const uint32_t before = GDRV_g_stDrawReport.m_ulScreenSpritesDrawn;
    GDRV_fn_vDrawScreenSprites(context);
    EXPECT_EQ(draws().size(), 2u);
    EXPECT_EQ(GDRV_g_stDrawReport.m_ulScreenSpritesDrawn - before, 1u);
}

TEST_F(ScreenDraw, ALayerWithOffsetPairsDrawsSevenShiftedCoordinates) {
    MAT_st_Material* m = material();
    MAT_st_Layer* layer = MAT_fn_pstGetLayer(m, 0);
    layer->m_ucFlags |= 0x01;
    const MAT_st_ParamEntry head{0, MAT_C_NoRegister, MAT_C_ParamArray, 4, 0};
    // Sixteen floats make eight pairs, of which a vertex carries the first seven: 16 bytes of
    // position plus 7 x 8 bytes give the stride of 72.
    float offsets[16] = {};
    for (int i = 0; i < 16; ++i) offsets[i] = 0.01f * float(i + 1);
    MAT_fn_vSetParam(layer, MAT_C_StageVertex, &head, offsets);
    sprite(0.0f, 0.0f, 0.1f, 0.1f, 1, m);
    GDRV_fn_vDrawScreenSprites(context);
    const elementdrawkit::Draws d = draws();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].result, D3D_OK) << d[0].refusal;
    EXPECT_EQ(d[0].stride, 72u);
    ASSERT_EQ(d[0].vertices.size(), 4u * 72u);
    EXPECT_EQ(d[0].declaration, GDRV_g_pstDriver->m_ppstVertexDeclarations[64]);
    // The last corner: (1, 1) plus each pair.
    float v[18];
    std::memcpy(v, d[0].vertices.data() + 3 * 72, sizeof v);
    for (int p = 0; p < 7; ++p) {
        EXPECT_FLOAT_EQ(v[4 + 2 * p], 1.0f + offsets[2 * p]);
        EXPECT_FLOAT_EQ(v[5 + 2 * p], 1.0f + offsets[2 * p + 1]);
    }
}

TEST_F(ScreenDraw, OverlayCellsAboveTheThresholdDrawTheirAtlasCellAtTheirOpacity) {
    // Every overlay draw writes the same opacity register, so the value has to be recorded with
    // each draw; reading the device afterwards would show just the last one.
    d3d9_testing::RecordPixelConstants(dev(), 1);
    GFX_st_ViewOverlaySlot cells[9] = {};
    MAT_st_Material* m = material();
    cells[0] = {m, 0.001f};      // exactly the threshold: not drawn
    cells[1] = {m, 0.0011f};
    cells[3] = {nullptr, 1.0f};  // no material
    cells[4] = {m, 0.5f};
    cells[8] = {m, 1.0f};
    clearDraws();
    const uint32_t before = GDRV_g_stDrawReport.m_ulOverlayCellsDrawn;
    EXPECT_TRUE(GDRV_fn_bDrawScreenOverlays(cells));
    const elementdrawkit::Draws d = draws();
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(GDRV_g_stDrawReport.m_ulOverlayCellsDrawn - before, 3u);
    // Cell 1 is the top middle, 4 the bottom right, 8 the centre.
    struct Expected {
        // The cells are not numbered row by row, where 4 would be the centre and 8 the bottom
        // right. Each rectangle is a third of the atlas wide and high: cell 4 starts at (2/3, 2/3)
        // and ends at (1, 1).
        float opacity, u0, v0;
    } const expected[] = {{0.0011f, 1.0f / 3, 0.0f}, {0.5f, 2.0f / 3, 2.0f / 3}, {1.0f, 1.0f / 3, 1.0f / 3}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(d[i].result, D3D_OK) << d[i].refusal;
        EXPECT_FLOAT_EQ(d[i].PixelConstant(GDRV_k_OverlayOpacityRegister, 0), expected[i].opacity);
        EXPECT_EQ(d[i].RenderState(D3DRS_ALPHABLENDENABLE), 1u);
        EXPECT_EQ(d[i].RenderState(D3DRS_SRCBLEND), DWORD(D3DBLEND_SRCALPHA));
        EXPECT_EQ(d[i].RenderState(D3DRS_DESTBLEND), DWORD(D3DBLEND_INVSRCALPHA));
        EXPECT_EQ(d[i].samplerStates[0][D3DSAMP_ADDRESSU], DWORD(D3DTADDRESS_CLAMP));
        EXPECT_EQ(d[i].samplerStates[0][D3DSAMP_MINFILTER], DWORD(D3DTEXF_LINEAR));
        const std::vector<Corner> q = corners(d[i]);
        ASSERT_EQ(q.size(), 4u);
        EXPECT_FLOAT_EQ(q[0].u, expected[i].u0);
        EXPECT_FLOAT_EQ(q[0].v, expected[i].v0);
        EXPECT_FLOAT_EQ(q[3].u, expected[i].u0 + 1.0f / 3);
        EXPECT_FLOAT_EQ(q[3].v, expected[i].v0 + 1.0f / 3);
    }
    DWORD blend = 1;
    dev()->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
    EXPECT_EQ(blend, 0u);
    clearDraws();
    EXPECT_TRUE(GDRV_fn_bDrawScreenOverlays(nullptr));
    EXPECT_TRUE(draws().empty());
}

TEST_F(ScreenDraw, APictureDrawsItsCornersWithTheMaterialsBlendAndRestoresTheView) {
    wideView();
    GDRV_fn_vDrawScreenPicture(context, nullptr);
    EXPECT_TRUE(draws().empty());

    // Copied before the draws because the picture is drawn under a projection of its own; the
    // bytes must match again at the end.
    const MATH_st_Matrix view = context->m_stViewMatrix;
    const uint8_t kind = context->m_ucProjectionKind;
    struct Case {
        // Flag 0x10 chooses ordinary alpha blending; without it the picture is added to the scene.
        uint8_t materialFlags;
        DWORD source, destination;
    } const cases[] = {{0x10, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA}, {0x00, D3DBLEND_SRCALPHA, D3DBLEND_ONE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.materialFlags));
        MAT_st_Material* m = material(c.materialFlags);
        m->m_pstTreeSet = GRO_fn_pGetInstancingTreeSet();
        ASSERT_TRUE(m->m_pstTreeSet);
        // The tree set is shared, so a reference is added for the material that now points at it.
        SHD_fn_vAddRefShaderTreeSet(m->m_pstTreeSet);
        GDRV_st_ScreenPicture p{m, -0.25f, -0.5f, 0.25f, 0.5f, {1.0f, 0.5f, 0.25f, 1.0f},
                                {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f}, 1};
        clearDraws();
        GDRV_fn_vDrawScreenPicture(context, &p);
        const elementdrawkit::Draws d = draws();
        ASSERT_EQ(d.size(), 1u);
        EXPECT_EQ(d[0].result, D3D_OK) << d[0].refusal;
        EXPECT_EQ(d[0].stride, 56u);
        ASSERT_EQ(d[0].vertices.size(), 4u * 56u);
        EXPECT_EQ(d[0].RenderState(D3DRS_SRCBLEND), c.source);
        EXPECT_EQ(d[0].RenderState(D3DRS_DESTBLEND), c.destination);
        EXPECT_EQ(d[0].RenderState(D3DRS_ZWRITEENABLE), 0u);
        // Strip order (x1, y1), (x2, y1), (x1, y2), (x2, y2); x scaled by the
        // aspect; the record's fourth pair belongs to (x1, y2).
        float v[14];
        // The record's pairs go round the rectangle, (0,0), (1,0), (1,1), (0,1), while the strip
        // zigzags, so the third strip vertex takes the fourth pair. Its 14 floats start at byte
        // 112; x is -0.25 x 16/9 = -0.444 and v[7] is the second colour component.
        std::memcpy(v, d[0].vertices.data() + 2 * 56, sizeof v);
        EXPECT_FLOAT_EQ(v[0], -0.25f * 1280.0f / 720.0f);
        EXPECT_FLOAT_EQ(v[1], 0.5f);
        EXPECT_FLOAT_EQ(v[7], 0.5f) << "the colour";
        EXPECT_FLOAT_EQ(v[10], 0.0f);
        EXPECT_FLOAT_EQ(v[11], 1.0f);
    }
    EXPECT_EQ(context->m_ucProjectionKind, kind);
    EXPECT_EQ(std::memcmp(&context->m_stViewMatrix, &view, sizeof view), 0);
}

}  // namespace
