// The ways the A* finds across large maps of square holes: a 100 x 100 area
// with 8 x 8 holes of 6 x 6 every 12 (260 corners) and a 606 x 606 area with
// 50 x 50 holes less the last (10,000 corners), way points 0.5 off each
// corner diagonally. The expected ways and node counts were taken from the
// search as it stood before its segment tests, node look-ups and open list
// were made faster; every way point is the same corner's, in the same order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/simulation/navigation/detail/NAV_NavObject.h"
#include "engine/simulation/navigation/detail/NAV_PathSearch.h"
#include "platform/kernel/kernel_testing.h"
#include "tests/engine/simulation/navigation/NavFixture.h"

namespace {

using navfixture::Area;
using navfixture::CornerSpec;

using navfixture::HoleGrid;

struct Trip {
    MATH_st_Vector from, to;
    std::vector<uint32_t> corners;  // the way points between start and target
    uint32_t nodes;                 // the search's nodes when it found the target
    uint64_t nodeSum;               // their places and parents, in order (NodeSum)
};

// The nodes' places (kind, and corner and side of a way point) and parents
// in the order they were made, folded into one number: the same places
// offered in the same order give the same number.
uint64_t NodeSum(const NAV_st_PathSearch* s) {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t i = 0; i < s->stNodes.m_ulCount; ++i) {
        const NAV_st_SearchNode* n = BAS_fn_pGetElement(&s->stNodes, i);
        const bool way = n->stPlace.ulKind == NAV_k_PlaceWayPoint;
        for (uint32_t w : {n->stPlace.ulKind, way ? n->stPlace.ulCorner : 0u, way ? uint32_t(n->stPlace.ucSide) : 0u,
                           uint32_t(n->uwParent)}) {
            h ^= w;
            h *= 1099511628211ull;
        }
    }
    return h;
}

void ExpectWays(int holes, int missing, const std::vector<Trip>& trips) {
    Area area(HoleGrid(holes, missing));
    NAV_st_NavObject* nav = NAV_fn_poNewNavObject();
    for (const Trip& t : trips) {
        SCOPED_TRACE(testing::Message() << "(" << t.from.x << ", " << t.from.y << ") -> (" << t.to.x << ", " << t.to.y
                                        << ")");
        navfixture::StartSearch(nav, area.network, t.from, t.to);
        nav->m_ucStepBudget = 255;
        for (int frame = 0; frame < 10000 && NAV_fn_ulGetSearchState(nav) == NAV_k_PathSearching; ++frame)
            NAV_fn_ulRunPathSearch(nav);
        ASSERT_EQ(nav->m_ulPathState, NAV_k_PathFound);
        // The same places offered in the same order make the same nodes.
        EXPECT_EQ(nav->m_pstPathSearch->stNodes.m_ulCount, t.nodes);
        EXPECT_EQ(NodeSum(nav->m_pstPathSearch), t.nodeSum);
        const BAS_st_Array<NAV_st_WayPoint>& way = nav->m_stWayPoints;
        ASSERT_EQ(way.m_ulCount, t.corners.size() + 2);
        const NAV_st_WayPoint* first = BAS_fn_pGetElement(&way, 0);
        const NAV_st_WayPoint* last = BAS_fn_pGetElement(&way, way.m_ulCount - 1);
        EXPECT_EQ(first->ulKind, NAV_k_PlacePoint);
        EXPECT_EQ(last->ulKind, NAV_k_PlacePoint);
        EXPECT_TRUE(first->stPosition.x == t.from.x && first->stPosition.y == t.from.y);
        EXPECT_TRUE(last->stPosition.x == t.to.x && last->stPosition.y == t.to.y);
        for (uint32_t i = 0; i < t.corners.size(); ++i) {
            const NAV_st_WayPoint* w = BAS_fn_pGetElement(&way, i + 1);
            SCOPED_TRACE(i);
            EXPECT_EQ(w->ulKind, NAV_k_PlaceWayPoint);
            ASSERT_EQ(w->ulCorner, t.corners[i]);
            const MATH_st_Vector& at = area.Corner(t.corners[i])->astWayPoints[1];
            EXPECT_TRUE(w->stPosition.x == at.x && w->stPosition.y == at.y);
        }
    }
    NAV_fn_vDeleteNavObject(nav, nullptr);
}

TEST(HoleGridPaths, SixtyFourHoles) {
    ExpectWays(8, 0,
               {{{1, 1, 0},
                 {99, 99, 0},
                 {7, 37, 43, 73, 79, 109, 115, 145, 151, 181, 187, 217, 223, 253, 259},
                 260,
                 16400625909654153631ull},
                {{1, 99, 0},
                 {99, 1, 0},
                 {32, 30, 60, 58, 88, 86, 116, 114, 144, 142, 172, 170, 200, 198, 228},
                 260,
                 9997172467041110160ull},
                {{50, 1, 0}, {51, 99, 0}, {}, 2, 5526337350850921402ull}});
}

TEST(HoleGridPaths, TenThousandCorners) {
    ExpectWays(50, 1,
               {{{1, 1, 0},
                 {99, 99, 0},
                 {7, 205, 211, 409, 415, 613, 619, 817, 823, 1021, 1027, 1225, 1231, 1429, 1435},
                 2780,
                 7987335114578827967ull},
                {{1, 99, 0},
                 {99, 1, 0},
                 {32, 30, 228, 226, 424, 422, 620, 618, 816, 814, 1012, 1010, 1208, 1206, 1404},
                 2864,
                 13237929902844383956ull},
                {{50, 1, 0}, {51, 99, 0}, {}, 2, 5526337350850921402ull}});
}

// Every record of the search after every step: each node's place (kind,
// corner, side, position), g, h, parent and open position, and the open
// list, folded into one number per trip. The trips run twice over the same
// map, so that what a search keeps of the map for later ones changes
// nothing either; a last pass runs them through the per-object driver.
struct StepDigests {
    std::vector<uint64_t> stepped, driven;
};

uint64_t Fold(uint64_t h, uint32_t w) { return (h ^ w) * 1099511628211ull; }

uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

uint64_t StateSum(uint64_t h, const NAV_st_PathSearch* s) {
    for (uint32_t i = 0; i < s->stNodes.m_ulCount; ++i) {
        const NAV_st_SearchNode* n = BAS_fn_pGetElement(&s->stNodes, i);
        const bool way = n->stPlace.ulKind == NAV_k_PlaceWayPoint;
        for (uint32_t w : {n->stPlace.ulKind, way ? n->stPlace.ulCorner : 0u, way ? uint32_t(n->stPlace.ucSide) : 0u,
                           Bits(n->stPlace.stPosition.x), Bits(n->stPlace.stPosition.y), Bits(n->stPlace.stPosition.z),
                           Bits(n->fG), Bits(n->fH), uint32_t(n->uwParent), uint32_t(n->uwOpenPosition)})
            h = Fold(h, w);
    }
    h = Fold(h, 0xFFFFFFFFu);
    for (uint32_t i = 0; i < s->stOpen.m_ulCount; ++i) h = Fold(h, *BAS_fn_pGetElement(&s->stOpen, i));
    return Fold(h, s->uwCurrentNode);
}

StepDigests DigestTrips(int holes, int missing) {
    const Trip trips[] = {
        {{1, 1, 0}, {99, 99, 0}, {}, 0, 0}, {{1, 99, 0}, {99, 1, 0}, {}, 0, 0}, {{50, 1, 0}, {51, 99, 0}, {}, 0, 0}};
    Area area(HoleGrid(holes, missing));
    NAV_st_NavObject* nav = NAV_fn_poNewNavObject();
    auto begin = [&](const Trip& t) { navfixture::StartSearch(nav, area.network, t.from, t.to); };
    StepDigests out;
    for (int pass = 0; pass < 2; ++pass)
        for (const Trip& t : trips) {
            begin(t);
            uint64_t h = 1469598103934665603ull;
            for (int step = 0; step < 10000 && NAV_fn_ulGetSearchState(nav) == NAV_k_PathSearching; ++step) {
                NAV_fn_vStepPathSearch(nav->m_pstPathSearch);
                h = StateSum(h, nav->m_pstPathSearch);
            }
            EXPECT_EQ(NAV_fn_ulGetSearchState(nav), NAV_k_PathFound);
            out.stepped.push_back(h);
        }
    nav->m_ucStepBudget = 255;
    for (const Trip& t : trips) {
        begin(t);
        // A run of three steps at a time: the records as a frame leaves them.
        nav->m_ucStepBudget = 3;
        uint64_t h = 1469598103934665603ull;
        for (int frame = 0; frame < 10000 && NAV_fn_ulGetSearchState(nav) == NAV_k_PathSearching; ++frame) {
            NAV_fn_ulRunPathSearch(nav);
            h = StateSum(h, nav->m_pstPathSearch);
        }
        out.driven.push_back(h);
    }
    NAV_fn_vDeleteNavObject(nav, nullptr);
    return out;
}

TEST(HoleGridPaths, EveryStepLeavesTheSameRecords) {
    struct Case {
        int holes, missing;
        std::vector<uint64_t> stepped, driven;
    };
    const Case cases[] = {
        {8,
         0,
         {13437824783845616345ull, 2762017654433825463ull, 8630299276124605213ull, 13437824783845616345ull,
          2762017654433825463ull, 8630299276124605213ull},
         {570030095583165127ull, 17005772620119348303ull, 17722828091497782859ull}},
        {50,
         1,
         {9197110079114480202ull, 9131044626642471223ull, 8630299276124605213ull, 9197110079114480202ull,
          9131044626642471223ull, 8630299276124605213ull},
         {14129147100381992290ull, 8708014581389812883ull, 17722828091497782859ull}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.holes);
        const StepDigests d = DigestTrips(c.holes, c.missing);
        EXPECT_EQ(d.stepped, c.stepped);
        EXPECT_EQ(d.driven, c.driven);
    }
}

// An expansion's open-list changes are merged into the list when it ends;
// a list whose positions are marked out of date at a call is kept in order
// entry by entry instead. Both give the same records after every frame of
// three steps, on maps with many ties of f (the trips are symmetric).
TEST(HoleGridPaths, MergedOpenListChangesMatchMovesOneByOne) {
    const std::pair<MATH_st_Vector, MATH_st_Vector> trips[] = {
        {{1, 1, 0}, {99, 99, 0}}, {{1, 99, 0}, {99, 1, 0}}, {{50, 1, 0}, {51, 99, 0}}};
    for (const auto& [holes, missing] : {std::pair{8, 0}, std::pair{50, 1}}) {
        SCOPED_TRACE(holes);
        Area area(HoleGrid(holes, missing));
        NAV_st_NavObject* nav = NAV_fn_poNewNavObject();
        auto frames = [&](const MATH_st_Vector& from, const MATH_st_Vector& to, bool oneByOne) {
            navfixture::StartSearch(nav, area.network, from, to);
            nav->m_ucStepBudget = 3;
            std::vector<uint64_t> sums;
            for (int frame = 0; frame < 10000 && NAV_fn_ulGetSearchState(nav) == NAV_k_PathSearching; ++frame) {
                if (oneByOne) nav->m_pstPathSearch->ucOpenPositionsStale = 1;
                NAV_fn_ulRunPathSearch(nav);
                sums.push_back(StateSum(1469598103934665603ull, nav->m_pstPathSearch));
            }
            EXPECT_EQ(nav->m_ulPathState, NAV_k_PathFound);
            return sums;
        };
        for (const auto& [from, to] : trips) {
            const std::vector<uint64_t> merged = frames(from, to, false);
            EXPECT_GT(merged.size(), 0u);
            EXPECT_EQ(frames(from, to, true), merged);
        }
        NAV_fn_vDeleteNavObject(nav, nullptr);
    }
}

// A search from corner to corner of the map, run to its end: the digest of
// its state after every step.
uint64_t CornerToCornerDigest(NAV_st_NavObject* nav, Area& area) {
    navfixture::StartSearch(nav, area.network, MATH_st_Vector{1, 1, 0}, MATH_st_Vector{99, 99, 0});
    nav->m_ucStepBudget = 255;
    uint64_t h = 1469598103934665603ull;
    for (int frame = 0; frame < 10000 && NAV_fn_ulGetSearchState(nav) == NAV_k_PathSearching; ++frame) {
        NAV_fn_ulRunPathSearch(nav);
        h = StateSum(h, nav->m_pstPathSearch);
    }
    EXPECT_EQ(nav->m_ulPathState, NAV_k_PathFound);
    return h;
}

// What the searches keep of a map (the views from its way points, its
// boxes and grids) serves only while the map is as it was: a hole that
// grows between two searches gives the nodes of a search that never saw
// the map before, both on a small set and on one large enough for a grid.
TEST(HoleGridPaths, KeptSightFollowsTheMap) {
    for (const auto& [holes, missing] : {std::pair{8, 0}, std::pair{50, 1}}) {
        SCOPED_TRACE(holes);
        Area area(HoleGrid(holes, missing));
        NAV_st_NavObject* nav = NAV_fn_poNewNavObject();
        auto search = [&] { return CornerToCornerDigest(nav, area); };
        const uint64_t before = search();
        EXPECT_EQ(search(), before);
        // The first hole (6..12 square) reaches 5 further along x: the
        // way along the diagonal narrows and some way points are hidden.
        NAV_st_ContourSet* set = BAS_fn_pGetElement(NAV_fn_pstElementSets(area.network), 0);
        MATH_st_Vector* points = BAS_fn_pGetData(&set->stPoints);
        ASSERT_EQ(points[6].x, 12.0f);
        ASSERT_EQ(points[7].x, 12.0f);
        points[6].x = points[7].x = 17.0f;
        const uint64_t after = search();
        EXPECT_NE(after, before);
        NAV_fn_vReleaseSightData();
        EXPECT_EQ(search(), after) << "as a search that never saw the map before";
        NAV_fn_vDeleteNavObject(nav, nullptr);
    }
}

// The searches keep, with what a place sees, each way point's running corner
// index; the index counts over the network's navshapes in their order. A
// navshape listed before the map's own moves every index on: a search then
// makes the nodes of one that never saw the map (the indices moved by the
// other navshape's corners), and they come back when it goes again.
TEST(HoleGridPaths, KeptCornerIndicesFollowTheNavshapeOrder) {
    for (const auto& [holes, missing] : {std::pair{8, 0}, std::pair{50, 1}}) {
        SCOPED_TRACE(holes);
        Area area(HoleGrid(holes, missing));
        NAV_st_NavObject* nav = NAV_fn_poNewNavObject();
        auto search = [&] { return CornerToCornerDigest(nav, area); };
        const uint64_t before = search();
        // Three corners of a navshape of no contour, listed first.
        NAV_st_Navshape* other = NAV_fn_poNewNavshape();
        for (int i = 0; i < 3; ++i) {
            NAV_st_NavshapeCorner corner{};
            BAS_fn_ulPushValue(&other->m_stElements, &corner);
        }
        BAS_st_Array<NAV_st_Navshape*>& listed = area.network->m_stListedNavshapes;
        NAV_fn_pPushValue<NAV_k_Bytes4>(&listed, other);
        std::swap(*BAS_fn_pGetElement(&listed, 0), *BAS_fn_pGetElement(&listed, 1));
        const uint64_t moved = search();
        EXPECT_NE(moved, before);
        NAV_fn_vReleaseSightData();
        EXPECT_EQ(search(), moved) << "as a search that never saw the map before";
        const uint32_t firstCorner = BAS_fn_pGetElement(&nav->m_pstPathSearch->stNodes, 1)->stPlace.ulCorner;
        EXPECT_GE(firstCorner, 3u) << "the map's corners count after the other navshape's";
        // The other navshape goes: the indices are the map's own again.
        std::swap(*BAS_fn_pGetElement(&listed, 0), *BAS_fn_pGetElement(&listed, 1));
        --listed.m_ulCount;
        EXPECT_EQ(search(), before);
        NAV_fn_vReleaseNavshape(other);
        NAV_fn_vDeleteNavObject(nav, nullptr);
    }
}

// A map whose set is large enough for the scan's grid, with the time slice
// ending every step after its first way-point candidate for a while: each
// expansion resumes where it stopped, and the nodes and the way are those
// of the search without the slice.
TEST(HoleGridPaths, SlicedScansOfALargeSetMakeTheSameNodes) {
    Area area(HoleGrid(16, 0));
    NAV_st_NavObject* nav = NAV_fn_poNewNavObject();
    navfixture::FrameClock clock;
    kernel_testing::AdvanceClock(1.0);
    struct Outcome {
        uint64_t nodeSum;
        std::vector<uint32_t> way;
        int interrupted;
    };
    auto search = [&](int lateSteps) {
        navfixture::StartSearch(nav, area.network, MATH_st_Vector{1, 1, 0}, MATH_st_Vector{197, 197, 0});
        Outcome out{0, {}, 0};
        clock.SecondsIntoFrame(0.05);
        for (int i = 0; i < lateSteps && NAV_fn_ulGetSearchState(nav) == NAV_k_PathSearching; ++i) {
            NAV_fn_vStepPathSearch(nav->m_pstPathSearch);
            out.interrupted += nav->m_pstPathSearch->ucInterrupted;
        }
        clock.SecondsIntoFrame(0.0);
        nav->m_ucStepBudget = 255;
        for (int frame = 0; frame < 10000 && NAV_fn_ulGetSearchState(nav) == NAV_k_PathSearching; ++frame)
            NAV_fn_ulRunPathSearch(nav);
        EXPECT_EQ(nav->m_ulPathState, NAV_k_PathFound);
        out.nodeSum = NodeSum(nav->m_pstPathSearch);
        for (uint32_t i = 0; i < nav->m_stWayPoints.m_ulCount; ++i)
            out.way.push_back(BAS_fn_pGetElement(&nav->m_stWayPoints, i)->ulCorner);
        return out;
    };
    const Outcome plain = search(0);
    const Outcome sliced = search(300);
    EXPECT_GT(sliced.interrupted, 250);
    EXPECT_EQ(sliced.nodeSum, plain.nodeSum);
    EXPECT_EQ(sliced.way, plain.way);
    EXPECT_GT(plain.way.size(), 4u);
    NAV_fn_vDeleteNavObject(nav, nullptr);
}

}  // namespace
