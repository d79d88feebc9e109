// The dynamics reset of a released current world: which records go back to
// their start, what happens to the physics commands recorded meanwhile, and
// the dynamics-update record.
#include "engine/game/world/detail/WOR_WorldDynamics.h"

#include <gtest/gtest.h>

#include "engine/simulation/physics/PHY.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "engine/foundation/text/TXT.h"
#include "engine/game/world/detail/WOR_Activation.h"
#include "engine/game/world/detail/WOR_WorldManager.h"
#include "tests/kit/ServiceKit.h"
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
    records[1].m_ucFlags = PHY_k_DynamicsActive;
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
    EXPECT_EQ(records[0].m_ucFlags & PHY_k_DynamicsActive, 0) << "a reset record stays idle";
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

    // The ragdoll templates go with the world, whether one is given or not.
    RAG_fn_vAllocTemplateTable();
    RAG_g_pstTemplateTable->m_uwUsedMask = 0x5;
    WOR_fn_vResetWorldDynamics(nullptr, 0);
    EXPECT_EQ(RAG_g_pstTemplateTable->m_uwUsedMask, 0u);
    RAG_fn_vFreeTemplateTable();

    // Nothing at all exists yet: nothing happens.
    PHY_fn_vClosePhysics();
    WOR_fn_vResetWorldDynamics(nullptr, 0);
    EXPECT_EQ(PHY_g_pstCommandQueue, nullptr);
}

// The project's parameter table as the world's physics-material list.
struct MaterialTable {
    MaterialTable() {
        table = PRM_fn_pCreateTable();
        saved = WOR_g_pstWorldManager;
        manager = WOR_st_WorldManager{};
        manager.m_pstParamTable = table;
        WOR_g_pstWorldManager = &manager;
    }
    ~MaterialTable() {
        WOR_g_pstWorldManager = saved;
        PRM_fn_vFreeTable(table, nullptr);
    }
    // A record of the kind (0: a material), or an empty slot for a record
    // that has not arrived.
    PRM_st_Record* Add(int kind, uint16_t id) {
        PRM_st_Record* r = kind < 0 ? nullptr : PRM_fn_pCreateRecord(static_cast<uint8_t>(kind));
        if (r) r->m_uwId = id;
        BAS_fn_ulPushValue(&table->m_stRecords, &r);
        return r;
    }
    PRM_st_Table* table;
    WOR_st_WorldManager manager;
    WOR_st_WorldManager* saved;
};

TEST(WorldPhysicsMaterials, TheParameterRecordsInTableOrderWithTheirValues) {
    PHY_st_WorldMaterial* const* list = nullptr;
    EXPECT_EQ(WOR_fn_uwGetPhysicsMaterials(&list), 0) << "no project table";
    MaterialTable t;
    EXPECT_EQ(WOR_fn_uwGetPhysicsMaterials(&list), 0);
    auto* m = reinterpret_cast<PRM_st_RecordKind0*>(t.Add(0, 21));
    m->m_afFirst[0] = 0.4f;
    m->m_afFirst[1] = 0.6f;
    m->m_auwFirstHalf[0] = 0x3800;   // 0.5
    m->m_afSecond[0] = 3.0f;
    m->m_afSecond[1] = 4.0f;
    for (int i = 0; i < 5; ++i) m->m_afThird[i] = float(10 + i);
    m->m_lSecondInteger = 2;
    m->m_fLast = 7.0f;
    t.Add(4, 22);
    t.Add(-1, 0);
    ASSERT_EQ(WOR_fn_uwGetPhysicsMaterials(&list), 3);
    ASSERT_NE(list[0], nullptr);
    EXPECT_EQ(list[0]->m_uwId, 21);
    EXPECT_EQ(list[0]->m_ucDisabled, 0);
    EXPECT_EQ(list[0]->m_fDynamicFriction, 0.4f);
    EXPECT_EQ(list[0]->m_fStaticFriction, 0.6f);
    EXPECT_EQ(list[0]->m_uwRestitutionHalf, 0x3800);
    EXPECT_EQ(list[0]->m_fSpring, 3.0f);
    EXPECT_EQ(list[0]->m_fDamper, 4.0f);
    EXPECT_EQ(list[0]->m_fDynamicFrictionV, 10.0f);
    EXPECT_EQ(list[0]->m_fStaticFrictionV, 11.0f);
    EXPECT_EQ(list[0]->m_afDirOfAnisotropy[2], 14.0f);
    EXPECT_EQ(list[0]->m_ulFrictionCombineMode, 2u);
    EXPECT_EQ(list[0]->m_fSpringTarget, 7.0f);
    ASSERT_NE(list[1], nullptr);
    EXPECT_EQ(list[1]->m_uwId, 22);
    EXPECT_EQ(list[1]->m_ucDisabled, 1) << "a record of another kind is no material";
    EXPECT_EQ(list[2], nullptr) << "a record not arrived yet";

    // A record arriving later is seen by the next call.
    PRM_st_Record* late = PRM_fn_pCreateRecord(0);
    late->m_uwId = 23;
    BAS_fn_pGetData(&t.table->m_stRecords)[2] = late;
    ASSERT_EQ(WOR_fn_uwGetPhysicsMaterials(&list), 3);
    ASSERT_NE(list[2], nullptr);
    EXPECT_EQ(list[2]->m_uwId, 23);
}

TEST(WorldPhysicsMaterials, TheSceneMakesTheEnabledOnesAtItsStart) {
    MaterialTable t;
    const int kinds[5] = {1, 0, 2, 0, 0};
    for (int i = 0; i < 5; ++i) t.Add(kinds[i], static_cast<uint16_t>(30 + i));
    PHY_st_WorldServices materials{};
    materials.m_pfnWorldMaterials = &WOR_fn_uwGetPhysicsMaterials;
    servicekit::Scoped<PHY_st_WorldServices> services{PHY_g_stWorldServices, PHY_k_stDefaultWorldServices, materials};
    PHY_fn_vCreateCommandQueue();
    ASSERT_NE(PHY_g_pstScene, nullptr);
    ASSERT_NE(PHY_g_pstScene->m_poContactReport, nullptr);
    const uint16_t* map = PHY_g_pstScene->m_poContactReport->m_auwMaterialMap;
    EXPECT_EQ(map[0], 0xFFFF);
    EXPECT_EQ(map[1], 1);
    EXPECT_EQ(map[2], 3);
    EXPECT_EQ(map[3], 4);
    EXPECT_EQ(map[4], 0xFFFF);
    PHY_fn_vClosePhysics();
}

}  // namespace
