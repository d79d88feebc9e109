// The impact marks' frame pass: ageing by the load, removal below 0 life,
// the load measure and the buffer turn, and the cases that do nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/GraphicDRiVer/PAR/effects/IMP_ImpactManager.h"

namespace {

class ImpactFrame : public ::testing::Test {
protected:
    void SetUp() override {
        saved = IMP_g_pstImpactManager;
        IMP_g_pstImpactManager = IMP_fn_pstCreateImpactManager();
        const IMP_st_ImpactType type{0x1234};
        BAS_fn_ulPushValue(&IMP_g_pstImpactManager->m_stImpactTypes, &type);
    }
    void TearDown() override {
        IMP_fn_vDestroyImpactManager(IMP_g_pstImpactManager);
        IMP_g_pstImpactManager = saved;
    }
    static void Add(uint32_t key, float life) {
        const IMP_st_Impact mark{key, 0, 1, life};
        BAS_fn_ulPushValue(&IMP_g_pstImpactManager->m_stImpacts, &mark);
    }
    static std::vector<uint32_t> Keys() {
        std::vector<uint32_t> keys;
        for (uint32_t i = 0; i < IMP_fn_ulLiveCount(IMP_g_pstImpactManager); ++i)
            keys.push_back(BAS_fn_pGetElement(&IMP_g_pstImpactManager->m_stImpacts, i)->m_ulKey);
        return keys;
    }
    static float Life(uint32_t index) { return BAS_fn_pGetElement(&IMP_g_pstImpactManager->m_stImpacts, index)->m_fLife; }

    IMP_st_ImpactManager* saved = nullptr;
};

TEST_F(ImpactFrame, MarksAgeByTheLoadAndGoOnlyBelowZero) {
    struct Case {
        const char* what;
        float life, load, dt;
        bool kept;
        float lifeAfter;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"plain step", 1.0f, 0.0f, 0.25f, true, 0.75f},
        {"loaded: time runs load + 1 times faster", 1.0f, 1.0f, 0.25f, true, 0.5f},
        {"life exactly 0 survives", 0.5f, 0.0f, 0.5f, true, 0.0f},
        {"below 0 goes", 0.5f, 0.0f, 0.75f, false, 0.0f},
        {"step 0 ages nothing", 0.0f, 2.0f, 0.0f, true, 0.0f},
        {"a negative step ages nothing", 1.0f, 0.0f, -5.0f, true, 1.0f},
        {"a NaN step ages nothing", 1.0f, 0.0f, nan, true, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IMP_g_pstImpactManager->m_stImpacts.m_ulCount = 0;
        IMP_g_pstImpactManager->m_fLoad = c.load;
        Add(7, c.life);
        IMP_fn_vBuildImpactVertices(c.dt);
        ASSERT_EQ(IMP_fn_ulLiveCount(IMP_g_pstImpactManager), c.kept ? 1u : 0u);
        if (c.kept) {
            EXPECT_FLOAT_EQ(Life(0), c.lifeAfter);
            EXPECT_FALSE(std::isnan(Life(0)));
        }
    }
}

TEST_F(ImpactFrame, AMarkMovedIntoARemovedPlaceIsAgedOnceAndKept) {
    // Removing moves the last live mark into the freed index: it must be aged
    // there, once, and a dead mark moved there must go too.
    Add(1, 0.1f);
    Add(2, 5.0f);
    Add(3, 0.2f);
    Add(4, 3.0f);
    IMP_fn_vBuildImpactVertices(0.5f);
    EXPECT_EQ(Keys(), (std::vector<uint32_t>{4, 2}));
    EXPECT_FLOAT_EQ(Life(0), 2.5f);
    EXPECT_FLOAT_EQ(Life(1), 4.5f);
}

TEST_F(ImpactFrame, TheLoadFollowsTheLiveCountAndIsCapped) {
    for (uint32_t i = 0; i < 400; ++i) Add(i, 100.0f);
    IMP_fn_vBuildImpactVertices(0.0f);
    EXPECT_NEAR(IMP_g_pstImpactManager->m_fLoad, 0.1f, 1e-6f);   // 400 marks weigh 1
    IMP_fn_vBuildImpactVertices(0.0f);
    EXPECT_NEAR(IMP_g_pstImpactManager->m_fLoad, 0.19f, 1e-6f);
    for (uint32_t i = 400; i < 4000; ++i) Add(i, 100.0f);
    IMP_g_pstImpactManager->m_fLoad = 2.9f;
    IMP_fn_vBuildImpactVertices(0.0f);
    EXPECT_FLOAT_EQ(IMP_g_pstImpactManager->m_fLoad, IMP_k_MaxLoad);
    // Everything dies: the load decays from its cap.
    IMP_fn_vBuildImpactVertices(1000.0f);
    EXPECT_EQ(IMP_fn_ulLiveCount(IMP_g_pstImpactManager), 0u);
    EXPECT_NEAR(IMP_g_pstImpactManager->m_fLoad, 2.7f, 1e-6f);
}

TEST_F(ImpactFrame, EachPassTurnsToTheOtherBufferUnlessItDoesNothing) {
    Add(9, 1.0f);
    IMP_fn_vBuildImpactVertices(0.1f);
    EXPECT_EQ(IMP_g_pstImpactManager->m_ulBuffer, 1u);
    IMP_fn_vBuildImpactVertices(0.1f);
    EXPECT_EQ(IMP_g_pstImpactManager->m_ulBuffer, 0u);

    // Frozen: no ageing, no turn, so the draw keeps the last written buffer.
    IMP_g_pstImpactManager->m_bFrozen = 1;
    IMP_fn_vBuildImpactVertices(0.1f);
    EXPECT_EQ(IMP_g_pstImpactManager->m_ulBuffer, 0u);
    EXPECT_FLOAT_EQ(Life(0), 0.8f);
    IMP_g_pstImpactManager->m_bFrozen = 0;

    // No impact type known: nothing can be drawn, nothing is done.
    IMP_fn_vClearImpactTypes(IMP_g_pstImpactManager);
    IMP_fn_vBuildImpactVertices(10.0f);
    EXPECT_EQ(IMP_fn_ulLiveCount(IMP_g_pstImpactManager), 1u);
    EXPECT_EQ(IMP_g_pstImpactManager->m_ulBuffer, 0u);

    // Without a manager the pass is a no-op.
    IMP_st_ImpactManager* manager = IMP_g_pstImpactManager;
    IMP_g_pstImpactManager = nullptr;
    IMP_fn_vBuildImpactVertices(0.1f);
    IMP_g_pstImpactManager = manager;
}

}  // namespace
