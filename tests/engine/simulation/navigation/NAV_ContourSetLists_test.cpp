// A network's element-set lists (its own and a separate one lent while it
// is rebuilt) and the disabling of links that an obstacle's outline blocks.
#include <gtest/gtest.h>

#include "engine/simulation/navigation/detail/NAV_Network.h"
#include "engine/simulation/navigation/detail/NAV_NetworkPasses.h"
#include "engine/simulation/navigation/detail/NAV_Outline.h"
#include "tests/engine/simulation/navigation/NavFixture.h"

namespace {

using navfixture::Area;

TEST(NavContourSetLists, ASeparateListIsUsedAndDroppedWithoutTouchingTheOwnList) {
    Area area({navfixture::OuterSquare()});
    NAV_st_Network* n = area.network;
    EXPECT_FALSE(NAV_fn_vDropSeparateContourSets(n)) << "nothing to drop";
    NAV_fn_vUseSeparateContourSets(n, 3);
    EXPECT_EQ(n->m_ucSeparate, 1);
    EXPECT_NE(NAV_fn_pstElementSets(n), &n->m_stElementSets);
    EXPECT_EQ(NAV_fn_ulElementSetCount(n), 0u) << "the separate list starts empty";
    EXPECT_GE(NAV_fn_pstElementSets(n)->m_ulCapacity, 3u);
    // A set added to the list in use is released with it.
    NAV_st_ContourSet* s = NAV_fn_pPushRecord<NAV_k_Bytes100>(NAV_fn_pstElementSets(n));
    NAV_fn_vInitContourSet(s, 4, 1);
    // Lending a second list first gives the first one back (nothing leaks).
    NAV_fn_vUseSeparateContourSets(n, 1);
    EXPECT_EQ(NAV_fn_ulElementSetCount(n), 0u);
    EXPECT_TRUE(NAV_fn_vDropSeparateContourSets(n));
    EXPECT_EQ(n->m_ucSeparate, 0);
    EXPECT_EQ(NAV_fn_pstElementSets(n), &n->m_stElementSets);
    EXPECT_EQ(NAV_fn_ulElementSetCount(n), 1u) << "the own list is as it was";
    // A network cleared while a separate list is in use frees both.
    NAV_fn_vUseSeparateContourSets(n, 2);
    NAV_fn_pPushRecord<NAV_k_Bytes100>(NAV_fn_pstElementSets(n));
    NAV_fn_vInitContourSet(BAS_fn_pGetElement(NAV_fn_pstElementSets(n), 0), 2, 1);
}

TEST(NavContourSetLists, LinksWhoseSegmentCrossesAnObstacleOutlineAreDisabled) {
    Area area({navfixture::OuterSquare()});
    // The element set's entries are of kind 1: list 1 is culled, list 0 is not.
    NAV_fn_pstAddCornerLink(area.Corner(0), 1, {area.navshape, -1, 2, {9.5f, 8, 0}, 1, 1, 0});      // across the obstacle
    NAV_fn_pstAddCornerLink(area.Corner(1), 1, {area.navshape, -1, 2, {9.5f, 9.5f, 0}, 1, 1, 0});   // beside it
    NAV_fn_pstAddCornerLink(area.Corner(0), 0, {area.navshape, -1, 2, {9.5f, 8, 0}, 1, 1, 0});      // another kind
    NAV_fn_pstAddCornerLink(area.Corner(3), 1, {area.navshape, -1, 1, {10, 0, 0}, 1, 0, 0});        // already off
    NAV_st_Navshape* obstacle = NAV_fn_poNewNavshape();
    NAV_st_Outline* piece = NAV_fn_pPushRecord<NAV_k_Bytes24>(&obstacle->m_stPieces);
    *piece = NAV_st_Outline{};
    for (MATH_st_Vector p : {MATH_st_Vector{4, 4, 0}, {6, 4, 0}, {6, 6, 0}, {4, 6, 0}}) {
        NAV_fn_pPushValue<NAV_k_Bytes12>(&piece->stPoints, p);
        NAV_fn_pPushValue<NAV_k_Bytes8>(&piece->stEntries, NAV_st_OutlineEntry{0, 1});
    }
    NAV_fn_vCullBlockedLinks(area.network, obstacle, 0);
    EXPECT_EQ(BAS_fn_pGetElement(&area.Corner(0)->astLinks[1], 0)->ucEnabled, 1) << "no obstacle given";
    NAV_fn_vCullBlockedLinks(area.network, obstacle, 1);
    EXPECT_EQ(BAS_fn_pGetElement(&area.Corner(0)->astLinks[1], 0)->ucEnabled, 0);
    EXPECT_EQ(BAS_fn_pGetElement(&area.Corner(1)->astLinks[1], 0)->ucEnabled, 1);
    EXPECT_EQ(BAS_fn_pGetElement(&area.Corner(0)->astLinks[0], 0)->ucEnabled, 1);
    EXPECT_EQ(BAS_fn_pGetElement(&area.Corner(3)->astLinks[1], 0)->ucEnabled, 0);
    EXPECT_EQ(area.Corner(0)->astLinks[1].m_ulCount, 1u) << "disabled, not removed";
    // The commit enables them again.
    NAV_fn_vCommitCorner(area.Corner(0));
    EXPECT_EQ(BAS_fn_pGetElement(&area.Corner(0)->astLinks[1], 0)->ucEnabled, 1);
    NAV_fn_vReleaseNavshape(obstacle);
}

}  // namespace
