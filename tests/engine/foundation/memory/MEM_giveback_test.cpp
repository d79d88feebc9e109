// Giving address-space regions back to the system when memory runs out, seen
// through the virtual-memory layer's record and its injected failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/memory/MEM_Testing.h"
#include "platform/kernel/kernel_testing.h"
#include "tests/kit/Kit.h"

namespace {

constexpr uint32_t kStep = 200000;  // from the heap's top, under the mapping threshold

struct Range {
    uintptr_t begin = 0;
    uintptr_t end = 0;
};

// Grows the heap until two more regions are reserved after the current
// newest one, then frees the blocks around the first of them, so that one
// free block holds a whole region. Answers that region; the blocks still in
// use stay in `kept`.
Range makeRegionInsideAFreeBlock(std::vector<void*>& kept) {
    vm_testing::Recorder recorder;
    std::vector<void*> blocks;
    MEM_fn_vFree(MEM_fn_pvAlloc(1));  // the heap exists
    const uint32_t before = MEM_fn_stHeapCounts().regions;
    while (MEM_fn_stHeapCounts().regions < before + 2) blocks.push_back(MEM_fn_pvAlloc(kStep));

    std::vector<Range> reserved;
    for (const auto& e : recorder.events())
        if (e.op == vm_testing::Op::Reserve && e.ok) reserved.push_back({e.address, e.address + e.size});
    const Range region = reserved.at(reserved.size() - 2);
    // Blocks in use past it, so that the free block does not join the top.
    while (reinterpret_cast<uintptr_t>(MEM_fn_pvTopBlock()) < region.end + 3 * kStep)
        blocks.push_back(MEM_fn_pvAlloc(kStep));

    for (void* p : blocks) {
        const auto a = reinterpret_cast<uintptr_t>(p);
        if (a + 2 * kStep >= region.begin && a < region.end + kStep)
            MEM_fn_vFree(p);
        else
            kept.push_back(p);
    }
    return region;
}

bool released(const std::vector<vm_testing::Event>& events, const Range& r) {
    for (const auto& e : events)
        if (e.op == vm_testing::Op::Release && e.ok && e.address == r.begin && e.address + e.size == r.end) return true;
    return false;
}

void expectHeapConsistent() {
    char message[256];
    EXPECT_TRUE(MEM_fn_bCheckHeap(message, sizeof message)) << message;
}

}  // namespace

TEST(MemGiveBack, RegionInsideAFreeBlockIsGivenBackAndTheRequestRetried) {
    std::vector<void*> kept;
    const Range region = makeRegionInsideAFreeBlock(kept);
    expectHeapConsistent();

    kit::DbgCapture capture;
    vm_testing::Recorder recorder;
    // Memory stays short until something is given back.
    vm_testing::FailAllocsUntilRelease();
    void* p = MEM_fn_pvAlloc(8 * kStep);
    ASSERT_NE(p, nullptr);
    std::memset(p, 7, 8 * kStep);

    EXPECT_TRUE(released(recorder.events(), region));
    MEMORY_BASIC_INFORMATION info{};
    ASSERT_NE(VirtualQuery(reinterpret_cast<void*>(region.begin), &info, sizeof info), 0u);
    EXPECT_EQ(info.State, static_cast<DWORD>(MEM_FREE));
    // Every region lying inside the block goes in the same step.
    size_t regions = 0;
    size_t bytes = 0;
    for (const auto& e : recorder.events())
        if (e.op == vm_testing::Op::Release && e.ok) {
            ++regions;
            bytes += e.size;
        }
    const std::string line = "Give " + std::to_string(bytes / 1024) + " KB back to the system (" +
                             std::to_string(regions) + " regions, lost size = ";
    EXPECT_TRUE(capture.contains(DBG_k_Trace, line)) << line;
    EXPECT_TRUE(capture.contains(DBG_k_Trace, "Total : "));
    EXPECT_EQ(MEM_fn_stHeapCounts().givenBackRegions, regions);
    expectHeapConsistent();

    // The parts of the free block around the region are used again.
    std::vector<void*> more;
    for (int i = 0; i < 8; ++i) more.push_back(MEM_fn_pvAlloc(kStep / 4));
    expectHeapConsistent();
    for (void* q : more) MEM_fn_vFree(q);
    MEM_fn_vFree(p);
    for (void* q : kept) MEM_fn_vFree(q);
    expectHeapConsistent();
}

TEST(MemGiveBack, ReallocationAfterAGiveBackRetryKeepsItsContents) {
    std::vector<void*> kept;
    const Range region = makeRegionInsideAFreeBlock(kept);

    auto* p = static_cast<uint8_t*>(MEM_fn_pvAlloc(5000));
    for (uint32_t i = 0; i < 5000; ++i) p[i] = uint8_t(i * 13);
    vm_testing::Recorder recorder;
    vm_testing::FailAllocsUntilRelease();
    auto* q = static_cast<uint8_t*>(MEM_fn_pvRealloc(p, 8 * kStep));
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(released(recorder.events(), region));
    for (uint32_t i = 0; i < 5000; ++i) ASSERT_EQ(q[i], uint8_t(i * 13)) << "byte " << i;
    MEM_fn_vFree(q);
    for (void* b : kept) MEM_fn_vFree(b);
    expectHeapConsistent();
}

TEST(MemGiveBack, NothingToGiveBackLeavesTheRequestFailed) {
    vm_testing::Recorder recorder;
    vm_testing::FailNextAllocs(1000);
    kit::DbgCapture capture;
    errno = 0;
    // Larger than any free block, so that only the system could serve it.
    EXPECT_EQ(MEM_fn_pvAllocNoLock(0x3FFFFF00u), nullptr);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_TRUE(capture.contains(DBG_k_Trace, "1073741568 bytes"));
    EXPECT_TRUE(capture.contains(DBG_k_Trace, "Free memory on top of the heap : "));
    vm_testing::ClearFailures();
    expectHeapConsistent();
}

TEST(MemGiveBackDeathTest, NoLargeFreeBlockAnswersFalseAtOnce) {
    // In a fresh process: the only free block is 60,000 bytes, under the
    // allocation granularity.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            void* a = MEM_fn_pvAlloc(16);
            void* b = MEM_fn_pvAlloc(60000);
            void* c = MEM_fn_pvAlloc(16);
            MEM_fn_vFree(b);
            vm_testing::StartRecording();
            const bool gave = MEM_fn_bGiveBackMemory();
            const bool touched = !vm_testing::Events().empty();
            MEM_fn_vFree(a);
            MEM_fn_vFree(c);
            std::exit(gave || touched ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}
