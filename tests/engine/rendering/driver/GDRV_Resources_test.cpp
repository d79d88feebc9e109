// Device resources: usage and pool from the engine's creation flags, sizes
// raised to powers of two, format fall-backs, creation failures, the
// reference-counted handle, the declaration table and texture records.
#include <gtest/gtest.h>

#include "engine/rendering/driver/detail/GDRV_Buffer.h"
#include "engine/rendering/driver/detail/GDRV_Driver.h"
#include "engine/rendering/driver/detail/GDRV_FormatClass.h"
#include "engine/rendering/driver/detail/GDRV_Resources.h"
#include "engine/rendering/driver/detail/GDRV_TextureHandle.h"
#include "engine/foundation/memory/MEM.h"
#include "tests/engine/rendering/driver/DriverKit.h"
#include "tests/kit/Kit.h"

namespace {

// The tests start a driver on a simulated adapter, make resources through the GDRV creation
// functions, and compare what the device describes with what was asked for. The adapter profile
// has to be set before the driver is created, so start does both in that order. Failures are
// injected just before the call meant to meet them, and counts of live device objects show when
// something was really released. Texture records and handles are let go through their own release
// functions, while plain device objects are released directly. One group of tests needs no device
// and checks the rounding arithmetic alone.
class ResourceTest : public driverkit::DriverTest {
protected:
    // The driver pointer is read again at each call, so a test may destroy the driver and start a
    // second one on another adapter. The profile goes in first because the tests expect the
    // capability bits to reflect it.
    void start(const d3d9_testing::AdapterProfile& profile = d3d9_testing::DefaultProfile()) {
        d3d9_testing::SetAdapterProfile(profile);
        ASSERT_TRUE(create(true));
        driver = GDRV_g_pstDriver;
    }
    GDRV_cl_Driver* driver = nullptr;
};

// Level 0 carries the full size of the texture together with its format, usage and pool, so one
// description answers most checks below.
D3DSURFACE_DESC LevelDesc(IDirect3DTexture9* t) {
    D3DSURFACE_DESC d{};
    t->GetLevelDesc(0, &d);
    return d;
}

TEST_F(ResourceTest, BufferFlagsGiveUsageAndPool) {
    start();
    // The rows show how the bits combine. Bit 0x1 asks for a dynamic buffer and moves it to the
    // default pool, even beside 0x10, which alone selects system memory. Bit 0x4 wins over 0x8, so
    // 0x4 | 0x8 gives points without patches.
    struct Case {
        uint8_t flags;
        bool software;
        DWORD usage;
        D3DPOOL pool;
    };
    const Case cases[] = {
        {0, false, 0, D3DPOOL_MANAGED},
        {0x1 | 0x2, true, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY | D3DUSAGE_SOFTWAREPROCESSING, D3DPOOL_DEFAULT},
        {0x4 | 0x8, false, D3DUSAGE_POINTS, D3DPOOL_MANAGED},
        {0x8, false, D3DUSAGE_RTPATCHES, D3DPOOL_MANAGED},
        {0x10, false, 0, D3DPOOL_SYSTEMMEM},
        {0x10 | 0x1, false, D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT},
    };
    // Kept so that the real capabilities can be put back after the loop has cleared a bit for the
    // software case.
    const uint32_t hardware = driver->m_ulCapabilities;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.flags));
        // Without the shader path bit the driver must add software processing to the usage; the
        // row for 0x1 | 0x2 is the one that expects it.
        driver->m_ulCapabilities = c.software ? hardware & ~GDRV_C_CapShaderPath : hardware;
        IDirect3DVertexBuffer9* vb = GDRV_fn_pCreateVertexBuffer(96, c.flags);
        ASSERT_NE(vb, nullptr);
        D3DVERTEXBUFFER_DESC vd{};
        vb->GetDesc(&vd);
        EXPECT_EQ(vd.Usage, c.usage);
        EXPECT_EQ(vd.Pool, c.pool);
        EXPECT_EQ(vd.Size, 96u);
        // An FVF of 0 means that the buffer itself names no vertex layout.
        EXPECT_EQ(vd.FVF, 0u);
        vb->Release();
    }
    // The index buffer below expects no software processing in its usage, so the saved
    // capabilities must be back before it is made.
    driver->m_ulCapabilities = hardware;
    IDirect3DIndexBuffer9* ib = GDRV_fn_pCreateIndexBuffer(300, 0x4 | 0x2);  // points mean nothing to indices
    ASSERT_NE(ib, nullptr);
    D3DINDEXBUFFER_DESC id{};
    ib->GetDesc(&id);
    // The size is given as a number of indices here, not in bytes as for vertex buffers: 300
    // indices of 2 bytes make 600.
    EXPECT_EQ(id.Size, 600u);
    EXPECT_EQ(id.Format, D3DFMT_INDEX16);
    EXPECT_EQ(id.Usage, D3DUSAGE_WRITEONLY);
    ib->Release();
}

TEST_F(ResourceTest, InjectedCreationFailuresGiveNullAndZeroSize) {
    start();
    d3d9_testing::FailCall("CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(GDRV_fn_pCreateVertexBuffer(64, 0x1), nullptr);
    d3d9_testing::FailCall("CreateIndexBuffer", E_OUTOFMEMORY);
    EXPECT_EQ(GDRV_fn_pCreateIndexBuffer(64, 0), nullptr);
    // A value other than 0 shows that the failing call itself writes the zero instead of leaving
    // the variable alone.
    uint32_t bytes = 1234;
    d3d9_testing::FailCall("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(GDRV_fn_pCreateTexture(GDRV_k_FormatA8R8G8B8, &bytes, 64, 64, 1, 0), nullptr);
    EXPECT_EQ(bytes, 0u);
    bytes = 1234;
    d3d9_testing::FailCall("CreateCubeTexture", D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(GDRV_fn_pCreateCubeTexture(&bytes, 32, 1, 0), nullptr);
    EXPECT_EQ(bytes, 0u);
    d3d9_testing::FailCall("CreateVertexDeclaration", D3DERR_INVALIDCALL);
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    EXPECT_EQ(GDRV_fn_pCreateVertexDeclaration(elements), nullptr);
    // One injection with a count of 2 serves both creations below, which each ask the device for a
    // texture.
    d3d9_testing::FailCall("CreateTexture", D3DERR_OUTOFVIDEOMEMORY, 2);
    EXPECT_EQ(GDRV_fn_pCreateSmallRenderTexture(), nullptr);
    EXPECT_EQ(GDRV_fn_pCreateRampTexture(), nullptr);

    // A texture record whose creation fails keeps no texture and no size.
    MAT_cl_Texture* record = GDRV_fn_pstNewTextureHandle();
    d3d9_testing::FailCall("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
    GDRV_fn_vCreateTextureHandle(record, GDRV_k_FormatDXT1, 1, 64, 64, 0);
    EXPECT_EQ(record->m_pstTexture, nullptr);
    EXPECT_EQ(record->m_ulByteSize, 0u);
    EXPECT_EQ(record->m_uwWidth, 0);
    // Both outputs start with values that are neither null nor zero, so the checks prove that a
    // refused lock clears them.
    void* bits = reinterpret_cast<void*>(1);
    uint16_t pitch = 9;
    EXPECT_FALSE(GDRV_fn_bLockTextureLevel(record, 0, 0, &bits, &pitch));
    EXPECT_EQ(bits, nullptr);
    EXPECT_EQ(pitch, 0);
    GDRV_fn_vReleaseTextureHandle(record);
}

TEST_F(ResourceTest, TexturesArePowerOfTwoOnlyWhereTheDeviceNeedsIt) {
    d3d9_testing::AdapterProfile p = d3d9_testing::DefaultProfile();
    // A device that reports POW2 without the conditional flag takes only power-of-two sizes, so
    // the driver must leave its own NonPow2 capability clear.
    p.caps.TextureCaps |= D3DPTEXTURECAPS_POW2;
    p.caps.TextureCaps &= ~D3DPTEXTURECAPS_NONPOW2CONDITIONAL;
    start(p);
    ASSERT_EQ(driver->m_ulCapabilities & GDRV_C_CapNonPow2, 0u);
    uint32_t bytes = 0;
    IDirect3DTexture9* t = GDRV_fn_pCreateTexture(GDRV_k_FormatA8R8G8B8, &bytes, 100, 60, 1, 0);
    ASSERT_NE(t, nullptr);
    // Width and height are raised separately to the next power: 100 becomes 128 and 60 becomes 64.
    // The byte count follows the raised size, 128 x 64 x 4 = 32768.
    EXPECT_EQ(LevelDesc(t).Width, 128u);
    EXPECT_EQ(LevelDesc(t).Height, 64u);
    EXPECT_EQ(bytes, 128u * 64u * 4u);
    t->Release();

    MAT_cl_Texture* record = GDRV_fn_pstNewTextureHandle();
    GDRV_fn_vCreateTextureHandle(record, GDRV_k_FormatA8R8G8B8, 1, 100, 100, 0);
    EXPECT_EQ(record->m_uwWidth, 128);
    EXPECT_EQ(record->m_uwHeight, 128);
    // The flag describes the texture that was made. At 128 x 128 it stays clear although 100 x 100
    // was asked for.
    EXPECT_EQ(record->m_ucFillFlags & MAT_C_FillNotPow2, 0);
    GDRV_fn_vReleaseTextureHandle(record);

    // The capabilities belong to the running driver, so it has to go before a different adapter
    // profile can take effect.
    GDRV_fn_vDestroyDriver();
    start();  // the default adapter takes any size
    ASSERT_NE(driver->m_ulCapabilities & GDRV_C_CapNonPow2, 0u);
    // The byte count is optional; null is accepted here.
    t = GDRV_fn_pCreateTexture(GDRV_k_FormatA8R8G8B8, nullptr, 100, 60, 1, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(LevelDesc(t).Width, 100u);
    EXPECT_EQ(LevelDesc(t).Height, 60u);
    t->Release();
    record = GDRV_fn_pstNewTextureHandle();
    GDRV_fn_vCreateTextureHandle(record, GDRV_k_FormatA8R8G8B8, 1, 100, 100, 0);
    EXPECT_EQ(record->m_uwWidth, 100);
    EXPECT_NE(record->m_ucFillFlags & MAT_C_FillNotPow2, 0);
    GDRV_fn_vReleaseTextureHandle(record);
}

TEST_F(ResourceTest, UnsupportedFormatsFallBack) {
    d3d9_testing::AdapterProfile p = d3d9_testing::DefaultProfile();
    // The format has to leave the profile before start hands the profile to the simulated adapter.
    d3d9_testing::RemoveFormat(p, D3DFMT_L8);
    start(p);
    IDirect3DTexture9* t = GDRV_fn_pCreateTexture(GDRV_k_FormatL8, nullptr, 16, 16, 1, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(LevelDesc(t).Format, D3DFMT_X8R8G8B8);
    t->Release();

    // The record describes what was made, not what was asked.
    MAT_cl_Texture* record = GDRV_fn_pstNewTextureHandle();
    GDRV_fn_vCreateTextureHandle(record, GDRV_k_FormatL8, 0, 64, 32, 0);
    EXPECT_EQ(record->m_ucFormatClass, GDRV_k_FormatX8R8G8B8);
    // A level count of 0 asks for the full chain. For 64 x 32 the larger side decides: 64, 32, 16,
    // 8, 4, 2 and 1 are 7 levels.
    EXPECT_EQ(record->m_ucLevelCount, 7);
    EXPECT_EQ(record->m_ulByteSize, GDRV_fn_ulTextureByteSize(record->m_pstTexture));
    GDRV_fn_vReleaseTextureHandle(record);

    // 64-bit render targets are made as A8R8G8B8 while the 64-bit bit is clear.
    t = GDRV_fn_pCreateTexture(GDRV_k_FormatA16B16G16R16F, nullptr, 16, 16, 1, GDRV_C_TextureRenderTarget);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(LevelDesc(t).Format, D3DFMT_A8R8G8B8);
    // Direct3D 9 accepts render targets in the default pool only, so the pool has to follow from
    // the usage flag.
    EXPECT_EQ(LevelDesc(t).Pool, D3DPOOL_DEFAULT);
    EXPECT_EQ(LevelDesc(t).Usage, D3DUSAGE_RENDERTARGET);
    t->Release();
}

TEST_F(ResourceTest, ClassZeroCreatesNothing) {
    start();
    MAT_cl_Texture* record = GDRV_fn_pstNewTextureHandle();
    // Cleared after start and just before the call, so textures made while the driver came up
    // cannot disturb the count of zero.
    d3d9_testing::ClearCallCounts();
    GDRV_fn_vCreateTextureHandle(record, 0, 1, 64, 64, 0);
    EXPECT_EQ(record->m_pstTexture, nullptr);
    EXPECT_EQ(record->m_ulByteSize, 0u);
    EXPECT_EQ(d3d9_testing::CallCount("CreateTexture"), 0u);
    GDRV_fn_vReleaseTextureHandle(record);
}

TEST_F(ResourceTest, HandleReleasesItsObjectWithTheLastReference) {
    start();
    IDirect3DVertexBuffer9* vb = GDRV_fn_pCreateVertexBuffer(64, 0);
    // There is nothing to own without an object, so no handle is made either.
    EXPECT_EQ(GDRV_fn_pstWrapResource(nullptr, 4, 1), nullptr);
    GDRV_st_Handle* h = GDRV_fn_pstWrapResource(vb, 64, 1);
    ASSERT_NE(h, nullptr);
    // Wrapping takes no reference. Whoever keeps the handle has to add one, otherwise the first
    // release finds a count of 0 and is refused.
    EXPECT_EQ(h->m_uwRefCount, 0);
    EXPECT_EQ(h->m_ucFlag, 1);
    EXPECT_EQ(h->m_ulOwner, 0u);
    GDRV_fn_vAddResourceRef(h);
    GDRV_fn_vAddResourceRef(h);
    GDRV_fn_vReleaseResourceRef(h);
    EXPECT_EQ(h->m_uwRefCount, 1);
    EXPECT_EQ(GDRV_fn_pHandleObject(h), vb);
    // Counted while one reference is left, so the difference after the next release is the vertex
    // buffer alone.
    const size_t alive = d3d9_testing::LiveObjectCount();
    GDRV_fn_vReleaseResourceRef(h);  // frees the buffer and the handle
    EXPECT_EQ(d3d9_testing::LiveObjectCount(), alive - 1);

    // This handle lives on the stack with a count of 0. Releasing it must not free it, and the
    // owner read afterwards shows that its contents were left as they were.
    GDRV_st_Handle local;
    GDRV_fn_vInitHandle(&local, nullptr, 7, 0);
    kit::DbgCapture capture;
    GDRV_fn_vReleaseResourceRef(&local);  // nobody holds it: refused, not freed
    EXPECT_TRUE(capture.contains(DBG_k_Error, "holds no reference"));
    EXPECT_EQ(local.m_ulOwner, 7u);
}

// While the heap holds frees (a frame's drawing reads copies that may name
// them), a resource handle, a buffer handle or a texture record released to
// nothing keeps its device object and its bytes until the hold ends.
TEST_F(ResourceTest, DeviceObjectsReleasedDuringAHoldGoWhenItEnds) {
    start();
    GDRV_st_Handle* h = GDRV_fn_pstWrapResource(GDRV_fn_pCreateVertexBuffer(64, 0), 64, 1);
    // Wrapping leaves the count at 0, so this reference makes the release during the hold the last
    // one. The buffer handle and the texture record need no such step.
    GDRV_fn_vAddResourceRef(h);
    GDRV_st_BufferHandle* buffer = GDRV_fn_pstCreateVertexBuffer(128, 0);
    MAT_cl_Texture* texture = GDRV_fn_pstNewTextureHandle();
    GDRV_fn_vCreateTextureHandle(texture, GDRV_k_FormatA8R8G8B8, 1, 16, 16, 0);
    ASSERT_NE(texture->m_pstTexture, nullptr);
    IDirect3DTexture9* object = texture->m_pstTexture;
    // Taken once the three device objects exist, and before the hold, so it can be compared both
    // during and after it.
    const size_t alive = d3d9_testing::LiveObjectCount();
    MEM_fn_vBeginHold();
    GDRV_fn_vReleaseResourceRef(h);
    GDRV_fn_vReleaseVertexBuffer(buffer);
    GDRV_fn_vReleaseTextureHandle(texture);
    EXPECT_EQ(d3d9_testing::LiveObjectCount(), alive);
    // These reads through released handles are valid only while the hold lasts. After it ends, the
    // three pointers must not be used again.
    EXPECT_NE(GDRV_fn_pHandleObject(h), nullptr);
    EXPECT_NE(buffer->m_poBuffer, nullptr);
    EXPECT_EQ(buffer->m_ulByteSize, 128u);
    EXPECT_EQ(texture->m_pstTexture, object);
    MEM_fn_vEndHold();
    // Three objects go at once: the wrapped vertex buffer, the one behind the buffer handle, and
    // the texture.
    EXPECT_EQ(d3d9_testing::LiveObjectCount(), alive - 3);
    EXPECT_EQ(MEM_fn_ulHeldCount(), 0u);
}

TEST_F(ResourceTest, DeclarationTableIsEmptiedBeforeResizing) {
    start();
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    const size_t before = d3d9_testing::LiveObjectCount();
    GDRV_fn_vResizeVertexDeclarationTable(81);
    // Filling needs a table that already has its slots; indices 0 to 80 are valid for a size of
    // 81.
    for (uint32_t i = 0; i < 81; ++i) GDRV_fn_vCreateVertexDeclarationAt(i, elements);
    GDRV_fn_vCreateVertexDeclarationAt(81, elements);  // outside: nothing
    GDRV_fn_vCreateVertexDeclarationAt(3, elements);   // replaces the old one
    // Slot 3 was written twice but counts once, since its first declaration is released on
    // replacement. The write at index 81 added nothing.
    EXPECT_EQ(d3d9_testing::LiveObjectCount(), before + 81);
    // Asking for the same size still empties the table: the 81 declarations are released and the
    // slots are null again.
    GDRV_fn_vResizeVertexDeclarationTable(81);
    EXPECT_EQ(d3d9_testing::LiveObjectCount(), before);
    EXPECT_EQ(driver->m_uwVertexDeclarationCount, 81);
    EXPECT_EQ(driver->m_ppstVertexDeclarations[80], nullptr);
    // A size of 0 gives up the array itself, so the pointer is null and there is no empty table.
    GDRV_fn_vResizeVertexDeclarationTable(0);
    EXPECT_EQ(driver->m_ppstVertexDeclarations, nullptr);
}

TEST_F(ResourceTest, PalettesAndTheirAlpha) {
    d3d9_testing::AdapterProfile p = d3d9_testing::DefaultProfile();
    // The palette format is added to the profile by hand, because the test needs the device to
    // accept a P8 texture.
    d3d9_testing::AddFormat(p, D3DFMT_P8, 0, d3d9_testing::RTypeBit(D3DRTYPE_TEXTURE));
    start(p);
    MAT_cl_Texture* record = GDRV_fn_pstNewTextureHandle();
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(driver->m_pstDevice->CreateTexture(8, 8, 1, 0, D3DFMT_P8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    PALETTEENTRY palette[256];
    // Each entry differs, so a mix-up of index or channel shows. Entry 3 is red 3, green 252, blue
    // 7 and alpha 255, which reads back as 0xFF03FC07.
    for (int i = 0; i < 256; ++i) palette[i] = PALETTEENTRY{BYTE(i), BYTE(255 - i), 7, 255};
    // The record takes the counter's current value as its palette number, and the counter then
    // moves on by one.
    const uint32_t first = GDRV_g_ulPaletteCounter;
    GDRV_fn_vSetTextureHandleTexture(record, t, palette, 64);
    EXPECT_EQ(record->m_ulPaletteNumber, first);
    EXPECT_EQ(GDRV_g_ulPaletteCounter, first + 1);
    EXPECT_EQ(record->m_ucFormatClass, GDRV_k_FormatP8);
    EXPECT_FALSE(GDRV_fn_bTextureHasAlpha(record));
    EXPECT_EQ(GDRV_fn_ulPaletteEntryARGB(record, 3), 0xFF03FC07u);
    uint32_t argb[256];
    ASSERT_TRUE(GDRV_fn_bReadPaletteARGB(record, argb));
    // One entry with an alpha below 255 is enough to make the whole texture count as having alpha.
    argb[200] = 0x80112233u;
    ASSERT_TRUE(GDRV_fn_bWritePaletteARGB(record, argb));
    EXPECT_TRUE(GDRV_fn_bTextureHasAlpha(record));
    PALETTEENTRY onDevice[256];
    driver->m_pstDevice->GetPaletteEntries(first, onDevice);
    // Writing the palette also sends it to the device under the record's number. Entry 3 was not
    // changed, so its green is still 255 - 3 = 252.
    EXPECT_EQ(onDevice[3].peGreen, 252);
    GDRV_fn_vReleaseTextureHandle(record);

    // A record without a palette refuses both directions, so the array words is never filled and
    // must not be read.
    MAT_cl_Texture* plain = GDRV_fn_pstNewTextureHandle();
    uint32_t words[256];
    EXPECT_FALSE(GDRV_fn_bReadPaletteARGB(plain, words));
    EXPECT_FALSE(GDRV_fn_bWritePaletteARGB(plain, words));
    GDRV_fn_vReleaseTextureHandle(plain);
}

TEST_F(ResourceTest, LevelLocksAndSurfaceHandles) {
    start();
    MAT_cl_Texture* record = GDRV_fn_pstNewTextureHandle();
    GDRV_fn_vCreateTextureHandle(record, GDRV_k_FormatDXT1, 2, 64, 64, 0);
    void* bits = nullptr;
    uint16_t pitch = 0;
    ASSERT_TRUE(GDRV_fn_bLockTextureLevel(record, 1, GDRV_C_LockReadOnly, &bits, &pitch));
    EXPECT_EQ(pitch, 64u);  // 8 blocks of 8 bytes
    GDRV_fn_vUnlockTextureLevel(record, 1);
    // The record has levels 0 and 1, so level 2 is the first one outside and cannot be locked.
    EXPECT_FALSE(GDRV_fn_bLockTextureLevel(record, 2, 0, &bits, &pitch));
    EXPECT_EQ(GDRV_fn_ulTextureRowBytes(record), 32u);  // 2048 bytes over 64 rows
    // DXT1 stores 4 x 4 texels in 8 bytes. Level 0 has 16 x 16 blocks, 2048 bytes, and level 1 has
    // 8 x 8 blocks, 512 bytes.
    EXPECT_EQ(GDRV_fn_ulTextureHandleByteSize(record), 2048u + 512u);
    GDRV_st_Handle* surface = nullptr;
    GDRV_fn_pGetTextureSurfaceHandle(record, &surface);
    ASSERT_NE(surface, nullptr);
    // Unlike a freshly wrapped handle, this one arrives with a reference already counted for the
    // caller, who has to release it.
    EXPECT_EQ(surface->m_uwRefCount, 1);
    EXPECT_EQ(GDRV_fn_uwSurfaceWidth(surface), 64);
    EXPECT_EQ(GDRV_fn_ulSurfaceFormatClass(surface), GDRV_k_FormatDXT1);
    GDRV_fn_vReleaseResourceRef(surface);
    GDRV_fn_vReleaseTextureHandle(record);

    EXPECT_EQ(GDRV_fn_ulD3DLockFlags(0), 0u);
    EXPECT_EQ(GDRV_fn_ulD3DLockFlags(GDRV_C_LockReadOnly), 0x8010u);
    EXPECT_EQ(GDRV_fn_ulD3DLockFlags(GDRV_C_LockReadOnly | GDRV_C_LockNoOverwrite), 0x9010u);
    // Discard wins over read-only: the 0x8010 that read-only gives on its own is absent.
    // No-overwrite, in the line above, is added to it instead.
    EXPECT_EQ(GDRV_fn_ulD3DLockFlags(GDRV_C_LockDiscard | GDRV_C_LockReadOnly), 0x2000u);
}

TEST(GDRV_ResourceMath, PowersOfTwo) {
    // Zero stays 0 and an exact power stays itself; only values between two powers are raised.
    EXPECT_EQ(GDRV_fn_ulNextPowerOfTwo(0), 0u);
    EXPECT_EQ(GDRV_fn_ulNextPowerOfTwo(1), 1u);
    EXPECT_EQ(GDRV_fn_ulNextPowerOfTwo(1000), 1024u);
    EXPECT_EQ(GDRV_fn_ulNextPowerOfTwo(1024), 1024u);
}

}  // namespace

namespace {

TEST_F(ResourceTest, CubeTexturesAreHalfFloatAndRaisedWhereNeeded) {
    d3d9_testing::AdapterProfile p = d3d9_testing::DefaultProfile();
    // Cube textures have a capability flag of their own, separate from the one for plain textures.
    p.caps.TextureCaps |= D3DPTEXTURECAPS_CUBEMAP_POW2;
    start(p);
    uint32_t bytes = 0;
    IDirect3DCubeTexture9* cube = GDRV_fn_pCreateCubeTexture(&bytes, 24, 1, GDRV_C_TextureRenderTarget);
    ASSERT_NE(cube, nullptr);
    D3DSURFACE_DESC d{};
    cube->GetLevelDesc(0, &d);
    // The edge of 24 is raised to 32. The size then covers six faces of 32 x 32 texels at 8 bytes,
    // four half floats each: 49152.
    EXPECT_EQ(d.Width, 32u);
    EXPECT_EQ(d.Format, D3DFMT_A16B16G16R16F);
    EXPECT_EQ(d.Pool, D3DPOOL_DEFAULT);
    EXPECT_EQ(bytes, 6u * 32u * 32u * 8u);
    cube->Release();
}

TEST_F(ResourceTest, ShadersReportTheirFunctionSize) {
    start();
    // A version token followed directly by the end token is the shortest shader, so the reported
    // size must be 2 x 4 = 8 bytes.
    const DWORD pixel[] = {D3DPS_VERSION(2, 0), 0x0000FFFF};
    uint32_t size = 0;
    IDirect3DPixelShader9* ps = GDRV_fn_pCreatePixelShader(pixel, &size);
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(size, sizeof pixel);
    ps->Release();
    const DWORD vertex[] = {D3DVS_VERSION(2, 0), 0x0000FFFF};
    IDirect3DVertexShader9* vs = GDRV_fn_pCreateVertexShader(vertex, nullptr);
    ASSERT_NE(vs, nullptr);
    vs->Release();
    d3d9_testing::FailCall("CreatePixelShader", D3DERR_INVALIDCALL);
    // A failed shader creation leaves the size as it was, whereas the texture functions set theirs
    // to 0 on failure.
    size = 5;
    EXPECT_EQ(GDRV_fn_pCreatePixelShader(pixel, &size), nullptr);
    EXPECT_EQ(size, 5u);
}

TEST_F(ResourceTest, RenderTargetFormatChecks) {
    d3d9_testing::AdapterProfile p = d3d9_testing::DefaultProfile();
    // R32F is taken away, so the refusal below comes from asking the adapter and not from the
    // format class alone. Class 0 is refused as well.
    d3d9_testing::RemoveFormat(p, D3DFMT_R32F);
    start(p);
    EXPECT_TRUE(GDRV_fn_bCanRenderToFormatClass(GDRV_k_FormatA8R8G8B8, driver));
    EXPECT_FALSE(GDRV_fn_bCanRenderToFormatClass(GDRV_k_FormatR32F, driver));
    EXPECT_FALSE(GDRV_fn_bCanRenderToFormatClass(0, driver));
}

}  // namespace
