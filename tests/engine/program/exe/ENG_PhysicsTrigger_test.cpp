// Physics in a running program: the sample's crate falls into a trigger
// volume placed under it, and the enter event reaches the trigger object's
// list (its dynamics state's), naming the crate, on the program's own scene,
// frame loop and trigger report; and the crate lands on its floor, where its
// AI pushes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/base/BAS_Threads.h"
#include "engine/program/exe/ENG_Main.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "engine/simulation/physics/PHY.h"
#include "platform/kernel/kernel_testing.h"
#include "tests/engine/program/exe/EngineRunKit.h"
#include "tools/bigfile/BigfileBuilder.h"
#include "tools/sample/SampleData.h"

namespace {

// The run counts name the first crate a process builds: each test starts
// them afresh.
class PhysicsTriggerProgram : public enginerunkit::EngineRunTest {
protected:
    void SetUp() override {
        EngineRunTest::SetUp();
        PHY_g_stRunCounts = PHY_st_RunCounts{};
    }
};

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
    enginerunkit::WarmShaderCache(documents_);
    // The records the volume's shape points at outlive the engine, which
    // closes first (also when a check below ends the test early).
    PHY_st_ShapeInstance volumeShape{};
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
    // The crate meets the volume with its own box, the shape its collision
    // words let the scene's filter pair.
    ASSERT_EQ(body->m_poActor->getNbShapes(), 1u);

    // The trigger volume: an object with a rigid dynamics record and a
    // static box under the crate whose top lies a little below the crate's
    // bottom, so that only the fall brings them together. It is in the
    // ground's group and meets what collides with the ground.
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
    volume.groupsMask.bits0 = volume.groupsMask.bits2 = 1;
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
    // Until the event, or until the walker leaves the world, which takes the
    // crate with it.
    float z = body->m_poActor->getGlobalPosition().z;
    for (int frame = 0; frame < 300 && PHY_g_stRunCounts.m_pstCrate == crate && !EventsOf(list, crateObject, 1);
         ++frame) {
        z = body->m_poActor->getGlobalPosition().z;
        ENG_fn_vRunFrame(app_);
    }
    ASSERT_EQ(EventsOf(list, crateObject, 1), 1u) << "no enter event; the crate was last at z " << z;
    const PHY_st_TriggerEvent& enter = static_cast<const PHY_st_TriggerEvent*>(list->m_pvData)[0];
    EXPECT_EQ(enter.m_ucStatus & 1, 1);
    EXPECT_EQ(enter.m_ucTriggerShape, 2);
    EXPECT_EQ(enter.m_ucOtherShape, 0);
    EXPECT_EQ(enter.m_ucPrimitive, 1);

    PHY_g_pstScene->m_poScene->releaseActor(*volumeActor);
}

// The sample's crate, 2 m up over its floor (top at z 0), lands on the
// floor and rests there; its AI pushes it along x once, only after it has
// landed. Frames of a thirtieth of a second on a fake clock: it lands after
// about 17 of them, well before the walker leaves the world.
TEST_F(PhysicsTriggerProgram, TheSampleCrateLandsOnItsFloorAndIsPushedOnlyThen) {
    enginerunkit::WarmShaderCache(documents_);
    kernel_testing::FakeClockScope clock;
    struct Close {
        ENG_st_Application* app;
        ~Close() { ENG_fn_vCloseEngine(app); }
    };
    const std::string big = program_ + "/Kolm.big";
    ASSERT_TRUE(bigbuild::writeFile(big, sample::bigfile()));
    ENG_fn_vParseCommandLine(app_, ("/bgl " + big).c_str());
    ENG_fn_vInitEngine(app_);
    Close close{app_};
    ASSERT_NE(PHY_g_pstScene, nullptr);

    constexpr float kRestZ = 0.5f;      // half the crate's side above the floor's top
    constexpr float kTolerance = 0.05f;
    struct Seen {
        float x, z, vx;
    };
    std::vector<Seen> seen;
    for (uint32_t frame = 0; frame + 2 < sample::kFramesPerWorld; ++frame) {
        kernel_testing::AdvanceClock(1.0 / 30.0);
        ENG_fn_vRunFrame(app_);
        const PHY_st_DynamicsObject* crate = PHY_g_stRunCounts.m_pstCrate;
        if (!crate || !crate->m_stState.m_ppstBodies || !crate->m_stState.m_ppstBodies[0]) continue;
        const NxActor* actor = crate->m_stState.m_ppstBodies[0]->m_poActor;
        ASSERT_NE(actor, nullptr);
        const NxVec3 p = actor->getGlobalPosition();
        seen.push_back({p.x, p.z, actor->getLinearVelocity().x});
    }
    ASSERT_GT(seen.size(), 20u) << "the crate's body was not built";
    EXPECT_FLOAT_EQ(seen.front().x, 4.0f);
    EXPECT_GT(seen.front().z, 1.5f) << "it starts in the air";
    // Landing at over 5 m/s it sinks into the floor for a few steps while
    // the contact pushes it out, but never by half its side.
    for (size_t i = 0; i < seen.size(); ++i)
        ASSERT_GT(seen[i].z, kRestZ / 2) << "frame " << i << ": the crate went through its floor";
    // The push: the first frame it moves along x. It was down on the floor
    // then, not in the air.
    size_t push = 0;
    while (push < seen.size() && seen[push].vx < 0.1f) ++push;
    ASSERT_LT(push, seen.size()) << "the crate was never pushed";
    ASSERT_GT(push, 0u);
    EXPECT_LT(seen[push - 1].z, kRestZ + kTolerance) << "pushed at frame " << push << " before it landed";
    // Where it rests: on the floor, moved along x, still over the floor
    // (x 4 +- 5).
    EXPECT_NEAR(seen.back().z, kRestZ, kTolerance);
    EXPECT_GT(seen.back().x, 4.1f);
    EXPECT_LT(seen.back().x, 9.0f);
}

}  // namespace
