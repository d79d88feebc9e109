// Additional swap chains: slots shared by window and reused when freed, the
// full table, resizing, the pixel read's byte order, and every chain kept
// across a device reset, including a creation that fails on the way.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/rendering/driver/detail/GDRV_Driver.h"
#include "engine/rendering/driver/detail/GDRV_Resources.h"
#include "engine/rendering/driver/detail/GDRV_ScreenFade.h"
#include "engine/rendering/driver/detail/GDRV_SwapChain.h"
#include "tests/engine/rendering/driver/DriverKit.h"

namespace {

// Opens additional swap chains on test windows and checks the driver's slot table after opens,
// closes, resizes, presents and resets. A test gets a window from newWindow, passes it to open,
// and uses the returned slot index to reach the record, which holds the chain, its depth surface,
// the viewport and a reference count. Closing a slot for the last time sets it to null but leaves
// the slot count alone, so the table can have holes. The test device counts calls and fails them
// on request, which shows what reached Direct3D.
class SwapChainTest : public driverkit::DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        ASSERT_TRUE(create(true));
        driver = GDRV_g_pstDriver;
    }
    HWND newWindow() {
        HWND w = window_testing::CreatePlainWindow("GDRV Test", "View", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240);
        windows.push_back(w);
        return w;
    }
    // Passes 4 and 8 as the viewport's position, which later checks rely on. The result is the
    // slot index, or GDRV_C_NoSwapChain when no slot could be made.
    uint8_t open(HWND w, uint16_t width = 320, uint16_t height = 240, uint8_t lockable = 0) {
        return GDRV_fn_ucOpenSwapChain(driver, w, width, height, 4, 8, lockable);
    }
    GDRV_st_SwapChain* record(uint8_t slot) const { return driver->m_apstSwapChains[slot]; }
    // GetBackBuffer adds a reference to the surface, so it is released here; a reference left
    // behind would keep the default-pool surface alive and make a later reset fail. If the call
    // fails, the description stays zeroed.
    static D3DSURFACE_DESC backBufferDesc(GDRV_st_SwapChain* r) {
        IDirect3DSurface9* back = nullptr;
        D3DSURFACE_DESC desc{};
        if (r->m_pstSwapChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back) == D3D_OK) {
            back->GetDesc(&desc);
            back->Release();
        }
        return desc;
    }

    GDRV_cl_Driver* driver = nullptr;
    std::vector<HWND> windows;
};

TEST_F(SwapChainTest, TheSameWindowSharesItsSlotUntilTheLastClose) {
    HWND w = newWindow();
    ASSERT_EQ(open(w), 0);
    // The window is the key, not the size: asking for 640x480 on a window that already has a
    // 320x240 chain gives the same slot and one more reference.
    EXPECT_EQ(open(w, 640, 480), 0);
    EXPECT_EQ(driver->m_ucSwapChainCount, 1);
    EXPECT_EQ(record(0)->m_ucRefCount, 2);
    EXPECT_EQ(GDRV_fn_uwSwapChainWidth(driver, 0), 320);  // the second open changes nothing
    GDRV_st_Viewport vp{};
    GDRV_fn_vGetSwapChainViewport(driver, 0, &vp);
    EXPECT_EQ(vp.m_uwX, 4);
    EXPECT_EQ(vp.m_uwY, 8);
    EXPECT_EQ(vp.m_uwWidth, 320);
    EXPECT_EQ(vp.m_uwHeight, 240);
    GDRV_fn_vCloseSwapChain(driver, 0);
    // Two opens need two closes: the first takes the count from 2 to 1 and the record must stay.
    ASSERT_NE(record(0), nullptr);
    GDRV_fn_vCloseSwapChain(driver, 0);
    EXPECT_EQ(record(0), nullptr);
    // The count bounds the part of the table in use and does not go down when its last slot is
    // freed.
    EXPECT_EQ(driver->m_ucSwapChainCount, 1);
    GDRV_fn_vCloseSwapChain(driver, 0);  // an empty slot is ignored
    GDRV_fn_vCloseSwapChain(driver, 63);
}

TEST_F(SwapChainTest, OpeningWithoutASizeTakesTheWindowsClientArea) {
    // Width and height 0 ask for the window's own size. The window is a WS_POPUP without a border,
    // so its client area is the full 320x240.
    ASSERT_EQ(open(newWindow(), 0, 0), 0);
    EXPECT_EQ(driver->m_ucDeviceLost, 0);
    EXPECT_EQ(GDRV_fn_uwSwapChainWidth(driver, 0), 320);
    EXPECT_EQ(GDRV_fn_uwSwapChainHeight(driver, 0), 240);
    D3DSURFACE_DESC depth{};
    record(0)->m_pstDepthSurface->GetDesc(&depth);
    EXPECT_EQ(depth.Width, 320u);
}

TEST_F(SwapChainTest, AFreedSlotIsTakenAgainWithTheCountUnchanged) {
    // Slot 1 leaves a hole in the middle of the table and slot 2 one at its end; both have to be
    // found again before the table grows.
    for (uint8_t freed : {uint8_t(1), uint8_t(2)}) {
        SCOPED_TRACE(int(freed));
        std::vector<HWND> w{newWindow(), newWindow(), newWindow()};
        for (uint8_t i = 0; i < 3; ++i) ASSERT_EQ(open(w[i]), i);
        GDRV_fn_vCloseSwapChain(driver, freed);
        EXPECT_EQ(driver->m_ucSwapChainCount, 3);
        EXPECT_EQ(open(newWindow()), freed);
        EXPECT_EQ(driver->m_ucSwapChainCount, 3);
        // Frees the remaining records and sets the count back to 0, so that the second round again
        // gets slots 0, 1 and 2.
        GDRV_fn_vFreeSwapChains(driver);
    }
}

TEST_F(SwapChainTest, SixtyFourWindowsFillTheTable) {
    for (uint32_t i = 0; i < GDRV_C_MaxSwapChains; ++i) ASSERT_EQ(open(newWindow(), 8, 8), i);
    // One window more than the table holds: the open is refused and the count stays at its
    // maximum.
    EXPECT_EQ(open(newWindow(), 8, 8), GDRV_C_NoSwapChain);
    EXPECT_EQ(driver->m_ucSwapChainCount, GDRV_C_MaxSwapChains);
    EXPECT_EQ(driver->m_ucDeviceLost, 0);  // a full table is no device failure
    // The driver's close gives every chain back (the kit checks nothing is left).
}

TEST_F(SwapChainTest, ResizingToTheSameSizeLeavesTheDeviceAloneAndZeroCountsAsOne) {
    ASSERT_EQ(open(newWindow()), 0);
    // Opening made a creation call of its own; clearing the counts leaves just those of the
    // resizes.
    d3d9_testing::ClearCallCounts();
    // The size equals the present one, so the call returns without taking over the new position
    // 50, 60 either.
    GDRV_fn_vResizeSwapChain(driver, 0, 320, 240, 50, 60);
    EXPECT_EQ(d3d9_testing::CallCount("CreateAdditionalSwapChain"), 0u);
    EXPECT_EQ(record(0)->m_stViewport.m_uwX, 4);  // nor the viewport

    // A zero side is raised to 1, as Direct3D would otherwise take the size from the window.
    // 320x240 becomes 1x1, which differs, so one new chain is made, and its depth surface has to
    // shrink with it.
    GDRV_fn_vResizeSwapChain(driver, 0, 0, 0, 0, 0);
    EXPECT_EQ(d3d9_testing::CallCount("CreateAdditionalSwapChain"), 1u);
    ASSERT_NE(record(0)->m_pstSwapChain, nullptr);
    const D3DSURFACE_DESC desc = backBufferDesc(record(0));
    EXPECT_EQ(desc.Width, 1u);
    EXPECT_EQ(desc.Height, 1u);
    EXPECT_EQ(GDRV_fn_uwSwapChainWidth(driver, 0), 1);
    EXPECT_EQ(GDRV_fn_uwSwapChainHeight(driver, 0), 1);
    D3DSURFACE_DESC depth{};
    record(0)->m_pstDepthSurface->GetDesc(&depth);
    EXPECT_EQ(depth.Width, 1u);
    EXPECT_EQ(record(0)->m_stViewport.m_uwWidth, 1);
}

TEST_F(SwapChainTest, PixelsReadRedLowThenGreenThenBlue) {
    // The last argument makes the back buffer lockable; without it LockRect below would fail.
    ASSERT_EQ(open(newWindow(), 16, 16, 1), 0);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(record(0)->m_pstSwapChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(back->LockRect(&locked, nullptr, 0), D3D_OK);
    const uint32_t argb = 0xFF102030u;  // alpha 255, red 16, green 32, blue 48
    // Writes the texel at column 5, row 3: three whole rows of Pitch bytes, then five texels of 4
    // bytes. Pitch is used because a row may be longer than 16 * 4 bytes.
    std::memcpy(static_cast<uint8_t*>(locked.pBits) + 3 * locked.Pitch + 4 * 5, &argb, 4);
    back->UnlockRect();
    back->Release();
    uint32_t colour = 0;
    ASSERT_TRUE(GDRV_fn_bReadSwapChainPixel(driver, 0, &colour, 5, 3));
    // The bytes come out in the opposite order to the surface's: red 0x10 goes to bits 0-7, green
    // 0x20 to bits 8-15, blue 0x30 to bits 16-23, and alpha is dropped.
    EXPECT_EQ(colour, 0x00302010u);
    // Columns run from 0 to 15, so 16 is the first one outside.
    EXPECT_FALSE(GDRV_fn_bReadSwapChainPixel(driver, 0, &colour, 16, 0)) << "outside the back buffer";
    EXPECT_FALSE(GDRV_fn_bReadSwapChainPixel(driver, 1, &colour, 0, 0)) << "no such slot";
}

TEST_F(SwapChainTest, TargetsAreNewHandlesWithOneReferenceEach) {
    ASSERT_EQ(open(newWindow()), 0);
    GDRV_st_Handle* colour = nullptr;
    GDRV_st_Handle* depth = nullptr;
    GDRV_st_Viewport vp{};
    ASSERT_TRUE(GDRV_fn_bGetSwapChainTargets(0, &colour, &depth, &vp));
    ASSERT_NE(colour, nullptr);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(colour->m_uwRefCount, 1);
    EXPECT_EQ(GDRV_fn_pHandleSurface(depth), record(0)->m_pstDepthSurface);
    EXPECT_NE(colour->m_ulSize, 0u);
    EXPECT_EQ(vp.m_uwY, 8);
    // The caller owns the one reference of each handle and has to give it back; the chain's record
    // keeps its own surfaces.
    GDRV_fn_vReleaseResourceRef(colour);
    GDRV_fn_vReleaseResourceRef(depth);
    EXPECT_FALSE(GDRV_fn_bGetSwapChainTargets(1, &colour, &depth, nullptr));
    // The record stays in slot 0 but its device objects are gone, so the targets can no longer be
    // had although the slot is not empty.
    GDRV_fn_vReleaseSwapChainObjects(driver, 0);
    EXPECT_FALSE(GDRV_fn_bGetSwapChainTargets(0, &colour, &depth, nullptr));
}

TEST_F(SwapChainTest, PresentGoesToTheSlotsChainWithTheFadeOnSlotZeroOnly) {
    ASSERT_EQ(open(newWindow()), 0);
    ASSERT_EQ(open(newWindow()), 1);
    ASSERT_TRUE(GDRV_fn_bScreenFadeActive(&driver->m_stScreenFade));  // the start-up fade
    IDirect3DDevice9* device = GDRV_fn_pGetDevice();
    struct Case {
        bool drawing;  // the rendering layer runs its draw commands
        uint8_t slot;
        size_t draws;
    };
    // The fade is drawn when two things hold together: the drawing capability is set and the slot
    // is 0. The first two cases each lack one of them, and the chain is presented in all three.
    for (const Case& c : {Case{false, 0, 0}, Case{true, 1, 0}, Case{true, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << c.drawing << " " << int(c.slot));
        if (c.drawing)
            driver->m_ulCapabilities |= GDRV_C_CapDrawingCommands;
        else
            driver->m_ulCapabilities &= ~GDRV_C_CapDrawingCommands;
        d3d9_testing::ClearDraws(device);
        // Slot 0 is presented in the first and the third case, so the count is compared with its
        // value just before the call.
        const unsigned before = d3d9_testing::PresentCount(record(c.slot)->m_pstSwapChain);
        GDRV_fn_vPresentSwapChain(driver, c.slot);
        EXPECT_EQ(d3d9_testing::PresentCount(record(c.slot)->m_pstSwapChain), before + 1);
        EXPECT_EQ(d3d9_testing::Draws(device).size(), c.draws);
    }
    GDRV_fn_vPresentSwapChain(driver, 7);  // nothing there
    // The device's own Present was not used in any case, nor as a fallback for the empty slot 7.
    EXPECT_EQ(d3d9_testing::PresentCount(device), 0u);
}

TEST_F(SwapChainTest, EveryChainSurvivesAScriptedReset) {
    // The three sizes differ, so a chain rebuilt with another slot's size would show in the width
    // check below.
    const std::vector<HWND> w{newWindow(), newWindow(), newWindow()};
    ASSERT_EQ(open(w[0], 100, 50), 0);
    ASSERT_EQ(open(w[1], 200, 60), 1);
    ASSERT_EQ(open(w[2], 300, 70), 2);
    // The count stays 3 with slot 1 null; a walk over the table that did not test for null would
    // fail here.
    GDRV_fn_vCloseSwapChain(driver, 1);  // a hole the reset must step over
    d3d9_testing::LoseDevice(GDRV_fn_pGetDevice(), 0);
    GDRV_fn_vCheckDevice(false);
    // The reset succeeds only when nothing of the default pool is left alive.
    EXPECT_EQ(d3d9_testing::SuccessfulResets(GDRV_fn_pGetDevice()), 1u);
    EXPECT_EQ(driver->m_ucDeviceLost, 0);
    EXPECT_EQ(record(1), nullptr);
    for (uint8_t slot : {uint8_t(0), uint8_t(2)}) {
        ASSERT_NE(record(slot)->m_pstSwapChain, nullptr);
        ASSERT_NE(record(slot)->m_pstDepthSurface, nullptr);
        EXPECT_EQ(backBufferDesc(record(slot)).Width, slot == 0 ? 100u : 300u);
    }
    GDRV_fn_vPresentSwapChain(driver, 2);
    // The count is 1 because the chain made after the reset is a new object that had not been
    // presented before.
    EXPECT_EQ(d3d9_testing::PresentCount(record(2)->m_pstSwapChain), 1u);
}

TEST_F(SwapChainTest, AFailedCreationMarksTheDeviceLost) {
    struct Case {
        const char* call;
    };
    // A slot needs both a chain and a depth surface, so each creation call is made to fail in
    // turn, with the same outcome expected.
    for (const Case& c : {Case{"IDirect3DDevice9::CreateAdditionalSwapChain"},
                          Case{"IDirect3DDevice9::CreateDepthStencilSurface"}}) {
        SCOPED_TRACE(c.call);
        // At opening: no slot, nothing left over, and the next check resets.
        d3d9_testing::FailCall(c.call, D3DERR_OUTOFVIDEOMEMORY);
        EXPECT_EQ(open(newWindow()), GDRV_C_NoSwapChain);
        EXPECT_EQ(driver->m_ucSwapChainCount, 0);
        EXPECT_EQ(driver->m_ucDeviceLost, 1);
        const unsigned resets = d3d9_testing::SuccessfulResets(GDRV_fn_pGetDevice());
        GDRV_fn_vCheckDevice(false);
        // A successful reset here also shows that the failed opening left no default-pool object
        // behind.
        EXPECT_EQ(d3d9_testing::SuccessfulResets(GDRV_fn_pGetDevice()), resets + 1);
        EXPECT_EQ(driver->m_ucDeviceLost, 0);

        // During a reset: the device stays marked lost, and the next check
        // releases everything, resets again and makes the chain.
        ASSERT_EQ(open(newWindow()), 0);
        d3d9_testing::LoseDevice(GDRV_fn_pGetDevice(), 0);
        // The failure applies to one call: the second check below makes the chain without anything
        // being cleared.
        d3d9_testing::FailCall(c.call, D3DERR_OUTOFVIDEOMEMORY);
        GDRV_fn_vCheckDevice(false);
        // The reset itself succeeded, which is why the count goes up; the chain's creation after
        // it failed, and that alone marks the device lost again.
        EXPECT_EQ(d3d9_testing::SuccessfulResets(GDRV_fn_pGetDevice()), resets + 2);
        EXPECT_EQ(driver->m_ucDeviceLost, 1);
        GDRV_fn_vCheckDevice(false);
        EXPECT_EQ(d3d9_testing::SuccessfulResets(GDRV_fn_pGetDevice()), resets + 3);
        EXPECT_EQ(driver->m_ucDeviceLost, 0);
        EXPECT_NE(record(0)->m_pstSwapChain, nullptr);
        EXPECT_NE(record(0)->m_pstDepthSurface, nullptr);
        // Empties the table so that the next case also starts at slot 0 with a count of 0.
        GDRV_fn_vFreeSwapChains(driver);
    }
}

}  // namespace
