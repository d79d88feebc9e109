// The particle vertex rings around the effect sets' update: both rings are
// emptied and locked for writing, then unlocked; a lost buffer of one ring
// leaves the other writable.
#include <gtest/gtest.h>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/particles/effects/PAR_Effects.h"
#include "tests/engine/rendering/driver/DriverKit.h"

namespace {

class VertexRings : public driverkit::DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        ASSERT_TRUE(create(true));
        PAR_fn_vCreateEffectStreams();
        TRL_fn_vCreateTrailBuffers();
    }
    void TearDown() override {
        GDRV_fn_vReleaseStreamBuffers(&PAR_g_stEffectStreams);
        TRL_fn_vReleaseTrailBuffers();
        PAR_g_stEffectStreams = {};
        TRL_g_stSharedStream = {};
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
    static void Dirty(GDRV_st_DynamicStream* ring) {
        GDRV_fn_ulAddDynamicStreamEntry(ring, 64, 2, ring);
        ring->m_lWriteOffset = 64;
    }
};

TEST_F(VertexRings, BeginEmptiesAndLocksBothRingsAndEndUnlocksThem) {
    GDRV_st_StreamGeometry* ringA = PAR_fn_pstVertexRingA();
    GDRV_st_DynamicStream* trails = PAR_fn_pstVertexRingB();
    EXPECT_EQ(ringA, &PAR_g_stEffectStreams);
    EXPECT_EQ(trails, &TRL_g_stSharedStream);
    Dirty(ringA);
    Dirty(trails);
    d3d9_testing::ClearCallCounts();

    EXPECT_TRUE(PAR_fn_bBeginRingWrites());
    EXPECT_EQ(ringA->m_ulWriteOffsetA, 0u);
    EXPECT_EQ(ringA->m_ulWriteOffsetB, 0u);
    EXPECT_EQ(GDRV_fn_ulStreamBatchCount(ringA), 0u);
    EXPECT_EQ(ringA->m_ulSetIndex, 0u);   // one buffer: the index stays 0
    EXPECT_NE(ringA->m_pvLockedB, nullptr);
    // The trails' stream: last frame's pieces gone, the whole buffer free.
    EXPECT_EQ(GDRV_fn_ulDynamicStreamEntryCount(trails), 0u);
    EXPECT_EQ(trails->m_ulBufferIndex, 0u);
    EXPECT_EQ(trails->m_lWriteOffset, 0);
    EXPECT_EQ(trails->m_ulBytesAvailable, TRL_k_SharedStreamBytes);
    EXPECT_NE(trails->m_pvData, nullptr);
    const uint64_t locks = d3d9_testing::CallCount("Lock");
    EXPECT_GE(locks, 2u);

    PAR_fn_vEndRingWrites();
    EXPECT_EQ(ringA->m_pvLockedA, nullptr);
    EXPECT_EQ(ringA->m_pvLockedB, nullptr);
    EXPECT_EQ(ringA->m_ulLockedSizeB, 0u);
    EXPECT_EQ(trails->m_pvData, nullptr);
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
    EXPECT_NE(PAR_fn_pstVertexRingB()->m_pvData, nullptr);
    PAR_fn_vEndRingWrites();
    EXPECT_EQ(PAR_fn_pstVertexRingB()->m_pvData, nullptr);
}

TEST(VertexRingsWithoutBuffers, BeginAndEndDoNothingHarmful) {
    // Before the renderer made the buffers (or after a lost device released
    // them) the rings have nothing to lock.
    ASSERT_EQ(PAR_g_stEffectStreams.m_pstBufferB, nullptr);
    // The trails' stream without a buffer reports its failed lock: no room.
    EXPECT_FALSE(PAR_fn_bBeginRingWrites());
    EXPECT_EQ(PAR_g_stEffectStreams.m_pvLockedB, nullptr);
    EXPECT_EQ(TRL_g_stSharedStream.m_pvData, nullptr);
    EXPECT_EQ(TRL_g_stSharedStream.m_ulBytesAvailable, 0u);
    PAR_fn_vEndRingWrites();
    GDRV_fn_vFreeStreamBatches(&PAR_g_stEffectStreams);
    TRL_g_stSharedStream = {};
}

}  // namespace

namespace {

TEST_F(VertexRings, TrailBuffersComeWithThreeFurtherBuffersOfTheirSize) {
    for (GDRV_st_BufferHandle* buffer : TRL_g_apstSpareBuffers) {
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->m_ulByteSize, TRL_k_SharedStreamBytes);
        EXPECT_EQ(buffer->m_uwRefCount, 1);
    }
    EXPECT_EQ(TRL_g_ulSpareIndex, 0u);
    // A second creation keeps what exists; a device reset drops and remakes all.
    GDRV_st_BufferHandle* first = TRL_g_apstSpareBuffers[0];
    TRL_fn_vCreateTrailBuffers();
    EXPECT_EQ(TRL_g_apstSpareBuffers[0], first);
    TRL_fn_vTrailBuffersBeforeReset(nullptr, nullptr);
    for (GDRV_st_BufferHandle* buffer : TRL_g_apstSpareBuffers) EXPECT_EQ(buffer, nullptr);
    TRL_fn_vTrailBuffersAfterReset(nullptr, nullptr);
    for (GDRV_st_BufferHandle* buffer : TRL_g_apstSpareBuffers) EXPECT_NE(buffer, nullptr);
}

}  // namespace
