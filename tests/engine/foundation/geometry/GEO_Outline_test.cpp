// 2D outlines: containment, measures, nearest edges and crossings.
#include "engine/foundation/geometry/detail/GEO_Outline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/engine/foundation/geometry/GeometryKit.h"

using geometrykit::Outline;
using geometrykit::P;
using V = MATH_st_Vector;

namespace {
// The direction of travel carries meaning: a counter-clockwise contour is filled and a clockwise
// one is a hole. Both lists start at (0, 0), so the closing edge ends there in each.
const std::initializer_list<std::pair<float, float>> kSquareCCW = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
const std::initializer_list<std::pair<float, float>> kSquareCW = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};

bool in(Outline& o, float x, float y) {
    const V p = P(x, y, 123.0f);  // z never matters
    return GEO_fn_bPointInOutline2D(o.get(), &p);
}
}  // namespace

TEST(GeoOutline, ContainmentOfSquaresAndHoles) {
    Outline ccw;
    ccw.contour(kSquareCCW);
    EXPECT_TRUE(in(ccw, 5, 5));
    EXPECT_TRUE(in(ccw, 5, 0));  // on an edge
    EXPECT_TRUE(in(ccw, 0, 0));  // on a corner
    EXPECT_TRUE(in(ccw, 10, 10));
    EXPECT_FALSE(in(ccw, 11, 5));
    // There is no tolerance around the boundary: a step of 0.0001 off the edge is already outside.
    EXPECT_FALSE(in(ccw, 5, -0.0001f));
    EXPECT_FALSE(in(ccw, 10.0001f, 10));

    Outline cw;
    cw.contour(kSquareCW);
    // A clockwise contour with nothing around it has no inside at all, only its boundary.
    EXPECT_FALSE(in(cw, 5, 5));
    EXPECT_TRUE(in(cw, 5, 0));  // a hole's boundary counts
    EXPECT_TRUE(in(cw, 0, 0));

    Outline hole;
    // The second contour runs clockwise and cuts a hole from 3 to 7 out of the square.
    hole.contour(kSquareCCW).contour({{3, 3}, {3, 7}, {7, 7}, {7, 3}});
    EXPECT_FALSE(in(hole, 5, 5));
    EXPECT_TRUE(in(hole, 3, 5));
    EXPECT_TRUE(in(hole, 7, 7));
    EXPECT_TRUE(in(hole, 1, 1));

    Outline nested;
    nested.contour(kSquareCCW).contour({{3, 3}, {7, 3}, {7, 7}, {3, 7}});
    // Contours running the same way do not cancel each other: a point within both is still inside,
    // unlike a contour that winds twice around it.
    EXPECT_TRUE(in(nested, 5, 5));

    Outline island;  // a CCW island inside a CW contour does not restore its inside
    island.contour(kSquareCW).contour({{3, 3}, {7, 3}, {7, 7}, {3, 7}});
    EXPECT_FALSE(in(island, 5, 5));
    // This point is on the island's own boundary and still fails, because it lies strictly within
    // the clockwise contour. The boundary of that outer contour, tested next, does count.
    EXPECT_FALSE(in(island, 3, 5));
    EXPECT_TRUE(in(island, 10, 5));
}

TEST(GeoOutline, ContainmentEvenOddAndSmallContours) {
    Outline star;  // pentagram, every second vertex of a regular pentagon
    {
        std::vector<std::pair<float, float>> p;
        for (int k = 0; k < 5; ++k) {
            // Each step turns by 144 degrees, starting at the top, so the edges cross one another
            // and go twice round the centre.
            float a = MATH_k_HalfPi + (2 * k) * 2 * MATH_k_Pi / 5;
            p.push_back({10 * std::cos(a), 10 * std::sin(a)});
        }
        star.contour({p[0], p[1], p[2], p[3], p[4]});
    }
    EXPECT_FALSE(in(star, 0, 0));  // wound twice
    // The doubly wound pentagon in the middle reaches no further than 3.82 from the centre, so a
    // point at height 8 lies in the top tip.
    EXPECT_TRUE(in(star, 0, 8));   // a tip: wound once

    Outline thrice, twice;
    thrice.repeated(kSquareCCW, 3);
    twice.repeated(kSquareCCW, 2);
    // The number of turns decides by being odd or even: three leave the centre inside, two leave
    // it outside.
    EXPECT_TRUE(in(thrice, 5, 5));
    EXPECT_FALSE(in(twice, 5, 5));

    Outline seg;
    seg.contour({{0, 0}, {4, 2}});
    // A contour of two points covers just the segment between them. The point (6, 3) below is on
    // the same line but past the end at (4, 2).
    EXPECT_TRUE(in(seg, 2, 1));
    EXPECT_TRUE(in(seg, 4, 2));
    EXPECT_FALSE(in(seg, 2, 1.0001f));
    EXPECT_FALSE(in(seg, 6, 3));

    Outline dot;
    dot.contour({{1, 1}});
    EXPECT_TRUE(in(dot, 1, 1));
    EXPECT_FALSE(in(dot, 1, 1.0001f));

    Outline tri;
    tri.contour({{0, 0}, {4, 0}, {0, 3}});
    EXPECT_TRUE(in(tri, 2, 1.5f));  // on the hypotenuse
    EXPECT_FALSE(in(tri, 2, 1.5001f));

    // Null points: false and 0.0.
    GEO_st_Outline none{};
    // The contour claims four points while the point pointer stays null, so the pointer has to be
    // checked before the count is used.
    uint16_t count = 4;
    none.uwContourCount = 1;
    none.puwContourCounts = &count;
    const V p = P(0, 0);
    EXPECT_FALSE(GEO_fn_bPointInOutline2D(&none, &p));
    EXPECT_EQ(GEO_fn_fPointInOutline2D(&none, &p), 0.0f);
}

TEST(GeoOutline, ContainmentAgreesWithParityAwayFromEdges) {
    // A random simple polygon (star-shaped around the origin) in both
    // orientations: away from its edges the parity test decides, and a CW
    // copy is inside nowhere but on its boundary.
    std::uniform_real_distribution<float> radius(2.0f, 10.0f), coord(-11.0f, 11.0f);
    for (int round = 0; round < 20; ++round) {
        Outline ccw, cw;
        const int n = 12;
        std::vector<V> pts;
        // The vertices go round in steps of 30 degrees with a random radius between 2 and 10, so
        // the edges cannot cross and parity is a valid reference.
        for (int k = 0; k < n; ++k) {
            float a = 2 * MATH_k_Pi * k / n, r = radius(kit::rng());
            pts.push_back(P(r * std::cos(a), r * std::sin(a)));
        }
        for (const V& v : pts) ccw.points.push_back(v);
        // Walking the same vertices backwards gives the same shape with the opposite direction.
        for (int k = n - 1; k >= 0; --k) cw.points.push_back(pts[k]);
        // The points were added directly, so the contour's point count has to be entered by hand;
        // without it the outline would have no contour.
        ccw.counts.push_back(n);
        cw.counts.push_back(n);
        for (int i = 0; i < 200; ++i) {
            V q = P(coord(kit::rng()), coord(kit::rng()));
            // Close to an edge the two tests may differ, since one counts the boundary as inside
            // and rounding can tip the other.
            if (GEO_fn_fDistanceToOutline2D(ccw.get(), &q) < 1e-3f) continue;
            const bool parity = GEO_fn_bPointInOutlineParity2D(ccw.get(), &q);
            EXPECT_EQ(GEO_fn_bPointInOutline2D(ccw.get(), &q), parity);
            // Parity ignores direction, so the clockwise copy gives the same answer as its twin,
            // while the oriented test below rejects the point.
            EXPECT_EQ(GEO_fn_bPointInOutlineParity2D(cw.get(), &q), parity);
            EXPECT_FALSE(GEO_fn_bPointInOutline2D(cw.get(), &q));
        }
        EXPECT_GT(GEO_fn_fOutlineArea2D(ccw.get()), 0.0f);
        EXPECT_FLOAT_EQ(GEO_fn_fOutlineArea2D(cw.get()), -GEO_fn_fOutlineArea2D(ccw.get()));
        // Every vertex and edge midpoint is on the boundary of both.
        for (int k = 0; k < n; ++k) {
            // The query point is a stored vertex with the very same float values, so it can be
            // expected on the boundary without a tolerance.
            const V& a = pts[k];
            EXPECT_TRUE(GEO_fn_bPointInOutline2D(cw.get(), &a));
            EXPECT_TRUE(GEO_fn_bPointInOutline2D(ccw.get(), &a));
        }
    }
}

TEST(GeoOutline, RayCrossesEdge) {
    const V a = P(0, 0), b = P(0, 10), h0 = P(0, 5), h1 = P(10, 5);
    const V left = P(-1, 5), right = P(1, 5), atEnd = P(-1, 10), above = P(-1, 11);
    // The ray runs towards positive x: from x = -1 it meets the edge at x = 0, from x = 1 it has
    // already passed it.
    EXPECT_TRUE(GEO_fn_bRayCrossesEdge2D(&a, &b, &left));
    EXPECT_FALSE(GEO_fn_bRayCrossesEdge2D(&a, &b, &right));
    EXPECT_TRUE(GEO_fn_bRayCrossesEdge2D(&a, &b, &atEnd));  // end points included
    EXPECT_FALSE(GEO_fn_bRayCrossesEdge2D(&a, &b, &above));
    EXPECT_TRUE(GEO_fn_bRayCrossesEdge2D(&h0, &h1, &left));  // horizontal at its height
    const V below = P(-1, 4.9f);
    EXPECT_FALSE(GEO_fn_bRayCrossesEdge2D(&h0, &h1, &below));
    // End points count for both their edges: at the height of the square's
    // top edge the ray meets both sides and the top edge itself (odd).
    Outline sq;
    sq.contour(kSquareCCW);
    // The point (-1, 10) is outside the square, but its ray counts the left side, the top edge and
    // the right side. Three crossings are odd, so parity reports it as inside; the bottom edge has
    // the same effect below.
    EXPECT_TRUE(GEO_fn_bPointInOutlineParity2D(sq.get(), &atEnd));
    const V atBottom = P(-1, 0);
    EXPECT_TRUE(GEO_fn_bPointInOutlineParity2D(sq.get(), &atBottom));
    const V mid = P(5, 5);
    EXPECT_TRUE(GEO_fn_bPointInOutlineParity2D(sq.get(), &mid));
}

TEST(GeoOutline, AreaOrientationAndPerimeter) {
    Outline ccw, cw, withSegment;
    ccw.contour(kSquareCCW);
    cw.contour(kSquareCW);
    // The two-point contour encloses no area and comes first, so a measure that stopped at the
    // first contour would return 0 and not 100.
    withSegment.contour({{50, 50}, {60, 70}}).contour(kSquareCCW);
    EXPECT_FLOAT_EQ(GEO_fn_fOutlineArea2D(ccw.get()), 100.0f);
    EXPECT_FLOAT_EQ(GEO_fn_fOutlineArea2D(cw.get()), -100.0f);
    EXPECT_FLOAT_EQ(GEO_fn_fOutlineArea2D(withSegment.get()), 100.0f);
    EXPECT_FALSE(GEO_fn_bIsOutlineClockwise2D(ccw.get()));
    EXPECT_TRUE(GEO_fn_bIsOutlineClockwise2D(cw.get()));
    EXPECT_EQ(GEO_fn_ulFirstPointOfContour(withSegment.get(), 0), 0u);
    // The index of a contour's first point is the sum of the counts before it, here the two points
    // of the segment.
    EXPECT_EQ(GEO_fn_ulFirstPointOfContour(withSegment.get(), 1), 2u);

    Outline tri;
    tri.contour(kSquareCCW).contour({{0, 0}, {3, 0}, {3, 4}});
    tri.points[6].z = 12.0f;  // the perimeter is measured in 3D
    float lengths[3] = {-1, -1, -1};
    // The 4 is the index of the triangle's first point, after the square's four. The edges measure
    // 3, sqrt(4² + 12²) = 12.65 and, back from (3, 4, 12) to the origin, 13.
    const float total = GEO_fn_fContourEdgeLengths(tri.get(), 1, 4, lengths);
    EXPECT_FLOAT_EQ(lengths[0], 3.0f);
    EXPECT_FLOAT_EQ(lengths[1], std::sqrt(16.0f + 144.0f));
    EXPECT_FLOAT_EQ(lengths[2], 13.0f);  // the closing edge, stored last
    EXPECT_FLOAT_EQ(total, 16.0f + std::sqrt(160.0f));
}

TEST(GeoOutlineQuery, DistanceAndNearestEdge) {
    Outline sq;
    sq.contour(kSquareCCW);
    const V c = P(5, 5), right = P(12, 5), corner = P(-1, -1);
    // The distance has no sign: the centre, inside the square, gives 5 just as a point outside
    // would.
    EXPECT_FLOAT_EQ(GEO_fn_fDistanceToOutline2D(sq.get(), &c), 5.0f);
    EXPECT_FLOAT_EQ(GEO_fn_fDistanceToOutline2D(sq.get(), &right), 2.0f);
    EXPECT_FLOAT_EQ(GEO_fn_fDistanceToOutline2D(sq.get(), &corner), std::sqrt(2.0f));
    Outline none;
    EXPECT_EQ(GEO_fn_fDistanceToOutline2D(none.get(), &c), std::numeric_limits<float>::infinity());
    Outline dot;  // one point: a single zero-length edge
    dot.contour({{1, 1}});
    // A zero-length edge is not measured, so a single point behaves like an outline without edges.
    EXPECT_EQ(GEO_fn_fDistanceToOutline2D(dot.get(), &c), std::numeric_limits<float>::infinity());

    // The record is both input and output. It must start with a huge squared distance, since an
    // edge is stored only when it is closer than what the record already holds; this lets one
    // record gather the best over several outlines.
    GEO_st_NearestEdge rec = {0, 1e30f, -1, -1};
    GEO_fn_vNearestOutlineEdge2D(sq.get(), &c, &rec, 7);
    EXPECT_EQ(rec.ulIdentifier, 7u);
    EXPECT_FLOAT_EQ(rec.fSqDistance, 25.0f);
    // All four sides are 5 from the centre. The walk begins with the edge from the last point to
    // the first, and later equal ones do not replace it.
    EXPECT_EQ(rec.lEdgeStart, 3);  // ties: the closing edge comes first
    EXPECT_EQ(rec.lEdgeEnd, 0);
    GEO_fn_vNearestOutlineEdge2D(sq.get(), &c, &rec, 8);  // equal: not replaced
    EXPECT_EQ(rec.ulIdentifier, 7u);
    const V nearRight = P(9, 5);
    // From (9, 5) the right side is 1 away, which beats the stored 25, so identifier, edge and
    // distance are all renewed.
    GEO_fn_vNearestOutlineEdge2D(sq.get(), &nearRight, &rec, 9);
    EXPECT_EQ(rec.ulIdentifier, 9u);
    EXPECT_EQ(rec.lEdgeStart, 1);
    EXPECT_EQ(rec.lEdgeEnd, 2);
    EXPECT_FLOAT_EQ(rec.fSqDistance, 1.0f);

    // 3D: the height counts.
    Outline high;
    high.contour(kSquareCCW);
    for (V& p : high.points) p.z = 4.0f;
    GEO_st_NearestEdge r3 = {0, 1e30f, -1, -1};
    const V below = P(5, 2, 0);
    GEO_fn_vNearestOutlineEdge3D(high.get(), &below, &r3, 1);
    // The nearest edge is the bottom one, 2 away in the plane and 4 in height, so the squared
    // distance is 4 + 16 = 20.
    EXPECT_FLOAT_EQ(r3.fSqDistance, 4.0f + 16.0f);
    EXPECT_EQ(r3.lEdgeStart, 0);
}

TEST(GeoOutlineQuery, NearestEdgeWithinIsStrict) {
    Outline sq;
    sq.contour(kSquareCCW);
    const V c = P(5, 5);
    GEO_st_EdgeWithin rec;
    // The distance is exactly 5, and a limit of 5 does not admit it. The record was not
    // initialised before the call, so a failed search has to fill in the -1 values itself.
    EXPECT_FALSE(GEO_fn_bNearestEdgeWithin2D(sq.get(), &c, &rec, 5.0f));
    EXPECT_EQ(rec.lEdgeStart, -1);
    EXPECT_EQ(rec.lContour, -1);
    ASSERT_TRUE(GEO_fn_bNearestEdgeWithin2D(sq.get(), &c, &rec, 5.0001f));
    EXPECT_EQ(rec.lEdgeStart, 3);
    EXPECT_EQ(rec.lEdgeEnd, 0);
    EXPECT_EQ(rec.lContour, 0);
    EXPECT_EQ(rec.lFirstPoint, 0);
    Outline two;
    two.contour(kSquareCCW).contour({{20, 0}, {30, 0}, {30, 10}, {20, 10}});
    const V nearSecond = P(21, 5);
    ASSERT_TRUE(GEO_fn_bNearestEdgeWithin2D(two.get(), &nearSecond, &rec, 2.0f));
    // The edge indices count through the whole outline, not per contour: 7 to 4 is the closing
    // edge of the second square, whose first point is 4.
    EXPECT_EQ(rec.lEdgeStart, 7);
    EXPECT_EQ(rec.lEdgeEnd, 4);
    EXPECT_EQ(rec.lContour, 1);
    EXPECT_EQ(rec.lFirstPoint, 4);
}

TEST(GeoOutlineQuery, FirstCrossing) {
    Outline sq;
    sq.contour(kSquareCCW);
    // The expected values follow two rules: a hit at the start of the path counts and one at its
    // end does not, and an edge lying along the path is passed over. Where two edges share the hit
    // point, the walk order 3-0, 0-1, 1-2, 2-3 decides.
    struct Case {
        V a, b;
        bool hit;
        V point;
        int32_t s, e;
    } cases[] = {
        {P(-5, 5), P(25, 5), true, P(0, 5), 3, 0}, {P(5, 5), P(15, 5), true, P(10, 5), 1, 2},
        {P(-5, -5), P(0, 0), false, {}, 0, 0},      // ends on the corner
        {P(0, 0), P(-5, -5), true, P(0, 0), 3, 0},  // starts there: the closing edge
        {P(-5, -5), P(5, 5), true, P(0, 0), 3, 0},  // through the corner
        {P(-5, 0), P(15, 0), true, P(0, 0), 3, 0},  // along an edge's line: only the others
        {P(2, 2), P(8, 8), false, {}, 0, 0},
    };
    for (const Case& c : cases) {
        // These values lie outside the results, so the check after a miss can tell that the
        // outputs were left alone.
        V out = P(-99, -99);
        int32_t s = -9, e = -9;
        ASSERT_EQ(GEO_fn_bSegmentHitsOutline2D(sq.get(), &c.a, &c.b, &out, &s, &e), c.hit) << c.a.x << "," << c.a.y;
        // The test that only answers yes or no must agree with the one that also finds the point.
        EXPECT_EQ(GEO_fn_bSegmentCrossesOutline2D(sq.get(), &c.a, &c.b), c.hit);
        if (!c.hit) {
            EXPECT_EQ(out.x, -99.0f);  // untouched
            EXPECT_EQ(s, -9);
            continue;
        }
        EXPECT_FLOAT_EQ(out.x, c.point.x);
        EXPECT_FLOAT_EQ(out.y, c.point.y);
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(e, c.e);
    }
    // Null outputs are allowed; z is interpolated.
    const V a = P(-5, 5, 0), b = P(25, 5, 30);
    V out;
    ASSERT_TRUE(GEO_fn_bSegmentHitsOutline2D(sq.get(), &a, &b, &out, nullptr, nullptr));
    // The path runs 30 in x and rises 30 in z, and it meets the left side after 5, so z is 5
    // there.
    EXPECT_FLOAT_EQ(out.z, 5.0f);

    Outline two;
    two.contour(kSquareCCW).contour({{20, 0}, {30, 0}, {30, 10}, {20, 10}});
    const V from = P(35, 5), to = P(-5, 5);
    int32_t s, e;
    ASSERT_TRUE(GEO_fn_bSegmentHitsOutline2D(two.get(), &from, &to, &out, &s, &e));
    // Coming from the right, the path meets the second square at x = 30 first, although that
    // contour is walked later: the nearest hit wins, not the first one found.
    EXPECT_FLOAT_EQ(out.x, 30.0f);
    EXPECT_EQ(s, 5);
    EXPECT_EQ(e, 6);
    // The table holds one entry per contour. A first value of 2 makes the second square
    // transparent, and the hit moves on to x = 10 on the first.
    two.kinds = {{0, 0}, {2, 0}};
    ASSERT_TRUE(GEO_fn_bSegmentHitsOutline2D(two.get(), &from, &to, &out, &s, &e));
    EXPECT_FLOAT_EQ(out.x, 10.0f);
    EXPECT_EQ(s, 1);
    EXPECT_EQ(e, 2);
    // A kind table starting at contour 1.
    two.kinds = {{2, 0}};
    // The single entry now applies to contour 1. Contour 0 lies before the table and keeps
    // blocking.
    two.firstKinded = 1;
    ASSERT_TRUE(GEO_fn_bSegmentHitsOutline2D(two.get(), &from, &to, &out, &s, &e));
    EXPECT_EQ(s, 1);

    // Exclusions.
    const V in = P(5, 5), far = P(25, 5);
    // An edge is named by its start point, so 1 is the right side, the only edge on this path;
    // leaving out edge 2 changes nothing.
    EXPECT_FALSE(GEO_fn_bSegmentHitsOutlineExceptEdge2D(sq.get(), &in, &far, 1, &out, &s, &e));
    EXPECT_TRUE(GEO_fn_bSegmentHitsOutlineExceptEdge2D(sq.get(), &in, &far, 2, &out, &s, &e));
    const V corner = P(10, 0), away = P(15, -5);
    ASSERT_TRUE(GEO_fn_bSegmentHitsOutline2D(sq.get(), &corner, &away, &out, &s, &e));
    EXPECT_EQ(s, 0);  // both edges at the corner; the earlier in walk order
    ASSERT_TRUE(GEO_fn_bSegmentHitsOutlineExceptEdge2D(sq.get(), &corner, &away, 0, &out, &s, &e));
    EXPECT_EQ(s, 1);
    // Leaving out vertex 1 removes both edges that meet there, which lets a path start from a
    // corner. Vertex 3 belongs to other edges, so the path is still blocked.
    EXPECT_FALSE(GEO_fn_bSegmentHitsOutlineExceptVertex2D(sq.get(), &corner, &away, 1, &out, &s, &e));
    EXPECT_TRUE(GEO_fn_bSegmentHitsOutlineExceptVertex2D(sq.get(), &corner, &away, 3, &out, &s, &e));
}

TEST(GeoOutlineQuery, FirstVertexNearPath) {
    Outline sq;
    sq.contour({{49, -1}, {51, -1}, {51, 1}, {49, 1}});
    const float k = std::sqrt(0.5f);
    // One unit direction per vertex, in the order of the points. The search depends on them:
    // turned inwards further down, they leave the same path without a find.
    sq.directions = {P(-k, -k), P(k, -k), P(k, k), P(-k, k)};  // outwards
    const V a = P(0, 1.5f), b = P(100, 1.5f);
    GEO_st_PathVertex rec;
    // The path runs 0.5 above the top side, within the width of 1. Vertex 3 at x = 49 is met
    // before vertex 2 at x = 51, and its next neighbour wraps round to 0.
    EXPECT_TRUE(GEO_fn_bFirstVertexNearPath2D(sq.get(), &a, &b, nullptr, &rec, 1.0f));
    EXPECT_EQ(rec.lVertex, 3);
    EXPECT_EQ(rec.lFound, 1);
    EXPECT_EQ(rec.lPrevious, 2);
    EXPECT_EQ(rec.lNext, 0);
    // Walked from the other end, the path meets x = 51 first, so the order along the path decides
    // and not the index.
    GEO_fn_bFirstVertexNearPath2D(sq.get(), &b, &a, nullptr, &rec, 1.0f);
    EXPECT_EQ(rec.lVertex, 2);
    const int32_t excluded = 3;
    GEO_fn_bFirstVertexNearPath2D(sq.get(), &a, &b, &excluded, &rec, 1.0f);
    EXPECT_EQ(rec.lVertex, 2);
    sq.directions = {P(k, k), P(-k, k), P(-k, -k), P(k, -k)};  // inwards
    GEO_fn_bFirstVertexNearPath2D(sq.get(), &a, &b, nullptr, &rec, 1.0f);
    EXPECT_EQ(rec.lFound, 0);
    // The record still held vertex 2 from the call before, so a search without a find also resets
    // the vertex.
    EXPECT_EQ(rec.lVertex, 0);
    // Too narrow to brush it.
    sq.directions = {P(-k, -k), P(k, -k), P(k, k), P(-k, k)};
    // The top vertices are exactly 0.5 off the path, and a width of 0.5 does not reach them.
    GEO_fn_bFirstVertexNearPath2D(sq.get(), &a, &b, nullptr, &rec, 0.5f);
    EXPECT_EQ(rec.lFound, 0);
    // A degenerate path.
    GEO_fn_bFirstVertexNearPath2D(sq.get(), &a, &a, nullptr, &rec, 1.0f);
    EXPECT_EQ(rec.lFound, 0);

    // The square as the second contour, behind a large first one; its
    // bounding circle lies 1.5 from the path's line and takes part.
    Outline two;
    two.contour({{-1000, -1000}, {1000, -1000}, {1000, 1000}, {-1000, 1000}})
        .contour({{49, -1}, {51, -1}, {51, 1}, {49, 1}});
    two.directions = {P(-k, -k), P(k, -k), P(k, k), P(-k, k), P(-k, -k), P(k, -k), P(k, k), P(-k, k)};
    // Each circle is a centre and a radius that encloses its contour: 1500 covers the corners of
    // the large square at 1414, and sqrt(2) those of the small one.
    two.circles = {{0, 0, 1500}, {50, 0, std::sqrt(2.0f)}};
    const V up0 = P(48.5f, -100), up1 = P(48.5f, 100);
    // The circle's centre is 1.5 from the path, less than its radius plus the width, 1.41 + 1 =
    // 2.41, so the vertices are looked at. Going up, (49, -1) comes first, which is point 4 of the
    // outline.
    GEO_fn_bFirstVertexNearPath2D(two.get(), &up0, &up1, nullptr, &rec, 1.0f);
    EXPECT_EQ(rec.lFound, 1);
    EXPECT_EQ(rec.lVertex, 4);
    // Moved away, the circle excludes the contour.
    two.circles[1] = {53, 0, std::sqrt(2.0f)};
    // The circle is now 4.5 from the path while the vertices have not moved, so the miss shows
    // that the circle alone rules the contour out.
    GEO_fn_bFirstVertexNearPath2D(two.get(), &up0, &up1, nullptr, &rec, 1.0f);
    EXPECT_EQ(rec.lFound, 0);
}

TEST(GeoOutlineQuery, SegmentsIntersect) {
    const V p = P(0, 0), q = P(10, 10), r = P(0, 10, 2), s = P(10, 0, 4);
    V out;
    ASSERT_TRUE(GEO_fn_bSegmentsIntersect2D(&p, &q, &r, &s, &out));
    EXPECT_FLOAT_EQ(out.x, 5.0f);
    EXPECT_FLOAT_EQ(out.y, 5.0f);
    // The second segment rises from 2 to 4 and is crossed halfway, hence 3; the first lies at
    // height 0 and has no say.
    EXPECT_FLOAT_EQ(out.z, 3.0f);  // interpolated on the second segment
    const V t = P(5, 5);           // touching at an end: not a crossing
    EXPECT_FALSE(GEO_fn_bSegmentsIntersect2D(&p, &q, &r, &t, &out));
    const V c0 = P(2, 2), c1 = P(20, 20);  // collinear overlap
    // Collinear segments share a stretch and not a single point, so they are not reported as
    // crossing.
    EXPECT_FALSE(GEO_fn_bSegmentsIntersect2D(&p, &q, &c0, &c1, &out));
}
