// Freed blocks held back and poisoned in the AddressSanitizer tree: a stale
// pointer into a freed engine block is reported, not handed to the next
// record. The heap's layout tests of this program run with the hold-back off
// (they check where blocks land), so the environment below turns it off and
// these tests turn it on for themselves.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/memory/MEM_Testing.h"
#include "tests/kit/AsanKit.h"


namespace {

class LayoutTestsWithoutHoldBack : public ::testing::Environment {
public:
    void SetUp() override { MEM_fn_bKeepFreedBlocks(false); }
};
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new LayoutTestsWithoutHoldBack);

class HoldBack : public ::testing::Test {
protected:
    void SetUp() override {
        if (!MEM_fn_bFreedBlocksKeptInThisBuild()) GTEST_SKIP() << "freed blocks are held back in the ASan tree only";
        MEM_fn_bKeepFreedBlocks(true);
    }
    void TearDown() override {
        MEM_fn_bKeepFreedBlocks(false);
        char message[256];
        EXPECT_TRUE(MEM_fn_bCheckHeap(message, sizeof message)) << message;
    }
};

#ifdef KOLM_TEST_ASAN
bool poisoned(const void* p) { return __asan_address_is_poisoned(p) != 0; }
#endif

TEST_F(HoldBack, FreedBlockIsPoisonedAndNotReusedAtOnce) {
#ifdef KOLM_TEST_ASAN
    // Sizes from the fast bins, the small bins, a large bin and a directly
    // mapped block: each path of the free keeps the block.
    for (const uint32_t size : {8u, 40u, 200u, 4000u, 70000u, 300000u}) {
        SCOPED_TRACE(size);
        char* p = static_cast<char*>(MEM_fn_pvAlloc(size));
        std::memset(p, 0x5A, size);
        EXPECT_FALSE(poisoned(p));
        EXPECT_FALSE(poisoned(p + size - 1));
        MEM_fn_vFree(p);
        EXPECT_TRUE(poisoned(p));
        EXPECT_TRUE(poisoned(p + size - 1));
        // The same size at once gets another block: the old one is held.
        char* q = static_cast<char*>(MEM_fn_pvAlloc(size));
        EXPECT_NE(q, p);
        EXPECT_FALSE(poisoned(q + size - 1));
        MEM_fn_vFree(q);
    }
#endif
}

TEST_F(HoldBack, StaleWriteIsReported) {
#ifdef KOLM_TEST_ASAN
    // The fault that hid in the engine heap: a pointer into a freed record
    // written through after the record was freed.
    EXPECT_DEATH(
        {
            auto* counts = static_cast<uint32_t*>(MEM_fn_pvAlloc(64));
            MEM_fn_vFree(counts);
            volatile uint32_t* stale = counts;
            stale[3] = 7;
        },
        "use-after-poison");
    EXPECT_DEATH(
        {
            void* p = MEM_fn_pvAlloc(32);
            MEM_fn_vFree(p);
            MEM_fn_vFree(p);
        },
        "freed twice");
#endif
}

TEST_F(HoldBack, StaleUseDuringAHoldIsReported) {
#ifdef KOLM_TEST_ASAN
    // While a drawing reads its snapshot the heap holds what is freed, but a
    // record made after the snapshot is named by no copy: a pointer kept into
    // it after its free is as stale as outside the hold.
    EXPECT_DEATH(
        {
            MEM_fn_vBeginHold();
            auto* counts = static_cast<uint32_t*>(MEM_fn_pvAlloc(64));
            MEM_fn_vFree(counts);
            volatile uint32_t* stale = counts;
            stale[3] = 7;
        },
        "use-after-poison");
    EXPECT_DEATH(
        {
            MEM_fn_vBeginHold();
            auto* list = static_cast<uint32_t*>(MEM_fn_pvAlloc(64));
            auto* grown = static_cast<uint32_t*>(MEM_fn_pvRealloc(list, 4000));
            grown[0] = 1;
            volatile uint32_t* stale = list;
            stale[0] = 7;
        },
        "use-after-poison");
    EXPECT_DEATH(
        {
            MEM_fn_vBeginHold();
            void* p = MEM_fn_pvAlloc(32);
            MEM_fn_vFree(p);
            MEM_fn_vFree(p);
            MEM_fn_vEndHold();
        },
        "freed twice");
#endif
}

TEST_F(HoldBack, DuringAHoldWhatTheSnapshotMayNameStaysReadableAndTheRestIsPoisoned) {
#ifdef KOLM_TEST_ASAN
    for (const uint32_t size : {40u, 4000u, 300000u}) {
        SCOPED_TRACE(size);
        auto* before = static_cast<char*>(MEM_fn_pvAlloc(size));
        std::memset(before, 0x5A, size);
        MEM_fn_vBeginHold();
        MEM_fn_vFree(before);
        char* after = static_cast<char*>(MEM_fn_pvAlloc(size));
        MEM_fn_vFree(after);
        EXPECT_FALSE(poisoned(before)) << "the drawing may read a block that existed at its snapshot";
        EXPECT_FALSE(poisoned(before + size - 1));
        EXPECT_EQ(before[size - 1], 0x5A);
        EXPECT_TRUE(poisoned(after)) << "a block allocated during the hold";
        EXPECT_TRUE(poisoned(after + size - 1));
        EXPECT_EQ(MEM_fn_ulHeldCount(), 1u);
        // Neither is handed out again during the hold.
        char* again = static_cast<char*>(MEM_fn_pvAlloc(size));
        EXPECT_NE(again, before);
        EXPECT_NE(again, after);
        MEM_fn_vEndHold();
        EXPECT_TRUE(poisoned(before)) << "freed at the end of the hold";
        // Allocated during the last hold, freed outside one: kept as always.
        MEM_fn_vFree(again);
        EXPECT_TRUE(poisoned(again));
    }
#endif
}

TEST_F(HoldBack, ReallocMovesAndKeepsTheContents) {
#ifdef KOLM_TEST_ASAN
    for (const uint32_t to : {16u, 100u, 5000u}) {
        SCOPED_TRACE(to);
        auto* p = static_cast<unsigned char*>(MEM_fn_pvAlloc(100));
        for (int i = 0; i < 100; ++i) p[i] = static_cast<unsigned char>(i);
        auto* q = static_cast<unsigned char*>(MEM_fn_pvRealloc(p, to));
        EXPECT_NE(q, p);
        EXPECT_TRUE(poisoned(p));
        for (uint32_t i = 0; i < (to < 100 ? to : 100); ++i) ASSERT_EQ(q[i], i);
        MEM_fn_vFree(q);
    }
#endif
}

TEST_F(HoldBack, DrainingGivesTheHeapBackAsIfEveryFreeWereDone) {
    // Readings that tests compare before and after a round see the held
    // blocks as free; many frees past the hold-back's bounds release the
    // oldest in order and the heap stays consistent.
    MEM_fn_vConsolidate();
    const MEM_st_HeapCounts before = MEM_fn_stHeapCounts();
    std::vector<void*> blocks;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 3000; ++i) blocks.push_back(MEM_fn_pvAlloc(uint32_t(16 + (i * 37) % 30000)));
        for (void* p : blocks) MEM_fn_vFree(p);
        blocks.clear();
    }
    // Every block came back to the top (which may have been trimmed): none
    // is left held, in a bin or in a fast bin.
    MEM_fn_vConsolidate();
    const MEM_st_HeapCounts after = MEM_fn_stHeapCounts();
    EXPECT_LE(after.binnedBlocks, before.binnedBlocks);
    EXPECT_LE(after.fastBlocks, before.fastBlocks);
}

}  // namespace
