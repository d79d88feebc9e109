/*
 * Splits each joint kind into a descriptor, a plain struct holding its setup, and an abstract
 * interface through which a live joint is used. A descriptor's constructor hands its kind to the
 * NxJointDesc base, and the matching interface takes the same descriptor type in saveToDesc and
 * loadFromDesc, so a setup can go into a joint, come back, be edited and go in again. Code that
 * holds a plain NxJoint reaches the kind's own methods through the is...Joint queries. The pulley
 * has a descriptor but no interface. The spring-and-damper effector stands apart from the joints
 * and has its own descriptor and interface.
 */
#pragma once
// Joints and spring-and-damper effectors of the physics layer (included by
// physx.h). Every descriptor value reads back as set; in the step each joint
// is a six-axis constraint whose free axes follow its kind. Distance joints
// and effectors are kept and read back but do not act in the step.
#include "platform/physx/detail/physx_types.h"

class NxActor;
class NxScene;

// The values run from 0 without gaps, so NX_JOINT_COUNT is the number of kinds; a new kind must go
// before it and raise it.
enum NxJointType {
    NX_JOINT_PRISMATIC = 0,
    NX_JOINT_REVOLUTE = 1,
    NX_JOINT_CYLINDRICAL = 2,
    NX_JOINT_SPHERICAL = 3,
    NX_JOINT_POINT_ON_LINE = 4,
    NX_JOINT_POINT_IN_PLANE = 5,
    NX_JOINT_DISTANCE = 6,
    NX_JOINT_PULLEY = 7,  // creates nothing
    NX_JOINT_FIXED = 8,
    NX_JOINT_D6 = 9,
    NX_JOINT_COUNT = 10,
};

enum NxJointState { NX_JS_UNBOUND = 0, NX_JS_SIMULATING = 1, NX_JS_BROKEN = 2 };
// Bits to be joined with |, so both flags together are 1 | 2 = 3. NxJointDesc starts with the
// visualization bit alone, which leaves collision off until a caller sets it.
enum NxJointFlag { NX_JF_COLLISION_ENABLED = 1 << 0, NX_JF_VISUALIZATION = 1 << 1 };
enum NxJointProjectionMode { NX_JPM_NONE = 0, NX_JPM_POINT_MINDIST = 1, NX_JPM_LINEAR_MINDIST = 2 };
enum NxRevoluteJointFlag { NX_RJF_LIMIT_ENABLED = 1 << 0, NX_RJF_MOTOR_ENABLED = 1 << 1, NX_RJF_SPRING_ENABLED = 1 << 2 };
// One bit for each of the two limits and three springs in NxSphericalJointDesc. Its flags start at
// 0, so filling in a limit or spring without its bit leaves it marked as off.
enum NxSphericalJointFlag {
    NX_SJF_TWIST_LIMIT_ENABLED = 1 << 0,
    NX_SJF_SWING_LIMIT_ENABLED = 1 << 1,
    NX_SJF_TWIST_SPRING_ENABLED = 1 << 2,
    NX_SJF_SWING_SPRING_ENABLED = 1 << 3,
    NX_SJF_JOINT_SPRING_ENABLED = 1 << 4,
};
enum NxDistanceJointFlag {
    NX_DJF_MIN_DISTANCE_ENABLED = 1 << 0,
    NX_DJF_MAX_DISTANCE_ENABLED = 1 << 1,
    NX_DJF_SPRING_ENABLED = 1 << 2,
};
// Plain values to compare with ==, not bits. Zero is LOCKED, the opposite of the FREE that
// NxD6JointDesc starts its axes with, so a zero-filled field would lock its axis.
enum NxD6JointMotion { NX_D6JOINT_MOTION_LOCKED = 0, NX_D6JOINT_MOTION_LIMITED = 1, NX_D6JOINT_MOTION_FREE = 2 };
// These are bits: a drive towards both a position and a velocity has driveType 1 | 2 = 3.
enum NxD6JointDriveType { NX_D6JOINT_DRIVE_POSITION = 1 << 0, NX_D6JOINT_DRIVE_VELOCITY = 1 << 1 };
enum NxD6JointFlag { NX_D6JOINT_SLERP_DRIVE = 1 << 0, NX_D6JOINT_GEAR_ENABLED = 1 << 1 };

struct NxJointLimitDesc {
    NxReal value = 0, restitution = 0, hardness = 1;
};
// Both ends start at value 0, so a pair left untouched describes a range of zero width.
struct NxJointLimitPairDesc {
    NxJointLimitDesc low, high;
};
struct NxMotorDesc {
    // The starting maxForce is 0, so a caller who sets velTarget alone still describes a motor
    // without any force.
    NxReal velTarget = NX_MAX_F32, maxForce = 0;
    bool freeSpin = false;
};
struct NxJointLimitSoftDesc {
    NxReal value = 0, restitution = 0, spring = 0, damping = 0;
};
struct NxJointLimitSoftPairDesc {
    NxJointLimitSoftDesc low, high;
};
struct NxJointDriveDesc {
    NxU32 driveType = 0;
    // forceLimit starts at the largest float, in effect no cap, while spring and damping start at
    // 0; with driveType 0 as well, an untouched drive asks for nothing.
    NxReal spring = 0, damping = 0, forceLimit = NX_MAX_F32;
};

// The fields every kind shares. Actors: null is the world.
struct NxJointDesc {
    // Reads a private field that the derived descriptors' constructors fill with their own kind,
    // so code holding a base reference can pick the right cast from it.
    NxJointType getType() const { return type; }
    NxActor* actor[2] = {nullptr, nullptr};
    // Entry i of the normal, axis and anchor arrays goes with actor[i]. The default normal and
    // axis are perpendicular unit vectors (their dot product is 0), so with their cross product
    // (0, -1, 0) they span a full frame.
    NxVec3 localNormal[2] = {{1, 0, 0}, {1, 0, 0}};
    NxVec3 localAxis[2] = {{0, 0, 1}, {0, 0, 1}};
    NxVec3 localAnchor[2];
    NxReal maxForce = NX_MAX_F32;
    NxReal maxTorque = NX_MAX_F32;
    // userData and name are bare pointers: the descriptor frees neither, and a copied descriptor
    // points at the same data as its source.
    void* userData = nullptr;
    const char* name = nullptr;
    NxU32 jointFlags = NX_JF_VISUALIZATION;
    virtual ~NxJointDesc() = default;

protected:
    explicit NxJointDesc(NxJointType t) : type(t) {}
    // Copying is protected to stop slicing: copying a revolute descriptor into a plain NxJointDesc
    // would lose its limit, motor and spring. Derived descriptors can still be copied, since their
    // own copy functions may call these.
    NxJointDesc(const NxJointDesc&) = default;
    NxJointDesc& operator=(const NxJointDesc&) = default;

private:
    NxJointType type;
};

struct NxPrismaticJointDesc : NxJointDesc {
    NxPrismaticJointDesc() : NxJointDesc(NX_JOINT_PRISMATIC) {}
};
struct NxRevoluteJointDesc : NxJointDesc {
    NxRevoluteJointDesc() : NxJointDesc(NX_JOINT_REVOLUTE) {}
    NxJointLimitPairDesc limit;
    NxMotorDesc motor;
    NxSpringDesc spring;
    NxReal projectionDistance = 1.0f;
    NxReal projectionAngle = 0.0872f;
    NxU32 flags = 0;
    NxJointProjectionMode projectionMode = NX_JPM_NONE;
};
struct NxCylindricalJointDesc : NxJointDesc {
    NxCylindricalJointDesc() : NxJointDesc(NX_JOINT_CYLINDRICAL) {}
};
struct NxSphericalJointDesc : NxJointDesc {
    NxSphericalJointDesc() : NxJointDesc(NX_JOINT_SPHERICAL) {}
    // Starts equal to the default localAxis, (0, 0, 1).
    NxVec3 swingAxis{0, 0, 1};
    NxReal projectionDistance = 1.0f;
    NxJointLimitPairDesc twistLimit;
    NxJointLimitDesc swingLimit;
    NxSpringDesc twistSpring, swingSpring, jointSpring;
    NxU32 flags = 0;
    NxJointProjectionMode projectionMode = NX_JPM_NONE;
};
struct NxPointOnLineJointDesc : NxJointDesc {
    NxPointOnLineJointDesc() : NxJointDesc(NX_JOINT_POINT_ON_LINE) {}
};
struct NxPointInPlaneJointDesc : NxJointDesc {
    NxPointInPlaneJointDesc() : NxJointDesc(NX_JOINT_POINT_IN_PLANE) {}
};
struct NxDistanceJointDesc : NxJointDesc {
    NxDistanceJointDesc() : NxJointDesc(NX_JOINT_DISTANCE) {}
    // Both bounds start at 0 and flags at 0 enables neither, so a bound needs its value and its
    // flag bit set.
    NxReal maxDistance = 0, minDistance = 0;
    NxSpringDesc spring;
    NxU32 flags = 0;
};
struct NxPulleyJointDesc : NxJointDesc {
    NxPulleyJointDesc() : NxJointDesc(NX_JOINT_PULLEY) {}
};
struct NxFixedJointDesc : NxJointDesc {
    NxFixedJointDesc() : NxJointDesc(NX_JOINT_FIXED) {}
};
struct NxD6JointDesc : NxJointDesc {
    NxD6JointDesc() : NxJointDesc(NX_JOINT_D6) {}
    // With all six axes free the joint holds nothing until some are locked or limited. Locking x,
    // y, z, swing1 and swing2, for example, leaves twist as the one free axis.
    NxD6JointMotion xMotion = NX_D6JOINT_MOTION_FREE, yMotion = NX_D6JOINT_MOTION_FREE,
                    zMotion = NX_D6JOINT_MOTION_FREE;
    NxD6JointMotion swing1Motion = NX_D6JOINT_MOTION_FREE, swing2Motion = NX_D6JOINT_MOTION_FREE,
                    twistMotion = NX_D6JOINT_MOTION_FREE;
    // A single linearLimit serves x, y and z, while each swing has its own limit and twist has a
    // low and a high end.
    NxJointLimitSoftDesc linearLimit, swing1Limit, swing2Limit;
    NxJointLimitSoftPairDesc twistLimit;
    NxJointDriveDesc xDrive, yDrive, zDrive, swingDrive, twistDrive, slerpDrive;
    NxVec3 drivePosition;
    NxQuat driveOrientation;
    NxVec3 driveLinearVelocity, driveAngularVelocity;
    NxJointProjectionMode projectionMode = NX_JPM_NONE;
    // The starting projection distance is 0.1 here but 1.0 in the revolute and spherical
    // descriptors, so settings don't carry over between kinds by default.
    NxReal projectionDistance = 0.1f, projectionAngle = 0.0872f;
    NxReal gearRatio = 1.0f;
    NxU32 flags = 0;
};

// Declared ahead because NxJoint's is...Joint queries return pointers to classes that derive from
// NxJoint and so can only be defined after it.
class NxRevoluteJoint;
class NxSphericalJoint;
class NxDistanceJoint;
class NxD6Joint;
class NxPrismaticJoint;
class NxCylindricalJoint;
class NxPointOnLineJoint;
class NxPointInPlaneJoint;
class NxFixedJoint;

class NxJoint {
public:
    virtual NxScene& getScene() const = 0;
    // Both actors come back through the pointers. As a null actor in a descriptor stands for the
    // world, a caller should be ready to find null in either one.
    virtual void getActors(NxActor** actor1, NxActor** actor2) = 0;
    virtual NxJointType getType() const = 0;
    virtual NxJointState getState() = 0;
    virtual void setGlobalAnchor(const NxVec3& anchor) = 0;
    virtual NxVec3 getGlobalAnchor() const = 0;
    virtual void setGlobalAxis(const NxVec3& axis) = 0;
    virtual NxVec3 getGlobalAxis() const = 0;
    // A joint breaks when holding it needs more than these (NX_MAX_F32 never).
    virtual void setBreakable(NxReal maxForce, NxReal maxTorque) = 0;
    virtual void getBreakable(NxReal& maxForce, NxReal& maxTorque) = 0;
    virtual void setLimitPoint(const NxVec3& point, bool pointIsOnActor2 = true) = 0;
    virtual bool getLimitPoint(NxVec3& worldLimitPoint) = 0;
    // Planes accumulate until purged; each is {normal n, d} with n·x + d = 0.
    virtual bool addLimitPlane(const NxVec3& normal, const NxVec3& pointInPlane, NxReal restitution = 0) = 0;
    virtual void purgeLimitPlanes() = 0;
    // The three walking calls take no cursor, so the position is kept in the joint: reset first,
    // then call getNextLimitPlane while hasMoreLimitPlanes answers true. Two walks over the same
    // joint at once would disturb each other.
    virtual void resetLimitPlaneIterator() = 0;
    virtual bool hasMoreLimitPlanes() = 0;
    // A plane with normal (0, 1, 0) through the point (5, 2, 0) has planeD = -2, because 2 + d
    // must be 0. Leave restitution null when it isn't wanted.
    virtual bool getNextLimitPlane(NxVec3& planeNormal, NxReal& planeD, NxReal* restitution = nullptr) = 0;
    // The kind's interface, or null for another kind.
    virtual NxRevoluteJoint* isRevoluteJoint() = 0;
    virtual NxSphericalJoint* isSphericalJoint() = 0;
    virtual NxDistanceJoint* isDistanceJoint() = 0;
    virtual NxD6Joint* isD6Joint() = 0;
    virtual NxPrismaticJoint* isPrismaticJoint() = 0;
    virtual NxCylindricalJoint* isCylindricalJoint() = 0;
    virtual NxPointOnLineJoint* isPointOnLineJoint() = 0;
    virtual NxPointInPlaneJoint* isPointInPlaneJoint() = 0;
    virtual NxFixedJoint* isFixedJoint() = 0;
    void* userData = nullptr;

protected:
    // Protected, so a holder of an NxJoint pointer can't delete it; the joint's end is up to the
    // implementing side.
    virtual ~NxJoint() = default;
};

// saveToDesc/loadFromDesc of each kind take that kind's descriptor.
class NxRevoluteJoint : public NxJoint {
public:
    virtual void saveToDesc(NxRevoluteJointDesc& desc) = 0;
    virtual void loadFromDesc(const NxRevoluteJointDesc& desc) = 0;
    virtual void setLimits(const NxJointLimitPairDesc& pair) = 0;
    virtual bool getLimits(NxJointLimitPairDesc& pair) = 0;
    virtual void setMotor(const NxMotorDesc& motor) = 0;
    virtual bool getMotor(NxMotorDesc& motor) = 0;
    virtual void setSpring(const NxSpringDesc& spring) = 0;
    virtual bool getSpring(NxSpringDesc& spring) = 0;
    virtual NxReal getAngle() = 0;
    virtual NxReal getVelocity() = 0;
    virtual void setFlags(NxU32 flags) = 0;
    virtual NxU32 getFlags() = 0;
    virtual void setProjectionMode(NxJointProjectionMode mode) = 0;
    virtual NxJointProjectionMode getProjectionMode() = 0;
};
class NxSphericalJoint : public NxJoint {
public:
    // There are no setters for the limits and springs here, so changing one means saveToDesc, an
    // edit to the descriptor, then loadFromDesc.
    virtual void saveToDesc(NxSphericalJointDesc& desc) = 0;
    virtual void loadFromDesc(const NxSphericalJointDesc& desc) = 0;
    virtual void setFlags(NxU32 flags) = 0;
    virtual NxU32 getFlags() = 0;
    virtual void setProjectionMode(NxJointProjectionMode mode) = 0;
    virtual NxJointProjectionMode getProjectionMode() = 0;
};
class NxDistanceJoint : public NxJoint {
public:
    virtual void saveToDesc(NxDistanceJointDesc& desc) = 0;
    virtual void loadFromDesc(const NxDistanceJointDesc& desc) = 0;
};
class NxD6Joint : public NxJoint {
public:
    virtual void saveToDesc(NxD6JointDesc& desc) = 0;
    virtual void loadFromDesc(const NxD6JointDesc& desc) = 0;
    // These four change the drive targets one at a time, without a round trip of the whole
    // descriptor; they match its drivePosition, driveOrientation and two drive velocity fields.
    virtual void setDrivePosition(const NxVec3& position) = 0;
    virtual void setDriveOrientation(const NxQuat& orientation) = 0;
    virtual void setDriveLinearVelocity(const NxVec3& velocity) = 0;
    virtual void setDriveAngularVelocity(const NxVec3& velocity) = 0;
};
class NxPrismaticJoint : public NxJoint {
public:
    virtual void saveToDesc(NxPrismaticJointDesc& desc) = 0;
    virtual void loadFromDesc(const NxPrismaticJointDesc& desc) = 0;
};
class NxCylindricalJoint : public NxJoint {
public:
    virtual void saveToDesc(NxCylindricalJointDesc& desc) = 0;
    virtual void loadFromDesc(const NxCylindricalJointDesc& desc) = 0;
};
class NxPointOnLineJoint : public NxJoint {
public:
    virtual void saveToDesc(NxPointOnLineJointDesc& desc) = 0;
    virtual void loadFromDesc(const NxPointOnLineJointDesc& desc) = 0;
};
class NxPointInPlaneJoint : public NxJoint {
public:
    virtual void saveToDesc(NxPointInPlaneJointDesc& desc) = 0;
    virtual void loadFromDesc(const NxPointInPlaneJointDesc& desc) = 0;
};
class NxFixedJoint : public NxJoint {
public:
    virtual void saveToDesc(NxFixedJointDesc& desc) = 0;
    virtual void loadFromDesc(const NxFixedJointDesc& desc) = 0;
};

struct NxSpringAndDamperEffectorDesc {
    NxActor* body1 = nullptr;
    NxActor* body2 = nullptr;
    NxVec3 pos1, pos2;
    // Distances, velocities and forces all start at 0, so an untouched descriptor has a spring and
    // a damper whose largest forces are 0.
    NxReal springDistCompressSaturate = 0, springDistRelaxed = 0, springDistStretchSaturate = 0;
    NxReal springMaxCompressForce = 0, springMaxStretchForce = 0;
    NxReal damperVelCompressSaturate = 0, damperVelStretchSaturate = 0;
    NxReal damperMaxCompressForce = 0, damperMaxStretchForce = 0;
};

class NxSpringAndDamperEffector {
public:
    virtual void setBodies(NxActor* body1, const NxVec3& global1, NxActor* body2, const NxVec3& global2) = 0;
    // All five arguments are plain floats, so the compiler can't catch a swapped pair: three
    // distances come first, then the two forces, in the same order as getLinearSpring.
    virtual void setLinearSpring(NxReal distCompressSaturate, NxReal distRelaxed, NxReal distStretchSaturate,
                                 NxReal maxCompressForce, NxReal maxStretchForce) = 0;
    virtual void getLinearSpring(NxReal& distCompressSaturate, NxReal& distRelaxed, NxReal& distStretchSaturate,
                                 NxReal& maxCompressForce, NxReal& maxStretchForce) = 0;
    // Two velocities, then two forces. Unlike the spring, the damper has no relaxed value between
    // its two ends.
    virtual void setLinearDamper(NxReal velCompressSaturate, NxReal velStretchSaturate, NxReal maxCompressForce,
                                 NxReal maxStretchForce) = 0;
    virtual void getLinearDamper(NxReal& velCompressSaturate, NxReal& velStretchSaturate, NxReal& maxCompressForce,
                                 NxReal& maxStretchForce) = 0;
    void* userData = nullptr;

protected:
    // Protected for the same reason as NxJoint's: holders can't delete an effector through this
    // interface.
    virtual ~NxSpringAndDamperEffector() = default;
};
