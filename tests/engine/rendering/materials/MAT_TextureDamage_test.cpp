// Damaged texture resources: every cut, each broken rule of the packings.
// The loader never reads past the payload nor writes past a level (the
// sanitizers watch), and the texels are either the data's or black.
#include <gtest/gtest.h>

#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/kernel/kernel_testing.h"
#include "tests/engine/rendering/driver/CompressionLibraryKit.h"
#include "tests/engine/rendering/materials/MAT_TextureKit.h"
#include "tests/kit/Kit.h"

namespace {

using texturekit::allZero;
using texturekit::levelBytes;
using texturekit::texel32;
namespace tw = texwriters;

// Feeds damaged texture payloads to the loader and checks that the levels hold either the complete
// data or zeros, and that the debug output names the cause. DamageTexture describes a sound
// texture of two levels; the tests then cut its bytes, set a damage flag or change its level data.
// fromPayload() wraps the result in an entry of exactly that size, so the load cursor can be
// compared with entryEnd(). Two tests recreate the driver without a format to reach the
// conversions, and two call GDRV_fn_bFillTextureFromStream() directly.
class MATTextureDamage : public texturekit::TextureTest {};

tw::Texture DamageTexture(tw::Packing packing, uint16_t kind, uint16_t size, uint8_t formatClass = 5) {
    tw::Texture t;
    t.width = t.height = size;
    t.levels = 2;
    t.formatClass = formatClass;
    t.packing = packing;
    t.chunkKind = kind;
    t.levelData = tw::patternLevels(formatClass, size, size, 2);
    if (formatClass == GDRV_k_FormatP8) t.palette = tw::patternPalette();
    return t;
}

TEST_F(MATTextureDamage, EveryCutGivesTheDataOrBlackNeverPartOfThem) {
    struct Case {
        const char* name;
        tw::Packing packing;
        uint16_t kind;
        uint8_t formatClass;
        uint16_t size;
        // Distance between the lengths tried; 1 tries every cut. The 128-texel case has 128 * 128
        // * 4 + 64 * 64 * 4 = 81,920 bytes of level data, enough for a second chunk, and tries
        // only every 257th length.
        size_t step;
    } cases[] = {
        {"plain", tw::Packing::Plain, 1, GDRV_k_FormatR5G6B5, 16, 1},
        {"stream", tw::Packing::Stream, 1, GDRV_k_FormatR5G6B5, 16, 1},
        {"chunk kind 1", tw::Packing::Chunks, 1, GDRV_k_FormatR5G6B5, 16, 1},
        {"chunk kind 2", tw::Packing::Chunks, 2, GDRV_k_FormatR5G6B5, 16, 1},
        {"palette, stream", tw::Packing::Stream, 1, GDRV_k_FormatP8, 16, 1},
        {"palette, chunks", tw::Packing::Chunks, 2, GDRV_k_FormatP8, 16, 1},
        {"two chunks", tw::Packing::Chunks, 1, GDRV_k_FormatA8R8G8B8, 128, 257},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tw::Texture t = DamageTexture(c.packing, c.kind, c.size, c.formatClass);
        const std::vector<uint8_t> whole = tw::writeTexture(t);
        std::vector<uint8_t> expected = t.levelData;
        if (c.formatClass == GDRV_k_FormatP8) {
            expected.clear();
            // Palette textures are read back as 4-byte texels, so each index is replaced by its
            // palette entry: index 3 gives palette bytes 12 to 15.
            for (uint8_t index : t.levelData)
                expected.insert(expected.end(), &t.palette[4 * index], &t.palette[4 * index] + 4);
        }
        size_t complete = 0;
        std::vector<size_t> lengths;
        for (size_t length = 0; length < whole.size(); length += c.step) lengths.push_back(length);
        // The loop stops short of the full size, and a step of 257 may miss it, so the uncut
        // payload is added by hand.
        lengths.push_back(whole.size());
        for (size_t length : lengths) {
            // An exact copy, so that the sanitizer sees any read past its end.
            const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
            kit::DbgCapture capture;
            MAT_cl_Texture* texture = fromPayload(cut);
            // No record exists for a payload shorter than the header. own() did not store the
            // null, so there is nothing to release or pop.
            if (length < MAT_C_TextureHeaderSize) {
                ASSERT_EQ(texture, nullptr) << length;
                continue;
            }
            ASSERT_NE(texture, nullptr) << length;
            const uint32_t texelBytes = c.formatClass == GDRV_k_FormatR5G6B5 ? 2 : 4;
            // The row size is that of level 0 and levelBytes() halves it per level: 16 * 2 = 32
            // bytes, then 16. Padding up to the pitch is left out of the comparison.
            const std::vector<uint8_t> texels = levelBytes(texture, uint32_t(c.size) * texelBytes, false);
            if (texels == expected) {
                ++complete;
            } else {
                ASSERT_TRUE(allZero(texels)) << "cut at " << length;
                ASSERT_TRUE(capture.contains(DBG_k_Error, "left black")) << length;
            }
            ASSERT_LE(BIG_g_pstReader->m_pucDataCursor, entryEnd()) << length;
            // fromPayload() has put the texture into m_owned. It must leave that list once it is
            // released here, or TearDown would release it a second time.
            MAT_fn_vReleaseTexture(texture);
            m_owned.pop_back();
        }
        // The uncut payload must load, which makes one. A stream may also load with 1 to 4 bytes
        // of its closing check value cut off, which makes five at most.
        EXPECT_GE(complete, 1u);
        // A stream loses nothing but its check value in the last bytes.
        EXPECT_LE(complete, c.packing == tw::Packing::Stream ? 5u : 1u);
    }
}

TEST_F(MATTextureDamage, EachBrokenRuleLeavesBlackTexelsAndSaysWhy) {
    struct Case {
        const char* name;
        tw::Packing packing;
        tw::Damage damage;
        // Unpacked chunk sizes to force. At 128 texels the data take 81,920 bytes and need two
        // chunks, of which the first must unpack to 65,536. A split at 40,000 breaks that rule
        // although each chunk is intact, hence Damage::None.
        std::vector<uint32_t> splits;
        const char* message;
    } cases[] = {
        {"wrong magic", tw::Packing::Chunks, tw::Damage::WrongMagic, {}, "magic is not \"SZTX\""},
        {"kind 3", tw::Packing::Chunks, tw::Damage::Kind3, {}, "neither 1 nor 2"},
        {"no chunk", tw::Packing::Chunks, tw::Damage::NoChunks, {}, "announces no chunk"},
        {"descriptor over 65,536", tw::Packing::Chunks, tw::Damage::OversizeChunk, {}, "more than 65,536"},
        {"wrong total", tw::Packing::Chunks, tw::Damage::WrongTotal, {}, "do not add up to the total"},
        {"packed past the end", tw::Packing::Chunks, tw::Damage::PackedPastEnd, {}, "run past the data"},
        {"corrupted chunk", tw::Packing::Chunks, tw::Damage::CorruptData, {}, "does not inflate"},
        {"uneven split", tw::Packing::Chunks, tw::Damage::None, {40000}, "does not unpack to 65,536"},
        {"corrupted stream", tw::Packing::Stream, tw::Damage::CorruptData, {}, "stream is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tw::Texture t = DamageTexture(c.packing, 1, 128);
        t.damage = c.damage;
        t.chunkSplits = c.splits;
        // A fresh capture per case, so that a message from an earlier case cannot satisfy the
        // check.
        kit::DbgCapture capture;
        MAT_cl_Texture* texture = fromPayload(tw::writeTexture(t));
        ASSERT_NE(texture, nullptr) << "the record is still returned";
        EXPECT_TRUE(allZero(levelBytes(texture, 128 * 4, false)));
        EXPECT_TRUE(capture.contains(DBG_k_Error, c.message));
        EXPECT_LE(BIG_g_pstReader->m_pucDataCursor, entryEnd());
    }
}

TEST_F(MATTextureDamage, ConvertedDataNeedTheirExactTotalBeforeAnythingIsUnpacked) {
    // The driver from SetUp was created on a device that has L8. It has to be created again after
    // the profile changes for the fallback to X8R8G8B8 to take place.
    GDRV_fn_vDestroyDriver();
    d3d9_testing::AdapterProfile profile = d3d9_testing::DefaultProfile();
    d3d9_testing::RemoveFormat(profile, D3DFMT_L8);
    d3d9_testing::SetAdapterProfile(profile);
    ASSERT_TRUE(create(true));
    for (tw::Packing packing : {tw::Packing::Stream, tw::Packing::Chunks}) {
        // The header announces two levels of L8, 16 * 16 + 8 * 8 = 320 bytes, while three levels
        // bring 336.
        tw::Texture t = DamageTexture(packing, 1, 16, GDRV_k_FormatL8);
        // One level more than the header announces: the total is too large.
        t.levelData = tw::patternLevels(GDRV_k_FormatL8, 16, 16, 3);
        kit::DbgCapture capture;
        MAT_cl_Texture* texture = fromPayload(tw::writeTexture(t));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->m_ucFormatClass, GDRV_k_FormatX8R8G8B8);
        EXPECT_TRUE(allZero(levelBytes(texture, 16 * 4, false)));
        EXPECT_TRUE(capture.contains(DBG_k_Error, "not what the levels take"));
    }
}

TEST_F(MATTextureDamage, PairsWithoutAConversionAreBlackNotUninitialised) {
    // R16F data on a device without it: the texture falls back to R32F, for
    // which no conversion exists.
    GDRV_fn_vDestroyDriver();
    d3d9_testing::AdapterProfile profile = d3d9_testing::DefaultProfile();
    d3d9_testing::RemoveFormat(profile, D3DFMT_R16F);
    d3d9_testing::SetAdapterProfile(profile);
    ASSERT_TRUE(create(true));
    // Fill the device texture first so that "as created" would show.
    MAT_cl_Texture* texture = own(MAT_fn_pstAllocTexture());
    GDRV_fn_vCreateTextureHandle(texture, GDRV_k_FormatR16F, 1, 8, 8, 0);
    ASSERT_EQ(texture->m_ucFormatClass, GDRV_k_FormatR32F);
    void* bits = nullptr;
    uint16_t pitch = 0;
    ASSERT_TRUE(GDRV_fn_bLockTextureLevel(texture, 0, 0, &bits, &pitch));
    std::memset(bits, 0xAB, size_t(pitch) * 8);
    GDRV_fn_vUnlockTextureLevel(texture, 0);
    const std::vector<uint8_t> data = tw::patternLevels(GDRV_k_FormatR16F, 8, 8, 1);
    kit::DbgCapture capture;
    uint32_t consumed = 0;
    EXPECT_FALSE(GDRV_fn_bFillTextureFromStream(texture, data.data(), GDRV_k_FormatR16F,
                                                static_cast<uint32_t>(data.size()), &consumed));
    // The data count as consumed even though the fill failed: 8 * 8 texels of 2 bytes, 128 in all.
    // A caller can thus step past them.
    EXPECT_EQ(consumed, data.size());
    EXPECT_TRUE(allZero(levelBytes(texture, 8 * 4, false)));
    EXPECT_TRUE(capture.contains(DBG_k_Error, "cannot be converted"));
}

// The texture-compression library of the tests: texel (x, y) of level 0
// becomes the source byte W * y + x in every channel.
bool g_matDecodeCalled = false;
unsigned int g_matDecodePitch = 0;
bool MATDecodeSurface(unsigned int width, unsigned int height, void** bits, unsigned int* count, int, const void* source,
                      unsigned int pitch, int) {
    g_matDecodeCalled = true;
    g_matDecodePitch = pitch;
    const auto* in = static_cast<const uint8_t*>(source);
    auto* out = static_cast<uint8_t*>(*bits);
    // Writes into the buffer that the caller passed through `bits`. Source rows are packed at
    // `width` bytes, while output rows are `pitch` bytes apart.
    for (unsigned int y = 0; y < height; ++y)
        for (unsigned int x = 0; x < width; ++x) std::memset(out + y * pitch + 4 * x, in[y * width + x], 4);
    if (count) *count = width * height;
    return true;
}

TEST_F(MATTextureDamage, LibraryClassesDecodeLevelZeroAndRebuildTheRest) {
    MAT_cl_Texture* texture = own(MAT_fn_pstAllocTexture());
    GDRV_fn_vCreateTextureHandle(texture, GDRV_k_FormatA8R8G8B8, 2, 16, 16, 0);
    // Class 39: 8 bits per texel, each level a quarter of the one above.
    std::vector<uint8_t> data(256 + 64);
    // Each byte of level 0 equals its own offset, so a decoded texel shows which source byte it
    // came from. Level 1 begins again at 0, because offset 256 wraps.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);

    kit::DbgCapture without;
    EXPECT_FALSE(GDRV_fn_bFillTextureFromStream(texture, data.data(), GDRV_k_FormatCompressed8,
                                                static_cast<uint32_t>(data.size())));
    EXPECT_TRUE(without.contains(DBG_k_Error, "library is not loaded"));
    EXPECT_TRUE(allZero(levelBytes(texture, 64, false)));

    library_testing::Reset();
    compressionkit::offer(2, &MATDecodeSurface);
    GDRV_fn_vLoadCompressionDLL();
    GDRV_fn_vResolveCompressionFunctions();
    ASSERT_TRUE(GDRV_fn_bCompressionDLLReady());
    EXPECT_TRUE(GDRV_fn_bFillTextureFromStream(texture, data.data(), GDRV_k_FormatCompressed8,
                                               static_cast<uint32_t>(data.size())));
    EXPECT_TRUE(g_matDecodeCalled);
    EXPECT_EQ(g_matDecodePitch, 64u);
    // Source byte 16 * 2 + 5 = 37, which is 0x25, repeated in all four channels.
    EXPECT_EQ(texel32(texture, 0, 5, 2), 0x25252525u);
    // The library function is written for level 0 only. Its texels (14, 14) to (15, 15) hold 0xEE
    // to 0xFF, so a level rebuilt from them cannot be zero here.
    EXPECT_NE(texel32(texture, 1, 7, 7), 0u) << "level 1 rebuilt from level 0";

    // Cut data are refused before the library sees them.
    g_matDecodeCalled = false;
    // From here on the fill takes its input as a packed stream. It expects the data without the
    // texture header, which is why the calls below skip MAT_C_TextureHeaderSize bytes.
    texture->m_ucFillFlags |= MAT_C_FillZlib;
    tw::Texture packed;
    packed.packing = tw::Packing::Stream;
    // Level 0 is complete with 256 of the 320 bytes, and it is all the library would decode. The
    // data are refused all the same, because the total must cover both levels.
    packed.levelData.assign(data.begin(), data.begin() + 256);  // level 1 missing
    const std::vector<uint8_t> payload = tw::writeTexture(packed);
    kit::DbgCapture cut;
    EXPECT_FALSE(GDRV_fn_bFillTextureFromStream(texture, payload.data() + MAT_C_TextureHeaderSize,
                                                GDRV_k_FormatCompressed8,
                                                static_cast<uint32_t>(payload.size() - MAT_C_TextureHeaderSize)));
    EXPECT_FALSE(g_matDecodeCalled);
    EXPECT_TRUE(cut.contains(DBG_k_Error, "does not cover every level"));
    GDRV_fn_vUnloadCompressionDLL();
    library_testing::Reset();
}

}  // namespace
