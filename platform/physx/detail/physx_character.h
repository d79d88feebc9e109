#pragma once
// The character library of the physics layer (included by physx.h): a
// controller manager, box and capsule controllers that slide through a scene
// by exact sweeps, and the hit report they call.
//
// Each controller owns a kinematic actor with one shape of its size (getActor;
// the engine sets its masks and groups). updateControllers moves that actor to
// the controller's position for the next simulate, where it pushes free
// bodies. A controller's own actor never blocks its move.
#include "platform/physx/detail/physx_types.h"

class NxActor;
class NxScene;
class NxShape;
class NxController;

enum NxControllerType { NX_CONTROLLER_BOX = 0, NX_CONTROLLER_CAPSULE = 1 };
enum NxControllerAction { NX_ACTION_NONE = 0, NX_ACTION_PUSH = 1 };
enum NxControllerFlag { NXCC_COLLISION_SIDES = 1 << 0, NXCC_COLLISION_UP = 1 << 1, NXCC_COLLISION_DOWN = 1 << 2 };

struct NxControllerShapeHit {
    NxController* controller = nullptr;
    NxShape* shape = nullptr;
    NxExtendedVec3 worldPos;  // the contact point
    NxVec3 worldNormal;       // toward the controller
    NxU32 id = 0;
    NxVec3 dir;               // of the whole displacement given to move
    NxF32 length = 0;         // of the whole displacement
};

struct NxControllersHit {
    NxController* controller = nullptr;
    NxController* other = nullptr;
};

// The answers change nothing.
class NxUserControllerHitReport {
public:
    virtual NxControllerAction onShapeHit(const NxControllerShapeHit& hit) = 0;
    virtual NxControllerAction onControllerHit(const NxControllersHit& hit) = 0;
    virtual ~NxUserControllerHitReport() = default;
};

struct NxControllerDesc {
    NxControllerType getType() const { return type; }
    NxExtendedVec3 position;  // the shape's centre
    NxHeightFieldAxis upDirection = NX_Y;
    NxF32 slopeLimit = 0.707f;  // cosine of the steepest walkable slope
    NxF32 skinWidth = 0.1f;
    NxF32 stepOffset = 0.5f;
    NxUserControllerHitReport* callback = nullptr;
    void* userData = nullptr;
    virtual ~NxControllerDesc() = default;
    NxControllerDesc(const NxControllerDesc&) = default;  // copies the shared fields
    NxControllerDesc& operator=(const NxControllerDesc&) = default;

protected:
    explicit NxControllerDesc(NxControllerType t) : type(t) {}

private:
    NxControllerType type;
};

struct NxBoxControllerDesc : NxControllerDesc {
    NxBoxControllerDesc() : NxControllerDesc(NX_CONTROLLER_BOX) {}
    NxVec3 extents{0.5f, 1.0f, 0.5f};  // half extents
};

struct NxCapsuleControllerDesc : NxControllerDesc {
    NxCapsuleControllerDesc() : NxControllerDesc(NX_CONTROLLER_CAPSULE) {}
    NxF32 radius = 0;
    NxF32 height = 0;  // between the two sphere centres
};

class NxController {
public:
    // Slides by `displacement` in three passes (up, sideways, down);
    // collisionFlags gets NXCC_COLLISION_* of the passes that touched.
    virtual void move(const NxVec3& displacement, NxU32 activeGroups, NxF32 minDistance, NxU32& collisionFlags,
                      NxF32 sharpness = 1.0f, const NxGroupsMask* groupsMask = nullptr) = 0;
    virtual bool setPosition(const NxExtendedVec3& position) = 0;
    virtual const NxExtendedVec3& getPosition() const = 0;
    virtual NxActor* getActor() const = 0;
    virtual void setStepOffset(NxF32 offset) = 0;
    virtual void reportSceneChanged() = 0;
    virtual NxControllerType getType() = 0;
    void* userData = nullptr;

protected:
    virtual ~NxController() = default;
};

class NxBoxController : public NxController {
public:
    virtual const NxVec3& getExtents() const = 0;
    virtual bool setExtents(const NxVec3& extents) = 0;
};

class NxCapsuleController : public NxController {
public:
    virtual NxF32 getRadius() const = 0;
    virtual bool setRadius(NxF32 radius) = 0;
    virtual NxF32 getHeight() const = 0;
    virtual bool setHeight(NxF32 height) = 0;
};

class ControllerManager {
public:
    ControllerManager();
    ~ControllerManager();
    ControllerManager(const ControllerManager&) = delete;
    ControllerManager& operator=(const ControllerManager&) = delete;

    // Null for a descriptor with a size not above 0.
    NxController* createController(NxScene* scene, const NxControllerDesc& desc);
    void releaseController(NxController& controller);
    void purgeControllers();
    // Moves each controller's actor to the controller for the next simulate.
    void updateControllers();
    NxU32 getNbControllers() const;
    NxController* getController(NxU32 index);

    struct Impl;

private:
    Impl* impl_;
};
