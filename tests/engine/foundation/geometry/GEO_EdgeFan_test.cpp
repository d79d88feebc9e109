// The edge fan answers every crossing test from its origin as the plain walk
// over all edges does: checked segment by segment against
// GEO_fn_bSegmentCrossesOutline2D on outlines whose segments meet vertices,
// run along edges and start or end on them, where a direction bucket missed
// by rounding would show.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "engine/foundation/geometry/detail/GEO_EdgeFan.h"
#include "engine/foundation/geometry/detail/GEO_Outline.h"
#include "tests/engine/foundation/geometry/GeometryKit.h"

namespace {

using geometrykit::Outline;
using geometrykit::P;

// A square area with square holes on a grid: 6 wide, every 12, from 6.
Outline HoleGrid(int holes) {
    Outline o;
    const float side = 12.0f * float(holes) + 6.0f;
    o.contour({{0, 0}, {side, 0}, {side, side}, {0, side}});
    for (int i = 0; i < holes; ++i)
        for (int j = 0; j < holes; ++j) {
            const float x = 6.0f + 12.0f * float(i), y = 6.0f + 12.0f * float(j);
            o.contour({{x, y}, {x, y + 6}, {x + 6, y + 6}, {x + 6, y}});
        }
    return o;
}

// Every pair of the points as a segment, both ways: the fan from the first
// and the plain walk agree on each; the number of crossings seen is returned, so that a
// case can show it tested both answers.
int ExpectSameAnswers(GEO_st_Outline* outline, const std::vector<MATH_st_Vector>& points) {
    int crossed = 0, differing = 0;
    for (const MATH_st_Vector& a : points) {
        const GEO_cl_EdgeFan fan(*outline, a);
        for (const MATH_st_Vector& b : points) {
            const bool plain = GEO_fn_bSegmentCrossesOutline2D(outline, &a, &b);
            crossed += plain;
            if (fan.SegmentCrosses(&b) == plain || ++differing > 5) continue;
            ADD_FAILURE() << "(" << a.x << ", " << a.y << ") -> (" << b.x << ", " << b.y << "): plain walk " << plain;
        }
    }
    EXPECT_EQ(differing, 0);
    return crossed;
}

TEST(GeoEdgeFan, AgreesWithThePlainWalkOnLatticePointsOfAHoleGrid) {
    // Points on the holes' corners, on their edges and in the gaps between
    // them: segments through vertices, along edges, starting and ending on them.
    Outline o = HoleGrid(4);
    std::vector<MATH_st_Vector> points;
    for (int x = 0; x <= 54; x += 3)
        for (int y = 0; y <= 54; y += 3) points.push_back(P(float(x), float(y)));
    const int crossed = ExpectSameAnswers(o.get(), points);
    EXPECT_GT(crossed, 0);
    EXPECT_LT(crossed, int(points.size() * points.size()));
}

TEST(GeoEdgeFan, AgreesWithThePlainWalkOnRandomAndNearlyTouchingSegments) {
    Outline o = HoleGrid(6);
    std::mt19937 random(92);
    std::uniform_real_distribution<float> along(-5.0f, 83.0f);
    std::vector<MATH_st_Vector> points;
    for (int i = 0; i < 120; ++i) points.push_back(P(along(random), along(random)));
    // Way points 0.5 off each hole corner, and points a float step off a corner.
    for (int i = 0; i < 6; ++i) {
        const float x = 6.0f + 12.0f * float(i);
        points.push_back(P(x - 0.5f, x - 0.5f));
        points.push_back(P(x + 6.5f, x - 0.5f));
        points.push_back(P(std::nextafter(x, 0.0f), x));
        points.push_back(P(x, std::nextafter(x + 6.0f, 100.0f)));
    }
    ExpectSameAnswers(o.get(), points);
}

TEST(GeoEdgeFan, SkipsWhatThePlainWalkSkipsAndHandlesDegenerateOutlines) {
    // A contour of kind 2 blocks nothing for either.
    Outline kinded = HoleGrid(2);
    kinded.kinds = {{0, 0}, {GEO_k_ContourKindIgnored, 0}, {0, 0}, {0, 0}, {0, 0}};
    std::vector<MATH_st_Vector> points{P(1, 1), P(29, 29), P(9, 1), P(9, 29), P(1, 9), P(29, 9), P(15, 15)};
    ExpectSameAnswers(kinded.get(), points);

    // Every point on one line: a box without height.
    Outline flat;
    flat.contour({{0, 5}, {10, 5}, {20, 5}});
    ExpectSameAnswers(flat.get(), {P(5, 0), P(5, 10), P(15, 5), P(25, 5), P(0, 5), P(-3, 2)});

    // No points, no contours: nothing is crossed.
    Outline empty;
    const MATH_st_Vector a = P(0, 0), b = P(10, 10);
    EXPECT_FALSE(GEO_cl_EdgeFan(*empty.get(), a).SegmentCrosses(&b));

    // A segment with a coordinate that is not a number or infinite: the
    // plain walk's answer.
    Outline square = HoleGrid(1);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    ExpectSameAnswers(square.get(), {P(1, 1), P(nan, 9), P(inf, 9), P(9, -inf), P(15, 15)});
}

}  // namespace
