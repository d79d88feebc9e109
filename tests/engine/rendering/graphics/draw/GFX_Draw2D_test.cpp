// Screen-space drawing read back from the in-memory device: the states of
// the 2D bracket and their restoration, the vertices and colours of every
// shape, and the full-screen picture's quad on a 1280 x 720 back buffer.
#include <cstring>
#include <vector>

#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/graphics/detail/GFX_Draw2D.h"
#include "platform/d3d9/d3d9_testing.h"
#include "tests/engine/rendering/graphics/draw/DrawKit.h"

namespace {

using Draw2DTest = drawkit::DrawTest;

// Shapes and a full-screen picture are drawn through the engine, and the draws recorded by the
// device are then compared with corners worked out in pixels. This template turns a record's raw
// bytes back into vertices of the type the caller names, one type for shapes and another for the
// picture. Shapes rely on the caller to open the 2D bracket and the scene, whereas the picture
// call handles its own states, scene, clear and present. Both kinds of test also check what is
// left on the device afterwards.
template <class Vertex>
std::vector<Vertex> draw2dVertices(const d3d9_testing::DrawRecord& record) {
    // The division rounds down, so bytes that do not fill a whole vertex are dropped. The callers
    // compare the number of vertices before they index the result.
    std::vector<Vertex> out(record.vertices.size() / sizeof(Vertex));
    if (!out.empty()) std::memcpy(out.data(), record.vertices.data(), out.size() * sizeof(Vertex));
    return out;
}

// Expected position and packed colour of one vertex. Depth and the reciprocal w are the same for
// all shapes and are checked as constants.
struct Corner {
    float x, y;
    uint32_t colour;
};

TEST_F(Draw2DTest, BracketSetsFlatDrawingAndRestoresTheNineStates) {
    struct Saved {
        D3DRENDERSTATETYPE id;
        DWORD before, during;
    };
    // In each row the value before differs from the one during the bracket, so a state that was
    // not set and a state that was not restored both show up.
    const Saved saved[] = {
        {D3DRS_CULLMODE, D3DCULL_CW, D3DCULL_NONE},         {D3DRS_ALPHABLENDENABLE, 0, 1},
        {D3DRS_ALPHATESTENABLE, 1, 0},                      {D3DRS_ZENABLE, 1, 0},
        {D3DRS_ZWRITEENABLE, 1, 0},                         {D3DRS_COLORWRITEENABLE, 7, 15},
        {D3DRS_STENCILENABLE, 1, 0},                        {D3DRS_SRCBLEND, D3DBLEND_ONE, D3DBLEND_SRCALPHA},
        {D3DRS_DESTBLEND, D3DBLEND_ZERO, D3DBLEND_INVSRCALPHA},
    };
    for (const Saved& s : saved) device->SetRenderState(s.id, s.before);
    // Kept out of the table because the table's states are expected back after the end. For this
    // one the test checks only that the bracket turns it off.
    device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, 1);
    GFX_fn_vBegin2D();
    for (const Saved& s : saved) EXPECT_EQ(state(s.id), s.during) << s.id;
    EXPECT_EQ(state(D3DRS_SEPARATEALPHABLENDENABLE), 0u);
    // With the operations of stage 0 disabled no texture takes part, and the vertex colour alone
    // decides the result.
    EXPECT_EQ(stageState(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE));
    EXPECT_EQ(stageState(0, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_DISABLE));
    ASSERT_NE(declaration(GDRV_C_Shape2DDeclaration), nullptr);
    EXPECT_EQ(boundDeclaration(), declaration(GDRV_C_Shape2DDeclaration));
    GFX_fn_vEnd2D();
    for (const Saved& s : saved) {
        EXPECT_EQ(state(s.id), s.before) << s.id;
        // A depth of 0 shows that the end popped exactly what the begin pushed; a leftover entry
        // would use up room in the stack with every bracket.
        EXPECT_EQ(driver->m_astRenderStateStacks[s.id].m_ulDepth, 0u) << s.id;
    }
}

TEST_F(Draw2DTest, ShapesAndTheirColours) {
    // These are constexpr so that the lambdas below can use them without a capture. A capturing
    // lambda would not convert to the plain function pointer in Case.
    constexpr uint32_t A = 0xFF112233u, B = 0x80445566u;
    struct Case {
        const char* what;
        void (*draw)();
        D3DPRIMITIVETYPE type;
        UINT primitives;
        std::vector<Corner> corners;
    };
    // Rectangles are given as x, y, width and height, so 10, 20, 30, 40 ends at 40, 60, and strips
    // run top left, top right, bottom left, bottom right. The outline is four separate lines,
    // hence eight vertices. A line takes two end points instead of a size.
    const Case cases[] = {
        {"filled", [] { GFX_fn_vFillRect2D(A, 10, 20, 30, 40); }, D3DPT_TRIANGLESTRIP, 2,
         {{10, 20, A}, {40, 20, A}, {10, 60, A}, {40, 60, A}}},
        {"vertical gradient: top first", [] { GFX_fn_vFillRect2DVertical(A, B, 10, 20, 30, 40); },
         D3DPT_TRIANGLESTRIP, 2, {{10, 20, A}, {40, 20, A}, {10, 60, B}, {40, 60, B}}},
        {"horizontal gradient: right first", [] { GFX_fn_vFillRect2DHorizontal(A, B, 10, 20, 30, 40); },
         D3DPT_TRIANGLESTRIP, 2, {{10, 20, B}, {40, 20, A}, {10, 60, B}, {40, 60, A}}},
        {"outline", [] { GFX_fn_vDrawRect2D(A, -5, 0, 10, 20); }, D3DPT_LINELIST, 4,
         {{-5, 0, A}, {5, 0, A}, {5, 0, A}, {5, 20, A}, {5, 20, A}, {-5, 20, A}, {-5, 20, A}, {-5, 0, A}}},
        {"line", [] { GFX_fn_vDrawLine2D(B, 1, 2, 3, 4); }, D3DPT_LINELIST, 1, {{1, 2, B}, {3, 4, B}}},
        {"point", [] { GFX_fn_vDrawPoint2D(B, 7, 8); }, D3DPT_POINTLIST, 1, {{7, 8, B}}},
    };
    GFX_fn_vBegin2D();
    // Direct3D expects draws inside a scene, and the 2D bracket only sets states, so the test
    // opens the scene on the device itself.
    device->BeginScene();
    for (const Case& c : cases) {
        // Emptied before each shape, so that the single draw expected below is the one this shape
        // made.
        d3d9_testing::ClearDraws(device);
        c.draw();
        const auto draws = d3d9_testing::Draws(device);
        ASSERT_EQ(draws.size(), 1u) << c.what;
        const d3d9_testing::DrawRecord& d = draws[0];
        EXPECT_EQ(d.result, D3D_OK) << c.what << ": " << d.refusal;
        EXPECT_EQ(d.kind, d3d9_testing::DrawKind::PrimitiveUP) << c.what;
        EXPECT_EQ(d.primitiveType, c.type) << c.what;
        EXPECT_EQ(d.primitiveCount, c.primitives) << c.what;
        EXPECT_EQ(d.stride, sizeof(GFX_st_Vertex2D)) << c.what;
        EXPECT_EQ(d.declaration, declaration(GDRV_C_Shape2DDeclaration)) << c.what;
        EXPECT_EQ(d.vertexShader, nullptr) << c.what;
        EXPECT_EQ(d.pixelShader, nullptr) << c.what;
        const auto vertices = draw2dVertices<GFX_st_Vertex2D>(d);
        ASSERT_EQ(vertices.size(), c.corners.size()) << c.what;
        for (size_t i = 0; i < vertices.size(); ++i) {
            EXPECT_EQ(vertices[i].m_fX, c.corners[i].x) << c.what << " " << i;
            EXPECT_EQ(vertices[i].m_fY, c.corners[i].y) << c.what << " " << i;
            EXPECT_EQ(vertices[i].m_fZ, 0.0f) << c.what << " " << i;
            // With a reciprocal w of 1 and a depth of 0 the positions are finished screen pixels,
            // which is why they can be compared with the corners directly.
            EXPECT_EQ(vertices[i].m_fRhw, 1.0f) << c.what << " " << i;
            EXPECT_EQ(vertices[i].m_ulColour, c.corners[i].colour) << c.what << " " << i;
        }
    }
    device->EndScene();
    GFX_fn_vEnd2D();
}

class PictureTest : public drawkit::DrawTest {
protected:
    void SetUp() override {
        // The pixel positions expected in the picture test are worked out for exactly this
        // back-buffer size.
        SetUpSized(1280, 720);
        ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        // The zeroed record gets nothing but a texture, so the picture call is tested with every
        // other field at zero.
        std::memset(&record, 0, sizeof record);
        record.m_pstTexture = texture;
    }
    void TearDown() override {
        // The texture was made by the device, so it is released before the base class takes that
        // device down.
        texture->Release();
        drawkit::DrawTest::TearDown();
    }
    IDirect3DTexture9* texture = nullptr;
    MAT_cl_Texture record;
};

TEST_F(PictureTest, SquareOrRectangleDrawnAloneAndPresented) {
    struct Case {
        const char* what;
        float left, right, top, bottom;
        uint8_t useRectangle;
        float x0, y0, x1, y1;
    };
    // In the first row the fractions are ignored: the square is 64 pixels wide and ends at 0.9 *
    // 1280 = 1152 and 0.9 * 720 = 648. In the second, 0.25 and 0.75 of 1280 give 320 and 960, and
    // 0.5 and 1.0 of 720 give 360 and 720.
    const Case cases[] = {
        {"square at 0.9 of the screen", 0.0f, 1.0f, 0.0f, 1.0f, 0, 1088, 584, 1152, 648},
        {"rectangle in screen fractions", 0.25f, 0.75f, 0.5f, 1.0f, 1, 320, 360, 960, 720},
    };
    for (const Case& c : cases) {
        // Known values for the three states that are compared again after the call to show that it
        // restored them.
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        device->SetRenderState(D3DRS_ZENABLE, 1);
        device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
        driver->m_stScreenFade.m_fFadeLevel = 1.0f;  // a running fade ends at once
        driver->m_stScreenFade.m_fHoldLevel = 1.0f;
        d3d9_testing::ClearDraws(device);
        d3d9_testing::ClearCallCounts();
        const unsigned presents = d3d9_testing::PresentCount(device);
        GFX_fn_vPresentFullScreenPicture(&record, c.left, c.right, c.top, c.bottom, c.useRectangle);
        EXPECT_EQ(d3d9_testing::PresentCount(device), presents + 1) << c.what;
        EXPECT_EQ(d3d9_testing::CallCount("Clear"), 1u) << c.what;
        // The picture call opens and closes its own scene, so the count must be back at 0 without
        // help from the caller.
        EXPECT_EQ(driver->m_lSceneDepth, 0) << c.what;
        EXPECT_EQ(driver->m_stScreenFade.m_fFadeLevel + driver->m_stScreenFade.m_fHoldLevel, 0.0f) << c.what;
        const auto draws = d3d9_testing::Draws(device);
        ASSERT_EQ(draws.size(), 1u) << c.what;  // the fade no longer draws over it
        const d3d9_testing::DrawRecord& d = draws[0];
        EXPECT_EQ(d.result, D3D_OK) << c.what << ": " << d.refusal;
        EXPECT_EQ(d.primitiveType, D3DPT_TRIANGLESTRIP) << c.what;
        EXPECT_EQ(d.primitiveCount, 2u) << c.what;
        EXPECT_EQ(d.declaration, declaration(GDRV_C_PictureDeclaration)) << c.what;
        const auto v = draw2dVertices<GFX_st_PictureVertex>(d);
        ASSERT_EQ(v.size(), 4u) << c.what;
        // Corners follow the strip order, with texture coordinates running from 0 to 1 across the
        // quad. The positions are the plain pixel values, with no half-pixel shift added.
        const float expected[4][4] = {{c.x0, c.y0, 0, 0}, {c.x1, c.y0, 1, 0}, {c.x0, c.y1, 0, 1}, {c.x1, c.y1, 1, 1}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(v[i].m_fX, expected[i][0]) << c.what << " " << i;
            EXPECT_FLOAT_EQ(v[i].m_fY, expected[i][1]) << c.what << " " << i;
            EXPECT_EQ(v[i].m_fU, expected[i][2]) << c.what << " " << i;
            EXPECT_EQ(v[i].m_fV, expected[i][3]) << c.what << " " << i;
            EXPECT_EQ(v[i].m_ulColour, 0xFFFFFFFFu) << c.what << " " << i;
        }
        // Read after the call has returned: the sampler settings stay as the picture left them,
        // unlike the render states checked next.
        EXPECT_EQ(sampler(0, D3DSAMP_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_CLAMP)) << c.what;
        EXPECT_EQ(sampler(0, D3DSAMP_ADDRESSV), static_cast<DWORD>(D3DTADDRESS_CLAMP)) << c.what;
        EXPECT_EQ(sampler(0, D3DSAMP_MINFILTER), static_cast<DWORD>(D3DTEXF_LINEAR)) << c.what;
        EXPECT_EQ(sampler(0, D3DSAMP_MIPFILTER), static_cast<DWORD>(D3DTEXF_NONE)) << c.what;
        // Restored after the draw, and stage 0 cleared.
        EXPECT_EQ(state(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CCW)) << c.what;
        EXPECT_EQ(state(D3DRS_ZENABLE), 1u) << c.what;
        EXPECT_EQ(state(D3DRS_ZWRITEENABLE), 1u) << c.what;
        IDirect3DBaseTexture9* bound = nullptr;
        device->GetTexture(0, &bound);
        // The texture must not stay bound after the call, or the device would keep its own
        // reference to it.
        EXPECT_EQ(bound, nullptr) << c.what;
        if (bound) bound->Release();
    }
}

TEST_F(PictureTest, NoTextureDoesNothing) {
    const unsigned presents = d3d9_testing::PresentCount(device);
    d3d9_testing::ClearCallCounts();
    GFX_fn_vPresentFullScreenPicture(nullptr, 0, 1, 0, 1, 1);
    // A null record has to be turned away before the clear and the present, so the frame already
    // shown is not replaced by an empty one.
    EXPECT_EQ(d3d9_testing::PresentCount(device), presents);
    EXPECT_EQ(d3d9_testing::CallCount("Clear"), 0u);
}

}  // namespace
