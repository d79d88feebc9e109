// The navigation work queue (the link-job queue): running and dropping the
// front item, the shift-down, the count and capacity operations, the reset
// that keeps the capacity and the module stop that frees it.
#include <gtest/gtest.h>

#include <vector>

#include "engine/simulation/navigation/detail/NAV_LinkJobs.h"
#include "engine/simulation/navigation/detail/NAV_Module.h"
#include "tests/engine/simulation/navigation/NavFixture.h"

namespace {

using navfixture::Area;

// A job nothing can run (no network): it marks its place by its set index.
NAV_st_LinkJob WqMarker(uint32_t mark) { return NAV_st_LinkJob{nullptr, nullptr, mark, {0, 0, 0}, 0, 0, 0}; }

std::vector<uint32_t> WqMarks(const BAS_st_Array<NAV_st_LinkJob>* q) {
    std::vector<uint32_t> marks;
    for (uint32_t i = 0; i < NAV_fn_ulQueueCount(q); ++i) marks.push_back(NAV_fn_pQueueData(q)[i].ulContourSet);
    return marks;
}

class WorkQueueTest : public ::testing::Test {
protected:
    ~WorkQueueTest() override { BAS_fn_vFreeArray(&queue); }
    void Fill(const std::vector<uint32_t>& marks) {
        for (uint32_t m : marks) NAV_fn_pPushValue<NAV_k_Bytes36>(&queue, WqMarker(m));
    }
    BAS_st_Array<NAV_st_LinkJob> queue{{nullptr, 0, 0}};
};

TEST_F(WorkQueueTest, TheFrontItemRunsFirstAndTheRestMoveUpKeepingTheCapacity) {
    NAV_fn_vRunFirstQueuedItem(&queue);   // empty: nothing
    NAV_fn_vDropFirstQueuedItem(&queue);  // empty: nothing either
    EXPECT_EQ(NAV_fn_ulQueueCount(&queue), 0u);
    EXPECT_EQ(queue.m_pvData, nullptr);

    // A is a job that links two corners of a real network; B and C are stale.
    Area area({navfixture::OuterSquare(), navfixture::Hole()});
    NAV_fn_pPushValue<NAV_k_Bytes36>(&queue, NAV_st_LinkJob{area.network, area.Corner(4), 0, {3.5f, 3.5f, 0}, 7, 4, 5});
    Fill({20, 30});
    const uint32_t capacity = queue.m_ulCapacity;
    NAV_fn_vRunFirstQueuedItem(&queue);
    uint32_t links = 0;
    for (const auto& list : area.Corner(4)->astLinks) links += list.m_ulCount;
    EXPECT_GT(links, 0u) << "the runner saw A";
    EXPECT_EQ(WqMarks(&queue), (std::vector<uint32_t>{20, 30}));
    NAV_fn_vRunFirstQueuedItem(&queue);
    EXPECT_EQ(WqMarks(&queue), (std::vector<uint32_t>{30}));
    NAV_fn_vDropFirstQueuedItem(&queue);
    EXPECT_EQ(NAV_fn_ulQueueCount(&queue), 0u);
    EXPECT_EQ(queue.m_ulCapacity, capacity);
    NAV_fn_vRunFirstQueuedItem(&queue);
    EXPECT_EQ(queue.m_ulCapacity, capacity);
}

// Capacities in 36-byte items, n x 36 rounded up to 16 bytes.
TEST_F(WorkQueueTest, CountAndCapacityFollowTheStoredItemSize) {
    struct Case {
        const char* what;
        uint32_t filled;     // items pushed first
        bool set;            // set count (else ensure capacity)
        uint32_t n;
        uint32_t count;
        uint32_t capacity;
    };
    const Case cases[] = {
        {"ensure on empty", 0, false, 3, 0, 3},      // 108 -> 112 bytes: 3 items
        {"ensure 4", 0, false, 4, 0, 4},             // 144 bytes exactly
        {"ensure below", 3, false, 2, 3, 4},         // pushes gave 1, 2, 4
        {"set grows", 0, true, 5, 5, 5},             // 180 -> 192 bytes: 5 items
        {"set shrinks the count", 3, true, 1, 1, 4},
        {"set 0", 3, true, 0, 0, 4},
    };
    for (const Case& c : cases) {
        BAS_fn_vFreeArray(&queue);
        std::vector<uint32_t> marks;
        for (uint32_t i = 0; i < c.filled; ++i) marks.push_back(i + 1);
        Fill(marks);
        if (c.set)
            NAV_fn_vSetQueueCount(&queue, c.n);
        else
            NAV_fn_vEnsureQueueCapacity(&queue, c.n);
        EXPECT_EQ(NAV_fn_ulQueueCount(&queue), c.count) << c.what;
        EXPECT_EQ(queue.m_ulCapacity, c.capacity) << c.what;
    }
    // New items a larger count brings are zero.
    BAS_fn_vFreeArray(&queue);
    Fill({9});
    NAV_fn_vSetQueueCount(&queue, 3);
    EXPECT_EQ(WqMarks(&queue), (std::vector<uint32_t>{9, 0, 0}));
    EXPECT_EQ(NAV_fn_pQueueData(&queue)[2].pstNetwork, nullptr);
}

TEST_F(WorkQueueTest, TheShiftDownMovesItemsOneToNMinusOneAndNothingPastTheArray) {
    struct Case {
        uint32_t n;
        std::vector<uint32_t> after;
    };
    const Case cases[] = {
        {0, {1, 2, 3, 4}},
        {1, {1, 2, 3, 4}},
        {3, {2, 3, 3, 4}},
        {4, {2, 3, 4, 4}},
        {6, {2, 3, 4, 0, 0, 0}},   // past the count: the count grows first, with zero items
    };
    for (const Case& c : cases) {
        BAS_fn_vFreeArray(&queue);
        Fill({1, 2, 3, 4});
        NAV_fn_vShiftQueueDown(&queue, c.n);
        EXPECT_EQ(WqMarks(&queue), c.after) << c.n;
    }
}

TEST(NavigationWorkQueue, TheResetKeepsTheModulesQueuesCapacityAndTheStopFreesIt) {
    for (uint32_t i = 0; i < 5; ++i) NAV_fn_vQueueLinkJob(WqMarker(i));
    NAV_fn_vRunNextLinkJob();
    EXPECT_EQ(NAV_g_stLinkJobs.m_ulCount, 4u);
    EXPECT_EQ(BAS_fn_pGetElement(&NAV_g_stLinkJobs, 0)->ulContourSet, 1u);
    const uint32_t capacity = NAV_g_stLinkJobs.m_ulCapacity;
    NAV_fn_vReset();
    EXPECT_EQ(NAV_g_stLinkJobs.m_ulCount, 0u);
    EXPECT_EQ(NAV_g_stLinkJobs.m_ulCapacity, capacity);
    EXPECT_NE(NAV_g_stLinkJobs.m_pvData, nullptr);
    NAV_fn_vStopModule();
    EXPECT_EQ(NAV_g_stLinkJobs.m_ulCapacity, 0u);
    EXPECT_EQ(NAV_g_stLinkJobs.m_pvData, nullptr);
    NAV_fn_vRunNextLinkJob();   // a stopped module's empty queue: nothing
}

}  // namespace
