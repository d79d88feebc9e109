// The post-processing shader set: what the start-up build fills at each
// pixel-shader level, the shared vertex shader, the cache keys, a second
// run served from the cache files, failed and missing sources, binding by
// number and the release.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/renderer/detail/GDRV_PostProcess.h"
#include "engine/rendering/renderer/detail/GDRV_PostShaderSources.h"
#include "engine/rendering/shaders/SHD.h"
#include "engine/foundation/memory/MEM.h"
#include "tests/engine/rendering/driver/DriverKit.h"
#include "tests/kit/ServiceKit.h"

namespace {

std::set<uint32_t> FilledSet() {
    std::set<uint32_t> filled;
    // Numbers 0 to 58 are 59 shaders and the seven listed below make 66, the count the build
    // reports. 59 to 62, 66 and 67 are gaps that stay empty.
    for (uint32_t n = 0; n <= 58; ++n) filled.insert(n);
    for (uint32_t n : {63u, 64u, 65u, 68u, 69u, 70u, 71u}) filled.insert(n);
    return filled;
}

class PostShadersTest : public driverkit::DriverTest {
protected:
    // The documents folder and its environment variable are set before the driver and the shader
    // manager are made, so that cache files go into this test's own folder. The final release
    // starts each test with empty slots, whatever an earlier one left.
    void SetUp() override {
        DriverTest::SetUp();
        std::filesystem::create_directories(folder / "Documents" / "Morvane" / "Valdren" / "Shaders");
        setenv("KOLM_DOCUMENTS", (folder / "Documents").string().c_str(), 1);
        ASSERT_TRUE(create());
        savedProfile = GDRV_g_ulPixelShaderProfile;
        // The tests use 13 for shader model 3, which builds the set, and 10 for shader model 2,
        // which builds nothing. The driver's own value is saved first and restored in TearDown.
        GDRV_g_ulPixelShaderProfile = 13;
        SHD_g_pstShaderManager = SHD_fn_pstCreateShaderManager();
        GDRV_fn_vReleasePostShaders();
    }
    // The slots give up their shader references before the manager, whose cache holds references
    // of its own, is destroyed.
    void TearDown() override {
        GDRV_fn_vReleasePostShaders();
        DestroyManager();
        GDRV_g_ulPixelShaderProfile = savedProfile;
        unsetenv("KOLM_DOCUMENTS");
        DriverTest::TearDown();
    }
    // Destroying the manager empties it but does not free its block, so the memory is freed
    // separately. The pointer is then cleared, which makes a second call do nothing.
    static void DestroyManager() {
        if (!SHD_g_pstShaderManager) return;
        SHD_fn_vDestroyShaderManager(SHD_g_pstShaderManager);
        MEM_fn_vFree(SHD_g_pstShaderManager);
        SHD_g_pstShaderManager = nullptr;
    }
    static std::set<uint32_t> Filled() {
        std::set<uint32_t> out;
        for (uint32_t n = 0; n < GDRV_C_PostShaderCount; ++n)
            if (GDRV_g_stPostProcess.m_apstPixelShaders[n]) out.insert(n);
        return out;
    }
    uint32_t savedProfile = 0;
};

TEST_F(PostShadersTest, ShaderModel3FillsTheSetAroundOneVertexShader) {
    GDRV_fn_vBuildPostShaders();
    EXPECT_EQ(Filled(), FilledSet());
    EXPECT_EQ(GDRV_g_ulPostShadersBuilt, 66u);
    EXPECT_EQ(GDRV_g_stPostProcess.m_bShadersBuilt, 1);
    GDRV_st_ShaderHandle* shared = GDRV_g_stPostProcess.m_apstVertexShaders[0];
    ASSERT_NE(shared, nullptr);
    for (GDRV_st_ShaderHandle* slot : GDRV_g_stPostProcess.m_apstVertexShaders) EXPECT_EQ(slot, shared);
    // All vertex slots share one handle. Each slot counts one reference and the cache adds one, so
    // the handle outlives the release of the slots, and the check at the end of this test can
    // still read it.
    EXPECT_EQ(shared->m_uwRefCount, GDRV_C_PostShaderCount + 1) << "a reference per slot and the cache's own";

    // The keys: the number in word 0, 5 in the third half, kind 3, stage by shader.
    SHD_cl_ShaderManager* manager = SHD_g_pstShaderManager;
    // Number 0 is looked up as a vertex shader although pixel shader 0 exists too; the stage in
    // the key keeps the two apart.
    for (const auto& [number, stage] : {std::pair{11u, SHD_C_KindPixel}, {44u, SHD_C_KindPixel},
                                        {0u, SHD_C_KindVertex}}) {
        SHD_st_ShaderKey key;
        std::memset(&key, 0, sizeof key);
        key.m_aulWords[0] = number;
        key.m_auwHalves[2] = 5;
        key.m_ucWorldIndex = manager->m_ucWorldIndex;
        key.m_ucCategory = SHD_C_CategoryPost;
        key.m_ucKind = stage;
        const SHD_st_CacheSlot* slot = manager->pstFindShader(&key);
        ASSERT_NE(slot, nullptr) << number;
        ASSERT_NE(slot->m_pstEntry, nullptr);
        // The slot and the cache must point to the same handle, not to two copies of one shader.
        if (stage == SHD_C_KindPixel) EXPECT_EQ(slot->m_pstEntry->m_pstHandle, GDRV_g_stPostProcess.m_apstPixelShaders[number]);
    }

    // Built once: a second call changes nothing.
    const SHD_st_CacheCounts before = SHD_g_stCacheCounts;
    GDRV_fn_vBuildPostShaders();
    EXPECT_EQ(SHD_g_stCacheCounts.m_ulCompiled, before.m_ulCompiled);

    GDRV_fn_vReleasePostShaders();
    EXPECT_TRUE(Filled().empty());
    EXPECT_EQ(GDRV_g_stPostProcess.m_apstVertexShaders[75], nullptr);
    EXPECT_EQ(GDRV_g_stPostProcess.m_bShadersBuilt, 0);
    EXPECT_EQ(shared->m_uwRefCount, 1) << "only the cache holds it now";
}

TEST_F(PostShadersTest, ShaderModel2LeavesEverySlotEmptyAndTheChainStillDraws) {
    GDRV_g_ulPixelShaderProfile = 10;
    GDRV_fn_vBuildPostShaders();
    EXPECT_TRUE(Filled().empty());
    for (GDRV_st_ShaderHandle* slot : GDRV_g_stPostProcess.m_apstVertexShaders) EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(GDRV_g_stPostProcess.m_bShadersBuilt, 0);

    GDRV_st_RenderTexture* scene = GDRV_fn_pstNewRendererTexture();
    // The test takes the only reference itself, and the release at the end gives it up.
    scene->m_stTexture.m_uwRefCount = 1;
    ASSERT_TRUE(GDRV_fn_bCreateRendererTexture(scene, 320, 240, 5, 0, 0));
    GDRV_st_PostFrameInput input{};
    input.m_uwRight = 320;
    input.m_uwBottom = 240;
    input.m_pstScene = scene;
    input.m_bGlare = 1;
    IDirect3DDevice9* device = GDRV_fn_pGetDevice();
    // Draws recorded earlier are dropped, so the count below covers this one frame.
    d3d9_testing::ClearDraws(device);
    // Direct3D 9 accepts draw calls only between BeginScene and EndScene, so the frame is
    // bracketed here.
    GDRV_fn_vBeginScene(GDRV_g_pstDriver);
    GDRV_fn_vPostProcessFrame(&input);
    GDRV_fn_vEndScene(GDRV_g_pstDriver);
    const std::vector<d3d9_testing::DrawRecord> draws = d3d9_testing::Draws(device);
    // One bright pass, four streaks and one final pass make 6; more passes are allowed. An empty
    // refusal text on each draw means the device accepted it even with no post shaders built.
    EXPECT_GE(draws.size(), 6u) << "bright pass, four streaks and the final pass";
    for (const d3d9_testing::DrawRecord& d : draws) EXPECT_TRUE(d.refusal.empty()) << d.refusal;
    // This fixture's teardown releases shaders but no render targets, so the test has to do it.
    GDRV_fn_vReleasePostRenderTargets();
    GDRV_fn_vReleaseRendererTexture(scene);
}

TEST_F(PostShadersTest, ASecondRunTakesEveryShaderFromTheCacheFiles) {
    GDRV_fn_vBuildPostShaders();
    const SHD_st_CacheCounts first = SHD_g_stCacheCounts;
    // At least 67 compilations: the 66 pixel shaders and the shared vertex shader.
    EXPECT_GE(first.m_ulCompiled, 67u);
    GDRV_fn_vReleasePostShaders();
    // With the manager gone its cache in memory is gone too, so the next build can avoid compiling
    // only by reading the files.
    DestroyManager();

    SHD_g_pstShaderManager = SHD_fn_pstCreateShaderManager();
    // Taken after the new manager exists, so the comparison covers the second build alone.
    const uint32_t compiled = SHD_g_stCacheCounts.m_ulCompiled;
    GDRV_fn_vBuildPostShaders();
    EXPECT_EQ(SHD_g_stCacheCounts.m_ulCompiled, compiled) << "nothing compiled";
    EXPECT_EQ(Filled(), FilledSet());
}

// A stop asked for while the set is built (Ctrl-C during the start-up on a
// cold cache) leaves the rest of it out; the set does not count as built, so
// that a later build makes it whole.
namespace {
bool StopNow() { return true; }
}  // namespace

TEST_F(PostShadersTest, AStopLeavesTheSetUnbuilt) {
    {
        // The replaced service lasts until the closing brace. The build after it runs with the
        // normal one and must fill the whole set.
        servicekit::Scoped<SHD_st_Services> services(SHD_g_stServices, SHD_k_stDefaultServices,
                                                     {.m_pfnStopRequested = &StopNow});
        GDRV_fn_vBuildPostShaders();
        EXPECT_TRUE(Filled().empty());
        EXPECT_EQ(GDRV_g_stPostProcess.m_bShadersBuilt, 0);
        EXPECT_EQ(GDRV_g_ulPostShadersBuilt, 0u);
    }
    GDRV_fn_vBuildPostShaders();
    EXPECT_EQ(Filled(), FilledSet());
    EXPECT_EQ(GDRV_g_stPostProcess.m_bShadersBuilt, 1);
}

TEST_F(PostShadersTest, FailedAndMissingSourcesLeaveTheSlotAndTheBinding) {
    GDRV_fn_vBuildPostShaders();
    GDRV_st_PostProcess& post = GDRV_g_stPostProcess;
    // The parameter list is never closed, so the text cannot compile. 35 is its length without the
    // terminating zero, and 59 is a number the set leaves free.
    const GDRV_st_PostShaderSource broken{59, "Shader_PS_Broken", "float4 PixelShader_Main( : COLOR0 {", 35};
    EXPECT_FALSE(GDRV_fn_bBuildNamedPostShader(&broken, &post.m_apstPixelShaders[59], 59, 0, 1));
    EXPECT_EQ(post.m_apstPixelShaders[59], nullptr);
    const GDRV_st_PostShaderSource nothing{60, nullptr, nullptr, 0};
    EXPECT_FALSE(GDRV_fn_bBuildNamedPostShader(&nothing, &post.m_apstPixelShaders[60], 60, 0, 1));
    EXPECT_FALSE(GDRV_fn_bBuildNamedPostShader(nullptr, &post.m_apstPixelShaders[60], 60, 0, 0));
    EXPECT_FALSE(GDRV_fn_bGetPostPixelShader(0, "", nullptr, 0)) << "no out pointer";

    // Binding an empty slot keeps the pixel shader bound before.
    IDirect3DDevice9* device = GDRV_fn_pGetDevice();
    // Pair 8 is bound first so that there is a known shader to keep when the empty slot 59 is
    // bound after it.
    GDRV_fn_vSetPostShaderPair(8, &post);
    GDRV_fn_vSetPostShaderPair(59, &post);
    IDirect3DPixelShader9* bound = nullptr;
    device->GetPixelShader(&bound);
    EXPECT_EQ(bound, post.m_apstPixelShaders[8]->m_poShader);
    if (bound) bound->Release();
    // The count itself is the first index past the end of the slots.
    GDRV_fn_vSetPostShaderPair(GDRV_C_PostShaderCount, &post);  // out of range: nothing

    // A forced build of the named set goes to the cache again and fills
    // the same slots.
    EXPECT_TRUE(GDRV_fn_bBuildPostBoxBlurShaders(&post, 1, 0));
    EXPECT_EQ(Filled(), FilledSet());
}

TEST(PostShaderSources, EveryNumberOfTheSetHasOneNamedSource) {
    std::set<int32_t> numbers;
    // Inserting a number already seen returns false in second, so a duplicate is reported by its
    // number. The stored length must match the text, since the build is handed the length along
    // with the pointer.
    for (const GDRV_st_PostShaderSource& s : GDRV_g_astPostShaderSources) {
        EXPECT_TRUE(numbers.insert(s.m_lNumber).second) << s.m_lNumber;
        ASSERT_NE(s.m_szText, nullptr);
        EXPECT_EQ(std::strlen(s.m_szText), s.m_ulLength);
        EXPECT_EQ(std::strstr(s.m_szText, "#include"), nullptr) << s.m_szFileName << " compiles on its own";
    }
    // The 66 pixel shaders of FilledSet plus the one vertex shader.
    EXPECT_EQ(numbers.size(), 67u);
    EXPECT_STREQ(GDRV_fn_pstFindPostShaderSource(GDRV_C_PostVertexShaderNumber)->m_szFileName, "Shader_VS_PostProcess");
    EXPECT_STREQ(GDRV_fn_pstFindPostShaderSource(44)->m_szFileName, "Shader_PS_BoxBlur2x2");
    EXPECT_STREQ(GDRV_fn_pstFindPostShaderSource(58)->m_szFileName, "Shader_PS_BoxBlur16x16");
    EXPECT_STREQ(GDRV_fn_pstFindPostShaderSource(65)->m_szFileName, "Shader_PS_MotionBlurWithOffset");
    EXPECT_STREQ(GDRV_fn_pstFindPostShaderSource(63)->m_szFileName, "Shader_PS_DepthOfField");
    EXPECT_STREQ(GDRV_fn_pstFindPostShaderSource(64)->m_szFileName, "Shader_PS_ShowLinearZ");
    EXPECT_STREQ(GDRV_fn_pstFindPostShaderSource(68)->m_szFileName, "Shader_PS_DuDv_DepthTest");
    // A number without a source gives null, so callers have to check before reading the result.
    EXPECT_EQ(GDRV_fn_pstFindPostShaderSource(59), nullptr);
}

}  // namespace
