// Joints: every kind's descriptor kept and read back, global anchors and
// axes, limit planes, breaking, and the spring-and-damper effectors.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "platform/physx/detail/physx_internal.h"

namespace physx_layer {

// A null actor is the world side of a joint; giving it a pose lets the callers treat both sides
// alike.
NxMat34 PoseOf(const Actor* actor) { return actor ? actor->motion.pose : NxMat34(); }

namespace {

// Any unit vector at right angles to `axis`.
NxVec3 Perpendicular(const NxVec3& axis) {
    // Crossing with a nearly parallel vector would give almost nothing to normalise. A unit axis
    // with x of 0.9 or more has a small y, so the y axis is a good partner: (1, 0, 0) crossed with
    // (0, 1, 0) gives (0, 0, 1).
    const NxVec3 other = std::fabs(axis.x) < 0.9f ? NxVec3(1, 0, 0) : NxVec3(0, 1, 0);
    NxVec3 n = axis.cross(other);
    n.normalize();
    return n;
}

// What every kind shares; the kinds with calls of their own add them below.
template <class Iface, class Desc>
class Joint : public Iface, public JointCore {
public:
    // JointCore is a second base, so its address can differ from that of the NxJoint part. The
    // label is therefore set, dropped and logged through the same NxJoint pointer.
    Joint(Scene* owner, const Desc& d) : JointCore(owner, d), desc(d) {
        this->userData = d.userData;
        label = MakeLabel(static_cast<NxJoint*>(this), "joint");
    }
    ~Joint() override { DropLabel(static_cast<NxJoint*>(this)); }
    NxJoint* Interface() override { return this; }
    NxJointDesc& Base() override { return desc; }
    const void* Self() const { return static_cast<const NxJoint*>(this); }

    NxScene& getScene() const override { return *scene; }
    // Either out pointer may be null when the caller wants only the other side. A side attached to
    // the world comes back as null.
    void getActors(NxActor** a, NxActor** b) override {
        if (a) *a = actors[0];
        if (b) *b = actors[1];
    }
    NxJointType getType() const override { return type; }
    NxJointState getState() override { return state; }

    void setGlobalAnchor(const NxVec3& anchor) override {
        LogCall(scene, "NxJoint::setGlobalAnchor", Self(), anchor);
        // The closure captures the anchor by value, so it does not depend on the caller's variable
        // whenever Change runs it. The other setters here do the same.
        scene->Change([this, anchor] {
            // Each side stores the anchor in its own actor's frame at the current pose, so both
            // local anchors name the same global point now and then move with their actors.
            for (int i = 0; i < 2; ++i) desc.localAnchor[i] = PoseOf(actors[i]).multiplyByInverseRT(anchor);
            Rebind();
        });
    }
    NxVec3 getGlobalAnchor() const override {
        // Read from the first side that has an actor. The two sides can disagree slightly once the
        // bodies have drifted apart, and then side 0 is the one reported.
        const int side = actors[0] ? 0 : 1;
        return PoseOf(actors[side]) * desc.localAnchor[side];
    }
    void setGlobalAxis(const NxVec3& axis) override {
        LogCall(scene, "NxJoint::setGlobalAxis", Self(), axis);
        NxVec3 unit = axis;
        // An axis of zero length has no direction, so the call ends here and the old axis stays.
        if (unit.normalize() == 0) return;
        scene->Change([this, unit] {
            // One normal is shared by both sides, so a revolute joint's angle is measured from the
            // pose at this moment: getAngle reads 0 right after the change.
            const NxVec3 normal = Perpendicular(unit);
            for (int i = 0; i < 2; ++i) {
                // Binding the reference to a member of the returned matrix keeps that whole
                // temporary alive until the end of the loop body.
                const NxMat33& r = PoseOf(actors[i]).M;
                desc.localAxis[i] = r.multiplyByTranspose(unit);
                desc.localNormal[i] = r.multiplyByTranspose(normal);
            }
            Rebind();
        });
    }
    NxVec3 getGlobalAxis() const override {
        const int side = actors[0] ? 0 : 1;
        return PoseOf(actors[side]).M * desc.localAxis[side];
    }
    void setBreakable(NxReal maxForce, NxReal maxTorque) override {
        LogCall(scene, "NxJoint::setBreakable", Self(), maxForce, maxTorque);
        scene->Change([this, maxForce, maxTorque] {
            desc.maxForce = maxForce;
            desc.maxTorque = maxTorque;
        });
    }
    void getBreakable(NxReal& maxForce, NxReal& maxTorque) override {
        maxForce = desc.maxForce;
        maxTorque = desc.maxTorque;
    }
    void setLimitPoint(const NxVec3& point, bool onActor2) override {
        LogCall(scene, "NxJoint::setLimitPoint", Self(), point, onActor2);
        scene->Change([this, point, onActor2] {
            limitPoint = point;
            limitPointOnActor2 = onActor2;
            // Noted separately because no value of the point itself could mean "not set".
            hasLimitPoint = true;
        });
    }
    // The result tells which actor the point belongs to, not whether a point was ever set.
    bool getLimitPoint(NxVec3& point) override {
        point = limitPoint;
        return limitPointOnActor2;
    }
    bool addLimitPlane(const NxVec3& normal, const NxVec3& pointInPlane, NxReal restitution) override {
        LogCall(scene, "NxJoint::addLimitPlane", Self(), normal, pointInPlane, restitution);
        NxVec3 n = normal;
        // Normalised on a copy, so the stored d is a true distance from the origin. A zero normal
        // is reported and adds no plane.
        if (n.normalize() == 0) {
            Report(NXE_INVALID_PARAMETER, "NxJoint::addLimitPlane: the normal is zero");
            return false;
        }
        scene->Change([this, n, pointInPlane, restitution] {
            // Stored so that n . x + d = 0 on the plane, hence the minus sign: normal (0, 1, 0)
            // through (0, 2, 0) gives d = -2.
            planes.push_back({n, -n.dot(pointInPlane), restitution});
            Rebind();
        });
        return true;
    }
    void purgeLimitPlanes() override {
        LogCall(scene, "NxJoint::purgeLimitPlanes", Self());
        scene->Change([this] {
            planes.clear();
            // The cursor indexes into planes, so it goes back to the start together with the
            // emptied list.
            planeCursor = 0;
            Rebind();
        });
    }
    void resetLimitPlaneIterator() override { planeCursor = 0; }
    bool hasMoreLimitPlanes() override { return planeCursor < planes.size(); }
    // The cursor lives in the joint, so there is one walk at a time, begun by
    // resetLimitPlaneIterator. Past the last plane the outputs are left untouched; restitution may
    // be null if it is not wanted.
    bool getNextLimitPlane(NxVec3& normal, NxReal& d, NxReal* restitution) override {
        if (planeCursor >= planes.size()) return false;
        const LimitPlane& plane = planes[planeCursor++];
        normal = plane.normal;
        d = plane.d;
        if (restitution) *restitution = plane.restitution;
        return true;
    }

    NxRevoluteJoint* isRevoluteJoint() override { return Cast<NxRevoluteJoint>(); }
    NxSphericalJoint* isSphericalJoint() override { return Cast<NxSphericalJoint>(); }
    NxDistanceJoint* isDistanceJoint() override { return Cast<NxDistanceJoint>(); }
    NxD6Joint* isD6Joint() override { return Cast<NxD6Joint>(); }
    NxPrismaticJoint* isPrismaticJoint() override { return Cast<NxPrismaticJoint>(); }
    NxCylindricalJoint* isCylindricalJoint() override { return Cast<NxCylindricalJoint>(); }
    NxPointOnLineJoint* isPointOnLineJoint() override { return Cast<NxPointOnLineJoint>(); }
    NxPointInPlaneJoint* isPointInPlaneJoint() override { return Cast<NxPointInPlaneJoint>(); }
    NxFixedJoint* isFixedJoint() override { return Cast<NxFixedJoint>(); }

    void saveToDesc(Desc& out) override {
        out = desc;
        // The joint's own actors array decides who is attached, so it overwrites the pointers
        // copied with the descriptor.
        out.actor[0] = actors[0];
        out.actor[1] = actors[1];
    }
    void loadFromDesc(const Desc& in) override {
        LogCall(scene, "NxJoint::loadFromDesc", Self(), static_cast<NxI32>(in.getType()));
        scene->Change([this, in] {
            desc = in;
            // The actors are held outside desc as well, so both copies have to change before
            // Rebind adds the joint to the world again.
            actors[0] = static_cast<Actor*>(in.actor[0]);
            actors[1] = static_cast<Actor*>(in.actor[1]);
            Rebind();
        });
    }

    Desc desc;

protected:
    // The step's constraint follows a changed descriptor.
    void Rebind() {
        // A broken joint must stay out of the world: adding it again after a mere change of
        // descriptor would bring it back to life.
        if (state == NX_JS_BROKEN || !constraint) return;
        // Removed first and then added, so that the world holds the joint once and builds its
        // constraint from the new descriptor.
        WorldRemoveJoint(*scene->world, this);
        WorldAddJoint(*scene->world, this);
    }

private:
    template <class K>
    K* Cast() {
        // The choice has to be made at compile time: for an unrelated interface "return this"
        // would not compile, even in a branch that is never taken. Each isXJoint query thus
        // answers from the joint's static kind.
        if constexpr (std::is_base_of_v<K, Iface>)
            return this;
        else
            return nullptr;
    }
};

// For kinds whose interface Joint already implements in full; only the constructors are taken
// over.
template <class Iface, class Desc>
class PlainJoint final : public Joint<Iface, Desc> {
public:
    using Joint<Iface, Desc>::Joint;
};

// Revolute and spherical joints: flags and projection.
template <class Iface, class Desc>
class FlaggedJoint : public Joint<Iface, Desc> {
public:
    using Joint<Iface, Desc>::Joint;

    // Members are reached through this-> because the base depends on the template parameters, and
    // plain names would not be looked up in it.
    void setFlags(NxU32 flags) override {
        LogCall(this->scene, "NxJoint::setFlags", this->Self(), flags);
        this->scene->Change([this, flags] {
            // The whole set is replaced, not merged: a caller who wants to add one flag starts
            // from getFlags.
            this->desc.flags = flags;
            this->Rebind();
        });
    }
    NxU32 getFlags() override { return this->desc.flags; }
    void setProjectionMode(NxJointProjectionMode mode) override {
        LogCall(this->scene, "NxJoint::setProjectionMode", this->Self(), mode);
        this->scene->Change([this, mode] { this->desc.projectionMode = mode; });
    }
    NxJointProjectionMode getProjectionMode() override { return this->desc.projectionMode; }
};

// Limits, motor and spring follow one pattern: the setter stores the values and rebinds, and the
// getter returns them along with whether the matching flag is on. Storing values does not switch
// the feature on; that is done by the descriptor's flags or setFlags.
class RevoluteJoint final : public FlaggedJoint<NxRevoluteJoint, NxRevoluteJointDesc> {
public:
    using FlaggedJoint::FlaggedJoint;

    void setLimits(const NxJointLimitPairDesc& pair) override {
        LogCall(scene, "NxRevoluteJoint::setLimits", Self(), pair.low.value, pair.high.value);
        scene->Change([this, pair] {
            desc.limit = pair;
            Rebind();
        });
    }
    // The pair is filled in even when the result is false, so the stored limits can be read while
    // they are disabled.
    bool getLimits(NxJointLimitPairDesc& pair) override {
        pair = desc.limit;
        return (desc.flags & NX_RJF_LIMIT_ENABLED) != 0;
    }
    void setMotor(const NxMotorDesc& motor) override {
        LogCall(scene, "NxRevoluteJoint::setMotor", Self(), motor.velTarget, motor.maxForce, motor.freeSpin);
        scene->Change([this, motor] {
            desc.motor = motor;
            Rebind();
        });
    }
    bool getMotor(NxMotorDesc& motor) override {
        motor = desc.motor;
        return (desc.flags & NX_RJF_MOTOR_ENABLED) != 0;
    }
    void setSpring(const NxSpringDesc& spring) override {
        LogCall(scene, "NxRevoluteJoint::setSpring", Self(), spring.spring, spring.damper, spring.targetValue);
        scene->Change([this, spring] {
            desc.spring = spring;
            Rebind();
        });
    }
    bool getSpring(NxSpringDesc& spring) override {
        spring = desc.spring;
        return (desc.flags & NX_RJF_SPRING_ENABLED) != 0;
    }
    // The angle of side 1's normal from side 0's about the axis.
    NxReal getAngle() override {
        const NxMat33 r0 = PoseOf(actors[0]).M, r1 = PoseOf(actors[1]).M;
        const NxVec3 axis = r0 * desc.localAxis[0];
        const NxVec3 n0 = r0 * desc.localNormal[0], n1 = r1 * desc.localNormal[1];
        // The cross product along the axis gives the sine part and the dot product the cosine
        // part, so the angle is signed and lies between -pi and pi. With axis z, n0 = (1, 0, 0)
        // and n1 = (0, 1, 0) this is atan2(1, 0), a quarter turn.
        return std::atan2(n0.cross(n1).dot(axis), n0.dot(n1));
    }
    NxReal getVelocity() override {
        const NxVec3 axis = PoseOf(actors[0]).M * desc.localAxis[0];
        const NxVec3 w0 = actors[0] ? actors[0]->motion.angular : NxVec3();
        const NxVec3 w1 = actors[1] ? actors[1]->motion.angular : NxVec3();
        // Side 1 relative to side 0 about side 0's axis, the same sense as getAngle: a positive
        // speed makes the angle grow.
        return (w1 - w0).dot(axis);
    }
};

// Adds the drive targets to what Joint offers. They are stored in the descriptor inside a Change,
// and the joint is not taken out of the world and added again for them.
class D6Joint final : public Joint<NxD6Joint, NxD6JointDesc> {
public:
    using Joint::Joint;

    void setDrivePosition(const NxVec3& v) override {
        LogCall(scene, "NxD6Joint::setDrivePosition", Self(), v);
        scene->Change([this, v] { desc.drivePosition = v; });
    }
    void setDriveOrientation(const NxQuat& q) override {
        LogCall(scene, "NxD6Joint::setDriveOrientation", Self(), q);
        scene->Change([this, q] { desc.driveOrientation = q; });
    }
    void setDriveLinearVelocity(const NxVec3& v) override {
        LogCall(scene, "NxD6Joint::setDriveLinearVelocity", Self(), v);
        scene->Change([this, v] { desc.driveLinearVelocity = v; });
    }
    void setDriveAngularVelocity(const NxVec3& v) override {
        LogCall(scene, "NxD6Joint::setDriveAngularVelocity", Self(), v);
        scene->Change([this, v] { desc.driveAngularVelocity = v; });
    }
};

using SphericalJoint = FlaggedJoint<NxSphericalJoint, NxSphericalJointDesc>;
using DistanceJoint = PlainJoint<NxDistanceJoint, NxDistanceJointDesc>;
using PrismaticJoint = PlainJoint<NxPrismaticJoint, NxPrismaticJointDesc>;
using CylindricalJoint = PlainJoint<NxCylindricalJoint, NxCylindricalJointDesc>;
using PointOnLineJoint = PlainJoint<NxPointOnLineJoint, NxPointOnLineJointDesc>;
using PointInPlaneJoint = PlainJoint<NxPointInPlaneJoint, NxPointInPlaneJointDesc>;
using FixedJoint = PlainJoint<NxFixedJoint, NxFixedJointDesc>;

}  // namespace

// Takes the type from the descriptor once; DestroyJoint later relies on it to find the concrete
// class. The casts rest on the actors being this layer's own Actor, and a null actor stays null.
JointCore::JointCore(Scene* owner, const NxJointDesc& desc)
    : scene(owner), type(desc.getType()),
      actors{static_cast<Actor*>(desc.actor[0]), static_cast<Actor*>(desc.actor[1])},
      serial(owner->NextSerial()) {
    LiveCount()++;
}

JointCore::~JointCore() { LiveCount()--; }

// The descriptor's getType must match its real class, since the casts are unchecked. A type
// without a case, such as a pulley, gives null.
JointCore* MakeJoint(Scene* scene, const NxJointDesc& desc) {
    switch (desc.getType()) {
        case NX_JOINT_REVOLUTE: return Make<RevoluteJoint>(scene, static_cast<const NxRevoluteJointDesc&>(desc));
        case NX_JOINT_SPHERICAL: return Make<SphericalJoint>(scene, static_cast<const NxSphericalJointDesc&>(desc));
        case NX_JOINT_DISTANCE: return Make<DistanceJoint>(scene, static_cast<const NxDistanceJointDesc&>(desc));
        case NX_JOINT_D6: return Make<D6Joint>(scene, static_cast<const NxD6JointDesc&>(desc));
        case NX_JOINT_PRISMATIC: return Make<PrismaticJoint>(scene, static_cast<const NxPrismaticJointDesc&>(desc));
        case NX_JOINT_CYLINDRICAL:
            return Make<CylindricalJoint>(scene, static_cast<const NxCylindricalJointDesc&>(desc));
        case NX_JOINT_POINT_ON_LINE:
            return Make<PointOnLineJoint>(scene, static_cast<const NxPointOnLineJointDesc&>(desc));
        case NX_JOINT_POINT_IN_PLANE:
            return Make<PointInPlaneJoint>(scene, static_cast<const NxPointInPlaneJointDesc&>(desc));
        case NX_JOINT_FIXED: return Make<FixedJoint>(scene, static_cast<const NxFixedJointDesc&>(desc));
        default: return nullptr;
    }
}

// Must mirror MakeJoint: the object is cast back to the very class it was made as. A kind added
// there but not here would leave the scene's lists and never be destroyed.
void DestroyJoint(JointCore* joint) {
    switch (joint->type) {
        case NX_JOINT_REVOLUTE: Destroy(static_cast<RevoluteJoint*>(joint)); break;
        case NX_JOINT_SPHERICAL: Destroy(static_cast<SphericalJoint*>(joint)); break;
        case NX_JOINT_DISTANCE: Destroy(static_cast<DistanceJoint*>(joint)); break;
        case NX_JOINT_D6: Destroy(static_cast<D6Joint*>(joint)); break;
        case NX_JOINT_PRISMATIC: Destroy(static_cast<PrismaticJoint*>(joint)); break;
        case NX_JOINT_CYLINDRICAL: Destroy(static_cast<CylindricalJoint*>(joint)); break;
        case NX_JOINT_POINT_ON_LINE: Destroy(static_cast<PointOnLineJoint*>(joint)); break;
        case NX_JOINT_POINT_IN_PLANE: Destroy(static_cast<PointInPlaneJoint*>(joint)); break;
        case NX_JOINT_FIXED: Destroy(static_cast<FixedJoint*>(joint)); break;
        default: break;
    }
}

// ---- Scene side ------------------------------------------------------------------------------------------
NxJoint* Scene::createJoint(const NxJointDesc& jointDesc) {
    LogCall(this, "NxScene::createJoint", P(this), static_cast<NxI32>(jointDesc.getType()), P(jointDesc.actor[0]),
            P(jointDesc.actor[1]), jointDesc.localAnchor[0], jointDesc.localAnchor[1], jointDesc.localAxis[0],
            jointDesc.localAxis[1], jointDesc.maxForce, jointDesc.maxTorque, jointDesc.jointFlags);
    if (PHYSX_FAILS("NxScene::createJoint")) return nullptr;
    if (jointDesc.getType() == NX_JOINT_PULLEY) {
        Report(NXE_INVALID_OPERATION, "NxScene::createJoint: pulley joints are not offered");
        return nullptr;
    }
    Actor* a = static_cast<Actor*>(jointDesc.actor[0]);
    Actor* b = static_cast<Actor*>(jointDesc.actor[1]);
    // One side a body of this scene; the other the world, a static actor or
    // another body of this scene.
    const bool someBody = (a && a->body) || (b && b->body);
    // Two null actors already fail someBody, as does a pair of static actors. The a == b test
    // catches a body joined to itself, and the scene tests keep a joint from spanning two scenes.
    if (!someBody || a == b || (a && a->scene != this) || (b && b->scene != this)) {
        Report(NXE_INVALID_PARAMETER, "NxScene::createJoint: a joint needs a body of this scene and another actor");
        return nullptr;
    }
    // Made before the Change, so that the caller can be handed the interface and a failure leaves
    // the scene as it was.
    JointCore* joint = MakeJoint(this, jointDesc);
    if (!joint) return nullptr;
    Change([this, joint] {
        // The scene's list and the world are updated in one Change, so they go on naming the same
        // joints.
        joints.push_back(joint);
        WorldAddJoint(*world, joint);
    });
    return joint->Interface();
}

void Scene::releaseJoint(NxJoint& nxJoint) {
    // NxJoint and JointCore are separate bases of the joint, and only a dynamic_cast can cross
    // from one to the other.
    auto* joint = dynamic_cast<JointCore*>(&nxJoint);
    LogCall(this, "NxScene::releaseJoint", P(this), P(&nxJoint));
    if (!joint) return;
    Change([this, joint] {
        const auto found = std::find(joints.begin(), joints.end(), joint);
        // A joint that is not in this scene's list, for instance one made by another scene, is
        // left alone.
        if (found == joints.end()) return;
        joints.erase(found);
        // Both lists of breaks may still name this joint; left in them, the pointer would dangle
        // once the joint is destroyed below.
        brokenJoints.erase(std::remove(brokenJoints.begin(), brokenJoints.end(), joint), brokenJoints.end());
        injectedBreaks.erase(std::remove(injectedBreaks.begin(), injectedBreaks.end(), joint), injectedBreaks.end());
        // The world has to let go of the joint while the object still exists, so destruction comes
        // last.
        WorldRemoveJoint(*world, joint);
        DestroyJoint(joint);
    });
}

NxU32 Scene::getNbJoints() const { return static_cast<NxU32>(joints.size()); }

NxSpringAndDamperEffector* Scene::createSpringAndDamperEffector(const NxSpringAndDamperEffectorDesc& effectorDesc) {
    LogCall(this, "NxScene::createSpringAndDamperEffector", P(this), P(effectorDesc.body1), P(effectorDesc.body2));
    if (PHYSX_FAILS("NxScene::createSpringAndDamperEffector")) return nullptr;
    Effector* effector = Make<Effector>(this, effectorDesc);
    // The list is what releaseEffector checks, so an effector is recorded as soon as it exists.
    if (effector) effectors.push_back(effector);
    return effector;
}

void Scene::releaseEffector(NxSpringAndDamperEffector& nxEffector) {
    auto* effector = static_cast<Effector*>(&nxEffector);
    LogCall(this, "NxScene::releaseEffector", P(this), P(effector));
    const auto found = std::find(effectors.begin(), effectors.end(), effector);
    // An effector this scene does not hold is ignored, not destroyed.
    if (found == effectors.end()) return;
    effectors.erase(found);
    Destroy(effector);
}

// ---- Effectors -------------------------------------------------------------------------------------------------
Effector::Effector(Scene* owner, const NxSpringAndDamperEffectorDesc& d) : scene(owner), desc(d) {
    // The label is keyed by this object's address, so the destructor drops it before the address
    // can be used again.
    label = MakeLabel(this, "effector");
    LiveCount()++;
}
Effector::~Effector() {
    DropLabel(this);
    LiveCount()--;
}
// The two points are kept exactly as given, in global coordinates; unlike a joint's anchors they
// are not turned into each body's frame here. The effector's setters write the descriptor
// directly, not through Scene::Change.
void Effector::setBodies(NxActor* body1, const NxVec3& global1, NxActor* body2, const NxVec3& global2) {
    LogCall(scene, "NxSpringAndDamperEffector::setBodies", P(this), P(body1), global1, P(body2), global2);
    desc.body1 = body1;
    desc.body2 = body2;
    desc.pos1 = global1;
    desc.pos2 = global2;
}
// All five values are replaced together and kept unaltered, so getLinearSpring returns what was
// last set, or what the creating descriptor held.
void Effector::setLinearSpring(NxReal compress, NxReal relaxed, NxReal stretch, NxReal maxCompress,
                               NxReal maxStretch) {
    LogCall(scene, "NxSpringAndDamperEffector::setLinearSpring", P(this), compress, relaxed, stretch, maxCompress,
            maxStretch);
    desc.springDistCompressSaturate = compress;
    desc.springDistRelaxed = relaxed;
    desc.springDistStretchSaturate = stretch;
    desc.springMaxCompressForce = maxCompress;
    desc.springMaxStretchForce = maxStretch;
}
void Effector::getLinearSpring(NxReal& compress, NxReal& relaxed, NxReal& stretch, NxReal& maxCompress,
                               NxReal& maxStretch) {
    compress = desc.springDistCompressSaturate;
    relaxed = desc.springDistRelaxed;
    stretch = desc.springDistStretchSaturate;
    maxCompress = desc.springMaxCompressForce;
    maxStretch = desc.springMaxStretchForce;
}
// The damper is stored apart from the spring: changing one leaves the other's values as they were.
void Effector::setLinearDamper(NxReal compress, NxReal stretch, NxReal maxCompress, NxReal maxStretch) {
    LogCall(scene, "NxSpringAndDamperEffector::setLinearDamper", P(this), compress, stretch, maxCompress, maxStretch);
    desc.damperVelCompressSaturate = compress;
    desc.damperVelStretchSaturate = stretch;
    desc.damperMaxCompressForce = maxCompress;
    desc.damperMaxStretchForce = maxStretch;
}
void Effector::getLinearDamper(NxReal& compress, NxReal& stretch, NxReal& maxCompress, NxReal& maxStretch) {
    compress = desc.damperVelCompressSaturate;
    stretch = desc.damperVelStretchSaturate;
    maxCompress = desc.damperMaxCompressForce;
    maxStretch = desc.damperMaxStretchForce;
}

}  // namespace physx_layer

namespace physx_testing {

// Breaks a joint on demand. The early return covers a null joint as well as one that is already
// broken, so repeated calls neither remove it from the world twice nor queue it twice.
void BreakJoint(NxJoint* nxJoint) {
    auto* joint = dynamic_cast<physx_layer::JointCore*>(nxJoint);
    if (!joint || joint->state == NX_JS_BROKEN) return;
    physx_layer::WorldRemoveJoint(*joint->scene->world, joint);
    // From here on Rebind leaves the joint out of the world, so later setters change only its
    // descriptor.
    joint->state = NX_JS_BROKEN;
    joint->breakPending = true;
    // No force caused this break, so the impulse recorded with it is 0.
    joint->breakImpulse = 0;
    // The queue holds a bare pointer and does not own the joint; releaseJoint takes it out if the
    // joint is released first.
    joint->scene->injectedBreaks.push_back(joint);
}

}  // namespace physx_testing
