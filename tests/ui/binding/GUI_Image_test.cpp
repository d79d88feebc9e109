// Images and rectangle shapes drawn into the UI quad batch, engine textures
// behind framework textures, and the bound materials with their saved
// engine materials and image render textures.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/foundation/memory/MEM.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/Kit.h"
#include "tests/ui/binding/CallKit.h"
#include "tests/ui/binding/QuadKit.h"
#include "ui/binding/detail/GUI_Files.h"
#include "ui/binding/detail/GUI_Image.h"
#include "ui/binding/detail/GUI_Materials.h"
#include "ui/binding/detail/GUI_QuadBatch.h"
#include "ui/binding/detail/GUI_RectShape.h"
#include "ui/binding/detail/GUI_Render.h"
#include "ui/widgets/Widgets.h"

namespace {

using namespace quarn;

// A framework colour drawn under the display stack's white: each channel
// (c * 255) >> 8, in device order.
uint32_t UnderWhite(uint32_t c) {
    // Channel by channel, so no carry crosses bytes. 0xFF gives 255 * 255 = 65025, >> 8 = 0xFE;
    // 0x80 gives 0x7F; 0 stays 0. Full white thus comes out as 0xFE, not 0xFF, and an exact
    // comparison has to expect that.
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) out |= ((((c >> shift) & 0xFFu) * 255u) >> 8) << shift;
    return ToDeviceColor(out);
}

// An image of a 256 x 128 texture over the whole region, at rect (10, 50,
// 20, 40), opaque white corners.
class ImageDrawTest : public quadkit::QuadDeviceTest {
protected:
    // Wires the chain that a draw follows: image to material to texture object to engine texture
    // record. The quad batch frame is opened last and stays open for the test body. m_pState
    // remains a plain pointer into the image, so a test can edit the state between draws.
    void SetUp() override {
        quadkit::QuadDeviceTest::SetUp();
        m_stTexture.m_uwWidth = 256;
        m_stTexture.m_uwHeight = 128;
        m_Texture.m_pEngineTexture = &m_stTexture;
        m_Material.m_pTexture = &m_Texture;
        m_Material.SetRegionRect(Region{0, 0, 1, 1});
        m_Image.m_pMaterial = &m_Material;
        m_pState = new ImageState();
        m_pState->m_Rect = Rect{10, 50, 20, 40};
        m_Image.SetCurrentState(m_pState);
        BeginQuadBatch();
    }
    void TearDown() override {
        // A test that called drawn() or EndQuadBatch() has already closed the frame, so it is
        // closed here only when still open.
        if (g_QuadBatch.m_ucInFrame) EndQuadBatch();
        // Nothing here is counted: the records are the test's.
        m_Texture.m_pEngineTexture = nullptr;
        // The material and the texture object are cleared before the members are destroyed, so
        // neither still points at a neighbouring member of the fixture by then.
        m_Material.m_pTexture = nullptr;
        quadkit::QuadDeviceTest::TearDown();
    }
    // The image's quad as drawn (the frame ends here).
    std::vector<UIVertex> drawn() {
        // The vertices are read only after the frame has ended. A test that wants to draw again
        // must call BeginQuadBatch() first, as the loop over damaged regions does.
        EndQuadBatch();
        // The count guards the read: without a drawn quad the result is empty rather than whatever
        // the first four vertices hold.
        return TexturedCount() ? vertices(0, 4) : std::vector<UIVertex>{};
    }
    uint32_t TexturedCount() const { return GUI_g_stRunCounts.m_ulQuads; }

    MAT_cl_Texture m_stTexture{};
    TextureKOLM m_Texture;
    MaterialZQV m_Material;
    ImageZQV m_Image;
    ImageState* m_pState = nullptr;
};

// The state lists its colours clockwise from the top left, while the vertices run top left, bottom
// left, bottom right, top right. Colour 3 therefore lands on vertex 1 and colour 1 on vertex 3.
// Four different colours are used so that a mix-up of the two orders shows.
TEST_F(ImageDrawTest, AnImageIsOneTexturedQuadOfItsRectWithItsCornerColoursInDeviceOrder) {
    m_pState->m_aColors[0] = ScreenColor(0xFF0000FFu);  // top left: red
    m_pState->m_aColors[1] = ScreenColor(0xFF00FF00u);  // top right: green
    m_pState->m_aColors[2] = ScreenColor(0xFFFF0000u);  // bottom right: blue
    m_pState->m_aColors[3] = ScreenColor(0x80FFFFFFu);  // bottom left
    m_Image.Draw();
    const auto v = drawn();
    ASSERT_EQ(v.size(), 4u);
    struct Corner {
        int16_t x, y, u, v;
        uint32_t color;
    };
    // A texture coordinate of 1.0 is stored as 1024, whatever the texture's size in pixels. Vertex
    // positions are those of the rect: left 10, right 50, top 20, bottom 40.
    const Corner expected[4] = {{10, 20, 0, 0, UnderWhite(0xFF0000FFu)},
                                {10, 40, 0, 1024, UnderWhite(0x80FFFFFFu)},
                                {50, 40, 1024, 1024, UnderWhite(0xFFFF0000u)},
                                {50, 20, 1024, 0, UnderWhite(0xFF00FF00u)}};
    // Checks the helper itself against a literal: 0xFF0000FF has alpha and red at 0xFF, each
    // becomes 0xFE, and red moves from the low byte to bits 16 to 23.
    EXPECT_EQ(expected[0].color, 0xFEFE0000u) << "red in device order";
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].m_sX, expected[i].x) << i;
        EXPECT_EQ(v[i].m_sY, expected[i].y) << i;
        EXPECT_EQ(v[i].m_sU, expected[i].u) << i;
        EXPECT_EQ(v[i].m_sV, expected[i].v) << i;
        EXPECT_EQ(v[i].m_ulColor, expected[i].color) << i;
        EXPECT_EQ(v[i].m_sW, 1);
    }
    ASSERT_EQ(draws().size(), 1u);
    // One quad is two triangles.
    EXPECT_EQ(draws()[0].primitiveCount, 2u);
}

TEST_F(ImageDrawTest, AnImageWithoutAVisibleCornerWritesNothingAndLeavesTheColouredBatch) {
    // A coloured quad is left waiting in the batch, so that a flush caused by the image can be
    // seen as a drop in ColouredQuadCount().
    WriteColouredQuad(quadkit::Quad(0, 0, 4, 4), SetColouredBatchState(0, 0));
    CommitColouredQuads(1);
    // White with alpha 0 in all four corners: visibility is judged by alpha, not by the other
    // channels.
    for (ScreenColor& c : m_pState->m_aColors) c = ScreenColor(0x00FFFFFFu);
    m_Image.Draw();
    EXPECT_EQ(TexturedQuadCount(0), 0u);
    EXPECT_EQ(ColouredQuadCount(), 1u) << "not flushed";
    // A visible image flushes the coloured quads first, so that it lies above them.
    m_pState->m_aColors[2] = ScreenColor(0x01000000u);
    m_Image.Draw();
    EXPECT_EQ(ColouredQuadCount(), 0u);
    EXPECT_EQ(TexturedQuadCount(0), 1u);
    EndQuadBatch();
    ASSERT_EQ(draws().size(), 2u);
    // The first draw call reads from the coloured part of the vertex buffer, which proves that the
    // waiting quad went out before the image.
    EXPECT_EQ(draws()[0].baseVertexIndex, static_cast<INT>(kColouredFirstVertex));
}

TEST_F(ImageDrawTest, NoMaterialOrNoTextureRecordDrawsNothing) {
    // Two gaps in the chain, one after the other: first the texture object has no engine record,
    // then the image has no material at all. Both draws happen in the same frame, so a quad from
    // either would show in the counts.
    m_Texture.m_pEngineTexture = nullptr;
    m_Image.Draw();
    m_Image.m_pMaterial = nullptr;
    m_Image.Draw();
    EXPECT_TRUE(drawn().empty());
    EXPECT_TRUE(draws().empty());
}

TEST_F(ImageDrawTest, FlipsRunTheRegionBackwardsAndIgnoreTheStatesScroll) {
    // The region spans u 0.25 to 0.75, which is 256 to 768 in vertex units. Flipped, the left edge
    // gets 768 and the right edge 256; v keeps its full 0 to 1024 since only X is flipped.
    m_Material.SetRegionRect(Region{0.25f, 0, 0.75f, 1});
    m_pState->m_TextureRegion = Region{0.1f, 0, 2.0f, 1};  // u offset and scale, ignored with the flip
    m_pState->m_bFlipX = true;
    m_Image.Draw();
    const auto v = drawn();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].m_sU, 768);
    EXPECT_EQ(v[3].m_sU, 256);
    EXPECT_EQ(v[0].m_sV, 0);
    EXPECT_EQ(v[1].m_sV, 1024);
}

// A damaged package can hold any float in an image's regions. A texture
// coordinate or an edge past the 32-bit range, or not a number, truncates as
// the corners do (its low 16 bits are 0), and the quad is still drawn.
TEST_F(ImageDrawTest, RegionsPastTheIntegerRangeOrNotANumberTruncateAsTheCornersDo) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        Region scroll;  // u offset, v offset, u scale, v scale
        int16_t u0, u1;
    } cases[] = {
        {"u offset past the range", Region{1.0e10f, 0, 1, 1}, 0, 1024},
        {"u offset at minus infinity", Region{-inf, 0, 1, 1}, 0, 1024},
        {"u scale not a number", Region{0, 0, nan, 1}, 0, 0},
        {"u scale past the range", Region{0.5f, 0, 1.0e10f, 1}, 512, 512},
    };
    // The offset gives the left coordinate and the scale is added to it for the right one. In the
    // last case offset 0.5 gives 512, and the oversized scale adds 0, so both edges are 512. Each
    // pass closes and reopens the frame, which is why vertices 0 to 3 are the current quad every
    // time.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_pState->m_TextureRegion = c.scroll;
        m_Image.Draw();
        const auto v = drawn();
        ASSERT_EQ(v.size(), 4u);
        EXPECT_EQ(v[0].m_sU, c.u0);
        EXPECT_EQ(v[2].m_sU, c.u1);
        EXPECT_EQ(v[1].m_sV, 1024);
        BeginQuadBatch();
    }
    // Sized from the texture: an edge past the range adds nothing.
    m_pState->m_TextureRegion = Region{0, 0, 1, 1};
    // Both bad edges belong to the material's region here, not to the state's scroll. The right
    // edge is too large and the bottom one is not a number; both count as 0 pixels, so the rect
    // collapses onto its top left corner.
    m_Material.SetRegionRect(Region{0, 0, 1.0e30f, nan});
    m_pState->m_bActualSize = true;
    m_Image.Draw();
    EXPECT_EQ(m_pState->m_Rect.m_sRight, m_pState->m_Rect.m_sLeft);
    EXPECT_EQ(m_pState->m_Rect.m_sBottom, m_pState->m_Rect.m_sTop);
}

// The width is the right edge times the texture width, 0.5 * 256 = 128, and the left edge is not
// subtracted. With left at 0.25 a true region width would be 64, so the second pass tells the two
// readings apart. The height is 1.0 * 128 = 128. Draw() writes the size back into the state's
// rect.
TEST_F(ImageDrawTest, SizeFromTextureTakesTheRegionsRightAndBottomEdges) {
    for (const float left : {0.0f, 0.25f}) {
        m_Material.SetRegionRect(Region{left, 0, 0.5f, 1.0f});
        m_pState->m_bActualSize = true;
        m_Image.Draw();
        const Rect& r = m_pState->m_Rect;
        EXPECT_EQ(r.m_sRight - r.m_sLeft, 128) << left;
        EXPECT_EQ(r.m_sBottom - r.m_sTop, 128) << left;
    }
}

TEST_F(ImageDrawTest, TheMatrixStackScalesAndMovesTheCornersAndTheDisplayStackTintsThem) {
    MatrixStack* stack = MatrixStack::Get();
    ASSERT_NE(stack, nullptr);
    // Push and Pop keep the change local to this draw. Translate comes before Scale, yet a corner
    // is scaled first and moved afterwards: the other way round x would be (10 + 5) * 2 = 30
    // rather than 25.
    stack->Push();
    stack->Translate(5, 7, 0);
    stack->Scale(2, 3, 1);
    DisplayStack::Get()->PushReplacingColor(ScreenColor(0x80FF8000u));
    m_Image.Draw();
    // Both stacks are restored before the vertices are examined. That is possible because Draw()
    // has already written the final positions and colours into the batch.
    DisplayStack::Get()->PopColor();
    stack->Pop();
    const auto v = drawn();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].m_sX, 25);   // 10 * 2 + 5
    EXPECT_EQ(v[0].m_sY, 67);   // 20 * 3 + 7
    EXPECT_EQ(v[2].m_sX, 105);
    EXPECT_EQ(v[2].m_sY, 127);
    // White times (r 0x00, g 0x80, b 0xFF, a 0x80), each (c * m) >> 8, red and blue swapped.
    EXPECT_EQ(v[0].m_ulColor, 0x7F007FFEu);
}

TEST_F(ImageDrawTest, ARotationOfNinetyDegreesAboutTheCentreSwapsTheExtent) {
    // The origin is half the extent, 50 and 25, so the turn is about the rect's centre. The 100 by
    // 50 rect ends up covering x from 25 to 75 and y from -25 to 75, with its centre still at (50,
    // 25).
    m_pState->m_Rect = Rect{0, 100, 0, 50};
    m_pState->m_Origin = Vector2D<short>{50, 25};
    m_pState->m_fRotation = 90.0f;
    m_Image.Draw();
    const auto v = drawn();
    ASSERT_EQ(v.size(), 4u);
    // The bounds are gathered from all four vertices because after the turn a given vertex no
    // longer sits at a fixed side of the rect. The comparisons allow 1 unit, since the rotated
    // corners are rounded to whole numbers.
    int16_t minX = INT16_MAX, maxX = INT16_MIN, minY = INT16_MAX, maxY = INT16_MIN;
    for (const UIVertex& p : v) {
        minX = std::min(minX, p.m_sX);
        maxX = std::max(maxX, p.m_sX);
        minY = std::min(minY, p.m_sY);
        maxY = std::max(maxY, p.m_sY);
    }
    EXPECT_NEAR(maxX - minX, 50, 1);
    EXPECT_NEAR(maxY - minY, 100, 1);
    EXPECT_NEAR((maxX + minX) / 2.0, 50, 1) << "about the centre";
    EXPECT_NEAR((maxY + minY) / 2.0, 25, 1);
    EXPECT_EQ(v[0].m_sU, 0) << "texture coordinates as without rotation";
    EXPECT_EQ(v[2].m_sU, 1024);
}

TEST_F(ImageDrawTest, TheEngineCallsOverridesAreAppliedOnceAndKept) {
    m_Image.m_fUScale = 0.5f;
    m_Image.m_fVOffset = 0.25f;
    m_Image.m_lPositionX = 100;
    m_Image.m_lPositionY = 200;
    m_Image.m_lWidth = 64;
    m_Image.m_fRotation = 0.0f;
    // Only the values named by these bits are applied. The rotation is set above but has no bit
    // here. Draw() copies the flagged values into the current state and clears the bits, so they
    // last in the state while the override fields stop mattering.
    m_Image.m_ulPendingOverrides = ImageZQV::kUScale | ImageZQV::kVOffset | ImageZQV::kPosition | ImageZQV::kWidth;
    m_Image.Draw();
    EXPECT_EQ(m_Image.m_ulPendingOverrides, 0u);
    m_Image.m_lWidth = 5;  // no longer pending: no effect
    m_Image.Draw();
    // The move keeps the old size: left 100 and top 200, with the height of 20 giving bottom 220.
    // The width override then sets right to 100 + 64 = 164.
    const Rect& r = m_pState->m_Rect;
    EXPECT_EQ(r.m_sLeft, 100);
    EXPECT_EQ(r.m_sTop, 200);
    EXPECT_EQ(r.m_sRight, 164) << "the width override stays";
    EXPECT_EQ(r.m_sBottom, 220) << "the height is kept by the move";
    EXPECT_FLOAT_EQ(m_pState->m_TextureRegion.m_fRight, 0.5f);
    EXPECT_FLOAT_EQ(m_pState->m_TextureRegion.m_fTop, 0.25f);
    EndQuadBatch();
    // Two images were drawn in one frame, so the second one occupies vertices 4 to 7. Reading that
    // quad shows that the values survive after the pending bits are gone.
    const auto v = vertices(4, 4);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[2].m_sX, 164);
    EXPECT_EQ(v[2].m_sU, 512) << "u scale 0.5";
    EXPECT_EQ(v[0].m_sV, 256) << "v offset 0.25";
}

TEST_F(ImageDrawTest, TheDisplayStacksMaterialOverrideAndTheEngineMaterialsLayerTextureWin) {
    // A second texture of another size and its own material serve as the override. They are
    // locals, so their pointers are cleared at the end before the objects leave scope.
    MAT_cl_Texture other{};
    other.m_uwWidth = other.m_uwHeight = 8;
    TextureKOLM otherTexture;
    otherTexture.m_pEngineTexture = &other;
    MaterialZQV replacement;
    replacement.m_pTexture = &otherTexture;
    DisplayStack::Get()->PushMaterialOverride(&replacement);
    m_Image.Draw();
    DisplayStack::Get()->PopMaterialOverride();
    // The batch slot's state names the texture chosen by the latest draw, so the choice can be
    // checked without ending the frame.
    EXPECT_EQ(g_QuadBatch.m_astSlotStates[0].m_pTexture, &other);

    // The engine material's last layer names a texture: it is drawn instead.
    MAT_st_Material* engine = MAT_fn_pCreateMaterial(2);
    MAT_cl_Texture* layerTexture = MAT_fn_pstAllocTexture();
    // The material has two layers, so index 1 is the last. Layer 0 is left without a texture from
    // this test.
    MAT_st_Layer* last = MAT_fn_pstGetLayer(engine, 1);
    MAT_fn_vSetStageTexture(last, 0, 0, 1, 1, layerTexture);
    m_Material.SetEngineMaterial(engine);
    m_Image.Draw();
    EXPECT_EQ(g_QuadBatch.m_astSlotStates[0].m_pTexture, layerTexture);
    // The frame ends before the engine material is released, because the batch slot still names
    // the layer's texture and draws with it.
    EndQuadBatch();
    m_Material.SetEngineMaterial(nullptr);  // the last reference: the material goes
    otherTexture.m_pEngineTexture = nullptr;
    replacement.m_pTexture = nullptr;
    (void)layerTexture;
}

// ---- Rectangle shapes ------------------------------------------------------------------------------

class ShapeDrawTest : public quadkit::QuadDeviceTest {
protected:
    // The shape is 100 by 50 with its top left at (10, 20), and its outline is 2 wide. Tests set
    // the fill and outline flags and colours they depend on, and the frame is already open when
    // they start.
    void SetUp() override {
        quadkit::QuadDeviceTest::SetUp();
        m_pState = new RectShapeState();
        m_pState->m_Rect = Rect{10, 110, 20, 70};
        m_pState->m_ucOutlineWeight = 2;
        m_Shape.SetCurrentState(m_pState);
        BeginQuadBatch();
    }
    void TearDown() override {
        if (g_QuadBatch.m_ucInFrame) EndQuadBatch();
        quadkit::QuadDeviceTest::TearDown();
    }
    RectShapeZQV m_Shape;
    RectShapeState* m_pState = nullptr;
};

// The filled and outlined flags choose which quads exist: 1 for the fill, 4 for the outline bars.
// The colours only decide whether the whole shape is skipped. A transparent fill beside a visible
// outline is therefore still written, giving 5 quads and not 4.
TEST_F(ShapeDrawTest, TheFlagsDecideTheQuadsAndTheColoursOnlyWhetherAnythingIsWritten) {
    struct Case {
        bool filled, outlined;
        uint32_t fill, border;
        uint32_t quads;
    };
    const Case cases[] = {
        {true, false, 0xFF112233u, 0x00000000u, 1},
        {false, true, 0x00000000u, 0xFF112233u, 4},
        {true, true, 0x00FFFFFFu, 0xFF112233u, 5},  // the transparent fill is written too
        {true, true, 0x00FFFFFFu, 0x00FFFFFFu, 0},  // nothing visible: nothing at all
        {false, false, 0xFFFFFFFFu, 0xFFFFFFFFu, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quads);
        // A textured quad is put into slot 0 first, so that each case can show whether the shape
        // flushed what was drawn before it.
        QuadBatchState image = quadkit::TexturedState(nullptr);
        WriteTexturedQuad(quadkit::Quad(0, 0, 1, 1), SetTexturedBatchState(0, image));
        CommitTexturedQuads(0, 1);
        m_Shape.m_bFilled = c.filled;
        m_Shape.m_bOutline = c.outlined;
        m_pState->m_aColors[0] = ScreenColor(c.fill);
        m_pState->m_OutlineColor = ScreenColor(c.border);
        m_Shape.Draw();
        EXPECT_EQ(ColouredQuadCount(), c.quads);
        EXPECT_EQ(TexturedQuadCount(0), c.quads ? 0u : 1u) << "the image below is flushed only by a drawn shape";
        // Both batches are emptied after each case; otherwise the quads of one case would be
        // counted in the next.
        FlushQuadBatch();
        FlushTexturedQuadBatches();
    }
}

TEST_F(ShapeDrawTest, TheTopAndBottomBarsLieOutsideAndTheSideBarsInside) {
    m_pState->m_Rect = Rect{10, 110, 20, 70};  // 100 by 50 at (10, 20)
    m_Shape.m_bFilled = false;
    m_Shape.m_bOutline = true;
    m_pState->m_OutlineColor = ScreenColor(0xFF0000FFu);
    m_Shape.Draw();
    EndQuadBatch();
    // Four bars of four vertices each, in the order top, left, bottom, right. With no fill, the
    // first bar starts at the very beginning of the coloured vertices.
    const auto v = vertices(kColouredFirstVertex, 16);
    ASSERT_EQ(v.size(), 16u);
    // Gives the lowest and highest coordinate of one bar along one axis, without depending on the
    // order of the corners within the bar.
    auto span = [&](int bar, bool alongX) {
        int16_t lo = INT16_MAX, hi = INT16_MIN;
        for (int i = 0; i < 4; ++i) {
            const int16_t p = alongX ? v[4 * bar + i].m_sX : v[4 * bar + i].m_sY;
            lo = std::min(lo, p);
            hi = std::max(hi, p);
        }
        return std::pair<int, int>{lo, hi};
    };
    // The rect covers y 20 to 70 and x 10 to 110. The top bar takes the 2 rows above 20 and the
    // bottom bar the 2 rows below 70, while the side bars take their 2 columns from within the
    // rect.
    EXPECT_EQ(span(0, false), (std::pair<int, int>{18, 20})) << "top rows";
    EXPECT_EQ(span(1, true), (std::pair<int, int>{10, 12})) << "left columns";
    EXPECT_EQ(span(2, false), (std::pair<int, int>{70, 72})) << "bottom rows";
    EXPECT_EQ(span(3, true), (std::pair<int, int>{108, 110})) << "right columns";
    EXPECT_EQ(v[0].m_ulColor, UnderWhite(0xFF0000FFu)) << "device order";
    // All four bars go out in a single draw call, with ordinary alpha blending.
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(draws()[0].RenderState(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_SRCALPHA));
    EXPECT_EQ(draws()[0].RenderState(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
}

TEST_F(ShapeDrawTest, UnderAScaleTheRotationCentreScalesTwiceAndTheBarWidthNotAtAll) {
    m_pState->m_Rect = Rect{10, 110, 20, 70};
    // A zero origin puts the rotation centre at the shape's own top left corner. Were the centre
    // scaled once only, that corner would stay at (20, 40) under the turn; the expected (80, 60)
    // pins the double scaling.
    m_pState->m_Origin = Vector2D<short>{0, 0};
    m_pState->m_fRotation = 90.0f;
    m_Shape.m_bFilled = true;
    m_Shape.m_bOutline = true;
    MatrixStack::Get()->Push();
    MatrixStack::Get()->Scale(2, 2, 1);
    m_Shape.Draw();
    MatrixStack::Get()->Pop();
    EndQuadBatch();
    // Twelve vertices cover the fill (0 to 3), the top bar (4 to 7) and the left bar (8 to 11).
    // Index 8 + 3 is thus the left bar's top right corner.
    const auto v = vertices(kColouredFirstVertex, 12);
    ASSERT_EQ(v.size(), 12u);
    // L = 20, T = 40; the centre (0 + 20) * 2, (0 + 40) * 2 = (40, 80).
    // (20, 40) turns to (40 + 40, 80 - 20).
    EXPECT_EQ(v[0].m_sX, 80);
    EXPECT_EQ(v[0].m_sY, 60);
    // The left bar's inner edge is L + 2, not L + 4: (22, 40) turns to (80, 62).
    EXPECT_EQ(v[8 + 3].m_sX, 80);
    EXPECT_EQ(v[8 + 3].m_sY, 62);
}

// Drawing image, shape, image must keep that order on screen, although images and shapes sit in
// separate batches. Each change of kind flushes the other batch, so three draw calls come out
// instead of two.
TEST_F(ShapeDrawTest, AShapeAfterAnImageFlushesTheImageFirst) {
    MAT_cl_Texture texture{};
    texture.m_uwWidth = texture.m_uwHeight = 4;
    TextureKOLM bound;
    bound.m_pEngineTexture = &texture;
    MaterialZQV material;
    material.m_pTexture = &bound;
    material.SetRegionRect(Region{0, 0, 1, 1});
    ImageZQV image;
    image.m_pMaterial = &material;
    image.SetCurrentState(new ImageState());
    image.Draw();
    m_Shape.Draw();
    image.Draw();
    EndQuadBatch();
    const auto log = draws();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].baseVertexIndex, 0) << "the first image, below the shape";
    EXPECT_EQ(log[1].baseVertexIndex, static_cast<INT>(kColouredFirstVertex)) << "the shape, flushed by the second image";
    // The second image's quad follows the first one in the vertex buffer, so its draw call starts
    // at vertex 4.
    EXPECT_EQ(log[2].baseVertexIndex, 4);
    bound.m_pEngineTexture = nullptr;
    material.m_pTexture = nullptr;
}

// ---- Engine textures ------------------------------------------------------------------------------------

TEST(EngineTexture, ARefusedLoadLeavesAnInvalidTexture) {
    callkit::Binding binding;
    TextureKOLM texture;
    FileNameKOLM name;
    name.SetKey(0x00ABCDEFu);  // no bigfile: the loader refuses every key
    EXPECT_FALSE(texture.Load(&name));
    EXPECT_EQ(texture.m_pEngineTexture, nullptr);
    EXPECT_EQ(texture.GetWidth(), 0u);
    EXPECT_EQ(texture.GetHeight(), 0u);
    EXPECT_FALSE(texture.IsValid());
    texture.m_pEngineTexture = nullptr;
}

// A file key names a texture; the record is drawn and released as one. A key
// naming a record of another type (damaged data) builds nothing and leaves
// the texture without a record; a link to a texture still loads it.
TEST(EngineTexture, ALoadTakesOnlyATexture) {
    constexpr uint16_t kOtherType = 0x4A55;
    constexpr uint32_t kTexture = 0x300, kOther = 0x301, kLink = 0x302;
    callkit::Binding binding;
    // The texture loader ignores its input and returns a fresh record, and the other type's loader
    // returns 4 zeroed bytes. Both types need a loader, so that the refusal of kOther comes from
    // its type and not from a missing loader.
    LOA_fn_lRegisterLoader(LOA_k_TypeTexture,
                           [](int32_t, const LOA_st_LoadContext&) -> void* { return MAT_fn_pstAllocTexture(); });
    LOA_fn_lRegisterLoader(kOtherType, [](int32_t, const LOA_st_LoadContext&) -> void* {
        auto* bytes = static_cast<uint8_t*>(MEM_fn_pvAlloc(4));
        std::fill(bytes, bytes + 4, uint8_t(0));
        return bytes;
    });
    const std::string path = ::testing::TempDir() + "kolm-ui-texture-keys.big";
    using bigfilekit::typedEntry;
    // Three entries: a texture, a record of the other type, and a link whose target is the
    // texture.
    ASSERT_TRUE(bigfilekit::openBigfile(path, {typedEntry(kTexture, LOA_k_TypeTexture), typedEntry(kOther, kOtherType),
                                               bigbuild::linkEntry(kLink, kTexture)}));
    struct Case {
        const char* name;
        uint32_t key;
        bool loads;
    } const cases[] = {
        {"a texture", kTexture, true},
        {"a record of another type", kOther, false},
        {"a link to a texture", kLink, true},
    };
    // Captures the debug output of the whole loop, so the type error from the second case can be
    // looked for afterwards.
    kit::DbgCapture capture;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop on purpose: the texture is destroyed at the end of each pass
        // and gives its reference back, which the check of the entry's address after the loop
        // relies on.
        TextureKOLM texture;
        FileNameKOLM name;
        name.SetKey(c.key);
        EXPECT_EQ(texture.Load(&name), c.loads);
        // The answer of Load() is checked before the flush and the record after it, so a refused
        // key must not gain a record through the flush either.
        LOA_fn_vFlush();
        EXPECT_EQ(texture.m_pEngineTexture != nullptr, c.loads);
    }
    EXPECT_TRUE(capture.contains(DBG_k_Error, "not of the type"));
    EXPECT_EQ(BIG_g_pstReader->m_pstEntries[BIG_fn_lFindKey(BIG_g_pstReader, kOther)].m_pvAddress, nullptr);
    EXPECT_EQ(BIG_g_pstReader->m_pstEntries[BIG_fn_lFindKey(BIG_g_pstReader, kTexture)].m_pvAddress, nullptr)
        << "each texture's reference went back with it";
    std::remove(path.c_str());
}

// ---- Materials ----------------------------------------------------------------------------------------

class BoundMaterials : public ::testing::Test {
protected:
    // Loads the sample package and looks its widgets up by name, then puts the fixture's material
    // and texture object behind the image. The region starts as an inner part of the texture, so
    // that a reset to the whole texture is visible in the tests.
    void SetUp() override {
        ASSERT_EQ(m_Binding.Load(callkit::Sample(), 0x00300050u), 0);
        const ObjectId main = callkit::Binding::Area(0, "main");
        m_ulImage = callkit::Binding::ElementOf(main, "image");
        m_ulInstance = callkit::Binding::ElementOf(main, "instance");
        m_ulButton = callkit::Binding::ElementOf(main, "ok");
        m_ulShape = callkit::Binding::ElementOf(main, "shape");
        m_pImage = callkit::Binding::WidgetAt<Image>(m_ulImage);
        ASSERT_NE(m_pImage, nullptr);
        m_pSaved = m_pImage->m_pMaterial;
        m_pImage->m_pMaterial = &m_Material;
        m_Material.m_pTexture = &m_Texture;
        m_Material.SetRegionRect(Region{0.5f, 0.5f, 0.75f, 0.75f});
    }
    void TearDown() override {
        // The image gets its own material back first. m_Binding is declared before m_Material and
        // is destroyed after it, so the image would otherwise be left pointing at a destroyed
        // material. The pointer is null when the lookup failed or when a test has unloaded the
        // package.
        if (m_pImage) m_pImage->m_pMaterial = m_pSaved;
        // References held by the fixture's own objects go first, then the global lists are
        // emptied, so that no entry or count carries over into the next test.
        m_Material.SetEngineMaterial(nullptr);
        if (m_Texture.m_pEngineTexture) MAT_fn_vReleaseTexture(m_Texture.m_pEngineTexture);
        m_Texture.m_pEngineTexture = nullptr;
        m_Material.m_pTexture = nullptr;
        GUI_fn_vReleaseImageRenderTextures();
        GUI_fn_vFreeImageRenderTextureList();
        GUI_fn_vReleaseMaterialList();
    }
    // An engine material with one reference, the test's.
    static MAT_st_Material* NewMaterial() {
        MAT_st_Material* m = MAT_fn_pCreateMaterial(1);
        // The count is set by hand to stand for the test's own reference. Each test gives it back
        // with MAT_fn_vReleaseMaterial().
        m->m_uwRefCount = 1;
        return m;
    }

    callkit::Binding m_Binding;
    MaterialZQV m_Material;
    TextureKOLM m_Texture;
    Material* m_pSaved = nullptr;
    Image* m_pImage = nullptr;
    ObjectId m_ulImage = kNoObjectId, m_ulInstance = kNoObjectId, m_ulButton = kNoObjectId, m_ulShape = kNoObjectId;
};

// The calls add one valid input at a time, so every result shows the next check in line: the
// material given, the element, its type, and last whether the instance has a UI material to
// change. An image is the wrong type even though it has a material.
TEST_F(BoundMaterials, ReplacingAnInstancesMaterialChecksInTheOrderGiven) {
    MAT_st_Material* engine = NewMaterial();
    EXPECT_EQ(Instance_ReplaceMaterial(nullptr, kNoObjectId), GUI_e_NoMaterialGiven) << "a null material first";
    EXPECT_EQ(Instance_ReplaceMaterial(engine, kNoObjectId), GUI_e_ElementNotFound);
    EXPECT_EQ(Instance_ReplaceMaterial(engine, m_ulShape), GUI_e_WrongType);
    EXPECT_EQ(Instance_ReplaceMaterial(engine, m_ulImage), GUI_e_WrongType);
    auto* instance = callkit::Binding::WidgetAt<AreaInstance>(m_ulInstance);
    auto* button = callkit::Binding::WidgetAt<AreaInstance>(m_ulButton);
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(button, nullptr);
    Material* before = instance->m_pMaterial;
    instance->m_pMaterial = nullptr;
    EXPECT_EQ(Instance_ReplaceMaterial(engine, m_ulInstance), GUI_e_NoMaterial);
    // Two separate materials let the references be counted one by one. The count is 1 for the test
    // plus 1 for each of them, 3 in all; setting the same engine material again on the button
    // leaves it at 3.
    MaterialZQV a, b;
    instance->m_pMaterial = &a;
    button->m_pMaterial = &b;
    EXPECT_EQ(Instance_ReplaceMaterial(engine, m_ulInstance), GUI_e_Ok);
    EXPECT_EQ(Instance_ReplaceMaterial(engine, m_ulButton), GUI_e_Ok);
    EXPECT_EQ(Instance_ReplaceMaterial(engine, m_ulButton), GUI_e_Ok) << "the same material again";
    EXPECT_EQ(a.m_pEngineMaterial, engine);
    EXPECT_EQ(engine->m_uwRefCount, 3u) << "one for each material, once";
    a.SetEngineMaterial(nullptr);
    b.SetEngineMaterial(nullptr);
    EXPECT_EQ(engine->m_uwRefCount, 1u);
    // The widgets outlive the two local materials, so their pointers must be replaced before the
    // test returns.
    instance->m_pMaterial = before;
    button->m_pMaterial = nullptr;
    MAT_fn_vReleaseMaterial(engine);
}

TEST_F(BoundMaterials, ASavedEngineMaterialComesBackOnceAndSavingTwiceKeepsTwoEntries) {
    // Counts for the first material: 1 for the test, 2 with the UI material, 4 after two saves.
    // Setting the second material drops it to 3. The restore moves one entry's reference over to
    // the UI material, so it stays at 3.
    MAT_st_Material* first = NewMaterial();
    MAT_st_Material* second = NewMaterial();
    m_Material.SetEngineMaterial(first);
    // Saving needs an element that is an image: a shape and an unknown id are both refused and add
    // no entry.
    EXPECT_FALSE(GUI_fn_bSaveImageMaterial(m_ulShape));
    EXPECT_FALSE(GUI_fn_bSaveImageMaterial(kNoObjectId));
    EXPECT_TRUE(GUI_fn_bSaveImageMaterial(m_ulImage));
    EXPECT_TRUE(GUI_fn_bSaveImageMaterial(m_ulImage));
    EXPECT_EQ(GUI_g_stMaterials.m_ulCount, 2u);
    EXPECT_EQ(first->m_uwRefCount, 4u) << "the test's, the material's and one per entry";
    m_Material.SetEngineMaterial(second);
    RestoreImageMaterial(m_pImage, &m_Material);
    EXPECT_EQ(m_Material.m_pEngineMaterial, first);
    EXPECT_EQ(GUI_g_stMaterials.m_ulCount, 1u) << "the first entry taken, the other left";
    EXPECT_EQ(first->m_uwRefCount, 3u);
    // An image never saved: nothing happens.
    ImageZQV stranger;
    RestoreImageMaterial(&stranger, &m_Material);
    EXPECT_EQ(GUI_g_stMaterials.m_ulCount, 1u);
    EXPECT_EQ(m_Material.m_pEngineMaterial, first);
    m_Material.SetEngineMaterial(nullptr);
    MAT_fn_vReleaseMaterial(second);
    // Renderer close: the saved entry's reference goes, the list is freed.
    GUI_fn_vReleaseMaterialList();
    EXPECT_EQ(GUI_g_stMaterials.m_ulCount, 0u);
    EXPECT_EQ(GUI_g_stMaterials.m_pvData, nullptr);
    EXPECT_EQ(first->m_uwRefCount, 1u);
    MAT_fn_vReleaseMaterial(first);
}

TEST_F(BoundMaterials, AMaterialSavedAloneIsFreedWhenTheRendererCloses) {
    // The baseline is taken before the material is created, since other materials may already be
    // alive.
    const uint32_t live = MAT_g_ulLiveMaterials;
    MAT_st_Material* engine = NewMaterial();
    m_Material.SetEngineMaterial(engine);
    MAT_fn_vReleaseMaterial(engine);  // the UI material's reference is the only one
    ASSERT_TRUE(GUI_fn_bSaveImageMaterial(m_ulImage));
    m_Material.SetEngineMaterial(nullptr);
    EXPECT_EQ(MAT_g_ulLiveMaterials, live + 1) << "the saved entry keeps it";
    GUI_fn_vReleaseMaterialList();
    EXPECT_EQ(MAT_g_ulLiveMaterials, live) << "cleared and freed at count 0";
}

TEST_F(BoundMaterials, ARenderTextureGoesIntoTheImageAndIsListedForTheRenderersClose) {
    // The texture is a part of the render texture, so it is given back through
    // GDRV_fn_vReleaseRenderTexture() once only the test's reference is left.
    GDRV_st_RenderTexture* target = GDRV_fn_pstNewRenderTexture();
    MAT_cl_Texture* texture = &target->m_stTexture;
    texture->m_uwRefCount = 1;  // the test's
    EXPECT_FALSE(GUI_fn_bSetImageTexture(m_ulShape, texture));
    EXPECT_FALSE(GUI_fn_bSetImageTexture(kNoObjectId, texture));

    EXPECT_TRUE(GUI_fn_bSetImageTexture(m_ulImage, texture));
    EXPECT_EQ(m_Texture.m_pEngineTexture, texture);
    EXPECT_EQ(texture->m_uwRefCount, 3u) << "the texture object's and the list's";
    EXPECT_EQ(m_Material.GetRegionRect(), (Region{0, 0, 1, 1}));
    // The same texture again: another entry and reference, the region reset again.
    m_Material.SetRegionRect(Region{0.5f, 0.5f, 1, 1});
    // Setting the same texture leaves the texture object with one reference, while the list gains
    // a second entry with its own: 3 becomes 4.
    EXPECT_TRUE(GUI_fn_bSetImageTexture(m_ulImage, texture));
    EXPECT_EQ(texture->m_uwRefCount, 4u);
    EXPECT_EQ(GUI_g_stImageRenderTextures.m_ulCount, 2u);
    EXPECT_EQ(m_Material.GetRegionRect(), (Region{0, 0, 1, 1}));

    // Renderer close: the image lets go of it, each entry's reference goes.
    GUI_fn_vReleaseImageRenderTextures();
    EXPECT_EQ(m_Texture.m_pEngineTexture, nullptr);
    EXPECT_EQ(GUI_g_stImageRenderTextures.m_ulCount, 0u);
    EXPECT_EQ(texture->m_uwRefCount, 1u);
    GUI_fn_vFreeImageRenderTextureList();
    EXPECT_EQ(GUI_g_stImageRenderTextures.m_pvData, nullptr);
    EXPECT_EQ(GUI_g_stImageRenderTextures.m_ulCapacity, 0u);
    GDRV_fn_vReleaseRenderTexture(texture);
}

TEST_F(BoundMaterials, ANullTextureReleasesTheHeldOneAndListsNothing) {
    GDRV_st_RenderTexture* target = GDRV_fn_pstNewRenderTexture();
    MAT_cl_Texture* texture = &target->m_stTexture;
    texture->m_uwRefCount = 1;
    ASSERT_TRUE(GUI_fn_bSetImageTexture(m_ulImage, texture));
    GUI_fn_vReleaseImageRenderTextures();  // empties the list, the image keeps nothing
    // Setting the texture again after a release starts from a clean count: 1 for the test, 1 for
    // the texture object, 1 for the new entry.
    ASSERT_TRUE(GUI_fn_bSetImageTexture(m_ulImage, texture));
    EXPECT_EQ(texture->m_uwRefCount, 3u);
    m_Material.SetRegionRect(Region{0.5f, 0.5f, 1, 1});
    // Null is a valid request that succeeds: the texture object drops its reference (3 to 2) and
    // the region is reset, but the entry from the earlier call keeps its own until the list is
    // released.
    EXPECT_TRUE(GUI_fn_bSetImageTexture(m_ulImage, nullptr));
    EXPECT_EQ(m_Texture.m_pEngineTexture, nullptr);
    EXPECT_EQ(texture->m_uwRefCount, 2u);
    EXPECT_EQ(GUI_g_stImageRenderTextures.m_ulCount, 1u) << "nothing appended for null";
    EXPECT_EQ(m_Material.GetRegionRect(), (Region{0, 0, 1, 1}));
    // An image whose material has no texture object cannot show one.
    m_Material.m_pTexture = nullptr;
    EXPECT_FALSE(GUI_fn_bSetImageTexture(m_ulImage, texture));
    m_Material.m_pTexture = &m_Texture;
    GUI_fn_vReleaseImageRenderTextures();
    // Only the test's reference remains, which also shows that the refused call above took none.
    EXPECT_EQ(texture->m_uwRefCount, 1u);
    GDRV_fn_vReleaseRenderTexture(texture);
}

TEST_F(BoundMaterials, AListedImageWhosePackageWentIsLeftAloneAtTheRenderersClose) {
    GDRV_st_RenderTexture* target = GDRV_fn_pstNewRenderTexture();
    MAT_cl_Texture* texture = &target->m_stTexture;
    texture->m_uwRefCount = 1;
    ASSERT_TRUE(GUI_fn_bSetImageTexture(m_ulImage, texture));
    // A world's release unloads the package before the renderer closes.
    m_pImage->m_pMaterial = m_pSaved;
    m_pImage = nullptr;
    ReleaseAllPackages(EngineZQV::Get());
    GUI_fn_vReleaseImageRenderTextures();
    EXPECT_EQ(texture->m_uwRefCount, 2u) << "the list's reference went; the gone image was not read";
    EXPECT_EQ(GUI_g_stImageRenderTextures.m_ulCount, 0u);
    // The texture object was not reached through the image, so its reference is still held and is
    // released by hand. The pointer is cleared so that TearDown() does not release it a second
    // time.
    MAT_fn_vReleaseTexture(m_Texture.m_pEngineTexture);
    m_Texture.m_pEngineTexture = nullptr;
    GDRV_fn_vReleaseRenderTexture(texture);
}

}  // namespace
