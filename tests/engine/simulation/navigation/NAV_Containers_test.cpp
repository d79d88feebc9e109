// Navigation's arrays grow in the steps of the element sizes their data
// were designed with, whatever a record's size in this build; and the
// network's point, band and projection tests.
#include <gtest/gtest.h>

#include "engine/simulation/navigation/detail/NAV_Containers.h"
#include "engine/simulation/navigation/detail/NAV_Network.h"
#include "engine/simulation/navigation/detail/NAV_PathSearch.h"
#include "tests/engine/simulation/navigation/NavFixture.h"

namespace {

struct Big {
    uint8_t bytes[40];   // stands for any record; the stored size decides
};

TEST(NavContainers, ReserveRoundsTheStoredBytesToSixteen) {
    const struct {
        uint32_t stored, asked, capacity;
    } cases[] = {
        {24, 5, 5},   // 120 bytes, rounded to 128: still 5
        {12, 3, 4},   // 36 to 48
        {12, 7, 8},   // 84 to 96
        {4, 5, 8},    // 20 to 32
        {2, 1, 8},    // 2 to 16
        {8, 3, 4},
        {40, 3, 3},
        {100, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored * 100 + c.asked);
        BAS_st_Array<Big> a{};
        NAV_fn_vReserveRaw(&a, c.stored, sizeof(Big), c.asked);
        EXPECT_EQ(a.m_ulCapacity, c.capacity);
        EXPECT_TRUE(NAV_fn_bIsArrayValid(&a));
        BAS_fn_vFreeArray(&a);
    }
}

TEST(NavContainers, ReserveZeroFreesAndSmallerThanTheCountChangesNothing) {
    BAS_st_Array<Big> a{};
    for (int i = 0; i < 6; ++i) NAV_fn_pPushRaw(&a, 24, sizeof(Big));
    const uint32_t capacity = a.m_ulCapacity;
    NAV_fn_vReserveRaw(&a, 24, sizeof(Big), 3);
    EXPECT_EQ(a.m_ulCapacity, capacity);
    EXPECT_EQ(a.m_ulCount, 6u);
    NAV_fn_vReserveRaw(&a, 24, sizeof(Big), 0);
    EXPECT_EQ(a.m_pvData, nullptr);
    EXPECT_EQ(a.m_ulCapacity, 0u);
    EXPECT_EQ(a.m_ulCount, 0u);
}

TEST(NavContainers, PushDoublesFromOneThenReserves) {
    const struct {
        uint32_t stored;
        uint32_t capacities[4];   // after pushes 1, 2, 3 and 5
    } cases[] = {
        {24, {1, 2, 4, 8}},
        {4, {4, 4, 4, 8}},   // the first push reserves 1, rounded to 4
        {12, {1, 2, 4, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        BAS_st_Array<Big> a{};
        const uint32_t after[] = {1, 2, 3, 5};
        uint32_t pushed = 0;
        for (uint32_t k = 0; k < 4; ++k) {
            while (pushed < after[k]) {
                NAV_fn_pPushRaw(&a, c.stored, sizeof(Big));
                ++pushed;
            }
            EXPECT_EQ(a.m_ulCapacity, c.capacities[k]) << "after " << pushed;
        }
        BAS_fn_vFreeArray(&a);
    }
}

TEST(NavContainers, EntryAtGivesZeroPastTheCount) {
    BAS_st_Array<uint32_t> a{};
    for (uint32_t v : {7u, 9u}) NAV_fn_pPushValue<NAV_k_Bytes4>(&a, v);
    NAV_fn_vReserveArray<NAV_k_Bytes4>(&a, 8);
    EXPECT_EQ(NAV_fn_ulGetEntryAt(1, &a), 9u);
    EXPECT_EQ(NAV_fn_ulGetEntryAt(2, &a), 0u) << "within the capacity, past the count";
    EXPECT_EQ(NAV_fn_ulGetEntryAt(0xFFFFFFFFu, &a), 0u);
    BAS_fn_vFreeArray(&a);
    EXPECT_EQ(NAV_fn_ulGetEntryAt(0, &a), 0u);
}

TEST(NavContainers, KeyedListsFindOrAppendByKey) {
    BAS_st_Array<NAV_st_Keyed> list{};
    NAV_st_Keyed* a = NAV_fn_pFindOrAddKeyed(&list, 7);
    NAV_fn_pFindOrAddKeyed(&list, 9);
    EXPECT_EQ(NAV_fn_pFindOrAddKeyed(&list, 7), BAS_fn_pGetElement(&list, 0));
    EXPECT_EQ(list.m_ulCount, 2u);
    (void)a;
    BAS_fn_vFreeArray(&list);
}

// ---- Networks ------------------------------------------------------------------------------

class NetworkTest : public ::testing::Test {
protected:
    NetworkTest() : area({navfixture::OuterSquare(), navfixture::Hole()}, 0.0f, 2.0f) {}
    navfixture::Area area;
};

TEST_F(NetworkTest, BandLimitsAreInclusiveAndAHoleIsInTheBandButNotInTheShape) {
    const struct {
        MATH_st_Vector p;
        bool band, shape;
    } cases[] = {
        {{1, 1, 0}, true, true},    {{1, 1, 2}, true, true},   {{1, 1, -0.01f}, false, false},
        {{1, 1, 2.01f}, false, false}, {{5, 5, 1}, true, false}, {{11, 5, 1}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y << "," << c.p.z);
        EXPECT_EQ(NAV_fn_bIsPointInBand(area.network, &c.p), c.band);
        EXPECT_EQ(NAV_fn_bIsPointInShape(area.network, &c.p), c.shape);
    }
}

TEST_F(NetworkTest, ProjectionKeepsAPointInsideAndMovesOthersJustInside) {
    const MATH_st_Vector inside{1, 2, 0.5f};
    const MATH_st_Vector kept = NAV_fn_stProjectPointOnShape(area.network, &inside);
    EXPECT_EQ(kept.x, 1.0f);
    EXPECT_EQ(kept.y, 2.0f);
    // Right of the square: onto its x = 10 edge, 0.01 inside, at its own height.
    const MATH_st_Vector right{12, 5, 0.5f};
    const MATH_st_Vector moved = NAV_fn_stProjectPointOnShape(area.network, &right);
    EXPECT_NEAR(moved.x, 9.99f, 1e-5f);
    EXPECT_NEAR(moved.y, 5.0f, 1e-5f);
    EXPECT_EQ(moved.z, 0.5f);
    // Below the band the point is moved even above the area.
    const MATH_st_Vector below{5, 1, -1};
    const MATH_st_Vector up = NAV_fn_stProjectPointOnShape(area.network, &below);
    EXPECT_NEAR(up.y, 0.01f, 1e-5f);
}

TEST_F(NetworkTest, RunningCornerIndicesRunOnIntoTheExtraCorners) {
    EXPECT_EQ(NAV_fn_uwGetIndexOfElement(area.network, area.Corner(6)), 6u);
    EXPECT_EQ(NAV_fn_pGetElementByIndex(area.network, 6), area.Corner(6));
    NAV_st_NavshapeCorner extra{};
    NAV_fn_pPushValue<NAV_k_Bytes4>(&area.network->m_stExtraCorners, extra);
    EXPECT_EQ(NAV_fn_pGetElementByIndex(area.network, 8), BAS_fn_pGetElement(&area.network->m_stExtraCorners, 0));
    EXPECT_EQ(NAV_fn_uwGetIndexOfElement(area.network, BAS_fn_pGetElement(&area.network->m_stExtraCorners, 0)), 8u);
    EXPECT_EQ(NAV_fn_pGetElementByIndex(area.network, 9), nullptr);
    EXPECT_EQ(NAV_fn_uwGetIndexOfElement(area.network, &extra), 0xFFFFu);
}

TEST_F(NetworkTest, ContoursLocateTheirIndicesAndWrap) {
    const NAV_st_ContourSet* s = area.network->m_pstMergedSet;
    const NAV_st_IndexGroup g = NAV_fn_stLocateIndexInGroups(s, 5);
    EXPECT_EQ(g.ulContour, 1u);
    EXPECT_EQ(g.ulFirst, 4u);
    EXPECT_EQ(g.ulLast, 7u);
    EXPECT_EQ(g.ulSize, 4u);
    EXPECT_EQ(NAV_fn_stLocateIndexInGroups(s, 8).ulContour, 0xFFFFu);
    EXPECT_EQ(NAV_fn_ulNextInContour(s, 7), 4u);
    EXPECT_EQ(NAV_fn_ulPreviousInContour(s, 4), 7u);
    EXPECT_EQ(NAV_fn_ulNextInContour(s, 3), 0u);
}

TEST_F(NetworkTest, AConnectivityQueryVisitsANetworkOnce) {
    ++NAV_g_ulRequestCounter;
    EXPECT_TRUE(NAV_fn_bNetworksConnected(area.network, area.network));
    EXPECT_FALSE(NAV_fn_bNetworksConnected(area.network, area.network)) << "visited in this query";
    ++NAV_g_ulRequestCounter;
    NAV_st_Network* other = NAV_fn_pstNewNetwork();
    EXPECT_FALSE(NAV_fn_bNetworksConnected(area.network, other));
    NAV_fn_vReleaseNetwork(other);
}

}  // namespace
