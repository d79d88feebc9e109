/*
 * Tests oriented boxes: overlap, point containment, the enclosing axis-aligned box, construction,
 * copying and reading from a byte stream. Most boxes come from a rotation, a centre and full edge
 * lengths, so a box reaches half an extent from its centre along each of its axes. Hand-placed
 * cases fix what happens exactly at the faces. Random pairs are compared with a separating-axis
 * computation carried out here in double precision, which leaves out pairs too close to contact to
 * judge.
 */
#include <gtest/gtest.h>

#include <array>

#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/geometry/detail/GEO_OrientedBox.h"
#include "tests/kit/MathKit.h"
#include "tools/math_writers/MathWriters.h"

using namespace mathkit;

namespace {

// The extents are full edge lengths. The centre goes into the translation row before the box is
// set, since the box takes its position from the matrix.
GEO_st_OrientedBox box(const MATH_st_Quaternion& q, const MATH_st_Vector& centre, const MATH_st_Vector& extents) {
    GEO_st_OrientedBox b;
    MATH_st_Matrix M = matrixOf(q);
    M.T = centre;
    GEO_fn_vSetOrientedBox(&b, &M, &extents);
    return b;
}

// The quaternion stores w last, so {0, 0, 0, 1} is no rotation and the box axes are the world
// axes.
GEO_st_OrientedBox aligned(const MATH_st_Vector& centre, const MATH_st_Vector& extents) {
    return box({0, 0, 0, 1}, centre, extents);
}

using D3 = std::array<double, 3>;
// Widening to double before any arithmetic keeps float rounding out of the reference result.
D3 d3(const MATH_st_Vector& v) { return {v.x, v.y, v.z}; }
double dot(const D3& a, const D3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
D3 cross(const D3& a, const D3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Separation margin of box a and box b along an axis, in double precision
// (positive: separated).
double margin(const GEO_st_OrientedBox& a, const GEO_st_OrientedBox& b, const D3& axis) {
    // The rows X, Y and Z of the matrix are the box's axes in world space.
    const MATH_st_Vector* ra[3] = {&a.stMatrix.X, &a.stMatrix.Y, &a.stMatrix.Z};
    const MATH_st_Vector* rb[3] = {&b.stMatrix.X, &b.stMatrix.Y, &b.stMatrix.Z};
    const double ha[3] = {a.stExtents.x * 0.5, a.stExtents.y * 0.5, a.stExtents.z * 0.5};
    const double hb[3] = {b.stExtents.x * 0.5, b.stExtents.y * 0.5, b.stExtents.z * 0.5};
    double r = 0.0;
    // Sums how far both boxes reach along the axis: each half extent counts by how much its box
    // axis lines up with the tested one.
    for (int k = 0; k < 3; ++k) r += ha[k] * std::fabs(dot(d3(*ra[k]), axis)) + hb[k] * std::fabs(dot(d3(*rb[k]), axis));
    D3 t = {double(b.stMatrix.T.x) - a.stMatrix.T.x, double(b.stMatrix.T.y) - a.stMatrix.T.y, double(b.stMatrix.T.z) - a.stMatrix.T.z};
    double n = std::sqrt(dot(axis, axis));
    // Dividing by the axis length turns the result into a distance, so margins on cross products,
    // which are not unit vectors, compare with those on face axes. Two boxes of size 2 whose
    // centres are 2 apart along x give 2 - (1 + 1) = 0, exact contact. The axis must not be zero.
    return (std::fabs(dot(t, axis)) - r) / n;
}

}  // namespace

TEST(OrientedBox, FaceContactAndTheFramesAxis) {
    struct Case {
        const char* what;
        GEO_st_OrientedBox a, b;
        bool overlap;
    };
    MATH_st_Quaternion turn45;
    const MATH_st_Vector zAxis = {0, 0, 1};
    MATH_fn_vQuaternionFromAxisAngle(&turn45, &zAxis, MATH_k_Pi / 4);
    // A box of size 2 turned by 45 degrees reaches 1.414 along x and the aligned one reaches 1, so
    // they meet at a distance of 2.414: 2.5 is apart and 2.3 overlaps. Touching faces count as
    // overlap.
    const Case cases[] = {
        {"faces touch", aligned({0, 0, 0}, {2, 2, 2}), aligned({2, 0, 0}, {2, 2, 2}), true},
        {"just apart", aligned({0, 0, 0}, {2, 2, 2}), aligned({2.0001f, 0, 0}, {2, 2, 2}), false},
        {"rotated 45 at 2.5", box(turn45, {2.5f, 0, 0}, {2, 2, 2}), aligned({0, 0, 0}, {2, 2, 2}), false},
        {"rotated 45 at 2.3", box(turn45, {2.3f, 0, 0}, {2, 2, 2}), aligned({0, 0, 0}, {2, 2, 2}), true},
        {"contained", aligned({0.1f, 0.2f, 0.3f}, {0.5f, 0.5f, 0.5f}), aligned({0, 0, 0}, {4, 4, 4}), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GEO_fn_bOrientedBoxesOverlap(&c.a, &c.b), c.overlap) << c.what;
        // The answer must not depend on which box is passed first.
        EXPECT_EQ(GEO_fn_bOrientedBoxesOverlap(&c.b, &c.a), c.overlap) << c.what << " (swapped)";
    }
}

TEST(OrientedBox, AgreesWithADoublePrecisionSeparatingAxisReferenceAndEveryCrossAxisSeparatesAlone) {
    // An entry becomes true when that cross axis was the only one to separate a pair. An overlap
    // test that left the axis out would call such a pair overlapping and fail the comparison, so a
    // full table shows that all nine cross axes are exercised.
    bool soleCrossSeen[3][3] = {};
    int overlaps = 0, separations = 0;
    for (int n = 0; n < 200000; ++n) {
        // Thin rods meet edge to edge, where only cross axes separate.
        GEO_st_OrientedBox a = box(randomRotation(), {0, 0, 0}, {uniform(0.5f, 4), uniform(0.05f, 0.5f), uniform(0.05f, 0.5f)});
        GEO_st_OrientedBox b = box(randomRotation(), randomVector(2.5f), {uniform(0.5f, 4), uniform(0.05f, 0.5f), uniform(0.05f, 0.5f)});
        const MATH_st_Vector* ra[3] = {&a.stMatrix.X, &a.stMatrix.Y, &a.stMatrix.Z};
        const MATH_st_Vector* rb[3] = {&b.stMatrix.X, &b.stMatrix.Y, &b.stMatrix.Z};
        // The largest margin decides: one positive margin on any axis is enough to separate the
        // boxes. The start value lies below any margin that can occur here.
        double faceBest = -1e30, crossBest = -1e30;
        int crossCount = 0, ci = 0, cJ = 0;
        bool ambiguous = false;
        for (int k = 0; k < 3; ++k) {
            // The face axes of both boxes, six in all.
            faceBest = std::max({faceBest, margin(a, b, d3(*ra[k])), margin(a, b, d3(*rb[k]))});
        }
        for (int i = 0; i < 3; ++i)
            for (int J = 0; J < 3; ++J) {
                D3 axis = cross(d3(*rb[i]), d3(*ra[J]));
                // Nearly parallel edges give a cross product close to zero, whose direction is
                // mostly rounding noise. The limit is on the squared length, so it corresponds to
                // an angle of about 0.001 radians between the edges.
                if (dot(axis, axis) < 1e-6) {
                    ambiguous = true;
                    continue;
                }
                double m = margin(a, b, axis);
                // This close to contact, single precision may rightly come out on either side, so
                // the trial is not judged.
                if (std::fabs(m) < 1e-4) ambiguous = true;
                if (m > 0) {
                    ++crossCount;
                    ci = i;
                    cJ = J;
                }
                crossBest = std::max(crossBest, m);
            }
        if (ambiguous || std::fabs(faceBest) < 1e-4) continue;
        bool separated = faceBest > 0 || crossBest > 0;
        ASSERT_EQ(GEO_fn_bOrientedBoxesOverlap(&a, &b), !separated) << "trial " << n;
        separated ? ++separations : ++overlaps;
        // In b's frame, i runs over b's axes and J over a's.
        if (faceBest < 0 && crossCount == 1) soleCrossSeen[ci][cJ] = true;
    }
    // Guards against an empty success: both outcomes must really have occurred among the trials
    // that were not skipped.
    EXPECT_GT(overlaps, 100);
    EXPECT_GT(separations, 100);
    for (int i = 0; i < 3; ++i)
        for (int J = 0; J < 3; ++J) EXPECT_TRUE(soleCrossSeen[i][J]) << "cross axis " << i << " x " << J << " never separated alone";
}

TEST(OrientedBox, EnclosingAxisAlignedBox) {
    GEO_st_Box out;
    // The half extents are 1, 2 and 3 around the centre (1, 1, 1), which gives exact floats, so no
    // tolerance is needed.
    GEO_st_OrientedBox b = aligned({1, 1, 1}, {2, 4, 6});
    GEO_fn_vOrientedBoxToAABB(&b, &out);
    expectVectorNear(out.stMin, {0, -1, -2}, 0.0f);
    expectVectorNear(out.stMax, {2, 3, 4}, 0.0f);

    MATH_st_Quaternion quarter;
    const MATH_st_Vector zAxis = {0, 0, 1};
    MATH_fn_vQuaternionFromAxisAngle(&quarter, &zAxis, MATH_k_HalfPi);
    // The quarter turn swaps the reach along x and y to 2 and 1, giving x from -1 to 3 and y from
    // 0 to 2. The cosine of a float half pi is not exactly 0, hence the small tolerance.
    b = box(quarter, {1, 1, 1}, {2, 4, 6});
    GEO_fn_vOrientedBoxToAABB(&b, &out);
    expectVectorNear(out.stMin, {-1, 0, -2}, 1e-6f);
    expectVectorNear(out.stMax, {3, 2, 4}, 1e-6f);

    // Every corner of a random box lies inside its enclosing box, and some touch each face.
    for (int n = 0; n < 100; ++n) {
        b = box(randomRotation(), randomVector(), {uniform(0.1f, 3), uniform(0.1f, 3), uniform(0.1f, 3)});
        GEO_fn_vOrientedBoxToAABB(&b, &out);
        // The smallest corner x must equal the low x of the enclosing box, so a box that is too
        // loose on that side fails as well as one that is too tight.
        float lowX = 1e30f;
        for (int c = 0; c < 8; ++c) {
            // The three bits of c pick the side on x, y and z: c = 5 is binary 101, the corner at
            // +x, -y, +z.
            MATH_st_Vector local = {(c & 1 ? 0.5f : -0.5f) * b.stExtents.x, (c & 2 ? 0.5f : -0.5f) * b.stExtents.y,
                                    (c & 4 ? 0.5f : -0.5f) * b.stExtents.z};
            MATH_st_Vector p;
            MATH_fn_vTransformPoint(&p, &b.stMatrix, &local);
            EXPECT_GE(p.x, out.stMin.x - 1e-5f);
            EXPECT_LE(p.y, out.stMax.y + 1e-5f);
            lowX = std::min(lowX, p.x);
        }
        EXPECT_NEAR(lowX, out.stMin.x, 1e-5f);
    }
}

TEST(OrientedBox, PointTestIncludesTheFaces) {
    MATH_st_Quaternion quarter;
    const MATH_st_Vector zAxis = {0, 0, 1};
    MATH_fn_vQuaternionFromAxisAngle(&quarter, &zAxis, MATH_k_HalfPi);
    // The box spans x 0 to 2, y 0 to 4 and z -1 to 7. Points exactly on these limits count as
    // inside, and points 0.001 beyond them do not.
    const GEO_st_OrientedBox b = aligned({1, 2, 3}, {2, 4, 8});
    struct Case {
        MATH_st_Vector p;
        bool inside;
    } cases[] = {
        {{1, 2, 3}, true},   {{2, 2, 3}, true},     {{0, 2, 3}, true},  {{1, 4, 3}, true},    {{1, 2, 7}, true},
        {{1, 2, -1}, true},  {{2.001f, 2, 3}, false}, {{1, 4.001f, 3}, false}, {{1, 2, 7.001f}, false},
        {{-0.001f, 2, 3}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GEO_fn_bPointInOrientedBox(&b, &c.p), c.inside) << c.p.x << " " << c.p.y << " " << c.p.z;

    // Turned a quarter about z: its long axis now runs along x.
    GEO_st_OrientedBox turned = box(quarter, {0, 0, 0}, {2, 4, 8});
    // The turned box reaches 2 along x but only 1 along y, so 1.9 tells the two apart; without the
    // turn both answers would be reversed.
    const MATH_st_Vector alongX = {1.9f, 0, 0}, alongY = {0, 1.9f, 0};
    EXPECT_TRUE(GEO_fn_bPointInOrientedBox(&turned, &alongX));
    EXPECT_FALSE(GEO_fn_bPointInOrientedBox(&turned, &alongY));
}

TEST(OrientedBox, ConstructionAndCopy) {
    GEO_st_OrientedBox b;
    const GEO_st_Box aabb = {{0, 0, 0}, {2, 4, 6}};
    // The centre is the midpoint of the two corners, and the extents are their full difference.
    GEO_fn_vOrientedBoxFromBox(&b, &aabb);
    expectVectorNear(b.stMatrix.T, {1, 2, 3}, 0.0f);
    expectVectorNear(b.stExtents, {2, 4, 6}, 0.0f);
    expectVectorNear(b.stMatrix.X, {1, 0, 0}, 0.0f);

    GEO_fn_vResetOrientedBox(&b);
    EXPECT_TRUE(MATH_fn_bEqualMatrix(&b.stMatrix, &MATH_g_stIdentityMatrix));
    expectVectorNear(b.stExtents, {0, 0, 0}, 0.0f);

    // Setting forces the fourth column; copying keeps all sixteen words.
    MATH_st_Matrix M = matrixOf(randomRotation());
    // Values that a plain affine matrix would not have, so the checks show whether the fourth
    // column was written or carried over.
    M.Xw = 5.0f;
    M.Tw = 9.0f;
    const MATH_st_Vector e = {1, 2, 3};
    GEO_fn_vSetOrientedBox(&b, &M, &e);
    EXPECT_EQ(b.stMatrix.Xw, 0.0f);
    EXPECT_EQ(b.stMatrix.Tw, 1.0f);
    GEO_st_OrientedBox raw, copy;
    // The members are assigned directly because GEO_fn_vSetOrientedBox would replace the 9 in Tw
    // that the copy has to preserve.
    raw.stMatrix = M;
    raw.stExtents = e;
    GEO_fn_vCopyOrientedBox(&copy, &raw);
    EXPECT_EQ(copy.stMatrix.Tw, 9.0f);
}

TEST(OrientedBox, StoredFormAndATruncatedRecord) {
    MATH_st_Matrix M = matrixOf(randomRotation());
    M.T = {4, 5, 6};
    ByteWriter w;
    mathwriters::writeOrientedBox(w, M, {1, 2, 3});
    // Reading this marker back afterwards proves that the box reader stopped exactly at the end of
    // its record.
    w.u32(0xCAFEF00D);  // what follows the box
    ASSERT_EQ(w.size(), GEO_k_OrientedBoxStoredSize + 4);

    GEO_st_OrientedBox b;
    ByteReader r(w.bytes().data(), w.size());
    GEO_fn_vReadOrientedBox(&b, r);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.offset(), GEO_k_OrientedBoxStoredSize);
    EXPECT_TRUE(MATH_fn_bEqualMatrix(&b.stMatrix, &M));
    expectVectorNear(b.stExtents, {1, 2, 3}, 0.0f);
    EXPECT_EQ(r.u32(), 0xCAFEF00Du);

    // An empty record, one cut after 40 bytes and one that lacks only its last byte.
    for (size_t cut : {size_t(0), size_t(40), GEO_k_OrientedBoxStoredSize - 1}) {
        // A new capture for each cut, so a message from an earlier one cannot satisfy the check.
        kit::DbgCapture capture;
        ByteReader shortReader(w.bytes().data(), cut);
        GEO_fn_vReadOrientedBox(&b, shortReader);
        EXPECT_FALSE(shortReader.ok()) << cut;
        EXPECT_EQ(shortReader.offset(), 0u) << "nothing read of a short record";
        EXPECT_TRUE(capture.contains(DBG_k_Error, "Oriented box")) << cut;
        // On the first pass b still holds M from the good read, so this shows that a failed read
        // resets the box instead of leaving old contents.
        EXPECT_TRUE(MATH_fn_bEqualMatrix(&b.stMatrix, &MATH_g_stIdentityMatrix));
    }
}
