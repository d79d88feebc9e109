// The engine heap: block sizes, free and reuse, reallocation, trimming,
// directly mapped blocks, impossible requests and many threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/memory/detail/MEM_Heap.h"  // the bin lists, to see where a free block was put
#include "engine/foundation/memory/MEM_Testing.h"
#include "platform/kernel/kernel_testing.h"
#include "tests/kit/Kit.h"

namespace {

void expectHeapConsistent() {
    char message[256];
    EXPECT_TRUE(MEM_fn_bCheckHeap(message, sizeof message)) << message;
}

// Byte i of a block filled with a seed is seed + 7 i (mod 256), which repeats
// every 256 bytes: blocks are written and compared a period at a time, since
// the random tests move hundreds of megabytes through these two.
struct Period {
    explicit Period(uint8_t seed) {
        for (uint32_t i = 0; i < 256; ++i) bytes[i] = uint8_t(seed + i * 7);
    }
    uint8_t bytes[256];
};

void fill(void* p, uint32_t size, uint8_t seed) {
    const Period period(seed);
    auto* bytes = static_cast<uint8_t*>(p);
    for (uint32_t at = 0; at < size; at += 256) std::memcpy(bytes + at, period.bytes, std::min(256u, size - at));
}

bool holds(const void* p, uint32_t size, uint8_t seed) {
    const Period period(seed);
    auto* bytes = static_cast<const uint8_t*>(p);
    for (uint32_t at = 0; at < size; at += 256)
        if (std::memcmp(bytes + at, period.bytes, std::min(256u, size - at)) != 0) return false;
    return true;
}

// The block a request of r bytes needs: (r + 31) & ~15, at least 16.
uint32_t blockFor(uint32_t request) { return (request + 31) & ~15u; }
// The request that gets a block of exactly `block` bytes (32 or more).
uint32_t requestFor(uint32_t block) { return block - 31; }

// A block of `size` bytes carved from the top: free blocks that other tests
// left behind and that could serve it are taken first (kept in `others`).
void* allocateFromTop(uint32_t size, std::vector<void*>& others) {
    MEM_fn_vConsolidate();
    for (;;) {
        const uint32_t largest = MEM_fn_stHeapCounts().largestFreeBlock;
        if (largest < blockFor(size)) break;
        others.push_back(MEM_fn_pvAlloc(requestFor(largest)));  // exactly that block
    }
    void* p = MEM_fn_pvAlloc(size);
    EXPECT_EQ(static_cast<char*>(p) - 8 + MEM_fn_ulBlockSize(p), MEM_fn_pvTopBlock());
    return p;
}

void freeAll(std::vector<void*>& blocks) {
    for (void* p : blocks) MEM_fn_vFree(p);
    blocks.clear();
}

char* blockStart(void* payload) { return static_cast<char*>(payload) - 8; }

// Blocks in use that make `size` bytes (a multiple of 16, 32 or more) side by
// side, between two blocks in use which go to `kept`; freed, they merge into
// one free block of that size. Blocks of 256 KB or more are mapped on their
// own, so a large size is made of several pieces carved from the top. Free
// blocks that could serve a piece are taken first (into `kept`), so every
// carving is done before anything is freed.
std::vector<void*> carveSideBySide(uint32_t size, std::vector<void*>& kept) {
    constexpr uint32_t kPiece = 262144 - 16;  // the largest block the top serves
    for (;;) {
        kept.push_back(allocateFromTop(200, kept));
        std::vector<void*> pieces;
        char* end = blockStart(kept.back()) + MEM_fn_ulBlockSize(kept.back());
        bool sideBySide = true;
        for (uint32_t left = size; left > 0 && sideBySide;) {
            uint32_t piece = left <= kPiece ? left : kPiece;
            if (left - piece != 0 && left - piece < 32) piece -= 32;  // the last piece needs a request
            void* p = allocateFromTop(requestFor(piece), kept);
            pieces.push_back(p);
            sideBySide = blockStart(p) == end && MEM_fn_ulBlockSize(p) == piece;
            end = blockStart(p) + piece;
            left -= piece;
        }
        void* after = allocateFromTop(200, kept);
        kept.push_back(after);
        if (sideBySide && blockStart(after) == end) return pieces;
        // The top moved to new space on the way: keep what was carved and try again.
        kept.insert(kept.end(), pieces.begin(), pieces.end());
    }
}

// The bin whose list holds the free block with payload p; -1 when none does.
int binHolding(void* p) {
    const mem::Chunk block = mem::memToChunk(p);
    for (int i = 1; i < mem::kBinCount; ++i)
        for (mem::Chunk q = mem::fd(mem::binAt(i)); q != mem::binAt(i); q = mem::fd(q))
            if (q == block) return i;
    return -1;
}

}  // namespace

TEST(MemHeap, BlockSizesFollowTheRequestFormula) {
    struct Case {
        uint32_t request;
        uint32_t block;
    };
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
    void* guard = MEM_fn_pvAlloc(8);
    MEM_fn_vFree(b);
    EXPECT_EQ(MEM_fn_pvAlloc(200), b);
    MEM_fn_vFree(a);
    MEM_fn_vFree(b);
    MEM_fn_vFree(guard);
    expectHeapConsistent();
}

TEST(MemHeap, RelocationDoneBitDoesNotDisturbFreeAndReuse) {
    // A fast block, a small block and a large block, each marked done.
    for (uint32_t request : {24u, 200u, 5000u}) {
        void* before = MEM_fn_pvAlloc(16);
        void* p = MEM_fn_pvAlloc(request);
        void* after = MEM_fn_pvAlloc(16);
        const uint32_t size = MEM_fn_ulBlockSize(p);
        ASSERT_TRUE(MEM_fn_bBeginRelocation(p));
        EXPECT_NE(MEM_fn_ulBlockHeader(p) & MEM_k_RelocationDone, 0u);
        EXPECT_EQ(MEM_fn_ulBlockSize(p), size) << "the done bit is not part of the size";
        EXPECT_FALSE(MEM_fn_bBeginRelocation(p)) << "a second visit in the same pass";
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
    const uint32_t sizes[] = {100, 20, 3000, 300000, 50, 70000, 5};
    uint32_t kept = 10;
    for (uint32_t size : sizes) {
        void* blocker = MEM_fn_pvAlloc(32);  // keep it from always growing in place
        p = MEM_fn_pvRealloc(p, size);
        ASSERT_NE(p, nullptr);
        const uint32_t check = kept < size ? kept : size;
        EXPECT_TRUE(holds(p, check, 3)) << "after realloc to " << size;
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
    uint32_t request = MEM_fn_stHeapCounts().largestFreeBlock + 16;
    if (request < 262144) request = 262144;
    vm_testing::Recorder recorder;
    void* p = MEM_fn_pvAlloc(request);
    ASSERT_NE(p, nullptr);
    EXPECT_NE(MEM_fn_ulBlockHeader(p) & MEM_k_DirectlyMapped, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    static_cast<char*>(p)[0] = 1;
    static_cast<char*>(p)[request - 1] = 1;
    const auto events = recorder.events();
    ASSERT_FALSE(events.empty());
    const uintptr_t region = events.back().address;
    MEM_fn_vFree(p);
    bool released = false;
    for (const auto& e : recorder.events())
        if (e.op == vm_testing::Op::Release && e.address == region && e.ok) released = true;
    EXPECT_TRUE(released);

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
    vm_testing::Recorder recorder;
    MEM_fn_vFree(big);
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
    MEM_fn_bTrimTop(0);
    void* block = allocateFromTop(100000, others);  // the top ends well under 128 KB after its free
    vm_testing::Recorder recorder;
    MEM_fn_vFree(block);
    for (const auto& e : recorder.events()) EXPECT_NE(e.op, vm_testing::Op::Decommit);
    EXPECT_GE(MEM_fn_ulTopSize(), 100000u);
    MEM_fn_vFree(below);
    freeAll(others);
}

TEST(MemHeap, ImpossibleRequestFailsInTheNoLockFormAfterTheGiveBackStep) {
    kit::DbgCapture capture;
    // At the limit and past it; then just under it, where the block would be
    // 0xFFFFFFF0 bytes (a size that wraps when a minimum block is added to
    // it), and a request whose block passes what the size bits hold.
    for (uint32_t request : {0xFFFFFFE0u, 0xFFFFFFFFu, 0xFFFFFFDFu, 0xFFFFFFD1u, 0x40000000u}) {
        capture.clear();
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
        expectHeapConsistent();
    }
}

TEST(MemHeapDeathTest, ExhaustedHeapStopsTheProgramInOrder) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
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
            live[i] = live.back();
            live.pop_back();
        } else {
            const size_t i = rng() % live.size();
            const uint32_t size = uint32_t(rng() % 20000);
            void* p = MEM_fn_pvRealloc(live[i].p, size);
            const uint32_t kept = live[i].size < size ? live[i].size : size;
            ASSERT_TRUE(holds(p, kept, live[i].seed)) << "step " << step;
            fill(p, size, live[i].seed);
            live[i].p = p;
            live[i].size = size;
        }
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
    std::vector<int> faults(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &faults] {
            std::mt19937 rng(1000u + unsigned(t));
            std::vector<std::pair<void*, uint32_t>> mine;
            for (int step = 0; step < 5000; ++step) {
                if (mine.size() < 64 && (rng() % 3 != 0 || mine.empty())) {
                    const uint32_t size = 1 + rng() % (rng() % 8 == 0 ? 40000 : 300);
                    auto* p = static_cast<uint8_t*>(MEM_fn_pvAlloc(size));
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
    for (size_t i = 0; i < std::size(handles); ++i) {
        EXPECT_NE(handles[i], nullptr) << "mutex " << i;
        for (size_t j = 0; j < i; ++j) EXPECT_NE(handles[i], handles[j]);
    }
    // The engine lock and the third engine mutex nest on one thread.
    MEM_fn_vLockEngine();
    MEM_fn_vLockEngine();
    MEM_fn_vLockThirdEngineMutex();
    MEM_fn_vUnlockThirdEngineMutex();
    MEM_fn_vUnlockEngine();
    MEM_fn_vUnlockEngine();
}

TEST(MemHeap, FailedGrowthFallsBackToSpaceOfItsOwn) {
    std::vector<void*> others;
    void* below = allocateFromTop(64, others);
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
        EXPECT_EQ(MEM_fn_stHeapCounts().segments, segments + 1);
        expectHeapConsistent();
        // The heap goes on growing past the new space.
        std::vector<void*> more;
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

// Bin indexes worked out by hand: below 256 bytes one bin per 8 bytes (index =
// size / 8; bin 1 is the unsorted list), then four bins per power of two from
// 256 bytes, each a quarter of its power of two wide, and bin 95 for 16 MB and
// above. Each free block is sorted into a bin by a request that none of them
// can serve, then looked for in the bin lists.
TEST(MemHeap, FreeBlocksAreSortedIntoTheirBins) {
    struct Case {
        uint32_t size;
        int bin;
    };
    const Case cases[] = {
        {16, 2},                 // the smallest block
        {240, 30},
        {248, 31},               // the last small bin; no block has this size
        {256, 32},               // [256, 512): bins 32..35, 64 bytes each
        {304, 32},
        {320, 33},
        {496, 35},
        {512, 36},               // [512, 1024): bins 36..39, 128 bytes each
        {65536, 64},             // 2^16: 32 + 4 * 8
        {14 * 1048576 - 16, 94}, // [8 MB, 16 MB): bins 92..95, 2 MB each
        {14 * 1048576, 95},
        {16 * 1048576, 95},      // 16 MB and above
        {0x3FFFFFF0u, 95},       // the largest size a size word holds
    };
    for (const Case& c : cases) EXPECT_EQ(mem::binIndex(c.size), c.bin) << c.size << " bytes";

    std::vector<void*> kept;
    std::vector<std::pair<std::vector<void*>, const Case*>> carved;
    for (const Case& c : cases)
        if (c.size >= 32 && c.size % 16 == 0 && c.size <= 16 * 1048576)
            carved.push_back({carveSideBySide(c.size, kept), &c});
    std::vector<std::pair<void*, const Case*>> freed;
    for (const auto& [pieces, c] : carved) {
        for (void* p : pieces) MEM_fn_vFree(p);
        freed.push_back({pieces[0], c});
    }
    void* sorter = MEM_fn_pvAlloc(64 * 1048576);  // larger than all of them: mapped after the sort
    EXPECT_NE(MEM_fn_ulBlockHeader(sorter) & MEM_k_DirectlyMapped, 0u);
    for (const auto& [p, c] : freed) {
        EXPECT_EQ(MEM_fn_ulBlockSize(p), c->size);
        EXPECT_EQ(binHolding(p), c->bin) << c->size << " bytes";
    }
    expectHeapConsistent();
    MEM_fn_vFree(sorter);
    freeAll(kept);
    expectHeapConsistent();
}

namespace {

// Takes every free block of the heap into `kept`, so that the bins hold
// only what a test frees next.
void takeEveryFreeBlock(std::vector<void*>& kept) {
    MEM_fn_vConsolidate();
    for (uint32_t largest; (largest = MEM_fn_stHeapCounts().largestFreeBlock) >= 16;)
        kept.push_back(MEM_fn_pvAlloc(largest == 16 ? 0 : requestFor(largest)));
}

}  // namespace

// A request that no free block of its own size serves takes the smallest
// free block of the next non-empty bin, found through the bin map: within a
// map word, across one or two words, and past a bin whose bit outlived its
// last block (emptied by an exact fit, which leaves the bit set).
TEST(MemHeap, ARequestTakesTheNextNonEmptyBinThroughTheBinMap) {
    struct Case {
        const char* what;
        std::vector<uint32_t> free;  // free blocks, sorted into their bins
        uint32_t emptied;            // a free block then taken by an exact fit (0: none)
        uint32_t request;            // block size asked for
        uint32_t taken;              // the free block that serves it
    };
    const Case cases[] = {
        {"small, same word", {48, 240}, 0, 32, 48},
        {"small bin to the first large bins", {512, 1024}, 0, 240, 512},
        {"the next bin, not the larger block", {2048, 1040}, 0, 272, 1040},
        {"two words up", {65536, 131072}, 0, 240, 65536},
        {"from bin 63 to 64", {65536}, 0, 61440, 65536},
        {"past a stale bit", {2048}, 512, 304, 2048},
        {"past a stale small bin", {96}, 64, 48, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<void*> kept;
        std::vector<std::vector<void*>> carved;
        for (uint32_t size : c.free) carved.push_back(carveSideBySide(size, kept));
        std::vector<void*> emptied;
        if (c.emptied) emptied = carveSideBySide(c.emptied, kept);
        takeEveryFreeBlock(kept);
        if (c.emptied) {
            // Sorted into its bin, then taken back by a request of its exact size.
            MEM_fn_vFree(emptied[0]);
            MEM_fn_vFree(MEM_fn_pvAlloc(64 * 1048576));
            ASSERT_EQ(binHolding(emptied[0]), mem::binIndex(c.emptied));
            ASSERT_EQ(MEM_fn_pvAlloc(requestFor(c.emptied)), emptied[0]);
            kept.push_back(emptied[0]);
            ASSERT_NE(mem::g_state->binMap[mem::binIndex(c.emptied) >> 5] & (1u << (mem::binIndex(c.emptied) & 31)),
                      0u)
                << "the emptied bin keeps its bit";
        }
        void* expected = nullptr;
        for (size_t i = 0; i < carved.size(); ++i) {
            MEM_fn_vFree(carved[i][0]);
            if (c.free[i] == c.taken) expected = carved[i][0];
        }
        MEM_fn_vFree(MEM_fn_pvAlloc(64 * 1048576));  // sorts the freed blocks into their bins
        for (size_t i = 0; i < carved.size(); ++i)
            ASSERT_EQ(binHolding(carved[i][0]), mem::binIndex(c.free[i])) << c.free[i] << " bytes";
        void* p = MEM_fn_pvAlloc(requestFor(c.request));
        EXPECT_EQ(p, expected);
        EXPECT_EQ(MEM_fn_ulBlockSize(p), c.request) << "split, the rest freed";
        expectHeapConsistent();
        kept.push_back(p);
        freeAll(kept);
        expectHeapConsistent();
    }
}

// A free that leaves a free block of 65,536 bytes or more, alone or merged
// with its free neighbour, consolidates the fast blocks; a block 16 bytes
// smaller does not.
TEST(MemHeap, AFreeMakingA64KBlockConsolidatesTheFastBins) {
    struct Case {
        uint32_t neighbour;  // a free block right before the freed one (0: none)
        uint32_t block;
        bool consolidates;
    };
    const Case cases[] = {
        {0, 65520, false},
        {0, 65536, true},
        {32752, 32768, false},  // merged: 65,520
        {32768, 32768, true},   // merged: 65,536
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.neighbour << " + " << c.block << " bytes");
        std::vector<void*> kept;
        kept.push_back(allocateFromTop(200, kept));
        void* neighbour = c.neighbour ? allocateFromTop(requestFor(c.neighbour), kept) : nullptr;
        void* block = allocateFromTop(requestFor(c.block), kept);
        kept.push_back(allocateFromTop(200, kept));  // keeps the block off the top
        if (neighbour) {
            ASSERT_EQ(blockStart(neighbour) + c.neighbour, blockStart(block));
        }
        ASSERT_EQ(MEM_fn_ulBlockSize(block), c.block);
        void* fast = MEM_fn_pvAlloc(24);
        MEM_fn_vFree(fast);
        ASSERT_EQ(MEM_fn_stHeapCounts().fastBlocks, 1u);
        if (neighbour) {
            MEM_fn_vFree(neighbour);
            EXPECT_EQ(MEM_fn_stHeapCounts().fastBlocks, 1u) << "the neighbour alone is too small";
        }
        MEM_fn_vFree(block);
        EXPECT_EQ(MEM_fn_stHeapCounts().fastBlocks, c.consolidates ? 0u : 1u);
        freeAll(kept);
        expectHeapConsistent();
    }
}

// The first growth of a fresh heap reserves 512 MB in one region, 2 MB into
// the heap's address space, and commits only the pages the request needs;
// later growth commits the next pages of that region and reserves nothing.
TEST(MemHeapDeathTest, FirstGrowthReserves512MBTwoMegabytesIn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto check = []() -> int {
                using vm_testing::Op;
                SYSTEM_INFO info{};
                GetSystemInfo(&info);
                vm_testing::StartRecording();
                auto* first = static_cast<char*>(MEM_fn_pvAlloc(100));
                const auto setUp = vm_testing::Events();
                vm_testing::ClearEvents();
                auto* second = static_cast<char*>(MEM_fn_pvAlloc(200000));
                const auto grown = vm_testing::Events();

                // The heap's first reservation is the address space it works in.
                if (setUp.empty() || setUp[0].op != Op::Reserve || !setUp[0].ok) return 1;
                const uintptr_t base = setUp[0].address;
                uintptr_t region = 0;
                int regions = 0;
                for (const auto& e : setUp)
                    if (e.op == Op::Reserve && e.ok && e.size == 536870912) {
                        region = e.address;
                        ++regions;
                    }
                if (regions != 1) return 2;
                if (region != base + 0x200000) return 3;
                size_t committed = 0;
                for (const auto& e : setUp)
                    if (e.op == Op::Commit && e.address >= region && e.address < region + 536870912) {
                        if (e.address != region + committed) return 4;
                        committed += e.size;
                    }
                // A page or two (the published alignment correction may ask for
                // one more), never the region.
                if (committed == 0 || committed % info.dwPageSize != 0 || committed > 4 * info.dwPageSize) return 5;
                // The first block starts 8 bytes into the region.
                if (first != reinterpret_cast<char*>(region) + 16) return 6;
                for (const auto& e : grown) {
                    if (e.op != Op::Commit || !e.ok) return 7;
                    if (e.address != region + committed) return 8;
                    committed += e.size;
                }
                if (second != first + 128) return 9;
                if (committed < 128 + blockFor(200000) || committed % info.dwPageSize != 0) return 10;
                return 0;
            };
            std::exit(check());
        },
        testing::ExitedWithCode(0), "");
}

// Which block answers each request is the heap's behaviour, not a detail of
// its speed: a fixed churn of mixed sizes on a fresh heap (mostly small
// records, some buffers, a few large blocks, 512 live at a time) must keep
// getting the same blocks. The hash of their offsets was recorded from the
// heap before its fast paths were tuned.
namespace {

uint64_t churnBlockHash() {
    std::vector<uint32_t> sizes(4096);
    uint32_t x = 12345u;
    for (uint32_t& s : sizes) {
        x = x * 1664525u + 1013904223u;
        const uint32_t pick = (x >> 24) % 100, r = x >> 8;
        s = pick < 70 ? 1 + r % 96 : pick < 95 ? 96 + r % 2000 : pick < 99 ? 2048 + r % 30000 : 32768 + r % 100000;
    }
    MEM_fn_vFree(MEM_fn_pvAlloc(1));
    WaitForSingleObject(MEM_g_hAllocationMutex, INFINITE);
    std::vector<void*> slots(512, nullptr);
    uint64_t hash = 0;
    for (size_t i = 0; i < 100000; ++i) {
        void*& slot = slots[i % slots.size()];
        MEM_fn_vFreeNoLock(slot);
        slot = MEM_fn_pvAllocNoLock(sizes[i % sizes.size()]);
        hash = hash * 31 + uint64_t(static_cast<char*>(slot) - mem::g_arenaBase);
    }
    ReleaseMutex(MEM_g_hAllocationMutex);
    return hash;
}

}  // namespace

namespace {
// A replay runs in a child process of its own, on a heap no other test has
// touched; the child prints its hash, so a failure shows the one it got.
void ExpectReplayHash(uint64_t (*replay)(), uint64_t expected) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    char text[32];
    std::snprintf(text, sizeof text, "hash %016llx", static_cast<unsigned long long>(expected));
    EXPECT_EXIT(
        {
            const uint64_t hash = replay();
            std::fprintf(stderr, "hash %016llx\n", static_cast<unsigned long long>(hash));
            std::exit(hash == expected ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), text);
}
}  // namespace

TEST(MemHeapDeathTest, AFixedMixedChurnGetsTheSameBlocks) { ExpectReplayHash(&churnBlockHash, 0xe6607ce764696cf0ull); }

// The same for what the churn above leaves out: frees in random order (so
// blocks merge on both sides), reallocations that grow in place, move or
// shrink, blocks dropped without a new request, many large blocks of a few
// repeated sizes (the order of equal sizes in a large bin), requests served
// by the system, and explicit consolidations and trims. Every address handed
// out and the bins' contents at every check point go into the hash, which
// was recorded from the heap before its search paths were tuned.
namespace {

struct Mix {
    uint64_t hash = 0;
    void add(uint64_t v) {
        hash = (hash ^ v) * 0x100000001b3ull;
        hash ^= hash >> 29;
    }
    void addBlock(void* p) {
        if (!p) return add(0);
        const mem::Chunk c = mem::memToChunk(p);
        if (mem::isMapped(c)) {  // its own region, anywhere in the address space
            add(1);
            return add(mem::chunkSize(c));
        }
        add(uint64_t(static_cast<char*>(p) - mem::g_arenaBase));
    }
    void addBins() {
        for (int i = 1; i < mem::kBinCount; ++i)
            for (mem::Chunk q = mem::fd(mem::binAt(i)); q != mem::binAt(i); q = mem::fd(q)) {
                add(uint64_t(i));
                add(mem::toOffset(q));
                add(mem::headWord(q));
            }
        for (int i = 0; i < mem::kFastBinCount; ++i)
            for (uint32_t o = mem::g_state->fastBins[i]; o; o = mem::fdWord(mem::linkAt(o))) add(o);
        add(mem::g_state->top);
        add(mem::headWord(mem::top()));
        add(mem::g_state->lastRemainder);
    }
};

uint64_t mixedSequenceHash() {
    MEM_fn_vFree(MEM_fn_pvAlloc(1));
    WaitForSingleObject(MEM_g_hAllocationMutex, INFINITE);
    Mix mix;
    static const uint32_t kRepeated[] = {300, 300, 320, 500, 500, 1024, 1030, 2000, 4096, 4100, 9000, 20000, 70000, 70000, 300000};
    for (uint32_t pattern = 0; pattern < 3; ++pattern) {
        uint32_t x = 777u + pattern;
        auto next = [&x] {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            return x;
        };
        std::vector<void*> slots(pattern == 0 ? 64 : pattern == 1 ? 700 : 200, nullptr);
        for (int i = 0; i < 150000; ++i) {
            void*& slot = slots[next() % slots.size()];
            const uint32_t pick = next() % 100;
            uint32_t size;
            if (pattern == 2 || (pick >= 80 && pick < 95))
                size = kRepeated[next() % 15];
            else
                size = pick < 50 ? 1 + next() % 100 : pick < 80 ? 100 + next() % 1200 : pick < 99 ? 1 + next() % 60000 : 1 + next() % 400000;
            const uint32_t op = next() % 100;
            if (op < 10 && slot) {
                slot = MEM_fn_pvReallocNoLock(slot, size);
            } else {
                MEM_fn_vFreeNoLock(slot);
                slot = op < 15 ? nullptr : MEM_fn_pvAllocNoLock(size);
            }
            mix.addBlock(slot);
            if (i % 50000 == 49999) {
                MEM_fn_vConsolidate();
                mix.addBins();
            }
            if (i % 70000 == 69999) {
                MEM_fn_bTrimTop(0);
                mix.addBins();
            }
        }
        for (void* p : slots) MEM_fn_vFreeNoLock(p);
        mix.addBins();
    }
    ReleaseMutex(MEM_g_hAllocationMutex);
    return mix.hash;
}

}  // namespace

TEST(MemHeapDeathTest, RandomFreesReallocationsAndTrimsGetTheSameBlocks) {
    ExpectReplayHash(&mixedSequenceHash, 0x842cc033d2269250ull);
}
