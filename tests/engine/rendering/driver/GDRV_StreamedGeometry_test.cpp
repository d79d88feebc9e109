// Streamed geometry: the buffer sizes with and without separate streams, the
// discarding lock and its failure, batches removed by owner, buffers dropped
// and made again around a device reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/rendering/driver/detail/GDRV_Buffer.h"
#include "engine/rendering/driver/detail/GDRV_Driver.h"
#include "engine/rendering/driver/detail/GDRV_Resources.h"
#include "engine/rendering/driver/detail/GDRV_StreamedGeometry.h"
#include "tests/engine/rendering/driver/DriverKit.h"

namespace {

using driverkit::DriverTest;

// Takes a streamed geometry record through its life on a started driver: creation, locking for a
// fill, batch bookkeeping, release and recreation after a device reset. The capability bit chosen
// before creation decides whether the record gets two vertex buffers or a single joined one. The
// records are local to the tests, so each test releases its buffers before it ends, and a record
// registered for resets is unregistered as well.
class StreamTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        ASSERT_TRUE(create(true));
    }
    // Changes the running driver's capability bits, so it needs a started driver and has to come
    // before the geometry is created.
    void setSeparateStreams(bool on) {
        if (on)
            GDRV_g_pstDriver->m_ulCapabilities |= GDRV_C_CapNotListedAti;
        else
            GDRV_g_pstDriver->m_ulCapabilities &= ~GDRV_C_CapNotListedAti;
    }
    // Asks Direct3D for the size, so the result does not rest on the handle's own fields.
    static uint32_t bufferBytes(GDRV_st_BufferHandle* h) {
        D3DVERTEXBUFFER_DESC desc{};
        GDRV_fn_pVertexBuffer(h)->GetDesc(&desc);
        return desc.Size;
    }
};

TEST_F(StreamTest, SizesAreRoundedToEightAndJoinedWithoutSeparateStreams) {
    struct Case {
        bool separate;
        uint32_t a, b, sizeA, sizeB;
    };
    // Separate requests are rounded one by one: 10 gives 16 and 100 gives 104. Joined requests are
    // added first and rounded once, so 10 + 100 = 110 gives 112 and not 16 + 104 = 120.
    for (const Case& c : {Case{true, 10, 100, 16, 104}, Case{false, 10, 100, 0, 112}, Case{true, 0, 8, 0, 8},
                          Case{true, 8, 0, 8, 0}, Case{false, 0, 0, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.separate << " " << c.a << " " << c.b);
        setSeparateStreams(c.separate);
        GDRV_st_StreamGeometry g{};
        EXPECT_EQ(GDRV_fn_vCreateStreamGeometry(77, c.a, &g, c.b), 0);
        EXPECT_EQ(g.m_ulSizeA, c.sizeA);
        EXPECT_EQ(g.m_ulSizeB, c.sizeB);
        EXPECT_EQ(g.m_ulUserValue, 77u);
        // A size of zero makes no buffer, and the joined form leaves A without one.
        EXPECT_EQ(g.m_pstBufferA != nullptr, c.sizeA != 0);
        EXPECT_EQ(g.m_pstBufferB != nullptr, c.sizeB != 0);
        if (g.m_pstBufferB) {
            EXPECT_EQ(bufferBytes(g.m_pstBufferB), c.sizeB);
            EXPECT_EQ(g.m_pstBufferB->m_uwRefCount, 1);
            EXPECT_EQ(g.m_pstBufferB->m_ulCreationFlags, 3u);
            EXPECT_EQ(g.m_pstBufferB->m_ulCount, c.sizeB);
        }
        EXPECT_GE(g.m_stBatches.m_ulCapacity, GDRV_C_StreamBatchReserve);
        // A missing buffer's lock is skipped: the fill still begins.
        EXPECT_TRUE(GDRV_fn_bLockStreamGeometry(&g));
        EXPECT_EQ(g.m_pvLockedB != nullptr, c.sizeB != 0);
        // The locked size follows the lock: a buffer that is absent reports 0.
        EXPECT_EQ(g.m_ulLockedSizeB, g.m_pvLockedB ? c.sizeB : 0u);
        EXPECT_EQ(g.m_ulLockedSizeA, g.m_pvLockedA ? c.sizeA : 0u);
        GDRV_fn_vUnlockStreamGeometry(&g);
        EXPECT_EQ(g.m_pvLockedA, nullptr);
        EXPECT_EQ(g.m_pvLockedB, nullptr);
        GDRV_fn_vReleaseStreamBuffers(&g);
        EXPECT_EQ(g.m_pstBufferA, nullptr);
        // The release also frees the batch array, in addition to the buffers.
        EXPECT_EQ(g.m_stBatches.m_pvData, nullptr);
    }
}

TEST_F(StreamTest, LockDiscardsAndAFailedLockLeavesNothingLocked) {
    setSeparateStreams(true);
    GDRV_st_StreamGeometry g{};
    GDRV_fn_vCreateStreamGeometry(0, 64, &g, 64);
    g.m_ulWriteOffsetA = 24;
    g.m_ulWriteOffsetB = 40;
    ASSERT_TRUE(GDRV_fn_bLockStreamGeometry(&g));
    // A fill begins where the last write ended, so the start positions are copied from the write
    // offsets.
    EXPECT_EQ(g.m_lFillStartA, 24);
    EXPECT_EQ(g.m_lFillStartB, 40);
    GDRV_fn_vUnlockStreamGeometry(&g);

    // Buffer B locks, buffer A refuses: B is unlocked again.
    d3d9_testing::FailCall("IDirect3DVertexBuffer9::Lock", D3DERR_INVALIDCALL, 1, 1);
    EXPECT_FALSE(GDRV_fn_bLockStreamGeometry(&g));
    // The value -1 stands for no fill in progress. Zero could not, since it is a valid start, as
    // the restart below shows.
    EXPECT_EQ(g.m_lFillStartA, -1);
    EXPECT_EQ(g.m_lFillStartB, -1);
    EXPECT_EQ(g.m_pvLockedA, nullptr);
    EXPECT_EQ(g.m_pvLockedB, nullptr);
    EXPECT_EQ(g.m_ulLockedSizeB, 0u);
    void* bits = nullptr;
    // Locks the device buffer directly, past the geometry's own bookkeeping, which would not
    // reveal a lock left open on the device.
    EXPECT_EQ(GDRV_fn_pVertexBuffer(g.m_pstBufferB)->Lock(0, 0, &bits, 0), D3D_OK) << "B was left locked";
    GDRV_fn_pVertexBuffer(g.m_pstBufferB)->Unlock();

    // A restart empties the batches and the write offsets first.
    BAS_fn_pAppend(&g.m_stBatches)->m_pvOwner = nullptr;
    // The restart also locks again, so the fill starts at 0 although the write offset of A had
    // been 24.
    EXPECT_TRUE(GDRV_fn_bRestartStreamGeometry(&g));
    EXPECT_EQ(GDRV_fn_ulStreamBatchCount(&g), 0u);
    EXPECT_EQ(g.m_lFillStartA, 0);
    GDRV_fn_vReleaseStreamBuffers(&g);  // unlocks before it releases
}

TEST_F(StreamTest, RemovingAnOwnersBatchesTestsTheMovedOnes) {
    GDRV_st_StreamGeometry g{};
    GDRV_fn_vCreateStreamGeometry(0, 16, &g, 16);
    // Owners are told apart by address; the values play no part.
    int owner = 0, other = 0;
    struct Case {
        std::vector<int*> owners;
        std::vector<uint32_t> left;  // the tags of what remains, in order
    };
    // A batch's tag is its position in the owners list, so removing owner from {other, owner,
    // other, owner} leaves 0 and 2. The runs of neighbouring owner entries matter most: a batch
    // that moves into a freed place must be tested too, or it would be left behind.
    const std::vector<Case> cases{
        {{&other, &owner, &other, &owner}, {0, 2}},
        {{&owner, &owner, &owner}, {}},
        {{&owner, &other, &owner, &owner}, {1}},
        {{&other, &other}, {0, 1}},
    };
    for (const Case& c : cases) {
        GDRV_fn_vResetStreamBatches(&g);
        for (uint32_t i = 0; i < c.owners.size(); ++i) *BAS_fn_pAppend(&g.m_stBatches) = GDRV_st_StreamBatch{{i}, c.owners[i]};
        GDRV_fn_vRemoveStreamBatchesOf(&g, &owner);
        std::vector<uint32_t> left;
        for (uint32_t i = 0; i < GDRV_fn_ulStreamBatchCount(&g); ++i) left.push_back(GDRV_fn_pstStreamBatch(&g, i)->m_aulData[0]);
        // Sorted so that the comparison does not depend on the order in which the removal leaves
        // the survivors.
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, c.left);
    }
    // Reserving zero gives the batch array back while the vertex buffers stay until the release.
    GDRV_fn_vReserveStreamBatches(&g, 0);
    EXPECT_EQ(g.m_stBatches.m_pvData, nullptr);
    GDRV_fn_vReleaseStreamBuffers(&g);
}

// Direct3D 9 refuses to reset a device while default pool resources exist, so the buffers go
// before the reset.
void StreamBefore(void* record, void*) { GDRV_fn_vReleaseStreamBuffers(static_cast<GDRV_st_StreamGeometry*>(record)); }
// Receives nothing but the record, so the sizes and the user value have to survive the release in
// it.
void StreamAfter(void* record, void*) { GDRV_fn_vRecreateStreamGeometry(static_cast<GDRV_st_StreamGeometry*>(record)); }

TEST_F(StreamTest, BuffersAreDroppedAndMadeAgainAroundAReset) {
    setSeparateStreams(true);
    GDRV_st_StreamGeometry g{};
    GDRV_fn_vCreateStreamGeometry(5, 10, &g, 100);
    // Registers the address of a local record, which must therefore stay alive until the callbacks
    // are unregistered.
    GDRV_fn_pRegisterResetCallbacks(StreamBefore, StreamAfter, &g, nullptr);
    ASSERT_TRUE(GDRV_fn_bLockStreamGeometry(&g));  // even a locked fill survives
    d3d9_testing::LoseDevice(GDRV_fn_pGetDevice(), 0);
    // Noticing the lost device and resetting it both happen in this call, with the two callbacks
    // run around the reset.
    GDRV_fn_vCheckDevice(false);
    EXPECT_EQ(d3d9_testing::SuccessfulResets(GDRV_fn_pGetDevice()), 1u);
    ASSERT_NE(g.m_pstBufferA, nullptr);
    ASSERT_NE(g.m_pstBufferB, nullptr);
    // The sizes are those of the first creation: 10 rounded to 16 and 100 to 104.
    EXPECT_EQ(bufferBytes(g.m_pstBufferA), 16u);
    EXPECT_EQ(bufferBytes(g.m_pstBufferB), 104u);
    EXPECT_EQ(g.m_ulUserValue, 5u);
    EXPECT_TRUE(GDRV_fn_bRestartStreamGeometry(&g));
    // Uses the same four arguments as the registration, and comes before the record goes out of
    // scope.
    GDRV_fn_bUnregisterResetCallbacks(StreamBefore, StreamAfter, &g, nullptr);
    GDRV_fn_vReleaseStreamBuffers(&g);
}

}  // namespace
