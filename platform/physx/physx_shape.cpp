// Shapes: their records, the per-kind interfaces, and their exact geometry
// in world space (rays, overlaps, bounds).
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "platform/physx/detail/physx_internal.h"

namespace physx_layer {

namespace {

// Touching counts as overlap; float rounding of a touching pair may land a
// hair apart.
constexpr NxReal kTouch = 1e-5f;

// Implements once what the six shape kinds share, over whichever Nx interface is passed as Base.
// Each object is thus two things: the interface its users hold and the ShapeCore record with the
// geometry. Getters read the record directly. Setters log first, then hand the write to the
// scene's Change as a lambda that captures its arguments by value, so it does not depend on the
// caller's references.
template <class Base>
class ShapeCommon : public Base, public ShapeCore {
public:
    // userData is a member of the interface, not of ShapeCore, so it is copied here. The label is
    // made for the NxShape address, and the destructor has to drop it under that same address.
    ShapeCommon(Actor* owner, const NxShapeDesc& desc) : ShapeCore(owner, desc) {
        this->userData = desc.userData;
        label = MakeLabel(static_cast<NxShape*>(this), "shape");
        LiveCount()++;
    }
    // Runs after the derived destructor, so a mesh shape has already given back its mesh reference
    // by now.
    ~ShapeCommon() override {
        DropLabel(static_cast<NxShape*>(this));
        LiveCount()--;
    }
    // Leads from a ShapeCore pointer to the interface. The two are separate bases with possibly
    // different addresses, so a raw reinterpretation of the pointer would be wrong.
    NxShape* Interface() override { return this; }
    // The address written to the log: the NxShape one, which is also the one the label was made
    // for.
    const void* Self() const { return static_cast<const NxShape*>(this); }
    Scene* S() const { return actor->scene; }

    NxShapeType getType() const override { return type; }
    NxActor& getActor() const override { return *actor; }
    // The six queries go through Cast and are settled at compile time: on a sphere isSphere
    // returns the object and isBox returns null.
    NxPlaneShape* isPlane() override { return Cast<NxPlaneShape>(); }
    NxSphereShape* isSphere() override { return Cast<NxSphereShape>(); }
    NxBoxShape* isBox() override { return Cast<NxBoxShape>(); }
    NxCapsuleShape* isCapsule() override { return Cast<NxCapsuleShape>(); }
    NxConvexShape* isConvexMesh() override { return Cast<NxConvexShape>(); }
    NxTriangleMeshShape* isTriangleMesh() override { return Cast<NxTriangleMeshShape>(); }

    void setFlag(NxShapeFlag flag, bool value) override {
        LogCall(S(), "NxShape::setFlag", Self(), flag, value);
        S()->Change([this, flag, value] {
            // Touches just the bits of this flag: with flags 5, clearing flag 4 gives 5 & ~4 = 1.
            flags = value ? flags | flag : flags & ~static_cast<NxU32>(flag);
            // The mirrored body is built from the shape's values, so the actor must hear that they
            // changed.
            Changed();
        });
    }
    // Compares with the flag itself instead of testing for non-zero, so a value of several bits
    // needs them all: flags 1 against a flag of 3 gives 1, which is not 3, hence false.
    bool getFlag(NxShapeFlag flag) const override { return (flags & flag) == static_cast<NxU32>(flag); }
    void setGroup(NxCollisionGroup value) override {
        LogCall(S(), "NxShape::setGroup", Self(), value);
        // No Changed() here, nor for the mask below: the mirrored body keeps no copy of either.
        S()->Change([this, value] { group = value; });
    }
    NxCollisionGroup getGroup() const override { return group; }
    void setGroupsMask(const NxGroupsMask& mask) override {
        LogCall(S(), "NxShape::setGroupsMask", Self(), mask);
        S()->Change([this, mask] { groupsMask = mask; });
    }
    NxGroupsMask getGroupsMask() const override { return groupsMask; }
    void setMaterial(NxMaterialIndex index) override {
        LogCall(S(), "NxShape::setMaterial", Self(), index);
        // The step's contact callback reads the index from the shape when a contact is added, so a
        // new material takes effect without rebuilding the body.
        S()->Change([this, index] { material = index; });
    }
    NxMaterialIndex getMaterial() const override { return material; }
    void setSkinWidth(NxReal width) override {
        LogCall(S(), "NxShape::setSkinWidth", Self(), width);
        S()->Change([this, width] {
            // A negative width is stored as it is and means that the SDK's value applies.
            // Changed() is needed because the width goes into the collision margin when the body
            // is built.
            skinWidth = width;
            Changed();
        });
    }
    NxReal getSkinWidth() const override {
        // Zero is a width of its own; a stored -1, for example, yields the SDK's NX_SKIN_WIDTH.
        return skinWidth >= 0 ? skinWidth : actor->scene->sdk->getParameter(NX_SKIN_WIDTH);
    }

    void setLocalPose(const NxMat34& pose) override {
        LogCall(S(), "NxShape::setLocalPose", Self(), pose);
        // The pose is relative to the actor. It is built into the mirrored body's shape layout,
        // hence the Changed() after it.
        S()->Change([this, pose] {
            localPose = pose;
            Changed();
        });
    }
    void setLocalPosition(const NxVec3& position) override {
        LogCall(S(), "NxShape::setLocalPosition", Self(), position);
        S()->Change([this, position] {
            localPose.t = position;
            Changed();
        });
    }
    void setLocalOrientation(const NxMat33& orientation) override {
        LogCall(S(), "NxShape::setLocalOrientation", Self(), orientation);
        S()->Change([this, orientation] {
            localPose.M = orientation;
            Changed();
        });
    }
    NxMat34 getLocalPose() const override { return localPose; }
    NxVec3 getLocalPosition() const override { return localPose.t; }
    NxMat33 getLocalOrientation() const override { return localPose.M; }
    void setGlobalPose(const NxMat34& pose) override {
        LogCall(S(), "NxShape::setGlobalPose", Self(), pose);
        S()->Change([this, pose] {
            // Only the local pose is stored, so the world pose is taken into the actor's frame:
            // with an unrotated actor at x = 10, a pose at x = 12 is kept as x = 2. The actor's
            // pose is read when the change runs, not when the setter is called. From then on the
            // shape moves with its actor.
            localPose = actor->motion.pose.inverseRT() * pose;
            Changed();
        });
    }
    void setGlobalPosition(const NxVec3& position) override {
        LogCall(S(), "NxShape::setGlobalPosition", Self(), position);
        S()->Change([this, position] {
            // Undoes the actor's translation, then its rotation; the shape's own local rotation
            // stays as it was.
            localPose.t = actor->motion.pose.multiplyByInverseRT(position);
            Changed();
        });
    }
    void setGlobalOrientation(const NxMat33& orientation) override {
        LogCall(S(), "NxShape::setGlobalOrientation", Self(), orientation);
        S()->Change([this, orientation] {
            // For a rotation matrix the transpose is the inverse, so this removes the actor's
            // rotation and leaves the local position alone.
            localPose.M = actor->motion.pose.M.transposed() * orientation;
            Changed();
        });
    }
    NxMat34 getGlobalPose() const override { return GlobalPose(); }
    NxVec3 getGlobalPosition() const override { return GlobalPose().t; }
    NxMat33 getGlobalOrientation() const override { return GlobalPose().M; }

    void setCCDSkeleton(NxCCDSkeleton* skeleton) override {
        LogCall(S(), "NxShape::setCCDSkeleton", Self(), P(skeleton));
        S()->Change([this, skeleton] {
            // Only the pointer is kept. The step reads the skeleton's vertices whenever it
            // rebuilds the body, so the skeleton must stay alive while a shape holds it.
            ccdSkeleton = skeleton;
            Changed();
        });
    }
    NxCCDSkeleton* getCCDSkeleton() const override { return ccdSkeleton; }
    NxBounds3 getWorldBounds() const override { return WorldBounds(); }

    // Tests this one shape on the exact geometry, without the scene. On a miss the caller's hit
    // stays untouched. firstHit is logged but does not alter the result, which is the nearest hit
    // either way.
    bool raycast(const NxRay& worldRay, NxReal maxDistance, NxU32 hintFlags, NxRaycastHit& hit,
                 bool firstHit) const override {
        LogCall(nullptr, "NxShape::raycast", Self(), worldRay, maxDistance, hintFlags, firstHit);
        Hit found;
        if (!Raycast(worldRay, maxDistance, found)) return false;
        // The method is const but the hit carries a mutable shape pointer, hence the const_cast.
        FillHit(*this, const_cast<ShapeCommon*>(this), found, hintFlags, hit);
        return true;
    }

protected:
    template <class K>
    K* Cast() {
        // Has to be a compile-time branch: for an unrelated K, returning this would not compile.
        if constexpr (std::is_base_of_v<K, Base>)
            return this;
        else
            return nullptr;
    }
};

// The half-space below a plane. The plane is kept in the shape's frame as a unit normal n and a
// distance d, with n·x = d on the surface; the overlap tests treat what lies below it as solid.
class PlaneShape final : public ShapeCommon<NxPlaneShape> {
public:
    PlaneShape(Actor* owner, const NxPlaneShapeDesc& desc) : ShapeCommon(owner, desc) {
        planeNormal = desc.normal;
        planeNormal.normalize();
        // d is a distance along the unit normal and is not rescaled: normal (0, 2, 0) with d = 3
        // gives a plane at height 3.
        planeD = desc.d;
    }
    void setPlane(const NxVec3& normal, NxReal d) override {
        LogCall(S(), "NxPlaneShape::setPlane", Self(), normal, d);
        // A zero normal has no direction to normalise, so the call is logged and the old plane
        // stays.
        if (normal.magnitudeSquared() <= 0) return;
        S()->Change([this, normal, d] {
            planeNormal = normal;
            planeNormal.normalize();
            planeD = d;
            Changed();
        });
    }
    NxVec3 getNormal() const override { return planeNormal; }
    NxReal getD() const override { return planeD; }
};

class SphereShape final : public ShapeCommon<NxSphereShape> {
public:
    SphereShape(Actor* owner, const NxSphereShapeDesc& desc) : ShapeCommon(owner, desc) { radius = desc.radius; }
    void setRadius(NxReal value) override {
        LogCall(S(), "NxSphereShape::setRadius", Self(), value);
        // Written as a negation so that NaN is refused along with zero and negative values; value
        // <= 0 would let NaN through.
        if (!(value > 0)) return;
        S()->Change([this, value] {
            radius = value;
            Changed();
        });
    }
    NxReal getRadius() const override { return radius; }
};

// The dimensions are half extents: (1, 2, 3) is a box of 2 by 4 by 6 about the shape's origin.
class BoxShape final : public ShapeCommon<NxBoxShape> {
public:
    BoxShape(Actor* owner, const NxBoxShapeDesc& desc) : ShapeCommon(owner, desc) { dimensions = desc.dimensions; }
    void setDimensions(const NxVec3& value) override {
        LogCall(S(), "NxBoxShape::setDimensions", Self(), value);
        // One negative component refuses the whole value; zero is accepted and gives a flat box.
        if (value.x < 0 || value.y < 0 || value.z < 0) return;
        S()->Change([this, value] {
            dimensions = value;
            Changed();
        });
    }
    NxVec3 getDimensions() const override { return dimensions; }
};

// A capsule along the local y axis. Height is the distance between the centres of the two caps, so
// radius 0.5 and height 2 make a capsule 3 long.
class CapsuleShape final : public ShapeCommon<NxCapsuleShape> {
public:
    CapsuleShape(Actor* owner, const NxCapsuleShapeDesc& desc) : ShapeCommon(owner, desc) {
        radius = desc.radius;
        height = desc.height;
        capsuleFlags = desc.flags;
    }
    void setDimensions(NxReal r, NxReal h) override {
        LogCall(S(), "NxCapsuleShape::setDimensions", Self(), r, h);
        // Radius and height are taken together or not at all. A height of zero is allowed and
        // leaves a sphere.
        if (!(r > 0) || h < 0) return;
        S()->Change([this, r, h] {
            radius = r;
            height = h;
            Changed();
        });
    }
    void setRadius(NxReal r) override {
        LogCall(S(), "NxCapsuleShape::setRadius", Self(), r);
        if (!(r > 0)) return;
        S()->Change([this, r] {
            radius = r;
            Changed();
        });
    }
    NxReal getRadius() const override { return radius; }
    void setHeight(NxReal h) override {
        LogCall(S(), "NxCapsuleShape::setHeight", Self(), h);
        if (h < 0) return;
        S()->Change([this, h] {
            height = h;
            Changed();
        });
    }
    NxReal getHeight() const override { return height; }
};

// Holds a raw pointer to its mesh and counts itself among the mesh's users for as long as it
// lives.
class ConvexShape final : public ShapeCommon<NxConvexShape> {
public:
    ConvexShape(Actor* owner, const NxConvexShapeDesc& desc) : ShapeCommon(owner, desc) {
        // meshData must be non-null and created by this layer: the downcast is unchecked and the
        // count below dereferences it.
        convexMesh = static_cast<ConvexMeshImpl*>(desc.meshData);
        meshFlags = desc.meshFlags;
        ++convexMesh->references;
    }
    // Only lowers the count; the mesh is not freed here, even at zero.
    ~ConvexShape() override { --convexMesh->references; }
    NxConvexMesh& getConvexMesh() const override { return *convexMesh; }
};

// Counts its mesh as ConvexShape does. Just one of convexMesh and triangleMesh is set for a mesh
// kind, and WorldBounds tells the two apart by that.
class TriangleMeshShape final : public ShapeCommon<NxTriangleMeshShape> {
public:
    TriangleMeshShape(Actor* owner, const NxTriangleMeshShapeDesc& desc) : ShapeCommon(owner, desc) {
        triangleMesh = static_cast<TriangleMeshImpl*>(desc.meshData);
        meshFlags = desc.meshFlags;
        ++triangleMesh->references;
    }
    ~TriangleMeshShape() override { --triangleMesh->references; }
    NxTriangleMesh& getTriangleMesh() const override { return *triangleMesh; }
};

// The nearest distance from a point (local) to a mesh's triangles.
NxReal PointMeshDistance(const NxVec3& p, const std::vector<NxVec3>& vertices, const std::vector<NxU32>& indices) {
    // Without triangles this stays the result, and as it is larger than a normal reach, the touch
    // tests then fail.
    NxReal best = NX_MAX_F32;
    // The bound skips an incomplete last triple: seven indices give two triangles.
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
        best = std::min(best, (p - ClosestPointOnTriangle(p, vertices[indices[i]], vertices[indices[i + 1]],
                                                          vertices[indices[i + 2]]))
                                  .magnitude());
    return best;
}

// The same for a capsule's core segment, trying each triangle. s is the nearest point on the
// segment and q the one on the triangle, so a segment crossing a face gives zero. This is the
// distance to the surface: a segment wholly inside a hull gets a positive value, and callers test
// the inside separately.
NxReal SegmentMeshDistance(const NxVec3& a, const NxVec3& b, const std::vector<NxVec3>& vertices,
                           const std::vector<NxU32>& indices) {
    NxReal best = NX_MAX_F32;
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        NxVec3 s, q;
        SegmentTriangleClosest(a, b, vertices[indices[i]], vertices[indices[i + 1]], vertices[indices[i + 2]], s, q);
        best = std::min(best, (s - q).magnitude());
    }
    return best;
}

// The same over the triangles of a mesh near a box.
NxReal PointMeshDistance(const NxVec3& p, const TriangleMeshImpl& mesh, const NxBounds3& near) {
    // Triangles outside the box are not looked at, so the result is right only up to the padding
    // of near. Callers pad by the very reach they compare with, so whatever is missed would have
    // failed their test anyway.
    std::vector<NxU32> candidates;
    mesh.TrianglesInBox(near, candidates);
    NxReal best = NX_MAX_F32;
    for (NxU32 t : candidates)
        best = std::min(best, (p - ClosestPointOnTriangle(p, mesh.vertices[mesh.indices[3 * t]],
                                                          mesh.vertices[mesh.indices[3 * t + 1]],
                                                          mesh.vertices[mesh.indices[3 * t + 2]]))
                                  .magnitude());
    return best;
}

NxReal SegmentMeshDistance(const NxVec3& a, const NxVec3& b, const TriangleMeshImpl& mesh, const NxBounds3& near) {
    // Here near must enclose the whole segment plus the reach, not just one end.
    std::vector<NxU32> candidates;
    mesh.TrianglesInBox(near, candidates);
    NxReal best = NX_MAX_F32;
    for (NxU32 t : candidates) {
        NxVec3 s, q;
        SegmentTriangleClosest(a, b, mesh.vertices[mesh.indices[3 * t]], mesh.vertices[mesh.indices[3 * t + 1]],
                               mesh.vertices[mesh.indices[3 * t + 2]], s, q);
        best = std::min(best, (s - q).magnitude());
    }
    return best;
}

// Planes are stored as four numbers, an outward normal and its distance. A point is inside when
// n·p - d is at most zero for all of them, so the surface counts as inside. With plane (1, 0, 0,
// 0.5) a point at x = 0.7 gives 0.2 and is outside.
bool InsideHull(const NxVec3& p, const ConvexMeshImpl& hull) {
    for (size_t i = 0; i + 3 < hull.planes.size(); i += 4)
        if (hull.planes[i] * p.x + hull.planes[i + 1] * p.y + hull.planes[i + 2] * p.z - hull.planes[i + 3] > 0)
            return false;
    return true;
}

}  // namespace

// Copies into the hit what the caller asked for and the test could supply. hit.flags ends as the
// overlap of both sets, so a reader can tell which fields hold data; the others keep their
// defaults.
void FillHit(const ShapeCore& shape, NxShape* nxShape, const Hit& found, NxU32 hintFlags, NxRaycastHit& hit) {
    hit = NxRaycastHit();
    NxU32 valid = NX_RAYCAST_SHAPE | NX_RAYCAST_IMPACT | NX_RAYCAST_NORMAL | NX_RAYCAST_DISTANCE |
                  NX_RAYCAST_FACE_NORMAL;
    // Only the triangle-mesh test in Raycast sets hasFace, so other kinds drop the face and UV
    // bits even when asked.
    if (found.hasFace) valid |= NX_RAYCAST_FACE_INDEX | NX_RAYCAST_UV;
    hit.flags = hintFlags & valid;
    if (hit.flags & NX_RAYCAST_SHAPE) hit.shape = nxShape;
    if (hit.flags & NX_RAYCAST_IMPACT) hit.worldImpact = found.point;
    if (hit.flags & (NX_RAYCAST_NORMAL | NX_RAYCAST_FACE_NORMAL)) hit.worldNormal = found.normal;
    if (hit.flags & NX_RAYCAST_DISTANCE) hit.distance = found.distance;
    if (hit.flags & NX_RAYCAST_FACE_INDEX) hit.faceID = hit.internalFaceID = found.face;
    if (hit.flags & NX_RAYCAST_UV) {
        hit.u = found.u;
        hit.v = found.v;
    }
    // Filled whatever flags were asked for.
    hit.materialIndex = shape.material;
}

// Copies the fields common to all kinds; the derived constructors add their sizes or meshes. The
// owner must already belong to a scene, which hands out the serial that later orders contacts by
// shape age.
ShapeCore::ShapeCore(Actor* owner, const NxShapeDesc& desc)
    : type(desc.getType()), actor(owner), localPose(desc.localPose), flags(desc.shapeFlags), group(desc.group),
      material(desc.materialIndex), density(desc.density), mass(desc.mass), skinWidth(desc.skinWidth),
      groupsMask(desc.groupsMask), ccdSkeleton(desc.ccdSkeleton), serial(owner->scene->NextSerial()) {}

// The type in the descriptor decides which concrete descriptor it is cast to, so the two must
// agree. The result is to be freed with DestroyShape.
ShapeCore* MakeShape(Actor* actor, const NxShapeDesc& desc) {
    switch (desc.getType()) {
        case NX_SHAPE_PLANE: return Make<PlaneShape>(actor, static_cast<const NxPlaneShapeDesc&>(desc));
        case NX_SHAPE_SPHERE: return Make<SphereShape>(actor, static_cast<const NxSphereShapeDesc&>(desc));
        case NX_SHAPE_BOX: return Make<BoxShape>(actor, static_cast<const NxBoxShapeDesc&>(desc));
        case NX_SHAPE_CAPSULE: return Make<CapsuleShape>(actor, static_cast<const NxCapsuleShapeDesc&>(desc));
        case NX_SHAPE_CONVEX: return Make<ConvexShape>(actor, static_cast<const NxConvexShapeDesc&>(desc));
        case NX_SHAPE_MESH: return Make<TriangleMeshShape>(actor, static_cast<const NxTriangleMeshShapeDesc&>(desc));
    }
    // A type not listed above gives null, which the caller has to handle.
    return nullptr;
}

// Casts back to the class MakeShape created, so that Destroy gets the exact type and the address
// of the whole object, not of its ShapeCore part.
void DestroyShape(ShapeCore* shape) {
    switch (shape->type) {
        case NX_SHAPE_PLANE: Destroy(static_cast<PlaneShape*>(shape)); break;
        case NX_SHAPE_SPHERE: Destroy(static_cast<SphereShape*>(shape)); break;
        case NX_SHAPE_BOX: Destroy(static_cast<BoxShape*>(shape)); break;
        case NX_SHAPE_CAPSULE: Destroy(static_cast<CapsuleShape*>(shape)); break;
        case NX_SHAPE_CONVEX: Destroy(static_cast<ConvexShape*>(shape)); break;
        case NX_SHAPE_MESH: Destroy(static_cast<TriangleMeshShape*>(shape)); break;
    }
}

// The local pose applies first, then the actor's. Computed anew at each call, so it follows the
// actor without being told.
NxMat34 ShapeCore::GlobalPose() const { return actor->motion.pose * localPose; }

void ShapeCore::Changed() { actor->ShapesChanged(); }

NxBounds3 ShapeCore::WorldBounds() const {
    const NxMat34 pose = GlobalPose();
    NxBounds3 box;
    switch (type) {
        case NX_SHAPE_PLANE:
            // A plane has no end, so its box spans the whole float range and no bounds test rules
            // it out.
            box.set(NxVec3(-NX_MAX_F32, -NX_MAX_F32, -NX_MAX_F32), NxVec3(NX_MAX_F32, NX_MAX_F32, NX_MAX_F32));
            break;
        case NX_SHAPE_SPHERE:
            box.set(pose.t - NxVec3(radius, radius, radius), pose.t + NxVec3(radius, radius, radius));
            break;
        case NX_SHAPE_BOX: {
            NxVec3 extent;
            // The absolute rotation terms give the reach along each world axis: half extents (1,
            // 2, 3) turned 90 degrees about z become (2, 1, 3).
            for (int i = 0; i < 3; ++i)
                extent[i] = std::fabs(pose.M.m[i][0]) * dimensions.x + std::fabs(pose.M.m[i][1]) * dimensions.y +
                            std::fabs(pose.M.m[i][2]) * dimensions.z;
            box.set(pose.t - extent, pose.t + extent);
            break;
        }
        case NX_SHAPE_CAPSULE: {
            // Bounds the two cap centres, then grows by the radius: upright, with height 2 and
            // radius 0.5, y runs from -1.5 to 1.5 about the centre.
            const NxVec3 axis = pose.M * NxVec3(0, height * 0.5f, 0);
            box.include(pose.t - axis);
            box.include(pose.t + axis);
            box.min -= NxVec3(radius, radius, radius);
            box.max += NxVec3(radius, radius, radius);
            break;
        }
        case NX_SHAPE_CONVEX:
        case NX_SHAPE_MESH: {
            const NxBounds3 local = triangleMesh ? triangleMesh->bounds : convexMesh->bounds;
            // The three bits of corner pick max or min for x, y and z: corner 5 is max x, min y,
            // max z. The box of the turned corners encloses the mesh but can be larger than its
            // tightest box.
            for (int corner = 0; corner < 8; ++corner)
                box.include(pose * NxVec3(corner & 1 ? local.max.x : local.min.x, corner & 2 ? local.max.y : local.min.y,
                                          corner & 4 ? local.max.z : local.min.z));
            break;
        }
    }
    return box;
}

bool ShapeCore::Raycast(const NxRay& ray, NxReal maxDistance, Hit& hit) const {
    const NxMat34 pose = GlobalPose();
    const NxVec3 origin = pose.multiplyByInverseRT(ray.orig);
    NxVec3 dir = pose.M.multiplyByTranspose(ray.dir);
    // normalize returns the old length, so a zero direction ends here as a miss.
    if (dir.normalize() == 0) return false;
    bool found = false;
    switch (type) {
        case NX_SHAPE_PLANE: found = RayPlane(origin, dir, planeNormal, planeD, maxDistance, hit); break;
        case NX_SHAPE_SPHERE: found = RaySphere(origin, dir, radius, maxDistance, hit); break;
        case NX_SHAPE_BOX: found = RayBox(origin, dir, dimensions, maxDistance, hit); break;
        case NX_SHAPE_CAPSULE: found = RayCapsule(origin, dir, radius, height * 0.5f, maxDistance, hit); break;
        case NX_SHAPE_MESH: {
            const TriangleMeshImpl& mesh = *triangleMesh;
            const bool doubleSided = (meshFlags & NX_MESH_DOUBLE_SIDED) != 0;
            NxReal best = maxDistance;
            std::vector<NxU32> candidates;
            mesh.TrianglesAlongRay(origin, dir, maxDistance, candidates);
            std::sort(candidates.begin(), candidates.end());  // ties go to the first cooked
            for (NxU32 triangle : candidates) {
                const size_t i = static_cast<size_t>(triangle) * 3;
                NxReal t, u, v;
                // Passing the best distance so far lets the test refuse triangles that lie behind
                // the current hit.
                if (!RayTriangle(origin, dir, mesh.vertices[mesh.indices[i]], mesh.vertices[mesh.indices[i + 1]],
                                 mesh.vertices[mesh.indices[i + 2]], doubleSided, best, t, u, v))
                    continue;
                if (found && t >= hit.distance) continue;  // the first of equals stays
                found = true;
                best = t;
                hit.distance = t;
                hit.u = u;
                hit.v = v;
                hit.face = static_cast<NxU32>(i / 3);
                hit.hasFace = true;
                hit.normal = mesh.normals[i / 3];
                // Seen from behind (double-sided only): the normal turns to the ray.
                if (hit.normal.dot(dir) > 0) hit.normal = -hit.normal;
            }
            break;
        }
        case NX_SHAPE_CONVEX: {
            const ConvexMeshImpl& hull = *convexMesh;
            // A ray that starts inside hits at once, at distance 0, with a normal facing back
            // along it.
            if (InsideHull(origin, hull)) {
                hit.distance = 0;
                hit.normal = -dir;
                found = true;
                break;
            }
            // Clips the ray against the face planes: it is inside the hull between the last plane
            // it enters and the first it leaves. From x = -3 along +x, against faces at x = -1 and
            // x = 1, enter becomes 2 and exit 4, so the hit is at 2.
            double enter = 0, exit = maxDistance;
            NxVec3 normal;
            bool entered = false, missed = false;
            for (size_t i = 0; i + 3 < hull.planes.size() && !missed; i += 4) {
                const NxVec3 n(hull.planes[i], hull.planes[i + 1], hull.planes[i + 2]);
                const double denom = n.dot(dir), dist = static_cast<double>(n.dot(origin)) - hull.planes[i + 3];
                if (denom == 0) {
                    // Parallel to this face: outside it the ray can never get in, otherwise the
                    // face sets no bound.
                    missed = dist > 0;
                    continue;
                }
                const double t = -dist / denom;
                if (denom < 0) {
                    // The first entering plane is taken even when its t is negative, so that a
                    // normal is known; enter itself never drops below zero.
                    if (t > enter || !entered) {
                        enter = std::max(enter, t);
                        normal = n;
                        entered = true;
                    }
                } else {
                    exit = std::min(exit, t);
                }
            }
            // No hit if no plane was entered, if the ray leaves before it has entered them all, or
            // if the entry is out of range.
            if (missed || !entered || enter > exit || enter > maxDistance) break;
            hit.distance = static_cast<NxReal>(enter);
            hit.normal = normal;
            found = true;
            break;
        }
        default: break;
    }
    if (!found) return false;
    // Back to world space; the impact is recomputed on the world ray so that
    // it lies on it exactly.
    hit.point = ray.orig + ray.dir * hit.distance;
    // A normal is a direction, so it is rotated but not translated.
    hit.normal = pose.M * hit.normal;
    return true;
}

// Works in the shape's frame, where the radius needs no conversion, as poses do not scale. The
// limit has kTouch added so that a touching pair counts.
bool ShapeCore::OverlapsSphere(const NxSphere& sphere) const {
    const NxMat34 pose = GlobalPose();
    const NxVec3 c = pose.multiplyByInverseRT(sphere.center);
    const NxReal r = sphere.radius;
    switch (type) {
        // A signed distance, so a sphere far below the plane overlaps too.
        case NX_SHAPE_PLANE: return planeNormal.dot(c) - planeD <= r + kTouch;
        case NX_SHAPE_SPHERE: return c.magnitude() <= r + radius + kTouch;
        case NX_SHAPE_BOX: return std::sqrt(PointBoxDistanceSquared(c, dimensions)) <= r + kTouch;
        case NX_SHAPE_CAPSULE: {
            const NxVec3 a(0, -height * 0.5f, 0), b(0, height * 0.5f, 0);
            return (c - ClosestPointOnSegment(c, a, b)).magnitude() <= r + radius + kTouch;
        }
        case NX_SHAPE_MESH: {
            NxBounds3 near;
            // Padded by the same reach as the comparison below, which PointMeshDistance relies on.
            near.set(c - NxVec3(r + kTouch, r + kTouch, r + kTouch), c + NxVec3(r + kTouch, r + kTouch, r + kTouch));
            return PointMeshDistance(c, *triangleMesh, near) <= r + kTouch;
        }
        case NX_SHAPE_CONVEX:
            // The distance is to the surface alone: a sphere of radius 1 in the middle of a hull
            // 10 wide is 5 away from each side face and would be missed without the inside test. A
            // triangle mesh gets no such test, as it is treated as a bare surface.
            return InsideHull(c, *convexMesh) ||
                   PointMeshDistance(c, convexMesh->vertices, convexMesh->indices) <= r + kTouch;
        default: return false;
    }
}

// Reduces the capsule to its core segment in the shape's frame and compares distances with the
// radii.
bool ShapeCore::OverlapsCapsule(const NxCapsule& capsule) const {
    const NxMat34 pose = GlobalPose();
    const NxVec3 p0 = pose.multiplyByInverseRT(capsule.p0), p1 = pose.multiplyByInverseRT(capsule.p1);
    const NxReal r = capsule.radius;
    switch (type) {
        // Height above a plane changes linearly along the segment, so its lowest point is one of
        // the ends.
        case NX_SHAPE_PLANE: return std::min(planeNormal.dot(p0), planeNormal.dot(p1)) - planeD <= r + kTouch;
        case NX_SHAPE_SPHERE:
            return (ClosestPointOnSegment(NxVec3(), p0, p1)).magnitude() <= r + radius + kTouch;
        case NX_SHAPE_BOX: return std::sqrt(SegmentBoxDistanceSquared(p0, p1, dimensions)) <= r + kTouch;
        case NX_SHAPE_CAPSULE: {
            const NxVec3 a(0, -height * 0.5f, 0), b(0, height * 0.5f, 0);
            return std::sqrt(SegmentSegmentDistanceSquared(p0, p1, a, b)) <= r + radius + kTouch;
        }
        case NX_SHAPE_MESH: {
            NxBounds3 near;
            near.include(p0);
            near.include(p1);
            near.min -= NxVec3(r + kTouch, r + kTouch, r + kTouch);
            near.max += NxVec3(r + kTouch, r + kTouch, r + kTouch);
            return SegmentMeshDistance(p0, p1, *triangleMesh, near) <= r + kTouch;
        }
        case NX_SHAPE_CONVEX:
            // Testing the two ends is enough for the inside: a segment that passes through with
            // both ends outside crosses the surface and has distance zero.
            return InsideHull(p0, *convexMesh) || InsideHull(p1, *convexMesh) ||
                   SegmentMeshDistance(p0, p1, convexMesh->vertices, convexMesh->indices) <= r + kTouch;
        default: return false;
    }
}

bool ShapeCore::OverlapsBox(const NxMat34& boxPose, const NxVec3& half) const {
    const NxMat34 pose = GlobalPose();
    // The box in this shape's frame.
    const NxMat34 box = pose.inverseRT() * boxPose;
    switch (type) {
        case NX_SHAPE_PLANE: {
            // The box's deepest corner along the normal.
            NxReal reach = 0;
            // Sums how far each half axis reaches along the normal. For an unturned unit-half box
            // and a normal along y it is 1, so with the centre 0.8 above the plane the lowest
            // corner is at -0.2.
            for (int i = 0; i < 3; ++i) reach += std::fabs(planeNormal.dot(box.M.getColumn(i))) * half[i];
            return planeNormal.dot(box.t) - reach - planeD <= kTouch;
        }
        case NX_SHAPE_SPHERE:
            // Done the other way round, in the box's frame, because the distance function expects
            // a box centred on the origin and aligned with the axes. The capsule case does
            // likewise.
            return std::sqrt(PointBoxDistanceSquared(boxPose.multiplyByInverseRT(pose.t), half)) <= radius + kTouch;
        case NX_SHAPE_BOX: return BoxesOverlap(NxMat34(), dimensions, box, half, kTouch);
        case NX_SHAPE_CAPSULE: {
            const NxVec3 axis = pose.M * NxVec3(0, height * 0.5f, 0);
            const NxVec3 a = boxPose.multiplyByInverseRT(pose.t - axis), b = boxPose.multiplyByInverseRT(pose.t + axis);
            return std::sqrt(SegmentBoxDistanceSquared(a, b, half)) <= radius + kTouch;
        }
        case NX_SHAPE_MESH: {
            // The triangles the mesh's tree gives for the box's bounds, each
            // taken into the box's frame.
            NxVec3 extent;
            // The bounds of the turned box in the mesh's frame, widened by kTouch so that the tree
            // does not leave out a triangle that merely touches.
            for (int i = 0; i < 3; ++i)
                extent[i] = std::fabs(box.M.m[i][0]) * half.x + std::fabs(box.M.m[i][1]) * half.y +
                            std::fabs(box.M.m[i][2]) * half.z + kTouch;
            NxBounds3 near;
            near.set(box.t - extent, box.t + extent);
            std::vector<NxU32> candidates;
            triangleMesh->TrianglesInBox(near, candidates);
            const NxMat34 toBox = box.inverseRT();
            for (NxU32 t : candidates)
                if (BoxTriangleOverlap(half, toBox * triangleMesh->vertices[triangleMesh->indices[3 * t]],
                                       toBox * triangleMesh->vertices[triangleMesh->indices[3 * t + 1]],
                                       toBox * triangleMesh->vertices[triangleMesh->indices[3 * t + 2]], kTouch))
                    return true;
            return false;
        }
        default: {
            // Hulls: by the world boxes.
            NxVec3 extent;
            for (int i = 0; i < 3; ++i)
                extent[i] = std::fabs(boxPose.M.m[i][0]) * half.x + std::fabs(boxPose.M.m[i][1]) * half.y +
                            std::fabs(boxPose.M.m[i][2]) * half.z;
            // Compares bounds, not faces, so the answer can be true for a box that lies near a
            // slanted side of the hull without reaching it.
            const NxBounds3 mine = WorldBounds();
            // A gap on one world axis is enough to separate the two. The comparison is strict, so
            // boxes that just meet still overlap.
            for (int i = 0; i < 3; ++i)
                if (boxPose.t[i] - extent[i] > mine.max[i] || mine.min[i] > boxPose.t[i] + extent[i]) return false;
            return true;
        }
    }
}

}  // namespace physx_layer
