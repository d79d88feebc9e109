// Streamed geometry, the renderer's dynamic buffer set and an anti-aliased
// render texture follow a real heap compaction (in a child process: a
// compaction moves every block of the process). No device: the handles and
// records are made without device objects.
#include <gtest/gtest.h>

#include "engine/rendering/driver/detail/GDRV_Buffer.h"
#include "engine/rendering/driver/detail/GDRV_Driver.h"
#include "engine/rendering/driver/detail/GDRV_RenderTexture.h"
#include "engine/rendering/driver/detail/GDRV_StreamedGeometry.h"
#include "engine/foundation/memory/MEM.h"
#include "tests/kit/CompactionKit.h"

namespace {

// Builds three kinds of records with pointers into the engine heap, compacts the heap and checks
// that the pointers follow their blocks. The records are globals because the relocation callback
// receives only a number and has to reach them by itself. The addresses are noted before the
// compaction, translated inside the callback and compared with the repaired records afterwards.
GDRV_st_StreamGeometry g_stStreamGeometry;
GDRV_st_VertexBufferSet g_stStreamSet;
GDRV_st_RenderTexture* g_pstStreamTexture;
int g_iStreamOwner;                 // outside the heap: never translated
const void* g_apvStreamOld[7];      // buffer B, batches, owner block, set array, set buffer, texture, copy texture
// Filled by the callback, with the same index for the same block as in the old addresses.
void* g_apvStreamNew[7];

// Runs as the compaction's callback. It asks the heap for each block's new address itself, so the
// expected values do not depend on the relocation functions under test.
void StreamRelocateAll(uint32_t) {
    for (int i = 0; i < 7; ++i) g_apvStreamNew[i] = MEM_fn_pvRelocatedAddress(g_apvStreamOld[i]);
    GDRV_fn_vRelocateStreamGeometry(&g_stStreamGeometry);
    GDRV_fn_vRelocateVertexBufferSet(&g_stStreamSet);
    // Takes the address of the pointer, because the texture record is itself a heap block and may
    // move. The other two records are globals that stay in place, so only the pointers inside them
    // change.
    GDRV_fn_vFixUpRenderTexture(&g_pstStreamTexture);
}

bool StreamCompactAndCheck() {
    // Taken before the blocks under test are allocated and handed to the compaction further down.
    void* hole = compactionkit::takeCompactionHole();
    GDRV_fn_vCreateStreamGeometry(9, 10, &g_stStreamGeometry, 100);
    void* ownerBlock = MEM_fn_pvAlloc(32);
    *BAS_fn_pAppend(&g_stStreamGeometry.m_stBatches) = GDRV_st_StreamBatch{{1, 2, 3, 4}, ownerBlock};
    *BAS_fn_pAppend(&g_stStreamGeometry.m_stBatches) = GDRV_st_StreamBatch{{5, 6, 7, 8}, &g_iStreamOwner};
    GDRV_st_BufferHandle* setBuffer = GDRV_fn_pstCreateVertexBuffer(64, 1);
    // Taken by hand on behalf of the set, which is about to hold the handle.
    GDRV_fn_vAddBufferRef(setBuffer);
    BAS_fn_ulPushValue(&g_stStreamSet.m_stBuffers, &setBuffer);
    g_pstStreamTexture = GDRV_fn_pstNewAntiAliasedRenderTexture();
    g_pstStreamTexture->m_pstCopyTexture = GDRV_fn_pstNewTextureHandle();
    // The widths 77 and 55 are markers. Reading them back through the repaired pointers shows that
    // the contents came along.
    g_pstStreamTexture->m_pstCopyTexture->m_uwWidth = 77;
    g_pstStreamTexture->m_pstSurfaces->m_uwWidth = 55;
    // The order must match the indices used in the checks, from 0 for buffer B to 6 for the copy
    // texture.
    const void* old[7] = {g_stStreamGeometry.m_pstBufferB, g_stStreamGeometry.m_stBatches.m_pvData, ownerBlock,
                          g_stStreamSet.m_stBuffers.m_pvData, setBuffer, g_pstStreamTexture,
                          g_pstStreamTexture->m_pstCopyTexture};
    for (int i = 0; i < 7; ++i) g_apvStreamOld[i] = old[i];

    compactionkit::compactThroughHole(hole, StreamRelocateAll);
    KIT_CHECK(g_stStreamGeometry.m_pstBufferB == g_apvStreamNew[0]);
    // The requests for 10 and 100 bytes are added to 110 and rounded up to the next multiple of
    // eight, 112.
    KIT_CHECK(g_stStreamGeometry.m_pstBufferB->m_ulByteSize == 112, "without separate streams B holds both");
    KIT_CHECK(g_stStreamGeometry.m_stBatches.m_pvData == g_apvStreamNew[1]);
    // Guards the test itself: if nothing had moved, the equalities around it would hold without
    // any relocation.
    KIT_CHECK(g_apvStreamNew[1] != g_apvStreamOld[1], "the batches moved");
    // The first owner is a heap block and has to be translated. The second batch's owner lies
    // outside the heap and must come through unchanged.
    KIT_CHECK(GDRV_fn_pstStreamBatch(&g_stStreamGeometry, 0)->m_pvOwner == g_apvStreamNew[2]);
    KIT_CHECK(GDRV_fn_pstStreamBatch(&g_stStreamGeometry, 0)->m_aulData[3] == 4);
    KIT_CHECK(GDRV_fn_pstStreamBatch(&g_stStreamGeometry, 1)->m_pvOwner == &g_iStreamOwner);
    KIT_CHECK(g_stStreamSet.m_stBuffers.m_pvData == g_apvStreamNew[3]);
    KIT_CHECK(*BAS_fn_pGetElement(&g_stStreamSet.m_stBuffers, 0) == g_apvStreamNew[4]);
    KIT_CHECK(g_pstStreamTexture == g_apvStreamNew[5]);
    KIT_CHECK(g_pstStreamTexture->m_pstCopyTexture == g_apvStreamNew[6]);
    KIT_CHECK(g_pstStreamTexture->m_pstCopyTexture->m_uwWidth == 77);
    // The surfaces are not among the seven tracked addresses, so their pointer is checked through
    // its marker alone.
    KIT_CHECK(g_pstStreamTexture->m_pstSurfaces->m_uwWidth == 55);
    GDRV_fn_vReleaseStreamBuffers(&g_stStreamGeometry);
    GDRV_fn_vReleaseVertexBufferSet(&g_stStreamSet);
    // Set before the release, which receives the texture record embedded in the render texture and
    // not the outer pointer.
    g_pstStreamTexture->m_stTexture.m_ucRecordFlags |= MAT_C_TextureNotRegistered;
    GDRV_fn_vReleaseRenderTexture(&g_pstStreamTexture->m_stTexture);
    MEM_g_stServices = MEM_k_stDefaultServices;
    return compactionkit::checksHeld();
}

TEST(StreamedGeometryRelocation, RecordsFollowACompaction) { KIT_EXPECT_PASSES_IN_CHILD(StreamCompactAndCheck); }

}  // namespace
