/*
 * Checks the growable array through its free functions, with element sizes from 1 to 56 bytes.
 * Storage is sized in whole 16-byte steps, so the capacity is the number of elements that fit in
 * the rounded block and can exceed the request. Pushes double the capacity, while explicit
 * capacity or count requests take just the rounded size. The tests start from a zeroed array and
 * free it themselves, except where a capacity of 0 has already done so or the growth is expected
 * to end a child process.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/base/detail/BAS_Array.h"

namespace {

// At 56 bytes an element is larger than the 16-byte step, so rounding never makes room for an
// extra one.
struct Rec56 {
    uint32_t words[14];
};
// 12 does not divide 16, so the rounded block can end in bytes that hold no element: 1 element
// takes 16 bytes and the capacity stays 1.
struct Rec12 {
    uint32_t a, b, c;
};

// Copies the counted elements only; spare capacity is not read, so comparisons do not depend on
// unused slots.
template <class T>
std::vector<T> Contents(const BAS_st_Array<T>& a) {
    return std::vector<T>(BAS_fn_pGetData(&a), BAS_fn_pGetData(&a) + a.m_ulCount);
}

TEST(Array, PushDoublesFromTheRoundedFirstCapacity) {
    BAS_st_Array<uint32_t> a{};
    std::vector<uint32_t> capacities;
    for (uint32_t v = 0; v < 9; ++v) {
        EXPECT_EQ(BAS_fn_ulPushValue(&a, &v), v);
        capacities.push_back(a.m_ulCapacity);
    }
    // 4-byte elements: the first block is 16 bytes, then it doubles.
    EXPECT_EQ(capacities, (std::vector<uint32_t>{4, 4, 4, 4, 8, 8, 8, 8, 16}));
    EXPECT_EQ(Contents(a), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    BAS_fn_vFreeArray(&a);

    BAS_st_Array<Rec56> b{};
    capacities.clear();
    for (uint32_t i = 0; i < 5; ++i) {
        BAS_fn_pAppend(&b)->words[0] = i;
        capacities.push_back(b.m_ulCapacity);
    }
    // One 56-byte element rounds to 64 bytes, still room for one. The doubled sizes 112, 224 and
    // 448 are already multiples of 16, so the capacities are plain powers of two.
    EXPECT_EQ(capacities, (std::vector<uint32_t>{1, 2, 4, 4, 8}));
    EXPECT_EQ(BAS_fn_pGetElement(&b, 4)->words[0], 4u);
    BAS_fn_vFreeArray(&b);
}

// Each expected capacity is the byte size rounded up to 16, divided by the element size. For a
// request of 9: 2-byte elements need 18 bytes, rounded to 32, which hold 16; 12-byte elements need
// 108, rounded to 112, which hold 9.
TEST(Array, SetCapacityRoundsToSixteenBytesAndNeverDropsElements) {
    const struct {
        uint32_t request;
        uint32_t u8, u16, u32, u64, rec12, rec56;
    } cases[] = {
        {1, 16, 8, 4, 2, 1, 1},
        {3, 16, 8, 4, 4, 4, 3},
        {9, 16, 16, 12, 10, 9, 9},
        {5, 16, 8, 8, 6, 5, 5},
    };
    for (const auto& c : cases) {
        BAS_st_Array<uint8_t> a8{};
        BAS_st_Array<uint16_t> a16{};
        BAS_st_Array<uint32_t> a32{};
        BAS_st_Array<uint64_t> a64{};
        BAS_st_Array<Rec12> a12{};
        BAS_st_Array<Rec56> a56{};
        BAS_fn_vSetCapacity(&a8, c.request);
        BAS_fn_vSetCapacity(&a16, c.request);
        BAS_fn_vSetCapacity(&a32, c.request);
        BAS_fn_vSetCapacity(&a64, c.request);
        BAS_fn_vSetCapacity(&a12, c.request);
        BAS_fn_vSetCapacity(&a56, c.request);
        EXPECT_EQ(a8.m_ulCapacity, c.u8) << c.request;
        EXPECT_EQ(a16.m_ulCapacity, c.u16) << c.request;
        EXPECT_EQ(a32.m_ulCapacity, c.u32) << c.request;
        EXPECT_EQ(a64.m_ulCapacity, c.u64) << c.request;
        EXPECT_EQ(a12.m_ulCapacity, c.rec12) << c.request;
        EXPECT_EQ(a56.m_ulCapacity, c.rec56) << c.request;
        BAS_fn_vFreeArray(&a8);
        BAS_fn_vFreeArray(&a16);
        BAS_fn_vFreeArray(&a32);
        BAS_fn_vFreeArray(&a64);
        BAS_fn_vFreeArray(&a12);
        BAS_fn_vFreeArray(&a56);
    }

    BAS_st_Array<uint32_t> a{};
    BAS_fn_vSetCapacity(&a, 32);
    BAS_fn_vSetCount(&a, 10);
    for (uint32_t i = 0; i < 10; ++i) *BAS_fn_pGetElement(&a, i) = i;
    BAS_fn_vSetCapacity(&a, 5);  // below the count: ignored
    EXPECT_EQ(a.m_ulCapacity, 32u);
    BAS_fn_vSetCapacity(&a, 11);  // between count and capacity: shrinks (rounded to 12)
    EXPECT_EQ(a.m_ulCapacity, 12u);
    EXPECT_EQ(Contents(a), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    BAS_fn_vReserveAtLeast(&a, 8);  // already enough
    EXPECT_EQ(a.m_ulCapacity, 12u);
    // Doubling 12 gives 24, which beats the 16 that rounding 13 elements (52 bytes to 64) would
    // give.
    BAS_fn_vGrowCapacity(&a, 13);  // doubles
    EXPECT_EQ(a.m_ulCapacity, 24u);
    // Zero is the exception to the rule that requests below the count are ignored: ten elements
    // are still held here, and they go with the block. No free is needed afterwards.
    BAS_fn_vSetCapacity(&a, 0);  // frees and zeroes
    EXPECT_EQ(a.m_pvData, nullptr);
    EXPECT_EQ(a.m_ulCapacity, 0u);
    EXPECT_EQ(a.m_ulCount, 0u);
}

// 5 elements take 20 bytes, rounded to 32, so the capacity is 8. 9 elements take 36, rounded to
// 48, so it becomes 12, where doubling would have given 16.
TEST(Array, SetCountGrowsExactlyWithoutDoubling) {
    BAS_st_Array<uint32_t> a{};
    BAS_fn_vSetCount(&a, 5);
    EXPECT_EQ(a.m_ulCapacity, 8u);
    EXPECT_EQ(a.m_ulCount, 5u);
    BAS_fn_vSetCount(&a, 9);
    EXPECT_EQ(a.m_ulCapacity, 12u);
    BAS_fn_vSetCount(&a, 2);  // storage kept
    EXPECT_EQ(a.m_ulCapacity, 12u);
    // Clearing resets the count but keeps the block for reuse, so the array still has to be freed.
    BAS_fn_vClearArray(&a);
    EXPECT_EQ(BAS_fn_ulGetCount(&a), 0u);
    EXPECT_NE(a.m_pvData, nullptr);
    BAS_fn_vFreeArray(&a);
}

TEST(Array, FindAddUniqueAndSwapRemove) {
    BAS_st_Array<uint32_t> a{};
    const uint32_t missing = 77;
    EXPECT_EQ(BAS_fn_ulFindAndSwapRemove(&a, &missing), 0u);  // empty: 0, nothing changes
    for (uint32_t v : {10u, 20u, 30u, 40u}) BAS_fn_ulPushValue(&a, &v);

    uint32_t index = 99;
    const uint32_t thirty = 30;
    EXPECT_TRUE(BAS_fn_bFindValue(&a, &thirty, &index));
    EXPECT_EQ(index, 2u);
    EXPECT_FALSE(BAS_fn_bFindValue(&a, &missing, &index));
    EXPECT_EQ(BAS_fn_ulAddUnique(&a, &thirty), 2u);
    EXPECT_EQ(a.m_ulCount, 4u);
    // Not present yet, so it is appended and the result is its new index, the old count.
    EXPECT_EQ(BAS_fn_ulAddUnique(&a, &missing), 4u);

    EXPECT_EQ(BAS_fn_ulFindAndSwapRemove(&a, &missing), 4u);  // the last: only the count drops
    EXPECT_EQ(Contents(a), (std::vector<uint32_t>{10, 20, 30, 40}));
    // The same 4 was returned when the value was really removed from index 4, so the result alone
    // does not tell a removal of the last element from a miss; the change in the count does.
    EXPECT_EQ(BAS_fn_ulFindAndSwapRemove(&a, &missing), 4u);  // absent: the count
    const uint32_t ten = 10;
    // The last element, 40, fills the hole at index 0, so the order is not kept.
    EXPECT_EQ(BAS_fn_ulFindAndSwapRemove(&a, &ten), 0u);
    EXPECT_EQ(Contents(a), (std::vector<uint32_t>{40, 20, 30}));
    BAS_fn_vSwapRemoveAt(&a, 2);
    EXPECT_EQ(Contents(a), (std::vector<uint32_t>{40, 20}));
    BAS_fn_vFreeArray(&a);
}

TEST(Array, PushOfOwnElementSurvivesGrowth) {
    BAS_st_Array<uint32_t> a{};
    for (uint32_t v : {1u, 2u, 3u, 4u}) BAS_fn_ulPushValue(&a, &v);
    // The array must be full here, or the next push would not move the block and the test would
    // prove nothing.
    ASSERT_EQ(a.m_ulCount, a.m_ulCapacity);
    // The argument points into the block being replaced, so the value must be read before that
    // block is given up.
    BAS_fn_ulPushValue(&a, BAS_fn_pGetElement(&a, 1));  // the block moves while pushing
    EXPECT_EQ(Contents(a), (std::vector<uint32_t>{1, 2, 3, 4, 2}));
    BAS_fn_vFreeArray(&a);
}

TEST(Array, MoveElementsAndOrderedRemoval) {
    BAS_st_Array<uint32_t> a{};
    for (uint32_t v : {1u, 2u, 3u, 4u}) BAS_fn_ulPushValue(&a, &v);
    // The arguments are destination index, source index and number of elements. Source and
    // destination overlap, so the copy must not overwrite elements it has yet to read. The count
    // is raised to the end of the moved range, 1 + 4 = 5.
    BAS_fn_vMoveElements(&a, 1, 0, 4);  // open a slot at the front
    EXPECT_EQ(a.m_ulCount, 5u);
    *BAS_fn_pGetElement(&a, 0) = 0;
    EXPECT_EQ(Contents(a), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    BAS_fn_vRemoveAtOrdered(&a, 1);
    EXPECT_EQ(Contents(a), (std::vector<uint32_t>{0, 2, 3, 4}));
    BAS_fn_vRemoveAtOrdered(&a, 3);
    EXPECT_EQ(Contents(a), (std::vector<uint32_t>{0, 2, 3}));
    // A move past the capacity grows to exactly the end (rounded), no doubling.
    BAS_fn_vMoveElements(&a, 10, 0, 3);
    // The range ends at 10 + 3 = 13, which becomes the count. 13 elements take 52 bytes, rounded
    // to 64, hence a capacity of 16. The last moved element, 3, lands at index 12.
    EXPECT_EQ(a.m_ulCount, 13u);
    EXPECT_EQ(a.m_ulCapacity, 16u);
    EXPECT_EQ(*BAS_fn_pGetElement(&a, 12), 3u);
    BAS_fn_vFreeArray(&a);
}

}  // namespace

namespace {

// Both requests come to exactly 2^32 bytes (0x40000000 * 4 and 0x20000000 * 8), which is 0 in 32
// bits. The calls run in a child process, so the arrays here stay empty and need no free.
TEST(ArrayDeathTest, CapacityBeyondTheHeapEndsTheProgramInOrder) {
    // The byte size must not wrap to a small block that later pushes overrun.
    BAS_st_Array<uint32_t> a{};
    EXPECT_EXIT(BAS_fn_vSetCapacity(&a, 0x40000000u), ::testing::ExitedWithCode(DBG_k_FatalExitCode), "out of memory");
    BAS_st_Array<uint64_t> b{};
    EXPECT_EXIT(BAS_fn_vGrowCapacity(&b, 0x20000000u), ::testing::ExitedWithCode(DBG_k_FatalExitCode), "out of memory");
}

}  // namespace
