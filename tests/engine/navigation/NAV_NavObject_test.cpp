// The per-frame update of a navigation object over one area (a 10 x 10
// square with a hole, band 0 to 2) anchored by a game object with a box.
#include <gtest/gtest.h>

#include "engine/navigation/NAV_NavObject.h"
#include "engine/navigation/NAV_NetworkPasses.h"
#include "engine/navigation/NAV_Ways.h"
#include "tests/engine/navigation/NavFixture.h"

namespace {

using navfixture::Area;

class NavObjectTest : public ::testing::Test {
protected:
    NavObjectTest() : area({navfixture::OuterSquare(), navfixture::Hole()}, 0.0f, 2.0f) {
        anchor = objects.Make({0, 0, 0});
        objects.Box(anchor, {0, 0, -5}, {10, 10, 5});
        objects.Element(anchor, area.navshape);
        area.Corner(0)->poAnchor = anchor;
        walker = objects.Make({1, 1, 1});
        nav = objects.Nav(walker);
        objects.Overlaps(walker, {anchor});
    }
    void Update(MATH_st_Vector at) {
        navfixture::Objects::MoveTo(walker, at);
        NAV_fn_vUpdateNavObject(nav, walker, 0.1f);
    }

    navfixture::Objects objects;   // outlives the area, whose network lists them
    Area area;
    OBJ_cl_GameObject* anchor;
    OBJ_cl_GameObject* walker;
    NAV_st_NavObject* nav;
};

TEST_F(NavObjectTest, AnObjectThatDoesNotMoveIsRecomputedOnlyWhenMarkedPending) {
    Update({1, 1, 1});
    ASSERT_EQ(nav->m_pstCurrentNavshape, area.navshape);
    EXPECT_EQ(area.network->m_stObjectsInside.m_ulCount, 1u);
    // The area changes under the object: without a move nothing is looked at.
    area.network->m_stOwnSet.fBandHigh = 0.5f;
    Update({1, 1, 1});
    EXPECT_EQ(nav->m_pstCurrentNavshape, area.navshape);
    nav->aulWords[0] |= NAV_k_NavUpdatePending;
    Update({1, 1, 1});
    EXPECT_EQ(nav->m_pstCurrentNavshape, nullptr);
    EXPECT_EQ(nav->m_pstPreviousNavshape, area.navshape);
    EXPECT_EQ(nav->aulWords[0] & NAV_k_NavUpdatePending, 0u);
    EXPECT_EQ(area.network->m_stObjectsInside.m_ulCount, 0u);
    EXPECT_EQ(area.network->m_stObjectsLeft.m_ulCount, 1u);
}

TEST_F(NavObjectTest, InTheBandButOutsideTheOutlineGivesTheBandOnlyNavshape) {
    Update({5, 5, 1});  // in the hole
    EXPECT_EQ(nav->m_pstCurrentNavshape, nullptr);
    EXPECT_EQ(nav->m_pstBandOnlyNavshape, area.navshape);
    Update({1, 1, 1});
    EXPECT_EQ(nav->m_pstBandOnlyNavshape, nullptr);
    EXPECT_EQ(nav->m_pstCurrentNavshape, area.navshape);
}

TEST_F(NavObjectTest, LeavingGivesTheExitEdgeAndPoint) {
    const struct {
        MATH_st_Vector to;
        uint16_t edge;
        MATH_st_Vector exit;
        MATH_st_Vector normal;
    } cases[] = {
        {{1, 1, 5}, 0xFFFE, {1, 1, 2}, {0, 0, 0}},    // through the top of the band
        {{1, 1, -3}, 0xFFFD, {1, 1, 0}, {0, 0, 0}},   // through its bottom
        {{-1, 1, 1}, 3, {0, 1, 1}, {-1, 0, 0}},       // across the edge (0, 10) -> (0, 0)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edge);
        Update({1, 1, 1});
        ASSERT_EQ(nav->m_pstCurrentNavshape, area.navshape);
        Update(c.to);
        EXPECT_EQ(nav->m_pstCurrentNavshape, nullptr);
        EXPECT_EQ(nav->m_uwExitEdge, c.edge);
        EXPECT_NEAR(nav->m_stExitPoint.x, c.exit.x, 1e-5f);
        EXPECT_NEAR(nav->m_stExitPoint.y, c.exit.y, 1e-5f);
        EXPECT_NEAR(nav->m_stExitPoint.z, c.exit.z, 1e-5f);
        EXPECT_FLOAT_EQ(nav->m_fTimeOutside, 0.1f);
        EXPECT_EQ(nav->m_stLeavePosition.x, 1.0f);
        const MATH_st_Vector n = NAV_fn_stGetExitNormal(nav);
        EXPECT_NEAR(n.x, c.normal.x, 1e-6f);
        EXPECT_NEAR(n.y, c.normal.y, 1e-6f);
        Update(c.to);  // still outside: the time adds up
        EXPECT_FLOAT_EQ(nav->m_fTimeOutside, 0.2f);
    }
}

}  // namespace
