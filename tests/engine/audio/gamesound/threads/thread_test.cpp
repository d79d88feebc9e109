// The sound thread and its bank queues: commits announce one job per
// handing-over, the loader's flush waits for the pass, unloads go last in
// first out one per step, keys queued after a commit wait for the next, the
// queues grow past 500 keys, loads and unloads refuse each other, and the
// thread is joined when the module stops.
#include "engine/foundation/base/BAS_Threads.h"
#include "sound/include/SNDinclude.h"
#include "tests/engine/audio/gamesound/GameSoundTestKit.h"

namespace {

using gamesoundkit::GameSoundTest;

// Banks 0xB0 to 0xB3, each with a common and a language item of its own.
sndfat::Table threadTable() {
    sndfat::Table t;
    t.languageIds = {1};
    for (uint32_t k = 0; k < 4; ++k) {
        sndfat::Entry e;
        e.key = 0xB0 + k;
        e.common.push_back({0x30000010u + k, gamesoundkit::soundData(80)});
        e.languages = {{sndfat::Item{0x30000020u + k, gamesoundkit::soundData(60)}}};
        t.entries.push_back(e);
    }
    return t;
}

bool threadKnown(uint32_t id) { return SND_fn_bRegisterAtomicObjectData(id, nullptr, 0); }

class SoundThread : public GameSoundTest {
protected:
    void SetUp() override {
        GameSoundTest::SetUp();
        writeSoundData(threadTable());
        ASSERT_TRUE(start());
    }
};

}  // namespace

TEST_F(SoundThread, FlushWaitsForThePass) {
    EXPECT_EQ(SND_fn_bCommitBankLoads(), 0) << "nothing queued: no job";
    loadBanks({0xB2, 0xB0, 0xEE});  // 0xEE has no entry: it sorts last and loads nothing
    EXPECT_EQ(LOA_g_pstLoader->m_lOutstandingWork.load(), 0);
    for (uint32_t id : {0x30000010u, 0x30000020u, 0x30000012u, 0x30000022u}) EXPECT_TRUE(threadKnown(id)) << id;
    EXPECT_FALSE(threadKnown(0x30000011u));
    EXPECT_TRUE(SND_fn_bIsCommonDataLoaded());
    EXPECT_EQ(SND_fn_ulBanksLoaded(), 2u);
    EXPECT_FALSE(trace.contains(DBG_k_Error, "never announced"));
}

// The loader adds a commit's job to its count only when the commit hook has
// returned: a pass that ends in between must not lose its job's end, or the
// count stays up and every later flush waits for ever.
TEST_F(SoundThread, AJobEndedBeforeTheLoaderCountsItEndsLater) {
    SND_fn_vStopSoundThread();  // stepped by hand: the thread's step falls between
    ASSERT_TRUE(SND_fn_bQueueBankLoad(0xB0));
    ASSERT_EQ(SND_fn_bCommitBankLoads(), 1);  // the hook has returned, the loader not yet counted
    SND_fn_vSoundThreadStep();
    EXPECT_TRUE(threadKnown(0x30000010u)) << "the pass ran";
    EXPECT_FALSE(trace.contains(DBG_k_Error, "never announced"));
    LOA_g_pstLoader->m_lOutstandingWork += 1;  // the loader counts it
    SND_fn_vSoundThreadStep();
    EXPECT_EQ(LOA_g_pstLoader->m_lOutstandingWork.load(), 0) << "a flush would wait for ever";
}

TEST_F(SoundThread, LoadsAndUnloadsRefuseEachOther) {
    SND_fn_vStopSoundThread();  // stepped by hand
    EXPECT_TRUE(SND_fn_bQueueBankLoad(0xB0));
    EXPECT_FALSE(SND_fn_bQueueBankUnload(0xB0)) << "queued for load";
    commit();
    EXPECT_FALSE(SND_fn_bQueueBankUnload(0xB0)) << "committed, not yet loaded";
    SND_fn_vSoundThreadStep();
    EXPECT_TRUE(SND_fn_bQueueBankUnload(0xB0));
    EXPECT_FALSE(SND_fn_bQueueBankLoad(0xB0)) << "waits for unload";
    SND_fn_vSoundThreadStep();
    EXPECT_TRUE(SND_fn_bQueueBankLoad(0xB0));
}

// In fixed steps the frame's end settles the queues on its own thread: what
// was released is unloaded however long the thread sleeps (here it is held
// and takes no step), so that a later load of the same key is taken rather
// than refused as waiting for its unload.
TEST_F(SoundThread, SettlingDoesEveryWaitingUnloadOnTheCallingThread) {
    loadBanks({0xB0, 0xB1});
    BAS_fn_vTakeAILock();  // the thread's own order: the AI lock first
    SND_fn_vHoldSoundThread();
    ASSERT_TRUE(SND_fn_bQueueBankUnload(0xB0));
    ASSERT_TRUE(SND_fn_bQueueBankUnload(0xB1));
    EXPECT_FALSE(SND_fn_bQueueBankLoad(0xB0)) << "waits for its unload";
    SND_fn_vSettleBankQueues();
    EXPECT_EQ(SND_fn_ulQueuedUnloadCount(), 0u);
    for (uint32_t id : {0x30000010u, 0x30000020u, 0x30000011u, 0x30000021u}) EXPECT_FALSE(threadKnown(id)) << id;
    EXPECT_TRUE(SND_fn_bQueueBankLoad(0xB0));
    SND_fn_vReleaseSoundThread();
    BAS_fn_vGiveAILock();
    // Nothing waiting: nothing to do.
    SND_fn_vSettleBankQueues();
    commit();
    LOA_fn_vFlush();
    EXPECT_TRUE(threadKnown(0x30000010u));
}

TEST_F(SoundThread, UnloadsGoLastInFirstOutOnePerStep) {
    loadBanks({0xB0, 0xB1});
    SND_fn_vStopSoundThread();
    ASSERT_TRUE(SND_fn_bQueueBankUnload(0xB0));
    ASSERT_TRUE(SND_fn_bQueueBankUnload(0xB1));
    // A load committed meanwhile does not make the unloads wait or vanish.
    ASSERT_TRUE(SND_fn_bQueueBankLoad(0xB2));
    commit();

    SND_fn_vSoundThreadStep();
    EXPECT_TRUE(threadKnown(0x30000012u)) << "the load pass ran";
    EXPECT_FALSE(threadKnown(0x30000011u)) << "the last pushed goes first";
    EXPECT_FALSE(threadKnown(0x30000021u));
    EXPECT_TRUE(threadKnown(0x30000010u));
    EXPECT_EQ(SND_fn_ulQueuedUnloadCount(), 1u);
    SND_fn_vSoundThreadStep();
    EXPECT_FALSE(threadKnown(0x30000010u));
    EXPECT_EQ(SND_fn_ulQueuedUnloadCount(), 0u);
    EXPECT_EQ(LOA_g_pstLoader->m_lOutstandingWork.load(), 0);
}

TEST_F(SoundThread, KeysQueuedAfterACommitWaitForTheNext) {
    SND_fn_vStopSoundThread();
    SND_fn_bQueueBankLoad(0xB0);
    commit();
    SND_fn_bQueueBankLoad(0xB1);  // arrives while the pass is due
    SND_fn_vSoundThreadStep();
    EXPECT_TRUE(threadKnown(0x30000010u));
    EXPECT_FALSE(threadKnown(0x30000011u));
    EXPECT_EQ(SND_fn_ulQueuedLoadCount(), 1u);
    commit();
    SND_fn_vSoundThreadStep();
    EXPECT_TRUE(threadKnown(0x30000011u));
    EXPECT_EQ(LOA_g_pstLoader->m_lOutstandingWork.load(), 0);
}

TEST_F(SoundThread, QueuesGrowPastFiveHundredKeys) {
    std::vector<uint32_t> keys;
    for (uint32_t k = 0; k < 600; ++k) keys.push_back(0x1000 + k);
    keys.push_back(0xB3);
    loadBanks(keys);
    EXPECT_TRUE(threadKnown(0x30000013u));
    // A running thread takes one unload every step: stopped, none goes before
    // the count is read.
    SND_fn_vStopSoundThread();
    for (uint32_t k : keys) EXPECT_TRUE(SND_fn_bQueueBankUnload(k));
    EXPECT_EQ(SND_fn_ulQueuedUnloadCount(), 601u);
}

TEST_F(SoundThread, ManyPassesWhileTheThreadRuns) {
    for (int round = 0; round < 20; ++round) {
        const uint32_t key = 0xB0 + uint32_t(round % 4);
        loadBanks({key});
        EXPECT_TRUE(threadKnown(0x30000010u + uint32_t(round % 4)));
        SND_fn_bQueueBankUnload(key);
    }
    EXPECT_EQ(LOA_g_pstLoader->m_lOutstandingWork.load(), 0);
}

TEST_F(SoundThread, TheThreadIsJoinedAtModuleStop) {
    ASSERT_TRUE(SND_fn_bSoundThreadRunning());
    SND_fn_bQueueBankLoad(0xB0);
    commit();  // a job the thread may never take
    SND_fn_vDestroySoundModule();
    EXPECT_FALSE(SND_fn_bSoundThreadRunning());
    EXPECT_EQ(LOA_g_pstLoader->m_lOutstandingWork.load(), 0) << "no flush waits for ever";
    SND_fn_vCreateSoundModule();
    EXPECT_TRUE(SND_fn_bSoundThreadRunning());
}

// Before start-up a load is answered at once, so that a flush does not wait.
TEST_F(GameSoundTest, LoadsBeforeStartUpEndAtOnce) {
    loadBanks({0xB0});
    EXPECT_EQ(LOA_g_pstLoader->m_lOutstandingWork.load(), 0);
    EXPECT_FALSE(SND_fn_bIsSoundEngineUp());
}

// The sound engine's start seeds the thread's C run-time generator from the
// time of day; in fixed steps the start leaves the same seed every time, so
// that what that thread draws later is the same in every run.
TEST_F(GameSoundTest, InFixedStepsTheStartSeedsNoTimeOfDay) {
    writeSoundData(threadTable());
    struct FixedSteps {
        FixedSteps() { TIM_fn_bSetFixedStep(16); }
        ~FixedSteps() { TIM_fn_vClearFixedStep(); }
    } fixed;
    CRT_srand(0xC0FFEEu);
    ASSERT_TRUE(start());
    EXPECT_EQ(CRT_randstate(), SND_k_ulFixedStepRandomSeed);
}
