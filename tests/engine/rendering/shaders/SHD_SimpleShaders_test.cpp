// The simple shaders compiled at start-up through the shader manager: every
// entry point with each profile the device may choose, the shared slot, the
// manager's keys and cache (kept apart by profile), a source on disk that
// lacks entry points, and what happens without a manager or a device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/shaders/detail/SHD_Services.h"
#include "engine/rendering/shaders/detail/SHD_ShaderManager.h"
#include "engine/rendering/shaders/detail/SHD_SimpleShaders.h"
#include "engine/foundation/memory/MEM.h"
#include "platform/kernel/kernel_api.h"
#include "tests/engine/rendering/driver/DriverKit.h"
#include "tests/kit/ServiceKit.h"

namespace {

// Runs in the test's own folder, where no shader source lies, so the
// program's own copy of the source is compiled unless a test writes one. The
// shader cache keeps its files under the folder's own documents.
class SimpleShadersTest : public driverkit::DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        previous = std::filesystem::current_path();
        ASSERT_TRUE(SetCurrentDirectoryA(folder.string().c_str()));
        emptyCache();
        setenv("KOLM_DOCUMENTS", (folder / "Documents").string().c_str(), 1);
        savedVertex = GDRV_g_ulVertexShaderProfile;
        savedPixel = GDRV_g_ulPixelShaderProfile;
    }
    void TearDown() override {
        SHD_fn_vReleaseSimpleShaders();
        DestroyManager();
        unsetenv("KOLM_DOCUMENTS");
        GDRV_g_ulVertexShaderProfile = savedVertex;
        GDRV_g_ulPixelShaderProfile = savedPixel;
        std::filesystem::current_path(previous);
        DriverTest::TearDown();
    }
    static void DestroyManager() {
        if (!SHD_g_pstShaderManager) return;
        SHD_fn_vDestroyShaderManager(SHD_g_pstShaderManager);
        MEM_fn_vFree(SHD_g_pstShaderManager);
        SHD_g_pstShaderManager = nullptr;
    }
    // No cache files: every shader is compiled.
    void emptyCache() {
        std::filesystem::remove_all(folder / "Documents");
        std::filesystem::create_directories(folder / "Documents" / "Morvane" / "Valdren" / "Shaders");
    }
    static uint32_t FilledSlots() {
        uint32_t n = 0;
        for (GDRV_st_ShaderHandle* h : SHD_g_apstSimpleVertexShaders) n += h != nullptr;
        for (GDRV_st_ShaderHandle* h : SHD_g_apstSimplePixelShaders) n += h != nullptr;
        return n;
    }
    static DWORD VersionToken(GDRV_st_ShaderHandle* handle, bool vertex) {
        void* tokens = nullptr;
        uint32_t size = 0;
        const bool got = vertex ? GDRV_fn_bGetVertexShaderFunction(handle, &tokens, &size)
                                : GDRV_fn_bGetPixelShaderFunction(handle, &tokens, &size);
        if (!got) return 0;
        const DWORD version = *static_cast<const DWORD*>(tokens);
        MEM_fn_vFree(tokens);
        return version;
    }
    std::filesystem::path previous;
    uint32_t savedVertex = 0, savedPixel = 0;
};

TEST_F(SimpleShadersTest, TheSourcePathIsBuiltFromFolderAndFile) {
    char path[SHD_C_SimpleShaderPathSize];
    std::memset(path, 'x', sizeof path);
    SHD_fn_vSimpleShaderPath(path);
    EXPECT_STREQ(path, "SimpleShaders/SimpleShaders.hlsl");
}

TEST_F(SimpleShadersTest, EveryEntryPointCompilesWithEachProfileTheDeviceMayChoose) {
    ASSERT_TRUE(create(true));
    // Every vertex model (1, 3, 4, 5) and every pixel model (7, 9 to 13) once.
    struct Case {
        uint32_t vertexProfile, pixelProfile;
        DWORD vertexVersion, pixelVersion;
    };
    const Case cases[] = {
        {1, 7, 0xFFFE0101u, 0xFFFF0101u},  {3, 9, 0xFFFE0200u, 0xFFFF0104u},  {4, 10, 0xFFFE0201u, 0xFFFF0200u},
        {5, 11, 0xFFFE0300u, 0xFFFF0201u}, {5, 12, 0xFFFE0300u, 0xFFFF0201u}, {5, 13, 0xFFFE0300u, 0xFFFF0300u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.vertexProfile) + "/" + std::to_string(c.pixelProfile));
        GDRV_g_ulVertexShaderProfile = c.vertexProfile;
        GDRV_g_ulPixelShaderProfile = c.pixelProfile;
        // The cache files of the earlier profiles stay: their byte code is
        // not this profile's.
        SHD_g_pstShaderManager = SHD_fn_pstCreateShaderManager();
        SHD_fn_vCompileSimpleShaders();
        EXPECT_EQ(SHD_g_ulSimpleShadersCompiled, SHD_C_SimpleShaderEntryCount);
        for (uint32_t i = 0; i < SHD_C_SimpleVertexShaderCount; ++i) {
            SCOPED_TRACE(i);
            GDRV_st_ShaderHandle* handle = SHD_g_apstSimpleVertexShaders[i];
            ASSERT_NE(handle, nullptr);
            EXPECT_EQ(VersionToken(handle, true), c.vertexVersion);
            // The manager's reference and the slot's; slot 0 also slot 2's.
            EXPECT_EQ(handle->m_uwRefCount, i == 0 || i == 2 ? 3 : 2);
        }
        EXPECT_EQ(SHD_g_apstSimpleVertexShaders[2], SHD_g_apstSimpleVertexShaders[0]);
        for (uint32_t i = 0; i < SHD_C_SimplePixelShaderCount; ++i) {
            SCOPED_TRACE(SHD_k_aszSimplePixelEntries[i]);
            ASSERT_NE(SHD_g_apstSimplePixelShaders[i], nullptr);
            EXPECT_EQ(VersionToken(SHD_g_apstSimplePixelShaders[i], false), c.pixelVersion);
            EXPECT_EQ(SHD_g_apstSimplePixelShaders[i]->m_uwRefCount, 2);
        }
        GDRV_st_ShaderHandle* kept = SHD_g_apstSimpleVertexShaders[0];
        SHD_fn_vReleaseSimpleShaders();
        EXPECT_EQ(FilledSlots(), 0u);
        EXPECT_EQ(kept->m_uwRefCount, 1);  // the manager's
        DestroyManager();
    }
}

TEST_F(SimpleShadersTest, TheManagerKeepsTheShadersUnderTheirKeys) {
    ASSERT_TRUE(create(true));
    SHD_g_pstShaderManager = SHD_fn_pstCreateShaderManager();
    SHD_fn_vSetShaderWorld(3);
    EXPECT_EQ(SHD_g_pstShaderManager->m_ucWorldIndex, 3);
    SHD_fn_vCompileSimpleShaders();
    ASSERT_EQ(SHD_g_pstShaderManager->ulKeyCount(), SHD_C_SimpleShaderEntryCount);

    struct Case {
        uint16_t index;
        uint8_t kind;
        GDRV_st_ShaderHandle* handle;
    };
    const Case cases[] = {
        {0, SHD_C_KindVertex, SHD_g_apstSimpleVertexShaders[0]},
        {11, SHD_C_KindVertex, SHD_g_apstSimpleVertexShaders[11]},
        {0, SHD_C_KindPixel, SHD_g_apstSimplePixelShaders[0]},
        {18, SHD_C_KindPixel, SHD_g_apstSimplePixelShaders[18]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + ":" + std::to_string(c.index));
        SHD_st_ShaderKey key;
        std::memset(&key, 0, sizeof key);
        key.m_aulWords[0] = c.kind == SHD_C_KindVertex ? GDRV_g_ulVertexShaderProfile : GDRV_g_ulPixelShaderProfile;
        key.m_auwHalves[0] = c.index;
        key.m_ucWorldIndex = 3;
        key.m_ucCategory = SHD_C_CategorySimple;
        key.m_ucKind = c.kind;
        SHD_st_CacheSlot* slot = SHD_g_pstShaderManager->pstFindShader(&key);
        ASSERT_NE(slot, nullptr);
        ASSERT_NE(slot->m_pstEntry, nullptr);
        EXPECT_EQ(slot->m_pstEntry->m_pstHandle, c.handle);
        EXPECT_EQ(slot->m_pstEntry->m_ulCodeSize, c.handle->m_ulFunctionSize);
        EXPECT_NE(slot->m_pstEntry->m_ulCodeCRC, 0u);
        key.m_ucWorldIndex = 4;  // another world's key is not this one
        EXPECT_EQ(SHD_g_pstShaderManager->pstFindShader(&key), nullptr);
        key.m_ucWorldIndex = 3;
        key.m_aulWords[0] = 0;  // nor one without the profile
        EXPECT_EQ(SHD_g_pstShaderManager->pstFindShader(&key), nullptr);
    }
    // Vertex slot 2 has no key of its own.
    SHD_st_ShaderKey two;
    std::memset(&two, 0, sizeof two);
    two.m_aulWords[0] = GDRV_g_ulVertexShaderProfile;
    two.m_auwHalves[0] = 2;
    two.m_ucWorldIndex = 3;
    two.m_ucCategory = SHD_C_CategorySimple;
    two.m_ucKind = SHD_C_KindVertex;
    EXPECT_EQ(SHD_g_pstShaderManager->pstFindShader(&two), nullptr);

    // A second start takes the kept shaders without compiling.
    GDRV_st_ShaderHandle* const vertex = SHD_g_apstSimpleVertexShaders[5];
    GDRV_st_ShaderHandle* const pixel = SHD_g_apstSimplePixelShaders[7];
    SHD_fn_vReleaseSimpleShaders();
    SHD_fn_vCompileSimpleShaders();
    EXPECT_EQ(SHD_g_apstSimpleVertexShaders[5], vertex);
    EXPECT_EQ(SHD_g_apstSimplePixelShaders[7], pixel);
    EXPECT_EQ(SHD_g_pstShaderManager->ulKeyCount(), SHD_C_SimpleShaderEntryCount);
    EXPECT_EQ(SHD_g_ulSimpleShadersCompiled, SHD_C_SimpleShaderEntryCount);
}

// A run with another shader model shares the vendor's cache files: it must
// compile its own code, and a later run with the first model takes that
// model's code from the files again.
TEST_F(SimpleShadersTest, TheCacheFilesKeepEachProfilesCodeApart) {
    ASSERT_TRUE(create(true));
    struct Run {
        uint32_t vertexProfile, pixelProfile;
        DWORD vertexVersion, pixelVersion;
        bool fromFiles;
    };
    const Run runs[] = {
        {5, 13, 0xFFFE0300u, 0xFFFF0300u, false},
        {1, 7, 0xFFFE0101u, 0xFFFF0101u, false},
        {5, 13, 0xFFFE0300u, 0xFFFF0300u, true},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(std::to_string(r.vertexProfile) + "/" + std::to_string(r.pixelProfile));
        GDRV_g_ulVertexShaderProfile = r.vertexProfile;
        GDRV_g_ulPixelShaderProfile = r.pixelProfile;
        SHD_g_pstShaderManager = SHD_fn_pstCreateShaderManager();
        SHD_g_stCacheCounts = {};
        SHD_fn_vCompileSimpleShaders();
        EXPECT_EQ(SHD_g_ulSimpleShadersCompiled, SHD_C_SimpleShaderEntryCount);
        EXPECT_EQ(SHD_g_stCacheCounts.m_ulCompiled, r.fromFiles ? 0u : SHD_C_SimpleShaderEntryCount);
        for (uint32_t i : {0u, 3u, 11u}) {
            ASSERT_NE(SHD_g_apstSimpleVertexShaders[i], nullptr);
            EXPECT_EQ(VersionToken(SHD_g_apstSimpleVertexShaders[i], true), r.vertexVersion) << i;
        }
        for (uint32_t i : {0u, 6u, 18u}) {
            ASSERT_NE(SHD_g_apstSimplePixelShaders[i], nullptr);
            EXPECT_EQ(VersionToken(SHD_g_apstSimplePixelShaders[i], false), r.pixelVersion) << i;
        }
        SHD_fn_vReleaseSimpleShaders();
        DestroyManager();
    }
}

TEST_F(SimpleShadersTest, ASourceOnDiskIsTakenAndWhatItLacksStaysEmpty) {
    ASSERT_TRUE(create(true));
    std::filesystem::create_directories(folder / "SimpleShaders");
    std::ofstream(folder / "SimpleShaders" / "SimpleShaders.hlsl", std::ios::binary)
        << "float4x4 gm_M : register(c0);\n"
           "float4 PrimitiveVShader(float4 p : POSITION) : POSITION { return mul(p, gm_M); }\n"
           "float4 CopyColorPShader(float4 c : COLOR0) : COLOR0 { return c; }\n";
    SHD_g_pstShaderManager = SHD_fn_pstCreateShaderManager();
    SHD_fn_vCompileSimpleShaders();
    EXPECT_EQ(SHD_g_ulSimpleShadersCompiled, 2u);
    EXPECT_NE(SHD_g_apstSimpleVertexShaders[0], nullptr);
    EXPECT_EQ(SHD_g_apstSimpleVertexShaders[2], SHD_g_apstSimpleVertexShaders[0]);
    EXPECT_NE(SHD_g_apstSimplePixelShaders[2], nullptr);
    EXPECT_EQ(SHD_g_apstSimplePixelShaders[5], nullptr);
    EXPECT_EQ(FilledSlots(), 3u);
    // Failed keys are not kept.
    EXPECT_EQ(SHD_g_pstShaderManager->ulKeyCount(), 2u);
}

TEST_F(SimpleShadersTest, WithoutAManagerOrADeviceEverySlotStaysEmpty) {
    SHD_g_pstShaderManager = SHD_fn_pstCreateShaderManager();
    SHD_fn_vCompileSimpleShaders();  // no device
    EXPECT_EQ(SHD_g_ulSimpleShadersCompiled, 0u);
    EXPECT_EQ(FilledSlots(), 0u);
    DestroyManager();

    ASSERT_TRUE(create(true));
    SHD_fn_vCompileSimpleShaders();  // no manager
    EXPECT_EQ(SHD_g_ulSimpleShadersCompiled, 0u);
    EXPECT_EQ(FilledSlots(), 0u);
    SHD_fn_vReleaseSimpleShaders();  // nothing to release
}

}  // namespace

// A stop asked for while they compile (Ctrl-C during the start-up on a cold
// cache) leaves the rest out at the next shader: those compiled stay in their
// slots and under their keys, and a later compile fills every slot.
namespace {
int s_lStopAfterQueries = 0;
bool StopAfterSomeQueries() { return --s_lStopAfterQueries < 0; }
}  // namespace

TEST_F(SimpleShadersTest, AStopLeavesTheRestOutAndKeepsWhatWasCompiled) {
    ASSERT_TRUE(create(true));
    SHD_g_pstShaderManager = SHD_fn_pstCreateShaderManager();
    {
        servicekit::Scoped<SHD_st_Services> services(SHD_g_stServices, SHD_k_stDefaultServices,
                                                     {.m_pfnStopRequested = &StopAfterSomeQueries});
        s_lStopAfterQueries = 0;  // stopped before the first
        SHD_fn_vCompileSimpleShaders();
        EXPECT_EQ(FilledSlots(), 0u);
        EXPECT_EQ(SHD_g_ulSimpleShadersCompiled, 0u);
        EXPECT_EQ(SHD_g_pstShaderManager->ulKeyCount(), 0u);
        s_lStopAfterQueries = 6;  // five vertex entry points, then the stop
        SHD_fn_vCompileSimpleShaders();
        EXPECT_EQ(SHD_g_ulSimpleShadersCompiled, 5u);
        EXPECT_EQ(SHD_g_pstShaderManager->ulKeyCount(), 5u);
        EXPECT_NE(SHD_g_apstSimpleVertexShaders[0], nullptr);
        EXPECT_EQ(SHD_g_apstSimplePixelShaders[0], nullptr);
    }
    SHD_fn_vReleaseSimpleShaders();
    SHD_fn_vCompileSimpleShaders();
    EXPECT_EQ(SHD_g_ulSimpleShadersCompiled, SHD_C_SimpleShaderEntryCount);
    EXPECT_EQ(SHD_g_pstShaderManager->ulKeyCount(), SHD_C_SimpleShaderEntryCount);
}
