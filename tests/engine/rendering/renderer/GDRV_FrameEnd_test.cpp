// The end of a view's frame: the scene counter across nested drawing, the
// outline overlays and their counters, the noise overlay's threshold, the
// sun-shaft level that decides the alpha re-pass, the camera motion blur's
// history, and the small measures (depth of a distance, the element index
// of a level of detail, the full-screen quad).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/renderer/detail/GDRV_FrameEnd.h"
#include "engine/rendering/renderer/detail/GDRV_PostProcess.h"
#include "engine/rendering/renderer/GDRV_Renderer.h"
#include "engine/rendering/renderer/detail/GDRV_ScenePass.h"
#include "engine/rendering/renderer/detail/GDRV_ViewDraw.h"
#include "engine/rendering/shaders/SHD.h"
#include "engine/foundation/memory/MEM.h"
#include "tests/engine/rendering/driver/DriverKit.h"

namespace {

// Renders whole view frames on a recording Direct3D 9 device and checks what they leave behind:
// the recorded draws, the device's states and call counts, and the renderer's counters and
// matrices. The fixture builds the device, shader manager, renderer, a plain default material and
// an 800 x 600 view, which is also the current one. A test then alters the view, the context or a
// global, clears the draw records, renders and reads back. Several switches are process-wide, so
// TearDown resets them; the measures at the end that need no device run as plain tests.
class FrameEndTest : public driverkit::DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        std::filesystem::create_directories(folder / "Documents" / "Morvane" / "Valdren" / "Shaders");
        setenv("KOLM_DOCUMENTS", (folder / "Documents").string().c_str(), 1);
        ASSERT_TRUE(create());
        SHD_g_pstShaderManager = SHD_fn_pstCreateShaderManager();
        context = GDRV_fn_pstCreateRenderer();
        ASSERT_TRUE(context);
        // The overlays draw the default visual with the plain material.
        savedDefault = MAT_g_pstDefaultMaterial;
        material = MAT_fn_pCreateMaterial(1);
        // The fixture's own reference, which the release in TearDown gives back.
        material->m_uwRefCount = 1;
        MAT_g_pstDefaultMaterial = material;
        view = GFX_fn_pCreateViewWithArea(800, 600, 0, 0);
        GFX_fn_vSetCurrentView(view, view->m_pstCamera);
        // This global outlives a test; starting from 0 makes the first frame with motion blur
        // store its matrix afresh.
        GDRV_g_bPreviousViewProjectionSet = 0;
    }
    void TearDown() override {
        // The frame passes made the post-processing targets.
        GDRV_fn_vReleasePostRenderTargets();
        GFX_fn_vDestroyView(view);
        // The default goes back before the release below, so the global never points at a material
        // that has been given up.
        MAT_g_pstDefaultMaterial = savedDefault;
        MAT_fn_vReleaseMaterial(material);
        GDRV_fn_vDestroyRenderer();
        SHD_fn_vDestroyShaderManager(SHD_g_pstShaderManager);
        // Destroying the manager leaves its own block to be freed here; the global is cleared
        // straight after so that it does not dangle.
        MEM_fn_vFree(SHD_g_pstShaderManager);
        SHD_g_pstShaderManager = nullptr;
        // Tests raise these globals and do not lower them again, so without the resets a later
        // test would start in HDR, main-view or paused drawing.
        GDRV_g_bHdrActive = 0;
        GDRV_g_bMainView = 0;
        GDRV_g_bPausedDraw = 0;
        GDRV_g_bPreviousViewProjectionSet = 0;
        unsetenv("KOLM_DOCUMENTS");
        DriverTest::TearDown();
    }
    static IDirect3DDevice9* device() { return GDRV_fn_pGetDevice(); }
    // Draws of the two-triangle strips of declaration 72 (the overlays).
    static std::vector<d3d9_testing::DrawRecord> overlays() {
        // The records pile up until ClearDraws, so a test clears them before the frame it wants to
        // measure. A stride of 56 is 24 bytes followed by two sets of four floats (24 + 16 + 16),
        // which keeps out the 40-byte vertices of the plain screen quad.
        std::vector<d3d9_testing::DrawRecord> out;
        for (const d3d9_testing::DrawRecord& d : d3d9_testing::Draws(device()))
            if (d.kind == d3d9_testing::DrawKind::PrimitiveUP && d.stride == 56) out.push_back(d);
        return out;
    }

    GDRV_st_RendererContext* context = nullptr;
    GFX_st_View* view = nullptr;
    MAT_st_Material* material = nullptr;
    MAT_st_Material* savedDefault = nullptr;
};

TEST_F(FrameEndTest, NestedDrawingIssuesOneBeginSceneAndOneEndScene) {
    // The call counts run on from test to test, so only the differences from this copy mean
    // anything.
    const GDRV_st_FrameCallCounts before = GDRV_g_stFrameCallCounts;
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    // The frame's scene, a render-to-texture view and the main view inside
    // it (each render leaves its scene to its caller), then the frame end.
    GDRV_fn_vBeginScene(driver);
    // Each render needs one EndScene from its caller: the driver's depth goes 1, 2, 1, 2, 1 up to
    // the frame end. A missing one would leave the depth above 0 at the end of the test.
    GDRV_fn_vRenderView(0x0B, 0);
    GDRV_fn_vEndScene(driver);
    GDRV_fn_vRenderView(0x0B, 0);
    GDRV_fn_vEndScene(driver);
    GDRV_fn_vRenderFrame(view, view);
    EXPECT_EQ(d3d9_testing::SceneDepth(device()), 1) << "the frame end closes only what it opened";
    GDRV_fn_vEndScene(driver);
    EXPECT_EQ(d3d9_testing::SceneDepth(device()), 0);
    // The driver's EndScene is called three times here, but only the call that takes the depth
    // from 1 to 0 may reach the device.
    EXPECT_EQ(GDRV_g_stFrameCallCounts.m_ulBeginScene - before.m_ulBeginScene, 1u);
    EXPECT_EQ(GDRV_g_stFrameCallCounts.m_ulEndScene - before.m_ulEndScene, 1u);
    EXPECT_EQ(driver->m_lSceneDepth, 0);
}

TEST_F(FrameEndTest, OutlineCountersClearWhenTheListHoldsEntriesAndNarrowViewsDrawNoOverlay) {
    struct Case {
        const char* what;
        uint16_t width;
        uint32_t entries;
        size_t overlays;
        uint32_t countersAfter;
    };
    // The counters start at 5, 0, 5, so a full-width view draws for classes 0 and 2 and skips
    // class 1. The width gates only the drawing: at 400 nothing is drawn, yet the counters still
    // fall to 0. An empty list gates both, so the counters keep their 5.
    const Case cases[] = {
        {"full-width view", 800, 1, 2, 0},
        {"narrower than the back buffer", 400, 1, 0, 0},
        {"empty outline list", 800, 0, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GFX_fn_vSetViewArea(view, 0, 0, c.width, 600);
        BAS_fn_vSetCount(&context->m_stOutlineList, c.entries);
        // Setting the count does not fill in the entry, so it is zeroed before the frame reads it.
        // With a count of 0 there is no entry to write to.
        if (c.entries) std::memset(BAS_fn_pGetData(&context->m_stOutlineList), 0, sizeof(GDRV_st_RenderQueueEntry));
        context->m_aulOutlineCount[0] = 5;
        context->m_aulOutlineCount[1] = 0;
        context->m_aulOutlineCount[2] = 5;
        d3d9_testing::ClearDraws(device());
        GDRV_fn_vRenderFrame(view, view);
        const std::vector<d3d9_testing::DrawRecord> drawn = overlays();
        EXPECT_EQ(drawn.size(), c.overlays) << "one overlay per class with outlines";
        for (const d3d9_testing::DrawRecord& d : drawn) {
            // The stencil must equal 1 for a pixel to pass, so a quad over the whole view colours
            // only the marked pixels.
            EXPECT_EQ(d.RenderState(D3DRS_STENCILENABLE), 1u);
            EXPECT_EQ(d.RenderState(D3DRS_STENCILFUNC), static_cast<DWORD>(D3DCMP_EQUAL));
            EXPECT_EQ(d.RenderState(D3DRS_STENCILREF), 1u);
            EXPECT_EQ(d.primitiveCount, 2u);
        }
        EXPECT_EQ(context->m_aulOutlineCount[0], c.countersAfter);
        EXPECT_EQ(context->m_aulOutlineCount[2], c.countersAfter);
        // Starts at a value that is neither on nor off, so a read that writes nothing cannot pass
        // as 0.
        DWORD stencil = 7;
        device()->GetRenderState(D3DRS_STENCILENABLE, &stencil);
        EXPECT_EQ(stencil, 0u) << "the stencil switch is back";
    }
    BAS_fn_vSetCount(&context->m_stOutlineList, 0);
}

TEST_F(FrameEndTest, TheNoiseOverlayNeedsAnIntensityAboveFivePercent) {
    // The comparison is strict: exactly 0.05 draws nothing, and 0.0501 draws one quad.
    for (const auto& [intensity, drawn] : {std::pair{0.05f, size_t{0}}, std::pair{0.0501f, size_t{1}}}) {
        SCOPED_TRACE(intensity);
        view->m_fNoiseIntensity = intensity;
        d3d9_testing::ClearDraws(device());
        GDRV_fn_vRenderFrame(view, view);
        const std::vector<d3d9_testing::DrawRecord> quads = overlays();
        ASSERT_EQ(quads.size(), drawn);
        for (const d3d9_testing::DrawRecord& d : quads) {
            EXPECT_EQ(d.primitiveType, D3DPT_TRIANGLESTRIP);
            // These two factors add source times target to itself, giving twice the product: a
            // grain of 0.5 leaves the picture as it was, and 0.75 over 0.4 gives 0.6.
            EXPECT_EQ(d.RenderState(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_DESTCOLOR));
            EXPECT_EQ(d.RenderState(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_SRCCOLOR));
            EXPECT_EQ(d.RenderState(D3DRS_ZWRITEENABLE), 0u);
            // The first coordinate set carries the intensity to the shader.
            float tex0[4];
            // The first set lies 24 bytes into the vertex and holds four floats, which puts the
            // second at 24 + 16 = 40. The vertices are raw bytes, so the floats are copied out
            // rather than read in place.
            std::memcpy(tex0, d.vertices.data() + 24, sizeof tex0);
            EXPECT_FLOAT_EQ(tex0[0], intensity);
            // The first corner's grain offsets: a shift of 0 to 1 plus a
            // jitter of 0 to 0.1.
            float tex1[4];
            std::memcpy(tex1, d.vertices.data() + 40, sizeof tex1);
            for (float offset : tex1) {
                EXPECT_GE(offset, 0.0f);
                EXPECT_LE(offset, 1.1f);
            }
        }
        DWORD blend = 1;
        device()->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
        EXPECT_EQ(blend, 0u) << "the overlay's states are restored";
    }
}

TEST_F(FrameEndTest, TheSunShaftLevelDecidesTheAlphaRepassOfTheHdrMainView) {
    // A sun straight above the camera (its light travels down -z): the
    // level is the post block's intensity itself.
    LIG_st_Light* sun = LIG_fn_pstCreateLight();
    MATH_st_Matrix placement = MATH_g_stIdentityMatrix;
    placement.Y = {0.0f, 0.0f, -1.0f};
    // Z turns along with Y, so the three rows stay at right angles and the matrix remains a pure
    // rotation.
    placement.Z = {0.0f, 1.0f, 0.0f};
    placement.T = {0.0f, 0.0f, 0.0f};
    sun->m_pstMatrix = &placement;
    view->m_pstCamera->m_stMatrix.T = {0.0f, 0.0f, 0.0f};
    GDRV_g_bHdrActive = 1;
    GDRV_g_bMainView = 1;
    auto repasses = [] {
        size_t n = 0;
        for (const d3d9_testing::DrawRecord& d : d3d9_testing::Draws(device()))
            if (d.kind == d3d9_testing::DrawKind::PrimitiveUP && d.RenderState(D3DRS_COLORWRITEENABLE) == 8) ++n;
        return n;
    };
    struct Case {
        float intensity;
        bool lost;
        size_t repasses;
    };
    // The cut lies between the first two: 0.0001 draws no re-pass and 0.0002 draws one. The third
    // level is well above it, so its 0 comes from the lost device alone. That case has to stay
    // last, since the loop never restores the device.
    for (const Case& c : {Case{0.0001f, false, 0}, Case{0.0002f, false, 1}, Case{0.5f, true, 0}}) {
        SCOPED_TRACE(c.intensity);
        // The environment's values reach the post block when the sun is set up.
        context->m_pstEnvironment->afCurrentF[GFX_k_SunShaftIntensity] = c.intensity;
        context->m_pstEnvironment->afCurrentF[GFX_k_SunShaftDistance] = 100.0f;
        context->m_pstSunLight = sun;
        if (c.lost) d3d9_testing::LoseDevice(device());
        d3d9_testing::ClearDraws(device());
        // Raised again for each case, so the 0 checked below proves that this render consumed it,
        // even on the lost device.
        context->m_ucDrawRequest = 1;
        GDRV_fn_vRenderView(0x0B, 0);
        // Closes the scene that the render left open, so that the next case starts from depth 0
        // again.
        GDRV_fn_vEndScene(GDRV_g_pstDriver);
        EXPECT_FLOAT_EQ(context->m_fSunShaftLevel, c.intensity);
        EXPECT_FLOAT_EQ(view->m_pstPostProcess->m_afSunShaft[GFX_k_SunShaftDistance], 100.0f);
        EXPECT_EQ(repasses(), c.repasses);
        EXPECT_EQ(context->m_ucDrawRequest, 0) << "the rest of the view runs";
    }
    LIG_fn_vDestroyLight(sun);
}

TEST_F(FrameEndTest, TheSunShaftLevelRampsWithTheSunsHeight) {
    LIG_st_Light* sun = LIG_fn_pstCreateLight();
    MATH_st_Matrix placement = MATH_g_stIdentityMatrix;
    // The light holds a pointer to this local matrix, so a direction written in the loop reaches
    // it without setting it again. The matrix must therefore outlive the light's use.
    sun->m_pstMatrix = &placement;
    view->m_pstCamera->m_stMatrix.T = {0.0f, 0.0f, 0.0f};
    context->m_pstEnvironment->afCurrentF[GFX_k_SunShaftIntensity] = 0.6f;
    context->m_pstEnvironment->afCurrentF[GFX_k_SunShaftDistance] = 10.0f;
    // The sun point lies ahead of the camera (it looks along y) at a height.
    struct Case {
        float height;   // z of the sun direction from the camera, normalised
        float level;
    };
    // The ramp rises from 0 at the horizon to full at a height of 0.3: 0.15 gives 0.15 / 0.3 = 0.5
    // of the intensity 0.6, or 0.3. A height of 0.5 would give 1.67 and is held at 1, so the level
    // is 0.6; below the horizon it is 0.
    for (const Case& c : {Case{-0.1f, 0.0f}, Case{0.15f, 0.15f * 3.3333333f * 0.6f}, Case{0.5f, 0.6f}}) {
        SCOPED_TRACE(c.height);
        // Keeps the direction at unit length: for a height of 0.5 the part ahead is the root of
        // 0.75, about 0.866.
        const float ahead = std::sqrt(1.0f - c.height * c.height);
        // The light travels from the sun towards the camera.
        placement.Y = {0.0f, -ahead, -c.height};
        GDRV_fn_vSetupSunShafts(context, sun);
        EXPECT_NEAR(context->m_fSunShaftLevel, c.level, 1e-5f);
        // This holds for the sun below the horizon too: a level of 0 does not stop the projection.
        EXPECT_NE(context->m_stSunScreenPos[0], 10000.0f) << "the sun is projected";
    }
    LIG_fn_vDestroyLight(sun);
}

TEST_F(FrameEndTest, TheCameraMotionBlurKeepsThePreviousViewProjectionWhilePaused) {
    GFX_st_PostProcessBlock* block = view->m_pstPostProcess;
    block->m_stCurrent.m_ulEnabledGroups |= 0x10;   // motion blur
    block->m_stCurrent.m_fGroup4BlurSize = 0.5f;
    // Run before each frame, so that the context's matrix matches the camera the frame is drawn
    // with.
    GDRV_fn_vSetupViewProjection(context, nullptr);
    GDRV_fn_vRenderFrame(view, view);
    ASSERT_EQ(GDRV_g_bPreviousViewProjectionSet, 1) << "taken from the current one at its first use";
    // A copy, not a reference: the context's matrix changes once the camera moves, and the paused
    // case still needs the old one.
    const MATH_st_Matrix first = context->m_stViewProjectionMatrix;
    EXPECT_EQ(std::memcmp(&GDRV_g_stPreviousViewProjection, &first, sizeof first), 0);
    // The camera moves: a paused world keeps the history, a running one takes
    // the new matrix.
    view->m_pstCamera->m_stMatrix.T.x += 5.0f;
    // Paused has to come first. The camera moves only once, so after a running frame the history
    // would already hold the new matrix and the paused case could not show that the old one is
    // kept.
    for (const uint8_t paused : {1, 0}) {
        SCOPED_TRACE(paused);
        GDRV_g_bPausedDraw = paused;
        GDRV_fn_vSetupViewProjection(context, nullptr);
        GDRV_fn_vRenderFrame(view, view);
        const MATH_st_Matrix& expected = paused ? first : context->m_stViewProjectionMatrix;
        EXPECT_EQ(std::memcmp(&GDRV_g_stPreviousViewProjection, &expected, sizeof expected), 0);
    }
    // Guards the loop above: had the move left the matrix unchanged, both cases would pass
    // whichever matrix was kept.
    EXPECT_NE(std::memcmp(&first, &context->m_stViewProjectionMatrix, sizeof first), 0);
}

TEST_F(FrameEndTest, TheFreezeFlagDropsTheMotionHistoryInsteadOfDrawingIt) {
    GFX_st_PostProcessBlock* block = view->m_pstPostProcess;
    block->m_stCurrent.m_ulEnabledGroups |= 0x10;
    block->m_stCurrent.m_fGroup4BlurSize = 0.0f;
    block->m_ucFreezeMotion = 1;
    // Both lists are filled in step, one twin for each entry. The entries have m_ucKeep set, and
    // the frame must drop them all the same.
    for (uint32_t i = 0; i < 2; ++i) {
        GDRV_st_RenderListEntry* e = BAS_fn_pAppend(&context->m_stRenderList);
        std::memset(static_cast<void*>(e), 0, sizeof *e);
        e->m_ucKeep = 1;
        GDRV_st_RenderListTwin* t = BAS_fn_pAppend(&context->m_stRenderTwins);
        std::memset(static_cast<void*>(t), 0, sizeof *t);
    }
    GDRV_fn_vRenderFrame(view, view);
    EXPECT_EQ(context->m_stRenderList.m_ulCount, 0u);
    EXPECT_EQ(context->m_stRenderTwins.m_ulCount, 0u);
    // SetUp cleared this flag, so 0 means that the frame stored no matrix.
    EXPECT_EQ(GDRV_g_bPreviousViewProjectionSet, 0) << "no camera motion blur either";
}

TEST_F(FrameEndTest, AScaledViewHasItsWholeTargetClearedBeforeItsOwnRectangle) {
    // A Direct3D clear reaches no further than the viewport. At factor 1 one clear covers
    // everything; at 0.5 the whole target takes a clear of its own before the view's smaller
    // rectangle, which must be the viewport again afterwards.
    for (const auto& [factor, clears] : {std::pair{1.0f, 1u}, std::pair{0.5f, 2u}}) {
        SCOPED_TRACE(factor);
        view->m_fSizeFactorY = factor;
        GFX_fn_vSetCurrentView(view, view->m_pstCamera);
        // Reset after the view is made current, so that only the clears of the call below are
        // counted.
        d3d9_testing::ClearCallCounts();
        EXPECT_EQ(GDRV_fn_ucBeginViewTarget(context, 0, 0x3), 0xFF);
        EXPECT_EQ(d3d9_testing::CallCount("IDirect3DDevice9::Clear"), clears);
        D3DVIEWPORT9 viewport{};
        device()->GetViewport(&viewport);
        EXPECT_EQ(viewport.Width, context->m_stViewRect.m_uwWidth) << "the view's own rectangle again";
        EXPECT_EQ(viewport.Height, context->m_stViewRect.m_uwHeight);
    }
}

TEST(FrameEndMeasures, DepthOfDistanceMapsTheClipRangeOntoZeroToOne) {
    GFX_st_Camera camera{};
    camera.m_fNear = 1.0f;
    camera.m_fFar = 101.0f;
    // The far distance comes from the accessor rather than from the field, so the expected values
    // follow whatever it returns.
    const float n = 1.0f, f = GFX_fn_fCameraFar(&camera);
    struct Case {
        float distance;
        float depth;
    };
    // The curve is n f / (n - f) / d + f / (f - n). With n = 1 and f = 101, a distance of 10 gives
    // -0.101 + 1.01 = 0.909. Outside the range the result is clamped: 0.5 would give -1.01 and
    // 1000 about 1.009, while 0 must yield 0 rather than a division by zero.
    const Case cases[] = {
        {n, 0.0f}, {f, 1.0f}, {0.0f, 0.0f}, {0.5f, 0.0f}, {1000.0f, 1.0f},
        {10.0f, n * f / (n - f) / 10.0f + f / (f - n)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        EXPECT_NEAR(GDRV_fn_fDepthOfDistance(&camera, c.distance), c.depth, 1e-6f);
    }
}

TEST(FrameEndMeasures, TheLodElementIndexSkipsWholeRowsOfTheModel) {
    GRO_st_Model* model = GRO_fn_pstCreateModel(3, 2);
    GFX_st_Visual visual{};
    visual.m_pstModel = model;
    struct Case {
        uint8_t lod, element, index;
    };
    // The model has rows of 3 elements for 2 levels, so level 1, element 1 is 1 * 3 + 1 = 4. A
    // level past the last row falls back to row 0: level 2, element 1 gives 1, where clamping
    // would give 4. Nor does it wrap, as level 9 would then land in row 1 and give 3.
    for (const Case& c : {Case{0, 2, 2}, Case{1, 1, 4}, Case{2, 1, 1}, Case{9, 0, 0}}) {
        visual.m_ucLod = c.lod;
        EXPECT_EQ(GDRV_fn_ucLodElementIndex(&visual, c.element), c.index) << int(c.lod);
    }
    GRO_fn_vReleaseModel(model);
}

TEST_F(FrameEndTest, TheScreenQuadCoversTheRectangleWithOneStripOfPreTransformedVertices) {
    d3d9_testing::ClearDraws(device());
    // Left, top, right and bottom as fractions of the back buffer: 0.25 of 800 is 200 and 0.5 of
    // 600 is 300, which the half-pixel shift turns into 199.5 and 299.5. In Direct3D 9 pixel
    // centres lie on whole coordinates, so the shift lines texels up with pixels.
    const GDRV_st_ScreenRect screen{0.25f, 0.5f, 0.75f, 1.0f};
    const GDRV_st_ScreenRect texture{0.0f, 0.0f, 0.5f, 0.5f};
    // The quad is drawn outside a frame here, so the test has to open and close the scene itself.
    GDRV_fn_vBeginScene(GDRV_g_pstDriver);
    GDRV_fn_vDrawScreenQuad(&screen, &texture);
    GDRV_fn_vEndScene(GDRV_g_pstDriver);
    const std::vector<d3d9_testing::DrawRecord> draws = d3d9_testing::Draws(device());
    ASSERT_EQ(draws.size(), 1u);
    const d3d9_testing::DrawRecord& d = draws[0];
    EXPECT_EQ(d.primitiveType, D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(d.primitiveCount, 2u);
    EXPECT_EQ(d.fvf, static_cast<DWORD>(D3DFVF_XYZRHW | D3DFVF_TEX3));
    // Vertices with XYZRHW are already in screen space and skip vertex processing, so no vertex
    // shader may be bound.
    EXPECT_EQ(d.vertexShader, nullptr);
    // Four floats of position and three sets of two: 16 + 3 * 8 = 40 bytes, with no colour.
    ASSERT_EQ(d.stride, 40u);
    ASSERT_EQ(d.vertices.size(), 4u * 40u) << d.refusal;
    // The back buffer is 800 x 600; corners in strip order, half a pixel up
    // and left, each with the texture rectangle's matching corner.
    const float expected[4][6] = {{199.5f, 299.5f, 0.5f, 1.0f, 0.0f, 0.0f},
                                  {599.5f, 299.5f, 0.5f, 1.0f, 0.5f, 0.0f},
                                  {199.5f, 599.5f, 0.5f, 1.0f, 0.0f, 0.5f},
                                  {599.5f, 599.5f, 0.5f, 1.0f, 0.5f, 0.5f}};
    for (uint32_t corner = 0; corner < 4; ++corner) {
        // Covers the position and the first coordinate set, 24 of the 40 bytes; the other two sets
        // are not compared.
        float v[6];
        std::memcpy(v, d.vertices.data() + corner * 40, sizeof v);
        for (uint32_t k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(v[k], expected[corner][k]) << corner << " " << k;
    }
}

}  // namespace
