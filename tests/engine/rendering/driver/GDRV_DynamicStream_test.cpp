// Dynamic vertex streams: the rounded buffer, the lock and its failure, the
// next buffer of the one-buffer ring, pieces removed by owner, relocation.
#include <gtest/gtest.h>

#include <vector>

#include "engine/rendering/driver/detail/GDRV_Buffer.h"
#include "engine/rendering/driver/detail/GDRV_DynamicStream.h"
#include "engine/rendering/driver/detail/GDRV_Resources.h"
#include "tests/engine/rendering/driver/DriverKit.h"

namespace {

// Each test gets a running windowed driver and one empty stream, which is released while the
// device still exists.
class DynamicStreamTest : public driverkit::DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        ASSERT_TRUE(create(true));
    }
    void TearDown() override {
        // Runs before the base class closes the driver, because the buffer belongs to its device.
        // It also runs after a test that has already released the stream, so releasing an empty
        // stream must do nothing.
        GDRV_fn_vReleaseDynamicStream(&stream);
        // A failure arranged by a test must not outlive it.
        d3d9_testing::ClearFailures();
        DriverTest::TearDown();
    }
    GDRV_st_DynamicStream stream{};
};

TEST_F(DynamicStreamTest, CreationRoundsTheSizeAndTheLockGivesTheWholeBuffer) {
    // Sizes go up to the next multiple of 8: 1001 becomes 1008, and 100 becomes 104 in the release
    // test.
    GDRV_fn_vCreateDynamicStream(&stream, 1001);
    EXPECT_EQ(stream.m_ulBufferSize, 1008u);
    ASSERT_NE(stream.m_pstBuffer, nullptr);
    D3DVERTEXBUFFER_DESC desc{};
    GDRV_fn_pVertexBuffer(stream.m_pstBuffer)->GetDesc(&desc);
    EXPECT_EQ(desc.Size, 1008u);
    // The stream holds the only reference, so releasing the stream is enough to free the buffer.
    EXPECT_EQ(stream.m_pstBuffer->m_uwRefCount, 1);
    EXPECT_EQ(stream.m_pstBuffer->m_ulCreationFlags, 3u);
    EXPECT_GE(stream.m_stEntries.m_ulCapacity, GDRV_C_DynamicStreamEntryReserve);
    EXPECT_EQ(stream.m_ulBufferIndex, 0u);
    EXPECT_EQ(stream.m_ulSpare, 0u);

    ASSERT_TRUE(GDRV_fn_bLockDynamicStream(&stream));
    // A fresh lock starts writing at 0 with all 1008 bytes available.
    EXPECT_EQ(stream.m_lWriteOffset, 0);
    EXPECT_EQ(stream.m_ulBytesAvailable, 1008u);
    ASSERT_NE(stream.m_pvData, nullptr);
    // Index 1007 is the last byte of the rounded size, beyond the 1001 bytes asked for.
    static_cast<uint8_t*>(stream.m_pvData)[1007] = 1;  // the whole buffer is writable
    GDRV_fn_vUnlockDynamicStream(&stream);
    EXPECT_EQ(stream.m_pvData, nullptr);
    GDRV_fn_vUnlockDynamicStream(&stream);  // nothing left to unlock
}

TEST_F(DynamicStreamTest, AFailedLockLeavesNoDataAndNoRoom) {
    GDRV_fn_vCreateDynamicStream(&stream, 64);
    d3d9_testing::FailCall("IDirect3DVertexBuffer9::Lock", D3DERR_INVALIDCALL);
    EXPECT_FALSE(GDRV_fn_bLockDynamicStream(&stream));
    // Minus one marks the failure, since 0 is a valid write offset.
    EXPECT_EQ(stream.m_lWriteOffset, -1);
    EXPECT_EQ(stream.m_ulBytesAvailable, 0u);
    EXPECT_EQ(stream.m_pvData, nullptr);

    // Without a buffer (released for a device reset) the lock fails the same way.
    GDRV_st_DynamicStream none{};
    // Only the size is set, so a non-zero size must not be taken as proof that a buffer exists.
    none.m_ulBufferSize = 64;
    EXPECT_FALSE(GDRV_fn_bLockDynamicStream(&none));
    EXPECT_EQ(none.m_lWriteOffset, -1);
    EXPECT_EQ(none.m_ulBytesAvailable, 0u);
}

TEST_F(DynamicStreamTest, TheNextBufferEmptiesThePiecesAndLocks) {
    GDRV_fn_vCreateDynamicStream(&stream, 256);
    // The owner is only an address to compare, so the test object itself will do.
    GDRV_fn_ulAddDynamicStreamEntry(&stream, 0, 4, this);
    GDRV_fn_ulAddDynamicStreamEntry(&stream, 96, 2, this);
    // Stands for a partly filled buffer; moving on must put the offset back to 0 and offer all 256
    // bytes again.
    stream.m_lWriteOffset = 192;
    ASSERT_TRUE(GDRV_fn_bNextDynamicBuffer(&stream));
    EXPECT_EQ(GDRV_fn_ulDynamicStreamEntryCount(&stream), 0u);
    EXPECT_EQ(stream.m_ulBufferIndex, 0u);  // one buffer: the ring wraps at once
    EXPECT_EQ(stream.m_lWriteOffset, 0);
    EXPECT_EQ(stream.m_ulBytesAvailable, 256u);
    // Moving to the next buffer also locked it, so an unlock is due.
    GDRV_fn_vUnlockDynamicStream(&stream);
}

TEST_F(DynamicStreamTest, RemovingAnOwnerTakesAllItsPiecesWhereverTheyLie) {
    GDRV_fn_vCreateDynamicStream(&stream, 64);
    int a = 0, b = 0;
    struct Case {
        const char* what;
        std::vector<int*> owners;
        std::vector<uint32_t> kept;  // offsets of the pieces left
    };
    // The last piece fills the place of a removed one, so the order is not kept. With owners a, b,
    // a, b, a the pieces of b lie at 1 and 3; piece 3 ends up in front, which gives 3, 1 and not
    // 1, 3.
    const Case cases[] = {
        {"three consecutive at the end", {&b, &a, &a, &a}, {0}},
        {"three consecutive at the start", {&a, &a, &a, &b}, {3}},
        {"every other", {&a, &b, &a, &b, &a}, {3, 1}},
        {"all of them", {&a, &a}, {}},
        {"none of them", {&b, &b}, {0, 1}},
    };
    for (const Case& c : cases) {
        GDRV_fn_vResetDynamicStreamEntries(&stream);
        // The offset is the index at insertion and serves as a label that shows where each piece
        // went.
        for (uint32_t i = 0; i < c.owners.size(); ++i) GDRV_fn_ulAddDynamicStreamEntry(&stream, i, 1, c.owners[i]);
        GDRV_fn_vRemoveStreamEntries(&stream, &a);
        ASSERT_EQ(GDRV_fn_ulDynamicStreamEntryCount(&stream), c.kept.size()) << c.what;
        for (uint32_t i = 0; i < c.kept.size(); ++i) {
            EXPECT_EQ(GDRV_fn_pstDynamicStreamEntry(&stream, i)->m_ulOffset, c.kept[i]) << c.what;
            EXPECT_EQ(GDRV_fn_pstDynamicStreamEntry(&stream, i)->m_pvOwner, &b) << c.what;
        }
        // Asking for the entry just past the end gives null, which also shows that no removed
        // piece is still counted.
        EXPECT_EQ(GDRV_fn_pstDynamicStreamEntry(&stream, static_cast<uint32_t>(c.kept.size())), nullptr);
    }
}

TEST_F(DynamicStreamTest, ReleaseDropsTheBufferAndKeepsTheSizeForAReset) {
    GDRV_fn_vCreateDynamicStream(&stream, 100);
    // Leaves the stream locked on purpose, so that the release has to deal with a mapped buffer.
    ASSERT_TRUE(GDRV_fn_bLockDynamicStream(&stream));
    GDRV_fn_vReleaseDynamicStream(&stream);  // unlocks first
    EXPECT_EQ(stream.m_pstBuffer, nullptr);
    EXPECT_EQ(stream.m_pvData, nullptr);
    EXPECT_EQ(stream.m_stEntries.m_pvData, nullptr);
    // The rounded size survives the release, so the buffer can be made again without the caller
    // giving the size.
    EXPECT_EQ(stream.m_ulBufferSize, 104u);
}

}  // namespace
