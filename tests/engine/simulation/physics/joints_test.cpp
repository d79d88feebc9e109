// Joints of dynamics objects: limits, springs and dampers by the layer type
// at set-up and through the joint setters, the sliding types' effector, and
// what a released record ignores.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/detail/PHY_Actor.h"
#include "engine/simulation/physics/detail/PHY_CommandQueue.h"
#include "engine/simulation/physics/detail/PHY_DynamicsFrame.h"
#include "engine/simulation/physics/detail/PHY_DynamicsObject.h"
#include "engine/simulation/physics/detail/PHY_DynamicsOps.h"
#include "engine/simulation/physics/detail/PHY_DynamicsRecord.h"
#include "engine/simulation/physics/detail/PHY_Half.h"
#include "engine/simulation/physics/detail/PHY_Joint.h"
#include "engine/simulation/physics/detail/PHY_Scene.h"
#include "tests/engine/simulation/physics/PhysicsKit.h"
#include "tools/physics_writers/PhysicsWriters.h"

namespace {

// Checks joints at two levels against a physics layer that logs its calls. JointTestObject builds
// a whole dynamics object from a written definition, activates it, runs the fetch task and flushes
// the commands, after which its lookups reach the finished joints. JointPool skips definitions and
// takes records straight from the scene's pool, between two wrapped actors. Results are read back
// from the layer joint, from its limit planes or effector for the sliding types, or through the
// engine's own getters. Angles are given in degrees and held by the layer in radians, hence this
// factor.
constexpr float jointtest_kRad = 0.0174533f;

// Two free bodies at the origin held by the given joint definitions.
struct JointTestObject {
    // firstSource chooses what poses body 0, while body 1 keeps what the writer gave it. The
    // definition is written to bytes and parsed again, so a setting reaches the joint only if it
    // survives the binary form.
    explicit JointTestObject(const std::vector<PHY_st_JointDef>& joints, uint8_t firstSource = PHY_k_PoseObject) {
        matrices[0] = matrices[1] = MATH_g_stIdentityMatrix;
        object.m_ulIdentity = OBJ_k_Id_Matrix | OBJ_k_Id_Dynamics;
        object.m_pvTransform = matrices;
        object.m_ucRuntimeFlags = 0x01;
        dynwrite::Config c;
        c.bodies = {dynwrite::body(0x02), dynwrite::body(0x02)};
        PHY_fn_vSetPoseSource(&c.bodies[0], firstSource);
        c.joints = joints;
        const std::vector<uint8_t> bytes = dynwrite::definition({c});
        ByteReader r(bytes.data(), bytes.size());
        dynamics = PHY_fn_pNewEmbeddedDynamicsRef(r);
        object.m_pstDynamics = dynamics;
        PHY_fn_vActivateDynamics(dynamics);
        OBJ_cl_GameObject* list[1] = {&object};
        PHY_fn_vDynamicsFetchTask(list, 1);
        // Commands still in the queue have to run before a test looks at a joint, which is why the
        // constructor ends with a flush.
        PHY_fn_vFlushCommands();
    }
    // The members are destroyed after this body has run, so the game object and its matrices are
    // still alive while the dynamics is released.
    ~JointTestObject() { PHY_fn_vReleaseDynamicsObject(dynamics); }
    // The result can be null, so joint() and effector() test it and pass the null on instead of
    // reading through it.
    PHY_st_JointRecord* record(uint32_t i) const {
        return static_cast<PHY_st_JointRecord*>(PHY_fn_pGetJointInstance(dynamics, uint8_t(i)));
    }
    NxJoint* joint(uint32_t i) const { return record(i) ? record(i)->m_poJoint : nullptr; }
    // Also null for a joint type that has no effector; the set-up test uses this to tell the
    // sliding types from the rest.
    NxSpringAndDamperEffector* effector(uint32_t i) const {
        return record(i) ? static_cast<NxSpringAndDamperEffector*>(record(i)->m_pvEffector) : nullptr;
    }

    MATH_st_Matrix matrices[2];
    OBJ_cl_GameObject object{};
    PHY_st_DynamicsObject* dynamics = nullptr;
};

// A definition of the kind with every limit, spring and damper value set.
PHY_st_JointDef jointtest_Full(uint8_t kind) {
    PHY_st_JointDef j = dynwrite::joint(kind, 0, 1);
    // x and y hold degrees and z a length, so one definition serves many kinds: a revolute joint
    // turns x into -30 to 45 degrees, a spherical joint also takes its swing from the high y of
    // 20, and sliding and distance joints read z, -0.5 to 1.5.
    const MATH_st_Vector low{-30.0f, 10.0f, -0.5f}, high{45.0f, 20.0f, 1.5f};
    // The y of angles is the spring's rest value, 20 degrees or 20 units of length by joint type.
    // Its x and z matter on an effector, where they become the compress and stretch distances, 1
    // and 3.
    const MATH_st_Vector angles{1.0f, 20.0f, 3.0f}, saturation{4.0f, 5.0f, 6.0f};
    PHY_fn_vSetJointVector(&j, PHY_k_JointLowLimit, &low);
    PHY_fn_vSetJointVector(&j, PHY_k_JointHighLimit, &high);
    PHY_fn_vSetJointVector(&j, PHY_k_JointSpringAngles, &angles);
    PHY_fn_vSetJointVector(&j, PHY_k_JointDamperSaturation, &saturation);
    // The four values differ so that a swapped pair shows. An effector receives them as spring
    // forces 2 and 3 and damper forces 5 and 7, while revolute, spherical and distance springs
    // show the 3 as stiffness and the 7 as damper.
    PHY_fn_vSetJointHalf(&j, PHY_k_JointSpring, 2.0f);
    PHY_fn_vSetJointHalf(&j, PHY_k_JointMotorVelocity, 3.0f);
    PHY_fn_vSetJointHalf(&j, PHY_k_JointDamper, 5.0f);
    PHY_fn_vSetJointHalf(&j, PHY_k_JointDamping, 7.0f);
    return j;
}

// Where each limit plane of the joint cuts its axis line, in order.
std::vector<float> jointtest_PlaneOffsets(NxJoint* j) {
    // A plane is the set of points x with n.x + d = 0. Putting x = p + t * axis into it gives t =
    // -(d + n.p) / n.axis, the signed distance from the anchor along a unit axis. With p at the
    // origin, n equal to the axis and d = 0.5, t is -0.5. The planes must not run parallel to the
    // axis, or the divisor is zero.
    const NxVec3 p = j->getGlobalAnchor(), axis = j->getGlobalAxis();
    std::vector<float> out;
    // The joint keeps its place in the plane list between calls, so it is rewound first; without
    // this a second read of the same joint would go on from the end of the list.
    j->resetLimitPlaneIterator();
    NxVec3 n;
    NxReal d;
    while (j->getNextLimitPlane(n, d)) out.push_back(-(d + n.dot(p)) / n.dot(axis));
    // Sorting frees the callers from the order in which the layer hands out planes: index 0 is the
    // low limit and index 1 the high one.
    std::sort(out.begin(), out.end());
    return out;
}

struct JointTestSpring {
    NxReal compressDist, relaxed, stretchDist, compressForce, stretchForce;
};
// Reads through e with no null test, so it suits only joints whose type carries an effector.
JointTestSpring jointtest_Spring(NxSpringAndDamperEffector* e) {
    JointTestSpring s{};
    e->getLinearSpring(s.compressDist, s.relaxed, s.stretchDist, s.compressForce, s.stretchForce);
    return s;
}

using JointSettings = physkit::SceneTest;

// Set-up steps by definition kind: limits and spring reach the layer joint
// in the form its type takes; the sliding types carry them on an effector.
TEST_F(JointSettings, SetUpGivesEachTypeItsLimitsAndSpring) {
    struct Case {
        uint8_t kind;
        NxJointType type;
        bool effector;
    };
    // kind is the definition's number and type is the layer's, and the table pins the mapping
    // between the two numberings. Kinds 2, 3 and 4 are the ones expected to own an effector.
    const Case cases[] = {
        {0, NX_JOINT_SPHERICAL, false}, {1, NX_JOINT_REVOLUTE, false},   {2, NX_JOINT_CYLINDRICAL, true},
        {3, NX_JOINT_PRISMATIC, true},  {4, NX_JOINT_POINT_ON_LINE, true}, {5, NX_JOINT_DISTANCE, false},
        {6, NX_JOINT_FIXED, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        JointTestObject o({jointtest_Full(c.kind)});
        NxJoint* j = o.joint(0);
        ASSERT_NE(j, nullptr);
        ASSERT_EQ(j->getType(), c.type);
        EXPECT_EQ(o.effector(0) != nullptr, c.effector);
        // Each of these casts answers null for another type, so a single branch runs per case. The
        // final else serves the cylindrical, prismatic and point-on-line joints, whose limits are
        // planes and whose spring sits on the effector.
        if (NxRevoluteJoint* r = j->isRevoluteJoint()) {
            NxJointLimitPairDesc pair;
            r->getLimits(pair);
            EXPECT_NEAR(pair.low.value, -30.0f * jointtest_kRad, 1e-5f);
            EXPECT_NEAR(pair.high.value, 45.0f * jointtest_kRad, 1e-5f);
            EXPECT_TRUE(r->getFlags() & NX_RJF_SPRING_ENABLED);
            NxSpringDesc s;
            ASSERT_TRUE(r->getSpring(s));
            EXPECT_FLOAT_EQ(s.spring, 3.0f);
            EXPECT_FLOAT_EQ(s.damper, 7.0f);
            // Only the y of the angles vector counts here: 20 degrees is about 0.349 radians.
            EXPECT_NEAR(s.targetValue, 20.0f * jointtest_kRad, 1e-5f);
        } else if (NxSphericalJoint* s = j->isSphericalJoint()) {
            NxSphericalJointDesc d;
            s->saveToDesc(d);
            EXPECT_NEAR(d.twistLimit.low.value, -30.0f * jointtest_kRad, 1e-5f);
            EXPECT_NEAR(d.twistLimit.high.value, 45.0f * jointtest_kRad, 1e-5f);
            // Swing has a single limit, taken from the y of the high vector; the 10 in the low
            // vector's y does not appear in it.
            EXPECT_NEAR(d.swingLimit.value, 20.0f * jointtest_kRad, 1e-5f);
            EXPECT_TRUE(d.flags & NX_SJF_TWIST_SPRING_ENABLED);
            EXPECT_FLOAT_EQ(d.twistSpring.spring, 3.0f);
            EXPECT_FLOAT_EQ(d.twistSpring.damper, 7.0f);
            EXPECT_NEAR(d.twistSpring.targetValue, 20.0f * jointtest_kRad, 1e-5f);
        } else if (NxDistanceJoint* t = j->isDistanceJoint()) {
            NxDistanceJointDesc d;
            t->saveToDesc(d);
            EXPECT_FLOAT_EQ(d.minDistance, 0.0f) << "no negative length";
            EXPECT_FLOAT_EQ(d.maxDistance, 1.5f);
            EXPECT_TRUE(d.flags & NX_DJF_SPRING_ENABLED);
            EXPECT_FLOAT_EQ(d.spring.spring, 3.0f);
            EXPECT_FLOAT_EQ(d.spring.damper, 7.0f);
            EXPECT_FLOAT_EQ(d.spring.targetValue, 20.0f) << "a length, not an angle";
        } else if (c.type == NX_JOINT_FIXED) {
            // The definition asked for -0.5 to 1.5 here too, but the planes found lie 0.0001 to
            // either side of the anchor, a narrow gap rather than none.
            const std::vector<float> planes = jointtest_PlaneOffsets(j);
            ASSERT_EQ(planes.size(), 2u);
            EXPECT_NEAR(planes[0], -0.0001f, 1e-6f) << "a fixed joint takes no limits";
            EXPECT_NEAR(planes[1], 0.0001f, 1e-6f);
        } else {
            const std::vector<float> planes = jointtest_PlaneOffsets(j);
            ASSERT_EQ(planes.size(), 2u);
            EXPECT_NEAR(planes[0], -0.5f, 1e-4f);
            EXPECT_NEAR(planes[1], 1.5f, 1e-4f);
            const JointTestSpring s = jointtest_Spring(o.effector(0));
            EXPECT_FLOAT_EQ(s.compressDist, 1.0f);
            EXPECT_FLOAT_EQ(s.relaxed, 20.0f);
            EXPECT_FLOAT_EQ(s.stretchDist, 3.0f);
            EXPECT_FLOAT_EQ(s.compressForce, 2.0f);
            EXPECT_FLOAT_EQ(s.stretchForce, 3.0f);
            // The damper's two velocities come from the x and z of the saturation vector, 4 and 6.
            NxReal cv, sv, cf, sf;
            o.effector(0)->getLinearDamper(cv, sv, cf, sf);
            EXPECT_FLOAT_EQ(cv, 4.0f);
            EXPECT_FLOAT_EQ(sv, 6.0f);
            EXPECT_FLOAT_EQ(cf, 5.0f);
            EXPECT_FLOAT_EQ(sf, 7.0f);
        }
    }
}

// A definition with no spring, motor, damper or damping switches the spring
// off: an effector is emptied to the layer's "no spring" values.
TEST_F(JointSettings, NoSpringValuesSwitchTheSpringOff) {
    PHY_st_JointDef revolute = dynwrite::joint(1, 0, 1), prismatic = dynwrite::joint(3, 0, 1);
    JointTestObject o({revolute, prismatic});
    NxRevoluteJoint* r = o.joint(0)->isRevoluteJoint();
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(r->getFlags() & NX_RJF_SPRING_ENABLED);
    // The effector is there even without a spring. Being off shows in its values instead: a
    // stretch distance of FLT_MAX, which no movement reaches, and forces of zero.
    ASSERT_NE(o.effector(1), nullptr);
    const JointTestSpring s = jointtest_Spring(o.effector(1));
    EXPECT_EQ(s.stretchDist, FLT_MAX);
    EXPECT_EQ(s.compressForce, 0.0f);
    EXPECT_EQ(s.stretchForce, 0.0f);
}

// Setters after set-up: new limits replace the old ones, unordered values
// are put in order, a breaking limit of 0 never breaks, and the spring can
// be switched back off.
TEST_F(JointSettings, SettersReplaceLimitsAndKeepValuesSane) {
    // Record 0 is prismatic, 1 revolute and 2 a distance joint, as each type corrects bad limits
    // in its own way.
    JointTestObject o({jointtest_Full(3), jointtest_Full(1), jointtest_Full(5)});
    const MATH_st_Vector low{-10.0f, 0.0f, -2.0f}, high{-40.0f, 0.0f, -3.0f};

    PHY_fn_vSetJointLimits(o.record(0), &low, &high);
    const std::vector<float> planes = jointtest_PlaneOffsets(o.joint(0));
    ASSERT_EQ(planes.size(), 2u) << "the planes of the set-up are gone";
    EXPECT_NEAR(planes[0], -2.0f, 1e-4f);
    // The high z passed in is -3, yet the plane stands at 0.0001: a sliding joint's upper limit is
    // held just above the anchor and is not merely raised to the low of -2.
    EXPECT_NEAR(planes[1], 0.0001f, 1e-6f) << "the top stays above the anchor";

    PHY_fn_vSetJointLimits(o.record(1), &low, &high);
    NxJointLimitPairDesc pair;
    o.joint(1)->isRevoluteJoint()->getLimits(pair);
    // The high x of -40 lies under the low x of -10. Only the equality of the two is checked here;
    // LimitsReadBackByKind below pins which of them wins.
    EXPECT_NEAR(pair.high.value, pair.low.value, 1e-6f) << "a high below the low becomes the low";

    // The vectors go in the other way round, giving a minimum of -3 and a maximum of -2. The
    // minimum is raised to 0 and the maximum, now below it, follows to 0.
    PHY_fn_vSetJointLimits(o.record(2), &high, &low);
    NxDistanceJointDesc d;
    o.joint(2)->isDistanceJoint()->saveToDesc(d);
    EXPECT_FLOAT_EQ(d.minDistance, 0.0f);
    EXPECT_FLOAT_EQ(d.maxDistance, 0.0f) << "a maximum below the minimum becomes the minimum";

    // A negative limit is treated like 0, and both read back as FLT_MAX. Taken literally, a limit
    // of 0 would let the slightest load break the joint.
    const float breaking[] = {0.0f, -1.0f};
    for (float value : breaking) {
        PHY_fn_vSetJointMaxForce(o.record(1), value);
        PHY_fn_vSetJointMaxTorque(o.record(1), value);
        NxReal force, torque;
        o.joint(1)->getBreakable(force, torque);
        EXPECT_EQ(force, FLT_MAX) << value;
        EXPECT_EQ(torque, FLT_MAX) << value;
    }

    // Off takes two forms: a revolute joint loses its spring flag, while a prismatic one has its
    // effector emptied, which shows as a stretch distance of FLT_MAX.
    PHY_fn_vSetJointSpringEnabled(o.record(1), false);
    EXPECT_FALSE(o.joint(1)->isRevoluteJoint()->getFlags() & NX_RJF_SPRING_ENABLED);
    PHY_fn_vSetJointSpringEnabled(o.record(0), false);
    EXPECT_EQ(jointtest_Spring(o.effector(0)).stretchDist, FLT_MAX);
}

// Every setter ignores a released record and a null one; releasing a
// sliding joint takes its effector along, once.
TEST_F(JointSettings, ReleasedRecordsIgnoreSettersAndEffectorsGoWithTheirJoint) {
    JointTestObject o({jointtest_Full(3)});
    // The pointer is kept across the release. The record belongs to the pool and not to the layer,
    // so it can still be read when the layer's joint is gone, and the checks below depend on that.
    PHY_st_JointRecord* r = o.record(0);
    ASSERT_NE(o.effector(0), nullptr);
    physx_testing::ClearCallLog();
    // Body 1 is the joint's second end, so detaching it takes the joint down. The flush comes
    // before the counts so that queued releases are included in them.
    PHY_fn_vDetachDynamicsBody(o.dynamics, 1, true);
    PHY_fn_vFlushCommands();
    EXPECT_EQ(physx_testing::CallCount("releaseJoint"), 1u);
    EXPECT_EQ(physx_testing::CallCount("releaseEffector"), 1u);
    EXPECT_EQ(r->m_pvEffector, nullptr);

    const MATH_st_Vector v{1.0f, 2.0f, 3.0f};
    // The log is cleared on each pass, so a call that gets through is pinned to the released
    // record or to null. An empty log means that none of the setters reached the layer.
    for (PHY_st_JointRecord* each : {r, static_cast<PHY_st_JointRecord*>(nullptr)}) {
        physx_testing::ClearCallLog();
        PHY_fn_vSetJointLimits(each, &v, &v);
        PHY_fn_vSetJointSpringEnabled(each, true);
        PHY_fn_vSetJointSpringTargetDeg(each, &v);
        PHY_fn_vSetJointSpringCompressForce(each, 1.0f);
        PHY_fn_vSetJointMotorVelocity(each, 1.0f);
        PHY_fn_vSetJointDamperCompressForce(each, 1.0f);
        PHY_fn_vSetJointDamping(each, 1.0f);
        PHY_fn_vSetJointDamperSaturation(each, &v);
        PHY_fn_vSetJointMaxForce(each, 1.0f);
        PHY_fn_vSetJointMaxTorque(each, 1.0f);
        EXPECT_TRUE(physx_testing::CallLog().empty());
    }
    // Resetting the state goes over the joints again. The log was last cleared inside the loop, so
    // a second release of the same effector would be counted here.
    PHY_fn_vResetDynamicsState(&o.dynamics->m_stState, o.dynamics->m_pstModel, true, true);
    EXPECT_EQ(physx_testing::CallCount("releaseEffector"), 0u) << "not released twice";
}

// Operations by joint index: the joint's own anchor, axis, breaking limits,
// type and body ends, and the settings forwarded to the record; an index
// past the count, or a joint let go of, changes nothing and answers zero.
TEST_F(JointSettings, OperationsByJointIndexReachTheirJointOnly) {
    // The definition has two bodies, so a second body of 9 names none of them. Such an end is the
    // world, and the type query reports it as 0xFF.
    PHY_st_JointDef toWorld = jointtest_Full(1);
    toWorld.m_ucFirstBody = 1;
    toWorld.m_ucSecondBody = 9;
    JointTestObject o({jointtest_Full(3), toWorld});
    struct Case {
        uint8_t joint;
        int32_t type;
        uint8_t first, second;
    };
    // Index 2 is the first one past the count and 200 is far beyond it. For both, the query has to
    // write 0 over the 77 placed in each body output, rather than leave it there.
    const Case cases[] = {{0, NX_JOINT_PRISMATIC, 0, 1}, {1, NX_JOINT_REVOLUTE, 1, 0xFF}, {2, 0, 0, 0}, {200, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.joint));
        uint8_t first = 77, second = 77;
        EXPECT_EQ(PHY_fn_lGetDynamicsJointType(o.dynamics, c.joint, &first, &second), c.type);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
        const MATH_st_Vector anchor{1.0f, 2.0f, 3.0f}, axis{0.0f, 1.0f, 0.0f};
        // The setters run for the bad indexes as well, where they must do nothing. The anchor's z
        // then reads back as 3 on the two live joints and 0 on the others.
        PHY_fn_vSetDynamicsJointAnchor(o.dynamics, c.joint, &anchor);
        PHY_fn_vSetDynamicsJointAxis(o.dynamics, c.joint, &axis);
        PHY_fn_vSetDynamicsJointMaxForce(o.dynamics, c.joint, 250.0f);
        // The 9s reveal whether the getter writes at all: a bad index has to turn them into 0.
        // This differs from the getters on a record, which leave the output as it was when the
        // joint is broken.
        MATH_st_Vector got{9.0f, 9.0f, 9.0f};
        PHY_fn_vGetDynamicsJointAnchor(o.dynamics, c.joint, &got);
        const bool live = c.joint < 2;
        EXPECT_FLOAT_EQ(got.z, live ? 3.0f : 0.0f);
        PHY_fn_vGetDynamicsJointAxis(o.dynamics, c.joint, &got);
        EXPECT_NEAR(got.y, live ? 1.0f : 0.0f, 1e-6f);
        EXPECT_FLOAT_EQ(PHY_fn_fGetDynamicsJointMaxForce(o.dynamics, c.joint), live ? 250.0f : 0.0f);
        // The definition's "never" is the half float's infinity.
        const float torque = PHY_fn_fGetDynamicsJointMaxTorque(o.dynamics, c.joint);
        // Both FLT_MAX and infinity pass this comparison, whereas a test for equality with FLT_MAX
        // would turn the infinity down.
        if (live) EXPECT_GE(torque, FLT_MAX);
        else EXPECT_EQ(torque, 0.0f);
    }

    // Forwarded settings land on the indexed joint.
    const MATH_st_Vector low{0.0f, 0.0f, -1.0f}, high{0.0f, 0.0f, 2.0f}, angles{0.0f, 30.0f, 0.0f};
    // Joint 0 slides, so z is the part that counts: planes at -1 and 2 take the place of those at
    // -0.5 and 1.5 from the set-up.
    PHY_fn_vSetDynamicsJointLimits(o.dynamics, 0, &low, &high);
    const std::vector<float> planes = jointtest_PlaneOffsets(o.joint(0));
    ASSERT_EQ(planes.size(), 2u);
    EXPECT_NEAR(planes[0], -1.0f, 1e-4f);
    EXPECT_NEAR(planes[1], 2.0f, 1e-4f);
    PHY_fn_vSetDynamicsJointSpringCompressForce(o.dynamics, 0, 11.0f);
    EXPECT_FLOAT_EQ(jointtest_Spring(o.effector(0)).compressForce, 11.0f);
    PHY_fn_vSetDynamicsJointSpringTargetDeg(o.dynamics, 1, &angles);
    // On a revolute joint the motor velocity ends up as the spring's stiffness, so this 12 is read
    // back below as s.spring. The set-up treats the definition's motor velocity of 3 in the same
    // way.
    PHY_fn_vSetDynamicsJointMotorVelocity(o.dynamics, 1, 12.0f);
    PHY_fn_vSetDynamicsJointDamping(o.dynamics, 1, 13.0f);
    NxSpringDesc s;
    ASSERT_TRUE(o.joint(1)->isRevoluteJoint()->getSpring(s));
    EXPECT_NEAR(s.targetValue, 30.0f * jointtest_kRad, 1e-5f);
    EXPECT_FLOAT_EQ(s.spring, 12.0f);
    EXPECT_FLOAT_EQ(s.damper, 13.0f);
    PHY_fn_vSetDynamicsJointSpringEnabled(o.dynamics, 1, false);
    EXPECT_FALSE(o.joint(1)->isRevoluteJoint()->getFlags() & NX_RJF_SPRING_ENABLED);

    // Joint 0 let go of with body 1: its operations answer zero.
    PHY_fn_vDetachDynamicsBody(o.dynamics, 1, true);
    PHY_fn_vFlushCommands();
    // Index 0 is still within the count, so this zero comes from the joint being gone and not from
    // a range check.
    EXPECT_EQ(PHY_fn_fGetDynamicsJointMaxForce(o.dynamics, 0), 0.0f);
    // Both body outputs are null here, which the call has to accept.
    EXPECT_EQ(PHY_fn_lGetDynamicsJointType(o.dynamics, 0, nullptr, nullptr), 0);
}

// A fixed joint keeps its second body's offset from the first; the
// read-back of a body posed by a bone or a shape places the joint's other
// body at that offset (inverted when the body is the second end), and a
// body posed by the object moves nobody.
TEST_F(JointSettings, FixedJointsCarryTheirPartnerAtTheStoredOffset) {
    struct Case {
        uint8_t source;
        uint8_t first, second;
        float partnerZ;   // body 1's height after the read-back, body 0 at 4
    };
    // Body 0 stands at 4 and the stored offset is 1 along z. With body 0 as the first end, body 1
    // lands at 4 + 1 = 5. With body 0 as the second end the offset is inverted, giving 4 - 1 = 3.
    // When the object poses body 0, body 1 stays at the -7 it was given.
    const Case cases[] = {
        {PHY_k_PoseBone, 0, 1, 5.0f},
        {PHY_k_PoseShape, 1, 0, 3.0f},
        {PHY_k_PoseObject, 0, 1, -7.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.source));
        PHY_st_JointDef fixed = dynwrite::joint(6, c.first, c.second);
        JointTestObject o({fixed}, c.source);
        PHY_st_JointRecord* r = o.record(0);
        ASSERT_NE(r, nullptr);
        ASSERT_NE(r->m_poJoint, nullptr);
        EXPECT_EQ(r->m_ucRelativePose, 1);
        NxActor* a0 = o.dynamics->m_stState.m_ppstBodies[0]->m_poActor;
        NxActor* a1 = o.dynamics->m_stState.m_ppstBodies[1]->m_poActor;
        NxActor* ends[2] = {nullptr, nullptr};
        // The ends are asked of the layer's joint and not taken from the case, so the difference
        // below is second minus first in the joint's own order, the same sense as the stored
        // offset.
        r->m_poJoint->getActors(&ends[0], &ends[1]);
        const NxVec3 made = ends[1]->getGlobalPosition() - ends[0]->getGlobalPosition();
        EXPECT_NEAR(r->m_stRelativePose.T.z, made.z, 1e-5f) << "the offset at creation";

        // A known step along z replaces the offset found at creation, so that the result shows in
        // which direction it was applied.
        r->m_stRelativePose.T = {0.0f, 0.0f, 1.0f};
        a0->setGlobalPosition(NxVec3(0.0f, 0.0f, 4.0f));
        a1->setGlobalPosition(NxVec3(0.0f, 0.0f, -7.0f));
        PHY_fn_vReadBackDynamics(o.dynamics->m_pstModel, &o.dynamics->m_stState, &o.object);
        // Any queued move has to be carried out before the position is read.
        PHY_fn_vFlushCommands();
        EXPECT_NEAR(a1->getGlobalPosition().z, c.partnerZ, 1e-5f);
    }
}

// ---- The joint pool and the kind-independent operations -------------------------------------------
class JointPool : public physkit::SceneTest {
protected:
    // The base set-up runs first, since the bodies and the joint pool belong to its scene. A
    // failed ASSERT in SetUp makes gtest skip the test body, so the tests can use both bodies
    // without checking them.
    void SetUp() override {
        physkit::SceneTest::SetUp();
        owner.m_ulIdentity = 0;
        for (int i = 0; i < 2; ++i) {
            body[i] = PHY_fn_pWrapActor(Body(NxVec3(float(i), 0, 1)));
            ASSERT_NE(body[i], nullptr);
            body[i]->m_poOwner = &owner;
        }
    }
    // kind is the layer's joint type here, not the definition's number used by JointTestObject.
    // The result is null for a kind that makes no joint and when the pool has no slot left.
    PHY_st_JointRecord* Make(int32_t kind) { return PHY_fn_poAllocJoint(PHY_g_pstScene, kind, body[0], body[1]); }
    OBJ_cl_GameObject owner{};
    PHY_st_ActorRecord* body[2] = {};
};

TEST_F(JointPool, LimitsReadBackByKind) {
    struct Case {
        int32_t kind;
        MATH_st_Vector low, high;
        MATH_st_Vector wantLow, wantHigh;
    };
    // A revolute joint given 30 and 10 reads 30 twice, as the low wins. A spherical joint keeps
    // twists of 30 and 10 as they are, and takes its swing from the high y, where -2 becomes 0. A
    // distance joint raises a minimum of -1 to 0, and lifts a maximum of 1 to its minimum of 3. A
    // prismatic joint given 0 and 0 keeps a gap of 0.0001 on each side of the anchor.
    const Case cases[] = {
        {NX_JOINT_REVOLUTE, {30, 0, 0}, {10, 0, 0}, {30, 0, 0}, {30, 0, 0}},
        {NX_JOINT_SPHERICAL, {30, 5, 0}, {10, -2, 0}, {30, 0, 0}, {10, 5, 0}},
        {NX_JOINT_SPHERICAL, {0, -5, 0}, {0, -2, 0}, {0, 0, 0}, {0, 0, 0}},
        {NX_JOINT_DISTANCE, {0, 0, -1}, {0, 0, 2}, {0, 0, 0}, {0, 0, 2}},
        {NX_JOINT_DISTANCE, {0, 0, 3}, {0, 0, 1}, {0, 0, 3}, {0, 0, 3}},
        {NX_JOINT_PRISMATIC, {0, 0, 0}, {0, 0, 0}, {0, 0, -0.0001f}, {0, 0, 0.0001f}},
        {NX_JOINT_CYLINDRICAL, {0, 0, -2}, {0, 0, 3}, {0, 0, -2}, {0, 0, 3}},
    };
    for (const Case& c : cases) {
        PHY_st_JointRecord* r = Make(c.kind);
        ASSERT_NE(r, nullptr) << c.kind;
        PHY_fn_vSetJointLimits(r, &c.low, &c.high);
        // The 9s show that components a kind has no use for are written as 0, such as the z of a
        // revolute joint.
        MATH_st_Vector lo{9, 9, 9}, hi{9, 9, 9};
        PHY_fn_vGetJointLimits(r, &lo, &hi);
        // x and y go from degrees to radians and back, so they get a tolerance of 0.001; z is a
        // length and is held to 0.000001.
        EXPECT_NEAR(lo.x, c.wantLow.x, 1e-3f) << c.kind;
        EXPECT_NEAR(lo.z, c.wantLow.z, 1e-6f) << c.kind;
        EXPECT_NEAR(hi.x, c.wantHigh.x, 1e-3f) << c.kind;
        EXPECT_NEAR(hi.y, c.wantHigh.y, 1e-3f) << c.kind;
        EXPECT_NEAR(hi.z, c.wantHigh.z, 1e-6f) << c.kind;
        PHY_fn_vReleaseJoint(r);
    }
    // Point-in-plane joints write nothing back.
    PHY_st_JointRecord* plane = Make(NX_JOINT_POINT_IN_PLANE);
    MATH_st_Vector lo{9, 9, 9}, hi{9, 9, 9};
    PHY_fn_vGetJointLimits(plane, &lo, &hi);
    EXPECT_EQ(lo.x, 9.0f);
    EXPECT_EQ(hi.z, 9.0f);
}

TEST_F(JointPool, BreakageSpringsAndDampersByKind) {
    PHY_st_JointRecord* revolute = Make(NX_JOINT_REVOLUTE);
    ASSERT_NE(revolute, nullptr);
    // The layer reports force and torque limits as a pair. The torque is set once, before the
    // loop, to show that changing the force leaves it at 40.
    PHY_fn_vSetJointMaxTorque(revolute, 40.0f);
    for (float value : {0.0f, -5.0f}) {
        PHY_fn_vSetJointMaxForce(revolute, value);
        NxReal force = 0, torque = 0;
        revolute->m_poJoint->getBreakable(force, torque);
        EXPECT_EQ(force, FLT_MAX) << value;
        EXPECT_EQ(torque, 40.0f) << value;
    }
    const MATH_st_Vector target{0, 45, 0};
    PHY_fn_vSetJointSpringEnabled(revolute, true);
    PHY_fn_vSetJointSpringTargetDeg(revolute, &target);
    PHY_fn_vSetJointMotorVelocity(revolute, 6.0f);
    PHY_fn_vSetJointDamping(revolute, 2.0f);
    EXPECT_TRUE(PHY_fn_bGetJointSpringEnabled(revolute));
    // The stiffness read here is the 6 given to the motor velocity setter, as on the joints set up
    // from a definition.
    EXPECT_FLOAT_EQ(PHY_fn_fGetJointSpringStiffness(revolute), 6.0f);
    EXPECT_FLOAT_EQ(PHY_fn_fGetJointDamping(revolute), 2.0f);
    // The compress forces belong to an effector, which a revolute joint lacks, so both answer 0
    // although its spring and damping are set.
    EXPECT_EQ(PHY_fn_fGetJointSpringCompressForce(revolute), 0.0f);
    EXPECT_EQ(PHY_fn_fGetJointDamperCompressForce(revolute), 0.0f);
    MATH_st_Vector v;
    PHY_fn_vGetJointSpringVector(revolute, &v);
    EXPECT_NEAR(v.y, 45.0f, 1e-3f);

    // A prismatic joint's spring switched off and on again stays empty.
    PHY_st_JointRecord* slide = Make(NX_JOINT_PRISMATIC);
    ASSERT_NE(slide, nullptr);
    // No enable call comes first: with the compress forces set, the joint already reports its
    // spring as enabled.
    PHY_fn_vSetJointSpringCompressForce(slide, 3.0f);
    PHY_fn_vSetJointDamperCompressForce(slide, 4.0f);
    EXPECT_TRUE(PHY_fn_bGetJointSpringEnabled(slide));
    EXPECT_FLOAT_EQ(PHY_fn_fGetJointSpringCompressForce(slide), 3.0f);
    EXPECT_FLOAT_EQ(PHY_fn_fGetJointDamperCompressForce(slide), 4.0f);
    // Switching off empties the effector, so the 3 is lost and switching on has nothing to
    // restore. A caller who wants the spring back must set its values again.
    PHY_fn_vSetJointSpringEnabled(slide, false);
    PHY_fn_vSetJointSpringEnabled(slide, true);
    EXPECT_FALSE(PHY_fn_bGetJointSpringEnabled(slide));
    EXPECT_EQ(PHY_fn_fGetJointSpringCompressForce(slide), 0.0f);
    // The saturation's x and z are read back as y and z of the damper vector, 1 and 2. The getter
    // does not write x, so the 7 placed there stays.
    const MATH_st_Vector velocities{1, 0, 2};
    PHY_fn_vSetJointDamperSaturation(slide, &velocities);
    MATH_st_Vector damper{7, 7, 7};
    PHY_fn_vGetJointDamperVector(slide, &damper);
    EXPECT_EQ(damper.x, 7.0f) << "x untouched";
    EXPECT_EQ(damper.y, 1.0f);
    EXPECT_EQ(damper.z, 2.0f);
}

TEST_F(JointPool, BrokenJointsIgnoreEverythingAndThePoolRunsOut) {
    PHY_st_JointRecord* r = Make(NX_JOINT_SPHERICAL);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(PHY_fn_poGetJointFirstActorRecord(r), body[0]);
    EXPECT_EQ(PHY_fn_poGetJointSecondActorRecord(r), body[1]);
    EXPECT_EQ(PHY_fn_ulGetJointType(r), uint32_t(NX_JOINT_SPHERICAL));
    EXPECT_EQ(PHY_fn_poJointByIndex(PHY_fn_ulJointIndex(r)), r);
    const uint16_t free = PHY_fn_uwJointPoolFreeCount();
    // The one joint made above accounts for the missing slot. This count is also the base for the
    // two checks that follow.
    EXPECT_EQ(free, PHY_k_JointPoolSize - 1);
    // Dropping a joint and releasing its record are separate steps. The slot stays taken after the
    // drop and comes back only with PHY_fn_vReleaseJoint below, so a broken joint still has to be
    // released.
    PHY_fn_vDropJoint(r);
    EXPECT_EQ(PHY_fn_uwJointPoolFreeCount(), free) << "a broken joint keeps its slot";
    physx_testing::ClearCallLog();
    const MATH_st_Vector v{1, 2, 3};
    // On a broken joint the getters return without writing, so the 5s must survive; a caller has
    // to give its outputs a value beforehand.
    MATH_st_Vector out{5, 5, 5}, out2{5, 5, 5};
    PHY_fn_vSetJointGlobalAnchor(r, &v);
    PHY_fn_vSetJointGlobalAxis(r, &v);
    PHY_fn_vSetJointSwingAxis(r, &v);
    PHY_fn_vSetJointLimits(r, &v, &v);
    PHY_fn_vGetJointGlobalAnchor(r, &out);
    PHY_fn_vGetJointLimits(r, &out, &out2);
    PHY_fn_vGetJointSpringVector(r, &out);
    EXPECT_TRUE(physx_testing::CallLog().empty());
    EXPECT_EQ(out.x, 5.0f);
    EXPECT_EQ(out2.y, 5.0f);
    // The record no longer names its actor after the drop, though body[0] itself still exists.
    EXPECT_EQ(PHY_fn_poGetJointFirstActorRecord(r), nullptr);
    PHY_fn_vReleaseJoint(r);
    EXPECT_EQ(PHY_fn_uwJointPoolFreeCount(), free + 1);

    // Kind 7 and kinds past 9 make nothing; kind 9 is a six-axis joint.
    EXPECT_EQ(Make(7), nullptr);
    EXPECT_EQ(Make(10), nullptr);
    PHY_st_JointRecord* six = Make(NX_JOINT_D6);
    ASSERT_NE(six, nullptr);
    EXPECT_EQ(PHY_fn_ulGetJointType(six), uint32_t(NX_JOINT_D6));

    // Every slot taken: null, and nothing asked of the layer.
    while (PHY_fn_pvTakePoolEntry(PHY_g_pstScene->m_pstJointPool)) {
    }
    // The loop above has taken the remaining slots. The slot must be secured before the layer is
    // asked for a joint; the other way round, a full pool would leave a layer joint with no record
    // to release it through.
    physx_testing::ClearCallLog();
    EXPECT_EQ(Make(NX_JOINT_REVOLUTE), nullptr);
    EXPECT_EQ(physx_testing::CallCount("createJoint"), 0u);
}

}  // namespace
