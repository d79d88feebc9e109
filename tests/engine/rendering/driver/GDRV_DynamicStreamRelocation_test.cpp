// A dynamic stream follows a real heap compaction (in a child process: a
// compaction moves every block of the process): its buffer holder, its
// entry array and the owners of its entries. No device: the holder is made
// without a device object.
#include <gtest/gtest.h>

#include "engine/rendering/driver/detail/GDRV_Buffer.h"
#include "engine/rendering/driver/detail/GDRV_DynamicStream.h"
#include "engine/foundation/memory/MEM.h"
#include "tests/kit/CompactionKit.h"

namespace {

GDRV_st_DynamicStream g_stDynamicStream;
int g_iDynamicOwner;              // outside the heap: never translated
const void* g_apvDynamicOld[3];   // holder, entries, owner block
void* g_apvDynamicNew[3];

void DynamicRelocateAll(uint32_t) {
    for (int i = 0; i < 3; ++i) g_apvDynamicNew[i] = MEM_fn_pvRelocatedAddress(g_apvDynamicOld[i]);
    GDRV_fn_vRelocateDynamicStream(&g_stDynamicStream);
}

bool DynamicCompactAndCheck() {
    void* hole = compactionkit::takeCompactionHole();
    GDRV_fn_vCreateDynamicStream(&g_stDynamicStream, 1001);
    void* ownerBlock = MEM_fn_pvAlloc(32);
    GDRV_fn_ulAddDynamicStreamEntry(&g_stDynamicStream, 0, 3, ownerBlock);
    GDRV_fn_ulAddDynamicStreamEntry(&g_stDynamicStream, 144, 5, &g_iDynamicOwner);
    const void* old[3] = {g_stDynamicStream.m_pstBuffer, g_stDynamicStream.m_stEntries.m_pvData, ownerBlock};
    for (int i = 0; i < 3; ++i) g_apvDynamicOld[i] = old[i];

    compactionkit::compactThroughHole(hole, DynamicRelocateAll);
    KIT_CHECK(g_stDynamicStream.m_pstBuffer == g_apvDynamicNew[0]);
    KIT_CHECK(g_stDynamicStream.m_pstBuffer->m_ulByteSize == 1008);
    KIT_CHECK(g_stDynamicStream.m_stEntries.m_pvData == g_apvDynamicNew[1]);
    KIT_CHECK(g_apvDynamicNew[1] != g_apvDynamicOld[1], "the entries moved");
    KIT_CHECK(GDRV_fn_pstDynamicStreamEntry(&g_stDynamicStream, 0)->m_pvOwner == g_apvDynamicNew[2]);
    KIT_CHECK(GDRV_fn_pstDynamicStreamEntry(&g_stDynamicStream, 1)->m_ulOffset == 144);
    KIT_CHECK(GDRV_fn_pstDynamicStreamEntry(&g_stDynamicStream, 1)->m_pvOwner == &g_iDynamicOwner);
    GDRV_fn_vReleaseDynamicStream(&g_stDynamicStream);
    MEM_g_stServices = MEM_k_stDefaultServices;
    return compactionkit::checksHeld();
}

TEST(DynamicStreamRelocation, TheStreamFollowsACompaction) { KIT_EXPECT_PASSES_IN_CHILD(DynamicCompactAndCheck); }

}  // namespace
