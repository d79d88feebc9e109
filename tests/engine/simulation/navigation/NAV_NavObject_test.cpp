// The per-frame update of a navigation object over one area (a 10 x 10
// square with a hole, band 0 to 2) anchored by a game object with a box.
#include <gtest/gtest.h>

#include "engine/simulation/navigation/detail/NAV_NavObject.h"
#include "engine/simulation/navigation/detail/NAV_NetworkPasses.h"
#include "engine/simulation/navigation/detail/NAV_Ways.h"
#include "engine/foundation/geometry/GEO.h"
#include "tests/engine/simulation/navigation/NavFixture.h"

namespace {

using navfixture::Area;

// Moves one walker in and out of a single navshape and checks what an update leaves in its
// navigation object and in the network's lists. The anchor carries the navshape as an element and
// is the object the walker overlaps. A step places the walker first and then runs one update of
// 0.1, so results depend on the previous position as well as the new one: exit edge, exit point
// and slot events come from the change between the two. Between steps the tests edit masks, band
// and flags directly.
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
    // The walker's z of 1 now lies above the band's top of 0.5, yet the old navshape stays,
    // because the position is unchanged and no pending bit is set.
    Update({1, 1, 1});
    EXPECT_EQ(nav->m_pstCurrentNavshape, area.navshape);
    // The bit forces one recomputation without a move and is cleared by it.
    nav->m_ulFlags |= NAV_k_NavUpdatePending;
    Update({1, 1, 1});
    EXPECT_EQ(nav->m_pstCurrentNavshape, nullptr);
    EXPECT_EQ(nav->m_pstPreviousNavshape, area.navshape);
    EXPECT_EQ(nav->m_ulFlags & NAV_k_NavUpdatePending, 0u);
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
        // Edges are numbered by their starting point; 0xFFFE and 0xFFFD stand for the band's top
        // and bottom, which are no outline edges and give a zero normal.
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
        // Going back inside restarts the time outside, so each case begins again at 0.1.
        Update({1, 1, 1});
        ASSERT_EQ(nav->m_pstCurrentNavshape, area.navshape);
        Update(c.to);
        EXPECT_EQ(nav->m_pstCurrentNavshape, nullptr);
        EXPECT_EQ(nav->m_uwExitEdge, c.edge);
        // The exit point is where the step crosses the border: from (1, 1, 1) to (-1, 1, 1) it
        // meets x = 0 at (0, 1, 1).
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

TEST_F(NavObjectTest, TypeSlotsFollowTheNavshapesOfTheirTypeWithEvents) {
    // Bit 0 of the mask opens slot 0 for navshapes whose type is that bit.
    nav->m_uwSlotMask = 1;
    nav->m_ulFlags |= NAV_k_NavFirstUpdatePending;
    area.network->m_ulTracking = 1;
    auto events = [this] { return area.network->m_stObjectEvents.m_ulCount; };
    // Needs at least one event: with none, the index count - 1 would wrap around.
    auto lastEvent = [this, events] { return *BAS_fn_pGetElement(&area.network->m_stObjectEvents, events() - 1); };
    Update({1, 1, 1});
    EXPECT_EQ(nav->m_apstSlots[0], area.navshape);
    EXPECT_EQ(nav->m_pstCurrentNavshape, area.navshape);
    ASSERT_EQ(events(), 1u);
    EXPECT_EQ(lastEvent().ulKind, NAV_k_EventPresent) << "the first update reports presence";
    Update({2, 1, 1});
    EXPECT_EQ(events(), 1u) << "no change, no event";
    // Into the hole, across its edge (6, 4) -> (4, 4), which starts at point 7.
    BAS_fn_vClearArray(&area.network->m_stObjectEvents);
    Update({5, 5, 1});
    EXPECT_EQ(nav->m_apstSlots[0], nullptr);
    ASSERT_EQ(events(), 1u);
    EXPECT_EQ(lastEvent().ulKind, NAV_k_EventLeft);
    // The outer points are 0 to 3 and the hole's are 4 to 7. The step from (2, 1) to (5, 5)
    // reaches y = 4 three quarters of the way, at x = 4.25, which lies on the edge from point 7
    // back to point 4.
    EXPECT_EQ(lastEvent().ulEdge, 7u);
    EXPECT_EQ(nav->m_pstBandOnlyNavshape, area.navshape);
    Update({5, 5, 1.5f});
    EXPECT_EQ(events(), 1u) << "an object is listed once";
    BAS_fn_vClearArray(&area.network->m_stObjectEvents);
    Update({1, 1, 1});
    EXPECT_EQ(nav->m_apstSlots[0], area.navshape);
    ASSERT_EQ(events(), 1u);
    EXPECT_EQ(lastEvent().ulKind, NAV_k_EventEntered);
    // Without tracking only presence is recorded.
    BAS_fn_vClearArray(&area.network->m_stObjectEvents);
    area.network->m_ulTracking = 0;
    Update({5, 5, 1});
    EXPECT_EQ(events(), 0u);
    // A presence event is accepted with tracking off, unlike the leaving just before.
    NAV_fn_vAddObjectEvent(area.network, NAV_k_EventPresent, walker, 0);
    EXPECT_EQ(events(), 1u);
}

TEST_F(NavObjectTest, SlotTypesThatAreNotASingleBitFillNoSlot) {
    nav->m_uwSlotMask = 0xFFFF;
    area.navshape->m_uwTypeMask = 0x8000;
    Update({1, 1, 1});
    // 0x8000 is bit 15, hence slot 15.
    EXPECT_EQ(nav->m_apstSlots[15], area.navshape);
    EXPECT_EQ(nav->m_pstCurrentNavshape, nullptr) << "a slot match alone is no current navshape";
    area.navshape->m_uwTypeMask = 3;
    // The move makes the update look at the changed mask. 3 shares a bit with the object's type
    // mask but has two bits set, so it names no slot, and slot 15 is emptied.
    Update({2, 2, 1});
    EXPECT_EQ(nav->m_pstCurrentNavshape, area.navshape) << "the type mask matches";
    for (NAV_st_Navshape* slot : nav->m_apstSlots) EXPECT_EQ(slot, nullptr);
}

TEST_F(NavObjectTest, PointsInACircleWhenItMeetsTheBox) {
    const MATH_st_Vector centre{0, 0, 0};
    GEO_st_Box near{{-1, -1, -1}, {1, 1, 1}}, far{{50, 50, 50}, {60, 60, 60}};
    BAS_st_Array<uint16_t> out{};
    // The far box is out of the circle's reach, so nothing is found although two points lie within
    // the radius.
    EXPECT_EQ(NAV_fn_ulPointsInCircle(area.network, &centre, 6.0f, &far, &out), 0u);
    ASSERT_EQ(NAV_fn_ulPointsInCircle(area.network, &centre, 6.0f, &near, &out), 2u);
    // (0, 0) and the hole's corner (4, 4) at 5.66; (4, 6) at 7.2 is out.
    EXPECT_EQ(*BAS_fn_pGetElement(&out, 0), 0);
    EXPECT_EQ(*BAS_fn_pGetElement(&out, 1), 4);
    BAS_fn_vFreeArray(&out);
}

}  // namespace
