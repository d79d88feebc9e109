// The scene's start, step, reset and close, read back from the physics
// layer's call log; the pools; a refused SDK or scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/detail/PHY_ObjectDynamics.h"

#include "engine/simulation/physics/detail/PHY_Controller.h"
#include "engine/simulation/physics/detail/PHY_Half.h"
#include "engine/simulation/physics/detail/PHY_Reports.h"
#include "tests/kit/BigfileKit.h"
#include "tests/engine/simulation/physics/PhysicsKit.h"

namespace {

using physkit::Calls;
using physkit::Methods;

// Five world materials, two of them disabled; entries of the list may be null.
struct SceneMaterials {
    // The enabled entries are m[1], m[3] and m[4]. With the null at place 1 they stand at places
    // 2, 4 and 5 of the list. The SDK numbers the materials made from them 1, 2 and 3, so the
    // tests expect 1 to pair with place 2, 2 with 4 and 3 with 5.
    SceneMaterials() {
        for (int i = 0; i < 5; ++i) {
            m[i] = PHY_st_WorldMaterial{};
            m[i].m_uwId = static_cast<uint16_t>(10 + i);
            m[i].m_fDynamicFriction = 0.25f * static_cast<float>(i + 1);   // the last one 1.25, clamped
            m[i].m_fStaticFriction = 0.5f;
            // A half holds 0.5 exactly, so the conversion costs nothing when the restitution is
            // read back.
            m[i].m_uwRestitutionHalf = PHY_fn_uwFloatToHalf(0.5f);
        }
        m[0].m_ucDisabled = 1;
        m[2].m_ucDisabled = 1;
        // One enabled entry gets a spring and another an anisotropy direction, so a test can see
        // that each setting lands on its own material and not on a neighbour.
        m[3].m_fSpring = 2.0f;
        m[4].m_afDirOfAnisotropy[1] = 1.0f;
        list = {&m[0], nullptr, &m[1], &m[2], &m[3], &m[4]};
    }
    // Hands out the list's own storage and its full length, with the null and the disabled entries
    // counted, so skipping those is left to the scene's start. s_current is not checked here; a
    // test sets it before Start.
    static uint16_t Answer(PHY_st_WorldMaterial* const** out) {
        *out = s_current->list.data();
        return static_cast<uint16_t>(s_current->list.size());
    }
    PHY_st_WorldMaterial m[5];
    std::vector<PHY_st_WorldMaterial*> list;
    static SceneMaterials* s_current;
};
// A static pointer, because the service entry is a plain function pointer and cannot carry the
// table with it. The table is a local of the test, so the test clears the pointer at its end.
SceneMaterials* SceneMaterials::s_current = nullptr;

class PhysicsStart : public physkit::SceneTest {
protected:
    // The fixture does not start the scene. These tests first put services in place or arrange a
    // refusal, and both take effect while the scene starts.
    bool StartScene() const override { return false; }
    // Making the command queue also brings up the SDK and the scene, so the tests look at Scene()
    // directly after it.
    void Start() { PHY_fn_vCreateCommandQueue(); }
};

TEST_F(PhysicsStart, TheStartOrderAndTheWorldMaterialsInTheReportTable) {
    SceneMaterials materials;
    SceneMaterials::s_current = &materials;
    PHY_st_WorldServices entries{};
    entries.m_pfnWorldMaterials = &SceneMaterials::Answer;
    // Has to stand before Start: the world materials are asked for during the start, and a later
    // entry would not reach this scene.
    servicekit::Scoped<PHY_st_WorldServices> services(PHY_g_stWorldServices, PHY_k_stDefaultWorldServices, entries);
    Start();
    ASSERT_NE(Scene(), nullptr);
    // The order is compared as a whole. The default material is set before others are made, the
    // ground plane's actor precedes the three createMaterial calls for the three enabled entries,
    // and gravity comes last.
    const std::vector<std::string> expected = {
        "NxCreatePhysicsSDK", "NxInitCooking",
        "NxPhysicsSDK::setParameter", "NxPhysicsSDK::setParameter", "NxPhysicsSDK::setParameter",
        "NxPhysicsSDK::setParameter", "NxPhysicsSDK::setParameter", "NxPhysicsSDK::setParameter",
        "NxPhysicsSDK::setParameter", "NxPhysicsSDK::setParameter", "NxPhysicsSDK::createScene",
        "NxScene::setFilterOps", "NxScene::setFilterBool", "NxScene::setFilterConstant0",
        "NxScene::setFilterConstant1", "NxMaterial::setStaticFriction", "NxMaterial::setDynamicFriction",
        "NxMaterial::setRestitution", "NxMaterial::setFrictionCombineMode", "NxScene::setUserContactReport",
        "NxScene::setUserTriggerReport", "NxScene::setUserNotify", "NxScene::setActorGroupPairFlags",
        "NxScene::setActorGroupPairFlags", "NxScene::createActor", "NxActor::setGroup", "NxScene::createMaterial",
        "NxScene::createMaterial", "NxScene::createMaterial", "NxScene::setGravity"};
    EXPECT_EQ(Methods(), expected);
    // The same eight calls again, now with their arguments, which Methods() leaves out. A pointer
    // appears as a star in the log.
    EXPECT_EQ(Calls("setParameter"),
              (std::vector<std::string>{"NxPhysicsSDK::setParameter(*, 1, 0.005)", "NxPhysicsSDK::setParameter(*, 4, -1)",
                                        "NxPhysicsSDK::setParameter(*, 2, 0.1)", "NxPhysicsSDK::setParameter(*, 3, 0.1)",
                                        "NxPhysicsSDK::setParameter(*, 5, 1)", "NxPhysicsSDK::setParameter(*, 6, 1)",
                                        "NxPhysicsSDK::setParameter(*, 8, 1)", "NxPhysicsSDK::setParameter(*, 68, 0)"}));
    EXPECT_EQ(Calls("setGravity"), (std::vector<std::string>{"NxScene::setGravity(*, (0, 0, -9.81))"}));
    const NxSceneDesc desc = physx_testing::CreatedSceneDesc(Scene());
    EXPECT_EQ(desc.flags, 0x40u);
    EXPECT_EQ(desc.maxBounds, nullptr) << "no loaded world, no bounds";
    EXPECT_EQ(Scene()->getActorGroupPairFlags(1, 2), 14u);

    // The k-th material made holds the list index of its entry; the rest stay none.
    const uint16_t* map = PHY_g_pstScene->m_poContactReport->m_auwMaterialMap;
    // Index 0 is the SDK's default material, which is changed and not created, so no list entry
    // belongs to it.
    EXPECT_EQ(map[0], 0xFFFF);
    EXPECT_EQ(map[1], 2);
    EXPECT_EQ(map[2], 4);
    EXPECT_EQ(map[3], 5);
    for (int k = 4; k < 256; ++k) ASSERT_EQ(map[k], 0xFFFF) << k;
    // Material 3 comes from m[4]: its dynamic friction of 0.25 * 5 = 1.25 is cut to 1, and its
    // direction of anisotropy turns the flag on.
    NxMaterialDesc third;
    Scene()->getMaterialFromIndex(3)->saveToDesc(third);
    EXPECT_EQ(third.dynamicFriction, 1.0f) << "clamped";
    EXPECT_EQ(third.flags & NX_MF_ANISOTROPIC, static_cast<NxU32>(NX_MF_ANISOTROPIC));
    EXPECT_FLOAT_EQ(third.restitution, 0.5f);
    // Material 2 comes from m[3], which has the spring of 2. Material 1 comes from m[1], which has
    // none, so its getSpring must answer false.
    NxSpringDesc spring;
    EXPECT_TRUE(Scene()->getMaterialFromIndex(2)->getSpring(spring));
    EXPECT_EQ(spring.spring, 2.0f);
    EXPECT_FALSE(Scene()->getMaterialFromIndex(1)->getSpring(spring));

    // Settings and the record.
    EXPECT_FLOAT_EQ(PHY_g_pstScene->m_fNominalStep, 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(PHY_g_pstScene->m_fLongStepLength, 0.035f);
    EXPECT_EQ(PHY_g_pstScene->m_ucShapesChanged, 1) << "the ground plane";
    EXPECT_EQ(PHY_g_pstScene->m_pstActorPool->m_uwCapacity, 4096);
    EXPECT_EQ(PHY_g_pstScene->m_pstShapeInstancePool->m_uwCapacity, 5096);
    SceneMaterials::s_current = nullptr;
}

// The friction combine mode comes from a parameter record: a mode the scene
// does not know combines by the average, with a message.
TEST_F(PhysicsStart, AnUnknownFrictionCombineModeCombinesByTheAverage) {
    SceneMaterials materials;
    SceneMaterials::s_current = &materials;
    // The three changed entries are the enabled ones, so they become materials 1 to 3. The last
    // mode is the largest 32-bit value, which a signed comparison would take for -1 and might let
    // through as a small number.
    materials.m[1].m_ulFrictionCombineMode = NX_CM_MAX;
    materials.m[3].m_ulFrictionCombineMode = 7;
    materials.m[4].m_ulFrictionCombineMode = 0xFFFFFFFFu;
    PHY_st_WorldServices entries{};
    entries.m_pfnWorldMaterials = &SceneMaterials::Answer;
    servicekit::Scoped<PHY_st_WorldServices> services(PHY_g_stWorldServices, PHY_k_stDefaultWorldServices, entries);
    kit::DbgCapture capture;
    Start();
    ASSERT_NE(Scene(), nullptr);
    const NxCombineMode expected[] = {NX_CM_MAX, NX_CM_AVERAGE, NX_CM_AVERAGE};
    for (uint32_t k = 0; k < 3; ++k) {
        NxMaterialDesc d;
        Scene()->getMaterialFromIndex(NxMaterialIndex(k + 1))->saveToDesc(d);
        EXPECT_EQ(d.frictionCombineMode, expected[k]) << "material " << k + 1;
    }
    // The message names an entry by its place in the list, 4 and 5, and not by the SDK's index, 2
    // and 3, or the id, 13 and 14.
    EXPECT_TRUE(capture.contains(DBG_k_Error, "physics material 4 has friction combine mode 7"));
    EXPECT_TRUE(capture.contains(DBG_k_Error, "physics material 5 has friction combine mode 4294967295"));
    SceneMaterials::s_current = nullptr;
}

TEST_F(PhysicsStart, ARefusedMaterialTakesNoEntryAndARefusedSdkOrSceneLeavesNoScene) {
    SceneMaterials materials;
    SceneMaterials::s_current = &materials;
    PHY_st_WorldServices entries{};
    entries.m_pfnWorldMaterials = &SceneMaterials::Answer;
    servicekit::Scoped<PHY_st_WorldServices> services(PHY_g_stWorldServices, PHY_k_stDefaultWorldServices, entries);
    {
        kit::DbgCapture capture;
        physx_testing::FailCall("createMaterial", 1, 1);   // the second one
        Start();
        const uint16_t* map = PHY_g_pstScene->m_poContactReport->m_auwMaterialMap;
        // The refused entry is m[3] at place 4. The next one, at place 5, therefore takes index 2,
        // and index 3 stays none. A map filled by counting attempts would name the refused entry
        // at index 2.
        EXPECT_EQ(map[1], 2);
        EXPECT_EQ(map[2], 5);
        EXPECT_EQ(map[3], 0xFFFF);
        EXPECT_TRUE(capture.contains(DBG_k_Error, "physics material 4 was refused"));
        // Closes the SDK too, so the first round below has to create it again and can meet the
        // refusal.
        PHY_fn_vClosePhysics();
    }
    for (const char* refused : {"NxCreatePhysicsSDK", "createScene"}) {
        SCOPED_TRACE(refused);
        kit::DbgCapture capture;
        physx_testing::FailCall(refused);
        Start();
        // The engine's scene record exists even when the SDK's scene does not. The calls below
        // work on that record and have to notice the missing scene themselves.
        ASSERT_NE(PHY_g_pstScene, nullptr);
        EXPECT_EQ(Scene(), nullptr);
        EXPECT_TRUE(capture.contains(DBG_k_Error, "the engine runs without physics"));
        // Every scene call is skipped: the frame, commands, queries, controllers.
        physx_testing::ClearCallLog();
        PHY_fn_vUpdateTask();
        PHY_fn_vSimulateTask();
        PHY_fn_vSimulate(0.02f);
        const MATH_st_Vector o{0, 0, 0}, d{0, 0, 1}, size{1, 1, 2};
        EXPECT_FALSE(PHY_fn_bRaycastAny(&o, &d, 0));
        EXPECT_EQ(PHY_fn_pCreateController(&size, nullptr, 0.1f, 0.7f, &o), nullptr);
        // The first word is the engine's scene record, which exists, so the command can be pushed
        // like any other. The fetch task below must then get through without a scene call.
        const PHY_tdul_Word gravity[4] = {PHY_fn_ulWordOfPointer(PHY_g_pstScene), 0, 0, 0};
        EXPECT_EQ(PHY_fn_vPushCommand(PHY_g_pstCommandQueue, 52, gravity, sizeof(gravity)), 4u);
        PHY_fn_vFetchAfterAiTask();
        // The log was emptied after the refused start, so this one check covers the frame, the
        // ray, the controller and the command together.
        EXPECT_TRUE(physx_testing::CallLog().empty());
        PHY_fn_vClosePhysics();
        EXPECT_EQ(PHY_g_pstScene, nullptr);
        EXPECT_EQ(PHY_g_pstCommandQueue, nullptr);
        // Disarmed in each round, or a refusal of the SDK could also end the round that is meant
        // to get as far as createScene.
        physx_testing::ClearFailures();
    }
    SceneMaterials::s_current = nullptr;
}

// The answer of the world service below; null means that there is no current world.
WOR_cl_World* g_poSceneWorld;
WOR_cl_World* SceneCurrentWorld() { return g_poSceneWorld; }

// The scene's bounds: only a world that the loader knows by a key has them.
TEST_F(PhysicsStart, AWorldLoadedFromTheBigfileBoundsTheScene) {
    BAS_fn_vInitScratchArea();
    LOA_fn_vCreateContext();
    bigbuild::Entry e;
    e.key = 0x2000;
    e.payload = {1, 2, 3, 4};
    // The random part keeps test runs at the same time from sharing one file.
    const std::string path = ::testing::TempDir() + "kolm-bounds-" + std::to_string(std::random_device{}()) + ".big";
    ASSERT_TRUE(bigfilekit::openBigfile(path, {e}));
    // The name is removed as soon as the file is open, so a failed assertion leaves nothing
    // behind. On POSIX systems an open file stays readable without its name.
    std::remove(path.c_str());
    // Serves only as an address, and no world is built in it. The bounds depend on whether the
    // loader links this address to an entry, not on the bytes stored there.
    alignas(16) static uint8_t s_aucSceneWorld[64];
    g_poSceneWorld = reinterpret_cast<WOR_cl_World*>(s_aucSceneWorld);
    PHY_st_WorldServices entries{};
    entries.m_pfnCurrentWorld = &SceneCurrentWorld;
    servicekit::Scoped<PHY_st_WorldServices> services(PHY_g_stWorldServices, PHY_k_stDefaultWorldServices, entries);
    EXPECT_EQ(PHY_fn_pGetWorldBounds(), nullptr) << "not a loaded record";
    ASSERT_TRUE(LOA_fn_bSetEntryAddress(BIG_fn_lFindKey(BIG_g_pstReader, 0x2000), BIG_g_pstReader, s_aucSceneWorld));
    const NxBounds3* b = PHY_fn_pGetWorldBounds();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->min, NxVec3(-9000, -9000, -998));
    EXPECT_EQ(b->max, NxVec3(9000, 9000, 999));
    // Started only now, because the bounds go into the scene's description at its creation.
    Start();
    const NxSceneDesc desc = physx_testing::CreatedSceneDesc(Scene());
    ASSERT_NE(desc.maxBounds, nullptr);
    EXPECT_EQ(desc.maxBounds->max.z, 999.0f);
    PHY_fn_vClosePhysics();
    g_poSceneWorld = nullptr;
    // The loader's context is destroyed only after this check, so the null answer comes from the
    // missing world.
    EXPECT_EQ(PHY_fn_pGetWorldBounds(), nullptr);
    LOA_fn_vDestroyContext();
    BAS_fn_vFreeScratchArea();
}

// Keeps the base fixture's StartScene, so the scene already runs when a test body begins.
class PhysicsStep : public physkit::SceneTest {};

// Steps by frame delta and time scale: the fixed branch from the long-step
// length on, the variable one below it.
TEST_F(PhysicsStep, FixedAndVariableTimingBySteps) {
    struct Case {
        float delta, scale;
        const char* timing;
        float simulated;
    };
    // The long-step length is 0.035. A delta of exactly 0.035 takes the fixed branch, 0.0349 the
    // variable one. A delta of 0.5 simulates only 0.2 and still uses sub-steps of 0.035. In the
    // last case the simulated time is 0.02 * 0.5 = 0.01, while the sub-step passed to setTiming is
    // 0.02 * 0.5 * 0.5 = 0.005.
    const Case cases[] = {
        {0.035f, 1.0f, "NxScene::setTiming(*, 0.035, 3, 0)", 0.035f},
        {0.0349f, 1.0f, "NxScene::setTiming(*, 0.0349, 3, 1)", 0.0349f},
        {0.5f, 1.0f, "NxScene::setTiming(*, 0.035, 3, 0)", 0.2f},
        {0.02f, 0.5f, "NxScene::setTiming(*, 0.005, 3, 1)", 0.01f},   // the scale applied twice
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timing);
        timer.m_fRawFrameDelta = c.delta;
        timer.m_fTimeScale = c.scale;
        physx_testing::ClearCallLog();
        PHY_fn_vSimulateTask();
        PHY_fn_vSimulate(PHY_fn_fFrameStep());
        // The flag marks the span between simulate and fetch, in which PhysX does not allow
        // changes to the scene.
        EXPECT_EQ(PHY_g_pstScene->m_ucFetchPending, 1);
        PHY_fn_vFetchAfterAiTask();
        EXPECT_EQ(Calls("setTiming"), std::vector<std::string>{c.timing});
        const std::vector<std::string> simulate = Calls("simulate");
        ASSERT_EQ(simulate.size(), 1u);
        EXPECT_EQ(Methods(), (std::vector<std::string>{"NxScene::setTiming", "NxScene::simulate", "NxScene::flushStream",
                                                       "NxScene::fetchResults"}));
        EXPECT_FLOAT_EQ(PHY_g_pstScene->m_fLastFrameTime, c.simulated);
        EXPECT_EQ(PHY_g_pstScene->m_ucFetchPending, 0);
    }
    // A long frame runs at most three sub-steps of 0.035.
    timer.m_fRawFrameDelta = 0.5f;
    timer.m_fTimeScale = 1.0f;
    PHY_fn_vSimulate(PHY_fn_fFrameStep());
    EXPECT_LE(physx_testing::SubStepsRun(Scene()), 3u);
    EXPECT_FLOAT_EQ(physx_testing::SubStepLength(Scene()), 0.035f);
    // Ends the step, so the fixture does not take the scene down with one pending.
    PHY_fn_vFetchAfterAiTask();
}

TEST_F(PhysicsStep, SubStepCountsOutsideOneToTenAreIgnored) {
    // The rows run in order on one global, so a refused count keeps the value of the row before: 0
    // and 11 leave the initial 3, and the final 0 leaves the 10.
    const struct {
        uint32_t asked, kept;
    } cases[] = {{0, 3}, {11, 3}, {1, 1}, {10, 10}, {0, 10}};
    for (const auto& c : cases) {
        PHY_fn_vSetMaxSubSteps(c.asked);
        EXPECT_EQ(PHY_g_ulMaxSubSteps, c.kept) << c.asked;
    }
    // The count is a global that outlives this scene, so the tests that follow need the 3 back.
    PHY_fn_vSetMaxSubSteps(3);
    // A length this close to zero is stored as exactly 0.
    PHY_fn_vSetLongStepLength(5e-7f);
    EXPECT_EQ(PHY_g_pstScene->m_fLongStepLength, 0.0f);
    PHY_fn_vSetLongStepLength(0.035f);
}

TEST_F(PhysicsStep, ARecordedFrameRunsItsCommandsAtTheFetchAndTheProbeRayFollowsNewShapes) {
    NxActor* body = Body(NxVec3(0, 0, 5));
    PHY_g_pstScene->m_ucShapesChanged = 1;
    physx_testing::ClearCallLog();
    PHY_fn_vUpdateTask();
    // The log is not cleared between the two updates, so a count that stays at 1 shows that the
    // second one cast no ray.
    EXPECT_EQ(Calls("raycastAnyShape").size(), 1u);
    EXPECT_EQ(PHY_g_pstScene->m_ucShapesChanged, 0);
    PHY_fn_vUpdateTask();
    EXPECT_EQ(Calls("raycastAnyShape").size(), 1u) << "only while shapes changed";

    PHY_fn_vSimulateTask();
    EXPECT_EQ(PHY_g_pstCommandQueue->m_ucRecord, 1);
    PHY_fn_vSimulate(PHY_fn_fFrameStep());
    // The arguments are packed as words: the actor's pointer, then x, y and z as the bits of
    // floats. Recording has been on since the simulate task, so the push must leave the actor
    // alone until the fetch.
    const PHY_tdul_Word velocity[4] = {PHY_fn_ulWordOfPointer(body), PHY_fn_ulWordOfFloat(1.0f), 0, 0};
    PHY_fn_vPushCommand(PHY_g_pstCommandQueue, 50, velocity, sizeof(velocity));
    EXPECT_EQ(Calls("setLinearVelocity").size(), 0u) << "recorded";
    PHY_fn_vFetchAfterAiTask();
    EXPECT_EQ(PHY_g_pstCommandQueue->m_ucRecord, 0);
    EXPECT_EQ(PHY_g_pstCommandQueue->m_ulExecuted, 1u);
    const std::vector<std::string> methods = Methods();
    const auto fetch = std::find(methods.begin(), methods.end(), "NxScene::fetchResults");
    const auto set = std::find(methods.begin(), methods.end(), "NxActor::setLinearVelocity");
    ASSERT_NE(set, methods.end());
    // Both are positions in the same log. If there were no fetch at all, its position would be the
    // end and the comparison would fail as well.
    EXPECT_LT(fetch, set) << "commands run after the fetch";
}

TEST_F(PhysicsStep, AResetWhileAStepIsPendingFetchesFirstAndTheCloseOrder) {
    PHY_fn_vSimulate(0.02f);
    physx_testing::ClearCallLog();
    // The pending step has to be fetched before the scene can go, and the controllers are purged
    // while the scene that holds their actors still exists.
    PHY_fn_vResetPhysics();
    std::vector<std::string> methods = Methods();
    ASSERT_GE(methods.size(), 4u);
    EXPECT_EQ(methods[0], "NxScene::fetchResults");
    EXPECT_EQ(methods[1], "ControllerManager::purgeControllers");
    EXPECT_EQ(methods[2], "NxPhysicsSDK::releaseScene");
    EXPECT_EQ(methods[3], "NxPhysicsSDK::setParameter") << "started again on the same SDK";
    // A reset replaces the scene and keeps the SDK; only the close releases it.
    EXPECT_EQ(physx_testing::CallsTo("NxCreatePhysicsSDK").size(), 0u);
    EXPECT_NE(Scene(), nullptr);
    EXPECT_EQ(PHY_g_pstScene->m_ucFetchPending, 0);

    physx_testing::ClearCallLog();
    PHY_fn_vClosePhysics();
    methods = Methods();
    // The reset left no step pending, so no fetch appears here. The SDK goes last, after
    // everything made from it.
    EXPECT_EQ(methods, (std::vector<std::string>{"NxCloseCooking", "ControllerManager::purgeControllers",
                                                 "NxPhysicsSDK::releaseScene", "NxPhysicsSDK::release"}));
    EXPECT_EQ(PHY_g_pstScene, nullptr);
    EXPECT_EQ(PHY_g_pstCommandQueue, nullptr);
    EXPECT_EQ(PHY_g_poPhysicsSDK, nullptr);
    EXPECT_EQ(PHY_g_poAllocator, nullptr);
}

TEST_F(PhysicsStep, AFrozenFrameStopsRecordingWithoutAStep) {
    PHY_fn_vSimulateTask();
    OBJ_cl_GameObject probe{};
    PHY_st_DynamicsObject dynamics{};
    dynamics.m_ucKind = 1;
    dynamics.m_fTime = 2.0f;
    probe.m_ulIdentity = 0x80;
    probe.m_pstDynamics = &dynamics;
    OBJ_cl_GameObject* argument = &probe;
    // The pushed bytes are the pointer and not the object, so probe and dynamics have to live
    // until the recording ends. The time of 2 turning to 0 is the sign that the command ran.
    PHY_fn_vPushCommand(PHY_g_pstCommandQueue, PHY_k_CommandObjectDeactivated, &argument, sizeof(argument));
    physx_testing::ClearCallLog();
    // Runs the recorded commands and turns recording off with no fetch, so a frame without a step
    // does not hold them back.
    PHY_fn_vEndRecording();
    EXPECT_EQ(PHY_g_pstCommandQueue->m_ucRecord, 0);
    EXPECT_EQ(dynamics.m_fTime, 0.0f);
    EXPECT_TRUE(Calls("fetchResults").empty());
}

TEST(PhysicsPool, TakeAndReturnKeepBothListsAndRefuseStrangers) {
    kit::DbgCapture capture;
    PHY_st_Pool* pool = PHY_fn_pstNewPool(3, sizeof(PHY_st_ActorRecord));
    EXPECT_EQ(pool->m_uwFreeCount, 3);
    void* a = PHY_fn_pvTakePoolEntry(pool);
    void* b = PHY_fn_pvTakePoolEntry(pool);
    void* c = PHY_fn_pvTakePoolEntry(pool);
    EXPECT_EQ(PHY_fn_pvTakePoolEntry(pool), nullptr);
    // Entries are aligned for a shape instance although this pool holds actor records.
    for (void* p : {a, b, c}) EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(PHY_st_ShapeInstance), 0u);
    EXPECT_EQ(PHY_fn_uwPoolIndex(pool, a), 0);
    EXPECT_EQ(PHY_fn_uwPoolIndex(pool, c), 2);
    // The entry taken last heads the used list.
    EXPECT_EQ(pool->m_uwUsedHead, 2);
    // Entry 1 lies between the others in the used list, so its return must unlink it from the
    // middle: the used head stays 2 and the free head becomes 1.
    PHY_fn_vReturnPoolEntry(pool, b);
    EXPECT_EQ(pool->m_uwFreeHead, 1);
    EXPECT_EQ(pool->m_uwUsedHead, 2);
    PHY_fn_vReturnPoolEntry(pool, b);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "given back twice"));
    int stranger = 0;
    PHY_fn_vReturnPoolEntry(pool, &stranger);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "a pool it is not from"));
    // Three returns were tried and one counted. A second return that went through would put the
    // entry on the free list twice and hand it to two owners.
    EXPECT_EQ(pool->m_uwFreeCount, 1);
    EXPECT_EQ(PHY_fn_pvTakePoolEntry(pool), b);
    MEM_fn_vFree(pool);
}

}  // namespace
