// The video settings, the screen fade and the render options as the
// rendering layer reaches them: each setter against the driver's record it
// writes, and nothing without a driver.
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/graphics/detail/GFX_Render.h"
#include "engine/rendering/graphics/detail/GFX_VideoAccess.h"
#include "tests/engine/rendering/graphics/draw/DrawKit.h"

namespace {

using VideoAccessTest = drawkit::DrawTest;

// The record pointer is fetched once, and each setter's write is then read through it, so the
// setters must work on the driver's own record and not on a copy.
TEST_F(VideoAccessTest, DisplayFlagsAndWantedValues) {
    GDRV_st_VideoSettings* s = GFX_fn_pGetVideoSettings();
    // An assertion that ends the test, because the lines below dereference the pointer.
    ASSERT_EQ(s, &driver->m_stVideoSettings);
    struct Case {
        const char* what;
        void (*set)(bool);
        bool (*get)();
        uint32_t bit;
        // Which state of the bit stands for "on". Full screen is stored inverted, as the absence
        // of the windowed bit.
        bool bitWhenSet;
    };
    const Case cases[] = {
        {"full screen clears the windowed bit", GFX_fn_vSetFullScreen, GFX_fn_bIsFullScreen, GDRV_C_VideoWindowed, false},
        {"lower texture resolution", GFX_fn_vSetLowerTextureRes, GFX_fn_bLowerTextureRes, GDRV_C_VideoLowerTextureRes,
         true},
    };
    for (const Case& c : cases) {
        for (bool on : {true, false}) {
            c.set(on);
            EXPECT_EQ(c.get(), on) << c.what;
            // For full screen turned off, on and bitWhenSet are both false, so the comparison is
            // true and the windowed bit must be set.
            EXPECT_EQ((s->m_ulFlags & c.bit) != 0, on == c.bitWhenSet) << c.what;
        }
    }
    // The resolution index is filled with ones first, so an anti-alias setter that spilled over or
    // cleared too much would show in it.
    s->m_ulFlags |= GDRV_C_VideoResolutionIndexMask;
    GFX_fn_vSetAntiAliasIndex(0x25);  // five bits: 5
    EXPECT_EQ(GDRV_fn_ulMultisampleIndex(s), 5u);
    EXPECT_EQ(GDRV_fn_ulResolutionIndex(s), GDRV_C_VideoResolutionIndexMask) << "the neighbouring bits stay";
    GFX_fn_vSetAntiAliasMode(4);
    EXPECT_EQ(s->m_ulMultisampleMode, 4u);
    GFX_fn_vSetResolution(1280, 720);
    EXPECT_EQ(s->m_uwWidth, 1280u);
    EXPECT_EQ(s->m_uwHeight, 720u);
    GFX_fn_vSetFarClipCoef(0.75f);
    // Exact comparison holds because the value is expected back as stored, with no arithmetic in
    // between.
    EXPECT_EQ(GFX_fn_fGetFarClipCoef(), 0.75f);
    GFX_fn_vSetGammaRamp(1.2f, 0.9f, 0.1f);
    EXPECT_EQ(GFX_fn_fGetGamma(), 1.2f);
    EXPECT_EQ(GFX_fn_fGetContrast(), 0.9f);
    EXPECT_EQ(GFX_fn_fGetLuminance(), 0.1f);
    EXPECT_EQ(driver->m_stGamma.m_afGamma[0], 1.2f);
    EXPECT_EQ(GFX_fn_ulGetGpuVendor(), driver->m_ulVendor);
    EXPECT_TRUE(GFX_fn_bCanRenderHalfFloat());  // the default adapter offers it
}

TEST_F(VideoAccessTest, ShadowsAndRenderOptions) {
    // The options word is a global that outlives the fixture, so it is put back at the end. The
    // checks in between do not stop the test, so a failed one still reaches the restore.
    const uint32_t saved = GFX_g_ulRenderOptions;
    GFX_g_ulRenderOptions = 0;
    // Only the lowest bit counts: 3 is binary 11 and turns shadows on, while 2 is binary 10 and
    // turns them off although it is not zero.
    GFX_fn_vSetShadows(3);  // bit 0 of the flag
    EXPECT_EQ(GFX_g_ulRenderOptions, GFX_k_RenderOptionShadows);
    EXPECT_TRUE(GFX_fn_bShadowsOn());
    GFX_fn_vSetShadows(2);
    EXPECT_EQ(GFX_g_ulRenderOptions, 0u);
    EXPECT_FALSE(GFX_fn_bShadowsOn());
    struct Case {
        void (*set)(uint8_t);
        uint32_t bit;
    };
    for (const Case& c : {Case{GFX_fn_vSetRenderOptionBit1, GFX_C_OptionBit1}, Case{GFX_fn_vSetRenderOptionBit3, GFX_C_OptionBit3},
                          Case{GFX_fn_vSetRenderOptionBit28, GFX_C_OptionBit28}}) {
        // 0x40 has its lowest bit clear, so these setters must take a nonzero value as on, unlike
        // the shadow setter.
        c.set(0x40);
        EXPECT_EQ(GFX_g_ulRenderOptions, c.bit);
        c.set(0);
        EXPECT_EQ(GFX_g_ulRenderOptions, 0u);
    }
    GFX_fn_vSetRenderOptionBit22();
    EXPECT_EQ(GFX_g_ulRenderOptions, GFX_k_RenderOptionStarted);
    GFX_g_ulRenderOptions = saved;
}

TEST_F(VideoAccessTest, ScreenFade) {
    GFX_fn_vStartScreenFade(0x00102030u, 1.0f, 0.5f, GDRV_C_FadeOut);
    EXPECT_TRUE(GFX_fn_bIsScreenFadeActive(GDRV_C_FadeOut));
    EXPECT_FALSE(GFX_fn_bIsScreenFadeActive(GDRV_C_FadeIn));
    // With both times at zero the running fade has to end at once.
    GFX_fn_vShortenScreenFade(0.0f, 0.0f);
    EXPECT_FALSE(GFX_fn_bIsScreenFadeActive(GDRV_C_FadeOut));
    GFX_fn_vCoverScreen();
    const GDRV_st_ScreenFade& fade = driver->m_stScreenFade;
    // The top byte is the alpha. The fade above was started with zero there, so full cover must
    // give 0xFF.
    EXPECT_EQ(fade.m_ulColour >> 24, 0xFFu);
    EXPECT_EQ(fade.m_fFadeLevel, 1.0f);
    EXPECT_EQ(fade.m_fHoldLevel, 1.0f);
    EXPECT_TRUE(GFX_fn_bIsScreenFadeActive(GDRV_C_FadeIn));
}

TEST(VideoAccessWithoutDriver, GettersAnswerNothing) {
    // The plain TEST creates no driver. One left behind by an earlier test would be changed by the
    // setters below, so the test stops here.
    ASSERT_EQ(GDRV_g_pstDriver, nullptr);
    GFX_fn_vSetFullScreen(true);
    GFX_fn_vSetGammaRamp(1, 1, 1);
    GFX_fn_vStartScreenFade(0, 1, 1, 0);
    EXPECT_EQ(GFX_fn_pGetVideoSettings(), nullptr);
    EXPECT_FALSE(GFX_fn_bIsFullScreen());
    EXPECT_FALSE(GFX_fn_bIsScreenFadeActive(0));
    EXPECT_FALSE(GFX_fn_bCanRenderHalfFloat());
    // The ramp of 1 passed above is not remembered elsewhere: without a driver the answer is zero.
    EXPECT_EQ(GFX_fn_fGetGamma(), 0.0f);
}

}  // namespace
