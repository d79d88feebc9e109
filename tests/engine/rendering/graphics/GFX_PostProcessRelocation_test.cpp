// Post-process blocks, their lists and the sets their entries reference
// follow a real heap compaction (in a child process: a compaction moves every
// block of the process).
#include <gtest/gtest.h>

#include "engine/rendering/graphics/detail/GFX_PostProcessBlock.h"
#include "engine/foundation/memory/MEM.h"
#include "tests/kit/CompactionKit.h"

namespace {

// A child process builds two blocks whose entries share one parameter set, forces a compaction and
// checks that the stored pointers now name the places where their targets landed. These globals
// carry the state, because PostRelocateAll is handed over as a plain function that receives only a
// number and must find the blocks and the set by itself. Old addresses are recorded before the
// compaction, translated inside the callback and compared afterwards, and the records are then
// released through the moved pointers.
GFX_st_PostProcessBlock* g_apstRelocBlocks[2];
GFX_st_PostProcessParams* g_pstRelocShared;   // referenced by entries of both blocks
// Old addresses: the two blocks, the first one's instance storage, the second
// one's model storage, the shared set, a working copy.
const void* g_apvPostOld[6];
void* g_apvPostNew[6];

void PostRelocateAll(uint32_t) {
    // The translation is done while the callback runs and kept in a second array, so the expected
    // addresses do not come from the pointers that the blocks rewrite below.
    for (int i = 0; i < 6; ++i) g_apvPostNew[i] = MEM_fn_pvRelocatedAddress(g_apvPostOld[i]);
    // The loop variable is a reference to the array slot, so the block pointer itself is updated
    // first. The pointers inside the block are followed only after that, through the new address.
    for (GFX_st_PostProcessBlock*& block : g_apstRelocBlocks) {
        MEM_fn_vRelocate(block);
        if (MEM_fn_bShouldFollow(block)) GFX_fn_vRelocatePostProcessBlock(block);
    }
    // The test holds this pointer outside both blocks, so relocating the blocks does not update
    // it.
    GFX_fn_vRelocatePostProcessParamsRef(&g_pstRelocShared);
}

GFX_st_PostProcessParams* PostRelocSet(float zoom) {
    GFX_st_PostProcessParams* s = GFX_fn_pstNewPostProcessParams(nullptr);
    // Leaves the count at 1, the test's own reference, which keeps the set alive until the release
    // at the end of PostCompactAndCheck.
    GFX_fn_vAddRefPostProcessParams(s);
    s->m_ulFlags |= GFX_k_PostProcessWorkingCopy;
    s->m_fZoomStrength = zoom;
    return s;
}

bool PostCompactAndCheck() {
    // The hole is taken before the set, the blocks and the lists are made, so that these lie above
    // it and have to move.
    void* hole = compactionkit::takeCompactionHole();
    g_pstRelocShared = PostRelocSet(7.0f);
    for (GFX_st_PostProcessBlock*& block : g_apstRelocBlocks) block = GFX_fn_pstCreatePostProcessBlock();
    GFX_fn_vAddPostProcessInstance(g_apstRelocBlocks[0], g_pstRelocShared, 1, 2);
    GFX_fn_vAddPostProcessInstance(g_apstRelocBlocks[0], g_pstRelocShared, 3, 4);
    GFX_fn_vAddPostProcessInstance(g_apstRelocBlocks[1], g_pstRelocShared, 5, 6);
    GFX_fn_lAddPostProcessModel(g_apstRelocBlocks[1], g_pstRelocShared);
    g_apstRelocBlocks[0]->m_afDuration[3] = 2.5f;
    // Read after the last add, so that the storage addresses are the ones the compaction starts
    // from. The order must match the indices 0 to 5 used in the checks.
    const void* old[6] = {g_apstRelocBlocks[0],
                          g_apstRelocBlocks[1],
                          g_apstRelocBlocks[0]->m_stInstances.m_pvData,
                          g_apstRelocBlocks[1]->m_stModels.m_pvData,
                          g_pstRelocShared,
                          BAS_fn_pGetData(&g_apstRelocBlocks[0]->m_stInstances)[1].m_pstWorkingCopy};
    for (int i = 0; i < 6; ++i) g_apvPostOld[i] = old[i];

    compactionkit::compactThroughHole(hole, PostRelocateAll);
    for (int i = 0; i < 6; ++i) KIT_CHECK(g_apvPostNew[i] != nullptr, "everything above the hole moved");
    KIT_CHECK(g_apstRelocBlocks[0] == g_apvPostNew[0]);
    KIT_CHECK(g_apstRelocBlocks[1] == g_apvPostNew[1]);
    KIT_CHECK(g_apstRelocBlocks[0]->m_stInstances.m_pvData == g_apvPostNew[2]);
    KIT_CHECK(g_apstRelocBlocks[1]->m_stModels.m_pvData == g_apvPostNew[3]);
    KIT_CHECK(g_pstRelocShared == g_apvPostNew[4]);
    KIT_CHECK(g_apstRelocBlocks[0]->m_afDuration[3] == 2.5f);
    const GFX_st_PostProcessEntry* first = BAS_fn_pGetData(&g_apstRelocBlocks[0]->m_stInstances);
    const GFX_st_PostProcessEntry* model = BAS_fn_pGetData(&g_apstRelocBlocks[1]->m_stModels);
    KIT_CHECK(first[0].m_pstSource == g_pstRelocShared && first[1].m_pstSource == g_pstRelocShared,
              "a set referenced twice is translated in both places");
    KIT_CHECK(model[0].m_pstSource == g_pstRelocShared);
    // The working copy is taken from the second entry, which shows that relocation walks the whole
    // list and not just its head.
    KIT_CHECK(first[1].m_pstWorkingCopy == g_apvPostNew[5]);
    KIT_CHECK(first[1].m_ulFirstKey == 3 && first[1].m_pstWorkingCopy->m_fZoomStrength == 7.0f);
    KIT_CHECK(first[1].m_pstWorkingCopy->m_uwRefCount == 1);
    // One reference of the test, two from the first block and two from the second make 5.
    // Relocation rewrites pointers and must not count them again.
    KIT_CHECK(g_pstRelocShared->m_uwRefCount == 5);

    // Everything goes back through the moved records.
    for (GFX_st_PostProcessBlock* block : g_apstRelocBlocks) {
        // Releasing the instances and models gives back the four entry references, 5 down to 1,
        // and has to come before the block that holds the lists is destroyed.
        GFX_fn_vReleasePostProcessInstances(block);
        GFX_fn_vReleasePostProcessModels(block);
        GFX_fn_vDestroyPostProcessBlock(block);
    }
    KIT_CHECK(g_pstRelocShared->m_uwRefCount == 1);
    GFX_fn_vReleasePostProcessParams(g_pstRelocShared);
    MEM_g_stServices = MEM_k_stDefaultServices;
    return compactionkit::checksHeld();
}

TEST(PostProcessRelocation, BlocksListsAndSetsFollowACompaction) { KIT_EXPECT_PASSES_IN_CHILD(PostCompactAndCheck); }

}  // namespace
