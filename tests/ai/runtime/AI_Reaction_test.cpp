// Reactions and triggers: the chain by level with its leave and enter
// procedures, one base trigger, finding by id, exhausted pools refused, and a
// released record that gives back its whole chain.
#include "tests/ai/runtime/LoaderKit.h"

#include <cstring>
#include <memory>
#include <vector>

#include "ai/runtime/detail/AI_Engine.h"
#include "ai/runtime/detail/AI_Reaction.h"
#include "ai/runtime/detail/AI_StringPool.h"
#include "ai/runtime/detail/AI_Track.h"
#include "engine/game/objects/OBJ.h"
#include "tools/ai_writers/AI_Writers.h"
#include "tests/ai/NativeListKit.h"

using loaderkit::AILoaderTest;

namespace {

// Runs the reaction code on a real model whose eight procedures each push their own index into
// g_log and then stop the engine, so the order of leave and enter procedures can be read from the
// log. The fixture gives one object a single running track and registers two kinds of reaction on
// it. The tests then add, pop, clear or release triggers and compare the log, the track's current
// procedure and the trigger free list. g_log is shared by all steps, so a test clears it before
// the step it wants to observe.
constexpr uint16_t kLog = 1, kStop = 2;
std::vector<uint32_t> g_log;

AI_Word Log(const AI_Word* args) {
    g_log.push_back(args[0]);
    return 0;
}
AI_Word Stop(const AI_Word*) {
    AI_g_pstEngine->m_ucStop = 1;
    return 0;
}
// SetUp hands this table over with a literal count of 2, so a new native needs that count raised
// too.
const AI_st_NativePair kNatives[] = {{kLog, &Log}, {kStop, &Stop}};

// Builds a procedure that calls Log with n as its one argument word and then calls Stop. Logs(5),
// once run, leaves 5 in g_log.
aiwrite::Procedure Logs(uint16_t n) {
    AiNodeWriter w;
    w.NativeN(kLog, 1, 0x30, false);
    w.U16(n);
    w.NativeN(kStop, 0, 0x30, false);
    return aiwrite::procedure(2, 0, w.Words());
}

class ReactionTest : public AILoaderTest {
protected:
    void SetUp() override {
        AILoaderTest::SetUp();
        ASSERT_TRUE(open({}));
        AI_g_bDLLLoaded = 0;
        AI_g_pstTempStringPool = AI_fn_pNewTempStringPool();
        // The list goes in before the engine record is created, because the engine's native table
        // is filled from it.
        nativelist::Set(kNatives, 2);
        AI_g_pstEngine = AI_fn_pNewEngineRecord();
        AI_g_pstReactionTable = AI_fn_pNewReactionTable();
        t = AI_g_pstReactionTable;
        g_log.clear();
        aiwrite::Model m;
        // Procedure p logs p, so a log entry is also a procedure index. Indexes 0 and 7 are never
        // registered; seeing either in a log would mean a wrong lookup.
        for (uint16_t p = 0; p < 8; ++p) m.procedures.push_back(Logs(p));
        const aiwrite::Record r = aiwrite::writeModel(m);
        ByteReader data(r.body.data(), r.body.size());
        ByteReader kr(r.keys.data(), r.keys.size() * 4);
        AI_st_KeyCursor keys{&kr};
        model = AI_fn_pReadModel(data, keys);
        ASSERT_NE(model, nullptr);
        object = std::make_unique<OBJ_cl_GameObject>();
        // Clears the whole object, so the identity and the instance pointer have to be set after
        // this line.
        std::memset(static_cast<void*>(object.get()), 0, sizeof(OBJ_cl_GameObject));
        object->m_ulIdentity = OBJ_k_Id_AIInstance;
        AI_st_Instance* a = AI_fn_pNewInstance(1);
        EXPECT_EQ(AI_fn_ucAddModel(a, model, true), 0);
        a->m_uwUsedTracks = a->m_uwRunningTracks = 1;
        a->m_pstTracks[0].m_ucModel = 0;
        AI_fn_vResetTracks(a);
        object->m_pstAIInstance = a;
        // Kind 1: reaction 1, enter 2, leave 3; kind 2: reaction 4, enter 5, leave 6.
        ASSERT_NE(AI_fn_ulRegisterReaction(O(), model, 1, 1, 2, 3), 0xFFFFFFFFu);
        ASSERT_NE(AI_fn_ulRegisterReaction(O(), model, 2, 4, 5, 6), 0xFFFFFFFFu);
    }
    void TearDown() override {
        // The instance points at its record in the reaction table, so it goes before the table
        // does.
        AI_fn_vDeleteInstance(object->m_pstAIInstance);
        AI_fn_vFreeReactionTable();
        AI_fn_vDeleteEngineRecord(AI_g_pstEngine);
        AI_g_pstEngine = nullptr;
        AI_fn_vFreeTempStringPool();
        nativelist::Set(nullptr, 0);
        AILoaderTest::TearDown();
    }
    OBJ_cl_GameObject* O() { return object.get(); }
    AI_st_TrackSlot* Track() { return &object->m_pstAIInstance->m_pstTracks[0]; }
    AI_st_Reaction* Record() { return static_cast<AI_st_Reaction*>(object->m_pstAIInstance->m_pvReaction); }
    // Follows the free list by index; any index at or past AI_k_TriggerCount ends the walk.
    // Comparing two counts shows whether triggers were taken or given back.
    uint32_t FreeTriggers() {
        uint32_t n = 0;
        for (uint16_t i = t->m_uwFreeTrigger; i < AI_k_TriggerCount; i = t->m_astTriggers[i].m_uwNext) ++n;
        return n;
    }
    AI_st_ReactionTable* t = nullptr;
    AI_st_Model* model = nullptr;
    std::unique_ptr<OBJ_cl_GameObject> object;
};

TEST_F(ReactionTest, AHigherTriggerLeavesTheOldHeadThenEntersAndPopGoesBack) {
    ASSERT_GE(AI_fn_lAddTrigger(O(), 1, 1, nullptr, 10), 0);
    EXPECT_EQ(g_log, (std::vector<uint32_t>{2}));
    EXPECT_EQ(Track()->m_ucProcedure, 1);
    // Leaves a wait pending on the track, so that the switch to the higher trigger has something
    // to cancel: the wait must come back as -1.
    Track()->m_wPendingWait = 3;
    Track()->m_ucWait = 0x01;
    g_log.clear();
    ASSERT_GE(AI_fn_lAddTrigger(O(), 2, 2, nullptr, 20), 0);
    EXPECT_EQ(g_log, (std::vector<uint32_t>{3, 5})) << "level 1 leaves, level 2 enters";
    EXPECT_EQ(Track()->m_ucProcedure, 4);
    EXPECT_EQ(Track()->m_wPendingWait, -1);
    EXPECT_TRUE(Track()->m_ucWait & 0x80);
    EXPECT_EQ(Record()->m_ucStacked, 2);
    g_log.clear();
    AI_fn_vPopTrigger(O());
    // The popped kind 2 leaves through 6, then kind 1 is entered again through 2.
    EXPECT_EQ(g_log, (std::vector<uint32_t>{6, 2}));
    EXPECT_EQ(Track()->m_ucProcedure, 1);
    EXPECT_EQ(Record()->m_ucStacked, 1);
}

TEST_F(ReactionTest, OneBaseTriggerFindByIdAndClearingTheStack) {
    const uint32_t free = FreeTriggers();
    AI_fn_lAddTrigger(O(), 1, 0, nullptr, 1);
    // A second level 0 trigger overwrites the first, so id 1 can no longer be found afterwards.
    AI_fn_lAddTrigger(O(), 1, 0, nullptr, 2);
    EXPECT_EQ(FreeTriggers(), free - 1) << "the base is reused";
    EXPECT_EQ(Record()->m_ucStacked, 1);
    // The find answers 0 for the head, 1 for a trigger further down the chain and 3 for an id that
    // is not there.
    EXPECT_EQ(AI_fn_lFindTrigger(O(), 2), 0);
    EXPECT_EQ(AI_fn_lFindTrigger(O(), 1), 3);
    AI_fn_lAddTrigger(O(), 2, 1, nullptr, 3);
    AI_fn_lAddTrigger(O(), 2, 3, nullptr, 4);
    // The chain is now, from the head, id 4 at level 3, id 5 at level 2, id 3 at level 1 and id 2
    // at level 0.
    AI_fn_lAddTrigger(O(), 2, 2, nullptr, 5);   // below the head
    EXPECT_EQ(AI_fn_lFindTrigger(O(), 4), 0);
    EXPECT_EQ(AI_fn_lFindTrigger(O(), 5), 1);
    EXPECT_EQ(AI_fn_lFindTrigger(O(), 2), 1);
    EXPECT_EQ(AI_fn_lFindTrigger(O(), 9), 3);
    g_log.clear();
    AI_fn_vClearStackedTriggers(O());
    // Three triggers go, but only the head's leave procedure 6 runs, followed by the base's enter
    // procedure 2. The levels between were not active and log nothing.
    EXPECT_EQ(g_log, (std::vector<uint32_t>{6, 2}));
    EXPECT_EQ(AI_fn_lFindTrigger(O(), 2), 0);
    EXPECT_EQ(FreeTriggers(), free - 1);
    EXPECT_EQ(Track()->m_ucProcedure, 1);
    // Releasing the record gives every trigger of its chain back.
    AI_fn_lAddTrigger(O(), 2, 1, nullptr, 6);
    AI_fn_vReleaseReactionRecord(object->m_pstAIInstance);
    EXPECT_EQ(FreeTriggers(), free);
    EXPECT_EQ(AI_fn_lFindTrigger(O(), 6), 3);
}

TEST_F(ReactionTest, ExhaustedPoolsRefuseTheAdd) {
    const uint16_t freeTrigger = t->m_uwFreeTrigger;
    // Makes the pool look exhausted by cutting its free list. The head is put back below, so that
    // the refusal of kind 16 can only come from the kind.
    t->m_uwFreeTrigger = AI_k_NoTrigger;
    EXPECT_EQ(AI_fn_lAddTrigger(O(), 1, 1, nullptr, 1), -1);
    EXPECT_EQ(Record()->m_uwHead, AI_k_NoTrigger);
    t->m_uwFreeTrigger = freeTrigger;
    EXPECT_EQ(AI_fn_lAddTrigger(O(), 16, 1, nullptr, 1), -1) << "kinds are 0 to 15";
    // A second object finds no free record.
    t->m_uwFreeReaction = 0xFFFF;
    OBJ_cl_GameObject other{};
    std::memset(static_cast<void*>(&other), 0, sizeof(other));
    other.m_pstAIInstance = AI_fn_pNewInstance(1);
    EXPECT_EQ(AI_fn_ulRegisterReaction(&other, model, 1, 1, 2, 3), 0xFFFFFFFFu);
    // A refused registration must leave the instance without a record.
    EXPECT_EQ(other.m_pstAIInstance->m_pvReaction, nullptr);
    AI_fn_vDeleteInstance(other.m_pstAIInstance);
}

// An object about to be destroyed runs the end procedure of the reaction its
// running track is in, once, and only for a running track.
TEST_F(ReactionTest, EndProceduresRunForTheHeadsTrackWhenItRuns) {
    AI_fn_vRunEndProcedures(O());
    EXPECT_TRUE(g_log.empty()) << "no trigger: no reaction to leave";
    AI_fn_lAddTrigger(O(), 1, 0, nullptr, 1);
    AI_fn_lAddTrigger(O(), 2, 1, nullptr, 2);
    g_log.clear();
    AI_fn_vRunEndProcedures(O());
    EXPECT_EQ(g_log, (std::vector<uint32_t>{6})) << "the head's kind 2 ends, the base's kind 1 does not";
    EXPECT_EQ(AI_fn_lFindTrigger(O(), 2), 0) << "the chain stays";
    g_log.clear();
    // Stops the track while the chain stays in place, so the empty log can only come from the
    // track's state.
    object->m_pstAIInstance->m_uwRunningTracks = 0;
    AI_fn_vRunEndProcedures(O());
    EXPECT_TRUE(g_log.empty()) << "a stopped track runs nothing";
    object->m_pstAIInstance->m_uwRunningTracks = 1;
    // A null object must be accepted; the call only has to return.
    AI_fn_vRunEndProcedures(nullptr);
}

}  // namespace
