// Collision-volume routines.
#include "engine/foundation/geometry/detail/GEO_Volume.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/foundation/geometry/detail/GEO_Box.h"
#include "tests/engine/foundation/geometry/GeometryKit.h"

using geometrykit::P;
using V = MATH_st_Vector;

TEST(GeoVolume, ContactCodesOnATableOfCases) {
    const GEO_st_Sphere sphere = {{1, 1, 1}, 2.0f};
    const GEO_st_Capsule capsule = {{0, 0, 0}, {0, 0, 10}, 1.0f};
    // Half extents, so the faces are at x = 1, y = 2 and z = 3 on either side of the centre.
    GEO_st_BoxShape box = {{1, 2, 3}, MATH_g_stIdentityMatrix};
    // Code 0 is a miss, 1 the sphere, 2 and 3 the capsule's start and end caps, 4 its body, and 5
    // to 10 the box faces +x, -x, +y, -y, +z, -z. Points on a surface count as contacts. The
    // nearest face wins, and a tie goes to the earlier axis: (0, 1.5, 2.5) is 0.5 from both +y and
    // +z and gives 7.
    struct Case {
        int shape;  // 0 sphere, 1 capsule, 2 box
        V p;
        int32_t code;
    } cases[] = {
        {0, {1, 1, 3}, 1},       {0, {1, 1, 3.01f}, 0},     {0, {1, 1, 1}, 1},           {1, {0, 0.5f, 5}, 4},
        {1, {0, 1, 5}, 4},       {1, {0, 0, 10}, 4},        {1, {0, 0.9f, -0.1f}, 2},    {1, {0, 0, 10.5f}, 3},
        {1, {0, 0, -2}, 0},      {1, {0, 1.01f, 5}, 0},     {1, {0.6f, 0.6f, 10.3f}, 3}, {2, {0.9f, 0, 0}, 5},
        {2, {-0.9f, 0, 0}, 6},   {2, {0, 1.9f, 0}, 7},      {2, {0, -1.9f, 0}, 8},       {2, {0, 0, 2.9f}, 9},
        {2, {0, 0, -2.9f}, 10},  {2, {1, 0, 0}, 5},         {2, {1.1f, 0, 0}, 0},        {2, {0, 0, 0}, 5},
        {2, {0, 1.5f, 2.5f}, 7}, {2, {0, -1.5f, -2.5f}, 8}, {2, {1, 2, 3}, 5},
    };
    for (const Case& c : cases) {
        int32_t got = c.shape == 0   ? GEO_fn_lClassifyPointSphere(&sphere, &c.p)
                      : c.shape == 1 ? GEO_fn_lClassifyPointCapsule(&capsule, &c.p)
                                     : GEO_fn_lClassifyPointBoxShape(&box, &c.p);
        EXPECT_EQ(got, c.code) << c.shape << ": " << c.p.x << "," << c.p.y << "," << c.p.z;
    }
    // A placed box: the point is taken into the box's frame.
    box.stMatrix = geometrykit::rotZ(MATH_k_HalfPi, {10, 0, 0});  // local x along world y
    const V alongWorldY = P(10, 0.9f, 0), alongWorldX = P(8.2f, 0, 0);
    EXPECT_EQ(GEO_fn_lClassifyPointBoxShape(&box, &alongWorldY), 5);
    EXPECT_EQ(GEO_fn_lClassifyPointBoxShape(&box, &alongWorldX), 7);  // local y = +1.8 (row Y is -x)
}

TEST(GeoVolume, ContactNormals) {
    V n;
    const V c = P(1, 1, 1), p = P(1, 1, 3);
    // The normal is the direction from the centre to the point, here (0, 0, 2) scaled to length 1.
    // It is only given for the contact code; code 0 yields a zero vector.
    GEO_fn_vSphereContactNormal(1, &p, &c, &n);
    EXPECT_FLOAT_EQ(n.z, 1.0f);
    GEO_fn_vSphereContactNormal(0, &p, &c, &n);
    EXPECT_EQ(n.z, 0.0f);
    GEO_fn_vSphereContactNormal(1, &c, &c, &n);  // null: left as computed, no NaN
    EXPECT_EQ(n.x, 0.0f);
    EXPECT_EQ(n.z, 0.0f);

    const GEO_st_Capsule cap = {{0, 0, 0}, {0, 0, 10}, 1.0f};
    // Each point suits one code. For the body, the part along the axis is removed first: (0.3,
    // 0.4, 5) leaves (0.3, 0.4, 0), which becomes (0.6, 0.8, 0). For the caps, the direction runs
    // from that end of the axis to the point.
    const V body = P(0.3f, 0.4f, 5), start = P(0, 0.5f, -0.5f), end = P(0, 0, 10.5f), axis = P(0, 0, 5);
    GEO_fn_vCapsuleContactNormal(4, &body, &cap, &n);
    EXPECT_NEAR(n.x, 0.6f, 1e-6f);
    EXPECT_NEAR(n.y, 0.8f, 1e-6f);
    EXPECT_NEAR(n.z, 0.0f, 1e-6f);
    GEO_fn_vCapsuleContactNormal(2, &start, &cap, &n);
    EXPECT_NEAR(n.y, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(n.z, -std::sqrt(0.5f), 1e-6f);
    GEO_fn_vCapsuleContactNormal(3, &end, &cap, &n);
    EXPECT_FLOAT_EQ(n.z, 1.0f);
    GEO_fn_vCapsuleContactNormal(4, &axis, &cap, &n);  // on the axis: null
    EXPECT_EQ(n.x, 0.0f);
    EXPECT_EQ(n.y, 0.0f);
    // Code 7 belongs to a box face, so the capsule routine answers with a zero vector.
    GEO_fn_vCapsuleContactNormal(7, &body, &cap, &n);
    EXPECT_EQ(n.x, 0.0f);

    GEO_st_BoxShape box = {{1, 2, 3}, geometrykit::rotZ(MATH_k_HalfPi)};
    // Ordered by code, so that code - 5 is the index: each axis of the matrix followed by its
    // opposite. The normals are in world space, already turned with the box.
    const V expected[6] = {box.stMatrix.X, {-box.stMatrix.X.x, -box.stMatrix.X.y, -box.stMatrix.X.z},
                           box.stMatrix.Y, {-box.stMatrix.Y.x, -box.stMatrix.Y.y, -box.stMatrix.Y.z},
                           box.stMatrix.Z, {-box.stMatrix.Z.x, -box.stMatrix.Z.y, -box.stMatrix.Z.z}};
    for (int code = 5; code <= 10; ++code) {
        GEO_fn_vBoxShapeContactNormal(code, &box, &n);
        EXPECT_TRUE(MATH_fn_bEqualVector(&n, &expected[code - 5])) << code;
    }
    GEO_fn_vBoxShapeContactNormal(4, &box, &n);
    EXPECT_EQ(n.x, 0.0f);
}

TEST(GeoVolume, BoxesOfShapes) {
    const GEO_st_Sphere s = {{1, 2, 3}, 0.5f};
    GEO_st_Box b;
    GEO_fn_vBoxOfSphere(&s, &b);
    EXPECT_EQ(b.stMin.x, 0.5f);
    EXPECT_EQ(b.stMax.z, 3.5f);
    // The quarter turn puts the box's y, half extent 2, along world x, so the range there is 10 -
    // 2 to 10 + 2, while its x covers world y from -1 to 1.
    GEO_st_BoxShape shape = {{1, 2, 3}, geometrykit::rotZ(MATH_k_HalfPi, {10, 0, 0})};
    GEO_fn_vBoxOfBoxShape(&shape, &b);
    EXPECT_NEAR(b.stMin.x, 8.0f, 1e-5f);
    EXPECT_NEAR(b.stMax.x, 12.0f, 1e-5f);
    EXPECT_NEAR(b.stMin.y, -1.0f, 1e-5f);
    EXPECT_NEAR(b.stMax.z, 3.0f, 1e-5f);
    // Moved by a matrix and a uniform scale: its own transform first.
    GEO_st_BoxShape moved;
    MATH_st_Matrix up = MATH_g_stIdentityMatrix;
    up.T = {0, 0, 5};
    // The scale of 2 doubles the half extents, y from 2 to 4, but not the position: x stays at 10,
    // and only the matrix adds 5 to z.
    GEO_fn_vTransformBoxShape(&moved, &shape, &up, 2.0f);
    EXPECT_EQ(moved.stHalfExtents.y, 4.0f);
    EXPECT_NEAR(moved.stMatrix.T.x, 10.0f, 1e-6f);
    EXPECT_NEAR(moved.stMatrix.T.z, 5.0f, 1e-6f);
    // Source and destination are the same object here, so the routine must not read a field after
    // overwriting it.
    GEO_fn_vTransformBoxShape(&shape, &shape, &up, 1.0f);  // in place
    EXPECT_NEAR(shape.stMatrix.T.z, 5.0f, 1e-6f);
}

TEST(GeoVolume, SpherePenetrationAndMovingSpheres) {
    const GEO_st_Sphere a = {{0, 0, 0}, 1.0f}, touch = {{3, 0, 0}, 2.0f}, apart = {{3.5f, 0, 0}, 2.0f},
                        deep = {{1, 0, 0}, 1.0f};
    EXPECT_EQ(GEO_fn_fSpherePenetration(&a, &touch), 0.0f);
    // The result is the sum of the radii minus the centre distance, but apart gives the fixed
    // value -1 although the gap is 0.5. The sign can be relied on; the size of a negative result
    // is not a distance.
    EXPECT_EQ(GEO_fn_fSpherePenetration(&a, &apart), -1.0f);
    EXPECT_FLOAT_EQ(GEO_fn_fSpherePenetration(&a, &deep), 1.0f);

    const GEO_st_Sphere b = {{10, 0, 0}, 1.0f}, near = {{1.5f, 0, 0}, 1.0f};
    const V move = P(1, 0, 0), rest = P(0, 0, 0);
    float t0 = -1, t1 = -1;
    // The centres start 10 apart and touch at 2, the sum of the radii, so at speed 1 contact
    // begins at 8 and ends at 12. The return value 2 says that both times lie ahead.
    ASSERT_EQ(GEO_fn_lMovingSpheresContact(&a, &move, &b, &rest, &t0, &t1), 2);
    EXPECT_FLOAT_EQ(t0, 8.0f);
    EXPECT_FLOAT_EQ(t1, 12.0f);
    // These spheres overlap at the start, 1.5 apart against 2, so the result is 1 and the first
    // time is 0.
    ASSERT_EQ(GEO_fn_lMovingSpheresContact(&a, &move, &near, &rest, &t0, &t1), 1);
    EXPECT_EQ(t0, 0.0f);
    // Equal motions without contact: no time at all (not a non-finite one).
    EXPECT_EQ(GEO_fn_lMovingSpheresContact(&a, &move, &b, &move, &t0, &t1), 0);
    const V sideways = P(0, 1, 0);
    EXPECT_EQ(GEO_fn_lMovingSpheresContact(&a, &sideways, &b, &rest, &t0, &t1), 0);
}

TEST(GeoVolume, SegmentSweeps) {
    const GEO_st_Capsule cap = {{0, 0, 0}, {0, 0, 10}, 1.0f};
    float t = -1;
    // Across the body.
    const GEO_st_Segment across = {{-5, 0, 5}, {5, 0, 5}};
    ASSERT_TRUE(GEO_fn_bSegmentHitsCylinder(&across, &cap, &t));
    // The parameter is a fraction of the segment: the surface at x = -1 is 4 units along a length
    // of 10. The capsule test returns the same fraction when the body is hit.
    EXPECT_FLOAT_EQ(t, 0.4f);
    EXPECT_EQ(GEO_fn_lSegmentHitsCapsule(&across, &cap, &t), GEO_k_CapsuleHitBody);
    EXPECT_FLOAT_EQ(t, 0.4f);
    // Down the axis onto the end cap: the flat cylinder cap, then the sphere.
    const GEO_st_Segment down = {{0, 0, 15}, {0, 0, 5}};
    ASSERT_TRUE(GEO_fn_bSegmentHitsCylinder(&down, &cap, &t));
    EXPECT_FLOAT_EQ(t, 0.5f);
    // The end cap's sphere is met first (at z = 11, 4 units along) although
    // its parameter, a length, is larger than the cylinder's fraction 0.5.
    EXPECT_EQ(GEO_fn_lSegmentHitsCapsule(&down, &cap, &t), GEO_k_CapsuleHitEndCap);
    EXPECT_FLOAT_EQ(t, 4.0f);
    // Below the start: only the start cap.
    const GEO_st_Segment under = {{-5, 0, -0.5f}, {5, 0, -0.5f}};
    EXPECT_FALSE(GEO_fn_bSegmentHitsCylinder(&under, &cap, &t));
    ASSERT_EQ(GEO_fn_lSegmentHitsCapsule(&under, &cap, &t), GEO_k_CapsuleHitStartCap);
    // A cap hit returns a length and not a fraction. At z = -0.5 the start cap's sphere is met at
    // x = -sqrt(0.75), so the way from x = -5 is about 4.13. A caller has to look at the returned
    // kind before using t.
    EXPECT_NEAR(t, 5.0f - std::sqrt(0.75f), 1e-5f);
    // Misses.
    const GEO_st_Segment beside = {{-5, 3, 5}, {5, 3, 5}}, shortOf = {{-5, 0, 5}, {-2, 0, 5}};
    EXPECT_EQ(GEO_fn_lSegmentHitsCapsule(&beside, &cap, &t), GEO_k_CapsuleMiss);
    // The segment stops at x = -2, one unit before the surface, so the extended line would hit but
    // the segment does not.
    EXPECT_EQ(GEO_fn_lSegmentHitsCapsule(&shortOf, &cap, &t), GEO_k_CapsuleMiss);
    // Spheres: a start inside, a zero length and moving away all miss.
    const GEO_st_Sphere s = {{0, 0, 0}, 1.0f};
    const GEO_st_Segment inside = {{0, 0, 0}, {5, 0, 0}}, zero = {{-2, 0, 0}, {-2, 0, 0}},
                         away = {{-2, 0, 0}, {-5, 0, 0}}, in = {{-3, 0, 0}, {3, 0, 0}};
    EXPECT_FALSE(GEO_fn_bSegmentHitsSphere(&inside, &s, &t));
    EXPECT_FALSE(GEO_fn_bSegmentHitsSphere(&zero, &s, &t));
    EXPECT_FALSE(GEO_fn_bSegmentHitsSphere(&away, &s, &t));
    ASSERT_TRUE(GEO_fn_bSegmentHitsSphere(&in, &s, &t));
    // Again a length: from x = -3 to the surface at x = -1 is 2 units, where a fraction would be
    // 1/3.
    EXPECT_FLOAT_EQ(t, 2.0f);
    // Degenerate cylinder and segment.
    const GEO_st_Capsule flat = {{0, 0, 0}, {0, 0, 0}, 1.0f};
    // An axis of zero length gives the cylinder no direction and no body, so nothing can hit it.
    EXPECT_FALSE(GEO_fn_bSegmentHitsCylinder(&across, &flat, &t));
    // A segment of zero length still counts when its point is inside the cylinder, here 0.5 from
    // the axis.
    const GEO_st_Segment pointInside = {{0, 0.5f, 5}, {0, 0.5f, 5}};
    EXPECT_TRUE(GEO_fn_bSegmentHitsCylinder(&pointInside, &cap, &t));
}

TEST(GeoVolume, LineCapsuleCrossings) {
    const GEO_st_Capsule cap = {{0, 0, 0}, {0, 0, 10}, 1.0f};
    struct Case {
        GEO_st_Segment s;
        int32_t n;
        // Distances along the line from the segment's start, in length units. They are only
        // checked as far as the expected count n says they exist.
        float d0, d1;
    } cases[] = {
        {{{-5, 0, 5}, {5, 0, 5}}, 2, 4, 6},
        {{{0, 0, -5}, {0, 0, 15}}, 2, 4, 16},
        {{{0, 0, 15}, {0, 0, -5}}, 2, 16, 4},  // start cap first: not sorted
        {{{-5, 3, 5}, {5, 3, 5}}, 0, 0, 0},
        {{{-5, 0, 5}, {15, 0, 5}}, 2, 4, 6},  // the line, not the segment
        {{{-5, 0, -0.5f}, {5, 0, -0.5f}}, 2, 5 - std::sqrt(0.75f), 5 + std::sqrt(0.75f)},
        {{{1, 1, 1}, {1, 1, 1}}, 0, 0, 0},  // no direction
    };
    for (const Case& c : cases) {
        float d0 = -99, d1 = -99;
        // Stops at a wrong count, since the distances checked afterwards depend on it.
        ASSERT_EQ(GEO_fn_lLineCapsuleCrossings(&c.s, &cap, &d0, &d1), c.n) << c.s.stStart.x << "," << c.s.stStart.z;
        if (c.n > 0) {
            EXPECT_NEAR(d0, c.d0, 1e-4f);
        }
        if (c.n > 1) {
            EXPECT_NEAR(d1, c.d1, 1e-4f);
        }
    }
    // A diagonal line through the body and the end cap.
    const GEO_st_Segment diag = {{-5, 0, 5}, {5, 0, 15}};
    float d0, d1;
    ASSERT_EQ(GEO_fn_lLineCapsuleCrossings(&diag, &cap, &d0, &d1), 2);
    // The line reaches x = -1 after 4 units in x and 4 in z, so the length is 4 times the square
    // root of 2.
    EXPECT_NEAR(d0, 4 * std::sqrt(2.0f), 1e-4f);  // enters the body at (-1, 0, 9)
    // A capsule reduced to a sphere.
    const GEO_st_Capsule ball = {{0, 0, 0}, {0, 0, 0}, 2.0f};
    const GEO_st_Segment through = {{-5, 0, 0}, {5, 0, 0}};
    ASSERT_EQ(GEO_fn_lLineCapsuleCrossings(&through, &ball, &d0, &d1), 2);
    // With both axis ends at the origin, only the sphere of radius 2 is left: it is entered at x =
    // -2 and left at x = 2, which is 3 and 7 from the start.
    EXPECT_FLOAT_EQ(d0, 3.0f);
    EXPECT_FLOAT_EQ(d1, 7.0f);
}

TEST(GeoVolume, CapsuleFramedBox) {
    const GEO_st_Box box = {{-1, -1, -1}, {1, 1, 1}};
    const MATH_st_Matrix frame = geometrykit::rotZ(MATH_k_Pi / 4, {10, 0, 0});
    // Turned by 45 degrees, the box reaches about 11.414 along x. An axis at x = 12 is 0.586 from
    // that edge, so radius 0.5 falls short and 0.6 overlaps.
    const GEO_st_Capsule near = {{10, 0, 5}, {10, 0, -5}, 0.1f}, off = {{12, 0, 5}, {12, 0, -5}, 0.5f},
                         reach = {{12, 0, 5}, {12, 0, -5}, 0.6f};
    EXPECT_TRUE(GEO_fn_bCapsuleFramedBoxOverlap(&near, &frame, &box));
    EXPECT_FALSE(GEO_fn_bCapsuleFramedBoxOverlap(&off, &frame, &box));  // the corner reaches 10 + 1.414
    EXPECT_TRUE(GEO_fn_bCapsuleFramedBoxOverlap(&reach, &frame, &box));
}
