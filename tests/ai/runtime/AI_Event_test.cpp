// The event queue: shared post data and its reference count, expiry by the
// 16-bit frame, removal, full rings that refuse a post and keep the queue,
// and records and vectors that straddle the data ring's end.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai/runtime/detail/AI_Engine.h"
#include "ai/runtime/detail/AI_Event.h"
#include "ai/runtime/detail/AI_Instance.h"
#include "ai/runtime/detail/AI_Track.h"
#include "engine/foundation/memory/MEM.h"
#include "tests/kit/AIKit.h"
#include "tests/ai/NativeListKit.h"

namespace {

// Each test posts to up to three instances through the global queue and then opens, finds or
// removes the entries. Values pushed before a post become its data, stored once in a ring and
// followed by a reference count, while every receiver gets an entry of its own. Opening an entry
// consumes it and sets where the read calls start, and these must take the values in the order
// they were pushed. The bitmap of used data words shows whether a post's data is still held.
class EventTest : public ::testing::Test {
protected:
    void SetUp() override {
        aikit::OpenAILoader();
        nativelist::Set(nullptr, 0);
        AI_g_bDLLLoaded = 0;
        AI_g_pstEngine = AI_fn_pNewEngineRecord();
        AI_g_pstEventQueue = AI_fn_pNewEventQueue();
        q = AI_g_pstEventQueue;
        for (auto*& a : inst) a = AI_fn_pNewInstance(1);
    }
    // The instances go while the queue still exists, because deleting one also removes its queued
    // events.
    void TearDown() override {
        for (auto* a : inst) AI_fn_vDeleteInstance(a);
        AI_fn_vFreeEventQueue();
        AI_fn_vDeleteEngineRecord(AI_g_pstEngine);
        AI_g_pstEngine = nullptr;
        LOA_fn_vDestroyContext();
    }
    // The expiry is a frame number and not a delay; the default of 100 lies well ahead for tests
    // that run no frames.
    void Post(std::initializer_list<AI_st_Instance*> to, uint16_t value, uint16_t expiry = 100) {
        std::vector<AI_st_Instance*> v(to);
        AI_fn_vPostEvent(v.data(), static_cast<uint8_t>(v.size()), nullptr, value, expiry);
    }
    // Counts data words still held, including one reference count per live post.
    uint32_t UsedWords() const {
        uint32_t n = 0;
        for (uint32_t w : q->m_aulUsed) n += static_cast<uint32_t>(__builtin_popcount(w));
        return n;
    }
    AI_st_EventQueue* q = nullptr;
    AI_st_Instance* inst[3] = {};
};

TEST_F(EventTest, OnePostToThreeInstancesSharesOneCopyFreedAtTheThirdConsume) {
    // Pushed words belong to the next post, so the push has to come first.
    AI_fn_vPushEventWord(0x77);
    Post({inst[0], inst[1], inst[2]}, 4);
    EXPECT_EQ(q->m_ulWrite, 3u);
    for (int i = 0; i < 3; ++i) {
        // All three entries name the same words: 0 holds 0x77 and 1 holds the count.
        EXPECT_EQ(q->m_astEntries[i].m_uwDataStart, 0);
        EXPECT_EQ(q->m_astEntries[i].m_uwDataEnd, 2);
        EXPECT_EQ(inst[i]->m_uwPendingEvents, 1);
    }
    EXPECT_EQ(q->m_aulData[1], 3u) << "the reference count";
    EXPECT_EQ(AI_fn_uwOpenQueuedEvent(inst[1], 4, 4), 4);
    EXPECT_EQ(*AI_fn_pReadEventWord(), 0x77u);
    EXPECT_EQ(inst[1]->m_uwPendingEvents, 0);
    EXPECT_EQ(AI_fn_uwOpenQueuedEvent(inst[1], 4, 4), AI_k_EventConsumed) << "consumed when opened";
    // An argument of 1 removes the oldest entry. The count has gone from 3 to 1, so both words
    // stay for inst[2].
    AI_fn_vRemoveQueuedByKey(inst[0], 1);
    EXPECT_EQ(UsedWords(), 2u);
    EXPECT_EQ(q->m_ulRead, 2u) << "the read index passes the consumed entries";
    // Deleting the last receiver's instance takes its event with it.
    AI_fn_vDeleteInstance(inst[2]);
    // A new instance fills the place so that TearDown has a live pointer to delete.
    inst[2] = AI_fn_pNewInstance(1);
    EXPECT_EQ(UsedWords(), 0u);
    EXPECT_EQ(q->m_ulOldest, q->m_ulDataWrite);
    EXPECT_EQ(q->m_ulRead, q->m_ulWrite);
}

TEST_F(EventTest, EventsExpireAtTheEndOfTheFrameWhoseLow16BitsTheyName) {
    struct Case {
        uint32_t counter;   // AI frame counter when posted
        uint16_t delay;
    };
    // The third case wraps: 0xFFFE + 4 is 0x10002, stored as 2. The event outlasts the four frames
    // 0xFFFE to 0x10001 and goes at the end of the fifth. A plain comparison of sizes would take 2
    // as long past.
    for (const Case& c : {Case{10, 0}, Case{10, 3}, Case{0xFFFE, 4}, Case{0x1FFFF, 0}}) {
        AI_g_ulFrameCounter = c.counter;
        Post({inst[0]}, 1, static_cast<uint16_t>(c.counter + c.delay));
        for (uint32_t f = 0; f < c.delay; ++f) {
            AI_fn_vRunFrame(nullptr);
            EXPECT_TRUE(AI_fn_bFindQueuedEvent(inst[0], 1, 1)) << c.counter << "+" << f;
        }
        AI_fn_vRunFrame(nullptr);
        EXPECT_FALSE(AI_fn_bFindQueuedEvent(inst[0], 1, 1)) << c.counter << "+" << c.delay;
        EXPECT_EQ(inst[0]->m_uwPendingEvents, 0);
    }
    // The counter is global and outlives the fixture, so later tests need it back at 0.
    AI_g_ulFrameCounter = 0;
}

TEST_F(EventTest, OpeningFindsOnlyItsRangeAndRemovalTakesNOrAll) {
    Post({inst[0]}, 5);
    Post({inst[0]}, 6);
    Post({inst[1]}, 5);
    Post({inst[0]}, 0xFFFE);   // -2 as a signed value
    EXPECT_TRUE(AI_fn_bFindQueuedEvent(inst[0], -2, -2));
    // Takes only the oldest entry of inst[0], its 5; the 5 of inst[1] is still found further down.
    AI_fn_vRemoveQueuedByKey(inst[0], 1);
    EXPECT_FALSE(AI_fn_bFindQueuedEvent(inst[0], 5, 5)) << "the oldest went";
    EXPECT_TRUE(AI_fn_bFindQueuedEvent(inst[0], 6, 6));
    // A consumed entry carries 0xFFFF (-1) and is never found.
    EXPECT_FALSE(AI_fn_bFindQueuedEvent(inst[0], -1, -1));
    // An argument of 0 removes all entries of this instance.
    AI_fn_vRemoveQueuedByKey(inst[0], 0);
    EXPECT_EQ(inst[0]->m_uwPendingEvents, 0);
    EXPECT_FALSE(AI_fn_bFindQueuedEvent(inst[0], -32768, 32767));
    EXPECT_TRUE(AI_fn_bFindQueuedEvent(inst[1], 5, 5));
    // An instance that grows to sixteen tracks stays where it is and keeps its events.
    AI_st_Instance* const before = inst[1];
    // Fifteen growths take the count from 1 to 16.
    for (int i = 0; i < 15; ++i) inst[1] = AI_fn_pGrowTracks(inst[1]);
    EXPECT_EQ(inst[1], before);
    EXPECT_EQ(inst[1]->m_ucTrackCount, AI_k_MaxTracks);
    EXPECT_TRUE(AI_fn_bFindQueuedEvent(inst[1], 5, 5));
    EXPECT_EQ(AI_fn_uwOpenQueuedEvent(inst[1], 5, 5), 5);
    EXPECT_EQ(inst[1]->m_uwPendingEvents, 0);
}

TEST_F(EventTest, AFullRingRefusesTheNewPostAndKeepsTheQueuedOnes) {
    // Even values go to inst[0] and odd ones to inst[1]. The ring holds 511 entries, so the next
    // post is the one refused.
    for (int i = 0; i < 511; ++i) Post({inst[i % 2]}, static_cast<uint16_t>(i));
    Post({inst[2]}, 999);
    EXPECT_FALSE(AI_fn_bFindQueuedEvent(inst[2], 999, 999)) << "no room in the entry ring";
    EXPECT_EQ(inst[0]->m_uwPendingEvents + inst[1]->m_uwPendingEvents, 511);
    EXPECT_TRUE(AI_fn_bFindQueuedEvent(inst[0], 0, 0));
    // A post without data takes one word, its count; the refused post has left none behind.
    EXPECT_EQ(UsedWords(), 511u);
    // A consumed entry in the middle is squeezed out to make room.
    EXPECT_EQ(AI_fn_uwOpenQueuedEvent(inst[1], 101, 101), 101);
    Post({inst[2]}, 999);
    EXPECT_TRUE(AI_fn_bFindQueuedEvent(inst[2], 999, 999));
    EXPECT_EQ(AI_fn_uwOpenQueuedEvent(inst[0], 0, 1000), 0) << "oldest first, still in order";
    // Empties the queue so that the data ring alone decides the posts that follow.
    AI_fn_vRemoveQueuedByKey(inst[0], 0);
    AI_fn_vRemoveQueuedByKey(inst[1], 0);
    AI_fn_vRemoveQueuedByKey(inst[2], 0);
    EXPECT_EQ(UsedWords(), 0u);

    // The data ring: a live post of 1500 words leaves no room for 600 more.
    std::vector<uint32_t> big(1500, 0xAA);
    // A record is stored behind its length in bytes: 1 + 1499 words, and the post adds its count.
    AI_fn_vPushEventRecord(big.data(), 1499 * 4);
    Post({inst[0]}, 1);
    const uint32_t used = UsedWords();
    std::vector<uint32_t> more(600, 0xBB);
    AI_fn_vPushEventRecord(more.data(), 600 * 4);
    Post({inst[1]}, 2);
    EXPECT_FALSE(AI_fn_bFindQueuedEvent(inst[1], 2, 2));
    // The refused post's pushed words are given up as well, so they cannot turn up in the data of
    // a later post.
    EXPECT_EQ(UsedWords(), used);
    EXPECT_EQ(AI_fn_uwOpenQueuedEvent(inst[0], 1, 1), 1);
    EXPECT_EQ(*AI_fn_pReadEventWord(), 1499u * 4) << "the old post reads back whole";
    EXPECT_EQ(*AI_fn_pReadEventWord(), 0xAAu);
}

TEST_F(EventTest, RecordsAndVectorsOverTheRingsEndReadBackWholeAndInStep) {
    // Start 10 keeps the data in one piece for comparison; the other two lie near the ring's end
    // and break it at different places.
    for (uint32_t start : {10u, 2044u, 2046u}) {
        // Moving both indices together leaves the ring empty at the chosen start.
        q->m_ulOldest = q->m_ulDataWrite = start;
        const uint32_t record[4] = {1, 2, 3, 4};
        const float vector[3] = {1.5f, 2.5f, 3.5f};
        AI_fn_vPushEventRecord(record, sizeof(record));
        AI_fn_vPushEventVector(vector);
        AI_fn_vPushEventWord(0x55);
        Post({inst[0]}, 7);
        ASSERT_EQ(AI_fn_uwOpenQueuedEvent(inst[0], 7, 7), 7) << start;
        // Reading a record puts its words on the value stack, so the stack is emptied first to
        // count just those.
        AI_fn_vResetValueStack();
        EXPECT_EQ(AI_fn_ulReadEventRecord(), 16u);
        AI_st_Engine* e = AI_g_pstEngine;
        ASSERT_EQ(e->m_pulStackTop - e->m_pulStackBase, 4) << start;
        EXPECT_EQ(std::vector<AI_Word>(e->m_pulStackBase, e->m_pulStackTop), (std::vector<AI_Word>{1, 2, 3, 4}));
        // The result is indexed as three words in a row, so a vector broken by the ring's end has
        // to be joined before it is handed out.
        const AI_Word* v = AI_fn_pReadEventVector();
        for (int i = 0; i < 3; ++i) EXPECT_EQ(AI_fn_fWordFloat(v[i]), vector[i]) << start;
        EXPECT_EQ(*AI_fn_pReadEventWord(), 0x55u) << start;
        EXPECT_EQ(UsedWords(), 0u);
    }
}

}  // namespace
