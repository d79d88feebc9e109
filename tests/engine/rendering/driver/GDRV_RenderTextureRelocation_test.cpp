// A render texture with its depth texture, copy texture, surface block and
// depth handles follows a real heap compaction (in a child process: a
// compaction moves every block of the process). Two fields hold the record:
// both are translated, the record's own pointers once. No device: the
// handles are made without device objects.
#include <gtest/gtest.h>

#include "engine/rendering/driver/detail/GDRV_RenderTexture.h"
#include "engine/rendering/driver/detail/GDRV_RenderTargets.h"
#include "engine/rendering/driver/detail/GDRV_Resources.h"
#include "engine/foundation/memory/MEM.h"
#include "tests/kit/CompactionKit.h"

namespace {

GDRV_st_RenderTexture* g_apstRTHolders[2];  // two holders of one record
const void* g_apvRTOld[6];                  // record, block, depth texture, copy texture, saved depth, depth
void* g_apvRTNew[6];

void RTRelocateAll(uint32_t) {
    for (int i = 0; i < 6; ++i) g_apvRTNew[i] = MEM_fn_pvRelocatedAddress(g_apvRTOld[i]);
    GDRV_fn_vFixUpRenderTexture(&g_apstRTHolders[0]);
    GDRV_fn_vFixUpRenderTexture(&g_apstRTHolders[1]);
}

GDRV_st_Handle* RTHandle(uint32_t ulSize) {
    auto* h = static_cast<GDRV_st_Handle*>(MEM_fn_pvAlloc(sizeof(GDRV_st_Handle)));
    GDRV_fn_vInitHandle(h, nullptr, 0, ulSize);
    h->m_uwRefCount = 1;
    return h;
}

MAT_cl_Texture* RTTexture(uint16_t uwWidth) {
    MAT_cl_Texture* t = GDRV_fn_pstNewTextureHandle();
    t->m_uwWidth = uwWidth;
    t->m_uwRefCount = 1;
    return t;
}

bool RTCompactAndCheck() {
    void* hole = compactionkit::takeCompactionHole();
    GDRV_st_RenderTexture* r = GDRV_fn_pstNewRenderTexture();
    r->m_stTexture.m_uwRefCount = 2;
    r->m_stTexture.m_ucRecordFlags |= MAT_C_TextureNotRegistered;
    r->m_pstDepthTexture = RTTexture(33);
    r->m_pstCopyTexture = RTTexture(44);
    r->m_pstSavedDepth = RTHandle(55);
    r->m_pstSurfaces->m_pstDepth = RTHandle(66);
    r->m_pstSurfaces->m_uwWidth = 77;
    g_apstRTHolders[0] = g_apstRTHolders[1] = r;
    const void* old[6] = {r, r->m_pstSurfaces, r->m_pstDepthTexture, r->m_pstCopyTexture, r->m_pstSavedDepth,
                          r->m_pstSurfaces->m_pstDepth};
    for (int i = 0; i < 6; ++i) g_apvRTOld[i] = old[i];

    compactionkit::compactThroughHole(hole, RTRelocateAll);
    for (int i = 0; i < 6; ++i) KIT_CHECK(g_apvRTNew[i] && g_apvRTNew[i] != g_apvRTOld[i], "every block moved");
    KIT_CHECK(g_apstRTHolders[0] == g_apvRTNew[0] && g_apstRTHolders[1] == g_apvRTNew[0], "both holders follow");
    GDRV_st_RenderTexture* moved = g_apstRTHolders[0];
    KIT_CHECK(moved->m_pstSurfaces == g_apvRTNew[1]);
    KIT_CHECK(moved->m_pstSurfaces->m_uwWidth == 77);
    KIT_CHECK(moved->m_pstDepthTexture == g_apvRTNew[2] && moved->m_pstDepthTexture->m_uwWidth == 33);
    KIT_CHECK(moved->m_pstCopyTexture == g_apvRTNew[3] && moved->m_pstCopyTexture->m_uwWidth == 44);
    KIT_CHECK(moved->m_pstSavedDepth == g_apvRTNew[4] && moved->m_pstSavedDepth->m_ulSize == 55);
    KIT_CHECK(moved->m_pstSurfaces->m_pstDepth == g_apvRTNew[5] && moved->m_pstSurfaces->m_pstDepth->m_ulSize == 66,
              "the record's pointers were translated once, though two fields reached it");

    GDRV_fn_vReleaseRenderTexture(&moved->m_stTexture);
    KIT_CHECK(moved->m_stTexture.m_uwRefCount == 1);
    GDRV_fn_vReleaseRenderTexture(&moved->m_stTexture);
    MEM_g_stServices = MEM_k_stDefaultServices;
    return compactionkit::checksHeld();
}

TEST(RenderTextureRelocation, ARecordHeldTwiceFollowsACompactionOnce) { KIT_EXPECT_PASSES_IN_CHILD(RTCompactAndCheck); }

}  // namespace
