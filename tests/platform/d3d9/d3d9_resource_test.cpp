// Textures, surfaces and buffers: creation rules, lock pitches and ranges,
// shared reference counts and the video-memory budget.
#include <algorithm>
#include <cstring>

#include "tests/platform/d3d9/D3D9Kit.h"

using d3d9kit::D3D9Test;

namespace {

// Checks how textures, surfaces and buffers are created, locked, counted and charged to video
// memory, mostly by comparing HRESULTs, pitches and bytes with values worked out by hand. Tests
// that need a special adapter change a copy of the default profile and install it before opening
// the device. Pointers into a resource come from a lock, and the successful locks are paired with
// an unlock before the resource is released. Several tests preset an output pointer to a dummy
// value to prove that a refused creation sets it to null.
TEST_F(D3D9Test, LockPitchFollowsTheFormatClass) {
    struct Case {
        D3DFORMAT format;
        UINT width;
        UINT alignment;
        INT pitch;
    };
    // The expected pitch is the row's byte size rounded up to the alignment. R5G6B5 at width 33
    // takes 66 bytes and becomes 68, R8G8B8 at width 5 takes 15 and becomes 16, and A8R8G8B8 at
    // width 33 takes 132, which an alignment of 64 raises to 192. Block formats count 4x4 blocks
    // instead of texels: DXT1 at width 64 has 16 blocks of 8 bytes, giving 128, while DXT3 has 16
    // of 16 bytes, giving 256.
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, 33, 4, 132},       {D3DFMT_R5G6B5, 33, 4, 68},        {D3DFMT_L8, 5, 4, 8},
        {D3DFMT_L8, 5, 1, 5},                {D3DFMT_R8G8B8, 5, 4, 16},         {D3DFMT_A16B16G16R16F, 3, 4, 24},
        {D3DFMT_A32B32G32R32F, 3, 4, 48},    {D3DFMT_YUY2, 3, 4, 8},            {D3DFMT_DXT1, 64, 4, 128},
        {D3DFMT_DXT3, 64, 4, 256},           {D3DFMT_DXT5, 64, 256, 256},       {D3DFMT_DXT1, 4, 4, 8},
        {D3DFMT_A8R8G8B8, 33, 64, 192},      {D3DFMT_D16_LOCKABLE, 7, 4, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " width " << c.width << " alignment "
                                        << c.alignment);
        d3d9_testing::AdapterProfile profile = d3d9_testing::DefaultProfile();
        profile.pitchAlignment = c.alignment;
        // The profile has to be in place before Open, so that the device is created under this
        // row's alignment.
        d3d9_testing::SetAdapterProfile(profile);
        ASSERT_EQ(Open(Windowed()), D3D_OK);
        IDirect3DSurface9* surface = nullptr;
        // D3DFMT_D16_LOCKABLE is a depth format and is created as a depth-stencil surface; the
        // other formats use a system-memory plain surface, which can be locked.
        const HRESULT created =
            c.format == D3DFMT_D16_LOCKABLE
                ? device->CreateDepthStencilSurface(c.width, 8, c.format, D3DMULTISAMPLE_NONE, 0, FALSE, &surface,
                                                    nullptr)
                : device->CreateOffscreenPlainSurface(c.width, 8, c.format, D3DPOOL_SYSTEMMEM, &surface, nullptr);
        ASSERT_EQ(created, D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        EXPECT_EQ(locked.Pitch, c.pitch);
        ASSERT_NE(locked.pBits, nullptr);
        // The whole locked area is writable (ASan would catch a short allocation).
        const UINT rows = (c.format == D3DFMT_DXT1 || c.format == D3DFMT_DXT3 || c.format == D3DFMT_DXT5) ? 2 : 8;
        std::memset(locked.pBits, 0x5A, static_cast<size_t>(locked.Pitch) * rows);
        EXPECT_EQ(surface->UnlockRect(), D3D_OK);
        surface->Release();
        // Both the device and Direct3D are closed in each pass, because the next one opens them
        // again under a different profile.
        device->Release();
        device = nullptr;
        d3d->Release();
        d3d = nullptr;
    }
}

// Uses one DXT1 texture to show that locks have to follow 4x4 block borders and that levels
// smaller than a block still store a full one.
TEST_F(D3D9Test, BlockFormatsLockWholeBlocksAndEveryMipLevelHoldsAtLeastOne) {
    OpenDefault();
    IDirect3DTexture9* texture = nullptr;
    // Zero levels asks for the full mip chain, which the longer side decides: 64, 32, 16, 8, 4, 2,
    // 1.
    ASSERT_EQ(device->CreateTexture(64, 16, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    ASSERT_EQ(texture->GetLevelCount(), 7u);  // 64x16 down to 1x1
    D3DLOCKED_RECT whole{}, part{};
    ASSERT_EQ(texture->LockRect(0, &whole, nullptr, 0), D3D_OK);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    const RECT blockRect{4, 4, 8, 8};
    ASSERT_EQ(texture->LockRect(0, &part, &blockRect, 0), D3D_OK);
    // Texel (4, 4) starts the second block of the second block row, so it lies one pitch down and
    // one 8-byte DXT1 block to the right. The comparison across two locks relies on the storage
    // staying in place between them.
    EXPECT_EQ(static_cast<BYTE*>(part.pBits), static_cast<BYTE*>(whole.pBits) + whole.Pitch + 8);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    // The left edge at 2 and the right edge at 6 both cut through a block, so the lock is refused
    // even though the rectangle lies inside the texture.
    const RECT split{2, 0, 6, 4};
    EXPECT_EQ(texture->LockRect(0, &part, &split, 0), D3DERR_INVALIDCALL);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(texture->GetLevelDesc(6, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 1u);
    // Level 6 is 1x1 texel but occupies a whole block, hence the pitch of 8 and the 8 bytes
    // cleared.
    ASSERT_EQ(texture->LockRect(6, &part, nullptr, 0), D3D_OK);
    EXPECT_EQ(part.Pitch, 8);
    std::memset(part.pBits, 0, 8);
    texture->UnlockRect(6);
    // Seven levels are numbered 0 to 6, so 7 is the first index out of range.
    EXPECT_EQ(texture->GetLevelDesc(7, &desc), D3DERR_INVALIDCALL);
    texture->Release();
}

// Sets four 16x16 textures against each other that differ only in pool and usage, so the differing
// lock results come from those two alone.
TEST_F(D3D9Test, LockRulesOfPoolsAndUsages) {
    OpenDefault();
    IDirect3DTexture9* fixed = nullptr;
    IDirect3DTexture9* dynamic = nullptr;
    IDirect3DTexture9* managed = nullptr;
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &fixed, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &dynamic, nullptr),
              D3D_OK);
    ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target,
                                    nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    // A default-pool texture can be locked only if it was created as dynamic; neither this one nor
    // the render target was.
    EXPECT_EQ(fixed->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(target->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(dynamic->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD), D3D_OK);
    EXPECT_EQ(dynamic->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
    EXPECT_EQ(dynamic->UnlockRect(0), D3D_OK);
    EXPECT_EQ(dynamic->UnlockRect(0), D3DERR_INVALIDCALL);  // not locked
    // D3DLOCK_DISCARD is accepted on the dynamic texture above but refused on a managed one.
    EXPECT_EQ(managed->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD), D3DERR_INVALIDCALL);
    EXPECT_EQ(managed->LockRect(0, &locked, nullptr, D3DLOCK_READONLY | D3DLOCK_NO_DIRTY_UPDATE), D3D_OK);
    managed->UnlockRect(0);
    // The right edge is exclusive, so 16 would still fit and 17 is one texel too far.
    const RECT outside{0, 0, 17, 4};
    EXPECT_EQ(managed->LockRect(0, &locked, &outside, 0), D3DERR_INVALIDCALL);
    fixed->Release();
    dynamic->Release();
    managed->Release();
    target->Release();
}

// Narrows the adapter's abilities, then tries one creation per table row. Apart from the first,
// each row breaks a rule and must be refused with a null texture.
TEST_F(D3D9Test, TextureCreationRefusesWhatTheAdapterCannotHold) {
    d3d9_testing::AdapterProfile profile = d3d9_testing::DefaultProfile();
    // These three changes are what the rows for odd sizes, excessive width and the missing L8
    // format depend on, and they must be installed before the device is opened.
    profile.caps.TextureCaps |= D3DPTEXTURECAPS_POW2;
    profile.caps.MaxTextureWidth = 2048;
    d3d9_testing::RemoveFormat(profile, D3DFMT_L8);
    d3d9_testing::SetAdapterProfile(profile);
    OpenDefault();
    struct Case {
        const char* what;
        UINT width, height, levels;
        DWORD usage;
        D3DFORMAT format;
        D3DPOOL pool;
        HRESULT expected;
    };
    // The limits are worked out from the sizes. A 16x16 texture has 5 levels (16, 8, 4, 2, 1), so
    // asking for 6 is refused. A 2x2 DXT5 texture is refused because its top level is smaller than
    // a 4x4 block, although lower mip levels may be that small.
    const Case cases[] = {
        {"power of two", 128, 64, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3D_OK},
        {"not a power of two", 100, 60, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {"too wide", 4096, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {"unsupported format", 16, 16, 1, 0, D3DFMT_L8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {"render target outside the default pool", 16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
         D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {"dynamic managed", 16, 16, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {"block format not made of whole blocks", 2, 2, 1, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {"more levels than the chain", 16, 16, 6, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {"block format as render target", 16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_DXT1, D3DPOOL_DEFAULT,
         D3DERR_INVALIDCALL},
        {"zero size", 0, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(1);
        EXPECT_EQ(device->CreateTexture(c.width, c.height, c.levels, c.usage, c.format, c.pool, &texture, nullptr),
                  c.expected);
        // Only a row expected to succeed owns a texture to release; the dummy pointer must never
        // reach Release.
        if (texture && c.expected == D3D_OK) texture->Release();
        if (c.expected != D3D_OK) {
            EXPECT_EQ(texture, nullptr);
        }
    }
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(device->CreateCubeTexture(32, 0, 0, D3DFMT_A16B16G16R16F, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    // An edge of 32 halves down to 1 in six levels, so level 5 is a single texel of four 16-bit
    // channels, which explains the pitch of 8.
    EXPECT_EQ(cube->GetLevelCount(), 6u);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 5, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(locked.Pitch, 8);
    cube->UnlockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 5);
    // The faces run from 0 to 5, with D3DCUBEMAP_FACE_NEGATIVE_Z as the last, so 6 is out of
    // range.
    EXPECT_EQ(cube->LockRect(static_cast<D3DCUBEMAP_FACES>(6), 0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    cube->Release();
}

// Follows one count through both objects: creation makes it 1, GetSurfaceLevel 2 and AddRef 3, and
// the two releases bring it back to 1. The level's surface holds the last reference, so its
// Release ends the texture as well.
TEST_F(D3D9Test, SurfacesOfATextureShareItsReferenceCount) {
    OpenDefault();
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    IDirect3DSurface9* level1 = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(1, &level1), D3D_OK);
    EXPECT_EQ(texture->AddRef(), 3u);
    EXPECT_EQ(texture->Release(), 2u);
    EXPECT_EQ(texture->Release(), 1u);  // the surface keeps the texture alive
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(level1->LockRect(&locked, nullptr, 0), D3D_OK);
    // The level is 4x4 with four DWORDs per row, so index 15 is 3 * 4 + 3, the texel at (3, 3)
    // that is read back below.
    static_cast<DWORD*>(locked.pBits)[15] = 0x11223344;  // 4x4 level, last texel
    level1->UnlockRect();
    EXPECT_EQ(d3d9_testing::ReadTexel(level1, 3, 3), 0x11223344u);
    EXPECT_EQ(d3d9_testing::LiveObjects().size(), 3u);  // Direct3D, the device and the texture
    EXPECT_EQ(level1->Release(), 0u);
}

// Covers the range checks of buffer locks, their nesting and the refusal of malformed buffers.
TEST_F(D3D9Test, BufferLocksStayInsideTheBufferAndNest) {
    OpenDefault();
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(100, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vertices, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateIndexBuffer(600, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr),
              D3D_OK);
    void* whole = nullptr;
    void* part = nullptr;
    ASSERT_EQ(vertices->Lock(0, 0, &whole, D3DLOCK_NOSYSLOCK), D3D_OK);
    // Unlike a texture level, a buffer may be locked again while locked. Offset 40 plus size 60
    // ends exactly at byte 100, the largest range that fits. Each lock needs its own Unlock, so
    // the third Unlock below fails.
    ASSERT_EQ(vertices->Lock(40, 60, &part, D3DLOCK_NOSYSLOCK), D3D_OK);
    EXPECT_EQ(static_cast<BYTE*>(part), static_cast<BYTE*>(whole) + 40);
    std::memset(whole, 1, 100);
    EXPECT_EQ(vertices->Unlock(), D3D_OK);
    EXPECT_EQ(vertices->Unlock(), D3D_OK);
    EXPECT_EQ(vertices->Unlock(), D3DERR_INVALIDCALL);
    // 90 + 20 reaches 110 in a buffer of 100 bytes. The refusal also nulls part, which still held
    // the address from the earlier lock.
    EXPECT_EQ(vertices->Lock(90, 20, &part, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(part, nullptr);
    // A size of 0 means the rest of the buffer, but an offset of 101 already lies beyond its end.
    EXPECT_EQ(vertices->Lock(101, 0, &part, 0), D3DERR_INVALIDCALL);
    D3DINDEXBUFFER_DESC desc{};
    ASSERT_EQ(indices->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Size, 600u);
    EXPECT_EQ(desc.Format, D3DFMT_INDEX16);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    IDirect3DIndexBuffer9* bad = nullptr;
    EXPECT_EQ(device->CreateIndexBuffer(8, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &bad, nullptr), D3DERR_INVALIDCALL);
    IDirect3DVertexBuffer9* empty = reinterpret_cast<IDirect3DVertexBuffer9*>(1);
    EXPECT_EQ(device->CreateVertexBuffer(0, 0, 0, D3DPOOL_MANAGED, &empty, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(empty, nullptr);
    // The four are Direct3D, the device and the two good buffers; the refused creations leave no
    // object behind.
    EXPECT_EQ(d3d9_testing::LiveObjectCount(), 4u);
    EXPECT_NE(d3d9_testing::LeakReport().find("600 bytes, managed pool, write-only"), std::string::npos);
    indices->Release();
    vertices->Release();
}

// A new buffer reads as zeroes through any first lock but one that discards
// the whole buffer, whose caller writes every byte; once written, no later
// lock clears it.
TEST_F(D3D9Test, NewBuffersReadAsZeroesUnlessTheirFirstLockDiscardsThemWhole) {
    OpenDefault();
    struct FirstLock {
        const char* what;
        UINT offset, size;
        DWORD flags;
    };
    // Each row misses the one exception in its own way: no discard flag, a range short of the
    // whole buffer, or a read-only flag beside the discard. Offset 8 with size 0 covers bytes 8 to
    // 199, so it does not count as whole.
    const FirstLock zeroed[] = {
        {"whole, keeping the contents", 0, 0, D3DLOCK_NOSYSLOCK},
        {"whole by its size, keeping the contents", 0, 200, 0},
        {"a part, discarding", 40, 60, D3DLOCK_DISCARD},
        {"the tail from an offset, discarding", 8, 0, D3DLOCK_DISCARD},
        {"whole, reading", 0, 0, D3DLOCK_READONLY},
        {"whole, discarding yet reading", 0, 0, D3DLOCK_DISCARD | D3DLOCK_READONLY},
        {"a part, not overwriting", 0, 100, D3DLOCK_NOOVERWRITE},
    };
    for (const FirstLock& c : zeroed) {
        SCOPED_TRACE(c.what);
        IDirect3DVertexBuffer9* buffer = nullptr;
        ASSERT_EQ(device->CreateVertexBuffer(200, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
        void* first = nullptr;
        ASSERT_EQ(buffer->Lock(c.offset, c.size, &first, c.flags), D3D_OK);
        buffer->Unlock();
        BYTE* whole = nullptr;
        // The second lock spans all 200 bytes, so it also checks those outside the first lock's
        // range. Nothing was written in between.
        ASSERT_EQ(buffer->Lock(0, 0, reinterpret_cast<void**>(&whole), D3DLOCK_READONLY), D3D_OK);
        EXPECT_EQ(std::count(whole, whole + 200, BYTE{0}), 200);
        buffer->Unlock();
        buffer->Release();
    }
    for (const DWORD later : {DWORD{0}, DWORD{D3DLOCK_READONLY}, DWORD{D3DLOCK_DISCARD}}) {
        SCOPED_TRACE(later);
        IDirect3DIndexBuffer9* buffer = nullptr;
        ASSERT_EQ(device->CreateIndexBuffer(200, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
        BYTE* data = nullptr;
        // This is the exception itself, a first lock that discards the whole buffer, given by
        // explicit size. The buffer may hold anything at this point, so the loop below fills every
        // byte before anything is read.
        ASSERT_EQ(buffer->Lock(0, 200, reinterpret_cast<void**>(&data), D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK), D3D_OK);
        // The values run from 1 to 200, which fit in a byte and are never zero, so any later
        // clearing would show.
        for (int i = 0; i < 200; ++i) data[i] = BYTE(i + 1);
        buffer->Unlock();
        ASSERT_EQ(buffer->Lock(100, 50, reinterpret_cast<void**>(&data), later), D3D_OK);
        // The lock starts at byte 100, which holds 101, and its last byte is number 149, which
        // holds 150. Both must survive even when the later lock discards this part.
        EXPECT_EQ(data[0], 101);
        EXPECT_EQ(data[49], 150);
        buffer->Unlock();
        buffer->Release();
    }
}

TEST_F(D3D9Test, DefaultPoolResourcesAreChargedToTheVideoMemoryBudget) {
    d3d9_testing::AdapterProfile profile = d3d9_testing::DefaultProfile();
    // The budget is 1 MiB. A 1024x1024 texture at 4 bytes per texel needs 4 MiB, so the default
    // pool refuses it, while the managed pool takes it without any charge.
    profile.videoMemory = 1u << 20;
    d3d9_testing::SetAdapterProfile(profile);
    OpenDefault();
    IDirect3DTexture9* big = nullptr;
    EXPECT_EQ(device->CreateTexture(1024, 1024, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &big, nullptr),
              D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(big, nullptr);
    ASSERT_EQ(device->CreateTexture(1024, 1024, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &big, nullptr), D3D_OK);
    IDirect3DTexture9* half = nullptr;
    ASSERT_EQ(device->CreateTexture(256, 512, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &half, nullptr), D3D_OK);
    // 256 * 512 * 4 bytes are 512 KiB, which leaves half of the budget. Releasing the texture
    // restores the full 1 MiB, so neither the managed texture nor the device's own back buffer is
    // charged.
    EXPECT_EQ(device->GetAvailableTextureMem(), 512u * 1024u);
    half->Release();
    EXPECT_EQ(device->GetAvailableTextureMem(), 1024u * 1024u);
    big->Release();
}

// Creates a render target that is not lockable, so LockRect refuses it while
// D3D9_LockSurfaceForCopy still reaches its memory.
TEST_F(D3D9Test, OtherPlatformLayersReachSurfacesCallersCannotLock) {
    OpenDefault();
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr),
              D3D_OK);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(target->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
    // The rectangle covers the single texel at (2, 1). The returned pointer already points at it,
    // so the write needs no offset.
    const RECT texel{2, 1, 3, 2};
    ASSERT_EQ(D3D9_LockSurfaceForCopy(target, &locked, &texel, 0), D3D_OK);
    *static_cast<DWORD*>(locked.pBits) = 0x80402010;
    // Copy locks do not nest, so the surface has to be unlocked before it can be locked for
    // copying again.
    EXPECT_EQ(D3D9_LockSurfaceForCopy(target, &locked, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
    ASSERT_EQ(D3D9_UnlockSurfaceForCopy(target), D3D_OK);
    EXPECT_EQ(d3d9_testing::ReadPixel(target, 2, 1), 0x80402010u);
    // Eight texels of 4 bytes make a pitch of 32.
    EXPECT_EQ(d3d9_testing::SurfacePitch(target), 32u);
    target->Release();
}

}  // namespace
