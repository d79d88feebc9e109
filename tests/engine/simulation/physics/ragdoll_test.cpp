// Ragdolls: the template table and its refusals, bone matching, bodies and
// joints from a template, the upkeep while simulating (clamp, impulse,
// settling) and contact collection.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/detail/COL_Primitive.h"
#include "engine/simulation/physics/detail/PHY_Actor.h"
#include "engine/simulation/physics/detail/PHY_ContactReport.h"
#include "engine/simulation/physics/detail/PHY_DynamicsObject.h"
#include "engine/simulation/physics/detail/PHY_ShapeInstance.h"
#include "engine/simulation/physics/detail/RAG_Ragdoll.h"
#include "engine/simulation/physics/detail/PHY_Controller.h"
#include "engine/simulation/physics/detail/PHY_Joint.h"
#include "engine/simulation/physics/detail/PHY_NxController.h"
#include "engine/simulation/physics/detail/PHY_ObjectDynamics.h"
#include "tests/engine/simulation/physics/PhysicsKit.h"
#include "tests/kit/CompactionKit.h"

namespace {

// The box is here for the case where a bone has a shape but the ragdoll makes no body for it.
enum ragtest_Shape { ragtest_kSphere, ragtest_kCapsule, ragtest_kBox };

// The id is what a template part names, and it is independent of the bone's position in the list
// given to Build, which becomes the body's slot.
struct ragtest_Bone {
    uint8_t id;
    ragtest_Shape shape;
    NxVec3 at;
    float turn;   // about z, radians
};

// Holds one game object whose transform, dynamics, model and configuration are members of the
// fixture itself, so they outlive whatever a test builds on them. A test calls Build for the
// bodies, fills a template, creates the ragdoll and then drives its state with the two update
// calls.
class Ragdolls : public physkit::SceneTest {
protected:
    void SetUp() override {
        // The base fixture goes first. Identity bits and pointers are set together: a bit says
        // that the object has the part that the pointer leads to, so the two must be kept in step
        // when a test adds or removes one.
        physkit::SceneTest::SetUp();
        RAG_fn_vAllocTemplateTable();
        matrices[0] = matrices[1] = MATH_g_stIdentityMatrix;
        object.m_ulIdentity = OBJ_k_Id_Matrix | OBJ_k_Id_Dynamics;
        object.m_pvTransform = matrices;
        object.m_pstDynamics = &dynamics;
        model.m_ucConfigCount = 1;
        model.m_pstConfigs = &config;
    }
    void TearDown() override {
        // Runs in the reverse order of SetUp. The dynamics state refers to actors in the scene and
        // to the ragdoll, so it is emptied while the template table and the scene still exist. One
        // test has already reset the same state by then, so a second reset must find nothing left
        // to do.
        PHY_fn_vResetDynamicsState(&dynamics.m_stState, &model, true, false);
        RAG_fn_vFreeTemplateTable();
        physkit::SceneTest::TearDown();
    }
    // The object's dynamics bodies, one per bone, each with its shape on it.
    void Build(const std::vector<ragtest_Bone>& bones) {
        // Build has to run before the ragdoll is matched, since matching looks for bones among
        // these shapes. The counts are stored in bytes, which limits the list to 255 bones.
        const uint32_t n = static_cast<uint32_t>(bones.size());
        config.m_ucBodyCount = config.m_ucPartCount = static_cast<uint8_t>(n);
        dynamics.m_pstModel = &model;
        PHY_st_DynamicsState& s = dynamics.m_stState;
        // Bodies and parts are parallel arrays: slot i holds an actor's record and the instance of
        // its one shape. Both come from the engine's allocator because the physics code lets them
        // go; the fixture never frees them.
        s.m_ppstBodies = static_cast<PHY_st_ActorRecord**>(MEM_fn_pvAlloc(n * sizeof(void*)));
        s.m_ppstParts = static_cast<PHY_st_ShapeInstance**>(MEM_fn_pvAlloc(n * sizeof(void*)));
        for (uint32_t i = 0; i < n; ++i) {
            NxSphereShapeDesc sphere;
            sphere.radius = 0.2f;
            NxCapsuleShapeDesc capsule;
            capsule.radius = 0.1f;
            capsule.height = 0.5f;
            NxBoxShapeDesc box;
            box.dimensions = NxVec3(0.2f, 0.2f, 0.2f);
            // All three descriptors live until the end of the pass, so the pointer picked here is
            // still good when createActor reads it.
            NxShapeDesc* shape = bones[i].shape == ragtest_kSphere    ? static_cast<NxShapeDesc*>(&sphere)
                                 : bones[i].shape == ragtest_kCapsule ? static_cast<NxShapeDesc*>(&capsule)
                                                                      : static_cast<NxShapeDesc*>(&box);
            NxBodyDesc body;
            // Without gravity a body keeps exactly the velocity that a test gives it, and a body
            // at rest stays at rest.
            body.flags |= NX_BF_DISABLE_GRAVITY;
            NxActorDesc desc;
            desc.shapes.pushBack(shape);
            desc.body = &body;
            desc.density = 1.0f;
            desc.globalPose.t = bones[i].at;
            const float c = std::cos(bones[i].turn), sn = std::sin(bones[i].turn);
            // A plain turn about z, written row by row: the body's x axis ends up at (c, sn, 0).
            // The joint tests read this turn back as a rest angle.
            const NxReal rows[9] = {c, -sn, 0, sn, c, 0, 0, 0, 1};
            desc.globalPose.M.setRowMajor(rows);
            NxActor* a = Scene()->createActor(desc);
            ASSERT_NE(a, nullptr);
            PHY_st_ActorRecord* r = PHY_fn_pWrapActor(a);
            r->m_poOwner = &object;
            r->m_ucIndex = static_cast<uint8_t>(i);
            PHY_st_ShapeInstance* si = PHY_fn_pTakeShapeInstance();
            si->m_poShape = a->getShapes()[0];
            si->m_pstActor = r;
            si->m_poObject = &object;
            // This is the number that matching compares with the template's bones. The shape index
            // below starts at 20 so that it coincides with neither the slot nor the bone ids in
            // use, and a mix-up between them would show.
            si->m_ucBoneIndex = bones[i].id;
            si->m_ucShapeIndex = static_cast<uint8_t>(20 + i);
            // The way back from an engine shape to its instance; contact and bone lookups from the
            // physics side have no other link to it.
            si->m_poShape->userData = si;
            s.m_ppstBodies[i] = r;
            s.m_ppstParts[i] = si;
        }
    }
    RAG_st_Template* Template(uint8_t* index, uint8_t parts) {
        *index = RAG_fn_ucAllocTemplate(parts);
        return RAG_fn_pstGetTemplate(*index);
    }
    // What the four numbers mean depends on the joint type. For a revolute joint p0 and p1 are the
    // low and high limit. For a spherical joint p1 is the swing limit and p2 the twist limit,
    // taken to both sides.
    static void Part(RAG_st_Template* t, uint32_t i, uint8_t first, uint8_t second, uint8_t type, float p0 = 0,
                     float p1 = 0, float p2 = 0, float p3 = 0) {
        RAG_st_TemplatePart& p = t->m_astParts[i];
        p = {};
        p.m_ucFirstBone = first;
        p.m_ucSecondBone = second;
        p.m_ucJointType = type;
        p.m_stAxis = {0, 0, 1};
        p.m_stSwingAxis = {1, 0, 0};
        p.m_fP0 = p0;
        p.m_fP1 = p1;
        p.m_fP2 = p2;
        p.m_fP3 = p3;
        // A part counts as defined only when its mask bit is set, so writing the slot is not
        // enough. Bits are added one at a time, which lets parts be filled in any order; i must
        // stay below 16, the most parts a template can have.
        t->m_uwPartMask = static_cast<uint16_t>(t->m_uwPartMask | (1u << i));
    }
    // Matched, then simulating.
    void Simulate(RAG_st_Ragdoll* r) {
        // The two steps happen in different calls: RAG_fn_vUpdate matches the bones and enters
        // following, while the bodies are built and simulating begins in RAG_fn_vUpdateAfterFetch.
        // A failed assertion here leaves this helper but not the test that called it.
        RAG_fn_vUpdate(r);
        ASSERT_EQ(RAG_fn_ucCurrentState(r), RAG_k_Following);
        RAG_fn_vRequestState(r, RAG_k_Simulating);
        RAG_fn_vUpdateAfterFetch(r);
        ASSERT_EQ(RAG_fn_ucCurrentState(r), RAG_k_Simulating);
    }
    MATH_st_Matrix matrices[2];
    OBJ_cl_GameObject object{};
    PHY_st_DynamicsObject dynamics{};
    PHY_st_DynamicsModel model{};
    PHY_st_DynamicsConfig config{};
};

TEST_F(Ragdolls, TheTemplateTableAndItsRefusals) {
    EXPECT_EQ(RAG_fn_ucAllocTemplate(17), RAG_k_None) << "more parts than slots";
    // The table has four slots, handed out from 0 upwards, and the fifth request is refused. A
    // template may have up to 16 parts, as the allocation further down shows.
    for (uint8_t i = 0; i < 4; ++i) EXPECT_EQ(RAG_fn_ucAllocTemplate(3), i);
    EXPECT_EQ(RAG_fn_ucAllocTemplate(3), RAG_k_None);
    EXPECT_EQ(RAG_fn_pstGetTemplate(2)->m_ucPartCount, 3);
    // Index 4 is the first past the table and 255 the largest a byte can hold; both must be turned
    // away before they are used to reach a slot.
    for (uint8_t index : {uint8_t(4), uint8_t(255)}) EXPECT_EQ(RAG_fn_pstCreateRagdoll(&object, index), nullptr);
    // Clearing marks the slots as free but keeps the table itself, so no ragdoll can be made from
    // slot 0 until it is handed out again.
    RAG_fn_vClearTemplateTable();
    EXPECT_EQ(RAG_fn_pstCreateRagdoll(&object, 0), nullptr) << "template 0 is no longer in use";
    EXPECT_EQ(RAG_fn_ucAllocTemplate(16), 0);
    RAG_st_Ragdoll* r = RAG_fn_pstCreateRagdoll(&object, 0);
    ASSERT_NE(r, nullptr);
    // A new ragdoll already asks for following, so the first RAG_fn_vUpdate tries the match
    // without a request from the caller.
    EXPECT_EQ(RAG_fn_ucCurrentState(r), RAG_k_NotStarted);
    EXPECT_EQ(RAG_fn_ucRequestedState(r), RAG_k_Following);
    EXPECT_EQ(dynamics.m_stState.m_pvRagdoll, r);
}

TEST_F(Ragdolls, TheBoneListPutsSecondBonesFirstWithoutDuplicates) {
    Build({{10, ragtest_kSphere, NxVec3(0, 0, 1), 0}, {11, ragtest_kSphere, NxVec3(1, 0, 1), 0},
           {12, ragtest_kCapsule, NxVec3(2, 0, 1), 0}});
    uint8_t index;
    RAG_st_Template* t = Template(&index, 4);
    // Parts are walked by index, the second bone of each going before the first. Part 0 gives 11,
    // 10; part 1 adds 12 and finds 11 already there; part 3 adds nothing. Part 2 is skipped while
    // its bit is off, so its bone 99 does no harm.
    Part(t, 0, 10, 11, RAG_k_Revolute);
    Part(t, 1, 11, 12, RAG_k_Revolute);
    Part(t, 3, 10, 12, RAG_k_Spherical);
    Part(t, 2, 10, 99, RAG_k_Spherical);
    t->m_uwPartMask = static_cast<uint16_t>(t->m_uwPartMask & ~4u);   // part 2 undefined
    RAG_st_Ragdoll* r = RAG_fn_pstCreateRagdoll(&object, index);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(RAG_fn_bMatchBones(r));
    ASSERT_EQ(r->m_ucBoneCount, 3);
    EXPECT_EQ(r->m_aucBones[0], 11);
    EXPECT_EQ(r->m_aucBones[1], 10);
    EXPECT_EQ(r->m_aucBones[2], 12);
    // The shapes run parallel to the bone list, so entry 2 is the shape of bone 12.
    EXPECT_EQ(r->m_apstShapes[2]->m_ucBoneIndex, 12);

    // A bone the object lacks fails the match, and it is tried again.
    t->m_uwPartMask = static_cast<uint16_t>(t->m_uwPartMask | 4u);
    // The count goes back to 0 so that the list is built afresh. Bone 99 now takes part, and no
    // shape carries it. The failed match leaves the state at not started, and so the next update
    // can try again.
    r->m_ucBoneCount = 0;
    EXPECT_FALSE(RAG_fn_bMatchBones(r));
    RAG_fn_vUpdate(r);
    EXPECT_EQ(RAG_fn_ucCurrentState(r), RAG_k_NotStarted);
}

TEST_F(Ragdolls, BodiesAndJointsFollowTheTemplate) {
    Build({{10, ragtest_kSphere, NxVec3(0, 0, 1), 0}, {11, ragtest_kCapsule, NxVec3(1, 0, 1), 0.2f},
           {12, ragtest_kSphere, NxVec3(2, 0, 1), 0}, {13, ragtest_kBox, NxVec3(3, 0, 1), 0}});
    uint8_t index;
    RAG_st_Template* t = Template(&index, 3);
    // The limits count from the pose in which the joint is made. Bone 11 is turned by 0.2 against
    // bone 10, so the rest angle is 0.2 and the limits shift down by it: -0.5 - 0.2 = -0.7 and 0.5
    // - 0.2 = 0.3.
    Part(t, 0, 10, 11, RAG_k_Revolute, -0.5f, 0.5f);
    Part(t, 1, 10, 12, RAG_k_Spherical, 0.0f, 0.4f, 0.3f, 0.0f);
    Part(t, 2, 12, 13, RAG_k_Spherical);
    RAG_st_Ragdoll* r = RAG_fn_pstCreateRagdoll(&object, index);
    Simulate(r);

    ASSERT_NE(r->m_apoJoints[0], nullptr);
    NxRevoluteJoint* revolute = r->m_apoJoints[0]->isRevoluteJoint();
    ASSERT_NE(revolute, nullptr);
    NxJointLimitPairDesc limits;
    revolute->getLimits(limits);
    EXPECT_NEAR(limits.low.value, -0.7f, 1e-4f);
    EXPECT_NEAR(limits.high.value, 0.3f, 1e-4f);
    EXPECT_NEAR(r->m_afRestAngles[0], 0.2f, 1e-4f);

    ASSERT_NE(r->m_apoJoints[1], nullptr);
    NxSphericalJoint* spherical = r->m_apoJoints[1]->isSphericalJoint();
    ASSERT_NE(spherical, nullptr);
    // In PhysX the value 3 is the twist limit and the swing limit switched on, with the spring
    // bits clear.
    EXPECT_EQ(spherical->getFlags(), 3u) << "both springs off";
    NxSphericalJointDesc d;
    spherical->saveToDesc(d);
    EXPECT_NEAR(d.twistLimit.low.value, -0.3f, 1e-6f);
    EXPECT_NEAR(d.swingLimit.value, 0.4f, 1e-6f);

    // The box bone has no body, so its joint is not made.
    const int box = 3;
    EXPECT_EQ(r->m_aucBones[box], 13);
    EXPECT_EQ(r->m_apoBodies[box], nullptr);
    EXPECT_EQ(r->m_apoJoints[2], nullptr);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(r->m_apoBodies[i], nullptr) << i;
        // Contacts and queries find the owner through userData, so the ragdoll's own bodies need
        // the same chain as the object's: body to record to object, and shape to instance to bone.
        auto* record = static_cast<PHY_st_ActorRecord*>(r->m_apoBodies[i]->userData);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->m_poOwner, &object);
        auto* si = static_cast<PHY_st_ShapeInstance*>(r->m_apoBodies[i]->getShapes()[0]->userData);
        ASSERT_NE(si, nullptr);
        EXPECT_EQ(si->m_ucBoneIndex, r->m_aucBones[i]);
    }
    // The flag is raised even though the third joint could not be made, so it must not be read as
    // a promise that every joint pointer is set.
    EXPECT_TRUE(r->m_ucFlags & RAG_k_JointsBuilt);
    EXPECT_EQ(dynamics.m_stState.m_ppstBodies, nullptr) << "the object's own bodies are set aside";

    RAG_fn_vRequestState(r, RAG_k_Released);
    // Release takes effect in RAG_fn_vUpdate, without waiting for the call after the fetch. The
    // pointers are cleared along with the bodies and joints, so nothing can reach them afterwards.
    RAG_fn_vUpdate(r);
    EXPECT_EQ(RAG_fn_ucCurrentState(r), RAG_k_Released);
    EXPECT_EQ(r->m_apoBodies[0], nullptr);
    EXPECT_EQ(r->m_apoJoints[0], nullptr);
}

TEST_F(Ragdolls, UpkeepClampsVelocitiesAimsImpulsesAndSettles) {
    Build({{10, ragtest_kSphere, NxVec3(0, 0, 1), 0}, {11, ragtest_kSphere, NxVec3(1, 0, 1), 0}});
    uint8_t index;
    RAG_st_Template* t = Template(&index, 1);
    Part(t, 0, 10, 11, RAG_k_Revolute, -0.5f, 0.5f);
    RAG_st_Ragdoll* r = RAG_fn_pstCreateRagdoll(&object, index);
    Simulate(r);
    // The bone list is 11, 10, so body 0 belongs to bone 11 and stands at x = 1, not at the
    // origin.
    NxActor* a = r->m_apoBodies[0];
    ASSERT_NE(a, nullptr);

    struct Case {
        NxVec3 in, out;
        bool set;
    };
    // Each axis is clamped by itself: x and y to 5 either way, z to between -50 and 7, so a fall
    // may be far faster than a rise. A velocity already inside the range must not be written back
    // at all, which the last case checks by counting calls.
    const Case cases[] = {
        {NxVec3(0, 0, -80), NxVec3(0, 0, -50), true},
        {NxVec3(0, 0, 12), NxVec3(0, 0, 7), true},
        {NxVec3(9, -9, 0), NxVec3(5, -5, 0), true},
        {NxVec3(1, -2, 3), NxVec3(1, -2, 3), false},
    };
    for (const Case& c : cases) {
        a->setLinearVelocity(c.in);
        // The other body is put at rest so that the clamp has no reason to write to it. The log is
        // cleared after both writes, or the test's own calls would be counted.
        r->m_apoBodies[1]->setLinearVelocity(NxVec3(0, 0, 0));
        physx_testing::ClearCallLog();
        RAG_fn_vClampVelocities(r);
        const NxVec3 v = a->getLinearVelocity();
        EXPECT_EQ(v.x, c.out.x);
        EXPECT_EQ(v.y, c.out.y);
        EXPECT_EQ(v.z, c.out.z);
        EXPECT_EQ(physx_testing::CallCount("setLinearVelocity"), c.set ? 1u : 0u) << c.in.z;
    }

    // An impulse reaches the nearest body within 10,000 units, and no body
    // beyond.
    const MATH_st_Vector push{0, 0, 50};
    // From x = 0.9 the body at x = 1 is 0.1 away and the one at x = 0 is 0.9 away, so body 0 gets
    // the push. From x = 10001 the nearest body is exactly 10000 away and gets nothing, which
    // makes the limit exclusive.
    for (float far : {0.9f, 10001.0f}) {
        const MATH_st_Vector point{far, 0, 1};
        RAG_fn_vSetImpulse(r, &push, &point, RAG_k_None);
        physx_testing::ClearCallLog();
        RAG_fn_vApplyImpulse(r);
        const std::vector<std::string> calls = physx_testing::CallsTo("addForceAtPos");
        ASSERT_EQ(calls.size(), far < 10.0f ? 1u : 0u) << far;
        if (!calls.empty()) {
            EXPECT_NE(calls[0].find(physx_testing::Label(r->m_apoBodies[0])), std::string::npos);
        }
        // The pending flag falls in both cases, so an impulse that reached no body is dropped and
        // not tried again on later frames.
        EXPECT_FALSE(r->m_ucFlags & RAG_k_ImpulsePending);
    }

    // At rest on the first settling frame: release is asked for at once and
    // the joints lose their limits.
    a->setLinearVelocity(NxVec3(0, 0, 0));
    a->setAngularVelocity(NxVec3(0, 0, 0));
    RAG_fn_vRequestState(r, RAG_k_Settling);
    // Settling is entered in RAG_fn_vUpdate, and the check for rest comes in the call after the
    // fetch. That call merely asks for release; the change of state is left to a later
    // RAG_fn_vUpdate.
    RAG_fn_vUpdate(r);
    ASSERT_EQ(RAG_fn_ucCurrentState(r), RAG_k_Settling);
    RAG_fn_vUpdateAfterFetch(r);
    EXPECT_EQ(RAG_fn_ucRequestedState(r), RAG_k_Released);
    EXPECT_EQ(r->m_apoJoints[0]->isRevoluteJoint()->getFlags(), 0u);

    // Settling outside simulation is refused: the request becomes 4.
    RAG_fn_vRequestState(r, RAG_k_Settling);
    // The low four bits hold the current state and the high four the request. Writing the low half
    // alone puts the ragdoll back to following behind the request's back, a combination that the
    // normal calls would not leave.
    r->m_ucState = static_cast<uint8_t>((r->m_ucState & 0xF0) | RAG_k_Following);
    RAG_fn_vUpdate(r);
    EXPECT_EQ(RAG_fn_ucRequestedState(r), RAG_k_NotStarted);
}

// Each step of a simulating ragdoll raises the flag in its object's flag
// record; matching and settling steps do not.
TEST_F(Ragdolls, ASimulatingRagdollFlagsItsObject) {
    Build({{10, ragtest_kSphere, NxVec3(0, 0, 1), 0}, {11, ragtest_kSphere, NxVec3(1, 0, 1), 0}});
    uint8_t index;
    RAG_st_Template* t = Template(&index, 1);
    Part(t, 0, 10, 11, RAG_k_Revolute, -0.5f, 0.5f);
    // This record lives on the test's stack, and the fixture's TearDown runs after it is gone.
    // That is why the identity bit and the pointer are taken off the object again at the end.
    OBJ_st_Extended extended{};
    object.m_ulIdentity |= OBJ_k_Id_Extended;
    object.m_pstExtended = &extended;
    RAG_st_Ragdoll* r = RAG_fn_pstCreateRagdoll(&object, index);
    Simulate(r);
    // The flag follows the state in which the step began, and the step that built the bodies began
    // in following.
    EXPECT_EQ(extended.stFlags.ucFlags, 0) << "the step that builds the bodies is not yet a simulating one";
    // A flag unrelated to the ragdoll is set beforehand to show that the new one is added to the
    // byte and does not overwrite it.
    extended.stFlags.ucFlags = 0x01;
    RAG_fn_vUpdateAfterFetch(r);
    EXPECT_EQ(extended.stFlags.ucFlags, 0x01 | OBJ_k_FlagRagdollSimulating) << "the other flags stay";

    // The byte is emptied first, because a flag left over from the simulating step would otherwise
    // look as if settling had raised it.
    extended.stFlags.ucFlags = 0;
    RAG_fn_vRequestState(r, RAG_k_Settling);
    RAG_fn_vUpdate(r);
    ASSERT_EQ(RAG_fn_ucCurrentState(r), RAG_k_Settling);
    RAG_fn_vUpdateAfterFetch(r);
    EXPECT_EQ(extended.stFlags.ucFlags, 0);
    object.m_ulIdentity &= ~OBJ_k_Id_Extended;
    object.m_pstExtended = nullptr;
    RAG_fn_vDeleteRagdoll(r);
}

TEST_F(Ragdolls, ContactCollectionSwitchesTheCollectorAndTheGroups) {
    Build({{10, ragtest_kSphere, NxVec3(0, 0, 1), 0}, {11, ragtest_kSphere, NxVec3(1, 0, 1), 0}});
    uint8_t index;
    RAG_st_Template* t = Template(&index, 1);
    Part(t, 0, 10, 11, RAG_k_Revolute);
    RAG_st_Ragdoll* r = RAG_fn_pstCreateRagdoll(&object, index);
    PHY_st_DynamicsReports& c = dynamics.m_stState.m_stReports;
    // The state starts with a second record in place, so the first switch has something to let go
    // of.
    c.m_pstSecond = PHY_fn_pNewContactArray();
    struct Step {
        bool on;
        uint8_t mode;
        bool array;
        const char* group;
    };
    // Switching on twice checks that a repeated call ends in the same state and still sets the
    // group on both bodies. Switching off returns mode 0, drops the array and puts the bodies into
    // group 1. The group text includes the closing bracket so that it matches the last argument of
    // the logged call.
    const Step steps[] = {{true, 3, true, "2)"}, {true, 3, true, "2)"}, {false, 0, false, "1)"}};
    for (const Step& s : steps) {
        physx_testing::ClearCallLog();
        RAG_fn_vSetContactCollection(r, s.on);
        EXPECT_EQ(c.m_ucFlag, s.mode);
        EXPECT_EQ(c.m_pstFirst != nullptr, s.array);
        EXPECT_EQ(c.m_pstSecond, nullptr) << "the second record is let go";
        // No update has run, so the ragdoll has no bodies of its own yet; the two calls go to the
        // bodies that Build gave the object.
        const std::vector<std::string> groups = physx_testing::CallsTo("NxActor::setGroup");
        ASSERT_EQ(groups.size(), 2u) << "every body of the configuration";
        for (const std::string& g : groups) EXPECT_NE(g.find(s.group), std::string::npos) << g;
    }
}

// With a shape-set primitive behind the bone's shape, the followed pose is
// the primitive placed on the object; without one the shape stays put.
TEST_F(Ragdolls, FollowingPosesShapesAtTheirPrimitivesOnTheObject) {
    Build({{10, ragtest_kSphere, NxVec3(0, 0, 1), 0}, {11, ragtest_kSphere, NxVec3(1, 0, 1), 0}});
    PHY_st_ShapeSet* set = PHY_fn_pstNewShapeSet(1);
    COL_st_Primitive* sphere = COL_fn_poNewPrimitive();
    const float words[4] = {0.0f, 0.0f, 3.0f, 0.2f};
    COL_fn_vSetPrimitiveSphere(sphere, COL_k_Current, words);
    // The primitive is handed over to the set, and the test releases just the set at the end.
    PHY_fn_vSetShape(set, sphere, 0);
    OBJ_st_Extended extended{};
    extended.pstShapeSet = set;
    object.m_ulIdentity |= OBJ_k_Id_Extended | OBJ_k_Id_ShapeSet;
    object.m_pstExtended = &extended;
    // The object stands at x = 10 and the primitive lies at z = 3 within it, so bone 10's shape
    // must land at (10, 0, 3) although Build put its body at (0, 0, 1).
    matrices[0].T = {10, 0, 0};
    dynamics.m_stState.m_ppstParts[0]->m_ucShapeIndex = 0;     // bone 10's shape is primitive 0
    // With no primitive behind it, this shape has nothing to follow and must stay at x = 1 even
    // though the object has moved.
    dynamics.m_stState.m_ppstParts[1]->m_ucShapeIndex = RAG_k_None;

    uint8_t index;
    RAG_st_Template* t = Template(&index, 1);
    Part(t, 0, 10, 11, RAG_k_Revolute);
    RAG_st_Ragdoll* r = RAG_fn_pstCreateRagdoll(&object, index);
    RAG_fn_vUpdate(r);
    ASSERT_EQ(RAG_fn_ucCurrentState(r), RAG_k_Following);
    const NxVec3 placed = dynamics.m_stState.m_ppstParts[0]->m_poShape->getGlobalPosition();
    EXPECT_NEAR(placed.x, 10.0f, 1e-5f);
    EXPECT_NEAR(placed.z, 3.0f, 1e-5f);
    const NxVec3 kept = dynamics.m_stState.m_ppstParts[1]->m_poShape->getGlobalPosition();
    EXPECT_NEAR(kept.x, 1.0f, 1e-5f);
    // Recorded poses use the order of the bone list, which is 11 and then 10 for this part, so
    // index 1 is the shape that was moved.
    EXPECT_NEAR(r->m_astRecorded[1].x, 10.0f, 1e-5f) << "bone 10 is second in the list";

    // The order matters: the dynamics state is emptied first, then the set is taken off the
    // object, and it is released last, when nothing refers to it any more. The extended record is
    // local, so it must be off the object before TearDown runs.
    PHY_fn_vResetDynamicsState(&dynamics.m_stState, &model, true, false);
    object.m_ulIdentity &= ~(OBJ_k_Id_Extended | OBJ_k_Id_ShapeSet);
    object.m_pstExtended = nullptr;
    PHY_fn_vReleaseShapeSet(set);
}

// ---- A compaction under ragdolls, joints and controllers -------------------------------------------------
RAG_st_Ragdoll* g_pstRagtestRagdoll;
// The ragdoll and the object are globals because the relocation callback receives just a number
// and has to rewrite these very pointers in place.
OBJ_cl_GameObject* g_poRagtestObject;

// The ragdoll's own pointer is brought up to date before RAG_fn_vRelocateRagdoll, which works
// through it to correct the pointers inside. Called the other way round, that function would be
// given the old address.
void ragtest_RelocateAll(uint32_t) {
    MEM_fn_vRelocate(g_poRagtestObject);
    PHY_fn_vRelocatePhysics();
    MEM_fn_vRelocate(g_pstRagtestRagdoll);
    RAG_fn_vRelocateRagdoll(g_pstRagtestRagdoll);
}

class RagdollRelocation : public physkit::SceneTest {
protected:
    // The scene is not started by the fixture, so that the hole can be taken from the heap before
    // physics allocates its blocks.
    bool StartScene() const override { return false; }
    bool CompactAndCheck() {
        void* hole = compactionkit::takeCompactionHole();
        PHY_fn_vCreateCommandQueue();
        RAG_fn_vAllocTemplateTable();
        KIT_CHECK(Scene() != nullptr);
        // A failed KIT_CHECK is noted but does not leave the function, so a missing scene needs
        // its own way out before the calls that use it.
        if (!Scene()) return false;
        g_poRagtestObject = static_cast<OBJ_cl_GameObject*>(MEM_fn_pvAlloc(sizeof(OBJ_cl_GameObject)));
        // The allocator returns raw memory, and zeroing it gives an object without identity bits,
        // and so without a transform or dynamics. The ragdoll is created on it all the same.
        std::memset(static_cast<void*>(g_poRagtestObject), 0, sizeof(OBJ_cl_GameObject));
        const uint8_t index = RAG_fn_ucAllocTemplate(2);
        // The mask 3 marks parts 0 and 1 as defined, matching the two parts asked for.
        RAG_fn_pstGetTemplate(index)->m_uwPartMask = 3;
        g_pstRagtestRagdoll = RAG_fn_pstCreateRagdoll(g_poRagtestObject, index);
        KIT_CHECK(g_pstRagtestRagdoll != nullptr);
        PHY_st_ActorRecord* a = PHY_fn_pWrapActor(Body(NxVec3(0, 0, 1)));
        PHY_st_ActorRecord* b = PHY_fn_pWrapActor(Body(NxVec3(1, 0, 1)));
        PHY_st_JointRecord* joint = PHY_fn_poAllocJoint(PHY_g_pstScene, NX_JOINT_REVOLUTE, a, b);
        KIT_CHECK(joint != nullptr);
        // The record will move with its pool, so its index is what finds it again afterwards; the
        // pointer in joint must not be used past the compaction.
        const uint32_t jointIndex = PHY_fn_ulJointIndex(joint);
        // Set by hand because this ragdoll never builds bodies. It gives the relocation a pointer
        // into the actor pool to correct.
        g_pstRagtestRagdoll->m_apstBodyRecords[0] = a;
        PHY_fn_vAllocControllerTable();
        const MATH_st_Vector at{0, 0, 5}, size{0.4f, 0, 0.9f};
        NxController* controller =
            PHY_fn_poCreateNxController(PHY_k_NxControllerCapsule, Scene(), 3, &at, &size, 0.1f, 0.7f);
        // The old addresses serve for comparison and are not read through after the move. The
        // PhysX joint is different: its pointer is used again below, because it does not live in
        // the heap being compacted.
        const void* oldRagdoll = g_pstRagtestRagdoll;
        const void* oldTable = RAG_g_pstTemplateTable;
        const void* oldObject = g_poRagtestObject;
        NxJoint* layerJoint = joint->m_poJoint;

        compactionkit::compactThroughHole(hole, ragtest_RelocateAll);
        MEM_g_stServices = MEM_k_stDefaultServices;

        // Comes first because the other checks would prove little if the blocks had stayed where
        // they were.
        KIT_CHECK(g_pstRagtestRagdoll != oldRagdoll, "the ragdoll moved");
        KIT_CHECK(g_pstRagtestRagdoll->m_poObject == g_poRagtestObject && g_poRagtestObject != oldObject,
                  "its object pointer followed");
        // The pointer is turned into a pool index and back. The result matches only if the pointer
        // was already corrected to a slot of the pool at its new address.
        KIT_CHECK(g_pstRagtestRagdoll->m_apstBodyRecords[0] == static_cast<PHY_st_ActorRecord*>(
                                                                   PHY_fn_pvPoolPayload(PHY_g_pstScene->m_pstActorPool, 
                                                                       PHY_fn_uwPoolIndex(PHY_g_pstScene->m_pstActorPool, g_pstRagtestRagdoll->m_apstBodyRecords[0]))),
                  "its body record points into the moved actor pool");
        KIT_CHECK(RAG_g_pstTemplateTable != oldTable && RAG_fn_pstGetTemplate(index) &&
                      RAG_fn_pstGetTemplate(index)->m_ucPartCount == 2,
                  "the template table moved with its templates");
        PHY_st_JointRecord* movedJoint = PHY_fn_poJointByIndex(jointIndex);
        // Both directions are checked, since record and PhysX joint point at each other and just
        // one of the two has moved.
        KIT_CHECK(layerJoint->userData == movedJoint && movedJoint->m_poJoint == layerJoint,
                  "the joint's back pointer follows its record");
        KIT_CHECK(PHY_fn_poGetController(3) == controller, "the controller table moved with its entries");
        MATH_st_Vector foot;
        PHY_fn_vGetNxControllerPosition(3, &foot);
        KIT_CHECK(foot.z > 4.99f && foot.z < 5.01f);
        const MATH_st_Vector lo{-10, 0, 0}, hi{10, 0, 0};
        // The limits are written and read through the moved record, so a stale inner pointer would
        // show here even if the address checks passed.
        PHY_fn_vSetJointLimits(movedJoint, &lo, &hi);
        MATH_st_Vector gotLo, gotHi;
        PHY_fn_vGetJointLimits(movedJoint, &gotLo, &gotHi);
        KIT_CHECK(gotHi.x > 9.99f, "the moved joint still works");

        // The ragdoll goes before the object and the template it was made from, and physics is
        // closed last, once nothing is left that holds its records.
        RAG_fn_vDeleteRagdoll(g_pstRagtestRagdoll);
        MEM_fn_vFree(g_poRagtestObject);
        RAG_fn_vFreeTemplateTable();
        PHY_fn_vClosePhysics();
        return compactionkit::checksHeld();
    }
};

TEST_F(RagdollRelocation, RagdollsJointsAndControllersMoveWithTheHeap) {
    // The checks run in a child process because they compact the heap and replace the global
    // memory services, which later tests in this process must not inherit.
    KIT_EXPECT_PASSES_IN_CHILD([this] { return CompactAndCheck(); });
}

}  // namespace
