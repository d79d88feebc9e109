// The post-processing chain, read back from the in-memory device: which
// passes run for which effect flags, the targets, shaders and constants of
// each, the final target, the composite, the bands of a scaled view; and
// the chain's small helpers (Gaussian taps, 3 x 3 offsets, curve baking,
// border clears, the screen quad).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/renderer/detail/GDRV_PostProcess.h"
#include "tests/engine/rendering/driver/DriverKit.h"

namespace {

using d3d9_testing::DrawRecord;

// Makes a renderer texture with one reference, owned by the caller, who gives it back through
// GDRV_fn_vReleaseRendererTexture. A failed creation is reported by EXPECT_TRUE but does not stop
// the test, so the returned texture may then have no Direct3D texture in it.
GDRV_st_RenderTexture* Target(uint16_t width, uint16_t height) {
    GDRV_st_RenderTexture* t = GDRV_fn_pstNewRendererTexture();
    t->m_stTexture.m_uwRefCount = 1;
    EXPECT_TRUE(GDRV_fn_bCreateRendererTexture(t, width, height, GDRV_k_FormatA8R8G8B8, 0, 0));
    return t;
}

// GetSurfaceLevel adds a reference, and this gives it back at once, so the result is borrowed:
// callers must not release it, and it is good only while the texture lives. The texture itself
// must not be null; a failed call gives a null surface.
IDirect3DSurface9* LevelZero(IDirect3DTexture9* texture) {
    IDirect3DSurface9* level = nullptr;
    texture->GetSurfaceLevel(0, &level);
    if (level) level->Release();  // compared only; the texture keeps it
    return level;
}

// Runs the chain against a recording device and tells its passes apart by shader. Each pixel
// shader slot that is filled gets a shader object of its own, so the pointer found in a recorded
// draw leads back to one slot number. The global post-process set and the renderer pointer are
// swapped for the fixture's own and put back in TearDown.
class PostChainTest : public driverkit::DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        ASSERT_TRUE(create(true));
        // The chain keeps its render targets in this global set, so an empty set means that a test
        // begins with no targets made. NoSceneChangesNothing depends on that when it expects
        // m_pstSceneA to be null.
        saved = GDRV_g_stPostProcess;
        GDRV_g_stPostProcess = GDRV_st_PostProcess{};
        // A distinct pixel shader in every slot the set fills, and the one
        // vertex shader in every vertex slot: each draw tells its pass.
        const DWORD vsTokens[] = {D3DVS_VERSION(2, 0), 0x0000FFFF};
        // The byte code is only a version token and the end token. The tests look at which shader
        // is bound and with what constants, so the shaders need no instructions.
        IDirect3DVertexShader9* vs = nullptr;
        device()->CreateVertexShader(vsTokens, &vs);
        vertex = GDRV_st_ShaderHandle{1, 0, vs, sizeof vsTokens, 0, {0, 0}};
        for (uint32_t n = 0; n < GDRV_C_PostShaderCount; ++n) {
            // The set stores the addresses of fixture members. It must be replaced again before
            // the fixture is destroyed, or the global would point at dead handles.
            GDRV_g_stPostProcess.m_apstVertexShaders[n] = &vertex;
            // These slots keep the null pointer from the reset above, and their entries in the
            // pixel array keep a null m_poShader, which ShaderOf has to skip.
            if ((n >= 59 && n <= 62) || n == 66 || n == 67 || n >= 72) continue;
            const DWORD tokens[] = {D3DPS_VERSION(3, 0), 0x0000FFFF};
            IDirect3DPixelShader9* ps = nullptr;
            device()->CreatePixelShader(tokens, &ps);
            pixel[n] = GDRV_st_ShaderHandle{1, 0, ps, sizeof tokens, 0, {0, 0}};
            GDRV_g_stPostProcess.m_apstPixelShaders[n] = &pixel[n];
        }
        savedRenderer = GDRV_g_pstRenderer;
        context.reset(new GDRV_st_RendererContext{});
        GDRV_g_pstRenderer = context.get();
        view = GFX_fn_pCreateViewWithArea(1280, 720, 0, 0);
        ASSERT_NE(view->m_pstPostProcess, nullptr);
        // Points into the view's own parameter block, so it is valid only until TearDown destroys
        // the view. Tests change the effects by writing through it before a Run.
        params = &view->m_pstPostProcess->m_stCurrent;
        scene = Target(1280, 720);
        std::memset(&input, 0, sizeof input);
        input.m_uwRight = 1280;
        input.m_uwBottom = 720;
        input.m_pstScene = scene;
        input.m_pstView = input.m_pstFrameView = view;
        // The target bound now is the one the chain has to end in. Tests recognise the last pass
        // of a frame by this pointer, and Fill binds it again after its clear.
        device()->GetRenderTarget(0, &backBuffer);
        backBuffer->Release();  // compared only
        // This has to come before the first Run, whose draws the tests then ask for constants. The
        // highest register they read is 30, the weight of the last of fifteen taps (16 + 14).
        d3d9_testing::RecordPixelConstants(device(), 36);
    }
    // Undoes SetUp in an order that matters. The chain's targets go first, while the global set
    // still holds their pointers; restoring the saved set earlier would lose them. The base class
    // comes last, because the releases before it work on objects of its device.
    void TearDown() override {
        GDRV_fn_vReleasePostRenderTargets();
        for (GDRV_st_ShaderHandle& h : pixel)
            if (h.m_poShader) h.m_poShader->Release();
        if (vertex.m_poShader) vertex.m_poShader->Release();
        GDRV_g_stPostProcess = saved;
        GDRV_fn_vReleaseRendererTexture(scene);
        GFX_fn_vDestroyView(view);
        GDRV_g_pstRenderer = savedRenderer;
        // Some tests switch this global on and leave it on, so it is cleared here for the tests
        // that follow.
        GDRV_g_bNoShadowPass = 0;
        DriverTest::TearDown();
    }
    static IDirect3DDevice9* device() { return GDRV_fn_pGetDevice(); }

    // Runs one frame of the chain inside a scene and returns that frame's draws alone, since the
    // record is cleared first. Targets made by one Run stay for the next, which is why several
    // tests call it once just to have a texture to Fill, and then again for the frame they check.
    std::vector<DrawRecord> Run() {
        d3d9_testing::ClearDraws(device());
        GDRV_fn_vBeginScene(GDRV_g_pstDriver);
        GDRV_fn_vPostProcessFrame(&input);
        GDRV_fn_vEndScene(GDRV_g_pstDriver);
        return d3d9_testing::Draws(device());
    }
    // The post shader number of a draw's pixel shader, -1 for another.
    int ShaderOf(const DrawRecord& d) const {
        // The null check keeps the unfilled slots out: without it a draw that has no pixel shader
        // would match slot 59, the first empty one.
        for (uint32_t n = 0; n < GDRV_C_PostShaderCount; ++n)
            if (pixel[n].m_poShader && pixel[n].m_poShader == d.pixelShader) return static_cast<int>(n);
        return -1;
    }
    // Keeps the order of drawing, so an index names a step of a pass that runs several times. For
    // shader 8 in the glare, index 0 is the horizontal streak and index 2 the chevron.
    std::vector<DrawRecord> With(const std::vector<DrawRecord>& draws, int shader) const {
        std::vector<DrawRecord> out;
        for (const DrawRecord& d : draws)
            if (ShaderOf(d) == shader) out.push_back(d);
        return out;
    }
    static IDirect3DSurface9* Level(const GDRV_st_RenderTexture* t) { return LevelZero(t->m_stTexture.m_pstTexture); }
    // Gives a texture a known colour, so that a later read shows whether a frame cleared it. The
    // back buffer must be bound again afterwards, because the chain writes its last pass into the
    // target that is bound when it starts.
    void Fill(IDirect3DTexture9* texture, D3DCOLOR colour) const {
        device()->SetRenderTarget(0, LevelZero(texture));
        device()->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0);
        device()->SetRenderTarget(0, backBuffer);
    }
    static D3DCOLOR Pixel(IDirect3DTexture9* texture, UINT x, UINT y) {
        return d3d9_testing::ReadPixel(LevelZero(texture), x, y);
    }

    GDRV_st_PostProcess saved{};
    // The index is the post shader number that ShaderOf returns. The handles own their shader
    // objects until TearDown releases them.
    GDRV_st_ShaderHandle pixel[GDRV_C_PostShaderCount]{};
    GDRV_st_ShaderHandle vertex{};
    GDRV_st_RendererContext* savedRenderer = nullptr;
    std::unique_ptr<GDRV_st_RendererContext> context;
    GFX_st_View* view = nullptr;
    GFX_st_PostProcessParams* params = nullptr;
    GDRV_st_RenderTexture* scene = nullptr;
    GDRV_st_PostFrameInput input{};
    IDirect3DSurface9* backBuffer = nullptr;
};

// In these cases the no-shadow switch moves the final shader up by 8 (13 to 21, 11 to 19). The
// main glare selects 11 instead of 13, while the alternative glare keeps 13 but still runs the
// bright pass and the god rays.
TEST_F(PostChainTest, TheFinalShaderFollowsTheGlareAndTheSecondaryRender) {
    context->m_fSunShaftLevel = 1.0f;  // god rays whenever the glare runs
    const struct {
        uint8_t noShadow, glare, glareAlt;
        int final;
        bool godRays;
    } cases[] = {{0, 0, 0, 13, false}, {1, 0, 0, 21, false}, {0, 1, 0, 11, true},
                 {1, 1, 0, 19, true},  {0, 0, 1, 13, true}};
    for (const auto& c : cases) {
        GDRV_g_bNoShadowPass = c.noShadow;
        input.m_bGlare = c.glare;
        input.m_bGlareAlt = c.glareAlt;
        const std::vector<DrawRecord> draws = Run();
        ASSERT_FALSE(draws.empty());
        const DrawRecord& last = draws.back();
        EXPECT_EQ(ShaderOf(last), c.final) << int(c.noShadow) << int(c.glare) << int(c.glareAlt);
        EXPECT_EQ(last.renderTarget0, backBuffer) << "no effect: straight into the saved target";
        EXPECT_EQ(With(draws, 33).size(), c.godRays ? 1u : 0u);
        EXPECT_EQ(With(draws, 41).size(), c.godRays ? 5u : 0u);
        EXPECT_EQ(With(draws, 7).size(), c.glare || c.glareAlt ? 1u : 0u) << "the bright pass";
        // The final pass covers the view with its texture rectangle.
        ASSERT_EQ(last.vertices.size(), 160u) << last.refusal;
        // A vertex is 40 bytes, ten floats: x, y, z, rhw and three texture coordinate pairs, so
        // 160 bytes are the four corners. quad[0] is the x of the first corner, and quad[4] is the
        // u of its first pair. The half pixel shift lines texels up with pixels in Direct3D 9.
        float quad[10];
        std::memcpy(quad, last.vertices.data(), sizeof quad);
        EXPECT_FLOAT_EQ(quad[0], -0.5f);
        EXPECT_FLOAT_EQ(quad[4], 0.0f);
    }
    GDRV_g_bNoShadowPass = 1;
    input.m_bGlare = 1;
    const std::vector<DrawRecord> heat = Run();
    const DrawRecord& last = heat.back();
    EXPECT_FLOAT_EQ(last.PixelConstant(18, 0), 0.9f);
    EXPECT_FLOAT_EQ(last.PixelConstant(18, 1), 4.4f);
    EXPECT_FLOAT_EQ(last.PixelConstant(0, 2), 0.05f) << "the noise offsets of the heat view";
    EXPECT_EQ(last.textures[3], GDRV_g_stPostProcess.m_pstRampTexture);
    EXPECT_EQ(last.textures[4], GDRV_g_stPostProcess.m_pstNoiseA);
    // Noise coordinates moved by the offsets can pass the edge of the texture, and wrapping makes
    // them repeat there instead of smearing the border texel.
    EXPECT_EQ(last.SamplerState(4, D3DSAMP_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_WRAP));
}

// The glare is asked for but its intensity is too low, so its passes are skipped. The final shader
// still samples m_pstBloomA from slot 2, so the texture has to be cleared or it would add whatever
// it held before.
TEST_F(PostChainTest, TheGlareRunsOnlyAboveItsStrengthFloor) {
    input.m_bGlare = 1;
    // This frame only creates m_pstBloomA. Filling it with white then proves that the black read
    // later was written by the second frame.
    Run();
    Fill(GDRV_g_stPostProcess.m_pstBloomA, 0xFFFFFFFF);
    params->m_fBloomIntensity = 0.01f;
    const std::vector<DrawRecord> draws = Run();
    EXPECT_TRUE(With(draws, 7).empty());
    EXPECT_TRUE(With(draws, 8).empty());
    EXPECT_EQ(Pixel(GDRV_g_stPostProcess.m_pstBloomA, 3, 3), 0u) << "black: the final pass adds no bloom";
    EXPECT_EQ(draws.back().textures[2], GDRV_g_stPostProcess.m_pstBloomA);
}

// A setting of 2.0 arrives as 0.48, and at that ratio 5.0 would arrive as 1.2. The scale is 2 / (1
// - threshold), which turns negative above 1 and has no value at 1, so the threshold is held at
// 253 / 255 = 0.99215686.
TEST_F(PostChainTest, TheBrightPassThresholdIsCapped) {
    input.m_bGlare = 1;
    params->m_fBloomThreshold = 5.0f;
    const std::vector<DrawRecord> bright = With(Run(), 7);
    ASSERT_EQ(bright.size(), 1u);
    EXPECT_FLOAT_EQ(bright[0].PixelConstant(15, 3), 0.99215686f);
    // The expected scale is about 255. The tolerance is wide because subtracting two nearly equal
    // floats loses digits, which the division then magnifies.
    EXPECT_NEAR(bright[0].PixelConstant(15, 0), 2.0f / (1.0f - 0.99215686f), 0.05f);
    EXPECT_EQ(bright[0].renderTarget0, LevelZero(GDRV_g_stPostProcess.m_pstBloomA));
    EXPECT_EQ(bright[0].textures[0], scene->m_stTexture.m_pstTexture);

    params->m_fBloomThreshold = 2.0f;
    EXPECT_FLOAT_EQ(With(Run(), 7)[0].PixelConstant(15, 3), 0.48f);
}

// Two frames are compared with each other rather than with fixed numbers: the spread goes from 1
// to 3, so the horizontal offsets must triple while the chevron's stay as the first frame had
// them.
TEST_F(PostChainTest, TheDiagonalSpacingKeepsItsFirstValue) {
    input.m_bGlare = 1;
    params->m_fBloomSpread = 1.0f;
    const std::vector<DrawRecord> first = With(Run(), 8);
    ASSERT_EQ(first.size(), 4u) << "horizontal, vertical, chevron, vertical";
    params->m_fBloomSpread = 3.0f;
    const std::vector<DrawRecord> second = With(Run(), 8);
    ASSERT_EQ(second.size(), 4u);
    // The horizontal streak follows the length; the chevron does not.
    EXPECT_FLOAT_EQ(second[0].PixelConstant(1, 0), 3.0f * first[0].PixelConstant(1, 0));
    EXPECT_FLOAT_EQ(second[2].PixelConstant(1, 0), first[2].PixelConstant(1, 0));
    EXPECT_FLOAT_EQ(second[2].PixelConstant(2, 1), first[2].PixelConstant(2, 1));
    // Both chevron arms lie below the tap: odd taps down, even taps up.
    EXPECT_GT(first[2].PixelConstant(1, 1), 0.0f);
    EXPECT_GT(first[2].PixelConstant(2, 1), 0.0f);
    // Taps 1 and 2 mirror each other in x and both have a positive y, which is downwards in
    // texture space. This gives the two arms of the chevron.
    EXPECT_FLOAT_EQ(first[2].PixelConstant(1, 0), -first[2].PixelConstant(2, 0));
}

// With a later effect on, the final pass no longer writes the back buffer. It goes to m_pstSceneB,
// which the composite (shader 65) reads from slot 1, together with the blur amount that shader 63
// left in m_pstBloomB.
TEST_F(PostChainTest, DepthOfFieldAloneEndsWithTheComposite) {
    params->m_ulEnabledGroups = 0x40;
    const std::vector<DrawRecord> draws = Run();
    const std::vector<DrawRecord> finals = With(draws, 13);
    ASSERT_EQ(finals.size(), 1u);
    EXPECT_EQ(finals[0].renderTarget0, Level(GDRV_g_stPostProcess.m_pstSceneB));
    const std::vector<DrawRecord> amount = With(draws, 63);
    ASSERT_EQ(amount.size(), 1u);
    EXPECT_EQ(amount[0].renderTarget0, LevelZero(GDRV_g_stPostProcess.m_pstBloomB));
    EXPECT_EQ(With(draws, 8).size(), 4u) << "the four normalised blurs";
    // Normalised weights: each channel sums to 1 over the fifteen taps.
    float sum = 0.0f;
    // Registers 16 to 30 hold the tap weights. A sum other than 1 would make the blurred picture
    // brighter or darker than the scene.
    for (uint32_t i = 0; i < 15; ++i) sum += With(draws, 8)[1].PixelConstant(16 + i, 2);
    EXPECT_NEAR(sum, 1.0f, 1e-5f);
    const DrawRecord& last = draws.back();
    EXPECT_EQ(ShaderOf(last), 65);
    EXPECT_EQ(last.renderTarget0, backBuffer);
    // In the composite, boolean 0 is off here and on in the motion and zoom cases. The final pass
    // uses its own boolean 2 for the radial blur, so a number has a meaning only together with its
    // shader.
    EXPECT_FALSE(last.pixelBools[0]);
    EXPECT_TRUE(last.pixelBools[2]);
    EXPECT_EQ(last.textures[3], GDRV_g_stPostProcess.m_pstBloomB);
    EXPECT_EQ(last.textures[1], GDRV_g_stPostProcess.m_pstSceneB->m_stTexture.m_pstTexture);
    EXPECT_EQ(last.SamplerState(1, D3DSAMP_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_MIRROR));
    EXPECT_FLOAT_EQ(last.PixelConstant(0, 2), 0.0f) << "no motion: no velocity scale";
}

// The final pass is sent to m_pstSceneB here as well, but the frame reaches the back buffer
// through a later draw that is not shader 65.
TEST_F(PostChainTest, TheStencilBlurAloneWritesTheSavedTarget) {
    params->m_ulEnabledGroups = 0x01;
    const std::vector<DrawRecord> draws = Run();
    EXPECT_TRUE(With(draws, 65).empty()) << "no composite";
    EXPECT_EQ(With(draws, 13)[0].renderTarget0, Level(GDRV_g_stPostProcess.m_pstSceneB));
    EXPECT_EQ(draws.back().renderTarget0, backBuffer);
}

// Group 0x10 runs two velocity passes and clears m_pstThirdA first, to 0x80 in all four channels,
// or with blue at 0 when m_ulFlags is 2. Group 0x80 leaves that texture alone, reads m_pstSceneA
// and scales by the zoom strength: 0.005 * 40 = 0.2.
TEST_F(PostChainTest, MotionAndZoomGoThroughTheCompositeAndClearTheVelocityMap) {
    const struct {
        uint32_t flags, flags2;
        int velocityPasses;
        D3DCOLOR third;
        float c1z;
        bool sceneA;
    } cases[] = {{0x10, 0, 2, 0x80808080, 0.0f, false},
                 {0x10, 2, 2, 0x80808000, 0.0f, false},
                 {0x80, 0, 0, 0x12345678, 0.005f * 40.0f, true}};
    for (const auto& c : cases) {
        params->m_ulEnabledGroups = c.flags;
        params->m_ulFlags = c.flags2;
        params->m_fGroup4BlurSize = 1.0f;
        // The strength is set in all three cases, yet constant 1.z is 0 in the two motion cases,
        // so it is the group flag that lets the zoom through.
        params->m_fZoomStrength = 40.0f;
        // Makes sure m_pstThirdA exists. The odd colour filled in next is still there after a
        // frame that did not clear the texture.
        Run();
        Fill(GDRV_g_stPostProcess.m_pstThirdA->m_stTexture.m_pstTexture, 0x12345678);
        const std::vector<DrawRecord> draws = Run();
        EXPECT_EQ(static_cast<int>(With(draws, 69).size()), c.velocityPasses) << c.flags;
        const DrawRecord& last = draws.back();
        ASSERT_EQ(ShaderOf(last), 65);
        EXPECT_TRUE(last.pixelBools[0]);
        EXPECT_FLOAT_EQ(last.PixelConstant(1, 2), c.c1z);
        EXPECT_EQ(last.textures[1], (c.sceneA ? GDRV_g_stPostProcess.m_pstSceneA : GDRV_g_stPostProcess.m_pstSceneB)
                                        ->m_stTexture.m_pstTexture);
        EXPECT_EQ(Pixel(GDRV_g_stPostProcess.m_pstThirdA->m_stTexture.m_pstTexture, 2, 2), c.third);
    }
}

// The targets are sized from the scene, so a bigger scene after a small one must replace them
// before the passes draw. The height checked is the scene's plus one: 360 gives 361, and 720 gives
// 721.
TEST_F(PostChainTest, ALargerSceneMakesTheTargetsAgainFirst) {
    GDRV_st_RenderTexture* small = Target(640, 360);
    input.m_pstScene = small;
    input.m_uwRight = 640;
    input.m_uwBottom = 360;
    Run();
    D3DSURFACE_DESC desc{};
    GDRV_g_stPostProcess.m_pstLumReduceH->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Height, 361u);
    EXPECT_EQ(GDRV_g_stPostProcess.m_bTargetsCleared, 1);
    input.m_pstScene = scene;
    input.m_uwRight = 1280;
    input.m_uwBottom = 720;
    Run();
    GDRV_g_stPostProcess.m_pstLumReduceH->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 107u);
    EXPECT_EQ(desc.Height, 721u);
    GDRV_g_stPostProcess.m_pstSceneA->m_stTexture.m_pstTexture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 1280u);
    // The small scene can go only now that the input points at the large one again.
    GDRV_fn_vReleaseRendererTexture(small);
}

// A null scene and a scene without a texture are treated alike: no draw, no target made, no frame
// counted. The last check expects exactly one more frame, so it also shows that the null input was
// not counted.
TEST_F(PostChainTest, NoSceneChangesNothing) {
    const uint32_t frames = GDRV_g_ulPostFramesProcessed;
    GDRV_st_RenderTexture empty{};
    for (GDRV_st_RenderTexture* missing : {static_cast<GDRV_st_RenderTexture*>(nullptr), &empty}) {
        input.m_pstScene = missing;
        EXPECT_TRUE(Run().empty());
    }
    EXPECT_EQ(GDRV_g_ulPostFramesProcessed, frames);
    EXPECT_EQ(GDRV_g_stPostProcess.m_pstSceneA, nullptr) << "no target was made";
    GDRV_fn_vPostProcessFrame(nullptr);
    input.m_pstScene = scene;
    Run();
    EXPECT_EQ(GDRV_g_ulPostFramesProcessed, frames + 1);
}

// A positive saturation s gives constant 0 the pair (1 + s, 0), and a negative one gives (1, -s):
// 0.5 becomes (1.5, 0) and -0.25 becomes (1, 0.25). The sign thus decides which of the two
// components moves away from its neutral value.
TEST_F(PostChainTest, SaturationAndRadialBlurConstantsOfTheFinalPass) {
    const struct {
        float saturation, x, y;
    } cases[] = {{0.5f, 1.5f, 0.0f}, {-0.25f, 1.0f, 0.25f}, {0.0f, 1.0f, 0.0f}};
    for (const auto& c : cases) {
        input.m_fSaturation = c.saturation;
        const DrawRecord last = Run().back();
        EXPECT_FLOAT_EQ(last.PixelConstant(0, 0), c.x) << c.saturation;
        EXPECT_FLOAT_EQ(last.PixelConstant(0, 1), c.y) << c.saturation;
        EXPECT_FALSE(last.pixelBools[2]);
    }
    view->m_ucRadialBlur = 1;
    view->m_afRadialBlur[0] = 2.0f;
    view->m_afRadialBlur[1] = 0.1f;
    view->m_afRadialBlur[2] = 0.2f;
    const DrawRecord last = Run().back();
    EXPECT_FLOAT_EQ(last.PixelConstant(0, 3), 0.01f);
    EXPECT_FLOAT_EQ(last.PixelConstant(1, 0), 0.09f);
    EXPECT_FLOAT_EQ(last.PixelConstant(1, 1), 0.08f);
    EXPECT_FLOAT_EQ(last.PixelConstant(1, 2), 0.05f);
    EXPECT_FLOAT_EQ(last.PixelConstant(1, 3), 0.0f);
    EXPECT_FLOAT_EQ(last.PixelConstant(2, 0), 1.0f);
    EXPECT_TRUE(last.pixelBools[2]);
    // Without an aspect the ratio is no number: 0 instead.
    view->m_afRadialBlur[0] = 0.0f;
    // With an aspect of 0 the division has no finite result, so constant 1.z is set to 0 and the
    // shader receives neither an infinity nor a NaN.
    EXPECT_FLOAT_EQ(Run().back().PixelConstant(1, 2), 0.0f);
}

// Passes that fill only part of a target leave old pixels outside it, which a blur would pull into
// the picture, so the bands above and below the view are cleared.
TEST_F(PostChainTest, TheBandsOfAScaledViewAreCleared) {
    input.m_bGlare = 1;
    params->m_ulEnabledGroups = 0x400;  // distortion: the view counts as scaled
    view->m_fTop = 0.25f;
    view->m_fHeight = 0.5f;
    Run();
    IDirect3DTexture9* bloomA = GDRV_g_stPostProcess.m_pstBloomA;
    // The white survives in the middle rows even though the glare passes draw to this texture, so
    // the pixels read below show clears and not shader output.
    Fill(bloomA, 0xFFFFFFFF);
    const std::vector<DrawRecord> draws = Run();
    EXPECT_EQ(With(draws, 0).size(), 1u) << "the view copied out of the scene first";
    // 285 / 720 of rows 0-181 and 539-720: rows 0-70 and 213-284, every
    // column (the bands are 506 wide, the target 465).
    EXPECT_EQ(Pixel(bloomA, 10, 10), 0u);
    EXPECT_EQ(Pixel(bloomA, 10, 70), 0u);
    EXPECT_EQ(Pixel(bloomA, 10, 72), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(bloomA, 10, 212), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(bloomA, 10, 250), 0u);
    EXPECT_EQ(Pixel(bloomA, 464, 250), 0u);
    EXPECT_EQ(Pixel(bloomA, 464, 150), 0xFFFFFFFFu);

    // The distortion group is still on. A view that covers everything gets neither the copy
    // (shader 0) nor the cleared bands, so the flag alone is not enough.
    view->m_fTop = 0.0f;
    view->m_fHeight = 1.0f;
    Fill(bloomA, 0xFFFFFFFF);
    EXPECT_TRUE(With(Run(), 0).empty()) << "a full view is not scaled";
    EXPECT_EQ(Pixel(bloomA, 10, 250), 0xFFFFFFFFu);
}

// Vision mode 2 splits the final pass in two by stencil: first the pixels that do not match the
// reference, then those that do. Both halves share one curve texture, which is baked again between
// them, so after the frame it holds the curve of the second half.
TEST_F(PostChainTest, TheBlockCurveIsBakedAndTheStencilSplitsTheFinalPass) {
    IDirect3DTexture9* curve = nullptr;
    ASSERT_EQ(device()->CreateTexture(256, 1, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &curve, nullptr),
              D3D_OK);
    input.m_pstCurveTarget = curve;
    params->m_ulEnabledGroups = 0x08;
    params->m_lVisionMode = 2;
    // A channel has five points and red comes first, so index 4 is red's last point, the value at
    // texel 255.
    params->m_afColorCurves[4] = 128.0f;  // red ends at half
    const std::vector<DrawRecord> finals = With(Run(), 13);
    ASSERT_EQ(finals.size(), 2u);
    EXPECT_EQ(finals[0].RenderState(D3DRS_STENCILFUNC), static_cast<DWORD>(D3DCMP_NOTEQUAL));
    EXPECT_EQ(finals[1].RenderState(D3DRS_STENCILFUNC), static_cast<DWORD>(D3DCMP_EQUAL));
    EXPECT_EQ(finals[1].RenderState(D3DRS_STENCILREF), 16u);
    // The second half only tests the stencil. A write mask of 0 keeps the values as the earlier
    // passes left them.
    EXPECT_EQ(finals[1].RenderState(D3DRS_STENCILWRITEMASK), 0u);
    // The second half was baked from the neutral set's identity curve.
    EXPECT_EQ(Pixel(curve, 255, 0), 0xFFFFFFFFu);
    params->m_lVisionMode = 0;
    EXPECT_EQ(With(Run(), 13).size(), 1u);
    // With a single final pass the view's own curve is the last one baked, so red at texel 255 is
    // the 128 set above.
    EXPECT_EQ(Pixel(curve, 255, 0) & 0x00FF0000u, 128u << 16);
    curve->Release();
}

TEST_F(PostChainTest, TheScanlinesMultiplyTheView) {
    params->m_ulEnabledGroups = 0x04;
    const DrawRecord last = Run().back();
    EXPECT_EQ(ShaderOf(last), 27);
    EXPECT_EQ(last.RenderState(D3DRS_ALPHABLENDENABLE), 1u);
    // This blend computes source * destination + destination * 0, so the pattern darkens what is
    // already in the target and needs no copy of it as a texture.
    EXPECT_EQ(last.RenderState(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_DESTCOLOR));
    EXPECT_EQ(last.RenderState(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_ZERO));
    ASSERT_EQ(last.vertices.size(), 160u) << last.refusal;
    float corner[10];
    // Skips three vertices of 40 bytes to reach the last corner. Its float 5 is the v of the first
    // texture pair: 720 / 16 = 45 repeats, one for every 16 rows.
    std::memcpy(corner, last.vertices.data() + 3 * 40, sizeof corner);
    EXPECT_FLOAT_EQ(corner[5], 720.0f / 16.0f) << "the pattern repeats down the view";
}

// ---- Helpers ---------------------------------------------------------------------------------------

TEST(PostChainHelpers, GaussianTaps) {
    // Tap 0 is the centre, and tap i lies (i + 1) / 2 texels away, odd taps on the positive side
    // and even ones on the negative. For a size of 100, tap 13 is at 7 / 100 = 0.07.
    float o[15], w[15][4];
    ASSERT_TRUE(GDRV_fn_bGetGaussianTaps(100, o, w, 4.0f, 2.0f, 1.0f));
    // The peak of a normal curve with deviation 4: 1 / (4 * sqrt(2 * pi)) = 0.0997356. One texel
    // out it falls by exp(-1 / (2 * 16)), the -1 / 32 used below, and is then doubled by the
    // multiplier.
    EXPECT_NEAR(w[0][0], 0.0997356f, 1e-6f);
    EXPECT_FLOAT_EQ(w[0][3], w[0][0]) << "the multiplier leaves tap 0 alone";
    EXPECT_FLOAT_EQ(o[0], 0.0f);
    EXPECT_FLOAT_EQ(o[1], 0.01f);
    EXPECT_FLOAT_EQ(o[2], -0.01f);
    EXPECT_FLOAT_EQ(o[13], 0.07f);
    EXPECT_NEAR(w[1][0], 2.0f * 0.0997356f * std::exp(-1.0f / 32.0f), 1e-6f);
    EXPECT_FLOAT_EQ(w[14][2], w[13][2]);
}

// Entry row * 3 + column holds the offset in texels from the centre, divided by the size. For 4 x
// 2 a step is 0.25 across and 0.5 down, so entry 0 is (-0.25, -0.5), entry 4 is the centre and
// entry 8 the lower right.
TEST(PostChainHelpers, SampleOffsets3x3RowByRow) {
    float out[9][4];
    GDRV_fn_vSetSampleOffsets3x3(out, 4, 2);
    EXPECT_FLOAT_EQ(out[0][0], -0.25f);
    EXPECT_FLOAT_EQ(out[0][1], -0.5f);
    EXPECT_FLOAT_EQ(out[4][0], 0.0f);
    EXPECT_FLOAT_EQ(out[5][0], 0.25f);
    EXPECT_FLOAT_EQ(out[8][1], 0.5f);
    EXPECT_FLOAT_EQ(out[8][3], 0.0f);
}

// For helpers that need a device but no shaders, view or scene.
class PostChainDeviceTest : public driverkit::DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        ASSERT_TRUE(create(true));
    }
};

TEST_F(PostChainDeviceTest, TheIdentityCurveBakesEachTexelToItself) {
    IDirect3DTexture9* curve = nullptr;
    IDirect3DDevice9* device = GDRV_fn_pGetDevice();
    ASSERT_EQ(device->CreateTexture(256, 1, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &curve, nullptr),
              D3D_OK);
    float identity[3][5];
    // Five points spread over 0 to 255 are 63.75 apart, so a straight line between them gives
    // texel x the value x. Texels 63 and 64 lie on either side of the second point and would show
    // a jump where two segments meet.
    for (auto& channel : identity)
        for (int p = 0; p < 5; ++p) channel[p] = 63.75f * static_cast<float>(p);
    ASSERT_TRUE(GDRV_fn_bBakeCurveTexture(curve, identity));
    for (UINT x : {0u, 1u, 63u, 64u, 128u, 200u, 255u})
        EXPECT_EQ(d3d9_testing::ReadPixel(LevelZero(curve), x, 0), D3DCOLOR_ARGB(255, x, x, x)) << x;
    // Red leaves the range at both ends: -50 must become 0 at texel 0. Texel 100 lies between two
    // points of 300 and must stop at 255, not wrap round to a small byte.
    const float out[3][5] = {{-50, 300, 300, 300, 300}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}};
    ASSERT_TRUE(GDRV_fn_bBakeCurveTexture(curve, out));
    EXPECT_EQ(d3d9_testing::ReadPixel(LevelZero(curve), 0, 0), D3DCOLOR_ARGB(255, 0, 0, 0)) << "clamped";
    EXPECT_EQ(d3d9_testing::ReadPixel(LevelZero(curve), 100, 0), D3DCOLOR_ARGB(255, 255, 0, 0));
    EXPECT_FALSE(GDRV_fn_bBakeCurveTexture(nullptr, out));
    curve->Release();
}

TEST_F(PostChainDeviceTest, ScreenQuadAndBorderClear) {
    IDirect3DDevice9* device = GDRV_fn_pGetDevice();
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(device->CreateTexture(1280, 720, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target,
                                    nullptr),
              D3D_OK);
    IDirect3DSurface9* backBuffer = nullptr;
    // Unlike the fixture above, this test keeps the reference it receives and releases it at the
    // end, after the target is bound again.
    device->GetRenderTarget(0, &backBuffer);
    device->SetRenderTarget(0, LevelZero(target));
    d3d9_testing::ClearDraws(device);
    const GDRV_st_ScreenRect texture{0.25f, 0.0f, 0.75f, 1.0f};
    GDRV_fn_vBeginScene(GDRV_g_pstDriver);
    GDRV_fn_vDrawScreenQuad(&GDRV_C_WholeScreen, &texture);
    GDRV_fn_vEndScene(GDRV_g_pstDriver);
    const std::vector<DrawRecord> draws = d3d9_testing::Draws(device);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].fvf, static_cast<DWORD>(D3DFVF_XYZRHW | D3DFVF_TEX3));
    EXPECT_EQ(draws[0].primitiveType, D3DPT_TRIANGLESTRIP);
    float v[4][10];
    ASSERT_EQ(draws[0].vertices.size(), sizeof v);
    std::memcpy(v, draws[0].vertices.data(), sizeof v);
    EXPECT_FLOAT_EQ(v[0][0], -0.5f);
    EXPECT_FLOAT_EQ(v[0][1], -0.5f);
    // The far corner is 1280 - 0.5 by 720 - 0.5: the half pixel shift moves the whole quad and
    // does not shrink it.
    EXPECT_FLOAT_EQ(v[3][0], 1279.5f);
    EXPECT_FLOAT_EQ(v[3][1], 719.5f);
    // The positions are already in screen space, so an rhw of 1 means no perspective, and the
    // depth is a fixed 0.5.
    EXPECT_FLOAT_EQ(v[1][2], 0.5f);
    EXPECT_FLOAT_EQ(v[1][3], 1.0f);
    EXPECT_FLOAT_EQ(v[1][4], 0.75f);
    EXPECT_FLOAT_EQ(v[2][8], 0.0f) << "texture rectangles 2 and 3 default to the whole texture";
    EXPECT_FLOAT_EQ(v[3][9], 1.0f);

    // The border: 32 pixels outside each edge of the rectangle, one inside.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
    const GDRV_st_ScreenRect area{0.5f, 0.5f, 0.25f, 0.25f};  // corners given in either order
    GDRV_fn_vClearTargetBorder(&area, 400, 400);              // pixels 100 to 200
    IDirect3DSurface9* level = LevelZero(target);
    // 100 - 32 = 68 is the first column cleared and 100 the last, which is 33 columns with the one
    // inside the edge. On the far side the border ends at 200 + 31 = 231, and reading (231, 231)
    // shows that the corners are filled too.
    EXPECT_EQ(d3d9_testing::ReadPixel(level, 68, 150), 0u);
    EXPECT_EQ(d3d9_testing::ReadPixel(level, 67, 150), 0xFFFFFFFFu);
    EXPECT_EQ(d3d9_testing::ReadPixel(level, 100, 150), 0u);
    EXPECT_EQ(d3d9_testing::ReadPixel(level, 101, 150), 0xFFFFFFFFu);
    EXPECT_EQ(d3d9_testing::ReadPixel(level, 150, 100), 0u);
    EXPECT_EQ(d3d9_testing::ReadPixel(level, 150, 150), 0xFFFFFFFFu);
    EXPECT_EQ(d3d9_testing::ReadPixel(level, 231, 231), 0u);
    EXPECT_EQ(d3d9_testing::ReadPixel(level, 232, 150), 0xFFFFFFFFu);
    device->SetRenderTarget(0, backBuffer);
    backBuffer->Release();
    target->Release();
}

}  // namespace
