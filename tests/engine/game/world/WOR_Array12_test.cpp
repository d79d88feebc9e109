// Capacity steps of the world's arrays of 12-byte elements: the byte size
// rounded to 16, never below the count, 0 frees, a trim keeps the elements.
#include <gtest/gtest.h>

#include "engine/game/world/detail/WOR_Array12.h"

namespace {

struct Array12Element {
    uint32_t a, b, c;
};

TEST(WorldArray12, CapacitiesRoundToWholeSixteenByteUnits) {
    struct Case {
        uint32_t count, asked, capacity;
    } const cases[] = {
        {0, 1, 1},     // 12 bytes -> 16: one element
        {0, 4, 4},     // 48 bytes exactly
        {0, 5, 5},     // 60 -> 64
        {0, 7, 8},     // 84 -> 96
        {6, 2, 8},     // below the count: the capacity stays
        {0, 0, 0},     // frees
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        BAS_st_Array<Array12Element> a{};
        WOR_fn_vReserveArray12(&a, 8);
        a.m_ulCount = c.count;
        WOR_fn_vReserveArray12(&a, c.asked);
        EXPECT_EQ(a.m_ulCapacity, c.count > c.asked ? 8u : c.capacity);
        if (c.asked == 0) {
            EXPECT_EQ(a.m_pvData, nullptr);
        }
        BAS_fn_vFreeArray(&a);
    }
}

TEST(WorldArray12, ATrimKeepsTheElements) {
    BAS_st_Array<Array12Element> a{};
    WOR_fn_vReserveArray12(&a, 40);
    for (uint32_t i = 0; i < 9; ++i) *BAS_fn_pAppend(&a) = Array12Element{i, i * 2, i * 3};
    WOR_fn_vTrimArray12(&a);
    EXPECT_EQ(a.m_ulCapacity, 9u);  // 108 bytes -> 112
    for (uint32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(BAS_fn_pGetElement(&a, i)->b, i * 2);
        EXPECT_EQ(BAS_fn_pGetElement(&a, i)->c, i * 3);
    }
    a.m_ulCount = 0;
    WOR_fn_vTrimArray12(&a);
    EXPECT_EQ(a.m_ulCapacity, 0u);
    EXPECT_EQ(a.m_pvData, nullptr);
}

}  // namespace
