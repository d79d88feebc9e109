/*
 * Feeds command lines and Kolm.ini texts to the program's option reading and compares the settings
 * that result. Parse fills the application's bigfile path, start world key and startup keys, while
 * the saved game's name goes to a global. ENG_fn_vReadParameterSettings is a separate step that
 * reads the HDR and simple shader switches from Kolm.ini. Several tests are tables of inputs run
 * in one loop, and because the settings outlast a pass, a loop resets or rewrites what an earlier
 * row could leave behind.
 */
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/game/world/WOR.h"
#include "tests/engine/program/exe/ShellKit.h"
#include "tests/kit/Kit.h"

using shellkit::ShellTest;

namespace {

using CommandLineTest = ShellTest;

// Turns a null name into a visible word, so that "no saved game" can be compared and printed like
// any other value.
std::string SavedGame() { return ENG_g_pszSavedGameToLoad ? ENG_g_pszSavedGameToLoad : "<none>"; }

TEST_F(CommandLineTest, NoOptionsAndNoSettingsGiveTheDefaults) {
    Parse("\"/games/kolm\"");
    ENG_fn_vReadParameterSettings();
    EXPECT_STREQ(app_->m_szBigFilePath, "Kolm.big");
    EXPECT_EQ(app_->m_ulStartWorldKey, ENG_k_NoWorldKey);
    EXPECT_EQ(ENG_fn_ulStartupKeyCount(app_), 0u);
    EXPECT_EQ(SavedGame(), "<none>");
    EXPECT_FALSE(GFX_fn_bHDRActive());
    EXPECT_EQ(ENG_g_lSimpleShaders, 0);
}

// Each row gives a whole command line and the three settings it must lead to. None of the rows
// uses /startup, so the key count has to stay 0 throughout, even where a path contains that word.
TEST_F(CommandLineTest, EveryOptionOfTheTable) {
    struct Case {
        const char* commandLine;
        const char* bigFile;
        BIG_Key startWorld;
        const char* savedGame;
    };
    // A value may follow its option directly or after several spaces, and unquoted it ends at the
    // next space. Saved games lose their folders. A quoted name is also cut at its first dot, so
    // "Slot 3.a.KPX" gives "Slot 3", while the unquoted Slot1.KPX stays whole. A name of just two
    // dots counts as none.
    const Case cases[] = {
        {"kolm /bgl data/game.big", "data/game.big", ENG_k_NoWorldKey, "<none>"},
        {"kolm /bgldata/game.big /key 0x1234", "data/game.big", 0x1234, "<none>"},
        {"kolm /bgl    spaced.big more", "spaced.big", ENG_k_NoWorldKey, "<none>"},
        {"kolm /key 0x3D00A1F2 /bgl a.big", "a.big", 0x3D00A1F2, "<none>"},
        {"kolm /key 3D00A1F2", "Kolm.big", ENG_k_NoWorldKey, "<none>"},  // the prefix is needed
        {"kolm /KEY 0x10", "Kolm.big", ENG_k_NoWorldKey, "<none>"},        // names are case-sensitive
        {"kolm /key 0x10 /key 0x20", "Kolm.big", 0x10, "<none>"},          // the first occurrence counts
        {"kolm /LoadSavedGame Slot1", "Kolm.big", ENG_k_NoWorldKey, "Slot1"},
        {"kolm /LoadSavedGame Slot1.KPX /key 0x5", "Kolm.big", 5, "Slot1.KPX"},
        {"kolm /LoadSavedGame \"/no/such/folder/Slot 2.sav\"", "Kolm.big", ENG_k_NoWorldKey, "Slot 2"},
        {"kolm /LoadSavedGame \"C:\\Saves\\Slot 3.a.KPX\"", "Kolm.big", ENG_k_NoWorldKey, "Slot 3"},
        {"kolm /LoadSavedGame ../../etc/passwd", "Kolm.big", ENG_k_NoWorldKey, "passwd"},
        {"kolm /LoadSavedGame ..\\..\\x", "Kolm.big", ENG_k_NoWorldKey, "x"},
        {"kolm /LoadSavedGame ..", "Kolm.big", ENG_k_NoWorldKey, "<none>"},
        {"kolm /LoadSavedGame \"..\"", "Kolm.big", ENG_k_NoWorldKey, "<none>"},
        {"kolm /LoadSavedGame", "Kolm.big", ENG_k_NoWorldKey, "<none>"},
        {"kolm /LoadSavedGame ", "Kolm.big", ENG_k_NoWorldKey, "<none>"},
        {"kolm /LoadSavedGame \"unterminated", "Kolm.big", ENG_k_NoWorldKey, "unterminated"},
        // Option names inside a path are part of the path.
        {"kolm /bgl /games/startup/key/Kolm.big", "/games/startup/key/Kolm.big", ENG_k_NoWorldKey, "<none>"},
        {"kolm /bgl /x/LoadSavedGame/a.big /key 0x9", "/x/LoadSavedGame/a.big", 9, "<none>"},
        {"kolm /shader_file x.txt /clean_cache /HighDefTex 2 /DisplayEngineRasters /DontHaltOnAiError /SystemStats",
         "Kolm.big", ENG_k_NoWorldKey, "<none>"},
    };
    for (const Case& c : cases) {
        // Cleared first, so that a name left by the row before cannot pass for this row's result.
        WOR_fn_vSetSavedGameToLoad(nullptr);
        Parse(c.commandLine);
        EXPECT_STREQ(app_->m_szBigFilePath, c.bigFile) << c.commandLine;
        EXPECT_EQ(app_->m_ulStartWorldKey, c.startWorld) << c.commandLine;
        EXPECT_EQ(SavedGame(), c.savedGame) << c.commandLine;
        EXPECT_EQ(ENG_fn_ulStartupKeyCount(app_), 0u) << c.commandLine;
    }
}

// Here the quoted file really exists, unlike the paths in the table above. The result is the same
// bare name, and the option after the closing quote is still read.
TEST_F(CommandLineTest, AQuotedSavedGameIsTheBareNameOfTheLongPath) {
    WriteFile("Saves/Slot 2.sav", "x");
    const std::string commandLine = "kolm /LoadSavedGame \"" + program_ + "/Saves/Slot 2.sav\" /key 0x7";
    Parse(commandLine.c_str());
    EXPECT_EQ(SavedGame(), "Slot 2");
    EXPECT_EQ(app_->m_ulStartWorldKey, 7u);
}

TEST_F(CommandLineTest, StartupKeysKeepTheirOrderAndTheirSpacing) {
    // The two options start 20 characters apart: 8 for the name, 1 space, 10 for the key and 1
    // more space. With the short key 0x10 below, the distance is just 14.
    Parse("kolm /startup 0x00000010 /startup 0x00000020");
    ASSERT_EQ(ENG_fn_ulStartupKeyCount(app_), 2u);
    EXPECT_EQ(app_->m_aulStartupKeys[0], 0x10u);
    EXPECT_EQ(app_->m_aulStartupKeys[1], 0x20u);

    // A /startup closer than 19 characters to the previous one is not seen.
    Parse("kolm /startup 0x10 /startup 0x20");
    ASSERT_EQ(ENG_fn_ulStartupKeyCount(app_), 1u);
    EXPECT_EQ(app_->m_aulStartupKeys[0], 0x10u);

    // A key that does not parse still takes its slot, which stays zero.
    Parse("kolm /startup nothing___ /startup 0x00000030");
    ASSERT_EQ(ENG_fn_ulStartupKeyCount(app_), 2u);
    EXPECT_EQ(app_->m_aulStartupKeys[0], 0u);
    EXPECT_EQ(app_->m_aulStartupKeys[1], 0x30u);

    // An option at the very end of the text: the search stops there.
    Parse("kolm /startup 0x1");
    ASSERT_EQ(ENG_fn_ulStartupKeyCount(app_), 1u);
    EXPECT_EQ(app_->m_aulStartupKeys[0], 1u);
    // With no key and no program name in front, the option still takes one slot.
    Parse("/startup");
    EXPECT_EQ(ENG_fn_ulStartupKeyCount(app_), 1u);
}

// The options are 20 characters apart, so all seventy are seen. Keys 1 to 63 fill the list and the
// count stops at 63. The later ones do not raise it, and the last of them, 0x1046, is what slot 63
// holds in the end.
TEST_F(CommandLineTest, SeventyStartupKeysLeaveSixtyThreeInTheList) {
    std::string commandLine = "kolm";
    char option[32];
    for (int i = 1; i <= 70; ++i) {
        std::snprintf(option, sizeof(option), " /startup 0x%08X", 0x1000 + i);
        commandLine += option;
    }
    Parse(commandLine.c_str());
    ASSERT_EQ(ENG_fn_ulStartupKeyCount(app_), 63u);
    for (int i = 0; i < 63; ++i) EXPECT_EQ(app_->m_aulStartupKeys[i], static_cast<BIG_Key>(0x1001 + i));
    EXPECT_EQ(app_->m_aulStartupKeys[63], 0x1000u + 70);  // the last key, in the slot after the list
}

// The limits are 255 characters for the bigfile path, 2047 for a plain saved game name and 1023
// for a quoted one. The path is cut before its ".big" and is accepted without it.
TEST_F(CommandLineTest, OverLongValuesAreCutAtTheirLimits) {
    const std::string longPath(600, 'p');
    Parse(("kolm /bgl" + longPath + ".big").c_str());
    EXPECT_EQ(std::string(app_->m_szBigFilePath), longPath.substr(0, 255));

    const std::string longWord(5000, 'w');
    Parse(("kolm /LoadSavedGame " + longWord).c_str());
    EXPECT_EQ(SavedGame(), longWord.substr(0, 2047));

    Parse(("kolm /LoadSavedGame \"" + longWord + "\"").c_str());
    EXPECT_EQ(SavedGame(), longWord.substr(0, 1023));
}

// The path from the settings is a fallback: Parse reads it when /bgl is missing, and /bgl wins
// while Kolm.ini is still there. A usable value is taken as written, backslashes included.
TEST_F(CommandLineTest, TheBigFileComesFromKolmIniWithoutBgl) {
    WriteFile("Kolm.ini", "[Parameter]\nStandalone BigFile=data\\other.big\n");
    Parse("kolm");
    EXPECT_STREQ(app_->m_szBigFilePath, "data\\other.big");
    Parse("kolm /bgl given.big");
    EXPECT_STREQ(app_->m_szBigFilePath, "given.big");

    // A value without ".big" gives the current folder and "Kolm.big".
    WriteFile("Kolm.ini", "[Parameter]\nStandalone BigFile=data\\game.dat\n");
    Parse("kolm");
    EXPECT_EQ(std::string(app_->m_szBigFilePath), program_ + "\\Kolm.big");
}

// The copy starts after the opening quote, keeps the closing one and has the text from its last
// dot replaced by ".exe". So "Kolm.bin" in the middle stays and "data.big" at the end changes. A
// copy without a dot stays as it is.
TEST_F(CommandLineTest, TheCommandLineCopyEndsInExe) {
    ENG_fn_vCopyCommandLine("\"/games/Kolm.bin\" /bgl data.big");
    EXPECT_STREQ(ENG_g_szCommandLineCopy, "/games/Kolm.bin\" /bgl data.exe");
    ENG_fn_vCopyCommandLine("\"/games/kolm\"");
    EXPECT_STREQ(ENG_g_szCommandLineCopy, "/games/kolm\"");

    const std::string longLine = "\"" + std::string(700, 'a') + ".big";
    ENG_fn_vCopyCommandLine(longLine.c_str());
    // The copy holds 511 characters, so the ".big" after 700 letters is cut off before a dot is
    // looked for, and nothing is replaced.
    EXPECT_EQ(std::string(ENG_g_szCommandLineCopy), std::string(511, 'a'));

    // A dot among the last three characters of the copy: "exe" would not fit.
    for (size_t at : {507u, 508u, 509u, 510u}) {
        std::string line = "\"" + std::string(600, 'b');
        // The index is one higher than the position in the copy, because the opening quote is
        // dropped.
        line[1 + at] = '.';
        ENG_fn_vCopyCommandLine(line.c_str());
        std::string copy = ENG_g_szCommandLineCopy;
        ASSERT_LE(copy.size(), 511u) << at;
        // A dot at 507 leaves room for four characters, up to the limit of 511, and the ending is
        // written. From 508 on it would need 512 or more, so the cut line stays unchanged.
        if (at + 4 <= 511) {
            EXPECT_EQ(copy.substr(at), ".exe") << at;
        } else {
            EXPECT_EQ(copy, line.substr(1, 511)) << at;
        }
    }
}

TEST_F(CommandLineTest, ParameterSettingsSwitchHdrAndSimpleShaders) {
    struct Case {
        const char* ini;
        bool hdr;
        int32_t simpleShaders;
    };
    // UseHDR counts as on for 1 and for 7, but a SimpleShaders value other than 0 keeps HDR off.
    // The last row comes after one that set SimpleShaders to 2, so it also shows that a missing
    // setting goes back to 0. Values under another section do not count.
    const Case cases[] = {
        {"[Parameter]\nUseHDR=1\n", true, 0},
        {"[Parameter]\nUseHDR=0\n", false, 0},
        {"[Parameter]\nUseHDR=7\nSimpleShaders=0\n", true, 0},
        {"[Parameter]\nUseHDR=1\nSimpleShaders=1\n", false, 1},
        {"[Parameter]\nSimpleShaders=2\n", false, 2},
        {"[Other]\nUseHDR=1\n", false, 0},
    };
    for (const Case& c : cases) {
        WriteFile("Kolm.ini", c.ini);
        ENG_fn_vReadParameterSettings();
        EXPECT_EQ(GFX_fn_bHDRActive(), c.hdr) << c.ini;
        EXPECT_EQ(ENG_g_lSimpleShaders, c.simpleShaders) << c.ini;
    }
}

// Without usable settings the run goes on with HDR off and says why, by what
// stands at Kolm.ini's place; settings that name either switch say nothing.
TEST_F(CommandLineTest, UnusableParameterSettingsAreSaidByWhatIsWrong) {
    struct Case {
        const char* label;
        const char* ini;   // nullptr: none; "/": a folder of that name
        const char* said;  // nullptr: nothing said
    };
    // Junk gets the same message as a file without the switches. "UseHDR=0" leaves HDR off too,
    // but as a stated choice, so no error is logged.
    const Case cases[] = {
        {"none", nullptr, "/Kolm.ini: no such file; the run goes without HDR"},
        {"a folder", "/", "/Kolm.ini: a folder, not a file; the run goes without HDR"},
        {"no switch", "[Other]\nUseHDR=1\n", "/Kolm.ini: no [Parameter] UseHDR or SimpleShaders; the run goes"},
        {"junk", "\x01\x02[[[\n=\n\xff\xfe", "/Kolm.ini: no [Parameter] UseHDR or SimpleShaders; the run goes"},
        {"in order", "[Parameter]\nUseHDR=0\n", nullptr},
    };
    for (const Case& c : cases) {
        // Removes the file or folder of the row before. A folder left at this path would keep the
        // next row from writing its file there.
        std::filesystem::remove_all(program_ + "/Kolm.ini");
        if (c.ini && std::string(c.ini) == "/")
            std::filesystem::create_directories(program_ + "/Kolm.ini");
        else if (c.ini)
            WriteFile("Kolm.ini", c.ini);
        // Capturing starts just before the read, so the messages checked belong to that call.
        kit::DbgCapture capture;
        ENG_fn_vReadParameterSettings();
        EXPECT_FALSE(GFX_fn_bHDRActive()) << c.label;
        if (c.said)
            EXPECT_TRUE(capture.contains(DBG_k_Error, program_ + c.said)) << c.label;
        else
            EXPECT_EQ(capture.lines(DBG_k_Error), std::vector<std::string>{}) << c.label;
    }
}

}  // namespace

namespace {

// The program moves to its own folder before it reads its command line: a
// relative /bgl path is the user's, from the folder the program started in;
// a quoted one keeps its spaces.
TEST_F(CommandLineTest, TheBigFilePathIsTakenFromTheStartFolderAndKeptWholeWhenQuoted) {
    struct Case {
        const char* commandLine;
        const char* startFolder;
        const char* bigFile;
    };
    const Case cases[] = {
        {"kolm /bgl data/game.big", "/home/user", "/home/user/data/game.big"},
        {"kolm /bgl \"my data/the game.big\" /key 0x5", "/home/user", "/home/user/my data/the game.big"},
        {"kolm /bgl \"/abs path/game.big\"", "/home/user", "/abs path/game.big"},
        {"kolm /bgl /abs/game.big", "/home/user", "/abs/game.big"},
        {"kolm /bgl \"unterminated path.big", "/u", "/u/unterminated path.big"},
        {"kolm /bgl data/game.big", "", "data/game.big"},  // outside the program entry: the current folder
    };
    for (const Case& c : cases) {
        std::snprintf(ENG_g_szStartFolder, sizeof(ENG_g_szStartFolder), "%s", c.startFolder);
        Parse(c.commandLine);
        EXPECT_STREQ(app_->m_szBigFilePath, c.bigFile) << c.commandLine;
    }
    // The start folder is a global; left set, it would be put in front of the relative paths of
    // later tests.
    ENG_g_szStartFolder[0] = '\0';
}

}  // namespace
