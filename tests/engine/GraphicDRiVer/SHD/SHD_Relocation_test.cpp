// The shader manager and the simple-shader slots follow a real heap
// compaction (in a child process: a compaction moves every block of the
// process).
#include <gtest/gtest.h>

#include <cstring>

#include "engine/GraphicDRiVer/GDRV/GDRV_ShaderHandle.h"
#include "engine/GraphicDRiVer/SHD/SHD_ShaderManager.h"
#include "engine/GraphicDRiVer/SHD/SHD_SimpleShaders.h"
#include "engine/MEMory/MEM.h"
#include "tests/kit/CompactionKit.h"

namespace {

// Old addresses: the manager, its slot table, two entries, two handles.
const void* g_apvOld[6];
// Entry i is where the block at g_apvOld[i] ends up; RelocateAll fills the array while the
// compaction runs.
void* g_apvNew[6];

// Passed to compactThroughHole as the relocation callback. The expected addresses come from the
// heap's own lookup, so the later checks compare the shader pointers with an independent answer
// and not only with each other.
void RelocateAll(uint32_t) {
    for (int i = 0; i < 6; ++i) g_apvNew[i] = MEM_fn_pvRelocatedAddress(g_apvOld[i]);
    SHD_fn_vRelocateShaderManager();
    SHD_fn_vRelocateSimpleShaders();
}

// Sets the handle's count to 1 instead of adding to it, so it has to run before the simple-shader
// slots add their own references.
SHD_st_ShaderEntry* NewEntry(uint16_t index, uint8_t kind, GDRV_st_ShaderHandle* handle) {
    auto* entry = static_cast<SHD_st_ShaderEntry*>(MEM_fn_pvAlloc(sizeof(SHD_st_ShaderEntry)));
    std::memset(entry, 0, sizeof *entry);
    entry->m_stKey.m_auwHalves[0] = index;
    entry->m_stKey.m_ucWorldIndex = 0xFF;
    entry->m_stKey.m_ucCategory = SHD_C_CategorySimple;
    entry->m_stKey.m_ucKind = kind;
    entry->m_pstHandle = handle;
    entry->m_uwRefCount = 1;
    handle->m_uwRefCount = 1;
    return entry;
}

bool CompactAndCheck() {
    // Taken before the blocks under test are allocated and handed back to compactThroughHole once
    // they are all in place.
    void* hole = compactionkit::takeCompactionHole();
    SHD_g_pstShaderManager = SHD_fn_pstCreateShaderManager();
    SHD_cl_ShaderManager* manager = SHD_g_pstShaderManager;
    manager->m_pstSlots = static_cast<SHD_st_CacheSlot*>(MEM_fn_pvAlloc(2 * sizeof(SHD_st_CacheSlot)));
    manager->m_ulSlotCapacity = 2;
    manager->m_ulSlotCount = 2;
    GDRV_st_ShaderHandle* vertex = GDRV_fn_pstNewVertexShaderHandle();
    GDRV_st_ShaderHandle* pixel = GDRV_fn_pstNewPixelShaderHandle();
    manager->m_pstSlots[0].m_pstEntry = NewEntry(0, SHD_C_KindVertex, vertex);
    manager->m_pstSlots[0].m_stKey = manager->m_pstSlots[0].m_pstEntry->m_stKey;
    manager->m_pstSlots[1].m_pstEntry = NewEntry(4, SHD_C_KindPixel, pixel);
    manager->m_pstSlots[1].m_stKey = manager->m_pstSlots[1].m_pstEntry->m_stKey;
    // Slots 0 and 2 share the vertex handle; pixel slot 4 holds the other.
    vertex->m_uwRefCount += 2;
    SHD_g_apstSimpleVertexShaders[0] = vertex;
    SHD_g_apstSimpleVertexShaders[2] = vertex;
    pixel->m_uwRefCount += 1;
    SHD_g_apstSimplePixelShaders[4] = pixel;
    // The order here fixes the meaning of each index in g_apvNew: 0 manager, 1 slot table, 2 and 3
    // entries, 4 vertex handle, 5 pixel handle.
    const void* old[6] = {manager, manager->m_pstSlots, manager->m_pstSlots[0].m_pstEntry,
                          manager->m_pstSlots[1].m_pstEntry, vertex, pixel};
    std::memcpy(g_apvOld, old, sizeof old);

    compactionkit::compactThroughHole(hole, RelocateAll);
    // The local pointer still holds the address from before the compaction, so it is read again
    // from the relocated global.
    manager = SHD_g_pstShaderManager;
    KIT_CHECK(manager == g_apvNew[0]);
    // Without this check the test would also pass if nothing had moved, since old and new
    // addresses would then agree everywhere.
    KIT_CHECK(g_apvNew[0] != g_apvOld[0], "the manager moved");
    KIT_CHECK(manager->m_pstSlots == g_apvNew[1]);
    KIT_CHECK(manager->m_pstSlots[0].m_pstEntry == g_apvNew[2]);
    KIT_CHECK(manager->m_pstSlots[1].m_pstEntry == g_apvNew[3]);
    KIT_CHECK(manager->m_pstSlots[0].m_pstEntry->m_pstHandle == g_apvNew[4]);
    KIT_CHECK(manager->m_pstSlots[1].m_pstEntry->m_pstHandle == g_apvNew[5]);
    KIT_CHECK(SHD_g_apstSimpleVertexShaders[0] == g_apvNew[4]);
    KIT_CHECK(SHD_g_apstSimpleVertexShaders[2] == g_apvNew[4]);
    KIT_CHECK(SHD_g_apstSimplePixelShaders[4] == g_apvNew[5]);
    // One reference from the cache entry plus one each for slots 0 and 2 makes 3; relocation
    // rewrites pointers and must leave counts alone.
    KIT_CHECK(SHD_g_apstSimpleVertexShaders[0]->m_uwRefCount == 3);
    KIT_CHECK(manager->m_pstSlots[1].m_stKey.m_auwHalves[0] == 4);

    // The slots give up their references while the manager still exists. The manager's own block
    // is freed separately, after its destroy call.
    SHD_fn_vReleaseSimpleShaders();
    SHD_fn_vDestroyShaderManager(manager);
    MEM_fn_vFree(manager);
    SHD_g_pstShaderManager = nullptr;
    MEM_fn_vSetRelocationCallbacks(nullptr, nullptr, nullptr);
    return compactionkit::checksHeld();
}

TEST(SimpleShaderRelocation, ManagerAndSlotsFollowACompaction) { KIT_EXPECT_PASSES_IN_CHILD(CompactAndCheck); }

}  // namespace
