// A physics trigger in a running program: the sample's crate falls into a
// trigger volume placed under it, and the enter event reaches the trigger
// object's list (its dynamics state's), naming the crate, on the program's
// own scene, frame loop and trigger report.
#include <gtest/gtest.h>

#include <string>

#include "engine/base/TIM_Timer.h"
#include "engine/exe/ENG_Main.h"
#include "engine/objects/record/OBJ_Record.h"
#include "engine/physics/PHY_DynamicsFrame.h"
#include "engine/physics/PHY_DynamicsObject.h"
#include "engine/physics/PHY_Records.h"
#include "engine/physics/PHY_Reports.h"
#include "engine/physics/PHY_Scene.h"
#include "tests/engine/exe/EngineRunKit.h"
#include "tools/bigfile/BigfileBuilder.h"
#include "tools/sample/SampleData.h"

namespace {

using PhysicsTriggerProgram = enginerunkit::EngineRunTest;

// The events of the list with the status bit, naming the object.
uint32_t EventsOf(const BAS_st_ArrayBase* list, const OBJ_cl_GameObject* other, uint8_t status) {
    uint32_t n = 0;
    for (uint32_t i = 0; list && i < list->m_ulCount; ++i) {
        const PHY_st_TriggerEvent& e = static_cast<const PHY_st_TriggerEvent*>(list->m_pvData)[i];
        if (e.m_poOther == other && (e.m_ucStatus & status)) ++n;
    }
    return n;
}

TEST_F(PhysicsTriggerProgram, TheFallingCrateEntersATriggerVolume) {
    // The records the scene's shapes point at outlive the engine, which
    // closes first (also when a check below ends the test early).
    PHY_st_ShapeInstance crateShape{}, volumeShape{};
    OBJ_cl_GameObject trigger{};
    struct Close {
        ENG_st_Application* app;
        ~Close() { ENG_fn_vCloseEngine(app); }
    };
    const std::string big = program_ + "/Kolm.big";
    ASSERT_TRUE(bigbuild::writeFile(big, sample::bigfile()));
    ENG_fn_vParseCommandLine(app_, ("/bgl " + big).c_str());
    // In fixed steps the crate's records are delivered within its first
    // frame however busy the machine is.
    ASSERT_TRUE(TIM_fn_bSetFixedStep(16));
    ENG_fn_vInitEngine(app_);
    Close close{app_};
    ASSERT_NE(PHY_g_pstScene, nullptr);
    ENG_fn_vRunFrame(app_);
    const PHY_st_DynamicsObject* crate = PHY_g_stRunCounts.m_pstCrate;
    ASSERT_TRUE(crate && crate->m_stState.m_ppstBodies && crate->m_stState.m_ppstBodies[0]);
    PHY_st_ActorRecord* body = crate->m_stState.m_ppstBodies[0];
    OBJ_cl_GameObject* crateObject = body->m_poOwner;
    ASSERT_NE(crateObject, nullptr);

    // The crate's body carries no part in the sample: it gets its box (half
    // side 0.5, as its collision shape) as a shape part would give it, with
    // collision words that the scene's filter lets meet the volume's.
    NxBoxShapeDesc box;
    box.dimensions = NxVec3(0.5f, 0.5f, 0.5f);
    box.groupsMask.bits0 = box.groupsMask.bits2 = 1;
    crateShape.m_poShape = body->m_poActor->createShape(box);
    ASSERT_NE(crateShape.m_poShape, nullptr);
    crateShape.m_pstActor = body;
    crateShape.m_poObject = crateObject;
    crateShape.m_ucShapeIndex = 0;
    crateShape.m_ucSecondIndex = PHY_k_NoIndex;
    crateShape.m_ucPartIndex = PHY_k_NoIndex;
    crateShape.m_poShape->userData = &crateShape;

    // The trigger volume: an object with a rigid dynamics record and a
    // static box under the crate whose top lies a little below the crate's
    // bottom, so that only the fall brings them together.
    trigger.m_ulIdentity = OBJ_k_Id_Dynamics;
    trigger.m_pstDynamics = PHY_fn_poNewDynamicsObject(nullptr);
    struct Release {
        PHY_st_DynamicsObject* dynamics;
        ~Release() { PHY_fn_vReleaseDynamicsObject(dynamics); }
    } release{trigger.m_pstDynamics};
    const NxVec3 at = body->m_poActor->getGlobalPosition();
    NxBoxShapeDesc volume;
    volume.dimensions = NxVec3(1.0f, 1.0f, 0.5f);
    volume.shapeFlags |= NX_TRIGGER_ENABLE;
    volume.groupsMask = box.groupsMask;
    NxActorDesc desc;
    desc.shapes.pushBack(&volume);
    desc.globalPose.t = NxVec3(at.x, at.y, at.z - 0.5f - 0.5f - 0.01f);
    NxActor* volumeActor = PHY_g_pstScene->m_poScene->createActor(desc);
    ASSERT_NE(volumeActor, nullptr);
    volumeShape.m_poShape = volumeActor->getShapes()[0];
    volumeShape.m_poObject = &trigger;
    volumeShape.m_ucShapeIndex = 2;
    volumeShape.m_ucSecondIndex = PHY_k_NoIndex;
    volumeShape.m_ucPartIndex = PHY_k_NoIndex;
    volumeShape.m_poShape->userData = &volumeShape;

    const BAS_st_ArrayBase* list = PHY_fn_pstTriggerEventList(&trigger);
    ASSERT_NE(list, nullptr);
    ENG_fn_vRunFrame(app_);
    EXPECT_EQ(EventsOf(list, crateObject, 1), 0u) << "the crate has not reached the volume yet";
    for (int frame = 0; frame < 300 && !EventsOf(list, crateObject, 1); ++frame) ENG_fn_vRunFrame(app_);
    ASSERT_EQ(EventsOf(list, crateObject, 1), 1u) << "no enter event; the crate is at z "
                                                  << body->m_poActor->getGlobalPosition().z;
    const PHY_st_TriggerEvent& enter = static_cast<const PHY_st_TriggerEvent*>(list->m_pvData)[0];
    EXPECT_EQ(enter.m_ucStatus & 1, 1);
    EXPECT_EQ(enter.m_ucTriggerShape, 2);
    EXPECT_EQ(enter.m_ucOtherShape, 0);
    EXPECT_EQ(enter.m_ucPrimitive, 1);

    PHY_g_pstScene->m_poScene->releaseActor(*volumeActor);
    body->m_poActor->releaseShape(*crateShape.m_poShape);
}

}  // namespace
