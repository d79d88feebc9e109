// Track execution: runs of a track across frames with a wait, the periods,
// the frame step's object tests, activation and first-frame procedures of a
// model chain, and borrowed slots.
#include "tests/ai/runtime/LoaderKit.h"

#include <cstring>
#include <memory>

#include "ai/runtime/detail/AI_Engine.h"
#include "ai/runtime/detail/AI_StringPool.h"
#include "ai/runtime/detail/AI_Track.h"
#include "engine/game/objects/OBJ.h"
#include "tests/kit/Kit.h"
#include "tools/ai_writers/AI_Writers.h"
#include "tests/ai/NativeListKit.h"


namespace {

constexpr uint16_t kLog = 1, kStop = 2, kWait = 3;
std::vector<uint32_t> g_log;
std::vector<AI_Word> g_frameWord;   // first local word seen by each log call
bool g_waitOver = false;
int g_waitChecks = 0;

AI_Word Log(const AI_Word* args) {
    AI_st_Engine* e = AI_g_pstEngine;
    g_log.push_back(static_cast<uint32_t>(args[0]));
    g_frameWord.push_back(e->m_pulFrameBase[0]);
    e->m_pulFrameBase[0] = 0x77;   // a local the next run must not see
    return 0;
}
AI_Word Stop(const AI_Word*) {
    AI_g_pstEngine->m_ucStop = 1;
    return 0;
}
// Stands for the wait node: records the primitive and the resume point,
// closes the frame and stops the run.
AI_Word Wait(const AI_Word* args) {
    AI_st_Engine* e = AI_g_pstEngine;
    e->m_pstTrackSlot->m_wPendingWait = 1;
    e->m_pstTrackSlot->m_uwResumeOffset = static_cast<uint16_t>(args[0]);
    AI_fn_pGetWaitCell(e->m_pstOwnerInstance, e->m_ucTrackIndex);
    e->m_pulStackTop = e->m_pulFrameBase;
    e->m_ucStop = 1;
    return 0;
}
bool Primitive(uint8_t initialise, AI_st_WaitCell* cell) {
    EXPECT_EQ(initialise, 0);
    EXPECT_NE(cell, nullptr);
    ++g_waitChecks;
    return g_waitOver;
}

const AI_st_NativePair kNatives[] = {{kLog, &Log}, {kStop, &Stop}, {kWait, &Wait}};

void Call(AiNodeWriter& w, uint16_t id, uint16_t arg) {
    w.NativeN(id, 1, 0x30, false);
    w.U16(arg);
}

aiwrite::Procedure Program(const std::vector<std::pair<uint16_t, uint16_t>>& calls) {
    AiNodeWriter w;
    for (const auto& c : calls) Call(w, c.first, c.second);
    return aiwrite::procedure(2, 0, w.Words());
}

class TrackTest : public loaderkit::AIEngineTest {
protected:
    void SetUp() override {
        AIEngineTest::SetUp();
        StartEngine(kNatives, 3);
        e->m_apfnWaits[1] = &Primitive;
        g_log.clear();
        g_frameWord.clear();
        g_waitOver = false;
        g_waitChecks = 0;
        AI_g_ulFrameCounter = 0;
        object = std::make_unique<OBJ_cl_GameObject>();
        std::memset(static_cast<void*>(object.get()), 0, sizeof(OBJ_cl_GameObject));
        object->m_ulIdentity = OBJ_k_Id_AIInstance;
    }
    void TearDown() override {
        if (object->m_pstAIInstance) AI_fn_vDeleteInstance(object->m_pstAIInstance);
        AIEngineTest::TearDown();
    }
    AI_st_Model* Model(const aiwrite::Model& m) { return loaderkit::ReadModel(m); }
    // An instance of one track running procedure 0 of the model.
    AI_st_Instance* Give(AI_st_Model* m, uint8_t tracks = 1) {
        AI_st_Instance* a = AI_fn_pNewInstance(tracks);
        EXPECT_EQ(AI_fn_ucAddModel(a, m, true), 0);
        a->m_uwUsedTracks = a->m_uwRunningTracks = static_cast<uint16_t>((1u << tracks) - 1);
        for (uint8_t t = 0; t < tracks; ++t) a->m_pstTracks[t].m_ucModel = 0;
        AI_fn_vResetTracks(a);
        object->m_pstAIInstance = a;
        return a;
    }
    void Frame(uint8_t ucPause = 0) {
        OBJ_cl_GameObject* objects[] = {object.get()};
        AI_st_WorldTables w{nullptr, 0, objects, 1, ucPause, &worldFrames};
        AI_fn_vRunFrame(&w);
    }
    std::unique_ptr<OBJ_cl_GameObject> object;
    uint32_t worldFrames = 0;
};

TEST_F(TrackTest, WaitHoldsTheTrackThenResumesAtTheNextNodeWithAFreshFrame) {
    // Words from 2: log 1, wait (resume at word 6), log 2, stop.
    aiwrite::Model m;
    m.procedures = {Program({{kLog, 1}, {kWait, 6}, {kLog, 2}, {kStop, 0}})};
    AI_st_Instance* a = Give(Model(m));
    Frame();
    EXPECT_EQ(g_log, (std::vector<uint32_t>{1}));
    EXPECT_EQ(a->m_pstTracks[0].m_wPendingWait, 1);
    EXPECT_EQ(AI_fn_ucTrackCell(&a->m_pstTracks[0]), 0);
    for (int i = 0; i < 2; ++i) {
        Frame();   // still waiting: nothing runs, the frame is opened and closed
        EXPECT_EQ(e->m_pulStackTop, e->m_pulStackBase);
    }
    EXPECT_EQ(g_log.size(), 1u);
    EXPECT_EQ(g_waitChecks, 2);
    g_waitOver = true;
    Frame();
    EXPECT_EQ(g_log, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(g_frameWord, (std::vector<AI_Word>{0, 0})) << "locals do not survive a wait";
    EXPECT_EQ(a->m_pstTracks[0].m_wPendingWait, -1);
    EXPECT_EQ(AI_fn_ucTrackCell(&a->m_pstTracks[0]), AI_k_NoCell);
    EXPECT_EQ(worldFrames, 4u);
    EXPECT_EQ(AI_g_ulFrameCounter, 4u);
}

TEST_F(TrackTest, PeriodAndPhaseChooseTheFrames) {
    aiwrite::Model m;
    m.procedures = {Program({{kLog, 7}, {kStop, 0}})};
    AI_st_Instance* a = Give(Model(m));
    a->m_ucPhase = 1;
    a->m_pstTracks[0].m_ucWait = static_cast<uint8_t>((a->m_pstTracks[0].m_ucWait & 0x8F) | (2 << 4));
    std::vector<uint32_t> ran;
    for (uint32_t f = 0; f < 12; ++f) {
        const size_t before = g_log.size();
        Frame();
        if (g_log.size() != before) ran.push_back(f);
    }
    EXPECT_EQ(ran, (std::vector<uint32_t>{3, 7, 11}));
}

TEST_F(TrackTest, FrameStepSkipsObjectsByTheirFlagsAndMarksIdleOnes) {
    aiwrite::Model m;
    m.procedures = {Program({{kLog, 7}, {kStop, 0}})};
    AI_st_Instance* a = Give(Model(m));
    // The control word after the identity: runtime byte (bit 1 visible),
    // state byte (bit 24 runs while paused, 27 AI stopped, 31 only while
    // visible); then the status and the world's pause byte.
    struct Case {
        uint8_t runtime;
        uint8_t state;
        uint16_t status;
        uint8_t pause;
        bool runs;
    };
    const Case cases[] = {
        {0, 0, 0, 0, true},
        {0, 0, OBJ_k_St_Inactive, 0, false},
        {0, 0, OBJ_k_St_Inactive | OBJ_k_St_AlwaysActive, 0, false},   // status bit 5 never runs
        {0, OBJ_k_Sf_AIWhenVisible, 0, 0, false},
        {OBJ_k_Rt_Visible, OBJ_k_Sf_AIWhenVisible, 0, 0, true},
        {0, OBJ_k_Sf_AIWhenVisible, OBJ_k_St_AlwaysActive, 0, true},  // status bit 0 runs despite bit 31
        {0, 0, OBJ_k_St_ClearedByReset, 0, false},
        {0, 0, OBJ_k_St_ClearedByReset | OBJ_k_St_AlwaysActive, 0, true},
        {0, OBJ_k_Sf_AINoActiveTrack, OBJ_k_St_AlwaysActive, 0, false},
        {0, 0, 0, 1, false},                                           // paused: only bit 24 runs
        {0, OBJ_k_Sf_RunsWhileFrozen, 0, 1, true},
        {0, 0, 0, 2, true},
        // The identity's high bits no longer stop the AI (they carry components).
        {0, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        object->m_ulIdentity = OBJ_k_Id_AIInstance | (&c == &cases[std::size(cases) - 1] ? 0x89000000u : 0u);
        object->m_ucRuntimeFlags = c.runtime;
        object->m_ucStateFlags = c.state;
        object->m_uwStatus = c.status;
        const size_t before = g_log.size();
        Frame(c.pause);
        EXPECT_EQ(g_log.size() != before, c.runs)
            << int(c.runtime) << " " << int(c.state) << " " << std::hex << c.status << " " << int(c.pause);
    }
    // An instance without a running track is marked stopped and skipped from
    // then on, until something starts a track and clears the mark.
    object->m_ulIdentity = OBJ_k_Id_AIInstance;
    object->m_ucRuntimeFlags = 0;
    object->m_ucStateFlags = 0;
    object->m_uwStatus = 0;
    a->m_uwRunningTracks = 0;
    Frame();
    EXPECT_TRUE(object->m_ucStateFlags & OBJ_k_Sf_AINoActiveTrack);
    a->m_uwRunningTracks = 1;
    const size_t before = g_log.size();
    Frame();
    EXPECT_EQ(g_log.size(), before);
    object->m_ucStateFlags = 0;
    Frame();
    EXPECT_EQ(g_log.size(), before + 1);
}

TEST_F(TrackTest, ObjectsWhoseActivationIsDueRunWhateverThePause) {
    aiwrite::Model m;
    m.procedures = {Program({{kLog, 9}, {kStop, 0}})};
    m.hasIndexes = true;
    m.activation = 0;
    Give(Model(m));
    object->m_ulIdentity = OBJ_k_Id_AIInstance;
    OBJ_cl_GameObject* due[] = {object.get()};
    AI_st_WorldTables w{due, 1, nullptr, 0, 1, &worldFrames};
    // The AI stopped and the world paused: table 8 runs all the same.
    object->m_ucStateFlags = OBJ_k_Sf_AINoActiveTrack;
    const size_t before = g_log.size();
    EXPECT_EQ(AI_fn_pRunWorldAI(&w), &w);
    EXPECT_EQ(g_log.size(), before + 1);
    EXPECT_EQ(e->m_ucInFrame, 0);
}

TEST_F(TrackTest, ActivationRunsBaseFirstAndFirstFrameDerivedFirstOnce) {
    // The procedure indexes of every model of the chain name procedures of
    // the track's model, which inherits the base's where it has none.
    aiwrite::Model base;
    base.procedures = {Program({{kLog, 10}, {kStop, 0}}), Program({{kLog, 11}, {kStop, 0}}),
                       Program({{kLog, 12}, {kStop, 0}})};
    base.hasIndexes = true;
    base.activation = 0;
    base.firstFrame = 2;
    aiwrite::Model derived;
    derived.procedures = {{}, Program({{kLog, 21}, {kStop, 0}}), {}, Program({{kLog, 23}, {kStop, 0}})};
    derived.hasIndexes = true;
    derived.activation = 1;
    derived.firstFrame = 3;
    AI_st_Model* a = Model(base);
    AI_st_Model* d = Model(derived);
    d->m_pstBase = a;
    AI_fn_vBaseModelArrived(reinterpret_cast<uintptr_t>(d), 0, 0, 0);
    AI_st_Instance* inst = Give(d);
    const AI_st_TrackSlot before = inst->m_pstTracks[0];
    object->m_uwStatus = AI_k_StActivationPending;
    AI_fn_vRunObjectTracks(object.get(), true);
    EXPECT_EQ(g_log, (std::vector<uint32_t>{10, 21}));
    EXPECT_EQ(object->m_uwStatus & AI_k_StActivationPending, 0);
    EXPECT_EQ(std::memcmp(&before, &inst->m_pstTracks[0], sizeof(before)), 0) << "the slot is given back";
    g_log.clear();
    for (int i = 0; i < 2; ++i) {
        AI_fn_vQueueFirstFrame(object.get());
        AI_fn_vFlushFirstFrameQueue();
    }
    EXPECT_EQ(g_log, (std::vector<uint32_t>{23, 12}));
    EXPECT_EQ(e->m_ppstFirstFrameData, nullptr);
    // The base goes first; its memory stays until the derived model goes
    // with the instance.
    ++a->m_uwReferenceCount;
    AI_fn_vReleaseModel(a);
    EXPECT_TRUE(a->m_uwDerivedState & AI_k_DerivedReleased);
}

TEST_F(TrackTest, DeletingAnInstanceFreesOnlyThePoolStringsItsVariablesOwn) {
    aiwrite::Model m;
    m.instanceSize = 16;
    aiwrite::Variable owned;
    owned.id = 1;
    owned.size = 8;
    owned.flags = 0x2000;
    aiwrite::Variable borrowed = owned;
    borrowed.id = 2;
    borrowed.offset = 8;
    m.instance = {owned, borrowed};
    AI_st_Instance* a = Give(Model(m));
    uint8_t* block = a->m_apucBlocks[0];
    AI_Word elsewhere = 0;   // another variable owns this one
    ASSERT_GE(AI_fn_lAllocTempRun(40, reinterpret_cast<AI_Word*>(block), false), 0);
    ASSERT_GE(AI_fn_lAllocTempRun(40, &elsewhere, false), 0);
    std::memcpy(block + 8, &elsewhere, sizeof(elsewhere));
    const int32_t mineSlot = AI_fn_lPoolSlotOf(AI_fn_pLoadPointerWord(block));
    const int32_t otherSlot = AI_fn_lPoolSlotOf(AI_fn_pWordPointer(elsewhere));
    ASSERT_GE(mineSlot, 0);
    AI_fn_vDeleteInstance(a);
    object->m_pstAIInstance = nullptr;
    const uint32_t* used = AI_g_pstTempStringPool->m_stAllocator.m_aulUsed;
    EXPECT_FALSE((used[mineSlot >> 5] >> (mineSlot & 31)) & 1);
    EXPECT_TRUE((used[otherSlot >> 5] >> (otherSlot & 31)) & 1);
    EXPECT_EQ(AI_fn_lTempStringSlot(&elsewhere), otherSlot);
}

TEST_F(TrackTest, ContextStackRefusesTheNinthLevel) {
    AI_fn_vResetValueStack();
    kit::DbgCapture capture;
    for (int i = 0; i < 9; ++i) AI_fn_vPushContext();
    EXPECT_EQ(AI_g_ulContextDepth, 8u);
    EXPECT_EQ(e->m_ucStop, 1);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "nest"));
    for (int i = 0; i < 9; ++i) AI_fn_vPopContext();
    EXPECT_EQ(AI_g_ulContextDepth, 0u);
}

}  // namespace
