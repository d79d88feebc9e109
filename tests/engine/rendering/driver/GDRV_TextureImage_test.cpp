// Texture records through the D3DX layer: textures from image files, format
// conversion, mip-level rebuilds and read-back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "engine/rendering/driver/detail/GDRV_Driver.h"
#include "engine/rendering/driver/detail/GDRV_FormatClass.h"
#include "engine/rendering/driver/detail/GDRV_Resources.h"
#include "engine/rendering/driver/detail/GDRV_TextureHandle.h"
#include "tests/engine/rendering/driver/DriverKit.h"
#include "tests/kit/ImageKit.h"

namespace iw = imagekit;

namespace {

// Loads, converts, rebuilds and reads back textures through one record that SetUp makes and
// TearDown releases. WriteLevel puts known texels into a level through the lock calls, the
// function under test runs, and Texel reads single pixels from the resulting surface. The record
// outlives its textures: releasing its contents empties it for the next creation while the record
// and its reference stay. Live-object counts taken around a call show whether temporary or
// replaced textures were released.
class TextureImageTest : public driverkit::DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        ASSERT_TRUE(create(true));
        record = GDRV_fn_pstNewTextureHandle();
        // The fixture holds this one reference, so the release in TearDown is the last one and
        // frees the record with its texture.
        record->m_uwRefCount = 1;
    }
    void TearDown() override {
        if (record) GDRV_fn_vReleaseTextureHandle(record);
        DriverTest::TearDown();
    }
    // Writes level `level` of the record from 32-bit texels (A8R8G8B8 records).
    void WriteLevel(uint32_t level, const std::vector<uint32_t>& texels, uint32_t width) {
        void* bits = nullptr;
        uint16_t pitch = 0;
        ASSERT_TRUE(GDRV_fn_bLockTextureLevel(record, level, 0, &bits, &pitch));
        // The index is split into row i / width and column i % width. Rows are pitch bytes apart,
        // which may be more than width * 4.
        for (size_t i = 0; i < texels.size(); ++i)
            std::memcpy(static_cast<uint8_t*>(bits) + (i / width) * pitch + (i % width) * 4, &texels[i], 4);
        GDRV_fn_vUnlockTextureLevel(record, level);
    }
    D3DCOLOR Texel(uint32_t level, uint32_t x, uint32_t y) const {
        IDirect3DSurface9* s = nullptr;
        record->m_pstTexture->GetSurfaceLevel(level, &s);
        const D3DCOLOR c = d3d9_testing::ReadPixel(s, x, y);
        // GetSurfaceLevel added a reference; keeping it would hold the texture alive and upset the
        // live-object counts.
        s->Release();
        return c;
    }
    MAT_cl_Texture* record = nullptr;
};

TEST_F(TextureImageTest, ImageFileBecomesTheRecordsTexture) {
    const std::vector<uint8_t> file = iw::Dds(D3DFMT_A8R8G8B8, 8, 4, iw::Words(std::vector<uint32_t>(32, 0xFF336699)));
    ASSERT_TRUE(GDRV_fn_bCreateTextureFromFileInMemory(record, file.data(), static_cast<uint32_t>(file.size()), 0,
                                                       GDRV_k_FormatA8R8G8B8, 0));
    EXPECT_EQ(record->m_uwWidth, 8);
    EXPECT_EQ(record->m_uwHeight, 4);
    EXPECT_EQ(record->m_ucLevelCount, 4);  // a full chain: 8x4, 4x2, 2x1, 1x1
    EXPECT_EQ(record->m_ucFormatClass, GDRV_k_FormatA8R8G8B8);
    EXPECT_EQ(record->m_ulByteSize, GDRV_fn_ulTextureByteSize(record->m_pstTexture));
    EXPECT_EQ(record->m_uwRefCount, 1) << "the count is kept";
    // The smallest level has the file's colour because the whole image is one colour, whatever
    // filter made the level.
    EXPECT_EQ(Texel(3, 0, 0), 0xFF336699u);

    // Loading again replaces the texture without leaving the old one alive;
    // a DXT record keeps levels at least 4 texels wide.
    const std::vector<uint8_t> dxt = iw::Dds(D3DFMT_DXT1, 16, 16, std::vector<uint8_t>(16 * 8, 0));
    // DXT1 packs a 4x4 block into 8 bytes, so 16x16 texels are 16 blocks, the 16 * 8 bytes of the
    // file.
    ASSERT_TRUE(GDRV_fn_bCreateTextureFromFileInMemory(record, dxt.data(), static_cast<uint32_t>(dxt.size()), 0,
                                                       GDRV_k_FormatDXT1, 0));
    // At this load the record still held A8R8G8B8, so the chain is full: 16, 8, 4, 2, 1. The same
    // call below finds a DXT1 record and stops at 4, which gives three levels; the limit goes by
    // the format held before the load.
    EXPECT_EQ(record->m_ucLevelCount, 5);
    // Counted after the first DXT load, when the record has one texture; the next load must swap
    // it for another with nothing left over.
    const size_t alive = d3d9_testing::LiveObjectCount();
    ASSERT_TRUE(GDRV_fn_bCreateTextureFromFileInMemory(record, dxt.data(), static_cast<uint32_t>(dxt.size()), 0,
                                                       GDRV_k_FormatDXT1, 0));
    EXPECT_EQ(record->m_ucLevelCount, 3) << "log2(16) - 1";
    EXPECT_EQ(d3d9_testing::LiveObjectCount(), alive) << d3d9_testing::LeakReport();
}

TEST_F(TextureImageTest, DamagedFileLeavesNoTexture) {
    const std::vector<uint8_t> whole = iw::Dds(D3DFMT_A8R8G8B8, 8, 4, iw::Words(std::vector<uint32_t>(32, 0)));
    // The last four bytes are one texel, so the header promises 32 texels and the data holds 31.
    const std::vector<uint8_t> file(whole.begin(), whole.end() - 4);
    EXPECT_FALSE(GDRV_fn_bCreateTextureFromFileInMemory(record, file.data(), static_cast<uint32_t>(file.size()), 0,
                                                        GDRV_k_FormatA8R8G8B8, 0));
    // A failed load leaves an empty record, not a half-filled texture.
    EXPECT_EQ(record->m_pstTexture, nullptr);
    EXPECT_EQ(record->m_ulByteSize, 0u);
}

TEST_F(TextureImageTest, ConversionRoundTripsForEachColourClass) {
    const uint32_t classes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16, 21, 22, 23, 24, 26, 27, 28, 29, 30,
                                32, 33, 35};
    // An adapter that makes textures of every class, so that none falls back.
    GDRV_fn_vDestroyDriver();
    d3d9_testing::AdapterProfile profile = d3d9_testing::DefaultProfile();
    for (uint32_t formatClass : classes)
        d3d9_testing::AddFormat(profile, static_cast<D3DFORMAT>(GDRV_fn_ulD3DFormatFromFormatClass(formatClass)), 0,
                                d3d9_testing::kSurfaceAndTextures);
    // The profile is set while no driver exists, so that the one created next works with the added
    // formats.
    d3d9_testing::SetAdapterProfile(profile);
    ASSERT_TRUE(create(true));
    for (uint32_t formatClass : classes) {
        SCOPED_TRACE(formatClass);
        GDRV_fn_vCreateTextureHandle(record, GDRV_k_FormatA8R8G8B8, 1, 8, 8, 0);
        ASSERT_NE(record->m_pstTexture, nullptr);
        // Black and white: every class keeps them (one channel formats as black and white grey).
        std::vector<uint32_t> texels(64);
        // On rows of 8 texels this makes columns 0-3 black and 4-7 white. Each 4x4 block is then a
        // single colour, which the block-compressed classes can store exactly.
        for (size_t i = 0; i < 64; ++i) texels[i] = (i / 4) % 2 ? 0xFFFFFFFFu : 0xFF000000u;
        WriteLevel(0, texels, 8);
        const bool toClass = GDRV_fn_bConvertTextureFormat(record, formatClass);
        ASSERT_TRUE(toClass) << d3d9_testing::LeakReport();
        // 16-bit integer texels are made as half floats wherever those can be rendered to.
        EXPECT_EQ(record->m_ucFormatClass, formatClass == 33 ? 32u : formatClass);
        ASSERT_TRUE(GDRV_fn_bConvertTextureFormat(record, GDRV_k_FormatA8R8G8B8));
        const D3DCOLOR white = Texel(0, 4, 0), black = Texel(0, 0, 0);
        // An alpha-only format loses the colour, and black has alpha 255 as well, so the one thing
        // left to check is that alpha came through.
        if (formatClass == 14) {  // alpha only
            EXPECT_EQ(white >> 24, 0xFFu);
        } else {
            EXPECT_EQ(white & 0xFF0000, 0xFF0000u) << std::hex << white;
            EXPECT_EQ(black & 0xFF0000, 0u) << std::hex << black;
        }
        // Empties the record for the next class; the record itself is used again.
        GDRV_fn_vReleaseTextureHandleContents(record);
    }
}

TEST_F(TextureImageTest, FailedConversionKeepsTheRecord) {
    GDRV_fn_vCreateTextureHandle(record, GDRV_k_FormatA8R8G8B8, 1, 4, 4, 0);
    IDirect3DTexture9* before = record->m_pstTexture;
    EXPECT_FALSE(GDRV_fn_bConvertTextureFormat(record, 17)) << "a depth class has no texels to convert";
    // The pointer is unchanged, not merely valid: the old texture is replaced after a conversion
    // has succeeded, never before.
    EXPECT_EQ(record->m_pstTexture, before);
    EXPECT_EQ(record->m_ucFormatClass, GDRV_k_FormatA8R8G8B8);
    // Here the target class is a valid one and the failure comes from the device, while the new
    // texture is being made.
    d3d9_testing::FailCall("IDirect3DDevice9::CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_FALSE(GDRV_fn_bConvertTextureFormat(record, GDRV_k_FormatDXT5));
    EXPECT_EQ(record->m_pstTexture, before);
}

TEST_F(TextureImageTest, MipLevelsAreRebuiltFromTheFirst) {
    GDRV_fn_vCreateTextureHandle(record, GDRV_k_FormatA8R8G8B8, 3, 4, 4, 0);
    ASSERT_EQ(record->m_ucLevelCount, 3);
    std::vector<uint32_t> texels(16);
    // The left two columns are black and the right two are grey 0xC8, that is 200.
    for (size_t i = 0; i < 16; ++i) texels[i] = (i % 4 < 2) ? 0xFF000000u : 0xFFC8C8C8u;
    WriteLevel(0, texels, 4);
    EXPECT_TRUE(GDRV_fn_bRegenerateMipLevels(record));
    // Each texel of the 2x2 level averages a 2x2 square of one colour, so black and grey stay
    // pure. The 1x1 level mixes both halves: (0 + 200) / 2 = 100, or 0x64, with alpha still 255.
    EXPECT_EQ(Texel(1, 0, 0), 0xFF000000u);
    EXPECT_EQ(Texel(1, 1, 1), 0xFFC8C8C8u);
    EXPECT_EQ(Texel(2, 0, 0), 0xFF646464u);

    GDRV_fn_vReleaseTextureHandleContents(record);
    GDRV_fn_vCreateTextureHandle(record, GDRV_k_FormatA8R8G8B8, 1, 4, 4, 0);
    EXPECT_TRUE(GDRV_fn_bRegenerateMipLevels(record)) << "one level: nothing to do";
    GDRV_fn_vReleaseTextureHandleContents(record);
}

TEST_F(TextureImageTest, ReadBackGivesArgbRowsOfTheFirstLevel) {
    GDRV_fn_vCreateTextureHandle(record, 15, 1, 4, 2, 0);  // L8
    ASSERT_NE(record->m_pstTexture, nullptr);
    void* bits = nullptr;
    uint16_t pitch = 0;
    ASSERT_TRUE(GDRV_fn_bLockTextureLevel(record, 0, 0, &bits, &pitch));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) static_cast<uint8_t*>(bits)[y * pitch + x] = static_cast<uint8_t>(16 * (y * 4 + x));
    GDRV_fn_vUnlockTextureLevel(record, 0);

    uint16_t outPitch = 0;
    void* buffer = nullptr;
    const size_t alive = d3d9_testing::LiveObjectCount();
    ASSERT_TRUE(GDRV_fn_bReadBackTexture(record, &outPitch, &buffer));
    // Four texels of 4 bytes need 16 bytes a row; the pitch may be larger, so the offset below
    // uses it.
    ASSERT_GE(outPitch, 16);
    uint32_t texel;
    // Row 1, column 3 was written as 16 * (1 * 4 + 3) = 112, or 0x70. L8 reads back as that grey
    // in all three colour channels with full alpha.
    std::memcpy(&texel, static_cast<uint8_t*>(buffer) + outPitch + 3 * 4, 4);
    EXPECT_EQ(texel, 0xFF707070u);  // 16 * 7
    // The buffer belongs to the caller and comes from the C heap, so std::free is its counterpart.
    std::free(buffer);
    EXPECT_EQ(d3d9_testing::LiveObjectCount(), alive) << "the copy is released: " << d3d9_testing::LeakReport();

    GDRV_fn_vReleaseTextureHandleContents(record);
    EXPECT_FALSE(GDRV_fn_bReadBackTexture(record, &outPitch, &buffer));
    // The failed call overwrites the old pointer with null, so the buffer freed above cannot be
    // freed again through it.
    EXPECT_EQ(buffer, nullptr);
}

}  // namespace
