// The display step: an HDR switch gives the main view its back-buffer-sized
// target sharing the device depth and takes it away again; views that are
// not the main view only follow the size; nothing changes without a change.
#include <gtest/gtest.h>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/graphics/GFX_Services.h"
#include "engine/rendering/graphics/detail/GFX_View.h"
#include "tests/engine/rendering/graphics/pool/PoolKit.h"
#include "tests/kit/ServiceKit.h"

namespace {

int g_iViewportsMarked = 0;
void DisplayMarkViewports() { ++g_iViewportsMarked; }

class GFXDisplay : public poolkit::PoolTest {
protected:
    void SetUp() override {
        PoolTest::SetUp();
        g_iViewportsMarked = 0;
        open();
        view = GFX_fn_pCreateView();
        GFX_fn_vSetViewArea(view, 0, 0, 320, 200);
        m_context.m_pstCurrentView = view;
        // Start from HDR off, applied.
        setHDR(false);
        GFX_fn_bApplyDisplaySettings();
        g_iViewportsMarked = 0;
    }
    void TearDown() override {
        m_context.m_pstCurrentView = nullptr;
        GFX_fn_vDestroyView(view);
        PoolTest::TearDown();
    }
    static void setHDR(bool on) {
        uint32_t& flags = GDRV_g_pstDriver->m_stVideoSettings.m_ulFlags;
        flags = on ? (flags | GDRV_C_VideoUseHDR) : (flags & ~GDRV_C_VideoUseHDR);
    }
    GFX_st_View* view = nullptr;
    static GFX_st_Services withMark() {
        GFX_st_Services table{};
        table.m_pfnMarkViewportsChanged = &DisplayMarkViewports;
        return table;
    }
    servicekit::Scoped<GFX_st_Services> scoped{GFX_g_stServices, GFX_k_stDefaultServices, withMark()};
};

TEST_F(GFXDisplay, HDROnGivesTheMainViewABackBufferTargetAndOffTakesItAway) {
    view->m_uwFlags |= GFX_k_ViewScreen;
    EXPECT_FALSE(GFX_fn_bApplyDisplaySettings());  // nothing changed
    EXPECT_EQ(g_iViewportsMarked, 0);

    setHDR(true);
    ASSERT_TRUE(GFX_fn_bApplyDisplaySettings());
    EXPECT_EQ(GDRV_g_bUseHDR, 1);
    EXPECT_EQ(g_iViewportsMarked, 1);
    EXPECT_EQ(view->m_uwWidth, 800);
    EXPECT_EQ(view->m_uwHeight, 600);
    EXPECT_TRUE(view->m_uwFlags & GFX_k_ViewSizeFromLinked);
    ASSERT_TRUE(view->m_uwFlags & GFX_k_ViewRenderTarget);
    const uint8_t index = view->m_ucRenderTarget;
    GDRV_st_RenderTexture* rt = GFX_fn_pGetPoolRenderTexture(index);
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->m_ulFormatClass, 5u);
    EXPECT_EQ(rt->m_stTexture.m_uwWidth, 800);
    EXPECT_EQ(rt->m_stTexture.m_uwHeight, 600);
    EXPECT_EQ(depthOf(rt), deviceDepth());
    ASSERT_NE(deviceDepth(), nullptr);

    setHDR(false);
    ASSERT_TRUE(GFX_fn_bApplyDisplaySettings());
    EXPECT_FALSE(view->m_uwFlags & GFX_k_ViewRenderTarget);
    EXPECT_EQ(GFX_fn_pGetPoolRenderTexture(index), rt);  // kept in the pool, not freed
    EXPECT_FALSE(inList(pool()->m_stFreeTargets, index));

    // On again: the view's target is taken back without a new acquisition.
    setHDR(true);
    const uint32_t targets = pool()->m_stTargets.m_ulCount;
    ASSERT_TRUE(GFX_fn_bApplyDisplaySettings());
    EXPECT_TRUE(view->m_uwFlags & GFX_k_ViewRenderTarget);
    EXPECT_EQ(view->m_ucRenderTarget, index);
    EXPECT_EQ(pool()->m_stTargets.m_ulCount, targets);

    // The device reset that follows the change keeps the target and its depth.
    GDRV_fn_vCheckDevice(true);
    EXPECT_TRUE(view->m_uwFlags & GFX_k_ViewRenderTarget);
    EXPECT_NE(rt->m_stTexture.m_pstTexture, nullptr);
    EXPECT_EQ(depthOf(rt), deviceDepth());
}

TEST_F(GFXDisplay, ADisplayModeChangeResizesTheMainViewAndItsTarget) {
    view->m_uwFlags |= GFX_k_ViewScreen;
    setHDR(true);
    ASSERT_TRUE(GFX_fn_bApplyDisplaySettings());
    GDRV_fn_vCheckDevice(true);
    GDRV_st_RenderTexture* rt = GFX_fn_pGetPoolRenderTexture(view->m_ucRenderTarget);
    ASSERT_NE(rt, nullptr);
    // Another mode of the table, asked for by its size.
    GDRV_st_VideoSettings* s = &GDRV_g_pstDriver->m_stVideoSettings;
    ASSERT_GE(BAS_fn_ulGetCount(&s->m_stResolutions), 2u);
    const GDRV_st_Resolution mode =
        *BAS_fn_pGetElement(&s->m_stResolutions, GDRV_fn_ulResolutionIndex(s) == 0 ? 1 : 0);
    ASSERT_NE(mode.uwWidth, GFX_fn_uwBackBufferWidth());
    s->m_uwWidth = mode.uwWidth;
    s->m_uwHeight = mode.uwHeight;
    g_iViewportsMarked = 0;
    ASSERT_TRUE(GFX_fn_bApplyDisplaySettings());
    EXPECT_EQ(g_iViewportsMarked, 1);
    EXPECT_EQ(view->m_uwWidth, mode.uwWidth);
    EXPECT_EQ(view->m_uwHeight, mode.uwHeight);
    GDRV_fn_vCheckDevice(true);
    // The same target, at the new size, with the new device depth.
    EXPECT_EQ(GFX_fn_pGetPoolRenderTexture(view->m_ucRenderTarget), rt);
    EXPECT_EQ(rt->m_stTexture.m_uwWidth, mode.uwWidth);
    EXPECT_EQ(rt->m_stTexture.m_uwHeight, mode.uwHeight);
    EXPECT_EQ(depthOf(rt), deviceDepth());
    EXPECT_TRUE(view->m_uwFlags & GFX_k_ViewRenderTarget);
}

TEST_F(GFXDisplay, AViewThatIsNotTheMainViewOnlyTakesTheSize) {
    setHDR(true);
    ASSERT_TRUE(GFX_fn_bApplyDisplaySettings());
    EXPECT_EQ(view->m_uwWidth, 800);
    EXPECT_FALSE(view->m_uwFlags & GFX_k_ViewRenderTarget);
    EXPECT_EQ(view->m_ucRenderTarget, GFX_k_NoRenderTarget);
    EXPECT_EQ(pool()->m_stTargets.m_ulCount, 0u);
}

TEST_F(GFXDisplay, WithoutATargetTheMainViewKeepsTheBackBuffer) {
    view->m_uwFlags |= GFX_k_ViewScreen;
    setHDR(true);
    d3d9_testing::FailCall("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
    ASSERT_TRUE(GFX_fn_bApplyDisplaySettings());
    EXPECT_FALSE(view->m_uwFlags & GFX_k_ViewRenderTarget);
    EXPECT_EQ(view->m_ucRenderTarget, GFX_k_NoRenderTarget);
}

}  // namespace
