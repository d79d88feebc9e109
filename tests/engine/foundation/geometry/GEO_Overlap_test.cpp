// Overlap and hit tests: boundary contact, brute-force agreement.
#include "engine/foundation/geometry/detail/GEO_Box.h"
#include "engine/foundation/geometry/detail/GEO_Overlap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/engine/foundation/geometry/GeometryKit.h"

using V = MATH_st_Vector;

// Contact counts as overlap for these tests: a and b have centres 3 apart with radii 1 + 2, so
// they touch and must pass, while c at distance 4 must not. A comparison changed from <= to <
// would fail here.
TEST(GeoOverlap, SpheresAndCapsulesTouchingCounts) {
    const GEO_st_Sphere a = {{0, 0, 0}, 1.0f}, b = {{3, 0, 0}, 2.0f}, c = {{4, 0, 0}, 2.0f};
    EXPECT_TRUE(GEO_fn_bSpheresOverlap(&a, &b));
    EXPECT_FALSE(GEO_fn_bSpheresOverlap(&a, &c));
    const V onSurface = {0, 1, 0}, off = {0, 1.0001f, 0};
    EXPECT_TRUE(GEO_fn_bPointInSphere(&a, &onSurface));
    EXPECT_FALSE(GEO_fn_bPointInSphere(&a, &off));

    const GEO_st_Capsule cap = {{0, 0, 0}, {10, 0, 0}, 1.5f};
    const GEO_st_Sphere s2 = {{5, 2, 0}, 0.5f}, s3 = {{5, 2.01f, 0}, 0.5f};
    EXPECT_TRUE(GEO_fn_bCapsuleSphereOverlap(&cap, &s2));  // 2 apart, radii 1.5 + 0.5
    EXPECT_FALSE(GEO_fn_bCapsuleSphereOverlap(&cap, &s3));
    // The capsule's axis ends at x = 10 and its radius is 1.5, so the rounded end reaches x =
    // 11.5. The point at x = 12 is therefore outside, 11.5 is exactly on the end and counts, and
    // 11.6 misses.
    const V capSurface = {12, 0, 0}, capEnd = {11.5f, 0, 0}, capBeyond = {11.6f, 0, 0};
    EXPECT_FALSE(GEO_fn_bPointWithinCapsule(&cap, &capSurface));
    EXPECT_TRUE(GEO_fn_bPointWithinCapsule(&cap, &capEnd));
    EXPECT_FALSE(GEO_fn_bPointWithinCapsule(&cap, &capBeyond));

    // The two axes cross at right angles when seen along z, at (5, 0), so the gap between them is
    // just the z offset. An offset of 3 equals the radii 1 + 2 and touches; 3.01 does not.
    const GEO_st_Capsule c1 = {{0, 0, 0}, {10, 0, 0}, 1.0f}, c2 = {{5, -5, 3}, {5, 5, 3}, 2.0f},
                         c3 = {{5, -5, 3.01f}, {5, 5, 3.01f}, 2.0f};
    EXPECT_TRUE(GEO_fn_bCapsulesOverlap(&c1, &c2));
    EXPECT_FALSE(GEO_fn_bCapsulesOverlap(&c1, &c3));
}

TEST(GeoOverlap, SphereAndCapsuleAgainstBoxes) {
    const GEO_st_Box box = {{0, 0, 0}, {2, 2, 2}};
    // The corner sphere is nearest to the box at (2, 2, 2), which is sqrt(2) = 1.41421 away, so
    // radius 1.4143 just reaches. Testing each axis alone would not measure that diagonal
    // distance.
    const GEO_st_Sphere touch = {{3, 1, 1}, 1.0f}, apart = {{3.01f, 1, 1}, 1.0f}, corner = {{3, 3, 2}, 1.4143f};
    EXPECT_TRUE(GEO_fn_bSphereBoxOverlap(&touch, &box));
    EXPECT_FALSE(GEO_fn_bSphereBoxOverlap(&apart, &box));
    EXPECT_TRUE(GEO_fn_bSphereBoxOverlap(&corner, &box));
    // Through the box: true whatever the radius.
    const GEO_st_Capsule through = {{-5, 1, 1}, {5, 1, 1}, 0.0f}, beside = {{-5, 3, 1}, {5, 3, 1}, 0.99f},
                         grazing = {{-5, 3, 1}, {5, 3, 1}, 1.0f};
    EXPECT_TRUE(GEO_fn_bCapsuleBoxOverlap(&through, &box));
    EXPECT_FALSE(GEO_fn_bCapsuleBoxOverlap(&beside, &box));
    EXPECT_TRUE(GEO_fn_bCapsuleBoxOverlap(&grazing, &box));
    // Framed box: the centre is brought into the box frame.
    GEO_st_FramedBox fb = {{2, 4, 6}, geometrykit::rotZ(MATH_k_HalfPi, {10, 0, 0})};
    const V alongX = {12.9f, 0, 0}, alongY = {10, 1.9f, 0};  // x spans +-2 there, y +-1
    // Both points lie 0.9 outside the turned box, so radii 1.0 and 0.95 reach it and 0.85 does
    // not. Without the quarter turn the answers would flip: x would span only 9 to 11, leaving
    // alongX 1.9 away, and alongY would be inside.
    EXPECT_TRUE(GEO_fn_bSphereFramedBoxOverlap(&alongX, 1.0f, &fb));
    EXPECT_FALSE(GEO_fn_bSphereFramedBoxOverlap(&alongY, 0.85f, &fb));
    EXPECT_TRUE(GEO_fn_bSphereFramedBoxOverlap(&alongY, 0.95f, &fb));
}

TEST(GeoOverlap, AxisAlignedBoxes) {
    // The face box shares only the plane x = 1 with a, which still counts. The zgap box covers the
    // same x and y but starts at z = 5, so it separates the full test from the XY test, which
    // ignores z.
    const GEO_st_Box a = {{0, 0, 0}, {1, 1, 1}}, face = {{1, 0, 0}, {2, 1, 1}}, gap = {{1.001f, 0, 0}, {2, 1, 1}},
                     zgap = {{0, 0, 5}, {1, 1, 6}};
    EXPECT_TRUE(GEO_fn_bBoxesOverlap(&a, &face));
    EXPECT_FALSE(GEO_fn_bBoxesOverlap(&a, &gap));
    EXPECT_FALSE(GEO_fn_bBoxesOverlap(&a, &zgap));
    EXPECT_TRUE(GEO_fn_bBoxesOverlapXY(&a, &zgap));
    EXPECT_FALSE(GEO_fn_bBoxesOverlapXY(&a, &gap));
}

namespace {

// Double precision keeps the reference calculation's own rounding far below the 0.1% margin used
// when its answers are compared with the float code.
struct D3 {
    double v[3];
};

// Corner k of a framed box in world space, in double precision.
D3 corner(const MATH_st_Matrix& m, const GEO_st_Box& b, int k, double grow) {
    double c[3], h[3];
    // Indexing from the address of x relies on x, y and z being consecutive floats in the vector;
    // the helpers below do the same.
    const float* lo = &b.stMin.x;
    const float* hi = &b.stMax.x;
    for (int i = 0; i < 3; ++i) {
        c[i] = (lo[i] + hi[i]) * 0.5;
        // Scaling the half extents about the centre changes the size without moving the box, so a
        // larger grow value gives a box that contains the smaller one.
        h[i] = (hi[i] - lo[i]) * 0.5 * grow;
    }
    // Bits 0, 1 and 2 of k choose the high side in x, y and z. For example k = 5 gives high x, low
    // y, high z.
    double l[3] = {c[0] + ((k & 1) ? h[0] : -h[0]), c[1] + ((k & 2) ? h[1] : -h[1]), c[2] + ((k & 4) ? h[2] : -h[2])};
    const MATH_st_Vector* rows[3] = {&m.X, &m.Y, &m.Z};
    D3 w;
    for (int j = 0; j < 3; ++j) {
        const float* t = &m.T.x;
        w.v[j] = t[j];
        // The matrix rows are the frame's axes in world space, so the world point is T + l.x * X +
        // l.y * Y + l.z * Z.
        for (int i = 0; i < 3; ++i) w.v[j] += l[i] * (&rows[i]->x)[j];
    }
    return w;
}

// Local coordinates of a world point in a rigid frame (relative to the box centre).
void toLocal(const MATH_st_Matrix& m, const GEO_st_Box& b, const D3& p, double out[3]) {
    const MATH_st_Vector* rows[3] = {&m.X, &m.Y, &m.Z};
    const float* lo = &b.stMin.x;
    const float* hi = &b.stMax.x;
    for (int i = 0; i < 3; ++i) {
        double d = 0;
        // Dot products with the axes undo the sum made in corner(). This works only while the axes
        // are perpendicular and of unit length; a scaled frame would give wrong coordinates.
        for (int j = 0; j < 3; ++j) d += (p.v[j] - (&m.T.x)[j]) * (&rows[i]->x)[j];
        out[i] = d - (lo[i] + hi[i]) * 0.5;
    }
}

// Compares centred local coordinates with the grown half extents. A point exactly on a face counts
// as inside, matching the rule that contact is overlap.
bool inside(const MATH_st_Matrix& m, const GEO_st_Box& b, const D3& p, double grow) {
    double l[3];
    toLocal(m, b, p, l);
    for (int i = 0; i < 3; ++i)
        if (std::fabs(l[i]) > ((&b.stMax.x)[i] - (&b.stMin.x)[i]) * 0.5 * grow) return false;
    return true;
}

// Does an edge of box A (grown) pierce box B (grown)? A segment meets a box
// when its clipped parameter interval against the three slabs is not empty.
bool edgeHits(const MATH_st_Matrix& ma, const GEO_st_Box& a, const MATH_st_Matrix& mb, const GEO_st_Box& b,
              double grow) {
    // The pairs are corner numbers as used by corner(), and the two numbers of a pair differ in
    // one bit: the first four edges run along x, the next four along y, the last four along z.
    static const int edges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                     {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto& e : edges) {
        double p[3], q[3];
        toLocal(mb, b, corner(ma, a, e[0], grow), p);
        toLocal(mb, b, corner(ma, a, e[1], grow), q);
        // The interval starts as the whole edge, from 0 to 1, and each slab can only narrow it.
        double t0 = 0, t1 = 1;
        bool ok = true;
        for (int i = 0; i < 3 && ok; ++i) {
            double h = ((&b.stMax.x)[i] - (&b.stMin.x)[i]) * 0.5 * grow, d = q[i] - p[i];
            // An edge parallel to this slab has no crossing parameter, and dividing by d would
            // give infinity or NaN. It either lies between the two planes throughout or misses the
            // box.
            if (d == 0) {
                ok = std::fabs(p[i]) <= h;
                continue;
            }
            double ta = (-h - p[i]) / d, tb = (h - p[i]) / d;
            // When d is negative the edge meets the high plane first, so the two parameters must
            // be put in order before narrowing.
            if (ta > tb) std::swap(ta, tb);
            t0 = std::max(t0, ta);
            t1 = std::min(t1, tb);
            // Equality is kept so that an edge touching the box at one point still counts.
            ok = t0 <= t1;
        }
        if (ok) return true;
    }
    return false;
}

// Corners are tried first, then edges in both directions. Edges are needed because a thin box can
// run right through a wide one with no corner of either inside the other, and both directions are
// needed because then only the thin box's edges hit.
bool bruteOverlap(const MATH_st_Matrix& ma, const GEO_st_Box& a, const MATH_st_Matrix& mb, const GEO_st_Box& b,
                  double grow) {
    for (int k = 0; k < 8; ++k) {
        if (inside(mb, b, corner(ma, a, k, grow), grow)) return true;
        if (inside(ma, a, corner(mb, b, k, grow), grow)) return true;
    }
    return edgeHits(ma, a, mb, b, grow) || edgeHits(mb, b, ma, a, grow);
}

GEO_st_Box rndBox() {
    // Taking the smaller and larger of each coordinate guarantees stMin <= stMax. The box is
    // usually off centre in its frame, which exercises the centre offset as well.
    V a = geometrykit::rnd(2), c = geometrykit::rnd(2);
    return {{std::fmin(a.x, c.x), std::fmin(a.y, c.y), std::fmin(a.z, c.z)},
            {std::fmax(a.x, c.x), std::fmax(a.y, c.y), std::fmax(a.z, c.z)}};
}

}  // namespace

TEST(GeoOverlap, FramedBoxesAgreeWithBruteForce) {
    int decided = 0, overlaps = 0;
    for (int i = 0; i < 3000; ++i) {
        MATH_st_Matrix ma = geometrykit::randomRigid(1.5f), mb = geometrykit::randomRigid(1.5f);
        GEO_st_Box a = rndBox(), b = rndBox();
        // Overlap can only be gained as both boxes grow about their centres. If the 1.001 and
        // 0.999 sizes agree, the true size between them must give the same answer; if they differ,
        // the pair is within about 0.1% of contact and is skipped.
        bool grown = bruteOverlap(ma, a, mb, b, 1.001), shrunk = bruteOverlap(ma, a, mb, b, 0.999);
        if (grown != shrunk) continue;  // too close to contact to call
        ++decided;
        overlaps += grown;
        // The argument order is frame, box, box, frame: the second box comes before its own
        // matrix.
        EXPECT_EQ(GEO_fn_bFramedBoxesOverlap(&ma, &a, &b, &mb), grown) << i;
    }
    // These bounds keep the comparison meaningful: most pairs must be decided, and both
    // overlapping and separate pairs must occur more than 300 times, so a function returning a
    // constant cannot pass.
    EXPECT_GT(decided, 2500);
    EXPECT_GT(overlaps, 300);
    EXPECT_LT(overlaps, decided - 300);
}

TEST(GeoOverlap, FramedBoxesExamples) {
    const GEO_st_Box unit = {{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
    const MATH_st_Matrix id = MATH_g_stIdentityMatrix;
    MATH_st_Matrix r12 = geometrykit::rotZ(MATH_k_Pi / 4, {1.2f, 0, 0}),
                   r13 = geometrykit::rotZ(MATH_k_Pi / 4, {1.3f, 0, 0});
    EXPECT_TRUE(GEO_fn_bFramedBoxesOverlap(&id, &unit, &unit, &r12));  // 0.707 + 0.5 reaches 1.2
    EXPECT_FALSE(GEO_fn_bFramedBoxesOverlap(&id, &unit, &unit, &r13));
    // Faces touching count; a zero-extent box in contact also overlaps, one
    // a hair away does not.
    MATH_st_Matrix t1 = id, t2 = id;
    t1.T = {1, 0, 0};
    // A gap of 0.0001 must be reported as separate, so any tolerance inside the test has to stay
    // below that.
    t2.T = {1.0001f, 0, 0};
    EXPECT_TRUE(GEO_fn_bFramedBoxesOverlap(&id, &unit, &unit, &t1));
    EXPECT_FALSE(GEO_fn_bFramedBoxesOverlap(&id, &unit, &unit, &t2));
    // Both corners coincide, so this box is a single point at its frame's origin. At x = 0.6 it
    // lies 0.1 beyond the unit box's face at 0.5.
    const GEO_st_Box flat = {{0, 0, 0}, {0, 0, 0}};
    MATH_st_Matrix far = id;
    far.T = {0.6f, 0, 0};
    EXPECT_FALSE(GEO_fn_bFramedBoxesOverlap(&id, &unit, &flat, &far));
    // The min/max box need not be centred in its frame.
    const GEO_st_Box offset = {{2, 0, 0}, {3, 1, 1}};
    MATH_st_Matrix back = id;
    // The offset box has its centre at (2.5, 0.5, 0.5), so this translation puts it exactly over
    // the unit box. With the identity frame it starts at x = 2, well clear of 0.5.
    back.T = {-2.5f, -0.5f, -0.5f};
    EXPECT_TRUE(GEO_fn_bFramedBoxesOverlap(&id, &unit, &offset, &back));
    EXPECT_FALSE(GEO_fn_bFramedBoxesOverlap(&id, &unit, &offset, &id));
}

TEST(GeoOverlap, PlaneCutsBox) {
    const GEO_st_Box b = {{-1, -1, -1}, {1, 1, 1}};
    const V up = {0, 0, 1}, diag = {0.57735f, 0.57735f, 0.57735f};
    // Along z the box reaches 1 from its centre, so a plane at 1 touches and 1.001 misses on
    // either side. For the diagonal normal, the corner and the box's reach both come to 3 *
    // 0.57735 = 1.73205, which is contact.
    const V atFace = {0, 0, 1}, above = {0, 0, 1.001f}, below = {0, 0, -1.001f}, atCorner = {1, 1, 1};
    EXPECT_TRUE(GEO_fn_bPlaneCutsBox(&atFace, &up, &b));
    EXPECT_FALSE(GEO_fn_bPlaneCutsBox(&above, &up, &b));
    EXPECT_FALSE(GEO_fn_bPlaneCutsBox(&below, &up, &b));
    EXPECT_TRUE(GEO_fn_bPlaneCutsBox(&atCorner, &diag, &b));
}

TEST(GeoOverlap, SegmentAgainstBoxes) {
    const GEO_st_Box b = {{0, 0, 0}, {1, 1, 1}};
    // Here s and e are both end points, in box space.
    struct Case {
        V s, e;
        bool hit;
    } cases[] = {
        {{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, true},   // inside, zero length
        {{-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, true},        // through
        {{-1, 0.5f, 0.5f}, {0, 0.5f, 0.5f}, true},        // ends on the face
        {{-1, 0.5f, 0.5f}, {-0.01f, 0.5f, 0.5f}, false},  // stops short
        {{-1, 1.5f, 0.5f}, {2, 1.5f, 0.5f}, false},       // passes above
        {{-1, -1, 0.5f}, {2, 2, 0.5f}, true},             // diagonal through corners
        {{-1, 0, 0.5f}, {0.5f, 1.5f, 0.5f}, true},        // grazes the corner edge (0, 1)
        {{2, 2, 2}, {3, 3, 3}, false},                    // both beyond the same side
    };
    for (const Case& c : cases) EXPECT_EQ(GEO_fn_bSegmentHitsBox(&c.s, &b, &c.e), c.hit) << c.s.x << " " << c.e.x;
    // Framed: the same cases through a rigid frame.
    MATH_st_Matrix m = geometrykit::randomRigid();
    int agree = 0;
    for (const Case& c : cases) {
        V s, e;
        MATH_fn_vTransformPoint(&s, &m, &c.s);
        MATH_fn_vTransformPoint(&e, &m, &c.e);
        // The framed version takes the offset from start to end, not the end point.
        V d = {e.x - s.x, e.y - s.y, e.z - s.z};
        agree += GEO_fn_bSegmentHitsFramedBox(&m, &s, &d, &b) == c.hit;
    }
    EXPECT_GE(agree, 6);  // the two exact-contact cases may round either way
    // A zero-extent box: hit only when the segment passes through the point.
    const GEO_st_Box pt = {{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}};
    const V a = {0, 0.5f, 0.5f}, z = {1, 0.5f, 0.5f}, a2 = {0, 0.6f, 0.5f}, z2 = {1, 0.6f, 0.5f};
    EXPECT_TRUE(GEO_fn_bSegmentHitsBox(&a, &pt, &z));
    EXPECT_FALSE(GEO_fn_bSegmentHitsBox(&a2, &pt, &z2));
}

TEST(GeoOverlap, RaysAndSpheres) {
    const GEO_st_Sphere s = {{0, 0, 10}, 2.0f};
    const V o = {0, 0, 0}, dz = {0, 0, 1}, dx = {1, 0, 0};
    V out;
    ASSERT_TRUE(GEO_fn_bRaySphereHit(&s, &o, &dz, &out));
    EXPECT_FLOAT_EQ(out.z, 8.0f);
    // This ray runs along x and passes 10 from the centre, far beyond the radius of 2.
    EXPECT_FALSE(GEO_fn_bRaySphereHit(&s, &o, &dx, &out));
    const V back = {0, 0, 13};
    EXPECT_FALSE(GEO_fn_bRaySphereHit(&s, &back, &dz, &out));  // behind the origin
    const V centre = {0, 0, 10};
    ASSERT_TRUE(GEO_fn_bRaySphereHit(&s, &centre, &dx, &out));  // from the centre: one radius along
    EXPECT_FLOAT_EQ(out.x, 2.0f);
    EXPECT_FLOAT_EQ(out.z, 10.0f);
    // Starting at x = 2, the ray only grazes the sphere at z = 10, and that counts as a hit. The
    // segment crossing test further down treats a tangent as no crossing.
    const V tangent = {2, 0, 0};
    ASSERT_TRUE(GEO_fn_bRaySphereHit(&s, &tangent, &dz, &out));
    EXPECT_FLOAT_EQ(out.z, 10.0f);

    // Ray and plane.
    const V n = {0, 0, 1}, q = {5, 5, 3};
    float t = -1;
    // The plane is z = 3, given by its normal and any point on it, so x and y of q do not matter.
    // The starting value of -1 shows that t is really written.
    ASSERT_TRUE(GEO_fn_bRayPlaneHit(&dz, &n, &o, &q, &out, &t));
    EXPECT_FLOAT_EQ(t, 3.0f);
    EXPECT_FLOAT_EQ(out.z, 3.0f);
    EXPECT_FALSE(GEO_fn_bRayPlaneHit(&dx, &n, &o, &q, &out, &t));  // parallel
    const V negz = {0, 0, -1};
    EXPECT_FALSE(GEO_fn_bRayPlaneHit(&negz, &n, &o, &q, &out, &t));  // behind
    const V onPlane = {1, 2, 3};
    // An origin already on the plane is a hit at the origin itself, and the distance output may be
    // null.
    ASSERT_TRUE(GEO_fn_bRayPlaneHit(&dz, &n, &onPlane, &q, &out, nullptr));
    EXPECT_TRUE(MATH_fn_bEqualVector(&out, &onPlane));

    // Segment crossing a sphere's surface.
    const GEO_st_Sphere u = {{0, 0, 0}, 1.0f};
    // Here d is the offset from s, not an end point. What counts is meeting the surface: a segment
    // from -0.5 to 0.5 stays inside and does not cross, while one from -2 to -1 ends on the
    // surface and does. With a zero offset the question becomes whether the point lies on the
    // surface.
    struct Case {
        V s, d;
        bool crosses;
    } cases[] = {
        {{-2, 0, 0}, {4, 0, 0}, true},      // through
        {{0, 0, 0}, {2, 0, 0}, true},       // from the centre out
        {{-0.5f, 0, 0}, {1, 0, 0}, false},  // wholly inside
        {{-2, 1, 0}, {4, 0, 0}, false},     // tangent
        {{-3, 0, 0}, {1, 0, 0}, false},     // stops short
        {{-2, 0, 0}, {1, 0, 0}, true},      // ends on the surface
        {{1, 0, 0}, {0, 0, 0}, true},       // a point on the surface
        {{2, 0, 0}, {0, 0, 0}, false},      // a point outside
    };
    for (const Case& c : cases)
        EXPECT_EQ(GEO_fn_bSegmentCrossesSphere(&u, &c.s, &c.d), c.crosses) << c.s.x << " " << c.s.y;
}

TEST(GeoOverlap, StrictPointTests) {
    // Unlike the overlap tests, these exclude the boundary. The flat box therefore contains
    // nothing, since no coordinate can be both above 0 and below 0.
    const GEO_st_Box b = {{0, 0, 0}, {1, 1, 1}}, flat = {{0, 0, 0}, {0, 0, 0}};
    const V mid = {0.5f, 0.5f, 0.5f}, face = {1, 0.5f, 0.5f}, origin = {0, 0, 0};
    EXPECT_TRUE(GEO_fn_bPointStrictlyInBox(&b, &mid));
    EXPECT_FALSE(GEO_fn_bPointStrictlyInBox(&b, &face));
    EXPECT_FALSE(GEO_fn_bPointStrictlyInBox(&flat, &origin));
    GEO_st_FramedBox fb = {{2, 4, 6}, geometrykit::rotZ(MATH_k_HalfPi, {10, 0, 0})};
    // After the quarter turn, world y is measured against the half extent 1 and world x, relative
    // to 10, against 2. So 0.9 is inside, 1 is on the face, and 12.5 is 0.5 too far out.
    const V inside = {10, 0.9f, 2.9f}, onFace = {10, 1, 0}, outside = {12.5f, 0, 0};
    EXPECT_TRUE(GEO_fn_bPointInFramedBox(&fb, &inside));
    EXPECT_FALSE(GEO_fn_bPointInFramedBox(&fb, &onFace));  // local x = 1 = extent / 2
    EXPECT_FALSE(GEO_fn_bPointInFramedBox(&fb, &outside));
    // A zero-extent box contains nothing, not even its centre.
    GEO_st_FramedBox zero = {{0, 0, 0}, MATH_g_stIdentityMatrix};
    EXPECT_FALSE(GEO_fn_bPointInFramedBox(&zero, &origin));
}

TEST(GeoOverlap, YesNoTestsAgreeWithDistances) {
    // Away from contact, the overlap tests follow the brute-force-checked
    // distance routines.
    int hits = 0;
    for (int i = 0; i < 2000; ++i) {
        V a = geometrykit::rnd(3), c = geometrykit::rnd(3), p = geometrykit::rnd(6), q = geometrykit::rnd(6);
        const GEO_st_Box box = {{std::fmin(a.x, c.x), std::fmin(a.y, c.y), std::fmin(a.z, c.z)},
                                {std::fmax(a.x, c.x), std::fmax(a.y, c.y), std::fmax(a.z, c.z)}};
        const float d2 = GEO_fn_fSqDistSegmentBox(&p, &q, &box);
        // The value is squared, so this means more than 0.01 away, enough to leave rounding out of
        // the question.
        if (d2 > 1e-4f) {
            EXPECT_FALSE(GEO_fn_bSegmentHitsBox(&p, &box, &q)) << i;
        } else {
            // Touching may round either way; a clear pass must hit.
            const GEO_st_Box inner = {{box.stMin.x + 1e-3f, box.stMin.y + 1e-3f, box.stMin.z + 1e-3f},
                                      {box.stMax.x - 1e-3f, box.stMax.y - 1e-3f, box.stMax.z - 1e-3f}};
            // Shrinking each side by 0.001 can turn a very thin box inside out, hence the validity
            // check. Zero distance to the inner box means the segment gets at least 0.001 deep
            // into the real one, so a hit is certain.
            if (GEO_fn_bIsBoxValid(&inner) && GEO_fn_fSqDistSegmentBox(&p, &q, &inner) == 0.0f) {
                EXPECT_TRUE(GEO_fn_bSegmentHitsBox(&p, &box, &q)) << i;
                ++hits;
            }
        }
        const GEO_st_Capsule c1 = {p, q, 0.7f}, c2 = {a, c, 0.8f};
        const float cc = GEO_fn_fSqDistSegmentSegment(&p, &q, &a, &c);
        // The radii add up to 0.7 + 0.8 = 1.5, and 1.5 squared is 2.25. Pairs within 0.001 of that
        // are skipped because rounding could decide them.
        if (std::fabs(cc - 2.25f) > 1e-3f) {
            EXPECT_EQ(GEO_fn_bCapsulesOverlap(&c1, &c2), cc < 2.25f);
        }
        // The same comparison for one capsule and the box: 0.7 squared is 0.49, and d2 already
        // holds the squared distance from the capsule's axis.
        if (std::fabs(d2 - 0.49f) > 1e-3f) {
            EXPECT_EQ(GEO_fn_bCapsuleBoxOverlap(&c1, &box), d2 < 0.49f);
        }
    }
    // Makes sure the clear-pass branch really ran, as it is easily skipped by random segments.
    EXPECT_GT(hits, 100);
}
