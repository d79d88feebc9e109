// The engine heap: block sizes, free and reuse, reallocation, trimming,
// directly mapped blocks, impossible requests and many threads at once.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/MEMory/MEM.h"
#include "engine/MEMory/MEM_Testing.h"
#include "platform/kernel/vm_testing.h"
#include "tests/kit/Kit.h"

namespace {

// Reports a broken heap without ending the test, so the calling test still gets to its remaining
// frees.
void expectHeapConsistent() {
    char message[256];
    EXPECT_TRUE(MEM_fn_bCheckHeap(message, sizeof message)) << message;
}

// Byte i depends only on the seed and i, not on the size: seed 3 gives 3, 10, 17 and so on, modulo
// 256. A prefix therefore stays checkable after a block is resized.
void fill(void* p, uint32_t size, uint8_t seed) {
    auto* bytes = static_cast<uint8_t*>(p);
    for (uint32_t i = 0; i < size; ++i) bytes[i] = uint8_t(seed + i * 7);
}

// Counterpart of fill. A size of 0 compares nothing and returns true.
bool holds(const void* p, uint32_t size, uint8_t seed) {
    auto* bytes = static_cast<const uint8_t*>(p);
    for (uint32_t i = 0; i < size; ++i)
        if (bytes[i] != uint8_t(seed + i * 7)) return false;
    return true;
}

// A block of `size` bytes carved from the top: free blocks that other tests
// left behind and that could serve it are taken first (kept in `others`).
void* allocateFromTop(uint32_t size, std::vector<void*>& others) {
    // Merges freed blocks first, so that the largest free block reported below takes them into
    // account.
    MEM_fn_vConsolidate();
    for (;;) {
        const uint32_t largest = MEM_fn_stHeapCounts().largestFreeBlock;
        // A block is the request rounded up to 16 plus 16 more, so at most size + 31 bytes. Once
        // the largest free block is below size + 32, the loop can stop.
        if (largest < size + 32) break;
        // For a free block of 128 bytes this asks for 97, which rounds up to 112 and with 16 added
        // is 128 again. Nothing is split off, so each round uses up one free block.
        others.push_back(MEM_fn_pvAlloc(largest - 31));  // exactly that block
    }
    void* p = MEM_fn_pvAlloc(size);
    // The block begins 8 bytes before the pointer handed out, so this sum is its end, which must
    // be where the top block starts.
    EXPECT_EQ(static_cast<char*>(p) - 8 + MEM_fn_ulBlockSize(p), MEM_fn_pvTopBlock());
    return p;
}

void freeAll(std::vector<void*>& blocks) {
    for (void* p : blocks) MEM_fn_vFree(p);
    blocks.clear();
}

}  // namespace

TEST(MemHeap, BlockSizesFollowTheRequestFormula) {
    struct Case {
        uint32_t request;
        uint32_t block;
    };
    // Each size is the request rounded up to 16 plus 16: 17 becomes 32 + 16 = 48, and 100 becomes
    // 112 + 16 = 128. A request of 0 still gets a block of 16.
    const Case cases[] = {{0, 16},  {1, 32},   {12, 32},  {16, 32},   {17, 48},   {32, 48},
                          {33, 64}, {64, 80},  {65, 96},  {100, 128}, {240, 256}, {1000, 1024},
                          {4096, 4112}};
    for (const Case& c : cases) {
        void* p = MEM_fn_pvAlloc(c.request);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(MEM_fn_ulBlockSize(p), c.block) << "request of " << c.request << " bytes";
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << "request of " << c.request << " bytes";
        // The whole request is usable.
        std::memset(p, 0xA5, c.request);
        MEM_fn_vFree(p);
    }
    expectHeapConsistent();
}

TEST(MemHeap, FreedBlocksAreReusedAndNullIsIgnored) {
    MEM_fn_vFree(nullptr);
    void* a = MEM_fn_pvAlloc(40);  // a fast block
    MEM_fn_vFree(a);
    EXPECT_EQ(MEM_fn_pvAlloc(40), a);
    void* b = MEM_fn_pvAlloc(200);  // a small-bin block
    // Allocated after b, to stand between b and the top so that freeing b does not merge it into
    // the top.
    void* guard = MEM_fn_pvAlloc(8);
    MEM_fn_vFree(b);
    EXPECT_EQ(MEM_fn_pvAlloc(200), b);
    // Both addresses were handed out a second time by the checks above, so this is the one free
    // owed for each.
    MEM_fn_vFree(a);
    MEM_fn_vFree(b);
    MEM_fn_vFree(guard);
    expectHeapConsistent();
}

TEST(MemHeap, RelocationDoneBitDoesNotDisturbFreeAndReuse) {
    // A fast block, a small block and a large block, each marked done.
    for (uint32_t request : {24u, 200u, 5000u}) {
        // The small blocks before and after p stay allocated while p is freed, which keeps p from
        // merging with its neighbours. The same request can then get the same address back.
        void* before = MEM_fn_pvAlloc(16);
        void* p = MEM_fn_pvAlloc(request);
        void* after = MEM_fn_pvAlloc(16);
        const uint32_t size = MEM_fn_ulBlockSize(p);
        ASSERT_TRUE(MEM_fn_bBeginRelocation(p));
        EXPECT_NE(MEM_fn_ulBlockHeader(p) & MEM_k_RelocationDone, 0u);
        EXPECT_EQ(MEM_fn_ulBlockSize(p), size) << "the done bit is not part of the size";
        EXPECT_FALSE(MEM_fn_bBeginRelocation(p)) << "a second visit in the same pass";
        // Freed with the done bit still set. If the free path took the bit as part of the size,
        // the heap check or the reuse below would fail.
        MEM_fn_vFree(p);
        expectHeapConsistent();
        void* again = MEM_fn_pvAlloc(request);
        EXPECT_EQ(again, p) << "request of " << request;
        EXPECT_EQ(MEM_fn_ulBlockSize(again), size);
        MEM_fn_vFree(again);
        MEM_fn_vFree(before);
        MEM_fn_vFree(after);
    }
    expectHeapConsistent();
}

TEST(MemHeap, ReallocKeepsContentsWhenGrowingAndShrinking) {
    void* p = MEM_fn_pvRealloc(nullptr, 10);  // a null block allocates
    fill(p, 10, 3);
    // The sizes swing between small and large on purpose. 300000 lies above the 262144 bytes from
    // which requests are mapped directly, so contents also have to survive moves into and out of a
    // mapped block.
    const uint32_t sizes[] = {100, 20, 3000, 300000, 50, 70000, 5};
    uint32_t kept = 10;
    for (uint32_t size : sizes) {
        void* blocker = MEM_fn_pvAlloc(32);  // keep it from always growing in place
        p = MEM_fn_pvRealloc(p, size);
        ASSERT_NE(p, nullptr);
        // Only the shorter of the two lengths survives a resize: from 10 to 100 bytes 10 are
        // checked, from 100 to 20 only 20.
        const uint32_t check = kept < size ? kept : size;
        EXPECT_TRUE(holds(p, check, 3)) << "after realloc to " << size;
        // Extends the same pattern over the new length, so the next round can check all of it.
        fill(p, size, 3);
        kept = size;
        MEM_fn_vFree(blocker);
        expectHeapConsistent();
    }
    MEM_fn_vFree(p);
}

TEST(MemHeap, LargeRequestsAreDirectlyMappedAndUnmappedOnFree) {
    // Larger than any free block, so that no bin can serve it.
    MEM_fn_vConsolidate();
    // Starts above the largest free block and is raised to 262144 if needed, the smallest request
    // that is mapped directly.
    uint32_t request = MEM_fn_stHeapCounts().largestFreeBlock + 16;
    if (request < 262144) request = 262144;
    vm_testing::Recorder recorder;
    void* p = MEM_fn_pvAlloc(request);
    ASSERT_NE(p, nullptr);
    EXPECT_NE(MEM_fn_ulBlockHeader(p) & MEM_k_DirectlyMapped, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    // Writing the first and the last byte shows that the mapping covers the whole request.
    static_cast<char*>(p)[0] = 1;
    static_cast<char*>(p)[request - 1] = 1;
    const auto events = recorder.events();
    ASSERT_FALSE(events.empty());
    // The last event of the allocation gives the address of the region, and the free must release
    // that same address.
    const uintptr_t region = events.back().address;
    MEM_fn_vFree(p);
    bool released = false;
    for (const auto& e : recorder.events())
        if (e.op == vm_testing::Op::Release && e.address == region && e.ok) released = true;
    EXPECT_TRUE(released);

    // 262111 bytes round up to 262112, and with 16 added the block is 262128, just under 262144.
    void* small = MEM_fn_pvAlloc(262143 - 32);  // below the threshold: from the heap
    EXPECT_EQ(MEM_fn_ulBlockHeader(small) & MEM_k_DirectlyMapped, 0u);
    MEM_fn_vFree(small);
    expectHeapConsistent();
}

TEST(MemHeap, FreeingNextToTheTopTrimsItBackToAPage) {
    std::vector<void*> others;
    void* below = allocateFromTop(64, others);
    void* big = allocateFromTop(200000, others);  // under the mapping threshold
    ASSERT_EQ(MEM_fn_ulBlockHeader(big) & MEM_k_DirectlyMapped, 0u);
    // Started after the allocations, so the events seen below come from the free alone.
    vm_testing::Recorder recorder;
    MEM_fn_vFree(big);
    // The freed block of 200016 bytes joins the top and takes it past the trim threshold of 128
    // KB, after which less than a page and 16 bytes may remain.
    EXPECT_LT(MEM_fn_ulTopSize(), 4096u + 16u);
    bool decommitted = false;
    for (const auto& e : recorder.events())
        if (e.op == vm_testing::Op::Decommit && e.ok) decommitted = true;
    EXPECT_TRUE(decommitted);
    MEM_fn_vFree(below);
    freeAll(others);
    expectHeapConsistent();
}

TEST(MemHeap, TopBelowTheTrimThresholdIsKept) {
    std::vector<void*> others;
    void* below = allocateFromTop(64, others);
    // Gives back spare top space left by earlier tests, which could otherwise add to the 100016
    // bytes freed below and push the top over the threshold.
    MEM_fn_bTrimTop(0);
    void* block = allocateFromTop(100000, others);  // the top ends well under 128 KB after its free
    vm_testing::Recorder recorder;
    MEM_fn_vFree(block);
    for (const auto& e : recorder.events()) EXPECT_NE(e.op, vm_testing::Op::Decommit);
    EXPECT_GE(MEM_fn_ulTopSize(), 100000u);
    MEM_fn_vFree(below);
    freeAll(others);
}

// The no-lock forms return null and set errno, whereas the plain forms end the program, as the
// death test below shows.
TEST(MemHeap, ImpossibleRequestFailsInTheNoLockFormAfterTheGiveBackStep) {
    kit::DbgCapture capture;
    for (uint32_t request : {0xFFFFFFE0u, 0xFFFFFFFFu}) {
        capture.clear();
        // Cleared before each attempt, so that ENOMEM can only come from the call being checked.
        errno = 0;
        EXPECT_EQ(MEM_fn_pvAllocNoLock(request), nullptr);
        EXPECT_EQ(errno, ENOMEM);
        EXPECT_TRUE(capture.contains(DBG_k_Trace, std::to_string(request))) << "the request size is reported";
        EXPECT_TRUE(capture.contains(DBG_k_Trace, "Total free memory : "));
        void* p = MEM_fn_pvAlloc(8);
        errno = 0;
        EXPECT_EQ(MEM_fn_pvReallocNoLock(p, request), nullptr);
        EXPECT_EQ(errno, ENOMEM);
        MEM_fn_vFree(p);  // the block is still ours after a failed reallocation
    }
    // Just under the limit the request fails for want of memory, not at once.
    expectHeapConsistent();
}

TEST(MemHeapDeathTest, ExhaustedHeapStopsTheProgramInOrder) {
    // Runs each death test in a freshly started process, which suits a program that has other
    // threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern also checks the order: the request size, 0xFFFFFFE0 in decimal, has to be
    // printed before the free memory report, with any lines between them.
    EXPECT_EXIT(MEM_fn_pvAlloc(0xFFFFFFE0u), testing::ExitedWithCode(DBG_k_FatalExitCode),
                "4294967264 bytes(.|\n)*Total free memory");
    EXPECT_EXIT(
        {
            void* p = MEM_fn_pvAlloc(16);
            MEM_fn_pvRealloc(p, 0xFFFFFFF0u);
        },
        testing::ExitedWithCode(DBG_k_FatalExitCode), "4294967280 bytes");
}

TEST(MemHeap, RandomAllocationsKeepTheHeapConsistent) {
    auto& rng = kit::rng();
    struct Live {
        void* p;
        uint32_t size;
        uint8_t seed;
    };
    std::vector<Live> live;
    for (int step = 0; step < 20000; ++step) {
        // Half of the steps allocate, three in ten free and two in ten resize. With nothing live,
        // the step always allocates.
        const int action = int(rng() % 10);
        if (action < 5 || live.empty()) {
            const uint32_t sizes[] = {0, 8, 16, 17, 64, 80, 200, 1000, 5000, 70000, 300000};
            uint32_t size = sizes[rng() % 11];
            if (rng() % 2) size += uint32_t(rng() % 64);
            void* p = MEM_fn_pvAlloc(size);
            const auto seed = uint8_t(rng());
            fill(p, size, seed);
            live.push_back({p, size, seed});
        } else if (action < 8) {
            const size_t i = rng() % live.size();
            ASSERT_TRUE(holds(live[i].p, live[i].size, live[i].seed)) << "step " << step;
            MEM_fn_vFree(live[i].p);
            // The last entry fills the gap, so removal takes constant time; the order of the list
            // does not matter.
            live[i] = live.back();
            live.pop_back();
        } else {
            const size_t i = rng() % live.size();
            // The size can come out as 0. The content check and the refill then cover no bytes,
            // and the returned pointer stays in the list to be freed later.
            const uint32_t size = uint32_t(rng() % 20000);
            void* p = MEM_fn_pvRealloc(live[i].p, size);
            const uint32_t kept = live[i].size < size ? live[i].size : size;
            ASSERT_TRUE(holds(p, kept, live[i].seed)) << "step " << step;
            fill(p, size, live[i].seed);
            live[i].p = p;
            live[i].size = size;
        }
        // The full heap check runs at step 0 and then every 1000 steps, 20 times in all, which
        // narrows down where damage arose.
        if (step % 1000 == 0) {
            char message[256];
            ASSERT_TRUE(MEM_fn_bCheckHeap(message, sizeof message)) << "step " << step << ": " << message;
        }
    }
    for (const Live& l : live) {
        EXPECT_TRUE(holds(l.p, l.size, l.seed));
        MEM_fn_vFree(l.p);
    }
    expectHeapConsistent();
}

TEST(MemHeap, ManyThreadsAllocatingAndFreeingStayConsistent) {
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    // Each thread writes only its own element, and the main thread reads them after the joins, so
    // no lock is needed.
    std::vector<int> faults(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &faults] {
            // Each thread has a generator of its own with a fixed seed, so its choices repeat from
            // run to run although the interleaving does not.
            std::mt19937 rng(1000u + unsigned(t));
            std::vector<std::pair<void*, uint32_t>> mine;
            for (int step = 0; step < 5000; ++step) {
                // Allocates about two times in three while fewer than 64 blocks are held, and
                // otherwise works on an existing one.
                if (mine.size() < 64 && (rng() % 3 != 0 || mine.empty())) {
                    const uint32_t size = 1 + rng() % (rng() % 8 == 0 ? 40000 : 300);
                    auto* p = static_cast<uint8_t*>(MEM_fn_pvAlloc(size));
                    // Fills the block with the thread's mark, 1 to 8. Another value found later
                    // means that two threads were given overlapping memory.
                    std::memset(p, t + 1, size);
                    mine.push_back({p, size});
                } else {
                    const size_t i = rng() % mine.size();
                    auto* p = static_cast<uint8_t*>(mine[i].first);
                    for (uint32_t k = 0; k < mine[i].second; ++k)
                        if (p[k] != uint8_t(t + 1)) {
                            ++faults[t];
                            break;
                        }
                    if (rng() % 4 == 0) {
                        const uint32_t size = 1 + rng() % 2000;
                        p = static_cast<uint8_t*>(MEM_fn_pvRealloc(p, size));
                        // The whole block is marked again, because bytes gained by growing do not
                        // carry the mark yet.
                        std::memset(p, t + 1, size);
                        mine[i] = {p, size};
                    } else {
                        MEM_fn_vFree(p);
                        mine[i] = mine.back();
                        mine.pop_back();
                    }
                }
            }
            for (auto& m : mine) MEM_fn_vFree(m.first);
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(faults[t], 0) << "thread " << t << " saw another's writes";
    expectHeapConsistent();
}

TEST(MemHeap, MutexesExistBeforeMainAndAreDistinct) {
    void* handles[] = {MEM_g_hAllocationMutex, MEM_g_ahEngineMutex[0].hHandle, MEM_g_ahEngineMutex[1].hHandle,
                       MEM_g_ahEngineMutex[2].hHandle, MEM_g_hScratchMutex, MEM_g_hEngineLock};
    // The inner loop stops before i, so each pair of the six handles is compared once.
    for (size_t i = 0; i < std::size(handles); ++i) {
        EXPECT_NE(handles[i], nullptr) << "mutex " << i;
        for (size_t j = 0; j < i; ++j) EXPECT_NE(handles[i], handles[j]);
    }
    // The engine lock and the third engine mutex nest on one thread.
    MEM_fn_vLockEngine();
    // Taking the lock again on the same thread would hang here if it did not nest. Each lock is
    // matched by one unlock below.
    MEM_fn_vLockEngine();
    MEM_fn_vLockThirdEngineMutex();
    MEM_fn_vUnlockThirdEngineMutex();
    MEM_fn_vUnlockEngine();
    MEM_fn_vUnlockEngine();
}

TEST(MemHeap, FailedGrowthFallsBackToSpaceOfItsOwn) {
    std::vector<void*> others;
    void* below = allocateFromTop(64, others);
    // Shrinks the top so that the 200000 bytes below cannot come from it and the heap has to
    // commit more memory, which is the call made to fail.
    MEM_fn_bTrimTop(0);
    const uint32_t segments = MEM_fn_stHeapCounts().segments;
    {
        vm_testing::Recorder recorder;
        vm_testing::FailNextAllocs(1);  // the commit in the newest region fails
        void* p = MEM_fn_pvAlloc(200000);
        fill(p, 200000, 9);
        const auto events = recorder.events();
        ASSERT_GE(events.size(), 3u);
        EXPECT_FALSE(events[0].ok);
        // The fallback reserves and commits at least 1 MB in one call.
        EXPECT_EQ(events[1].op, vm_testing::Op::Reserve);
        EXPECT_GE(events[1].size, 1048576u);
        // The new space is not joined to the old region but counted as a segment of its own.
        EXPECT_EQ(MEM_fn_stHeapCounts().segments, segments + 1);
        expectHeapConsistent();
        // The heap goes on growing past the new space.
        std::vector<void*> more;
        // Twelve blocks of 150016 bytes come to about 1.8 MB, more than the 1 MB minimum of the
        // fallback, so the heap is made to grow again after the failure.
        for (int i = 0; i < 12; ++i) more.push_back(MEM_fn_pvAlloc(150000));
        expectHeapConsistent();
        EXPECT_TRUE(holds(p, 200000, 9));
        freeAll(more);
        MEM_fn_vFree(p);
    }
    MEM_fn_vFree(below);
    freeAll(others);
    expectHeapConsistent();
}
