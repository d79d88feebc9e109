// The sight grid against the plain test of every way point: crossing every
// edge of the set with the outline test. Maps with many points in line (holes
// on a whole-number grid, way points on corners and edges, places on edges
// and corners) and scattered shapes that overlap, from many places.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "engine/foundation/geometry/GEO.h"
#include "engine/simulation/navigation/detail/NAV_ContourSet.h"
#include "engine/simulation/navigation/detail/NAV_Navshape.h"
#include "engine/simulation/navigation/detail/NAV_SightGrid.h"

namespace {

struct Map {
    NAV_st_ContourSet set{};
    std::vector<NAV_st_NavshapeCorner> corners;

    // Contours of points, each corner with its way point of the given side.
    Map(const std::vector<std::vector<MATH_st_Vector>>& contours, const std::vector<std::vector<MATH_st_Vector>>& ways,
        std::mt19937& random) {
        size_t total = 0;
        for (const auto& c : contours) total += c.size();
        corners.resize(total);
        NAV_fn_vInitContourSet(&set, uint32_t(total), uint32_t(contours.size()));
        size_t k = 0;
        for (size_t c = 0; c < contours.size(); ++c) {
            std::vector<NAV_st_OutlineEntry> entries;
            for (size_t i = 0; i < contours[c].size(); ++i, ++k) {
                // Now and then an entry without a way point: no corner, or the crossing kind.
                const uint32_t roll = random() % 16;
                const uint8_t kind = roll == 0 ? NAV_k_EntryCrossing : uint8_t(roll % 3);
                corners[k].astWayPoints[kind < 3 ? kind : 0] = ways[c][i];
                entries.push_back({roll == 1 ? 0 : reinterpret_cast<uintptr_t>(&corners[k]), kind});
            }
            NAV_fn_vAddContour(&set, contours[c].data(), entries.data(), uint32_t(contours[c].size()));
        }
    }
    ~Map() { NAV_fn_vReleaseContourSet(&set); }

    // What the scan offered before the grid: every way point whose segment
    // crosses no edge of any contour.
    std::vector<uint32_t> PlainVisible(const MATH_st_Vector& from, uint32_t first) const {
        GEO_st_Outline o = NAV_fn_stContourSetView(&set);
        o.pstContourKinds = nullptr;
        std::vector<uint32_t> seen;
        for (uint32_t ei = first; ei < set.stEntries.m_ulCount; ++ei) {
            const NAV_st_OutlineEntry* e = BAS_fn_pGetElement(&set.stEntries, ei);
            if (e->ucKind >= 3 || !e->ulValue) continue;
            const auto* corner = reinterpret_cast<const NAV_st_NavshapeCorner*>(e->ulValue);
            if (!GEO_fn_bSegmentCrossesOutline2D(&o, &from, &corner->astWayPoints[e->ucKind])) seen.push_back(ei);
        }
        return seen;
    }
};

void ExpectSameAsPlain(Map& map, const std::vector<MATH_st_Vector>& places, std::mt19937& random) {
    NAV_cl_SightGrid grid;
    ASSERT_TRUE(grid.Build(&map.set));
    size_t seenSome = 0;
    for (const MATH_st_Vector& from : places) {
        const uint32_t first = random() % 4 == 0 ? uint32_t(random() % map.set.stEntries.m_ulCount) : 0;
        std::vector<uint32_t> seen;
        ASSERT_TRUE(grid.Visible(from, first, &seen));
        const std::vector<uint32_t> plain = map.PlainVisible(from, first);
        ASSERT_EQ(seen, plain) << "from (" << from.x << ", " << from.y << "), entries from " << first;
        seenSome += !seen.empty();
    }
    // A place on an edge or a corner sees nothing (the edges through it block), the others do.
    EXPECT_GT(seenSome, places.size() / 4) << "the places see something";
}

// Square holes of `size` every `pitch` inside a square, on whole numbers.
void HoleGrid(int holes, float size, float pitch, float offset, std::mt19937& random,
              std::vector<std::vector<MATH_st_Vector>>* contours, std::vector<std::vector<MATH_st_Vector>>* ways) {
    const float side = pitch * float(holes) + pitch - size;
    contours->push_back({{0, 0, 0}, {side, 0, 0}, {side, side, 0}, {0, side, 0}});
    ways->push_back({{offset, offset, 0},
                     {side - offset, offset, 0},
                     {side - offset, side - offset, 0},
                     {offset, side - offset, 0}});
    for (int i = 0; i < holes; ++i)
        for (int j = 0; j < holes; ++j) {
            const float x = pitch - size + pitch * float(i), y = pitch - size + pitch * float(j);
            contours->push_back({{x, y, 0}, {x, y + size, 0}, {x + size, y + size, 0}, {x + size, y, 0}});
            std::vector<MATH_st_Vector> w{{x - offset, y - offset, 0},
                                          {x - offset, y + size + offset, 0},
                                          {x + size + offset, y + size + offset, 0},
                                          {x + size + offset, y - offset, 0}};
            // Some way points on the corner itself or on an edge.
            const uint32_t roll = random() % 8;
            if (roll == 0) w[0] = {x, y, 0};
            if (roll == 1) w[1] = {x, y + size / 2, 0};
            ways->push_back(w);
        }
}

TEST(SightGrid, HoleGridsSeeWhatThePlainTestSees) {
    std::mt19937 random(7);
    for (const auto& [holes, size, pitch, offset] :
         {std::tuple{8, 6.0f, 12.0f, 0.5f}, std::tuple{16, 4.0f, 8.0f, 1.0f}, std::tuple{12, 2.0f, 4.0f, 1.0f}}) {
        SCOPED_TRACE(holes);
        std::vector<std::vector<MATH_st_Vector>> contours, ways;
        HoleGrid(holes, size, pitch, offset, random, &contours, &ways);
        Map map(contours, ways, random);
        // Way points, corners, points on edges and in the open, on whole numbers and not.
        std::vector<MATH_st_Vector> places;
        for (int k = 0; k < 40; ++k) {
            const size_t c = random() % contours.size(), i = random() % 4;
            const MATH_st_Vector& a = contours[c][i];
            const MATH_st_Vector& b = contours[c][(i + 1) % 4];
            switch (k % 4) {
                case 0:
                    places.push_back(ways[c][i]);
                    break;
                case 1:
                    places.push_back(a);
                    break;
                case 2:
                    places.push_back({(a.x + b.x) / 2, (a.y + b.y) / 2, 0});
                    break;
                default: {
                    const float side = contours[0][1].x;
                    places.push_back({float(random() % int(side)), float(random() % 1000) * side / 1000.0f, 0});
                }
            }
        }
        ExpectSameAsPlain(map, places, random);
    }
}

TEST(SightGrid, ScatteredShapesSeeWhatThePlainTestSees) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> at(0.0f, 200.0f), size(0.5f, 12.0f), turn(0.0f, 6.2831853f);
    for (int round = 0; round < 3; ++round) {
        std::vector<std::vector<MATH_st_Vector>> contours{{{0, 0, 0}, {200, 0, 0}, {200, 200, 0}, {0, 200, 0}}};
        std::vector<std::vector<MATH_st_Vector>> ways{{{1, 1, 0}, {199, 1, 0}, {199, 199, 0}, {1, 199, 0}}};
        // Triangles and quadrilaterals at any angle, overlapping now and then.
        for (int s = 0; s < 120 + 80 * round; ++s) {
            const float cx = at(random), cy = at(random), r = size(random), a0 = turn(random);
            const int n = 3 + int(random() % 2);
            std::vector<MATH_st_Vector> c, w;
            for (int i = 0; i < n; ++i) {
                const float a = a0 + 6.2831853f * float(i) / float(n);
                c.push_back({cx + r * std::cos(a), cy + r * std::sin(a), 0});
                w.push_back({cx + (r + 0.5f) * std::cos(a), cy + (r + 0.5f) * std::sin(a), 0});
            }
            contours.push_back(c);
            ways.push_back(w);
        }
        Map map(contours, ways, random);
        std::vector<MATH_st_Vector> places;
        for (int k = 0; k < 30; ++k)
            places.push_back(k % 3 == 0 ? ways[random() % ways.size()][0] : MATH_st_Vector{at(random), at(random), 0});
        ExpectSameAsPlain(map, places, random);
    }
}

TEST(SightGrid, RefusesWhatItCannotAnswer) {
    std::mt19937 random(3);
    NAV_cl_SightGrid grid;
    NAV_st_ContourSet empty{};
    NAV_fn_vInitContourSet(&empty, 0, 0);
    EXPECT_FALSE(grid.Build(&empty));
    EXPECT_FALSE(grid.Build(nullptr));
    std::vector<uint32_t> seen;
    EXPECT_FALSE(grid.Visible({1, 1, 0}, 0, &seen));
    NAV_fn_vReleaseContourSet(&empty);

    // A point that is not a number: the plain tests take over.
    const float nan = std::nanf("");
    Map bad({{{0, 0, 0}, {10, 0, 0}, {nan, 10, 0}}}, {{{1, 1, 0}, {9, 1, 0}, {5, 9, 0}}}, random);
    EXPECT_FALSE(grid.Build(&bad.set));

    // A place that is not a number sees nothing through the grid.
    Map good({{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}}, {{{1, 1, 0}, {9, 1, 0}, {9, 9, 0}, {1, 9, 0}}},
             random);
    ASSERT_TRUE(grid.Build(&good.set));
    EXPECT_FALSE(grid.Visible({nan, 1, 0}, 0, &seen));
    EXPECT_TRUE(seen.empty());
    // Way points that are not numbers are answered as the plain test does.
    good.corners[0].astWayPoints[0] = good.corners[0].astWayPoints[1] = good.corners[0].astWayPoints[2] = {nan, 1, 0};
    ASSERT_TRUE(grid.Build(&good.set));
    ASSERT_TRUE(grid.Visible({5, 5, 0}, 0, &seen));
    EXPECT_EQ(seen, good.PlainVisible({5, 5, 0}, 0));
}

// A search keeps its grids between runs; a grid serves a later run only
// while its set is as it was, and small sets get none.
TEST(SightGrid, AGridServesALaterRunOnlyWhileItsSetIsAsItWas) {
    std::mt19937 random(5);
    std::vector<std::vector<MATH_st_Vector>> contours, ways;
    HoleGrid(16, 4.0f, 8.0f, 1.0f, random, &contours, &ways);
    Map map(contours, ways, random);
    ASSERT_GE(map.set.stPoints.m_ulCount, NAV_cl_SightGrids::kMinEdges);
    NAV_cl_SightGrids grids;
    const MATH_st_Vector from{ways[1][0].x - 0.5f, ways[1][0].y, 0};
    auto seenInNewRun = [&] {
        grids.Begin();
        NAV_cl_SightGrid* grid = grids.For(&map.set);
        std::vector<uint32_t> seen;
        EXPECT_TRUE(grid && grid->Visible(from, 0, &seen));
        return seen;
    };
    const std::vector<uint32_t> before = seenInNewRun();
    EXPECT_EQ(before, map.PlainVisible(from, 0));
    EXPECT_EQ(seenInNewRun(), before);

    // A hidden way point moves next to the place: now it is seen.
    uint32_t moved = 0;
    for (uint32_t ei = 0; ei < map.set.stEntries.m_ulCount; ++ei) {
        const NAV_st_OutlineEntry* e = BAS_fn_pGetElement(&map.set.stEntries, ei);
        if (e->ucKind < 3 && e->ulValue && !std::binary_search(before.begin(), before.end(), ei)) {
            reinterpret_cast<NAV_st_NavshapeCorner*>(e->ulValue)->astWayPoints[e->ucKind] = {from.x + 0.1f, from.y, 0};
            moved = ei;
            break;
        }
    }
    const std::vector<uint32_t> after = seenInNewRun();
    EXPECT_TRUE(std::binary_search(after.begin(), after.end(), moved));
    EXPECT_EQ(after, map.PlainVisible(from, 0));

    // A corner of the set moves across the view: fewer way points are seen.
    BAS_fn_pGetData(&map.set.stPoints)[4] = {from.x + 60.0f, from.y + 0.25f, 0};
    const std::vector<uint32_t> blocked = seenInNewRun();
    EXPECT_LT(blocked.size(), after.size());
    EXPECT_EQ(blocked, map.PlainVisible(from, 0));

    // Small sets are left to the plain tests.
    Map small({{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}}, {{{1, 1, 0}, {9, 1, 0}, {9, 9, 0}, {1, 9, 0}}},
              random);
    EXPECT_EQ(grids.For(&small.set), nullptr);
}

}  // namespace

namespace {

// Segments between corners, way points, points on edges and in the open:
// the sight data answer as the outline test of the whole set does.
void ExpectSegmentsAsPlain(const Map& map, const std::vector<std::vector<MATH_st_Vector>>& contours,
                           const std::vector<std::vector<MATH_st_Vector>>& ways, float side, std::mt19937& random) {
    NAV_cl_SightGrids grids;
    grids.Begin();
    auto pick = [&](int k) -> MATH_st_Vector {
        const size_t c = random() % contours.size(), i = random() % contours[c].size();
        const MATH_st_Vector& a = contours[c][i];
        const MATH_st_Vector& b = contours[c][(i + 1) % contours[c].size()];
        switch (k % 5) {
            case 0:
                return ways[c][i];
            case 1:
                return a;
            case 2:
                return {(a.x + b.x) / 2, (a.y + b.y) / 2, 0};
            case 3:
                return {float(random() % int(side)), float(random() % int(side)), 0};  // whole numbers
            default:
                return {float(random() % 10000) * side / 10000.0f, float(random() % 10000) * side / 10000.0f, 0};
        }
    };
    GEO_st_Outline o = NAV_fn_stContourSetView(&map.set);
    std::uniform_real_distribution<float> near(-6.0f, 6.0f);
    size_t crossed = 0, total = 0;
    for (int k = 0; k < 3000; ++k) {
        // Half the segments short, so that both answers come often.
        const MATH_st_Vector from = pick(k);
        const MATH_st_Vector to =
            k % 2 ? MATH_st_Vector{from.x + near(random), from.y + near(random), 0} : pick(k / 5 + 2 * k);
        const bool plain = GEO_fn_bSegmentCrossesOutline2D(&o, &from, &to);
        ASSERT_EQ(grids.SegmentCrosses(&map.set, from, to), plain)
            << "(" << from.x << ", " << from.y << ") -> (" << to.x << ", " << to.y << ")";
        crossed += plain;
        ++total;
    }
    EXPECT_GT(crossed, total / 10);
    EXPECT_GT(total - crossed, total / 50);
}

}  // namespace

TEST(SightGrid, SegmentTestsAnswerAsTheOutlineTest) {
    std::mt19937 random(13);
    // Small sets (their contours' boxes) and large ones (the grid), holes on whole numbers.
    for (const auto& [holes, size, pitch, offset] :
         {std::tuple{4, 6.0f, 12.0f, 0.5f}, std::tuple{16, 4.0f, 8.0f, 1.0f}, std::tuple{12, 2.0f, 4.0f, 1.0f}}) {
        SCOPED_TRACE(holes);
        std::vector<std::vector<MATH_st_Vector>> contours, ways;
        HoleGrid(holes, size, pitch, offset, random, &contours, &ways);
        Map map(contours, ways, random);
        ExpectSegmentsAsPlain(map, contours, ways, contours[0][1].x, random);
    }
    // Scattered triangles and quadrilaterals at any angle.
    std::uniform_real_distribution<float> at(0.0f, 200.0f), size(0.5f, 12.0f), turn(0.0f, 6.2831853f);
    for (int shapes : {40, 300}) {
        std::vector<std::vector<MATH_st_Vector>> contours{{{0, 0, 0}, {200, 0, 0}, {200, 200, 0}, {0, 200, 0}}};
        std::vector<std::vector<MATH_st_Vector>> ways{{{1, 1, 0}, {199, 1, 0}, {199, 199, 0}, {1, 199, 0}}};
        for (int s = 0; s < shapes; ++s) {
            const float cx = at(random), cy = at(random), r = size(random), a0 = turn(random);
            const int n = 3 + int(random() % 2);
            std::vector<MATH_st_Vector> c, w;
            for (int i = 0; i < n; ++i) {
                const float a = a0 + 6.2831853f * float(i) / float(n);
                c.push_back({cx + r * std::cos(a), cy + r * std::sin(a), 0});
                w.push_back({cx + (r + 0.5f) * std::cos(a), cy + (r + 0.5f) * std::sin(a), 0});
            }
            contours.push_back(c);
            ways.push_back(w);
        }
        Map map(contours, ways, random);
        ExpectSegmentsAsPlain(map, contours, ways, 200.0f, random);
    }
    // Ends that are not numbers, and a set with such a point, go to the outline test.
    const float nan = std::nanf("");
    NAV_cl_SightGrids grids;
    grids.Begin();
    Map bad({{{0, 0, 0}, {10, 0, 0}, {nan, 10, 0}}, {{4, 4, 0}, {5, 4, 0}, {5, 5, 0}}},
            {{{1, 1, 0}, {9, 1, 0}, {5, 9, 0}}, {{3, 3, 0}, {6, 3, 0}, {6, 6, 0}}}, random);
    GEO_st_Outline o = NAV_fn_stContourSetView(&bad.set);
    for (const auto& [from, to] : {std::pair<MATH_st_Vector, MATH_st_Vector>{{1, 1, 0}, {9, 9, 0}},
                                   {{1, 1, 0}, {2, 1, 0}},
                                   {{nan, 1, 0}, {2, 1, 0}},
                                   {{4.5f, 3, 0}, {4.5f, 6, 0}}})
        EXPECT_EQ(grids.SegmentCrosses(&bad.set, from, to), GEO_fn_bSegmentCrossesOutline2D(&o, &from, &to));
}

// A move of any one named way point is seen, wherever its entry stands
// among the set's: the first, one in the middle and the very last.
TEST(SightGrid, AMovedWayPointAnywhereInTheSetDropsTheKeptViews) {
    std::mt19937 random(29);
    std::vector<std::vector<MATH_st_Vector>> contours, ways;
    HoleGrid(5, 6.0f, 12.0f, 0.5f, random, &contours, &ways);
    Map map(contours, ways, random);
    std::vector<MATH_st_Vector*> named;
    for (uint32_t ei = 0; ei < map.set.stEntries.m_ulCount; ++ei) {
        const NAV_st_OutlineEntry* e = BAS_fn_pGetElement(&map.set.stEntries, ei);
        if (e->ucKind < 3 && e->ulValue)
            named.push_back(&reinterpret_cast<NAV_st_NavshapeCorner*>(e->ulValue)->astWayPoints[e->ucKind]);
    }
    ASSERT_GT(named.size(), 40u);
    NAV_cl_SightGrids grids;
    const MATH_st_Vector from = ways[1][0];
    for (const size_t at : {size_t(0), named.size() / 2, named.size() - 1}) {
        SCOPED_TRACE(at);
        grids.Begin();
        grids.Keep(&map.set, from, {1});
        grids.Begin();
        ASSERT_NE(grids.Kept(&map.set, from), nullptr) << "the set as it was";
        const MATH_st_Vector was = *named[at];
        named[at]->y = std::nextafter(was.y, 1e9f);
        grids.Begin();
        EXPECT_EQ(grids.Kept(&map.set, from), nullptr);
        *named[at] = was;
    }
}

// What a way point sees is kept per set and position, and dropped once the
// set changes (seen at the next run), or when the kept views pass their bound.
TEST(SightGrid, KeptViewsServeOnlyWhileTheSetIsAsItWas) {
    std::mt19937 random(17);
    std::vector<std::vector<MATH_st_Vector>> contours, ways;
    HoleGrid(4, 6.0f, 12.0f, 0.5f, random, &contours, &ways);
    Map map(contours, ways, random);
    NAV_cl_SightGrids grids;
    grids.Begin();
    const MATH_st_Vector from = ways[1][0], other = ways[2][1];
    EXPECT_EQ(grids.Kept(&map.set, from), nullptr);
    grids.Keep(&map.set, from, {1, 2, 3});
    grids.Keep(&map.set, other, {4});
    ASSERT_NE(grids.Kept(&map.set, from), nullptr);
    EXPECT_EQ(grids.Kept(&map.set, from)->entries, (std::vector<uint32_t>{1, 2, 3}));
    // Only the very same position: a place a little off has no view kept.
    EXPECT_EQ(grids.Kept(&map.set, {from.x + 1e-4f, from.y, 0}), nullptr);
    grids.Begin();
    EXPECT_NE(grids.Kept(&map.set, from), nullptr) << "a later run, the set as it was";

    // A way point moves: the next run finds the set changed.
    map.corners[5].astWayPoints[0].x += 0.25f;
    map.corners[5].astWayPoints[1].x += 0.25f;
    map.corners[5].astWayPoints[2].x += 0.25f;
    EXPECT_NE(grids.Kept(&map.set, from), nullptr) << "within a run the set does not change";
    grids.Begin();
    EXPECT_EQ(grids.Kept(&map.set, from), nullptr);
    EXPECT_EQ(grids.Kept(&map.set, other), nullptr);

    // A point of the set moves.
    grids.Keep(&map.set, from, {7});
    grids.Begin();
    ASSERT_NE(grids.Kept(&map.set, from), nullptr);
    BAS_fn_pGetData(&map.set.stPoints)[6].y += 0.5f;
    grids.Begin();
    EXPECT_EQ(grids.Kept(&map.set, from), nullptr);

    // Past the bound every view is dropped, and one larger than it is not kept.
    grids.Keep(&map.set, from, std::vector<uint32_t>(NAV_cl_SightGrids::kMaxSeen - 10, 1));
    grids.Keep(&map.set, other, std::vector<uint32_t>(20, 2));
    EXPECT_EQ(grids.Kept(&map.set, from), nullptr);
    ASSERT_NE(grids.Kept(&map.set, other), nullptr);
    EXPECT_EQ(grids.Kept(&map.set, other)->entries.size(), 20u);
    grids.Keep(&map.set, from, std::vector<uint32_t>(NAV_cl_SightGrids::kMaxSeen + 1, 3));
    EXPECT_EQ(grids.Kept(&map.set, from), nullptr);
}

// Views from places other than way points (any position may be one) are
// kept only as the set's last few; the views from way points stay. The
// distances, way points and tags go with a view when there is one per entry.
TEST(SightGrid, ViewsFromOtherPlacesAreTheLastFewKept) {
    std::mt19937 random(17);
    std::vector<std::vector<MATH_st_Vector>> contours, ways;
    HoleGrid(4, 6.0f, 12.0f, 0.5f, random, &contours, &ways);
    Map map(contours, ways, random);
    NAV_cl_SightGrids grids;
    grids.Begin();
    const MATH_st_Vector way = ways[1][0];
    grids.Keep(&map.set, way, {1, 2}, {0.5f, 1.5f});
    auto start = [](uint32_t i) { return MATH_st_Vector{1.0f + 0.25f * float(i), 1.0f, 0.0f}; };
    for (uint32_t i = 0; i < NAV_cl_SightGrids::kMaxOtherViews; ++i)
        grids.Keep(&map.set, start(i), {i}, {float(i)}, {start(i)}, false);
    for (uint32_t i = 0; i < NAV_cl_SightGrids::kMaxOtherViews; ++i) {
        const NAV_cl_SightGrids::View* v = grids.Kept(&map.set, start(i));
        ASSERT_NE(v, nullptr) << i;
        EXPECT_EQ(v->entries, (std::vector<uint32_t>{i}));
        EXPECT_EQ(v->distances, (std::vector<float>{float(i)}));
        ASSERT_EQ(v->wayPoints.size(), 1u);
        EXPECT_EQ(v->wayPoints[0].x, start(i).x);
    }
    // One more: the oldest gives way, a view kept again from the same place replaces its own.
    grids.Keep(&map.set, start(NAV_cl_SightGrids::kMaxOtherViews), {99}, {}, {}, false);
    grids.Keep(&map.set, start(1), {5, 6}, {1.0f}, {start(1)}, false);
    EXPECT_EQ(grids.Kept(&map.set, start(0)), nullptr);
    ASSERT_NE(grids.Kept(&map.set, start(NAV_cl_SightGrids::kMaxOtherViews)), nullptr);
    EXPECT_TRUE(grids.Kept(&map.set, start(NAV_cl_SightGrids::kMaxOtherViews))->distances.empty());
    ASSERT_NE(grids.Kept(&map.set, start(1)), nullptr);
    EXPECT_EQ(grids.Kept(&map.set, start(1))->entries, (std::vector<uint32_t>{5, 6}));
    EXPECT_TRUE(grids.Kept(&map.set, start(1))->distances.empty()) << "not one distance per entry";
    EXPECT_TRUE(grids.Kept(&map.set, start(1))->wayPoints.empty()) << "not one way point per entry";
    ASSERT_NE(grids.Kept(&map.set, way), nullptr);
    EXPECT_EQ(grids.Kept(&map.set, way)->distances, (std::vector<float>{0.5f, 1.5f}));
    // Tags go with a kept view when there is one per entry, under their key,
    // and a view kept anew drops them.
    const std::array<uintptr_t, 3> key{1, 2, 3};
    grids.Tag(&map.set, way, {7}, key);
    EXPECT_TRUE(grids.Kept(&map.set, way)->tags.empty()) << "not one tag per entry";
    grids.Tag(&map.set, way, {7, 8}, key);
    EXPECT_EQ(grids.Kept(&map.set, way)->tags, (std::vector<uint32_t>{7, 8}));
    EXPECT_EQ(grids.Kept(&map.set, way)->tagKey, key);
    grids.Tag(&map.set, {50, 50, 0}, {1}, key);  // no view kept there: nothing
    EXPECT_EQ(grids.Kept(&map.set, {50, 50, 0}), nullptr);
    grids.Keep(&map.set, way, {1, 2}, {0.5f, 1.5f});
    EXPECT_TRUE(grids.Kept(&map.set, way)->tags.empty());
    grids.Tag(&map.set, way, {7, 8}, key);
    // A changed set drops them all.
    BAS_fn_pGetData(&map.set.stPoints)[6].y += 0.5f;
    grids.Begin();
    EXPECT_EQ(grids.Kept(&map.set, start(2)), nullptr);
    EXPECT_EQ(grids.Kept(&map.set, way), nullptr);
}
