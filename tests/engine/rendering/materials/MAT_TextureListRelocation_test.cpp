// A texture list, the shared texture table and a slot of it follow a real
// heap compaction (in a child process: a compaction moves every block of the
// process).
#include <gtest/gtest.h>

#include <cstring>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/materials/detail/MAT_TextureList.h"
#include "engine/rendering/materials/detail/MAT_TextureTable.h"
#include "engine/foundation/memory/MEM.h"
#include "tests/kit/CompactionKit.h"

namespace {

// A small web of heap blocks is built, the heap is compacted under it, and every pointer in the
// web is then compared with the address the allocator reported for the moved block. The web has a
// list that holds one texture twice, the texture's palette, and the shared table with one linked
// slot. ListRelocateAll runs during the compaction and reaches the blocks through these globals,
// so they must be filled before compactThroughHole is called. The two arrays hold old and new
// addresses in the same order.
MAT_st_TextureList* g_pstRelocList;
MAT_st_TextureSlot* g_pstRelocSlot;
const void* g_apvListOld[6];  // list, array, texture, palette, table, slot
void* g_apvListNew[6];

// Each owning pointer is translated before the contents it leads to, since the contents are
// reached at the new address. The slot can be reached from the table entry as well as from
// g_pstRelocSlot, so its translation runs only if MEM_fn_bBeginRelocation agrees.
void ListRelocateAll(uint32_t) {
    for (int i = 0; i < 6; ++i) g_apvListNew[i] = MEM_fn_pvRelocatedAddress(g_apvListOld[i]);
    MEM_fn_vRelocate(g_pstRelocList);
    MAT_fn_vRelocateTextureList(g_pstRelocList);
    MEM_fn_vRelocate(MAT_g_pstTextureSlots);
    MAT_fn_vRelocateTextureTable(MAT_g_pstTextureSlots);
    MEM_fn_vRelocate(g_pstRelocSlot);
    if (MEM_fn_bBeginRelocation(g_pstRelocSlot)) MAT_fn_vRelocateTextureSlot(g_pstRelocSlot);
}

bool ListCompactAndCheck() {
    // Taken before the blocks under test are allocated; the later check that the list moved
    // depends on this space being given up.
    void* hole = compactionkit::takeCompactionHole();
    MAT_cl_Texture* texture = GDRV_fn_pstNewTextureHandle();
    texture->m_uwWidth = 123;
    texture->m_pstPalette = static_cast<PALETTEENTRY*>(MEM_fn_pvAlloc(1024));
    // Entry 255 is the last of the 1024-byte palette, so the mark sits in its final 4 bytes.
    texture->m_pstPalette[255].peBlue = 7;
    texture->m_uwRefCount = 3;  // the list twice, the table once
    g_pstRelocList = MAT_fn_pstNewTextureList();
    g_pstRelocList->m_ucCount = 2;
    g_pstRelocList->m_ppstTextures = static_cast<MAT_cl_Texture**>(MEM_fn_pvAlloc(2 * sizeof(MAT_cl_Texture*)));
    g_pstRelocList->m_ppstTextures[0] = g_pstRelocList->m_ppstTextures[1] = texture;
    MAT_g_pstTextureSlots = MAT_fn_pstCreateTextureTable();
    const uint16_t index = MAT_fn_uwAllocSharedTexture();
    g_pstRelocSlot = static_cast<MAT_st_TextureSlot*>(MEM_fn_pvAlloc(sizeof(MAT_st_TextureSlot)));
    std::memset(g_pstRelocSlot, 0, sizeof(MAT_st_TextureSlot));
    MAT_st_TextureTableEntry* entry = &MAT_g_pstTextureSlots->m_astEntries[index];
    entry->m_pstTexture = texture;
    MAT_fn_vLinkTexture(entry, g_pstRelocSlot, 1);
    const void* old[6] = {g_pstRelocList, g_pstRelocList->m_ppstTextures, texture, texture->m_pstPalette,
                          MAT_g_pstTextureSlots, g_pstRelocSlot};
    for (int i = 0; i < 6; ++i) g_apvListOld[i] = old[i];

    compactionkit::compactThroughHole(hole, ListRelocateAll);
    KIT_CHECK(g_pstRelocList == g_apvListNew[0]);
    KIT_CHECK(g_apvListNew[0] != g_apvListOld[0], "the list moved");
    KIT_CHECK(static_cast<void*>(g_pstRelocList->m_ppstTextures) == g_apvListNew[1]);
    // The locals texture and entry still hold addresses from before the move, so both records are
    // fetched again through the moved blocks.
    MAT_cl_Texture* moved = g_pstRelocList->m_ppstTextures[0];
    KIT_CHECK(moved == g_apvListNew[2]);
    KIT_CHECK(g_pstRelocList->m_ppstTextures[1] == moved, "a texture held twice is translated twice");
    KIT_CHECK(static_cast<void*>(moved->m_pstPalette) == g_apvListNew[3], "its palette is translated once");
    KIT_CHECK(moved->m_pstPalette[255].peBlue == 7 && moved->m_uwWidth == 123);
    KIT_CHECK(MAT_g_pstTextureSlots == g_apvListNew[4]);
    MAT_st_TextureTableEntry* movedEntry = &MAT_g_pstTextureSlots->m_astEntries[index];
    KIT_CHECK(movedEntry->m_pstTexture == moved);
    KIT_CHECK(movedEntry->m_pstFirstSlot == g_apvListNew[5]);
    KIT_CHECK(g_pstRelocSlot->m_uwEntryIndex == index);

    // Everything goes back: the slot's unlink frees the entry and its reference.
    moved->m_ucRecordFlags = MAT_C_TextureNotRegistered;
    KIT_CHECK(MAT_fn_vUnlinkTexture(movedEntry, g_pstRelocSlot));
    // Three references less the table's one leave the two held by the list.
    KIT_CHECK(moved->m_uwRefCount == 2);
    // The list was built by hand, so it gets its single reference here and the next release is the
    // last one.
    g_pstRelocList->m_uwRefCount = 1;
    MAT_fn_vReleaseTextureList(g_pstRelocList);
    MAT_fn_vDestroyTextureTable(MAT_g_pstTextureSlots);
    MAT_g_pstTextureSlots = nullptr;
    MEM_fn_vFree(g_pstRelocSlot);
    MEM_g_stServices = MEM_k_stDefaultServices;
    return compactionkit::checksHeld();
}

TEST(TextureListRelocation, ListTableAndSlotFollowACompaction) { KIT_EXPECT_PASSES_IN_CHILD(ListCompactAndCheck); }

}  // namespace
