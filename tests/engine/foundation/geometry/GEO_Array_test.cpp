// Geometry's stored-size arrays: capacities follow the stored element size
// (8, 16 or 24 bytes) whatever the record's size in this build.
#include "engine/foundation/geometry/detail/GEO_Array.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/foundation/geometry/detail/GEO_DiscTree.h"

namespace {

// A contact pair: 8 bytes stored, 16 in this build's memory.
static_assert(sizeof(GEO_st_DiscContact) == 16);

struct Record24 {
    float f[6];
};

template <class T>
std::vector<uint32_t> capacitiesAfterPushes(void (*reserve)(BAS_st_Array<T>*, uint32_t),
                                            T* (*push)(BAS_st_Array<T>*, const T&)) {
    std::vector<uint32_t> seen;
    BAS_st_Array<T> a{};
    for (uint32_t i = 0; i < 5; ++i) {
        T value{};
        std::memcpy(&value, &i, sizeof i);
        push(&a, value);
        seen.push_back(a.m_ulCapacity);
    }
    // Growth keeps the elements.
    for (uint32_t i = 0; i < 5; ++i) {
        uint32_t back;
        std::memcpy(&back, BAS_fn_pGetElement(&a, i), sizeof back);
        EXPECT_EQ(back, i);
    }
    // A reserve below the count changes nothing; one equal to the capacity
    // keeps the block.
    void* const block = a.m_pvData;
    reserve(&a, 2);
    EXPECT_EQ(a.m_ulCount, 5u);
    EXPECT_EQ(a.m_ulCapacity, seen.back());
    reserve(&a, seen.back());
    EXPECT_EQ(a.m_pvData, block);
    // Then larger, and 0 frees everything.
    reserve(&a, 11);
    seen.push_back(a.m_ulCapacity);
    EXPECT_EQ(a.m_ulCount, 5u);
    reserve(&a, 0);
    EXPECT_EQ(a.m_pvData, nullptr);
    EXPECT_EQ(a.m_ulCapacity, 0u);
    EXPECT_EQ(a.m_ulCount, 0u);
    return seen;
}

TEST(GeoArray, CapacitiesFollowTheStoredSizeAcrossPushesAndReserves) {
    // After pushes 1 to 5, then after a reserve of 11.
    EXPECT_EQ((capacitiesAfterPushes<GEO_st_DiscContact>(GEO_fn_vReserveArray8, GEO_fn_pPushArray8)),
              (std::vector<uint32_t>{2, 2, 4, 4, 8, 12}))
        << "8 bytes stored: even counts";
    EXPECT_EQ((capacitiesAfterPushes<GEO_st_Point2D>(GEO_fn_vReserveArray8, GEO_fn_pPushArray8)),
              (std::vector<uint32_t>{2, 2, 4, 4, 8, 12}));
    EXPECT_EQ((capacitiesAfterPushes<GEO_st_Box2D>(GEO_fn_vReserveArray16, GEO_fn_pPushArray16)),
              (std::vector<uint32_t>{1, 2, 4, 4, 8, 11}));
    EXPECT_EQ((capacitiesAfterPushes<Record24>(GEO_fn_vReserveArray24, GEO_fn_pPushArray24)),
              (std::vector<uint32_t>{1, 2, 4, 4, 8, 11}));
}

TEST(GeoArrayDeathTest, ACapacityNoEngineBlockHoldsEndsAsAnExhaustedHeap) {
    BAS_st_Array<Record24> a{};
    EXPECT_DEATH(GEO_fn_vReserveArray24(&a, 0x10000000u), "Engine heap exhausted");
}

}  // namespace
