// Trigger overlaps of boxes against boxes, planes and triangle meshes: by the
// shapes themselves, not by their world bounding boxes.
#include <cmath>
#include <string>
#include <vector>

#include "tests/platform/physx/PhysxKit.h"

namespace {

using physxkit::Rotation;

const float kRoot2 = std::sqrt(2.0f);
const float kRoot3 = std::sqrt(3.0f);
const float kQuarter = 0.7853981634f;  // 45 degrees

// One triangle in z = 0: its hypotenuse runs from (2, 0) to (0, 2).
const float kTrianglePoints[] = {0, 0, 0, 2, 0, 0, 0, 2, 0};
const NxU32 kTriangle[] = {0, 1, 2};

NxMat34 Pose(const NxVec3& position, const NxMat33& rotation = NxMat33()) {
    NxMat34 pose;
    pose.M = rotation;
    pose.t = position;
    return pose;
}

// Turns the corner (1, 1, 1) of a box onto -x: that corner is then the box's
// leftmost point, sqrt(3) half extents from its centre.
NxMat33 CornerToMinusX() {
    NxVec3 corner(1, 1, 1);
    corner.normalize();
    const NxVec3 target(-1, 0, 0);
    NxVec3 axis = corner.cross(target);
    axis.normalize();
    return Rotation(axis, std::acos(corner.dot(target)));
}

enum class Other { Box, Plane, Mesh };

struct Case {
    std::string name;
    NxVec3 half;  // the box that is always there
    NxMat34 pose;
    Other other;
    NxVec3 otherHalf;  // boxes only; planes are z = 0, the mesh sits at the origin
    NxMat34 otherPose;
    bool otherIsTrigger;  // else the box is
    bool reported;
};

std::vector<Case> Cases() {
    const NxVec3 unit(1, 1, 1);
    const NxMat33 turnZ = Rotation({0, 0, 1}, kQuarter);
    const NxMat33 turnY = Rotation({0, 1, 0}, kQuarter);
    const NxMat33 turnX = Rotation({1, 0, 0}, kQuarter);
    const NxMat33 tilt = Rotation({0.6f, 0.8f, 0}, 0.5f);
    const NxVec3 tiltX = tilt.getColumn(0);
    // The depth below its centre of a box of half extents 1 tilted so.
    const float tiltDepth = std::fabs(tilt.m[2][0]) + std::fabs(tilt.m[2][1]) + std::fabs(tilt.m[2][2]);
    const float edgeDepth = 0.5f * kRoot2;  // a box of half 0.5 turned 45 degrees about x
    return {
        // A box turned 45 degrees about z is a diamond |x| + |y| <= sqrt 2 in
        // plan; the small box's near corner (0.8, 0.8) is outside it but
        // inside its bounding box.
        {"corner beside a turned face", unit, Pose({0, 0, 0}, turnZ), Other::Box, {0.5f, 0.5f, 0.5f},
         Pose({1.3f, 1.3f, 0}), false, false},
        {"corner beside a turned face, trigger on the other", unit, Pose({0, 0, 0}, turnZ), Other::Box,
         {0.5f, 0.5f, 0.5f}, Pose({1.3f, 1.3f, 0}), true, false},
        {"two turned boxes apart on a diagonal", unit, Pose({0, 0, 0}, turnZ), Other::Box, unit,
         Pose({2.2f, 2.2f, 0}, turnX), false, false},
        {"corner inside a turned face", unit, Pose({0, 0, 0}, turnZ), Other::Box, {0.5f, 0.5f, 0.5f},
         Pose({1.15f, 1.15f, 0}), false, true},
        {"face on face", unit, Pose({0, 0, 0}, tilt), Other::Box, unit, Pose(tiltX * 2.0f, tilt), false, true},
        {"face on face, trigger on the other", unit, Pose({0, 0, 0}, tilt), Other::Box, unit,
         Pose(tiltX * 2.0f, tilt), true, true},
        {"face a hair off face", unit, Pose({0, 0, 0}, tilt), Other::Box, unit, Pose(tiltX * 2.01f, tilt), false,
         false},
        // Edges along z (x = sqrt 2) and along y (x = sqrt 2) cross at one point;
        // only their cross product, x, separates them once moved apart.
        {"edge on edge", unit, Pose({0, 0, 0}, turnZ), Other::Box, unit, Pose({2 * kRoot2, 0, 0}, turnY), false,
         true},
        {"edge a hair off edge", unit, Pose({0, 0, 0}, turnZ), Other::Box, unit,
         Pose({2 * kRoot2 + 0.01f, 0, 0}, turnY), false, false},
        {"corner on face", unit, Pose({0, 0, 0}), Other::Box, unit, Pose({1 + kRoot3, 0.3f, -0.2f}, CornerToMinusX()),
         false, true},
        {"corner into face", unit, Pose({0, 0, 0}), Other::Box, unit,
         Pose({1 + kRoot3 - 0.01f, 0.3f, -0.2f}, CornerToMinusX()), false, true},
        {"corner a hair off face", unit, Pose({0, 0, 0}), Other::Box, unit,
         Pose({1 + kRoot3 + 0.01f, 0.3f, -0.2f}, CornerToMinusX()), false, false},
        {"tilted box just above a plane", unit, Pose({0, 0, tiltDepth + 0.01f}, tilt), Other::Plane, {}, {}, false,
         false},
        {"tilted box just above a plane, trigger on the plane", unit, Pose({0, 0, tiltDepth + 0.01f}, tilt),
         Other::Plane, {}, {}, true, false},
        {"tilted box touching a plane", unit, Pose({0, 0, tiltDepth}, tilt), Other::Plane, {}, {}, false, true},
        {"tilted box just into a plane", unit, Pose({0, 0, tiltDepth - 0.01f}, tilt), Other::Plane, {}, {}, false,
         true},
        {"tilted box just into a plane, trigger on the plane", unit, Pose({0, 0, tiltDepth - 0.01f}, tilt),
         Other::Plane, {}, {}, true, true},
        {"turned box just above the triangle", {0.5f, 0.5f, 0.5f}, Pose({0.5f, 0.5f, edgeDepth + 0.01f}, turnX),
         Other::Mesh, {}, {}, false, false},
        {"turned box touching the triangle", {0.5f, 0.5f, 0.5f}, Pose({0.5f, 0.5f, edgeDepth}, turnX), Other::Mesh,
         {}, {}, false, true},
        {"turned box just into the triangle", {0.5f, 0.5f, 0.5f}, Pose({0.5f, 0.5f, edgeDepth - 0.01f}, turnX),
         Other::Mesh, {}, {}, false, true},
        {"turned box through the triangle", {0.5f, 0.5f, 0.5f}, Pose({0.5f, 0.5f, 0}, turnZ), Other::Mesh, {}, {},
         false, true},
        {"turned box through the triangle, trigger on the mesh", {0.5f, 0.5f, 0.5f}, Pose({0.5f, 0.5f, 0}, turnZ),
         Other::Mesh, {}, {}, true, true},
        // In the mesh's bounding box, past the hypotenuse: corner (1.3, 1.3).
        {"box beyond the hypotenuse", {0.3f, 0.3f, 0.3f}, Pose({1.6f, 1.6f, 0}), Other::Mesh, {}, {}, false, false},
        {"box beyond the hypotenuse, trigger on the mesh", {0.3f, 0.3f, 0.3f}, Pose({1.6f, 1.6f, 0}), Other::Mesh,
         {}, {}, true, false},
        {"box across the hypotenuse", {0.3f, 0.3f, 0.3f}, Pose({1.2f, 1.2f, 0}), Other::Mesh, {}, {}, false, true},
    };
}

class EnterLog final : public NxUserTriggerReport {
public:
    void onTrigger(NxShape&, NxShape&, NxShapeFlag status) override {
        if (status == NX_TRIGGER_ON_ENTER) ++entered;
    }
    int entered = 0;
};

class PhysxTrigger : public physxkit::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        ASSERT_TRUE(NxInitCooking(&allocator));
    }
    void TearDown() override {
        NxCloseCooking();
        Fixture::TearDown();
    }
    NxTriangleMesh* Triangle() {
        NxTriangleMeshDesc desc;
        desc.numVertices = 3;
        desc.numTriangles = 1;
        desc.pointStrideBytes = 12;
        desc.triangleStrideBytes = 12;
        desc.points = kTrianglePoints;
        desc.triangles = kTriangle;
        NxMemoryStream stream;
        EXPECT_TRUE(NxCookTriangleMesh(desc, stream));
        return sdk->createTriangleMesh(stream);
    }
};

TEST_F(PhysxTrigger, BoxesMeetBoxesPlanesAndMeshesByTheirShapes) {
    NxTriangleMesh* mesh = Triangle();
    ASSERT_NE(mesh, nullptr);
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        EnterLog log;
        scene->setUserTriggerReport(&log);
        // The box floats (no gravity) and the other shape is static: a
        // trigger never pushes, so neither moves before the report.
        NxBoxShapeDesc box;
        box.dimensions = c.half;
        if (!c.otherIsTrigger) box.shapeFlags = NX_TRIGGER_ON_ENTER;
        NxActor* floating = Body(box, c.pose, 1.0f, 0x900 | NX_BF_DISABLE_GRAVITY);
        NxBoxShapeDesc otherBox;
        NxPlaneShapeDesc plane;
        NxTriangleMeshShapeDesc triangle;
        NxShapeDesc* other = &otherBox;
        NxMat34 otherPose;
        switch (c.other) {
            case Other::Box:
                otherBox.dimensions = c.otherHalf;
                otherPose = c.otherPose;
                break;
            case Other::Plane:
                plane.normal = NxVec3(0, 0, 1);
                plane.d = 0;
                other = &plane;
                break;
            case Other::Mesh:
                triangle.meshData = mesh;
                other = &triangle;
                break;
        }
        if (c.otherIsTrigger) other->shapeFlags = NX_TRIGGER_ON_ENTER;
        NxActor* fixed = Static(*other, otherPose);
        ASSERT_TRUE(floating && fixed);
        Run(1);
        EXPECT_EQ(log.entered, c.reported ? 1 : 0);
        scene->setUserTriggerReport(nullptr);
        scene->releaseActor(*floating);
        scene->releaseActor(*fixed);
    }
    sdk->releaseTriangleMesh(*mesh);
}

}  // namespace
