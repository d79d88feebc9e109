// The sound data files: the languages of sound.fat and the positions kept
// for them, damaged tables refused whole with a message and no over-read,
// the folder from kolm.ini, items read out of sound.bin in pieces of at most
// 32,768 bytes, streamed ids never loaded, items outside sound.bin skipped.
#include <cstring>

#include "sound/include/SNDinclude.h"
#include "tests/engine/audio/gamesound/GameSoundTestKit.h"

namespace {

using gamesoundkit::GameSoundTest;

// Two entries with a common item each and one item per language.
sndfat::Table dataTable(std::vector<int32_t> languages, std::optional<uint32_t> count = std::nullopt) {
    // The count is kept apart from the ids, so a case can write one that disagrees with the list,
    // such as a count of 0 with one id.
    sndfat::Table t;
    t.languageIds = std::move(languages);
    t.languageCount = count;
    const size_t lists = t.languageIds.size();
    // The ids follow from the keys: entry 0xB1 gets the common item 0x300000B1 and the language
    // item 0x300001B1, which the tests below look for.
    for (uint32_t key : {0xB0u, 0xB1u}) {
        sndfat::Entry e;
        e.key = key;
        e.common.push_back({0x30000000u + key, gamesoundkit::soundData(64)});
        // Every language list gets the same single item, so the lists agree in length, as a table
        // must to be accepted. With no ids there are no lists.
        e.languages.assign(lists, {sndfat::Item{0x30000100u + key, gamesoundkit::soundData(48)}});
        t.entries.push_back(e);
    }
    return t;
}

// The global is both input and output. It goes in as the engine's language and may come back as
// another one, so it has to be set again before each build.
bool buildFat(const std::vector<uint8_t>& bytes, int32_t engineLanguage) {
    SND_g_lCurrentLanguageId = engineLanguage;
    // An exact-sized copy, so that a read past the end is an over-read.
    std::vector<uint8_t> exact(bytes);
    // The bytes are gone once this returns, while the tests go on to read the entries, so the
    // table may not point into the buffer it was built from.
    return SND_fn_bBuildSoundFat(exact.data(), exact.size());
}

// The table is a global that outlives a test body, so it is freed after each test. That includes
// tests whose last build was refused and left the pointer null.
class SoundFat : public ::testing::Test {
protected:
    void TearDown() override { SND_fn_vFreeSoundFat(); }
    kit::DbgCapture trace;
};

}  // namespace

TEST_F(SoundFat, LanguagesAndTheirKeptPositions) {
    struct Case {
        const char* name;
        std::vector<int32_t> ids;
        std::optional<uint32_t> count;
        int32_t engine;
        int32_t current;
        // These are indexes into the file's list of ids: of the chosen language, of language 1 and
        // of the engine's language. A language that is not listed also gives 0, so 0 alone does
        // not tell "first" from "absent".
        uint32_t position, position1, positionEngine, languageLists;
    };
    // Take ids {4, 3, 1} with engine language 6. 6 is not listed, so language 1 is chosen, found
    // at index 2; position and position1 are both 2 and positionEngine falls back to 0. With {4,
    // 3} even language 1 is missing, yet the current id still becomes 1, at position 0.
    const Case cases[] = {
        // One id is read whatever the count, and it is the language.
        {"C = 0", {4}, 0, 1, 4, 0, 0, 0, 0},
        {"C = 1", {3}, 1, 4, 3, 0, 0, 0, 1},
        {"engine's language listed", {4, 1, 3}, std::nullopt, 3, 3, 2, 1, 2, 3},
        {"engine's language absent: language 1", {4, 3, 1}, std::nullopt, 6, 1, 2, 2, 0, 3},
        {"neither listed", {4, 3}, std::nullopt, 6, 1, 0, 0, 0, 2},
        {"six languages", {1, 2, 3, 4, 5, 6}, std::nullopt, 5, 5, 4, 0, 4, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing is freed between the cases, so each build has to put its own table in place of
        // the one before.
        ASSERT_TRUE(buildFat(sndfat::build(dataTable(c.ids, c.count)).fat, c.engine));
        EXPECT_EQ(SND_g_lCurrentLanguageId, c.current);
        EXPECT_EQ(SND_g_ulCurrentLanguagePosition, c.position);
        EXPECT_EQ(SND_g_ulLanguage1Position, c.position1);
        EXPECT_EQ(SND_g_ulEngineLanguagePosition, c.positionEngine);
        ASSERT_EQ(SND_g_pstSoundFat->ulCount, 2u);
        // The second entry is the one checked, because it only comes out right if every list of
        // the first was stepped over by its exact size.
        const SND_tdstSoundFatEntry& e = SND_g_pstSoundFat->pEntries[1];
        EXPECT_EQ(e.ulEntryId, 0xB1u);
        ASSERT_EQ(e.ulSharedCount, 1u);
        EXPECT_EQ(e.pShared[0].ulId, 0x300000B1u);
        // 0 marks a common item and 1 a language item; it is not a language id, as the lists of
        // languages 4 and 3 carry 1 too. A handle of 0 means not loaded.
        EXPECT_EQ(e.pShared[0].ulLanguage, 0u);
        EXPECT_EQ(e.pShared[0].ulHandle, 0u);
        // Lists fill the slots from the front, and the loop runs over all slots so that the unused
        // ones are seen to be null.
        for (uint32_t p = 0; p < SND_k_ulMaxFatLanguages; ++p) {
            EXPECT_EQ(e.apLanguage[p] != nullptr, p < c.languageLists) << p;
            if (e.apLanguage[p]) {
                EXPECT_EQ(e.apLanguage[p][0].ulLanguage, 1u);
            }
        }
        // This counts the items in one list, not the lists: it is 1 for six languages as well as
        // for one.
        EXPECT_EQ(e.ulLanguageCount, c.languageLists ? 1u : 0u);
    }
}

TEST_F(SoundFat, DamagedTablesAreRefusedWhole) {
    const std::vector<uint8_t> good = sndfat::build(dataTable({1, 4})).fat;
    // Every cut runs out inside a count or an item.
    for (size_t n = 0; n < good.size(); ++n) {
        // n = 0 is included, an empty buffer that does not even hold the first count.
        SCOPED_TRACE(n);
        EXPECT_FALSE(buildFat(std::vector<uint8_t>(good.begin(), good.begin() + long(n)), 1));
        EXPECT_EQ(SND_g_pstSoundFat, nullptr);
    }

    sndfat::Table seven = dataTable({1, 2, 3, 4, 5, 6, 7});
    sndfat::Table uneven = dataTable({1, 4});
    // The first entry now has one item for language 1 and two for language 4. An entry keeps a
    // single item count for all its languages, so such lists cannot be stored.
    uneven.entries[0].languages[1].push_back({0x30000200u, gamesoundkit::soundData(40)});
    std::vector<uint8_t> manyEntries = good;
    // The count becomes 4,294,967,295. Multiplied by an entry size it can wrap in 32 bits to
    // something small, so a bounds check has to hold for such a value too.
    std::memset(manyEntries.data() + 16, 0xFF, 4);  // the entry count
    std::vector<uint8_t> manyItems = good;
    std::memset(manyItems.data() + 24, 0xFF, 3);  // the first entry's item count
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    const Case cases[] = {
        {"seven languages", sndfat::build(seven).fat, "7 languages"},
        {"language lists of different lengths", sndfat::build(uneven).fat, "differ in length"},
        {"entry count past the end", manyEntries, "runs past the end"},
        {"item count past the end", manyItems, "runs past the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last two cases expect the same text, so a message left over from the first would let
        // the second pass unearned.
        trace.clear();
        EXPECT_FALSE(buildFat(c.bytes, 1));
        EXPECT_EQ(SND_g_pstSoundFat, nullptr);
        EXPECT_TRUE(trace.contains(DBG_k_Error, c.message));
    }
}

TEST_F(SoundFat, ChosenEntryIsTheLastOfItsKeyWithItems) {
    // The indexes end up as 0 for 0xB0, 1 for 0xB1 and 2 for the second 0xB0, which has no common
    // items.
    sndfat::Table t = dataTable({1});
    sndfat::Entry laterEmpty;
    laterEmpty.key = 0xB0;
    laterEmpty.languages.assign(1, {sndfat::Item{0x30000300u, gamesoundkit::soundData(40)}});
    t.entries.push_back(laterEmpty);  // language items only
    ASSERT_TRUE(buildFat(sndfat::build(t).fat, 1));
    // With false the search wants common items, so it passes over entry 2 and gives 0; with true
    // it wants language items and gives 2. Absence is -1 because 0 is a valid index.
    EXPECT_EQ(SND_fn_lFindFatEntry(0xB0, false), 0);
    EXPECT_EQ(SND_fn_lFindFatEntry(0xB0, true), 2);
    EXPECT_EQ(SND_fn_lFirstFatEntry(0xB0), 0);
    EXPECT_EQ(SND_fn_lFindFatEntry(0xCC, false), -1);
    EXPECT_EQ(SND_fn_lFirstFatEntry(0xCC), -1);
}

// ---- On the sound engine ------------------------------------------------------------------------

TEST_F(GameSoundTest, FolderFromTheIni) {
    struct Case {
        const char* ini;
        const char* folder;
    };
    // 258 characters, the added backslash and the closing zero make 260.
    const std::string longName(258, 'a');
    const std::string tooLong(259, 'a');
    // A missing setting gives the default folder, but one that is present and empty is taken as it
    // stands and leaves only the backslash.
    const Case cases[] = {
        {"", "Sound_Bin_PC\\"},
        {"[Sound]\nSound_Bin_PC=Sound_Bin_PC\n", "Sound_Bin_PC\\"},
        {"[Sound]\nSound_Bin_PC=\n", "\\"},
    };
    writeSoundData(dataTable({1}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        writeIni(c.ini);
        SND_fn_bReadSoundIni(SND_g_poInterface);
        EXPECT_STREQ(SND_g_poInterface->m_szSoundDataFolder, c.folder);
    }
    // 258 characters take their backslash; 259 cannot, and start-up fails
    // with a message instead of overflowing.
    writeIni("[Sound]\nSound_Bin_PC=" + longName + "\n");
    SND_fn_bReadSoundIni(SND_g_poInterface);
    EXPECT_EQ(std::strlen(SND_g_poInterface->m_szSoundDataFolder), 259u);
    writeIni("[Sound]\nSound_Bin_PC=" + tooLong + "\n");
    EXPECT_FALSE(SND_fn_bReadSoundIni(SND_g_poInterface));
    EXPECT_TRUE(trace.contains(DBG_k_Error, "does not fit"));
}

TEST_F(GameSoundTest, ItemsAreReadInPiecesAndHandedToTheSoundEngine) {
    sndfat::Table t;
    t.languageIds = {1};
    sndfat::Entry e;
    e.key = 0xB0;
    // 32,769 is one byte over the piece size, so its second read fetches a single byte. The last
    // item would end at 0x7FFFFFF0 + 64 = 0x80000030, past the signed 32-bit range, so a range
    // check in signed arithmetic would go wrong on it.
    e.common = {{0x30000001u, gamesoundkit::soundData(32768)},
                {0x30000002u, gamesoundkit::soundData(32769)},
                {0x50000000u, gamesoundkit::soundData(64)},  // streamed: the sound engine reads it
                {0x30000003u, {}, 0x7FFFFFF0u, 64u}};         // outside sound.bin
    e.languages = {{sndfat::Item{0x30000004u, gamesoundkit::soundData(100)}}};
    t.entries.push_back(e);
    writeSoundData(t);
    ASSERT_TRUE(start());

    // Cleared after start-up, so that only the reads made by loading the bank are counted.
    file_testing::ClearSynchronousReads();
    loadBanks({0xB0});
    // One read for 32,768 bytes, two for 32,769, one for the language item.
    EXPECT_EQ(soundBinReads(), 4u);
    // Called with no data, this serves as a question: it succeeds for an object the sound engine
    // already has and fails for an unknown one.
    EXPECT_TRUE(SND_fn_bRegisterAtomicObjectData(0x30000001u, nullptr, 0));
    EXPECT_TRUE(SND_fn_bRegisterAtomicObjectData(0x30000002u, nullptr, 0));
    // The language item comes after the bad common item and is still loaded, so a skipped item
    // does not end the bank.
    EXPECT_TRUE(SND_fn_bRegisterAtomicObjectData(0x30000004u, nullptr, 0));
    EXPECT_FALSE(SND_fn_bRegisterAtomicObjectData(0x30000003u, nullptr, 0));
    EXPECT_TRUE(trace.contains(DBG_k_Error, "does not lie inside sound.bin"));
    const SND_tdstSoundFatEntry& stEntry = SND_g_pstSoundFat->pEntries[0];
    EXPECT_NE(stEntry.pShared[0].ulHandle, 0u);
    EXPECT_EQ(stEntry.pShared[2].ulHandle, 0u) << "the streamed id is never loaded";
    EXPECT_EQ(stEntry.pShared[3].ulHandle, 0u);
    // The bank counts as loaded although one of its items was skipped.
    EXPECT_EQ(SND_fn_ulBanksLoaded(), 1u);

    // Loaded again: the objects are known, nothing is read.
    file_testing::ClearSynchronousReads();
    loadBanks({0xB0});
    EXPECT_EQ(soundBinReads(), 0u);
    EXPECT_EQ(SND_fn_ulBanksLoaded(), 1u) << "a bank loaded again counts once";
}

TEST_F(GameSoundTest, StartUpFailuresLeaveTheInterfaceStopped) {
    struct Case {
        const char* name;
        bool fat, bin, project, loaded;
        // Sound counts as enabled once the manager data is loaded, even if a missing file then
        // makes start-up fail. Enabled therefore does not mean started.
        bool enabledAfter;
    };
    const Case cases[] = {
        {"manager data not loaded", true, true, true, false, false},
        {"no sound.fat", false, true, true, true, true},
        {"no sound.bin", true, false, true, true, true},
        {"no project file", true, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is emptied first, or a case without a project file would find the one written
        // by the case before.
        std::filesystem::remove_all(m_root / "Sound_Bin_PC");
        writeSoundData(dataTable({1}), c.project);
        if (!c.fat) std::filesystem::remove(m_root / "Sound_Bin_PC" / "sound.fat");
        if (!c.bin) std::filesystem::remove(m_root / "Sound_Bin_PC" / "sound.bin");
        SND_g_pstSoundManagerData->ucLoaded = c.loaded ? 1 : 0;
        EXPECT_FALSE(SND_fn_bStartInterface());
        EXPECT_FALSE(SND_fn_bEngineStarted());
        EXPECT_EQ(SND_fn_bSoundEnabled(), c.enabledAfter);
        // Before the record was loaded nothing reached the sound engine.
        if (!c.loaded) {
            EXPECT_FALSE(SND_fn_bIsSoundEngineUp());
        }
        // Needed between the cases, since a failed start may leave the sound engine up. The first
        // case calls it with the engine never started, which has to work as well.
        SND_fn_vShutdownSound(SND_g_poInterface);
        EXPECT_FALSE(SND_fn_bIsSoundEngineUp());
    }
}

TEST_F(GameSoundTest, AFailedProjectShutsTheSoundEngineDown) {
    // Here the project file exists but holds 40 zero bytes. Unlike the missing file above, this
    // ends with sound disabled and the engine down without a shutdown call in the test.
    sndfat::writeFolder((m_root / "Sound_Bin_PC").string(), sndfat::build(dataTable({1})),
                        sndcorewrite::bao(sndcorewrite::kProject, std::vector<uint8_t>(40, 0)));
    EXPECT_FALSE(start());
    EXPECT_FALSE(SND_fn_bSoundEnabled());
    EXPECT_FALSE(SND_fn_bEngineStarted());
    EXPECT_FALSE(SND_fn_bIsSoundEngineUp());
}

TEST_F(GameSoundTest, StartUpAndLanguageChoice) {
    // The setting "fr" leads to language id 4, which is at index 1 of the ids {1, 4}.
    writeValdrenIni("fr");
    writeSoundData(dataTable({1, 4}));
    ASSERT_TRUE(start());
    EXPECT_TRUE(SND_fn_bSoundEnabled());
    EXPECT_TRUE(SND_fn_bEngineStarted());
    EXPECT_TRUE(SND_fn_bIsSoundEngineUp());
    EXPECT_EQ(SND_g_lCurrentLanguageId, 4);
    EXPECT_STREQ(SND_fn_pszGetLanguageName(), LOC_k_LanguageNames[4]);
    EXPECT_NE(SND_g_pstListener, nullptr);
    EXPECT_EQ(SND_g_poInterface->m_aucLine1Gates[0], 1);
    EXPECT_EQ(SND_g_poInterface->m_aucIndexSwitches[31], 1);
    EXPECT_EQ(SND_g_poInterface->m_lSubtitleKey, -1);

    SND_fn_vSetLanguage(0);
    EXPECT_EQ(SND_g_lCurrentLanguageId, 1);
    EXPECT_EQ(SND_g_ulCurrentLanguagePosition, 0u);
    EXPECT_STREQ(SND_fn_pszGetLanguageName(), LOC_k_LanguageNames[1]);
    // The switch is complete when the call returns; nothing is left to finish later.
    EXPECT_FALSE(SND_g_bLanguageSwitchInProgress);
    SND_fn_vSetLanguage(1);
    EXPECT_EQ(SND_g_ulCurrentLanguagePosition, 1u);

    // Shutdown: the engine goes, the started flag stays.
    SND_fn_vShutdownSound(SND_g_poInterface);
    EXPECT_FALSE(SND_fn_bSoundEnabled());
    // A set started flag therefore does not show that sound is running; SND_fn_bSoundEnabled does
    // tell the two states apart.
    EXPECT_TRUE(SND_fn_bEngineStarted());
    EXPECT_EQ(SND_g_pstListener, nullptr);
    EXPECT_EQ(*SND_g_pulMicroKeyCounter, 1u);
}
