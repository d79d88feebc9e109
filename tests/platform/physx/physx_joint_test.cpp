// Joints: descriptors read back, limit planes, a hinge that holds while
// falling, breaking by force and by the test side, effectors.
#include <cmath>

#include "tests/platform/physx/PhysxKit.h"

namespace {

using physxkit::At;

// Builds joints in a live scene, steps the scene, and compares what comes back with what went in.
// One group of checks fills a descriptor, creates the joint, saves it into a fresh descriptor and
// compares fields; the rest let gravity, impulses or an injected break act and then read positions
// and joint states. Created joints stay in the scene until a test releases them, so joint counts
// depend on all earlier creations in the same test. A break listener is a local object in its
// test, so it has to be unregistered from the scene before the test returns.
class PhysxJoint : public physxkit::Fixture {
protected:
    NxActor* Ball(const NxVec3& at, NxU32 flags = 0x900) {
        NxSphereShapeDesc sphere;
        sphere.radius = 0.25f;
        return Body(sphere, At(at), 1.0f, flags);
    }
    // The fields every kind shares, set to values no default has.
    void FillBase(NxJointDesc& desc, NxActor* a, NxActor* b) {
        // Either pointer may be null: a null actor attaches that end of the joint to the world.
        desc.actor[0] = a;
        desc.actor[1] = b;
        // With a at x = 0 and b at x = 1 both anchors name the same world point, since 0 + 0.5 = 1
        // - 0.5.
        desc.localAnchor[0] = NxVec3(0.5f, 0, 0);
        desc.localAnchor[1] = NxVec3(-0.5f, 0, 0);
        desc.localAxis[0] = desc.localAxis[1] = NxVec3(0, 1, 0);
        // The normal must be perpendicular to the axis; here the axis is y and the normal is z.
        desc.localNormal[0] = desc.localNormal[1] = NxVec3(0, 0, 1);
        desc.maxForce = 123;
        desc.maxTorque = 456;
        desc.jointFlags = NX_JF_COLLISION_ENABLED;
        // The descriptor's own address serves as a unique tag. It is only compared, never
        // followed.
        desc.userData = &desc;
    }
    // The member pointer picks the joint kind: both template types are deduced from the arguments,
    // so a descriptor and a cast of different kinds fail on the null check of the cast. The joint
    // is left in the scene for the caller to count.
    template <class Desc, class Joint>
    Desc RoundTrip(Desc& desc, Joint* (NxJoint::*cast)()) {
        NxJoint* joint = scene->createJoint(desc);
        EXPECT_NE(joint, nullptr);
        // Starts from defaults, so a field that saveToDesc leaves out shows up as a mismatch with
        // the values from FillBase.
        Desc back;
        // EXPECT_NE does not stop the function, so a failed creation leaves here with a default
        // descriptor before the joint is used.
        if (!joint) return back;
        Joint* typed = (joint->*cast)();
        EXPECT_NE(typed, nullptr);
        EXPECT_EQ(joint->getType(), desc.getType());
        EXPECT_EQ(joint->userData, desc.userData);
        typed->saveToDesc(back);
        EXPECT_EQ(back.actor[0], desc.actor[0]);
        EXPECT_EQ(back.actor[1], desc.actor[1]);
        EXPECT_EQ(back.localAnchor[0], desc.localAnchor[0]);
        EXPECT_EQ(back.localAnchor[1], desc.localAnchor[1]);
        EXPECT_EQ(back.localAxis[0], desc.localAxis[0]);
        EXPECT_EQ(back.localNormal[1], desc.localNormal[1]);
        EXPECT_EQ(back.maxForce, 123);
        EXPECT_EQ(back.maxTorque, 456);
        EXPECT_EQ(back.jointFlags, static_cast<NxU32>(NX_JF_COLLISION_ENABLED));
        // loadFromDesc takes a changed descriptor whole.
        Desc changed = back;
        // Only one field differs from what the joint already holds, and 789 differs from both the
        // default and the first value.
        changed.maxForce = 789;
        typed->loadFromDesc(changed);
        Desc again;
        typed->saveToDesc(again);
        EXPECT_EQ(again.maxForce, 789);
        // Returns the first reading, where maxForce is still 123, although the joint itself now
        // holds 789.
        return back;
    }
};

TEST_F(PhysxJoint, EveryKindsDescriptorReadsBack) {
    NxActor* a = Ball({0, 0, 5});
    NxActor* b = Ball({1, 0, 5});
    {
        NxRevoluteJointDesc d;
        FillBase(d, a, b);
        // The three numbers of a limit begin with its value and end with its hardness, which is
        // why the checks below expect -0.5 from the low limit and 0.8 from the high one.
        d.limit.low = {-0.5f, 0.1f, 0.9f};
        d.limit.high = {0.75f, 0.2f, 0.8f};
        d.motor = {2.5f, 10, true};
        d.spring = {100, 5, 0.25f};
        d.projectionDistance = 0.3f;
        d.projectionAngle = 0.2f;
        d.flags = NX_RJF_LIMIT_ENABLED | NX_RJF_SPRING_ENABLED;
        d.projectionMode = NX_JPM_POINT_MINDIST;
        const NxRevoluteJointDesc back = RoundTrip(d, &NxJoint::isRevoluteJoint);
        EXPECT_EQ(back.limit.low.value, -0.5f);
        EXPECT_EQ(back.limit.high.hardness, 0.8f);
        EXPECT_EQ(back.motor.velTarget, 2.5f);
        EXPECT_TRUE(back.motor.freeSpin);
        EXPECT_EQ(back.spring.targetValue, 0.25f);
        EXPECT_EQ(back.projectionDistance, 0.3f);
        EXPECT_EQ(back.projectionAngle, 0.2f);
        // The cast gives both sides of the comparison the same unsigned type.
        EXPECT_EQ(back.flags, static_cast<NxU32>(NX_RJF_LIMIT_ENABLED | NX_RJF_SPRING_ENABLED));
        EXPECT_EQ(back.projectionMode, NX_JPM_POINT_MINDIST);
    }
    {
        NxSphericalJointDesc d;
        FillBase(d, a, b);
        d.swingAxis = NxVec3(1, 0, 0);
        d.twistLimit.low.value = -0.3f;
        d.twistLimit.high.value = 0.4f;
        d.swingLimit = {0.6f, 0.1f, 1};
        d.twistSpring = {1, 2, 3};
        d.swingSpring = {4, 5, 6};
        d.jointSpring = {7, 8, 9};
        d.projectionDistance = 0.15f;
        d.flags = NX_SJF_TWIST_LIMIT_ENABLED | NX_SJF_SWING_LIMIT_ENABLED | NX_SJF_JOINT_SPRING_ENABLED;
        d.projectionMode = NX_JPM_POINT_MINDIST;
        const NxSphericalJointDesc back = RoundTrip(d, &NxJoint::isSphericalJoint);
        EXPECT_EQ(back.swingAxis, NxVec3(1, 0, 0));
        EXPECT_EQ(back.twistLimit.high.value, 0.4f);
        EXPECT_EQ(back.swingLimit.value, 0.6f);
        EXPECT_EQ(back.swingSpring.damper, 5);
        EXPECT_EQ(back.jointSpring.targetValue, 9);
        EXPECT_EQ(back.flags, d.flags);
    }
    {
        NxDistanceJointDesc d;
        FillBase(d, a, b);
        d.minDistance = 0.5f;
        d.maxDistance = 2;
        d.spring = {10, 1, 1.5f};
        d.flags = NX_DJF_MIN_DISTANCE_ENABLED | NX_DJF_MAX_DISTANCE_ENABLED | NX_DJF_SPRING_ENABLED;
        const NxDistanceJointDesc back = RoundTrip(d, &NxJoint::isDistanceJoint);
        EXPECT_EQ(back.minDistance, 0.5f);
        EXPECT_EQ(back.maxDistance, 2);
        EXPECT_EQ(back.spring.spring, 10);
        EXPECT_EQ(back.flags, d.flags);
    }
    {
        NxD6JointDesc d;
        FillBase(d, a, b);
        d.xMotion = NX_D6JOINT_MOTION_LOCKED;
        d.swing1Motion = NX_D6JOINT_MOTION_LIMITED;
        // All four numbers differ, so a swapped pair would show; damping is the last, hence the
        // 0.4 expected below.
        d.linearLimit = {0.1f, 0.2f, 0.3f, 0.4f};
        d.swing1Limit.value = 0.5f;
        d.twistLimit.low.value = -0.6f;
        d.xDrive = {NX_D6JOINT_DRIVE_POSITION, 11, 12, 13};
        d.slerpDrive.spring = 14;
        d.drivePosition = NxVec3(1, 2, 3);
        // The quaternion already has unit length, so reading z back as exactly 1 holds even if it
        // is normalized on the way.
        d.driveOrientation = NxQuat(0, 0, 1, 0);
        d.driveAngularVelocity = NxVec3(0, 0, 2);
        d.projectionMode = NX_JPM_POINT_MINDIST;
        d.gearRatio = 3;
        d.flags = NX_D6JOINT_GEAR_ENABLED;
        const NxD6JointDesc back = RoundTrip(d, &NxJoint::isD6Joint);
        EXPECT_EQ(back.xMotion, NX_D6JOINT_MOTION_LOCKED);
        // yMotion was not set above, so this checks that an untouched default survives the trip
        // beside the changed motions.
        EXPECT_EQ(back.yMotion, NX_D6JOINT_MOTION_FREE);
        EXPECT_EQ(back.swing1Motion, NX_D6JOINT_MOTION_LIMITED);
        EXPECT_EQ(back.linearLimit.damping, 0.4f);
        EXPECT_EQ(back.twistLimit.low.value, -0.6f);
        EXPECT_EQ(back.xDrive.forceLimit, 13);
        EXPECT_EQ(back.slerpDrive.spring, 14);
        EXPECT_EQ(back.drivePosition, NxVec3(1, 2, 3));
        EXPECT_EQ(back.driveOrientation.z, 1);
        EXPECT_EQ(back.gearRatio, 3);
        EXPECT_EQ(back.flags, static_cast<NxU32>(NX_D6JOINT_GEAR_ENABLED));
    }
    {
        // These kinds are checked only through the shared fields that RoundTrip compares, so the
        // returned descriptors are dropped.
        NxPrismaticJointDesc d;
        FillBase(d, a, b);
        RoundTrip(d, &NxJoint::isPrismaticJoint);
        NxCylindricalJointDesc c;
        FillBase(c, a, b);
        RoundTrip(c, &NxJoint::isCylindricalJoint);
        NxPointOnLineJointDesc l;
        FillBase(l, a, b);
        RoundTrip(l, &NxJoint::isPointOnLineJoint);
        NxPointInPlaneJointDesc p;
        FillBase(p, a, b);
        RoundTrip(p, &NxJoint::isPointInPlaneJoint);
        NxFixedJointDesc f;
        FillBase(f, nullptr, b);  // to the world
        RoundTrip(f, &NxJoint::isFixedJoint);
    }
    // Revolute, spherical, distance and D6 make four, and the block above adds five: RoundTrip
    // releases none of them.
    EXPECT_EQ(scene->getNbJoints(), 9u);
    // A pulley joint creates nothing; a joint needs a body.
    NxPulleyJointDesc pulley;
    FillBase(pulley, a, b);
    EXPECT_EQ(scene->createJoint(pulley), nullptr);
    // Both actors keep their null default, which would tie the world to itself.
    NxFixedJointDesc worldOnly;
    EXPECT_EQ(scene->createJoint(worldOnly), nullptr);
    // Casts to another kind are null.
    NxRevoluteJointDesc hinge;
    FillBase(hinge, a, b);
    NxJoint* joint = scene->createJoint(hinge);
    EXPECT_EQ(joint->isSphericalJoint(), nullptr);
    EXPECT_EQ(joint->isD6Joint(), nullptr);
}

TEST_F(PhysxJoint, LimitPlanesAccumulateAndIterate) {
    NxActor* a = Ball({0, 0, 5});
    NxPrismaticJointDesc d;
    d.actor[1] = a;
    // The slide axis is vertical, so gravity acts along the one direction the joint leaves free.
    d.localAxis[0] = d.localAxis[1] = NxVec3(0, 0, 1);
    NxJoint* joint = scene->createJoint(d);
    ASSERT_NE(joint, nullptr);
    joint->setLimitPoint({0, 0, 5});
    NxVec3 point;
    EXPECT_TRUE(joint->getLimitPoint(point));
    EXPECT_EQ(point, NxVec3(0, 0, 5));
    // A plane keeps the limit point on the side its normal faces. For the point at z = 5 this
    // plane gives 5 - 4 = 1, which is positive and so inside.
    EXPECT_TRUE(joint->addLimitPlane({0, 0, 1}, {0, 0, 4}, 0.5f));
    // The normal has length 2 and is stored normalized: it reads back as (0, 0, -1) with d = 6,
    // and the point at z = 5 gives -5 + 6 = 1, also inside.
    EXPECT_TRUE(joint->addLimitPlane({0, 0, -2}, {0, 0, 6}));
    // A zero normal has no direction to normalize, so the plane is refused and must not appear in
    // the walk below.
    EXPECT_FALSE(joint->addLimitPlane({0, 0, 0}, {0, 0, 6}));
    // The walk starts from a reset iterator and returns planes in the order they were added.
    joint->resetLimitPlaneIterator();
    NxVec3 n;
    NxReal dist, restitution;
    ASSERT_TRUE(joint->hasMoreLimitPlanes());
    ASSERT_TRUE(joint->getNextLimitPlane(n, dist, &restitution));
    EXPECT_EQ(n, NxVec3(0, 0, 1));
    EXPECT_FLOAT_EQ(dist, -4);  // n·x + d = 0 through (0, 0, 4)
    EXPECT_FLOAT_EQ(restitution, 0.5f);
    // The restitution pointer is optional and is left out here.
    ASSERT_TRUE(joint->getNextLimitPlane(n, dist));
    EXPECT_EQ(n, NxVec3(0, 0, -1));
    EXPECT_FLOAT_EQ(dist, 6);
    EXPECT_FALSE(joint->hasMoreLimitPlanes());
    EXPECT_FALSE(joint->getNextLimitPlane(n, dist));
    // The planes hold the slider: it falls from 5 to 4 along the axis and stops.
    Run(120);
    EXPECT_NEAR(a->getGlobalPosition().z, 4, 0.02f);
    joint->purgeLimitPlanes();
    // The iterator already stood at the end of the old list. Only after a reset does a false
    // answer show that the list is empty.
    joint->resetLimitPlaneIterator();
    EXPECT_FALSE(joint->hasMoreLimitPlanes());
}

TEST_F(PhysxJoint, AHingeHoldsItsAnchorWhileFalling) {
    NxActor* a = Ball({0, 0, 10});
    NxActor* b = Ball({1, 0, 10});
    NxRevoluteJointDesc d;
    d.actor[0] = a;
    d.actor[1] = b;
    // Both actors must be set before this call, because it converts the world point into each
    // actor's own frame: 0.5 - 0 for a and 0.5 - 1 for b.
    NxGetUtilLib()->NxJointDesc_SetGlobalAnchor(d, NxVec3(0.5f, 0, 10));
    NxGetUtilLib()->NxJointDesc_SetGlobalAxis(d, NxVec3(0, 1, 0));
    EXPECT_EQ(d.localAnchor[0], NxVec3(0.5f, 0, 0));
    EXPECT_EQ(d.localAnchor[1], NxVec3(-0.5f, 0, 0));
    NxJoint* joint = scene->createJoint(d);
    ASSERT_NE(joint, nullptr);
    b->addForce({0, 0, 0.05f}, NX_IMPULSE);  // swing it about the hinge
    Run(60);
    EXPECT_LT(a->getGlobalPosition().z, 6);  // they fell
    // Each body's pose carries its local anchor to a world point of its own. The distance between
    // the two points is how far the hinge has come apart.
    const NxVec3 onA = a->getGlobalPose() * d.localAnchor[0];
    const NxVec3 onB = b->getGlobalPose() * d.localAnchor[1];
    EXPECT_LT((onA - onB).magnitude(), 1e-3f);
    // The reported anchor follows the moving bodies; it is not the world point given at creation.
    EXPECT_LT((joint->getGlobalAnchor() - onA).magnitude(), 1e-5f);
    EXPECT_EQ(joint->getState(), NX_JS_SIMULATING);
    // The angle is about the axis and reads in radians.
    NxRevoluteJoint* hinge = joint->isRevoluteJoint();
    // The bound is pi rounded up slightly, so a half turn in either direction still passes.
    EXPECT_LE(std::fabs(hinge->getAngle()), 3.1416f);
}

// Records each break in two vectors that grow together, so the same index in both describes the
// same break. The joint pointers are not owned and go stale once the joint is released.
class BreakLog final : public NxUserNotify {
public:
    bool onJointBreak(NxReal impulse, NxJoint& joint) override {
        broken.push_back(&joint);
        impulses.push_back(impulse);
        return true;  // asks for the joint to go: the layer keeps it anyway
    }
    void onWake(NxActor**, NxU32) override {}
    void onSleep(NxActor**, NxU32) override {}
    std::vector<NxJoint*> broken;
    std::vector<NxReal> impulses;
};

TEST_F(PhysxJoint, AJointBreaksOnceAndStaysUntilReleased) {
    BreakLog log;
    scene->setUserNotify(&log);
    NxActor* weight = Ball({0, 0, 5});
    const float m = weight->getMass();
    NxSphericalJointDesc d;
    d.actor[1] = weight;
    // The first actor stays null, so the ball hangs from a fixed world point half a unit above its
    // centre.
    NxGetUtilLib()->NxJointDesc_SetGlobalAnchor(d, NxVec3(0, 0, 5.5f));
    d.maxForce = m * 9.81f * 3;  // holds the hanging weight with room to spare
    NxJoint* joint = scene->createJoint(d);
    ASSERT_NE(joint, nullptr);
    Run(30);
    EXPECT_NEAR(weight->getGlobalPosition().z, 5, 1e-3f);
    EXPECT_TRUE(log.broken.empty());
    // Pull down with five times its weight.
    weight->addForce({0, 0, -m * 9.81f * 5});
    Run(1);
    ASSERT_EQ(log.broken.size(), 1u);
    EXPECT_EQ(log.broken[0], joint);
    EXPECT_GT(log.impulses[0], 0);
    EXPECT_EQ(joint->getState(), NX_JS_BROKEN);
    // Further steps with the joint already broken must not report it a second time.
    Run(30);
    EXPECT_EQ(log.broken.size(), 1u);
    EXPECT_LT(weight->getGlobalPosition().z, 4);  // it fell
    // Still a valid object.
    NxReal force, torque;
    // The limits given at creation can still be read after the break.
    joint->getBreakable(force, torque);
    EXPECT_FLOAT_EQ(force, m * 9.81f * 3);
    EXPECT_EQ(scene->getNbJoints(), 1u);
    scene->releaseJoint(*joint);
    EXPECT_EQ(scene->getNbJoints(), 0u);
    // The listener lives on this stack frame, so the scene must let go of it before the test
    // returns.
    scene->setUserNotify(nullptr);
}

TEST_F(PhysxJoint, AnInjectedBreakReportsAtTheNextFetch) {
    BreakLog log;
    scene->setUserNotify(&log);
    NxActor* weight = Ball({0, 0, 5});
    NxFixedJointDesc d;
    d.actor[1] = weight;
    NxGetUtilLib()->NxJointDesc_SetGlobalAnchor(d, NxVec3(0, 0, 5.5f));
    NxJoint* joint = scene->createJoint(d);
    ASSERT_NE(joint, nullptr);
    Run(10);
    EXPECT_NEAR(weight->getGlobalPosition().z, 5, 1e-3f);
    physx_testing::BreakJoint(joint);
    // The state changes at once, while the callback waits for the next step to be fetched.
    EXPECT_EQ(joint->getState(), NX_JS_BROKEN);
    EXPECT_TRUE(log.broken.empty());
    Run(1);
    ASSERT_EQ(log.broken.size(), 1u);
    EXPECT_EQ(log.broken[0], joint);
    Run(30);
    EXPECT_EQ(log.broken.size(), 1u);
    EXPECT_LT(weight->getGlobalPosition().z, 4.5f);
    // Released before its report: nothing is reported.
    NxFixedJointDesc again;
    // A separate ball five units away keeps this case apart from the one already falling.
    again.actor[1] = Ball({5, 0, 5});
    NxJoint* second = scene->createJoint(again);
    physx_testing::BreakJoint(second);
    scene->releaseJoint(*second);
    Run(1);
    // The count still holds only the first joint's break: releasing the second one dropped its
    // pending report.
    EXPECT_EQ(log.broken.size(), 1u);
    scene->setUserNotify(nullptr);
}

TEST_F(PhysxJoint, ReleasingAnActorUnbindsItsJoints) {
    NxActor* weight = Ball({0, 0, 5});
    NxFixedJointDesc d;
    d.actor[1] = weight;
    NxJoint* joint = scene->createJoint(d);
    scene->releaseActor(*weight);
    // The joint outlives its actor as an unbound object.
    EXPECT_EQ(joint->getState(), NX_JS_UNBOUND);
    NxActor* a = nullptr;
    NxActor* b = nullptr;
    joint->getActors(&a, &b);
    EXPECT_EQ(b, nullptr);
    // Stepping the scene must cope with a joint that has lost its body; the joint is still
    // released by hand afterwards.
    Run(2);
    scene->releaseJoint(*joint);
}

TEST_F(PhysxJoint, EffectorValuesReadBack) {
    NxActor* a = Ball({0, 0, 5});
    NxActor* b = Ball({1, 0, 5});
    NxSpringAndDamperEffectorDesc desc;
    NxSpringAndDamperEffector* effector = scene->createSpringAndDamperEffector(desc);
    ASSERT_NE(effector, nullptr);
    // The descriptor was left at its defaults, so the bodies and attachment points arrive only
    // here. Both points are the centres of the balls.
    effector->setBodies(a, {0, 0, 5}, b, {1, 0, 5});
    effector->setLinearSpring(0.5f, 1, 1.5f, 20, 30);
    effector->setLinearDamper(-1, 2, 40, 50);
    NxReal v[5];
    effector->getLinearSpring(v[0], v[1], v[2], v[3], v[4]);
    // The extra parentheses keep the commas in the braced list from being read as separate macro
    // arguments.
    EXPECT_EQ((std::vector<NxReal>(v, v + 5)), (std::vector<NxReal>{0.5f, 1, 1.5f, 20, 30}));
    effector->getLinearDamper(v[0], v[1], v[2], v[3]);
    // Only four values are compared, because the damper getter fills four and v[4] still holds the
    // spring's last number.
    EXPECT_EQ((std::vector<NxReal>(v, v + 4)), (std::vector<NxReal>{-1, 2, 40, 50}));
    scene->releaseEffector(*effector);
}

}  // namespace
