// The main loop's display step: a change of the video settings or of the HDR
// switch resets the device once, on the next frame, and nothing else does.
#include <string>

#include "engine/rendering/driver/GDRV.h"
#include "engine/program/exe/ENG_Main.h"
#include "platform/d3d9/d3d9_testing.h"
#include "tests/engine/program/exe/EngineRunKit.h"
#include "tools/bigfile/BigfileBuilder.h"

namespace {

// The enumerator's number picks the test name in ChangeName, so the order here and the order of
// the names there have to stay the same.
enum class Change { None, Resolution, Multisample, HDR };

class DisplayStepTest : public enginerunkit::EngineRunTest, public ::testing::WithParamInterface<Change> {
protected:
    // Starts the engine by its separate steps rather than by ENG_fn_vMain, so that the test can
    // change settings between two frames. One frame runs before the call counts are cleared, which
    // keeps the device calls of the start-up and the first frame out of the counts.
    void SetUp() override {
        EngineRunTest::SetUp();
        const bigbuild::Built built = bigbuild::build({bigbuild::wordListEntry(0x200, {1, 2, 3})});
        const std::string path = program_ + "/Kolm.big";
        ASSERT_TRUE(bigbuild::writeFile(path, built.bytes));
        enginerunkit::WarmShaderCache(documents_);
        ENG_fn_vParseCommandLine(app_, ("/bgl " + path).c_str());
        ENG_fn_vInitEngine(app_);
        // Set before the driver check: a failed assertion leaves SetUp at once, but TearDown still
        // runs and has to close the engine that was started.
        started_ = true;
        ASSERT_NE(GDRV_g_pstDriver, nullptr);
        ENG_fn_vRunFrame(app_);
        d3d9_testing::ClearCallCounts();
    }
    void TearDown() override {
        if (started_) ENG_fn_vCloseEngine(app_);
        EngineRunTest::TearDown();
    }
    bool started_ = false;
};

TEST_P(DisplayStepTest, AChangedSettingResetsTheDeviceOnceAndNoChangeNever) {
    GDRV_st_VideoSettings* s = &GDRV_g_pstDriver->m_stVideoSettings;
    const D3DPRESENT_PARAMETERS* pp = GDRV_g_pstDriver->m_pstPresentParameters;
    uint32_t wanted = 0;
    switch (GetParam()) {
        case Change::None: break;
        case Change::Resolution: {
            // Another mode of the table, asked for by its size.
            ASSERT_GE(BAS_fn_ulGetCount(&s->m_stResolutions), 2u);
            // Picks an index other than the current one: 1 when the current one is 0, otherwise 0.
            const uint32_t other = GDRV_fn_ulResolutionIndex(s) == 0 ? 1 : 0;
            const GDRV_st_Resolution mode = *BAS_fn_pGetElement(&s->m_stResolutions, other);
            s->m_uwWidth = mode.uwWidth;
            s->m_uwHeight = mode.uwHeight;
            wanted = mode.uwWidth;
            break;
        }
        case Change::Multisample:
            ASSERT_GE(BAS_fn_ulGetCount(&s->m_stMultisampleTypes), 2u);
            wanted = *BAS_fn_pGetElement(&s->m_stMultisampleTypes, 1);
            // The mode asked for must differ from the one in use, or there would be no change and
            // the one expected reset would not come.
            ASSERT_NE(wanted, s->m_ulMultisampleMode);
            s->m_ulMultisampleMode = wanted;
            break;
        case Change::HDR:
            // Flipping the bit is a change whichever way the switch stood before; wanted holds the
            // new state as 0 or 1.
            s->m_ulFlags ^= GDRV_C_VideoUseHDR;
            wanted = (s->m_ulFlags & GDRV_C_VideoUseHDR) ? 1 : 0;
            break;
    }
    // One frame is enough to take up the change; the two after it would show a reset that repeats.
    for (int frame = 0; frame < 3; ++frame) ENG_fn_vRunFrame(app_);

    const uint64_t expected = GetParam() == Change::None ? 0 : 1;
    EXPECT_EQ(d3d9_testing::CallCount("IDirect3DDevice9::Reset"), expected);
    // Calls and successes are compared separately: a failed reset followed by a good one would
    // give 2 calls and 1 success.
    EXPECT_EQ(d3d9_testing::SuccessfulResets(GDRV_fn_pGetDevice()), expected);
    EXPECT_EQ(GDRV_g_pstDriver->m_ucDeviceLost, 0);
    switch (GetParam()) {
        case Change::None: break;
        case Change::Resolution: EXPECT_EQ(pp->BackBufferWidth, wanted); break;
        case Change::Multisample:
            EXPECT_EQ(GDRV_fn_ulMultisampleIndex(s), 1u);
            EXPECT_EQ(s->m_ulMultisampleMode, wanted);
            break;
        case Change::HDR: EXPECT_EQ(GDRV_g_bUseHDR, wanted); break;
    }
    // The frames go on being presented after the reset.
    const uint64_t presents = d3d9_testing::CallCount("IDirect3DDevice9::Present");
    ENG_fn_vRunFrame(app_);
    EXPECT_EQ(d3d9_testing::CallCount("IDirect3DDevice9::Present"), presents + 1);
}

std::string ChangeName(const ::testing::TestParamInfo<Change>& info) {
    static const char* const kNames[] = {"None", "Resolution", "Multisample", "HDR"};
    return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Changes, DisplayStepTest,
                         ::testing::Values(Change::None, Change::Resolution, Change::Multisample, Change::HDR),
                         ChangeName);

}  // namespace
