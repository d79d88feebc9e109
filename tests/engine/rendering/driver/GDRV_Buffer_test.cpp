// Reference-counted vertex and index buffers, and the renderer's set of
// dynamic vertex buffers.
#include <gtest/gtest.h>

#include "engine/rendering/driver/detail/GDRV_Buffer.h"
#include "engine/rendering/driver/detail/GDRV_Driver.h"
#include "engine/rendering/driver/detail/GDRV_Resources.h"
#include "tests/engine/rendering/driver/DriverKit.h"

namespace {

class BufferTest : public driverkit::DriverTest {
protected:
    // The base's SetUp must run first, since create uses the window it makes.
    void SetUp() override {
        DriverTest::SetUp();
        ASSERT_TRUE(create(true));
    }
};

// A new handle starts at zero holders, so whoever keeps it must add a reference. Here two are
// added, the first release leaves one, and the second frees the handle, after which vb must not be
// used.
TEST_F(BufferTest, BufferHandlesCountTheirHolders) {
    GDRV_st_BufferHandle* vb = GDRV_fn_pstCreateVertexBuffer(96, GDRV_C_BufferDynamic | GDRV_C_BufferWriteOnly);
    ASSERT_NE(GDRV_fn_pVertexBuffer(vb), nullptr);
    EXPECT_EQ(vb->m_uwRefCount, 0);
    EXPECT_EQ(vb->m_ulByteSize, 96u);
    EXPECT_EQ(vb->m_ulCount, 96u);
    // For a dynamic buffer the second argument chooses between discarding the old contents and
    // promising not to overwrite data in use. Direct3D 9 accepts those two flags only on dynamic
    // buffers, which is why the index buffer below, created with no flags, gets neither.
    EXPECT_EQ(GDRV_fn_ulBufferLockFlags(vb, false), DWORD(D3DLOCK_NOSYSLOCK | D3DLOCK_DISCARD));
    EXPECT_EQ(GDRV_fn_ulBufferLockFlags(vb, true), DWORD(D3DLOCK_NOSYSLOCK | D3DLOCK_NOOVERWRITE));
    GDRV_fn_vAddBufferRef(vb);
    GDRV_fn_vAddBufferRef(vb);
    GDRV_fn_vReleaseVertexBuffer(vb);
    EXPECT_EQ(vb->m_uwRefCount, 1);
    GDRV_fn_vReleaseVertexBuffer(vb);

    // The index buffer is sized in indices, the vertex buffer in bytes. 30 indices of 2 bytes each
    // make 60 bytes, while for the vertex buffer above count and byte size are both 96.
    GDRV_st_BufferHandle* ib = GDRV_fn_poCreateIndexBuffer(30, 0);
    ASSERT_NE(GDRV_fn_pIndexBuffer(ib), nullptr);
    D3DINDEXBUFFER_DESC desc{};
    GDRV_fn_pIndexBuffer(ib)->GetDesc(&desc);
    EXPECT_EQ(desc.Size, 60u);
    EXPECT_EQ(ib->m_ulByteSize, 60u);
    EXPECT_EQ(ib->m_ulCount, 30u);
    EXPECT_EQ(GDRV_fn_ulBufferLockFlags(ib, false), DWORD(D3DLOCK_NOSYSLOCK));
    // A handle nobody took is freed by its first release.
    GDRV_fn_vReleaseIndexBuffer(ib);
    GDRV_fn_vReleaseIndexBuffer(nullptr);

    // A refused buffer still gives a handle, with no buffer in it.
    d3d9_testing::FailCall("IDirect3DDevice9::CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY);
    // Callers must test the buffer inside the handle, as the handle itself is not null even when
    // creation failed, and it still has to be released.
    GDRV_st_BufferHandle* refused = GDRV_fn_pstCreateVertexBuffer(64, 0);
    EXPECT_EQ(GDRV_fn_pVertexBuffer(refused), nullptr);
    GDRV_fn_vReleaseVertexBuffer(refused);
    // A refused index buffer has no indices to draw.
    d3d9_testing::FailCall("IDirect3DDevice9::CreateIndexBuffer", D3DERR_OUTOFVIDEOMEMORY);
    refused = GDRV_fn_poCreateIndexBuffer(30, 0);
    EXPECT_EQ(GDRV_fn_pIndexBuffer(refused), nullptr);
    // The byte size still tells what was asked for, so it does not show whether a buffer exists;
    // the count of 0 does.
    EXPECT_EQ(refused->m_ulByteSize, 60u);
    EXPECT_EQ(refused->m_ulCount, 0u);
    GDRV_fn_vReleaseIndexBuffer(refused);
}

TEST_F(BufferTest, TheDynamicSetIsFilledOnlyOnceCreatedAndReleasedWhole) {
    GDRV_st_VertexBufferSet set{};
    // Before the renderer makes it, nothing is added.
    GDRV_fn_vAddVertexBuffers(&set, 3);
    EXPECT_EQ(BAS_fn_ulGetCount(&set.m_stBuffers), 0u);

    GDRV_fn_poCreateVertexBufferSet(&set);
    GDRV_fn_vAddVertexBuffers(&set, 3);
    ASSERT_EQ(BAS_fn_ulGetCount(&set.m_stBuffers), 3u);
    GDRV_st_BufferHandle* first = *BAS_fn_pGetElement(&set.m_stBuffers, 0);
    // The set itself is the one holder, so its release frees the buffers and leaves first
    // dangling.
    EXPECT_EQ(first->m_uwRefCount, 1);
    EXPECT_EQ(first->m_ulByteSize, GDRV_C_DynamicVertexBufferBytes);
    EXPECT_EQ(first->m_ulCreationFlags, uint32_t(GDRV_C_BufferDynamic | GDRV_C_BufferWriteOnly));

    // A buffer the device refuses is left out.
    d3d9_testing::FailCall("IDirect3DDevice9::CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY, 1, 1);
    // Of the three requested one is refused, so the set grows from 3 to 3 + 2 = 5. Code that uses
    // the set must go by its count, not by the number it asked for.
    GDRV_fn_vAddVertexBuffers(&set, 3);
    EXPECT_EQ(BAS_fn_ulGetCount(&set.m_stBuffers), 5u);

    GDRV_fn_vReleaseVertexBufferSet(&set);
    EXPECT_EQ(BAS_fn_ulGetCount(&set.m_stBuffers), 0u);
    // Releasing empties the set but leaves it marked as created, so it can be filled again without
    // another create call. Destroying also clears the mark, which returns the set to the state in
    // which adding does nothing.
    EXPECT_EQ(set.m_ucCreated, 1);
    GDRV_fn_vAddVertexBuffers(&set, 1);
    EXPECT_EQ(BAS_fn_ulGetCount(&set.m_stBuffers), 1u);
    GDRV_fn_vDestroyVertexBufferSet(&set);
    EXPECT_EQ(set.m_ucCreated, 0);
}

}  // namespace
