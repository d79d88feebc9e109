// The shader cache's files: what one compile writes, a second manager
// serving the key from them, the vendor prefixes, default files copied in
// from the working folder, byte-identical files from identical runs, and the
// key's text form.
#include <gtest/gtest.h>

#include <map>

#include "tests/engine/rendering/shaders/ShaderCacheKit.h"

namespace {

using shdcachekit::Bytes;
using shdcachekit::Key;
using shdcachekit::kAssociation;
using shdcachekit::kAssociationBak;
using shdcachekit::kList;
using shdcachekit::kMicrocode;
using shdcachekit::kMicrocodeBak;
using shdcachekit::PixelSource;
using shdcachekit::VertexSource;

class CacheFiles : public shdcachekit::CacheTest {};


// Size and CRC are taken from the live entry first, so the bytes on disk are compared with what
// the manager holds in memory, not with fixed numbers that would change with the HLSL compiler.
TEST_F(CacheFiles, OneCompileWritesTheThreeFilesAndASecondManagerServesTheKeyWithoutCompiling) {
    device(0x10DE);
    open();
    const SHD_st_ShaderKey key = Key(SHD_C_CategorySimple, SHD_C_KindVertex, 7);
    SHD_st_ShaderEntry* entry = request(key, VertexSource(2));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(SHD_g_stCacheCounts.m_ulCompiled, 1u);
    const uint32_t size = entry->m_ulCodeSize, crc = entry->m_ulCodeCRC;
    ASSERT_GT(size, 0u);

    char text[64];
    SHD_fn_vKeyToText(key, text, false);  // no world current: 0xFF, as the key has it
    const Bytes list = read(kList);
    // A key is 24 bytes, written as 48 hex digits; with CR and LF one line takes 50 bytes.
    ASSERT_EQ(list.size(), 50u);
    EXPECT_EQ(std::string(list.begin(), list.begin() + 48), text);
    EXPECT_EQ(list[48], '\r');
    EXPECT_EQ(list[49], '\n');

    const Bytes sat = read(kAssociation);
    // A 24-byte header, then one 52-byte record: the slot's key, the key of the entry that serves
    // it, and four more bytes that are not checked here.
    ASSERT_EQ(sat.size(), 24u + 52u);
    EXPECT_EQ(std::string(sat.begin(), sat.begin() + 4), "SATP");
    EXPECT_EQ(u32(sat, 4), 4u);
    EXPECT_EQ(u32(sat, 8), 0u) << "a fresh cache has time stamp 0";
    EXPECT_EQ(u32(sat, 12), 0u);
    EXPECT_EQ(u32(sat, 16), 1u);
    // Bytes 20 and 21 stand in opposite order in the two files: 0 then '#' here, '#' then 0 in the
    // microcode file.
    EXPECT_EQ(sat[20], 0);
    EXPECT_EQ(sat[21], '#');
    // The slot key starts at 24. Its three 32-bit words fill 12 bytes, so half 0 begins at 36, low
    // byte first; three halves and three bytes later come world, category and kind at key bytes
    // 21, 22 and 23.
    EXPECT_EQ(sat[24 + 12], 7) << "half 0 of the slot key";
    EXPECT_EQ(sat[24 + 21], 0xFF);
    EXPECT_EQ(sat[24 + 22], SHD_C_CategorySimple);
    EXPECT_EQ(sat[24 + 23], SHD_C_KindVertex);
    EXPECT_TRUE(std::equal(sat.begin() + 24, sat.begin() + 48, sat.begin() + 48)) << "its own entry";

    const Bytes sdf = read(kMicrocode);
    // After the header a record holds the 24-byte key, the code size at 48 and the CRC at 52, 32
    // bytes in all; the code itself starts at 56.
    ASSERT_EQ(sdf.size(), 24u + 32u + size);
    EXPECT_EQ(std::string(sdf.begin(), sdf.begin() + 4), "SDFP");
    EXPECT_EQ(u32(sdf, 4), 4u);
    EXPECT_EQ(u32(sdf, 16), 1u);
    EXPECT_EQ(sdf[20], '#');
    EXPECT_EQ(sdf[21], 0);
    EXPECT_TRUE(std::equal(sdf.begin() + 24, sdf.begin() + 48, sat.begin() + 24));
    EXPECT_EQ(u32(sdf, 48), size);
    EXPECT_EQ(u32(sdf, 52), crc);
    // The first word of Direct3D 9 vertex bytecode has 0xFFFE in its high half. The low half, the
    // shader version, is masked in from the file's own value, so any version passes.
    EXPECT_EQ(u32(sdf, 56), 0xFFFE0000u | (u32(sdf, 56) & 0xFFFF)) << "a vertex function";

    open();
    EXPECT_EQ(SHD_g_stCacheCounts.m_ulFromFiles, 1u);
    // Checked before any request, so the slot can only have been filled by loading the files.
    ASSERT_TRUE(served(key));
    EXPECT_EQ(slot(key)->m_pstEntry->m_ulCodeCRC, crc);
    EXPECT_NE(request(key, VertexSource(2)), nullptr);
    EXPECT_EQ(SHD_g_stCacheCounts.m_ulCompiled, 0u) << "served from the microcode file";
    EXPECT_EQ(read(kMicrocode), sdf) << "nothing appended again";
}

TEST_F(CacheFiles, ThePrefixFollowsTheAdapterVendor) {
    struct Case {
        uint32_t vendor;
        const char* prefix;
    };
    const Case cases[] = {{0x1002, "ATI_"}, {0x10DE, ""}, {0x8086, "Oth_"}, {0, "Oth_"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vendor);
        // Each case starts from an empty folder; otherwise the listing would still hold the
        // previous prefix's three files.
        std::filesystem::remove_all(shaders);
        std::filesystem::create_directories(shaders);
        device(c.vendor);
        open();
        ASSERT_NE(request(Key(SHD_C_CategoryPost, SHD_C_KindPixel, 0), PixelSource(3)), nullptr);
        close();
        GDRV_fn_vDestroyDriver();
        const std::string p = c.prefix;
        // The vector comparison depends on order, so the names stand here alphabetically, as
        // files() has to return them.
        const std::vector<std::string> expected = {p + "SHADERS_PC_Association.sat", p + "SHADERS_PC_List.txt",
                                                   p + "SHADERS_PC_Microcode.sdf"};
        EXPECT_EQ(files(), expected);
    }
}

TEST_F(CacheFiles, DefaultFilesInTheWorkingFolderAreCopiedInOnFirstUse) {
    device(0x10DE);
    open();
    const SHD_st_ShaderKey key = Key(SHD_C_CategoryClassic, SHD_C_KindPixel, 1, 0x1234);
    ASSERT_NE(request(key, PixelSource(5)), nullptr);
    close();
    // The program ships the three files next to itself; the user's folder is empty.
    for (const char* name : {kList, kAssociation, kMicrocode})
        std::filesystem::rename(file(name), folder / name);
    // The wipe also takes whatever else the first manager left there, so the key can now come only
    // from the files in the working folder.
    std::filesystem::remove_all(shaders);
    std::filesystem::create_directories(shaders);

    open();
    EXPECT_TRUE(served(key));
    EXPECT_EQ(SHD_g_stCacheCounts.m_ulFromFiles, 1u);
    for (const char* name : {kList, kAssociation, kMicrocode}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(read(name), readPath(folder / name)) << "copied into the shader folder";
    }
}

TEST_F(CacheFiles, TwoRunsWithTheSameRequestsLeaveByteIdenticalFiles) {
    device(0x10DE);
    auto run = [this] {
        std::filesystem::remove_all(shaders);
        std::filesystem::create_directories(shaders);
        open();
        EXPECT_NE(request(Key(SHD_C_CategorySimple, SHD_C_KindVertex, 0), VertexSource(1)), nullptr);
        EXPECT_NE(request(Key(SHD_C_CategorySimple, SHD_C_KindPixel, 1), PixelSource(1)), nullptr);
        EXPECT_NE(request(Key(SHD_C_CategoryClassic, SHD_C_KindVertex, 2, 9), VertexSource(3)), nullptr);
        close();
        // Needed for the count of six below, since the backups appear only when a manager opens
        // over existing files.
        open();  // a second start of the same run: backups made, nothing new
        close();
        std::map<std::string, Bytes> all;
        for (const std::string& name : files()) all[name] = read(name);
        return all;
    };
    const auto first = run();
    const auto second = run();
    EXPECT_EQ(first.size(), 6u) << "three files and their backups";
    // Compares names and contents together; a clock value or uninitialised padding written to a
    // file would make the runs differ.
    EXPECT_EQ(first, second);
}

// Words take 8 digits, halves 4 and bytes 2, so 24 + 12 + 12 = 48. Small values such as 1 and 5
// show that leading zeros are kept.
TEST(ShaderKeyText, FieldsAtTheirOwnWidthsAndBack) {
    SHD_st_ShaderKey key;
    key.m_aulWords[0] = 0x89ABCDEFu;
    key.m_aulWords[1] = 0xFFFFFFFFu;
    key.m_aulWords[2] = 1;
    key.m_auwHalves[0] = 0xBEEF;
    key.m_auwHalves[1] = 0;
    key.m_auwHalves[2] = 5;
    key.m_aucBytes[0] = 0xA0;
    key.m_aucBytes[1] = 1;
    key.m_aucBytes[2] = 2;
    key.m_ucWorldIndex = 0xFF;
    key.m_ucCategory = 1;
    key.m_ucKind = 2;
    char text[64];
    SHD_fn_vKeyToText(key, text, true);
    EXPECT_EQ(std::string(text), "89abcdefffffffff00000001beef00000005a00102ff0102\n");
    SHD_st_ShaderKey back;
    ASSERT_TRUE(SHD_fn_bTextToKey(text, &back));
    EXPECT_TRUE(SHD_fn_bSameKey(back, key));
    // Upper case reads too; anything else is refused wherever it sits.
    std::string upper = "89ABCDEFFFFFFFFF00000001BEEF00000005A00102FF0102";
    ASSERT_TRUE(SHD_fn_bTextToKey(upper.c_str(), &back));
    EXPECT_TRUE(SHD_fn_bSameKey(back, key));
    // The first digit, the last digit of the third word and the last digit of the kind.
    for (size_t at : {size_t{0}, size_t{23}, size_t{47}}) {
        std::string bad = upper;
        bad[at] = 'g';
        EXPECT_FALSE(SHD_fn_bTextToKey(bad.c_str(), &back)) << at;
    }
}

// The 24 bytes compare as three signed 64-bit numbers, the earliest difference deciding.
TEST(ShaderKeyOrder, SignedHalvesInTurn) {
    SHD_st_ShaderKey a = Key(1, 1, 0), b = Key(1, 1, 0);
    EXPECT_EQ(SHD_fn_lCompareKeys(a, b), 0);
    // Word 1 is the high half of the first number, so this sets its sign bit; an unsigned
    // comparison would put b after a instead.
    b.m_aulWords[1] = 0x80000000u;  // bytes 0-7 negative
    EXPECT_GT(SHD_fn_lCompareKeys(a, b), 0);
    b = a;
    b.m_aulWords[0] = 1;
    EXPECT_LT(SHD_fn_lCompareKeys(a, b), 0);
    b = a;
    b.m_ucKind = 2;  // bytes 16-23 decide last
    // Word 2 lies in the second number, so a comes out greater although b has the larger kind in
    // the third.
    a.m_aulWords[2] = 1;
    EXPECT_GT(SHD_fn_lCompareKeys(a, b), 0);
}

}  // namespace
