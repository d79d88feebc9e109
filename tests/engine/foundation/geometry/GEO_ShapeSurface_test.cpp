// Inside tests and nearest surface points of the four solid shapes: inside,
// on and outside each, the exit through the nearest face, degenerate shapes
// and the points from which every direction is as near.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "engine/foundation/geometry/detail/GEO_ShapeSurface.h"

namespace {

constexpr float kSurfTol = 1e-5f;

void SurfExpectNear(const MATH_st_Vector& got, const MATH_st_Vector& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, kSurfTol) << what;
    EXPECT_NEAR(got.y, want.y, kSurfTol) << what;
    EXPECT_NEAR(got.z, want.z, kSurfTol) << what;
}

// A box of extents (2, 4, 6) centred on (1, 1, 1), turned 90 degrees about z:
// its local x runs along world y.
GEO_st_OrientedBox SurfTurnedBox() {
    GEO_st_OrientedBox b;
    b.stMatrix = MATH_g_stIdentityMatrix;
    b.stMatrix.X = {0.0f, 1.0f, 0.0f};
    b.stMatrix.Y = {-1.0f, 0.0f, 0.0f};
    b.stMatrix.T = {1.0f, 1.0f, 1.0f};
    b.stExtents = {2.0f, 4.0f, 6.0f};
    return b;
}

// A point, whether it is strictly inside the shape, and the nearest
// surface point it is pushed to.
struct SurfCase {
    MATH_st_Vector point;
    bool inside;
    MATH_st_Vector surface;
    const char* what;
};

template <class Shape, size_t N>
void SurfCheckCases(const Shape& shape, const SurfCase (&cases)[N],
                    bool (*pointIn)(const Shape*, const MATH_st_Vector*),
                    void (*closestOn)(const Shape*, const MATH_st_Vector*, MATH_st_Vector*)) {
    for (const SurfCase& c : cases) {
        EXPECT_EQ(pointIn(&shape, &c.point), c.inside) << c.what;
        MATH_st_Vector out;
        closestOn(&shape, &c.point, &out);
        SurfExpectNear(out, c.surface, c.what);
    }
}

}  // namespace

TEST(ShapeSurface, Sphere) {
    const GEO_st_Sphere s = {{1.0f, 2.0f, 3.0f}, 2.0f};
    const SurfCase cases[] = {
        {{1.5f, 2.0f, 3.0f}, true, {3.0f, 2.0f, 3.0f}, "inside: out along the radius"},
        {{3.0f, 2.0f, 3.0f}, false, {3.0f, 2.0f, 3.0f}, "on the surface: not inside, stays"},
        {{1.0f, 2.0f, 7.0f}, false, {1.0f, 2.0f, 5.0f}, "outside: onto the surface"},
        {{1.0f, 2.0f, 3.0f}, true, {1.0f, 2.0f, 5.0f}, "the centre: out along +z"},
    };
    SurfCheckCases(s, cases, GEO_fn_bPointInSphereShape, GEO_fn_vClosestOnSphereShape);
    const GEO_st_Sphere point = {{0.0f, 0.0f, 0.0f}, 0.0f};
    const MATH_st_Vector origin = {0.0f, 0.0f, 0.0f};
    EXPECT_FALSE(GEO_fn_bPointInSphereShape(&point, &origin)) << "a sphere of radius 0 has no inside";
}

TEST(ShapeSurface, AxisAlignedBox) {
    const GEO_st_Box b = {{0.0f, 0.0f, 0.0f}, {4.0f, 2.0f, 10.0f}};
    const SurfCase cases[] = {
        {{1.0f, 1.5f, 5.0f}, true, {1.0f, 2.0f, 5.0f}, "out through the nearest face (+y)"},
        {{0.5f, 1.0f, 5.0f}, true, {0.0f, 1.0f, 5.0f}, "out through -x"},
        {{2.0f, 1.0f, 9.9f}, true, {2.0f, 1.0f, 10.0f}, "out through +z"},
        {{4.0f, 1.0f, 5.0f}, false, {4.0f, 1.0f, 5.0f}, "on a face: not inside"},
        {{6.0f, -1.0f, 12.0f}, false, {4.0f, 0.0f, 10.0f}, "outside a corner: clamped to it"},
        {{2.0f, 1.0f, -3.0f}, false, {2.0f, 1.0f, 0.0f}, "outside a face: straight onto it"},
    };
    SurfCheckCases(b, cases, GEO_fn_bPointInBoxShape, GEO_fn_vClosestOnBoxShape);
    const GEO_st_Box flat = {{0.0f, 0.0f, 0.0f}, {4.0f, 0.0f, 10.0f}};
    const MATH_st_Vector onIt = {1.0f, 0.0f, 1.0f};
    EXPECT_FALSE(GEO_fn_bPointInBoxShape(&flat, &onIt)) << "a box with no volume has no inside";
}

TEST(ShapeSurface, OrientedBoxWorksInItsOwnFrame) {
    const GEO_st_OrientedBox b = SurfTurnedBox();
    // World y is the box's x (half extent 1), world -x its y (half extent 2).
    const SurfCase cases[] = {
        {{1.0f, 1.8f, 1.0f}, true, {1.0f, 2.0f, 1.0f}, "out along the box's x, world +y"},
        {{2.5f, 1.0f, 1.0f}, true, {3.0f, 1.0f, 1.0f}, "out along the box's -y, world +x"},
        {{1.0f, 1.0f, 3.9f}, true, {1.0f, 1.0f, 4.0f}, "out along z"},
        {{2.5f, 2.5f, 1.0f}, false, {2.5f, 2.0f, 1.0f}, "outside in world y, inside in world x"},
        {{1.0f, 2.5f, 1.0f}, false, {1.0f, 2.0f, 1.0f}, "the unturned box would hold this point; this one does not"},
    };
    SurfCheckCases(b, cases, GEO_fn_bPointInOrientedBoxShape, GEO_fn_vClosestOnOrientedBoxShape);
}

TEST(ShapeSurface, Capsule) {
    const GEO_st_Capsule c = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 4.0f}, 1.0f};
    const SurfCase cases[] = {
        {{0.5f, 0.0f, 2.0f}, true, {1.0f, 0.0f, 2.0f}, "beside the axis: out across it"},
        {{0.0f, 0.0f, 4.5f}, true, {0.0f, 0.0f, 5.0f}, "in the end cap: out through the cap"},
        {{0.0f, 0.0f, 2.0f}, true, {1.0f, 0.0f, 2.0f}, "on an axis along z: out along +x"},
        {{0.0f, 3.0f, 2.0f}, false, {0.0f, 1.0f, 2.0f}, "outside: onto the side"},
        {{1.0f, 0.0f, 1.0f}, false, {1.0f, 0.0f, 1.0f}, "on the side: not inside"},
    };
    SurfCheckCases(c, cases, GEO_fn_bPointInCapsuleShape, GEO_fn_vClosestOnCapsuleShape);
    // An axis along x: from a point on it, out along +z.
    const GEO_st_Capsule lying = {{0.0f, 0.0f, 0.0f}, {4.0f, 0.0f, 0.0f}, 0.5f};
    const MATH_st_Vector onAxis = {2.0f, 0.0f, 0.0f};
    MATH_st_Vector out;
    GEO_fn_vClosestOnCapsuleShape(&lying, &onAxis, &out);
    SurfExpectNear(out, {2.0f, 0.0f, 0.5f}, "lying capsule");
}
