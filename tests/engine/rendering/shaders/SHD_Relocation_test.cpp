// The shader cache and the simple-shader slots follow a real heap compaction
// (in a child process: a compaction moves every block of the process): the
// manager, its table, its entries (one shared by two keys) with their
// handles and byte code, its buffers and wanted list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/shaders/detail/SHD_ShaderManager.h"
#include "engine/rendering/shaders/detail/SHD_SimpleShaders.h"
#include "engine/foundation/memory/MEM.h"
#include "tests/kit/CompactionKit.h"

namespace {

// Old addresses: the manager, its table, two entries, two handles, the write
// buffer, the wanted list's data, an entry's byte code.
constexpr int kTracked = 9;
const void* g_apvOld[kTracked];
void* g_apvNew[kTracked];

// Where block i is after the compaction: large blocks are mapped on their
// own and stay where they are.
const void* Now(int i) { return g_apvNew[i] ? g_apvNew[i] : g_apvOld[i]; }

void RelocateAll(uint32_t) {
    for (int i = 0; i < kTracked; ++i) g_apvNew[i] = MEM_fn_pvRelocatedAddress(g_apvOld[i]);
    SHD_fn_vRelocateShaderManager();
    SHD_fn_vRelocateSimpleShaders();
}

SHD_st_ShaderKey SimpleKey(uint16_t index, uint8_t kind) {
    SHD_st_ShaderKey key;
    std::memset(&key, 0, sizeof key);
    key.m_auwHalves[0] = index;
    key.m_ucWorldIndex = 0xFF;
    key.m_ucCategory = SHD_C_CategorySimple;
    key.m_ucKind = kind;
    return key;
}

SHD_st_ShaderEntry* NewEntry(const SHD_st_ShaderKey& key, GDRV_st_ShaderHandle* handle) {
    SHD_st_ShaderEntry* entry = SHD_fn_pstNewCompiledShader();
    entry->m_stKey = key;
    entry->m_pstHandle = handle;
    handle->m_uwRefCount = 1;
    return entry;
}

bool CompactAndCheck() {
    const std::string documents =
        (std::filesystem::temp_directory_path() / ("kolm_shd_relocation_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()))).string();
    setenv("KOLM_DOCUMENTS", documents.c_str(), 1);
    void* hole = compactionkit::takeCompactionHole();
    SHD_g_pstShaderManager = SHD_fn_pstCreateShaderManager();
    SHD_cl_ShaderManager* manager = SHD_g_pstShaderManager;
    GDRV_st_ShaderHandle* vertex = GDRV_fn_pstNewVertexShaderHandle();
    GDRV_st_ShaderHandle* pixel = GDRV_fn_pstNewPixelShaderHandle();
    const SHD_st_ShaderKey v0 = SimpleKey(0, SHD_C_KindVertex), v1 = SimpleKey(1, SHD_C_KindVertex);
    const SHD_st_ShaderKey p4 = SimpleKey(4, SHD_C_KindPixel);
    SHD_st_ShaderEntry* vertexEntry = NewEntry(v0, vertex);
    SHD_st_ShaderEntry* pixelEntry = NewEntry(p4, pixel);
    pixelEntry->m_pvCode = MEM_fn_pvAlloc(64);
    pixelEntry->m_ulCodeSize = 64;
    // Keys 0 and 1 share the vertex entry.
    manager->pstInsertKey(v0, vertexEntry);
    manager->pstInsertKey(v1, vertexEntry);
    vertexEntry->m_uwRefCount = 2;
    manager->pstInsertKey(p4, pixelEntry);
    pixelEntry->m_uwRefCount = 1;
    BAS_fn_ulPushValue(&manager->m_stWanted, &v1);
    // Slots 0 and 2 share the vertex handle; pixel slot 4 holds the other.
    vertex->m_uwRefCount += 2;
    SHD_g_apstSimpleVertexShaders[0] = vertex;
    SHD_g_apstSimpleVertexShaders[2] = vertex;
    pixel->m_uwRefCount += 1;
    SHD_g_apstSimplePixelShaders[4] = pixel;
    const void* old[kTracked] = {manager,      manager->m_pstSlots, vertexEntry, pixelEntry, vertex, pixel,
                                 manager->m_pucWriteBuffer, BAS_fn_pGetData(&manager->m_stWanted),
                                 pixelEntry->m_pvCode};
    std::memcpy(g_apvOld, old, sizeof old);

    compactionkit::compactThroughHole(hole, RelocateAll);
    manager = SHD_g_pstShaderManager;
    KIT_CHECK(manager == g_apvNew[0]);
    KIT_CHECK(g_apvNew[0] != g_apvOld[0], "the manager moved");
    KIT_CHECK(g_apvNew[2] && g_apvNew[4], "entries and handles moved");
    KIT_CHECK(manager->m_pstSlots == Now(1));
    SHD_st_CacheSlot* s0 = manager->pstFindShader(&v0);
    SHD_st_CacheSlot* s1 = manager->pstFindShader(&v1);
    SHD_st_CacheSlot* s4 = manager->pstFindShader(&p4);
    KIT_CHECK(s0 && s1 && s4, "every key is found in the moved table");
    if (s0 && s1 && s4) {
        KIT_CHECK(s0->m_pstEntry == Now(2));
        KIT_CHECK(s1->m_pstEntry == Now(2), "the shared entry once");
        KIT_CHECK(s4->m_pstEntry == Now(3));
        KIT_CHECK(s0->m_pstEntry->m_pstHandle == Now(4));
        KIT_CHECK(s4->m_pstEntry->m_pstHandle == Now(5));
        KIT_CHECK(s4->m_pstEntry->m_pvCode == Now(8));
        KIT_CHECK(s0->m_pstEntry->m_uwRefCount == 2);
    }
    KIT_CHECK(manager->m_pucWriteBuffer == Now(6));
    KIT_CHECK(BAS_fn_pGetData(&manager->m_stWanted) == Now(7));
    KIT_CHECK(SHD_fn_bSameKey(*BAS_fn_pGetElement(&manager->m_stWanted, 0), v1));
    KIT_CHECK(SHD_g_apstSimpleVertexShaders[0] == Now(4));
    KIT_CHECK(SHD_g_apstSimpleVertexShaders[2] == Now(4));
    KIT_CHECK(SHD_g_apstSimplePixelShaders[4] == Now(5));
    KIT_CHECK(SHD_g_apstSimpleVertexShaders[0]->m_uwRefCount == 3);

    SHD_fn_vReleaseSimpleShaders();
    SHD_fn_vDestroyShaderManager(manager);
    MEM_fn_vFree(manager);
    SHD_g_pstShaderManager = nullptr;
    MEM_g_stServices = MEM_k_stDefaultServices;
    std::filesystem::remove_all(documents);
    return compactionkit::checksHeld();
}

TEST(ShaderCacheRelocation, ManagerEntriesAndSlotsFollowACompaction) { KIT_EXPECT_PASSES_IN_CHILD(CompactAndCheck); }

}  // namespace
