// The program's lists of the rendering layer's stages on the in-memory
// device: what each start stage makes and each stop stage releases of the
// layer and of the subsystems that start and close with it (the video
// manager, game sound, the UI binding, the effects), the graphic loaders and
// the UI binding's in their order, a second start, the video manager's
// threads, a driver that cannot be made, a device reset and a heap
// compaction.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/renderer/GDRV_Renderer.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/particles/effects/PAR_Effects.h"
#include "engine/rendering/particles/PAR.h"
#include "engine/rendering/shaders/SHD.h"
#include "engine/rendering/fonts/GDRV_Font.h"
#include "engine/rendering/video/VID_Manager.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/program/exe/detail/ENG_RenderStages.h"
#include "platform/kernel/kernel_testing.h"
#include "tests/engine/program/exe/EngineRunKit.h"
#include "tests/engine/rendering/graphics/render/RenderStagesKit.h"
#include "tests/kit/CompactionKit.h"
#include "tests/kit/ProgramTablesKit.h"
#include "tools/bigfile/BigfileBuilder.h"
#include "ui/binding/GUI.h"

namespace {

// Fixture for the tests below. A test calls start(), looks at the globals the two start stages
// filled, then calls stop() and expectNothingLeft(). Some tests call the stages directly instead,
// to run them a second time or to see the first one refuse. The order is fixed: the managers stage
// goes first and the render stage second, and closing runs the other way round.
class RenderStagesTest : public renderstageskit::StagesTest {
protected:
    // The kit's documents folder, removed after each test, starts with a
    // warm shader cache.
    void SetUp() override {
        StagesTest::SetUp();
        enginerunkit::WarmShaderCache(documents.string());
    }
    // The rendering layer reaches the scene renderer through its table.
    servicekit::ProgramTables tables;
    // Returns false as soon as the managers stage refuses, so ENG_fn_vInitRender never runs
    // without a driver behind it. Tests wrap the call in ASSERT_TRUE because what they do next
    // dereferences the globals it makes.
    bool start() override {
        if (!ENG_fn_bInitRenderManagers(window, true, 800, 600)) return false;
        ENG_fn_vInitRender();
        return true;
    }
    // Closes in the reverse of start(): the render stage is undone while what the managers stage
    // made still exists.
    void stop() override {
        ENG_fn_vCloseRender();
        ENG_fn_vCloseRenderManagers();
    }
    // Nothing of the layer nor of what starts with it is left.
    void expectNothingLeft() const {
        // The kit's check covers the layer itself; the lines after it add the particle, trail,
        // impact and video globals and the EngineZQV instance, which must be null too.
        expectNoLayerLeft();
        EXPECT_EQ(PAR_g_pstShaderSet, nullptr);
        EXPECT_EQ(PAR_g_stEffectStreams.m_pstBufferB, nullptr);
        EXPECT_EQ(TRL_g_stSharedStream.m_pstBuffer, nullptr);
        EXPECT_EQ(quarn::EngineZQV::Get(), nullptr);
        EXPECT_EQ(IMP_g_pstManager, nullptr);
        EXPECT_EQ(VID_g_pManager, nullptr);
    }
};

// One expected binding: a record type number and the loader that a lookup of that number must
// return. The position in the table counts as well, since it is compared with the registration
// order.
struct RenderLoaderCase {
    uint16_t uwType;
    LOA_tdpfn_Loader pfnLoader;
};

// The fourteen graphic record types in the order they are bound, then the
// UI binding's three.
const RenderLoaderCase kRenderLoaderCases[] = {
    {20705, MAT_fn_lLoadTexture},
    {21267, MAT_fn_lLoadTextureList},
    {19813, GRO_fn_lLoadSkeleton},
    {7668, GRO_fn_lLoadModel},
    {6612, GDRV_fn_pstLoadFont},
    {19672, GFX_fn_lLoadEffect},
    {23299, GRO_fn_lLoadColorStream},
    {13364, MAT_fn_lLoadMaterial},
    {19716, SHD_fn_lLoadShaderTreeSet},
    {4724, PAR_fn_lLoadSystemModel},
    {3746, LIG_fn_lLoadLightExtra},
    {1233, SHD_fn_lLoadShaderObject},
    {13928, GRO_fn_lLoadMeshEntry},
    {16880, GFX_fn_lLoadPostProcessParams},
    {13549, GUI_fn_lLoadPackage},
    {13538, GUI_fn_lLoadPackage},
    {13524, GUI_fn_lLoadFont},
};

TEST_F(RenderStagesTest, EveryGraphicTypeAndTheThreeUITypesAreBoundInTableOrder) {
    ASSERT_TRUE(start());
    const LOA_st_Loader* loader = LOA_g_pstLoader;
    // An assertion rather than an expectation, because the loop reads m_auwRegistered at each
    // index below this count. The table has 17 rows, fourteen graphic and three of the UI.
    ASSERT_EQ(loader->m_ulRegisteredCount, std::size(kRenderLoaderCases));
    for (uint32_t i = 0; i < std::size(kRenderLoaderCases); ++i) {
        const RenderLoaderCase& c = kRenderLoaderCases[i];
        SCOPED_TRACE(c.uwType);
        // Order and lookup are checked separately, because one does not imply the other: 13549 and
        // 13538 share GUI_fn_lLoadPackage, so swapping those two would pass the lookup and fail
        // only here.
        EXPECT_EQ(loader->m_auwRegistered[i], c.uwType) << "registration order";
        EXPECT_EQ(LOA_fn_pfnFindLoader(loader, c.uwType), c.pfnLoader);
    }
    // A second start binds nothing twice.
    ASSERT_TRUE(ENG_fn_bInitRenderManagers(window, true, 800, 600));
    EXPECT_EQ(loader->m_ulRegisteredCount, std::size(kRenderLoaderCases));
}

// The loaders whose records nothing reads yet are reached through a request
// and refuse their record with a message naming it; the field stays null.
TEST_F(RenderStagesTest, RequestsOfTheRefusingTypesReachTheirLoaders) {
    ASSERT_TRUE(start());
    const uint16_t types[] = {4724, 13549, 13538, 13524};
    std::vector<bigbuild::Entry> entries;
    for (uint32_t i = 0; i < std::size(types); ++i) {
        bigbuild::Entry e;
        // Each type gets its own key, 0x7000 to 0x7003 in the order of the types array, so the
        // request loop below can rebuild the key from the index alone.
        e.key = 0x7000 + i;
        e.type = types[i];
        e.payload = {1, 2, 3, 4, 5, 6, 7, 8};
        entries.push_back(e);
    }
    bigfilePath = (folder / "render_types.big").string();
    ASSERT_TRUE(bigbuild::writeFile(bigfilePath, bigbuild::build(entries).bytes));
    ASSERT_TRUE(BIG_fn_bOpenRead(bigfilePath.c_str()));
    ASSERT_TRUE(BIG_fn_bReadDirectory());
    // Parallel to the types array: entry i is the text that the refusal of types[i] has to
    // contain. Both package types are named alike.
    const char* const expected[] = {"particle-system model", "UI package", "UI package", "UI bitmap font"};
    for (uint32_t i = 0; i < std::size(types); ++i) {
        SCOPED_TRACE(types[i]);
        // Messages of the previous round are dropped, so front() below is the first one this
        // request caused.
        renderstageskit::Errors().clear();
        // The field starts as a non-null dummy that is never dereferenced. Finding null afterwards
        // therefore proves that the request cleared it, which a field starting at null could not
        // show.
        void* record = reinterpret_cast<void*>(1);
        LOA_fn_bRequestLoad(0x7000 + i, LOA_k_AddReference, 0, &record);
        // The flush carries the queued request through before the field and the messages are
        // looked at.
        LOA_fn_vFlush();
        EXPECT_EQ(record, nullptr);
        // Stops here when no message was reported, since front() on an empty container is
        // undefined.
        ASSERT_FALSE(renderstageskit::Errors().empty());
        EXPECT_NE(renderstageskit::Errors().front().find(expected[i]), std::string::npos) << renderstageskit::Errors().front();
    }
}

TEST_F(RenderStagesTest, ASecondStartKeepsTheShaderManagerAndTheVideoManager) {
    ASSERT_TRUE(start());
    SHD_cl_ShaderManager* manager = SHD_g_pstShaderManager;
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    VID_cl_Manager* video = VID_g_pManager;
    GDRV_st_NoiseTable* noise = GDRV_g_pstNoiseTable;
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(video, nullptr);
    const uint32_t shaders = SHD_g_ulSimpleShadersCompiled;
    // Without at least one compiled shader, the later comparison of the two counts would hold even
    // if the second start had no shaders to skip.
    ASSERT_GT(shaders, 0u);
    // Read after the first start, as the baseline: a second start that took its references again
    // would leave a higher number in this slot.
    const uint16_t references = SHD_g_apstSimpleVertexShaders[0]->m_uwRefCount;
    ASSERT_TRUE(ENG_fn_bInitRenderManagers(window, true, 800, 600));
    ENG_fn_vInitRender();
    EXPECT_EQ(SHD_g_pstShaderManager, manager);
    EXPECT_EQ(GDRV_g_pstDriver, driver) << "the driver and its device are kept";
    EXPECT_EQ(VID_g_pManager, video);
    EXPECT_EQ(GDRV_g_pstNoiseTable, noise);
    EXPECT_EQ(SHD_g_ulSimpleShadersCompiled, shaders);
    EXPECT_EQ(SHD_g_apstSimpleVertexShaders[0]->m_uwRefCount, references) << "the slots' references are not doubled";
    // A single stop must undo both starts. If the second one had taken extra references or
    // objects, something would still be there for the next check.
    stop();
    expectNothingLeft();
}

TEST_F(RenderStagesTest, TheVideoManagerGetsOneThreadBelowFourProcessorsElseThree) {
    const struct {
        DWORD processors;
        uint32_t threads;
    } cases[] = {{1, 1}, {2, 1}, {3, 1}, {4, 3}, {8, 3}, {16, 3}};
    const uint32_t saved = THR_g_ulThreadCount;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.processors);
        // The processor count is set before the thread table is initialised, and both come before
        // the start, so that the video manager is started from the count of this round. Each round
        // ends with a full stop, which lets the next one make a new manager.
        kernel_testing::SetProcessorCount(c.processors);
        THR_fn_vInitThreadTable();
        ASSERT_TRUE(start());
        ASSERT_NE(VID_g_pManager, nullptr);
        EXPECT_EQ(VID_g_pManager->m_ulIdealProcessor, c.threads) << "what the video manager was started with";
        stop();
    }
    kernel_testing::SetProcessorCount(0);
    THR_fn_vFreeThreadIds();
    // The thread count is a global that outlives this test, so the value saved before the loop is
    // put back last, after the table's ids are freed.
    THR_g_ulThreadCount = saved;
}

TEST_F(RenderStagesTest, ADriverThatCannotBeMadeLeavesNothingMade) {
    // Kept to show that a failed start leaves the render options as they were.
    const uint32_t options = GFX_g_ulRenderOptions;
    // Makes device creation report D3DERR_NOTAVAILABLE, so the managers stage fails at the driver.
    // It must return false with no loader registered, which is why the test calls the stage itself
    // and not start().
    d3d9_testing::FailCall("CreateDevice", D3DERR_NOTAVAILABLE);
    EXPECT_FALSE(ENG_fn_bInitRenderManagers(window, true, 800, 600));
    EXPECT_EQ(GFX_g_ulRenderOptions, options);
    EXPECT_EQ(LOA_g_pstLoader->m_ulRegisteredCount, 0u);
    expectNothingLeft();
}

TEST_F(RenderStagesTest, AFullStartMakesEveryGlobalAndAFullStopReleasesThemAll) {
    ASSERT_TRUE(start());
    EXPECT_NE(GDRV_g_pstRenderer, nullptr);
    EXPECT_NE(GFX_g_pstRenderTargetPool, nullptr);
    EXPECT_NE(SHD_g_pstClassicVertexSet, nullptr);
    EXPECT_NE(SHD_g_pstClassicPixelSet, nullptr);
    EXPECT_NE(PAR_g_pstShaderSet, nullptr);
    EXPECT_NE(PAR_g_stEffectStreams.m_pstBufferB, nullptr);
    EXPECT_NE(TRL_g_stSharedStream.m_pstBuffer, nullptr);
    // The table holds each index as a float; entry 255 is sampled and must read 255.0.
    EXPECT_FLOAT_EQ(PAR_g_afIndexFloats[255], 255.0f);
    ASSERT_NE(GDRV_g_pstNoiseTable, nullptr);
    ASSERT_NE(GDRV_g_pstNoiseTable->m_pfValues, nullptr);
    // Each of the 2052 noise values must lie between -5 and 5, both ends included. Assertions end
    // the test at the first bad value instead of reporting thousands.
    for (uint32_t i = 0; i < 2052; ++i) {
        ASSERT_GE(GDRV_g_pstNoiseTable->m_pfValues[i], -5.0f);
        ASSERT_LE(GDRV_g_pstNoiseTable->m_pfValues[i], 5.0f);
    }
    // The limit is derived from the device's caps: a MaxPointSize of 100 would give 100 * 327.67 =
    // 32767.
    EXPECT_FLOAT_EQ(PAR_g_fPointSizeLimit, GDRV_g_pstDriver->m_pstCaps->MaxPointSize * 327.67f);
    EXPECT_NE(quarn::EngineZQV::Get(), nullptr);
    EXPECT_NE(GDRV_g_pstTextContext, nullptr);
    EXPECT_NE(MAT_g_pstTextureSlots, nullptr);
    EXPECT_NE(MAT_g_pstDeferredRelease, nullptr);
    for (MAT_st_Material* m : GDRV_g_apstRendererMaterials) EXPECT_NE(m, nullptr);
    EXPECT_GE(MAT_g_stCopiedMaterials.m_ulCapacity, 16u);
    EXPECT_NE(IMP_g_pstManager, nullptr);
    EXPECT_NE(VID_g_pManager, nullptr);
    EXPECT_FALSE(GDRV_fn_bCompressionDLLComplete()) << "absent by default";
    stop();
    expectNothingLeft();
    // A stage run again when its objects are gone does nothing.
    stop();
    expectNothingLeft();
}

// The particle and trail buffers, the renderer's dust buffers and its render
// textures live in the device's default pool: a reset succeeds only when
// they were released before it, and they are made again after it, the
// renderer context and its records staying where they are.
TEST_F(RenderStagesTest, ADeviceResetReleasesAndRemakesTheEffectsBuffers) {
    ASSERT_TRUE(start());
    ASSERT_NE(PAR_g_stEffectStreams.m_pstBufferB, nullptr);
    ASSERT_NE(TRL_g_stSharedStream.m_pstBuffer, nullptr);
    GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(GDRV_g_pstDriver->m_uwVertexDeclarationCount, 81);
    // The addresses of the two render texture records are remembered here. After the reset the
    // records must be the same ones, while the screen record's Direct3D texture only has to be
    // non-null, as it is made anew.
    GDRV_st_RenderTexture* screen = context->m_pstScreenTexture;
    GDRV_st_RenderTexture* shadow = context->m_pstShadowMap;
    IDirect3DDevice9* device = GDRV_fn_pGetDevice();
    // The device is put in the lost state first; the driver's own device check on the next line is
    // then what has to release the buffers, reset and make them again.
    d3d9_testing::LoseDevice(device, 0);
    GDRV_fn_vCheckDevice(false);
    // Exactly one reset succeeded. Direct3D 9 refuses a reset while default-pool resources are
    // still held, so this also shows that they were released in time.
    EXPECT_EQ(d3d9_testing::SuccessfulResets(device), 1u);
    EXPECT_NE(PAR_g_stEffectStreams.m_pstBufferB, nullptr);
    EXPECT_NE(TRL_g_stSharedStream.m_pstBuffer, nullptr);
    EXPECT_EQ(GDRV_g_pstRenderer, context);
    EXPECT_EQ(context->m_pstScreenTexture, screen);
    EXPECT_EQ(context->m_pstShadowMap, shadow);
    EXPECT_NE(screen->m_stTexture.m_pstTexture, nullptr);
    EXPECT_NE(context->m_apstDustVertexBuffers[0], nullptr);
    stop();
    expectNothingLeft();
}

// A compaction moves every global of the layer made after the hole; the
// relocation step follows each one, and the layer then stops cleanly.
enum { kRelNoise, kRelNoiseValues, kRelImpacts, kRelParticleShaders, kRelText, kRelSlots, kRelStreamer,
       kRelDefaultMaterial, kRelDefaultTexture, kRelRendererMaterial0, kRelRendererMaterial1, kRelShaderManager,
       // kRelCount stays last, because it sizes both address arrays and bounds each loop over
       // them. A new entry also needs its own case in RenderRelGlobals, or it falls to the default
       // and is checked as the driver.
       kRelContext, kRelPool, kRelDriver, kRelCount };
// Addresses before and after the move, indexed by the enum. They are globals because the
// relocation callback is a plain function that receives only a number.
const void* g_apvRenderRelOld[kRelCount];
void* g_apvRenderRelNew[kRelCount];

// Returns where the pointer is stored, not the pointer itself, so the same call reads the old
// address before the compaction and whatever the layer holds after it.
const void* const* RenderRelGlobals(int i) {
    switch (i) {
        case kRelNoise: return reinterpret_cast<const void* const*>(&GDRV_g_pstNoiseTable);
        // This pointer lives inside the noise table, which moves as well. The field is reached
        // through the current global at each call, so after the move it is read from the table's
        // new place.
        case kRelNoiseValues: return reinterpret_cast<const void* const*>(&GDRV_g_pstNoiseTable->m_pfValues);
        case kRelImpacts: return reinterpret_cast<const void* const*>(&IMP_g_pstManager);
        case kRelParticleShaders: return reinterpret_cast<const void* const*>(&PAR_g_pstShaderSet);
        case kRelText: return reinterpret_cast<const void* const*>(&GDRV_g_pstTextContext);
        case kRelSlots: return reinterpret_cast<const void* const*>(&MAT_g_pstTextureSlots);
        case kRelStreamer: return reinterpret_cast<const void* const*>(&MAT_g_pstDeferredRelease);
        case kRelDefaultMaterial: return reinterpret_cast<const void* const*>(&MAT_g_pstDefaultMaterial);
        case kRelDefaultTexture: return reinterpret_cast<const void* const*>(&MAT_g_pstDefaultTexture);
        case kRelRendererMaterial0: return reinterpret_cast<const void* const*>(&GDRV_g_apstRendererMaterials[0]);
        case kRelRendererMaterial1: return reinterpret_cast<const void* const*>(&GDRV_g_apstRendererMaterials[1]);
        case kRelShaderManager: return reinterpret_cast<const void* const*>(&SHD_g_pstShaderManager);
        case kRelContext: return reinterpret_cast<const void* const*>(&GDRV_g_pstRenderer);
        case kRelPool: return reinterpret_cast<const void* const*>(&GFX_g_pstRenderTargetPool);
        default: return reinterpret_cast<const void* const*>(&GDRV_g_pstDriver);
    }
}

void RenderRelRelocateAll(uint32_t) {
    // The allocator's answer for each old address is recorded before the layer updates its
    // pointers, giving the later check a source independent of the layer's own relocation.
    for (int i = 0; i < kRelCount; ++i) g_apvRenderRelNew[i] = MEM_fn_pvRelocatedAddress(g_apvRenderRelOld[i]);
    LOA_fn_vRelocate();
    ENG_fn_vRelocateRender();
}

std::vector<float> g_afRenderRelNoise;

bool RenderRelCompactAndCheck(HWND window) {
    // The hole is taken before the layer starts, so the layer's blocks are made after it and have
    // to move when the compaction closes it.
    void* hole = compactionkit::takeCompactionHole();
    KIT_CHECK(ENG_fn_bInitRenderManagers(window, true, 800, 600));
    ENG_fn_vInitRender();
    // Puts a live target in the pool, so that the compaction has more to follow than the pool's
    // own address.
    const uint8_t target = GFX_fn_ucAcquireRenderTarget(64, 64, 5, 0, 0, false);
    KIT_CHECK(target != GFX_k_PoolNoTarget);
    for (int i = 0; i < kRelCount; ++i) g_apvRenderRelOld[i] = *RenderRelGlobals(i);
    // A copy of the values themselves: a correct new address is not enough, the 2052 floats must
    // have arrived unchanged.
    g_afRenderRelNoise.assign(GDRV_g_pstNoiseTable->m_pfValues, GDRV_g_pstNoiseTable->m_pfValues + 2052);
    // The driver object moves, but the Direct3D device it points to must stay the same one.
    IDirect3DDevice9* device = GDRV_g_pstDriver->m_pstDevice;

    compactionkit::compactThroughHole(hole, RenderRelRelocateAll);
    MEM_g_stServices = MEM_k_stDefaultServices;

    for (int i = 0; i < kRelCount; ++i) {
        KIT_CHECK(g_apvRenderRelNew[i] != nullptr, "every global moved");
        KIT_CHECK(*RenderRelGlobals(i) == g_apvRenderRelNew[i], "and the layer holds it where it went");
    }
    KIT_CHECK(std::memcmp(GDRV_g_pstNoiseTable->m_pfValues, g_afRenderRelNoise.data(), 2052 * sizeof(float)) == 0);
    KIT_CHECK(GDRV_g_pstDriver->m_pstDevice == device);
    KIT_CHECK(GFX_fn_pGetPoolRenderTexture(target) != nullptr, "the pool's target followed");
    // Walks from the relocated default material through its layer and first stage to the texture
    // slot, so a stale pointer anywhere on that path would show. One non-null texture of the three
    // is enough.
    const MAT_st_TextureSlot& slot = MAT_fn_pstGetLayer(MAT_g_pstDefaultMaterial, 0)->m_pstStages[0].m_stSlot;
    KIT_CHECK(slot.m_pstLowResTexture || slot.m_pstBoundTexture || slot.m_pstOverride, "its texture followed");
    // Closing after the move has to work with the new addresses, and the leak report below then
    // shows whether all device objects were given back.
    ENG_fn_vCloseRender();
    ENG_fn_vCloseRenderManagers();
    KIT_CHECK(GDRV_g_pstDriver == nullptr && SHD_g_pstShaderManager == nullptr);
    KIT_CHECK(d3d9_testing::LeakReport().empty(), "nothing of the device is left");
    return compactionkit::checksHeld();
}

// Holds the fixture's window for RenderRelRun, which takes no arguments and so cannot be handed
// it.
HWND g_hRenderRelWindow;
bool RenderRelRun() { return RenderRelCompactAndCheck(g_hRenderRelWindow); }

TEST_F(RenderStagesTest, ACompactionRelocatesTheLayersGlobals) {
    g_hRenderRelWindow = window;
    KIT_EXPECT_PASSES_IN_CHILD(RenderRelRun);
}

}  // namespace
