#pragma once
// Shared by the files of the physics layer only.
#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/kernel/kernel_api.h"
#include "platform/physx/detail/physx.h"
#include "platform/physx/physx_testing.h"

namespace physx_layer {

class Sdk;
class Scene;
class Actor;
class ShapeCore;
class World;
void WorldDelete(World* world);
struct WorldDeleter {
    void operator()(World* world) const { WorldDelete(world); }
};

// ---- The call log and injected failures ------------------------------------------------------------
// The calls, their log and the failures tests inject live in the layer's own
// call book, as in the other layers. One lock for the labels, the messages
// and the SDK singleton; scenes have their own for the query tree.
com_calls::CallBook& Book();
std::recursive_mutex& LogMutex();

// Argument text in the log: floats in shortest round-trip form, vectors in
// parentheses, objects by their labels.
void Append(std::string& out, float value);
void Append(std::string& out, double value);
void Append(std::string& out, bool value);
void Append(std::string& out, NxU32 value);
void Append(std::string& out, NxI32 value);
void Append(std::string& out, NxU16 value);
void Append(std::string& out, uint64_t value);
void Append(std::string& out, const char* value);
void Append(std::string& out, const std::string& value);
void Append(std::string& out, const NxVec3& value);
void Append(std::string& out, const NxExtendedVec3& value);
void Append(std::string& out, const NxQuat& value);
void Append(std::string& out, const NxMat33& value);
void Append(std::string& out, const NxMat34& value);
void Append(std::string& out, const NxGroupsMask& value);
void Append(std::string& out, const NxRay& value);
void Append(std::string& out, const NxSphere& value);
void Append(std::string& out, const NxCapsule& value);
void Append(std::string& out, const void* object);  // its label, "null" or "user@"
template <class E, class = std::enable_if_t<std::is_enum_v<E>>>
void Append(std::string& out, E value) {
    Append(out, static_cast<NxI32>(value));
}

// Shorthand for an object argument of the log.
inline const void* P(const void* p) { return p; }

// Objects are named in the log by their label ("actor#3").
std::string MakeLabel(const void* object, const char* kind);
void DropLabel(const void* object);
void ResetLabelCounters();  // a new SDK numbers its objects from 1

// Writes "Interface::method(arguments)", marked when made while `scene`
// simulates.
void WriteLine(const Scene* scene, const char* method, const std::string& arguments);
template <class... A>
void LogCall(const Scene* scene, const char* method, const A&... args) {
    std::string text;
    bool first = true;
    ((first ? (void)(first = false) : (void)text.append(", "), Append(text, args)), ...);
    WriteLine(scene, method, text);
}
// True when an injected failure makes this call of the method fail
// ("NxScene::createActor"); each use is a call site of its own in the book.
#define PHYSX_FAILS(fullName)                                                            \
    ([]() -> bool {                                                                      \
        static ::com_calls::CallBook::Site physx_site_(::physx_layer::Book(), fullName); \
        return ::physx_layer::Book().Enter(physx_site_) != S_OK;                         \
    }())
// A message to the output stream (when one was given) and to the log.
void Report(NxErrorCode code, const std::string& message);

// ---- The allocator -------------------------------------------------------------------------------------
NxUserAllocator* CurrentAllocator();  // the SDK's, or the layer's own heap
// Each record remembers the allocator it came from (in a header before it),
// so that it goes back there even when freed after the SDK.
constexpr size_t kRecordHeader = alignof(std::max_align_t);
template <class T, class... A>
T* Make(A&&... args) {
    static_assert(alignof(T) <= kRecordHeader);
    NxUserAllocator* allocator = CurrentAllocator();
    void* memory = allocator->malloc(sizeof(T) + kRecordHeader, NX_MEMORY_PERSISTENT);
    if (!memory) return nullptr;
    *static_cast<NxUserAllocator**>(memory) = allocator;
    return new (static_cast<char*>(memory) + kRecordHeader) T(std::forward<A>(args)...);
}
// `object` must point to the record as made (its most derived type).
template <class T>
void Destroy(T* object) {
    if (!object) return;
    void* memory = reinterpret_cast<char*>(object) - kRecordHeader;
    NxUserAllocator* allocator = *static_cast<NxUserAllocator**>(memory);
    object->~T();
    allocator->free(memory);
}
std::atomic<int>& LiveCount();

// ---- Meshes ---------------------------------------------------------------------------------------------------
class TriangleMeshImpl final : public NxTriangleMesh {
public:
    TriangleMeshImpl();
    ~TriangleMeshImpl() override;
    NxU32 getSubmeshCount() const override { return 1; }
    NxU32 getCount(NxU32 submesh, NxInternalArray array) const override;
    NxInternalFormat getFormat(NxU32 submesh, NxInternalArray array) const override;
    const void* getBase(NxU32 submesh, NxInternalArray array) const override;
    NxU32 getStride(NxU32 submesh, NxInternalArray array) const override;
    NxMaterialIndex getTriangleMaterial(NxTriangleID triangle) const override;
    NxU32 getReferenceCount() override { return static_cast<NxU32>(references); }
    std::vector<NxVec3> vertices;
    std::vector<NxU32> indices;  // three per triangle
    std::vector<NxU16> materials;  // one per triangle, or none
    std::vector<NxVec3> normals;   // one per triangle, from its winding
    NxBounds3 bounds;
    int references = 0;  // shapes using it
    std::string label;

    // A bounding-volume tree over the triangles, built at creation.
    struct Node {
        NxBounds3 box;
        int left = -1, right = -1;
        NxU32 first = 0, count = 0;  // leaf range in `order`
    };
    std::vector<Node> tree;
    std::vector<NxU32> order;  // triangle numbers, leaf by leaf
    void BuildTree();
    // Triangles whose boxes meet a box (local frame).
    void TrianglesInBox(const NxBounds3& box, std::vector<NxU32>& out) const;
    // Triangles whose boxes a ray meets within [0, maxDist] (local frame).
    void TrianglesAlongRay(const NxVec3& origin, const NxVec3& dir, NxReal maxDist, std::vector<NxU32>& out) const;
};

class ConvexMeshImpl final : public NxConvexMesh {
public:
    ConvexMeshImpl();
    ~ConvexMeshImpl() override;
    NxU32 getSubmeshCount() const override { return 1; }
    NxU32 getCount(NxU32 submesh, NxInternalArray array) const override;
    NxInternalFormat getFormat(NxU32 submesh, NxInternalArray array) const override;
    const void* getBase(NxU32 submesh, NxInternalArray array) const override;
    NxU32 getStride(NxU32 submesh, NxInternalArray array) const override;
    NxU32 getReferenceCount() override { return static_cast<NxU32>(references); }
    std::vector<NxVec3> vertices;  // the hull's
    std::vector<NxU32> indices;    // the hull's faces as triangles, outward
    std::vector<NxReal> planes;    // per triangle: n.x, n.y, n.z, d with n·x = d on the face
    std::vector<NxVec3> normals;
    NxBounds3 bounds;
    int references = 0;
    std::string label;
};

class Skeleton final : public NxCCDSkeleton {
public:
    Skeleton();
    ~Skeleton() override;
    NxU32 getVertexCount() const override { return static_cast<NxU32>(vertices.size()); }
    const NxVec3* getVertices() const override { return vertices.empty() ? nullptr : vertices.data(); }
    NxU32 getReferenceCount() override { return static_cast<NxU32>(references); }
    std::vector<NxVec3> vertices;
    int references = 0;
    std::string label;
};

// ---- Geometry of shapes ----------------------------------------------------------------------------------
struct Hit {
    NxReal distance = 0;
    NxVec3 point;
    NxVec3 normal;
    NxU32 face = 0;
    NxReal u = 0, v = 0;
    bool hasFace = false;
};

class ShapeCore {
public:
    ShapeCore(Actor* actor, const NxShapeDesc& desc);
    virtual ~ShapeCore() = default;
    virtual NxShape* Interface() = 0;
    NxShapeType type;
    Actor* actor;
    NxMat34 localPose;
    NxU32 flags;
    NxCollisionGroup group;
    NxMaterialIndex material;
    NxReal density, mass, skinWidth;
    NxGroupsMask groupsMask;
    NxCCDSkeleton* ccdSkeleton;
    uint64_t serial;  // creation order across the scene
    std::string label;
    // Per kind.
    NxVec3 planeNormal{0, 0, 1};
    NxReal planeD = 0;
    NxReal radius = 0;
    NxReal height = 0;
    NxVec3 dimensions;
    NxU32 capsuleFlags = 0;
    NxU32 meshFlags = 0;
    TriangleMeshImpl* triangleMesh = nullptr;
    ConvexMeshImpl* convexMesh = nullptr;

    NxMat34 GlobalPose() const;  // from the actor's published pose
    NxBounds3 WorldBounds() const;
    // The first hit along a world ray, no farther than maxDistance.
    bool Raycast(const NxRay& ray, NxReal maxDistance, Hit& hit) const;
    bool OverlapsSphere(const NxSphere& sphere) const;
    bool OverlapsCapsule(const NxCapsule& capsule) const;
    // A box by the world pose of its centre and its half extents.
    bool OverlapsBox(const NxMat34& boxPose, const NxVec3& half) const;
    bool IsTrigger() const { return (flags & NX_TRIGGER_ENABLE) != 0; }
    void Changed();  // geometry or pose: the query tree and the step follow
};

// A hit as the engine reads it: only the fields the hint flags ask for.
void FillHit(const ShapeCore& shape, NxShape* nxShape, const Hit& found, NxU32 hintFlags, NxRaycastHit& hit);

// Closed forms in a shape's local frame (the ray's direction need not be
// unit length in some callers; these take unit directions).
bool RaySphere(const NxVec3& origin, const NxVec3& dir, NxReal radius, NxReal maxDist, Hit& hit);
bool RayBox(const NxVec3& origin, const NxVec3& dir, const NxVec3& half, NxReal maxDist, Hit& hit);
bool RayCapsule(const NxVec3& origin, const NxVec3& dir, NxReal radius, NxReal halfHeight, NxReal maxDist, Hit& hit);
// Closest point of a triangle to a point.
NxVec3 ClosestPointOnTriangle(const NxVec3& p, const NxVec3& a, const NxVec3& b, const NxVec3& c);
// The closest points of a segment and a triangle.
void SegmentTriangleClosest(const NxVec3& p0, const NxVec3& p1, const NxVec3& a, const NxVec3& b, const NxVec3& c,
                            NxVec3& onSegment, NxVec3& onTriangle);
// A ray and a triangle: distance and barycentric u, v (impact = (1-u-v)a + u b + v c).
bool RayTriangle(const NxVec3& origin, const NxVec3& dir, const NxVec3& a, const NxVec3& b, const NxVec3& c,
                 bool doubleSided, NxReal maxDist, NxReal& t, NxReal& u, NxReal& v);
bool RayPlane(const NxVec3& origin, const NxVec3& dir, const NxVec3& normal, NxReal d, NxReal maxDist, Hit& hit);
NxVec3 ClosestPointOnSegment(const NxVec3& p, const NxVec3& a, const NxVec3& b);
NxReal SegmentSegmentDistanceSquared(const NxVec3& p0, const NxVec3& p1, const NxVec3& q0, const NxVec3& q1);
// Whether two oriented boxes (centre poses, half extents) meet, touching
// within `tolerance` included, by their separating axes.
bool BoxesOverlap(const NxMat34& poseA, const NxVec3& halfA, const NxMat34& poseB, const NxVec3& halfB,
                  NxReal tolerance);
// The same for a box centred in its own frame and a triangle given in that frame.
bool BoxTriangleOverlap(const NxVec3& half, const NxVec3& a, const NxVec3& b, const NxVec3& c, NxReal tolerance);
// Distance from a local point to a box of half extents (0 inside).
NxReal PointBoxDistanceSquared(const NxVec3& p, const NxVec3& half);
NxReal SegmentBoxDistanceSquared(const NxVec3& a, const NxVec3& b, const NxVec3& half);

// Why a shape descriptor is refused (null when it is fine).
const char* CheckShapeDesc(const NxShapeDesc& desc, bool onBody);
// A new shape of an actor, of the descriptor's kind (already checked).
ShapeCore* MakeShape(Actor* actor, const NxShapeDesc& desc);
void DestroyShape(ShapeCore* shape);
// Mass, centre and diagonal inertia of one shape of the given density.
void ShapeMass(const ShapeCore& shape, NxReal density, NxReal& mass, NxVec3& inertia);

// ---- Sweeps ------------------------------------------------------------------------------------------------
// A volume the controllers sweep: a capsule (segment and radius) or an
// axis-aligned box (centre and half extents), in world space.
struct Volume {
    bool box = false;
    NxVec3 p0, p1;
    NxReal radius = 0;
    NxVec3 centre, half;
    Volume Moved(const NxVec3& by) const {
        Volume v = *this;
        v.p0 += by;
        v.p1 += by;
        v.centre += by;
        return v;
    }
    NxBounds3 Bounds() const;
};
struct SweepHit {
    NxReal t = 1;  // fraction of the motion
    NxVec3 point, normal;  // normal: from the shape toward the volume
    const ShapeCore* shape = nullptr;
};
// The gap between a volume and a shape (negative when they overlap), the
// normal from the shape toward the volume and the nearest point on the shape.
NxReal VolumeGap(const Volume& volume, const ShapeCore& shape, NxVec3& normal, NxVec3& point);
// The first time of contact along `motion` within [0, 1], keeping `skin` from
// the shape. A volume already within the skin that is not moving closer is
// not stopped by it.
bool SweepShape(const Volume& volume, const NxVec3& motion, NxReal skin, const ShapeCore& shape, SweepHit& hit);
// The first hit among the scene's shapes the groups (and mask) let through.
bool SweepScene(const Scene& scene, const Volume& volume, const NxVec3& motion, NxReal skin, NxU32 activeGroups,
                const NxGroupsMask* groupsMask, const Actor* ignore, SweepHit& hit);
// The segment parameter of the point nearest to a box (half extents, local frame).
double SegmentBoxClosest(const NxVec3& a, const NxVec3& b, const NxVec3& half);
void SegmentSegmentClosest(const NxVec3& p0, const NxVec3& p1, const NxVec3& q0, const NxVec3& q1, NxVec3& onP,
                           NxVec3& onQ);

// ---- Filtering ------------------------------------------------------------------------------------------
struct FilterSettings {
    // As a scene starts: every result is empty, and passes.
    NxFilterOp op0 = NX_FILTEROP_AND, op1 = NX_FILTEROP_AND, op2 = NX_FILTEROP_AND;
    bool value = false;
    NxGroupsMask k0, k1;
};
NxGroupsMask Combine(const NxGroupsMask& a, const NxGroupsMask& b, NxFilterOp op);
// ((a op0 K0) op2 (b op1 K1)) has a bit set exactly when the filter bool says.
bool FilterPasses(const FilterSettings& filter, const NxGroupsMask& a, const NxGroupsMask& b);

// ---- Materials -----------------------------------------------------------------------------------------
class Material final : public NxMaterial {
public:
    Material(Scene* scene, NxMaterialIndex index, const NxMaterialDesc& desc);
    ~Material() override;
    NxMaterialIndex getMaterialIndex() override;
    void loadFromDesc(const NxMaterialDesc& desc) override;
    void saveToDesc(NxMaterialDesc& desc) const override;
    void setDynamicFriction(NxReal value) override;
    NxReal getDynamicFriction() const override;
    void setStaticFriction(NxReal value) override;
    NxReal getStaticFriction() const override;
    void setRestitution(NxReal value) override;
    NxReal getRestitution() const override;
    void setDynamicFrictionV(NxReal value) override;
    NxReal getDynamicFrictionV() const override;
    void setStaticFrictionV(NxReal value) override;
    NxReal getStaticFrictionV() const override;
    void setDirOfAnisotropy(const NxVec3& dir) override;
    NxVec3 getDirOfAnisotropy() const override;
    void setFlags(NxU32 flags) override;
    NxU32 getFlags() const override;
    void setFrictionCombineMode(NxCombineMode mode) override;
    NxCombineMode getFrictionCombineMode() const override;
    void setRestitutionCombineMode(NxCombineMode mode) override;
    NxCombineMode getRestitutionCombineMode() const override;
    void setSpring(const NxSpringDesc& spring) override;
    bool getSpring(NxSpringDesc& spring) const override;

    Scene* scene;
    NxMaterialIndex index;
    NxMaterialDesc desc;  // spring pointer unused: see spring below
    NxSpringDesc spring;
    bool hasSpring = false;
    std::string label;
};

// ---- Actors ------------------------------------------------------------------------------------------------
// Motion state published to readers, and the same produced by a step.
struct Motion {
    NxMat34 pose;
    NxVec3 linear, angular;
    bool sleeping = false;
    NxReal wakeCounter = 0.4f;
};

class Actor final : public NxActor {
public:
    Actor(Scene* scene, const NxActorDesc& desc);
    ~Actor() override;

    NxScene& getScene() const override;
    bool isDynamic() const override;
    void raiseActorFlag(NxActorFlag flag) override;
    void clearActorFlag(NxActorFlag flag) override;
    bool readActorFlag(NxActorFlag flag) const override;
    void raiseBodyFlag(NxBodyFlag flag) override;
    void clearBodyFlag(NxBodyFlag flag) override;
    bool readBodyFlag(NxBodyFlag flag) const override;
    void setGroup(NxActorGroup group) override;
    NxActorGroup getGroup() const override;
    NxShape* createShape(const NxShapeDesc& desc) override;
    void releaseShape(NxShape& shape) override;
    NxU32 getNbShapes() const override;
    NxShape* const* getShapes() const override;
    void setGlobalPose(const NxMat34& pose) override;
    void setGlobalPosition(const NxVec3& position) override;
    void setGlobalOrientation(const NxMat33& orientation) override;
    void setGlobalOrientationQuat(const NxQuat& orientation) override;
    NxMat34 getGlobalPose() const override;
    NxVec3 getGlobalPosition() const override;
    NxMat33 getGlobalOrientation() const override;
    NxQuat getGlobalOrientationQuat() const override;
    void moveGlobalPose(const NxMat34& pose) override;
    void moveGlobalPosition(const NxVec3& position) override;
    void moveGlobalOrientation(const NxMat33& orientation) override;
    void moveGlobalOrientationQuat(const NxQuat& orientation) override;
    void setMass(NxReal mass) override;
    NxReal getMass() const override;
    void setMassSpaceInertiaTensor(const NxVec3& inertia) override;
    NxVec3 getMassSpaceInertiaTensor() const override;
    bool updateMassFromShapes(NxReal density, NxReal totalMass) override;
    void setCMassOffsetLocalPosition(const NxVec3& position) override;
    void setCMassOffsetGlobalPosition(const NxVec3& position) override;
    NxVec3 getCMassLocalPosition() const override;
    NxVec3 getCMassGlobalPosition() const override;
    void addForce(const NxVec3& force, NxForceMode mode, bool wakeup) override;
    void addLocalForce(const NxVec3& force, NxForceMode mode, bool wakeup) override;
    void addForceAtPos(const NxVec3& force, const NxVec3& pos, NxForceMode mode, bool wakeup) override;
    void addForceAtLocalPos(const NxVec3& force, const NxVec3& pos, NxForceMode mode, bool wakeup) override;
    void addLocalForceAtPos(const NxVec3& force, const NxVec3& pos, NxForceMode mode, bool wakeup) override;
    void addLocalForceAtLocalPos(const NxVec3& force, const NxVec3& pos, NxForceMode mode, bool wakeup) override;
    void addTorque(const NxVec3& torque, NxForceMode mode, bool wakeup) override;
    void addLocalTorque(const NxVec3& torque, NxForceMode mode, bool wakeup) override;
    void setLinearDamping(NxReal value) override;
    NxReal getLinearDamping() const override;
    void setAngularDamping(NxReal value) override;
    NxReal getAngularDamping() const override;
    void setMaxAngularVelocity(NxReal value) override;
    NxReal getMaxAngularVelocity() const override;
    void setLinearVelocity(const NxVec3& velocity) override;
    NxVec3 getLinearVelocity() const override;
    void setAngularVelocity(const NxVec3& velocity) override;
    NxVec3 getAngularVelocity() const override;
    NxVec3 getPointVelocity(const NxVec3& worldPoint) const override;
    NxVec3 getLocalPointVelocity(const NxVec3& localPoint) const override;
    NxReal computeKineticEnergy() const override;
    void wakeUp(NxReal wakeCounterValue) override;
    void putToSleep() override;
    bool isSleeping() const override;
    void setSleepLinearVelocity(NxReal threshold) override;
    NxReal getSleepLinearVelocity() const override;
    void setSleepAngularVelocity(NxReal threshold) override;
    NxReal getSleepAngularVelocity() const override;

    // A free body: dynamic and not kinematic.
    bool IsFree() const { return body && !(bodyFlags & NX_BF_KINEMATIC); }
    bool IsKinematic() const { return body && (bodyFlags & NX_BF_KINEMATIC); }
    // The world inertia tensor's product with a vector.
    NxVec3 WorldInertiaTimes(const NxVec3& w) const;
    NxVec3 WorldInverseInertiaTimes(const NxVec3& t) const;
    // Applies an impulse-like mode at once, or keeps a force for the next simulate.
    void ApplyForce(const NxVec3& worldForce, const NxVec3* worldPoint, NxForceMode mode, bool wakeup, bool torque);
    void SetAwake(NxReal counter);
    void ShapesChanged();  // the step rebuilds the body
    bool ComputeMass(NxReal density, NxReal totalMass);  // from the shapes, no log

    Scene* scene;
    bool body;
    NxU32 actorFlags;
    NxU32 bodyFlags = 0;
    NxActorGroup group;
    std::vector<ShapeCore*> shapes;
    std::vector<NxShape*> shapeList;
    Motion motion;  // published
    NxReal mass = 0;
    NxVec3 inertia;  // mass-space, diagonal in the actor's frame
    NxVec3 cmassLocal;
    NxReal linearDamping = 0, angularDamping = 0.05f, maxAngularVelocity = -1.0f;
    NxReal sleepLinear = -1.0f, sleepAngular = -1.0f;
    NxU32 solverIterations = 4;
    // Forces (world, at the centre of mass) and torques for the next simulate.
    NxVec3 force, torque;
    bool hasTarget = false;
    NxMat34 target;  // kinematic target
    uint64_t serial;
    bool inScene = false;  // false until a creation held while simulating is applied
    std::string label;
};

// ---- Joints and effectors -------------------------------------------------------------------------------
struct LimitPlane {
    NxVec3 normal;
    NxReal d;  // n·x + d = 0
    NxReal restitution;
};

class JointCore {
public:
    JointCore(Scene* scene, const NxJointDesc& desc);
    virtual ~JointCore();
    virtual NxJoint* Interface() = 0;
    virtual NxJointDesc& Base() = 0;  // the kind's descriptor, as kept
    Scene* scene;
    NxJointType type;
    Actor* actors[2];
    NxJointState state = NX_JS_SIMULATING;
    std::vector<LimitPlane> planes;
    size_t planeCursor = 0;
    NxVec3 limitPoint;
    bool hasLimitPoint = false, limitPointOnActor2 = true;
    bool breakPending = false;   // broken by the step or the test side, not yet reported
    NxReal breakImpulse = 0;
    uint64_t serial;
    std::string label;
    void* constraint = nullptr;  // the step's constraint, while it acts
};
JointCore* MakeJoint(Scene* scene, const NxJointDesc& desc);
void DestroyJoint(JointCore* joint);
// An actor's pose, or the identity for the world (null).
NxMat34 PoseOf(const Actor* actor);

class Effector final : public NxSpringAndDamperEffector {
public:
    Effector(Scene* scene, const NxSpringAndDamperEffectorDesc& desc);
    ~Effector() override;
    void setBodies(NxActor* body1, const NxVec3& global1, NxActor* body2, const NxVec3& global2) override;
    void setLinearSpring(NxReal distCompressSaturate, NxReal distRelaxed, NxReal distStretchSaturate,
                         NxReal maxCompressForce, NxReal maxStretchForce) override;
    void getLinearSpring(NxReal& distCompressSaturate, NxReal& distRelaxed, NxReal& distStretchSaturate,
                         NxReal& maxCompressForce, NxReal& maxStretchForce) override;
    void setLinearDamper(NxReal velCompressSaturate, NxReal velStretchSaturate, NxReal maxCompressForce,
                         NxReal maxStretchForce) override;
    void getLinearDamper(NxReal& velCompressSaturate, NxReal& velStretchSaturate, NxReal& maxCompressForce,
                         NxReal& maxStretchForce) override;
    Scene* scene;
    NxSpringAndDamperEffectorDesc desc;
    std::string label;
};

// ---- Scenes ---------------------------------------------------------------------------------------------------
class Scene final : public NxScene {
public:
    Scene(Sdk* sdk, const NxSceneDesc& desc);
    ~Scene() override;

    NxPhysicsSDK& getPhysicsSDK() override;
    void setGravity(const NxVec3& gravity) override;
    void getGravity(NxVec3& gravity) override;
    void setTiming(NxReal maxTimestep, NxU32 maxIter, NxTimeStepMethod method) override;
    void getTiming(NxReal& maxTimestep, NxU32& maxIter, NxTimeStepMethod& method, NxU32* numSubSteps) const override;
    void simulate(NxReal elapsedTime) override;
    bool checkResults(NxSimulationStatus status, bool block) override;
    bool fetchResults(NxSimulationStatus status, bool block, NxU32* errorState) override;
    void flushStream() override;
    const NxProfileData* readProfileData(bool clearData) override;
    NxActor* createActor(const NxActorDesc& desc) override;
    void releaseActor(NxActor& actor) override;
    NxU32 getNbActors() const override;
    NxActor** getActors() override;
    NxJoint* createJoint(const NxJointDesc& desc) override;
    void releaseJoint(NxJoint& joint) override;
    NxU32 getNbJoints() const override;
    NxSpringAndDamperEffector* createSpringAndDamperEffector(const NxSpringAndDamperEffectorDesc& desc) override;
    void releaseEffector(NxSpringAndDamperEffector& effector) override;
    NxMaterial* createMaterial(const NxMaterialDesc& desc) override;
    void releaseMaterial(NxMaterial& material) override;
    NxMaterial* getMaterialFromIndex(NxMaterialIndex index) override;
    NxU32 getNbMaterials() const override;
    NxMaterialIndex getHighestMaterialIndex() const override;
    void setFilterOps(NxFilterOp op0, NxFilterOp op1, NxFilterOp op2) override;
    void setFilterBool(bool flag) override;
    void setFilterConstant0(const NxGroupsMask& mask) override;
    void setFilterConstant1(const NxGroupsMask& mask) override;
    void getFilterOps(NxFilterOp& op0, NxFilterOp& op1, NxFilterOp& op2) const override;
    bool getFilterBool() const override;
    NxGroupsMask getFilterConstant0() const override;
    NxGroupsMask getFilterConstant1() const override;
    void setGroupCollisionFlag(NxCollisionGroup group1, NxCollisionGroup group2, bool enable) override;
    bool getGroupCollisionFlag(NxCollisionGroup group1, NxCollisionGroup group2) const override;
    void setActorGroupPairFlags(NxActorGroup group1, NxActorGroup group2, NxU32 flags) override;
    NxU32 getActorGroupPairFlags(NxActorGroup group1, NxActorGroup group2) const override;
    void setActorPairFlags(NxActor& actorA, NxActor& actorB, NxU32 flags) override;
    NxU32 getActorPairFlags(NxActor& actorA, NxActor& actorB) const override;
    void setShapePairFlags(NxShape& shapeA, NxShape& shapeB, NxU32 flags) override;
    NxU32 getShapePairFlags(NxShape& shapeA, NxShape& shapeB) const override;
    void setUserContactReport(NxUserContactReport* report) override;
    NxUserContactReport* getUserContactReport() const override;
    void setUserTriggerReport(NxUserTriggerReport* report) override;
    NxUserTriggerReport* getUserTriggerReport() const override;
    void setUserNotify(NxUserNotify* notify) override;
    NxUserNotify* getUserNotify() const override;
    bool raycastAnyShape(const NxRay& worldRay, NxShapesType shapeType, NxU32 groups, NxReal maxDist,
                         const NxGroupsMask* groupsMask, NxShape** cache) const override;
    NxShape* raycastClosestShape(const NxRay& worldRay, NxShapesType shapeType, NxRaycastHit& hit, NxU32 groups,
                                 NxReal maxDist, NxU32 hintFlags, const NxGroupsMask* groupsMask,
                                 NxShape** cache) const override;
    NxU32 raycastAllShapes(const NxRay& worldRay, NxUserRaycastReport& report, NxShapesType shapeType, NxU32 groups,
                           NxReal maxDist, NxU32 hintFlags, const NxGroupsMask* groupsMask) const override;
    NxU32 overlapSphereShapes(const NxSphere& worldSphere, NxShapesType shapeType, NxU32 nbShapes, NxShape** shapes,
                              NxUserEntityReport<NxShape*>* callback, NxU32 activeGroups,
                              const NxGroupsMask* groupsMask, bool accurateCollision) override;
    NxU32 overlapCapsuleShapes(const NxCapsule& worldCapsule, NxShapesType shapeType, NxU32 nbShapes,
                               NxShape** shapes, NxUserEntityReport<NxShape*>* callback, NxU32 activeGroups,
                               const NxGroupsMask* groupsMask, bool accurateCollision) override;

    // Runs a change now, or holds it until the fetch while simulating.
    void Change(std::function<void()> change);
    bool Simulating() const { return simulating.load(std::memory_order_acquire); }
    // A shape passes a query's filters.
    bool QueryPasses(const ShapeCore& shape, NxShapesType kinds, NxU32 groups, const NxGroupsMask* mask,
                     bool ray) const;
    // Two shapes may touch (pair flags, groups, masks, collision flags).
    bool PairCollides(const ShapeCore& a, const ShapeCore& b) const;
    NxU32 ActorPairNotifyFlags(const Actor& a, const Actor& b) const;
    void TreeChanged() { treeDirty.store(true, std::memory_order_release); }
    // The shapes whose world boxes meet a box: brought up to date first.
    void Candidates(const NxBounds3& box, std::vector<const ShapeCore*>& out) const;
    void CandidatesAlongRay(const NxRay& ray, NxReal maxDist, std::vector<const ShapeCore*>& out) const;
    uint64_t NextSerial() { return ++serials; }
    void ForgetShape(ShapeCore* shape);
    void CheckObjectsIdle() const;

    Sdk* sdk;
    NxSceneDesc desc;  // as created (pointers to bounds and limits copied below)
    NxBounds3 maxBounds;
    bool hasMaxBounds = false;
    NxSceneLimits limits;
    bool hasLimits = false;
    NxVec3 gravity;
    NxReal maxTimestep;
    NxU32 maxIter;
    NxTimeStepMethod method;
    NxReal accumulated = 0;
    NxU32 lastSubSteps = 0;
    NxReal lastSubStepLength = 0;
    FilterSettings filter;
    NxU32 groupCollision[32] = {};  // bit j of word i: groups i and j collide
    std::map<std::pair<NxU32, NxU32>, NxU32> groupPairFlags;
    std::map<std::pair<uint64_t, uint64_t>, NxU32> actorPairFlags;
    std::map<std::pair<uint64_t, uint64_t>, NxU32> shapePairFlags;
    NxUserContactReport* contactReport = nullptr;
    NxUserTriggerReport* triggerReport = nullptr;
    NxUserNotify* notify = nullptr;
    std::vector<Actor*> actors;  // creation order
    std::vector<NxActor*> actorList;
    std::vector<Material*> materials;  // by index; null where released
    std::vector<JointCore*> joints;    // creation order
    std::vector<Effector*> effectors;
    std::vector<JointCore*> brokenJoints;  // broken by the step, reported at the fetch
    std::vector<JointCore*> injectedBreaks;  // broken by the test side, reported after those
    std::atomic<bool> simulating{false};  // queries on other threads read it
    std::vector<std::function<void()>> held;
    std::unique_ptr<World, WorldDeleter> world;
    NxProfileData profile;
    std::string label;
    std::atomic<uint64_t> serials{0};

    // The query tree: every shape's world box, rebuilt at the first query
    // after a change.
    struct TreeNode {
        NxBounds3 box;
        int left = -1, right = -1;  // children, or -1
        int first = 0, count = 0;   // leaf range in treeShapes
    };
    mutable std::mutex treeMutex;
    mutable std::atomic<bool> treeDirty{true};
    mutable std::vector<TreeNode> tree;
    mutable std::vector<const ShapeCore*> treeShapes;
    mutable std::vector<NxBounds3> treeBoxes;
    mutable size_t treeBounded = 0;  // treeShapes from here on are unbounded (planes)
    void RebuildTree() const;

    // Reports produced by the last simulate, delivered at the fetch.
    struct PendingContact {
        Actor* a;
        Actor* b;
        NxU32 events;
        std::vector<NxU32> stream;
        NxVec3 normalForce, frictionForce;
    };
    struct PendingTrigger {
        ShapeCore* trigger;
        ShapeCore* other;
        NxU32 status;
    };
    std::vector<PendingContact> stepContacts, injectedContacts;
    std::vector<PendingTrigger> stepTriggers;
    std::vector<Actor*> woke, slept;
    // Trigger pairs overlapping after the last simulate.
    std::map<std::pair<uint64_t, uint64_t>, std::pair<ShapeCore*, ShapeCore*>> triggerPairs;
    void FindTriggers();
    void DeliverReports();
};

// ---- The SDK ---------------------------------------------------------------------------------------------------
class Sdk final : public NxPhysicsSDK {
public:
    Sdk(NxUserAllocator* allocator, NxUserOutputStream* output, const NxPhysicsSDKDesc& desc);
    ~Sdk() override;
    void release() override;
    bool setParameter(NxParameter parameter, NxReal value) override;
    NxReal getParameter(NxParameter parameter) const override;
    NxScene* createScene(const NxSceneDesc& desc) override;
    void releaseScene(NxScene& scene) override;
    NxU32 getNbScenes() const override;
    NxScene* getScene(NxU32 i) override;
    NxTriangleMesh* createTriangleMesh(const NxStream& stream) override;
    void releaseTriangleMesh(NxTriangleMesh& mesh) override;
    NxU32 getNbTriangleMeshes() const override;
    NxConvexMesh* createConvexMesh(const NxStream& stream) override;
    void releaseConvexMesh(NxConvexMesh& mesh) override;
    NxU32 getNbConvexMeshes() const override;
    NxCCDSkeleton* createCCDSkeleton(const NxSimpleTriangleMesh& mesh) override;
    void releaseCCDSkeleton(NxCCDSkeleton& skeleton) override;

    NxUserAllocator* allocator;
    NxUserOutputStream* output;
    NxPhysicsSDKDesc desc;
    int references = 1;
    NxReal parameters[NX_PARAMS_NUM_VALUES];
    std::vector<Scene*> scenes;
    std::vector<TriangleMeshImpl*> triangleMeshes;
    std::vector<ConvexMeshImpl*> convexMeshes;
    std::vector<Skeleton*> skeletons;
};
Sdk* CurrentSdk();

// ---- The step ----------------------------------------------------------------------------------------------------
// The rigid-body world behind a scene (physx_step.cpp).
std::unique_ptr<World, WorldDeleter> MakeWorld(Scene* scene);
void WorldAddActor(World& world, Actor* actor);
void WorldRemoveActor(World& world, Actor* actor);
void WorldRebuildActor(World& world, Actor* actor);   // shapes, mass or flags changed
void WorldSyncActor(World& world, Actor* actor);      // pose or velocities set by the engine
void WorldStep(World& world, NxReal subStep, NxU32 count);  // fills the pending motions and reports
void WorldPublish(World& world);
void WorldAddJoint(World& world, JointCore* joint);     // starts acting (when not broken)
void WorldRemoveJoint(World& world, JointCore* joint);  // stops acting                       // pending motions become the actors' motions

}  // namespace physx_layer
