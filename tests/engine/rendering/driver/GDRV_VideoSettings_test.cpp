// The user's video settings: reading with defaults, writing, the "Default"
// section, and the per-frame comparison with the mode in use.
#include <gtest/gtest.h>

#include "engine/rendering/driver/detail/GDRV_Driver.h"
#include "tests/engine/rendering/driver/DriverKit.h"

namespace {

using driverkit::DriverTest;

// Checks how video settings travel between the settings file, the settings record and the running
// driver. The fixture's tests work on a record of their own with no driver created: they write a
// file, load or save, and compare fields and text. The later tests use DriverTest directly and
// change the record inside a live driver, where GDRV_fn_bApplyVideoSettings reports a difference
// and GDRV_fn_vCheckDevice then resets the device. Loading allocates tables in the record, so each
// loaded record has to be freed.
class VideoSettingsTest : public DriverTest {
protected:
    void TearDown() override {
        GDRV_fn_vFreeVideoSettings(&settings);
        DriverTest::TearDown();
    }
    GDRV_st_VideoSettings settings{};
};

TEST_F(VideoSettingsTest, MissingSectionGivesTheDefaults) {
    // Gamma=3 stands in another section and must not be picked up; the default 1.0 is expected.
    writeSettings("[Other]\r\nGamma=3\r\n");
    // With all bits set beforehand, the checks below show that loading clears the off switches and
    // both indices instead of just adding bits.
    settings.m_ulFlags = 0xFFFFFFFFu;  // indices and switches from before
    settings.m_uwWidth = 1024;
    GDRV_fn_vLoadVideoSettings(&settings);
    EXPECT_EQ(settings.m_ulFlags & GDRV_C_VideoWindowed, 0u);
    EXPECT_NE(settings.m_ulFlags & GDRV_C_VideoDisplayShadow, 0u);
    EXPECT_NE(settings.m_ulFlags & GDRV_C_VideoUseHDR, 0u);
    EXPECT_EQ(settings.m_ulFlags & GDRV_C_VideoLowerTextureRes, 0u);
    EXPECT_EQ(GDRV_fn_ulResolutionIndex(&settings), 0u);
    EXPECT_EQ(GDRV_fn_ulMultisampleIndex(&settings), 0u);
    EXPECT_FLOAT_EQ(settings.m_fGamma, 1.0f);
    EXPECT_FLOAT_EQ(settings.m_fContrast, 1.0f);
    EXPECT_FLOAT_EQ(settings.m_fLuminance, 0.0f);
    EXPECT_FLOAT_EQ(settings.m_fFarClipCoef, 1.0f);
    EXPECT_EQ(settings.m_ulMultisampleMode, 0u);
    EXPECT_EQ(settings.m_uwWidth, 0u);
    EXPECT_EQ(settings.m_uwHeight, 0u);
    // Loading reserves room in the two tables, so their capacity is checked and not their count.
    EXPECT_GE(settings.m_stResolutions.m_ulCapacity, 32u);
    EXPECT_GE(settings.m_stMultisampleTypes.m_ulCapacity, 8u);
}

TEST_F(VideoSettingsTest, ValuesAreReadFromTheSectionAndBadTextGivesZero) {
    // Windowed=3 and UseHDR=2 show that a switch takes bit 0 of the number, not whether it is
    // non-zero. Constrast is the key as the file has it, in the saved text as well; under another
    // spelling the value would not be found and the default 1.0 would come back.
    writeSettings(
        "[VideoSettings]\r\nWindowed=3\r\nDisplayShadow=0\r\nUseHDR=2\r\nGamma=1.5\r\nConstrast=abc\r\n"
        "Luminance=0.25\r\nFarClipCoef=2\r\nLowerTextureRes=1\r\nFsaaMode=4\r\nWidth=1280\r\nHeight=720\r\n");
    GDRV_fn_vLoadVideoSettings(&settings);
    EXPECT_NE(settings.m_ulFlags & GDRV_C_VideoWindowed, 0u);  // bit 0 of 3
    EXPECT_EQ(settings.m_ulFlags & GDRV_C_VideoDisplayShadow, 0u);
    EXPECT_EQ(settings.m_ulFlags & GDRV_C_VideoUseHDR, 0u);  // bit 0 of 2
    EXPECT_NE(settings.m_ulFlags & GDRV_C_VideoLowerTextureRes, 0u);
    EXPECT_FLOAT_EQ(settings.m_fGamma, 1.5f);
    // The key is there but its text is no number, so the result is 0 and not the default.
    EXPECT_FLOAT_EQ(settings.m_fContrast, 0.0f);
    EXPECT_FLOAT_EQ(settings.m_fLuminance, 0.25f);
    EXPECT_FLOAT_EQ(settings.m_fFarClipCoef, 2.0f);
    EXPECT_EQ(settings.m_ulMultisampleMode, 4u);
    // The size is the window code's to read.
    EXPECT_EQ(settings.m_uwWidth, 0u);
    EXPECT_EQ(settings.m_uwHeight, 0u);
}

TEST_F(VideoSettingsTest, SavedValuesReadBackInTheirTextForm) {
    // These two keys are the ones saving does not write. Both are given values that differ from
    // the record's, so an overwrite would show in the text below.
    writeSettings("[VideoSettings]\r\nWindowed=1\r\nFarClipCoef=3\r\n");
    settings.m_ulFlags = GDRV_C_VideoDisplayShadow | GDRV_C_VideoLowerTextureRes;
    settings.m_fGamma = 1.25f;
    settings.m_fContrast = 0.5f;
    settings.m_fLuminance = -0.125f;
    settings.m_ulMultisampleMode = 4;
    settings.m_uwWidth = 1360;
    settings.m_uwHeight = 768;
    GDRV_fn_vSaveVideoSettings(&settings);
    // Keys already in the file stay in place and the new ones follow in the order of writing.
    // Switches are written as 0 or 1, and the fractions with four decimals.
    EXPECT_EQ(readSettings(),
              "[VideoSettings]\r\nWindowed=1\r\nFarClipCoef=3\r\nDisplayShadow=1\r\nUseHDR=0\r\nGamma=1.2500\r\n"
              "Constrast=0.5000\r\nLuminance=-0.1250\r\nLowerTextureRes=1\r\nFsaaMode=4\r\nWidth=1360\r\n"
              "Height=768\r\n");

    GDRV_st_VideoSettings back{};
    GDRV_fn_vLoadVideoSettings(&back);
    // The windowed bit is masked out because it comes from the file's Windowed=1, while the saved
    // record had it clear.
    EXPECT_EQ(back.m_ulFlags & ~GDRV_C_VideoWindowed, settings.m_ulFlags);
    EXPECT_FLOAT_EQ(back.m_fGamma, 1.25f);
    EXPECT_FLOAT_EQ(back.m_fLuminance, -0.125f);
    EXPECT_FLOAT_EQ(back.m_fFarClipCoef, 3.0f);  // not written, left as it was in the file
    EXPECT_EQ(back.m_ulMultisampleMode, 4u);
    // A second record has its own tables, which TearDown does not know about.
    GDRV_fn_vFreeVideoSettings(&back);
}

TEST_F(VideoSettingsTest, DefaultSectionReplacesTheChoicesButNotTheWindowOrTables) {
    settings.m_ulFlags = GDRV_C_VideoWindowed | 3;  // windowed, resolution index 3
    settings.m_fFarClipCoef = 7.0f;
    GDRV_fn_vLoadDefaultVideoSettings(&settings);  // no file at all
    // Without a file the default size is 640x480, unlike the ordinary load, which leaves the size
    // at 0.
    EXPECT_EQ(settings.m_uwWidth, 640u);
    EXPECT_EQ(settings.m_uwHeight, 480u);
    EXPECT_NE(settings.m_ulFlags & GDRV_C_VideoWindowed, 0u);
    EXPECT_EQ(GDRV_fn_ulResolutionIndex(&settings), 3u);
    EXPECT_FLOAT_EQ(settings.m_fFarClipCoef, 7.0f);
    EXPECT_NE(settings.m_ulFlags & GDRV_C_VideoUseHDR, 0u);

    writeSettings("[Default]\r\nWidth=70000\r\nHeight=1080\r\nUseHDR=0\r\nFsaaMode=2\r\n");
    GDRV_fn_vLoadDefaultVideoSettings(&settings);
    // 70000 - 65536 = 4464 is what the 16-bit field keeps.
    EXPECT_EQ(settings.m_uwWidth, 70000u & 0xFFFF);  // low 16 bits
    EXPECT_EQ(settings.m_uwHeight, 1080u);
    EXPECT_EQ(settings.m_ulFlags & GDRV_C_VideoUseHDR, 0u);
    EXPECT_EQ(settings.m_ulMultisampleMode, 2u);
}

// ---- The per-frame comparison, on a running driver ----------------------------------------------

TEST_F(DriverTest, DefaultsOnTheNextFrameMoveTo640x480AndResetOnce) {
    ASSERT_TRUE(create(true, 1280, 720));
    GDRV_st_VideoSettings* s = &GDRV_g_pstDriver->m_stVideoSettings;
    EXPECT_EQ(GDRV_fn_uwBackBufferWidth(), 1280);
    // Right after creation the settings and the mode in use agree.
    EXPECT_FALSE(GDRV_fn_bApplyVideoSettings());

    GDRV_fn_vLoadDefaultVideoSettings(s);
    const bool changed = GDRV_fn_bApplyVideoSettings();
    EXPECT_TRUE(changed);
    // Applying the settings reports the change but does not reset; its result is passed on here,
    // and this call resets the device.
    GDRV_fn_vCheckDevice(changed);
    EXPECT_EQ(d3d9_testing::SuccessfulResets(GDRV_fn_pGetDevice()), 1u);
    EXPECT_EQ(GDRV_fn_uwBackBufferWidth(), 640);
    EXPECT_EQ(GDRV_fn_uwBackBufferHeight(), 480);
    EXPECT_FALSE(GDRV_fn_bApplyVideoSettings());
}

TEST_F(DriverTest, WantedSizeNotInTheTableTakesTheNearestInsteadOfResettingEveryFrame) {
    ASSERT_TRUE(create(true, 800, 600));
    GDRV_st_VideoSettings* s = &GDRV_g_pstDriver->m_stVideoSettings;
    // The nearest entry in the resolution table is 1360x768.
    s->m_uwWidth = 1366;
    s->m_uwHeight = 770;
    ASSERT_TRUE(GDRV_fn_bApplyVideoSettings());
    GDRV_fn_vCheckDevice(true);
    EXPECT_EQ(GDRV_fn_uwBackBufferWidth(), 1360);
    EXPECT_EQ(GDRV_fn_uwBackBufferHeight(), 768);
    // The size found is written back to the settings. If 1366 stayed there, it would differ from
    // the back buffer on each frame and cause a reset every time.
    EXPECT_EQ(s->m_uwWidth, 1360);
    for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(GDRV_fn_bApplyVideoSettings()) << frame;
    EXPECT_EQ(d3d9_testing::SuccessfulResets(GDRV_fn_pGetDevice()), 1u);
}

TEST_F(DriverTest, WindowedSwitchAndMultisampleModeAreChangesToo) {
    ASSERT_TRUE(create(true, 800, 600));
    GDRV_st_VideoSettings* s = &GDRV_g_pstDriver->m_stVideoSettings;
    s->m_ulMultisampleMode = 4;
    EXPECT_TRUE(GDRV_fn_bApplyVideoSettings());
    EXPECT_EQ(s->m_ulMultisampleMode, 4u);
    EXPECT_EQ(GDRV_g_pstDriver->m_pstPresentParameters->SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_EQ(GDRV_g_pstDriver->m_pstPresentParameters->MultiSampleType, D3DMULTISAMPLE_NONE);
    // No reset has happened in between, so the call compares with the parameters it has already
    // updated and not with the device's state.
    EXPECT_FALSE(GDRV_fn_bApplyVideoSettings());

    // A type the adapter does not offer falls back to none, once.
    s->m_ulMultisampleMode = 3;
    EXPECT_TRUE(GDRV_fn_bApplyVideoSettings());
    // The fallback is stored in the settings too, so the next call finds no difference.
    EXPECT_EQ(s->m_ulMultisampleMode, 0u);
    EXPECT_FALSE(GDRV_fn_bApplyVideoSettings());

    // The driver was created windowed, so clearing the bit is a change, and it has to reach both
    // the capability bits and the present parameters.
    s->m_ulFlags &= ~GDRV_C_VideoWindowed;
    EXPECT_TRUE(GDRV_fn_bApplyVideoSettings());
    EXPECT_EQ(GDRV_g_pstDriver->m_ulCapabilities & GDRV_C_CapWindowed, 0u);
    EXPECT_FALSE(GDRV_g_pstDriver->m_pstPresentParameters->Windowed);
}

}  // namespace
