// The driver's swap-chain slots follow a real heap compaction (in a child
// process: a compaction moves every block of the process).
#include <gtest/gtest.h>

#include <cstring>

#include "engine/rendering/driver/detail/GDRV_Driver.h"
#include "engine/rendering/driver/detail/GDRV_Resources.h"
#include "engine/rendering/driver/detail/GDRV_SwapChain.h"
#include "engine/foundation/memory/MEM.h"
#include "tests/kit/CompactionKit.h"

namespace {

// Compacts the heap once with a driver record whose slots 0 and 2 are filled, then checks that the
// slots hold the records' new addresses. SwapCompactAndCheck saves the old addresses in
// g_apvSwapOld before the compaction. SwapRelocateAll, handed to the compaction, looks up where
// each record went and then runs the driver's own relocation, so the slots can be compared with an
// independent answer.
const void* g_apvSwapOld[2];
void* g_apvSwapNew[2];

void SwapRelocateAll(uint32_t) {
    for (int i = 0; i < 2; ++i) g_apvSwapNew[i] = MEM_fn_pvRelocatedAddress(g_apvSwapOld[i]);
    GDRV_fn_vRelocateDriverOnce();
}

GDRV_st_SwapChain* SwapNewRecord(uint16_t x) {
    auto* r = static_cast<GDRV_st_SwapChain*>(MEM_fn_pvAlloc(sizeof(GDRV_st_SwapChain)));
    std::memset(r, 0, sizeof *r);
    r->m_stViewport.m_uwX = x;
    r->m_ucRefCount = 1;
    return r;
}

bool SwapCompactAndCheck() {
    void* hole = compactionkit::takeCompactionHole();
    auto* driver = static_cast<GDRV_cl_Driver*>(MEM_fn_pvAlloc(sizeof(GDRV_cl_Driver)));
    std::memset(static_cast<void*>(driver), 0, sizeof(GDRV_cl_Driver));
    GDRV_g_pstDriver = driver;
    // The count is the highest used slot plus one, not the number of records: two records, in
    // slots 0 and 2, need a count of 3.
    driver->m_ucSwapChainCount = 3;  // slot 1 free
    driver->m_apstSwapChains[0] = SwapNewRecord(11);
    driver->m_apstSwapChains[2] = SwapNewRecord(33);
    g_apvSwapOld[0] = driver->m_apstSwapChains[0];
    g_apvSwapOld[1] = driver->m_apstSwapChains[2];

    compactionkit::compactThroughHole(hole, SwapRelocateAll);
    // The driver record is a heap block too, so it is read again through the global; the local
    // pointer may be stale by now.
    GDRV_cl_Driver* moved = GDRV_g_pstDriver;
    KIT_CHECK(moved->m_apstSwapChains[0] == g_apvSwapNew[0]);
    KIT_CHECK(moved->m_apstSwapChains[2] == g_apvSwapNew[1]);
    // If nothing had moved, the two comparisons above would hold even for slots that were never
    // updated.
    KIT_CHECK(g_apvSwapNew[0] != g_apvSwapOld[0], "the records moved");
    KIT_CHECK(moved->m_apstSwapChains[1] == nullptr);
    KIT_CHECK(moved->m_apstSwapChains[0]->m_stViewport.m_uwX == 11);
    KIT_CHECK(moved->m_apstSwapChains[2]->m_stViewport.m_uwX == 33);
    // Records without device objects: the close frees them.
    GDRV_fn_vFreeSwapChains(moved);
    KIT_CHECK(moved->m_ucSwapChainCount == 0);
    MEM_g_stServices = MEM_k_stDefaultServices;
    GDRV_g_pstDriver = nullptr;
    return compactionkit::checksHeld();
}

TEST(SwapChainRelocation, SlotsFollowACompaction) { KIT_EXPECT_PASSES_IN_CHILD(SwapCompactAndCheck); }

}  // namespace
