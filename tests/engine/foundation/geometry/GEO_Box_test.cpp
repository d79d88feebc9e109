// Axis-aligned boxes.
#include "engine/foundation/geometry/detail/GEO_Box.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "tests/engine/foundation/geometry/GeometryKit.h"

using V = MATH_st_Vector;

// A reset box has to be invalid and hold no point, yet take the first added point as both of its
// corners.
TEST(GeoBox, AccumulationStartsEmpty) {
    GEO_st_Box box;
    GEO_fn_vResetBox(&box);
    EXPECT_FALSE(GEO_fn_bIsBoxValid(&box));
    // The origin is the telling point: a box merely filled with zeros would contain it.
    const V origin = {0, 0, 0};
    EXPECT_FALSE(GEO_fn_bPointInBox(&origin, &box));
    const V p = {1, -2, 3};
    GEO_fn_vAddPointToBox(&p, &box);
    EXPECT_TRUE(MATH_fn_bEqualVector(&box.stMin, &p));
    EXPECT_TRUE(MATH_fn_bEqualVector(&box.stMax, &p));
    EXPECT_TRUE(GEO_fn_bIsBoxValid(&box));  // zero volume is valid
    // With (1, -2, 3) already in, this point moves min x to -1, max y to 5 and min z to 0. The y
    // extent is then -2 to 5, and half of that is 3.5.
    const V q = {-1, 5, 0};
    GEO_fn_vAddPointToBox(&q, &box);
    EXPECT_EQ(box.stMin.x, -1.0f);
    EXPECT_EQ(box.stMax.y, 5.0f);
    EXPECT_EQ(box.stMin.z, 0.0f);
    EXPECT_EQ(box.stMax.z, 3.0f);
    EXPECT_FLOAT_EQ(GEO_fn_fBoxHalfExtent(1, &box), 3.5f);
}

TEST(GeoBox, MergeGrowsPerAxisAndStartsFromEmpty) {
    // Merged into an empty box, a box comes out unchanged; a second one
    // widens only the axes where it reaches further.
    GEO_st_Box box;
    GEO_fn_vResetBox(&box);
    const GEO_st_Box a = {{0, -1, 2}, {1, 1, 3}};
    GEO_fn_vMergeBox(&box, &a);
    EXPECT_TRUE(MATH_fn_bEqualVector(&box.stMin, &a.stMin));
    EXPECT_TRUE(MATH_fn_bEqualVector(&box.stMax, &a.stMax));
    // Reaches further only at min x (-2 below 0), max y (4 above 1) and max z (5 above 3). The
    // other three bounds must stay as the first box set them.
    const GEO_st_Box b = {{-2, 0, 2.5f}, {0.5f, 4, 5}};
    GEO_fn_vMergeBox(&box, &b);
    const V min = {-2, -1, 2}, max = {1, 4, 5};
    EXPECT_TRUE(MATH_fn_bEqualVector(&box.stMin, &min));
    EXPECT_TRUE(MATH_fn_bEqualVector(&box.stMax, &max));
    // An empty box merged in changes nothing.
    GEO_st_Box empty;
    GEO_fn_vResetBox(&empty);
    GEO_fn_vMergeBox(&box, &empty);
    EXPECT_TRUE(MATH_fn_bEqualVector(&box.stMin, &min));
    EXPECT_TRUE(MATH_fn_bEqualVector(&box.stMax, &max));
}

TEST(GeoBox, ContainmentIsInclusive) {
    const GEO_st_Box box = {{0, 0, 0}, {1, 2, 3}};
    // The last two points miss by very little, 0.0001 on x and 1e-7 on z, so a test with a
    // tolerance would wrongly let them in.
    const V face = {1, 1, 1}, edge = {1, 2, 1}, corner = {0, 0, 0}, out = {1.0001f, 1, 1}, below = {0.5f, 1, -1e-7f};
    EXPECT_TRUE(GEO_fn_bPointInBox(&face, &box));
    EXPECT_TRUE(GEO_fn_bPointInBox(&edge, &box));
    EXPECT_TRUE(GEO_fn_bPointInBox(&corner, &box));
    EXPECT_FALSE(GEO_fn_bPointInBox(&out, &box));
    EXPECT_FALSE(GEO_fn_bPointInBox(&below, &box));
}

TEST(GeoBox, ValidityRejectsNonFinite) {
    GEO_st_Box b = {{0, 0, 0}, {1, 1, 1}};
    EXPECT_TRUE(GEO_fn_bIsBoxValid(&b));
    for (float bad : {INFINITY, -INFINITY, NAN}) {
        // Treats the box as six floats, the minimum corner first, and spoils one at a time. An
        // infinite maximum or a minimum of minus infinity still has min below max, so comparing
        // the corners alone would not reject it.
        for (int c = 0; c < 6; ++c) {
            GEO_st_Box x = b;
            reinterpret_cast<float*>(&x)[c] = bad;
            EXPECT_FALSE(GEO_fn_bIsBoxValid(&x)) << c;
        }
    }
    // Inverted on y only (2 above 1). One bad axis is enough to make the box invalid.
    GEO_st_Box inverted = {{0, 2, 0}, {1, 1, 1}};
    EXPECT_FALSE(GEO_fn_bIsBoxValid(&inverted));
}

TEST(GeoBox, FromSegmentAndCapsule) {
    // The start has the larger x but the smaller y, so neither end can serve as a corner: each
    // axis needs its own minimum and maximum.
    const GEO_st_Segment s = {{3, -1, 2}, {1, 4, 2}};
    GEO_st_Box b;
    GEO_fn_vBoxFromSegment(&s, &b);
    EXPECT_EQ(b.stMin.x, 1.0f);
    EXPECT_EQ(b.stMax.x, 3.0f);
    EXPECT_EQ(b.stMin.y, -1.0f);
    EXPECT_EQ(b.stMax.y, 4.0f);
    // Both ends coincide, which leaves a sphere. Its box is the centre plus and minus the radius,
    // on x from 1 - 0.5 to 1 + 0.5.
    const GEO_st_Capsule point = {{1, 2, 3}, {1, 2, 3}, 0.5f};
    GEO_fn_vBoxFromCapsule(&point, &b);
    EXPECT_EQ(b.stMin.x, 0.5f);
    EXPECT_EQ(b.stMax.x, 1.5f);
    EXPECT_EQ(b.stMin.z, 2.5f);
    EXPECT_EQ(b.stMax.z, 3.5f);
}

TEST(GeoBox, TransformBoxIsTightestBoxOfCorners) {
    const GEO_st_Box b = {{-1, -2, -3}, {1, 2, 3}};
    GEO_st_Box out;
    GEO_fn_vTransformBox(&out, &MATH_g_stIdentityMatrix, &b);
    EXPECT_TRUE(MATH_fn_bEqualVector(&out.stMin, &b.stMin));
    EXPECT_TRUE(MATH_fn_bEqualVector(&out.stMax, &b.stMax));
    // A quarter turn about z swaps the half extents of x and y, from 1 and 2 to 2 and 1. The
    // comparison has a tolerance because the float cosine of this angle is not exactly zero.
    const MATH_st_Matrix r = geometrykit::rotZ(MATH_k_HalfPi);
    GEO_fn_vTransformBox(&out, &r, &b);
    EXPECT_NEAR(out.stMin.x, -2.0f, 1e-6f);
    EXPECT_NEAR(out.stMax.x, 2.0f, 1e-6f);
    EXPECT_NEAR(out.stMin.y, -1.0f, 1e-6f);
    EXPECT_NEAR(out.stMax.y, 1.0f, 1e-6f);
    // Random matrices (with scale): equal to the box of the eight corners,
    // and to the scaled variant with scale 1.
    for (int i = 0; i < 100; ++i) {
        MATH_st_Matrix m = geometrykit::randomRigid();
        // Stretching one axis makes the matrix no longer rigid, so code that assumes pure rotation
        // would miss the reference box.
        m.X = {m.X.x * 2, m.X.y * 2, m.X.z * 2};
        V a = geometrykit::rnd(3), c = geometrykit::rnd(3);
        // The two random points are sorted per axis, because used directly as corners they could
        // give an inverted box.
        GEO_st_Box in = {{std::fmin(a.x, c.x), std::fmin(a.y, c.y), std::fmin(a.z, c.z)},
                         {std::fmax(a.x, c.x), std::fmax(a.y, c.y), std::fmax(a.z, c.z)}};
        GEO_st_Box ref;
        GEO_fn_vResetBox(&ref);
        for (int k = 0; k < 8; ++k) {
            // Each bit of k picks the minimum or maximum of one axis: k = 5, binary 101, gives max
            // x, min y and max z. Counting from 0 to 7 visits each corner once.
            V p = {(k & 1) ? in.stMax.x : in.stMin.x, (k & 2) ? in.stMax.y : in.stMin.y,
                   (k & 4) ? in.stMax.z : in.stMin.z};
            MATH_fn_vTransformPoint(&p, &m, &p);
            GEO_fn_vAddPointToBox(&p, &ref);
        }
        GEO_st_Box got, scaled;
        GEO_fn_vTransformBox(&got, &m, &in);
        // The argument order differs from the call above: here the matrix comes first and the
        // result third.
        GEO_fn_vBoxOfScaledTransformedBox(&m, &in, &scaled, 1.0f);
        EXPECT_TRUE(MATH_fn_bVectorsNearlyEqual(&got.stMin, &ref.stMin, 1e-4f));
        EXPECT_TRUE(MATH_fn_bVectorsNearlyEqual(&got.stMax, &ref.stMax, 1e-4f));
        EXPECT_TRUE(MATH_fn_bVectorsNearlyEqual(&scaled.stMin, &ref.stMin, 1e-4f));
        EXPECT_TRUE(MATH_fn_bVectorsNearlyEqual(&scaled.stMax, &ref.stMax, 1e-4f));
    }
    // Scale 2 about the centre.
    const GEO_st_Box unit = {{0, 0, 0}, {2, 2, 2}};
    GEO_fn_vBoxOfScaledTransformedBox(&MATH_g_stIdentityMatrix, &unit, &out, 2.0f);
    EXPECT_EQ(out.stMin.x, -1.0f);
    EXPECT_EQ(out.stMax.z, 3.0f);
}

TEST(GeoBox, MaxPlaneDistance) {
    const GEO_st_Box b = {{-1, -2, -3}, {1, 2, 3}};
    // The signed distance is dot(normal, p) plus the constant, largest at the corner that follows
    // the signs of the normal. For up that is 3 - 1 = 2; for diag the corner has x = 1 and y = -2,
    // giving 0.6 + 1.6 + 0.5.
    const GEO_st_Plane up = {{0, 0, 1}, -1.0f}, diag = {{0.6f, -0.8f, 0}, 0.5f};
    EXPECT_FLOAT_EQ(GEO_fn_fMaxPlaneDistanceBox(&up, &b), 2.0f);
    EXPECT_FLOAT_EQ(GEO_fn_fMaxPlaneDistanceBox(&diag, &b), 0.5f + 0.6f + 1.6f);
}

TEST(GeoBox, FaceCodesAndNormals) {
    const GEO_st_Box cube = {{-1, -1, -1}, {1, 1, 1}};
    const GEO_st_Box tall = {{-1, -2, -3}, {1, 2, 3}};
    // The axis chosen is the one with the smallest offset from the centre, not the nearest face:
    // (0.9, 0.2, 0.5) gives 7, the +y face, although +x is closest. The sign of that offset then
    // picks the side, and 0 means outside.
    struct Case {
        const GEO_st_Box* box;
        V p;
        int32_t code;
    } cases[] = {
        {&cube, {0, 0, 0}, 5},           // the centre: x wins every tie and counts as above
        {&cube, {0.5f, 0.5f, 0.9f}, 5},  // smallest offset on x, ties to x
        {&cube, {0.9f, 0.2f, 0.5f}, 7},  {&cube, {0.9f, -0.2f, 0.5f}, 8}, {&cube, {0.9f, 0.5f, -0.1f}, 10},
        {&cube, {-0.1f, 0.5f, 0.5f}, 6}, {&cube, {1, 1, 1}, 5},  // corner
        {&cube, {1.01f, 0, 0}, 0},                               // outside
        {&tall, {0.9f, 1.8f, 2.9f}, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GEO_fn_lBoxFaceOfPoint(&c.p, c.box), c.code) << c.p.x << "," << c.p.y << "," << c.p.z;
    // Indexed by code - 5: codes 5 to 10 stand for +x, -x, +y, -y, +z and -z.
    const V expected[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    V n;
    for (int code = 5; code <= 10; ++code) {
        GEO_fn_vBoxFaceNormal(code, &n);
        EXPECT_TRUE(MATH_fn_bEqualVector(&n, &expected[code - 5])) << code;
    }
    // Codes outside 5 to 10 must write a zero vector. The previous loop left (0, 0, -1) in n, so a
    // call that wrote nothing would fail on z.
    for (int code : {0, 4, 11, -1}) {
        GEO_fn_vBoxFaceNormal(code, &n);
        EXPECT_EQ(n.x, 0.0f);
        EXPECT_EQ(n.y, 0.0f);
        EXPECT_EQ(n.z, 0.0f);
    }
}
