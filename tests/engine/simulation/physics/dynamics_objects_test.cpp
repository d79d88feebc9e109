// Dynamics objects on a running scene: instantiation with bodies, masses,
// part instances and joints, activation and the two frame tasks (sleep bits, snapping,
// read-back), configuration switching with the velocity carry-over, and a
// heap compaction under a live object.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/detail/COL_Primitive.h"
#include "engine/simulation/physics/detail/PHY_Actor.h"
#include "engine/simulation/physics/detail/PHY_Controller.h"
#include "engine/simulation/physics/detail/PHY_DynamicsFrame.h"
#include "engine/simulation/physics/detail/PHY_DynamicsObject.h"
#include "engine/simulation/physics/detail/PHY_DynamicsOps.h"
#include "engine/simulation/physics/detail/PHY_DynamicsRecord.h"
#include "engine/simulation/physics/detail/PHY_Half.h"
#include "engine/simulation/physics/detail/PHY_Joint.h"
#include "engine/simulation/physics/detail/PHY_ObjectDynamics.h"
#include "engine/simulation/physics/detail/PHY_Scene.h"
#include "engine/simulation/physics/detail/PHY_ShapeInstance.h"
#include "tests/engine/simulation/physics/PhysicsKit.h"
#include "tests/kit/CompactionKit.h"
#include "tools/physics_writers/PhysicsWriters.h"

namespace {

using physkit::DynObject;

using physkit::NewHeldShapeSet;
using physkit::NewPrimitive;

// Fixture for the tests that work on a running scene. Frame drives whole frames, while Start only
// activates an object and gets its bodies built, so a test can call single tasks by hand and see
// which one causes an effect.
class DynamicsObjects : public physkit::SceneTest {
protected:
    // One frame of the three tasks on the objects.
    void Frame(std::vector<OBJ_cl_GameObject*> objects) {
        // The order matters: the update task handles sleep bits and snapping before the step, and
        // the fetch task reads the stepped poses back into the objects. With the fetch last, an
        // object and its body agree when Frame returns.
        PHY_fn_vDynamicsUpdateTask(objects.data(), uint32_t(objects.size()));
        PHY_fn_vSimulateTask();
        PHY_fn_vSimulate(PHY_fn_fFrameStep());
        PHY_fn_vDynamicsFetchTask(objects.data(), uint32_t(objects.size()));
    }
    // Activation and the fetch that builds the configuration, then the
    // fetch that runs the commands the build recorded.
    void Start(DynObject& o) { physkit::StartDynamics(o); }
};

// Three bodies cover the flag bits of a definition. Body 0 (0x02) is free with gravity. Body 1
// (0x81) is kinematic through bit 0, lacks gravity because bit 1 is clear, and its bit 7 shows up
// as record flag 0x02. Body 2 (0x52) keeps gravity, refuses contact response through bit 6, and
// has record flag 0x01 set.
TEST_F(DynamicsObjects, InstantiationMakesBodiesWithMassesFlagsAndShapeInstances) {
    dynwrite::Config c;
    c.bodies = {dynwrite::body(0x02), dynwrite::body(0x81), dynwrite::body(0x52)};
    // Damping is stored as a byte fraction of 255: 51 / 255 = 0.2, which is what the actor has to
    // report at the end.
    c.bodies[0].m_ucLinearDamping = 51;
    // A sphere part of density 2 on body 0, a part of density 0 on body 1.
    c.parts = {dynwrite::part(0, 0x82, 0), dynwrite::part(1, 0x82, 0)};
    c.parts[0].m_fDensity = 2.0f;
    // Density 0 gives body 1 no weight from its part, so it ends at the fallback mass of 10, just
    // like body 2, which has no part.
    c.parts[1].m_fDensity = 0.0f;
    // Building the object creates no actors. The shape set goes in before Start, because the parts
    // look their shapes up in it while the bodies are being built.
    DynObject o({c});
    COL_st_Primitive* sphere = NewPrimitive(COL_k_PrimSphere, {0.0f, 0.0f, 0.0f, 0.5f});
    sphere->m_uwFlags = 0x0020;
    PHY_st_ShapeSet* set = NewHeldShapeSet(1, sphere);
    o.UseShapeSet(set);

    EXPECT_FALSE(PHY_fn_bTestModelActors(o.dynamics));
    Start(o);
    ASSERT_NE(o.state()->m_ppstBodies, nullptr);
    EXPECT_TRUE(PHY_fn_bTestModelActors(o.dynamics));
    // Volume times density times 1000: a sphere of radius 0.5 holds 4/3 * pi * 0.125 = 0.5236, so
    // density 2 gives about 1047.2.
    const float sphereMass = 2.0f * 4.0f / 3.0f * 3.14159265f * 0.125f * 1000.0f;
    struct Body {
        float mass;
        bool kinematic, gravity;
        uint8_t recordFlags;
    };
    // Expected values by body index. The record flags are compared through the mask 0x03, so the
    // sleep bits higher up in the same byte do not disturb the check.
    const Body want[3] = {{sphereMass, false, true, 0x00}, {10.0f, true, false, 0x02}, {10.0f, false, true, 0x01}};
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(o.actor(i), nullptr);
        EXPECT_EQ(o.body(i)->m_ucIndex, i);
        EXPECT_EQ(o.body(i)->m_poOwner, &o.object);
        // The tolerance scales with the mass, since an error that is rounding at 1047 would be a
        // real difference at 10.
        EXPECT_NEAR(o.actor(i)->getMass(), want[i].mass, want[i].mass * 1e-5f);
        EXPECT_EQ(o.actor(i)->readBodyFlag(NX_BF_KINEMATIC), want[i].kinematic);
        EXPECT_EQ(!o.actor(i)->readBodyFlag(NX_BF_DISABLE_GRAVITY), want[i].gravity);
        EXPECT_EQ(o.body(i)->m_ucFlags & 0x03, want[i].recordFlags);
        EXPECT_NEAR(o.actor(i)->getGlobalPosition().z, 2.0f, 1e-6f) << "placed at the object";
    }
    EXPECT_NEAR(o.actor(0)->getLinearDamping(), 0.2f, 1e-6f);
    EXPECT_TRUE(o.actor(2)->readActorFlag(NX_AF_DISABLE_RESPONSE)) << "bit 6: no contact response";
    // Only the shape part is built; the flagged sphere leaves the mass
    // to the command of the body.
    PHY_st_ShapeInstance* part = o.state()->m_ppstParts[0];
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->m_pstActor, o.body(0));
    EXPECT_EQ(part->m_ucPartIndex, 0);
    EXPECT_EQ(part->m_ucFlags & 1, 1) << "bit 1 of the part definition";
    EXPECT_EQ(o.state()->m_ucFlags & PHY_k_StateMassFromShapes, 0);

    // The state drops its instances and the queue is flushed before the test gives up its own hold
    // on the set, so nothing built from the set is still around when it goes.
    PHY_fn_vResetDynamicsState(o.state(), o.dynamics->m_pstModel, true, true);
    EXPECT_FALSE(PHY_fn_bHasDynamicsInstances(o.state()));
    PHY_fn_vFlushCommands();
    PHY_fn_vReleaseShapeSet(set);
}

// The mass function works straight from the definition and the object, so no body has to be built.
// This object has no shape set, no part adds any weight, and a total of zero is answered with the
// default of 10 for both bodies.
TEST_F(DynamicsObjects, BodyMassFallsBackToTenWithoutDensity) {
    dynwrite::Config c;
    c.bodies = {dynwrite::body(0x02), dynwrite::body(0x02)};
    c.parts = {dynwrite::part(0, 0x82, 0), dynwrite::part(0, 0x82, 1), dynwrite::part(1, 0x83, 0)};
    c.parts[0].m_fDensity = 0.0f;
    c.parts[1].m_fDensity = -3.0f;
    DynObject o({c});
    const PHY_st_DynamicsConfig* config = &o.dynamics->m_pstModel->m_pstConfigs[0];
    EXPECT_EQ(PHY_fn_fGetBodyMass(config, 0, &o.object), 10.0f) << "densities 0 and below count nothing";
    EXPECT_EQ(PHY_fn_fGetBodyMass(config, 1, &o.object), 10.0f) << "a part without a shape weighs nothing";
}

// A shape part weighs what its primitive's own volume gives: an oriented
// box counts its half extents' product, as the primitive reports it.
TEST_F(DynamicsObjects, AShapePartsVolumeIsItsPrimitivesVolume) {
    struct Case {
        const char* name;
        uint8_t kind;
        std::vector<float> geometry;
        float volume;
    };
    // Geometry layouts by kind: an oriented box is three half extents and then a 4x4 placement, a
    // box is its two corners, a sphere is centre and radius, a capsule is two segment ends and a
    // radius. The capsule's volume is pi * r * r * (4/3 * r + length), here pi * (4/3 + 2), about
    // 10.47.
    const Case cases[] = {
        {"oriented box (1, 2, 3)", COL_k_PrimOrientedBox,
         {1, 2, 3, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 6.0f},
        {"box 1 x 2 x 3", COL_k_PrimBox, {0, 0, 0, 1, 2, 3}, 6.0f},
        {"sphere of radius 1", COL_k_PrimSphere, {0, 0, 0, 1}, 4.1887903f},
        {"capsule of length 2 and radius 1", COL_k_PrimCapsule, {0, 0, 0, 0, 0, 2, 1}, 3.1415927f * (4.0f / 3 + 2)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        dynwrite::Config c;
        c.bodies = {dynwrite::body(0x02)};
        c.parts = {dynwrite::part(0, 0x80, 0)};
        // Density 0.5 makes the expected mass 500 times the volume, so either box gives 0.5 * 6 *
        // 1000 = 3000, far from the fallback of 10 that a part without a volume would lead to.
        c.parts[0].m_fDensity = 0.5f;
        DynObject o({c});
        COL_st_Primitive* prim = NewPrimitive(k.kind, k.geometry);
        PHY_st_ShapeSet* set = NewHeldShapeSet(1, prim);
        o.UseShapeSet(set);
        const PHY_st_DynamicsConfig* config = &o.dynamics->m_pstModel->m_pstConfigs[0];
        // The same volume is asked for at three levels, primitive, part and body mass, so a
        // failure shows where the value first goes wrong.
        EXPECT_NEAR(COL_fn_fGetPrimitiveVolume(prim), k.volume, 1e-4f);
        EXPECT_NEAR(PHY_fn_fGetPartVolume(&config->m_pstParts[0], &o.object), k.volume, 1e-4f);
        EXPECT_NEAR(PHY_fn_fGetBodyMass(config, 0, &o.object), 0.5f * k.volume * 1000.0f, 0.05f);
        // The extended pointer and the two identity bits that announce it are cleared together,
        // and before the set is released. Otherwise the object would go on naming a set the test
        // has given back.
        o.object.m_pstExtended = nullptr;
        o.object.m_ulIdentity &= ~(OBJ_k_Id_Extended | OBJ_k_Id_ShapeSet);
        PHY_fn_vReleaseShapeSet(set);
    }
}

// The object starts at z 2, so an end below 1.5 means it dropped by more than half a unit. The
// second check ties the object to its actor, which holds because every frame ends with the fetch.
TEST_F(DynamicsObjects, AFreeBodyFallsAndItsObjectFollows) {
    DynObject o({dynwrite::freeBody()});
    Start(o);
    OBJ_cl_GameObject* list[1] = {&o.object};
    for (int i = 0; i < 30; ++i) Frame({list[0]});
    EXPECT_LT(o.z(), 1.5f);
    EXPECT_NEAR(o.z(), o.actor(0)->getGlobalPosition().z, 1e-5f);
}

TEST_F(DynamicsObjects, ReadBackSkipsKinematicKeptAndStaticObjects) {
    struct Case {
        const char* what;
        uint8_t flags;
        uint16_t status;
        bool follows;
    };
    // The first row is the control. Each other row changes one thing: bit 0 makes the body
    // kinematic, bit 7 keeps it from being read back, and the static status sits on the object and
    // not on the body.
    const Case cases[] = {
        {"a free body", 0x02, 0, true},
        {"a kinematic body", 0x03, 0, false},
        {"a body with bit 7", 0x82, 0, false},
        {"an object with status 0x4000", 0x02, OBJ_k_St_Static, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        dynwrite::Config c;
        c.bodies = {dynwrite::body(k.flags)};
        DynObject o({c});
        // The status is set before Start, so activation runs on a static object too. The assertion
        // below shows that this state holds back the read-back and not the building.
        o.object.m_uwStatus = k.status;
        Start(o);
        ASSERT_NE(o.actor(0), nullptr) << "activation completes in every case";
        NxMat34 pose;
        pose.id();
        pose.t = NxVec3(0, 0, 7);
        // The pose is written straight to the actor and no step follows, so gravity cannot change
        // it. An object found at exactly 7 can only have got there through the fetch task.
        o.actor(0)->setGlobalPose(pose);
        OBJ_cl_GameObject* list[1] = {&o.object};
        PHY_fn_vDynamicsFetchTask(list, 1);
        // Comparing the two truth values lets one line serve both outcomes: a following object
        // must be at 7, and one that is skipped must not be.
        EXPECT_EQ(o.z() == 7.0f, k.follows) << o.z();
    }
}

// A body posed by a collision shape moves the object so that the shape's
// centre follows the body: its source pose then gives the body's pose back,
// and a body left where its source puts it moves nothing.
TEST_F(DynamicsObjects, AShapePosedBodyWritesItsPoseBackIntoTheObject) {
    struct Case {
        const char* name;
        float turn;        // the body's turn about z, radians
        MATH_st_Vector at;  // the body's position
        bool withShape;
        MATH_st_Vector objectAt;
    };
    // The shape's centre lies at (1, 0, 0) in the object, which starts at (0, 0, 2). The object's
    // place is the body's position less that offset, turned with the body: (4, 0, 7) - (1, 0, 0) =
    // (3, 0, 7) without a turn, and (4, 0, 7) - (0, 1, 0) = (4, -1, 7) after a quarter turn about
    // z.
    const Case cases[] = {
        {"moved without turning", 0.0f, {4, 0, 7}, true, {3, 0, 7}},
        {"moved and turned a quarter", 1.5707964f, {4, 0, 7}, true, {4, -1, 7}},
        {"left at its source", 0.0f, {1, 0, 2}, true, {0, 0, 2}},
        {"a shape the object lacks", 0.0f, {4, 0, 7}, false, {0, 0, 2}},
    };
    auto expectNear = [](const MATH_st_Vector& got, const MATH_st_Vector& want) {
        EXPECT_NEAR(got.x, want.x, 1e-4f);
        EXPECT_NEAR(got.y, want.y, 1e-4f);
        EXPECT_NEAR(got.z, want.z, 1e-4f);
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        dynwrite::Config c;
        c.bodies = {dynwrite::body(0x02 | 0x08)};   // pose source: a collision shape
        // With a shape as the pose source, this index picks the entry of the shape set, here the
        // first one.
        c.bodies[0].m_ucSourceIndex = 0;
        DynObject o({c});
        COL_st_Primitive* prim = NewPrimitive(COL_k_PrimSphere, {1, 0, 0, 0.5f});
        PHY_st_ShapeSet* set = NewHeldShapeSet(1, prim);
        o.UseShapeSet(set);
        // The set is already on the object at this point, because the body's first pose is taken
        // from the shape's centre and not from the object's origin.
        Start(o);
        ASSERT_NE(o.actor(0), nullptr);
        const PHY_st_BodyDef* body = &o.dynamics->m_pstModel->m_pstConfigs[0].m_pstBodies[0];
        MATH_st_Matrix source;
        PHY_fn_vGetBodySourcePose(body, &o.object, &source);
        EXPECT_NEAR(source.T.x, 1.0f, 1e-5f) << "the body starts on the shape's centre";

        NxQuat turn;
        turn.fromAngleAxisFast(k.turn, NxVec3(0, 0, 1));
        NxMat34 pose;
        pose.M.fromQuat(turn);
        pose.t = NxVec3(k.at.x, k.at.y, k.at.z);
        o.actor(0)->setGlobalPose(pose);
        // The shape is taken away only after the body was built and moved. The write-back then has
        // no centre to work from and has to leave the object at (0, 0, 2), although the body
        // stands at (4, 0, 7).
        if (!k.withShape) {
            o.object.m_pstExtended = nullptr;
            o.object.m_ulIdentity &= ~(OBJ_k_Id_Extended | OBJ_k_Id_ShapeSet);
        }
        // Write-back is called directly, without the fetch task around it, so the result depends
        // on this one body and its definition alone.
        PHY_fn_vWriteBackBodyPose(body, o.body(0), &o.object);
        expectNear(o.matrices[0].T, k.objectAt);
        // Round trip: the source pose worked out from the moved object must land on the body
        // again. If the two calculations were not exact inverses, an object would drift a little
        // with each frame.
        if (k.withShape) {
            PHY_fn_vGetBodySourcePose(body, &o.object, &source);
            expectNear(source.T, k.at);
            // Turning the x axis about z by an angle gives (cos, sin, 0), so the y part of the
            // first row is 0 for the cases without a turn and 1 for the quarter turn.
            EXPECT_NEAR(source.X.y, std::sin(k.turn), 1e-5f) << "the object turned with the body";
        }
        o.object.m_pstExtended = nullptr;
        o.object.m_ulIdentity &= ~(OBJ_k_Id_Extended | OBJ_k_Id_ShapeSet);
        PHY_fn_vResetDynamicsState(o.state(), o.dynamics->m_pstModel, true, true);
        PHY_fn_vFlushCommands();
        PHY_fn_vReleaseShapeSet(set);
    }
}

// Three updates show how the bits are handed on. Each update moves the former sleeping state into
// the was-sleeping bit and then reads the actor anew, so sleeping without was-sleeping marks the
// one update in which the body fell asleep. The mask 0x38 covers the three sleep bits.
TEST_F(DynamicsObjects, SleepBitsShiftFromOneUpdateToTheNext) {
    DynObject o({dynwrite::freeBody()});
    Start(o);
    OBJ_cl_GameObject* list[1] = {&o.object};
    PHY_fn_vDynamicsUpdateTask(list, 1);
    EXPECT_EQ(o.body(0)->m_ucFlags & 0x38, PHY_k_RecordAwake);
    // No step runs between these updates, so nothing wakes the actor again and the changes seen
    // come from the updates alone.
    o.actor(0)->putToSleep();
    PHY_fn_vDynamicsUpdateTask(list, 1);
    EXPECT_EQ(o.body(0)->m_ucFlags & 0x38, PHY_k_RecordSleeping) << "fell asleep in this update";
    PHY_fn_vDynamicsUpdateTask(list, 1);
    EXPECT_EQ(o.body(0)->m_ucFlags & 0x38, PHY_k_RecordSleeping | PHY_k_RecordWasSleeping);
}

TEST_F(DynamicsObjects, AResetObjectIsBuiltAgainAndSnappedOnce) {
    DynObject o({dynwrite::freeBody()});
    OBJ_cl_GameObject* list[1] = {&o.object};
    // Snap pending stays on an object that has no instances.
    o.state()->m_ucSnapPending = 1;
    // With no bodies there is nothing to snap, so the request must survive the update. If it were
    // cleared here, an object that is built later would miss its snap.
    PHY_fn_vDynamicsUpdateTask(list, 1);
    EXPECT_EQ(o.state()->m_ucSnapPending, 1);
    o.state()->m_ucSnapPending = 0;

    Start(o);
    NxActor* first = o.actor(0);
    ASSERT_NE(first, nullptr);
    // Activating an object that already runs throws its instances away, marks it active and asks
    // for a snap. The bodies come back at the next fetch, not within this call.
    PHY_fn_vActivateDynamics(o.dynamics);
    EXPECT_FALSE(PHY_fn_bHasDynamicsInstances(o.state()));
    EXPECT_EQ(o.state()->m_ucSnapPending, 1) << "it held instances";
    EXPECT_TRUE(o.dynamics->m_ucFlags & PHY_k_DynamicsActive);
    PHY_fn_vDynamicsFetchTask(list, 1);
    ASSERT_TRUE(PHY_fn_bHasDynamicsInstances(o.state())) << "built again at the next fetch";
    PHY_fn_vFlushCommands();
    // The object is moved after the rebuild, while its new body still stands where the object was,
    // at z 2. A body found at 4 can therefore only come from the snap in the following update.
    o.matrices[0].T.z = 4.0f;
    PHY_fn_vDynamicsUpdateTask(list, 1);
    EXPECT_EQ(o.state()->m_ucSnapPending, 0);
    EXPECT_NEAR(o.actor(0)->getGlobalPosition().z, 4.0f, 1e-6f) << "snapped to the object";

    // A resting record is neither built nor read back.
    PHY_fn_vRestDynamics(o.dynamics);
    // Once the instances are gone, a fetch would build them again for an active record, as it did
    // above. Here the record rests, so the state has to stay empty.
    PHY_fn_vResetDynamicsState(o.state(), o.dynamics->m_pstModel, false, false);
    PHY_fn_vDynamicsFetchTask(list, 1);
    EXPECT_FALSE(PHY_fn_bHasDynamicsInstances(o.state()));
}

// Shape snapping: after a reset the shapes of primitives that follow a bone
// take the entry's current placement in the object; the others ride on
// their actor. With and without a body (the extra actor carries the shape).
TEST_F(DynamicsObjects, SnappingMovesBoneShapesToTheirEntryInTheObject) {
    struct Case {
        const char* name;
        uint8_t kind;
        uint8_t bone;
        bool withBody;
        bool snapped;
    };
    // Bone numbers 0 to 127 count as following a bone; 128 and the no-bone value do not. The rows
    // try both edges of that range as well as each kind of primitive, since each kind stores its
    // centre in a different way.
    const Case cases[] = {
        {"sphere on a bone", COL_k_PrimSphere, 3, true, true},
        {"box on a bone", COL_k_PrimBox, 0, true, true},
        {"oriented box on a bone", COL_k_PrimOrientedBox, 127, true, true},
        {"capsule on a bone", COL_k_PrimCapsule, 5, true, true},
        {"sphere on the extra actor", COL_k_PrimSphere, 3, false, true},
        {"sphere on no bone", COL_k_PrimSphere, COL_k_NoBone, true, false},
        {"bone past the limit", COL_k_PrimBox, 128, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        dynwrite::Config c;
        if (k.withBody) c.bodies = {dynwrite::body(0x02)};
        // Body index 0xFF goes with an empty body list: the shape then has no body to sit on and
        // is put on the extra actor.
        c.parts = {dynwrite::part(k.withBody ? 0 : 0xFF, 0x80, 0)};
        DynObject o({c});
        // Every kind centred on (0, 0, 1) in the object at first.
        std::vector<float> g;
        // Each layout is laid out for the centre (0, 0, 1): the sphere names it directly, the box
        // spans z 0.5 to 1.5, the oriented box has it in the last row of its placement, and the
        // capsule's segment runs from z 0.5 to 1.5.
        switch (k.kind) {
        case COL_k_PrimSphere: g = {0.0f, 0.0f, 1.0f, 0.5f}; break;
        case COL_k_PrimBox: g = {-0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 1.5f}; break;
        case COL_k_PrimOrientedBox:
            g = {0.5f, 0.5f, 0.5f, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1};
            break;
        default: g = {0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 1.5f, 0.25f}; break;
        }
        COL_st_Primitive* prim = NewPrimitive(k.kind, g);
        prim->m_ucBone = k.bone;
        PHY_st_ShapeSet* set = NewHeldShapeSet(1, prim);
        o.UseShapeSet(set);

        Start(o);
        PHY_st_ShapeInstance* part = o.state()->m_ppstParts[0];
        ASSERT_NE(part, nullptr);
        MATH_st_Vector at;
        PHY_fn_vGetShapeGlobalPosition(part, &at);
        // The object stands at z 2 and the entry lies 1 above its origin, which gives 3 whether
        // the shape sits on a body or on the extra actor.
        EXPECT_NEAR(at.z, 3.0f, 1e-5f) << "built at the entry's centre";

        // The animation moves the object along x and the entry up by one.
        o.matrices[0].T.x = 5.0f;
        // Raising the centre by one means one number for the sphere and the oriented box, but two
        // for the box and the capsule, whose corners or ends must move together. Raising just one
        // of the two would change the size and move the centre by only a half.
        if (k.kind == COL_k_PrimOrientedBox) g[17] += 1.0f;   // the placement's z
        else if (k.kind == COL_k_PrimSphere) g[2] += 1.0f;
        else if (k.kind == COL_k_PrimBox) g[2] += 1.0f, g[5] += 1.0f;
        else g[2] += 1.0f, g[5] += 1.0f;
        // The primitive is changed in place, so the shape set still holds the same entry. The
        // instance that was built from the old numbers learns of the change only through the snap.
        std::memcpy(prim->m_afGeometry, g.data(), g.size() * sizeof(float));
        // The flag is set by hand, which spares the test a reset. The same part instance stays
        // alive, and its pointer can be used again after the update.
        o.state()->m_ucSnapPending = 1;
        OBJ_cl_GameObject* list[1] = {&o.object};
        PHY_fn_vDynamicsUpdateTask(list, 1);
        PHY_fn_vFlushCommands();
        EXPECT_EQ(o.state()->m_ucSnapPending, 0);
        PHY_fn_vGetShapeGlobalPosition(part, &at);
        // A snapped shape stands at the object's z 2 plus the entry's new height 2, so at 4, and
        // at the object's new x of 5. A shape that rides on its actor keeps its old offset of 1
        // and stays at 3, whatever the primitive now says.
        if (k.snapped) {
            EXPECT_NEAR(at.x, 5.0f, 1e-5f);
            EXPECT_NEAR(at.z, 4.0f, 1e-5f) << "the entry's new centre in the object";
        } else {
            EXPECT_NEAR(at.z, 3.0f, 1e-5f) << "kept its place on its actor";
        }
        if (k.kind == COL_k_PrimCapsule) {
            MATH_st_Matrix r;
            PHY_fn_vGetShapeGlobalOrientation(part, &r);
            // The layer's capsules lie along their own y axis, so that axis has to point along the
            // segment, which here runs along z. The absolute value admits both directions, since a
            // capsule turned end for end is the same shape.
            EXPECT_NEAR(std::fabs(r.Y.z), 1.0f, 1e-5f) << "the capsule's axis stays along the segment";
        }
        PHY_fn_vResetDynamicsState(o.state(), o.dynamics->m_pstModel, true, true);
        PHY_fn_vFlushCommands();
        PHY_fn_vReleaseShapeSet(set);
    }
}

// Part instances: which actor each part kind lands on, and that a part
// without a shape hands its pooled instance back.
TEST_F(DynamicsObjects, PartInstancesFollowTheirKindAndBody) {
    // Names the place where both parts of a case must end up; None means that no instance may be
    // left.
    enum Where { OnBody0, OnBody1, OnExtra, None };
    struct Case {
        const char* name;
        uint8_t bodies;
        uint8_t bodyIndex;
        uint8_t flags;
        uint8_t source;
        Where where;
    };
    // The set has two entries and only the first holds a sphere, so source 1 is an empty entry and
    // source 9 is past the end. Body index 7 with two bodies falls back to body 0, while 253
    // stands for a kind without a shape and must not take that fallback.
    const Case cases[] = {
        {"shape part on its body", 2, 1, 0x80, 0, OnBody1},
        {"body index past the count takes the first body", 2, 7, 0x80, 0, OnBody0},
        {"no bodies: the extra actor", 0, 0xFF, 0x80, 0, OnExtra},
        {"bone part without a skeleton", 2, 0, 0x81, 0, None},
        {"two-body kind has no shape", 2, 253, 0x80, 0, None},
        {"empty entry", 2, 0, 0x80, 1, None},
        {"entry past the set", 2, 0, 0x80, 9, None},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        dynwrite::Config c;
        for (uint8_t b = 0; b < k.bodies; ++b) c.bodies.push_back(dynwrite::body(0x02));
        // The part twice: two body-less shapes share one extra actor.
        c.parts = {dynwrite::part(k.bodyIndex, k.flags | 0x02, k.source),
                   dynwrite::part(k.bodyIndex, k.flags, k.source)};
        // A bone index other than zero shows that the value is carried from the definition into
        // the instance. The second part differs in flag bit 1 as well, so a mix-up of the two
        // would be noticed.
        c.parts[0].m_ucBoneIndex = 4;
        DynObject o({c});
        COL_st_Primitive* sphere = NewPrimitive(COL_k_PrimSphere, {0.0f, 0.0f, 0.0f, 0.5f});
        PHY_st_ShapeSet* set = NewHeldShapeSet(2, sphere);
        o.UseShapeSet(set);
        // The free count is taken before the build. Comparing with it later shows both that a part
        // without a shape gives its instance back at once and that the reset returns the others.
        const uint16_t freeBefore = PHY_g_pstScene->m_pstShapeInstancePool->m_uwFreeCount;

        Start(o);
        PHY_st_ShapeInstance* first = o.state()->m_ppstParts[0];
        PHY_st_ShapeInstance* second = o.state()->m_ppstParts[1];
        if (k.where == None) {
            EXPECT_EQ(first, nullptr);
            EXPECT_EQ(second, nullptr);
            EXPECT_EQ(PHY_g_pstScene->m_pstShapeInstancePool->m_uwFreeCount, freeBefore) << "instances returned";
        } else {
            ASSERT_NE(first, nullptr);
            ASSERT_NE(second, nullptr);
            // With no bodies, both parts must share the extra actor of the state; an extra actor
            // for each part would fail one of the two comparisons below.
            PHY_st_ActorRecord* want = k.where == OnBody0   ? o.body(0)
                                       : k.where == OnBody1 ? o.body(1)
                                                            : o.state()->m_pstExtraActor;
            ASSERT_NE(want, nullptr);
            EXPECT_EQ(first->m_pstActor, want);
            EXPECT_EQ(second->m_pstActor, want);
            EXPECT_EQ(first->m_ucPartIndex, 0);
            EXPECT_EQ(second->m_ucPartIndex, 1);
            EXPECT_EQ(first->m_ucShapeIndex, 0);
            EXPECT_EQ(first->m_ucBoneIndex, 4);
            EXPECT_EQ(first->m_ucFlags & 1, 1) << "bit 1 of the part definition";
            EXPECT_EQ(second->m_ucFlags & 1, 0);
            // The layer shape points back at its instance. Code that is handed only the layer
            // shape relies on this link to find the part, so it has to name exactly this record.
            EXPECT_EQ(first->m_poShape->userData, first);
        }
        PHY_fn_vResetDynamicsState(o.state(), o.dynamics->m_pstModel, true, true);
        PHY_fn_vFlushCommands();
        EXPECT_EQ(PHY_g_pstScene->m_pstShapeInstancePool->m_uwFreeCount, freeBefore) << "released with the state";
        PHY_fn_vReleaseShapeSet(set);
    }
}

// Joints built with a configuration: the layer kind of each definition
// kind, world ends, the anchor and axis from the frame, a frame with a row
// of no length mended in the definition, and release with the state.
TEST_F(DynamicsObjects, JointsAreBuiltPlacedAndReleasedWithTheState) {
    struct Case {
        const char* name;
        uint8_t kind, first, second;
        bool zeroRow;
        int layerType;   // -1: no joint
    };
    // A body index at or past the count of two means the world. One such end still gives a joint,
    // with a null actor on that side, but with both ends in the world there is nothing to hold.
    // The fixed joint names its bodies in reverse order, which shows that the order of the ends is
    // kept.
    const Case cases[] = {
        {"kind 0: spherical", 0, 0, 1, false, NX_JOINT_SPHERICAL},
        {"kind 1: revolute", 1, 0, 1, false, NX_JOINT_REVOLUTE},
        {"kind 3: prismatic", 3, 0, 1, false, NX_JOINT_PRISMATIC},
        {"kind 6: fixed", 6, 1, 0, false, NX_JOINT_FIXED},
        {"second body past the count: to the world", 1, 0, 9, false, NX_JOINT_REVOLUTE},
        {"kind 7 makes none", 7, 0, 1, false, -1},
        {"both ends the world make none", 0, 5, 9, false, -1},
        {"zero frame row", 1, 0, 1, true, NX_JOINT_REVOLUTE},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        dynwrite::Config c;
        c.bodies = {dynwrite::body(0x02), dynwrite::body(0x02)};
        c.joints = {dynwrite::joint(k.kind, k.first, k.second)};
        // Frame rows x, y, z; the anchor one along the second row.
        const float rows[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        std::memcpy(c.joints[0].m_afFrame, rows, sizeof(rows));
        // Clearing the third row leaves a frame that cannot be used as it is, which is what makes
        // the builder put in its default one.
        if (k.zeroRow) std::memset(c.joints[0].m_afFrame[2], 0, sizeof(c.joints[0].m_afFrame[2]));
        c.joints[0].m_afAnchorOffset[1] = 1.0f;
        // The break force is stored as a half float. 500 needs only nine binary digits and a half
        // keeps eleven, so the value survives exactly and can be compared for equality below.
        c.joints[0].m_uwBreakForce = PHY_fn_uwFloatToHalf(500.0f);
        DynObject o({c});
        // Joint counts are compared with this starting value, so joints the scene may already hold
        // do not matter.
        const NxU32 before = PHY_g_pstScene->m_poScene->getNbJoints();

        Start(o);
        ASSERT_NE(o.state()->m_ppvJoints, nullptr);
        auto* r = static_cast<PHY_st_JointRecord*>(o.state()->m_ppvJoints[0]);
        // The joint array exists even when a definition makes no joint; its entry is then null.
        // Indexes into the array thus keep matching the indexes of the definitions.
        if (k.layerType < 0) {
            EXPECT_EQ(r, nullptr);
            EXPECT_EQ(PHY_g_pstScene->m_poScene->getNbJoints(), before);
        } else {
            ASSERT_NE(r, nullptr);
            ASSERT_NE(r->m_poJoint, nullptr);
            EXPECT_EQ(r->m_ucReleased, 0);
            EXPECT_EQ(r->m_ucIndex, 0);
            EXPECT_EQ(r->m_poJoint->userData, r);
            EXPECT_EQ(int(r->m_poJoint->getType()), k.layerType);
            NxActor* a[2] = {};
            r->m_poJoint->getActors(&a[0], &a[1]);
            EXPECT_EQ(a[0], o.actor(k.first));
            EXPECT_EQ(a[1], k.second < 2 ? o.actor(k.second) : nullptr);
            // The definition is read again from the model, because a bad frame is mended there and
            // not just in a copy used for the build.
            const PHY_st_JointDef* q =
                PHY_fn_pstGetJointDef(PHY_fn_pstGetDynamicsConfig(o.dynamics->m_pstModel, 0), 0);
            const NxVec3 anchor = r->m_poJoint->getGlobalAnchor();
            const NxVec3 axis = r->m_poJoint->getGlobalAxis();
            // The axis is the first row of the frame. The frame given here has (1, 0, 0), so a
            // joint along z can only come from the default frame, whose first row is (0, 0, 1).
            if (k.zeroRow) {
                // The default frame is written back: rows (0,0,1), (0,1,0), (-1,0,0).
                EXPECT_EQ(q->m_afFrame[0][2], 1.0f);
                EXPECT_EQ(q->m_afFrame[2][0], -1.0f);
                EXPECT_NEAR(axis.z, 1.0f, 1e-5f);
            } else {
                EXPECT_EQ(q->m_afFrame[2][2], 1.0f) << "a sound frame is kept";
                EXPECT_NEAR(axis.x, 1.0f, 1e-5f);
            }
            // One anchor fits both frames, since their second rows are both (0, 1, 0): the
            // object's position (0, 0, 2) plus an offset of 1 along that row is (0, 1, 2).
            EXPECT_NEAR(anchor.x, 0.0f, 1e-5f);
            EXPECT_NEAR(anchor.y, 1.0f, 1e-5f) << "offset along the second row";
            EXPECT_NEAR(anchor.z, 2.0f, 1e-5f) << "from the object's position";
            NxReal force = 0, torque = 0;
            r->m_poJoint->getBreakable(force, torque);
            EXPECT_EQ(force, 500.0f);
            EXPECT_GT(torque, 1e30f) << "the default never breaks";
            EXPECT_EQ(PHY_g_pstScene->m_poScene->getNbJoints(), before + 1);
        }
        PHY_fn_vResetDynamicsState(o.state(), o.dynamics->m_pstModel, true, true);
        PHY_fn_vFlushCommands();
        EXPECT_EQ(PHY_g_pstScene->m_poScene->getNbJoints(), before) << "released with the state";
    }
}

// Detaching a body lets go of the joints that hold it and only those; the
// records stay, marked released, and the state releases them once.
TEST_F(DynamicsObjects, DetachReleasesTheJointsThatHoldTheBodyAndARebuildRestoresThem) {
    dynwrite::Config c;
    c.bodies = {dynwrite::body(0x02), dynwrite::body(0x02), dynwrite::body(0x02)};
    // Bodies 0, 1 and 2 are joined in a triangle. Body 1 is an end of joints 0 and 1, so detaching
    // it must release those two and leave joint 2, between bodies 0 and 2, in place.
    c.joints = {dynwrite::joint(0, 0, 1), dynwrite::joint(1, 1, 2), dynwrite::joint(0, 0, 2)};
    DynObject o({c});
    const NxU32 before = PHY_g_pstScene->m_poScene->getNbJoints();
    Start(o);
    ASSERT_EQ(PHY_g_pstScene->m_poScene->getNbJoints(), before + 3);
    PHY_fn_vDetachDynamicsBody(o.dynamics, 1, true);
    PHY_fn_vFlushCommands();
    // Indexed by joint, not by body. A released record has lost its layer joint, but its slot in
    // the state is still filled, so indexes do not shift.
    const uint8_t released[3] = {1, 1, 0};
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto* r = static_cast<PHY_st_JointRecord*>(PHY_fn_pGetJointInstance(o.dynamics, uint8_t(i)));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->m_ucReleased, released[i]);
        EXPECT_EQ(r->m_poJoint == nullptr, released[i] == 1);
    }
    EXPECT_EQ(PHY_g_pstScene->m_poScene->getNbJoints(), before + 1);

    // A rebuild at the next fetch makes every joint again from its
    // definition, released ones included, and is done once.
    o.dynamics->m_ucFlags |= PHY_k_DynamicsRebuildJoints;
    OBJ_cl_GameObject* list[1] = {&o.object};
    PHY_fn_vDynamicsFetchTask(list, 1);
    EXPECT_EQ(o.dynamics->m_ucFlags & PHY_k_DynamicsRebuildJoints, 0);
    // Back to three joints and not four: joint 2 was still alive when the rebuild began, so its
    // old layer joint has to go before the new one counts.
    EXPECT_EQ(PHY_g_pstScene->m_poScene->getNbJoints(), before + 3);
    for (uint32_t i = 0; i < 3; ++i) {
        auto* r = static_cast<PHY_st_JointRecord*>(PHY_fn_pGetJointInstance(o.dynamics, uint8_t(i)));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->m_ucReleased, 0);
        EXPECT_EQ(r->m_ucIndex, i);
    }
    PHY_fn_vResetDynamicsState(o.state(), o.dynamics->m_pstModel, true, true);
    // No flush comes before this count: with no step under way, the reset takes the joints out of
    // the scene at once.
    EXPECT_EQ(PHY_g_pstScene->m_poScene->getNbJoints(), before);
}

// While the step may run, letting go of joints touches only the queue: the
// records read released at once, the layer joints leave the scene at the
// flush, a break reported in between reaches no record, and a state reset
// before the flush frees its records without a later write into them.
TEST_F(DynamicsObjects, JointsLetGoOfWhileRecordingLeaveTheSceneAtTheFlush) {
    dynwrite::Config c;
    c.bodies = {dynwrite::body(0x02), dynwrite::body(0x02), dynwrite::body(0x02)};
    c.joints = {dynwrite::joint(0, 0, 1), dynwrite::joint(1, 1, 2), dynwrite::joint(0, 0, 2)};
    DynObject o({c});
    NxScene* scene = PHY_g_pstScene->m_poScene;
    const NxU32 before = scene->getNbJoints();
    Start(o);
    ASSERT_EQ(scene->getNbJoints(), before + 3);
    auto joint = [&](uint32_t i) { return static_cast<PHY_st_JointRecord*>(PHY_fn_pGetJointInstance(o.dynamics, uint8_t(i))); };
    // The layer joint is remembered before the detach, which clears the pointer in the record. The
    // test needs it to break a joint whose release is still waiting in the queue.
    NxJoint* held = joint(0)->m_poJoint;

    PHY_fn_vSimulateTask();
    PHY_fn_vSimulate(PHY_fn_fFrameStep());
    // Cleared after the step has begun, so the release counts below cover only what the detach,
    // the fetches and the later reset cause.
    physx_testing::ClearCallLog();
    PHY_fn_vDetachDynamicsBody(o.dynamics, 1, true);
    EXPECT_EQ(physx_testing::CallCount("releaseJoint"), 0u) << "nothing released under the step";
    EXPECT_EQ(scene->getNbJoints(), before + 3);
    const uint8_t released[3] = {1, 1, 0};
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(joint(i)->m_ucReleased, released[i]) << "the records read as after a release";
        EXPECT_EQ(joint(i)->m_poJoint == nullptr, released[i] == 1);
    }
    // This joint breaks while its release is already queued. The fetch will report the break, and
    // neither that report nor the flush may release the joint a second time or touch its record.
    physx_testing::BreakJoint(held);
    PHY_fn_vFetchAfterAiTask();
    EXPECT_EQ(scene->getNbJoints(), before + 1);
    EXPECT_EQ(physx_testing::CallCount("releaseJoint"), 2u) << "each once";

    // A reset under the step frees the records; the flush still releases
    // the last joint exactly once.
    PHY_fn_vSimulateTask();
    PHY_fn_vSimulate(PHY_fn_fFrameStep());
    // The reset frees the record, so the layer pointer has to be saved first. The break that
    // follows is then reported for a joint whose record no longer exists.
    NxJoint* last = joint(2)->m_poJoint;
    PHY_fn_vResetDynamicsState(o.state(), o.dynamics->m_pstModel, true, true);
    // The joint is still in the scene although its record is gone. The queued release therefore
    // has to work from the layer joint itself and must not go through the record.
    EXPECT_EQ(scene->getNbJoints(), before + 1);
    physx_testing::BreakJoint(last);
    PHY_fn_vFetchAfterAiTask();
    EXPECT_EQ(scene->getNbJoints(), before);
    // The log was not cleared in between, so this is the total: two from the detach and one from
    // the reset.
    EXPECT_EQ(physx_testing::CallCount("releaseJoint"), 3u);
}

// A joint that breaks leaves the scene at the flush after the fetch that
// reports it, not at the scene's reset; its record reads released, answers
// nothing, and the state's reset does not release it a second time.
TEST_F(DynamicsObjects, ABrokenJointLeavesTheSceneAtTheFetchThatReportsIt) {
    dynwrite::Config c;
    c.bodies = {dynwrite::body(0x02), dynwrite::body(0x02), dynwrite::body(0x02)};
    c.joints = {dynwrite::joint(0, 0, 1), dynwrite::joint(1, 1, 2)};
    DynObject o({c});
    NxScene* scene = PHY_g_pstScene->m_poScene;
    const NxU32 before = scene->getNbJoints();
    Start(o);
    ASSERT_EQ(scene->getNbJoints(), before + 2);
    auto joint = [&](uint32_t i) { return static_cast<PHY_st_JointRecord*>(PHY_fn_pGetJointInstance(o.dynamics, uint8_t(i))); };

    PHY_fn_vSimulateTask();
    PHY_fn_vSimulate(PHY_fn_fFrameStep());
    physx_testing::ClearCallLog();
    // Broken while the step is under way, but not detached by anyone. The release must come from
    // the break report alone.
    physx_testing::BreakJoint(joint(1)->m_poJoint);
    PHY_fn_vFetchAfterAiTask();
    EXPECT_EQ(scene->getNbJoints(), before + 1);
    EXPECT_EQ(physx_testing::CallCount("releaseJoint"), 1u);
    EXPECT_EQ(joint(1)->m_ucReleased, 1);
    EXPECT_EQ(joint(1)->m_poJoint, nullptr);
    // All bits set is the answer for a record without a layer joint. Joint 0 must give something
    // else, which shows that the query does not simply fail for every record.
    EXPECT_EQ(PHY_fn_ulGetJointType(joint(1)), 0xFFFFFFFFu);
    EXPECT_EQ(joint(0)->m_ucReleased, 0) << "the other joint holds";
    EXPECT_NE(PHY_fn_ulGetJointType(joint(0)), 0xFFFFFFFFu);

    PHY_fn_vResetDynamicsState(o.state(), o.dynamics->m_pstModel, true, true);
    PHY_fn_vFlushCommands();
    EXPECT_EQ(scene->getNbJoints(), before);
    // One release for the broken joint at the fetch and one for joint 0 at the reset. A third
    // would mean that the reset released the broken joint again.
    EXPECT_EQ(physx_testing::CallCount("releaseJoint"), 2u) << "the broken joint is released once";
}

// A detach on one thread while another steps the scene: the detach records
// only, so the two never touch the same layer state (checked under the
// thread sanitizer build of this program).
TEST_F(DynamicsObjects, ADetachDuringAStepOnAnotherThreadIsDeferred) {
    dynwrite::Config c;
    c.bodies = {dynwrite::body(0x02), dynwrite::body(0x02)};
    c.joints = {dynwrite::joint(0, 0, 1)};
    DynObject o({c});
    NxScene* scene = PHY_g_pstScene->m_poScene;
    const NxU32 before = scene->getNbJoints();
    Start(o);
    ASSERT_EQ(scene->getNbJoints(), before + 1);
    // This puts the commands into recording, but the engine's own step call is left out, because
    // the thread below steps the layer scene itself.
    PHY_fn_vSimulateTask();
    // Twenty steps give the detach on the main thread time to overlap with the stepping. The
    // thread touches nothing but the scene, whose pointer it holds by value.
    std::thread stepper([scene] {
        for (int i = 0; i < 20; ++i) {
            scene->simulate(1.0f / 60.0f);
            scene->flushStream();
            scene->fetchResults(NX_RIGID_BODY_FINISHED, true, nullptr);
        }
    });
    PHY_fn_vDetachDynamicsBody(o.dynamics, 1, false);
    // The scene may be read from this thread only after the stepper has ended; a count taken
    // earlier would itself race with the stepping.
    stepper.join();
    // Even with the stepping over, the joint is still there, because the detach was only recorded.
    // The fetch that follows plays the queue and removes it.
    EXPECT_EQ(scene->getNbJoints(), before + 1);
    PHY_fn_vFetchAfterAiTask();
    EXPECT_EQ(scene->getNbJoints(), before);
}

// Before an object is deleted its kind-0 dynamics let go of their actors
// and joints, even under the step; the record stays for the object's own
// release, which then releases nothing a second time.
TEST_F(DynamicsObjects, ReleasingAnObjectsDynamicsEmptiesTheSceneOnce) {
    dynwrite::Config c;
    c.bodies = {dynwrite::body(0x02), dynwrite::body(0x02)};
    c.joints = {dynwrite::joint(0, 0, 1)};
    DynObject o({c});
    NxScene* scene = PHY_g_pstScene->m_poScene;
    // Starting counts for actors and joints, so the checks below speak about this object's two
    // bodies and one joint and not about whatever else the scene holds.
    const NxU32 actors = scene->getNbActors(), joints = scene->getNbJoints();
    Start(o);
    ASSERT_EQ(scene->getNbActors(), actors + 2);
    ASSERT_EQ(scene->getNbJoints(), joints + 1);
    PHY_st_DynamicsModel* model = o.dynamics->m_pstModel;

    PHY_fn_vSimulateTask();
    PHY_fn_vSimulate(PHY_fn_fFrameStep());
    PHY_fn_vReleaseObjectDynamics(&o.object);
    EXPECT_EQ(scene->getNbActors(), actors + 2) << "nothing leaves under the step";
    PHY_fn_vFetchAfterAiTask();
    EXPECT_EQ(scene->getNbActors(), actors);
    EXPECT_EQ(scene->getNbJoints(), joints);
    EXPECT_EQ(o.object.m_pstDynamics, o.dynamics) << "the record stays with the object";
    EXPECT_EQ(o.dynamics->m_pstModel, model);
    EXPECT_FALSE(PHY_fn_bHasDynamicsInstances(o.state()));
    // Clearing the active flag is what keeps the bodies from coming back: an active record without
    // instances would be built again by the next fetch.
    EXPECT_EQ(o.dynamics->m_ucFlags & PHY_k_DynamicsActive, 0);

    // Later frames do not build it again, a second call and the record's
    // own release release nothing more.
    Frame({&o.object});
    Frame({&o.object});
    EXPECT_EQ(scene->getNbActors(), actors);
    physx_testing::ClearCallLog();
    // The log is cleared just before, so any release made by the second call, by the record's own
    // release or by the flush would be counted.
    PHY_fn_vReleaseObjectDynamics(&o.object);
    PHY_fn_vReleaseDynamicsObject(o.dynamics);
    // The record has just been freed, so the pointer to it is dropped at once.
    o.dynamics = nullptr;
    PHY_fn_vFlushCommands();
    EXPECT_EQ(physx_testing::CallCount("releaseActor"), 0u);
    EXPECT_EQ(physx_testing::CallCount("releaseJoint"), 0u);
}

// Objects whose slot the release must leave alone: no dynamics identity
// bit, or a record of the second kind.
TEST_F(DynamicsObjects, ReleasingDynamicsLeavesOtherSlotsAlone) {
    // A null object must be accepted and do nothing.
    PHY_fn_vReleaseObjectDynamics(nullptr);
    // The first pass takes the dynamics bit away and leaves the pointer in place; the second keeps
    // the bit and puts a record of the second kind into the slot. In both the original bodies must
    // stay in the scene.
    for (int second = 0; second < 2; ++second) {
        SCOPED_TRACE(second);
        DynObject o({dynwrite::freeBody()});
        Start(o);
        const NxU32 actors = PHY_g_pstScene->m_poScene->getNbActors();
        // The original record is remembered here because the second pass puts another one in the
        // object's slot, and its bodies are checked after the call.
        PHY_st_DynamicsObject* kept = o.dynamics;
        PHY_st_DynamicsObject* other = second ? PHY_fn_poNewSecondDynamics(o.dynamics->m_pstModel) : nullptr;
        if (second) o.object.m_pstDynamics = other;
        else o.object.m_ulIdentity &= ~OBJ_k_Id_Dynamics;
        PHY_fn_vReleaseObjectDynamics(&o.object);
        PHY_fn_vFlushCommands();
        EXPECT_EQ(PHY_g_pstScene->m_poScene->getNbActors(), actors);
        EXPECT_TRUE(PHY_fn_bHasDynamicsInstances(&kept->m_stState));
        if (other) {
            // The second record must still be whole after the call. The test made it, so the test
            // releases it.
            EXPECT_EQ(other->m_ucKind, PHY_k_DynamicsSecond);
            PHY_fn_vReleaseDynamicsObject(other);
        }
    }
}

// Configuration 0: one body; configuration 1: 100 bodies split from it.
std::vector<dynwrite::Config> DynSplitConfigs() {
    dynwrite::Config whole = dynwrite::freeBody();
    dynwrite::Config pieces;
    for (int i = 0; i < 100; ++i) {
        pieces.bodies.push_back(dynwrite::body(0x02));
        // The parent links a piece to body 0 of the coarser configuration. Velocities are passed
        // along this link, down to the pieces when switching up and back to the parent when
        // switching down.
        pieces.bodies.back().m_ucParent = 0;
    }
    return {whole, pieces};
}

TEST_F(DynamicsObjects, SwitchingUpAndDownCarriesTheVelocitiesOver) {
    DynObject o(DynSplitConfigs(), 50.0f);
    Start(o);
    PHY_st_DynamicsModel* model = o.dynamics->m_pstModel;
    const MATH_st_Vector linear{2.0f, 0.0f, 0.0f}, angular{0.0f, 0.0f, 1.0f};
    // The velocities are queued on the record of the single body before the switch, so they have
    // to be in effect when the switch reads what it carries over.
    PHY_fn_vQueueActorLinearVelocity(o.body(0), &linear);
    PHY_fn_vQueueActorAngularVelocity(o.body(0), &angular);
    NxActor* old = o.actor(0);

    PHY_fn_vSwitchDynamicsConfiguration(o.state(), model, 1, &o.object);
    PHY_fn_vFlushCommands();
    ASSERT_EQ(o.state()->m_ucConfig, 1);
    // A new actor may happen to get the address of the old one, so a logged release counts as
    // proof just as a changed pointer does.
    EXPECT_EQ(physx_testing::CallCount("releaseActor") > 0 || o.body(0)->m_poActor != old, true);
    for (uint32_t i = 0; i < 100; ++i) {
        ASSERT_NE(o.actor(i), nullptr);
        // Every piece names body 0 as its parent and takes its velocity over unchanged, which is
        // why exact equality is asked for.
        EXPECT_EQ(o.actor(i)->getLinearVelocity().x, 2.0f) << i;
        EXPECT_EQ(o.actor(i)->getAngularVelocity().z, 1.0f) << i;
    }

    // Down again: the mass-weighted mean of the hundred (masses 10 each).
    for (uint32_t i = 0; i < 100; ++i) {
        // The pieces get the speeds 0 to 99, whose sum is 4950. With equal masses the weighted
        // mean is the plain one, 4950 / 100 = 49.5. The turn about z was left at 1 for all of them
        // and so stays 1.
        const MATH_st_Vector v{float(i), 0.0f, 0.0f};
        PHY_fn_vQueueActorLinearVelocity(o.body(i), &v);
    }
    PHY_fn_vSwitchDynamicsConfiguration(o.state(), model, 0, &o.object);
    PHY_fn_vFlushCommands();
    ASSERT_EQ(o.state()->m_ucConfig, 0);
    ASSERT_NE(o.actor(0), nullptr);
    EXPECT_NEAR(o.actor(0)->getLinearVelocity().x, 49.5f, 1e-3f);
    EXPECT_NEAR(o.actor(0)->getAngularVelocity().z, 1.0f, 1e-5f);

    // To the current configuration: nothing; without instances: only built.
    NxActor* kept = o.actor(0);
    PHY_fn_vSwitchDynamicsConfiguration(o.state(), model, 0, &o.object);
    EXPECT_EQ(o.actor(0), kept);
    PHY_fn_vResetDynamicsState(o.state(), model, true, true);
    PHY_fn_vSwitchDynamicsConfiguration(o.state(), model, 1, &o.object);
    EXPECT_EQ(o.state()->m_ucConfig, 1);
    // The model has configurations 0 and 1, so 2 is the first index past the end.
    PHY_fn_vSwitchDynamicsConfiguration(o.state(), model, 2, &o.object);
    EXPECT_EQ(o.state()->m_ucConfig, 1) << "a configuration past the model changes nothing";
    PHY_fn_vFlushCommands();
}

// Covers three things that must not spill over to another record: the kinematic switch, a clone
// that shares the model but has no bodies, and a record of the second kind.
TEST_F(DynamicsObjects, KinematicSwitchAndCloneKeepToTheirRecords) {
    DynObject o({dynwrite::freeBody()});
    Start(o);
    PHY_fn_vMakeDynamicsKinematic(o.dynamics);
    EXPECT_TRUE(o.actor(0)->readBodyFlag(NX_BF_KINEMATIC));
    EXPECT_TRUE(o.actor(0)->readActorFlag(NX_AF_DISABLE_COLLISION));

    PHY_st_DynamicsObject* copy = PHY_fn_poCloneDynamicsComponent(o.dynamics);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_pstModel, o.dynamics->m_pstModel);
    // A clone holds a counted reference to the same model. Releasing the clone must bring the
    // count back to 1 and leave the model alive for the original.
    EXPECT_EQ(o.dynamics->m_pstModel->m_uwReferenceCount, 2);
    EXPECT_FALSE(PHY_fn_bHasDynamicsInstances(&copy->m_stState)) << "no state is copied";
    EXPECT_EQ(copy->m_stState.m_stReports.m_wValue, -1);
    PHY_fn_vReleaseDynamicsComponent(copy);
    EXPECT_EQ(o.dynamics->m_pstModel->m_uwReferenceCount, 1);

    PHY_st_DynamicsObject* second = PHY_fn_poNewSecondDynamics(o.dynamics->m_pstModel);
    // Set to something other than zero first, so that the reset to 0 by the activation can be
    // seen.
    second->m_fTime = 2.0f;
    PHY_fn_vActivateDynamics(second);
    EXPECT_EQ(second->m_fTime, 0.0f) << "the second kind only clears its second word";
    PHY_fn_vReleaseDynamicsComponent(second);
}

// ---- Operations ---------------------------------------------------------------------------
TEST_F(DynamicsObjects, WholeObjectOperationsReachTheRightBodies) {
    dynwrite::Config c;
    c.bodies = {dynwrite::body(0x02), dynwrite::body(0x03), dynwrite::body(0x02)};
    DynObject o({c});
    Start(o);
    // The total is spread over all three bodies, the kinematic one included: 30 / 3 = 10 each.
    PHY_fn_vSetDynamicsTotalMass(o.dynamics, 30.0f);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(PHY_fn_fGetBodyMassOf(o.dynamics, uint8_t(i)), 10.0f) << i;

    // The kinematic body 1 and a body whose record refuses velocities are skipped.
    o.body(2)->m_ucFlags |= 0x04;
    const MATH_st_Vector v{0.0f, 3.0f, 0.0f};
    PHY_fn_vSetLinearVelocity(o.dynamics, &v);
    MATH_st_Vector got;
    const float want[3] = {3.0f, 0.0f, 0.0f};
    for (uint8_t i = 0; i < 3; ++i) {
        PHY_fn_vGetBodyLinearVelocity(o.dynamics, i, &got);
        EXPECT_EQ(got.y, want[i]) << int(i);
    }
    EXPECT_TRUE(PHY_fn_bDynamicsNotAllSimulated(o.dynamics));
    EXPECT_TRUE(PHY_fn_bDynamicsAnyGravity(o.dynamics));
    PHY_fn_vSetDynamicsGravity(o.dynamics, false);
    EXPECT_FALSE(PHY_fn_bDynamicsAnyGravity(o.dynamics));
    // All bodies are made kinematic and then restored. The restore goes back to each body's
    // definition, so body 1, defined with bit 0, stays kinematic and does not become free like the
    // others.
    PHY_fn_vSetDynamicsKinematic(o.dynamics, true);
    PHY_fn_vRestoreDynamicsKinematic(o.dynamics);
    const bool kinematic[3] = {false, true, false};
    for (uint8_t i = 0; i < 3; ++i) EXPECT_EQ(PHY_fn_bBodyKinematic(o.dynamics, i), kinematic[i]) << int(i);

    // Picking one body takes the others out of play: body 0 no longer counts as awake and
    // colliding, while body 2 does.
    PHY_fn_vSetSingleActiveBody(o.dynamics, 2);
    EXPECT_FALSE(PHY_fn_bBodyAwakeAndColliding(o.dynamics, 0));
    EXPECT_TRUE(PHY_fn_bBodyAwakeAndColliding(o.dynamics, 2));
    PHY_fn_vDetachDynamicsBody(o.dynamics, 2, false);
    EXPECT_TRUE(o.actor(2)->readBodyFlag(NX_BF_KINEMATIC));
    EXPECT_EQ(o.body(2)->m_ucFlags & 0x02, 0x02) << "not kept: no longer read back";

    // An active controller of the object takes the velocities as its move
    // (in velocity mode) and its turn speed; an inactive one is left alone.
    PHY_st_ControllerRecord controller{};
    // The controller starts in mode 3, so the mode 0 read below shows that setting a velocity
    // changed the mode and that it was not 0 all along.
    controller.m_ulFlags = PHY_k_CtrlActive | (3u << PHY_k_CtrlModeShift);
    o.state()->m_pstController = &controller;
    const MATH_st_Vector spin{0.0f, 0.0f, 2.0f};
    PHY_fn_vSetLinearVelocity(o.dynamics, &v);
    PHY_fn_vSetAngularVelocity(o.dynamics, &spin);
    EXPECT_EQ(controller.m_stMove.y, 3.0f);
    EXPECT_EQ(PHY_fn_ulControllerMode(&controller), 0u);
    EXPECT_EQ(controller.m_stTurnSpeed.z, 2.0f);
    // An empty record lacks the active flag, so the same call must now leave its move at zero.
    controller = PHY_st_ControllerRecord{};
    PHY_fn_vSetLinearVelocity(o.dynamics, &v);
    EXPECT_EQ(controller.m_stMove.y, 0.0f);
    // The controller record lives on the test's stack, so the state must let go of it before the
    // test ends.
    o.state()->m_pstController = nullptr;

    const MATH_st_Vector to{1.0f, 1.0f, 1.0f};
    // The position is set to 1 on every axis and then moved by 1 more, so body 0 must read 2. A
    // move that replaced the position, or worked from an older one, would give another value.
    PHY_fn_vSetDynamicsPosition(o.dynamics, &to);
    PHY_fn_vMoveDynamicsBy(o.dynamics, &to);
    PHY_fn_vGetBodyPosition(o.dynamics, 0, &got);
    EXPECT_EQ(got.z, 2.0f);
}

TEST_F(DynamicsObjects, MeanQueriesFollowThePoseSourceRule) {
    // Bodies posed by a bone count; a body following the object answers alone.
    dynwrite::Config bones;
    // Flag 0x04 in a body definition selects a bone as the pose source. The single body of the
    // other configuration has the object itself as its source.
    bones.bodies = {dynwrite::body(0x06), dynwrite::body(0x06)};
    dynwrite::Config own = dynwrite::freeBody();
    struct Case {
        const char* what;
        dynwrite::Config config;
        float masses[2];
        float velocities[2];
        float mean;
    };
    // Weighted by mass the first case gives (10 * 4 + 30 * 8) / 40 = 7, where a plain mean would
    // give 6. In the second case there is one body, and the second mass and velocity are never
    // used.
    const Case cases[] = {
        {"two bone bodies, weighted by mass", bones, {10.0f, 30.0f}, {4.0f, 8.0f}, 7.0f},
        {"one body following the object gives its own", own, {10.0f, 0.0f}, {5.0f, 0.0f}, 5.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        DynObject o({k.config});
        Start(o);
        // The count comes from the built configuration, so the loop sets only bodies that exist.
        const uint8_t n = PHY_fn_ucGetCurrentBodyCount(o.dynamics);
        for (uint8_t i = 0; i < n; ++i) {
            PHY_fn_vSetBodyMass(o.dynamics, i, k.masses[i]);
            const MATH_st_Vector v{k.velocities[i], 0.0f, 0.0f};
            PHY_fn_vSetBodyLinearVelocity(o.dynamics, i, &v);
        }
        MATH_st_Vector mean;
        PHY_fn_vGetMeanLinearVelocity(o.dynamics, &o.object, &mean);
        EXPECT_NEAR(mean.x, k.mean, 1e-5f);
    }
}

TEST_F(DynamicsObjects, IndexesPastTheCountsChangeNothingAndAnswerZero) {
    dynwrite::Config c = dynwrite::freeBody();
    // Body 1 does not exist, so this joint holds body 0 to the world. It still counts as one
    // joint, which makes index 1 the first one past the end.
    c.joints = {dynwrite::joint(0, 0, 1)};
    DynObject o({c});
    // Before instantiation every query answers zero.
    EXPECT_EQ(PHY_fn_ucGetCurrentBodyCount(o.dynamics), 0);
    EXPECT_EQ(PHY_fn_pGetBodyInstance(o.dynamics, 0), nullptr);
    Start(o);
    EXPECT_EQ(PHY_fn_ucGetCurrentBodyCount(o.dynamics), 1);
    EXPECT_EQ(PHY_fn_ucGetCurrentJointCount(o.dynamics), 1);
    EXPECT_EQ(PHY_fn_pGetJointInstance(o.dynamics, 1), nullptr);
    EXPECT_EQ(PHY_fn_pGetBodyInstance(o.dynamics, 1), nullptr);
    EXPECT_EQ(PHY_fn_poGetPartInstance(o.dynamics, 0), nullptr);
    EXPECT_EQ(PHY_fn_fGetBodyMassOf(o.dynamics, 9), 0.0f);
    EXPECT_FALSE(PHY_fn_bBodyKinematic(o.dynamics, 9));
    MATH_st_Matrix pose;
    PHY_fn_vGetBodyPose(o.dynamics, 9, &pose);
    // A pose asked for past the count comes back as the identity, so the caller gets a usable
    // matrix and not whatever was in it before.
    EXPECT_TRUE(MATH_fn_bEqualMatrix(&pose, &MATH_g_stIdentityMatrix));
    physx_testing::ClearCallLog();
    const MATH_st_Vector v{1.0f, 0.0f, 0.0f};
    PHY_fn_vSetBodyLinearVelocity(o.dynamics, 9, &v);
    PHY_fn_vSetBodyMass(o.dynamics, 9, 5.0f);
    PHY_fn_vSetSingleActiveBody(o.dynamics, 9);
    PHY_fn_vDetachDynamicsBody(o.dynamics, 9, true);
    PHY_fn_vSetPartMaterial(o.dynamics, 9, 2);
    // Changing nothing is checked at the layer: none of the five calls with index 9 may reach it,
    // not even one that would leave the values as they are.
    EXPECT_TRUE(physx_testing::CallLog().empty());
}

// ---- Compaction ---------------------------------------------------------------------------------
PHY_st_DynamicsObject* g_pstDynObjHeld;

// The record's own pointer is renewed first, because the next call reads the record through it.
// Then the members of the record follow, and last the shared physics blocks.
void DynObjRelocateAll(uint32_t) {
    MEM_fn_vRelocate(g_pstDynObjHeld);
    PHY_fn_vRelocateDynamics(g_pstDynObjHeld);
    PHY_fn_vRelocatePhysics();
}

// Runs a heap compaction under a live object with two bodies and a joint, and checks that every
// pointer between the record, its model, its state and the layer still leads to the right place.
class DynamicsObjectRelocation : public physkit::SceneTest {
protected:
    bool StartScene() const override { return false; }

    bool CompactAndCheck() {
        // The hole is taken before anything else is allocated. The blocks made after it lie above
        // it and have room to slide down once it is opened.
        void* hole = compactionkit::takeCompactionHole();
        PHY_fn_vCreateCommandQueue();
        // The matrices and the object are static, so they lie outside the heap and stay put. Only
        // the object's pointer to its dynamics record has to be renewed after the compaction.
        static MATH_st_Matrix s_astDynObjMatrices[2];
        static OBJ_cl_GameObject s_oDynObj;
        s_astDynObjMatrices[0] = s_astDynObjMatrices[1] = MATH_g_stIdentityMatrix;
        s_astDynObjMatrices[0].T.z = 2.0f;
        s_oDynObj = OBJ_cl_GameObject{};
        s_oDynObj.m_ulIdentity = OBJ_k_Id_Matrix | OBJ_k_Id_Dynamics;
        s_oDynObj.m_pvTransform = s_astDynObjMatrices;
        s_oDynObj.m_ucRuntimeFlags = 0x01;
        dynwrite::Config c;
        c.bodies = {dynwrite::body(0x02), dynwrite::body(0x02)};
        c.joints = {dynwrite::joint(0, 0, 1)};
        // The definition goes through its byte form and is read back like stored data, so the
        // model is allocated on the heap and takes part in the move.
        const std::vector<uint8_t> bytes = dynwrite::definition({c});
        ByteReader r(bytes.data(), bytes.size());
        g_pstDynObjHeld = PHY_fn_pNewEmbeddedDynamicsRef(r);
        s_oDynObj.m_pstDynamics = g_pstDynObjHeld;
        PHY_fn_vActivateDynamics(g_pstDynObjHeld);
        OBJ_cl_GameObject* list[1] = {&s_oDynObj};
        PHY_fn_vDynamicsFetchTask(list, 1);
        PHY_fn_vFlushCommands();
        KIT_CHECK(PHY_fn_bHasDynamicsInstances(&g_pstDynObjHeld->m_stState));

        // The old addresses are kept as integers. After the compaction they serve only to measure
        // how far each block has moved and must not be followed.
        const auto record = reinterpret_cast<uintptr_t>(g_pstDynObjHeld);
        const auto model = reinterpret_cast<uintptr_t>(g_pstDynObjHeld->m_pstModel);
        const auto bodies = reinterpret_cast<uintptr_t>(g_pstDynObjHeld->m_stState.m_ppstBodies);
        const auto array = reinterpret_cast<uintptr_t>(g_pstDynObjHeld->m_stState.m_pstArray);
        const auto joint = reinterpret_cast<uintptr_t>(g_pstDynObjHeld->m_stState.m_ppvJoints[0]);
        KIT_CHECK(joint != 0, "the joint is built");
        compactionkit::compactThroughHole(hole, DynObjRelocateAll);
        MEM_g_stServices = MEM_k_stDefaultServices;
        PHY_st_DynamicsObject* d = g_pstDynObjHeld;
        // The callback renewed the global pointer, but the object's own slot still names the old
        // address. It has to be set before the tasks below run on the object.
        s_oDynObj.m_pstDynamics = d;
        // Opening the hole lets the blocks slide down by at least its size, so a smaller distance
        // means that a block stayed where it was.
        const uintptr_t hop = compactionkit::kCompactionHoleSize;
        KIT_CHECK(record - reinterpret_cast<uintptr_t>(d) >= hop, "the record moved");
        KIT_CHECK(model - reinterpret_cast<uintptr_t>(d->m_pstModel) >= hop, "the model moved");
        KIT_CHECK(bodies - reinterpret_cast<uintptr_t>(d->m_stState.m_ppstBodies) >= hop, "the body array moved");
        KIT_CHECK(array - reinterpret_cast<uintptr_t>(d->m_stState.m_pstArray) >= hop, "the state's array moved");
        KIT_CHECK(d->m_pstModel->m_pstConfigs[0].m_ucBodyCount == 2);
        auto* j = static_cast<PHY_st_JointRecord*>(d->m_stState.m_ppvJoints[0]);
        // Joint records live in the scene's joint pool, which moves only when
        // its block does (a block that large is mapped on its own).
        KIT_CHECK(PHY_fn_uwPoolIndex(PHY_g_pstScene->m_pstJointPool, j) != PHY_k_PoolNone,
                  "the joint record is the moved pool's");
        // The link is checked in both directions: the record names its layer joint, and the
        // joint's user data names the record at its present address. A stale back pointer would
        // send a later break report to the old place.
        KIT_CHECK(j && j->m_poJoint && j->m_poJoint->userData == j, "the layer joint names the moved record");
        for (int i = 0; i < 2; ++i) {
            PHY_st_ActorRecord* r = d->m_stState.m_ppstBodies[i];
            KIT_CHECK(r && r->m_poActor && r->m_poActor->userData == r, "each body's record is the moved one");
            KIT_CHECK(r && r->m_ucIndex == i);
        }
        // The next frames step and write back as before.
        for (int i = 0; i < 20; ++i) {
            // The same order as in an ordinary frame, now on moved memory. Falling below 2 shows
            // that stepping, read-back and the matrix link all still work.
            PHY_fn_vDynamicsUpdateTask(list, 1);
            PHY_fn_vSimulateTask();
            PHY_fn_vSimulate(PHY_fn_fFrameStep());
            PHY_fn_vDynamicsFetchTask(list, 1);
        }
        KIT_CHECK(s_astDynObjMatrices[0].T.z < 2.0f, "the object falls after the compaction");
        PHY_fn_vReleaseDynamicsObject(d);
        PHY_fn_vFlushCommands();
        // The checks above record failures and do not stop the run, so the combined result is
        // handed back here.
        return compactionkit::checksHeld();
    }
};

TEST_F(DynamicsObjectRelocation, ARecordItsModelAndItsStateMoveWithACompaction) {
    // The compaction moves the heap of the whole process, so it runs in a child, and the other
    // tests keep their memory as it was.
    KIT_EXPECT_PASSES_IN_CHILD([this] { return CompactAndCheck(); });
}

}  // namespace
