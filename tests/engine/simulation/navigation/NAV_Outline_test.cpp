// Outline geometry: area, polygon points, offset corners and outlines, and
// the tracing of self-crossing outlines into simple pieces.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/simulation/navigation/detail/NAV_Outline.h"
#include "tests/engine/simulation/navigation/NavFixture.h"

namespace {

// Builds an outline from its points and frees it at the end of the scope. Point i gets an entry
// with value i + 1 and kind 1.
struct OutlineOf {
    explicit OutlineOf(std::initializer_list<MATH_st_Vector> points) {
        for (const MATH_st_Vector& p : points) {
            NAV_fn_pPushValue<NAV_k_Bytes12>(&o.stPoints, p);
            // The count is read before the push, so the first point gets value 1 and not 0.
            NAV_fn_pPushValue<NAV_k_Bytes8>(&o.stEntries, NAV_st_OutlineEntry{o.stEntries.m_ulCount + 1u, 1});
        }
    }
    ~OutlineOf() { NAV_fn_vFreeOutline(&o); }
    // Although declared last, this member is initialised before the constructor's body runs, so
    // the pushes start from an empty outline.
    NAV_st_Outline o{};
};

// The reference points into the outline's own storage, so it must not be used once the outline has
// been freed.
const MATH_st_Vector& Point(const NAV_st_Outline& o, uint32_t i) { return *BAS_fn_pGetElement(&o.stPoints, i); }
uint8_t Kind(const NAV_st_Outline& o, uint32_t i) { return BAS_fn_pGetElement(&o.stEntries, i)->ucKind; }

TEST(NavOutline, AreaIsPositiveCounterClockwise) {
    const OutlineOf ccw({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}});
    const OutlineOf cw({{0, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 0, 0}});
    const OutlineOf two({{0, 0, 0}, {2, 0, 0}});
    // The area is the plain one, not the doubled sum of cross products: a 2 by 2 square gives 4.
    // The same corners in reverse order give -4, and two points enclose nothing.
    EXPECT_FLOAT_EQ(NAV_fn_fOutlineArea(&ccw.o), 4.0f);
    EXPECT_FLOAT_EQ(NAV_fn_fOutlineArea(&cw.o), -4.0f);
    EXPECT_FLOAT_EQ(NAV_fn_fOutlineArea(&two.o), 0.0f);
}

TEST(NavOutline, APolygonPointTooNearThePreviousOrTheFirstIsRefused) {
    OutlineOf square({{0, 0, 0}});
    // Passed by address as the place to insert at. An accepted point moves it on by one and a
    // refused one leaves it, so two acceptances out of four calls take it from 1 to 3.
    uint32_t position = 1;
    const NAV_st_OutlineEntry e{0, 1};
    // The last point is far from its predecessor (5, 0), but its squared distance to the first
    // point is 0.01 + 0.0025 = 0.0125, below the limit of 0.02.
    const MATH_st_Vector near{0.1f, 0, 0}, far{0.15f, 0, 0}, next{5, 0, 0}, backHome{0.1f, 0.05f, 0};
    EXPECT_FALSE(NAV_fn_vAddPolygonPoint(&square.o, &position, &near, &e));  // 0.01 < 0.02
    EXPECT_TRUE(NAV_fn_vAddPolygonPoint(&square.o, &position, &far, &e));    // 0.0225
    EXPECT_TRUE(NAV_fn_vAddPolygonPoint(&square.o, &position, &next, &e));
    EXPECT_FALSE(NAV_fn_vAddPolygonPoint(&square.o, &position, &backHome, &e)) << "near the first point";
    EXPECT_EQ(position, 3u);
    // Inserted in the middle, the later points move up.
    position = 1;
    const MATH_st_Vector middle{0, 3, 0};
    EXPECT_TRUE(NAV_fn_vAddPolygonPoint(&square.o, &position, &middle, &e));
    ASSERT_EQ(square.o.stPoints.m_ulCount, 4u);
    EXPECT_EQ(Point(square.o, 1).y, 3.0f);
    EXPECT_EQ(Point(square.o, 2).x, 0.15f);
    EXPECT_EQ(Point(square.o, 3).x, 5.0f);
}

TEST(NavOutline, OffsetCorners) {
    const float m = 2.0f;
    const struct {
        const char* what;
        MATH_st_Vector prev, corner, next;
        // Each expected point is paired with the kind of its entry. A corner that gives a single
        // point has kind 1; the three points of a left turn have kinds 0, 1 and 2 in order.
        std::vector<std::pair<MATH_st_Vector, uint8_t>> points;
    } cases[] = {
        // Straight on: one point along the common normal (left of +x is +y).
        {"straight", {0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {{{10, 2, 0}, 1}}},
        // A right-angled left turn: both normals and the bisector at m.
        {"left", {0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {{{10, 2, 0}, 0}, {{10 - std::sqrt(2.0f), std::sqrt(2.0f), 0}, 1}, {{8, 0, 0}, 2}}},
        // A right-angled right turn: where the offset edges meet, m * sqrt(2) away.
        {"right", {0, 0, 0}, {10, 0, 0}, {10, -10, 0}, {{{12, 2, 0}, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NAV_st_Outline o{};
        NAV_fn_vOffsetCorner(&o, 0, &c.prev, &c.corner, &c.next, m, nullptr);
        ASSERT_EQ(o.stPoints.m_ulCount, c.points.size());
        for (uint32_t i = 0; i < c.points.size(); ++i) {
            EXPECT_NEAR(Point(o, i).x, c.points[i].first.x, 1e-5f);
            EXPECT_NEAR(Point(o, i).y, c.points[i].first.y, 1e-5f);
            EXPECT_EQ(Kind(o, i), c.points[i].second);
        }
        NAV_fn_vFreeOutline(&o);
    }
}

// A navshape of corners without objects, of type 16 (margin 1.0).
NAV_st_Navshape* Chain(std::initializer_list<MATH_st_Vector> corners) {
    // The caller owns the navshape and has to release it with NAV_fn_vReleaseNavshape.
    NAV_st_Navshape* n = NAV_fn_poNewNavshape();
    n->m_uwTypeMask = 16;
    for (const MATH_st_Vector& p : corners) {
        NAV_st_NavshapeCorner c{};
        c.stPosition = p;
        BAS_fn_ulPushValue(&n->m_stElements, &c);
    }
    return n;
}

TEST(NavOutline, ATwoCornerNavshapeGivesAThinTriangle) {
    NAV_st_Navshape* n = Chain({{0, 0, 0}, {4, 0, 0}});
    NAV_st_Outline o{};
    NAV_fn_vBuildOffsetOutline(&o, n);
    ASSERT_EQ(o.stPoints.m_ulCount, 3u);
    EXPECT_EQ(Point(o, 0).x, 0.0f);
    EXPECT_EQ(Point(o, 1).x, 4.0f);
    EXPECT_NEAR(Point(o, 2).x, 4.0f, 1e-6f);
    // Two corners alone enclose no area, so a third point is set 0.1 to the left of the second
    // corner, at (4, 0.1). It carries the same entry value as that corner.
    EXPECT_NEAR(Point(o, 2).y, 0.1f, 1e-6f);
    EXPECT_EQ(Kind(o, 2), NAV_k_EntryCrossing);
    EXPECT_EQ(BAS_fn_pGetElement(&o.stEntries, 2)->ulValue, BAS_fn_pGetElement(&o.stEntries, 1)->ulValue);
    NAV_fn_vFreeOutline(&o);
    NAV_fn_vReleaseNavshape(n);
}

TEST(NavOutline, ASquareNavshapeTracesToOneSmallerSquareWithCrossingCorners) {
    NAV_st_Navshape* n = Chain({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
    NAV_st_Outline o{};
    NAV_fn_vBuildOffsetOutline(&o, n);
    // The corners run counter-clockwise, so each is a left turn and the offset goes inwards.
    EXPECT_EQ(o.stPoints.m_ulCount, 12u) << "three points per corner";
    BAS_st_Array<NAV_st_Outline> pieces{};
    NAV_fn_lTracePolygonPiece(&pieces, 0, &o, nullptr);
    // At corner (10, 0) the offset points are (10, 1), about (9.29, 0.71), and (9, 0). The offset
    // edges y = 1 and x = 9 already cross at (9, 1), so these three points hang off the square as
    // a small loop, and likewise at the other corners.
    EXPECT_EQ(pieces.m_ulCount, 5u) << "the square and one loop per corner";
    // Works on the list in place: the corner loops are dropped and the square stays.
    NAV_fn_vCleanNavshapePieces(&pieces);
    ASSERT_EQ(pieces.m_ulCount, 1u);
    const NAV_st_Outline& s = *BAS_fn_pGetElement(&pieces, 0);
    ASSERT_EQ(s.stPoints.m_ulCount, 4u);
    // A margin of 1 on each side leaves (10 - 2) squared = 64.
    EXPECT_NEAR(NAV_fn_fOutlineArea(&s), 64.0f, 1e-3f);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Kind(s, i), NAV_k_EntryCrossing);
        const MATH_st_Vector& p = Point(s, i);
        // Any of the four corners is accepted for any index, so the test does not depend on where
        // the trace begins; the area above rules out a corner taken twice.
        EXPECT_TRUE((std::fabs(p.x - 1) < 1e-5f || std::fabs(p.x - 9) < 1e-5f) &&
                    (std::fabs(p.y - 1) < 1e-5f || std::fabs(p.y - 9) < 1e-5f))
            << p.x << "," << p.y;
    }
    NAV_fn_vFreeOutlineList(&pieces);
    NAV_fn_vFreeOutline(&o);
    NAV_fn_vReleaseNavshape(n);
}

TEST(NavOutline, AFigureOfEightTracesIntoTwoPiecesSharingTheCrossing) {
    // Edges 0 and 2 cross at (1, 1), which splits the outline into the triangles (1, 1), (2, 2),
    // (2, 0) and (0, 0), (1, 1), (0, 2).
    OutlineOf eight({{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}});
    BAS_st_Array<NAV_st_Outline> pieces{};
    NAV_fn_lTracePolygonPiece(&pieces, 0, &eight.o, nullptr);
    ASSERT_EQ(pieces.m_ulCount, 2u);
    int crossings = 0;
    for (uint32_t k = 0; k < 2; ++k) {
        const NAV_st_Outline& piece = *BAS_fn_pGetElement(&pieces, k);
        EXPECT_EQ(piece.stPoints.m_ulCount, 3u);
        for (uint32_t i = 0; i < piece.stPoints.m_ulCount; ++i)
            if (Point(piece, i).x == 1.0f && Point(piece, i).y == 1.0f) {
                EXPECT_EQ(Kind(piece, i), NAV_k_EntryCrossing);
                ++crossings;
            }
    }
    // The crossing belongs to both pieces, once in each.
    EXPECT_EQ(crossings, 2);
    // One loop runs each way round.
    EXPECT_GT(NAV_fn_fOutlineArea(BAS_fn_pGetElement(&pieces, 0)) * NAV_fn_fOutlineArea(BAS_fn_pGetElement(&pieces, 1)), -10.0f);
    // The triangles have areas -1 and 1, so the product is -1; it is negative only when the two
    // loops run opposite ways.
    EXPECT_LT(NAV_fn_fOutlineArea(BAS_fn_pGetElement(&pieces, 0)) * NAV_fn_fOutlineArea(BAS_fn_pGetElement(&pieces, 1)), 0.0f);
    NAV_fn_vFreeOutlineList(&pieces);
}

TEST(NavOutline, WindingAndInsideTests) {
    OutlineOf square({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
    const MATH_st_Vector in{1, 1, 0}, out{5, 1, 0};
    // One counter-clockwise turn around the point counts as 1; a point outside counts 0.
    EXPECT_EQ(NAV_fn_lWindingNumber(&in, &square.o), 1);
    EXPECT_EQ(NAV_fn_lWindingNumber(&out, &square.o), 0);
    OutlineOf inner({{1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {0.01f, 0.01f, 0}});
    EXPECT_TRUE(NAV_fn_bOutlineInside(&inner.o, &square.o)) << "a point near a corner counts";
    // The point (6, 1) lies beyond the square's right side, and one such point is enough for the
    // answer no.
    OutlineOf across({{1, 1, 0}, {6, 1, 0}, {2, 2, 0}});
    EXPECT_FALSE(NAV_fn_bOutlineInside(&across.o, &square.o));
    // The segment from (1, 1) to (5, 1) leaves through the right side at (4, 1).
    EXPECT_TRUE(NAV_fn_bSegmentCrossesOutline(&square.o, &in, &out));
}

TEST(NavOutline, CrossingOnOutlineFollowsDirectionSenseAndWalk) {
    // The segment x = 2 upwards crosses the square's bottom edge (0) one
    // way and its top edge (2) the other way.
    OutlineOf square({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
    const MATH_st_Vector up0{2, -1, 0}, up1{2, 5, 0};
    // Walking forwards, a set sense finds the edge where the segment enters the counter-clockwise
    // square and a clear one the edge where it leaves; walking backwards swaps the two. The start
    // index wraps: 5 on four edges begins at edge 1. Edge -1 means no crossing, which includes a
    // segment that only ends on an edge, runs along one or passes through corners.
    const struct {
        const char* what;
        MATH_st_Vector from, to;
        int32_t start;
        bool backwards, sense;
        int32_t edge;
        float y;
    } cases[] = {
        {"forwards, sense set", up0, up1, 0, false, true, 0, 0},
        {"forwards, sense clear", up0, up1, 0, false, false, 2, 4},
        {"backwards, sense set", up0, up1, 0, true, true, 2, 4},
        {"backwards, sense clear", up0, up1, 0, true, false, 0, 0},
        {"walk wraps past the last edge", up0, up1, 1, false, true, 0, 0},
        {"start index past the end wraps", up0, up1, 5, false, false, 2, 4},
        {"segment ending on the edge", up0, {2, 0, 0}, 0, false, true, -1, 0},
        {"segment starting on the edge", {2, 0, 0}, up1, 0, false, false, 2, 4},
        {"through two corners", {-1, -1, 0}, {5, 5, 0}, 0, false, true, -1, 0},
        {"through two corners, other sense", {-1, -1, 0}, {5, 5, 0}, 0, false, false, -1, 0},
        {"along an edge", {-1, 0, 0}, {5, 0, 0}, 0, false, true, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Filled with values no case expects, so a hit that fails to write the crossing is
        // noticed.
        MATH_st_Vector x{99, 99, 99};
        EXPECT_EQ(NAV_fn_lFindCrossingOnOutline(&square.o, &c.from, &c.to, c.start, c.backwards, c.sense, &x), c.edge);
        if (c.edge >= 0) {
            EXPECT_FLOAT_EQ(x.x, 2.0f);
            EXPECT_FLOAT_EQ(x.y, c.y);
        }
    }
    // A single point has no edge that could be crossed.
    OutlineOf single({{0, 0, 0}});
    MATH_st_Vector x;
    EXPECT_EQ(NAV_fn_lFindCrossingOnOutline(&single.o, &up0, &up1, 0, false, true, &x), -1);
}

TEST(NavOutline, EdgeIntersectionWalksTheOutlineAndTriesTheStartEdgeRestLast) {
    OutlineOf square({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
    // Only edge 0 of the triangle, x = 3 upwards, crosses the square: at
    // (3, 0) with the sense set forwards, at (3, 4) backwards.
    OutlineOf triangle({{3, -1, 0}, {3, 5, 0}, {10, 2, 0}});
    MATH_st_Vector x;
    int32_t b = 0;
    // The result is the edge of the first outline, and b receives the edge of the second. A hit
    // overwrites b, so it is set again before each call.
    EXPECT_EQ(NAV_fn_lFindEdgeIntersection(&triangle.o, 0, &square.o, false, &b, &x, nullptr), 0);
    EXPECT_EQ(b, 0);
    EXPECT_FLOAT_EQ(x.y, 0.0f);
    b = 0;
    EXPECT_EQ(NAV_fn_lFindEdgeIntersection(&triangle.o, 0, &square.o, true, &b, &x, nullptr), 0);
    EXPECT_EQ(b, 2);
    EXPECT_FLOAT_EQ(x.y, 4.0f);
    // Starting at (3, 2) on edge 0: the part above it has no forward
    // crossing, nor have the other edges; the part below is tried last.
    const MATH_st_Vector middle{3, 2, 0};
    // Differs from the expected edge 0, so the check below proves that b was written.
    b = 3;
    EXPECT_EQ(NAV_fn_lFindEdgeIntersection(&triangle.o, 0, &square.o, false, &b, &x, &middle), 0);
    EXPECT_EQ(b, 0);
    EXPECT_FLOAT_EQ(x.y, 0.0f);
    // Starting on the crossing itself finds nothing more.
    const MATH_st_Vector bottom{3, 0, 0};
    b = 0;
    // The part above (3, 0) meets only the top edge, which has the wrong sense, and the part below
    // merely ends on the bottom edge, which does not count.
    EXPECT_EQ(NAV_fn_lFindEdgeIntersection(&triangle.o, 0, &square.o, false, &b, &x, &bottom), -1);
    EXPECT_EQ(b, 0) << "left as given";
    // A start edge past the end wraps.
    OutlineOf tall({{1, -1, 0}, {3, -1, 0}, {3, 5, 0}, {1, 5, 0}});
    b = 0;
    // Edge 6 of four wraps to edge 2, which runs along y = 5 and misses the square. Edge 3 then
    // comes down x = 1 and enters through the top at (1, 4). A walk begun at edge 0 would have
    // stopped at edge 1, which enters through the bottom at (3, 0).
    EXPECT_EQ(NAV_fn_lFindEdgeIntersection(&tall.o, 6, &square.o, false, &b, &x, nullptr), 3);
    EXPECT_EQ(b, 2);
    EXPECT_FLOAT_EQ(x.x, 1.0f);
    EXPECT_FLOAT_EQ(x.y, 4.0f);
}

}  // namespace
