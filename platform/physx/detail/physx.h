#pragma once
// The physics layer: an SDK object, scenes of our own holding actors, shapes
// and materials, exact queries against those shapes and a step of the free
// bodies, behind the interfaces the engine was written against.
//
// The scene keeps every record and every value the engine set and answers
// them back; raycasts and overlaps are closed forms on its own geometry.
// `simulate` steps the bodies at once on the calling thread (through a rigid
// body solver kept inside the layer, with its own damping, sleeping and
// queries unused so that results stay deterministic) and holds the results;
// `fetchResults` publishes them and then delivers the reports. Until the
// fetch every read answers the state published before, and changes made in
// between are held and applied after it, in call order.
//
// Every call is written to a call log that tests read back (physx_testing.h).
// Records the layer keeps for the engine come from the allocator handed to
// NxCreatePhysicsSDK.
//
// Threads: queries may run from several threads at once and while another
// thread runs `simulate`; changes come from one thread at a time.
#include "platform/physx/detail/physx_types.h"
#include "platform/physx/detail/physx_joints.h"
#include "platform/physx/detail/physx_character.h"
#include "platform/physx/detail/physx_cooking.h"

class NxActor;
class NxShape;
class NxScene;
class NxMaterial;
class NxPhysicsSDK;
class NxTriangleMesh;
class NxConvexMesh;
class NxCCDSkeleton;
class NxPlaneShape;
class NxSphereShape;
class NxBoxShape;
class NxCapsuleShape;
class NxConvexShape;
class NxTriangleMeshShape;

constexpr NxU32 NX_PHYSICS_SDK_VERSION = 0x02060200;

// ---- Constants --------------------------------------------------------------------------------------
enum NxSDKCreateError {
    NXCE_NO_ERROR = 0,
    NXCE_PHYSX_NOT_FOUND = 1,
    NXCE_WRONG_VERSION = 2,
    NXCE_DESCRIPTOR_INVALID = 3,
    NXCE_CONNECTION_ERROR = 4,
    NXCE_RESET_ERROR = 5,
    NXCE_IN_USE_ERROR = 6,
};

enum NxErrorCode {
    NXE_NO_ERROR = 0,
    NXE_INVALID_PARAMETER = 1,
    NXE_INVALID_OPERATION = 2,
    NXE_OUT_OF_MEMORY = 3,
    NXE_INTERNAL_ERROR = 4,
    NXE_ASSERTION = 5,
    NXE_DB_INFO = 6,
    NXE_DB_WARNING = 7,
    NXE_DB_PRINT = 8,
};

enum NxAssertResponse { NX_AR_CONTINUE = 0, NX_AR_IGNORE = 1, NX_AR_BREAKPOINT = 2 };

enum NxParameter {
    NX_PENALTY_FORCE = 0,
    NX_SKIN_WIDTH = 1,
    NX_DEFAULT_SLEEP_LIN_VEL_SQUARED = 2,
    NX_DEFAULT_SLEEP_ANG_VEL_SQUARED = 3,
    NX_BOUNCE_THRESHOLD = 4,
    NX_DYN_FRICT_SCALING = 5,
    NX_STA_FRICT_SCALING = 6,
    NX_MAX_ANGULAR_VELOCITY = 7,
    NX_CONTINUOUS_CD = 8,
    NX_ADAPTIVE_FORCE = 68,
    NX_PARAMS_NUM_VALUES = 100,
};

enum NxTimeStepMethod { NX_TIMESTEP_FIXED = 0, NX_TIMESTEP_VARIABLE = 1 };
enum NxSimulationType { NX_SIMULATION_SW = 0, NX_SIMULATION_HW = 1 };
enum NxSimulationStatus { NX_RIGID_BODY_FINISHED = 1 << 0, NX_ALL_FINISHED = NX_RIGID_BODY_FINISHED };

enum NxShapeType {
    NX_SHAPE_PLANE = 0,
    NX_SHAPE_SPHERE = 1,
    NX_SHAPE_BOX = 2,
    NX_SHAPE_CAPSULE = 3,
    NX_SHAPE_CONVEX = 5,
    NX_SHAPE_MESH = 6,
};

// Shape kinds a query asks for.
enum NxShapesType { NX_STATIC_SHAPES = 1, NX_DYNAMIC_SHAPES = 2, NX_ALL_SHAPES = 3 };

enum NxShapeFlag {
    NX_TRIGGER_ON_ENTER = 1 << 0,
    NX_TRIGGER_ON_LEAVE = 1 << 1,
    NX_TRIGGER_ON_STAY = 1 << 2,
    NX_TRIGGER_ENABLE = NX_TRIGGER_ON_ENTER | NX_TRIGGER_ON_LEAVE | NX_TRIGGER_ON_STAY,
    NX_SF_VISUALIZATION = 1 << 3,
    NX_SF_DISABLE_COLLISION = 1 << 4,
    NX_SF_FEATURE_INDICES = 1 << 5,
    NX_SF_DISABLE_RAYCASTING = 1 << 6,
    NX_SF_POINT_CONTACT_FORCE = 1 << 7,
};

enum NxActorFlag { NX_AF_DISABLE_COLLISION = 1 << 0, NX_AF_DISABLE_RESPONSE = 1 << 1 };

enum NxBodyFlag {
    NX_BF_DISABLE_GRAVITY = 1 << 0,
    NX_BF_FROZEN_ROT_X = 1 << 4,
    NX_BF_FROZEN_ROT_Y = 1 << 5,
    NX_BF_FROZEN_ROT_Z = 1 << 6,
    NX_BF_KINEMATIC = 1 << 7,
    NX_BF_VISUALIZATION = 1 << 8,
    NX_BF_ENERGY_SLEEP_TEST = 1 << 11,
};

enum NxForceMode {
    NX_FORCE = 0,
    NX_IMPULSE = 1,
    NX_VELOCITY_CHANGE = 2,
    NX_SMOOTH_IMPULSE = 3,
    NX_SMOOTH_VELOCITY_CHANGE = 4,
    NX_ACCELERATION = 5,
};

enum NxContactPairFlag {
    NX_IGNORE_PAIR = 1 << 0,
    NX_NOTIFY_ON_START_TOUCH = 1 << 1,
    NX_NOTIFY_ON_END_TOUCH = 1 << 2,
    NX_NOTIFY_ON_TOUCH = 1 << 3,
};

enum NxFilterOp {
    NX_FILTEROP_AND = 0,
    NX_FILTEROP_OR = 1,
    NX_FILTEROP_XOR = 2,
    NX_FILTEROP_NAND = 3,
    NX_FILTEROP_NOR = 4,
    NX_FILTEROP_NXOR = 5,
    NX_FILTEROP_SWAP_AND = 6,
};

enum NxRaycastBit {
    NX_RAYCAST_SHAPE = 1 << 0,
    NX_RAYCAST_IMPACT = 1 << 1,
    NX_RAYCAST_NORMAL = 1 << 2,
    NX_RAYCAST_FACE_INDEX = 1 << 3,
    NX_RAYCAST_DISTANCE = 1 << 4,
    NX_RAYCAST_UV = 1 << 5,
    NX_RAYCAST_FACE_NORMAL = 1 << 6,
};

enum NxCombineMode { NX_CM_AVERAGE = 0, NX_CM_MIN = 1, NX_CM_MULTIPLY = 2, NX_CM_MAX = 3 };
enum NxMaterialFlag { NX_MF_ANISOTROPIC = 1 << 0 };
enum NxCapsuleShapeFlag { NX_SWEPT_SHAPE = 1 << 0 };
enum NxMeshShapeFlag { NX_MESH_SMOOTH_SPHERE_COLLISIONS = 1 << 0, NX_MESH_DOUBLE_SIDED = 1 << 1 };
enum NxMemoryType { NX_MEMORY_PERSISTENT = 0, NX_MEMORY_TEMP = 1 };


// ---- Callbacks the engine hands in ---------------------------------------------------------------------
// Slots in order: five-argument debug allocation (forwards to the next), debug
// allocation, typed allocation, allocation, reallocation, release, check,
// destructor.
class NxUserAllocator {
public:
    virtual void* mallocDEBUG(size_t size, const char* fileName, int line, const char* className, NxMemoryType type) {
        (void)className; (void)type;
        return mallocDEBUG(size, fileName, line);
    }
    virtual void* mallocDEBUG(size_t size, const char* fileName, int line) = 0;
    virtual void* malloc(size_t size, NxMemoryType type) = 0;
    virtual void* malloc(size_t size) = 0;
    virtual void* realloc(void* memory, size_t size) = 0;
    virtual void free(void* memory) = 0;
    virtual void check() {}
    virtual ~NxUserAllocator() = default;
};

class NxUserOutputStream {
public:
    virtual void reportError(NxErrorCode code, const char* message, const char* file, int line) = 0;
    virtual NxAssertResponse reportAssertViolation(const char* message, const char* file, int line) = 0;
    virtual void print(const char* message) = 0;
    virtual ~NxUserOutputStream() = default;
};

struct NxRaycastHit {
    NxShape* shape = nullptr;
    NxVec3 worldImpact;
    NxVec3 worldNormal;
    NxU32 faceID = 0;
    NxTriangleID internalFaceID = 0;
    NxReal distance = 0;
    NxReal u = 0, v = 0;
    NxMaterialIndex materialIndex = 0;
    NxU32 flags = 0;  // which of the fields are valid (NxRaycastBit)
};

class NxUserRaycastReport {
public:
    // Answers false to stop the query.
    virtual bool onHit(const NxRaycastHit& hit) = 0;
    virtual ~NxUserRaycastReport() = default;
};

template <class T>
class NxUserEntityReport {
public:
    virtual bool onEvent(NxU32 nbEntities, T* entities) = 0;
    virtual ~NxUserEntityReport() = default;
};

class NxUserTriggerReport {
public:
    virtual void onTrigger(NxShape& triggerShape, NxShape& otherShape, NxShapeFlag status) = 0;
    virtual ~NxUserTriggerReport() = default;
};

class NxJoint;
class NxUserNotify {
public:
    // Answers whether the layer may free the joint; this layer never does (the
    // engine keeps its pointer and releases it later).
    virtual bool onJointBreak(NxReal breakingImpulse, NxJoint& brokenJoint) = 0;
    virtual void onWake(NxActor** actors, NxU32 count) = 0;
    virtual void onSleep(NxActor** actors, NxU32 count) = 0;
    virtual ~NxUserNotify() = default;
};

// One actor pair's contacts. The stream is read with NxContactStreamIterator.
using NxConstContactStream = const NxU32*;
struct NxContactPair {
    NxActor* actors[2] = {nullptr, nullptr};
    NxConstContactStream stream = nullptr;
    NxVec3 sumNormalForce;
    NxVec3 sumFrictionForce;
    bool isDeletedActor[2] = {false, false};
};

// Walks a contact stream pair by pair, patch by patch and point by point.
// The force and feature entries of a point are present only when the pair's
// shape flags announce them (NX_SF_POINT_CONTACT_FORCE, NX_SF_FEATURE_INDICES).
class NxContactStreamIterator {
public:
    explicit NxContactStreamIterator(NxConstContactStream stream);
    NxU32 getNumPairs() const { return numPairs_; }
    bool goNextPair();
    NxShape* getShape(NxU32 index) const;
    NxU16 getShapeFlags() const { return shapeFlags_; }
    NxU32 getNumPatches() const { return numPatches_; }
    NxU32 getNumPatchesRemaining() const { return patchesLeft_; }
    bool goNextPatch();
    const NxVec3& getPatchNormal() const { return normal_; }
    NxU32 getNumPoints() const { return numPoints_; }
    NxU32 getNumPointsRemaining() const { return pointsLeft_; }
    bool goNextPoint();
    const NxVec3& getPoint() const { return point_; }
    NxReal getSeparation() const { return separation_; }
    NxReal getPointNormalForce() const { return force_; }
    NxU32 getFeatureIndex0() const { return feature0_; }
    NxU32 getFeatureIndex1() const { return feature1_; }

private:
    NxConstContactStream cursor_;
    NxU32 numPairs_ = 0, pairsLeft_ = 0;
    NxShape* shapes_[2] = {nullptr, nullptr};
    NxU16 shapeFlags_ = 0;
    NxU32 numPatches_ = 0, patchesLeft_ = 0;
    NxU32 numPoints_ = 0, pointsLeft_ = 0;
    NxVec3 normal_, point_;
    NxReal separation_ = 0, force_ = 0;
    NxU32 feature0_ = 0, feature1_ = 0;
};

class NxUserContactReport {
public:
    virtual void onContactNotify(NxContactPair& pair, NxU32 events) = 0;
    virtual ~NxUserContactReport() = default;
};

// ---- Descriptors ---------------------------------------------------------------------------------------
struct NxPhysicsSDKDesc {
    NxU32 hwPageSize = 65536;
    NxU32 hwMaxPages = 256;
    NxU32 hwConvexMax = 2048;
    NxU32 flags = 0;
};

struct NxSceneLimits {
    NxU32 maxNbActors = 0, maxNbBodies = 0, maxNbStaticShapes = 0, maxNbDynamicShapes = 0, maxNbJoints = 0;
};

struct NxSceneDesc {
    NxVec3 gravity;
    NxUserNotify* userNotify = nullptr;
    NxUserTriggerReport* userTriggerReport = nullptr;
    NxUserContactReport* userContactReport = nullptr;
    NxReal maxTimestep = 1.0f / 60.0f;
    NxU32 maxIter = 8;
    NxTimeStepMethod timeStepMethod = NX_TIMESTEP_FIXED;
    NxBounds3* maxBounds = nullptr;  // copied at creation
    NxSceneLimits* limits = nullptr;  // copied at creation
    NxSimulationType simType = NX_SIMULATION_SW;
    bool groundPlane = false;  // an SDK ground plane z = 0
    bool boundsPlanes = false;
    NxU32 flags = 0;
    void* userData = nullptr;
};

struct NxMaterialDesc {
    NxReal dynamicFriction = 0, staticFriction = 0, restitution = 0;
    NxReal dynamicFrictionV = 0, staticFrictionV = 0;
    NxVec3 dirOfAnisotropy{1, 0, 0};
    NxU32 flags = 0;
    NxCombineMode frictionCombineMode = NX_CM_AVERAGE;
    NxCombineMode restitutionCombineMode = NX_CM_AVERAGE;
    NxSpringDesc* spring = nullptr;  // copied at creation
};

struct NxShapeDesc {
    NxShapeType getType() const { return type; }
    NxMat34 localPose;
    NxU32 shapeFlags = NX_SF_VISUALIZATION;
    NxCollisionGroup group = 0;
    NxMaterialIndex materialIndex = 0;
    NxReal density = 1.0f;
    NxReal mass = -1.0f;
    NxReal skinWidth = -1.0f;
    NxGroupsMask groupsMask;
    NxCCDSkeleton* ccdSkeleton = nullptr;
    void* userData = nullptr;
    const char* name = nullptr;
    virtual ~NxShapeDesc() = default;

protected:
    explicit NxShapeDesc(NxShapeType t) : type(t) {}
    NxShapeDesc(const NxShapeDesc&) = default;
    NxShapeDesc& operator=(const NxShapeDesc&) = default;

private:
    NxShapeType type;
};

struct NxPlaneShapeDesc : NxShapeDesc {
    NxPlaneShapeDesc() : NxShapeDesc(NX_SHAPE_PLANE) {}
    NxVec3 normal{0, 1, 0};
    NxReal d = 0;
};
struct NxSphereShapeDesc : NxShapeDesc {
    NxSphereShapeDesc() : NxShapeDesc(NX_SHAPE_SPHERE) {}
    NxReal radius = 1.0f;
};
struct NxBoxShapeDesc : NxShapeDesc {
    NxBoxShapeDesc() : NxShapeDesc(NX_SHAPE_BOX) {}
    NxVec3 dimensions{1, 1, 1};  // half extents
};
struct NxCapsuleShapeDesc : NxShapeDesc {
    NxCapsuleShapeDesc() : NxShapeDesc(NX_SHAPE_CAPSULE) {}
    NxReal radius = 1.0f;
    NxReal height = 1.0f;  // between the two sphere centres, along local y
    NxU32 flags = 0;
};
struct NxConvexShapeDesc : NxShapeDesc {
    NxConvexShapeDesc() : NxShapeDesc(NX_SHAPE_CONVEX) {}
    NxConvexMesh* meshData = nullptr;
    NxU32 meshFlags = 0;
};
struct NxTriangleMeshShapeDesc : NxShapeDesc {
    NxTriangleMeshShapeDesc() : NxShapeDesc(NX_SHAPE_MESH) {}
    NxTriangleMesh* meshData = nullptr;
    NxU32 meshFlags = 0;
};

struct NxBodyDesc {
    NxMat34 massLocalPose;
    NxVec3 massSpaceInertia;
    NxReal mass = 0;
    NxVec3 linearVelocity;
    NxVec3 angularVelocity;
    NxReal wakeUpCounter = 0.4f;
    NxReal linearDamping = 0;
    NxReal angularDamping = 0.05f;
    NxReal maxAngularVelocity = -1.0f;  // the SDK's parameter
    NxReal CCDMotionThreshold = 0;
    NxU32 flags = NX_BF_VISUALIZATION | NX_BF_ENERGY_SLEEP_TEST;  // 0x900
    NxReal sleepLinearVelocity = -1.0f;  // the scene's default
    NxReal sleepAngularVelocity = -1.0f;
    NxU32 solverIterationCount = 4;
    NxReal sleepEnergyThreshold = -1.0f;
    NxReal sleepDamping = 0;
};

struct NxActorDesc {
    // Shape descriptors, created in this order.
    struct ShapeList {
        void pushBack(NxShapeDesc* desc) { items.push_back(desc); }
        NxU32 size() const { return static_cast<NxU32>(items.size()); }
        NxShapeDesc* operator[](NxU32 i) const { return items[i]; }
        void clear() { items.clear(); }
        std::vector<NxShapeDesc*> items;
    } shapes;
    const NxBodyDesc* body = nullptr;  // null: a static actor
    NxReal density = 0;
    NxMat34 globalPose;
    NxActorGroup group = 0;
    NxU32 flags = 0;
    void* userData = nullptr;
    const char* name = nullptr;
};

// ---- Objects ---------------------------------------------------------------------------------------------
class NxMaterial {
public:
    virtual NxMaterialIndex getMaterialIndex() = 0;
    virtual void loadFromDesc(const NxMaterialDesc& desc) = 0;
    virtual void saveToDesc(NxMaterialDesc& desc) const = 0;
    virtual void setDynamicFriction(NxReal value) = 0;
    virtual NxReal getDynamicFriction() const = 0;
    virtual void setStaticFriction(NxReal value) = 0;
    virtual NxReal getStaticFriction() const = 0;
    virtual void setRestitution(NxReal value) = 0;
    virtual NxReal getRestitution() const = 0;
    virtual void setDynamicFrictionV(NxReal value) = 0;
    virtual NxReal getDynamicFrictionV() const = 0;
    virtual void setStaticFrictionV(NxReal value) = 0;
    virtual NxReal getStaticFrictionV() const = 0;
    virtual void setDirOfAnisotropy(const NxVec3& dir) = 0;
    virtual NxVec3 getDirOfAnisotropy() const = 0;
    virtual void setFlags(NxU32 flags) = 0;
    virtual NxU32 getFlags() const = 0;
    virtual void setFrictionCombineMode(NxCombineMode mode) = 0;
    virtual NxCombineMode getFrictionCombineMode() const = 0;
    virtual void setRestitutionCombineMode(NxCombineMode mode) = 0;
    virtual NxCombineMode getRestitutionCombineMode() const = 0;
    virtual void setSpring(const NxSpringDesc& spring) = 0;
    virtual bool getSpring(NxSpringDesc& spring) const = 0;  // false when none was set
    void* userData = nullptr;

protected:
    virtual ~NxMaterial() = default;
};

class NxShape {
public:
    virtual NxShapeType getType() const = 0;
    virtual NxActor& getActor() const = 0;
    // A cast per kind: null for another kind.
    virtual NxPlaneShape* isPlane() = 0;
    virtual NxSphereShape* isSphere() = 0;
    virtual NxBoxShape* isBox() = 0;
    virtual NxCapsuleShape* isCapsule() = 0;
    virtual NxConvexShape* isConvexMesh() = 0;
    virtual NxTriangleMeshShape* isTriangleMesh() = 0;

    virtual void setFlag(NxShapeFlag flag, bool value) = 0;
    virtual bool getFlag(NxShapeFlag flag) const = 0;  // true when every bit of the flag is set
    virtual void setGroup(NxCollisionGroup group) = 0;
    virtual NxCollisionGroup getGroup() const = 0;
    virtual void setGroupsMask(const NxGroupsMask& mask) = 0;
    virtual NxGroupsMask getGroupsMask() const = 0;
    virtual void setMaterial(NxMaterialIndex index) = 0;
    virtual NxMaterialIndex getMaterial() const = 0;
    virtual void setSkinWidth(NxReal width) = 0;
    virtual NxReal getSkinWidth() const = 0;

    virtual void setLocalPose(const NxMat34& pose) = 0;
    virtual void setLocalPosition(const NxVec3& position) = 0;
    virtual void setLocalOrientation(const NxMat33& orientation) = 0;
    virtual NxMat34 getLocalPose() const = 0;
    virtual NxVec3 getLocalPosition() const = 0;
    virtual NxMat33 getLocalOrientation() const = 0;
    // Global setters move the shape within its actor (the actor stays).
    virtual void setGlobalPose(const NxMat34& pose) = 0;
    virtual void setGlobalPosition(const NxVec3& position) = 0;
    virtual void setGlobalOrientation(const NxMat33& orientation) = 0;
    virtual NxMat34 getGlobalPose() const = 0;
    virtual NxVec3 getGlobalPosition() const = 0;
    virtual NxMat33 getGlobalOrientation() const = 0;

    virtual void setCCDSkeleton(NxCCDSkeleton* skeleton) = 0;
    virtual NxCCDSkeleton* getCCDSkeleton() const = 0;
    virtual NxBounds3 getWorldBounds() const = 0;

    // The first hit of a world ray within maxDistance; hintFlags say which
    // fields of the hit to fill.
    virtual bool raycast(const NxRay& worldRay, NxReal maxDistance, NxU32 hintFlags, NxRaycastHit& hit,
                         bool firstHit) const = 0;
    void* userData = nullptr;

protected:
    virtual ~NxShape() = default;
};

class NxPlaneShape : public NxShape {
public:
    virtual void setPlane(const NxVec3& normal, NxReal d) = 0;
    virtual NxVec3 getNormal() const = 0;
    virtual NxReal getD() const = 0;
};
class NxSphereShape : public NxShape {
public:
    virtual void setRadius(NxReal radius) = 0;
    virtual NxReal getRadius() const = 0;
};
class NxBoxShape : public NxShape {
public:
    virtual void setDimensions(const NxVec3& halfExtents) = 0;
    virtual NxVec3 getDimensions() const = 0;
};
class NxCapsuleShape : public NxShape {
public:
    virtual void setDimensions(NxReal radius, NxReal height) = 0;
    virtual void setRadius(NxReal radius) = 0;
    virtual NxReal getRadius() const = 0;
    virtual void setHeight(NxReal height) = 0;
    virtual NxReal getHeight() const = 0;
};
class NxConvexShape : public NxShape {
public:
    virtual NxConvexMesh& getConvexMesh() const = 0;
};
class NxTriangleMeshShape : public NxShape {
public:
    virtual NxTriangleMesh& getTriangleMesh() const = 0;
};

class NxActor {
public:
    virtual NxScene& getScene() const = 0;
    virtual bool isDynamic() const = 0;  // every body, kinematic included

    virtual void raiseActorFlag(NxActorFlag flag) = 0;
    virtual void clearActorFlag(NxActorFlag flag) = 0;
    virtual bool readActorFlag(NxActorFlag flag) const = 0;
    virtual void raiseBodyFlag(NxBodyFlag flag) = 0;
    virtual void clearBodyFlag(NxBodyFlag flag) = 0;
    virtual bool readBodyFlag(NxBodyFlag flag) const = 0;
    virtual void setGroup(NxActorGroup group) = 0;
    virtual NxActorGroup getGroup() const = 0;

    virtual NxShape* createShape(const NxShapeDesc& desc) = 0;
    virtual void releaseShape(NxShape& shape) = 0;
    virtual NxU32 getNbShapes() const = 0;
    virtual NxShape* const* getShapes() const = 0;  // creation order

    virtual void setGlobalPose(const NxMat34& pose) = 0;
    virtual void setGlobalPosition(const NxVec3& position) = 0;
    virtual void setGlobalOrientation(const NxMat33& orientation) = 0;
    virtual void setGlobalOrientationQuat(const NxQuat& orientation) = 0;
    virtual NxMat34 getGlobalPose() const = 0;
    virtual NxVec3 getGlobalPosition() const = 0;
    virtual NxMat33 getGlobalOrientation() const = 0;
    virtual NxQuat getGlobalOrientationQuat() const = 0;
    // Kinematic targets, reached at the end of the next simulate.
    virtual void moveGlobalPose(const NxMat34& pose) = 0;
    virtual void moveGlobalPosition(const NxVec3& position) = 0;
    virtual void moveGlobalOrientation(const NxMat33& orientation) = 0;
    virtual void moveGlobalOrientationQuat(const NxQuat& orientation) = 0;

    virtual void setMass(NxReal mass) = 0;
    virtual NxReal getMass() const = 0;
    virtual void setMassSpaceInertiaTensor(const NxVec3& inertia) = 0;
    virtual NxVec3 getMassSpaceInertiaTensor() const = 0;
    // From the shapes' volumes: with totalMass > 0 scaled to it, else with the
    // density (0: each shape's own density or mass).
    virtual bool updateMassFromShapes(NxReal density, NxReal totalMass) = 0;
    virtual void setCMassOffsetLocalPosition(const NxVec3& position) = 0;
    virtual void setCMassOffsetGlobalPosition(const NxVec3& position) = 0;
    virtual NxVec3 getCMassLocalPosition() const = 0;
    virtual NxVec3 getCMassGlobalPosition() const = 0;

    virtual void addForce(const NxVec3& force, NxForceMode mode = NX_FORCE, bool wakeup = true) = 0;
    virtual void addLocalForce(const NxVec3& force, NxForceMode mode = NX_FORCE, bool wakeup = true) = 0;
    virtual void addForceAtPos(const NxVec3& force, const NxVec3& pos, NxForceMode mode = NX_FORCE,
                               bool wakeup = true) = 0;
    virtual void addForceAtLocalPos(const NxVec3& force, const NxVec3& pos, NxForceMode mode = NX_FORCE,
                                    bool wakeup = true) = 0;
    virtual void addLocalForceAtPos(const NxVec3& force, const NxVec3& pos, NxForceMode mode = NX_FORCE,
                                    bool wakeup = true) = 0;
    virtual void addLocalForceAtLocalPos(const NxVec3& force, const NxVec3& pos, NxForceMode mode = NX_FORCE,
                                         bool wakeup = true) = 0;
    virtual void addTorque(const NxVec3& torque, NxForceMode mode = NX_FORCE, bool wakeup = true) = 0;
    virtual void addLocalTorque(const NxVec3& torque, NxForceMode mode = NX_FORCE, bool wakeup = true) = 0;

    virtual void setLinearDamping(NxReal value) = 0;
    virtual NxReal getLinearDamping() const = 0;
    virtual void setAngularDamping(NxReal value) = 0;
    virtual NxReal getAngularDamping() const = 0;
    virtual void setMaxAngularVelocity(NxReal value) = 0;
    virtual NxReal getMaxAngularVelocity() const = 0;
    virtual void setLinearVelocity(const NxVec3& velocity) = 0;
    virtual NxVec3 getLinearVelocity() const = 0;
    virtual void setAngularVelocity(const NxVec3& velocity) = 0;
    virtual NxVec3 getAngularVelocity() const = 0;
    virtual NxVec3 getPointVelocity(const NxVec3& worldPoint) const = 0;
    virtual NxVec3 getLocalPointVelocity(const NxVec3& localPoint) const = 0;
    virtual NxReal computeKineticEnergy() const = 0;

    virtual void wakeUp(NxReal wakeCounterValue = 0.4f) = 0;
    virtual void putToSleep() = 0;
    virtual bool isSleeping() const = 0;
    virtual void setSleepLinearVelocity(NxReal threshold) = 0;
    virtual NxReal getSleepLinearVelocity() const = 0;
    virtual void setSleepAngularVelocity(NxReal threshold) = 0;
    virtual NxReal getSleepAngularVelocity() const = 0;
    void* userData = nullptr;

protected:
    virtual ~NxActor() = default;
};

struct NxProfileData {
    const void* profileZones = nullptr;
    NxU32 numZones = 0;
};

class NxScene {
public:
    virtual NxPhysicsSDK& getPhysicsSDK() = 0;
    virtual void setGravity(const NxVec3& gravity) = 0;
    virtual void getGravity(NxVec3& gravity) = 0;
    virtual void setTiming(NxReal maxTimestep = 1.0f / 60.0f, NxU32 maxIter = 8,
                           NxTimeStepMethod method = NX_TIMESTEP_FIXED) = 0;
    virtual void getTiming(NxReal& maxTimestep, NxU32& maxIter, NxTimeStepMethod& method,
                           NxU32* numSubSteps = nullptr) const = 0;

    virtual void simulate(NxReal elapsedTime) = 0;
    virtual bool checkResults(NxSimulationStatus status, bool block = false) = 0;
    virtual bool fetchResults(NxSimulationStatus status, bool block = false, NxU32* errorState = nullptr) = 0;
    virtual void flushStream() = 0;
    virtual const NxProfileData* readProfileData(bool clearData) = 0;

    virtual NxActor* createActor(const NxActorDesc& desc) = 0;
    virtual void releaseActor(NxActor& actor) = 0;
    virtual NxU32 getNbActors() const = 0;
    virtual NxActor** getActors() = 0;

    // Null for a pulley joint (not offered), a bad descriptor or a broken
    // rule (two world actors, an actor of another scene).
    virtual NxJoint* createJoint(const NxJointDesc& desc) = 0;
    // The layer never frees a joint on its own, broken or not.
    virtual void releaseJoint(NxJoint& joint) = 0;
    virtual NxU32 getNbJoints() const = 0;
    virtual NxSpringAndDamperEffector* createSpringAndDamperEffector(const NxSpringAndDamperEffectorDesc& desc) = 0;
    virtual void releaseEffector(NxSpringAndDamperEffector& effector) = 0;

    virtual NxMaterial* createMaterial(const NxMaterialDesc& desc) = 0;
    virtual void releaseMaterial(NxMaterial& material) = 0;
    virtual NxMaterial* getMaterialFromIndex(NxMaterialIndex index) = 0;
    virtual NxU32 getNbMaterials() const = 0;
    virtual NxMaterialIndex getHighestMaterialIndex() const = 0;  // highest in use plus one

    virtual void setFilterOps(NxFilterOp op0, NxFilterOp op1, NxFilterOp op2) = 0;
    virtual void setFilterBool(bool flag) = 0;
    virtual void setFilterConstant0(const NxGroupsMask& mask) = 0;
    virtual void setFilterConstant1(const NxGroupsMask& mask) = 0;
    virtual void getFilterOps(NxFilterOp& op0, NxFilterOp& op1, NxFilterOp& op2) const = 0;
    virtual bool getFilterBool() const = 0;
    virtual NxGroupsMask getFilterConstant0() const = 0;
    virtual NxGroupsMask getFilterConstant1() const = 0;
    virtual void setGroupCollisionFlag(NxCollisionGroup group1, NxCollisionGroup group2, bool enable) = 0;
    virtual bool getGroupCollisionFlag(NxCollisionGroup group1, NxCollisionGroup group2) const = 0;
    virtual void setActorGroupPairFlags(NxActorGroup group1, NxActorGroup group2, NxU32 flags) = 0;
    virtual NxU32 getActorGroupPairFlags(NxActorGroup group1, NxActorGroup group2) const = 0;
    virtual void setActorPairFlags(NxActor& actorA, NxActor& actorB, NxU32 flags) = 0;
    virtual NxU32 getActorPairFlags(NxActor& actorA, NxActor& actorB) const = 0;
    virtual void setShapePairFlags(NxShape& shapeA, NxShape& shapeB, NxU32 flags) = 0;
    virtual NxU32 getShapePairFlags(NxShape& shapeA, NxShape& shapeB) const = 0;

    virtual void setUserContactReport(NxUserContactReport* report) = 0;
    virtual NxUserContactReport* getUserContactReport() const = 0;
    virtual void setUserTriggerReport(NxUserTriggerReport* report) = 0;
    virtual NxUserTriggerReport* getUserTriggerReport() const = 0;
    virtual void setUserNotify(NxUserNotify* notify) = 0;
    virtual NxUserNotify* getUserNotify() const = 0;

    virtual bool raycastAnyShape(const NxRay& worldRay, NxShapesType shapeType, NxU32 groups = 0xffffffff,
                                 NxReal maxDist = NX_MAX_F32, const NxGroupsMask* groupsMask = nullptr,
                                 NxShape** cache = nullptr) const = 0;
    virtual NxShape* raycastClosestShape(const NxRay& worldRay, NxShapesType shapeType, NxRaycastHit& hit,
                                         NxU32 groups = 0xffffffff, NxReal maxDist = NX_MAX_F32,
                                         NxU32 hintFlags = 0xffffffff, const NxGroupsMask* groupsMask = nullptr,
                                         NxShape** cache = nullptr) const = 0;
    // Each shape's nearest hit, to onHit in order of distance (then of shape
    // creation), until it answers false. Answers the hits reported.
    virtual NxU32 raycastAllShapes(const NxRay& worldRay, NxUserRaycastReport& report, NxShapesType shapeType,
                                   NxU32 groups = 0xffffffff, NxReal maxDist = NX_MAX_F32,
                                   NxU32 hintFlags = 0xffffffff, const NxGroupsMask* groupsMask = nullptr) const = 0;
    // Shapes touching or overlapping the volume: into the buffer (up to its
    // size) and to the report. Answers the count.
    virtual NxU32 overlapSphereShapes(const NxSphere& worldSphere, NxShapesType shapeType, NxU32 nbShapes,
                                      NxShape** shapes, NxUserEntityReport<NxShape*>* callback,
                                      NxU32 activeGroups = 0xffffffff, const NxGroupsMask* groupsMask = nullptr,
                                      bool accurateCollision = false) = 0;
    virtual NxU32 overlapCapsuleShapes(const NxCapsule& worldCapsule, NxShapesType shapeType, NxU32 nbShapes,
                                       NxShape** shapes, NxUserEntityReport<NxShape*>* callback,
                                       NxU32 activeGroups = 0xffffffff, const NxGroupsMask* groupsMask = nullptr,
                                       bool accurateCollision = false) = 0;
    void* userData = nullptr;

protected:
    virtual ~NxScene() = default;
};

class NxPhysicsSDK {
public:
    virtual void release() = 0;  // drops one reference
    virtual bool setParameter(NxParameter parameter, NxReal value) = 0;
    virtual NxReal getParameter(NxParameter parameter) const = 0;
    virtual NxScene* createScene(const NxSceneDesc& desc) = 0;
    virtual void releaseScene(NxScene& scene) = 0;
    virtual NxU32 getNbScenes() const = 0;
    virtual NxScene* getScene(NxU32 i) = 0;
    // From our cooked format, read only through the stream; null for damaged,
    // truncated or oversized data (with a message).
    virtual NxTriangleMesh* createTriangleMesh(const NxStream& stream) = 0;
    // Refused while a shape uses the mesh.
    virtual void releaseTriangleMesh(NxTriangleMesh& mesh) = 0;
    virtual NxU32 getNbTriangleMeshes() const = 0;
    virtual NxConvexMesh* createConvexMesh(const NxStream& stream) = 0;
    virtual void releaseConvexMesh(NxConvexMesh& mesh) = 0;
    virtual NxU32 getNbConvexMeshes() const = 0;
    virtual NxCCDSkeleton* createCCDSkeleton(const NxSimpleTriangleMesh& mesh) = 0;
    virtual void releaseCCDSkeleton(NxCCDSkeleton& skeleton) = 0;

protected:
    virtual ~NxPhysicsSDK() = default;
};

// One SDK per process: a second call answers it with one more reference.
// Another version than NX_PHYSICS_SDK_VERSION answers null.
NxPhysicsSDK* NxCreatePhysicsSDK(NxU32 sdkVersion, NxUserAllocator* allocator = nullptr,
                                 NxUserOutputStream* outputStream = nullptr,
                                 const NxPhysicsSDKDesc& desc = NxPhysicsSDKDesc(),
                                 NxSDKCreateError* errorCode = nullptr);

// ---- The utility library ------------------------------------------------------------------------------------
class NxUtilLib {
public:
    // True when the spheres meet (touching included) while each moves along
    // its displacement over the unit interval.
    virtual bool NxSweptSpheresIntersect(const NxSphere& sphere0, const NxVec3& displacement0,
                                         const NxSphere& sphere1, const NxVec3& displacement1) = 0;
    // Both local anchors (or both local axes, with matching normals) from
    // the actors' current poses; the world for a null actor.
    virtual void NxJointDesc_SetGlobalAnchor(NxJointDesc& desc, const NxVec3& anchor) = 0;
    virtual void NxJointDesc_SetGlobalAxis(NxJointDesc& desc, const NxVec3& axis) = 0;

protected:
    virtual ~NxUtilLib() = default;
};
NxUtilLib* NxGetUtilLib();
