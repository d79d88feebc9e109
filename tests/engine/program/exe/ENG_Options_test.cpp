// The command line and the KOLM_* settings as the program checks them before
// the engine starts, the stop signals, and the worlds the command line names
// checked against the bigfile.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/program/exe/ENG_Main.h"
#include "engine/program/exe/detail/ENG_Options.h"
#include "engine/program/exe/detail/ENG_Window.h"
#include "engine/interface/input/INP.h"
#include "tests/engine/program/exe/EngineRunKit.h"
#include "tests/kit/Kit.h"
#include "tools/bigfile/BigfileBuilder.h"
#include "tools/sample/SampleData.h"

using enginerunkit::EngineRunTest;
using shellkit::ShellTest;

namespace {

// Sets an environment variable for a scope (null: unset), and puts back what
// was there before.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

ENG_te_Arguments Check(std::vector<const char*> args, std::string* message) {
    args.insert(args.begin(), "kolm");
    return ENG_fn_eCheckArguments(static_cast<int>(args.size()), args.data(), message);
}

TEST(Options, EveryOptionTheReaderTakesIsAcceptedAndNothingElse) {
    // The boot-info block a restart hands over: all its 2,040 digits.
    const std::string wholeBlock = "/BootInfo:" + std::string(2040, 'a');
    const std::string badDigits = "/BootInfo:" + std::string(2040, 'x');
    struct Case {
        std::vector<const char*> args;
        ENG_te_Arguments result;
        const char* message;  // a part of the refusal
    };
    const Case cases[] = {
        {{}, ENG_k_ArgumentsRun, ""},
        {{"/bgl", "data/game.big"}, ENG_k_ArgumentsRun, ""},
        {{"/bgl", "/abs/with space/game.big"}, ENG_k_ArgumentsRun, ""},
        {{"/bgldata/game.big"}, ENG_k_ArgumentsRun, ""},  // the path straight after the option
        {{"/key", "0xA", "/startup", "0x00100100", "/startup", "0x0000000A"}, ENG_k_ArgumentsRun, ""},
        // Fewer digits would hide the next /startup from the reader.
        {{"/startup", "0xA", "/startup", "0x00100100"},
         ENG_k_ArgumentsBad,
         "/startup \"0xA\" is not a world key; write /startup 0x<world key of 8 hexadecimal digits>"},
        {{"/LoadSavedGame", "Slot 1"}, ENG_k_ArgumentsRun, ""},
        {{"/shader_file", "x.txt", "/clean_cache", "/HighDefTex", "2", "/DisplayEngineRasters", "/DontHaltOnAiError",
          "/SystemStats"},
         ENG_k_ArgumentsRun,
         ""},
        {{"/shader_file", "/clean_cache"}, ENG_k_ArgumentsRun, ""},  // its file is optional
        {{wholeBlock.c_str()}, ENG_k_ArgumentsRun, ""},
        {{"/BootInfo:"}, ENG_k_ArgumentsBad, "the option /BootInfo: has 0 characters where the block has 2040 digits"},
        {{"/BootInfo:00FF"}, ENG_k_ArgumentsBad, "/BootInfo: has 4 characters"},
        {{badDigits.c_str()}, ENG_k_ArgumentsBad, "no hexadecimal digit"},
        {{"--help"}, ENG_k_ArgumentsHelp, ""},
        {{"-h"}, ENG_k_ArgumentsHelp, ""},
        {{"/?"}, ENG_k_ArgumentsHelp, ""},
        {{"--frob", "--help"}, ENG_k_ArgumentsHelp, ""},  // help wins wherever it stands
        {{"--frob"}, ENG_k_ArgumentsBad, "unknown option \"--frob\"; the options are /bgl, /key"},
        {{"/KEY", "0x10"}, ENG_k_ArgumentsBad, "unknown option \"/KEY\""},
        {{"/bgl", "a.big", "extra"}, ENG_k_ArgumentsBad, "unexpected argument \"extra\""},
        {{"/bgl"}, ENG_k_ArgumentsBad, "the option /bgl needs its value; write /bgl <bigfile>"},
        {{"/bgl", ""}, ENG_k_ArgumentsBad, "the option /bgl needs its value"},
        {{"/key"}, ENG_k_ArgumentsBad, "the option /key needs its value; write /key 0x<"},
        {{"/key", "12"}, ENG_k_ArgumentsBad, "/key \"12\" is not a world key"},
        {{"/key", "0x"}, ENG_k_ArgumentsBad, "is not a world key"},
        {{"/key", "0x123456789"}, ENG_k_ArgumentsBad, "is not a world key"},
        {{"/key", "0x12G4"}, ENG_k_ArgumentsBad, "is not a world key"},
        {{"/startup", "0x00100000", "/startup"}, ENG_k_ArgumentsBad, "the option /startup needs its value"},
        {{"/LoadSavedGame"}, ENG_k_ArgumentsBad, "the option /LoadSavedGame needs its value"},
        {{"/HighDefTex"}, ENG_k_ArgumentsBad, "the option /HighDefTex needs its value"},
        {{"/HighDefTex", "/SystemStats"}, ENG_k_ArgumentsBad, "the option /HighDefTex needs its value"},
        {{"/HighDefTex", "high"}, ENG_k_ArgumentsBad, "/HighDefTex \"high\" is not a number"},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const char* a : c.args) label += std::string(" ") + a;
        std::string message;
        EXPECT_EQ(Check(c.args, &message), c.result) << label;
        if (c.result == ENG_k_ArgumentsBad) {
            EXPECT_NE(message.find(c.message), std::string::npos) << label << ": " << message;
            // One line, ending its line, pointing at the help.
            EXPECT_EQ(message.find('\n'), message.size() - 1) << label << ": " << message;
            EXPECT_NE(message.find("kolm --help"), std::string::npos) << message;
        } else {
            EXPECT_EQ(message, "") << label;
        }
    }
}

// The usage names every option the reader takes, every variable the program
// reads and every exit code.
TEST(Options, TheUsageNamesEveryOptionVariableAndExitCode) {
    const std::string usage = ENG_fn_szUsage();
    for (const char* word : {"/bgl",
                             "/key",
                             "/startup",
                             "/LoadSavedGame",
                             "/BootInfo:",
                             "/shader_file",
                             "/clean_cache",
                             "/HighDefTex",
                             "/DisplayEngineRasters",
                             "/DontHaltOnAiError",
                             "/SystemStats",
                             "--help",
                             "KOLM_FRAMES=",
                             "KOLM_FIXED_STEP=",
                             "KOLM_PROCESSORS=",
                             "KOLM_INPUT=",
                             "KOLM_SOUND_WAV=",
                             "KOLM_DOCUMENTS=",
                             "KOLM_FRAME_TIMES=",
                             "KOLM_FRAME_TIMES=<file> write each frame's time as CSV (frame, ms, work ms, wait ms)"})
        EXPECT_NE(usage.find(word), std::string::npos) << word;
    for (int code : {ENG_k_ExitOk, ENG_k_ExitRefused, ENG_k_ExitNoBigFile, ENG_k_ExitNoWorld, ENG_k_ExitBadSetting,
                     ENG_k_ExitSignalBase + SIGINT, ENG_k_ExitSignalBase + SIGTERM})
        EXPECT_NE(usage.find("\n  " + std::to_string(code) + " "), std::string::npos) << code;
    EXPECT_EQ(usage.back(), '\n');
}

class SettingsTest : public enginerunkit::ScratchFolderTest {
protected:
    // The check with only the given variable set; *errors gets what it said.
    bool CheckOnly(const char* name, const char* value, std::string* errors, uint32_t* step = nullptr) {
        std::vector<std::unique_ptr<ScopedEnv>> clean;
        for (const char* other : {"KOLM_FRAMES", "KOLM_FIXED_STEP", "KOLM_PROCESSORS", "KOLM_INPUT"})
            clean.push_back(std::make_unique<ScopedEnv>(other, nullptr));
        ScopedEnv set(name, value);
        uint32_t ms = 99;
        testing::internal::CaptureStderr();
        const bool usable = ENG_fn_bCheckSettings(&ms);
        *errors = testing::internal::GetCapturedStderr();
        if (step) *step = ms;
        return usable;
    }
};

TEST_F(SettingsTest, EachSettingTakesOnlyItsWholeNumbers) {
    struct Case {
        const char* name;
        const char* value;
        bool usable;
    };
    const Case cases[] = {
        {"KOLM_PROCESSORS", "1", true},
        {"KOLM_PROCESSORS", "64", true},
        {"KOLM_PROCESSORS", "7", true},
        {"KOLM_PROCESSORS", "", true},
        {"KOLM_PROCESSORS", "0", false},
        {"KOLM_PROCESSORS", "65", false},
        {"KOLM_PROCESSORS", "-1", false},
        {"KOLM_PROCESSORS", "+4", false},
        {"KOLM_PROCESSORS", " 4", false},
        {"KOLM_PROCESSORS", "4 ", false},
        {"KOLM_PROCESSORS", "2.5", false},
        {"KOLM_PROCESSORS", "abc", false},
        {"KOLM_PROCESSORS", "99999999999999999999", false},
        {"KOLM_FRAMES", "1", true},
        {"KOLM_FRAMES", "4294967295", true},
        {"KOLM_FRAMES", "0", false},
        {"KOLM_FRAMES", "4294967296", false},
        {"KOLM_FRAMES", "10s", false},
        {"KOLM_FIXED_STEP", "16", true},
        {"KOLM_FIXED_STEP", "1000", true},
        {"KOLM_FIXED_STEP", "1001", false},
        {"KOLM_FIXED_STEP", "0", false},
    };
    for (const Case& c : cases) {
        std::string errors;
        EXPECT_EQ(CheckOnly(c.name, c.value, &errors), c.usable) << c.name << "=" << c.value;
        if (c.usable) {
            EXPECT_EQ(errors, "") << c.name << "=" << c.value;
        } else {
            // One line naming the setting and its value.
            EXPECT_EQ(errors.find(std::string("Kolm: ") + c.name + "=\"" + c.value + "\" is not a"), 0u) << errors;
            EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
        }
    }
    std::string errors;
    uint32_t step = 0;
    ASSERT_TRUE(CheckOnly("KOLM_FIXED_STEP", "16", &errors, &step));
    EXPECT_EQ(step, 16u);
    ASSERT_TRUE(CheckOnly("KOLM_FIXED_STEP", nullptr, &errors, &step));
    EXPECT_EQ(step, 0u);
}

// An input script is read whole before the first frame: a device, a pipe,
// a folder or a huge file is refused at start rather than read for ever.
TEST_F(SettingsTest, AnInputScriptIsARegularFileOfAtMostSixteenMiB) {
    const std::string script = root_ + "/input.txt";
    std::ofstream(script) << "1 mouse down\n";
    const std::string limit = root_ + "/limit.txt";
    const std::string over = root_ + "/over.txt";
    std::ofstream(limit).close();
    std::ofstream(over).close();
    ASSERT_EQ(truncate(limit.c_str(), 16 << 20), 0);  // sparse: no disk taken
    ASSERT_EQ(truncate(over.c_str(), (16 << 20) + 1), 0);
    const std::string fifo = root_ + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string locked = root_ + "/locked.txt";
    std::ofstream(locked) << "1 mouse down\n";
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    struct Case {
        std::string path;
        bool usable;
        const char* why;
    };
    const Case cases[] = {
        {script, true, ""},
        {limit, true, ""},
        {over, false, "(larger than 16 MiB)"},
        {"/dev/zero", false, "(not a regular file)"},
        {fifo, false, "(not a regular file)"},
        {root_, false, "(a folder)"},
        {root_ + "/missing.txt", false, "(no such file)"},
        {locked, false, "(cannot be read: permission denied)"},
    };
    for (const Case& c : cases) {
        // Whoever may read any file (root) reads this one too.
        if (c.path == locked && ::access(locked.c_str(), R_OK) == 0) continue;
        std::string errors;
        EXPECT_EQ(CheckOnly("KOLM_INPUT", c.path.c_str(), &errors), c.usable) << c.path;
        if (c.usable) continue;
        EXPECT_EQ(errors.find("Kolm: KOLM_INPUT=\"" + c.path + "\" cannot be an input script " + c.why), 0u) << errors;
        EXPECT_NE(errors.find("a regular file of at most 16 MiB"), std::string::npos) << errors;
        EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
    }
}

TEST_F(SettingsTest, RelativeSettingPathsAreTakenFromTheStartFolder) {
    ScopedEnv input("KOLM_INPUT", "scripts/input.txt");
    ScopedEnv wav("KOLM_SOUND_WAV", "/abs/mix.wav");
    ScopedEnv documents("KOLM_DOCUMENTS", "docs");
    ScopedEnv times("KOLM_FRAME_TIMES", "");
    ScopedEnv frames("KOLM_FRAMES", "12");
    ENG_fn_vResolveSettingPaths("/home/user/start");
    EXPECT_STREQ(std::getenv("KOLM_INPUT"), "/home/user/start/scripts/input.txt");
    EXPECT_STREQ(std::getenv("KOLM_SOUND_WAV"), "/abs/mix.wav");
    EXPECT_STREQ(std::getenv("KOLM_DOCUMENTS"), "/home/user/start/docs");
    EXPECT_STREQ(std::getenv("KOLM_FRAME_TIMES"), "");
    EXPECT_STREQ(std::getenv("KOLM_FRAMES"), "12");  // not a path
    // Without a start folder they stay as given.
    setenv("KOLM_INPUT", "input.txt", 1);
    ENG_fn_vResolveSettingPaths("");
    EXPECT_STREQ(std::getenv("KOLM_INPUT"), "input.txt");
}

// The signal only sets the flag; the main loop's next turn sees it as the
// window closing. The same signal again at once is the same request (timeout
// sends it to the program and to its process group): the run still ends in
// order and prints its report.
TEST(Options, AStopSignalEndsTheMainLoopAndARepeatAtOnceIsTheSameStop) {
    for (const int signal : {SIGINT, SIGTERM}) {
        ENG_fn_vInstallStopSignals();
        EXPECT_EQ(ENG_fn_lStopSignal(), 0);
        ENG_st_Application app{};
        ENG_g_bQuitRequested = 0;
        int frames = 0;
        static int* s_frames = nullptr;
        s_frames = &frames;
        auto frame = [](ENG_st_Application*) { ++*s_frames; };
        EXPECT_TRUE(ENG_fn_bMainLoopTurn(&app, frame));
        ASSERT_EQ(std::raise(signal), 0);
        EXPECT_EQ(ENG_fn_lStopSignal(), signal);
        EXPECT_FALSE(ENG_fn_bMainLoopTurn(&app, frame));
        EXPECT_EQ(frames, 1) << "no frame after the signal";
        ASSERT_EQ(std::raise(signal), 0) << "the process lives on";
        EXPECT_EQ(ENG_fn_lStopSignal(), signal);
        EXPECT_FALSE(ENG_fn_bMainLoopTurn(&app, frame));
        ENG_fn_vRestoreStopSignals();
        EXPECT_EQ(ENG_fn_lStopSignal(), 0);
    }
}

// A second stop well after the first is the user insisting: it ends the
// process at once, by the signal.
TEST(OptionsDeathTest, ASecondStopLaterEndsTheProcessAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int signal : {SIGINT, SIGTERM}) {
        EXPECT_EXIT(
            {
                ENG_fn_vInstallStopSignals();
                std::raise(signal);
                std::this_thread::sleep_for(std::chrono::milliseconds(1100));
                std::raise(signal);
                std::_Exit(0);
            },
            ::testing::KilledBySignal(signal), "");
    }
}

TEST(Options, ASignalIgnoredAtStartStaysIgnored) {
    std::signal(SIGTERM, SIG_IGN);
    ENG_fn_vInstallStopSignals();
    struct sigaction now {};
    ASSERT_EQ(sigaction(SIGTERM, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    ASSERT_EQ(sigaction(SIGINT, nullptr, &now), 0);
    EXPECT_NE(now.sa_handler, SIG_IGN);
    ENG_fn_vRestoreStopSignals();
}

class WorldKeyTest : public EngineRunTest {
protected:
    // Runs the engine on the sample with the options; the error lines.
    std::vector<std::string> Run(const std::string& options) {
        const std::string path = program_ + "/Kolm.big";
        if (!std::ifstream(path).good()) {
            EXPECT_TRUE(bigbuild::writeFile(path, sample::bigfile()));
        }
        setenv("KOLM_FRAMES", "1", 1);
        kit::DbgCapture capture;
        ENG_fn_vMain(("/bgl " + path + " " + options).c_str(), GetModuleHandleA(nullptr));
        return capture.lines(DBG_k_Error);
    }
    static bool Has(const std::vector<std::string>& lines, const std::string& text) {
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
};

// A world the bigfile does not hold is refused, named with the worlds it
// does hold, rather than replaced by the default world: no frame runs.
TEST_F(WorldKeyTest, AWorldTheBigfileLacksIsRefusedNotReplaced) {
    enginerunkit::WarmShaderCache(documents_);
    struct Case {
        const char* options;
        const char* message;  // empty: the run goes on
    };
    const Case cases[] = {
        {"/key 0x12345678", "/key 0x12345678: bigfile \""},
        {"/key 0x02000000", "/key 0x02000000: bigfile"},  // the project record: no world
        {"/key 0x00100000 /startup 0x00000077", "/startup 0x00000077: bigfile"},
        {"/key 0x00100100", ""},
        {"/startup 0x00100100", ""},
    };
    for (const Case& c : cases) {
        ENG_g_stRunStats = ENG_st_RunStats{};
        ENG_g_bQuitRequested = 0;  // the window the last run closed
        const std::vector<std::string> errors = Run(c.options);
        if (*c.message) {
            EXPECT_TRUE(Has(errors, c.message)) << c.options;
            EXPECT_TRUE(Has(errors, "holds no world of that key; its 2 worlds: 0x00100000, 0x00100100")) << c.options;
            EXPECT_EQ(ENG_g_stRunStats.m_bBadWorldKey, 1) << c.options;
            EXPECT_EQ(ENG_g_stRunStats.m_ulFrames, 0u) << c.options;
            EXPECT_EQ(ENG_g_stRunStats.m_bNoWorld, 0) << c.options;
        } else {
            EXPECT_FALSE(Has(errors, "holds no world")) << c.options;
            EXPECT_EQ(ENG_g_stRunStats.m_bBadWorldKey, 0) << c.options;
            EXPECT_EQ(ENG_g_stRunStats.m_ulFrames, 1u) << c.options;
        }
    }
}

// The pad ports and key bindings the input writes at the first start go to
// the user's settings in the documents folder; the Kolm.ini beside the
// program is only read, and a missing one is said.
TEST_F(WorldKeyTest, TheRunWritesNoSettingsBesideTheProgram) {
    enginerunkit::WarmShaderCache(documents_);
    WriteFile("Kolm.ini", "[Parameter]\nUseHDR=1\nSimpleShaders=0\n");
    const std::string before = ReadFile(program_ + "/Kolm.ini");
    const std::vector<std::string> errors = Run("");
    EXPECT_EQ(ReadFile(program_ + "/Kolm.ini"), before);
    EXPECT_FALSE(Has(errors, "Kolm.ini: no such file"));
    const std::string user = ReadFile(documents_ + "/Morvane/Valdren/Valdren.ini");
    EXPECT_NE(user.find("[KeyConfig]"), std::string::npos) << user;
    EXPECT_STREQ(INP_fn_szSettingsPath(), INP_k_szPadConfigFile) << "the program's setting ends with its run";

    std::filesystem::remove(program_ + "/Kolm.ini");
    ENG_g_bQuitRequested = 0;
    const std::vector<std::string> missing = Run("");
    EXPECT_TRUE(Has(missing, program_ + "/Kolm.ini: no such file; the run goes without HDR")) << missing.size();
    EXPECT_FALSE(std::filesystem::exists(program_ + "/Kolm.ini"));
}

}  // namespace
