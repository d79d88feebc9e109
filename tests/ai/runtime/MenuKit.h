#pragma once
// The menu tests' machine: a fresh menu context as the global one, a timer
// whose raw frame delta the test sets, and an AI engine whose one model's
// procedures each call a recording native, so that a fired watch runs
// through the runtime's own fire test, procedure run and procedure change.
// Every test object carries an instance of that model on two tracks.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ai/runtime/detail/AI_Engine.h"
#include "ai/runtime/detail/AI_Instance.h"
#include "ai/runtime/AI_MenuContext.h"
#include "ai/runtime/detail/AI_Model.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "tests/ai/runtime/LoaderKit.h"
#include "tools/ai_writers/AI_Writers.h"

namespace menukit {

// One run of a fired procedure as the runtime ran it.
struct Run {
    OBJ_cl_GameObject* m_pOwner;
    uint8_t m_ucTrack;
    uint8_t m_ucProcedure;
    int32_t m_lEntryId;
    uint8_t m_ucInterrupted;
};

struct Recorder {
    std::vector<Run> m_astRuns;
    // Called inside each run, as the fired procedure's body.
    std::function<void()> m_fnBody;
    bool m_bWorldHeld = false;
    uint8_t m_ucDeletionPending = 0;
    // The model every test object's instance runs (null outside a test).
    AI_st_Model* m_pstModel = nullptr;
};

inline Recorder& Rec() {
    static Recorder r;
    return r;
}

// The model's procedures: 0 to kProcedures - 1, each calling the recorder
// and stopping.
constexpr uint8_t kProcedures = 10;
constexpr uint16_t kRecordNative = 1, kStopNative = 2;

inline AI_Word RecordRun(const AI_Word*) {
    const AI_st_Engine* e = AI_g_pstEngine;
    Rec().m_astRuns.push_back({e->m_pstOwnerObject, e->m_ucTrackIndex, e->m_ucProcedureIndex, AI_fn_lMenuEntryId(),
                               AI_fn_ucMenuInterruptedProcedure()});
    if (Rec().m_fnBody) Rec().m_fnBody();
    return 0;
}
inline AI_Word StopRun(const AI_Word*) {
    AI_g_pstEngine->m_ucStop = 1;
    return 0;
}
inline const AI_st_NativePair kNatives[] = {{kRecordNative, &RecordRun}, {kStopNative, &StopRun}};

inline aiwrite::Model RecordingModel() {
    AiNodeWriter w;
    w.NativeN(kRecordNative, 0, 0x30, false);
    w.NativeN(kStopNative, 0, 0x30, false);
    aiwrite::Model m;
    m.instanceSize = 8;   // a first model's variable block (sequence events send it)
    m.procedures.assign(kProcedures, aiwrite::procedure(2, 0, w.Words()));
    return m;
}

inline bool WorldHeld() { return Rec().m_bWorldHeld; }
inline uint8_t* DeletionPending() { return &Rec().m_ucDeletionPending; }

// An instance of the recording model on two tracks, both running it.
inline AI_st_Instance* NewInstance() {
    AI_st_Model* m = Rec().m_pstModel;
    if (!m) return nullptr;
    AI_st_Instance* a = AI_fn_pNewInstance(2);
    EXPECT_EQ(AI_fn_ucAddModel(a, m, true), 0);
    a->m_uwUsedTracks = 3;
    a->m_pstTracks[0].m_ucModel = a->m_pstTracks[1].m_ucModel = 0;
    AI_fn_vResetTracks(a);
    return a;
}

// A game object as the conditions read it: a position block, the table
// flags, an extension when a test gives it one, and an AI instance of the
// recording model on two tracks (track 1 is where the tests' watches run).
struct Object {
    OBJ_cl_GameObject o{};
    MATH_st_Vector position{};
    OBJ_st_Extended extended{};
    Object() {
        o.m_ulIdentity = OBJ_k_Id_Position | OBJ_k_Id_AIInstance;
        o.m_pvTransform = &position;
        o.m_ucRuntimeFlags = OBJ_k_Rt_Active;
        o.m_pstAIInstance = NewInstance();
    }
    ~Object() {
        if (o.m_pstAIInstance) AI_fn_vDeleteInstance(o.m_pstAIInstance);
    }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    void Extend() {
        o.m_ulIdentity |= OBJ_k_Id_Extended;
        o.m_pstExtended = &extended;
    }
    AI_st_TrackSlot& Track(uint8_t t) { return o.m_pstAIInstance->m_pstTracks[t]; }
};

class MenuTest : public loaderkit::AIEngineTest {
protected:
    void SetUp() override {
        AIEngineTest::SetUp();
        StartEngine(kNatives, 2);
        m_savedServices = AI_g_stMenuServices;
        m_savedContext = AI_g_pstMenuContext;
        m_savedTimer = TIM_g_pstTimer;
        Rec() = Recorder{};
        Rec().m_pstModel = loaderkit::ReadModel(RecordingModel());
        // The test's reference: the model outlives the objects of the test.
        if (Rec().m_pstModel) ++Rec().m_pstModel->m_uwReferenceCount;
        AI_g_stMenuServices = AI_k_stDefaultMenuServices;
        AI_g_stMenuServices.m_pfnIsWorldHeld = &WorldHeld;
        AI_g_stMenuServices.m_pfnObjectDeletionPending = &DeletionPending;
        AI_g_pstMenuContext = AI_fn_pNewMenuContext();
        m_timer = {};
        m_timer.m_fRawFrameDelta = 0.1f;
        TIM_g_pstTimer = &m_timer;
    }
    void TearDown() override {
        AI_fn_vFreeMenuContext(AI_g_pstMenuContext);
        AI_g_pstMenuContext = m_savedContext;
        AI_g_stMenuServices = m_savedServices;
        TIM_g_pstTimer = m_savedTimer;
        AI_fn_vReleaseModel(Rec().m_pstModel);
        Rec() = Recorder{};
        AIEngineTest::TearDown();
    }

    AI_st_MenuContext* Ctx() { return AI_g_pstMenuContext; }
    void Frame(float rawDelta) {
        m_timer.m_fRawFrameDelta = rawDelta;
        AI_fn_vUpdateMenuContext();
    }
    void Frame() { AI_fn_vUpdateMenuContext(); }
    // An entry of a condition on the owner, on track 1 running procedure 2.
    int32_t Add(Object& owner, uint32_t condition, int16_t fires = 0, float lifetime = 0.0f, uint8_t flags = 0) {
        return AI_fn_lAddMenuEntry(&owner.o, 1, 2, condition, lifetime, fires, flags);
    }
    uint32_t Runs() const { return static_cast<uint32_t>(Rec().m_astRuns.size()); }

    AI_st_MenuServices m_savedServices{};
    AI_st_MenuContext* m_savedContext = nullptr;
    TIM_st_Timer* m_savedTimer = nullptr;
    TIM_st_Timer m_timer{};
};

// Conditions: 1 with float 0 holds at every evaluation; 12 never does.
constexpr uint32_t kAlways = 1;
constexpr uint32_t kNever = 12;

}  // namespace menukit
