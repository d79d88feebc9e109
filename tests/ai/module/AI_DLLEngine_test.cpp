// The engine's callback object: switching and saving the object and model
// that natives act on, model data and track waits by model, loaded records,
// pops that never pass the value stack's base, frame-rate-independent tests,
// and changes of procedure with and without a leave section.
#include "tests/ai/module/ModuleKit.h"

#include "ai/runtime/AI_Runtime.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "tests/kit/Kit.h"

using modulekit::AIModuleTest;

namespace {

constexpr uint32_t kFirst = 0xD100, kSecond = 0xD101, kNotLoaded = 0xD102;

class AIDLLEngineTest : public AIModuleTest {
protected:
    void SetUp() override {
        AIModuleTest::SetUp();
        ASSERT_TRUE(OpenModels({aiwrite::modelEntry(kFirst, modulekit::ThreeProcedures(2)),
                                aiwrite::modelEntry(kSecond, modulekit::ThreeProcedures()),
                                aiwrite::modelEntry(kNotLoaded, modulekit::ThreeProcedures())}));
        first = LoadModel(kFirst);
        second = LoadModel(kSecond);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        e = AI_g_pstEngine;
    }
    // An object whose tracks 0 and 1 run the first model, track 2 the second.
    OBJ_cl_GameObject* TwoModels() {
        OBJ_cl_GameObject* o = NewObject(first, {0, 1, 0});
        AI_st_Instance* a = o->m_pstAIInstance;
        EXPECT_EQ(AI_fn_ucAddModel(a, second, true), 1);
        a->m_pstTracks[2].m_ucModel = static_cast<uint8_t>((a->m_pstTracks[2].m_ucModel & 0xF0) | 1);
        return o;
    }
    AI_cl_DLLEngineInterface& engine = AI_g_oDLLEngine;
    AI_st_Model* first = nullptr;
    AI_st_Model* second = nullptr;
    AI_st_Engine* e = nullptr;
};

TEST_F(AIDLLEngineTest, SwapCurrentObjectTakesTheInstanceOnlyFromAnObjectFlaggedForIt) {
    OBJ_cl_GameObject* o = NewObject(first, {0});
    OBJ_cl_GameObject* previous = NewObject(first, {0});
    e->m_pstCurrentObject = previous;
    EXPECT_EQ(engine.SwapCurrentObject(o), previous);
    EXPECT_EQ(e->m_pstCurrentInstance, o->m_pstAIInstance);
    o->m_ulIdentity &= ~OBJ_k_Id_AIInstance;
    engine.SetCurrentObject(o);
    EXPECT_EQ(e->m_pstCurrentObject, o);
    EXPECT_EQ(e->m_pstCurrentInstance, nullptr) << "no identity flag 0x1000";
    EXPECT_EQ(engine.SwapCurrentObject(nullptr), o);
    EXPECT_EQ(e->m_pstCurrentObject, nullptr);
    EXPECT_EQ(e->m_pstCurrentInstance, nullptr);
}

TEST_F(AIDLLEngineTest, OwnerContextPushThenPopRestoresTheSavedOwnerValues) {
    OBJ_cl_GameObject* owner = TwoModels();
    OBJ_cl_GameObject* other = TwoModels();
    // The owner runs track 1 of the first model; the current object differs.
    AI_st_ContextSave save{};
    engine.PushOwnerContext(&save, owner, first);
    e->m_ucTrackIndex = 1;
    e->m_pstTrackSlot = &owner->m_pstAIInstance->m_pstTracks[1];
    e->m_pstCurrentObject = other;
    e->m_pstCurrentModel = second;

    engine.PushOwnerContext(&save, other, second);
    EXPECT_EQ(save.m_pstObject, owner);
    EXPECT_EQ(save.m_pstModel, first);
    EXPECT_EQ(save.m_ucTrackIndex, 1);
    EXPECT_EQ(save.m_ucModelSlot, 0);
    EXPECT_EQ(e->m_pstOwnerObject, other);
    EXPECT_EQ(e->m_pstCurrentObject, other);
    EXPECT_EQ(e->m_pstOwnerInstance, other->m_pstAIInstance);
    EXPECT_EQ(e->m_ucOwnerModelSlot, 1);
    EXPECT_EQ(e->m_ucCurrentModelSlot, 1);
    EXPECT_EQ(e->m_ucTrackIndex, 2) << "the first track running the second model";

    engine.PopOwnerContext(&save);
    // Owner and current both come back as the saved owner, not as the
    // current values before the push.
    EXPECT_EQ(e->m_pstOwnerObject, owner);
    EXPECT_EQ(e->m_pstCurrentObject, owner);
    EXPECT_EQ(e->m_pstOwnerInstance, owner->m_pstAIInstance);
    EXPECT_EQ(e->m_pstCurrentInstance, owner->m_pstAIInstance);
    EXPECT_EQ(e->m_pstOwnerModel, first);
    EXPECT_EQ(e->m_pstCurrentModel, first);
    EXPECT_EQ(e->m_ucTrackIndex, 1);
    EXPECT_EQ(e->m_pstTrackSlot, &owner->m_pstAIInstance->m_pstTracks[1]);

    // A model the instance does not have: slot 0xFF, the owner track stays.
    AI_st_Model* absent = LoadModel(kNotLoaded);
    engine.PushOwnerContext(&save, other, absent);
    EXPECT_EQ(e->m_ucOwnerModelSlot, AI_k_NoSlot);
    EXPECT_EQ(e->m_ucTrackIndex, 1);
    // The owner's own object and model: saved, nothing else changes.
    engine.PopOwnerContext(&save);
    engine.PushOwnerContext(&save, owner, first);
    EXPECT_EQ(e->m_ucTrackIndex, 1);

    engine.PushOwnerModel(&save, second);
    EXPECT_EQ(e->m_pstOwnerObject, owner) << "the objects stay";
    EXPECT_EQ(e->m_pstOwnerModel, second);
    EXPECT_EQ(e->m_pstCurrentModel, second);
    EXPECT_EQ(e->m_ucOwnerModelSlot, 0);
    EXPECT_EQ(e->m_ucCurrentModelSlot, 0);
}

TEST_F(AIDLLEngineTest, CurrentContextPushAndPopLeaveTheOwnerAlone) {
    OBJ_cl_GameObject* owner = TwoModels();
    OBJ_cl_GameObject* other = TwoModels();
    AI_st_ContextSave save{};
    engine.PushOwnerContext(&save, owner, first);
    engine.PushCurrentContext(&save, other, second);
    EXPECT_EQ(save.m_pstObject, owner);
    EXPECT_EQ(save.m_pstModel, first);
    EXPECT_EQ(save.m_ucTrackIndex, 0xFF);
    EXPECT_EQ(save.m_ucModelSlot, 0);
    EXPECT_EQ(e->m_pstCurrentObject, other);
    EXPECT_EQ(e->m_pstCurrentInstance, other->m_pstAIInstance);
    EXPECT_EQ(e->m_ucCurrentModelSlot, 1);
    EXPECT_EQ(e->m_pstOwnerObject, owner);
    EXPECT_EQ(e->m_pstOwnerModel, first);
    engine.PopCurrentContext(&save);
    EXPECT_EQ(e->m_pstCurrentObject, owner);
    EXPECT_EQ(e->m_pstCurrentInstance, owner->m_pstAIInstance);
    EXPECT_EQ(e->m_pstCurrentModel, first);
    EXPECT_EQ(e->m_ucCurrentModelSlot, 0);
}

TEST_F(AIDLLEngineTest, AnObjectWithoutAnInstanceActsOnNoInstance) {
    OBJ_cl_GameObject bare{};
    bare.m_ulIdentity = OBJ_k_Id_AIInstance;   // flagged, but nothing behind it
    AI_st_ContextSave save{};
    engine.PushOwnerContext(&save, &bare, first);
    EXPECT_EQ(e->m_pstOwnerInstance, nullptr);
    EXPECT_EQ(e->m_ucOwnerModelSlot, AI_k_NoSlot);
    engine.PopOwnerContext(&save);
    engine.PushCurrentContext(&save, &bare, first);
    EXPECT_EQ(e->m_pstCurrentInstance, nullptr);
    engine.PopCurrentContext(&save);
    const AI_st_ModelData data = engine.GetModelData(&bare, first);
    EXPECT_EQ(data.m_pucBlock, nullptr);
    EXPECT_EQ(data.m_pModel, nullptr);
    EXPECT_EQ(engine.SetTrackWait(&bare, first, 5), nullptr);
    EXPECT_EQ(engine.SetTrackWait(nullptr, first, 5), nullptr);
}

TEST_F(AIDLLEngineTest, ModelDataAndTrackWaitsGoByModel) {
    OBJ_cl_GameObject* o = TwoModels();
    AI_st_Instance* a = o->m_pstAIInstance;
    auto* const marker = reinterpret_cast<AI_cl_DLLModel*>(uintptr_t(0x5150));
    second->m_pDLLModel = marker;
    AI_st_ModelData data = engine.GetModelData(o, second);
    EXPECT_EQ(data.m_pucBlock, a->m_apucBlocks[1]);
    EXPECT_EQ(data.m_pModel, marker);
    data = engine.GetModelData(o, LoadModel(kNotLoaded));
    EXPECT_EQ(data.m_pucBlock, nullptr);
    EXPECT_EQ(data.m_pModel, nullptr);
    second->m_pDLLModel = nullptr;

    // The first track running the model waits; its cell comes back.
    AI_st_WaitCell* cell = engine.SetTrackWait(o, first, 5);
    EXPECT_EQ(a->m_pstTracks[0].m_wPendingWait, 5);
    EXPECT_EQ(a->m_pstTracks[1].m_wPendingWait, -1);
    EXPECT_EQ(cell, &a->m_astWaitCells[0]);
    // With the three cells held by other tracks there is none to give.
    AI_st_Instance* b = AI_fn_pGrowTracks(a);   // a fourth track, of the second model
    o->m_pstAIInstance = b;
    b->m_uwUsedTracks |= 0x8;
    b->m_pstTracks[3] = b->m_pstTracks[2];
    AI_fn_vSetTrackCell(&b->m_pstTracks[0], AI_k_NoCell);
    AI_fn_vSetTrackCell(&b->m_pstTracks[1], 0);
    AI_fn_vSetTrackCell(&b->m_pstTracks[2], 1);
    AI_fn_vSetTrackCell(&b->m_pstTracks[3], 2);
    EXPECT_EQ(engine.SetTrackWait(o, first, 1), nullptr);
    EXPECT_EQ(b->m_pstTracks[0].m_wPendingWait, 1) << "the wait is set; without a cell it ends at its check";
}

TEST_F(AIDLLEngineTest, LoadedDataByKey) {
    EXPECT_EQ(engine.GetLoadedData(kFirst), first);
    EXPECT_EQ(engine.GetLoadedData(kNotLoaded), nullptr) << "in the bigfile, not loaded";
    EXPECT_EQ(engine.GetLoadedData(0xEEEE), nullptr) << "not in the bigfile";
    EXPECT_EQ(engine.GetLoadedData(0xFFFFFFFF), nullptr);
}

TEST_F(AIDLLEngineTest, PopsNeverPassTheValueStacksBase) {
    AI_Word* base = e->m_pulStackBase;
    base[0] = 10;
    base[1] = 11;
    base[2] = 12;
    e->m_pulStackTop = base + 3;
    EXPECT_EQ(engine.PopBytes(5), base + 1) << "5 bytes are two words";
    EXPECT_EQ(engine.PopWord(), 10u);
    EXPECT_EQ(e->m_pulStackTop, base);
    kit::DbgCapture capture;
    EXPECT_EQ(engine.PopWord(), 0u);
    EXPECT_EQ(e->m_pulStackTop, base);
    EXPECT_TRUE(e->m_ucFault) << "the run's fault";
    EXPECT_TRUE(capture.contains(DBG_k_Error, "value stack"));
    e->m_ucFault = 0;
    e->m_pulStackTop = base + 1;
    EXPECT_EQ(engine.PopBytes(8), nullptr);
    EXPECT_EQ(e->m_pulStackTop, base + 1) << "a refused pop moves nothing";
    EXPECT_TRUE(e->m_ucFault);
    EXPECT_EQ(engine.PopBytes(0), base + 1);
}

TEST_F(AIDLLEngineTest, EveryNFramesAndPeriodicSpreadByThePhase) {
    OBJ_cl_GameObject* o = NewObject(first, {0});
    AI_st_Instance* a = o->m_pstAIInstance;
    e->m_pstCurrentInstance = a;
    struct Case {
        uint8_t n;
        uint8_t phase;
        std::vector<uint32_t> trueFrames;   // among frames 0 to 129
    };
    const Case cases[] = {
        {0, 0, {0, 64, 128}}, {64, 0, {0, 64, 128}}, {128, 0, {0, 64, 128}}, {0, 60, {4, 68}},
        {1, 0, {}},            {3, 1, {}},
    };
    for (const Case& c : cases) {
        a->m_ucPhase = c.phase;
        std::vector<uint32_t> seen;
        uint32_t count = 0;
        for (uint32_t f = 0; f < 130; ++f) {
            AI_g_ulFrameCounter = f;
            if (engine.bEveryNFrames(c.n)) {
                seen.push_back(f);
                ++count;
            }
        }
        if (c.n == 1) EXPECT_EQ(count, 130u) << "n = 1 is always true";
        else if (c.n == 3) EXPECT_EQ(seen.front(), 2u) << "(2 + 1) % 3";
        else EXPECT_EQ(seen, c.trueFrames) << int(c.n) << " phase " << int(c.phase);
    }

    TIM_st_Timer timer{};
    TIM_st_Timer* saved = TIM_g_pstTimer;
    TIM_g_pstTimer = &timer;
    timer.m_fRawFrameDelta = 0.1f;
    for (double t : {0.0, 0.55, 1.3}) {
        timer.m_dGameTime = t;
        a->m_ucPhase = 0;
        EXPECT_TRUE(engine.bPeriodic(0.0f)) << "rate 0, phase 0";
        a->m_ucPhase = 1;
        EXPECT_FALSE(engine.bPeriodic(0.0f)) << "rate 0, phase 1";
    }
    // Twice a second, in 0.1 s frames: the frames in which x passes a whole
    // number (times off the frame boundaries, so that none is a tie).
    a->m_ucPhase = 0;
    std::vector<int> fired;
    for (int f = 0; f < 10; ++f) {
        timer.m_dGameTime = 0.03 + 0.1 * f;
        if (engine.bPeriodic(2.0f)) fired.push_back(f);
    }
    EXPECT_EQ(fired, (std::vector<int>{0, 5}));
    // Half a period of phase moves the firing frames by half a period.
    a->m_ucPhase = 128;
    fired.clear();
    for (int f = 0; f < 10; ++f) {
        timer.m_dGameTime = 0.03 + 0.1 * f;
        if (engine.bPeriodic(2.0f)) fired.push_back(f);
    }
    EXPECT_EQ(fired, (std::vector<int>{3, 8}));
    TIM_g_pstTimer = saved;
}

TEST_F(AIDLLEngineTest, FirstCallAndChangeProcedureOnTheOwnerTrack) {
    OBJ_cl_GameObject* o = TwoModels();
    AI_st_Instance* a = o->m_pstAIInstance;
    AI_st_TrackSlot* t = &a->m_pstTracks[2];   // runs the second model: no leave sections
    AI_st_ContextSave save{};
    engine.PushOwnerContext(&save, o, second);
    ASSERT_EQ(e->m_ucTrackIndex, 2);
    ASSERT_TRUE(t->m_ucWait & 0x80) << "a reset track's first call is due";
    EXPECT_TRUE(engine.bFirstCall());
    EXPECT_FALSE(engine.bFirstCall());

    // No pending wait, no leave section: only the first call and the index.
    t->m_ucModel = static_cast<uint8_t>(0x30 | 1);
    AI_fn_vSetTrackCell(t, 1);
    engine.ChangeProcedure(2);
    EXPECT_EQ(t->m_ucProcedure, 2);
    EXPECT_TRUE(t->m_ucWait & 0x80);
    EXPECT_EQ(t->m_ucModel, 0x31) << "the module's state stays";
    EXPECT_EQ(AI_fn_ucTrackCell(t), 1) << "the cell stays";
    EXPECT_TRUE(modulekit::Logged().empty());

    // A pending wait is dropped with the state and the cell.
    t->m_wPendingWait = 5;
    engine.ChangeProcedure(1);
    EXPECT_EQ(t->m_wPendingWait, -1);
    EXPECT_EQ(t->m_ucModel >> 4, 0xF);
    EXPECT_EQ(AI_fn_ucTrackCell(t), AI_k_NoCell);
    EXPECT_EQ(t->m_ucProcedure, 1);

    // The first model's procedures have a leave section: the one left runs
    // it (interpreted here: it logs its procedure's index) before the change.
    engine.PushOwnerContext(&save, o, first);
    ASSERT_EQ(e->m_ucTrackIndex, 0);
    a->m_pstTracks[0].m_ucProcedure = 1;
    engine.ChangeProcedure(0);
    EXPECT_EQ(modulekit::Logged(), (std::vector<uint32_t>{1}));
    EXPECT_EQ(a->m_pstTracks[0].m_ucProcedure, 0);
    EXPECT_TRUE(a->m_pstTracks[0].m_ucWait & 0x80);
    EXPECT_EQ(a->m_pstTracks[0].m_wPendingWait, -1);
}

}  // namespace
