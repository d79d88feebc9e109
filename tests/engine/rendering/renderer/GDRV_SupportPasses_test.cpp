// The post chain's support passes: which box-blur pair a size binds, the
// depth-of-field constants (distances that do not rise forced apart), the
// directional blur's taps, the stencil-masked blur (its targets, shaders,
// stencil tests, strength and quads) and the neutral clears of the
// one-third targets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/renderer/detail/GDRV_PostProcess.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/renderer/detail/GDRV_SupportPasses.h"
#include "tests/engine/rendering/driver/DriverKit.h"

namespace {

// Each test fills the global post-process block by hand, calls one support pass and reads the
// outcome back from the Direct3D 9 device: bound shaders, constant registers, recorded draws or
// texels. The fixture copies that block before a test changes it and puts it back afterwards, so
// tests do not leak into each other. Shaders go in through placePixelShader and render textures
// through third; both are released in TearDown, which finds the textures only through the block's
// third and scene slots. A texture made by third therefore has to be stored in one of those four
// slots.
class SupportPassesTest : public driverkit::DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        ASSERT_TRUE(create(true));
        // Taken after create, so the copy holds the block as the driver set it up, and before the
        // first write by a test.
        saved = GDRV_g_stPostProcess;
        GDRV_g_stPostProcess.m_pDevice = GDRV_fn_pGetDevice();
    }
    void TearDown() override {
        for (GDRV_st_ShaderHandle& h : handles)
            if (h.m_poShader) h.m_poShader->Release();
        // The textures have to go before the copy comes back, because the assignment below
        // overwrites the only pointers to them.
        for (GDRV_st_RenderTexture* t : {GDRV_g_stPostProcess.m_pstThirdA, GDRV_g_stPostProcess.m_pstThirdB,
                                         GDRV_g_stPostProcess.m_pstSceneA, GDRV_g_stPostProcess.m_pstSceneB})
            if (t) GDRV_fn_vReleaseRendererTexture(t);
        GDRV_g_stPostProcess = saved;
        DriverTest::TearDown();
    }
    static IDirect3DDevice9* device() { return GDRV_fn_pGetDevice(); }
    // A distinct pixel shader in post slot n.
    IDirect3DPixelShader9* placePixelShader(uint32_t n) {
        // The smallest shader stream: a version token and the end token. The bytecode is the same
        // for each call, but each call creates its own shader object, so tests can tell slots
        // apart by pointer.
        const DWORD tokens[] = {D3DPS_VERSION(2, 0), 0x0000FFFF};
        IDirect3DPixelShader9* ps = nullptr;
        device()->CreatePixelShader(tokens, &ps);
        // The slot stores the address of this array element, not a copy, so the handle must live
        // as long as the fixture. The array has four elements, which limits a test to four placed
        // shaders.
        GDRV_st_ShaderHandle& h = handles[count++];
        h = GDRV_st_ShaderHandle{1, 0, ps, sizeof tokens, 0, {0, 0}};
        GDRV_g_stPostProcess.m_apstPixelShaders[n] = &h;
        return ps;
    }
    static IDirect3DPixelShader9* boundPixelShader() {
        // GetPixelShader adds a reference for the caller. It is dropped at once, and the pointer
        // serves only for identity checks.
        IDirect3DPixelShader9* ps = nullptr;
        device()->GetPixelShader(&ps);
        if (ps) ps->Release();  // compared only
        return ps;
    }
    // Both first and n count registers of four floats, so out needs room for 4 * n floats.
    static void constants(uint32_t first, float* out, uint32_t n) { device()->GetPixelShaderConstantF(first, out, n); }
    static GDRV_st_RenderTexture* third(uint16_t size) {
        GDRV_st_RenderTexture* t = GDRV_fn_pstNewRendererTexture();
        // The reference is set by hand because the texture is not obtained through a lookup here;
        // it stands for the slot that will hold it.
        t->m_stTexture.m_uwRefCount = 1;
        EXPECT_TRUE(GDRV_fn_bCreateRendererTexture(t, size, size, GDRV_k_FormatA8R8G8B8, 0, 0));
        return t;
    }
    static IDirect3DSurface9* levelZero(GDRV_st_RenderTexture* t) {
        IDirect3DSurface9* level = nullptr;
        t->m_stTexture.m_pstTexture->GetSurfaceLevel(0, &level);
        if (level) level->Release();  // compared only; the texture keeps it
        return level;
    }
    static D3DCOLOR texel(GDRV_st_RenderTexture* t) {
        IDirect3DSurface9* level = nullptr;
        t->m_stTexture.m_pstTexture->GetSurfaceLevel(0, &level);
        // Reads pixel (1, 1), so the texture must be at least 2 by 2.
        const D3DCOLOR c = d3d9_testing::ReadPixel(level, 1, 1);
        level->Release();
        return c;
    }

    GDRV_st_PostProcess saved{};
    GDRV_st_ShaderHandle handles[4]{};
    uint32_t count = 0;
};

TEST_F(SupportPassesTest, TheBoxBlurSizeChoosesItsPair) {
    IDirect3DPixelShader9* fallback = placePixelShader(44);
    IDirect3DPixelShader9* three = placePixelShader(45);
    IDirect3DPixelShader9* sixteen = placePixelShader(58);
    // Sizes 3 and 16 bind slots 45 and 58; 2 and 17, one step outside on either side, both fall
    // back to slot 44.
    const struct {
        uint32_t size;
        IDirect3DPixelShader9* bound;
    } cases[] = {{2, fallback}, {3, three}, {16, sixteen}, {17, fallback}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // Starts each case with nothing bound, so a shader left by the case before cannot satisfy
        // the check.
        device()->SetPixelShader(nullptr);
        GDRV_fn_vSetPostBoxBlur(c.size);
        EXPECT_EQ(boundPixelShader(), c.bound);
    }
    // An empty slot binds nothing rather than clearing what is bound.
    GDRV_fn_vSetPostBoxBlur(4);
    // The loop ended with size 17, so the fallback was bound before this call. A null here would
    // mean that the empty slot had cleared it.
    EXPECT_EQ(boundPixelShader(), fallback);
}

TEST_F(SupportPassesTest, DepthOfFieldDistancesThatDoNotRiseAreForcedApart) {
    // A coefficient of 1 leaves the far plane at the 1000 passed in, so the expected depths can
    // use the same number.
    GDRV_g_pstDriver->m_stVideoSettings.m_fFarClipCoef = 1.0f;
    // Both pairs fall: 100 then 50, and 20 then 10. Projected as they stand, they would give a
    // negative width, and the constants divide by that width.
    const GDRV_st_DepthOfField falling{0.25f, 100.0f, 50.0f, 0.75f, 20.0f, 10.0f, 128.0f};
    GDRV_fn_vSetDepthOfFieldConstants(&falling, 1.0f, 1000.0f);
    float c[8];
    constants(0, c, 2);
    const float x0 = GDRV_fn_fProjectedDepth(100.0f, 1.0f, 1000.0f);
    EXPECT_NEAR(c[4], 0.001f, 1e-6f) << "x1 = x0 + 0.001";
    EXPECT_NEAR(c[5], 0.001f, 1e-6f) << "x3 = x2 + 0.001";
    // c[0] and c[1] form a ramp over depth d: c[0] * d + c[1] equals (d - x0) / (x1 - x0), which
    // is 0 at x0 and 1 at x1.
    EXPECT_NEAR(c[0] * c[4], 1.0f, 1e-5f);
    // The tolerance scales with the value, since dividing by a width near 0.001 enlarges any
    // rounding error about a thousandfold.
    EXPECT_NEAR(c[1], -x0 / c[4], std::fabs(x0 / c[4]) * 1e-4f);
    EXPECT_FLOAT_EQ(c[2], 0.25f);
    EXPECT_NEAR(c[6], -(x0 + 0.002f) * 0.75f / c[5], 1.0f);
    // The input 128 comes out as 0.5, which fits a divisor of 256 and not one of 255.
    EXPECT_FLOAT_EQ(c[7], 0.5f);

    // Rising distances are taken as projected; the far-clip coefficient
    // stretches the camera's far plane.
    GDRV_g_pstDriver->m_stVideoSettings.m_fFarClipCoef = 2.0f;
    const GDRV_st_DepthOfField rising{0.0f, 2.0f, 10.0f, 1.0f, 100.0f, 400.0f, 0.0f};
    // Far plane 500 times coefficient 2 gives 1000, hence the 1000 in the expected depths below.
    GDRV_fn_vSetDepthOfFieldConstants(&rising, 1.0f, 500.0f);
    constants(0, c, 2);
    const float e0 = GDRV_fn_fProjectedDepth(2.0f, 1.0f, 1000.0f);
    const float e1 = GDRV_fn_fProjectedDepth(10.0f, 1.0f, 1000.0f);
    const float e2 = GDRV_fn_fProjectedDepth(100.0f, 1.0f, 1000.0f);
    const float e3 = GDRV_fn_fProjectedDepth(400.0f, 1.0f, 1000.0f);
    EXPECT_FLOAT_EQ(c[4], e1 - e0);
    EXPECT_FLOAT_EQ(c[5], e3 - e2);
    EXPECT_FLOAT_EQ(c[3], 1.0f / (e3 - e2));
    // The projected depth: 0 at the near plane, 1 at the far one, clamped.
    EXPECT_NEAR(GDRV_fn_fProjectedDepth(1.0f, 1.0f, 1000.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(GDRV_fn_fProjectedDepth(1000.0f, 1.0f, 1000.0f), 1.0f, 1e-6f);
    // Exact comparisons, because these three inputs are clamped: 0.5 and 0 lie before the near
    // plane, 5000 beyond the far one. Distance 0 matters most, as a perspective depth divides by
    // the distance.
    EXPECT_EQ(GDRV_fn_fProjectedDepth(0.5f, 1.0f, 1000.0f), 0.0f);
    EXPECT_EQ(GDRV_fn_fProjectedDepth(0.0f, 1.0f, 1000.0f), 0.0f);
    EXPECT_EQ(GDRV_fn_fProjectedDepth(5000.0f, 1.0f, 1000.0f), 1.0f);
}

TEST_F(SupportPassesTest, DirectionalBlurTapsLieAlongTheDirection) {
    float junk[4 * 15];
    // Fills all fifteen registers with a value no tap has, so a zero read back later was really
    // written by the call.
    for (float& f : junk) f = 7.0f;
    device()->SetPixelShaderConstantF(0, junk, 15);
    GDRV_fn_vSetDirectionalBlurTaps(0, 1, 10.0f, 0.5f);
    float taps[4 * 15];
    constants(0, taps, 15);
    // Direction (0, 1) puts the whole offset in y. Fourteen taps run from -6.5 to 6.5, scaled by
    // 10 * 0.002 = 0.02, so the ends lie at -0.13 and 0.13.
    EXPECT_FLOAT_EQ(taps[0 * 4 + 1], -6.5f * 10.0f * 0.002f);
    EXPECT_FLOAT_EQ(taps[13 * 4 + 1], 6.5f * 10.0f * 0.002f);
    for (uint32_t i = 0; i < 15; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(taps[i * 4 + 0], 0.0f) << "nothing across the direction";
        EXPECT_EQ(taps[i * 4 + 2], 0.0f) << "z and w are written 0";
        EXPECT_EQ(taps[i * 4 + 3], 0.0f);
    }
    EXPECT_EQ(taps[14 * 4 + 1], 0.0f) << "the last tap is the centre";
    float weights[4 * 15];
    // The weights start at register 16, one register per tap. Their x is 0 for the first tap and 1
    // for the last, while the other checked parts are an even share of 1/15.
    constants(16, weights, 15);
    EXPECT_FLOAT_EQ(weights[0], 0.0f);
    EXPECT_FLOAT_EQ(weights[2], 1.0f / 15.0f);
    EXPECT_FLOAT_EQ(weights[14 * 4 + 0], 1.0f);
    EXPECT_FLOAT_EQ(weights[14 * 4 + 3], 1.0f / 15.0f);
    float last[4];
    constants(100, last, 1);
    EXPECT_EQ(last[0], 32.0f);
    EXPECT_EQ(last[1], 16.0f);
    EXPECT_EQ(last[2], 16.0f);
    // The call's last argument arrives unchanged in w of register 100.
    EXPECT_EQ(last[3], 0.5f);
}

TEST_F(SupportPassesTest, StencilMaskedBlurDrawsBothPassesAndTheUnblurredSide) {
    GDRV_g_stPostProcess.m_pstSceneA = third(64);
    GDRV_g_stPostProcess.m_pstSceneB = third(64);
    IDirect3DSurface9* sceneA = levelZero(GDRV_g_stPostProcess.m_pstSceneA);
    IDirect3DSurface9* sceneB = levelZero(GDRV_g_stPostProcess.m_pstSceneB);
    auto* textureA = static_cast<IDirect3DBaseTexture9*>(GDRV_g_stPostProcess.m_pstSceneA->m_stTexture.m_pstTexture);
    auto* textureB = static_cast<IDirect3DBaseTexture9*>(GDRV_g_stPostProcess.m_pstSceneB->m_stTexture.m_pstTexture);
    IDirect3DSurface9* destination = nullptr;
    // The destination is 128 by 32 while the scene targets are 64 by 64, so a quad sized from the
    // wrong target shows up in the corner checks.
    ASSERT_EQ(device()->CreateRenderTarget(128, 32, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &destination,
                                           nullptr),
              D3D_OK);
    // A failed ASSERT leaves the test early; the destructor still ends the scene and releases the
    // surface, and it runs before TearDown lets the device go.
    struct Held {
        IDirect3DSurface9* s;
        ~Held() {
            GDRV_fn_pGetDevice()->EndScene();
            s->Release();
        }
    } held{destination};
    device()->BeginScene();  // where the post chain runs
    IDirect3DPixelShader9* copy = placePixelShader(0);
    IDirect3DPixelShader9* boxX = placePixelShader(45);  // size 3
    IDirect3DPixelShader9* boxY = placePixelShader(58);  // size 16
    const GDRV_st_ScreenRect screen{0.25f, 0.5f, 0.75f, 1.0f};

    // Modes 1 and 2 use opposite stencil tests, modes 0 and 3 none. The strength is timer /
    // length, at most 1: 1 / 4 gives 0.25, and 8 / 4 = 2 is cut to 1.
    const struct {
        int32_t mode;
        uint32_t flags;
        DWORD blurTest, copyTest;  // 0: no stencil
        float timer, length, strength;
    } cases[] = {{0, 0, 0, 0, 1.0f, 0.0f, 1.0f},
                 {1, 0, D3DCMP_EQUAL, D3DCMP_NOTEQUAL, 1.0f, 4.0f, 0.25f},
                 {2, GDRV_C_StencilBlurIntoSceneB, D3DCMP_NOTEQUAL, D3DCMP_EQUAL, 8.0f, 4.0f, 1.0f},
                 {3, 0, 0, 0, 0.0f, 0.0f, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        // A known starting state: a case without stencil must leave both values as set here, which
        // the per-draw checks rely on.
        device()->SetRenderState(D3DRS_STENCILENABLE, FALSE);
        device()->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
        d3d9_testing::ClearDraws(device());
        const GDRV_st_StencilBlur blur{c.flags, 6.0f, 4.0f, 3, 16, c.mode, c.timer, c.length};
        GDRV_fn_vStencilMaskedBlur(destination, &screen, 640.0f, 360.0f, &blur);

        const std::vector<d3d9_testing::DrawRecord> draws = d3d9_testing::Draws(device());
        // Two blur passes, plus a plain copy for the pixels the stencil test kept out of the blur.
        // It asserts, because the code below indexes these records.
        ASSERT_EQ(draws.size(), c.blurTest ? 3u : 2u);
        EXPECT_EQ(draws[0].renderTarget0, sceneA);
        EXPECT_EQ(draws[0].textures[0], textureB);
        EXPECT_EQ(draws[0].pixelShader, boxX);
        // The first pass reads scene B and writes scene A; the second reads A. That is why the
        // second may write into B without sampling its own target.
        IDirect3DSurface9* second = c.flags ? sceneB : destination;
        EXPECT_EQ(draws[1].renderTarget0, second);
        EXPECT_EQ(draws[1].textures[0], textureA);
        EXPECT_EQ(draws[1].pixelShader, boxY);
        for (size_t i = 0; i < draws.size(); ++i) {
            // The two blur passes share one test and the copy takes the opposite one, so together
            // they reach each pixel of the rectangle once per side.
            const DWORD test = i < 2 ? c.blurTest : c.copyTest;
            EXPECT_EQ(draws[i].RenderState(D3DRS_STENCILENABLE), test ? TRUE : FALSE) << i;
            EXPECT_EQ(draws[i].RenderState(D3DRS_STENCILFUNC), test ? test : DWORD(D3DCMP_ALWAYS)) << i;
            if (!test) continue;
            // Reference and mask both pick the single bit 0x20, so other stencil bits do not
            // affect the test. Write mask 0 keeps the stencil contents for later passes.
            EXPECT_EQ(draws[i].RenderState(D3DRS_STENCILREF), 0x20u);
            EXPECT_EQ(draws[i].RenderState(D3DRS_STENCILMASK), 0x20u);
            EXPECT_EQ(draws[i].RenderState(D3DRS_STENCILWRITEMASK), 0u);
        }
        if (c.blurTest) {
            EXPECT_EQ(draws[2].pixelShader, copy);
            EXPECT_EQ(draws[2].renderTarget0, second);
        }
        // The vertical pass covers the screen rectangle of its own target,
        // half-texel aligned, and samples the same part of the first.
        ASSERT_EQ(draws[1].vertices.size(), 4u * 40u);
        // One vertex is ten floats, or 40 bytes. Floats 0 and 1 are the position in pixels, 4 and
        // 5 the texture coordinates.
        float corner[10];
        std::memcpy(corner, draws[1].vertices.data(), sizeof corner);
        const float width = c.flags ? 64.0f : 128.0f;
        const float height = c.flags ? 64.0f : 32.0f;
        // For the 128 by 32 destination the corner is (31.5, 15.5), for scene B (15.5, 31.5).
        // Direct3D 9 puts pixel centres on whole coordinates, so the half-pixel shift lines texels
        // up with pixels.
        EXPECT_EQ(corner[0], 0.25f * width - 0.5f);
        EXPECT_EQ(corner[1], 0.5f * height - 0.5f);
        EXPECT_EQ(corner[4], 0.25f);
        EXPECT_EQ(corner[5], 0.5f);
        // The fourth vertex, 120 bytes in, is the opposite corner: (95.5, 31.5) on the
        // destination.
        std::memcpy(corner, draws[1].vertices.data() + 3 * 40, sizeof corner);
        EXPECT_EQ(corner[0], 0.75f * width - 0.5f);
        EXPECT_EQ(corner[1], height - 0.5f);

        DWORD enabled = TRUE;
        device()->GetRenderState(D3DRS_STENCILENABLE, &enabled);
        EXPECT_EQ(enabled, FALSE);
        float fade[4], offset[4];
        constants(0, fade, 1);
        constants(32, offset, 1);
        EXPECT_FLOAT_EQ(fade[2], c.strength);  // a fade length of 0 is full strength
        // The vertical size 4 is scaled by 360 / 720 to 2 pixels, then divided by the height 360
        // to become a texture offset. x is 0 because this pass blurs along y only.
        EXPECT_FLOAT_EQ(offset[1], 4.0f * (360.0f / 720.0f) / 360.0f * 0.40625f);
        EXPECT_EQ(offset[0], 0.0f);
    }

    // A first scene target without its texture: the horizontal pass is not
    // drawn, the vertical one still is.
    GDRV_fn_vReleaseRendererTextureSurfaces(GDRV_g_stPostProcess.m_pstSceneA);
    d3d9_testing::ClearDraws(device());
    // Mode 0 uses no stencil and normally gives two draws, so the single draw expected below is
    // the vertical pass.
    const GDRV_st_StencilBlur blur{0, 6.0f, 4.0f, 3, 16, 0, 0.0f, 0.0f};
    GDRV_fn_vStencilMaskedBlur(destination, &screen, 640.0f, 360.0f, &blur);
    const std::vector<d3d9_testing::DrawRecord> draws = d3d9_testing::Draws(device());
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].renderTarget0, destination);
}

TEST_F(SupportPassesTest, ThirdTargetsClearToNeutral) {
    GDRV_g_stPostProcess.m_pstThirdA = third(4);
    GDRV_g_stPostProcess.m_pstThirdB = third(4);
    // The first target is cleared in each case, with its low byte 0 when blueOff is set. The
    // second keeps the filler colour unless clearSecond is set, and then becomes 0.
    const struct {
        uint8_t clearSecond, blueOff;
        D3DCOLOR first, second;
    } cases[] = {{0, 0, 0x80808080u, 0x12345678u}, {0, 1, 0x80808000u, 0x12345678u}, {1, 0, 0x80808080u, 0u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.clearSecond) << int(c.blueOff));
        for (GDRV_st_RenderTexture* t : {GDRV_g_stPostProcess.m_pstThirdA, GDRV_g_stPostProcess.m_pstThirdB}) {
            IDirect3DSurface9* level = nullptr;
            t->m_stTexture.m_pstTexture->GetSurfaceLevel(0, &level);
            // Both targets are refilled for each case; otherwise a clear from the case before
            // could pass for one made now.
            device()->ColorFill(level, nullptr, 0x12345678u);
            level->Release();
        }
        GDRV_fn_vClearThirdTargets(c.clearSecond, c.blueOff);
        EXPECT_EQ(texel(GDRV_g_stPostProcess.m_pstThirdA), c.first);
        EXPECT_EQ(texel(GDRV_g_stPostProcess.m_pstThirdB), c.second);
    }
    // A target without its texture (a failed creation) is left alone.
    GDRV_fn_vReleaseRendererTextureSurfaces(GDRV_g_stPostProcess.m_pstThirdA);
    d3d9_testing::ClearCallCounts();
    GDRV_fn_vClearThirdTargets(0, 0);
    // clearSecond is 0, so the second target asks for no work either, and both counts must stay at
    // zero.
    EXPECT_EQ(d3d9_testing::CallCount("Clear"), 0u);
    EXPECT_EQ(d3d9_testing::CallCount("SetRenderTarget"), 0u);
}

}  // namespace
