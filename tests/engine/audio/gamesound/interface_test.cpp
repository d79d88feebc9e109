// The interface object and its module: the singletons made at module start
// and released at its stop, the link the sound engine reads (its error
// report marks a failed project only while the project loads), reset only
// once started, the language only once started, the world loader naming
// the main world in the module record.
#include "sound/include/SNDinclude.h"
#include "engine/audio/gamesound/detail/SND_Mix.h"
#include "engine/audio/gamesound/detail/SND_Resources.h"
#include "tests/engine/audio/gamesound/GameSoundTestKit.h"

namespace {

using gamesoundkit::GameSoundTest;

// One entry with an item common to all languages and one item for each of the languages 1 and 3.
// The lists in e.languages follow the order of t.languageIds, so the first belongs to 1 and the
// second to 3.
sndfat::Table interfaceTable() {
    sndfat::Table t;
    t.languageIds = {1, 3};
    sndfat::Entry e;
    e.key = 0xB0;
    e.common.push_back({0x30000040u, gamesoundkit::soundData(64)});
    e.languages = {{sndfat::Item{0x30000041u, gamesoundkit::soundData(64)}},
                   {sndfat::Item{0x30000042u, gamesoundkit::soundData(64)}}};
    t.entries.push_back(e);
    return t;
}

}  // namespace

// The fixture has already created the module, so the test first reads the fresh state, then
// destroys the module and looks at the globals again.
TEST_F(GameSoundTest, ModuleStartMakesEverySingletonAndItsStopReleasesThem) {
    ASSERT_NE(SND_g_poInterface, nullptr);
    ASSERT_NE(SND_g_pstSoundModuleRecord, nullptr);
    EXPECT_EQ(SND_g_pstSoundModuleRecord->ulKey, 0u);
    ASSERT_NE(SND_g_pulMicroKeyCounter, nullptr);
    // The counter starts at 1, not 0; the reset test below expects the same value again.
    EXPECT_EQ(*SND_g_pulMicroKeyCounter, 1u);
    EXPECT_NE(SND_g_poCallbackMgr, nullptr);
    ASSERT_NE(SND_g_pstSoundManagerData, nullptr);
    EXPECT_EQ(SND_g_pstSoundManagerData->ucLoaded, 0);
    // This reference dies with the module: nothing may read it after the destroy call below.
    const SND_cl_VeskInterface& in = *SND_g_poInterface;
    ASSERT_NE(in.m_pstDefaultSoundRecord, nullptr);
    EXPECT_EQ(in.m_pstDefaultSoundRecord->uwReferenceCount, 1);
    EXPECT_NE(in.m_pstDefaultMix, nullptr);
    EXPECT_EQ(in.m_lCurrentEnvironment, -1);
    EXPECT_EQ(in.m_lPreviousEnvironment, -1);
    EXPECT_FALSE(SND_fn_bSoundEnabled());
    EXPECT_FALSE(SND_fn_bEngineStarted());
    EXPECT_TRUE(SND_fn_bSoundThreadRunning());
    EXPECT_TRUE(SND_fn_bSoundModuleRecordExists());

    // The globals must read null afterwards rather than keep stale addresses, since the query
    // functions called next have to answer false without a module.
    SND_fn_vDestroySoundModule();
    EXPECT_EQ(SND_g_poInterface, nullptr);
    EXPECT_EQ(SND_g_pstSoundModuleRecord, nullptr);
    EXPECT_EQ(SND_g_pulMicroKeyCounter, nullptr);
    EXPECT_EQ(SND_g_poCallbackMgr, nullptr);
    EXPECT_FALSE(SND_fn_bSoundThreadRunning());
    EXPECT_FALSE(SND_fn_bSoundModuleRecordExists());
    EXPECT_FALSE(SND_fn_bEngineStarted());
    SND_fn_vSetSoundModuleRecord(3, 0x5000);  // no record: nothing to write
    // Makes the module again, so that the fixture ends with one in place as it began.
    SND_fn_vCreateSoundModule();
}

TEST_F(GameSoundTest, TheWorldLoaderNamesTheMainWorld) {
    SND_fn_vSetSoundModuleRecord(7, 0x3D000001);
    EXPECT_EQ(SND_g_pstSoundModuleRecord->ulDirectoryIndex, 7u);
    EXPECT_EQ(SND_g_pstSoundModuleRecord->ulKey, 0x3D000001u);
}

// Runs the same reset twice, before and after the start. The fields are first set to values a
// reset would change, so that doing nothing and doing the work can be told apart.
TEST_F(GameSoundTest, ResetAndLanguageWaitForTheStart) {
    SND_cl_VeskInterface& in = *SND_g_poInterface;
    // A working reset puts 1 in this switch and 0 in the duck switch, the opposite of what is
    // written here.
    in.m_aucIndexSwitches[4] = 0;
    in.m_ucDuckSwitch = 1;
    SND_fn_vResetInterface(&in);
    SND_fn_vSetLanguage(1);
    EXPECT_EQ(in.m_aucIndexSwitches[4], 0) << "not started: reset does nothing";
    EXPECT_EQ(in.m_ucDuckSwitch, 1);
    // The first character is the terminator: no language has been named yet, in spite of the call
    // with 1.
    EXPECT_EQ(SND_fn_pszGetLanguageName()[0], 0);

    // The settings and the sound data must be on disk before start() runs. The language chosen
    // there is the one checked at the end, name 3, which the table also carries.
    writeValdrenIni("de");
    writeSoundData(interfaceTable());
    ASSERT_TRUE(start());
    SND_tdstMicro* pstFirst = SND_g_pstListener;
    ASSERT_NE(pstFirst, nullptr);
    // Spoils the fields again, now with the interface started, so that each value read after the
    // reset must come from it.
    in.m_aucIndexSwitches[4] = 0;
    in.m_lSubtitleRequest = 12;
    in.m_ucTalkMixActive = 1;
    in.m_ucDuckSwitch = 1;
    *SND_g_pulMicroKeyCounter = 5;
    SND_fn_vResetInterface(&in);
    EXPECT_EQ(in.m_aucIndexSwitches[4], 1);
    // The request was 12; -1 is the value for no subtitle, in the request and in the key.
    EXPECT_EQ(in.m_lSubtitleRequest, -1);
    EXPECT_EQ(in.m_lSubtitleKey, -1);
    EXPECT_EQ(in.m_ucTalkMixActive, 0);
    EXPECT_EQ(in.m_ucDuckSwitch, 0);
    EXPECT_NE(SND_g_pstListener, nullptr) << "the listener is made again";
    // Back from 5 to the starting value, although the listener has been made again.
    EXPECT_EQ(*SND_g_pulMicroKeyCounter, 1u);
    EXPECT_STREQ(SND_fn_pszGetLanguageName(), LOC_k_LanguageNames[3]);
}

// The sound engine's error report reads the interface's flags through the
// link: errors 0 and 9 mark the project failed only between "enabled" and
// "started".
TEST_F(GameSoundTest, TheErrorReportMarksAFailedProjectOnlyWhileItLoads) {
    writeSoundData(interfaceTable());
    ASSERT_TRUE(start());
    SND_cl_VeskInterface& in = *SND_g_poInterface;
    // The link holds the address of the flags inside the interface, not a copy. That is why the
    // test can change a flag through "in" and have the error report see it.
    ASSERT_EQ(SND_fn_rGetGameSoundLink().pInterface, &in.m_stFlags);
    EXPECT_EQ(SND_fn_rGetGameSoundLink().pTable, SND_g_pstSoundFat);
    EXPECT_EQ(SND_fn_rGetGameSoundLink().hSoundDataFile, SND_g_hSoundBin);
    SND_fn_vDisplayErrorEx(0, "after the start", 0);
    EXPECT_EQ(in.m_stFlags.ucProjectLoadError, 0) << "started: not the project's";
    // Only the started flag is cleared, which puts the interface back into the state of a project
    // still loading.
    in.m_stFlags.ucStarted = 0;
    SND_fn_vDisplayErrorEx(9, "while loading", 0);
    EXPECT_EQ(in.m_stFlags.ucProjectLoadError, 1);
    // Undoes the change made above, so that the module is destroyed in the started state that
    // start() gave it.
    in.m_stFlags.ucStarted = 1;
    // The flags that the link pointed to go away here, so the link must be cleared too; "in" may
    // not be used from here on.
    SND_fn_vDestroySoundModule();
    EXPECT_EQ(SND_fn_rGetGameSoundLink().pInterface, nullptr) << "the link goes with the module";
    SND_fn_vCreateSoundModule();
}
