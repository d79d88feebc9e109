// Render-target links: the half-screen target, the release that gives the
// target back only at the last holder, and links that name no target.
#include <gtest/gtest.h>

#include "engine/rendering/graphics/detail/GFX_RenderTargetLink.h"
#include "tests/kit/Kit.h"
#include "tests/engine/rendering/graphics/pool/PoolKit.h"

namespace {

class GFXLink : public poolkit::PoolTest {};

// Odd sizes are the point: 1023 x 767 must give 512 x 384, where plain halving would give 511 x
// 383. Even sizes halve exactly, as 1280 x 720 to 640 x 360.
TEST_F(GFXLink, HalfScreenTargetsRoundUp) {
    struct Case {
        uint32_t width, height;
        uint16_t wantW, wantH;
    };
    const Case cases[] = {{1024, 768, 512, 384}, {1023, 767, 512, 384}, {1280, 720, 640, 360}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        open(c.width, c.height);
        GFX_st_RenderTargetLink* link = GFX_fn_pstNewTargetLink();
        EXPECT_EQ(link->m_ucTarget, GFX_k_PoolNoTarget);
        // Takes the one holder's reference that the single release at the end of the case gives
        // up.
        ++link->m_uwRefCount;
        GFX_fn_vAcquireHalfScreenTarget(link);
        const GDRV_st_RenderTexture* rt = GFX_fn_pGetPoolRenderTexture(link->m_ucTarget);
        ASSERT_NE(rt, nullptr);
        EXPECT_EQ(rt->m_uwWidth, c.wantW);
        EXPECT_EQ(rt->m_uwHeight, c.wantH);
        EXPECT_EQ(rt->m_ulFormatClass, 5u);
        EXPECT_EQ(rt->m_ucDepthFormat, 0x13);
        EXPECT_FALSE(rt->m_ucFlags & GDRV_C_RenderTextureReleaseAtReset);
        // The link must go before the pool closes, because its last release hands the index back
        // to that pool.
        GFX_fn_vReleaseTargetLink(link);
        closePool();
        GDRV_fn_vDestroyDriver();
    }
}

TEST_F(GFXLink, OnlyTheLastReleaseGivesTheTargetBack) {
    open();
    GFX_st_RenderTargetLink* link = GFX_fn_pstNewTargetLink();
    link->m_uwRefCount = 2;  // two holders
    // This records an index in the link and no render texture, which is why the second getter
    // below finds nothing.
    GFX_fn_vAcquireLinkTarget(link, 64, 64);
    const uint8_t index = link->m_ucTarget;
    ASSERT_NE(index, GFX_k_PoolNoTarget);

    GDRV_st_RenderTexture* rt = nullptr;
    ASSERT_TRUE(GFX_fn_bGetLinkRenderTarget(link, &rt));
    EXPECT_EQ(rt, GFX_fn_pGetPoolRenderTexture(index));
    // The getter adds a reference for its caller: one for the pool plus this one makes 2. The
    // caller has to give it back, as the next line does.
    EXPECT_EQ(rt->m_stTexture.m_uwRefCount, 2);
    GDRV_fn_vReleaseRenderTexture(&rt->m_stTexture);
    EXPECT_FALSE(GFX_fn_bGetLinkRenderTexture(link, &rt));  // holds none of its own

    // The count goes from 2 to 1 here and the free list stays empty. The next release takes it to
    // 0 and the index appears there.
    GFX_fn_vReleaseTargetLink(link);
    EXPECT_EQ(pool()->m_stFreeTargets.m_ulCount, 0u);
    GFX_fn_vReleaseTargetLink(link);
    ASSERT_EQ(pool()->m_stFreeTargets.m_ulCount, 1u);
    EXPECT_EQ(*BAS_fn_pGetElement(&pool()->m_stFreeTargets, 0), index);
}

TEST_F(GFXLink, ALinkWithoutATargetFreesNothingInThePool) {
    open();
    const uint8_t used = GFX_fn_ucAcquireRenderTarget(32, 32, 5, 0, 0, false);
    const uint8_t emptied = GFX_fn_ucAcquireRenderTarget(64, 64, 5, 0, 0, false);
    GFX_fn_bReleaseRenderTarget(emptied);
    // Trimming moves the released index from the free list to the empty slots, which gives the
    // counts of 0 and 1 checked after the loop.
    GFX_fn_vTrimRenderTargetPool();
    kit::DbgCapture capture;  // the emptied index is refused with a message
    // Three ways to name nothing usable: the no-target value, an index far beyond the two targets
    // made here, and a slot whose target was emptied.
    for (uint8_t target : {GFX_k_PoolNoTarget, uint8_t(200), emptied}) {
        GFX_st_RenderTargetLink* link = GFX_fn_pstNewTargetLink();
        link->m_uwRefCount = 1;
        link->m_ucTarget = target;
        GDRV_st_RenderTexture* rt = nullptr;
        // An emptied slot still has its record, so the getter's refusal is checked just for the
        // two values without one.
        if (target != emptied) {
            EXPECT_FALSE(GFX_fn_bGetLinkRenderTarget(link, &rt));
            EXPECT_EQ(rt, nullptr);
        }
        GFX_fn_vReleaseTargetLink(link);
    }
    // Had the emptied index been accepted, it would stand in the free list and among the empty
    // slots at once, and could be handed out twice.
    EXPECT_EQ(pool()->m_stFreeTargets.m_ulCount, 0u);
    EXPECT_EQ(pool()->m_stEmptySlots.m_ulCount, 1u);
    // A link holding a render texture of its own gives that reference back.
    GFX_st_RenderTargetLink* link = GFX_fn_pstNewTargetLink();
    link->m_uwRefCount = 1;
    link->m_pstRenderTexture = GFX_fn_pGetPoolRenderTexture(used);
    ++link->m_pstRenderTexture->m_stTexture.m_uwRefCount;
    GDRV_st_RenderTexture* own = nullptr;
    ASSERT_TRUE(GFX_fn_bGetLinkRenderTexture(link, &own));
    // One reference each for the pool, the link and the getter's caller. The release below leaves
    // 2, and detaching the link leaves the pool's 1.
    EXPECT_EQ(own->m_stTexture.m_uwRefCount, 3);
    GDRV_fn_vReleaseRenderTexture(&own->m_stTexture);
    GFX_fn_vDetachTargetLink(link);
    EXPECT_EQ(link->m_pstRenderTexture, nullptr);
    EXPECT_EQ(GFX_fn_pGetPoolRenderTexture(used)->m_stTexture.m_uwRefCount, 1);
    EXPECT_EQ(pool()->m_stFreeTargets.m_ulCount, 0u);  // its index is 0xFE
    GFX_fn_vReleaseTargetLink(link);
}

}  // namespace
