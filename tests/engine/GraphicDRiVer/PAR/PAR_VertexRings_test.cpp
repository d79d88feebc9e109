// The particle vertex rings around the effect sets' update: both rings are
// emptied and locked for writing, then unlocked; a lost buffer of one ring
// leaves the other writable.
#include <gtest/gtest.h>

#include "engine/GraphicDRiVer/PAR/effects/PAR_StreamBuffers.h"
#include "engine/GraphicDRiVer/PAR/effects/PAR_VertexRings.h"
#include "engine/GraphicDRiVer/PAR/effects/TRL_TrailBuffers.h"
#include "tests/engine/GraphicDRiVer/GDRV/DriverKit.h"

namespace {

class VertexRings : public driverkit::DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        ASSERT_TRUE(create(true));
        PAR_fn_vCreateStreamBuffers();
        TRL_fn_vCreateTrailBuffers();
    }
    void TearDown() override {
        GDRV_fn_vReleaseStreamBuffers(&PAR_g_stStreamBuffers);
        TRL_fn_vReleaseTrailBuffers();
        PAR_g_stStreamBuffers = {};
        TRL_g_stTrailBuffers = {};
        d3d9_testing::ClearFailures();
        DriverTest::TearDown();
    }
    // What the last frame's writers left in a ring.
    static void Dirty(GDRV_st_StreamGeometry* ring) {
        ring->m_ulWriteOffsetA = 48;
        ring->m_ulWriteOffsetB = 96;
        const GDRV_st_StreamBatch batch{{1, 2, 3, 4}, ring};
        BAS_fn_ulPushValue(&ring->m_stBatches, &batch);
    }
};

TEST_F(VertexRings, BeginEmptiesAndLocksBothRingsAndEndUnlocksThem) {
    GDRV_st_StreamGeometry* rings[] = {PAR_fn_pstVertexRingA(), PAR_fn_pstVertexRingB()};
    EXPECT_EQ(rings[0], &PAR_g_stStreamBuffers);
    EXPECT_EQ(rings[1], &TRL_g_stTrailBuffers);
    for (GDRV_st_StreamGeometry* ring : rings) Dirty(ring);
    d3d9_testing::ClearCallCounts();

    EXPECT_TRUE(PAR_fn_bBeginRingWrites());
    for (GDRV_st_StreamGeometry* ring : rings) {
        EXPECT_EQ(ring->m_ulWriteOffsetA, 0u);
        EXPECT_EQ(ring->m_ulWriteOffsetB, 0u);
        EXPECT_EQ(GDRV_fn_ulStreamBatchCount(ring), 0u);
        EXPECT_EQ(ring->m_ulSetIndex, 0u);   // one buffer: the index stays 0
        EXPECT_NE(ring->m_pvLockedB, nullptr);
    }
    const uint64_t locks = d3d9_testing::CallCount("Lock");
    EXPECT_GE(locks, 2u);

    PAR_fn_vEndRingWrites();
    for (GDRV_st_StreamGeometry* ring : rings) {
        EXPECT_EQ(ring->m_pvLockedA, nullptr);
        EXPECT_EQ(ring->m_pvLockedB, nullptr);
        EXPECT_EQ(ring->m_ulLockedSizeB, 0u);
    }
    EXPECT_EQ(d3d9_testing::CallCount("Unlock"), locks);
    // A second end finds nothing locked.
    PAR_fn_vEndRingWrites();
    EXPECT_EQ(d3d9_testing::CallCount("Unlock"), locks);
}

TEST_F(VertexRings, AFailedLockOfOneRingStillBeginsTheOther) {
    // The particles' ring is locked first; its lock fails.
    d3d9_testing::FailCall("Lock", D3DERR_INVALIDCALL, 1);
    EXPECT_FALSE(PAR_fn_bBeginRingWrites());
    EXPECT_EQ(PAR_fn_pstVertexRingA()->m_pvLockedB, nullptr);
    EXPECT_EQ(PAR_fn_pstVertexRingA()->m_lFillStartB, -1);
    EXPECT_NE(PAR_fn_pstVertexRingB()->m_pvLockedB, nullptr);
    PAR_fn_vEndRingWrites();
    EXPECT_EQ(PAR_fn_pstVertexRingB()->m_pvLockedB, nullptr);
}

TEST(VertexRingsWithoutBuffers, BeginAndEndDoNothingHarmful) {
    // Before the renderer made the buffers (or after a lost device released
    // them) the rings have nothing to lock.
    ASSERT_EQ(PAR_g_stStreamBuffers.m_pstBufferB, nullptr);
    EXPECT_TRUE(PAR_fn_bBeginRingWrites());
    EXPECT_EQ(PAR_g_stStreamBuffers.m_pvLockedB, nullptr);
    PAR_fn_vEndRingWrites();
    GDRV_fn_vFreeStreamBatches(&PAR_g_stStreamBuffers);
    GDRV_fn_vFreeStreamBatches(&TRL_g_stTrailBuffers);
}

}  // namespace
