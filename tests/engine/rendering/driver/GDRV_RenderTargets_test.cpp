// Render-target stack: entries made current with their viewports, handle
// references held by the stack, refused pushes and pops, scene nesting and
// the depth-format search.
#include <gtest/gtest.h>

#include "engine/rendering/driver/detail/GDRV_Driver.h"
#include "engine/rendering/driver/detail/GDRV_FormatClass.h"
#include "engine/rendering/driver/detail/GDRV_RenderTargets.h"
#include "engine/rendering/driver/detail/GDRV_Resources.h"
#include "tests/engine/rendering/driver/DriverKit.h"
#include "tests/kit/Kit.h"

namespace {

// Drives the driver's render-target stack through push, pop and replace, and compares the stack
// count and the handles' reference counts with the surfaces and viewport the Direct3D 9 device
// reports. SetUp creates an 800x600 driver whose stack already holds the back buffer, so after n
// pushes the count is n + 1. makeEntry builds entries on whose handles the test owns one
// reference; a push adds one, a pop gives it back, and GDRV_fn_vReleaseSurfacePair drops the
// test's own. Further tests cover scene nesting, clears and the depth-format search, with failures
// scripted through d3d9_testing.
class RenderTargetTest : public driverkit::DriverTest {
protected:
    void SetUp() override {
        driverkit::DriverTest::SetUp();
        ASSERT_TRUE(create(true, 800, 600));
        driver = GDRV_g_pstDriver;
        device = driver->m_pstDevice;
    }
    // A render-target surface and a depth surface in handles the test holds
    // one reference on.
    GDRV_st_RenderTargetEntry makeEntry(UINT width, UINT height, bool withDepth, uint16_t vx, uint16_t vy) {
        IDirect3DSurface9* colour = nullptr;
        EXPECT_EQ(device->CreateRenderTarget(width, height, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &colour,
                                             nullptr),
                  D3D_OK);
        GDRV_st_RenderTargetEntry e{};
        e.m_pstColour = GDRV_fn_pstWrapResource(colour, 0, 0);
        GDRV_fn_vAddResourceRef(e.m_pstColour);
        if (withDepth) {
            IDirect3DSurface9* depth = GDRV_fn_pCreateDepthStencilSurface(0, nullptr, width, height);
            EXPECT_NE(depth, nullptr);
            e.m_pstDepth = GDRV_fn_pstWrapResource(depth, 0, 0);
            GDRV_fn_vAddResourceRef(e.m_pstDepth);
        }
        e.m_uwX = vx;
        e.m_uwY = vy;
        // The viewport is half the surface on each axis, so 256x128 gives 128x64. SetRenderTarget
        // by itself sets a viewport of the whole surface, and the difference shows that the
        // entry's own viewport was applied.
        e.m_uwWidth = static_cast<uint16_t>(width / 2);
        e.m_uwHeight = static_cast<uint16_t>(height / 2);
        return e;
    }
    IDirect3DSurface9* currentTarget() {
        IDirect3DSurface9* s = nullptr;
        device->GetRenderTarget(0, &s);
        // GetRenderTarget added a reference. It goes back at once because callers only compare the
        // pointer.
        if (s) s->Release();
        return s;
    }
    IDirect3DSurface9* currentDepth() {
        IDirect3DSurface9* s = nullptr;
        // With no depth surface set the call finds nothing and s is null, which is how a test sees
        // an entry without depth.
        device->GetDepthStencilSurface(&s);
        if (s) s->Release();
        return s;
    }
    D3DVIEWPORT9 viewport() {
        D3DVIEWPORT9 v{};
        device->GetViewport(&v);
        return v;
    }

    GDRV_cl_Driver* driver = nullptr;
    IDirect3DDevice9* device = nullptr;
};

TEST_F(RenderTargetTest, PushTwoPopOneReturnsToTheFirstWithItsViewport) {
    GDRV_st_RenderTargetEntry a = makeEntry(256, 128, true, 4, 8);
    GDRV_st_RenderTargetEntry b = makeEntry(64, 64, false, 1, 2);
    GDRV_fn_vPushRenderTarget(&a);
    EXPECT_EQ(a.m_pstColour->m_uwRefCount, 2);
    GDRV_fn_vPushRenderTarget(&b);
    EXPECT_EQ(driver->m_ulRenderTargetCount, 3u);
    EXPECT_EQ(currentTarget(), GDRV_fn_pHandleSurface(b.m_pstColour));
    EXPECT_EQ(currentDepth(), nullptr);  // an entry without depth sets none
    EXPECT_EQ(b.m_pstColour->m_uwRefCount, 2);

    GDRV_fn_vPopRenderTarget();
    EXPECT_EQ(b.m_pstColour->m_uwRefCount, 1);
    EXPECT_EQ(currentTarget(), GDRV_fn_pHandleSurface(a.m_pstColour));
    EXPECT_EQ(currentDepth(), GDRV_fn_pHandleSurface(a.m_pstDepth));
    const D3DVIEWPORT9 v = viewport();
    EXPECT_EQ(v.X, 4u);
    EXPECT_EQ(v.Y, 8u);
    EXPECT_EQ(v.Width, 128u);
    EXPECT_EQ(v.Height, 64u);
    EXPECT_EQ(v.MaxZ, 1.0f);

    GDRV_fn_vPopRenderTarget();
    // The entry left is the back buffer's, so its full 800-wide viewport is back as well.
    EXPECT_EQ(driver->m_ulRenderTargetCount, 1u);
    EXPECT_EQ(viewport().Width, 800u);
    // Both counts are 1 by now, so these calls give up the last references. They also clear the
    // entry's pointers, so the entries cannot be pushed again.
    GDRV_fn_vReleaseSurfacePair(&a);
    GDRV_fn_vReleaseSurfacePair(&b);
    EXPECT_EQ(a.m_pstColour, nullptr);
}

TEST_F(RenderTargetTest, ViewportOfZeroSizeLeavesThePreviousOne) {
    GDRV_fn_vSetViewport(driver, 10, 20, 30, 40);
    // A zero in either dimension makes the whole call do nothing, position included: X stays 10
    // instead of becoming 0.
    GDRV_fn_vSetViewport(driver, 0, 0, 0, 100);
    GDRV_fn_vSetViewport(driver, 0, 0, 100, 0);
    GDRV_st_Viewport v{};
    GDRV_fn_vGetDeviceViewport(&v);
    EXPECT_EQ(v.m_uwX, 10);
    EXPECT_EQ(v.m_uwWidth, 30);
    EXPECT_EQ(v.m_uwHeight, 40);

    GDRV_fn_vSetTopViewport(1, 2, 300, 200);
    GDRV_st_Viewport top{};
    GDRV_fn_vGetTopViewport(&top);
    EXPECT_EQ(top.m_uwWidth, 300);
    // A null output pointer has to be accepted.
    GDRV_fn_vGetTopViewport(nullptr);
    EXPECT_EQ(viewport().Height, 200u);
}

TEST_F(RenderTargetTest, FullStackAndEmptyStackAreRefused) {
    GDRV_st_RenderTargetEntry a = makeEntry(32, 32, false, 0, 0);
    // The loop starts at 1 because the back buffer has the first slot: 15 pushes fill the 16
    // entries, and the one handle gains 15 references.
    for (uint32_t i = 1; i < GDRV_C_RenderTargetStackSize; ++i) GDRV_fn_vPushRenderTarget(&a);
    EXPECT_EQ(driver->m_ulRenderTargetCount, 16u);
    kit::DbgCapture capture;
    GDRV_fn_vPushRenderTarget(&a);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "render-target stack full"));
    EXPECT_EQ(driver->m_ulRenderTargetCount, 16u);
    // 1 of the test plus 15 of the stack. A refused push that still took a reference would give 17
    // here, and no pop would return it.
    EXPECT_EQ(a.m_pstColour->m_uwRefCount, 16);
    for (uint32_t i = 1; i < GDRV_C_RenderTargetStackSize; ++i) GDRV_fn_vPopRenderTarget();
    EXPECT_EQ(a.m_pstColour->m_uwRefCount, 1);
    GDRV_fn_vReleaseSurfacePair(&a);

    // Popping the back buffer entry too, then once more.
    GDRV_fn_vPopRenderTarget();
    EXPECT_EQ(driver->m_ulRenderTargetCount, 0u);
    // The count is unsigned, so a pop that lowered it at 0 would wrap to a huge value instead of
    // staying 0.
    GDRV_fn_vPopRenderTarget();
    EXPECT_TRUE(capture.contains(DBG_k_Error, "pop of an empty render-target stack"));
    EXPECT_EQ(driver->m_ulRenderTargetCount, 0u);
}

TEST_F(RenderTargetTest, ReplaceTakesOverTheCallersReferences) {
    GDRV_st_RenderTargetEntry a = makeEntry(32, 32, false, 0, 0);
    GDRV_st_RenderTargetEntry b = makeEntry(16, 16, true, 0, 0);
    GDRV_fn_vPushRenderTarget(&a);
    GDRV_fn_vReleaseSurfacePair(&a);  // the stack holds the only reference now
    // Unlike a push, this adds no reference: b's count stays 1 and now belongs to the stack. The
    // test therefore must not release b itself.
    GDRV_fn_vReplaceRenderTarget(driver, &b, 0);
    EXPECT_EQ(currentTarget(), GDRV_fn_pHandleSurface(b.m_pstColour));
    EXPECT_EQ(b.m_pstColour->m_uwRefCount, 1);
    GDRV_fn_vPopRenderTarget();  // releases b's references: nothing of a or b is left alive
}

TEST_F(RenderTargetTest, SurfaceGettersWrapWithOneReference) {
    GDRV_st_Handle* back = nullptr;
    // The macro takes its operands by reference, so the second one is read after the call has
    // stored the handle.
    EXPECT_EQ(GDRV_fn_pGetBackBuffer(driver, &back), back);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->m_uwRefCount, 1);
    EXPECT_EQ(back->m_ulSize, 800u * 600u * 4u);
    // Starting from a non-null value shows that the getter writes null for an index with no
    // target, rather than leaving the variable alone.
    GDRV_st_Handle* missing = reinterpret_cast<GDRV_st_Handle*>(1);
    GDRV_fn_pGetRenderTarget(driver, &missing, 3);
    EXPECT_EQ(missing, nullptr);
    GDRV_st_RenderTargetEntry entry{};
    GDRV_fn_vGetBackBufferEntry(driver, &entry);
    EXPECT_EQ(entry.m_uwWidth, 800);
    EXPECT_EQ(entry.m_uwHeight, 600);
    EXPECT_NE(entry.m_pstDepth, nullptr);
    GDRV_fn_vReleaseSurfacePair(&entry);
    GDRV_fn_vReleaseResourceRef(back);
}

TEST_F(RenderTargetTest, SceneNestingIssuesOneBeginAndOneEnd) {
    d3d9_testing::ClearCallCounts();
    // An end without a begin is ignored and must not take the depth below 0.
    GDRV_fn_vEndScene(driver);
    EXPECT_EQ(driver->m_lSceneDepth, 0);
    GDRV_fn_vBeginScene(driver);
    GDRV_fn_vBeginScene(driver);
    EXPECT_EQ(d3d9_testing::SceneDepth(device), 1);
    // The depth goes from 2 to 1, so the device's scene stays open until the outer end.
    GDRV_fn_vEndScene(driver);
    EXPECT_EQ(d3d9_testing::SceneDepth(device), 1);
    GDRV_fn_vEndScene(driver);
    EXPECT_EQ(d3d9_testing::CallCount("BeginScene"), 1u);
    EXPECT_EQ(d3d9_testing::CallCount("EndScene"), 1u);
    // A depth already below 0 is put back to 0 without a call to the device.
    driver->m_lSceneDepth = -3;
    GDRV_fn_vEndScene(driver);
    EXPECT_EQ(driver->m_lSceneDepth, 0);
    EXPECT_EQ(d3d9_testing::CallCount("EndScene"), 1u);
}

TEST_F(RenderTargetTest, ClearFlagsMapToTheirTargets) {
    GDRV_fn_vClear(driver, 1, 0xFF336699u);
    EXPECT_EQ(d3d9_testing::BackBufferPixel(device, 5, 5), 0xFF336699u);
    GDRV_fn_vClear(driver, 2, 0xFF000000u);  // depth only: the colour stays
    EXPECT_EQ(d3d9_testing::BackBufferPixel(device, 5, 5), 0xFF336699u);
}

TEST_F(RenderTargetTest, DepthSearchTakesTheFirstSupportedFormat) {
    EXPECT_EQ(GDRV_fn_ulFindDepthStencilFormat(driver, GDRV_k_FormatA8R8G8B8), GDRV_k_FormatD24S8);
    // The fixture's driver and device pointers are stale from here on, so the rest goes through
    // GDRV_g_pstDriver.
    GDRV_fn_vDestroyDriver();
    d3d9_testing::AdapterProfile p = d3d9_testing::DefaultProfile();
    for (D3DFORMAT f : {D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D15S1, D3DFMT_D24X8, D3DFMT_D32}) {
        d3d9_testing::RemoveFormat(p, f);
    }
    d3d9_testing::SetAdapterProfile(p);
    ASSERT_TRUE(create(true));
    EXPECT_EQ(GDRV_fn_ulFindDepthStencilFormat(GDRV_g_pstDriver, GDRV_k_FormatA8R8G8B8), GDRV_k_FormatD16);
    uint32_t bytes = 0;
    IDirect3DSurface9* depth = GDRV_fn_pCreateDepthStencilSurface(0, &bytes, 64, 32);
    ASSERT_NE(depth, nullptr);
    // D16 takes two bytes a pixel: 64 * 32 * 2 = 4096.
    EXPECT_EQ(bytes, 64u * 32u * 2u);
    depth->Release();

    bytes = 77;
    d3d9_testing::FailCall("CreateDepthStencilSurface", D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(GDRV_fn_pCreateDepthStencilSurface(0, &bytes, 64, 32), nullptr);
    EXPECT_EQ(bytes, 77u);  // left unwritten
}

}  // namespace
