/*
 * Checks how a sound file name becomes a path, and how the table of names answers lookups. The
 * directory lists belong to the sound core, not to an object, so the fixture resets them around
 * each of its tests and gives each a folder on disk. The setters fill the lists and the resolver
 * reads them, in one test from several threads at once. The lookup test has no fixture: it brings
 * the table down itself, and needs init, then load, then find.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "sound/core/detail/SNDdirectories.h"
#include "sound/system/SNDsystem.h"
#include "tests/kit/Kit.h"
#include "tools/soundcore_writers/SoundCoreWriter.h"

namespace {

namespace fs = std::filesystem;

// Streamed sound data lives in real files, so these names are tested on disk.
const char k_szName[] = "50000001.bao";

class Directories : public ::testing::Test {
protected:
    // The reset comes first because directories left by an earlier test would change which file is
    // found; the random suffix keeps two runs out of each other's folders.
    void SetUp() override {
        SND_fn_vDesInitSndData();
        m_root = fs::path(::testing::TempDir()) / ("kolm_sound_dirs_" + std::to_string(std::random_device{}()));
        fs::remove_all(m_root);
        fs::create_directories(m_root);
    }
    void TearDown() override {
        SND_fn_vDesInitSndData();
        fs::remove_all(m_root);
    }

    // A folder under the root, with its final separator.
    std::string folder(const std::string& name) {
        fs::create_directories(m_root / name);
        return (m_root / name).string() + "/";
    }
    void touch(const std::string& path) { std::ofstream(path) << "x"; }
    std::string resolve(const char* szName) {
        char acBuffer[SND_k_ulMaxDataPath];
        SND_fn_vResolveFileName(szName, acBuffer, sizeof acBuffer);
        return acBuffer;
    }

    fs::path m_root;
};

TEST_F(Directories, ResolutionOrder) {
    const std::string master = folder("master");
    const std::string partial = folder("partial");
    SND_fn_vSetMasterDirectory(master.c_str());
    SND_fn_vAddPartialDirectory(partial.c_str());

    touch(master + k_szName);
    EXPECT_EQ(resolve(k_szName), master + k_szName);
    // The same name now exists twice, and the partial directory wins over the master.
    touch(partial + k_szName);
    EXPECT_EQ(resolve(k_szName), partial + k_szName);

    // Only the master's language sub-folder holds this one.
    SND_fn_vSetCurrentLangDirectory("french");
    fs::create_directories(master + "french");
    touch(master + "french/50000002.bao");
    // The language folder is joined with a backslash although the master ends in a slash, so the
    // expected text mixes the two.
    EXPECT_EQ(resolve("50000002.bao"), master + "french\\50000002.bao");
    EXPECT_STREQ(SND_fn_csGetCurrentLangDirectory().GetString(), "french");

    // Nowhere: the bare name, reported.
    kit::DbgCapture oCapture;
    EXPECT_EQ(resolve("50000003.bao"), "50000003.bao");
    EXPECT_TRUE(oCapture.contains(DBG_k_Trace, "File 50000003.bao cannot be found in any DataDirectory"));

    char acFound[SND_k_ulMaxDataPath];
    EXPECT_TRUE(SND_fn_bFindDataFile(k_szName, acFound, sizeof acFound, false));
    EXPECT_EQ(std::string(acFound), partial + k_szName);
    EXPECT_TRUE(SND_fn_bFindDataFile("50000004.bao", acFound, sizeof acFound, false));
    EXPECT_EQ(std::string(acFound), master + "50000004.bao");  // the master's path, existing or not
    EXPECT_FALSE(SND_fn_bFindDataFile("50000004.bao", acFound, 8, false));
}

TEST_F(Directories, SettersCheckTheirPaths) {
    kit::DbgCapture oCapture;
    SND_fn_vAddPartialDirectory("partial/");
    EXPECT_TRUE(oCapture.contains(DBG_k_Trace, "Game has not set the Master Directory."));
    // The count is one more than the number of partial directories held: 1 here means that the
    // path was refused for want of a master.
    EXPECT_EQ(SND_fn_ulGetNumberOfPartialDirectory(), 1u);

    SND_fn_vSetMasterDirectory("data/");
    // This call and the two refused ones after it (null, too long) must leave data/ in place.
    SND_fn_vSetMasterDirectory("other");
    EXPECT_TRUE(oCapture.contains(DBG_k_Trace, "path string must include final \\ or /."));
    SND_fn_vSetMasterDirectory(nullptr);
    EXPECT_TRUE(oCapture.contains(DBG_k_Trace, "Game send us a NULL pointer string"));
    // A path that does not fit is refused too, rather than cut to another one.
    std::string longPath(300, 'a');
    longPath += '/';
    SND_fn_vSetMasterDirectory(longPath.c_str());
    char acMaster[SND_k_ulMaxDataPath];
    ASSERT_TRUE(SND_fn_bGetMasterDirectory(acMaster, sizeof acMaster));
    EXPECT_STREQ(acMaster, "data/");
    EXPECT_FALSE(SND_fn_bGetMasterDirectory(nullptr, 4));

    SND_fn_vAddPartialDirectory("Sounds/Extra/");
    // Compared without regard to case, this is the directory just added; the first spelling is
    // kept.
    SND_fn_vAddPartialDirectory("sounds/EXTRA/");
    SND_fn_vAddPartialDirectory("data/");  // the master itself
    SND_fn_vAddPartialDirectory("second/");
    SND_fn_vAddPartialDirectory("noseparator");
    // Two were taken, Sounds/Extra/ and second/, so the count is 2 + 1 = 3 while the valid indexes
    // are 0 and 1.
    EXPECT_EQ(SND_fn_ulGetNumberOfPartialDirectory(), 3u);
    char acPartial[SND_k_ulMaxDataPath];
    ASSERT_TRUE(SND_fn_bGetOnePartialDirectory(0, acPartial, sizeof acPartial));
    EXPECT_STREQ(acPartial, "Sounds/Extra/");
    ASSERT_TRUE(SND_fn_bGetOnePartialDirectory(1, acPartial, sizeof acPartial));
    EXPECT_STREQ(acPartial, "second/");
    EXPECT_FALSE(SND_fn_bGetOnePartialDirectory(2, acPartial, sizeof acPartial));
    EXPECT_TRUE(oCapture.contains(DBG_k_Trace, "Partial directory element number is bigger"));

    EXPECT_TRUE(SND_fn_bIsDataDirectory("DATA/"));
    SND_fn_vSetCurrentLangDirectory("de");
    // A data directory followed by the current language and a backslash counts too; with de set,
    // the fr folder does not.
    EXPECT_TRUE(SND_fn_bIsDataDirectory("second/de\\"));
    EXPECT_FALSE(SND_fn_bIsDataDirectory("second/fr\\"));

    SND_fn_vRemovePartialDirectory("SOUNDS/extra/");
    EXPECT_EQ(SND_fn_ulGetNumberOfPartialDirectory(), 2u);
    SND_fn_vPurgeAllDirectories();
    EXPECT_EQ(SND_fn_ulGetNumberOfPartialDirectory(), 1u);
    ASSERT_TRUE(SND_fn_bGetMasterDirectory(acMaster, sizeof acMaster));
    EXPECT_STREQ(acMaster, "");
}

TEST_F(Directories, BuildDataPathFitsOrFails) {
    char acPath[16];
    EXPECT_TRUE(SND_fn_bBuildDataPath("dir/", "name", acPath, sizeof acPath, false));
    EXPECT_STREQ(acPath, "dir/name");
    SND_fn_vSetCurrentLangDirectory("en");
    EXPECT_TRUE(SND_fn_bBuildDataPath("dir/", "name", acPath, sizeof acPath, true));
    EXPECT_STREQ(acPath, "dir/en\\name");
    // dir/en\a-long-name is 18 characters and a terminator, 19 bytes against 16; dir/en\name
    // needed 12.
    EXPECT_FALSE(SND_fn_bBuildDataPath("dir/", "a-long-name", acPath, sizeof acPath, true));
}

TEST(SndToc, Keys) {
    kit::DbgCapture oCapture;
    EXPECT_EQ(SND_fn_lGenerateSndTocKey("abc"), 106);
    EXPECT_EQ(SND_fn_lGenerateSndTocKey("ABC"), 106);
    // An empty name gives 1 and a single letter its code plus 1: q is 113, so 114. A name that can
    // have no key gives -1.
    EXPECT_EQ(SND_fn_lGenerateSndTocKey(""), 1);
    EXPECT_EQ(SND_fn_lGenerateSndTocKey("q"), 'q' + 1);
    EXPECT_EQ(SND_fn_lGenerateSndTocKey(nullptr), -1);
    EXPECT_EQ(SND_fn_lGenerateSndTocKey("ab\xe9"), -1);
    EXPECT_TRUE(oCapture.contains(DBG_k_Trace, "contains an invalid character for SNDTOC."));
    const std::string base(36, 'k');
    // The two names share their first 36 characters, and what follows does not reach the key, so
    // long names can collide.
    EXPECT_EQ(SND_fn_lGenerateSndTocKey((base + "one").c_str()), SND_fn_lGenerateSndTocKey((base + "two").c_str()));
    EXPECT_NE(SND_fn_lGenerateSndTocKey("abd"), SND_fn_lGenerateSndTocKey("abc"));
}

TEST(SndToc, LoadAndLookup) {
    SND_fn_vDesInitSndToc();
    // The writer places each name by the engine's own key.
    std::vector<uint8_t> block = sndcorewrite::sndToc({{"music.bao", 1}, {"voice.bao", 0}}, &SND_fn_lGenerateSndTocKey);
    EXPECT_FALSE(SND_fn_bLoadSndToc(block.data(), static_cast<uint32_t>(block.size())));  // not initialised
    EXPECT_EQ(SND_fn_lFindInSndToc("music.bao"), 0);
    ASSERT_TRUE(SND_fn_bInitSndToc());
    EXPECT_EQ(SND_fn_lFindInSndToc("music.bao"), 0);  // not loaded
    ASSERT_TRUE(SND_fn_bLoadSndToc(block.data(), static_cast<uint32_t>(block.size())));
    // Lookup ignores case. The answer is 1 for the name written with 1, 2 for the one written with
    // 0, 3 for a name not in the table, and 0 when there is no loaded table or no key.
    EXPECT_EQ(SND_fn_lFindInSndToc("MUSIC.bao"), 1);
    EXPECT_EQ(SND_fn_lFindInSndToc("voice.bao"), 2);
    EXPECT_EQ(SND_fn_lFindInSndToc("other.bao"), 3);
    EXPECT_EQ(SND_fn_lFindInSndToc("\xff"), 0);

    // Blocks that end early, a count that runs past the block, an empty one.
    kit::DbgCapture oCapture;
    for (size_t cut : {size_t{0}, size_t{4}, block.size() - 1}) {
        EXPECT_FALSE(SND_fn_bLoadSndToc(block.data(), static_cast<uint32_t>(cut))) << cut;
        // A failed load also drops the table loaded before it: music.bao answered 1 until now.
        EXPECT_EQ(SND_fn_lFindInSndToc("music.bao"), 0);
    }
    std::vector<uint8_t> huge = block;
    // The first word, little-endian, becomes 0x7FFFFFFF: a count far past this block, yet still
    // positive as a signed number.
    huge[0] = 0xFF, huge[1] = 0xFF, huge[2] = 0xFF, huge[3] = 0x7F;
    EXPECT_FALSE(SND_fn_bLoadSndToc(huge.data(), static_cast<uint32_t>(huge.size())));
    EXPECT_TRUE(oCapture.contains(DBG_k_Trace, "The SndToc of the project runs past its block."));
    SND_fn_vDesInitSndToc();
}

// Two threads resolve while a third changes the directories; each answer is
// one of the consistent ones.
TEST_F(Directories, ResolutionsWhileTheListsChange) {
    const std::string master = folder("master");
    const std::string partial = folder("partial");
    touch(master + k_szName);
    touch(partial + k_szName);
    // The master is set before the readers start and then stays, so the file can be found at each
    // moment; a bare name would mean that a reader saw a half-changed list.
    SND_fn_vSetMasterDirectory(master.c_str());

    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    auto reader = [&] {
        while (!stop.load()) {
            char acBuffer[SND_k_ulMaxDataPath];
            SND_fn_vResolveFileName(k_szName, acBuffer, sizeof acBuffer);
            const std::string s = acBuffer;
            if (s != master + k_szName && s != partial + k_szName) ++bad;
        }
    };
    std::thread t1(reader);
    std::thread t2(reader);
    for (int i = 0; i < 200; ++i) {
        SND_fn_vAddPartialDirectory(partial.c_str());
        // No en folder exists, so switching the language must not alter the answer; it is one more
        // change for the readers to meet.
        SND_fn_vSetCurrentLangDirectory(i % 2 ? "en" : nullptr);
        SND_fn_vRemovePartialDirectory(partial.c_str());
    }
    stop = true;
    t1.join();
    t2.join();
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
