// Frames on real worker threads in which the animation and AI tasks move
// objects and change a light and the shared parameters while Draw reads the
// frame's copies of them (through the objects, the renderer's light table and
// a vegetation layer's lights), and the AI queues material changes that the
// next frame's reset applies. Under
// ThreadSanitizer a copy read where the live record was meant, or a live
// record read by Draw, shows up as a race; the copies' values show it too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <thread>
#include <vector>

#include "engine/program/frame/ENG_Loop.h"
#include "engine/program/frame/detail/THR_Scheduler.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/game/objects/OBJ.h"
#include "engine/game/objects/OBJ_Components.h"
#include "engine/rendering/vegetation/VGT_Field.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/game/world/WOR_Scene.h"
#include "engine/foundation/records/world/WOR_Record.h"
#include "tests/engine/program/frame/SchedulerKit.h"
#include "tests/kit/ServiceKit.h"

namespace {

constexpr uint32_t kSdfObjects = 64;

struct SdfObject {
    OBJ_cl_GameObject o{};
    MATH_st_Matrix matrix = MATH_g_stIdentityMatrix;
    GFX_st_Visual visual{};
};

// A registered light of the world, and a vegetation layer it lights.
struct SdfLight {
    OBJ_cl_GameObject o{};
    MATH_st_Matrix matrix = MATH_g_stIdentityMatrix;
    OBJ_st_Extended extended{};
    LIG_st_Light light{};
    OBJ_cl_GameObject* table[1] = {&o};
    LIG_st_Light* layerLights[1] = {&light};
    GRO_st_VegetationBatch element{};
    GRO_st_VegetationBatch* elements[1] = {&element};
    GRO_st_VegetationObject graphic{};
    VGT_st_Field field{};
    VGT_st_Field* fields[1] = {&field};
    VGT_st_FieldSet set{};

    void Start(WOR_cl_World* world) {
        o.m_ulIdentity = OBJ_k_Id_Position | OBJ_k_Id_Matrix | OBJ_k_Id_Light | OBJ_k_Id_Extended;
        o.m_pvTransform = &matrix;
        o.m_pstExtended = &extended;
        o.m_ulSafeDataEntry = SAF_k_NoEntry;
        extended.pstLight = &light;
        light.m_pstMatrix = &matrix;
        light.m_uwSlotId = LIG_k_NoSlot;
        LIG_fn_vRegisterLight(&light);
        world->m_stCategoryBuckets.ppoBlock = table;
        world->m_stCategoryBuckets.aulCount[WOR_k_CatLights] = 1;
        element.m_stLights.m_pvData = layerLights;
        element.m_stLights.m_ulCount = element.m_stLights.m_ulCapacity = 1;
        graphic.m_stBatches.m_pvData = elements;
        graphic.m_stBatches.m_ulCount = graphic.m_stBatches.m_ulCapacity = 1;
        field.m_pstGraphicObject = &graphic;
        set.m_stFields.m_pvData = fields;
        set.m_stFields.m_ulCount = set.m_stFields.m_ulCapacity = 1;
        world->m_pstVegetationSet = &set;
    }
};

// What the bodies share; each field is written by one task of the frame.
struct SdfState {
    WOR_cl_World* world = nullptr;
    std::deque<SdfObject> objects;
    std::vector<OBJ_cl_GameObject*> section;
    std::deque<SdfLight> light;      // one; a deque keeps it in place
    uint32_t wrongLights = 0;        // Draw's: a light, layer list or parameter not of the store
    MAT_st_Material* material = nullptr;
    uint32_t frame = 0;              // the main thread's, between frames
    uint32_t wrongCopies = 0;        // Draw's
    uint32_t storingSeenOutside = 0; // Draw's: the word seen set on its thread while not storing
    uint32_t queued = 0;             // the AI's
};
SdfState g_sdf;

int32_t SdfReset(int32_t) {
    SAF_fn_vApplyDeferredChanges();
    SAF_fn_vResetBuffer();
    SAF_g_lThreadReadsSafeData = 0;
    return 0;
}
int32_t SdfStore(int32_t) {
    SAF_g_lThreadReadsSafeData = -1;
    SAF_fn_vStoreSafeData(g_sdf.world);
    SAF_g_lThreadReadsSafeData = 0;
    return 0;
}
// Animation moves the first half of the objects, the AI the second half.
void SdfMove(uint32_t first, uint32_t last) {
    for (uint32_t i = first; i < last; ++i) g_sdf.objects[i].matrix.T.x += 1.0f;
}
int32_t SdfAnimation(int32_t) {
    SdfMove(0, kSdfObjects / 2);
    return 0;
}
int32_t SdfAI(int32_t) {
    SdfMove(kSdfObjects / 2, kSdfObjects);
    // What the next store copies; this frame's Draw must not see it.
    g_sdf.light.front().light.m_fInfluenceRange = float(g_sdf.frame + 1);
    GFX_g_stSharedParams.m_afValues[0] = float(g_sdf.frame + 1);
    const float value[4] = {float(g_sdf.frame), 0.0f, 0.0f, 1.0f};
    if (SAF_fn_bQueueCommand(g_sdf.material, SAF_k_CmdParam2, SAF_k_StagePixelBit, value)) ++g_sdf.queued;
    return 0;
}
int32_t SdfDraw(int32_t) {
    if (GFX_fn_bIsStoringSafeData()) ++g_sdf.storingSeenOutside;
    SAF_g_lThreadReadsSafeData = -1;
    const float expected = float(g_sdf.frame);
    for (SdfObject& s : g_sdf.objects) {
        const MATH_st_Matrix* m = SAF_fn_pstGetObjectMatrix(&s.o);
        const GFX_st_Visual* v = SAF_fn_pstGetObjectVisual(&s.o);
        if (m == &s.matrix || v == &s.visual || m->T.x != expected) ++g_sdf.wrongCopies;
        // Drawing updates its copy; the write-back carries it to the live visual.
        SAF_fn_pstGetObjectVisual(&s.o)->m_uwDrawWord = uint16_t(g_sdf.frame);
    }
    SdfLight& l = g_sdf.light.front();
    const LIG_st_Light* drawn = LIG_fn_pstGetRegisteredLight(l.light.m_uwSlotId);
    if (!drawn || drawn == &l.light || drawn->m_fInfluenceRange != expected) ++g_sdf.wrongLights;
    if (l.element.m_ulDrawLightCount != 1 || l.element.m_ppstDrawLights[0] != drawn) ++g_sdf.wrongLights;
    if (GFX_g_stDrawnSharedParams.m_afValues[0] != expected) ++g_sdf.wrongLights;
    SAF_fn_vWriteBackAfterDraw(g_sdf.world);
    SAF_fn_vEndDraw();
    SAF_g_lThreadReadsSafeData = 0;
    return 0;
}

class SafeDataFrames : public ::testing::TestWithParam<uint32_t> {};

TEST_P(SafeDataFrames, DrawReadsTheCopiesWhileTheFrameMovesTheObjects) {
    const uint32_t threads = GetParam();
    servicekit::Scoped<LIG_st_Services> safeServices(
        LIG_g_stServices, LIG_k_stDefaultServices,
        {nullptr, nullptr, &SAF_fn_pvReserve, &SAF_fn_pvHandleAddress, &SAF_fn_pstGetLightCopy, &GFX_fn_bIsStoringSafeData});
    SAF_fn_vCreateBuffer();
    g_sdf = SdfState{};
    g_sdf.world = static_cast<WOR_cl_World*>(std::calloc(1, sizeof(WOR_cl_World)));
    g_sdf.light.emplace_back().Start(g_sdf.world);
    GFX_g_stSharedParams = {};
    for (uint32_t i = 0; i < kSdfObjects; ++i) {
        SdfObject& s = g_sdf.objects.emplace_back();
        s.o.m_ulIdentity = OBJ_k_Id_Position | OBJ_k_Id_Matrix | OBJ_k_Id_Visual;
        s.o.m_pvTransform = &s.matrix;
        s.o.m_pstVisual = &s.visual;
        s.o.m_ulSafeDataEntry = SAF_k_NoEntry;
        s.visual.m_pvTransform = &s.matrix;
        g_sdf.section.push_back(&s.o);
    }
    g_sdf.world->m_stVisibleBuckets.ppoBlock = g_sdf.section.data();
    g_sdf.world->m_stVisibleBuckets.aulCount[WOR_k_VisVisuals] = kSdfObjects;
    g_sdf.material = MAT_fn_pCreateMaterial(1);
    g_sdf.material->m_uwRefCount = 1;

    // Reset and store on thread 0; Draw beside the animation and the AI.
    ENG_st_Task table[6] = {};
    const auto task = [&](int i, const char* name, THR_tdpfn_lTaskBody body, uint32_t worker,
                          std::initializer_list<THR_tdpfn_lTaskBody> before) {
        schedulerkit::SetTask(&table[i], name, body, worker, before);
    };
    task(0, "Reset", SdfReset, 0, {});
    task(1, "Store", SdfStore, 0, {SdfReset});
    task(2, "Animation", SdfAnimation, 2, {SdfStore});
    task(3, "AI", SdfAI, 3, {SdfStore});
    task(4, "Draw", SdfDraw, 1, {SdfStore});
    {
        schedulerkit::SchedulerScope scheduler(threads, true);
        ASSERT_TRUE(ENG_fn_bBuildTaskGraphFrom(table));
        for (uint32_t frame = 0; frame < 200; ++frame) {
            g_sdf.frame = frame;
            THR_fn_vDispatchFrameJobs();
        }
    }
    EXPECT_EQ(g_sdf.wrongCopies, 0u);
    EXPECT_EQ(g_sdf.wrongLights, 0u);
    EXPECT_FLOAT_EQ(g_sdf.light.front().light.m_fInfluenceRange, 200.0f);
    EXPECT_EQ(g_sdf.storingSeenOutside, 0u);
    EXPECT_EQ(g_sdf.queued, 200u);
    for (SdfObject& s : g_sdf.objects) {
        EXPECT_FLOAT_EQ(s.matrix.T.x, 200.0f);
        EXPECT_EQ(s.visual.m_uwDrawWord, 199);
        EXPECT_EQ(s.o.m_ulSafeDataEntry, SAF_k_NoEntry);
    }
    // The last frame's command is applied by the next reset, or given back.
    SAF_fn_vApplyDeferredChanges();
    const float* applied = static_cast<const float*>(MAT_fn_pvGetPixelParamData(MAT_fn_pstGetLayer(g_sdf.material, 0), 2));
    ASSERT_NE(applied, nullptr);
    EXPECT_FLOAT_EQ(applied[0], 199.0f);
    EXPECT_EQ(g_sdf.material->m_uwRefCount, 1);
    MAT_fn_vReleaseMaterial(g_sdf.material);
    LIG_fn_vReleaseLight(&g_sdf.light.front().light);
    GFX_g_stSharedParams = {};
    GFX_g_stDrawnSharedParams = {};
    SAF_fn_vDestroyBuffer();
    std::free(g_sdf.world);
    g_sdf = SdfState{};
}

INSTANTIATE_TEST_SUITE_P(Threads, SafeDataFrames, ::testing::Values(2u, 4u, 8u));

// The world draw list's gather on a worker: it takes the visuals of the
// world's visible objects from the frame's copies while the animation and
// the AI move the live objects, and writes its cull bits into the copies,
// which the write-back carries to the live visuals.
struct GatherFrames {
    WOR_cl_World* world = nullptr;
    std::deque<SdfObject> objects;
    std::vector<WOR_st_TablePair> visible;
    GFX_st_View view{};
    uint32_t frame = 0;
    uint32_t wrongCounts = 0;     // Draw's: a frame that did not gather every object
    uint32_t liveWritten = 0;     // Draw's: a live visual the gather wrote
};
GatherFrames g_gather;

int32_t GatherStore(int32_t) {
    SAF_fn_vResetBuffer();
    SAF_g_lThreadReadsSafeData = -1;
    SAF_fn_vStoreSafeData(g_gather.world);
    SAF_g_lThreadReadsSafeData = 0;
    return 0;
}
int32_t GatherAnimation(int32_t) {
    for (uint32_t i = 0; i < kSdfObjects / 2; ++i) g_gather.objects[i].matrix.T.x += 1.0f;
    return 0;
}
int32_t GatherAI(int32_t) {
    for (uint32_t i = kSdfObjects / 2; i < kSdfObjects; ++i) g_gather.objects[i].matrix.T.x += 1.0f;
    return 0;
}
int32_t GatherDraw(int32_t) {
    SAF_g_lThreadReadsSafeData = -1;
    const uint32_t before = GFX_g_stDrawListCounts.m_ulObjectsGathered;
    GFX_fn_vGatherView(g_gather.world, 0, &g_gather.view, true);
    if (GFX_g_stDrawListCounts.m_ulObjectsGathered - before != kSdfObjects) ++g_gather.wrongCounts;
    for (SdfObject& s : g_gather.objects)
        if (s.visual.m_uwDrawWord != (g_gather.frame ? 0x6000 : 0)) ++g_gather.liveWritten;
    SAF_fn_vWriteBackAfterDraw(g_gather.world);
    SAF_fn_vEndDraw();
    SAF_g_lThreadReadsSafeData = 0;
    return 0;
}

TEST(SafeDataGather, TheGatherReadsTheCopiesOnAWorkerWhileTheOtherTasksRun) {
    constexpr uint32_t kThreads = 4;
    SAF_fn_vCreateBuffer();
    g_gather.world = static_cast<WOR_cl_World*>(std::calloc(1, sizeof(WOR_cl_World)));
    g_gather.view.m_uwLayerMask = 0xFFFF;
    std::vector<OBJ_cl_GameObject*> section;
    for (uint32_t i = 0; i < kSdfObjects; ++i) {
        SdfObject& s = g_gather.objects.emplace_back();
        s.o.m_ulIdentity = OBJ_k_Id_Position | OBJ_k_Id_Matrix | OBJ_k_Id_Visual;
        s.o.m_ucRuntimeFlags = OBJ_k_Rt_Visible;
        s.o.m_pvTransform = &s.matrix;
        s.o.m_pstVisual = &s.visual;
        s.o.m_ulSafeDataEntry = SAF_k_NoEntry;
        s.visual.m_pvTransform = &s.matrix;
        section.push_back(&s.o);
        g_gather.visible.push_back({&s.o, s.o.m_ulIdentity});
    }
    g_gather.world->m_stVisibleBuckets.ppoBlock = section.data();
    g_gather.world->m_stVisibleBuckets.aulCount[WOR_k_VisVisuals] = kSdfObjects;
    g_gather.world->mo_VisibleGameObjectTable.m_ppvData = reinterpret_cast<void**>(g_gather.visible.data());
    g_gather.world->mo_VisibleGameObjectTable.m_ulCount = kSdfObjects;
    // Without the quadtree visibility switch the gather marks every visual
    // it takes inside and tested.
    const uint8_t savedSwitch = GDRV_g_bFreezeFrustum;
    GDRV_g_bFreezeFrustum = 0;

    ENG_st_Task table[5] = {};
    const auto task = [&](int i, const char* name, THR_tdpfn_lTaskBody body, uint32_t worker,
                          std::initializer_list<THR_tdpfn_lTaskBody> before) {
        schedulerkit::SetTask(&table[i], name, body, worker, before);
    };
    task(0, "Store", GatherStore, 0, {});
    task(1, "Animation", GatherAnimation, 2, {GatherStore});
    task(2, "AI", GatherAI, 3, {GatherStore});
    task(3, "Draw", GatherDraw, 1, {GatherStore});
    {
        schedulerkit::SchedulerScope scheduler(kThreads, true);
        ASSERT_TRUE(ENG_fn_bBuildTaskGraphFrom(table));
        for (uint32_t frame = 0; frame < 100; ++frame) {
            g_gather.frame = frame;
            THR_fn_vDispatchFrameJobs();
        }
    }
    EXPECT_EQ(g_gather.wrongCounts, 0u);
    EXPECT_EQ(g_gather.liveWritten, 0u);
    for (SdfObject& s : g_gather.objects) {
        EXPECT_FLOAT_EQ(s.matrix.T.x, 100.0f);
        EXPECT_EQ(s.visual.m_uwDrawWord, 0x6000) << "carried back from the copy";
    }
    GDRV_g_bFreezeFrustum = savedSwitch;
    SAF_fn_vDestroyBuffer();
    std::free(g_gather.world);
    g_gather = GatherFrames{};
}

TEST(SafeDataWord, OnlyTheStoringThreadSeesItsWord) {
    SAF_g_lThreadReadsSafeData = -1;
    bool seenElsewhere = true;
    std::thread other([&] { seenElsewhere = GFX_fn_bIsStoringSafeData(); });
    other.join();
    EXPECT_TRUE(GFX_fn_bIsStoringSafeData());
    EXPECT_FALSE(seenElsewhere);
    SAF_g_lThreadReadsSafeData = 0;
    EXPECT_FALSE(GFX_fn_bIsStoringSafeData());
}

}  // namespace
