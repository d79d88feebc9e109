// Texture resources loaded through the load cursor: the three packings, the
// level cap, palettes and converted formats, the reduced-resolution fill,
// the default texture and the release.
#include <gtest/gtest.h>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "platform/d3d9/d3d9_testing.h"
#include "tests/engine/rendering/materials/MAT_TextureKit.h"
#include "tests/kit/Kit.h"

namespace {

using texturekit::allZero;
using texturekit::levelBytes;
using texturekit::texel32;
namespace tw = texwriters;

// Textures are written in memory in several packings, read back through the loader or the driver's
// fill, and compared with the bytes they were made from. TexPattern supplies the source, whose
// levelData serves as the expected result, while fromPayload loads it and levelBytes or texel32
// reads the device's copy. Many tests also compare the data cursor with the end of the entry,
// because a following texture is read from where the last one stopped. Tests that need other
// device formats destroy the driver, set an adapter profile and create the driver anew.
class MATTexture : public texturekit::TextureTest {};

struct PackingCase {
    const char* name;
    tw::Packing packing;
    uint16_t kind;
};
// The order matters: some tests pick [0] for plain data and [2] for chunks by index, while the
// others run through the whole table.
const PackingCase kTexPackings[] = {
    {"plain", tw::Packing::Plain, 1},
    {"one zlib stream", tw::Packing::Stream, 1},
    {"SZTX kind 1", tw::Packing::Chunks, 1},
    {"SZTX kind 2", tw::Packing::Chunks, 2},
};

// The level count goes both into the header field and into the amount of data made. A test that
// wants a header that disagrees with its data changes the field afterwards and leaves levelData
// alone.
tw::Texture TexPattern(uint8_t formatClass, uint16_t width, uint16_t height, uint8_t levels, const PackingCase& p) {
    tw::Texture t;
    t.width = width;
    t.height = height;
    t.levels = levels;
    t.formatClass = formatClass;
    t.packing = p.packing;
    t.chunkKind = p.kind;
    t.levelData = tw::patternLevels(formatClass, width, height, levels);
    return t;
}

TEST_F(MATTexture, EveryPackingGivesTheSameTexels) {
    struct Shape {
        uint8_t formatClass;
        uint16_t width, height;
        uint8_t levels;
        bool block;
    } shapes[] = {
        {GDRV_k_FormatA8R8G8B8, 160, 160, 3, false},  // 640-byte rows straddle the three 65,536-byte chunks
        {GDRV_k_FormatR5G6B5, 256, 200, 2, false},   // 512-byte rows, four chunks
        {GDRV_k_FormatDXT5, 256, 128, 6, true},      // rows of blocks, down to 8 x 4
        {GDRV_k_FormatDXT1, 64, 64, 5, true},
    };
    // In the first shape 65,536 / 640 = 102.4, so row 102 begins in one chunk and ends in the
    // next, and a fill that handled chunks separately would break it. Its three levels take
    // 102,400 + 25,600 + 6,400 = 134,400 bytes, just over two chunks.
    for (const Shape& s : shapes) {
        for (const PackingCase& p : kTexPackings) {
            SCOPED_TRACE(std::string(p.name) + ", class " + std::to_string(s.formatClass));
            const tw::Texture t = TexPattern(s.formatClass, s.width, s.height, s.levels, p);
            kit::DbgCapture capture;
            MAT_cl_Texture* texture = fromPayload(tw::writeTexture(t));
            ASSERT_NE(texture, nullptr);
            EXPECT_EQ(texture->m_ucLevelCount, s.levels);
            EXPECT_EQ(texture->m_ucFormatClass, s.formatClass);
            // The second argument is the length of a level 0 row in bytes, such as 160 * 32 / 8 =
            // 640 for A8R8G8B8.
            EXPECT_EQ(levelBytes(texture, s.width * GDRV_fn_ulFormatClassBits(s.formatClass) / 8, s.block),
                      t.levelData);
            EXPECT_TRUE(capture.lines(DBG_k_Error).empty());
            EXPECT_EQ(BIG_g_pstReader->m_pucDataCursor, entryEnd()) << "the cursor ends where the texture does";
        }
    }
}

TEST_F(MATTexture, RowsHalvedPastANarrowLevelKeepWhatFits) {
    // 100 wide: rows of 400, 200, 100 and 50 bytes, but level 3 is 12 texels
    // (48 bytes) wide: each of its rows drops its last 2 bytes.
    for (const PackingCase& p : kTexPackings) {
        SCOPED_TRACE(p.name);
        const tw::Texture t = TexPattern(GDRV_k_FormatA8R8G8B8, 100, 100, 4, p);
        kit::DbgCapture capture;
        MAT_cl_Texture* texture = fromPayload(tw::writeTexture(t));
        ASSERT_NE(texture, nullptr);
        ASSERT_EQ(texture->m_ucLevelCount, 4);
        // Levels 0 to 2 take 40,000 + 10,000 + 2,500 bytes, so level 3 begins at 52,500.
        const size_t level3 = 400 * 100 + 200 * 50 + 100 * 25;
        // Rows 0 and 11 are the first and last of the 12 in level 3. Row 11 starts 11 * 50 = 550
        // bytes in; a reader stepping by the 48 bytes that fit would look at 528 and get other
        // texels.
        for (uint32_t y : {0u, 11u}) {
            uint32_t first = 0, last = 0;
            std::memcpy(&first, &t.levelData[level3 + y * 50], 4);
            // Byte 44 starts texel 11, the last one kept; bytes 48 and 49 of the row are the
            // dropped ones.
            std::memcpy(&last, &t.levelData[level3 + y * 50 + 44], 4);
            EXPECT_EQ(texel32(texture, 3, 0, y), first);
            EXPECT_EQ(texel32(texture, 3, 11, y), last);
        }
        uint32_t corner = 0;
        // The last texel of level 0 lies at 99 rows of 400 bytes plus 396, which is byte 39,996.
        std::memcpy(&corner, &t.levelData[400 * 99 + 396], 4);
        EXPECT_EQ(texel32(texture, 0, 99, 99), corner);
        EXPECT_TRUE(capture.lines(DBG_k_Error).empty());
        // The dropped bytes still count as read, so the cursor reaches the end all the same.
        EXPECT_EQ(BIG_g_pstReader->m_pucDataCursor, entryEnd());
    }
}

TEST_F(MATTexture, TexturesReadInARowFromOneEntry) {
    for (const PackingCase& p : kTexPackings) {
        SCOPED_TRACE(p.name);
        const tw::Texture first = TexPattern(GDRV_k_FormatA8R8G8B8, 32, 32, 2, p);
        tw::Texture second = TexPattern(GDRV_k_FormatX8R8G8B8, 16, 16, 1, p);
        // A different last argument gives the second texture its own pattern, so texels taken from
        // the first would not pass.
        second.levelData = tw::patternLevels(GDRV_k_FormatX8R8G8B8, 16, 16, 1, 7);
        std::vector<uint8_t> payload = tw::writeTexture(first);
        const std::vector<uint8_t> tail = tw::writeTexture(second);
        payload.insert(payload.end(), tail.begin(), tail.end());
        setEntry(payload);
        // The size passed is what remains in the entry, not the length of one texture: the first
        // call gets both, the second just the tail. The second call finds its header only if the
        // first left the cursor exactly behind its own data.
        MAT_cl_Texture* a = own(MAT_fn_pstTextureFromStream(static_cast<uint32_t>(payload.size())));
        MAT_cl_Texture* b = own(MAT_fn_pstTextureFromStream(static_cast<uint32_t>(tail.size())));
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(levelBytes(a, 128, false), first.levelData);
        EXPECT_EQ(levelBytes(b, 64, false), second.levelData);
        EXPECT_EQ(BIG_g_pstReader->m_pucDataCursor, entryEnd());
    }
}

// The expected caps follow log2 of the smaller side, less 2 for the 32-bit formats and less 1 for
// the block formats, with 1 as the floor. For 100 x 60 that is 5 - 2 = 3 levels, the last 25 x 15;
// for 256 x 128 in DXT5 it is 7 - 1 = 6. A smaller count that was asked for is kept, except 0,
// which gives the cap.
TEST_F(MATTexture, LevelCountIsCappedToTheSmallestLevelKept) {
    struct Case {
        uint32_t width, height, formatClass, asked, expected;
    } cases[] = {
        {64, 64, GDRV_k_FormatA8R8G8B8, 10, 4},   // 64, 32, 16, 8
        {256, 128, GDRV_k_FormatDXT5, 10, 6},     // smallest 8 x 4
        {256, 128, GDRV_k_FormatDXT5, 3, 3},      // a smaller count stays
        {64, 64, GDRV_k_FormatA8R8G8B8, 0, 4},    // 0 would make levels smaller than any stored
        {8, 8, GDRV_k_FormatA8R8G8B8, 5, 1},      // the cap is at least 1
        {1, 1, GDRV_k_FormatDXT1, 2, 1},
        {100, 60, GDRV_k_FormatX8R8G8B8, 9, 3},   // log2 60 truncates to 5
    };
    for (const Case& c : cases)
        EXPECT_EQ(MAT_fn_ulCapLevelCount(c.width, c.height, c.formatClass, c.asked), c.expected)
            << c.width << "x" << c.height << " class " << c.formatClass << " asked " << c.asked;

    // Through the loader: the data hold the four levels the device gets.
    tw::Texture t = TexPattern(GDRV_k_FormatA8R8G8B8, 64, 64, 4, kTexPackings[0]);
    // The header now asks for ten levels while levelData still ends after the fourth, so a loader
    // that trusted the header would read past the texture.
    t.levels = 10;
    MAT_cl_Texture* texture = fromPayload(tw::writeTexture(t));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->m_ucLevelCount, 4);
    EXPECT_EQ(levelBytes(texture, 256, false), t.levelData);
    tw::Texture dxt = TexPattern(GDRV_k_FormatDXT5, 256, 128, 6, kTexPackings[2]);
    dxt.levels = 10;
    MAT_cl_Texture* big = fromPayload(tw::writeTexture(dxt));
    ASSERT_NE(big, nullptr);
    ASSERT_EQ(big->m_ucLevelCount, 6);
    D3DSURFACE_DESC desc{};
    // Level 5 is the sixth and last: 256 >> 5 = 8 and 128 >> 5 = 4.
    big->m_pstTexture->GetLevelDesc(5, &desc);
    EXPECT_EQ(desc.Width, 8u);
    EXPECT_EQ(desc.Height, 4u);
}

TEST_F(MATTexture, PalettisedDataLandAsA8R8G8B8FromThePalette) {
    for (const PackingCase& p : kTexPackings) {
        SCOPED_TRACE(p.name);
        tw::Texture t = TexPattern(GDRV_k_FormatP8, 32, 16, 2, p);
        t.palette = tw::patternPalette();
        MAT_cl_Texture* texture = fromPayload(tw::writeTexture(t));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->m_ucFormatClass, GDRV_k_FormatA8R8G8B8);
        EXPECT_EQ(texture->m_ucLevelCount, 2);
        // Runs on from level 0 into level 1 without a reset, as the levels lie one after the
        // other: 512 indices, then 128.
        size_t index = 0;
        for (uint32_t level = 0; level < 2; ++level)
            for (uint32_t y = 0; y < (16u >> level); ++y)
                for (uint32_t x = 0; x < (32u >> level); ++x, ++index) {
                    uint32_t expected = 0;
                    // Each data byte picks a palette entry of 4 bytes, and the device texel must
                    // equal those bytes as they are stored.
                    std::memcpy(&expected, &t.palette[4 * t.levelData[index]], 4);
                    ASSERT_EQ(texel32(texture, level, x, y), expected) << level << ": " << x << "," << y;
                }
        EXPECT_EQ(BIG_g_pstReader->m_pucDataCursor, entryEnd());
    }
}

TEST_F(MATTexture, PalettisedDataOnAPalettisedTextureGiveTheDeviceThePalette) {
    // The driver goes first, so that create below starts one under the new profile.
    GDRV_fn_vDestroyDriver();
    d3d9_testing::AdapterProfile profile = d3d9_testing::DefaultProfile();
    // With P8 among the device's formats the texture can stay palettised; in the test before this
    // one the same data had to become A8R8G8B8.
    d3d9_testing::AddFormat(profile, D3DFMT_P8, 0, d3d9_testing::kSurfaceAndTextures);
    d3d9_testing::SetAdapterProfile(profile);
    ASSERT_TRUE(create(true));
    for (const PackingCase& p : kTexPackings) {
        SCOPED_TRACE(p.name);
        tw::Texture t = TexPattern(GDRV_k_FormatP8, 16, 16, 2, p);
        t.palette = tw::patternPalette();
        const std::vector<uint8_t> payload = tw::writeTexture(t);
        MAT_cl_Texture* texture = own(MAT_fn_pstAllocTexture());
        GDRV_fn_vCreateTextureHandle(texture, GDRV_k_FormatP8, 2, 16, 16, 0);
        ASSERT_EQ(texture->m_ucFormatClass, GDRV_k_FormatP8);
        // The fill is called directly here, so the flag that names the packing is set by hand.
        // Plain data take neither flag.
        if (p.packing == tw::Packing::Stream) texture->m_ucFillFlags |= MAT_C_FillZlib;
        if (p.packing == tw::Packing::Chunks) texture->m_ucFillFlags |= MAT_C_FillChunks;
        // Read before the fill because the texture gets the counter's old value as its number and
        // the counter then moves on by one.
        const uint32_t counter = GDRV_g_ulPaletteCounter;
        uint32_t consumed = 0;
        // The fill starts at the data behind the header, so the pointer and the size both leave
        // the header out, and so does the consumed count it returns.
        EXPECT_TRUE(GDRV_fn_bFillTextureFromStream(texture, payload.data() + MAT_C_TextureHeaderSize, GDRV_k_FormatP8,
                                                   static_cast<uint32_t>(payload.size()) - MAT_C_TextureHeaderSize,
                                                   &consumed));
        EXPECT_EQ(consumed, payload.size() - MAT_C_TextureHeaderSize);
        EXPECT_EQ(texture->m_ulPaletteNumber, counter);
        EXPECT_EQ(GDRV_g_ulPaletteCounter, counter + 1);
        ASSERT_NE(texture->m_pstPalette, nullptr);
        EXPECT_EQ(std::memcmp(texture->m_pstPalette, t.palette.data(), 1024), 0);
        EXPECT_EQ(levelBytes(texture, 16, false), t.levelData) << "the indices stay indices";
    }
    // Without a device texture nothing is read.
    MAT_cl_Texture* none = own(MAT_fn_pstAllocTexture());
    const std::vector<uint8_t> data(64, 1);
    // Starts at a value other than 0, so the check below proves that the failing call wrote the 0
    // itself.
    uint32_t consumed = 99;
    EXPECT_FALSE(GDRV_fn_bFillTextureFromStream(none, data.data(), GDRV_k_FormatA8R8G8B8, 64, &consumed));
    EXPECT_EQ(consumed, 0u);
}

TEST_F(MATTexture, SingleChannelDataAreConvertedWhenTheDeviceLacksTheirFormat) {
    GDRV_fn_vDestroyDriver();
    d3d9_testing::AdapterProfile profile = d3d9_testing::DefaultProfile();
    // With neither single-channel format on offer, the texture must be made in a 32-bit class and
    // every byte widened.
    d3d9_testing::RemoveFormat(profile, D3DFMT_L8);
    d3d9_testing::RemoveFormat(profile, D3DFMT_A8);
    d3d9_testing::SetAdapterProfile(profile);
    ASSERT_TRUE(create(true));
    struct Case {
        uint8_t formatClass;
        uint8_t deviceClass;
        // Gives the device texel expected for one source byte. For 0x40 the L8 case expects
        // 0xFF404040, the value in all three colours and full alpha, and the A8 case 0x40FFFFFF,
        // white with the value as alpha.
        uint32_t (*texel)(uint8_t);
    } cases[] = {
        {GDRV_k_FormatL8, GDRV_k_FormatX8R8G8B8, [](uint8_t v) { return 0xFF000000u | v * 0x010101u; }},
        {GDRV_k_FormatA8, GDRV_k_FormatA8R8G8B8, [](uint8_t v) { return uint32_t(v) << 24 | 0xFFFFFFu; }},
    };
    for (const Case& c : cases) {
        for (const PackingCase& p : kTexPackings) {
            SCOPED_TRACE(std::string(p.name) + ", class " + std::to_string(c.formatClass));
            const tw::Texture t = TexPattern(c.formatClass, 16, 16, 2, p);
            MAT_cl_Texture* texture = fromPayload(tw::writeTexture(t));
            ASSERT_NE(texture, nullptr);
            EXPECT_EQ(texture->m_ucFormatClass, c.deviceClass);
            EXPECT_EQ(texel32(texture, 0, 0, 0), c.texel(t.levelData[0]));
            EXPECT_EQ(texel32(texture, 0, 15, 15), c.texel(t.levelData[255]));
            // Level 0 takes 16 * 16 = 256 bytes, so level 1 starts at index 256 and its last
            // texel, 7,7, is 63 further on.
            EXPECT_EQ(texel32(texture, 1, 7, 7), c.texel(t.levelData[256 + 63]));
            EXPECT_EQ(BIG_g_pstReader->m_pucDataCursor, entryEnd());
        }
    }
}

TEST_F(MATTexture, ReducedResolutionFillTakesTheLevelsFromTheSecondOn) {
    // Level 0 of the data is 192 x 192 x 4 = 147,456 bytes: two whole chunks
    // passed over unread, and 16,384 bytes into the third.
    for (const PackingCase& p : kTexPackings) {
        SCOPED_TRACE(p.name);
        tw::Texture t = TexPattern(GDRV_k_FormatA8R8G8B8, 192, 192, 3, p);
        const std::vector<uint8_t> payload = tw::writeTexture(t);
        MAT_cl_Texture* texture = own(MAT_fn_pstAllocTexture());
        // The device texture has the size of the data's second level: its levels of 96 and 48
        // match levels 1 and 2 of the 192-wide data.
        GDRV_fn_vCreateTextureHandle(texture, GDRV_k_FormatA8R8G8B8, 2, 96, 96, 0);
        // Tells the fill that the data begin with a level the texture does not have. Without it
        // the 192-wide rows would be taken for the 96-wide level.
        texture->m_ucFillFlags |= MAT_C_FillReducedResolution;
        if (p.packing == tw::Packing::Stream) texture->m_ucFillFlags |= MAT_C_FillZlib;
        if (p.packing == tw::Packing::Chunks) texture->m_ucFillFlags |= MAT_C_FillChunks;
        uint32_t consumed = 0;
        EXPECT_TRUE(GDRV_fn_bFillTextureFromStream(texture, payload.data() + MAT_C_TextureHeaderSize,
                                                   GDRV_k_FormatA8R8G8B8,
                                                   static_cast<uint32_t>(payload.size()) - MAT_C_TextureHeaderSize,
                                                   &consumed));
        // What is left after the 147,456 bytes of level 0 is 36,864 + 9,216 = 46,080 bytes,
        // exactly the two levels of the texture.
        const std::vector<uint8_t> rest(t.levelData.begin() + 192 * 192 * 4, t.levelData.end());
        EXPECT_EQ(levelBytes(texture, 96 * 4, false), rest);
        // The skipped level counts as consumed too, so a caller can step over the whole texture
        // with this number.
        EXPECT_EQ(consumed, payload.size() - MAT_C_TextureHeaderSize);
    }
}

TEST_F(MATTexture, EmptyPayloadGivesTheDefaultTextureWithoutAReference) {
    ASSERT_NE(MAT_g_pstDefaultTexture, nullptr);
    EXPECT_EQ(MAT_g_pstDefaultTexture->m_uwRefCount, 1);
    EXPECT_EQ(MAT_g_pstDefaultTexture->m_ucFormatClass, GDRV_k_FormatR5G6B5);
    EXPECT_EQ(MAT_g_pstDefaultTexture->m_uwWidth, 2);
    // Two rows of 4 bytes, at 2 bytes a texel, all black.
    EXPECT_EQ(levelBytes(MAT_g_pstDefaultTexture, 4, false), std::vector<uint8_t>(8, 0));
    bigbuild::Entry withKeys = textureEntry(0x101, {});
    withKeys.keys = {0x100, 0x7777};  // passed over
    open({textureEntry(0x100, {}), withKeys});
    EXPECT_EQ(load(0x100), MAT_g_pstDefaultTexture);
    EXPECT_EQ(load(0x101), MAT_g_pstDefaultTexture);
    // Both loads handed out the default texture and the count is still 1, so a caller that gets it
    // this way holds no reference to give back.
    EXPECT_EQ(MAT_g_pstDefaultTexture->m_uwRefCount, 1);
    MAT_fn_vCreateDefaultTexture();  // once only
    EXPECT_EQ(MAT_g_pstDefaultTexture->m_uwRefCount, 1);
}

TEST_F(MATTexture, ReleaseForgetsTheLoadersAddressWhateverTheFilesFlagsSay) {
    tw::Texture registered = TexPattern(GDRV_k_FormatA8R8G8B8, 16, 16, 1, kTexPackings[0]);
    tw::Texture unregistered = registered;
    unregistered.recordFlags = MAT_C_TextureNotRegistered;
    bigbuild::Entry first = textureEntry(0x200, tw::writeTexture(registered));
    first.keys = {0x201, 0x7777};  // passed over: the payload follows them
    open({first, textureEntry(0x201, tw::writeTexture(unregistered))});
    // Counted after the file is open and before the first load; the last check compares with it
    // once all the textures made here are released.
    const size_t alive = d3d9_testing::LiveObjectCount();
    const int32_t registeredIndex = BIG_fn_lFindKey(BIG_g_pstReader, 0x200);
    const int32_t unregisteredIndex = BIG_fn_lFindKey(BIG_g_pstReader, 0x201);

    auto* a = static_cast<MAT_cl_Texture*>(load(0x200, LOA_k_AddReference));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_uwRefCount, 1);
    EXPECT_EQ(levelBytes(a, 64, false), registered.levelData);
    // The file's "not registered" flag does not hold for a record the loader made.
    auto* b = static_cast<MAT_cl_Texture*>(load(0x201, LOA_k_AddReference));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_ucRecordFlags, 0);
    // The loader still finds the record by its address, which is what the release needs in order
    // to clear the entry.
    ASSERT_EQ(BIG_fn_lFindAddress(BIG_g_pstReader, b), unregisteredIndex);

    MAT_fn_vReleaseTexture(a);
    // The record is freed, so its pointer serves just as a value to search for; the next line
    // checks the entry from the other side, by its index.
    EXPECT_EQ(BIG_fn_lFindAddress(BIG_g_pstReader, a), -1);
    EXPECT_EQ(BIG_g_pstReader->m_pstEntries[registeredIndex].m_pvAddress, nullptr);
    MAT_fn_vReleaseTexture(b);
    EXPECT_EQ(BIG_g_pstReader->m_pstEntries[unregisteredIndex].m_pvAddress, nullptr);
    // Asked again, the key gives a fresh record, never the freed one.
    auto* again = static_cast<MAT_cl_Texture*>(load(0x201, LOA_k_AddReference));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->m_uwRefCount, 1);
    EXPECT_EQ(levelBytes(again, 64, false), unregistered.levelData);
    MAT_fn_vReleaseTexture(again);
    EXPECT_EQ(BIG_g_pstReader->m_pstEntries[unregisteredIndex].m_pvAddress, nullptr);

    // A loaded record never begins a render texture, whatever its header says.
    tw::Texture flagged = registered;
    // A second bit is set beside the render-texture flag to show that the loader removes that flag
    // and leaves bit 0x01 in place.
    flagged.recordFlags = MAT_C_TextureRenderTexture | 0x01;
    kit::DbgCapture capture;
    MAT_cl_Texture* plain = fromPayload(tw::writeTexture(flagged));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->m_ucRecordFlags, 0x01);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "render-texture flag is dropped"));
    MAT_fn_vReleaseTexture(plain);
    // fromPayload put this texture last in m_owned. It has just been released by hand, so it must
    // leave the list or the fixture would release it again.
    m_owned.pop_back();
    EXPECT_EQ(d3d9_testing::LiveObjectCount(), alive) << d3d9_testing::LeakReport();
}

TEST_F(MATTexture, HeadersThatGiveNoTexture) {
    struct Case {
        const char* name;
        std::vector<uint8_t> payload;
        const char* message;
    };
    tw::Texture zero = TexPattern(GDRV_k_FormatA8R8G8B8, 16, 16, 1, kTexPackings[0]);
    // The damage changes what the writer puts in the header, while the texture's own fields keep
    // their 16 x 16.
    zero.damage = tw::Damage::ZeroWidth;
    tw::Texture tall = TexPattern(GDRV_k_FormatA8R8G8B8, 16, 16, 1, kTexPackings[0]);
    tall.height = 0;
    tw::Texture library = TexPattern(GDRV_k_FormatA8R8G8B8, 16, 16, 1, kTexPackings[0]);
    // Only the class changes; size and data stay valid, so the refusal can come from the class
    // alone.
    library.formatClass = GDRV_k_FormatCompressed8;
    const std::vector<uint8_t> whole = tw::writeTexture(TexPattern(GDRV_k_FormatA8R8G8B8, 16, 16, 1, kTexPackings[0]));
    const size_t alive = d3d9_testing::LiveObjectCount();
    Case cases[] = {
        {"zero width", tw::writeTexture(zero), "size of 0x16"},
        {"zero height", tw::writeTexture(tall), "size of 16x0"},
        {"class 39", tw::writeTexture(library), "class 39"},
        {"header cut", std::vector<uint8_t>(whole.begin(), whole.begin() + 14), "cannot hold its 15-byte header"},
    };
    // A null result alone would not tell the cases apart, so each also names the error text of the
    // check that has to refuse it. The cut header is 14 bytes long, one short of the 15 needed.
    for (const Case& c : cases) {
        kit::DbgCapture capture;
        EXPECT_EQ(fromPayload(c.payload), nullptr) << c.name;
        EXPECT_TRUE(capture.contains(DBG_k_Error, c.message)) << c.name;
    }
    // Every refusal has to come before the device is asked for a texture, or the count of live
    // objects would have grown.
    EXPECT_EQ(d3d9_testing::LiveObjectCount(), alive) << "no device texture was made";
}

TEST_F(MATTexture, FlipLinesTurnsEveryLevelUpsideDown) {
    const tw::Texture t = TexPattern(GDRV_k_FormatA8R8G8B8, 16, 8, 1, kTexPackings[0]);
    tw::Texture two = t;
    two.levels = 2;
    two.width = 32;
    two.height = 16;
    // The data are made again for the new size, since the copy still held those of the 16 x 8
    // texture with one level.
    two.levelData = tw::patternLevels(GDRV_k_FormatA8R8G8B8, 32, 16, 2);
    MAT_cl_Texture* texture = fromPayload(tw::writeTexture(two));
    ASSERT_NE(texture, nullptr);
    texture->FlipLines();
    for (uint32_t level = 0; level < 2; ++level) {
        const uint32_t w = 32 >> level, h = 16 >> level;
        // Level 1 begins behind the 2,048 bytes of level 0.
        const size_t base = level ? 32 * 16 * 4 : 0;
        for (uint32_t y = 0; y < h; ++y) {
            uint32_t expected = 0;
            // Row y must now show source row h - 1 - y. On level 1 with y = 0 that is row 7, so
            // column 3 lies at 2,048 + (7 * 16 + 3) * 4 = byte 2,508. Each level is flipped by its
            // own height.
            std::memcpy(&expected, &two.levelData[base + (size_t(h - 1 - y) * w + 3) * 4], 4);
            EXPECT_EQ(texel32(texture, level, 3, y), expected) << level << ", row " << y;
        }
    }
    // Block rows stay as they are.
    const tw::Texture dxt = TexPattern(GDRV_k_FormatDXT1, 16, 16, 1, kTexPackings[0]);
    MAT_cl_Texture* blocks = fromPayload(tw::writeTexture(dxt));
    ASSERT_NE(blocks, nullptr);
    blocks->FlipLines();
    EXPECT_EQ(levelBytes(blocks, 0, true), dxt.levelData);
}

}  // namespace
