// The post-processing targets around a device reset: released by the
// before-reset hook (or the reset could not succeed), made again for the new
// back-buffer size by the after-reset hook while HDR is on.
#include <gtest/gtest.h>

#include "engine/GraphicDRiVer/GDRV/GDRV_Driver.h"
#include "engine/GraphicDRiVer/Renderer/GDRV_PostProcess.h"
#include "tests/engine/GraphicDRiVer/GDRV/DriverKit.h"

namespace {

// Checks the first post-processing target across device resets with HDR on and off, and after a
// failed creation. ResizeAndReset writes the new size into the driver's present parameters before
// GDRV_fn_vCheckDevice resets the device, so the hooks see that size. Target reads the size back
// from the texture and gives zeros when the slot is empty. TearDown releases the targets while the
// device still exists.
class PostProcessTest : public driverkit::DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        ASSERT_TRUE(create(true));
        device = GDRV_fn_pGetDevice();
    }
    void TearDown() override {
        GDRV_fn_vReleasePostRenderTargets();
        DriverTest::TearDown();
    }
    static D3DSURFACE_DESC Target() {
        D3DSURFACE_DESC desc{};
        if (IDirect3DTexture9* t = GDRV_g_stPostProcess.m_apstTargets[0]) t->GetLevelDesc(0, &desc);
        return desc;
    }
    void ResizeAndReset(UINT width, UINT height) {
        GDRV_g_pstDriver->m_pstPresentParameters->BackBufferWidth = width;
        GDRV_g_pstDriver->m_pstPresentParameters->BackBufferHeight = height;
        GDRV_fn_vCheckDevice(true);
    }
    IDirect3DDevice9* device = nullptr;
};

TEST_F(PostProcessTest, TargetsFollowTheBackBufferThroughAReset) {
    GDRV_fn_vSetUseHDR(true);
    GDRV_fn_vInitPostProcess(800, 600);
    EXPECT_EQ(GDRV_g_pstDriver->m_pfnPostProcessBeforeReset, GDRV_fn_vPostProcessBeforeReset);
    EXPECT_EQ(GDRV_g_pstDriver->m_pfnPostProcessAfterReset, GDRV_fn_vPostProcessAfterReset);
    EXPECT_EQ(GDRV_g_stPostProcess.m_pstDevice, device);
    EXPECT_EQ(Target().Width, 300u);   // 800 / 3 + 32 = 298, up to a multiple of 15
    EXPECT_EQ(Target().Height, 240u);  // 600 / 3 + 32 = 232
    EXPECT_EQ(GDRV_g_stPostProcess.m_ulValidFlags, 1u);

    ResizeAndReset(1024, 768);
    EXPECT_EQ(d3d9_testing::SuccessfulResets(device), 1u) << "the target was out of the way";
    // In whole numbers 1024 / 3 + 32 = 341 + 32 = 373, which goes up to 25 * 15 = 375; 768 / 3 +
    // 32 = 256 + 32 = 288 goes up to 20 * 15 = 300.
    EXPECT_EQ(Target().Width, 375u);   // 373
    EXPECT_EQ(Target().Height, 300u);  // 288
}

TEST_F(PostProcessTest, WithoutHdrNothingIsMadeAgain) {
    GDRV_fn_vSetUseHDR(false);
    GDRV_fn_vInitPostProcess(800, 600);
    EXPECT_EQ(GDRV_g_stPostProcess.m_apstTargets[0], nullptr);
    // HDR is on just long enough to make a target, so that the reset with HDR off has one to
    // release and must not replace it.
    GDRV_fn_vSetUseHDR(true);
    ASSERT_TRUE(GDRV_fn_bCreatePostRenderTargets(800, 600));
    GDRV_fn_vSetUseHDR(false);
    ResizeAndReset(640, 480);
    EXPECT_EQ(d3d9_testing::SuccessfulResets(device), 1u);
    EXPECT_EQ(GDRV_g_stPostProcess.m_apstTargets[0], nullptr);
    EXPECT_EQ(GDRV_g_stPostProcess.m_ulValidFlags, 0u);
    GDRV_fn_vReleasePostRenderTargets();  // a second release does nothing
}

TEST_F(PostProcessTest, FailedCreationKeepsTheSlotEmpty) {
    d3d9_testing::FailCall("IDirect3DDevice9::CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_FALSE(GDRV_fn_bCreatePostRenderTargets(800, 600));
    // The slot and the flags are checked besides the result, since TearDown's release works on
    // this same state.
    EXPECT_EQ(GDRV_g_stPostProcess.m_apstTargets[0], nullptr);
    EXPECT_EQ(GDRV_g_stPostProcess.m_ulValidFlags, 0u);
}

}  // namespace
