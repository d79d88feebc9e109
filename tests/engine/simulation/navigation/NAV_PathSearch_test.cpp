// The A* over places on a hand-made area: a 10 x 10 square with a 2 x 2
// hole in the middle, way points 0.5 beside each corner (see NavFixture.h).
// The expected paths are worked out from that geometry in each case.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/foundation/base/BAS_Threads.h"
#include "engine/simulation/navigation/detail/NAV_NavObject.h"
#include "engine/simulation/navigation/detail/NAV_PathSearch.h"
#include "engine/simulation/navigation/detail/NAV_Synchro.h"
#include "platform/kernel/kernel_testing.h"
#include "tests/engine/simulation/navigation/NavFixture.h"

namespace {

using navfixture::Area;

struct Expected {
    uint32_t kind;
    MATH_st_Vector at;
    uint32_t corner;   // kind 1: running corner index
};

class SearchTest : public ::testing::Test {
protected:
    SearchTest() : area({navfixture::OuterSquare(), navfixture::Hole()}) { nav = NAV_fn_poNewNavObject(); }
    ~SearchTest() override { NAV_fn_vDeleteNavObject(nav, nullptr); }

    // A search from start to target in the area, as a request makes it once
    // both points are known to lie in the network.
    void Begin(MATH_st_Vector start, MATH_st_Vector target) {
        NAV_fn_vClearPath(nav);
        NAV_st_Place place{};
        place.ulKind = NAV_k_PlacePoint;
        place.pstNetwork = area.network;
        place.stPosition = start;
        const NAV_st_Goal goal{target, target, area.network};
        nav->m_pstPathSearch = NAV_fn_pstNewPathSearch();
        NAV_fn_vInitPathSearch(nav->m_pstPathSearch, &place, &goal);
        NAV_fn_vStoreSearchState(nav);
    }
    // Runs the object's search frame after frame until it ends; the frames used.
    uint32_t RunToEnd(uint32_t maxFrames = 1000) {
        uint32_t frames = 0;
        while (NAV_fn_ulGetSearchState(nav) == NAV_k_PathSearching && frames < maxFrames) {
            NAV_fn_ulRunPathSearch(nav);
            ++frames;
        }
        return frames;
    }
    void ExpectWay(const std::vector<Expected>& expected) {
        ASSERT_EQ(nav->m_ulPathState, NAV_k_PathFound);
        ASSERT_EQ(nav->m_stWayPoints.m_ulCount, expected.size());
        for (uint32_t i = 0; i < expected.size(); ++i) {
            const NAV_st_WayPoint* w = BAS_fn_pGetElement(&nav->m_stWayPoints, i);
            SCOPED_TRACE(i);
            EXPECT_EQ(w->ulKind, expected[i].kind);
            EXPECT_NEAR(w->stPosition.x, expected[i].at.x, 1e-5f);
            EXPECT_NEAR(w->stPosition.y, expected[i].at.y, 1e-5f);
            if (expected[i].kind == NAV_k_PlaceWayPoint) {
                EXPECT_EQ(w->ulCorner, expected[i].corner);
                EXPECT_EQ(w->pstNavshape, area.navshape);
            }
        }
    }

    Area area;
    NAV_st_NavObject* nav;
};

// The paths, worked out by hand:
// - (1, 1) to (1, 9) runs along x = 1, left of the hole: the goal is in sight.
// - (2, 5.5) to (9, 6): the hole blocks the straight line; the way point
//   (3.5, 6.5) of the hole's corner (4, 6) sees both ends (the line from it
//   to (9, 6) passes x = 6 at y = 6.27, above the hole), 7.33 long; the way
//   round the bottom is 7.84 at best.
// - (2, 5.3) to (8, 5.5): (3.5, 6.5) no longer sees the target (the line
//   meets x = 6 at y = 5.94), so the way takes the hole's two upper corners,
//   1.92 + 3 + 1.80 = 6.72 against 2.34 + 3 + 2.5 = 7.84 below.
TEST_F(SearchTest, FindsTheShortestWayAroundTheHole) {
    const struct {
        MATH_st_Vector start, target;
        std::vector<Expected> way;
    } cases[] = {
        {{1, 1, 0}, {1, 9, 0}, {{0, {1, 1, 0}, 0}, {0, {1, 9, 0}, 0}}},
        {{2, 5.5f, 0}, {9, 6, 0}, {{0, {2, 5.5f, 0}, 0}, {1, {3.5f, 6.5f, 0}, 5}, {0, {9, 6, 0}, 0}}},
        {{2, 5.3f, 0},
         {8, 5.5f, 0},
         {{0, {2, 5.3f, 0}, 0}, {1, {3.5f, 6.5f, 0}, 5}, {1, {6.5f, 6.5f, 0}, 6}, {0, {8, 5.5f, 0}, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way.size());
        Begin(c.start, c.target);
        EXPECT_EQ(nav->m_ulPathState, NAV_k_PathSearching);
        RunToEnd();
        ExpectWay(c.way);
        EXPECT_EQ(nav->m_ucStepBudget, 1);
        EXPECT_EQ(nav->m_ucPathChanged, 1);
    }
}

TEST_F(SearchTest, TargetInSightGivesTwoPlacesAfterOneExpansion) {
    Begin({1, 1, 0}, {1, 9, 0});
    NAV_st_PathSearch* s = nav->m_pstPathSearch;
    NAV_fn_vStepPathSearch(s);
    // The start's expansion offered the goal alone: no way point was scanned.
    EXPECT_EQ(s->stNodes.m_ulCount, 2u);
    NAV_fn_vStepPathSearch(s);
    EXPECT_EQ(s->uwFoundNode, 1);
    EXPECT_EQ(NAV_fn_ulGetSearchState(nav), NAV_k_PathFound);
}

TEST_F(SearchTest, AnUnreachableTargetEndsFailedWithoutWayPoints) {
    // The target lies in the hole: every line to it is blocked.
    Begin({1, 1, 0}, {5, 5, 0});
    RunToEnd();
    EXPECT_EQ(nav->m_ulPathState, NAV_k_PathNone);
    EXPECT_EQ(nav->m_stWayPoints.m_ulCount, 0u);
    EXPECT_NE(nav->m_pstPathSearch, nullptr) << "the finished record stays until the next request";
}

TEST_F(SearchTest, TheBudgetBoundsTheStepsOfOneRun) {
    Begin({2, 5.3f, 0}, {8, 5.5f, 0});
    nav->m_ucStepBudget = 2;
    EXPECT_EQ(NAV_fn_ulRunPathSearch(nav), 2u);
    EXPECT_EQ(nav->m_ulStepCount, 2u);
    nav->m_ucStepBudget = 0;  // the default: ten
    RunToEnd();
    EXPECT_EQ(nav->m_ulPathState, NAV_k_PathFound);
}

TEST_F(SearchTest, TheSynchroFlagStopsTheSearchAfterItsNextStep) {
    Begin({2, 5.3f, 0}, {8, 5.5f, 0});
    NAV_fn_vSetSynchroFlag();
    EXPECT_EQ(NAV_fn_ulRunPathSearch(nav), 0u);
    EXPECT_EQ(nav->m_ulStepCount, 1u);
    NAV_fn_vPathfindSynchro();  // clears the flag
    EXPECT_FALSE(NAV_fn_bSynchroFlag());
    // The rest of the way: (3.5, 6.5) and (6.5, 6.5) are expanded, then the
    // goal is popped; the pass that finds it is not counted.
    EXPECT_EQ(NAV_fn_ulRunPathSearch(nav), 2u);
    EXPECT_EQ(nav->m_ulStepCount, 4u);
    EXPECT_EQ(nav->m_ulPathState, NAV_k_PathFound);
}

// ---- Offering neighbours -------------------------------------------------------------------

class RelaxTest : public ::testing::Test {
protected:
    RelaxTest() {
        s = NAV_fn_pstNewPathSearch();
        NAV_st_Place start = Point(0, 0);
        const NAV_st_Goal goal{{100, 0, 0}, {100, 0, 0}, nullptr};
        NAV_fn_vInitPathSearch(s, &start, &goal);
        // The start is expanded: popped and closed.
        s->uwCurrentNode = 0;
        s->stOpen.m_ulCount = 0;
        BAS_fn_pGetElement(&s->stNodes, 0)->uwOpenPosition = NAV_k_NoNode;
    }
    ~RelaxTest() override { NAV_fn_vFreePathSearch(s); }
    static NAV_st_Place Point(float x, float y) {
        NAV_st_Place p{};
        p.ulKind = NAV_k_PlacePoint;
        p.stPosition = {x, y, 0};
        return p;
    }
    NAV_st_SearchNode* Node(uint32_t i) { return BAS_fn_pGetElement(&s->stNodes, i); }
    uint16_t Open(uint32_t i) { return *BAS_fn_pGetElement(&s->stOpen, i); }

    NAV_st_PathSearch* s;
};

TEST_F(RelaxTest, TheOpenListIsSortedLargestFirstAndTheLastOfferedOfEqualsComesFirst) {
    // Goal at (100, 0): a place at (x, y) has f = |(x, y)| + |(100 - x, y)|.
    const NAV_st_Place a = Point(50, 10), b = Point(50, -10), near = Point(50, 0), far = Point(50, 30);
    NAV_fn_vRelaxNeighbour(s, &a);
    NAV_fn_vRelaxNeighbour(s, &near);
    NAV_fn_vRelaxNeighbour(s, &far);
    NAV_fn_vRelaxNeighbour(s, &b);  // the same f as a, offered later
    ASSERT_EQ(s->stOpen.m_ulCount, 4u);
    EXPECT_EQ(Open(0), 3);  // far
    EXPECT_EQ(Open(1), 1);  // a
    EXPECT_EQ(Open(2), 4);  // b, after a: popped before it
    EXPECT_EQ(Open(3), 2);  // near: popped first
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(Node(Open(i))->uwOpenPosition, i);
}

TEST_F(RelaxTest, AClosedNodeReachedMoreCheaplyIsReopened) {
    const NAV_st_Place a = Point(3, 4), b = Point(60, 0);
    NAV_fn_vRelaxNeighbour(s, &a);
    NAV_fn_vRelaxNeighbour(s, &b);
    // f(a) = 5 + 97.08 is above f(b) = 100: a comes first in the list.
    ASSERT_EQ(Open(0), 1);
    // a was popped and closed after a dear way to it.
    NAV_fn_vEraseElement(&s->stOpen, 0);
    Node(2)->uwOpenPosition = 0;
    Node(1)->uwOpenPosition = NAV_k_NoNode;
    Node(1)->fG = 50;
    Node(1)->uwParent = 2;
    NAV_fn_vRelaxNeighbour(s, &a);
    EXPECT_EQ(s->stNodes.m_ulCount, 3u) << "no second node for the same place";
    EXPECT_FLOAT_EQ(Node(1)->fG, 5.0f);
    EXPECT_EQ(Node(1)->uwParent, 0);
    ASSERT_EQ(s->stOpen.m_ulCount, 2u);
    EXPECT_EQ(Open(0), 1);
    EXPECT_EQ(Node(1)->uwOpenPosition, 0);
    EXPECT_EQ(Node(2)->uwOpenPosition, 1);
    // A dearer way to an open node changes nothing.
    Node(1)->fG = 1;
    NAV_fn_vRelaxNeighbour(s, &a);
    EXPECT_FLOAT_EQ(Node(1)->fG, 1.0f);
}

// Way points are told apart by network, corner and side: the same corner
// and side of another network is another place with a node of its own,
// and each place, offered again, finds its own node.
TEST_F(RelaxTest, EachWayPointPlaceKeepsOneNodeOfItsOwn) {
    // Networks are only compared here, never read.
    alignas(8) unsigned char networks[2][8];
    auto way = [&](int network, uint32_t corner, uint8_t side, float x) {
        NAV_st_Place p{};
        p.ulKind = NAV_k_PlaceWayPoint;
        p.pstNetwork = reinterpret_cast<NAV_st_Network*>(networks[network]);
        p.ulCorner = corner;
        p.ucSide = side;
        p.stPosition = {x, 5, 0};
        return p;
    };
    const NAV_st_Place places[] = {way(0, 5, 1, 10), way(1, 5, 1, 20), way(0, 5, 2, 30), way(1, 6, 1, 40),
                                   way(0, 60000, 1, 50)};
    for (const NAV_st_Place& p : places) NAV_fn_vRelaxNeighbour(s, &p);
    ASSERT_EQ(s->stNodes.m_ulCount, 6u);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(Node(i + 1)->stPlace.stPosition.x, places[i].stPosition.x);
    // Offered again from the same node: nothing new, nothing changed.
    for (const NAV_st_Place& p : places) NAV_fn_vRelaxNeighbour(s, &p);
    EXPECT_EQ(s->stNodes.m_ulCount, 6u);
    // A cheaper way to each, in the reverse order: each place's own node
    // takes it, and only that node.
    Node(0)->fG = -1;
    for (uint32_t i = 5; i-- > 0;) {
        NAV_fn_vRelaxNeighbour(s, &places[i]);
        SCOPED_TRACE(i);
        EXPECT_EQ(s->stNodes.m_ulCount, 6u);
        for (uint32_t j = 0; j < 5; ++j) {
            const float length = std::sqrt(places[j].stPosition.x * places[j].stPosition.x + 25.0f);
            EXPECT_FLOAT_EQ(Node(j + 1)->fG, j >= i ? length - 1.0f : length) << j;
        }
    }
}

TEST_F(RelaxTest, TheParentsPlaceIsNeverOfferedBack) {
    const NAV_st_Place a = Point(3, 4);
    NAV_fn_vRelaxNeighbour(s, &a);
    // Expanding a: its parent, the start, must not become a's child even
    // when its cost looks worse than the way back.
    s->uwCurrentNode = 1;
    Node(0)->fG = 1000;
    const NAV_st_Place start = Point(0, 0);
    NAV_fn_vRelaxNeighbour(s, &start);
    EXPECT_EQ(Node(0)->uwParent, NAV_k_NoNode);
    EXPECT_FLOAT_EQ(Node(0)->fG, 1000);
    EXPECT_EQ(Node(0)->uwOpenPosition, NAV_k_NoNode);
}

TEST_F(RelaxTest, ASearchNeedingTheNodeAfterTheLastIndexFails) {
    // 65,535 nodes exist: every index up to 0xFFFE is taken.
    BAS_fn_vSetCount(&s->stNodes, NAV_k_MaxSearchNodes);
    for (uint32_t i = 1; i < NAV_k_MaxSearchNodes; ++i) {
        NAV_st_SearchNode* n = Node(i);
        std::memset(static_cast<void*>(n), 0, sizeof(*n));
        n->stPlace.ulKind = NAV_k_PlaceWayPoint;
        n->stPlace.ulCorner = i;
        n->uwOpenPosition = NAV_k_NoNode;
    }
    const NAV_st_Place a = Point(3, 4);
    NAV_fn_vRelaxNeighbour(s, &a);
    EXPECT_EQ(s->stNodes.m_ulCount, NAV_k_MaxSearchNodes);
    EXPECT_EQ(s->ucOutOfNodes, 1);
    // The step that ran into the limit ends the search as failed.
    NAV_st_NavObject* nav = NAV_fn_poNewNavObject();
    nav->m_pstPathSearch = s;
    NAV_fn_vRelaxNeighbour(s, &a);
    NAV_fn_vStepPathSearch(s);
    EXPECT_EQ(NAV_fn_ulGetSearchState(nav), NAV_k_PathNone);
    nav->m_pstPathSearch = nullptr;
    NAV_fn_vDeleteNavObject(nav, nullptr);
}

TEST_F(RelaxTest, ACheaperWayMovesAnOpenNodeTowardsTheEndBeforeTheNodesOfItsNewF) {
    // Goal at (100, 0): every place on the x axis has f = g(parent) + 100.
    const NAV_st_Place p = Point(40, 0), a = Point(20, 0), b = Point(30, 0), off = Point(50, 10);
    Node(0)->fG = 10;
    NAV_fn_vRelaxNeighbour(s, &p);  // f 110
    Node(0)->fG = 0;
    NAV_fn_vRelaxNeighbour(s, &a);    // f 100
    NAV_fn_vRelaxNeighbour(s, &b);    // f 100
    NAV_fn_vRelaxNeighbour(s, &off);  // f 101.98
    ASSERT_EQ(s->stOpen.m_ulCount, 4u);
    ASSERT_EQ(Open(0), 1);
    // The cheaper way gives p f 100: it passes the larger f and stops before
    // the nodes of its own f, so that they are popped before it.
    NAV_fn_vRelaxNeighbour(s, &p);
    EXPECT_FLOAT_EQ(Node(1)->fG, 40.0f);
    const uint16_t expected[] = {4, 1, 2, 3};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Open(i), expected[i]) << i;
        EXPECT_EQ(Node(Open(i))->uwOpenPosition, i);
    }
}

TEST_F(RelaxTest, ACostThatIsNotANumberLeavesTheListAsNeighbourSwapsWould) {
    // A place at a position that is not a number has no f that compares: a
    // node offered after it stops behind it instead of passing it by, even
    // where the f before it would let it go further.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const NAV_st_Place places[] = {Point(50, 60), Point(50, 40), Point(50, 20), Point(nan, 0), Point(50, 0),
                                   Point(50, 50)};  // f 156, 128, 108, -, 100, 141
    for (const NAV_st_Place& p : places) NAV_fn_vRelaxNeighbour(s, &p);
    const uint16_t expected[] = {1, 2, 3, 4, 6, 5};
    ASSERT_EQ(s->stOpen.m_ulCount, 6u);
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(Open(i), expected[i]) << i;
        EXPECT_EQ(Node(Open(i))->uwOpenPosition, i);
    }
}

TEST_F(RelaxTest, TheOpenListEndsWhereNeighbourSwapsWouldTakeEachNode) {
    // Many offers from changing nodes over a lattice of places with many
    // equal costs (the x axis towards the goal, mirror images off it), with
    // nodes popped on the way: after each offer the list is the one that
    // swapping the offered node with its neighbours, one at a time, gives.
    std::mt19937 random(92);
    std::uniform_int_distribution<int> coordinate(0, 10), any(0, 1 << 20);
    std::vector<uint16_t> model{};
    for (int offer = 0; offer < 3000; ++offer) {
        if (any(random) % 7 == 0 && !model.empty()) {
            // Pop the best, as a step does.
            const uint16_t best = model.back();
            model.pop_back();
            --s->stOpen.m_ulCount;
            Node(best)->uwOpenPosition = NAV_k_NoNode;
            s->uwCurrentNode = best;
        }
        const NAV_st_Place p = Point(float(10 * coordinate(random)), float(5 * (coordinate(random) - 5)));
        const uint32_t nodesBefore = s->stNodes.m_ulCount;
        std::vector<float> gBefore;
        for (uint32_t i = 0; i < nodesBefore; ++i) gBefore.push_back(Node(i)->fG);
        NAV_fn_vRelaxNeighbour(s, &p);
        // The node that was made or got a cheaper way, if any, and where the swaps take it.
        int32_t moved = -1;
        if (s->stNodes.m_ulCount > nodesBefore) moved = int32_t(nodesBefore);
        for (uint32_t i = 0; i < nodesBefore && moved < 0; ++i)
            if (Node(i)->fG != gBefore[i]) moved = int32_t(i);
        if (moved >= 0) {
            const auto node = static_cast<uint16_t>(moved);
            auto at = std::find(model.begin(), model.end(), node);
            if (at == model.end()) at = model.insert(model.end(), node);
            size_t k = size_t(at - model.begin());
            const float f = Node(node)->fG + Node(node)->fH;
            auto fOf = [&](size_t i) { return Node(model[i])->fG + Node(model[i])->fH; };
            while (k > 0 && fOf(k - 1) < f) std::swap(model[k - 1], model[k]), --k;
            while (k + 1 < model.size() && fOf(k + 1) > f) std::swap(model[k], model[k + 1]), ++k;
        }
        ASSERT_EQ(std::vector<uint16_t>(BAS_fn_pGetData(&s->stOpen), BAS_fn_pGetData(&s->stOpen) + s->stOpen.m_ulCount), model)
            << "offer " << offer;
        for (uint32_t i = 0; i < s->stOpen.m_ulCount; ++i) ASSERT_EQ(Node(Open(i))->uwOpenPosition, i);
    }
    EXPECT_GT(s->stNodes.m_ulCount, 60u);
}

// ---- Time slice -------------------------------------------------------------------------------

using navfixture::FrameClock;

TEST_F(SearchTest, AnExpansionPastTheSliceResumesAfterTheLastWayPointOffered) {
    FrameClock clock;
    kernel_testing::AdvanceClock(1.0);
    // Uninterrupted, for reference.
    clock.SecondsIntoFrame(0.0);
    Begin({2, 5.3f, 0}, {8, 5.5f, 0});
    RunToEnd();
    ExpectWay({{0, {2, 5.3f, 0}, 0}, {1, {3.5f, 6.5f, 0}, 5}, {1, {6.5f, 6.5f, 0}, 6}, {0, {8, 5.5f, 0}, 0}});
    const uint32_t steps = nav->m_ulStepCount;

    // Every frame already 0.05 s old: each way-point candidate ends its step.
    clock.SecondsIntoFrame(0.05);
    Begin({2, 5.3f, 0}, {8, 5.5f, 0});
    NAV_st_PathSearch* s = nav->m_pstPathSearch;
    NAV_fn_vStepPathSearch(s);
    EXPECT_EQ(s->ucInterrupted, 1);
    EXPECT_EQ(s->ucResumePending, 1);
    EXPECT_EQ(s->uwExpandingNode, 0) << "the start's expansion is unfinished";
    EXPECT_EQ(s->ulResumeEntry, 1u);
    EXPECT_EQ(NAV_fn_ulGetSearchState(nav), NAV_k_PathSearching);
    NAV_fn_vStepPathSearch(s);
    EXPECT_EQ(s->ulResumeEntry, 2u);
    EXPECT_EQ(s->uwCurrentNode, 0) << "the same place goes on";
    RunToEnd();
    ExpectWay({{0, {2, 5.3f, 0}, 0}, {1, {3.5f, 6.5f, 0}, 5}, {1, {6.5f, 6.5f, 0}, 6}, {0, {8, 5.5f, 0}, 0}});
    EXPECT_GT(nav->m_ulStepCount, steps);

    // With time slicing switched off the old frame changes nothing.
    NAV_g_ucTimeSlicing = 0;
    Begin({2, 5.3f, 0}, {8, 5.5f, 0});
    RunToEnd();
    NAV_g_ucTimeSlicing = 1;
    EXPECT_EQ(nav->m_ulStepCount, steps);
}

// In fixed steps the slice is a count of candidates per frame: an old frame
// interrupts nothing, a frame's searches are interrupted once they have
// examined the slice's work between them, and the next frame starts afresh.
TEST_F(SearchTest, InFixedStepsTheSliceIsAnAmountOfWorkPerFrame) {
    FrameClock clock;
    kernel_testing::AdvanceClock(1.0);
    clock.SecondsIntoFrame(0.0);
    Begin({2, 5.3f, 0}, {8, 5.5f, 0});
    RunToEnd();
    const uint32_t steps = nav->m_ulStepCount;

    struct FixedStep {
        FixedStep() { TIM_fn_bSetFixedStep(16); }
        ~FixedStep() { TIM_fn_vClearFixedStep(); }
    } fixed;
    clock.SecondsIntoFrame(0.05);
    TIM_g_pstTimer->m_ulFrameCounter = 7;
    Begin({2, 5.3f, 0}, {8, 5.5f, 0});
    RunToEnd();
    EXPECT_EQ(nav->m_ulStepCount, steps) << "the wall clock is not read";

    // The same frame: searches go whole until the frame's work is spent.
    uint32_t whole = 1;
    for (; whole < NAV_k_FixedSliceWork + 2; ++whole) {
        Begin({2, 5.3f, 0}, {8, 5.5f, 0});
        RunToEnd();
        if (nav->m_ulStepCount != steps) break;
    }
    EXPECT_GT(whole, 1u);
    EXPECT_LE(whole, NAV_k_FixedSliceWork) << "no search was interrupted";
    ExpectWay({{0, {2, 5.3f, 0}, 0}, {1, {3.5f, 6.5f, 0}, 5}, {1, {6.5f, 6.5f, 0}, 6}, {0, {8, 5.5f, 0}, 0}});

    // The next frame has its slice again.
    TIM_g_pstTimer->m_ulFrameCounter = 8;
    Begin({2, 5.3f, 0}, {8, 5.5f, 0});
    RunToEnd();
    EXPECT_EQ(nav->m_ulStepCount, steps);
}

}  // namespace
