// Actor records: the pool of 4096, bodies, static and wrapped actors,
// release while recording, pose reads and the words each command wrapper
// pushes.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/detail/PHY_Actor.h"
#include "engine/simulation/physics/detail/PHY_TriList.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tests/engine/simulation/physics/PhysicsKit.h"
#include "tools/physics_writers/PhysicsWriters.h"

namespace {

// The tests share the fixture's scene and a queue that starts out not recording, so a queued
// command acts on the layer at once unless a test raises m_ucRecord. Most checks compare two
// books: the pool's free count for records and the layer's own count for actors, because releasing
// a record and releasing its actor can happen at different times.
class PhysicsActors : public physkit::SceneTest {
protected:
    // Looked up through the scene global at each call, since SetUp starts a scene for each test
    // and TearDown closes it.
    PHY_st_Pool* Pool() const { return PHY_g_pstScene->m_pstActorPool; }
    // Counts the layer's actors, not records. The two differ when a record was taken without an
    // actor, or when its actor still waits in the queue to be released.
    NxU32 Actors() const { return Scene()->getNbActors(); }

    // Command words hold floats as plain words, so expected lists go through the same conversion
    // and are compared word by word without a tolerance.
    static PHY_tdul_Word F(float f) { return PHY_fn_ulWordOfFloat(f); }
};

TEST_F(PhysicsActors, TheLastOfTheFourThousandNinetySixRecordsThenNullWithThePoolIntact) {
    // Records are taken straight from the pool, so it drains without creating thousands of layer
    // actors. 4095 taken here and 1 by the body below make 4096 and leave a free count of 0.
    for (int i = 0; i < 4095; ++i) ASSERT_NE(PHY_fn_pTakeActorRecord(), nullptr) << i;
    PHY_st_ActorRecord* last = PHY_fn_pNewBodyActor(nullptr);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(Pool()->m_uwFreeCount, 0);
    // Counted after the last creation that succeeds. The three refusals below must leave it as it
    // is, which shows that a record is secured before the layer is asked for an actor.
    const size_t creates = physx_testing::CallCount("NxScene::createActor");
    EXPECT_EQ(PHY_fn_pNewBodyActor(nullptr), nullptr);
    NxSphereShapeDesc sphere;
    EXPECT_EQ(PHY_fn_pNewShapeActor(PHY_g_pstScene, &sphere, nullptr), nullptr);
    // Wrapping needs no new actor but still needs a record, so an empty pool refuses it too.
    EXPECT_EQ(PHY_fn_pWrapActor(last->m_poActor), nullptr);
    EXPECT_EQ(physx_testing::CallCount("NxScene::createActor"), creates) << "no actor for a record not had";
    EXPECT_EQ(Pool()->m_uwFreeCount, 0);

    // An owned record goes back and is the next one taken.
    OBJ_cl_GameObject owner{};
    // Release gives back only a record with an owner; without this line the free count would stay
    // 0.
    last->m_poOwner = &owner;
    PHY_fn_vReleaseActor(last);
    EXPECT_EQ(Pool()->m_uwFreeCount, 1);
    // With a free count of 1, the next request can only get this record, so the equal pointer
    // proves that the slot is usable again.
    EXPECT_EQ(PHY_fn_pNewBodyActor(nullptr), last);
}

// Release works in two halves. The record is cleared and returned at once, while the actor's
// removal goes through the command queue and, during recording, waits there for the flush.
TEST_F(PhysicsActors, ABodyReleasedWhileRecordingIsFreeAtOnceAndItsActorGoesAtTheFlush) {
    OBJ_cl_GameObject owner{};
    // Taken before the body exists: the count reads before + 1 while the release waits and before
    // again once it has run.
    const NxU32 before = Actors();
    PHY_st_ActorRecord* r = PHY_fn_pNewBodyActor(nullptr);
    ASSERT_NE(r, nullptr);
    r->m_poOwner = &owner;
    const uint16_t free = Pool()->m_uwFreeCount;
    PHY_g_pstCommandQueue->m_ucRecord = 1;
    PHY_fn_vReleaseActor(r);
    // The record is read after its release. That works because its memory belongs to the pool, and
    // the cleared fields show that it keeps no link to the waiting actor or to the owner.
    EXPECT_EQ(Pool()->m_uwFreeCount, free + 1);
    EXPECT_EQ(r->m_poActor, nullptr);
    EXPECT_EQ(r->m_poOwner, nullptr);
    EXPECT_EQ(Actors(), before + 1) << "the actor waits for the flush";
    PHY_g_pstCommandQueue->m_ucRecord = 0;
    // The flush runs the stored release, which names the actor itself, since the record has
    // already let go of it.
    PHY_fn_vFlushCommands();
    EXPECT_EQ(Actors(), before);
}

TEST_F(PhysicsActors, ARefusedActorGivesItsRecordBackAndAnswersNull) {
    NxBoxShapeDesc box;
    // Read once, ahead of both rounds, so a record lost in the first round would also show in the
    // second.
    const uint16_t free = Pool()->m_uwFreeCount;
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which == 0 ? "body" : "static actor");
        // Armed again in each round because one arming refuses one call: the creation after the
        // loop succeeds without the failures being cleared.
        physx_testing::FailCall("createActor");
        EXPECT_EQ(which == 0 ? PHY_fn_pNewBodyActor(nullptr) : PHY_fn_pNewShapeActor(PHY_g_pstScene, &box, nullptr),
                  nullptr);
        EXPECT_EQ(Pool()->m_uwFreeCount, free);
    }
    EXPECT_NE(PHY_fn_pNewBodyActor(nullptr), nullptr) << "the pool works on";
}

TEST_F(PhysicsActors, ReleaseLeavesARecordWithoutOwnerTaken) {
    // A null record is accepted and does nothing.
    PHY_fn_vReleaseActor(nullptr);
    PHY_st_ActorRecord* r = PHY_fn_pNewBodyActor(nullptr);
    const uint16_t free = Pool()->m_uwFreeCount;
    // The record has no owner, so release returns early in effect: the free count stays and the
    // actor stays attached. Code that wants a record back must set m_poOwner first.
    PHY_fn_vReleaseActor(r);
    EXPECT_EQ(Pool()->m_uwFreeCount, free);
    EXPECT_NE(r->m_poActor, nullptr);
}

TEST_F(PhysicsActors, ANewBodyIsAnEmptyKinematicBodyAtItsPose) {
    // An identity rotation with three different translation values, so swapped components would
    // show in the reads below.
    MATH_st_Matrix pose = MATH_g_stIdentityMatrix;
    pose.T = MATH_st_Vector{1, 2, 3};
    PHY_st_ActorRecord* r = PHY_fn_pNewBodyActor(&pose);
    ASSERT_NE(r, nullptr);
    NxActor* a = r->m_poActor;
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->isDynamic());
    EXPECT_TRUE(a->readBodyFlag(NX_BF_KINEMATIC));
    EXPECT_EQ(a->getNbShapes(), 0u) << "the placeholder sphere is gone";
    EXPECT_EQ(a->getGroup(), 1);
    // The layer's actor points back to its record, which is how code holding only an actor can
    // find the record.
    EXPECT_EQ(a->userData, r);
    EXPECT_EQ(r->m_poOwner, nullptr);
    EXPECT_EQ(r->m_ucIndex, 255);
    EXPECT_EQ(r->m_fPushValue, 100.0f);
    EXPECT_EQ(r->m_ulPushFrame, 0u);
    MATH_st_Matrix read;
    // A dynamic body reports its translation through the matrix read: x 1 and z 3 come back from
    // the pose. A static actor behaves differently and reads zero there.
    PHY_fn_vGetActorPosition(r, &read);
    EXPECT_EQ(read.T.x, 1.0f);
    EXPECT_EQ(read.T.z, 3.0f);
    MATH_st_Vector at;
    PHY_fn_vGetActorWorldPosition(r, &at);
    EXPECT_EQ(at.y, 2.0f);
}

// Creating an actor from a shape decides between a body and a static actor, strips the
// visualization flag and marks what changed in the scene. Each case checks these results together.
TEST_F(PhysicsActors, WhatKindOfActorEachRequestGives) {
    // The scratch area is set up before the triangle list is read and built, and given back only
    // after the list is released.
    BAS_fn_vInitScratchArea();
    const std::vector<uint8_t> bytes = physwrite::triListEntry(physwrite::square());
    PHY_st_TriListRecord* record = PHY_fn_pReadTriListRecord(LOA_fn_oRecordOfBytes(bytes.data(), static_cast<uint32_t>(bytes.size()), "triangle list"));
    ASSERT_NE(record, nullptr);
    PHY_cl_TriList* list = PHY_fn_pCreateTriList(-1, record);
    record->m_poTriList = list;
    record->m_pucCooked = nullptr;
    ASSERT_TRUE(list && list->po_ShapeDesc);
    // A copy of the list's descriptor, so the flag changes made in the loop do not touch the one
    // the list owns.
    NxTriangleMeshShapeDesc meshShape = *static_cast<NxTriangleMeshShapeDesc*>(list->po_ShapeDesc);
    NxSphereShapeDesc sphere;
    struct Case {
        const char* what;
        NxShapeDesc* shape;
        // What the caller asks for; expectDynamic is what the actor turns out to be. They differ
        // only in the triangle mesh row.
        bool dynamic;
        bool expectDynamic;
    };
    // A triangle mesh cannot carry a body: the request gives a static actor.
    const Case cases[] = {
        {"triangle mesh, dynamic asked", &meshShape, true, false},
        {"sphere, dynamic asked", &sphere, true, true},
        {"sphere, static asked", &sphere, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both marks are cleared for each case, otherwise a 1 left by the case before would hide a
        // mark that was not set.
        PHY_g_pstScene->m_ucSceneChanged = 0;
        PHY_g_pstScene->m_ucShapesChanged = 0;
        PHY_st_ActorRecord* r = PHY_fn_pTakeActorRecord();
        // Raised on purpose: creation has to clear it in the caller's descriptor and in the shape
        // made from it.
        c.shape->shapeFlags |= NX_SF_VISUALIZATION;
        PHY_fn_vCreateActorFromShape(r, c.shape, c.dynamic, nullptr);
        ASSERT_NE(r->m_poActor, nullptr);
        EXPECT_EQ(c.shape->shapeFlags & NX_SF_VISUALIZATION, 0u);
        EXPECT_FALSE(r->m_poActor->getShapes()[0]->getFlag(NX_SF_VISUALIZATION));
        EXPECT_EQ(r->m_poActor->isDynamic(), c.expectDynamic);
        // Only a static actor marks the scene as changed. The marks for scene and shapes are 1 and
        // 1 for the mesh, 0 and 1 for the dynamic sphere, 1 and 1 for the static sphere.
        EXPECT_EQ(PHY_g_pstScene->m_ucSceneChanged, c.expectDynamic ? 0 : 1);
        EXPECT_EQ(PHY_g_pstScene->m_ucShapesChanged, 1);
        // Body flags exist only on a dynamic actor, so the kinematic flag is read only there.
        if (c.expectDynamic) {
            EXPECT_TRUE(r->m_poActor->readBodyFlag(NX_BF_KINEMATIC));
        }
        EXPECT_EQ(r->m_poActor->userData, r);
        // The actor is released through the layer directly, since the record has no owner and
        // PHY_fn_vReleaseActor would leave it. Clearing the pointer keeps the record from naming a
        // dead actor when the scene closes.
        Scene()->releaseActor(*r->m_poActor);
        r->m_poActor = nullptr;
    }
    // Comes after the loop because the layer requires that actors using a triangle mesh are gone
    // before the mesh is released.
    PHY_fn_vReleaseTriList(list, record);
    BAS_fn_vFreeScratchArea();
}

TEST_F(PhysicsActors, AStaticActorReadsWithoutTranslationOrVelocity) {
    NxBoxShapeDesc box;
    MATH_st_Matrix pose = MATH_g_stIdentityMatrix;
    // Nonzero on each axis, so the zeros read below cannot come from the pose.
    pose.T = MATH_st_Vector{5, 6, 7};
    PHY_st_ActorRecord* r = PHY_fn_pNewShapeActor(PHY_g_pstScene, &box, &pose);
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(r->m_poActor->isDynamic());
    MATH_st_Matrix read;
    PHY_fn_vGetActorPosition(r, &read);
    EXPECT_EQ(read.T.x, 0.0f);
    EXPECT_EQ(read.T.z, 0.0f);
    // The matrix is still a complete one: the translation is zero but the last element is 1.
    EXPECT_EQ(MATH_fn_pfMatrix(&read)[15], 1.0f);
    // Filled with 9 first, so a zero afterwards shows that the call wrote the vector and did not
    // just leave it.
    MATH_st_Vector v{9, 9, 9};
    PHY_fn_vGetActorLinearVelocity(r, &v);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_FALSE(PHY_fn_bActorMoving(r));
    EXPECT_FALSE(PHY_fn_bActorMoving(nullptr));
    // A null record is accepted here as well and yields a zero position.
    PHY_fn_vGetActorWorldPosition(nullptr, &v);
    EXPECT_EQ(v.z, 0.0f);
}

TEST_F(PhysicsActors, AMovingBodyAndItsOrientationReadBack) {
    NxActor* body = Body(NxVec3(0, 0, 2));
    // Wrapping gives an actor made outside the record functions the same links as a new body:
    // userData, group 1 and index 255.
    PHY_st_ActorRecord* r = PHY_fn_pWrapActor(body);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(body->userData, r);
    EXPECT_EQ(body->getGroup(), 1);
    EXPECT_EQ(r->m_ucIndex, 255);
    EXPECT_EQ(PHY_fn_pWrapActor(nullptr), nullptr);

    // Turned a quarter about z: the engine's x row is the layer's first column.
    NxMat33 turn;
    // Given row by row. The first column (0, 1, 0) becomes the engine's x row, so e[1] is 1, and
    // the second column (-1, 0, 0) becomes the y row, so e[4] is -1.
    const float rows[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    turn.setRowMajor(rows);
    body->setGlobalOrientation(turn);
    MATH_st_Matrix m;
    PHY_fn_vGetActorOrientation(r, &m);
    const float* e = MATH_fn_pfMatrix(&m);
    EXPECT_FLOAT_EQ(e[0], 0.0f);
    EXPECT_FLOAT_EQ(e[1], 1.0f) << "x axis goes to y";
    EXPECT_FLOAT_EQ(e[4], -1.0f);
    EXPECT_EQ(e[12], 0.0f) << "orientation only";

    EXPECT_FALSE(PHY_fn_bActorMoving(r));
    body->setAngularVelocity(NxVec3(0, 0, 1));
    EXPECT_TRUE(PHY_fn_bActorMoving(r)) << "turning counts as moving";
    // The spin is stopped first, so the last check of movement rests on the linear velocity alone.
    body->setAngularVelocity(NxVec3());
    body->setLinearVelocity(NxVec3(0, 3, 0));
    MATH_st_Vector v;
    PHY_fn_vGetActorLinearVelocity(r, &v);
    EXPECT_EQ(v.y, 3.0f);
    EXPECT_TRUE(PHY_fn_bActorMoving(r));
}

TEST_F(PhysicsActors, EachWrapperPushesItsCommandAndWords) {
    NxActor* body = Body(NxVec3());
    PHY_st_ActorRecord* r = PHY_fn_pWrapActor(body);
    // The second word of each command is the layer's actor, not the record, so a command stays
    // usable after its record has gone back to the pool.
    const PHY_tdul_Word a = PHY_fn_ulWordOfPointer(body);
    const MATH_st_Vector v{1, 2, 3}, p{4, 5, 6};
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    float* e = MATH_fn_pfMatrix(&m);
    // The layer's matrix words run row by row, so row 1, column 0 is index 1 * 3 + 0 = 3: the 7
    // appears as the fourth float after the actor.
    e[1] = 7.0f;   // row 0, column 1: lands at the layer's row 1, column 0
    m.T = MATH_st_Vector{8, 9, 10};
    using W = std::vector<PHY_tdul_Word>;
    struct Case {
        const char* what;
        // Runs later, inside the loop, and captures by reference, so the vectors and the matrix
        // must keep their values until then.
        std::function<void()> push;
        W words;
    };
    // Commands 31 to 34 follow 31 + 2 if the force is local + 1 if the position is local, so both
    // local gives 34. Their last word is 0 for a force and 1 for an impulse. An impulse at the
    // centre of mass is sent as a local position of zero, hence 32 or 34. Flags are raised by 41
    // and cleared by 42, so gravity off raises flag 1, and freezing rotation takes two commands,
    // 0x10 and 0x20. Command 26 carries the scale and then the scaled vector: 2 and (2, 4, 6).
    const Case cases[] = {
        {"position", [&] { PHY_fn_vQueueActorPosition(r, &v); }, {19, a, F(1), F(2), F(3)}},
        {"orientation",
         [&] { PHY_fn_vQueueActorOrientation(r, &m); },
         {20, a, F(1), F(0), F(0), F(7), F(1), F(0), F(0), F(0), F(1)}},
        {"pose",
         [&] { PHY_fn_vQueueActorPose(r, &m); },
         {22, a, F(1), F(0), F(0), F(7), F(1), F(0), F(0), F(0), F(1), F(8), F(9), F(10)}},
        {"scaled vector", [&] { PHY_fn_vQueueScaledActorVector(r, 2.0f, &v); }, {26, a, F(2), F(2), F(4), F(6)}},
        {"mass offset global", [&] { PHY_fn_vQueueActorMassOffsetGlobal(r, &v); }, {27, a, F(1), F(2), F(3)}},
        {"mass offset local", [&] { PHY_fn_vQueueActorMassOffsetLocal(r, &v); }, {28, a, F(1), F(2), F(3)}},
        {"force", [&] { PHY_fn_vQueueActorForce(r, &v); }, {29, a, F(1), F(2), F(3), 0}},
        {"force at world position", [&] { PHY_fn_vQueueActorForceAtPos(r, &v, &p, false, false); },
         {31, a, F(1), F(2), F(3), F(4), F(5), F(6), 0}},
        {"force at local position", [&] { PHY_fn_vQueueActorForceAtPos(r, &v, &p, false, true); },
         {32, a, F(1), F(2), F(3), F(4), F(5), F(6), 0}},
        {"local force at world position", [&] { PHY_fn_vQueueActorForceAtPos(r, &v, &p, true, false); },
         {33, a, F(1), F(2), F(3), F(4), F(5), F(6), 0}},
        {"impulse, local force at local position", [&] { PHY_fn_vQueueActorImpulseAtPos(r, &v, &p, true, true); },
         {34, a, F(1), F(2), F(3), F(4), F(5), F(6), 1}},
        {"impulse at the centre of mass", [&] { PHY_fn_vQueueActorImpulse(r, &v, false, false); },
         {32, a, F(1), F(2), F(3), F(0), F(0), F(0), 1}},
        {"local impulse at the centre of mass", [&] { PHY_fn_vQueueActorImpulse(r, &v, true, false); },
         {34, a, F(1), F(2), F(3), F(0), F(0), F(0), 1}},
        {"torque impulse", [&] { PHY_fn_vQueueActorImpulse(r, &v, false, true); }, {35, a, F(1), F(2), F(3), 1}},
        {"local torque impulse", [&] { PHY_fn_vQueueActorImpulse(r, &v, true, true); }, {36, a, F(1), F(2), F(3), 1}},
        {"torque", [&] { PHY_fn_vQueueActorTorque(r, &v); }, {35, a, F(1), F(2), F(3), 0}},
        {"gravity off", [&] { PHY_fn_vQueueActorGravity(r, false); }, {41, a, 1}},
        {"gravity on", [&] { PHY_fn_vQueueActorGravity(r, true); }, {42, a, 1}},
        {"freeze rotation", [&] { PHY_fn_vQueueActorFreezeRotation(r, true); }, {41, a, 0x10, 41, a, 0x20}},
        {"free rotation", [&] { PHY_fn_vQueueActorFreezeRotation(r, false); }, {42, a, 0x10, 42, a, 0x20}},
        {"kinematic", [&] { PHY_fn_vQueueActorKinematic(r, true); }, {41, a, 0x80}},
        {"not kinematic", [&] { PHY_fn_vQueueActorKinematic(r, false); }, {42, a, 0x80}},
        {"no response", [&] { PHY_fn_vQueueActorResponse(r, true); }, {43, a, 2}},
        {"response", [&] { PHY_fn_vQueueActorResponse(r, false); }, {44, a, 2}},
        {"linear velocity", [&] { PHY_fn_vQueueActorLinearVelocity(r, &v); }, {50, a, F(1), F(2), F(3)}},
        {"angular velocity", [&] { PHY_fn_vQueueActorAngularVelocity(r, &v); }, {51, a, F(1), F(2), F(3)}},
    };
    // Each wrapper is recorded alone from a rewound queue and the whole list is compared, so a
    // surplus word fails as surely as a wrong one.
    for (const Case& c : cases) EXPECT_EQ(physkit::Recorded(c.push), c.words) << c.what;

    // Without a record or an actor nothing is pushed.
    PHY_st_ActorRecord empty{};
    // Two kinds of nothing: a null record, and a record whose actor pointer is null. Each wrapper
    // has to test both before it builds a command.
    for (PHY_st_ActorRecord* none : {static_cast<PHY_st_ActorRecord*>(nullptr), &empty}) {
        EXPECT_TRUE(physkit::Recorded([&] {
                        PHY_fn_vQueueActorPosition(none, &v);
                        PHY_fn_vQueueActorPose(none, &m);
                        PHY_fn_vQueueActorImpulse(none, &v, false, false);
                        PHY_fn_vQueueActorFreezeRotation(none, true);
                        PHY_fn_vQueueActorRelease(none);
                    }).empty());
    }
}

TEST_F(PhysicsActors, PushedPoseAndMassReachTheBody) {
    NxActor* body = Body(NxVec3());
    PHY_st_ActorRecord* r = PHY_fn_pWrapActor(body);
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    float* e = MATH_fn_pfMatrix(&m);
    // A quarter turn about z in the engine's rows: x axis to y, y axis to -x.
    e[0] = 0, e[1] = 1, e[4] = -1, e[5] = 0;
    m.T = MATH_st_Vector{1, 2, 3};
    // The queue is not recording, so the pose reaches the body here and can be read back without a
    // flush.
    PHY_fn_vQueueActorPose(r, &m);
    MATH_st_Matrix read;
    PHY_fn_vGetActorPosition(r, &read);
    const float* g = MATH_fn_pfMatrix(&read);
    // The rotation is turned into the layer's order on the way in and back on the way out.
    // Comparing 16 elements covers both conversions and, since the body is dynamic, the
    // translation too.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(g[i], e[i], 1e-6f) << i;
    const MATH_st_Vector unit{1, 1, 1};
    // The scale is the mass and the scaled vector the inertia: 30 with (1, 1, 1) sends a mass of
    // 30 and an inertia of (30, 30, 30).
    PHY_fn_vQueueScaledActorVector(r, 30.0f, &unit);
    EXPECT_FLOAT_EQ(body->getMass(), 30.0f);
}

TEST_F(PhysicsActors, ReleaseClearsTheOwnersPhysicsEventRecord) {
    OBJ_st_CollisionInfo events{};
    events.ucLinkFlags = 1;
    events.auwCounters[0] = 4;
    events.auwCounters[1] = 9;
    OBJ_st_Extended extended{};
    extended.pstCollisionInfo = &events;
    OBJ_cl_GameObject owner{};
    // The identity bits have to match the pointers: they say that the owner has an extension and
    // that the extension holds a collision record.
    owner.m_ulIdentity = OBJ_k_Id_Extended | OBJ_k_Id_CollisionInfo;
    owner.m_pstExtended = &extended;
    PHY_st_ActorRecord* r = PHY_fn_pNewBodyActor(nullptr);
    r->m_poOwner = &owner;
    // Release reaches through the owner before dropping it, so the owner's extension must still be
    // alive at this point.
    PHY_fn_vReleaseActor(r);
    EXPECT_EQ(events.ucLinkFlags, 0);
    EXPECT_EQ(events.auwCounters[0], 0);
    EXPECT_EQ(events.auwCounters[1], 9) << "only the first byte and the count";
}

}  // namespace
