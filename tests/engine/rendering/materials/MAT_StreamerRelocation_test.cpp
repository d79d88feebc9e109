// The shared texture table, the streamer and the slots of a stage array
// follow a real heap compaction (in a child process: a compaction moves
// every block of the process): chains, the slot list, the entries' and the
// slots' textures, the waiting textures and the settings record.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/materials/detail/MAT_Texture.h"
#include "engine/rendering/materials/detail/MAT_TextureTable.h"
#include "engine/foundation/memory/MEM.h"
#include "tests/kit/CompactionKit.h"

namespace {

// Checks that a heap compaction leaves the texture table, the streamer and an array of slots
// pointing at each other's new addresses. StreamCompactAndCheck builds a small set of linked
// blocks, notes their addresses and passes StreamRelocateAll to the compaction as the callback
// that rewrites the pointers. The callback first saves where each noted block goes, and the checks
// afterwards compare the rewritten pointers with those saved addresses. The two functions share
// their state through globals, since the callback receives only a number, which it ignores.
MAT_st_TextureSlot* g_pstStreamSlots;  // a stage array of two slots
uint32_t* g_pulStreamSettings;
// Indexes both address arrays. The order must match the initialiser of `old` in
// StreamCompactAndCheck, and kStreamBlocks stays last because it is the count.
enum StreamBlock {
    kStreamTable,
    kStreamStreamer,
    kStreamSlotList,
    kStreamSlotArray,
    kStreamFull,
    kStreamLow,
    kStreamWaiting,
    kStreamSettings,
    kStreamBlocks
};
const void* g_apvStreamOld[kStreamBlocks];
void* g_apvStreamNew[kStreamBlocks];

void StreamRelocateAll(uint32_t) {
    // The old addresses are translated before any pointer is rewritten. A null result is later
    // taken to mean that the block did not move.
    for (int i = 0; i < kStreamBlocks; ++i) g_apvStreamNew[i] = MEM_fn_pvRelocatedAddress(g_apvStreamOld[i]);
    // The global is brought to the new address first, because the next call gets the table through
    // it and rewrites the pointers inside. The streamer and the slot array follow the same order.
    MEM_fn_vRelocate(MAT_g_pstTextureSlots);
    MAT_fn_vRelocateTextureTable(MAT_g_pstTextureSlots);
    MEM_fn_vRelocate(MAT_g_pstDeferredRelease);
    MAT_fn_vRelocateTextureStreamer(MAT_g_pstDeferredRelease);
    // Without the mark, the second call would translate pointers that are already new as if they
    // were old.
    MAT_fn_vRelocateTextureStreamer(MAT_g_pstDeferredRelease);  // a second visit finds the done mark
    MEM_fn_vRelocate(g_pstStreamSlots);
    // The layer owning the stage array relocates its slots.
    if (MEM_fn_bBeginRelocation(g_pstStreamSlots))
        for (int i = 0; i < 2; ++i) MAT_fn_vRelocateTextureSlot(&g_pstStreamSlots[i]);
    MEM_fn_vRelocate(g_pulStreamSettings);
}

// Makes only the handle and calls no GDRV_fn_vCreateTextureHandle(), so there are no levels to
// lock. That is enough here, where only addresses and references are followed.
MAT_cl_Texture* StreamTexture(uint16_t width, uint16_t references) {
    MAT_cl_Texture* t = GDRV_fn_pstNewTextureHandle();
    t->m_uwWidth = width;
    t->m_ucRecordFlags = MAT_C_TextureNotRegistered;
    t->m_uwRefCount = references;
    return t;
}

bool StreamCompactAndCheck() {
    // Taken ahead of every block below, so that giving it up leaves room for them to move.
    void* hole = compactionkit::takeCompactionHole();
    MAT_g_pstTextureSlots = MAT_fn_pstCreateTextureTable();
    MAT_g_pstDeferredRelease = MAT_fn_pCreateTextureStreamer();
    MAT_st_TextureStreamer* s = MAT_g_pstDeferredRelease;
    g_pulStreamSettings = static_cast<uint32_t*>(MEM_fn_pvAlloc(16));
    *g_pulStreamSettings = 1234;
    s->m_pvSettings = g_pulStreamSettings;
    g_pstStreamSlots = static_cast<MAT_st_TextureSlot*>(MEM_fn_pvAlloc(2 * sizeof(MAT_st_TextureSlot)));
    MAT_fn_vInitTextureSlot(&g_pstStreamSlots[0]);
    MAT_fn_vInitTextureSlot(&g_pstStreamSlots[1]);
    MAT_cl_Texture* full = StreamTexture(64, 1);
    MAT_cl_Texture* low = StreamTexture(8, 1);
    MAT_cl_Texture* waiting = StreamTexture(4, 1);
    const uint16_t index = MAT_fn_uwAllocSharedTexture();
    MAT_st_TextureTableEntry* e = MAT_fn_pstSharedTextureEntry(index);
    e->m_ulKey = 0x777;
    e->m_pstTexture = full;
    MAT_fn_vPushSharedTextureFront(index, MAT_C_StateLoaded);
    // The chain grows at its head and the slot list at its end. The chain therefore runs slot 1,
    // slot 0, while the list holds slot 0, slot 1, and the checks below expect exactly that.
    for (int i = 0; i < 2; ++i) {
        MAT_fn_vLinkTexture(e, &g_pstStreamSlots[i], 1);
        MAT_fn_vAddSlotToList(&g_pstStreamSlots[i]);
    }
    g_pstStreamSlots[1].m_pstLowResTexture = low;
    KIT_CHECK(MAT_fn_bDeferTextureRelease(waiting));
    const void* old[kStreamBlocks] = {MAT_g_pstTextureSlots, s, s->m_ppstSlotList, g_pstStreamSlots, full, low,
                                      waiting, g_pulStreamSettings};
    std::memcpy(g_apvStreamOld, old, sizeof old);

    compactionkit::compactThroughHole(hole, StreamRelocateAll);
    for (int i = 0; i < kStreamBlocks; ++i) KIT_CHECK(g_apvStreamNew[i] != nullptr, "every block moved");
    // The locals `s` and `e` still hold addresses from before the compaction, so both are fetched
    // again before use.
    s = MAT_g_pstDeferredRelease;
    KIT_CHECK(MAT_g_pstTextureSlots == g_apvStreamNew[kStreamTable]);
    KIT_CHECK(s == g_apvStreamNew[kStreamStreamer]);
    KIT_CHECK(static_cast<void*>(s->m_ppstSlotList) == g_apvStreamNew[kStreamSlotList]);
    KIT_CHECK(g_pstStreamSlots == g_apvStreamNew[kStreamSlotArray]);
    KIT_CHECK(s->m_ulSlotCount == 2);
    KIT_CHECK(s->m_ppstSlotList[0] == &g_pstStreamSlots[0] && s->m_ppstSlotList[1] == &g_pstStreamSlots[1],
              "the listed slots are their new addresses");
    e = MAT_fn_pstSharedTextureEntry(index);
    KIT_CHECK(e->m_pstTexture == g_apvStreamNew[kStreamFull]);
    KIT_CHECK(e->m_pstFirstSlot == &g_pstStreamSlots[1] && g_pstStreamSlots[1].m_pstNext == &g_pstStreamSlots[0],
              "the chain runs through the moved slots");
    KIT_CHECK(g_pstStreamSlots[0].m_pstNext == nullptr);
    KIT_CHECK(g_pstStreamSlots[1].m_pstLowResTexture == g_apvStreamNew[kStreamLow]);
    KIT_CHECK(s->m_astDeferred[0].m_pstTexture == g_apvStreamNew[kStreamWaiting]);
    KIT_CHECK(s->m_pvSettings == g_apvStreamNew[kStreamSettings] && *static_cast<uint32_t*>(s->m_pvSettings) == 1234);
    KIT_CHECK(MAT_fn_uwFindSharedTexture(0x777) == index, "the state list still leads to the entry");
    // Slot 1 also has a low-resolution texture of its own, yet with streaming on and the entry
    // loaded it must resolve to the entry's full texture.
    s->m_ucStreamingOn = 1;
    KIT_CHECK(MAT_fn_pGetSlotTexture(&g_pstStreamSlots[1]) == g_apvStreamNew[kStreamFull], "a loaded entry resolves");

    // Everything goes back: the last slot frees the entry and its texture.
    for (int i = 0; i < 2; ++i) MAT_fn_vReleaseTextureSlot(&g_pstStreamSlots[i]);
    KIT_CHECK(MAT_g_pstTextureSlots->m_ulUsedCount == 0);
    KIT_CHECK(s->m_ulSlotCount == 0);
    MAT_fn_vDestroyTextureStreamer(MAT_g_pstDeferredRelease);
    MAT_fn_vDestroyTextureTable(MAT_g_pstTextureSlots);
    MAT_g_pstDeferredRelease = nullptr;
    MAT_g_pstTextureSlots = nullptr;
    MEM_fn_vFree(g_pstStreamSlots);
    // Destroying the streamer leaves the settings block alone, so the test frees it itself.
    MEM_fn_vFree(g_pulStreamSettings);
    MEM_g_stServices = MEM_k_stDefaultServices;
    return compactionkit::checksHeld();
}

TEST(StreamerRelocation, TableStreamerAndSlotsFollowACompaction) {
    KIT_EXPECT_PASSES_IN_CHILD(StreamCompactAndCheck);
}

}  // namespace
