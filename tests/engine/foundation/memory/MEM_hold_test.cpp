// Frees held while a reader of copies runs: a block freed during a hold
// keeps its bytes and is handed to nobody until the hold ends; a realloc
// during a hold leaves the old block whole; releases wait; frees from
// several threads at once join one list.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/memory/detail/MEM_Hold.h"
#include "engine/foundation/memory/MEM_Testing.h"

namespace {

void expectHeapConsistent() {
    char message[256];
    EXPECT_TRUE(MEM_fn_bCheckHeap(message, sizeof message)) << message;
}

bool allBytes(const void* p, uint8_t value, uint32_t size) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (uint32_t i = 0; i < size; ++i)
        if (b[i] != value) return false;
    return true;
}

// Small sizes (the fast lists, which hand a freed block straight back), a
// binned size and a directly mapped one.
class HeldBlocks : public ::testing::TestWithParam<uint32_t> {
protected:
    void TearDown() override { MEM_fn_vEndHold(); }
};

TEST_P(HeldBlocks, AFreedBlockKeepsItsBytesAndIsHandedToNobodyUntilTheHoldEnds) {
    const uint32_t size = GetParam();
    auto* p = static_cast<uint8_t*>(MEM_fn_pvAlloc(size));
    std::memset(p, 0x5A, size);
    MEM_fn_vBeginHold();
    EXPECT_TRUE(MEM_fn_bHoldOpen());
    MEM_fn_vFree(p);
    EXPECT_EQ(MEM_fn_ulHeldCount(), 1u);
    // Requests of the same size get other blocks; the held one is intact.
    std::vector<void*> others;
    for (int i = 0; i < 8; ++i) {
        void* q = MEM_fn_pvAlloc(size);
        EXPECT_NE(q, p);
        std::memset(q, 0x41, size);
        others.push_back(q);
    }
    EXPECT_TRUE(allBytes(p, 0x5A, size));
    expectHeapConsistent();
    MEM_fn_vEndHold();
    EXPECT_FALSE(MEM_fn_bHoldOpen());
    EXPECT_EQ(MEM_fn_ulHeldCount(), 0u);
    expectHeapConsistent();
    // Freed now: outside a hold a free goes at once.
    for (void* q : others) MEM_fn_vFree(q);
    EXPECT_EQ(MEM_fn_ulHeldCount(), 0u);
    expectHeapConsistent();
}

TEST_P(HeldBlocks, AReallocDuringAHoldGivesANewBlockAndLeavesTheOldWhole) {
    const uint32_t size = GetParam();
    for (const uint32_t newSize : {size / 2 + 1, size, 2 * size + 40}) {
        SCOPED_TRACE(newSize);
        auto* p = static_cast<uint8_t*>(MEM_fn_pvAlloc(size));
        for (uint32_t i = 0; i < size; ++i) p[i] = uint8_t(i * 7);
        MEM_fn_vBeginHold();
        auto* q = static_cast<uint8_t*>(MEM_fn_pvRealloc(p, newSize));
        ASSERT_NE(q, p);
        for (uint32_t i = 0; i < size && i < newSize; ++i) ASSERT_EQ(q[i], uint8_t(i * 7)) << i;
        std::memset(q, 0x41, newSize);
        for (uint32_t i = 0; i < size; ++i) ASSERT_EQ(p[i], uint8_t(i * 7)) << i;
        MEM_fn_vEndHold();
        MEM_fn_vFree(q);
        expectHeapConsistent();
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, HeldBlocks, ::testing::Values(24u, 64u, 1000u, 300000u));

std::vector<int> g_released;
void Release(void* p) {
    g_released.push_back(*static_cast<int*>(p));
    // A release that frees: the hold is over, so the block goes at once.
    MEM_fn_vFree(p);
}
int* NewRecord(int id) {
    auto* r = static_cast<int*>(MEM_fn_pvAlloc(sizeof(int)));
    *r = id;
    return r;
}

TEST(MemoryHold, ReleasesWaitForTheEndAndRunInOrderBeforeTheBlocksGo) {
    g_released.clear();
    MEM_fn_vCallAfterHold(Release, NewRecord(1));
    EXPECT_EQ(g_released, std::vector<int>{1}) << "without a hold it runs at once";
    MEM_fn_vBeginHold();
    MEM_fn_vBeginHold();  // a second begin changes nothing
    MEM_fn_vCallAfterHold(Release, NewRecord(2));
    MEM_fn_vFree(MEM_fn_pvAlloc(16));
    MEM_fn_vCallAfterHold(Release, NewRecord(3));
    EXPECT_EQ(g_released, std::vector<int>{1});
    EXPECT_EQ(MEM_fn_ulHeldCount(), 3u);
    MEM_fn_vEndHold();
    EXPECT_EQ(g_released, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(MEM_fn_ulHeldCount(), 0u);
    MEM_fn_vEndHold();  // without a hold: nothing
    expectHeapConsistent();
}

TEST(MemoryHold, FreesFromSeveralThreadsAtOnceAreAllHeldThenFreed) {
    constexpr int kThreads = 4, kBlocks = 500;
    std::vector<std::vector<void*>> blocks(kThreads);
    for (auto& list : blocks)
        for (int i = 0; i < kBlocks; ++i) list.push_back(MEM_fn_pvAlloc(16 + 8 * (i % 9)));
    MEM_fn_vBeginHold();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&blocks, t] {
            for (void* p : blocks[t]) MEM_fn_vFree(p);
            // Allocations beside the frees never get a held block.
            for (int i = 0; i < kBlocks; ++i) MEM_fn_vFree(MEM_fn_pvAlloc(16 + 8 * (i % 9)));
        });
    for (std::thread& t : threads) t.join();
    std::set<void*> held;
    for (auto& list : blocks) held.insert(list.begin(), list.end());
    EXPECT_EQ(MEM_fn_ulHeldCount(), uint32_t(2 * kThreads * kBlocks));
    for (int i = 0; i < 64; ++i) {
        void* p = MEM_fn_pvAlloc(16 + 8 * (i % 9));
        EXPECT_EQ(held.count(p), 0u);
        MEM_fn_vFree(p);
    }
    MEM_fn_vEndHold();
    EXPECT_EQ(MEM_fn_ulHeldCount(), 0u);
    expectHeapConsistent();
}

}  // namespace
