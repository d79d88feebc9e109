// The per-frame device check: loss, the wait in the background, the order of
// the reset callbacks around the reset, a reset that keeps failing, and the
// occlusion-query pool kept across resets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/rendering/driver/detail/GDRV_Driver.h"
#include "engine/rendering/driver/detail/GDRV_DriverInternal.h"
#include "tests/engine/rendering/driver/DriverKit.h"

namespace {

using driverkit::DriverTest;

std::vector<std::string> g_log;

// An owner of one default-pool render target, as the engine's owners are:
// released before the reset (or the reset fails), created again after it.
struct Owner {
    const char* name;
    IDirect3DSurface9* target = nullptr;
};
void OwnerBefore(void* first, void* second) {
    auto* owner = static_cast<Owner*>(first);
    g_log.push_back(std::string("before ") + owner->name + (second ? "+" : ""));
    if (owner->target) owner->target->Release();
    owner->target = nullptr;
}
void OwnerAfter(void* first, void*) {
    auto* owner = static_cast<Owner*>(first);
    g_log.push_back(std::string("after ") + owner->name);
    IDirect3DDevice9* device = GDRV_fn_pGetDevice();
    if (device->CreateRenderTarget(64, 64, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &owner->target,
                                   nullptr) != D3D_OK)
        owner->target = nullptr;
}
void PostBefore() { g_log.push_back("post before"); }
void PostAfter(uint32_t width, uint32_t height) {
    g_log.push_back("post after " + std::to_string(width) + "x" + std::to_string(height));
}

class ResetTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        g_log.clear();
        ASSERT_TRUE(create(true));
        device = GDRV_fn_pGetDevice();
        for (Owner* o : {&a, &b, &c}) {
            GDRV_fn_pRegisterResetCallbacks(OwnerBefore, OwnerAfter, o, nullptr);
            OwnerAfter(o, nullptr);
        }
        g_log.clear();
    }
    void TearDown() override {
        for (Owner* o : {&a, &b, &c})
            if (o->target) o->target->Release();
        DriverTest::TearDown();
    }
    IDirect3DDevice9* device = nullptr;
    Owner a{"A"}, b{"B"}, c{"C"};
};

TEST_F(ResetTest, RegisteringTwiceKeepsOneEntryAndUnregisteringMovesTheLast) {
    BAS_st_Array<GDRV_st_ResetCallback>* list = &GDRV_g_pstDriver->m_stResetCallbacks;
    ASSERT_EQ(BAS_fn_ulGetCount(list), 3u);
    GDRV_st_ResetCallback* first = BAS_fn_pGetElement(list, 0);
    EXPECT_EQ(GDRV_fn_pRegisterResetCallbacks(OwnerBefore, OwnerAfter, &a, nullptr), first);
    EXPECT_EQ(BAS_fn_ulGetCount(list), 3u);
    // Another second argument is another entry.
    EXPECT_NE(GDRV_fn_pRegisterResetCallbacks(OwnerBefore, OwnerAfter, &a, &b), first);
    EXPECT_TRUE(GDRV_fn_bUnregisterResetCallbacks(OwnerBefore, OwnerAfter, &a, &b));
    EXPECT_FALSE(GDRV_fn_bUnregisterResetCallbacks(OwnerBefore, OwnerAfter, &a, &b));
    EXPECT_EQ(BAS_fn_ulGetCount(list), 3u);

    EXPECT_TRUE(GDRV_fn_bUnregisterResetCallbacks(OwnerBefore, OwnerAfter, &a, nullptr));
    ASSERT_EQ(BAS_fn_ulGetCount(list), 2u);
    EXPECT_EQ(BAS_fn_pGetElement(list, 0)->m_pvFirst, &c);
    EXPECT_EQ(BAS_fn_pGetElement(list, 1)->m_pvFirst, &b);
    GDRV_fn_pRegisterResetCallbacks(OwnerBefore, OwnerAfter, &a, nullptr);
}

TEST_F(ResetTest, NothingHappensWhileTheDeviceWorks) {
    GDRV_fn_vCheckDevice(false);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(d3d9_testing::SuccessfulResets(device), 0u);
}

TEST_F(ResetTest, ScriptedLossRunsBeforeCallbacksResetsThenAfterCallbacks) {
    GDRV_g_pstDriver->m_pfnPostProcessBeforeReset = PostBefore;
    GDRV_g_pstDriver->m_pfnPostProcessAfterReset = PostAfter;
    GDRV_fn_vSetUseHDR(true);
    const int32_t query = GDRV_fn_lNewQueryIndex();
    d3d9_testing::LoseDevice(device, 1);

    // Still lost: the reset fails (a device is reset only once it answers
    // "not reset"), the owners run both ways, and the next frame tries again.
    GDRV_fn_vCheckDevice(false);
    EXPECT_EQ(GDRV_g_pstDriver->m_ucDeviceLost, 1);
    EXPECT_EQ(d3d9_testing::SuccessfulResets(device), 0u);
    g_log.clear();

    GDRV_fn_vCheckDevice(false);
    EXPECT_EQ(d3d9_testing::SuccessfulResets(device), 1u);
    EXPECT_EQ(GDRV_g_pstDriver->m_ucDeviceLost, 0);
    const std::vector<std::string> expected{"post before", "before A", "before B", "before C",
                                            "after A",     "after B",  "after C",  "post after 800x600"};
    EXPECT_EQ(g_log, expected);
    EXPECT_FALSE(d3d9_testing::IsDeviceLost(device));
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);

    // The same query index works after the reset.
    ASSERT_NE(*BAS_fn_pGetElement(&GDRV_g_pstDriver->m_stOcclusionQueries, query), nullptr);
    GDRV_fn_vBeginOcclusionQuery(query);
    GDRV_fn_vEndOcclusionQuery(query);
    uint32_t pixels = 1234;
    EXPECT_TRUE(GDRV_fn_bGetQueryResult(query, &pixels));
    EXPECT_EQ(pixels, 0u);

    // After the reset the stack holds the back buffer alone, and the utility
    // sampler has its defaults again.
    EXPECT_EQ(GDRV_g_pstDriver->m_ulRenderTargetCount, 1u);
    DWORD value = 0;
    device->GetSamplerState(GDRV_g_aulSamplerMap[15], D3DSAMP_MAGFILTER, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTEXF_POINT));
    GDRV_fn_vFreeOcclusionQuery(query);
}

TEST_F(ResetTest, WithoutHdrThePostProcessAfterHookIsSkipped) {
    GDRV_g_pstDriver->m_pfnPostProcessBeforeReset = PostBefore;
    GDRV_g_pstDriver->m_pfnPostProcessAfterReset = PostAfter;
    GDRV_fn_vSetUseHDR(false);
    GDRV_fn_vCheckDevice(true);  // a forced reset
    EXPECT_EQ(d3d9_testing::SuccessfulResets(device), 1u);
    ASSERT_FALSE(g_log.empty());
    EXPECT_EQ(g_log.front(), "post before");
    EXPECT_EQ(g_log.back(), "after C");
}

TEST_F(ResetTest, ResetThatKeepsFailingGivesUpAfterBoundedTries) {
    d3d9_testing::LoseDevice(device, 1);
    d3d9_testing::ClearCallCounts();
    d3d9_testing::FailCall("Reset", D3DERR_INVALIDCALL, 1000);
    GDRV_fn_vCheckDevice(false);
    EXPECT_EQ(d3d9_testing::CallCount("Reset"), GDRV_C_MaxResetTries);
    EXPECT_EQ(GDRV_g_pstDriver->m_ucDeviceLost, 1);
    // The owners ran both ways; the stack still holds one entry.
    EXPECT_EQ(g_log.size(), 6u);
    EXPECT_EQ(GDRV_g_pstDriver->m_ulRenderTargetCount, 1u);

    // The ending errors stop at the first try.
    d3d9_testing::ClearFailures();
    d3d9_testing::ClearCallCounts();
    d3d9_testing::FailCall("Reset", D3DERR_OUTOFVIDEOMEMORY, 1);
    GDRV_fn_vCheckDevice(false);
    EXPECT_EQ(d3d9_testing::CallCount("Reset"), 1u);
    EXPECT_EQ(GDRV_g_pstDriver->m_ucDeviceLost, 1);

    // The next frame succeeds.
    g_log.clear();
    GDRV_fn_vCheckDevice(false);
    EXPECT_EQ(GDRV_g_pstDriver->m_ucDeviceLost, 0);
    EXPECT_EQ(d3d9_testing::SuccessfulResets(device), 1u);
    EXPECT_EQ(g_log.size(), 6u);
}

TEST_F(ResetTest, FullScreenInTheBackgroundWaitsForTheFocus) {
    GDRV_fn_vDestroyDriver();
    for (Owner* o : {&a, &b, &c}) {
        if (o->target) o->target->Release();
        o->target = nullptr;
    }
    ASSERT_TRUE(create(false));
    device = GDRV_fn_pGetDevice();
    // Another window of the application is active: the device waits, lost or
    // asked to reset.
    HWND other = CreateWindowExA(0, "GDRV Test", "Other", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_EQ(GetActiveWindow(), other);
    d3d9_testing::ClearCallCounts();
    d3d9_testing::LoseDevice(device, 0);
    GDRV_fn_vCheckDevice(true);
    EXPECT_EQ(d3d9_testing::CallCount("Reset"), 0u);
    EXPECT_EQ(GDRV_g_pstDriver->m_ucDeviceLost, 1);

    // The application in the background: no window is active.
    SendMessageA(other, WM_ACTIVATEAPP, FALSE, 0);
    ASSERT_EQ(GetActiveWindow(), nullptr);
    GDRV_fn_vCheckDevice(false);
    EXPECT_EQ(d3d9_testing::CallCount("Reset"), 0u);

    // Back to the front at the device window.
    SendMessageA(window, WM_ACTIVATE, WA_ACTIVE, 0);
    ASSERT_EQ(GetActiveWindow(), window);
    GDRV_fn_vCheckDevice(false);
    EXPECT_EQ(d3d9_testing::SuccessfulResets(device), 1u);
    DestroyWindow(other);
}

TEST_F(ResetTest, QueryPoolHandsFreedIndicesOutFirst) {
    const int32_t q0 = GDRV_fn_lNewQueryIndex();
    const int32_t q1 = GDRV_fn_lNewQueryIndex();
    EXPECT_EQ(q0, 0);
    EXPECT_EQ(q1, 1);
    GDRV_fn_vFreeOcclusionQuery(q0);
    EXPECT_EQ(GDRV_fn_lNewQueryIndex(), q0);
    EXPECT_EQ(BAS_fn_ulGetCount(&GDRV_g_pstDriver->m_stOcclusionQueries), 2u);

    // Pending, then an error reported as "all pixels visible".
    IDirect3DQuery9* query = *BAS_fn_pGetElement(&GDRV_g_pstDriver->m_stOcclusionQueries, q1);
    d3d9_testing::ScriptQuery(query, {d3d9_testing::PendingAnswer(), {D3DERR_DEVICELOST, {}}});
    GDRV_fn_vBeginOcclusionQuery(q1);
    GDRV_fn_vEndOcclusionQuery(q1);
    uint32_t pixels = 7;
    EXPECT_FALSE(GDRV_fn_bGetQueryResult(q1, &pixels));
    EXPECT_EQ(pixels, 7u);
    EXPECT_FALSE(GDRV_fn_bGetQueryResult(q1, &pixels));
    EXPECT_EQ(pixels, 0xFFFFFFFFu);
    EXPECT_FALSE(GDRV_fn_bGetQueryResult(99, nullptr));

    // A query that cannot be re-created leaves its slot empty until the next reset.
    d3d9_testing::FailCall("CreateQuery", D3DERR_OUTOFVIDEOMEMORY, 1);
    GDRV_fn_vCheckDevice(true);
    EXPECT_EQ(*BAS_fn_pGetElement(&GDRV_g_pstDriver->m_stOcclusionQueries, 0), nullptr);
    pixels = 0;
    EXPECT_FALSE(GDRV_fn_bGetQueryResult(0, &pixels));
    EXPECT_EQ(pixels, 0xFFFFFFFFu);
    GDRV_fn_vCheckDevice(true);
    EXPECT_NE(*BAS_fn_pGetElement(&GDRV_g_pstDriver->m_stOcclusionQueries, 0), nullptr);
}

}  // namespace
