// Character controllers: creation and release, the move pass (gravity,
// jumps, modes, slopes, deactivation) and the step pass (first step,
// attachment, turn speed), the slot layer below them, and the table's limit.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/detail/PHY_Controller.h"
#include "tests/engine/simulation/physics/PhysicsKit.h"

namespace {

// The expected speeds and angles assume that a frame lasts this long. One frame of gravity is
// -9.81 / 60 = -0.1635.
constexpr float kStep = 1.0f / 60.0f;

// The object points into its own matrices, and a controller record keeps the object's address. An
// Owner must therefore stay where it was built: a copy's object would still use the first one's
// matrices.
struct Owner {
    Owner() {
        matrices[0] = matrices[1] = MATH_g_stIdentityMatrix;
        object.m_ulIdentity = OBJ_k_Id_Matrix;
        object.m_pvTransform = matrices;
        object.m_ucRuntimeFlags = OBJ_k_Rt_Active;
    }
    MATH_st_Matrix matrices[2];
    OBJ_cl_GameObject object{};
};

class PhysicsControllers : public physkit::SceneTest {
protected:
    void SetUp() override {
        physkit::SceneTest::SetUp();
        NxPlaneShapeDesc floor;
        floor.normal = NxVec3(0, 0, 1);
        floor.d = 0;
        // The overlap and ground tests see a shape by its group. In another group the floor would
        // not hold the controllers, and the tests that wait for the ground would fail.
        floor.group = 1;   // the controllers' active group
        Static(floor, NxVec3(0, 0, 0));
    }
    // The size is the whole box around the capsule. Width 0.8 gives a radius of 0.4, and height
    // 1.8 leaves 1.8 - 2 * 0.4 = 1.0 for the straight part, stored by half as 0.5.
    PHY_st_ControllerRecord* Make(Owner& owner, MATH_st_Vector foot = {0, 0, 0}) {
        const MATH_st_Vector size{0.8f, 0.8f, 1.8f};
        return PHY_fn_pCreateController(&size, &owner.object, 0.1f, 0.7f, &foot);
    }
    // The order matters: the first call runs the move pass and opens the recording, and the last
    // one flushes what was recorded. Tests that need a value in mid-frame make these calls
    // themselves and look in between.
    void Frame() {
        PHY_fn_vSimulateTask();
        PHY_fn_vSimulate(PHY_fn_fFrameStep());
        PHY_fn_vFetchAfterAiTask();
    }
    static bool Airborne(const PHY_st_ControllerRecord* r) { return r->m_ulFlags & PHY_k_CtrlAirborne; }
};

TEST_F(PhysicsControllers, CreationPlacesTheCapsuleOverItsFootAndTheFirstStepPlacesTheOwner) {
    Owner owner;
    PHY_st_ControllerRecord* r = Make(owner, {1, 2, 0});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->m_ulIndex, 0u);
    EXPECT_FLOAT_EQ(r->m_fSizeA, 0.4f);
    EXPECT_FLOAT_EQ(r->m_fSizeC, 0.5f);
    NxController* c = PHY_fn_poGetController(0);
    ASSERT_NE(c, nullptr);
    // Half of the height 1.8 puts the centre at 0.9 above the foot, and the skin adds 0.03. The
    // foot position read back below has the skin taken off again.
    EXPECT_NEAR(c->getPosition().z, 0.93, 1e-5) << "the centre, raised by the skin";
    MATH_st_Vector foot;
    PHY_fn_vGetControllerPosition(0, &foot);
    EXPECT_NEAR(foot.z, 0.0f, 1e-5f);
    EXPECT_EQ(r->m_stGravity.z, -9.81f);
    EXPECT_EQ(PHY_g_pstScene->m_ucShapesChanged, 1);

    Frame();
    EXPECT_EQ(OBJ_fn_pstMatrix(&owner.object)->T.x, 1.0f);
    EXPECT_EQ(OBJ_fn_pstMatrix(&owner.object)->T.y, 2.0f);
    // The first step has no earlier position to measure from. Counting the way from the origin to
    // x = 1 would give a speed of 60 for this frame.
    EXPECT_EQ(r->m_stMeasuredVelocity.x, 0.0f);
    EXPECT_EQ(r->m_stMeasuredVelocity.z, 0.0f);
    EXPECT_FALSE(r->m_ulFlags & PHY_k_CtrlFirstStep);
}

TEST_F(PhysicsControllers, GroundedSpeedAndAJump) {
    Owner owner;
    PHY_st_ControllerRecord* r = Make(owner);
    // Made a skin above the floor: it falls onto it first.
    for (int i = 0; i < 60 && (i < 2 || Airborne(r)); ++i) Frame();
    ASSERT_FALSE(Airborne(r));
    Frame();
    EXPECT_FLOAT_EQ(r->m_fVerticalSpeed, -9.81f * kStep) << "reset each grounded frame";
    r->m_fGravityScale = 2.0f;
    // Were the speed carried over between grounded frames, this would give -0.1635 - 0.327. The
    // expected -0.327 is one frame's gravity with the new scale alone.
    Frame();
    EXPECT_FLOAT_EQ(r->m_fVerticalSpeed, -9.81f * 2.0f * kStep);
    const MATH_st_Vector up{0, 0, 5};
    PHY_fn_vSetControllerMove(r, 0, &up);
    // The frame is split here to read the speed right after the move pass: the jump sets it to
    // exactly 5, with no gravity taken off in the same pass.
    PHY_fn_vSimulateTask();
    EXPECT_EQ(r->m_fVerticalSpeed, 5.0f);
    EXPECT_TRUE(Airborne(r));
    PHY_fn_vFetchAfterAiTask();
    // Airborne: gravity adds up; the jump does not start again.
    PHY_fn_vSimulateTask();
    // One plain step of gravity is expected in the air, 5 - 0.1635 = 4.8365, without the factor 2
    // that was set for the grounded frame.
    EXPECT_FLOAT_EQ(r->m_fVerticalSpeed, 5.0f - 9.81f * kStep);
    EXPECT_EQ(r->m_stGroundNormal.z, 1.0f);
    PHY_fn_vFetchAfterAiTask();
}

TEST_F(PhysicsControllers, ATargetPointIsAskedForWholeAndABadMoveOnlyFalls) {
    Owner owner;
    PHY_st_ControllerRecord* r = Make(owner);
    for (int i = 0; i < 60 && (i < 2 || Airborne(r)); ++i) Frame();
    const MATH_st_Vector target{2, 0, 0};
    // Mode 4 takes a place, not a speed: the distance left is asked for at once. Scaled by the
    // step, the first frame would cover just 2 / 60 = 0.033.
    PHY_fn_vSetControllerMove(r, 4, &target);
    EXPECT_EQ(PHY_fn_ulControllerMode(r), 4u);
    Frame();
    EXPECT_NEAR(r->m_stStepPosition.x, 2.0f, 1e-3f) << "the whole 2 units in one move";
    Frame();
    EXPECT_NEAR(r->m_stStepPosition.x, 2.0f, 1e-3f) << "nothing is left to go";

    // A move that is not finite must be dropped before it is added to the position, because a NaN
    // there would stay in all later frames and reach the owner's matrix.
    const MATH_st_Vector bad{NAN, INFINITY, 0};
    PHY_fn_vSetControllerMove(r, 2, &bad);
    const float x = r->m_stStepPosition.x;
    Frame();
    EXPECT_EQ(r->m_stStepPosition.x, x);
    EXPECT_FALSE(std::isnan(OBJ_fn_pstMatrix(&owner.object)->T.x));
}

TEST_F(PhysicsControllers, FallingBelowTheGroundPlaneStopsTheController) {
    // The limit itself still counts as inside: at -1000.0 the controller stays active, at -1000.5
    // it stops.
    const struct {
        float z;
        bool active;
    } cases[] = {{-1000.5f, false}, {-1000.0f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.z);
        Owner owner;
        PHY_st_ControllerRecord* r = Make(owner);
        const MATH_st_Vector foot{0, 0, c.z};
        PHY_fn_vSetControllerPosition(&foot, r->m_ulIndex);
        PHY_fn_vMoveControllers(kStep);
        EXPECT_EQ((r->m_ulFlags & PHY_k_CtrlActive) != 0, c.active);
        // The owner lives for one turn of the loop, so its controller is released before the
        // record is left with a pointer to a dead object.
        PHY_fn_vReleaseController(r->m_ulIndex);
    }
}

TEST_F(PhysicsControllers, AReleasedIndexIsReusedAndTheCountStays) {
    Owner owners[6];
    for (int i = 0; i < 5; ++i) ASSERT_NE(Make(owners[i]), nullptr);
    PHY_fn_vReleaseController(3);
    EXPECT_EQ(PHY_fn_pGetController(3)->m_poOwner, nullptr);
    EXPECT_EQ(PHY_fn_poGetController(3), nullptr);
    // The count is the end of the used part of the table and not the number of live controllers.
    // Code that walks up to it must expect free records, which have a null owner.
    EXPECT_EQ(PHY_g_pstScene->m_ulControllerCount, 5u);
    PHY_st_ControllerRecord* again = Make(owners[5]);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->m_ulIndex, 3u);
    EXPECT_EQ(PHY_g_pstScene->m_ulControllerCount, 5u);
    // While recording, the release waits for the flush.
    PHY_fn_vSimulateTask();
    PHY_fn_vReleaseController(1);
    EXPECT_NE(PHY_fn_poGetController(1), nullptr);
    PHY_fn_vFetchAfterAiTask();
    EXPECT_EQ(PHY_fn_poGetController(1), nullptr);
}

TEST_F(PhysicsControllers, TheTurnSpeedTurnsTheOwnerEachFrame) {
    Owner owner;
    PHY_st_ControllerRecord* r = Make(owner);
    r->m_stTurnSpeed = {0, 0, 3.14159265f};
    Frame();
    const MATH_st_Matrix* M = OBJ_fn_pstMatrix(&owner.object);
    // A speed of pi per second turns the owner by pi / 60, about 0.0524, in each frame. The
    // absolute value leaves the direction of the turn open.
    EXPECT_NEAR(std::fabs(std::atan2(M->X.y, M->X.x)), 3.14159265f * kStep, 1e-5f);
    Frame();
    EXPECT_NEAR(std::fabs(std::atan2(M->X.y, M->X.x)), 2 * 3.14159265f * kStep, 1e-5f);
}

TEST_F(PhysicsControllers, AnAbsoluteAttachmentHoldsTheOwnerFromTheSecondFrame) {
    Owner owner;
    PHY_st_ControllerRecord* r = Make(owner);
    Frame();
    const MATH_st_Vector walk{0.1f, 0, 0};
    PHY_fn_vSetControllerMove(r, 2, &walk);
    const MATH_st_Vector point{5, 5, 1};
    // A request holds for a short time and has to be made anew before each frame, which is why the
    // test repeats it instead of setting it once.
    auto request = [&] {
        r->m_stPendingAttachment.m_ulKind = 5;
        r->m_stPendingAttachment.m_stVector = point;
    };
    const MATH_st_Vector& at = OBJ_fn_pstMatrix(&owner.object)->T;
    request();
    Frame();
    EXPECT_NEAR(at.x, r->m_stStepPosition.x, 1e-5f) << "first frame: the controller's own place";
    for (int i = 0; i < 2; ++i) {
        request();
        Frame();
        EXPECT_EQ(at.x, point.x);
        EXPECT_EQ(at.y, point.y);
    }
    Frame();   // no request: held one more frame
    EXPECT_EQ(at.x, point.x);
    // The offset is copied before the frame that lets go, since that frame places the owner at the
    // controller's new position plus this last offset.
    const MATH_st_Vector offset = r->m_stAttachmentOffset;
    Frame();   // then it follows the controller, shifted by the last offset
    EXPECT_NEAR(at.x, r->m_stStepPosition.x + offset.x, 1e-5f);
    // Five frames have passed since the walk was set, at 0.1 each about 0.5. A move counted per
    // second would have reached less than 0.01.
    EXPECT_GT(r->m_stStepPosition.x, 0.3f) << "the controller kept walking";
}

TEST_F(PhysicsControllers, SizesStepOffsetAndGroups) {
    Owner owner;
    PHY_st_ControllerRecord* r = Make(owner);
    auto* capsule = static_cast<NxCapsuleController*>(PHY_fn_poGetController(0));
    const MATH_st_Vector bigger{1.0f, 1.0f, 2.0f};
    PHY_fn_vResizeController(&bigger, 0);
    EXPECT_FLOAT_EQ(capsule->getRadius(), 0.5f);
    // The capsule's height is the straight part between its round ends: 2.0 - 2 * 0.5 = 1.0.
    EXPECT_FLOAT_EQ(capsule->getHeight(), 1.0f);
    MATH_st_Vector foot;
    PHY_fn_vGetControllerPosition(0, &foot);
    EXPECT_NEAR(foot.z, 0.0f, 1e-4f) << "the feet stay";
    PHY_fn_vSetControllerStepOffset(0, 0.25f);
    EXPECT_EQ(r->m_fStepOffset, 0.25f);
    EXPECT_TRUE(PHY_fn_bSetControllerBoxSize(0, &bigger)) << "a capsule takes no box size";

    // Collide off clears the controller's own range bits on its shapes.
    NxShape* shape = capsule->getActor()->getShapes()[0];
    EXPECT_EQ(shape->getGroupsMask().bits0, 0x4u);
    PHY_fn_vSetControllersCollide(false);
    EXPECT_EQ(shape->getGroupsMask().bits0, 0x0u);
    EXPECT_EQ(PHY_g_pstScene->m_ucControllersCollide, 0);
    PHY_fn_vSetControllersCollide(true);
    EXPECT_EQ(shape->getGroupsMask().bits0, 0x4u);
    // The shape's 0x4 holds the value 1 in the range that starts at bit 2. The active groups hold
    // one bit per group, so group 1 appears there as 1 << 1 = 0x2.
    EXPECT_EQ(r->m_ulActiveGroups, 0x2u) << "group 1 of the one-bit range";
}

TEST_F(PhysicsControllers, OverlapsCountTheControllersOwnShapeOnce) {
    Owner owner;
    // The foot stands 1 above the floor, so the floor plane cannot count as an overlap and the
    // capsule's own shape is the one thing found.
    Make(owner, {0, 0, 1});
    EXPECT_FALSE(PHY_fn_bControllerOverlaps(0)) << "only its own shape";
    const MATH_st_Vector far{20, 0, 2};
    EXPECT_FALSE(PHY_fn_bControllerOverlapsAt(0, &far)) << "nothing there";
    NxBoxShapeDesc box;
    box.dimensions = NxVec3(0.5f, 0.5f, 0.5f);
    box.group = 1;
    // The box reaches from x = 0.1 to 1.1, and the capsule's radius of 0.4 runs into it. The
    // second box lies the same way beside the place 20 units off.
    Static(box, NxVec3(0.6f, 0, 1.9f));
    Static(box, NxVec3(20.6f, 0, 1.9f));
    EXPECT_TRUE(PHY_fn_bControllerOverlaps(0));
    EXPECT_TRUE(PHY_fn_bControllerOverlapsAt(0, &far));
    EXPECT_FALSE(PHY_fn_bControllerOverlaps(7)) << "a free record";
}

TEST_F(PhysicsControllers, PushForceOncePerActorPerFrame) {
    Owner owner;
    PHY_st_ControllerRecord* r = Make(owner);
    NxController* c = PHY_fn_poGetController(0);
    PHY_st_ActorRecord record{};
    record.m_fPushValue = 100.0f;
    // The record remembers the frame of its last push. Any number other than the 7 set below will
    // do; a 7 here would make the first call return 0.
    record.m_ulPushFrame = 99;
    NxActor* body = Body(NxVec3(3, 0, 1));
    body->userData = &record;
    timer.m_ulFrameCounter = 7;
    EXPECT_EQ(PHY_fn_fGetControllerPushForce(body, c), 10.0f) << "the controller's limit";
    EXPECT_EQ(PHY_fn_fGetControllerPushForce(body, c), 0.0f) << "already pushed this frame";
    r->m_fPushLimit = 500.0f;
    timer.m_ulFrameCounter = 8;
    // The result is the smaller of the body's value and the controller's limit: 100 against 10
    // gave 10 before, and 100 against 500 gives 100 now.
    EXPECT_EQ(PHY_fn_fGetControllerPushForce(body, c), 100.0f);
    body->userData = nullptr;
    EXPECT_EQ(PHY_fn_fGetControllerPushForce(body, nullptr), 10.0f);
}

TEST_F(PhysicsControllers, The257thControllerIsRefused) {
    // Each owner has its own allocation, because the records keep the address of its object and a
    // growing vector would move plain elements.
    std::vector<std::unique_ptr<Owner>> owners;
    for (uint32_t i = 0; i < PHY_k_ControllerMax; ++i) {
        owners.push_back(std::make_unique<Owner>());
        // Rows of 16 at a spacing of 3 keep the 0.8 wide capsules apart. Index 17, for example,
        // stands at (3, 3).
        ASSERT_NE(Make(*owners.back(), {static_cast<float>(i % 16) * 3, static_cast<float>(i / 16) * 3, 0}), nullptr);
    }
    kit::DbgCapture capture;
    Owner last;
    EXPECT_EQ(Make(last), nullptr);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "no controller record is free"));
    EXPECT_EQ(PHY_g_pstScene->m_ulControllerCount, PHY_k_ControllerMax);
    Frame();   // the table still steps
}

}  // namespace
