// Triangles, polygons and triangle-list queries.
#include "engine/foundation/geometry/detail/GEO_Triangle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "engine/foundation/geometry/detail/GEO_Overlap.h"
#include "tests/engine/foundation/geometry/GeometryKit.h"

using geometrykit::P;
using V = MATH_st_Vector;

namespace {

// The list borrows the vector's storage, so the vector must outlive it and must not be resized
// meanwhile. Without indices, each three consecutive vertices form a triangle; the integer
// division ignores one or two left over.
GEO_st_TriangleList plain(const std::vector<V>& v) {
    return {static_cast<int32_t>(v.size() / 3), v.data(), nullptr};
}

// Returns the smallest value of f on [lo, hi], not the place where it occurs. f must be convex
// there: the third beyond the larger sample then cannot hold the only minimum and is dropped. Each
// step keeps 2/3 of the interval, so 60 steps shrink it by a factor of about 2.7e-11.
double ternary(double lo, double hi, const std::function<double(double)>& f, int it = 60) {
    for (int i = 0; i < it; ++i) {
        double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
        if (f(m1) < f(m2))
            hi = m2;
        else
            lo = m1;
    }
    return f((lo + hi) / 2);
}

// Squared distance from the triangle to an axis-aligned box grown by g.
double triBoxSq(const V& a, const V& b, const V& c, const GEO_st_Box& box, double g) {
    // Takes the point a + (b - a)s + (c - a)t and adds up, axis by axis, the squared amount by
    // which it leaves the grown box. The result is 0 for a point inside or on the box.
    auto d2 = [&](double s, double t) {
        double p[3] = {a.x + (b.x - a.x) * s + (c.x - a.x) * t, a.y + (b.y - a.y) * s + (c.y - a.y) * t,
                       a.z + (b.z - a.z) * s + (c.z - a.z) * t};
        const float* lo = &box.stMin.x;
        const float* hi = &box.stMax.x;
        double sum = 0;
        for (int i = 0; i < 3; ++i) {
            // A negative g shrinks the box. If an axis is thinner than twice that amount, l ends
            // up above h, and each point then violates at least one bound, so the sum cannot be
            // zero.
            double l = lo[i] - g, h = hi[i] + g;
            if (p[i] < l) sum += (l - p[i]) * (l - p[i]);
            if (p[i] > h) sum += (p[i] - h) * (p[i] - h);
        }
        return sum;
    };
    // The inner search runs t up to 1 - s, which keeps the point within the triangle. The distance
    // is convex in s and t together, so its minimum over t is still convex in s, as the outer
    // search requires. Each search evaluates its function 121 times, which makes 14641 distances
    // per call.
    return ternary(0, 1, [&](double s) { return ternary(0, 1 - s, [&](double t) { return d2(s, t); }); });
}

}  // namespace

TEST(GeoTriangle, IterationAndReduction) {
    const std::vector<V> verts = {P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), P(5, 5, 5), P(5, 5, 5), P(5, 5, 5)};
    // Lists the second vertex triple first, so the order of the normals collected below shows that
    // the indices are followed and not the vertex order.
    const int32_t idx[] = {3, 4, 5, 0, 1, 2};
    GEO_st_TriangleList indexed = {2, verts.data(), idx};
    std::vector<V> normals;
    // The callback's return value steers the walk: false goes on to the next triangle, true ends
    // it and becomes the result of the whole call.
    auto collect = [](void* ctx, const V*, const V*, const V*, const V* n) {
        static_cast<std::vector<V>*>(ctx)->push_back(*n);
        return false;
    };
    EXPECT_FALSE(GEO_fn_bForEachTriangle(&indexed, &normals, collect));
    ASSERT_EQ(normals.size(), 2u);
    EXPECT_EQ(normals[0].z, 0.0f);  // the collapsed triangle first, with a zero normal
    EXPECT_FLOAT_EQ(normals[1].z, 1.0f);
    int calls = 0;
    auto stop = [](void* ctx, const V*, const V*, const V*, const V*) {
        ++*static_cast<int*>(ctx);
        return true;
    };
    EXPECT_TRUE(GEO_fn_bForEachTriangle(&indexed, &calls, stop));
    EXPECT_EQ(calls, 1);
    GEO_st_TriangleList empty = {0, verts.data(), nullptr}, negative = {-3, verts.data(), nullptr};
    // The callback returns true whenever it is reached, so a false result shows that no triangle
    // was visited for a count of zero or below.
    EXPECT_FALSE(GEO_fn_bForEachTriangle(&empty, &calls, stop));
    EXPECT_FALSE(GEO_fn_bForEachTriangle(&negative, &calls, stop));

    // The classifier returns how many points the triangle reduces to: 3 for a proper one, 2 for a
    // segment with its ends in p and q, and 1 for a single point in p.
    V p, q;
    const V a = P(0, 0), b = P(4, 0), c = P(8, 0), z = P(1, 1, 1);
    const V top = P(0, 4);
    EXPECT_EQ(GEO_fn_lClassifyTriangle(&a, &b, &top, &p, &q), 3);
    EXPECT_EQ(GEO_fn_lClassifyTriangle(&z, &z, &z, &p, &q), 1);
    EXPECT_TRUE(MATH_fn_bEqualVector(&p, &z));
    // The points lie at x = 4, 0 and 8, so the ends are 8 and 0. They come back as p = 8 and q =
    // 0, which shows that a caller must not expect them in a sorted order.
    EXPECT_EQ(GEO_fn_lClassifyTriangle(&b, &a, &c, &p, &q), 2);  // the first point in the middle
    EXPECT_TRUE(MATH_fn_bEqualVector(&p, &c));
    EXPECT_TRUE(MATH_fn_bEqualVector(&q, &a));
    EXPECT_EQ(GEO_fn_lClassifyTriangle(&a, &b, &c, &p, &q), 2);  // outer points a and c
    EXPECT_TRUE(MATH_fn_bEqualVector(&p, &a));
    EXPECT_TRUE(MATH_fn_bEqualVector(&q, &c));
    EXPECT_EQ(GEO_fn_lClassifyTriangle(&a, &c, &b, &p, &q), 2);
    EXPECT_TRUE(MATH_fn_bEqualVector(&q, &c));
    EXPECT_EQ(GEO_fn_lClassifyTriangle(&a, &b, &a, &p, &q), 2);  // two equal points
    EXPECT_TRUE(MATH_fn_bEqualVector(&q, &b));
}

TEST(GeoTriangle, EmptyListsNeverHit) {
    const std::vector<V> none;
    GEO_st_TriangleList list = {0, none.data(), nullptr};
    // The shapes are large and reach around the origin, so the misses below come from the count of
    // zero and not from the position of the shapes.
    const GEO_st_Sphere s = {{0, 0, 0}, 100};
    const GEO_st_Capsule c = {{0, 0, 0}, {1, 1, 1}, 100};
    const GEO_st_FramedBox fb = {{100, 100, 100}, MATH_g_stIdentityMatrix};
    const GEO_st_Segment seg = {{-100, 0, 0}, {100, 0, 0}};
    EXPECT_FALSE(GEO_fn_bSphereHitsTriangleList(&list, &s));
    EXPECT_FALSE(GEO_fn_bCapsuleHitsTriangleList(&list, &c));
    EXPECT_FALSE(GEO_fn_bFramedBoxHitsTriangleList(&list, &fb));
    EXPECT_FALSE(GEO_fn_bSegmentHitsTriangleList(&list, &seg));
}

TEST(GeoTriangle, SphereContacts) {
    const V a = P(-100, -100, 0), b = P(100, -100, 0), c = P(0, 100, 0), n = P(0, 0, 1);
    // The contact test is strict: a centre 0.999 from the face touches with radius 1, while one at
    // exactly 1.0 does not.
    const V touching = P(0, 0, 0.999f), exact = P(0, 0, 1.0f);
    V contact;
    int32_t kind = -1;
    ASSERT_TRUE(GEO_fn_bSphereTriangleContact(&touching, 1.0f, &a, &b, &c, &n, &contact, &kind));
    EXPECT_EQ(kind, GEO_k_ContactFace);
    EXPECT_NEAR(contact.z, 0.0f, 1e-6f);
    EXPECT_FALSE(GEO_fn_bSphereTriangleContact(&exact, 1.0f, &a, &b, &c, &n, &contact, &kind));

    const V t0 = P(0, 0, 0), t1 = P(10, 0, 0), t2 = P(0, 10, 0);
    // Distances to the triangle, against radius 1: nearVertex is 0.77 from t0, nearEdge 0.54 from
    // the edge on y = 0, and away 2.83 from t0. The contact kind tells which feature of the
    // triangle is nearest.
    const V nearVertex = P(-0.5f, -0.5f, 0.3f), nearEdge = P(5, -0.5f, 0.2f), away = P(-2, -2, 0);
    ASSERT_TRUE(GEO_fn_bSphereTriangleContact(&nearVertex, 1.0f, &t0, &t1, &t2, &n, &contact, &kind));
    EXPECT_EQ(kind, GEO_k_ContactVertex);
    EXPECT_TRUE(MATH_fn_bEqualVector(&contact, &t0));
    ASSERT_TRUE(GEO_fn_bSphereTriangleContact(&nearEdge, 1.0f, &t0, &t1, &t2, &n, &contact, &kind));
    EXPECT_EQ(kind, GEO_k_ContactEdge);
    EXPECT_NEAR(contact.x, 5.0f, 1e-5f);
    EXPECT_NEAR(contact.y, 0.0f, 1e-5f);
    // Both outputs may be null when only the yes or no answer is needed.
    EXPECT_FALSE(GEO_fn_bSphereTriangleContact(&away, 1.0f, &t0, &t1, &t2, &n, nullptr, nullptr));
    const GEO_st_Sphere s = {nearEdge, 1.0f};
    EXPECT_TRUE(GEO_fn_bSphereTriangleTouch(&s, &t0, &t1, &t2, &n));

    // Through a list: a collapsed triangle is a point, a collinear one a segment.
    std::vector<V> pointTri = {P(3, 3, 3), P(3, 3, 3), P(3, 3, 3)};
    GEO_st_TriangleList pl = plain(pointTri);
    // The first centre is exactly one radius from the point and still counts as a hit, unlike the
    // strict test against a proper triangle above. The second is 1.01 away and misses.
    const GEO_st_Sphere around = {{3, 3, 4}, 1.0f}, short1 = {{3, 3, 4.01f}, 1.0f};
    EXPECT_TRUE(GEO_fn_bSphereHitsTriangleList(&pl, &around));
    EXPECT_FALSE(GEO_fn_bSphereHitsTriangleList(&pl, &short1));
    std::vector<V> lineTri = {P(0, 0, 0), P(10, 0, 0), P(5, 0, 0)};
    GEO_st_TriangleList ll = plain(lineTri);
    const GEO_st_Sphere onLine = {{5, 0.5f, 0}, 1.0f}, offLine = {{5, 1.5f, 0}, 1.0f};
    EXPECT_TRUE(GEO_fn_bSphereHitsTriangleList(&ll, &onLine));
    EXPECT_FALSE(GEO_fn_bSphereHitsTriangleList(&ll, &offLine));
}

TEST(GeoTriangle, SegmentAgainstTriangle) {
    const V a = P(-1, -1, 0), b = P(1, -1, 0), c = P(0, 1, 0), n = P(0, 0, 1);
    const V s = P(0, 0, 1), e = P(0, 0, -1);
    V out;
    float d2 = -1;
    ASSERT_TRUE(GEO_fn_bSegmentHitsTriangle(&s, &e, &a, &b, &c, &n, &out, &d2));
    EXPECT_NEAR(out.z, 0.0f, 1e-7f);
    EXPECT_FLOAT_EQ(d2, 1.0f);
    // This segment lies in the triangle's plane and runs right across it, yet the test reports a
    // miss, because a segment parallel to the plane has no single crossing point.
    const V inPlane0 = P(-5, 0, 0), inPlane1 = P(5, 0, 0);
    EXPECT_FALSE(GEO_fn_bSegmentHitsTriangle(&inPlane0, &inPlane1, &a, &b, &c, &n, &out, nullptr));
    const V endsOn = P(0, 0, 0);
    EXPECT_TRUE(GEO_fn_bSegmentHitsTriangle(&s, &endsOn, &a, &b, &c, &n, &out, nullptr));
    // Ending exactly on the plane counts as a hit, but ending 2e-6 above it is already a miss, so
    // the test has no tolerance as wide as that.
    const V shortBy = P(0, 0, 2e-6f), from = P(0, 0, 2);
    EXPECT_FALSE(GEO_fn_bSegmentHitsTriangle(&from, &shortBy, &a, &b, &c, &n, &out, nullptr));
    const V edge0 = P(0, -1, 1), edge1 = P(0, -1, -1);  // through an edge: inside
    EXPECT_TRUE(GEO_fn_bSegmentHitsTriangle(&edge0, &edge1, &a, &b, &c, &n, &out, nullptr));
    // At y = 0.9 the triangle reaches only to x = 0.05, so x = 0.9 is outside it although still
    // within its bounding box.
    const V miss0 = P(0.9f, 0.9f, 1), miss1 = P(0.9f, 0.9f, -1);
    EXPECT_FALSE(GEO_fn_bSegmentHitsTriangle(&miss0, &miss1, &a, &b, &c, &n, &out, nullptr));
    std::vector<V> tris = {a, b, c};
    GEO_st_TriangleList list = plain(tris);
    const GEO_st_Segment seg = {s, e}, flat = {inPlane0, inPlane1};
    EXPECT_TRUE(GEO_fn_bSegmentHitsTriangleList(&list, &seg));
    EXPECT_FALSE(GEO_fn_bSegmentHitsTriangleList(&list, &flat));
}

// The list queries skip a triangle by its box before the exact test. On a
// coarse grid, where shapes touching, straddling and missing a triangle's box
// are all common, each must agree with the exact test run on the triangle.
TEST(GeoTriangle, ListQueriesAgreeWithTheExactTestOnEachTriangle) {
    // The fixed seed repeats the same rounds on each run with a given library, so the round number
    // in a failure message is enough to find the case again.
    std::mt19937 rng(7);
    // Five values per axis make coincident and collinear points frequent enough that reduced
    // triangles turn up among the proper ones.
    std::uniform_int_distribution<int> grid(-2, 2);
    auto point = [&] { return P(float(grid(rng)), float(grid(rng)), float(grid(rng))); };
    int agreed[3][2] = {};  // [segment, sphere, capsule][miss, hit]
    for (int round = 0; round < 3000; ++round) {
        std::vector<V> tri = {point(), point(), point()};
        const GEO_st_TriangleList list = plain(tri);
        V n = {0, 0, 0};
        // Fetches the normal from the list walk itself, through the context pointer, so the exact
        // tests below get the normal that the walk hands to its callbacks.
        GEO_fn_bForEachTriangle(&list, &n, [](void* out, const V*, const V*, const V*, const V* normal) {
            *static_cast<V*>(out) = *normal;
            return false;
        });
        V p, q;
        const int32_t kind = GEO_fn_lClassifyTriangle(&tri[0], &tri[1], &tri[2], &p, &q);

        const GEO_st_Segment seg = {point(), point()};
        V at;
        // A triangle reduced to a point or a segment is expected to be missed by a segment query,
        // even if the two meet.
        const bool segExact = kind == GEO_k_TriangleProper &&
                              GEO_fn_bSegmentHitsTriangle(&seg.stStart, &seg.stEnd, &tri[0], &tri[1], &tri[2], &n, &at,
                                                          nullptr);
        ASSERT_EQ(GEO_fn_bSegmentHitsTriangleList(&list, &seg), segExact) << "segment, round " << round;
        // The bool serves as the column index: a miss counts in column 0 and a hit in column 1.
        ++agreed[0][segExact];

        // The radius cycles through 0.5, 1 and 1.5. Whole and half steps of the grid make exact
        // touching common, where a box check with the wrong comparison would disagree with the
        // exact test.
        const GEO_st_Sphere sphere = {point(), 0.5f * float(1 + round % 3)};
        const V d = {q.x - p.x, q.y - p.y, q.z - p.z};
        // The expected answer depends on the reduction: a point is tested alone, a segment as
        // start p with the vector d to its other end, and a proper triangle with its normal.
        const bool sphereExact = kind == GEO_k_TrianglePoint     ? GEO_fn_bPointInSphere(&sphere, &p)
                                 : kind == GEO_k_TriangleSegment ? GEO_fn_bSegmentCrossesSphere(&sphere, &p, &d)
                                                                 : GEO_fn_bSphereTriangleTouch(&sphere, &tri[0], &tri[1],
                                                                                               &tri[2], &n);
        ASSERT_EQ(GEO_fn_bSphereHitsTriangleList(&list, &sphere), sphereExact) << "sphere, round " << round;
        ++agreed[1][sphereExact];

        // The capsule is compared on proper triangles only; the reduced ones are covered by fixed
        // cases in the capsule test below.
        if (kind == GEO_k_TriangleProper) {
            const GEO_st_Capsule capsule = {point(), point(), 0.25f * float(1 + round % 4)};
            const bool capsuleExact = GEO_fn_bCapsuleTriangleOverlap(&capsule, &tri[0], &tri[1], &tri[2]);
            ASSERT_EQ(GEO_fn_bCapsuleHitsTriangleList(&list, &capsule), capsuleExact) << "capsule, round " << round;
            ++agreed[2][capsuleExact];
        }
    }
    for (const auto& shape : agreed) {
        EXPECT_GT(shape[0], 50);  // both answers were exercised
        EXPECT_GT(shape[1], 50);
    }
}

TEST(GeoTriangle, CapsuleAgainstTriangles) {
    const V a = P(-10, -10, 0), b = P(10, -10, 0), c = P(0, 10, 0);
    // Against radius 1, an axis at height 1 only touches the plane and does not count, while one
    // at 0.99 does. The thin capsule has its axis going through the face, so its small radius does
    // not matter.
    const GEO_st_Capsule atRadius = {{-5, 0, 1}, {5, 0, 1}, 1.0f}, within = {{-5, 0, 0.99f}, {5, 0, 0.99f}, 1.0f},
                         through = {{0, 0, 5}, {0, 0, -5}, 0.01f};
    EXPECT_FALSE(GEO_fn_bCapsuleTriangleOverlap(&atRadius, &a, &b, &c));
    EXPECT_TRUE(GEO_fn_bCapsuleTriangleOverlap(&within, &a, &b, &c));
    EXPECT_TRUE(GEO_fn_bCapsuleTriangleOverlap(&through, &a, &b, &c));
    // Reduced triangles: a point within the capsule; a segment crossing its surface.
    std::vector<V> point = {P(0, 0, 0.5f), P(0, 0, 0.5f), P(0, 0, 0.5f)};
    std::vector<V> seg = {P(0, -3, 0.5f), P(0, 3, 0.5f), P(0, 0, 0.5f)};
    std::vector<V> segFar = {P(0, -3, 5), P(0, 3, 5), P(0, 0, 5)};
    // The line through these points would cross the capsule, but the segment begins at y = 2,
    // about 2.06 from the axis, so it must miss. This shows that the segment's ends are respected.
    std::vector<V> segShort = {P(0, 2, 0.5f), P(0, 3, 0.5f), P(0, 2.5f, 0.5f)};
    const GEO_st_Capsule cap = {{-5, 0, 0}, {5, 0, 0}, 1.0f};
    GEO_st_TriangleList lp = plain(point), ls = plain(seg), lf = plain(segFar), lsh = plain(segShort);
    EXPECT_TRUE(GEO_fn_bCapsuleHitsTriangleList(&lp, &cap));
    EXPECT_TRUE(GEO_fn_bCapsuleHitsTriangleList(&ls, &cap));
    EXPECT_FALSE(GEO_fn_bCapsuleHitsTriangleList(&lf, &cap));
    EXPECT_FALSE(GEO_fn_bCapsuleHitsTriangleList(&lsh, &cap));
}

TEST(GeoTriangle, BoxAgainstTrianglesMatchesBruteForce) {
    int decided = 0, hits = 0;
    for (int i = 0; i < 400; ++i) {
        V a = geometrykit::rnd(4), b = geometrykit::rnd(4), c = geometrykit::rnd(4);
        V m0 = geometrykit::rnd(2), m1 = geometrykit::rnd(2);
        // Sorts the two random corners on each axis, since a box needs its minimum to be no larger
        // than its maximum.
        GEO_st_Box box = {{std::fmin(m0.x, m1.x), std::fmin(m0.y, m1.y), std::fmin(m0.z, m1.z)},
                          {std::fmax(m0.x, m1.x), std::fmax(m0.y, m1.y), std::fmax(m0.z, m1.z)}};
        // Brings the brute-force answer into doubt on purpose: the box is tried 1e-3 larger and
        // 1e-3 smaller. The search finds the shrunken box only approximately, so a squared
        // distance below 1e-12 counts as reaching it.
        const bool grown = triBoxSq(a, b, c, box, 1e-3) == 0.0, shrunk = triBoxSq(a, b, c, box, -1e-3) < 1e-12;
        // If the two answers differ, the triangle is within the margin of just touching, where
        // rounding could turn the result either way. Such cases are left out; in the others, grown
        // is the expected answer.
        if (grown != shrunk) continue;
        ++decided;
        hits += grown;
        EXPECT_EQ(GEO_fn_bBoxTriangleOverlap(&box, &a, &b, &c), grown) << i;
        // The same through a rigid frame.
        MATH_st_Matrix m = geometrykit::randomRigid();
        GEO_st_FramedBox fb;
        fb.stExtents = {box.stMax.x - box.stMin.x, box.stMax.y - box.stMin.y, box.stMax.z - box.stMin.z};
        V centre = {(box.stMin.x + box.stMax.x) / 2, (box.stMin.y + box.stMax.y) / 2, (box.stMin.z + box.stMax.z) / 2};
        fb.stMatrix = m;
        // A framed box is centred on its frame's origin, so the translation must be the moved
        // centre of the box and not that of m. This has to follow the assignment of m, which would
        // overwrite it.
        MATH_fn_vTransformPoint(&fb.stMatrix.T, &m, &centre);
        V wa, wb, wc;
        // The triangle moves by the same matrix as the box. A rigid motion keeps all distances, so
        // the expected answer stays the same.
        MATH_fn_vTransformPoint(&wa, &m, &a);
        MATH_fn_vTransformPoint(&wb, &m, &b);
        MATH_fn_vTransformPoint(&wc, &m, &c);
        EXPECT_EQ(GEO_fn_bFramedBoxTriangleOverlap(&fb, &wa, &wb, &wc), grown) << i;
        std::vector<V> tri = {wa, wb, wc};
        GEO_st_TriangleList list = plain(tri);
        EXPECT_EQ(GEO_fn_bFramedBoxHitsTriangleList(&list, &fb), grown) << i;
    }
    // These bounds guard the test itself: enough cases must survive the margin, and both hits and
    // misses must be well represented, or agreement would prove little.
    EXPECT_GT(decided, 350);
    EXPECT_GT(hits, 50);
    EXPECT_LT(hits, decided - 50);
    // Touching counts.
    const GEO_st_Box unit = {{0, 0, 0}, {1, 1, 1}};
    // The triangle meets the unit box only at the corner (1, 0, 0); its other two vertices lie at
    // x = 2.
    const V t0 = P(1, 0, 0), t1 = P(2, 0, 0), t2 = P(2, 1, 0);
    EXPECT_TRUE(GEO_fn_bBoxTriangleOverlap(&unit, &t0, &t1, &t2));
}

TEST(GeoTriangle, FramedBoxReducedTriangles) {
    // The extents are full sizes, so the box reaches 1 from its centre and its upper face lies at
    // z = 6. The turn about z leaves that face where it is.
    const GEO_st_FramedBox fb = {{2, 2, 2}, geometrykit::rotZ(0.3f, {5, 5, 5})};
    std::vector<V> inside = {P(5, 5, 5), P(5, 5, 5), P(5, 5, 5)};
    std::vector<V> onFace = {P(5, 5, 6), P(5, 5, 6), P(5, 5, 6)};
    std::vector<V> seg = {P(5, 5, 0), P(5, 5, 10), P(5, 5, 3)};
    GEO_st_TriangleList li = plain(inside), lf = plain(onFace), ls = plain(seg);
    EXPECT_TRUE(GEO_fn_bFramedBoxHitsTriangleList(&li, &fb));
    EXPECT_FALSE(GEO_fn_bFramedBoxHitsTriangleList(&lf, &fb));  // a point on a face does not count
    EXPECT_TRUE(GEO_fn_bFramedBoxHitsTriangleList(&ls, &fb));
}

TEST(GeoTriangle, SegmentAgainstPolygons) {
    const V s = P(0, 0, 1), e = P(0, 0, -1);
    V out = P(-9, -9, -9);
    // A polygon of one point is hit when the point lies on the segment, and that point is the
    // output. At 0.01 beside the segment it is missed.
    const V pt[1] = {P(0, 0, 0.5f)};
    ASSERT_TRUE(GEO_fn_bSegmentHitsPolygon(1, &s, &e, pt, &out));
    EXPECT_TRUE(MATH_fn_bEqualVector(&out, &pt[0]));
    const V off[1] = {P(0.01f, 0, 0)};
    EXPECT_FALSE(GEO_fn_bSegmentHitsPolygon(1, &s, &e, off, &out));
    const V line[2] = {P(-1, 0, 0), P(1, 0, 0)};
    ASSERT_TRUE(GEO_fn_bSegmentHitsPolygon(2, &s, &e, line, &out));
    // For a polygon of two points the output is its first point (-1, 0, 0), not the place where
    // the segments cross, which is the origin.
    EXPECT_TRUE(MATH_fn_bEqualVector(&out, &line[0]));
    const V quad[4] = {P(-1, -1, 0), P(1, -1, 0), P(1, 1, 0), P(-1, 1, 0)};
    ASSERT_TRUE(GEO_fn_bSegmentHitsPolygon(4, &s, &e, quad, &out));
    EXPECT_NEAR(out.z, 0.0f, 1e-7f);
    // The reverse winding is hit as well, so the polygon's orientation does not matter, and the
    // output may be null.
    const V quadCW[4] = {P(-1, -1, 0), P(-1, 1, 0), P(1, 1, 0), P(1, -1, 0)};
    EXPECT_TRUE(GEO_fn_bSegmentHitsPolygon(4, &s, &e, quadCW, nullptr));
    const V edgeS = P(1, 0, 1), edgeE = P(1, 0, -1), outS = P(1.1f, 0, 1), outE = P(1.1f, 0, -1);
    EXPECT_TRUE(GEO_fn_bSegmentHitsPolygon(4, &edgeS, &edgeE, quad, nullptr));  // on an edge: inside
    EXPECT_FALSE(GEO_fn_bSegmentHitsPolygon(4, &outS, &outE, quad, nullptr));
    // Both ends lie above the plane. Only the extended line would reach the quad, so this is a
    // miss.
    const V above = P(0, 0, 2);
    EXPECT_FALSE(GEO_fn_bSegmentHitsPolygon(4, &s, &above, quad, nullptr));
    // Unlike the triangle test, which rejects a segment lying in the plane, the polygon test
    // accepts this one because its start is within the quad.
    const V flat0 = P(-0.5f, 0, 0), flat1 = P(0.5f, 0, 0);  // in the plane: by its start
    EXPECT_TRUE(GEO_fn_bSegmentHitsPolygon(4, &flat0, &flat1, quad, &out));
    EXPECT_FALSE(GEO_fn_bSegmentHitsPolygon(0, &s, &e, quad, &out));
}

TEST(GeoTriangle, LineLineParameters) {
    const V d0 = P(1, 0, 0), d1 = P(0, 1, 0), p0 = P(0, 0, 0), p1 = P(3, -2, 5);
    float s = 0, t = 0;
    ASSERT_TRUE(GEO_fn_bLineLineParameters(&d0, &d1, &p0, &p1, &s, &t));
    // The parameters are measured from p0 along d0 and from p1 along d1: s = 3 gives (3, 0, 0) and
    // t = 2 gives (3, 0, 5), the nearest points of the two lines.
    EXPECT_FLOAT_EQ(s, 3.0f);
    EXPECT_FLOAT_EQ(t, 2.0f);
    EXPECT_FALSE(GEO_fn_bLineLineParameters(&d0, &d0, &p0, &p1, &s, &t));
    for (int i = 0; i < 100; ++i) {
        V a = geometrykit::rnd(), b = geometrykit::rnd(), pa = geometrykit::rnd(), pb = geometrykit::rnd();
        // A pair of directions rejected as parallel has no unique nearest points, so s and t are
        // not used.
        if (!GEO_fn_bLineLineParameters(&a, &b, &pa, &pb, &s, &t)) continue;
        // The joining vector is perpendicular to both directions.
        V q0 = {pa.x + a.x * s, pa.y + a.y * s, pa.z + a.z * s}, q1 = {pb.x + b.x * t, pb.y + b.y * t, pb.z + b.z * t};
        V w = {q1.x - q0.x, q1.y - q0.y, q1.z - q0.z};
        EXPECT_NEAR(MATH_fn_fDotProduct(&w, &a), 0.0f, 2e-2f);
        EXPECT_NEAR(MATH_fn_fDotProduct(&w, &b), 0.0f, 2e-2f);
    }
}

TEST(GeoTriangle, SingleTriangleTestsAgreeWithDistances) {
    // Away from contact, the yes/no tests follow the brute-force-checked
    // distance routines.
    int sphereHits = 0, segmentHits = 0;
    for (int i = 0; i < 2000; ++i) {
        V a = geometrykit::rnd(4), b = geometrykit::rnd(4), c = geometrykit::rnd(4);
        V p = geometrykit::rnd(6), q = geometrykit::rnd(6);
        V e0 = {b.x - a.x, b.y - a.y, b.z - a.z}, e1 = {c.x - a.x, c.y - a.y, c.z - a.z}, n;
        MATH_fn_vCrossProduct(&n, &e0, &e1);
        // Skips slivers before the normal is normalised, because a very short cross product gives
        // an unreliable direction.
        if (MATH_fn_fSquaredLength(&n) < 1e-2f) continue;
        MATH_fn_vNormalize(&n, &n);
        const float r = 1.5f, d2 = GEO_fn_fSqDistPointTriangle(&p, &a, &b, &c);
        // With r = 1.5 the limit is a squared distance of 2.25. Cases within 0.01 of it are
        // skipped, since rounding may decide them differently in the two routines.
        if (std::fabs(d2 - r * r) > 1e-2f) {
            const bool hit = GEO_fn_bSphereTriangleContact(&p, r, &a, &b, &c, &n, nullptr, nullptr);
            EXPECT_EQ(hit, d2 < r * r) << i;
            sphereHits += hit;
        }
        const GEO_st_Segment s = {p, q};
        const float sd2 = GEO_fn_fSqDistSegmentTriangle(&s, &a, &b, &c);
        V out;
        const bool crosses = GEO_fn_bSegmentHitsTriangle(&p, &q, &a, &b, &c, &n, &out, nullptr);
        // This direction needs only a clear gap: a segment away from the triangle cannot cross it.
        // A distance of zero does not prove the reverse safely near the edges, hence the stricter
        // conditions below.
        if (sd2 > 1e-3f) {
            EXPECT_FALSE(crosses) << i;
        }
        // A clear crossing: the ends well apart on both sides of the plane and
        // the crossing point well inside.
        const float dp = (p.x - a.x) * n.x + (p.y - a.y) * n.y + (p.z - a.z) * n.z;
        const float dq = (q.x - a.x) * n.x + (q.y - a.y) * n.y + (q.z - a.z) * n.z;
        if (dp * dq < 0 && std::fabs(dp) > 0.1f && std::fabs(dq) > 0.1f && sd2 == 0.0f) {
            // Interpolates to the plane: with dp = 2 and dq = -1 the crossing is 2/3 of the way
            // from p to q. The divisor cannot be zero here, as dp and dq have opposite signs.
            V x = {p.x + (q.x - p.x) * dp / (dp - dq), p.y + (q.y - p.y) * dp / (dp - dq),
                   p.z + (q.z - p.z) * dp / (dp - dq)};
            // Distance of the crossing point to the triangle's edges.
            const V* v[3] = {&a, &b, &c};
            float edge = 1e9f;
            // Keeps the smallest squared distance to the three edges, the modulo closing the loop
            // from c back to a. The limit of 1e-3 below thus means about 0.03 in length.
            for (int k = 0; k < 3; ++k) edge = std::fmin(edge, GEO_fn_fSqDistPointSegment(v[k], v[(k + 1) % 3], &x));
            if (edge > 1e-3f) {
                EXPECT_TRUE(crosses) << i;
                segmentHits += crosses;
            }
        }
    }
    // Counts confirmed hits, so the test fails if the filters leave too few of them to compare.
    EXPECT_GT(sphereHits, 100);
    EXPECT_GT(segmentHits, 50);
}
