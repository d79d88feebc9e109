// Sweeps, swept spheres and character controllers.
#include <cmath>

#include "tests/platform/physx/PhysxKit.h"

namespace {

using physxkit::At;
using physxkit::Rotation;

// Allowed error in the hit fraction: over a motion of 10 units it comes to 0.0001 units.
constexpr float kSweepTol = 1e-5f;

class PhysxSweep : public physxkit::Fixture {};

// Sweeps one moving volume at a time against a single target, so each expected fraction follows
// from the two shapes' sizes alone.
TEST_F(PhysxSweep, CapsuleAndBoxSweepsMeetEachKindWhereTheyShould) {
    NxSphereShapeDesc sphere;  // radius 1
    NxBoxShapeDesc box;        // half 1
    NxCapsuleShapeDesc capsule;  // along y, radius 0.5, centres 1 apart
    capsule.radius = 0.5f;
    NxPlaneShapeDesc plane;
    plane.normal = NxVec3(0, 0, 1);
    struct Case {
        const char* name;
        const NxShapeDesc* shape;
        NxMat34 pose;
        bool box;  // sweep a box of half 0.5, else a capsule of radius 0.5 and centres 1 apart along z
        NxVec3 start, motion;
        // The fraction of the motion covered at first contact; a negative value means that no hit
        // is expected.
        float t;
        NxVec3 normal;
    };
    // Turned 45 degrees about z, so a vertical edge faces the sweep instead of a face. The edge
    // lies half a diagonal, sqrt(2), from the centre, at x = 3.586; less the volume's 0.5 that
    // leaves 3.086 of 10 units, a fraction of about 0.309.
    NxMat34 turned = At({5, 0, 0});
    turned.M = Rotation({0, 0, 1}, 0.78539816f);
    // The fraction is the gap over the motion's length. The sphere's near side is at x = 4 and the
    // volume's front at 0.5, so 3.5 / 10 gives 0.35; the thinner capsule target begins at 4.5 and
    // gives 0.4. Going down from z = 3, the capsule's lowest point is at 2 and the box's at 2.5,
    // hence 0.2 and 0.25.
    const Case cases[] = {
        {"capsule to sphere", &sphere, At({5, 0, 0}), false, {0, 0, 0}, {10, 0, 0}, 0.35f, {-1, 0, 0}},
        {"capsule to box face", &box, At({5, 0, 0}), false, {0, 0, 0}, {10, 0, 0}, 0.35f, {-1, 0, 0}},
        {"capsule to turned box edge", &box, turned, false, {0, 0, 0}, {10, 0, 0},
         (4.5f - std::sqrt(2.0f)) / 10, {-1, 0, 0}},
        {"capsule to capsule", &capsule, At({5, 0, 0}), false, {0, 0, 0}, {10, 0, 0}, 0.4f, {-1, 0, 0}},
        {"capsule down to the plane", &plane, NxMat34(), false, {0, 0, 3}, {0, 0, -10}, 0.2f, {0, 0, 1}},
        {"capsule misses", &sphere, At({5, 3, 0}), false, {0, 0, 0}, {10, 0, 0}, -1, {}},
        {"box to sphere", &sphere, At({5, 0, 0}), true, {0, 0, 0}, {10, 0, 0}, 0.35f, {-1, 0, 0}},
        {"box to box", &box, At({5, 0, 0}), true, {0, 0, 0}, {10, 0, 0}, 0.35f, {-1, 0, 0}},
        {"box to turned box", &box, turned, true, {0, 0, 0}, {10, 0, 0}, (4.5f - std::sqrt(2.0f)) / 10, {-1, 0, 0}},
        {"box to capsule", &capsule, At({5, 0, 0}), true, {0, 0, 0}, {10, 0, 0}, 0.4f, {-1, 0, 0}},
        {"box down to the plane", &plane, NxMat34(), true, {0, 0, 3}, {0, 0, -10}, 0.25f, {0, 0, 1}},
        {"box misses", &box, At({5, 0, 3}), true, {0, 0, 0}, {10, 0, 0}, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NxActor* target = Static(*c.shape, c.pose);
        ASSERT_NE(target, nullptr);
        physx_testing::SweepResult hit;
        bool found;
        if (c.box) {
            NxBounds3 bounds;
            bounds.set(c.start - NxVec3(0.5f, 0.5f, 0.5f), c.start + NxVec3(0.5f, 0.5f, 0.5f));
            found = physx_testing::SweepBox(scene, bounds, c.motion, hit);
        } else {
            // The segment joins the centres of the two end caps, so with the radius the volume
            // reaches 1 above and below its start.
            const NxCapsule volume(NxSegment(c.start - NxVec3(0, 0, 0.5f), c.start + NxVec3(0, 0, 0.5f)), 0.5f);
            found = physx_testing::SweepCapsule(scene, volume, c.motion, hit);
        }
        // Stops the case on a wrong answer, so the hit is read only when there is one.
        ASSERT_EQ(found, c.t >= 0);
        if (found) {
            EXPECT_NEAR(hit.t, c.t, kSweepTol);
            EXPECT_NEAR(hit.normal.x, c.normal.x, 1e-3f);
            EXPECT_NEAR(hit.normal.z, c.normal.z, 1e-3f);
            // Static builds an actor with one shape, so index 0 is the shape that was hit.
            EXPECT_EQ(hit.shape, target->getShapes()[0]);
        }
        // The targets stand in nearly the same place, so each must go before the next case or it
        // would be hit instead.
        scene->releaseActor(*target);
    }
}

TEST(PhysxSweptSpheres, MeetOnlyWhenTheyTouchWithinTheInterval) {
    NxUtilLib* util = NxGetUtilLib();
    ASSERT_NE(util, nullptr);
    // The radii add up to 2 and the centres are 5 apart, so the spheres touch once they have
    // closed 3 units. A motion of 2.99 leaves a gap of 0.01.
    const NxSphere a({0, 0, 0}, 1), b({5, 0, 0}, 1);
    EXPECT_TRUE(util->NxSweptSpheresIntersect(a, {0, 0, 0}, b, {-3, 0, 0}));  // touch at the end
    EXPECT_FALSE(util->NxSweptSpheresIntersect(a, {0, 0, 0}, b, {-2.99f, 0, 0}));
    EXPECT_TRUE(util->NxSweptSpheresIntersect(a, {1.5f, 0, 0}, b, {-1.5f, 0, 0}));  // both move
    EXPECT_FALSE(util->NxSweptSpheresIntersect(a, {1, 0, 0}, b, {1, 0, 0}));  // in parallel
    // Both ends of this motion leave the centres 5 apart, so only a test of the whole path finds
    // the contact.
    EXPECT_TRUE(util->NxSweptSpheresIntersect(a, {0, 0, 0}, b, {-10, 0, 0}));  // pass through
    // The centres are 1 apart, less than the radii's sum of 2, so the spheres meet from the start
    // although their relative motion is zero.
    EXPECT_TRUE(util->NxSweptSpheresIntersect(a, {0, 5, 0}, NxSphere({1, 0, 0}, 1), {0, 5, 0}));  // overlap
    EXPECT_FALSE(util->NxSweptSpheresIntersect(a, {0, 0, 0}, b, {3, 0, 0}));  // away
}

// Keeps a copy of each hit so a test can check it after the move has returned. The shape and
// controller pointers inside are good only while those objects live.
class HitLog final : public NxUserControllerHitReport {
public:
    NxControllerAction onShapeHit(const NxControllerShapeHit& hit) override {
        shapeHits.push_back(hit);
        return NX_ACTION_NONE;
    }
    NxControllerAction onControllerHit(const NxControllersHit& hit) override {
        controllerHits.push_back(hit);
        // Controllers ask for a push where plain shapes ask for nothing.
        return NX_ACTION_PUSH;
    }
    std::vector<NxControllerShapeHit> shapeHits;
    std::vector<NxControllersHit> controllerHits;
};

// A capsule of radius 0.3 and 1 between its centres, standing on the ground
// z = 0 with its skin of 0.01: its centre at 0.81.
class PhysxController : public physxkit::Fixture {
protected:
    void SetUp() override {
        // The base comes first because the ground is created in its scene.
        Fixture::SetUp();
        ground = Ground(0);
    }
    void TearDown() override {
        // Controllers own actors in the scene, so they go before the base releases the SDK and
        // expects no live objects.
        manager.purgeControllers();
        Fixture::TearDown();
    }
    NxController* Capsule(const NxVec3& centre) {
        NxCapsuleControllerDesc desc;
        desc.position = NxExtendedVec3(centre.x, centre.y, centre.z);
        desc.upDirection = NX_Z;
        desc.radius = 0.3f;
        // The distance between the cap centres, not the full height: with both radii the capsule
        // is 1.6 tall, 0.8 on each side of its centre.
        desc.height = 1.0f;
        desc.skinWidth = 0.01f;
        desc.stepOffset = 0.3f;
        // The cosine of the steepest walkable angle, about 45 degrees, so a smaller limit would
        // allow steeper ground.
        desc.slopeLimit = 0.707f;
        desc.callback = &hits;
        return manager.createController(scene, desc);
    }
    // Hides the At that builds a pose, which is why code in this fixture writes physxkit::At for
    // that one. Positions are narrowed to float, enough for the tolerances used here.
    NxVec3 At(NxController* c) {
        const NxExtendedVec3 p = c->getPosition();
        return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
    }
    // Takes half extents, so a block resting on the ground has its centre at half its height.
    NxActor* Block(const NxVec3& centre, const NxVec3& half, const NxMat33& turn = NxMat33()) {
        NxBoxShapeDesc box;
        box.dimensions = half;
        NxMat34 pose = physxkit::At(centre);
        pose.M = turn;
        return Static(box, pose);
    }
    NxU32 Move(NxController* c, const NxVec3& by) {
        NxU32 flags = 0;
        // The mask lets the move collide with all groups; the returned flags tell on which sides
        // it met something.
        c->move(by, 0xffffffff, 0.0001f, flags);
        return flags;
    }

    ControllerManager manager;
    HitLog hits;
    NxActor* ground = nullptr;
};

TEST_F(PhysxController, CreationAndReadBack) {
    NxController* c = Capsule({1, 2, 3});
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(At(c), NxVec3(1, 2, 3));
    EXPECT_EQ(c->getType(), NX_CONTROLLER_CAPSULE);
    EXPECT_EQ(manager.getNbControllers(), 1u);
    EXPECT_EQ(manager.getController(0), c);
    NxActor* actor = c->getActor();
    ASSERT_NE(actor, nullptr);
    // Kinematic, so the simulation does not move it by gravity or contacts; the controller decides
    // where it goes.
    EXPECT_TRUE(actor->readBodyFlag(NX_BF_KINEMATIC));
    NxCapsuleShape* shape = actor->getShapes()[0]->isCapsule();
    ASSERT_NE(shape, nullptr);
    EXPECT_FLOAT_EQ(shape->getRadius(), 0.3f);
    // Its axis stands along z.
    const NxVec3 axis = shape->getGlobalOrientation() * NxVec3(0, 1, 0);
    EXPECT_NEAR(axis.z, 1, 1e-6f);
    EXPECT_TRUE(c->setPosition(NxExtendedVec3(4, 5, 6)));
    EXPECT_EQ(At(c), NxVec3(4, 5, 6));
    // The type was checked above, which makes this cast valid.
    NxCapsuleController* capsule = static_cast<NxCapsuleController*>(c);
    EXPECT_TRUE(capsule->setHeight(2));
    EXPECT_FALSE(capsule->setRadius(0));
    // The shape pointer was fetched before the resize, so the new height must have reached the
    // existing shape. The refused radius of 0 changes nothing here.
    EXPECT_FLOAT_EQ(shape->getHeight(), 2);
    EXPECT_FLOAT_EQ(physx_testing::ControllerDescriptor(c)->stepOffset, 0.3f);
    NxU32 flags;
    // A move of no length, made only to hand over the sharpness that is read back next.
    c->move({0, 0, 0}, 0xffffffff, 0.001f, flags, 0.5f);
    EXPECT_FLOAT_EQ(physx_testing::ControllerSharpness(c), 0.5f);
    // A size not above 0 makes nothing.
    NxCapsuleControllerDesc bad;
    bad.radius = 0;
    bad.height = 1;
    EXPECT_EQ(manager.createController(scene, bad), nullptr);
    NxBoxControllerDesc flat;
    // One extent of 0 is enough for a refusal, even with the other two above it.
    flat.extents = NxVec3(1, 0, 1);
    EXPECT_EQ(manager.createController(scene, flat), nullptr);
    manager.releaseController(*c);
    EXPECT_EQ(manager.getNbControllers(), 0u);
}

TEST_F(PhysxController, AFallLandsOnTheGroundAndReportsIt) {
    NxController* c = Capsule({0, 0, 3});
    // Asks for 5 down but has only 2.19 to go: from 3 to a centre at 0.5 + 0.3 + 0.01 = 0.81.
    EXPECT_EQ(Move(c, {0, 0, -5}), static_cast<NxU32>(NXCC_COLLISION_DOWN));
    EXPECT_NEAR(At(c).z, 0.81f, 1e-4f);
    ASSERT_EQ(hits.shapeHits.size(), 1u);
    const NxControllerShapeHit& hit = hits.shapeHits[0];
    EXPECT_EQ(hit.controller, c);
    EXPECT_EQ(hit.shape, ground->getShapes()[0]);
    EXPECT_EQ(hit.dir, NxVec3(0, 0, -1));
    // The length is that of the requested move, not the distance covered before the hit.
    EXPECT_FLOAT_EQ(hit.length, 5);
    EXPECT_NEAR(hit.worldNormal.z, 1, 1e-6f);
    EXPECT_NEAR(hit.worldPos.z, 0, 1e-4);
    // Walking down a slope: the whole displacement's direction.
    hits.shapeHits.clear();
    // The displacement has length 1, so its components are also the expected direction. The ground
    // takes up the downward part, while x still advances by the full 0.8.
    EXPECT_EQ(Move(c, {0.8f, 0, -0.6f}), static_cast<NxU32>(NXCC_COLLISION_DOWN));
    ASSERT_EQ(hits.shapeHits.size(), 1u);
    EXPECT_NEAR(hits.shapeHits[0].dir.x, 0.8f, 1e-6f);
    EXPECT_NEAR(hits.shapeHits[0].dir.z, -0.6f, 1e-6f);
    EXPECT_NEAR(At(c).x, 0.8f, 1e-4f);
    EXPECT_NEAR(At(c).z, 0.81f, 1e-4f);
}

TEST_F(PhysxController, AWallStopsAndSlides) {
    NxActor* wall = Block({2, 0, 1}, {0.5f, 5, 1});  // its face at x = 1.5
    NxController* c = Capsule({0, 0, 0.81f});
    // The sideways part would carry the centre to x = 3, past the wall, while the y part runs
    // along it and should survive the stop.
    const NxU32 flags = Move(c, {3, 1, 0});
    EXPECT_TRUE(flags & NXCC_COLLISION_SIDES);
    EXPECT_NEAR(At(c).x, 1.5f - 0.3f - 0.01f, 1e-3f);
    EXPECT_GT(At(c).y, 0.5f);  // slid along it
    EXPECT_NEAR(At(c).z, 0.81f, 1e-3f);
    bool wallHit = false;
    // The ground may be reported in the same move, so the wall's hit is searched for instead of
    // being taken from a fixed place.
    for (const NxControllerShapeHit& hit : hits.shapeHits)
        if (hit.shape == wall->getShapes()[0]) {
            wallHit = true;
            EXPECT_NEAR(hit.worldNormal.x, -1, 1e-3f);
        }
    EXPECT_TRUE(wallHit);
}

TEST_F(PhysxController, StepsBelowTheOffsetAreClimbed) {
    // The two blocks stand in separate lanes, 5 apart in y, so neither capsule can meet the
    // other's step. Both have their front face at x = 1.
    Block({2, 0, 0.1f}, {1, 1, 0.1f});     // top at 0.2, under the offset
    Block({2, 5, 0.3f}, {1, 1, 0.3f});     // top at 0.6, over it
    NxController* low = Capsule({0, 0, 0.81f});
    NxController* high = Capsule({0, 5, 0.81f});
    Move(low, {1.5f, 0, 0});
    EXPECT_NEAR(At(low).x, 1.5f, 1e-3f);
    // The resting height of 0.81 plus the step's 0.2.
    EXPECT_NEAR(At(low).z, 1.01f, 1e-3f);
    EXPECT_TRUE(Move(high, {1.5f, 0, 0}) & NXCC_COLLISION_SIDES);
    EXPECT_NEAR(At(high).x, 1 - 0.3f - 0.01f, 1e-3f);
    EXPECT_NEAR(At(high).z, 0.81f, 1e-3f);
}

TEST_F(PhysxController, SlopesSteeperThanTheLimitBlock) {
    // Two ramps rising along +x: 30 degrees (walkable) and 60 (a wall).
    const float d30 = 0.52359878f, d60 = 1.04719755f;
    // A negative turn about y lifts the +x end. The top's normal then has a z of cos 30 = 0.866,
    // above the limit of 0.707, while the 60 degree ramp has 0.5, below it.
    Block({3, 0, 0}, {2, 1, 0.5f}, Rotation({0, 1, 0}, -d30));
    Block({3, 5, 0}, {2, 1, 0.5f}, Rotation({0, 1, 0}, -d60));
    NxController* gentle = Capsule({0, 0, 0.81f});
    NxController* steep = Capsule({0, 5, 0.81f});
    // Ten moves ask for 3 units along x in all, enough to pass the foot of either ramp, near x = 2
    // and x = 2.4. The small downward part keeps the capsules on the ground between moves.
    for (int i = 0; i < 10; ++i) {
        Move(gentle, {0.3f, 0, -0.05f});
        Move(steep, {0.3f, 0, -0.05f});
    }
    EXPECT_GT(At(gentle).z, 1.0f);  // climbed
    EXPECT_GT(At(gentle).x, 2.5f);
    EXPECT_NEAR(At(steep).z, 0.81f, 0.05f);  // stayed at the foot
    EXPECT_LT(At(steep).x, 2.5f);
}

TEST_F(PhysxController, ARiseUnderACeilingStops) {
    Block({0, 0, 2.5f}, {2, 2, 0.5f});  // underside at 2
    NxController* c = Capsule({0, 0, 0.81f});
    EXPECT_TRUE(Move(c, {0, 0, 1}) & NXCC_COLLISION_UP);
    // The top of the capsule is 0.8 above its centre and the skin adds 0.01, so the rise ends at
    // 1.19, after 0.38 of the 1 asked for.
    EXPECT_NEAR(At(c).z, 2 - 0.8f - 0.01f, 1e-3f);
}

TEST_F(PhysxController, ControllersHitEachOtherAndTheirActorsPush) {
    NxController* a = Capsule({0, 0, 0.81f});
    NxController* b = Capsule({2, 0, 0.81f});
    Move(a, {3, 0, 0});
    // Two radii of 0.3 keep the centres at least 0.6 apart, so a must stop short of x = 1.4.
    EXPECT_LT(At(a).x, 2 - 0.6f);
    ASSERT_FALSE(hits.controllerHits.empty());
    EXPECT_EQ(hits.controllerHits[0].controller, a);
    EXPECT_EQ(hits.controllerHits[0].other, b);
    // A controller never blocks its own move; a box it may not collide with
    // (its group left out) is walked through, then pushed by its actor.
    NxBoxShapeDesc crateShape;
    crateShape.dimensions = NxVec3(0.25f, 0.25f, 0.25f);
    crateShape.group = 3;
    NxActor* crate = Body(crateShape, physxkit::At({0, 3, 0.25f}));
    ASSERT_NE(crate, nullptr);
    // Lets the crate settle first, so that the shift measured later comes from the push and not
    // from settling.
    Run(30);
    const NxVec3 before = crate->getGlobalPosition();
    NxController* c = Capsule({0, 2, 0.81f});
    NxU32 flags = 0;
    // Clears bit 3, the crate's group, from the mask. The controller therefore covers the full
    // unit to y = 3 and ends up overlapping the crate.
    c->move({0, 1, 0}, ~(1u << 3), 0.0001f, flags);
    EXPECT_NEAR(At(c).y, 3, 1e-3f);
    // The overlap is resolved by the simulation, so the controllers are updated first and the
    // steps that push the crate out come after.
    manager.updateControllers();
    Run(10);
    EXPECT_GT((crate->getGlobalPosition() - before).magnitude(), 0.2f);
}

}  // namespace
