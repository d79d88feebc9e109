// The rendering layer's view draws on the in-memory device with the
// renderer context: rendering a view inside the scene bracket, one pass on
// the current view, the overlay slots drawn as the cells of an atlas, the
// renderer's own environment, the fog constants and the plain getters.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/renderer/GDRV_Renderer.h"
#include "engine/rendering/graphics/detail/GFX_DeviceState.h"
#include "engine/rendering/graphics/detail/GFX_RendererAccess.h"
#include "engine/rendering/graphics/detail/GFX_View.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/fonts/GDRV_Font.h"
#include "engine/foundation/base/ByteStream.h"
#include "tests/engine/rendering/graphics/drawsetup/DrawSetupKit.h"

namespace {

using drawsetupkit::Vec4;

// Draws views through the renderer context and checks the outcome on the device itself: scene
// depth, presents, viewport, recorded draws and pixel constants. The fixture's view covers only
// part of the target, so a viewport taken from the view can be told from one left at full size.
// View renders leave the scene open, so a test has to call GFX_fn_vEndScene before it expects
// depth 0. Several switches are globals shared by all tests, and a test that changes them must put
// them back.
class SceneDraw : public drawsetupkit::DrawSetupTest {
protected:
    void SetUp() override {
        DrawSetupTest::SetUp();
        start();
        // The switch is a global that tests here turn on, so it is cleared both before and after
        // each test.
        GDRV_g_bNoShadowPass = 0;
        // Pixels (200, 300) to (600, 600) of the 800 x 600 back buffer.
        view = GFX_fn_pCreateViewWithArea(800, 600, 0, 0);
        // The rectangle is given in fractions of the area: 0.25 * 800 = 200 and 0.5 * 600 = 300
        // for the corner, 0.5 * 800 = 400 and 0.5 * 600 = 300 for the size.
        GFX_fn_vSetViewRect(view, 0.25f, 0.5f, 0.5f, 0.5f);
    }
    void TearDown() override {
        GDRV_g_bNoShadowPass = 0;
        // The view goes before the materials that its overlay slots may name, and both go before
        // the base fixture is torn down.
        if (view) GFX_fn_vDestroyView(view);
        for (MAT_st_Material* m : materials) MAT_fn_vReleaseMaterial(m);
        releaseClassicSets();
        DrawSetupTest::TearDown();
    }
    MAT_st_Material* material() {
        MAT_st_Material* m = MAT_fn_pCreateMaterial(1);
        // The count is set to 1 by hand, and the single release in TearDown drops that reference.
        m->m_uwRefCount = 1;
        materials.push_back(m);
        return m;
    }
    // Read back from the device rather than from the driver's record, so it shows what drawing
    // would really use.
    static D3DVIEWPORT9 viewport() {
        D3DVIEWPORT9 v{};
        dev()->GetViewport(&v);
        return v;
    }
    static void expectViewport(DWORD x, DWORD y, DWORD w, DWORD h) {
        const D3DVIEWPORT9 v = viewport();
        EXPECT_EQ(v.X, x);
        EXPECT_EQ(v.Y, y);
        EXPECT_EQ(v.Width, w);
        EXPECT_EQ(v.Height, h);
    }

    GFX_st_View* view = nullptr;
    std::vector<MAT_st_Material*> materials;
};

TEST_F(SceneDraw, AViewRendersInsideTheSceneBracketAndPresents) {
    GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    // A small viewport is set first, so the 200, 300, 400, 300 expected later can come only from
    // the view render.
    GDRV_fn_vSetViewport(GDRV_g_pstDriver, 0, 0, 16, 16);
    GFX_fn_vRenderViewOnly(view, 0x17F);
    EXPECT_EQ(d3d9_testing::SceneDepth(dev()), 1) << "the scene stays open for the caller";
    EXPECT_EQ(context->m_pstCurrentView, view);
    EXPECT_EQ(context->m_pstCurrentCamera, view->m_pstCamera);
    EXPECT_EQ(context->m_ulViewRenderFlags, 0x17Fu);
    EXPECT_FLOAT_EQ(context->m_fFarDistance, GFX_fn_fCameraFar(view->m_pstCamera));
    expectViewport(200, 300, 400, 300);
    GFX_fn_vEndScene();

    // The no-shadow switch drops the shadow flag only.
    GDRV_g_bNoShadowPass = 1;
    // The count is taken just before the call, because only the difference of one present matters.
    const unsigned presents = d3d9_testing::PresentCount(dev());
    GFX_fn_vRenderViewAndPresent(view, 0x17F);
    // The shadow flag is 0x10: 0x17F without it is 0x16F, and every other bit stays.
    EXPECT_EQ(context->m_ulViewRenderFlags, 0x16Fu);
    EXPECT_EQ(d3d9_testing::SceneDepth(dev()), 0);
    // The driver keeps its own scene depth next to the device's; the two have to agree, or a later
    // begin or end would go wrong.
    EXPECT_EQ(GDRV_g_pstDriver->m_lSceneDepth, 0);
    EXPECT_EQ(d3d9_testing::PresentCount(dev()), presents + 1);

    // The frame end opens and closes its own scene: the view render's stays
    // open for its caller.
    GFX_fn_vRenderViewOnly(view, 0);
    GFX_fn_vRenderFrame(view);
    EXPECT_EQ(d3d9_testing::SceneDepth(dev()), 1);
    GFX_fn_vEndScene();
    EXPECT_EQ(d3d9_testing::SceneDepth(dev()), 0);

    // No view: nothing is opened.
    GFX_fn_vRenderViewOnly(nullptr, 0x17F);
    EXPECT_EQ(GDRV_g_pstDriver->m_lSceneDepth, 0);
}

TEST_F(SceneDraw, APassRendersTheCurrentViewWithTheContextsFlags) {
    GDRV_fn_vRenderPass();   // no current view yet: nothing
    EXPECT_EQ(GDRV_g_pstDriver->m_lSceneDepth, 0);
    GDRV_fn_vSetViewport(GDRV_g_pstDriver, 0, 0, 16, 16);
    // The flags are put into the context by hand, as this call takes none; they must come through
    // the pass unchanged.
    GDRV_g_pstRenderer->m_ulViewRenderFlags = 0x8;
    GFX_fn_vRenderCurrentViewPass(view);
    EXPECT_EQ(GDRV_g_pstRenderer->m_pstCurrentView, view);
    EXPECT_EQ(GDRV_g_pstRenderer->m_ulViewRenderFlags, 0x8u);
    expectViewport(200, 300, 400, 300);
    EXPECT_EQ(GDRV_g_pstDriver->m_lSceneDepth, 1) << "the view render opened the scene";
    GFX_fn_vEndScene();
    // A null view does not replace the current one.
    GFX_fn_vRenderCurrentViewPass(nullptr);
    EXPECT_EQ(GDRV_g_pstRenderer->m_pstCurrentView, view);
}

TEST_F(SceneDraw, OverlaySlotsAboveTheThresholdCoverTheTargetWithTheirAtlasCell) {
    MAT_st_Material* a = material();
    MAT_st_Material* b = material();
    // Of the four slots only 1 and 9 have both a material and a strength above the threshold,
    // hence two draws. They come in slot order, which the firstU table below relies on.
    GFX_fn_vSetViewOverlaySlot(view, 1, a, 0.5f);
    GFX_fn_vSetViewOverlaySlot(view, 2, a, 0.001f);     // not above the threshold
    GFX_fn_vSetViewOverlaySlot(view, 3, nullptr, 1.0f); // no material
    GFX_fn_vSetViewOverlaySlot(view, 9, b, 0.2f);
    // The scene is opened on the device directly, since Direct3D 9 wants draw calls between
    // BeginScene and EndScene.
    dev()->BeginScene();
    d3d9_testing::ClearDraws(dev());
    GFX_fn_vDrawViewOverlays(view);
    dev()->EndScene();
    const auto draws = d3d9_testing::Draws(dev());
    ASSERT_EQ(draws.size(), 2u);
    // Slot 1 is the atlas's top-left cell, slot 9 its centre; both cover the
    // whole 800 x 600 target, not only the view's rectangle.
    const float firstU[2] = {0.0f, 1.0f / 3.0f};
    for (size_t i = 0; i < draws.size(); ++i) {
        const d3d9_testing::DrawRecord& d = draws[i];
        EXPECT_EQ(d.result, D3D_OK) << d.refusal;
        EXPECT_EQ(d.primitiveType, D3DPT_TRIANGLESTRIP);
        EXPECT_EQ(d.primitiveCount, 2u);
        ASSERT_EQ(d.vertices.size(), 4u * d.stride);
        float first[6], last[6];
        std::memcpy(first, d.vertices.data(), sizeof first);
        // Vertex 3 is the strip's last and lies diagonally opposite vertex 0, so these two give
        // the whole extent of the quad.
        std::memcpy(last, d.vertices.data() + 3 * d.stride, sizeof last);
        // Direct3D 9 puts pixel centres on whole coordinates, so the quad is moved by half a pixel
        // to line texels up with pixels: 0 becomes -0.5 and 800 becomes 799.5.
        EXPECT_EQ(first[0], -0.5f);
        EXPECT_EQ(first[1], -0.5f);
        EXPECT_EQ(last[0], 799.5f);
        EXPECT_EQ(last[1], 599.5f);
        EXPECT_FLOAT_EQ(first[4], firstU[i]);
        EXPECT_FLOAT_EQ(last[4], firstU[i] + 1.0f / 3.0f);
    }
}

TEST_F(SceneDraw, OverlaysOfNoViewOrOfMaterialsWithoutLayersDrawNothing) {
    MAT_st_Material* empty = MAT_fn_pCreateMaterial(0);
    empty->m_uwRefCount = 1;
    materials.push_back(empty);
    // The strength of 1.0 is well above the threshold, so the missing layers alone keep this slot
    // from drawing.
    GFX_fn_vSetViewOverlaySlot(view, 1, empty, 1.0f);
    dev()->BeginScene();
    d3d9_testing::ClearDraws(dev());
    GFX_fn_vDrawViewOverlays(view);
    GFX_fn_vDrawViewOverlays(nullptr);
    dev()->EndScene();
    EXPECT_TRUE(d3d9_testing::Draws(dev()).empty());
}

TEST_F(SceneDraw, TheRenderersOwnEnvironmentIsSelectedAndWhitened) {
    GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    // Creation values: white, lifted to (100, 100, 100, 0) while HDR is on.
    EXPECT_EQ(GDRV_g_stEnvironment.stAmbient.m_aafColors[5][0], GDRV_g_bUseHDR ? 100.0f : 1.0f) << "creation values";
    EXPECT_EQ(GDRV_g_stEnvironment.stAmbient.m_aafColors[5][3], GDRV_g_bUseHDR ? 0.0f : 1.0f) << "creation values";
    EXPECT_FLOAT_EQ(GDRV_g_stEnvironment.fFogDensity, 0.3f);
    GDRV_st_Environment world{};
    GDRV_st_LightingZone zone{};
    // A foreign environment and a zone are bound first, so that the reset has something to undo.
    GFX_fn_vSetRendererEnvironment(&world);
    GDRV_fn_vSetZoneBlend(&zone, 0.5f);
    // 0.25 is neither of the creation values, so it shows which floats a later call overwrites.
    for (auto& colour : GDRV_g_stEnvironment.stAmbient.m_aafColors)
        for (float& c : colour) c = 0.25f;
    GFX_fn_vResetRendererEnvironment();
    EXPECT_EQ(context->m_pstEnvironment, &GDRV_g_stEnvironment);
    EXPECT_EQ(context->m_pstCurrentZone, nullptr);
    EXPECT_EQ(GDRV_g_stEnvironment.stAmbient.m_aafColors[0][0], 0.25f) << "the values stand: no day keys";

    GFX_fn_vSetRendererEnvironment(&world);
    GDRV_fn_vSetZoneBlend(&zone, 0.5f);
    // Set away from 1.0, so that the check for full intensity below means something.
    GDRV_g_stEnvironment.fCurrentD = 0.25f;
    GFX_fn_vResetRendererEnvironmentWhite();
    EXPECT_EQ(context->m_pstEnvironment, &GDRV_g_stEnvironment);
    EXPECT_EQ(context->m_pstCurrentZone, nullptr);
    // Eight floats are the first two colours: i = 5 is colour 1, component 1.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(GDRV_g_stEnvironment.stAmbient.m_aafColors[i / 4][i % 4], 1.0f) << i;
    EXPECT_EQ(GDRV_g_stEnvironment.stAmbient.m_aafColors[2][0], 0.25f) << "only the first eight floats";
    EXPECT_EQ(GDRV_g_stEnvironment.fCurrentD, 1.0f) << "full intensity";

    // A world's start or release resets the bindings and selects it too.
    GFX_fn_vSetRendererEnvironment(&world);
    GFX_fn_vResetDeviceBindings();
    EXPECT_EQ(context->m_pstEnvironment, &GDRV_g_stEnvironment);
}

TEST_F(SceneDraw, FogConstants) {
    // With a start of 4 the fog range is 1004 - 4 = 1000, and with a start raised to 10 it is 994.
    GDRV_g_pstRenderer->m_fFarDistance = 1004.0f;
    GDRV_g_stRenderGlobals.m_fInflate = -0.5f;
    GDRV_g_stRenderGlobals.m_fInflateFactor = 2.0f;   // w = 1.0
    const Vec4 poison{9.0f, 9.0f, 9.0f, 9.0f};
    // Flag 0x8 turns the fog on and the low bits choose the kind. In c30 come the start and 1 /
    // range, which kind 1 multiplies by the density: 0.5 / 1000. In c31 come the colour and, last,
    // the density 0.5 for kind 1 or its square 0.25 for kind 2. The colour 0xFFFF8000 gives 1, 128
    // / 255 and 0, doubled by the colour scale under HDR. With no range left, 1 / range stops at
    // 10000. A secondary render uses 0.0075 squared in place of the environment's density.
    struct Case {
        const char* what;
        uint32_t flags;        // the environment's fog flags; 0xFF: no environment
        float start;
        uint8_t materialFlags;
        uint32_t raise;
        bool hdr;
        bool applies;
        Vec4 c30, c31;         // c31 poison: not written
        bool lightCurrent = false;   // an additive light pass is drawing
        bool secondary = false;      // a secondary render (no shadow pass)
    } cases[] = {
        {"no environment", 0xFF, 0.0f, 0, 0, false, false, {0.0f, 0.0f, 1.0f, 0.0f}, poison},
        {"fog off", 0x1, 4.0f, 0, 0, false, false, {0.0f, 0.0f, 1.0f, 0.0f}, poison},
        {"kind 1: the density scales the range", 0x9, 4.0f, 0, 0, false, true,
         {4.0f, 0.5f / 1000.0f, 1.0f, 0.0f}, {1.0f, 0x80 / 255.0f, 0.0f, 0.5f}},
        {"kind 2: the density squared", 0xA, 4.0f, 0, 0, false, true,
         {4.0f, 1.0f / 1000.0f, 1.0f, 0.0f}, {1.0f, 0x80 / 255.0f, 0.0f, 0.25f}},
        {"the start raised to 10", 0xA, 4.0f, 0, 1, false, true,
         {10.0f, 1.0f / 994.0f, 1.0f, 0.0f}, {1.0f, 0x80 / 255.0f, 0.0f, 0.25f}},
        {"material bits 0 and 3: black", 0xA, 4.0f, 0x09, 0, false, true,
         {4.0f, 1.0f / 1000.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.25f}},
        {"material bit 0 alone keeps the colour", 0xA, 4.0f, 0x01, 0, false, true,
         {4.0f, 1.0f / 1000.0f, 1.0f, 0.0f}, {1.0f, 0x80 / 255.0f, 0.0f, 0.25f}},
        // A fog that starts at or past the far plane gives a steep fog, not an infinity.
        {"a start at the far plane", 0xA, 1004.0f, 0, 0, false, true,
         {1004.0f, 10000.0f, 1.0f, 0.0f}, {1.0f, 0x80 / 255.0f, 0.0f, 0.25f}},
        {"a start past the far plane", 0x9, 2500.0f, 0, 0, false, true,
         {2500.0f, 10000.0f * 0.5f, 1.0f, 0.0f}, {1.0f, 0x80 / 255.0f, 0.0f, 0.5f}},
        {"HDR scales the colour", 0xA, 4.0f, 0, 0, true, true,
         {4.0f, 1.0f / 1000.0f, 1.0f, 0.0f}, {2.0f, 2.0f * 0x80 / 255.0f, 0.0f, 0.25f}},
        // A light pass adds light only: a fog colour there would brighten a
        // fogged object once more for every light.
        {"a light pass: black fog", 0x9, 4.0f, 0, 0, true, true,
         {4.0f, 0.5f / 1000.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.5f}, true},
        {"a light pass of a secondary render: black, k squared", 0xA, 4.0f, 0, 0, false, true,
         {4.0f, 1.0f / 1000.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0075f * 0.0075f}, true, true},
        {"a secondary render without a light", 0xA, 4.0f, 0, 0, false, true,
         {4.0f, 1.0f / 1000.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 1.0f, 0.0075f * 0.0075f}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GDRV_st_Environment environment{};
        GDRV_fn_vInitEnvironmentDefaults(&environment);
        environment.ucFogFlags = c.flags;
        environment.fFogStart = c.start;
        environment.fFogDensity = 0.5f;
        environment.fFogColourScale = 2.0f;
        environment.ulFogColour = 0xFFFF8000u;
        GDRV_g_bUseHDR = c.hdr ? 1 : 0;
        GDRV_g_bNoShadowPass = c.secondary ? 1 : 0;
        // The flag lives in the context and outlasts a case, so it is cleared as well as set.
        if (c.lightCurrent) GDRV_g_pstRenderer->m_ulFlags |= GDRV_C_RendererLightCurrent;
        else GDRV_g_pstRenderer->m_ulFlags &= ~GDRV_C_RendererLightCurrent;
        // Both registers are filled before each case, so a constant that is not written reads back
        // as 9 and not as the previous case's value.
        dev()->SetPixelShaderConstantF(GDRV_k_FogExtraRegister, poison.data(), 1);
        dev()->SetPixelShaderConstantF(GDRV_k_FogRegister, poison.data(), 1);
        // 0xFF is only the table's sign for a null environment; the filled record is then not
        // passed.
        EXPECT_EQ(GDRV_fn_vSetFogConstants(c.flags == 0xFF ? nullptr : &environment, c.materialFlags, c.raise),
                  c.applies);
        const Vec4 c30 = pixel(GDRV_k_FogExtraRegister), c31 = pixel(GDRV_k_FogRegister);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(c30[i], c.c30[i]) << "c30." << i;
            EXPECT_FLOAT_EQ(c31[i], c.c31[i]) << "c31." << i;
        }
    }
    // The fixture's own TearDown resets the no-shadow switch but neither the HDR switch nor the
    // light flag.
    GDRV_g_bUseHDR = 0;
    GDRV_g_bNoShadowPass = 0;
    GDRV_g_pstRenderer->m_ulFlags &= ~GDRV_C_RendererLightCurrent;
}

TEST_F(SceneDraw, AnEnvironmentKeepsTheFogItReads) {
    struct Case {
        uint8_t flags;
        uint32_t mode;   // what the record keeps: bit 2 only announces the version byte
    };
    // 0x09 has no version byte. 0x0E has bit 2 set, so a version byte follows and the kept flags
    // are 0x0E - 0x04 = 0x0A.
    for (const Case c : {Case{0x09, 0x09}, Case{0x0E, 0x0A}}) {
        ByteWriter w;
        w.u8(c.flags);
        // The version byte sits between the flags and the colour; written without bit 2, it would
        // shift every later value by one byte.
        if (c.flags & 0x4) w.u8(0);   // version 0
        w.u32(0xFF102030u);
        w.f32(0.5f);   // density
        w.f32(4.0f);   // start
        w.f32(2.0f);   // colour scale
        for (int i = 0; i < 3 + 18; ++i) w.f32(0.25f);
        const std::vector<uint8_t> bytes = w.take();
        ByteReader data(bytes.data(), bytes.size());
        GDRV_st_Environment e{};
        GDRV_fn_vInitEnvironmentDefaults(&e);
        // Preset to 0xFF, so the 0 expected below must have been written by the reader, even for
        // the record without a version byte.
        uint8_t version = 0xFF;
        GDRV_fn_vReadEnvironment(&e, &data, &version);
        ASSERT_TRUE(data.ok());
        EXPECT_EQ(version, 0);
        EXPECT_EQ(e.ucFogFlags, c.mode);
        EXPECT_EQ(e.ulFogColour, 0xFF102030u);
        EXPECT_EQ(e.fFogDensity, 0.5f);
        EXPECT_EQ(e.fFogStart, 4.0f);
        EXPECT_EQ(e.fFogColourScale, 2.0f);
        EXPECT_EQ(e.stAmbient.m_aafColors[5][2], 0.25f);
    }
}

TEST_F(SceneDraw, PlainGetters) {
    int target = 0;
    GFX_fn_vSetRendererWord(0x12345678u);
    GFX_fn_vSetRendererPointer(&target);
    EXPECT_EQ(GFX_fn_ulGetRendererWord(), 0x12345678u);
    EXPECT_EQ(GFX_fn_pGetRendererPointer(), &target);
    // The viewport is taken over even when no camera comes with it.
    GFX_fn_vSetRendererViewport(nullptr, 1, 2, 3, 4);
    ASSERT_NE(GFX_fn_pGetRendererViewport(), nullptr);
    EXPECT_EQ(GFX_fn_pGetRendererViewport()->m_uwHeight, 4);
    GFX_fn_vSetCurrentView(view, view->m_pstCamera);
    ASSERT_NE(GFX_fn_pGetRendererViewRect(), nullptr);
    EXPECT_EQ(GFX_fn_pGetRendererViewRect()->m_uwX, 200);
    EXPECT_EQ(GFX_fn_pGetRendererViewRect()->m_uwWidth, 400);
    // Without a context the getters answer 0 or null instead of reading through it.
    GDRV_fn_vDestroyRenderer();
    EXPECT_EQ(GFX_fn_ulGetRendererWord(), 0u);
    EXPECT_EQ(GFX_fn_pGetRendererPointer(), nullptr);
    EXPECT_EQ(GFX_fn_pGetRendererViewRect(), nullptr);
    EXPECT_EQ(GFX_fn_pGetRendererViewport(), nullptr);
}

}  // namespace
