// Holders of Direct3D objects: the cube-map dump (file names, sizes, pixel
// rules, refusals and a failing lock), the engine's cube faces, the face
// bases, and buffer holders whose device objects are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/detail/GDRV_Buffer.h"
#include "engine/rendering/driver/detail/GDRV_Resources.h"
#include "engine/rendering/driver/detail/GDRV_ResourceHolders.h"
#include "engine/rendering/driver/detail/GDRV_TextureHandle.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/math/MATH.h"
#include "platform/d3d9/d3d9_api.h"
#include "tests/engine/rendering/driver/DriverKit.h"
#include "tests/kit/Kit.h"

namespace {

// Exercises the cube texture and buffer holders through a device made by the fixture. Tests put
// known texels straight into Direct3D faces, then read them back through the engine's lock calls
// or from the picture files a dump writes into the test folder. Two face orders are in play: the
// engine's, which also numbers the dump files, and Direct3D's; GDRV_fn_ulCubeFace turns the first
// into the second. The fixture keeps one holder pointer that TearDown releases, so a test that
// releases it early must null or replace it. The basis test needs no device and stands outside the
// fixture.
constexpr const char* kHolderSuffixes[6] = {"_PosX", "_NegX", "_PosY", "_NegY", "_PosZ", "_NegZ"};

class GDRVHolders : public driverkit::DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        ASSERT_TRUE(create());
    }
    void TearDown() override {
        // The holder goes before the base fixture is torn down, while the device setup it was made
        // under still stands.
        if (holder) GDRV_fn_vReleaseCubeTextureHolder(holder);
        DriverTest::TearDown();
    }
    // A one-level cube texture of that format and edge in a new holder.
    void makeCube(D3DFORMAT format, UINT edge) {
        IDirect3DCubeTexture9* cube = nullptr;
        // Managed textures can be locked by the CPU, which poke relies on. The reference made here
        // passes to the holder, so the fixture never calls Release on the cube.
        ASSERT_EQ(GDRV_fn_pGetDevice()->CreateCubeTexture(edge, 1, 0, format, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
        holder = GDRV_fn_pstNewCubeTextureHolder();
        GDRV_fn_vAttachCubeTexture(holder, cube);
    }
    // Writes the bytes at the start of Direct3D face f, level 0.
    void poke(uint32_t d3dFace, const void* bytes, size_t size) {
        // The face is a Direct3D number, not an engine one. The row pitch is ignored, so the bytes
        // must fit in the first row; the callers write a single texel.
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(holder->m_pstCube->LockRect(static_cast<D3DCUBEMAP_FACES>(d3dFace), 0, &locked, nullptr, 0), D3D_OK);
        std::memcpy(locked.pBits, bytes, size);
        holder->m_pstCube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(d3dFace), 0);
    }
    std::vector<uint8_t> read(const std::string& name) const {
        // A file that cannot be opened reads as an empty vector, so the size checks in the tests
        // also catch a missing picture.
        std::ifstream in(folder / name, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Pictures written into the test's folder (not the settings file).
    size_t fileCount() const {
        size_t count = 0;
        // The iterator does not descend into subfolders, so only files directly in the test folder
        // count.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.is_regular_file() && entry.path().filename() != "Valdren.ini") ++count;
        return count;
    }
    std::string path(const std::string& name) const { return (folder / name).string(); }

    GDRV_st_CubeTextureHolder* holder = nullptr;
};

TEST_F(GDRVHolders, ACubeDumpsSixPicturesOfItsFaces) {
    makeCube(D3DFMT_X8R8G8B8, 16);
    // Each engine face gets its own first pixel; the file of dump face i is
    // engine face i.
    for (uint32_t i = 0; i < 6; ++i) {
        // In X8R8G8B8 the top byte 0x11 is unused, so the picture should hold red 0x22, green 0x33
        // and blue 0x44 + i. Blue reaches 0x49 at face 5, so no carry disturbs green.
        const uint32_t pixel = 0x11223344u + i;
        poke(GDRV_fn_ulCubeFace(i), &pixel, sizeof pixel);
    }
    GDRV_fn_vDumpCubeMap(holder, path("sky.ppm").c_str());
    const std::string header = "P6\n16 16\n255\n";
    for (uint32_t i = 0; i < 6; ++i) {
        const std::vector<uint8_t> bytes = read(std::string("sky") + kHolderSuffixes[i] + ".ppm");
        // The header takes 3 + 6 + 4 = 13 bytes and the pixels 16 * 16 * 3 = 768, 781 together.
        ASSERT_EQ(bytes.size(), 781u) << kHolderSuffixes[i];
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 13), header);
        EXPECT_EQ((std::vector<int>{bytes[13], bytes[14], bytes[15]}), (std::vector<int>{0x22, 0x33, 0x44 + int(i)}));
    }
    EXPECT_EQ(holder->m_ucFlag, 0);
}

TEST_F(GDRVHolders, PixelRulesByFormat) {
    struct Case {
        const char* name;
        D3DFORMAT format;
        std::vector<uint8_t> texel;
        std::vector<int> rgb;
    };
    // Gives the two bytes of a value as a 16-bit float in memory order, ready for poke.
    auto half = [](float value) {
        D3DXFLOAT16 h;
        D3DXFloat32To16Array(&h, &value, 1);
        std::vector<uint8_t> bytes(sizeof h);
        std::memcpy(bytes.data(), &h, sizeof h);
        return bytes;
    };
    // The halves lie in memory in argument order. The G16R16F case expects the second one (1.0, so
    // 255) in the picture's first channel and the first one (0.5, so 127) in its second, with the
    // third at 0.
    auto halves = [&](float first, float second) {
        std::vector<uint8_t> bytes = half(first);
        const std::vector<uint8_t> b = half(second);
        bytes.insert(bytes.end(), b.begin(), b.end());
        return bytes;
    };
    // Half of 255 is 127.5 and the cases expect 127, so the scaling truncates instead of rounding.
    // A single-channel format repeats its value in all three channels, and Q8W8V8U8 gives its
    // third, second and first bytes unscaled.
    const Case cases[] = {
        {"A8R8G8B8", D3DFMT_A8R8G8B8, {0x44, 0x33, 0x22, 0x11}, {0x22, 0x33, 0x44}},
        {"Q8W8V8U8", D3DFMT_Q8W8V8U8, {0x01, 0x02, 0x03, 0x04}, {0x03, 0x02, 0x01}},
        {"R16F 1.0", D3DFMT_R16F, half(1.0f), {255, 255, 255}},
        {"R16F 0.5", D3DFMT_R16F, half(0.5f), {127, 127, 127}},
        {"G16R16F", D3DFMT_G16R16F, halves(0.5f, 1.0f), {255, 127, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeCube(c.format, 4);
        // Positive X is face 0 in both orders, so the texel shows up in the _PosX file without a
        // mapping.
        poke(D3DCUBEMAP_FACE_POSITIVE_X, c.texel.data(), c.texel.size());
        GDRV_fn_vDumpCubeMap(holder, path("c.ppm").c_str());
        const std::vector<uint8_t> bytes = read("c_PosX.ppm");
        // The header is two bytes shorter than for a 16 pixel cube, as each edge has one digit: 3
        // + 4 + 4 = 11.
        ASSERT_EQ(bytes.size(), 11u + 4 * 4 * 3);
        EXPECT_EQ((std::vector<int>{bytes[11], bytes[12], bytes[13]}), c.rgb);
        GDRV_fn_vReleaseCubeTextureHolder(holder);
        // makeCube overwrites the pointer in the next round, and after the last one TearDown must
        // not release the holder a second time.
        holder = nullptr;
    }
}

TEST_F(GDRVHolders, FileNamesTakeTheSuffixBeforeTheLastDotOfTheirLastPart) {
    struct Case {
        std::string name;
        std::string first;  // the file of the first face
    };
    // A dot in a folder name must not count as the start of an extension. Splitting at the last
    // dot of the whole path would turn dir.x/sky into dir_PosX.x/sky.
    std::filesystem::create_directories(folder / "dir.x");
    const Case cases[] = {
        {"a.b.ppm", "a.b_PosX.ppm"},
        {"sky", "sky_PosX"},
        {"dir.x/sky", "dir.x/sky_PosX"},
        {"dir.x/a.ppm", "dir.x/a_PosX.ppm"},
    };
    makeCube(D3DFMT_A8R8G8B8, 2);
    for (const Case& c : cases) {
        GDRV_fn_vDumpCubeMap(holder, path(c.name).c_str());
        EXPECT_TRUE(std::filesystem::exists(folder / c.first)) << c.name;
    }
}

TEST_F(GDRVHolders, DumpsThatWriteNothing) {
    kit::DbgCapture capture;
    // The holder's own cube textures are A16B16G16R16F, which has no pixel rule.
    holder = GDRV_fn_pstNewCubeTextureHolder();
    GDRV_fn_vInitCubeTextureHolder(holder, 16, 1, 0);
    ASSERT_NE(holder->m_pstCube, nullptr);
    // Six faces of 16 * 16 texels with four 16-bit channels, 8 bytes each, make 12288 bytes.
    EXPECT_EQ(holder->m_ulByteSize, 6u * 16 * 16 * 8);
    GDRV_fn_vDumpCubeMap(holder, path("hdr.ppm").c_str());
    EXPECT_EQ(fileCount(), 0u);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "no pixel rule"));
    GDRV_fn_vReleaseCubeTextureHolder(holder);

    makeCube(D3DFMT_A8R8G8B8, 4);
    // 111 bytes with the suffix fit, 112 do not.
    const std::string base = path("");
    // The 5 is the length of a suffix such as _PosX, so this path has 106 characters and grows to
    // 111; one more n gives 112. The subtraction is unsigned, so the test folder's path must not
    // be longer than 106 characters.
    const std::string fits = base + std::string(111 - base.size() - 5, 'n');
    const std::string longer = fits + "n";
    GDRV_fn_vDumpCubeMap(holder, longer.c_str());
    EXPECT_EQ(fileCount(), 0u);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "does not fit"));
    GDRV_fn_vDumpCubeMap(holder, fits.c_str());
    EXPECT_EQ(fileCount(), 6u);
}

TEST_F(GDRVHolders, AFailedFaceLockMarksTheHolderAndEndsTheDump) {
    makeCube(D3DFMT_A8R8G8B8, 4);
    // The two files expected below show that the first two locks still pass and the third fails.
    d3d9_testing::FailCall("LockRect", D3DERR_INVALIDCALL, 1, 2);
    GDRV_fn_vDumpCubeMap(holder, path("f.ppm").c_str());
    EXPECT_EQ(fileCount(), 2u);  // the faces written before stay
    EXPECT_TRUE(std::filesystem::exists(folder / "f_NegX.ppm"));
    // Only the lock bit is compared, so other bits of the flag may change without breaking the
    // test.
    EXPECT_EQ(holder->m_ucFlag & GDRV_C_HolderLockFailed, GDRV_C_HolderLockFailed);
}

TEST_F(GDRVHolders, EngineFacesReachTheirDirect3DFaces) {
    makeCube(D3DFMT_A8R8G8B8, 8);
    // Engine face e names Direct3D face kFaces[e]; 4 is +Y (2).
    const uint32_t kFaces[7] = {0, 1, 4, 5, 2, 3, 0};
    for (uint32_t e = 0; e < 7; ++e) {
        // The seventh round uses 9 as a face number out of range, which has to fall back to face
        // 0.
        const uint32_t engineFace = e < 6 ? e : 9;
        EXPECT_EQ(GDRV_fn_ulCubeFace(engineFace), kFaces[e]) << engineFace;
        // The marker carries the engine face number, so a lock that reached another face would
        // read another value.
        const uint32_t marker = 0xA0000000u + engineFace;
        poke(kFaces[e], &marker, sizeof marker);
        void* bits = nullptr;
        uint16_t pitch = 0;
        ASSERT_TRUE(GDRV_fn_bLockCubeFace(holder, engineFace, 0, &bits, &pitch, GDRV_C_LockReadOnly));
        uint32_t seen = 0;
        std::memcpy(&seen, bits, sizeof seen);
        EXPECT_EQ(seen, marker) << engineFace;
        // Eight texels of 4 bytes make a row of 32 bytes.
        EXPECT_EQ(pitch, 32);
        // The last round locks Direct3D face 0 a second time, so each round has to close its lock.
        GDRV_fn_vUnlockCubeFace(holder, engineFace, 0);
        EXPECT_EQ(GDRV_fn_uwCubeFaceEdge(holder, engineFace, 0), 8);
    }
    GDRV_st_Handle* surface = nullptr;
    EXPECT_FALSE(GDRV_fn_bGetCubeFaceSurface(holder, 0, 5, &surface));  // no such level
    EXPECT_EQ(surface, nullptr);
    EXPECT_EQ(GDRV_fn_uwCubeFaceEdge(holder, 0, 5), 0);
    EXPECT_EQ(GDRV_fn_ulCubeLevelCount(holder), 1u);
}

TEST(GDRVCubeBasis, EveryFaceIsARightHandedRotationOfItsOwn) {
    std::vector<std::vector<float>> seen;
    for (uint32_t face = 0; face < 7; ++face) {
        MATH_st_Matrix m{};
        // The translation starts at 5 so that the zeros expected below prove the function writes
        // it.
        m.T = MATH_st_Vector{5, 5, 5};
        GDRV_fn_vGetCubeFaceBasis(&m, face);
        const MATH_st_Vector& x = m.X;
        const MATH_st_Vector& y = m.Y;
        // In a right-handed basis x cross y equals z. The comparison is exact, and a product of -0
        // still equals 0.
        const MATH_st_Vector cross{x.y * y.z - x.z * y.y, x.z * y.x - x.x * y.z, x.x * y.y - x.y * y.x};
        EXPECT_EQ(cross.x, m.Z.x) << face;
        EXPECT_EQ(cross.y, m.Z.y) << face;
        EXPECT_EQ(cross.z, m.Z.z) << face;
        EXPECT_EQ((std::vector<float>{m.T.x, m.T.y, m.T.z, m.Tw, m.Xw, m.Yw, m.Zw}),
                  (std::vector<float>{0, 0, 0, 1, 0, 0, 0}));
        // The direction a face looks along (its z row) is its own.
        seen.push_back({m.Z.x, m.Z.y, m.Z.z});
    }
    EXPECT_EQ(seen[4], (std::vector<float>{0, 0, 1}));  // face 4 is the identity
    EXPECT_EQ(seen[6], (std::vector<float>{0, 0, 1}));  // as are values past 5
    // The seventh entry is left out because it repeats face 4.
    for (size_t a = 0; a < 6; ++a)
        for (size_t b = a + 1; b < 6; ++b) EXPECT_NE(seen[a], seen[b]) << a << " " << b;
}

TEST_F(GDRVHolders, BufferHoldersWithoutDeviceObjects) {
    auto* vertices = static_cast<GDRV_st_BufferHandle*>(MEM_fn_pvAlloc(sizeof(GDRV_st_BufferHandle)));
    auto* indices = static_cast<GDRV_st_BufferHandle*>(MEM_fn_pvAlloc(sizeof(GDRV_st_BufferHandle)));
    d3d9_testing::FailCall("CreateIndexBuffer", D3DERR_OUTOFVIDEOMEMORY);
    // 30 indices of 2 bytes give 60 bytes. The size is stored even though the device refuses the
    // buffer, while the count stays 0.
    GDRV_fn_vInitIndexBufferHolder(indices, 30, 0);
    EXPECT_EQ(indices->m_poBuffer, nullptr);
    EXPECT_EQ(indices->m_ulByteSize, 60u);
    EXPECT_EQ(indices->m_ulCount, 0u);  // stored only for a made buffer
    // The pointer starts as its own address, so reading null afterwards proves that the refused
    // lock cleared it.
    void* data = &data;
    EXPECT_FALSE(GDRV_fn_bLockIndexBufferHolder(indices, 30, &data, 0));
    EXPECT_EQ(data, nullptr);
    GDRV_fn_vReleaseIndexBufferHolder(indices);

    GDRV_fn_vInitVertexBufferHolder(vertices, 64, GDRV_C_BufferDynamic | GDRV_C_BufferWriteOnly);
    ASSERT_NE(vertices->m_poBuffer, nullptr);
    ASSERT_TRUE(GDRV_fn_bLockVertexBufferHolder(vertices, &data, 0, 64, 0x4));
    GDRV_fn_vUnlockVertexBufferHolder(vertices);
    // Clearing drops the device buffer and the size but keeps the record itself, which is why it
    // can still be passed to the lock and to the release below.
    GDRV_fn_vClearVertexBufferHolder(vertices);
    EXPECT_EQ(vertices->m_poBuffer, nullptr);
    EXPECT_EQ(vertices->m_ulByteSize, 0u);
    EXPECT_FALSE(GDRV_fn_bLockVertexBufferHolder(vertices, &data, 0, 64, 0));
    GDRV_fn_vReleaseVertexBufferHolder(vertices);
}

}  // namespace
