// World release: the reference-count release, the objects released in
// batches under a time budget, and the at-once release used at shutdown.
#include <gtest/gtest.h>

#include "engine/game/animation/joints/JOC.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/rendering/streaming/STX.h"
#include "platform/kernel/kernel_testing.h"
#include "tests/engine/game/world/HostKit.h"

namespace {

using hostkit::Live;

constexpr OBJ_fl_Identity k_Plain = OBJ_k_Id_Position;
constexpr OBJ_fl_Identity k_Visual = OBJ_k_Id_Position | OBJ_k_Id_Matrix | OBJ_k_Id_Visual;

class Release : public hostkit::Worlds {
protected:
    void SetUp() override {
        hostkit::Worlds::SetUp();
        m_previous = TIM_g_pstCalibration;
        m_calibration.m_ulTicksPerSecond = 3000000000u;
        m_calibration.m_ulTicksPerMicrosecond = 3000;
        TIM_g_pstCalibration = &m_calibration;
    }
    void TearDown() override {
        TIM_g_pstCalibration = m_previous;
        hostkit::Worlds::TearDown();
    }

    // A sub-world that was started: n objects in its all-objects table, each
    // also in the activity and visibility tables.
    WOR_cl_World* Started(uint32_t n) {
        WOR_cl_World* w = SubWorld(0x200);
        for (uint32_t i = 0; i < n; ++i) {
            OBJ_cl_GameObject* o = Add(w, i % 2 ? k_Visual : k_Plain);
            WOR_fn_vAddGameObject(w, o, WOR_k_SlotActive, WOR_k_SlotActive);
        }
        return w;
    }

    TIM_st_Calibration m_calibration{};
    TIM_st_Calibration* m_previous = nullptr;
};

TEST_F(Release, AWorldHeldTwiceIsOnlyLetGoOnce) {
    WOR_cl_World* w = Started(4);
    w->m_uwReferenceCount = 2;
    const hostkit::Counts before = hostkit::CountsOf(w);
    EXPECT_FALSE(WOR_fn_vReleaseWorld(w, 0));
    EXPECT_EQ(w->m_uwReferenceCount, 1);
    EXPECT_EQ(hostkit::CountsOf(w), before);
    EXPECT_NE(w->mst_Viewports.m_pvData, nullptr);
    WOR_fn_vReleaseWorldAtOnce(w, 0);
}

// Two worlds that name one RevudOdoruva grid each hold a reference: the
// first release leaves it to the second, which deletes it.
TEST_F(Release, AGridTwoWorldsHoldGoesWithTheSecondWorld) {
    STX_st_RevudOdoruva* grid = STX_fn_poCreate();
    grid->stMax = {2.0f, 2.0f, 2.0f};
    grid->fCellWidth = grid->fCellDepth = 2.0f;
    ASSERT_TRUE(STX_fn_bBuildTiles(grid, 1));
    grid->uwReferenceCount = 2;
    WOR_cl_World* a = Started(1);
    WOR_cl_World* b = Started(1);
    a->m_pvSuperTexture = b->m_pvSuperTexture = grid;
    STX_st_Cell* cell = &grid->pstCells[0];
    WOR_fn_vReleaseWorldAtOnce(a, 0);
    EXPECT_EQ(grid->uwReferenceCount, 1);
    EXPECT_TRUE(STX_fn_bIsLiveCell(cell));
    WOR_fn_vReleaseWorldAtOnce(b, 0);
    EXPECT_FALSE(STX_fn_bIsLiveCell(cell)) << "deleted with the second world";
}

TEST_F(Release, AWorldHeldByNobodyIsReleasedRatherThanWrapped) {
    WOR_cl_World* w = Started(3);
    w->m_uwReferenceCount = 0;
    const uint32_t live = OBJ_g_stObjectTable.m_ulLiveCount;
    WOR_fn_vReleaseWorldAtOnce(w, 0);
    EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, live - 3);
}

TEST_F(Release, AtOnceLeavesNothingBehind) {
    WOR_cl_World* w = Started(30);
    OBJ_cl_GameObject* light = AddLight(w, 1);
    WOR_fn_vAddGameObject(w, light, WOR_k_SlotActive, WOR_k_SlotActive);
    BAS_fn_ulPushValue(&w->m_stLightObjects, &light);
    OBJ_fn_vAddReference(light);
    AddNavshape(w, 0);
    AddSlotRecord(w, 3);
    WOR_cl_World* kept = Started(3);
    WOR_fn_vAddLoadedSubWorld(w, kept);
    // Keys that are none, and keys that the loader does not hold, are skipped.
    w->m_stSettings.ulDefaultKey = 0x1234;
    w->m_stSettings.astPairs[2].ulKey = 0x5678;
    w->m_pvOwnedBlock = MEM_fn_pvAlloc(64);
    w->m_ucOwnsBlock = 1;
    w->uc_CreateViewport(0.0f, 0.0f, 1.0f, 1.0f, 0, 0);

    const uint32_t hostObjects = Live(host->mo_AllGameObjectTable, true);
    WOR_fn_vReleaseWorldAtOnce(w, 0);
    EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, hostObjects);
    EXPECT_EQ(LIG_fn_ulRegisteredLightCount(), 0u);
    // What the world held is freed with it: the fixture's heap check and
    // LeakSanitizer see any block left.
}

TEST_F(Release, BudgetReleasesBatchesOfTenFromTheEnd) {
    kernel_testing::FakeClockScope clock;
    struct Case {
        uint32_t objects;
        float budget;
        bool remains;
        uint32_t countAfter;
    };
    // A fast release under 5 ms takes every batch (10, 10, 5) in one call; a
    // budget of 0 releases nothing.
    for (const Case c : {Case{25, 5.0f, false, 25}, Case{25, 0.0f, true, 25}, Case{7, 5.0f, false, 7},
                         Case{0, 0.0f, false, 0}, Case{0, 5.0f, false, 0}}) {
        WOR_cl_World* w = SubWorld(0x200);
        for (uint32_t i = 0; i < c.objects; ++i) Add(w, k_Plain);
        ASSERT_TRUE(WOR_fn_vReleaseWorld(w, 0) || c.objects == 0);
        const uint32_t live = OBJ_g_stObjectTable.m_ulLiveCount;
        EXPECT_EQ(WOR_fn_vReleaseObjectsTimed(w, c.budget), c.remains) << c.objects << " objects, " << c.budget;
        EXPECT_EQ(w->mo_AllGameObjectTable.m_ulCount, c.countAfter);
        EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, c.remains ? live : live - c.objects);
        if (c.remains) WOR_fn_vReleaseObjectsTimed(w, WOR_k_ReleaseAtOnceBudget);
        WOR_fn_vClearObjectLists(w);
    }
}

TEST_F(Release, AnExhaustedBudgetStopsAfterABatchAndKeepsTheRestCountedHolesIncluded) {
    WOR_cl_World* w = SubWorld(0x200);
    std::vector<OBJ_cl_GameObject*> objects;
    for (uint32_t i = 0; i < 25; ++i) objects.push_back(Add(w, k_Plain));
    // Two holes among the entries that stay.
    for (uint32_t i : {2u, 4u}) {
        WOR_fn_vMarkPairFree(&w->mo_AllGameObjectTable, i);
        OBJ_fn_vReleaseGameObject(objects[i], 0);
    }
    ASSERT_TRUE(WOR_fn_vReleaseWorld(w, 0));
    const uint32_t live = OBJ_g_stObjectTable.m_ulLiveCount;

    // The real counter: any time at all spent on the first batch exceeds a
    // budget this small, so one batch is released per call.
    const float tiny = 1e-12f;
    EXPECT_TRUE(WOR_fn_vReleaseObjectsTimed(w, tiny));
    EXPECT_EQ(w->mo_AllGameObjectTable.m_ulCount, 15u);
    EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, live - 10);
    for (uint32_t i = 15; i < 25; ++i) EXPECT_EQ(objects[i]->m_uwReferenceCount, 0) << i;   // slot given back
    EXPECT_TRUE(WOR_fn_vReleaseObjectsTimed(w, tiny));
    EXPECT_EQ(w->mo_AllGameObjectTable.m_ulCount, 5u);
    EXPECT_FALSE(WOR_fn_vReleaseObjectsTimed(w, tiny));   // the last five, holes skipped
    EXPECT_EQ(w->mo_AllGameObjectTable.m_ulCount, 5u);    // unchanged once everything was processed
    EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, live - 23);
    WOR_fn_vClearObjectLists(w);
}

TEST_F(Release, ReleasingTheCurrentWorldClearsTheCurrentWorld) {
    WOR_fn_vReleaseWorldAtOnce(host, 0);
    host = nullptr;
    EXPECT_EQ(WOR_g_pstCurrentWorld, nullptr);
}

TEST_F(Release, OnlyAReleaseWithTheAnimationResetForgetsTheQueuedAnimationRequests) {
    ACT_st_AnimRequestManager* previous = ACT_g_pstRequestManager;
    ACT_g_pstRequestManager = ACT_fn_pstNewRequestManager();
    for (const uint8_t reset : {uint8_t(0), uint8_t(1)}) {
        ACT_g_pstRequestManager->m_uwRequestCount = 7;
        ACT_g_pstRequestManager->m_uwObjectCount = 3;
        WOR_cl_World* w = Started(2);
        w->m_uwReferenceCount = 1;
        WOR_fn_vReleaseWorldAtOnce(w, reset);
        EXPECT_EQ(ACT_g_pstRequestManager->m_uwRequestCount, reset ? 0 : 7) << int(reset);
        EXPECT_EQ(ACT_g_pstRequestManager->m_uwObjectCount, reset ? 0 : 3) << int(reset);
    }
    ACT_fn_vFreeRequestManager(ACT_g_pstRequestManager);
    ACT_g_pstRequestManager = previous;
}

}  // namespace
