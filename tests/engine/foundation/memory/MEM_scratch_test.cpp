// The scratch stack: 128-byte frames taken and given back in LIFO order, and
// the orderly stop when a frame would pass the end of the area.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"

namespace {

class MemScratch : public testing::Test {
protected:
    void SetUp() override {
        BAS_fn_vInitScratchArea();
        base = static_cast<char*>(MEM_fn_pvStackPush(0));
        ASSERT_EQ(MEM_fn_ulStackPop(base), 0u) << "the stack starts empty";
    }
    void TearDown() override { BAS_fn_vFreeScratchArea(); }
    char* base = nullptr;
};

}  // namespace

TEST_F(MemScratch, FramesAreRoundedTo128BytesAndPoppedInReverseOrder) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % 128, 0u);
    // A push of 0 bytes answers the current top and takes nothing.
    EXPECT_EQ(MEM_fn_pvStackPush(0), base);
    EXPECT_EQ(MEM_fn_pvStackPush(0), base);
    // A push of 1 byte takes a whole frame.
    char* one = static_cast<char*>(MEM_fn_pvStackPush(1));
    EXPECT_EQ(one, base);
    EXPECT_EQ(MEM_fn_pvStackPush(0), base + 128);
    EXPECT_EQ(MEM_fn_ulStackPop(one), 0u);

    // Push 100, push 300: top 128, then 512; the pops bring it back.
    char* first = static_cast<char*>(MEM_fn_pvStackPush(100));
    char* second = static_cast<char*>(MEM_fn_pvStackPush(300));
    EXPECT_EQ(second, first + 128);
    EXPECT_EQ(MEM_fn_pvStackPush(0), base + 512);
    std::memset(first, 1, 100);
    std::memset(second, 2, 300);
    EXPECT_EQ(MEM_fn_ulStackPop(second), 128u);
    EXPECT_EQ(MEM_fn_ulStackPop(first), 0u);
}

TEST_F(MemScratch, PopReleasesEveryFramePushedAfterIt) {
    char* outer = static_cast<char*>(MEM_fn_pvStackPush(1000));
    MEM_fn_pvStackPush(10);
    MEM_fn_pvStackPush(129);
    EXPECT_EQ(MEM_fn_ulStackPop(outer), 0u);
    EXPECT_EQ(MEM_fn_pvStackPush(0), base);
}

TEST_F(MemScratch, TheWholeAreaCanBeUsed) {
    char* all = static_cast<char*>(MEM_fn_pvStackPush(4194304));
    all[0] = 1;
    all[4194303] = 1;
    EXPECT_EQ(MEM_fn_ulStackPop(all), 0u);
    // The relocation step leaves an area outside the engine heap alone.
    BAS_fn_vRelocateScratchArea();
    EXPECT_EQ(MEM_fn_pvStackPush(0), base);
}

TEST_F(MemScratch, LockNestsOnOneThread) {
    MEM_fn_vLockScratch();
    MEM_fn_vLockScratch();
    void* frame = MEM_fn_pvStackPush(64);
    MEM_fn_ulStackPop(frame);
    MEM_fn_vUnlockScratch();
    MEM_fn_vUnlockScratch();
}

TEST(MemScratchDeathTest, FramePastTheEndStopsInOrder) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            BAS_fn_vInitScratchArea();
            MEM_fn_pvStackPush(4194304 - 128);
            MEM_fn_pvStackPush(129);  // two frames' worth where one is left
        },
        testing::ExitedWithCode(DBG_k_FatalExitCode), "Scratch stack overflow");
    EXPECT_EXIT(
        {
            BAS_fn_vInitScratchArea();
            MEM_fn_pvStackPush(0xFFFFFFFFu);  // rounding must not wrap to a small frame
        },
        testing::ExitedWithCode(DBG_k_FatalExitCode), "Scratch stack overflow");
}
