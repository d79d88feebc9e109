// The pool, its targets and a target link follow a real heap compaction (in
// a child process: a compaction moves every block of the process).
#include <gtest/gtest.h>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/graphics/detail/GFX_RenderTargetLink.h"
#include "engine/rendering/graphics/detail/GFX_RenderTargetPool.h"
#include "engine/foundation/memory/MEM.h"
#include "tests/kit/CompactionKit.h"

namespace {

// Both arrays use the same index order. The old addresses are recorded before the compaction and
// afterwards only compared or looked up, because the blocks no longer live there.
const void* g_apvRelocOld[4];  // the pool, two targets, the link
void* g_apvRelocNew[4];
GFX_st_RenderTargetLink* g_pstRelocLink = nullptr;

// Runs as the callback of the compaction. Each root pointer is brought up to date before the
// function that walks its block, since that walk has to read the block at its new address.
void PoolRelocateAll(uint32_t) {
    for (int i = 0; i < 4; ++i) g_apvRelocNew[i] = MEM_fn_pvRelocatedAddress(g_apvRelocOld[i]);
    MEM_fn_vRelocate(GFX_g_pstRenderTargetPool);
    GFX_fn_vRelocateRenderTargetPool(GFX_g_pstRenderTargetPool);
    MEM_fn_vRelocate(g_pstRelocLink);
    GFX_fn_vRelocateTargetLink(g_pstRelocLink);
}

// Builds a target by hand, without a device. The width goes into the record and into its separate
// surface block, so a later check can tell whether both followed. The count of 1 stands for the
// pool's reference.
GDRV_st_RenderTexture* PoolRelocTarget(uint16_t width) {
    GDRV_st_RenderTexture* rt = GDRV_fn_pstNewRenderTexture();
    rt->m_stTexture.m_uwRefCount = 1;
    rt->m_uwWidth = width;
    rt->m_pstSurfaces->m_uwWidth = width;
    return rt;
}

bool PoolCompactAndCheck() {
    void* hole = compactionkit::takeCompactionHole();
    GFX_st_RenderTargetPool* pool = GFX_fn_pstCreateRenderTargetPool();  // no driver: no callbacks
    GFX_g_pstRenderTargetPool = pool;
    GDRV_st_RenderTexture* a = PoolRelocTarget(11);
    GDRV_st_RenderTexture* b = PoolRelocTarget(22);
    GDRV_st_RenderTexture* none = nullptr;
    // The null entry between the two targets makes the relocation pass over a slot without a
    // record and still reach b at index 2.
    BAS_fn_ulPushValue(&pool->m_stTargets, &a);
    BAS_fn_ulPushValue(&pool->m_stTargets, &none);
    BAS_fn_ulPushValue(&pool->m_stTargets, &b);
    const uint8_t emptyIndex = 1;
    BAS_fn_ulPushValue(&pool->m_stEmptySlots, &emptyIndex);
    BAS_fn_ulPushValue(&pool->m_stStack, &b);
    // The fields are owner, target and swap chain: b borrows from a, so both pointers of the
    // pairing must be moved.
    const GFX_st_DepthPairing pairing{a, b, 255};
    BAS_fn_ulPushValue(&pool->m_stPairings, &pairing);
    g_pstRelocLink = GFX_fn_pstNewTargetLink();
    g_pstRelocLink->m_uwRefCount = 1;
    g_pstRelocLink->m_pstRenderTexture = a;
    // The link holds a reference of its own, so a now counts 2: one for the pool, one for the
    // link.
    ++a->m_stTexture.m_uwRefCount;
    g_apvRelocOld[0] = pool;
    g_apvRelocOld[1] = a;
    g_apvRelocOld[2] = b;
    g_apvRelocOld[3] = g_pstRelocLink;

    compactionkit::compactThroughHole(hole, PoolRelocateAll);
    GFX_st_RenderTargetPool* moved = GFX_g_pstRenderTargetPool;
    // The second half matters: had the pool stayed where it was, the pointer checks below would
    // pass without any relocation.
    KIT_CHECK(moved == g_apvRelocNew[0] && g_apvRelocNew[0] != g_apvRelocOld[0], "the pool moved");
    auto* movedA = static_cast<GDRV_st_RenderTexture*>(g_apvRelocNew[1]);
    auto* movedB = static_cast<GDRV_st_RenderTexture*>(g_apvRelocNew[2]);
    KIT_CHECK(movedA && movedB, "the targets moved");
    KIT_CHECK(*BAS_fn_pGetElement(&moved->m_stTargets, 0) == movedA);
    KIT_CHECK(*BAS_fn_pGetElement(&moved->m_stTargets, 1) == nullptr);
    KIT_CHECK(*BAS_fn_pGetElement(&moved->m_stTargets, 2) == movedB);
    KIT_CHECK(*BAS_fn_pGetElement(&moved->m_stEmptySlots, 0) == 1);
    KIT_CHECK(*BAS_fn_pGetElement(&moved->m_stStack, 0) == movedB);
    KIT_CHECK(BAS_fn_pGetElement(&moved->m_stPairings, 0)->m_pstOwner == movedA);
    KIT_CHECK(BAS_fn_pGetElement(&moved->m_stPairings, 0)->m_pstTarget == movedB);
    KIT_CHECK(movedA->m_pstSurfaces->m_uwWidth == 11, "the surface block followed its record");
    KIT_CHECK(movedB->m_pstSurfaces->m_uwWidth == 22);
    KIT_CHECK(g_pstRelocLink == g_apvRelocNew[3] && g_pstRelocLink->m_pstRenderTexture == movedA);

    // The link goes first, while the record it refers to still exists. Its release takes a's count
    // from 2 back to 1.
    GFX_fn_vReleaseTargetLink(g_pstRelocLink);
    KIT_CHECK(movedA->m_stTexture.m_uwRefCount == 1);
    // Destroying empties the pool but leaves its block allocated, so the block is freed separately
    // and the global cleared after it.
    GFX_fn_vDestroyRenderTargetPool(moved);
    MEM_fn_vFree(moved);
    GFX_g_pstRenderTargetPool = nullptr;
    MEM_g_stServices = MEM_k_stDefaultServices;
    return compactionkit::checksHeld();
}

TEST(GFXPoolRelocation, ThePoolItsTargetsAndALinkFollowACompaction) {
    KIT_EXPECT_PASSES_IN_CHILD(PoolCompactAndCheck);
}

}  // namespace
