// The whole path of interpreted AI as the program takes it: the runtime
// started as the engine starts it (native library, then the runtime's
// records and loaders), a bigfile whose world holds an object with an AI
// instance of an AI model, and the engine's frame tasks moving the object
// frame after frame; the stop then frees what the start made.
#include <gtest/gtest.h>

#include <cstring>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "ai/runtime/AI_Runtime.h"
#include "ai/runtime/AI_RuntimeObjects.h"
#include "engine/program/frame/ENG_Loop.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/math/MATH.h"
#include "engine/game/objects/OBJ.h"
#include "engine/game/world/WOR_Documents.h"
#include "engine/game/world/WOR.h"
#include "tests/kit/AIKit.h"
#include "tests/kit/ManagerKit.h"
#include "tests/kit/NativeKit.h"
#include "tests/kit/ServiceKit.h"
#include "tools/ai_writers/AI_Writers.h"
#include "tools/object_writers/ObjectWriter.h"
#include "tests/ai/NativeListKit.h"

namespace {

using namespace managerkit;

constexpr uint32_t kList = 0x1A0;
constexpr uint32_t kObject = 0x1A1;
constexpr uint32_t kStill = 0x1A2;
constexpr uint32_t kModel = 0x7B0001;

class AiStartTest : public ManagerWithObjects {
protected:
    // The program's entries: the object table's live test, the current
    // world's reference object and the walk of its tables.
    servicekit::Scoped<AI_st_ObjectServices> m_objectServices{AI_g_stObjectServices, AI_k_stDefaultObjectServices, {.m_pfnIsLiveObject = &OBJ_fn_bIsLiveObject,
                                .m_pfnWorldObject = &WOR_fn_poGetWorldObject,
                                .m_pfnForEachObjectInTable = &WOR_fn_vForEachObjectInTable}};

    void SetUp() override {
        ManagerWithObjects::SetUp();
        AI_g_ulFrameCounter = 0;
        // The engine's start: the library's natives, then the runtime.
        AI_g_stNativeServices.m_pfnNativeList = &AI_fn_pNativeLibrary;
        AI_fn_vInit();
    }
    void TearDown() override {
        // The engine's stop: the current world first, then the runtime.
        if (WOR_g_pstCurrentWorld) WOR_fn_vReleaseWorldAtOnce(WOR_g_pstCurrentWorld, 1);
        WOR_g_pstCurrentWorld = nullptr;
        AI_fn_vClose();
        EXPECT_EQ(AI_g_pstEngine, nullptr);
        EXPECT_EQ(AI_g_pstTempStringPool, nullptr);
        nativelist::Set(nullptr, 0);
        // The models are the loader's: what the objects did not release.
        aikit::ReleaseLeftModels();
        ManagerWithObjects::TearDown();
    }

    // The world kMainA with two objects: one running the sample behaviour,
    // one without an AI instance.
    std::vector<bigbuild::Entry> World(const aiwrite::SampleBehaviour& behaviour) {
        worldwriters::World record;
        record.objectListKey = kList;
        m_worlds[kMainA] = record;
        objwrite::GameObject moving;
        moving.identity = OBJ_k_Id_Position | OBJ_k_Id_AIInstance;
        moving.position = {1.0f, 2.0f, 3.0f};
        moving.ai = aiwrite::writeInstance(aiwrite::sampleInstance(kModel));
        objwrite::GameObject still;
        still.identity = OBJ_k_Id_Position;
        still.position = {-1.0f, 0.0f, 0.0f};
        return {aiwrite::modelEntry(kModel, aiwrite::sampleModel(behaviour)), objwrite::entry(kObject, moving),
                objwrite::entry(kStill, still), worldwriters::objectListEntry(kList, {{kObject}, {kStill}})};
    }

    // The world loaded as the current world, then started as the first
    // world of the program is.
    void StartWorld(const aiwrite::SampleBehaviour& behaviour) {
        Start(World(behaviour));
        WOR_fn_vStartWorld();
    }

    static OBJ_cl_GameObject* Object(uint32_t key) { return reinterpret_cast<OBJ_cl_GameObject*>(Loaded(key)); }

    // The frame tasks of the world's tables and of the AI, in the order of
    // their prerequisites.
    static void Frame() {
        for (const char* name : {"ComputeActivation", "UpdateGameObjectTable", "Update AI object table", "AI"}) {
            THR_tdpfn_lTaskBody body = nullptr;
            for (ENG_st_Task* t = ENG_fn_pstGetTaskTable(); t->m_szName; ++t)
                if (std::strcmp(t->m_szName, name) == 0) body = t->m_pfnBody;
            ASSERT_NE(body, nullptr) << name;
            body(0);
        }
    }
};

TEST_F(AiStartTest, TheFrameTasksRunTheInterpretedModelOfALoadedObject) {
    aiwrite::SampleBehaviour behaviour;
    behaviour.frames = 1000;   // no world switch within the test
    behaviour.step[0] = 0.5f;
    behaviour.step[2] = -0.25f;
    StartWorld(behaviour);

    OBJ_cl_GameObject* o = Object(kObject);
    OBJ_cl_GameObject* still = Object(kStill);
    ASSERT_NE(o, nullptr);
    ASSERT_NE(still, nullptr);
    ASSERT_TRUE(o->m_ulIdentity & OBJ_k_Id_AIInstance) << "the record's AI instance was read";
    ASSERT_NE(o->m_pstAIInstance, nullptr);
    ASSERT_NE(o->m_pstAIInstance->m_apstModels[0], nullptr) << "the instance's model came from the bigfile";

    // The first frame runs the activation procedures of the newly active
    // object (the model has none); its tracks run from the next frame on.
    for (uint32_t frame = 1; frame <= 6; ++frame) {
        Frame();
        ASSERT_FALSE(AI_g_pstEngine->m_ucFault) << frame;
        const MATH_st_Vector* p = OBJ_fn_pGetPosition(o);
        const float steps = float(frame - 1);
        EXPECT_FLOAT_EQ(p->x, 1.0f + 0.5f * steps) << frame;
        EXPECT_FLOAT_EQ(p->y, 2.0f) << frame;
        EXPECT_FLOAT_EQ(p->z, 3.0f - 0.25f * steps) << frame;
    }
    EXPECT_EQ(AI_g_ulFrameCounter, 6u);
    EXPECT_FLOAT_EQ(OBJ_fn_pGetPosition(still)->x, -1.0f) << "an object without AI stays";
}

// The steering walker through the math natives: seeded on its first run, it
// waits out its random pause, then heads for its goal along a turned
// direction, each step the smaller of its distance and its speed, and stays
// on the goal once there.
TEST_F(AiStartTest, TheSteeringWalkerWaitsItsPauseThenReachesItsGoal) {
    aiwrite::SampleBehaviour behaviour;
    behaviour.frames = 1000;
    behaviour.steer = true;
    behaviour.goal[0] = 1.0f;
    behaviour.goal[1] = 6.0f;
    behaviour.goal[2] = 3.0f;
    behaviour.speed = 0.5f;
    behaviour.turn = 0.15f;
    behaviour.seed = 42;   // the first draw, 61335, gives a pause of 1 + 61335 % 3 = 1 frame
    behaviour.pauseMost = 3;
    const uint32_t savedRandom = MATH_k_Random17.load();
    StartWorld(behaviour);
    OBJ_cl_GameObject* o = Object(kObject);
    ASSERT_NE(o, nullptr);
    const MATH_st_Vector goal{1.0f, 6.0f, 3.0f};
    // Frame 1 activates, frame 2 is the pause.
    for (int frame = 1; frame <= 2; ++frame) Frame();
    EXPECT_FLOAT_EQ(OBJ_fn_pGetPosition(o)->y, 2.0f) << "still during its pause";
    float distance = MATH_fn_fDistance(OBJ_fn_pGetPosition(o), &goal);
    for (int frame = 3; frame <= 30; ++frame) {
        Frame();
        ASSERT_FALSE(AI_g_pstEngine->m_ucFault) << frame;
        const float now = MATH_fn_fDistance(OBJ_fn_pGetPosition(o), &goal);
        EXPECT_LE(now, distance) << frame;
        // A step s off the goal's direction by the turn leaves sqrt(d^2 + s^2 - 2 d s cos(turn)).
        const float step = std::min(distance, 0.5f);
        EXPECT_NEAR(now, std::sqrt(distance * distance + step * step - 2.0f * distance * step * std::cos(0.15f)), 1e-4f)
            << frame;
        distance = now;
    }
    EXPECT_LT(distance, 1e-3f);
    EXPECT_FLOAT_EQ(OBJ_fn_pGetPosition(o)->z, 3.0f) << "the turn is about z";
    MATH_k_Random17.store(savedRandom);
}

// The walker that times its pause: the timer runs from its first frame, the
// pause's length so far (timer plus frame time) is kept while it waits, and
// the timer stops once it moves; it notes the first input port (none here)
// and its world's first viewport width (no viewport: 0).
TEST_F(AiStartTest, TheSteeringWalkerTimesItsPauseWithATimer) {
    TIM_fn_vInitModule();
    aiwrite::SampleBehaviour behaviour;
    behaviour.frames = 1000;
    behaviour.steer = true;
    behaviour.goal[1] = 6.0f;
    behaviour.seed = 42;   // a pause of one frame
    behaviour.pauseMost = 3;
    behaviour.timePause = true;
    const uint32_t savedRandom = MATH_k_Random17.load();
    StartWorld(behaviour);
    OBJ_cl_GameObject* o = Object(kObject);
    ASSERT_NE(o, nullptr);
    const uint8_t* words = o->m_pstAIInstance->m_apucBlocks[0];
    const uint32_t at = 4 + aiwrite::kSampleSteerBytes;
    TIM_st_Timer* timer = TIM_g_pstTimer;
    timer->m_fRawFrameDelta = timer->m_fFrameDelta = 0.05f;
    timer->m_afCategoryTime[aiwrite::kSamplePauseTimer] = 9.0f;
    for (int frame = 1; frame <= 4; ++frame) {
        TIM_fn_vUpdateTimers();
        Frame();
        ASSERT_FALSE(AI_g_pstEngine->m_ucFault) << frame;
    }
    float paused = 0.0f;
    std::memcpy(&paused, words + at, sizeof paused);
    EXPECT_FLOAT_EQ(paused, 0.05f) << "set to 0 on its first frame, one frame of pause";
    uint32_t port = 0, width = 1;
    std::memcpy(&port, words + at + 4, sizeof port);
    std::memcpy(&width, words + at + 8, sizeof width);
    EXPECT_EQ(port, 99u) << "no input manager";
    EXPECT_EQ(width, 0u);
    EXPECT_TRUE(timer->m_ulCategoryPauseMask & (1u << aiwrite::kSamplePauseTimer)) << "stopped once it moves";
    EXPECT_FLOAT_EQ(timer->m_afCategoryTime[aiwrite::kSamplePauseTimer], 0.05f);
    TIM_fn_vCloseModule();
    MATH_k_Random17.store(savedRandom);
}

// The sample walker's trail: the positions it passes until its text's end
// frame in an AI array, sorted and counted then, the array released; its
// arrival and the language in game-state variables.
TEST_F(AiStartTest, TheWalkerKeepsItsTrailAndCountsItsArrivalInGameState) {
    aiwrite::SampleBehaviour behaviour;
    behaviour.frames = 1000;
    behaviour.text = "world 0x%08X";
    behaviour.textNumber = 0x100;
    behaviour.textEndFrame = 5;
    behaviour.trail = true;
    StartWorld(behaviour);
    // The first frame activates; the model's frame counter reaches the end
    // frame on the sixth.
    for (int frame = 1; frame <= 8; ++frame) {
        Frame();
        ASSERT_FALSE(AI_g_pstEngine->m_ucFault) << frame;
    }
    EXPECT_EQ(AI_fn_ulReadGameStateWord(aiwrite::kSampleVisitsId), 1u);
    EXPECT_EQ(AI_fn_ulReadGameStateWord(aiwrite::kSampleTrailCountId), 4u) << "frames 1 to 4 passed";
    EXPECT_EQ(AI_fn_ulReadGameStateWord(aiwrite::kSampleLanguageId), nativekit::Call(0x55A));
    for (int32_t slot = 0; slot < AI_g_pstHandleTable->m_lUsedCount; ++slot)
        EXPECT_EQ(AI_g_pstHandleTable->m_aulSlots[slot] & 1u, 1u) << "slot " << slot << " still holds an array";
    // The text object asked to go on the end frame goes with the world's
    // deletion pass.
    for (ENG_st_Task* t = ENG_fn_pstGetTaskTable(); t->m_szName; ++t)
        if (std::strcmp(t->m_szName, "DeleteGameObject") == 0) t->m_pfnBody(0);
}

TEST_F(AiStartTest, AWorldRestartOfTheRuntimeKeepsTheObjectsRunning) {
    aiwrite::SampleBehaviour behaviour;
    behaviour.frames = 1000;
    behaviour.step[0] = 1.0f;
    StartWorld(behaviour);
    OBJ_cl_GameObject* o = Object(kObject);
    ASSERT_NE(o, nullptr);
    Frame();
    Frame();
    EXPECT_FLOAT_EQ(OBJ_fn_pGetPosition(o)->x, 2.0f);
    // The runtime's part of a restart leaves the instances to the objects.
    AI_fn_vReinit(0);
    Frame();
    EXPECT_FLOAT_EQ(OBJ_fn_pGetPosition(o)->x, 3.0f);
}

}  // namespace
