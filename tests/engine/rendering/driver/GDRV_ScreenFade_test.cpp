// Screen fade phases, the fade quad drawn at present, the gamma ramp and
// texture binding.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/rendering/driver/detail/GDRV_Driver.h"
#include "engine/rendering/driver/detail/GDRV_Resources.h"
#include "engine/rendering/driver/detail/GDRV_ScreenFade.h"
#include "engine/rendering/driver/detail/GDRV_TextureHandle.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "tests/engine/rendering/driver/DriverKit.h"

namespace {

// The first tests drive a fade record by hand: they start it, advance it by seconds, and read its
// progress from the alpha in the top byte of the colour. The later ones use a real driver and
// device, where presenting draws the driver's fade and then advances it by the frame time from a
// global timer that the fixture replaces. Gamma ramps and bound textures are read back from the
// device, since that is where the driver's work has to arrive.
uint32_t Alpha(const GDRV_st_ScreenFade& f) { return f.m_ulColour >> 24; }

// Zero levels and rates mean an ended fade. The odd colour makes it visible when a call has
// replaced it.
GDRV_st_ScreenFade Ended() {
    GDRV_st_ScreenFade f{};
    f.m_ulColour = 0x00123456u;
    return f;
}

TEST(GDRV_ScreenFade, FadeOutCoversThenHoldsThenEnds) {
    GDRV_st_ScreenFade f = Ended();
    // The alpha passed in is ignored while a fade runs: 0xFF becomes 0, because a fade out begins
    // transparent. Two seconds of fading come first, then one second of holding.
    GDRV_fn_vStartScreenFade(&f, 0xFF102030u, GDRV_C_FadeOut, 2.0f, 1.0f);
    EXPECT_EQ(Alpha(f), 0u);
    EXPECT_EQ(f.m_ulColour & 0xFFFFFF, 0x102030u);
    GDRV_fn_vUpdateScreenFade(&f, 1.0f);
    EXPECT_EQ(Alpha(f), 127u);  // 0.5 x 255, truncated
    GDRV_fn_vUpdateScreenFade(&f, 1.0f);
    EXPECT_EQ(Alpha(f), 255u);
    EXPECT_TRUE(GDRV_fn_bScreenFadeActive(&f));  // holding
    GDRV_fn_vUpdateScreenFade(&f, 1.0f);
    // The colour stays opaque after the fade has ended, so an inactive fade does not imply a
    // transparent one.
    EXPECT_EQ(Alpha(f), 255u);
    EXPECT_FALSE(GDRV_fn_bScreenFadeActive(&f));
    EXPECT_EQ(GDRV_fn_ulScreenFadeActive(&f), 0u);
}

TEST(GDRV_ScreenFade, FadeInWithoutHoldEndsTheHoldWithinOneFrame) {
    GDRV_st_ScreenFade f = Ended();
    // A fade in holds first and fades afterwards, the reverse of a fade out.
    GDRV_fn_vStartScreenFade(&f, 0x00FFFFFFu, GDRV_C_FadeIn, 1.0f, 0.0f);
    EXPECT_EQ(Alpha(f), 255u);
    // A hold of 0 gets a very high rate instead of a division by zero. At 0.016 s the level would
    // fall by 160, far more than the 1 it has, so a single update ends the hold.
    EXPECT_FLOAT_EQ(f.m_fHoldRate, 10000.0f);
    GDRV_fn_vUpdateScreenFade(&f, 0.016f);
    EXPECT_EQ(f.m_fHoldLevel, 0.0f);
    EXPECT_EQ(Alpha(f), 255u);  // the hold frame leaves the colour opaque
    GDRV_fn_vUpdateScreenFade(&f, 0.25f);
    EXPECT_EQ(Alpha(f), 191u);  // 0.75 x 255
    GDRV_fn_vUpdateScreenFade(&f, 1.0f);
    EXPECT_EQ(Alpha(f), 0u);
    EXPECT_FALSE(GDRV_fn_bScreenFadeActive(&f));
}

TEST(GDRV_ScreenFade, ZeroTimesChangeOnlyColourAndDirection) {
    GDRV_st_ScreenFade f = Ended();
    // A rate that the call would not produce itself, to show that the rates are left alone when
    // both times count as zero. The hold of 0.0001 is short enough for that.
    f.m_fFadeRate = 3.0f;
    GDRV_fn_vStartScreenFade(&f, 0xFFAABBCCu, GDRV_C_FadeIn, 0.0f, 0.0001f);
    EXPECT_FALSE(GDRV_fn_bScreenFadeActive(&f));
    EXPECT_EQ(f.m_ulColour, 0xFFAABBCCu);
    EXPECT_EQ(f.m_ucDirection, GDRV_C_FadeIn);
    EXPECT_EQ(f.m_fFadeRate, 3.0f);
}

TEST(GDRV_ScreenFade, ShorteningAHold) {
    GDRV_st_ScreenFade f = Ended();
    GDRV_fn_vStartScreenFade(&f, 0, GDRV_C_FadeIn, 2.0f, 5.0f);
    // The fade level is 1 and the requested 3 s are not below it, so the rate stays at 1 / 2 =
    // 0.5. The hold is still cut to zero.
    GDRV_fn_vShortenScreenFade(&f, 3.0f, 0.0f);  // a fade time not below its level changes nothing
    EXPECT_EQ(f.m_fHoldLevel, 0.0f);
    EXPECT_FLOAT_EQ(f.m_fFadeRate, 0.5f);
    GDRV_fn_vShortenScreenFade(&f, 0.5f, 0.0f);
    // The new rate is the remaining level over the new time: 1 / 0.5 = 2.
    EXPECT_FLOAT_EQ(f.m_fFadeRate, 2.0f);
    GDRV_fn_vShortenScreenFade(&f, 0.0f, 0.0f);
    EXPECT_FALSE(GDRV_fn_bScreenFadeActive(&f));
}

TEST(GDRV_ScreenFade, StartUpValuesAndOpaque) {
    GDRV_st_ScreenFade f = Ended();
    GDRV_fn_vResetScreenFade(&f);
    EXPECT_EQ(f.m_ulColour, 0xFF000000u);
    EXPECT_EQ(f.m_fHoldRate, 0.625f);
    EXPECT_EQ(f.m_ucDirection, GDRV_C_FadeIn);
    GDRV_st_ScreenFade g = Ended();
    g.m_fHoldRate = 4.0f;
    GDRV_fn_vInitScreenFade(&g);
    EXPECT_EQ(Alpha(g), 255u);
    // Both levels are full, 1 + 1. The rates are not touched, which the hold rate of 4 shows.
    EXPECT_EQ(g.m_fHoldLevel + g.m_fFadeLevel, 2.0f);
    EXPECT_EQ(g.m_fHoldRate, 4.0f);
}

// Replaces the global timer with a zeroed one, so that a test decides how much time a present
// sees.
class PresentTest : public driverkit::DriverTest {
protected:
    void SetUp() override {
        driverkit::DriverTest::SetUp();
        ASSERT_TRUE(create(true, 800, 600));
        driver = GDRV_g_pstDriver;
        device = driver->m_pstDevice;
        savedTimer = TIM_g_pstTimer;
        std::memset(&timer, 0, sizeof timer);
        TIM_g_pstTimer = &timer;
    }
    void TearDown() override {
        // The global must stop pointing at the member before the fixture goes away, and the base
        // class tears the driver down with the original timer in place.
        TIM_g_pstTimer = savedTimer;
        driverkit::DriverTest::TearDown();
    }
    DWORD state(D3DRENDERSTATETYPE id) {
        DWORD v = 0;
        device->GetRenderState(id, &v);
        return v;
    }
    GDRV_cl_Driver* driver = nullptr;
    IDirect3DDevice9* device = nullptr;
    TIM_st_Timer timer;
    TIM_st_Timer* savedTimer = nullptr;
};

TEST_F(PresentTest, RunningFadeIsDrawnOverTheWholeBackBufferThenPresented) {
    // The order of arguments differs from GDRV_fn_vStartScreenFade: here the direction comes last,
    // after both times.
    GDRV_fn_vFadeScreen(0x00336699u, 2.0f, 1.0f, GDRV_C_FadeOut);
    ASSERT_TRUE(GDRV_fn_bIsFading(GDRV_C_FadeOut));
    EXPECT_FALSE(GDRV_fn_bIsFading(GDRV_C_FadeIn));
    GDRV_fn_vUpdateScreenFade(&driver->m_stScreenFade, 1.0f);  // alpha 127
    // These states differ from what a flat overlay needs, so finding them unchanged after the
    // present proves that they were restored.
    device->SetRenderState(D3DRS_ZENABLE, 1);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    timer.m_fRawFrameDelta = 0.5f;
    d3d9_testing::ClearDraws(device);
    const unsigned presents = d3d9_testing::PresentCount(device);

    EXPECT_TRUE(GDRV_fn_bPresent());
    EXPECT_EQ(d3d9_testing::PresentCount(device), presents + 1);
    const auto draws = d3d9_testing::Draws(device);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].kind, d3d9_testing::DrawKind::PrimitiveUP);
    EXPECT_EQ(draws[0].primitiveType, D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(draws[0].primitiveCount, 2u);
    // A vertex is four floats and a colour, 16 + 4 = 20 bytes, and the strip has four of them, 80
    // bytes.
    EXPECT_EQ(draws[0].stride, 20u);
    EXPECT_EQ(draws[0].declaration, driver->m_pstFadeDeclaration);
    ASSERT_EQ(draws[0].vertices.size(), 80u);
    float last[4];
    DWORD colour = 0;
    // The fourth vertex starts at byte 3 x 20 = 60 and its colour at 60 + 16 = 76. It is the
    // corner at the full back buffer size.
    std::memcpy(last, draws[0].vertices.data() + 60, 16);
    std::memcpy(&colour, draws[0].vertices.data() + 76, 4);
    EXPECT_EQ(last[0], 800.0f);
    EXPECT_EQ(last[1], 600.0f);
    EXPECT_EQ(last[3], 1.0f);
    // The alpha is 0x7F, or 127, so the quad is drawn with the state from before this present
    // advances the fade.
    EXPECT_EQ(colour, 0x7F336699u);

    // States pushed around the quad are back; the blend factors stay set.
    EXPECT_EQ(state(D3DRS_ZENABLE), 1u);
    EXPECT_EQ(state(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CCW));
    EXPECT_EQ(state(D3DRS_ALPHATESTENABLE), 1u);
    EXPECT_EQ(state(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_SRCALPHA));
    EXPECT_EQ(driver->m_lSceneDepth, 0);
    // A frame of 0.5 s advances the fade by 0.2 s only: 1.2 of 2 s.
    EXPECT_FLOAT_EQ(driver->m_stScreenFade.m_fFadeLevel, 0.4f);
}

TEST_F(PresentTest, EndedFadeDrawsNothingAndLostDevicesStillAnswerTrue) {
    // Both levels have to be zero, since either of them keeps a fade active.
    driver->m_stScreenFade.m_fHoldLevel = 0.0f;
    driver->m_stScreenFade.m_fFadeLevel = 0.0f;
    d3d9_testing::ClearDraws(device);
    EXPECT_TRUE(GDRV_fn_bPresent());
    EXPECT_TRUE(d3d9_testing::Draws(device).empty());
    d3d9_testing::LoseDevice(device);
    EXPECT_TRUE(GDRV_fn_bPresent());

    GDRV_fn_vSetFadeOpaque();
    EXPECT_TRUE(GDRV_fn_bIsFading(GDRV_C_FadeIn));
}

TEST_F(PresentTest, NeutralRampAndNoSecondCallForTheSameValues) {
    GDRV_fn_vComputeGammaRamp(driver, 1.0f, 1.0f, 0.0f, 1);
    D3DGAMMARAMP ramp{};
    device->GetGammaRamp(0, &ramp);
    for (int i = 0; i < 256; ++i) {
        // Entries are 16 bits wide, so a neutral ramp rises by 257 for each step and ends at 255 x
        // 257 = 65535. The tolerance of 1 allows for rounding.
        EXPECT_NEAR(ramp.red[i], i * 257, 1) << i;
        EXPECT_EQ(ramp.blue[i], ramp.red[i]);
    }
    EXPECT_EQ(d3d9_testing::LastGammaFlags(device), D3DSGR_CALIBRATE);
    d3d9_testing::ClearCallCounts();
    // The last argument forces the call to the device. With 0, unchanged values are recognised and
    // nothing is sent.
    GDRV_fn_vComputeGammaRamp(driver, 1.0f, 1.0f, 0.0f, 0);
    EXPECT_EQ(d3d9_testing::CallCount("SetGammaRamp"), 0u);
    GDRV_fn_vComputeGammaRamp(driver, 1.0f, 1.0f, 0.0f, 1);
    EXPECT_EQ(d3d9_testing::CallCount("SetGammaRamp"), 1u);
}

TEST_F(PresentTest, ContrastClipsBothEndsAndTheSettingsFollow) {
    GDRV_fn_vComputeGammaRamp(driver, 1.0f, 2.0f, 0.0f, 0);
    D3DGAMMARAMP ramp{};
    device->GetGammaRamp(0, &ramp);
    // Doubling the contrast leaves about the middle half of the entries on the slope; those below
    // are clipped to 0 and those above to 65535.
    for (int i = 0; i < 63; ++i) EXPECT_EQ(ramp.green[i], 0) << i;
    for (int i = 192; i < 256; ++i) EXPECT_EQ(ramp.green[i], 65535) << i;
    EXPECT_GT(ramp.green[128], 0);
    EXPECT_LT(ramp.green[128], 65535);
    EXPECT_EQ(driver->m_stVideoSettings.m_fContrast, 2.0f);

    // Channels of their own: each computed from its values, then one set.
    GDRV_fn_vComputeGammaRed(driver, 1.0f, 1.0f, 0.5f, 0);
    // Computing one channel merely marks the ramp as changed. The device sees it when the ramp is
    // applied.
    EXPECT_EQ(driver->m_stGamma.m_ucRampChanged, 1);
    d3d9_testing::ClearCallCounts();
    GDRV_fn_vApplyGammaRamp(driver, 0);
    EXPECT_EQ(d3d9_testing::CallCount("SetGammaRamp"), 1u);
    device->GetGammaRamp(0, &ramp);
    // At entry 0 only the offset of 0.5 counts: 0.5 x 65535, truncated, is 32767. Green keeps its
    // earlier values.
    EXPECT_EQ(ramp.red[0], 32767);
    EXPECT_EQ(ramp.green[0], 0);
}

TEST_F(PresentTest, TexturesAreBoundWithTheirPalette) {
    MAT_cl_Texture* record = GDRV_fn_pstNewTextureHandle();
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &record->m_pstTexture, nullptr),
              D3D_OK);
    // 256 entries of 4 bytes.
    record->m_pstPalette = static_cast<PALETTEENTRY*>(MEM_fn_pvAlloc(1024));
    std::memset(record->m_pstPalette, 0xFF, 1024);  // opaque: the adapter has no alpha palettes
    record->m_ulPaletteNumber = 9;
    GDRV_fn_vSetPaletteEntries(9, record->m_pstPalette);
    GDRV_fn_vSetTexture(driver, 2, record);
    IDirect3DBaseTexture9* bound = nullptr;
    device->GetTexture(2, &bound);
    EXPECT_EQ(bound, record->m_pstTexture);
    // GetTexture adds a reference to what it returns, which has to be given back here.
    if (bound) bound->Release();
    UINT palette = 0;
    device->GetCurrentTexturePalette(&palette);
    // Binding the texture also makes its palette number current, so the entries were stored under
    // 9 beforehand.
    EXPECT_EQ(palette, 9u);
    GDRV_fn_vSetTexture(driver, 2, nullptr);
    device->GetTexture(2, &bound);
    EXPECT_EQ(bound, nullptr);
    GDRV_fn_vReleaseTextureHandle(record);
}

}  // namespace
