// The controller slot layer: creation descriptors and the skin offset,
// resizing without needless calls, growing a box under a ceiling, and the
// hit report's ground and push decisions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/detail/PHY_Actor.h"
#include "engine/simulation/physics/detail/PHY_Controller.h"
#include "engine/simulation/physics/detail/PHY_DynamicsObject.h"
#include "engine/simulation/physics/detail/PHY_NxController.h"
#include "tests/engine/simulation/physics/PhysicsKit.h"

namespace {

// A game object with a rigid dynamics record, for shapes the hit report
// should look at.
struct nxctltest_Object {
    // The records point at each other inside this object, so a copy would still refer to the
    // original's members. Create it in place and do not move it.
    nxctltest_Object() {
        object.m_ulIdentity = OBJ_k_Id_Dynamics;
        object.m_pstDynamics = &dynamics;
        instance.m_poObject = &object;
        instance.m_ucShapeIndex = PHY_k_NoIndex;
    }
    // Sets up the path the hit report follows, from the shape's userData to the instance, the game
    // object and its dynamics record. Only the actor's first shape is claimed, and this object
    // must outlive the actor.
    void Claim(NxActor* actor) {
        NxShape* shape = actor->getShapes()[0];
        instance.m_poShape = shape;
        shape->userData = &instance;
    }
    PHY_st_DynamicsObject dynamics{};
    OBJ_cl_GameObject object{};
    PHY_st_ShapeInstance instance{};
};

// The length of the first vector in a log line.
float nxctltest_FirstVectorLength(const std::string& line) {
    // The first parenthesis opens the argument list and the second opens the vector, so for a line
    // such as f((3, 4, 0)) parsing starts at the 3 and the length is 5.
    const size_t open = line.find('(', line.find('(') + 1);
    const char* p = line.c_str() + open + 1;
    char* end = nullptr;
    const float x = std::strtof(p, &end);
    // strtof leaves end on the separator; one step skips it, and strtof itself skips any blanks
    // that follow.
    const float y = std::strtof(end + 1, &end);
    const float z = std::strtof(end + 1, &end);
    return std::sqrt(x * x + y * y + z * z);
}

class NxControllerSlots : public physkit::SceneTest {
protected:
    void SetUp() override {
        physkit::SceneTest::SetUp();
        PHY_fn_vAllocControllerTable();
    }
    void TearDown() override {
        // The controllers go before the base teardown takes the scene they were created in.
        PHY_fn_vPurgeControllers();
        physkit::SceneTest::TearDown();
    }
    // For a capsule x is the radius and z is half the height. The odd y of 5.0 shows up in none of
    // the results, which proves it is ignored.
    NxController* Capsule(uint32_t slot, MATH_st_Vector at, MATH_st_Vector size = {0.4f, 5.0f, 0.9f}) {
        return PHY_fn_poCreateNxController(PHY_k_NxControllerCapsule, Scene(), slot, &at, &size, 0.3f, 0.7f);
    }
};

TEST_F(NxControllerSlots, ACapsuleKeepsItsDescriptorAndSitsASkinAboveItsFoot) {
    NxController* c = Capsule(5, {1, 2, 3});
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(PHY_fn_poGetController(5), c);
    EXPECT_NE(PHY_fn_poGetControllerActor(5), nullptr);
    ASSERT_EQ(c->getType(), NX_CONTROLLER_CAPSULE);
    EXPECT_FLOAT_EQ(static_cast<NxCapsuleController*>(c)->getRadius(), 0.4f);
    // Twice the half height of 0.9.
    EXPECT_FLOAT_EQ(static_cast<NxCapsuleController*>(c)->getHeight(), 1.8f);
    const NxControllerDesc* d = physx_testing::ControllerDescriptor(c);
    ASSERT_NE(d, nullptr);
    // The foot at z 3 is raised by the skin width of 0.03, so the capsule does not start in
    // contact with what it stands on.
    EXPECT_NEAR(d->position.z, 3.03, 1e-6);
    EXPECT_EQ(d->upDirection, NX_Z);
    EXPECT_FLOAT_EQ(d->skinWidth, 0.03f);
    EXPECT_FLOAT_EQ(d->stepOffset, 0.3f);
    EXPECT_FLOAT_EQ(d->slopeLimit, 0.7f);
    EXPECT_NE(d->callback, nullptr);
    MATH_st_Vector back;
    // Reading the position takes the skin off again, so callers get back the 3.0 they passed in
    // and never see the offset.
    PHY_fn_vGetNxControllerPosition(5, &back);
    EXPECT_NEAR(back.x, 1.0f, 1e-6f);
    EXPECT_NEAR(back.y, 2.0f, 1e-6f);
    EXPECT_NEAR(back.z, 3.0f, 1e-6f);

    // Kinds other than box and capsule make nothing and leave the slot.
    const MATH_st_Vector at{0, 0, 5}, size{1, 1, 1};
    // Slot 5 is still occupied here, so an unknown kind has to be refused before the existing
    // controller is touched.
    for (uint8_t kind : {1, 3, 255}) {
        EXPECT_EQ(PHY_fn_poCreateNxController(kind, Scene(), 5, &at, &size, 0.3f, 0.7f), nullptr) << int(kind);
        EXPECT_EQ(PHY_fn_poGetController(5), c);
    }
    // Empty slots read the origin and have no actor.
    MATH_st_Vector empty{9, 9, 9};
    PHY_fn_vGetNxControllerPosition(6, &empty);
    EXPECT_EQ(empty.x, 0.0f);
    EXPECT_EQ(empty.z, 0.0f);
    EXPECT_EQ(PHY_fn_poGetControllerActor(6), nullptr);
    PHY_fn_vReleaseNxController(5);
    EXPECT_EQ(PHY_fn_poGetController(5), nullptr);
}

TEST_F(NxControllerSlots, ResizingToTheSameSizeCallsNothingButCommandThreeStillCorrects) {
    ASSERT_NE(Capsule(0, {0, 0, 10}), nullptr);
    // Creating the capsule may log calls of its own, so the counting starts after it.
    physx_testing::ClearCallLog();
    // Word 0 is the slot, words 2 to 4 are the size and words 5 to 7 the position correction. The
    // size has y 1.0 where the capsule was made with 5.0; as y plays no part for a capsule, this
    // still counts as the same size.
    const PHY_tdul_Word w[8] = {0, 2, PHY_fn_ulWordOfFloat(0.4f), PHY_fn_ulWordOfFloat(1.0f),
                                PHY_fn_ulWordOfFloat(0.9f), 0, 0, PHY_fn_ulWordOfFloat(0.25f)};
    PHY_fn_ulExecuteCommand(3, w);
    EXPECT_EQ(physx_testing::CallCount("setRadius"), 0u);
    EXPECT_EQ(physx_testing::CallCount("setHeight"), 0u);
    EXPECT_EQ(physx_testing::CallCount("NxController::setPosition"), 1u);
    MATH_st_Vector p;
    PHY_fn_vGetNxControllerPosition(0, &p);
    EXPECT_NEAR(p.z, 10.25f, 1e-5f);

    const MATH_st_Vector bigger{0.5f, 0.0f, 1.0f};
    // Radius 0.4 becomes 0.5 and half height 0.9 becomes 1.0, so each setter is due exactly once.
    // The log was not cleared, but both counts stood at zero.
    PHY_fn_vResizeCapsuleController(0, &bigger);
    EXPECT_EQ(physx_testing::CallCount("setRadius"), 1u);
    EXPECT_EQ(physx_testing::CallCount("setHeight"), 1u);
}

TEST_F(NxControllerSlots, GrowingABoxUnderALowCeilingIsRefused) {
    NxPlaneShapeDesc floor;
    floor.normal = NxVec3(0, 0, 1);
    Static(floor, NxVec3(0, 0, 0));
    const MATH_st_Vector half{0.5f, 0.5f, 0.5f};
    struct Case {
        float ceiling;   // bottom of a slab above the box; 0 none
        bool grows;
    };
    // Growing to a half height of 1.0 makes the box 2.0 high. With the slab 1.3 above the floor it
    // cannot fit at any position, while the original height of 1.0 does.
    const Case cases[] = {{0.0f, true}, {1.3f, false}};
    uint32_t slot = 0;
    for (const Case& k : cases) {
        NxActor* slab = nullptr;
        if (k.ceiling > 0) {
            NxBoxShapeDesc box;
            box.dimensions = NxVec3(5, 5, 0.5f);
            // The slab's half thickness is 0.5, so its centre goes that far above the wanted
            // underside: 1.3 gives a centre at 1.8.
            slab = Static(box, NxVec3(0, 0, k.ceiling + 0.5f));
        }
        const MATH_st_Vector at{0, 0, 0.5f};
        NxController* c =
            PHY_fn_poCreateNxController(PHY_k_NxControllerBox, Scene(), slot, &at, &half, 0.1f, 0.7f);
        ASSERT_NE(c, nullptr);
        const MATH_st_Vector taller{0.5f, 0.5f, 1.0f};
        EXPECT_EQ(PHY_fn_bGrowBoxController(slot, &taller), k.grows) << k.ceiling;
        // The extents are read back because a refusal must also leave the old size in place.
        const NxVec3 e = static_cast<NxBoxController*>(c)->getExtents();
        EXPECT_FLOAT_EQ(e.z, k.grows ? 1.0f : 0.5f) << k.ceiling;
        // Asks for the size the box now has, which depends on whether the growth went through.
        // True therefore means that the box has the requested size, and not that it changed.
        EXPECT_TRUE(PHY_fn_bGrowBoxController(slot, k.grows ? &taller : &half)) << "no change answers true";
        PHY_fn_vReleaseNxController(slot);
        if (slab) Scene()->releaseActor(*slab);
        ++slot;
    }
}

// Ground is noted only for a straight-down move onto a normal steeper than
// 0.86 in z, and only on shapes of objects with a rigid dynamics record.
TEST_F(NxControllerSlots, GroundIsReportedOnlyForStraightDownMovesOntoFlatEnoughShapes) {
    struct Case {
        float normalZ;
        MATH_st_Vector direction;
        bool dynamicsObject;
        bool ground;
    };
    // Each row after the first breaks one condition. A normal of exactly 0.86 is not enough,
    // because the limit itself is excluded.
    const Case cases[] = {
        {0.95f, {0, 0, -1}, true, true},
        {0.86f, {0, 0, -1}, true, false},
        {0.95f, {0.2f, 0, -1}, true, false},
        {0.95f, {0, 0, -1}, false, false},
    };
    // No table is allocated after this purge, so PHY_fn_pCreateController has to work from the
    // purged state.
    PHY_fn_vPurgeControllers();
    nxctltest_Object owner;
    const MATH_st_Vector size{1.0f, 1.0f, 2.0f}, foot{0, 0, 3};
    PHY_st_ControllerRecord* r = PHY_fn_pCreateController(&size, &owner.object, 0.1f, 0.5f, &foot);
    ASSERT_NE(r, nullptr);
    for (const Case& k : cases) {
        nxctltest_Object target;
        NxPlaneShapeDesc plane;
        // The x part is chosen to give the normal unit length: for z 0.95 it is the root of 1 -
        // 0.9025, about 0.312.
        plane.normal = NxVec3(std::sqrt(1.0f - k.normalZ * k.normalZ), 0, k.normalZ);
        NxActor* ground = Static(plane, NxVec3(0, 0, 0));
        if (k.dynamicsObject) target.Claim(ground);
        const MATH_st_Vector start{0, 0, 3};
        PHY_fn_vSetNxControllerPosition(r->m_ulIndex, &start);
        // None of the planes has a z of exactly 1, so any change from this value means that the
        // hit report wrote a ground normal.
        r->m_stGroundNormal = {0, 0, 1};
        const uint32_t flags = PHY_fn_ulMoveController(r->m_ulIndex, &k.direction, 6.0f, 0xffffffff, 0, false);
        // Checked in every row, so that a missing ground normal comes from the rule under test and
        // not from a move that never reached the plane.
        EXPECT_TRUE(flags & NXCC_COLLISION_DOWN) << k.normalZ;
        EXPECT_EQ(r->m_stGroundNormal.z != 1.0f, k.ground) << k.normalZ << " " << k.direction.x;
        if (k.ground) {
            EXPECT_NEAR(r->m_stGroundNormal.z, k.normalZ, 1e-5f);
        }
        Scene()->releaseActor(*ground);
    }
}

TEST_F(NxControllerSlots, ABodyIsPushedOncePerFrameAndStaticOrKinematicActorsNever) {
    PHY_fn_vPurgeControllers();
    nxctltest_Object walkers[2];
    const MATH_st_Vector size{1.0f, 1.0f, 2.0f};
    // The walkers start on opposite sides of the crate at x 0 and move towards each other, so both
    // run into it.
    const MATH_st_Vector left{-2, 0, 0}, right{2, 0, 0};
    PHY_st_ControllerRecord* a = PHY_fn_pCreateController(&size, &walkers[0].object, 0.1f, 0.5f, &left);
    PHY_st_ControllerRecord* b = PHY_fn_pCreateController(&size, &walkers[1].object, 0.1f, 0.5f, &right);
    ASSERT_TRUE(a && b);
    const MATH_st_Vector east{1, 0, 0}, west{-1, 0, 0};

    nxctltest_Object crate;
    crate.dynamics.m_stState.m_ucFlags = 0x01;   // characters push it
    NxActor* body = Body(NxVec3(0, 0, 0.9f));
    crate.Claim(body);
    ASSERT_NE(PHY_fn_pWrapActor(body), nullptr);
    // The counter is not advanced between the two moves, so both contacts fall in the same frame.
    timer.m_ulFrameCounter = 7;
    physx_testing::ClearCallLog();
    PHY_fn_ulMoveController(a->m_ulIndex, &east, 3.0f, 0xffffffff, 0, false);
    PHY_fn_ulMoveController(b->m_ulIndex, &west, 3.0f, 0xffffffff, 0, false);
    const std::vector<std::string> pushes = physx_testing::CallsTo("NxActor::addForce");
    // The limit of one push per frame does not suppress the second call. Both contacts call
    // addForce, the first with a vector of length 10 and the second with a zero vector.
    ASSERT_EQ(pushes.size(), 2u);
    EXPECT_NEAR(nxctltest_FirstVectorLength(pushes[0]), 10.0f, 1e-4f) << pushes[0];
    EXPECT_EQ(nxctltest_FirstVectorLength(pushes[1]), 0.0f) << pushes[1];
    // The actor goes first, because its shape's userData still points into the crate.
    Scene()->releaseActor(*body);

    // Neither a static nor a kinematic actor is pushed or woken.
    NxBoxShapeDesc box;
    box.dimensions = NxVec3(0.5f, 0.5f, 0.5f);
    for (bool kinematic : {false, true}) {
        nxctltest_Object other;
        // The push flag is set here as well, so only the kind of actor can be the reason that
        // nothing is pushed.
        other.dynamics.m_stState.m_ucFlags = 0x01;
        NxActor* actor = kinematic ? Body(NxVec3(0, 0, 0.9f), true) : Static(box, NxVec3(0, 0, 0.9f));
        other.Claim(actor);
        const MATH_st_Vector from{-2, 0, 0};
        // The earlier move took the walker away from its start, so it is put back to run into the
        // new actor.
        PHY_fn_vSetNxControllerPosition(a->m_ulIndex, &from);
        // A new frame each time, so the limit of one push per frame cannot be what keeps the force
        // away.
        timer.m_ulFrameCounter += 1;
        physx_testing::ClearCallLog();
        PHY_fn_ulMoveController(a->m_ulIndex, &east, 3.0f, 0xffffffff, 0, false);
        EXPECT_EQ(physx_testing::CallCount("addForce"), 0u) << kinematic;
        EXPECT_EQ(physx_testing::CallCount("NxActor::wakeUp"), 0u) << kinematic;
        Scene()->releaseActor(*actor);
    }
}

}  // namespace
