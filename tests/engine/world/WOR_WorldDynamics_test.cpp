// The dynamics reset of a released current world: which records go back to
// their start, what happens to the physics commands recorded meanwhile, and
// the dynamics-update record.
#include "engine/world/WOR_WorldDynamics.h"

#include <gtest/gtest.h>

#include "engine/physics/PHY_CommandQueue.h"
#include "engine/physics/PHY_ObjectDynamics.h"
#include "engine/physics/PHY_Scene.h"
#include "engine/world/WOR_Activation.h"
#include "tests/kit/WorldKit.h"

namespace {

// A recorded command that shows whether it ran: the activation command on
// an object whose second-kind dynamics record has a time, which running it
// clears.
struct Probe {
    Probe() {
        dynamics.m_ucKind = PHY_k_DynamicsSecond;
        dynamics.m_fTime = 5.0f;
        object.m_ulIdentity = OBJ_k_Id_Dynamics;
        object.m_pstDynamics = &dynamics;
    }
    void Push(PHY_st_CommandQueue* queue) {
        OBJ_cl_GameObject* argument = &object;
        PHY_fn_vPushCommand(queue, PHY_k_CommandObjectDeactivated, &argument, sizeof(argument));
    }
    bool Ran() const { return dynamics.m_fTime == 0.0f; }
    PHY_st_DynamicsObject dynamics{};
    OBJ_cl_GameObject object{};
};

// The queue alone, without a scene.
struct QueueScope {
    QueueScope() { PHY_fn_vAllocCommandQueue(); }
    ~QueueScope() { PHY_fn_vClosePhysics(); }
};

TEST(WorldDynamicsReset, IdleRigidRecordsOfTheDynamicsBucketStartAgainAndRecordedCommandsAreDropped) {
    worldkit::World kit(false);
    QueueScope queueScope;
    PHY_st_CommandQueue* queue = PHY_g_pstCommandQueue;
    queue->m_ucRecord = 1;
    Probe probe;
    probe.Push(queue);
    ASSERT_EQ(queue->m_stWords.m_ulCount, 2u);

    // An idle rigid record, an active one, one of the second kind, and an
    // idle record whose object no longer says it has dynamics.
    PHY_st_DynamicsObject records[4] = {};
    records[0].m_ucKind = PHY_k_DynamicsRigid;
    records[1].m_ucKind = PHY_k_DynamicsRigid;
    records[1].m_ucActive = 1;
    records[2].m_ucKind = PHY_k_DynamicsSecond;
    records[3].m_ucKind = PHY_k_DynamicsRigid;
    OBJ_cl_GameObject* objects[4];
    for (int i = 0; i < 4; ++i) {
        records[i].m_fTime = 3.0f;
        objects[i] = kit.Make(1.0f, false, i == 3 ? 0 : OBJ_k_Id_Dynamics);
        objects[i]->m_pstDynamics = &records[i];
    }
    // Only the dynamics bucket is walked: the same kind of record in the
    // next bucket stays as it is.
    PHY_st_DynamicsObject moving{};
    moving.m_fTime = 3.0f;
    OBJ_cl_GameObject* other = kit.Make(1.0f, false, OBJ_k_Id_Dynamics);
    other->m_pstDynamics = &moving;
    OBJ_cl_GameObject* block[5] = {objects[0], objects[1], objects[2], objects[3], other};
    const WOR_st_Buckets saved = kit.w->m_stCategoryBuckets;
    WOR_st_Buckets& buckets = kit.w->m_stCategoryBuckets;
    buckets.ppoBlock = block;
    buckets.aulStart[WOR_k_CatDynamics] = 0;
    buckets.aulCount[WOR_k_CatDynamics] = 4;
    buckets.aulStart[WOR_k_CatMovingDynamics] = 4;
    buckets.aulCount[WOR_k_CatMovingDynamics] = 1;

    ENG_st_DynamicsUpdate update{};
    update.m_ucRequested = 1;
    update.m_ulCounter = 9;
    ENG_g_pstDynamicsUpdate = &update;

    WOR_fn_vResetWorldDynamics(kit.w, 0);

    EXPECT_EQ(records[0].m_fTime, 0.0f);
    EXPECT_EQ(records[0].m_ucActive, 0) << "a reset record stays idle";
    EXPECT_EQ(records[1].m_fTime, 3.0f);
    EXPECT_EQ(records[2].m_fTime, 3.0f);
    EXPECT_EQ(records[3].m_fTime, 3.0f);
    EXPECT_EQ(moving.m_fTime, 3.0f);
    EXPECT_EQ(queue->m_stWords.m_ulCount, 0u);
    PHY_fn_vFlushCommands();
    EXPECT_FALSE(probe.Ran()) << "the dropped commands never run";
    EXPECT_EQ(queue->m_ucRecord, 1) << "recording goes on as before the reset";
    EXPECT_EQ(update.m_ucRequested, 0);
    EXPECT_EQ(update.m_ulCounter, 0u);

    ENG_g_pstDynamicsUpdate = nullptr;
    kit.w->m_stCategoryBuckets = saved;
    for (OBJ_cl_GameObject* o : block) o->m_pstDynamics = nullptr;
}

TEST(WorldDynamicsReset, WithoutAWorldOnlyTheQueueAndTheRecordAreTouched) {
    QueueScope queueScope;
    PHY_st_CommandQueue* queue = PHY_g_pstCommandQueue;
    queue->m_ucRecord = 1;
    Probe probe;
    probe.Push(queue);
    ENG_st_DynamicsUpdate update{};
    update.m_ucRequested = 1;
    ENG_g_pstDynamicsUpdate = &update;

    WOR_fn_vResetWorldDynamics(nullptr, 0);

    EXPECT_EQ(queue->m_stWords.m_ulCount, 0u);
    EXPECT_EQ(queue->m_ucRecord, 1) << "the recording state is the physics side's";
    EXPECT_FALSE(probe.Ran());
    EXPECT_EQ(update.m_ucRequested, 0);
    ENG_g_pstDynamicsUpdate = nullptr;

    // Nothing at all exists yet: nothing happens.
    PHY_fn_vClosePhysics();
    WOR_fn_vResetWorldDynamics(nullptr, 0);
    EXPECT_EQ(PHY_g_pstCommandQueue, nullptr);
}

}  // namespace
