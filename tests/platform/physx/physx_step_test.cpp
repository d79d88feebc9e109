// The step: timing, free fall, kinematic targets, forces, damping, the
// angular speed limit, sleep, mass, and the contact and trigger reports.
#include <cmath>

#include "tests/platform/physx/PhysxKit.h"

namespace {

using physxkit::At;

// Builds small scenes, steps them and compares poses, velocities, masses and reports with values
// computed by hand. The tests create actors through Body, Static and Ground or the scene itself,
// advance with Run or a simulate and fetchResults pair, then read the state back. Three listener
// classes gather sleep, contact and trigger callbacks in public members. A listener lives on the
// test's stack, so it is given to the scene before stepping and replaced by null at the end of the
// test.
constexpr float kStep = 1.0f / 60.0f;

class PhysxStep : public physxkit::Fixture {
protected:
    // Radius 0.5 at density 1 gives a mass of 4/3 * pi * 0.125, about 0.524, and an inertia of 0.4
    // * m * 0.25, about 0.052. The flags argument replaces the default outright, so a caller
    // adding a flag has to repeat 0x900.
    NxActor* FreeSphere(const NxVec3& at, NxU32 flags = 0x900) {
        NxSphereShapeDesc sphere;
        sphere.radius = 0.5f;
        return Body(sphere, At(at), 1.0f, flags);
    }
};

// Velocity is updated before position, so step k moves the ball by k * g * h^2 and n steps sum to
// g * h^2 * n(n + 1) / 2. After 8 steps that is 0.0981, where the continuous g * t^2 / 2 would
// give 0.0872.
TEST_F(PhysxStep, FreeFallMatchesTheIntegratorsClosedForm) {
    const float z0 = 10;
    NxActor* ball = FreeSphere({0, 0, z0});
    ASSERT_NE(ball, nullptr);
    const float g = 9.81f;
    int n = 0;
    // The passes continue with the same ball, so n runs through 1, 3 and 8.
    for (int frames : {1, 2, 5}) {
        // One simulate of `frames` whole steps runs that many sub-steps.
        scene->simulate(kStep * static_cast<float>(frames));
        scene->fetchResults(NX_RIGID_BODY_FINISHED, true);
        // The count covers the last simulate alone, hence frames and not n. The closed form below
        // holds only if exactly this many steps ran.
        ASSERT_EQ(physx_testing::SubStepsRun(scene), static_cast<NxU32>(frames));
        n += frames;
        const float expectedZ = z0 - g * kStep * kStep * static_cast<float>(n * (n + 1)) / 2;
        EXPECT_NEAR(ball->getGlobalPosition().z, expectedZ, 1e-4f) << n;
        EXPECT_NEAR(ball->getLinearVelocity().z, -g * kStep * static_cast<float>(n), 1e-4f) << n;
    }
}

TEST_F(PhysxStep, TimingCutsSubSteps) {
    struct Case {
        const char* name;
        NxReal maxTimestep;
        NxU32 maxIter;
        NxTimeStepMethod method;
        // One simulate per entry, in order on the same scene, so time saved by one can complete a
        // step in the next.
        std::vector<NxReal> elapsed;
        NxU32 lastSteps;
        NxReal kept;  // fixed timing: time left for the next simulate
    } cases[] = {
        {"fixed: whole steps beyond maxIter dropped", 0.035f, 3, NX_TIMESTEP_FIXED, {0.2f}, 3, 0.025f},
        {"fixed: a fraction waits", kStep, 8, NX_TIMESTEP_FIXED, {kStep / 2}, 0, kStep / 2},
        {"fixed: fractions add up", kStep, 8, NX_TIMESTEP_FIXED, {kStep / 2, kStep / 2}, 1, 0},
        {"fixed: nothing for 0", kStep, 8, NX_TIMESTEP_FIXED, {0}, 0, 0},
        {"variable: under a step runs one", 0.035f, 3, NX_TIMESTEP_VARIABLE, {0.0349f}, 1, 0},
        {"variable: equal parts", 0.035f, 8, NX_TIMESTEP_VARIABLE, {0.1f}, 3, 0},
        {"variable: at most maxIter", 0.01f, 4, NX_TIMESTEP_VARIABLE, {0.1f}, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NxSceneDesc desc;
        // A fresh scene per case keeps saved time and timing settings from reaching the next case.
        NxScene* own = sdk->createScene(desc);
        own->setTiming(c.maxTimestep, c.maxIter, c.method);
        for (NxReal elapsed : c.elapsed) {
            own->simulate(elapsed);
            own->fetchResults(NX_RIGID_BODY_FINISHED, true);
        }
        EXPECT_EQ(physx_testing::SubStepsRun(own), c.lastSteps);
        if (c.method == NX_TIMESTEP_FIXED) {
            EXPECT_NEAR(physx_testing::AccumulatedTime(own), c.kept, 1e-6f);
        } else {
            EXPECT_NEAR(physx_testing::SubStepLength(own), c.elapsed.back() / static_cast<float>(c.lastSteps), 1e-7f);
        }
        sdk->releaseScene(*own);
    }
}

TEST_F(PhysxStep, KinematicBodyReachesItsTargetAndDoesNotFall) {
    NxActor* mover = FreeSphere({0, 0, 5}, 0x900 | NX_BF_KINEMATIC);
    ASSERT_NE(mover, nullptr);
    EXPECT_TRUE(mover->isDynamic());
    Run(10);
    EXPECT_EQ(mover->getGlobalPosition(), NxVec3(0, 0, 5));
    NxMat34 target = At({3, -2, 7});
    target.M = physxkit::Rotation({0, 0, 1}, 0.5f);
    mover->moveGlobalPose(target);
    EXPECT_EQ(mover->getGlobalPosition(), NxVec3(0, 0, 5));  // reached at the end of the next simulate
    // The target is met at the end of the whole simulate, not of its first sub-step, so the move
    // of 3 units along x takes 0.05 s and the speed below is 60.
    scene->simulate(3 * kStep);
    scene->fetchResults(NX_RIGID_BODY_FINISHED, true);
    EXPECT_EQ(mover->getGlobalPosition(), target.t);
    const NxQuat q = mover->getGlobalOrientationQuat();
    // A quaternion holds the sine of half the angle: 0.5 rad about z gives sin(0.25).
    EXPECT_NEAR(q.z, std::sin(0.25f), 1e-6f);
    // Forces do nothing to a kinematic body; it keeps the speed of its last move.
    const NxVec3 speed = mover->getLinearVelocity();
    EXPECT_NEAR(speed.x, 3 / (3 * kStep), 1e-3f);
    mover->addForce({0, 0, 1000}, NX_IMPULSE);
    EXPECT_EQ(mover->getLinearVelocity(), speed);
    // With no new target the body stays put, even though the velocity read just before is still
    // that of the move.
    Run(1);
    EXPECT_EQ(mover->getGlobalPosition(), target.t);
}

TEST_F(PhysxStep, ForcesActOverOneSimulateAndImpulsesAtOnce) {
    NxActor* ball = FreeSphere({0, 0, 0}, 0x900 | NX_BF_DISABLE_GRAVITY);
    ASSERT_NE(ball, nullptr);
    const float m = ball->getMass();
    ball->addForce({3, 0, 0});
    // A plain force is only stored here; the velocity changes when the scene is next simulated.
    EXPECT_EQ(ball->getLinearVelocity(), NxVec3());
    // The force acts through both sub-steps: 3 * 2/60 / m is about 0.191. Clearing it after the
    // first sub-step would give half of that.
    scene->simulate(2 * kStep);
    scene->fetchResults(NX_RIGID_BODY_FINISHED, true);
    EXPECT_NEAR(ball->getLinearVelocity().x, 3 * 2 * kStep / m, 1e-5f);
    // Cleared after the simulate.
    Run(1);
    EXPECT_NEAR(ball->getLinearVelocity().x, 3 * 2 * kStep / m, 1e-5f);
    // Impulses and velocity changes show at once, without a step. The impulse is divided by the
    // mass, the velocity change below is not.
    ball->addForce({0, 5, 0}, NX_IMPULSE);
    EXPECT_NEAR(ball->getLinearVelocity().y, 5 / m, 1e-6f);
    ball->addForce({0, 0, 2}, NX_VELOCITY_CHANGE);
    EXPECT_NEAR(ball->getLinearVelocity().z, 2, 1e-6f);
    // An acceleration waits for the step as a force does but ignores the mass, so one step adds 1
    // * kStep.
    ball->addForce({1, 0, 0}, NX_ACCELERATION);
    const float vx = ball->getLinearVelocity().x;
    Run(1);
    EXPECT_NEAR(ball->getLinearVelocity().x, vx + kStep, 1e-5f);
    // A torque impulse spins it by the inverse inertia.
    const NxVec3 inertia = ball->getMassSpaceInertiaTensor();
    ball->addTorque({0, 0, 1}, NX_IMPULSE);
    // About 19.1, which is above the default limit of 7 measured in the next test. Limiting the
    // speed as soon as the impulse is added would break this check.
    EXPECT_NEAR(ball->getAngularVelocity().z, 1 / inertia.z, 1e-5f);
}

// The four balls stand 5 apart with radius 0.5 and the damped one travels about 0.2, so they never
// touch and each shows one effect alone.
TEST_F(PhysxStep, GravityOffDampingAndTheAngularLimit) {
    NxActor* still = FreeSphere({0, 0, 0}, 0x900 | NX_BF_DISABLE_GRAVITY);
    NxActor* damped = FreeSphere({5, 0, 0}, 0x900 | NX_BF_DISABLE_GRAVITY);
    NxActor* spinner = FreeSphere({10, 0, 0}, 0x900 | NX_BF_DISABLE_GRAVITY);
    NxActor* limited = FreeSphere({15, 0, 0}, 0x900 | NX_BF_DISABLE_GRAVITY);
    ASSERT_TRUE(still && damped && spinner && limited);
    damped->setLinearDamping(2.0f);
    damped->setAngularDamping(0);
    damped->setLinearVelocity({0, 3, 0});
    // Angular damping is off so that the limit alone accounts for the drop from 100 to 7.
    spinner->setAngularDamping(0);
    spinner->setAngularVelocity({0, 0, 100});
    limited->setAngularDamping(0);
    limited->setMaxAngularVelocity(3);
    limited->setAngularVelocity({0, 30, 0});
    scene->simulate(4 * kStep);
    scene->fetchResults(NX_RIGID_BODY_FINISHED, true);
    EXPECT_EQ(still->getGlobalPosition(), NxVec3(0, 0, 0));
    // Damping scales the velocity by 1 - 2 * kStep once per sub-step, giving about 2.6196.
    // Exponential decay would give 2.6255, far outside the tolerance.
    EXPECT_NEAR(damped->getLinearVelocity().y, 3 * std::pow(1 - 2 * kStep, 4.0f), 1e-5f);
    EXPECT_NEAR(spinner->getAngularVelocity().magnitude(), 7.0f, 1e-4f);  // the SDK's maximum
    EXPECT_NEAR(limited->getAngularVelocity().magnitude(), 3.0f, 1e-4f);
    EXPECT_FLOAT_EQ(limited->getMaxAngularVelocity(), 3.0f);
}

// Adds up actors rather than calls, because one callback can carry several.
class SleepWatch final : public NxUserNotify {
public:
    bool onJointBreak(NxReal, NxJoint&) override { return false; }
    void onWake(NxActor** actors, NxU32 count) override { woke += count; }
    void onSleep(NxActor** actors, NxU32 count) override { slept += count; }
    int woke = 0, slept = 0;
};

TEST_F(PhysxStep, ABodySleepsAfterItsCounterAndWakes) {
    SleepWatch watch;
    scene->setUserNotify(&watch);
    NxActor* ball = FreeSphere({0, 0, 0}, 0x900 | NX_BF_DISABLE_GRAVITY);
    ASSERT_NE(ball, nullptr);
    // The two checks bracket the moment of sleep between steps 23 and 25, around 0.4 s, without
    // fixing the exact step.
    Run(23);
    EXPECT_FALSE(ball->isSleeping());
    Run(2);
    EXPECT_TRUE(ball->isSleeping());
    EXPECT_EQ(watch.slept, 1);
    // The argument is the new counter in seconds: 1 s is 60 steps, so the ball is awake after 50
    // and asleep after 70.
    ball->wakeUp(1.0f);
    EXPECT_FALSE(ball->isSleeping());
    Run(50);
    EXPECT_FALSE(ball->isSleeping());
    Run(20);
    EXPECT_TRUE(ball->isSleeping());
    // The last argument asks for the sleeping body to be woken, so the impulse moves it in the
    // next step.
    ball->addForce({0, 0, 1}, NX_IMPULSE, true);
    EXPECT_FALSE(ball->isSleeping());
    const NxVec3 before = ball->getGlobalPosition();
    Run(1);
    EXPECT_GT(ball->getGlobalPosition().z, before.z);
    // Putting the body to sleep also clears the velocity the impulse gave it.
    ball->putToSleep();
    EXPECT_TRUE(ball->isSleeping());
    EXPECT_EQ(ball->getLinearVelocity(), NxVec3());
    scene->setUserNotify(nullptr);
}

// No step is run, so the overlap of the two bodies has no effect and the velocities stay exactly
// as set.
TEST_F(PhysxStep, MassFromShapesAndMotionFormulas) {
    NxSphereShapeDesc unit;
    NxActor* sphere = Body(unit, At({0, 0, 0}), 1.0f, 0x900 | NX_BF_DISABLE_GRAVITY);
    ASSERT_NE(sphere, nullptr);
    // The arguments are density and total mass, with zero for the one not used. Density 1 on a
    // radius of 1 gives 4/3 * pi; the second call sets the mass to 10 whatever the volume.
    EXPECT_TRUE(sphere->updateMassFromShapes(1.0f, 0));
    EXPECT_NEAR(sphere->getMass(), 4.18879f, 1e-5f);
    EXPECT_NEAR(sphere->getMassSpaceInertiaTensor().x, 0.4f * 4.18879f, 1e-5f);
    EXPECT_TRUE(sphere->updateMassFromShapes(0, 10));
    EXPECT_NEAR(sphere->getMass(), 10, 1e-5f);

    NxBoxShapeDesc box;
    box.dimensions = NxVec3(1, 2, 3);
    NxActor* spinning = Body(box, At({1, 2, 3}), 0.5f, 0x900 | NX_BF_DISABLE_GRAVITY);
    ASSERT_NE(spinning, nullptr);
    const float m = spinning->getMass();
    // Dimensions are half extents, so the volume is 2 * 4 * 6 = 48 and the mass 24.
    EXPECT_NEAR(m, 0.5f * 48, 1e-4f);
    const NxVec3 v(1, -2, 0.5f), w(0.3f, 0.2f, -1);
    spinning->setLinearVelocity(v);
    spinning->setAngularVelocity(w);
    const NxVec3 point(2, 2, 4);
    // The offset from the centre is (1, 0, 1), so w adds (0.2, -1.3, -0.2) and the point moves at
    // (1.2, -3.3, 0.3).
    const NxVec3 expected = v + w.cross(point - NxVec3(1, 2, 3));
    const NxVec3 actual = spinning->getPointVelocity(point);
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
    // The body is not rotated, so this local point is the same one as the world point above.
    const NxVec3 local = spinning->getLocalPointVelocity({1, 0, 1});
    EXPECT_NEAR(local.x, expected.x, 1e-5f);
    const NxVec3 I = spinning->getMassSpaceInertiaTensor();
    EXPECT_NEAR(I.x, m * (4 + 9) / 3, 1e-3f);
    // 63 from the linear motion plus 26.28 from the spin, 89.28 in all. The inertia is diagonal in
    // the body's axes, and w can be used directly because those match the world's here.
    const float energy = 0.5f * m * v.magnitudeSquared() + 0.5f * (I.x * w.x * w.x + I.y * w.y * w.y + I.z * w.z * w.z);
    EXPECT_NEAR(spinning->computeKineticEnergy(), energy, 1e-3f);
}

TEST_F(PhysxStep, CreationRulesForActors) {
    NxBodyDesc body;
    NxActorDesc bare;
    // The descriptor points at body, so setting body.mass below reaches the second createActor
    // without filling it in again.
    bare.body = &body;
    EXPECT_EQ(scene->createActor(bare), nullptr);  // a body without shape or mass
    body.mass = 2;
    NxActor* massOnly = scene->createActor(bare);
    ASSERT_NE(massOnly, nullptr);
    EXPECT_FLOAT_EQ(massOnly->getMass(), 2);
    NxActorDesc nothing;
    EXPECT_EQ(scene->createActor(nothing), nullptr);  // a static actor without shape
    NxPlaneShapeDesc plane;
    plane.normal = NxVec3(0, 0, 1);
    // A plane is refused on a body with mass, and a sphere of radius 0 even on a static actor.
    EXPECT_EQ(Body(plane, At({0, 0, 0})), nullptr);
    NxSphereShapeDesc bad;
    bad.radius = 0;
    EXPECT_EQ(Static(bad), nullptr);
    EXPECT_FALSE(physx_testing::Messages().empty());
    // A body keeps its mass when its last shape goes.
    NxSphereShapeDesc sphere;
    NxActor* ball = Body(sphere, At({0, 0, 0}));
    const float m = ball->getMass();
    ball->releaseShape(*ball->getShapes()[0]);
    EXPECT_EQ(ball->getNbShapes(), 0u);
    EXPECT_FLOAT_EQ(ball->getMass(), m);
}

// What one callback reported, copied out so it can be checked after the step. Points, normals and
// separations run in parallel: index i is the same contact in all three.
struct ContactEvent {
    NxActor* a;
    NxActor* b;
    NxU32 events;
    std::vector<NxVec3> points, normals;
    std::vector<float> separations;
};

class ContactLog final : public NxUserContactReport {
public:
    // The stream nests pairs, patches and points. The normal belongs to the patch, so it is
    // repeated for each of its points to keep the arrays the same length. An event without points
    // is logged too, with empty arrays.
    void onContactNotify(NxContactPair& pair, NxU32 events) override {
        ContactEvent e{pair.actors[0], pair.actors[1], events, {}, {}, {}};
        NxContactStreamIterator it(pair.stream);
        while (it.goNextPair())
            while (it.goNextPatch())
                while (it.goNextPoint()) {
                    e.points.push_back(it.getPoint());
                    e.normals.push_back(it.getPatchNormal());
                    e.separations.push_back(it.getSeparation());
                }
        log.push_back(e);
    }
    std::vector<ContactEvent> log;
};

TEST_F(PhysxStep, ABoxRestsOnTheGroundAndReportsItsTouches) {
    ContactLog contacts;
    scene->setUserContactReport(&contacts);
    NxActor* ground = Ground(0);
    ground->setGroup(1);
    NxBoxShapeDesc box;
    box.dimensions = NxVec3(0.5f, 0.5f, 0.5f);
    NxActor* crate = Body(box, At({0, 0, 1.0f}));
    ASSERT_TRUE(ground && crate);
    crate->setGroup(2);
    // Reports are asked for by actor group, so both groups and these flags have to be set before
    // the crate lands. It falls 0.5 units, which takes about 20 of the 120 steps.
    scene->setActorGroupPairFlags(1, 2, NX_NOTIFY_ON_START_TOUCH | NX_NOTIFY_ON_END_TOUCH | NX_NOTIFY_ON_TOUCH);
    Run(120);
    const float skin = sdk->getParameter(NX_SKIN_WIDTH);
    EXPECT_NEAR(crate->getGlobalPosition().z, 0.5f, skin);
    EXPECT_LT(crate->getLinearVelocity().magnitude(), 0.05f);
    ASSERT_FALSE(contacts.log.empty());
    int starts = 0, touches = 0;
    for (const ContactEvent& e : contacts.log) {
        EXPECT_EQ(e.a, ground);  // side 0: the actor created first
        EXPECT_EQ(e.b, crate);
        starts += (e.events & NX_NOTIFY_ON_START_TOUCH) ? 1 : 0;
        touches += (e.events & NX_NOTIFY_ON_TOUCH) ? 1 : 0;
        EXPECT_FALSE(e.events & NX_NOTIFY_ON_END_TOUCH);
    }
    EXPECT_EQ(starts, 1);
    // Every event carries the touch flag, including the one that starts the contact.
    EXPECT_EQ(touches, static_cast<int>(contacts.log.size()));
    const ContactEvent& last = contacts.log.back();
    ASSERT_FALSE(last.points.empty());
    for (size_t i = 0; i < last.points.size(); ++i) {
        EXPECT_LE(std::fabs(last.points[i].x), 0.5f + skin);
        EXPECT_LE(std::fabs(last.points[i].y), 0.5f + skin);
        EXPECT_NEAR(last.points[i].z, 0, skin);
        // The normal points from side 0, the ground, towards side 1, the crate.
        EXPECT_NEAR(last.normals[i].z, 1, 1e-3f);
        EXPECT_LE(last.separations[i], skin);
    }
    // Lifted away: one end touch, then nothing.
    contacts.log.clear();
    // Without gravity and at rest the crate hovers at 5, so no new contact can add to the log.
    crate->raiseBodyFlag(NX_BF_DISABLE_GRAVITY);
    crate->setGlobalPosition({0, 0, 5});
    crate->setLinearVelocity({0, 0, 0});
    Run(3);
    ASSERT_EQ(contacts.log.size(), 1u);
    EXPECT_EQ(contacts.log[0].events, static_cast<NxU32>(NX_NOTIFY_ON_END_TOUCH));
    scene->setUserContactReport(nullptr);
}

// Three crates are excluded from the ground in three ways: by actor pair, by shape pair and by
// collision group. The fourth is the control that must still land. In 60 steps a free crate falls
// about 5 units, from 1 to about -4, well past the -1 tested.
TEST_F(PhysxStep, IgnoredPairsPassThrough) {
    ContactLog contacts;
    scene->setUserContactReport(&contacts);
    NxActor* ground = Ground(0);
    NxBoxShapeDesc box;
    box.dimensions = NxVec3(0.5f, 0.5f, 0.5f);
    NxActor* byActor = Body(box, At({0, 0, 1}));
    NxActor* byShape = Body(box, At({5, 0, 1}));
    NxActor* byGroup = Body(box, At({10, 0, 1}));
    NxActor* resting = Body(box, At({15, 0, 1}));
    ASSERT_TRUE(ground && byActor && byShape && byGroup && resting);
    scene->setActorGroupPairFlags(0, 0, NX_NOTIFY_ON_TOUCH);
    // Asking for touch reports as well shows that ignoring wins: the log may hold no event for
    // this crate.
    scene->setActorPairFlags(*ground, *byActor, NX_IGNORE_PAIR | NX_NOTIFY_ON_TOUCH);
    scene->setShapePairFlags(*ground->getShapes()[0], *byShape->getShapes()[0], NX_IGNORE_PAIR);
    // This is the shape's collision group, separate from the actor group used for the reports; the
    // actor stays in group 0.
    byGroup->getShapes()[0]->setGroup(5);
    scene->setGroupCollisionFlag(0, 5, false);
    Run(60);
    EXPECT_LT(byActor->getGlobalPosition().z, -1);
    EXPECT_LT(byShape->getGlobalPosition().z, -1);
    EXPECT_LT(byGroup->getGlobalPosition().z, -1);
    EXPECT_NEAR(resting->getGlobalPosition().z, 0.5f, 0.03f);
    for (const ContactEvent& e : contacts.log) EXPECT_EQ(e.b, resting);
    EXPECT_FALSE(contacts.log.empty());
    scene->setUserContactReport(nullptr);
}

TEST_F(PhysxStep, MaterialsCombineByTheirModes) {
    // A bouncy ball on a dead ground: MAX keeps the bounce, MIN loses it.
    sdk->setParameter(NX_BOUNCE_THRESHOLD, -0.5f);
    Ground(0);
    NxMaterialDesc bouncy;
    bouncy.restitution = 1;
    bouncy.restitutionCombineMode = NX_CM_MAX;
    NxMaterial* keep = scene->createMaterial(bouncy);
    // The descriptor is reused; the first material keeps MAX, as the bounce of the first ball
    // shows.
    bouncy.restitutionCombineMode = NX_CM_MIN;
    NxMaterial* lose = scene->createMaterial(bouncy);
    NxSphereShapeDesc sphere;
    sphere.radius = 0.25f;
    sphere.materialIndex = keep->getMaterialIndex();
    NxActor* high = Body(sphere, At({0, 0, 2}));
    sphere.materialIndex = lose->getMaterialIndex();
    NxActor* low = Body(sphere, At({5, 0, 2}));
    ASSERT_TRUE(high && low);
    float highest = 0, lowest = 0;
    bool falling = true;
    // The balls drop 1.75 units, landing near frame 36. The bouncing one is back at its top near
    // frame 72, so 90 frames cover the rebound.
    for (int frame = 0; frame < 90; ++frame) {
        Run(1);
        if (high->getLinearVelocity().z > 0) falling = false;
        // Heights count only once the ball has moved upwards; otherwise the starting height of 2
        // would pass the test by itself.
        if (!falling) highest = std::max(highest, high->getGlobalPosition().z);
        // Holds the greatest height after frame 45, when the ball has landed, so one late bounce
        // above 0.3 would fail the test. At rest the centre is at 0.25.
        lowest = std::max(lowest, frame > 45 ? low->getGlobalPosition().z : 0.0f);
    }
    EXPECT_GT(highest, 1.0f);  // back up near where it fell from
    EXPECT_LT(lowest, 0.3f);   // resting on the ground
}

TEST_F(PhysxStep, ContinuousCollisionStopsAFastBallAtAThinWall) {
    NxBoxShapeDesc wall;
    wall.dimensions = NxVec3(0.02f, 5, 5);
    Static(wall, At({5, 0, 0}));
    NxSimpleTriangleMesh point;
    // The skeleton is a single vertex at the ball's centre; 12 bytes is the stride of three
    // floats.
    const float origin[3] = {0, 0, 0};
    point.numVertices = 1;
    point.pointStrideBytes = 12;
    point.points = origin;
    NxCCDSkeleton* skeleton = sdk->createCCDSkeleton(point);
    ASSERT_NE(skeleton, nullptr);
    NxSphereShapeDesc sphere;
    sphere.radius = 0.05f;
    sphere.ccdSkeleton = skeleton;
    // 300 units a second: 5 a step, past the wall in one step without it.
    auto shoot = [&](bool continuous) {
        // The switch belongs to the SDK, not to the ball, so it is set anew for each shot before
        // the body is made.
        sdk->setParameter(NX_CONTINUOUS_CD, continuous ? 1.0f : 0.0f);
        NxActor* ball = Body(sphere, At({2, 0, 0}), 1.0f, 0x900 | NX_BF_DISABLE_GRAVITY);
        ball->setLinearVelocity({300, 0, 0});
        Run(3);
        const float x = ball->getGlobalPosition().x;
        // Releasing the ball clears the path for the next shot and leaves no shape using the
        // skeleton when it is released below.
        scene->releaseActor(*ball);
        return x;
    };
    EXPECT_GT(shoot(false), 6);  // tunnels
    EXPECT_LT(shoot(true), 5);   // stopped in front
    EXPECT_EQ(skeleton->getVertexCount(), 1u);
    sdk->releaseCCDSkeleton(*skeleton);
}

// Keeps the statuses in the order they arrive. The shapes are ignored, as the test has one trigger
// and one ball.
class TriggerLog final : public NxUserTriggerReport {
public:
    void onTrigger(NxShape& trigger, NxShape& other, NxShapeFlag status) override { statuses.push_back(status); }
    std::vector<NxU32> statuses;
};

TEST_F(PhysxStep, TriggersReportEnterStayAndLeaveAsAsked) {
    TriggerLog triggers;
    scene->setUserTriggerReport(&triggers);
    NxBoxShapeDesc zone;
    zone.dimensions = NxVec3(1, 1, 1);
    zone.shapeFlags = NX_TRIGGER_ON_ENTER | NX_TRIGGER_ON_LEAVE;  // no stay
    NxActor* gate = Static(zone, At({0, 0, 0}));
    NxSphereShapeDesc sphere;
    sphere.radius = 0.25f;
    NxActor* ball = Body(sphere, At({-2, 0, 0}), 1.0f, 0x900 | NX_BF_DISABLE_GRAVITY);
    ASSERT_TRUE(gate && ball);
    ball->setLinearVelocity({6, 0, 0});  // 0.1 per step: through 2.5 units of overlap in ~25 steps
    // Overlap lasts from x = -1.25 to 1.25, about steps 8 to 33, so 60 steps see both ends and
    // leave the ball near x = 4.
    Run(60);
    EXPECT_EQ(triggers.statuses,
              (std::vector<NxU32>{NX_TRIGGER_ON_ENTER, NX_TRIGGER_ON_LEAVE}));
    // Asking for stay too: one per fetch while inside.
    triggers.statuses.clear();
    gate->getShapes()[0]->setFlag(NX_TRIGGER_ON_STAY, true);
    ball->setGlobalPosition({-2, 0, 0});
    ball->setLinearVelocity({6, 0, 0});
    Run(60);
    // Three is the least that leaves a stay between enter and leave, so the loop below has
    // something to check.
    ASSERT_GE(triggers.statuses.size(), 3u);
    EXPECT_EQ(triggers.statuses.front(), static_cast<NxU32>(NX_TRIGGER_ON_ENTER));
    EXPECT_EQ(triggers.statuses.back(), static_cast<NxU32>(NX_TRIGGER_ON_LEAVE));
    for (size_t i = 1; i + 1 < triggers.statuses.size(); ++i)
        EXPECT_EQ(triggers.statuses[i], static_cast<NxU32>(NX_TRIGGER_ON_STAY));
    // The ball passed through: a trigger does not push.
    EXPECT_GT(ball->getGlobalPosition().x, 3);
    scene->setUserTriggerReport(nullptr);
}

}  // namespace
