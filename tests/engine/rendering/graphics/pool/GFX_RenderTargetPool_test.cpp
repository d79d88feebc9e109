// The render-target pool: reuse of released targets by size, class and
// depth; depth sharing; the world restart; the stack across a device reset;
// and the acquisitions that give no target.
#include <gtest/gtest.h>

#include <set>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/graphics/detail/GFX_View.h"
#include "platform/d3d9/d3d9_testing.h"
#include "tests/engine/rendering/graphics/pool/PoolKit.h"
#include "tests/kit/Kit.h"

namespace {

class GFXPool : public poolkit::PoolTest {};

// Adds up the three kinds of device creation call since the counts were last cleared. A sum of 0
// after an acquisition means that an existing target was reused.
uint64_t DeviceObjectsMade() {
    return d3d9_testing::CallCount("CreateTexture") + d3d9_testing::CallCount("CreateDepthStencilSurface") +
           d3d9_testing::CallCount("CreateRenderTarget");
}

TEST_F(GFXPool, AReleasedTargetComesBackWithoutNewDeviceObjects) {
    open();
    // 0xFFFF for both sides asks for the size of the back buffer, here 800 x 600. A depth of 0
    // asks for no depth surface.
    const uint8_t first = GFX_fn_ucAcquireRenderTarget(0xFFFF, 0xFFFF, 5, 0, 0, false);
    ASSERT_NE(first, GFX_k_PoolNoTarget);
    const GDRV_st_RenderTexture* rt = GFX_fn_pGetPoolRenderTexture(first);
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->m_uwWidth, 800);
    EXPECT_EQ(rt->m_uwHeight, 600);
    EXPECT_EQ(rt->m_stTexture.m_ucFormatClass, 5);
    EXPECT_EQ(rt->m_pstSurfaces->m_pstDepth, nullptr);
    EXPECT_TRUE(rt->m_ucFlags & GDRV_C_RenderTextureViewportSet);
    // The outputs start at values that differ from the expected ones, so the test fails if the
    // call leaves one of the four unwritten.
    uint16_t x = 1, y = 1, w = 0, h = 0;
    ASSERT_TRUE(GFX_fn_bGetRenderTargetRect(first, &x, &y, &w, &h));
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{0, 0, 800, 600}));

    // Cleared after the first acquisition, which did create a texture, so that the sum below
    // covers the release and the reuse alone.
    d3d9_testing::ClearCallCounts();
    EXPECT_TRUE(GFX_fn_bReleaseRenderTarget(first));
    EXPECT_EQ(GFX_fn_ucAcquireRenderTarget(0xFFFF, 0xFFFF, 5, 0, 0, false), first);
    EXPECT_EQ(GFX_fn_pGetPoolRenderTexture(first), rt);
    EXPECT_EQ(DeviceObjectsMade(), 0u);
    // Not released again: a second acquisition makes a second target.
    EXPECT_NE(GFX_fn_ucAcquireRenderTarget(0xFFFF, 0xFFFF, 5, 0, 0, false), first);
    // A second release would hand the index out twice.
    const uint8_t twice = GFX_fn_ucAcquireRenderTarget(16, 16, 5, 0, 0, false);
    kit::DbgCapture capture;
    EXPECT_TRUE(GFX_fn_bReleaseRenderTarget(twice));
    EXPECT_FALSE(GFX_fn_bReleaseRenderTarget(twice));
    EXPECT_TRUE(capture.contains(DBG_k_Error, "released twice"));
    // The refused release must leave the index in the free list once: this request gets it, and
    // the next one of the same size has to get another.
    const uint8_t once = GFX_fn_ucAcquireRenderTarget(16, 16, 5, 0, 0, false);
    EXPECT_EQ(once, twice);
    EXPECT_NE(GFX_fn_ucAcquireRenderTarget(16, 16, 5, 0, 0, false), once);
    // Invalid indexes release nothing.
    EXPECT_FALSE(GFX_fn_bReleaseRenderTarget(GFX_k_PoolNoTarget));
    EXPECT_FALSE(GFX_fn_bReleaseRenderTarget(GFX_k_PoolBackBuffer));
    // Four targets exist by now, with indexes 0 to 3, so 7 lies beyond the pool.
    EXPECT_FALSE(GFX_fn_bReleaseRenderTarget(7));
}

// Each case acquires one target, releases it and makes a second request. The released target is
// the sole candidate, so equal indexes mean reuse and different ones mean a new target.
TEST_F(GFXPool, ReuseNeedsTheSameSizeClassAndDepth) {
    // Fields ending in 1 describe the target that is made and released, those ending in 2 the
    // request that follows.
    struct Case {
        const char* name;
        uint16_t w1, h1;
        uint32_t format1, depth1;
        uint16_t w2, h2;
        uint32_t format2, depth2;
        bool reused;
    };
    // The match is exact in size and in depth, in both directions: a spare depth surface rules a
    // target out just as a lacking one does. Only the classes 0x20 and 0x21 are treated unevenly,
    // the second accepting a target of the first but not the reverse.
    const Case cases[] = {
        {"same", 64, 64, 5, 0, 64, 64, 5, 0, true},
        {"same with depth", 64, 64, 5, 0x13, 64, 64, 5, 0x13, true},
        {"0x21 takes a 0x20 target", 64, 64, 0x20, 0, 64, 64, 0x21, 0, true},
        {"0x21 takes its own again", 64, 64, 0x21, 0, 64, 64, 0x21, 0, true},
        {"0x20 does not take a 0x21 target", 64, 64, 0x21, 0, 64, 64, 0x20, 0, false},
        {"depth for a request without", 64, 64, 5, 0x13, 64, 64, 5, 0, false},
        {"none for a request with depth", 64, 64, 5, 0, 64, 64, 5, 0x13, false},
        {"other depth class", 64, 64, 5, 0x13, 64, 64, 5, 0x11, false},
        {"other class", 64, 64, 5, 0, 64, 64, 4, 0, false},
        {"other width", 64, 64, 5, 0, 32, 64, 5, 0, false},
        {"other height", 64, 64, 5, 0, 64, 32, 5, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        const uint8_t a = GFX_fn_ucAcquireRenderTarget(c.w1, c.h1, c.format1, c.depth1, 0, false);
        ASSERT_NE(a, GFX_k_PoolNoTarget);
        ASSERT_TRUE(GFX_fn_bReleaseRenderTarget(a));
        const uint8_t b = GFX_fn_ucAcquireRenderTarget(c.w2, c.h2, c.format2, c.depth2, 0, false);
        ASSERT_NE(b, GFX_k_PoolNoTarget);
        EXPECT_EQ(b == a, c.reused);
        // What was not taken stays free for its own kind.
        EXPECT_EQ(inList(pool()->m_stFreeTargets, a), !c.reused);
        // The pool closes before the driver is destroyed, since its targets hold objects of that
        // device. The next case then starts with an empty pool, where no earlier target can answer
        // the request.
        closePool();
        GDRV_fn_vDestroyDriver();
    }
}

// Target a borrows depth from several sources in turn. The sizes are chosen around its 64 x 64:
// big covers it, small does not, and bare has no depth surface at all.
TEST_F(GFXPool, DepthSharing) {
    open();
    const uint8_t a = GFX_fn_ucAcquireRenderTarget(64, 64, 5, 0x13, 0, false);
    const uint8_t big = GFX_fn_ucAcquireRenderTarget(128, 128, 5, 0x13, 0, false);
    const uint8_t small = GFX_fn_ucAcquireRenderTarget(32, 32, 5, 0x13, 0, false);
    const uint8_t bare = GFX_fn_ucAcquireRenderTarget(64, 64, 5, 0, 0, false);
    GDRV_st_RenderTexture* target = GFX_fn_pGetPoolRenderTexture(a);
    IDirect3DSurface9* own = depthOf(target);
    ASSERT_NE(own, nullptr);

    // Sharing with itself counts as success but changes nothing and records no pairing, so there
    // is nothing to undo later.
    EXPECT_TRUE(GFX_fn_bShareDepthSurface(a, a));
    EXPECT_EQ(depthOf(target), own);
    EXPECT_EQ(pool()->m_stPairings.m_ulCount, 0u);
    // A refused share must leave the target as it was. The check after this group confirms that a
    // still has its own surface.
    EXPECT_FALSE(GFX_fn_bShareDepthSurface(GFX_k_PoolNoTarget, big));
    EXPECT_FALSE(GFX_fn_bShareDepthSurface(a, GFX_k_PoolNoTarget));
    EXPECT_FALSE(GFX_fn_bShareDepthSurface(a, bare));    // no depth surface to share
    EXPECT_FALSE(GFX_fn_bShareDepthSurface(a, small));   // does not cover 64 x 64
    EXPECT_EQ(depthOf(target), own);
    EXPECT_FALSE(GFX_fn_bDepthCoversRenderTarget(bare));
    EXPECT_TRUE(GFX_fn_bDepthCoversRenderTarget(a));
    EXPECT_FALSE(GFX_fn_bDepthCoversRenderTarget(GFX_k_PoolNoTarget));

    // The source may be larger than the target: 128 x 128 covers 64 x 64. After this call both
    // records name the same surface.
    ASSERT_TRUE(GFX_fn_bShareDepthSurface(a, big));
    EXPECT_EQ(depthOf(target), depthOf(GFX_fn_pGetPoolRenderTexture(big)));
    // Sharing again without a restore in between replaces the source. The pairing is rewritten,
    // not added, so the count stays at 1.
    ASSERT_TRUE(GFX_fn_bShareDepthSurface(a, GFX_k_PoolBackBuffer));
    EXPECT_EQ(depthOf(target), deviceDepth());
    // One pairing per target, naming its last depth source.
    ASSERT_EQ(pool()->m_stPairings.m_ulCount, 1u);
    // A null owner tells the device's own depth surface from one that belongs to another pool
    // target, which would be named here.
    EXPECT_EQ(BAS_fn_pGetElement(&pool()->m_stPairings, 0)->m_pstOwner, nullptr);
    EXPECT_EQ(BAS_fn_pGetElement(&pool()->m_stPairings, 0)->m_ucSwapChain, 255);

    // A device reset keeps the sharing, of another target's surface too.
    ASSERT_TRUE(GFX_fn_bShareDepthSurface(bare, big));
    // The reset replaces the depth surfaces, so the borrowers have to be pointed at the new ones.
    // Target a follows the device's surface, bare follows big's.
    GDRV_fn_vCheckDevice(true);
    EXPECT_EQ(depthOf(target), deviceDepth());
    EXPECT_EQ(depthOf(GFX_fn_pGetPoolRenderTexture(bare)), depthOf(GFX_fn_pGetPoolRenderTexture(big)));
    ASSERT_NE(depthOf(GFX_fn_pGetPoolRenderTexture(bare)), nullptr);
    // While a target borrows, its own depth surface is kept in the saved field. The pointer read
    // before the reset is out of date, so it is read again from there for the comparison after the
    // restore.
    own = GDRV_fn_pHandleSurface(target->m_pstSavedDepth);  // made again by the reset

    // Restoring puts the saved surface back in place and drops a's pairing. The pairing of bare is
    // not touched.
    EXPECT_TRUE(GFX_fn_bRestoreDepthSurface(a));
    EXPECT_EQ(depthOf(target), own);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(pool()->m_stPairings.m_ulCount, 1u);  // bare's
    EXPECT_FALSE(GFX_fn_bRestoreDepthSurface(GFX_k_PoolNoTarget));

    // The back-buffer value and the index of an existing target pass through unchanged. An index
    // without a target, such as 200, turns into the no-target value.
    EXPECT_EQ(GFX_fn_ucViewDepthArgument(GFX_k_PoolBackBuffer), GFX_k_PoolBackBuffer);
    EXPECT_EQ(GFX_fn_ucViewDepthArgument(a), a);
    EXPECT_EQ(GFX_fn_ucViewDepthArgument(200), GFX_k_PoolNoTarget);
}

// The last argument of the acquisition marks a target for emptying at a restart. There is one
// marked target in use and one released, and the same two states unmarked, so the mark and not the
// state must decide.
TEST_F(GFXPool, AWorldRestartEmptiesTheTargetsMarkedForIt) {
    open();
    const uint8_t inUse = GFX_fn_ucAcquireRenderTarget(64, 64, 5, 0x13, 0, true);
    const uint8_t released = GFX_fn_ucAcquireRenderTarget(32, 32, 5, 0, 0, true);
    const uint8_t kept = GFX_fn_ucAcquireRenderTarget(64, 64, 5, 0x13, 0, false);
    const uint8_t keptFree = GFX_fn_ucAcquireRenderTarget(16, 16, 5, 0, 0, false);
    // These three calls make three pairings. After the restart inUse's is gone, while those of
    // released and kept remain.
    ASSERT_TRUE(GFX_fn_bShareDepthSurface(inUse, GFX_k_PoolBackBuffer));
    ASSERT_TRUE(GFX_fn_bShareDepthSurface(released, kept));  // owner kept: the pairing stays
    ASSERT_TRUE(GFX_fn_bShareDepthSurface(kept, GFX_k_PoolBackBuffer));
    // This puts a marked target into the free list, from which the restart has to remove it.
    // Otherwise the index would be both free for reuse and listed as an empty slot.
    GFX_fn_bReleaseRenderTarget(released);
    GFX_fn_bReleaseRenderTarget(keptFree);
    // A device reset in between does not lose the marks.
    GDRV_fn_vCheckDevice(true);

    // Empties inUse although nobody released it, so an index acquired with the mark must not be
    // relied on after this call.
    GFX_fn_vResetRenderTargetPool();
    for (uint8_t index : {inUse, released}) {
        EXPECT_TRUE(inList(pool()->m_stEmptySlots, index)) << int(index);
        EXPECT_FALSE(inList(pool()->m_stFreeTargets, index)) << int(index);
        // Emptying drops the device texture but leaves the record in its slot, so the record can
        // still be read through its index.
        EXPECT_EQ(GFX_fn_pGetPoolRenderTexture(index)->m_stTexture.m_pstTexture, nullptr);
    }
    EXPECT_EQ(pool()->m_stEmptySlots.m_ulCount, 2u);  // each once
    EXPECT_NE(GFX_fn_pGetPoolRenderTexture(kept)->m_stTexture.m_pstTexture, nullptr);
    EXPECT_TRUE(inList(pool()->m_stFreeTargets, keptFree));
    std::set<const GDRV_st_RenderTexture*> paired;
    for (uint32_t i = 0; i < pool()->m_stPairings.m_ulCount; ++i)
        paired.insert(BAS_fn_pGetElement(&pool()->m_stPairings, i)->m_pstTarget);
    EXPECT_EQ(paired, (std::set<const GDRV_st_RenderTexture*>{GFX_fn_pGetPoolRenderTexture(released),
                                                             GFX_fn_pGetPoolRenderTexture(kept)}));

    // The empty slots are made again on the next acquisitions.
    const uint8_t again = GFX_fn_ucAcquireRenderTarget(64, 64, 5, 0x13, 0, false);
    // Either emptied slot will do; the test does not fix the order in which they are taken.
    EXPECT_TRUE(again == inUse || again == released);
    EXPECT_NE(GFX_fn_pGetPoolRenderTexture(again)->m_stTexture.m_pstTexture, nullptr);
}

// Trimming takes the free targets and leaves those in use. An emptied index moves from the free
// list to the empty slots and keeps its record, without a texture.
TEST_F(GFXPool, TrimmingEmptiesOnlyTheFreeTargets) {
    open();
    const uint8_t used = GFX_fn_ucAcquireRenderTarget(64, 64, 5, 0, 0, false);
    const uint8_t unused = GFX_fn_ucAcquireRenderTarget(64, 64, 5, 0, 0, false);
    GFX_fn_bReleaseRenderTarget(unused);
    GFX_fn_vTrimRenderTargetPool();
    EXPECT_EQ(pool()->m_stFreeTargets.m_ulCount, 0u);
    EXPECT_TRUE(inList(pool()->m_stEmptySlots, unused));
    EXPECT_EQ(GFX_fn_pGetPoolRenderTexture(unused)->m_stTexture.m_pstTexture, nullptr);
    EXPECT_NE(GFX_fn_pGetPoolRenderTexture(used)->m_stTexture.m_pstTexture, nullptr);
    // A device reset makes the targets again, but not the emptied one.
    GDRV_fn_vCheckDevice(true);
    EXPECT_EQ(GFX_fn_pGetPoolRenderTexture(unused)->m_stTexture.m_pstTexture, nullptr);
    EXPECT_NE(GFX_fn_pGetPoolRenderTexture(used)->m_stTexture.m_pstTexture, nullptr);
    // A target made again in an emptied slot shares nothing of what was there.
    GFX_fn_bShareDepthSurface(used, GFX_k_PoolBackBuffer);
    const uint8_t shared = GFX_fn_ucAcquireRenderTarget(64, 64, 5, 0, 0, false);
    ASSERT_TRUE(GFX_fn_bShareDepthSurface(shared, GFX_k_PoolBackBuffer));
    GFX_fn_bReleaseRenderTarget(shared);
    GFX_fn_vTrimRenderTargetPool();
    // An empty slot has no size to match, so a 32 x 32 request takes the slot of the former 64 x
    // 64 target.
    EXPECT_EQ(GFX_fn_ucAcquireRenderTarget(32, 32, 5, 0, 0, false), shared);
    // Had the old pairing outlived the trim, the count would be 2 and the new target would be tied
    // to the device's depth surface without having asked for it.
    EXPECT_EQ(pool()->m_stPairings.m_ulCount, 1u);  // used's
}

// The pool's stack and the driver's stack must agree before and after a reset. The two targets
// differ in size, so the viewport width tells which one is on top: 64 for a, 32 for b.
TEST_F(GFXPool, ADeviceResetKeepsThePushedTargetsInOrder) {
    open();
    GDRV_st_RenderTexture* a = GFX_fn_pGetPoolRenderTexture(GFX_fn_ucAcquireRenderTarget(64, 32, 5, 0x13, 0, false));
    GDRV_st_RenderTexture* b = GFX_fn_pGetPoolRenderTexture(GFX_fn_ucAcquireRenderTarget(32, 16, 5, 0, 0, false));
    GFX_fn_vPushPoolRenderTarget(pool(), a);
    GFX_fn_vPushPoolRenderTarget(pool(), b);
    EXPECT_EQ(m_context.m_stViewport.m_uwWidth, 32);
    EXPECT_EQ(m_context.m_stViewport.m_uwHeight, 16);
    // The count is compared after the check to prove that a reset took place; without one, the
    // stack checks below would hold trivially.
    const unsigned resets = d3d9_testing::SuccessfulResets(GDRV_fn_pGetDevice());
    GDRV_fn_vCheckDevice(true);
    ASSERT_EQ(d3d9_testing::SuccessfulResets(GDRV_fn_pGetDevice()), resets + 1);

    const GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    // The driver's stack has the back buffer at the bottom, then a, then b, which makes 3. The
    // pool's own stack holds just the two pushed targets.
    ASSERT_EQ(driver->m_ulRenderTargetCount, 3u);
    // Both sides are read after the reset, so the stack entries must refer to the textures as they
    // were made again.
    EXPECT_EQ(GDRV_fn_pHandleSurface(driver->m_astRenderTargets[1].m_pstColour), levelZero(a));
    EXPECT_EQ(GDRV_fn_pHandleSurface(driver->m_astRenderTargets[2].m_pstColour), levelZero(b));
    EXPECT_EQ(GDRV_fn_pHandleSurface(driver->m_astRenderTargets[1].m_pstDepth), depthOf(a));
    // Keeps the comparisons above from passing merely because both sides are null.
    ASSERT_NE(levelZero(a), nullptr);
    EXPECT_EQ(pool()->m_stStack.m_ulCount, 2u);

    // A pop puts back the viewport of the target below: 64 wide for a, then 800 for the back
    // buffer once the pool's stack is empty.
    GFX_fn_vPopRenderTarget();
    EXPECT_EQ(m_context.m_stViewport.m_uwWidth, 64);
    GFX_fn_vPopRenderTarget();
    EXPECT_EQ(driver->m_ulRenderTargetCount, 1u);
    EXPECT_EQ(m_context.m_stViewport.m_uwWidth, 800);
    // A pop too many is refused and leaves the driver's stack alone.
    kit::DbgCapture capture;
    GFX_fn_vPopRenderTarget();
    EXPECT_EQ(driver->m_ulRenderTargetCount, 1u);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "empty render-target pool stack"));
    // Index 0 is a, the first target acquired. The refused push in the next line adds nothing, so
    // a single pop brings the stacks back to where they were.
    EXPECT_TRUE(GFX_fn_bPushPoolRenderTargetByIndex(0));
    EXPECT_FALSE(GFX_fn_bPushPoolRenderTargetByIndex(GFX_k_PoolNoTarget));
    GFX_fn_vPopRenderTarget();

    // Made target without a push: the device draws into it, the stacks stay.
    GFX_fn_vSetPoolRenderTarget(a);
    IDirect3DSurface9* current = nullptr;
    // GetRenderTarget adds a reference to the surface it returns, so the surface has to be
    // released after the comparison.
    GDRV_fn_pGetDevice()->GetRenderTarget(0, &current);
    EXPECT_EQ(current, levelZero(a));
    if (current) current->Release();
    EXPECT_EQ(driver->m_ulRenderTargetCount, 1u);
    EXPECT_EQ(pool()->m_stStack.m_ulCount, 0u);
    EXPECT_EQ(m_context.m_stViewport.m_uwWidth, 64);
    EXPECT_EQ(m_context.m_stViewport.m_uwHeight, 32);
    EXPECT_EQ(a->m_pstSurfaces->m_pstColour, nullptr);  // the device holds its own reference
}

// With multisampling on, a target of back-buffer size gets an extra colour surface to draw into,
// while the 64 x 64 one does not. The texture receives the picture when the target is popped.
TEST_F(GFXPool, ScreenSizedTargetsDrawThroughMultisampledSurfaces) {
    open();
    // The setting is changed before the two acquisitions, so both targets are made with it in
    // force.
    setAntiAliasingModes(2);
    GDRV_fn_vSetMultisampleIndex(&GDRV_g_pstDriver->m_stVideoSettings, 1);
    GDRV_st_RenderTexture* screen =
        GFX_fn_pGetPoolRenderTexture(GFX_fn_ucAcquireRenderTarget(0xFFFF, 0xFFFF, 5, 0, 0, false));
    GDRV_st_RenderTexture* small = GFX_fn_pGetPoolRenderTexture(GFX_fn_ucAcquireRenderTarget(64, 64, 5, 0, 0, false));
    ASSERT_TRUE(screen && small);
    EXPECT_FALSE(small->m_bAntiAliased);
    ASSERT_TRUE(screen->m_bAntiAliased);
    ASSERT_NE(screen->m_pstMultisampledColour, nullptr);
    EXPECT_TRUE(screen->m_ucFlags & GDRV_C_RenderTextureAntiAliased);

    GFX_fn_vPushPoolRenderTarget(pool(), screen);
    IDirect3DSurface9* current = nullptr;
    GDRV_fn_pGetDevice()->GetRenderTarget(0, &current);
    // The device draws into the multisampled surface, whereas the driver's stack entry names level
    // zero of the texture.
    EXPECT_EQ(current, screen->m_pstMultisampledColour);
    if (current) current->Release();
    // The driver's stack holds the texture, which the pop resolves into.
    EXPECT_EQ(GDRV_fn_pHandleSurface(GDRV_g_pstDriver->m_astRenderTargets[1].m_pstColour), levelZero(screen));
    // Cleared just before the pop, so the single StretchRect counted below is the resolve that the
    // pop makes.
    d3d9_testing::ClearCallCounts();
    GFX_fn_vPopRenderTarget();
    EXPECT_EQ(d3d9_testing::CallCount("StretchRect"), 1u);

    // A device reset makes the multisampled surfaces again.
    GDRV_fn_vCheckDevice(true);
    EXPECT_NE(screen->m_pstMultisampledColour, nullptr);
    EXPECT_NE(screen->m_stTexture.m_pstTexture, nullptr);
    EXPECT_TRUE(screen->m_ucFlags & GDRV_C_RenderTextureAntiAliased);
}

// A target asked for with 0xFFFF follows the current view at a reset and goes from 800 x 600 to
// 1024 x 768. One with a fixed size stays at 400 x 300, even though that was half the back buffer.
TEST_F(GFXPool, ResetMakesBackBufferSizedTargetsAtTheViewsSize) {
    open();
    GDRV_st_RenderTexture* screen =
        GFX_fn_pGetPoolRenderTexture(GFX_fn_ucAcquireRenderTarget(0xFFFF, 0xFFFF, 5, 0, 0, false));
    GDRV_st_RenderTexture* half = GFX_fn_pGetPoolRenderTexture(GFX_fn_ucAcquireRenderTarget(400, 300, 5, 0, 0, false));
    GFX_st_View view{};
    view.m_uwWidth = 1024;
    view.m_uwHeight = 768;
    // Set explicitly because 0, the value left by the initialisation, is a valid pool index and
    // would name the first target.
    view.m_ucRenderTarget = view.m_ucDepthTarget = GFX_k_PoolBackBuffer;
    m_context.m_pstCurrentView = &view;
    GDRV_fn_vCheckDevice(true);
    // The view is a local variable, so the context must let go of it before the test returns.
    m_context.m_pstCurrentView = nullptr;
    EXPECT_EQ(screen->m_stTexture.m_uwWidth, 1024);
    EXPECT_EQ(screen->m_pstSurfaces->m_uwHeight, 768);
    EXPECT_EQ(half->m_stTexture.m_uwWidth, 400);
    EXPECT_EQ(half->m_stTexture.m_uwHeight, 300);
}

TEST_F(GFXPool, AnEmptiedPoolSurvivesResetsAgain) {
    open();
    // The render close empties the pool and takes its callbacks away; a
    // target acquired afterwards still follows a device reset.
    GFX_fn_vDestroyRenderTargetPool(pool());
    // The destroyed pool object is still usable: it holds no targets, but an acquisition can fill
    // it again.
    GDRV_st_RenderTexture* rt = GFX_fn_pGetPoolRenderTexture(GFX_fn_ucAcquireRenderTarget(64, 64, 5, 0x13, 0, false));
    ASSERT_NE(rt, nullptr);
    // Kept for comparison only; the reset releases this texture, so the old pointer must not be
    // followed afterwards.
    IDirect3DTexture9* before = rt->m_stTexture.m_pstTexture;
    const unsigned resets = d3d9_testing::SuccessfulResets(GDRV_fn_pGetDevice());
    GDRV_fn_vCheckDevice(true);
    EXPECT_EQ(d3d9_testing::SuccessfulResets(GDRV_fn_pGetDevice()), resets + 1);
    EXPECT_NE(rt->m_stTexture.m_pstTexture, before);  // made again
    EXPECT_NE(rt->m_stTexture.m_pstTexture, nullptr);
    EXPECT_NE(rt->m_pstSurfaces->m_pstDepth, nullptr);
}

// Every failure here must end in the no-target value and leave the pool's lists fit for the next
// request.
TEST_F(GFXPool, AcquisitionsThatGiveNoTarget) {
    open();
    kit::DbgCapture capture;
    // A texture the device refuses: nothing is left in the pool.
    d3d9_testing::FailCall("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(GFX_fn_ucAcquireRenderTarget(64, 64, 5, 0, 0, false), GFX_k_PoolNoTarget);
    // The failed target was not added to the list, so no index refers to a half-made record.
    EXPECT_EQ(pool()->m_stTargets.m_ulCount, 0u);
    // A depth surface the device refuses.
    d3d9_testing::FailCall("CreateDepthStencilSurface", D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(GFX_fn_ucAcquireRenderTarget(64, 64, 5, 0x13, 0, false), GFX_k_PoolNoTarget);
    // A class that names no format.
    EXPECT_EQ(GFX_fn_ucAcquireRenderTarget(64, 64, 0x2F, 0, 0, false), GFX_k_PoolNoTarget);

    // A failure inside a record that already exists gives its slot back.
    const uint8_t a = GFX_fn_ucAcquireRenderTarget(64, 64, 5, 0, 0, false);
    ASSERT_NE(a, GFX_k_PoolNoTarget);
    ASSERT_NE(GFX_fn_ucAcquireRenderTarget(16, 16, 5, 0, 0, false), GFX_k_PoolNoTarget);  // a is not the last slot
    // Releasing and then trimming turns a into an empty slot, so the failing request below works
    // in an existing record instead of a new one.
    GFX_fn_bReleaseRenderTarget(a);
    GFX_fn_vTrimRenderTargetPool();
    d3d9_testing::FailCall("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(GFX_fn_ucAcquireRenderTarget(128, 128, 5, 0, 0, false), GFX_k_PoolNoTarget);
    // The slot must return to the list, or it would be lost to later requests. The same request
    // succeeds once creation works again, and gets a.
    EXPECT_TRUE(inList(pool()->m_stEmptySlots, a));
    EXPECT_EQ(GFX_fn_pGetPoolRenderTexture(a)->m_stTexture.m_pstTexture, nullptr);
    EXPECT_EQ(GFX_fn_ucAcquireRenderTarget(128, 128, 5, 0, 0, false), a);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "could not be made"));

    // Engine kinds: the device's depth class stands for kind 7.
    const uint8_t byKind = GFX_fn_ucAcquireRenderTargetByKind(32, 32, 1, 7, 0, true);
    ASSERT_NE(byKind, GFX_k_PoolNoTarget);
    // This call hands out a reference to the device's depth surface, which is given back after the
    // formats are compared.
    GDRV_st_Handle* device = GDRV_fn_pGetDepthStencilSurface(GDRV_g_pstDriver, nullptr);
    EXPECT_EQ(GDRV_fn_ulSurfaceFormatClass(GFX_fn_pGetPoolRenderTexture(byKind)->m_pstSurfaces->m_pstDepth),
              GDRV_fn_ulSurfaceFormatClass(device));
    GDRV_fn_vReleaseResourceRef(device);
}

// Fills the pool with targets of the same size and keeps them all in use, so that no request can
// be met by reuse.
TEST_F(GFXPool, AFullPoolGivesNoTarget) {
    open();
    std::set<int> indexes;
    for (uint32_t i = 0; i < GFX_k_PoolMaxTargets; ++i)
        indexes.insert(GFX_fn_ucAcquireRenderTarget(1, 1, 5, 0, 0, false));
    // The set drops duplicates, so a size equal to the number of acquisitions proves that no index
    // was handed out twice.
    EXPECT_EQ(indexes.size(), GFX_k_PoolMaxTargets);
    EXPECT_EQ(*indexes.rbegin(), 253);
    kit::DbgCapture capture;
    // Asked for with the old size and with a new one: neither a match nor a free place is left for
    // either.
    EXPECT_EQ(GFX_fn_ucAcquireRenderTarget(1, 1, 5, 0, 0, false), GFX_k_PoolNoTarget);
    EXPECT_EQ(GFX_fn_ucAcquireRenderTarget(2, 2, 5, 0, 0, false), GFX_k_PoolNoTarget);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "pool full"));
    // A released one comes back.
    GFX_fn_bReleaseRenderTarget(17);
    // The limit applies to new records. A full pool can still serve a request that matches a
    // released target, here index 17 at 1 x 1.
    EXPECT_EQ(GFX_fn_ucAcquireRenderTarget(1, 1, 5, 0, 0, false), 17);
}

}  // namespace
