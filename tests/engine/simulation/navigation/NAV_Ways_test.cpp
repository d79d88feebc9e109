// Ways through a connector between two areas, and the way-point queries.
// Area A is the square (0, 0)-(10, 10), area B the square (20, 0)-(30, 10);
// a connector of three corners runs from (9, 5) in A over (15, 5) to
// (21, 5) in B: its length, the extra cost of crossing it, is 12.
#include <gtest/gtest.h>

#include "engine/simulation/navigation/detail/NAV_NavObject.h"
#include "engine/simulation/navigation/detail/NAV_PathSearch.h"
#include "engine/simulation/navigation/detail/NAV_Ways.h"
#include "tests/engine/simulation/navigation/NavFixture.h"

namespace {

using navfixture::Area;
using navfixture::CornerSpec;

std::vector<CornerSpec> Square(float x0) {
    std::vector<CornerSpec> c = navfixture::OuterSquare();
    for (CornerSpec& s : c) {
        s.stAt.x += x0;
        s.stWayPoint.x += x0;
    }
    return c;
}

// Each test gets both areas, the connector and a walker with its own navigation object. Tests cut
// the connection by clearing the navshape that an end object stands on.
class WaysTest : public ::testing::Test {
protected:
    WaysTest() : a({Square(0)}), b({Square(20)}) {
        connector = NAV_fn_poNewNavshape();
        connector->m_uwFlags = 0x0280 | NAV_k_NavshapeEndPoint;
        // Room for all three corners is made before the first push, so the array need not grow
        // while it is filled. The test below compares way points with the addresses of these
        // corners.
        BAS_fn_vSetCapacity(&connector->m_stElements, 3);
        const MATH_st_Vector at[3] = {{9, 5, 0}, {15, 5, 0}, {21, 5, 0}};
        for (int i = 0; i < 3; ++i) {
            ends[i] = objects.Make(at[i]);
            objects.Element(ends[i], connector);
            NAV_st_NavshapeCorner c{};
            c.poAnchor = ends[i];
            // Each corner gets a different state, 0x10, 0x11 and 0x12, so a joined value read back
            // later tells which corner it came from.
            c.uwState = uint16_t(0x10 + i);
            BAS_fn_ulPushValue(&connector->m_stElements, &c);
        }
        // The two ends stand on their areas.
        objects.Nav(ends[0])->m_pstCurrentNavshape = a.navshape;
        // Only ends 0 and 2 get a navigation object and enter a network; the middle corner at x 15
        // lies in neither area.
        objects.Nav(ends[2])->m_pstCurrentNavshape = b.navshape;
        NAV_fn_vEnterNetwork(a.network, ends[0], true);
        NAV_fn_vEnterNetwork(b.network, ends[2], true);
        walker = objects.Make({0, 0, 0});
        nav = objects.Nav(walker);
    }
    ~WaysTest() override { NAV_fn_vReleaseNavshape(connector); }

    // Runs a whole search from one area to the other. The stored state is what the loop tests, so
    // it is stored once after the set-up and again after each run. Ten runs bound the loop: a
    // search that needs more stays in NAV_k_PathSearching and fails the caller's check of the
    // state. Clearing the path first lets one test search repeatedly with the same navigation
    // object.
    void Search(MATH_st_Vector from, Area& on, MATH_st_Vector to, Area& target) {
        NAV_fn_vClearPath(nav);
        NAV_st_Place start{};
        start.ulKind = NAV_k_PlacePoint;
        start.pstNetwork = on.network;
        start.stPosition = from;
        const NAV_st_Goal goal{to, to, target.network};
        nav->m_pstPathSearch = NAV_fn_pstNewPathSearch();
        NAV_fn_vInitPathSearch(nav->m_pstPathSearch, &start, &goal);
        NAV_fn_vStoreSearchState(nav);
        for (int i = 0; i < 10 && nav->m_ulPathState == NAV_k_PathSearching; ++i) {
            NAV_fn_ulRunPathSearch(nav);
            NAV_fn_vStoreSearchState(nav);
        }
    }
    const NAV_st_WayPoint* Way(uint32_t i) { return BAS_fn_pGetElement(&nav->m_stWayPoints, i); }

    navfixture::Objects objects;
    Area a, b;
    NAV_st_Navshape* connector;
    OBJ_cl_GameObject* ends[3];
    OBJ_cl_GameObject* walker;
    NAV_st_NavObject* nav;
};

TEST_F(WaysTest, AWayThroughAConnectorListsItsCornersReversedWhenEnteredFromTheLast) {
    const struct {
        MATH_st_Vector from, to;
        bool forwards;
    } cases[] = {{{1, 5, 0}, {29, 5, 0}, true}, {{29, 5, 0}, {1, 5, 0}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.forwards);
        Search(c.from, c.forwards ? a : b, c.to, c.forwards ? b : a);
        ASSERT_EQ(nav->m_ulPathState, NAV_k_PathFound);
        // Five are the start, the three connector corners and the target. This must hold before
        // the code below reads way points 0 to 4.
        ASSERT_EQ(nav->m_stWayPoints.m_ulCount, 5u);
        EXPECT_EQ(Way(0)->ulKind, NAV_k_PlacePoint);
        EXPECT_EQ(Way(0)->stPosition.x, c.from.x);
        for (uint32_t i = 0; i < 3; ++i) {
            // Backwards, i = 0, 1, 2 gives corners 2, 1, 0, whose x by the formula below is 21, 15
            // and 9.
            const uint32_t number = c.forwards ? i : 2 - i;
            const NAV_st_WayPoint* w = Way(1 + i);
            EXPECT_EQ(w->ulKind, NAV_k_PlaceConnector);
            EXPECT_EQ(w->uwCornerNumber, number);
            EXPECT_EQ(w->ulCorner, reinterpret_cast<uintptr_t>(BAS_fn_pGetElement(&connector->m_stElements, number)));
            EXPECT_EQ(w->stPosition.x, 9.0f + 6.0f * float(number));
        }
        EXPECT_EQ(Way(4)->stPosition.x, c.to.x);
        // The step along the connector is joined, its value the lower corner's.
        const NAV_st_WayPointInfo* info = NAV_fn_vGetWayPointInfo(nav, 2);
        EXPECT_EQ(info->ucValid, 1);
        EXPECT_EQ(info->ucJoined, 1);
        // Way points 2 and 3 hold corners 1 and 2 forwards, 1 and 0 backwards.
        EXPECT_EQ(info->uwJoinedValue, c.forwards ? 0x11 : 0x10);
    }
    // Index 5 is one past the last of the five way points, so the query must answer with an
    // invalid entry.
    EXPECT_EQ(NAV_fn_vGetWayPointInfo(nav, 5)->ucValid, 0);
}

TEST_F(WaysTest, ConnectivityFollowsConnectorsAndStopsAtAnEndOnNothing) {
    // The counter moves on before each query, so the second one does not run under the number of
    // the first.
    ++NAV_g_ulRequestCounter;
    EXPECT_TRUE(NAV_fn_bNetworksConnected(a.network, b.network));
    // The far end stands on no navshape: the query ends there.
    NAV_fn_pstNavObjectOf(ends[2])->m_pstCurrentNavshape = nullptr;
    ++NAV_g_ulRequestCounter;
    EXPECT_FALSE(NAV_fn_bNetworksConnected(a.network, b.network));
}

// The state must be NAV_k_PathNone, not merely different from found: the search has to give up by
// itself within the ten runs. Even index 0 then has no valid way-point info.
TEST_F(WaysTest, AFailedSearchLeavesNoWayPoint) {
    NAV_fn_pstNavObjectOf(ends[2])->m_pstCurrentNavshape = nullptr;  // the connector leads nowhere
    Search({1, 5, 0}, a, {29, 5, 0}, b);
    EXPECT_EQ(nav->m_ulPathState, NAV_k_PathNone);
    EXPECT_EQ(nav->m_stWayPoints.m_ulCount, 0u);
    EXPECT_EQ(NAV_fn_vGetWayPointInfo(nav, 0)->ucValid, 0);
}

}  // namespace
