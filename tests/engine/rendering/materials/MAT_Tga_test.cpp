// TGA files read into one-level textures, and level 0 written as a PPM file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/materials/detail/MAT_Tga.h"
#include "tests/engine/rendering/materials/MAT_TextureKit.h"
#include "tests/kit/Kit.h"

namespace {

using texturekit::texel32;

// Passes small images through files in the fixture's folder to check two paths: a TGA file read
// into a texture, and level 0 of a texture written as a binary PPM. For the first, TgaFile builds
// the bytes, write puts them on disk, and the loaded texture is compared texel by texel. For the
// second, MATImageFill puts known words into a created texture and read fetches the finished file.
// The refusal tests check that bad input gives null or false and leaves no extra device object and
// no locked level behind.
class MATImage : public texturekit::TextureTest {
protected:
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = (folder / name).string();
        // The stream is a temporary that ends with this statement, so the file is flushed and
        // closed before the caller hands the path to the loader.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::vector<uint8_t> read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

// A TGA header and `pixels` (blue, green, red[, alpha] per pixel).
std::vector<uint8_t> TgaFile(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint8_t depth,
                             uint8_t descriptor, const std::vector<uint8_t>& pixels) {
    // The header is 18 bytes: 8 before the origin, four 16-bit fields, then depth and descriptor.
    // Its sizes are not compared with `pixels`, so a test can describe an image that its bytes do
    // not fill.
    ByteWriter w;
    w.zeros(2);
    w.u8(2);  // uncompressed true colour (not examined)
    w.zeros(5);
    w.u16(x);
    w.u16(y);
    w.u16(width);
    w.u16(height);
    w.u8(depth);
    w.u8(descriptor);
    w.bytes(pixels.data(), pixels.size());
    return w.take();
}

// Two rows of two 32-bit pixels: the first stored row 0x11.., 0x22..; the
// second 0x33.., 0x44...
const std::vector<uint8_t> kTgaPixels32 = {0x11, 0x12, 0x13, 0x14, 0x21, 0x22, 0x23, 0x24,
                                           0x31, 0x32, 0x33, 0x34, 0x41, 0x42, 0x43, 0x44};
const std::vector<uint8_t> kTgaPixels24 = {0x11, 0x12, 0x13, 0x21, 0x22, 0x23, 0x31, 0x32, 0x33, 0x41, 0x42, 0x43};

TEST_F(MATImage, TgaRowOrdersAndDepths) {
    // With a height of 2, a y origin of 0 means the bottom row is stored first and 1 means the top
    // row is. So for y 0 the top left texel comes from the second stored row, bytes 0x31 to 0x34,
    // which read little-endian as 0x34333231. The origins y 7 and x 3 still give a texture, but
    // its texels are 0. The mask drops the top byte where the format has no alpha.
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        uint32_t formatClass;
        uint32_t topLeft, bottomRight;
        uint32_t mask;
    } cases[] = {
        {"32 bits, 8 alpha bits, bottom-up", TgaFile(0, 0, 2, 2, 32, 8, kTgaPixels32), GDRV_k_FormatA8R8G8B8,
         0x34333231, 0x24232221, 0xFFFFFFFF},
        {"32 bits, top-down", TgaFile(0, 1, 2, 2, 32, 8, kTgaPixels32), GDRV_k_FormatA8R8G8B8, 0x14131211,
         0x44434241, 0xFFFFFFFF},
        {"32 bits without alpha", TgaFile(0, 1, 2, 2, 32, 0, kTgaPixels32), GDRV_k_FormatX8R8G8B8, 0x131211,
         0x434241, 0x00FFFFFF},
        {"24 bits, bottom-up", TgaFile(0, 0, 2, 2, 24, 0, kTgaPixels24), GDRV_k_FormatX8R8G8B8, 0x333231, 0x232221,
         0x00FFFFFF},
        {"an origin of neither order", TgaFile(0, 7, 2, 2, 32, 8, kTgaPixels32), GDRV_k_FormatA8R8G8B8, 0, 0,
         0xFFFFFFFF},
        {"an x origin", TgaFile(3, 0, 2, 2, 32, 8, kTgaPixels32), GDRV_k_FormatA8R8G8B8, 0, 0, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MAT_cl_Texture* texture = own(MAT_fn_pstLoadTga(write("image.tga", c.file).c_str()));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->m_ucFormatClass, c.formatClass);
        EXPECT_EQ(texture->m_ucLevelCount, 1);
        EXPECT_EQ(texture->m_uwWidth, 2);
        EXPECT_EQ(texel32(texture, 0, 0, 0) & c.mask, c.topLeft);
        EXPECT_EQ(texel32(texture, 0, 1, 1) & c.mask, c.bottomRight);
    }
}

TEST_F(MATImage, TgaFilesThatGiveNothing) {
    // This file has 18 header bytes and 16 pixel bytes. Keeping 17 bytes cuts the header; dropping
    // the last byte leaves 15 pixel bytes, the number the message must give.
    const std::vector<uint8_t> good = TgaFile(0, 0, 2, 2, 32, 8, kTgaPixels32);
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* message;
    } cases[] = {
        {"16 bits", TgaFile(0, 0, 2, 2, 16, 0, std::vector<uint8_t>(8, 1)), "depth of 16 bits"},
        {"shorter than its header", std::vector<uint8_t>(good.begin(), good.begin() + 17), "shorter than its"},
        {"empty", {}, "shorter than its"},
        {"rows past the end", std::vector<uint8_t>(good.begin(), good.end() - 1), "the file holds 15"},
        {"a zero size", TgaFile(0, 0, 0, 2, 32, 8, {}), "size of 0x2"},
    };
    const size_t alive = d3d9_testing::LiveObjectCount();
    for (const Case& c : cases) {
        kit::DbgCapture capture;
        EXPECT_EQ(MAT_fn_pstLoadTga(write("bad.tga", c.file).c_str()), nullptr) << c.name;
        EXPECT_TRUE(capture.contains(DBG_k_Error, c.message)) << c.name;
    }
    kit::DbgCapture capture;
    EXPECT_EQ(MAT_fn_pstLoadTga((folder / "missing.tga").string().c_str()), nullptr);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "cannot be opened"));
    EXPECT_EQ(d3d9_testing::LiveObjectCount(), alive);
}

// Writes 32-bit words into level 0 of a one-level texture.
void MATImageFill(MAT_cl_Texture* texture, const std::vector<uint32_t>& words, uint32_t perRow, uint32_t bytes) {
    void* bits = nullptr;
    uint16_t pitch = 0;
    ASSERT_TRUE(GDRV_fn_bLockTextureLevel(texture, 0, 0, &bits, &pitch));
    // Rows lie `pitch` bytes apart, which may be more than their texels fill. With 2-byte texels,
    // word 3 goes to pitch + 2, and only the low half of the word is copied on a little-endian
    // machine.
    for (size_t i = 0; i < words.size(); ++i)
        std::memcpy(static_cast<uint8_t*>(bits) + (i / perRow) * pitch + (i % perRow) * bytes, &words[i], bytes);
    GDRV_fn_vUnlockTextureLevel(texture, 0);
}

TEST_F(MATImage, PpmHoldsAHeaderAndThreeBytesPerTexel) {
    // Scaling to a byte truncates: 0.5 x 255 = 127.5 gives 127, and 0.25 x 255 = 63.75 gives 63.
    // In 0x3C003400 the low half 0x3400 is the first channel (0.25) and the high half 0x3C00 the
    // second (1.0), hence 255, 63, 0. A class without a conversion is still written, as black.
    struct Case {
        const char* name;
        uint32_t formatClass;
        uint32_t texelBytes;
        std::vector<uint32_t> texels;  // 2 x 2
        std::vector<uint8_t> rgb;
    } cases[] = {
        {"A8R8G8B8", GDRV_k_FormatA8R8G8B8, 4, {0xFF102030, 0x00405060, 0x80708090, 0x01A0B0C0},
         {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xA0, 0xB0, 0xC0}},
        // Half floats 0.5, 2.0 (kept at 255), -1.0 (kept at 0), 1.0.
        {"R16F", GDRV_k_FormatR16F, 2, {0x3800, 0x4000, 0xBC00, 0x3C00},
         {127, 127, 127, 255, 255, 255, 0, 0, 0, 255, 255, 255}},
        // First channel 0.25, second 1.0: second, first, 0.
        {"G16R16F", GDRV_k_FormatG16R16F, 4, {0x3C003400, 0, 0x34003C00, 0x3C003C00},
         {255, 63, 0, 0, 0, 0, 63, 255, 0, 255, 255, 0}},
        {"a class without a conversion", GDRV_k_FormatR5G6B5, 2, {0xFFFF, 0x1234, 0xFFFF, 0xFFFF},
         std::vector<uint8_t>(12, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MAT_cl_Texture* texture = own(MAT_fn_pstCreateTexture(2, 2, c.formatClass, 0));
        ASSERT_EQ(texture->m_ucFormatClass, c.formatClass);
        MATImageFill(texture, c.texels, 2, c.texelBytes);
        const std::string path = (folder / "shot.ppm").string();
        ASSERT_TRUE(GDRV_fn_bWriteScreenshotPPM(texture, path.c_str()));
        const std::vector<uint8_t> file = read(path);
        // The header lines take 3 + 4 + 4 bytes and the four texels 12.
        ASSERT_EQ(file.size(), 11u + 12u);
        EXPECT_EQ(std::string(file.begin(), file.begin() + 11), "P6\n2 2\n255\n");
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + 11, file.end()), c.rgb);
    }
}

TEST_F(MATImage, PpmRefusals) {
    MAT_cl_Texture* texture = own(MAT_fn_pstCreateTexture(2, 2, GDRV_k_FormatA8R8G8B8, 0));
    // The folder does not exist, so no file can be created; the call must still give back any lock
    // it took on level 0, which the lock below tests.
    EXPECT_FALSE(GDRV_fn_bWriteScreenshotPPM(texture, (folder / "no" / "such" / "folder.ppm").string().c_str()));
    void* bits = nullptr;
    uint16_t pitch = 0;
    EXPECT_TRUE(GDRV_fn_bLockTextureLevel(texture, 0, 0, &bits, &pitch)) << "the level was unlocked";
    GDRV_fn_vUnlockTextureLevel(texture, 0);

    MAT_cl_Texture* target = own(MAT_fn_pstCreateTexture(2, 2, GDRV_k_FormatA8R8G8B8, GDRV_C_TextureRenderTarget));
    EXPECT_FALSE(GDRV_fn_bWriteScreenshotPPM(target, (folder / "target.ppm").string().c_str()));
    MAT_cl_Texture* empty = own(MAT_fn_pstAllocTexture());
    EXPECT_FALSE(GDRV_fn_bWriteScreenshotPPM(empty, (folder / "empty.ppm").string().c_str()));
    EXPECT_FALSE(std::filesystem::exists(folder / "target.ppm"));
}

}  // namespace
