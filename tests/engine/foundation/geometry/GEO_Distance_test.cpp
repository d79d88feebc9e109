// Distances and closest points, checked against brute-force minimisation in
// double precision on random inputs, plus the degenerate cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <random>

#include "engine/foundation/geometry/detail/GEO_Shapes.h"
#include "tests/kit/Kit.h"

namespace {

using V = MATH_st_Vector;

// The references are worked out in double precision, so that their rounding stays far below the
// float error being measured.
struct D3 {
    double x, y, z;
};
D3 d3(const V& v) {
    return {v.x, v.y, v.z};
}
// The parameter is not clamped: the line and box test calls this with t from -1000 to 1000 to
// stand for an infinite line.
D3 lerp(const D3& a, const D3& b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}
double sq(const D3& a, const D3& b) {
    double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Minimum of a convex function on [lo, hi] by ternary search.
double ternary(double lo, double hi, const std::function<double(double)>& f, int iterations = 100) {
    // Each step keeps two thirds of the interval, so 100 steps shrink it by about 2.5e-18, 60
    // steps by 3e-11 and 40 steps by 9e-8. The nested searches use the smaller counts to keep the
    // cost down.
    for (int i = 0; i < iterations; ++i) {
        double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
        // Where both values are equal, a convex function has a minimum between m1 and m2, so
        // cutting off the left third loses nothing. This matters for box distances, which are flat
        // at 0 inside the box.
        if (f(m1) < f(m2))
            hi = m2;
        else
            lo = m1;
    }
    return f((lo + hi) / 2);
}

// The coordinates come from a cube of half-width range around the origin. Braces evaluate their
// entries left to right, so x, y and z are drawn in a fixed order.
V rnd(float range = 10.0f) {
    std::uniform_real_distribution<float> u(-range, range);
    return {u(kit::rng()), u(kit::rng()), u(kit::rng())};
}

// Squared distance from q to triangle (a, b, c) by minimising over its domain.
double bruteTri(const D3& q, const D3& a, const D3& b, const D3& c, int it = 80) {
    // A point of the triangle is a + s(b - a) + t(c - a). The inner search stops at 1 - s, which
    // keeps s + t at or below 1 and the point inside. Minimising a convex function over t leaves a
    // convex function of s, so the outer ternary search is valid as well.
    return ternary(
        0, 1,
        [&](double s) {
            return ternary(
                0, 1 - s,
                [&](double t) {
                    D3 p = {a.x + (b.x - a.x) * s + (c.x - a.x) * t, a.y + (b.y - a.y) * s + (c.y - a.y) * t,
                            a.z + (b.z - a.z) * s + (c.z - a.z) * t};
                    return sq(p, q);
                },
                it);
        },
        it);
}

// Adds up the squared overshoot on each axis, 0 where the coordinate lies within the box. For (2,
// 4, 3) and the box from (-1, -2, -3) to (1, 2, 3) that is 1 + 4 + 0 = 5.
double boxSq(const D3& p, const GEO_st_Box& b) {
    double s = 0;
    const double v[3] = {p.x, p.y, p.z}, lo[3] = {b.stMin.x, b.stMin.y, b.stMin.z},
                 hi[3] = {b.stMax.x, b.stMax.y, b.stMax.z};
    for (int i = 0; i < 3; ++i) {
        if (v[i] < lo[i]) s += (lo[i] - v[i]) * (lo[i] - v[i]);
        if (v[i] > hi[i]) s += (v[i] - hi[i]) * (v[i] - hi[i]);
    }
    return s;
}

// The two random corners are sorted axis by axis, because boxSq relies on the minimum not
// exceeding the maximum.
GEO_st_Box rndBox() {
    V a = rnd(5), b = rnd(5);
    return {{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)},
            {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}};
}

// Squared distances are compared with a tolerance relative to the scene size.
void expectSqNear(double expected, float actual, double scale2 = 400.0) {
    // With the default scale of 400, which is 20 squared, the allowance is 0.08 plus a
    // ten-thousandth of the expected value, so 0.09 at a squared distance of 100.
    EXPECT_NEAR(actual, expected, 2e-4 * scale2 + 1e-4 * expected) << "expected " << expected;
}

}  // namespace

TEST(GeoDistance, PointSegmentMatchesBruteForce) {
    for (int i = 0; i < 300; ++i) {
        // The point comes from twice the range of the segment, so it often lies beyond an end and
        // the clamping gets exercised.
        V a = rnd(), b = rnd(), p = rnd(20);
        double ref = ternary(0, 1, [&](double t) { return sq(lerp(d3(a), d3(b), t), d3(p)); });
        expectSqNear(ref, GEO_fn_fSqDistPointSegment(&a, &b, &p));
        EXPECT_NEAR(GEO_fn_fDistPointSegment(&a, &b, &p), std::sqrt(ref), 1e-2);
        V q;
        float d = GEO_fn_fClosestPointOnSegmentClamped(&a, &b, &p, &q);
        EXPECT_NEAR(d, std::sqrt(ref), 1e-2);
        // The closest point is judged by its distance to p, not by its coordinates, so a rounding
        // shift along the segment does little harm.
        GEO_fn_vClosestPointOnSegment(&a, &b, &p, &q);
        expectSqNear(ref, static_cast<float>(sq(d3(q), d3(p))));
        // 2D: the same with z flattened.
        V a2 = {a.x, a.y, 0}, b2 = {b.x, b.y, 0}, p2 = {p.x, p.y, 0};
        // The reference is flattened but the routines below receive the points with their z, so
        // one that let z in would disagree.
        double ref2 = ternary(0, 1, [&](double t) { return sq(lerp(d3(a2), d3(b2), t), d3(p2)); });
        expectSqNear(ref2, GEO_fn_fSqDistPointSegment2D(&a, &b, &p));
        EXPECT_NEAR(GEO_fn_fDistPointSegment2D(&a, &b, &p), std::sqrt(ref2), 1e-2);
    }
}

TEST(GeoDistance, PointSegmentEdgeCases) {
    const V a = {1, 2, 3}, p = {4, 6, 3};
    EXPECT_FLOAT_EQ(GEO_fn_fSqDistPointSegment(&a, &a, &p), 25.0f);  // degenerate segment
    const V A = {0, 0, 0}, B = {10, 0, 0};
    // The points beyond and behind are each 3 along and 4 across from the nearest end, giving 9 +
    // 16 = 25; an unclamped line distance would give 16.
    const V beyond = {13, 4, 0}, behind = {-3, 4, 0}, beside = {5, 3, 0};
    EXPECT_FLOAT_EQ(GEO_fn_fSqDistPointSegment(&A, &B, &beyond), 25.0f);
    EXPECT_FLOAT_EQ(GEO_fn_fSqDistPointSegment(&A, &B, &behind), 25.0f);
    EXPECT_FLOAT_EQ(GEO_fn_fSqDistPointSegment(&A, &B, &beside), 9.0f);
    // 2D ignores z.
    const V s0 = {0, 0, 0}, s1 = {2, 0, 0}, q = {0, 1, 100};
    EXPECT_FLOAT_EQ(GEO_fn_fSqDistPointSegment2D(&s0, &s1, &q), 1.0f);
    EXPECT_FLOAT_EQ(GEO_fn_fSqDistPointSegment2D(&s0, &s0, &q), 1.0f);
    // Clamped closest point of a degenerate segment is its start.
    V out;
    // This routine returns the plain distance, 5, where the squared ones above give 25 for the
    // same points.
    EXPECT_FLOAT_EQ(GEO_fn_fClosestPointOnSegmentClamped(&a, &a, &p, &out), 5.0f);
    EXPECT_TRUE(MATH_fn_bEqualVector(&out, &a));
    GEO_fn_vClosestPointOnSegment(&A, &B, &beyond, &out);
    EXPECT_TRUE(MATH_fn_bEqualVector(&out, &B));
    GEO_fn_vClosestPointOnSegment(&A, &B, &behind, &out);
    EXPECT_TRUE(MATH_fn_bEqualVector(&out, &A));
}

TEST(GeoDistance, PointLineAndPlane) {
    const V L0 = {0, 0, 0}, L1 = {2, 0, 0}, P = {7, 3, 4};
    V out;
    // The direction has length 2 and is passed as it is. The projection falls at parameter 3.5,
    // past L1, which shows that a line is not clamped as a segment is.
    GEO_fn_vProjectPointOnLine(&L0, &L1, &P, &out);
    EXPECT_FLOAT_EQ(out.x, 7.0f);
    EXPECT_FLOAT_EQ(out.y, 0.0f);
    EXPECT_FLOAT_EQ(GEO_fn_fSqDistPointLine(&L0, &L1, &P), 25.0f);
    EXPECT_FLOAT_EQ(GEO_fn_fSqDistPointLine2D(&L0, &L1, &P), 9.0f);
    // Equal points: no division by zero, the projection is L0.
    GEO_fn_vProjectPointOnLine(&L0, &L0, &P, &out);
    EXPECT_TRUE(MATH_fn_bEqualVector(&out, &L0));
    // For equal points the flat version is held only to a finite result; no particular value is
    // promised here.
    EXPECT_TRUE(std::isfinite(GEO_fn_fSqDistPointLine2D(&L0, &L0, &P)));
    const V n = {0, 0, 1}, Q = {5, 5, 1};
    // The sign tells the side: P is at z = 4, which is 3 along the normal from Q at z = 1, and the
    // point at z = -2 gives -3.
    EXPECT_FLOAT_EQ(GEO_fn_fPlaneDistance(&Q, &n, &P), 3.0f);
    const V below = {0, 0, -2};
    EXPECT_FLOAT_EQ(GEO_fn_fPlaneDistance(&Q, &n, &below), -3.0f);
    EXPECT_FLOAT_EQ(GEO_fn_fAbsPlaneDistance(&Q, &n, &below), 3.0f);
}

TEST(GeoDistance, SegmentSegmentMatchesBruteForce) {
    for (int i = 0; i < 200; ++i) {
        V a0 = rnd(), a1 = rnd(), b0 = rnd(), b1 = rnd();
        double ref = ternary(
            0, 1,
            [&](double s) {
                // The outer search fixes a point on the first segment and the inner one finds its
                // best partner on the second. The squared distance is convex in both parameters
                // together, so the nesting is sound.
                D3 p = lerp(d3(a0), d3(a1), s);
                return ternary(
                    0, 1, [&](double t) { return sq(p, lerp(d3(b0), d3(b1), t)); }, 60);
            },
            60);
        expectSqNear(ref, GEO_fn_fSqDistSegmentSegment(&a0, &a1, &b0, &b1));
        const GEO_st_Segment sa = {a0, a1}, sb = {b0, b1};
        expectSqNear(ref, GEO_fn_fSqDistSegments(&sa, &sb));
    }
}

TEST(GeoDistance, SegmentSegmentParallelAndDegenerate) {
    // Parallel segments have no single closest pair and degenerate ones no direction, so the usual
    // division by the determinant or by a length breaks down. The distance itself is still unique
    // and can be stated by hand.
    struct Case {
        V a0, a1, b0, b1;
        float expected;
    } cases[] = {
        {{0, 0, 0}, {10, 0, 0}, {2, 1, 0}, {8, 1, 0}, 1.0f},     // parallel, overlapping, one apart
        {{0, 0, 0}, {10, 0, 0}, {8, 1, 0}, {2, 1, 0}, 1.0f},     // the same, opposite directions
        {{0, 0, 0}, {10, 0, 0}, {12, 1, 0}, {15, 1, 0}, 5.0f},   // parallel, disjoint: (10,0)-(12,1)
        {{0, 0, 0}, {10, 0, 0}, {15, 1, 0}, {12, 1, 0}, 5.0f},   // opposite, disjoint
        {{0, 0, 0}, {10, 0, 0}, {-4, 3, 0}, {-2, 3, 0}, 13.0f},  // second one behind the first
        {{5, 2, 0}, {5, 2, 0}, {0, 0, 0}, {10, 0, 0}, 4.0f},     // first degenerate, over the middle
        {{0, 0, 0}, {10, 0, 0}, {5, 0, 3}, {5, 0, 3}, 9.0f},     // second degenerate
        {{1, 1, 1}, {1, 1, 1}, {1, 1, 3}, {1, 1, 3}, 4.0f},      // both degenerate
        {{0, 0, 0}, {10, 0, 0}, {5, -5, 2}, {5, 5, 2}, 4.0f},    // crossing, two apart
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(GEO_fn_fSqDistSegmentSegment(&c.a0, &c.a1, &c.b0, &c.b1), c.expected, 1e-4f);
        const GEO_st_Segment sa = {c.a0, c.a1}, sb = {c.b0, c.b1};
        EXPECT_NEAR(GEO_fn_fSqDistSegments(&sa, &sb), c.expected, 1e-4f);
        // Swapping the segments must not change the distance, although it changes which of them is
        // handled first.
        EXPECT_NEAR(GEO_fn_fSqDistSegments(&sb, &sa), c.expected, 1e-4f);
    }
}

TEST(GeoDistance, PointTriangleMatchesBruteForce) {
    for (int i = 0; i < 200; ++i) {
        V a = rnd(), b = rnd(), c = rnd(), p = rnd(15);
        double ref = bruteTri(d3(p), d3(a), d3(b), d3(c));
        expectSqNear(ref, GEO_fn_fSqDistPointTriangle(&p, &a, &b, &c));
    }
}

TEST(GeoDistance, PointTriangleDegenerate) {
    // Collapsed and collinear triangles measure to their points and edges,
    // never an infinite distance.
    const V p = {1, 2, 0}, z = {0, 0, 0};
    EXPECT_FLOAT_EQ(GEO_fn_fSqDistPointTriangle(&p, &z, &z, &z), 5.0f);
    // All corners lie on the x axis, so there is no face to project on. The point q sits on the
    // middle corner and r is 3 above the edge at x = 2, hence 0 and 9.
    const V a = {0, 0, 0}, b = {4, 0, 0}, c = {8, 0, 0}, q = {4, 0, 0}, r = {2, 3, 0};
    EXPECT_FLOAT_EQ(GEO_fn_fSqDistPointTriangle(&q, &a, &b, &c), 0.0f);
    EXPECT_FLOAT_EQ(GEO_fn_fSqDistPointTriangle(&r, &a, &b, &c), 9.0f);
    // With b and c swapped the first edge spans the full length, so the answer may not depend on
    // the corner order.
    EXPECT_FLOAT_EQ(GEO_fn_fSqDistPointTriangle(&r, &a, &c, &b), 9.0f);
}

TEST(GeoDistance, SegmentTriangleMatchesBruteForce) {
    // Three nested searches of 40 steps evaluate the distance 81 × 81 × 81 = 531441 times per
    // round, which is why this test has few rounds.
    for (int i = 0; i < 40; ++i) {
        V a = rnd(), b = rnd(), c = rnd(), s0 = rnd(15), s1 = rnd(15);
        double ref = ternary(
            0, 1, [&](double u) { return bruteTri(lerp(d3(s0), d3(s1), u), d3(a), d3(b), d3(c), 40); }, 40);
        const GEO_st_Segment s = {s0, s1};
        expectSqNear(ref, GEO_fn_fSqDistSegmentTriangle(&s, &a, &b, &c));
    }
    // Through the triangle: 0; parallel above it: the height.
    const V a = {-1, -1, 0}, b = {1, -1, 0}, c = {0, 1, 0};
    // The first segment pierces the inside of the triangle while its ends stay 1 away from it, so
    // comparing ends and edges alone would miss the 0. The second has both ends outside the
    // triangle's footprint, and its height of 2 gives 4.
    const GEO_st_Segment through = {{0, 0, 1}, {0, 0, -1}}, above = {{-5, 0, 2}, {5, 0, 2}};
    EXPECT_FLOAT_EQ(GEO_fn_fSqDistSegmentTriangle(&through, &a, &b, &c), 0.0f);
    EXPECT_NEAR(GEO_fn_fSqDistSegmentTriangle(&above, &a, &b, &c), 4.0f, 1e-5f);
}

TEST(GeoDistance, Barycentric) {
    const V a = {0, 0, 0}, b = {4, 0, 0}, c = {0, 4, 0};
    V w;
    GEO_fn_vBarycentricCoordinates(&a, &b, &c, &b, &w);
    EXPECT_FLOAT_EQ(w.x, 0.0f);
    EXPECT_FLOAT_EQ(w.y, 1.0f);
    EXPECT_FLOAT_EQ(w.z, 0.0f);
    GEO_fn_vBarycentricCoordinates(&a, &b, &c, &a, &w);
    EXPECT_FLOAT_EQ(w.x, 1.0f);
    const V m = {1, 1, 0};
    // The weights belong to a, b and c in that order: 0.5 · a + 0.25 · b + 0.25 · c = (1, 1, 0).
    GEO_fn_vBarycentricCoordinates(&a, &b, &c, &m, &w);
    EXPECT_FLOAT_EQ(w.x, 0.5f);
    EXPECT_FLOAT_EQ(w.y, 0.25f);
    EXPECT_FLOAT_EQ(w.z, 0.25f);
    // A vertical triangle (no area in xy) works in the plane where it is largest.
    const V va = {0, 0, 0}, vb = {4, 0, 0}, vc = {0, 0, 4}, vp = {0, 0, 4};
    GEO_fn_vBarycentricCoordinates(&va, &vb, &vc, &vp, &w);
    EXPECT_FLOAT_EQ(w.z, 1.0f);
    // Zero area: (1, 0, 0).
    const V line = {8, 0, 0};
    GEO_fn_vBarycentricCoordinates(&a, &b, &line, &m, &w);
    EXPECT_FLOAT_EQ(w.x, 1.0f);
    EXPECT_FLOAT_EQ(w.y, 0.0f);
    EXPECT_FLOAT_EQ(w.z, 0.0f);
    // Random points of random triangles are rebuilt from their weights.
    for (int i = 0; i < 100; ++i) {
        V p0 = rnd(), p1 = rnd(), p2 = rnd();
        // The range reaches past 0 and 1 on purpose, so points outside the triangle and negative
        // weights are covered; the first weight, 1 - s - t, can run from -2 to 2.
        std::uniform_real_distribution<float> u(-0.5f, 1.5f);
        float s = u(kit::rng()), t = u(kit::rng());
        V p = {p0.x + (p1.x - p0.x) * s + (p2.x - p0.x) * t, p0.y + (p1.y - p0.y) * s + (p2.y - p0.y) * t,
               p0.z + (p1.z - p0.z) * s + (p2.z - p0.z) * t};
        GEO_fn_vBarycentricCoordinates(&p0, &p1, &p2, &p, &w);
        // The single weights get a looser tolerance than their sum, because a thin random triangle
        // magnifies rounding in each of them.
        EXPECT_NEAR(w.y, s, 2e-3);
        EXPECT_NEAR(w.z, t, 2e-3);
        EXPECT_NEAR(w.x + w.y + w.z, 1.0f, 1e-5);
    }
}

TEST(GeoDistance, PointBoxThreeWaysAgree) {
    const GEO_st_Box box = {{-1, -2, -3}, {1, 2, 3}};
    const V surface = {1, 0, 0}, corner = {1, 2, 3}, outside = {2, 4, 3};
    // The surface belongs to the box. For these points the coordinates equal the bounds, so an
    // exact 0 is expected from all three routines.
    for (const V* p : {&surface, &corner}) {
        EXPECT_EQ(GEO_fn_fSqDistanceToBox(p, &box), 0.0f);
        EXPECT_EQ(GEO_fn_fSqDistPointBoxClamped(p, &box), 0.0f);
        EXPECT_EQ(GEO_fn_fSqDistPointBox(p, &box), 0.0f);
    }
    EXPECT_FLOAT_EQ(GEO_fn_fSqDistanceToBox(&outside, &box), 5.0f);
    for (int i = 0; i < 300; ++i) {
        GEO_st_Box b = rndBox();
        V p = rnd(10);
        double ref = boxSq(d3(p), b);
        expectSqNear(ref, GEO_fn_fSqDistanceToBox(&p, &b));
        expectSqNear(ref, GEO_fn_fSqDistPointBoxClamped(&p, &b));
        expectSqNear(ref, GEO_fn_fSqDistPointBox(&p, &b));
    }
}

TEST(GeoDistance, LineAndSegmentBoxMatchBruteForce) {
    for (int i = 0; i < 300; ++i) {
        GEO_st_Box b = rndBox();
        V p = rnd(10), q = rnd(10);
        // Some lines run along the axes or their planes.
        if (i % 5 == 1) q.x = p.x;
        // The comma keeps both assignments under the condition. The line then runs along x with
        // two direction components of exactly 0, where dividing by a component would fail.
        if (i % 5 == 2) q.y = p.y, q.z = p.z;
        V d = {q.x - p.x, q.y - p.y, q.z - p.z};
        double refLine = ternary(
            -1e3, 1e3, [&](double t) { return boxSq(lerp(d3(p), d3(q), t), b); }, 200);
        // Starts from a value far off the result, so a parameter that was never written would show
        // in the check of the point below.
        float t = -99.0f;
        float got = GEO_fn_fSqDistLineBox(&p, &d, &b, &t);
        expectSqNear(refLine, got);
        // The parameter names a point at that distance.
        V at = {p.x + d.x * t, p.y + d.y * t, p.z + d.z * t};
        // A line parallel to a face has many closest points, so the parameter is checked by the
        // distance it leads to and not against a fixed number.
        expectSqNear(refLine, static_cast<float>(boxSq(d3(at), b)));
        double refSeg = ternary(0, 1, [&](double u) { return boxSq(lerp(d3(p), d3(q), u), b); });
        expectSqNear(refSeg, GEO_fn_fSqDistSegmentBox(&p, &q, &b));
    }
    // A null direction measures from the point, with parameter 0.
    const GEO_st_Box unit = {{0, 0, 0}, {1, 1, 1}};
    const V p = {3, 0.5f, 0.5f}, zero = {0, 0, 0};
    float t = 5.0f;
    // The point is 2 to the right of the face at x = 1, hence 4. The parameter was set to 5
    // beforehand, so the 0 below shows that it is written in this case too.
    EXPECT_FLOAT_EQ(GEO_fn_fSqDistLineBox(&p, &zero, &unit, &t), 4.0f);
    EXPECT_EQ(t, 0.0f);
    EXPECT_FLOAT_EQ(GEO_fn_fSqDistSegmentBox(&p, &p, &unit), 4.0f);
    // A zero-extent box is a point.
    const GEO_st_Box point = {{1, 1, 1}, {1, 1, 1}};
    const V s0 = {0, 0, 3}, s1 = {2, 2, 3};
    EXPECT_NEAR(GEO_fn_fSqDistSegmentBox(&s0, &s1, &point), 4.0f, 1e-5f);  // passes over it at (1, 1, 3)
}

TEST(GeoDistance, AxisLengths) {
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    // Each axis of the matrix is measured by itself: (3, 4, 0) gives 5, the untouched Y axis 1,
    // and (0, 0, -2) gives 2, so a mirrored axis loses its sign.
    m.X = {3, 4, 0};
    m.Z = {0, 0, -2};
    V out;
    GEO_fn_vGetAxisLengths(&m, &out);
    EXPECT_FLOAT_EQ(out.x, 5.0f);
    EXPECT_FLOAT_EQ(out.y, 1.0f);
    EXPECT_FLOAT_EQ(out.z, 2.0f);
}
