// The program as its users meet it from a shell: what each command line and
// environment gives (exit code, stdout, stderr), relative paths taken from
// the folder it was started in, Ctrl-C and SIGTERM mid-run, and a copy of
// the program run alone in a folder of its own.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/program/exe/EngineRunKit.h"
#include "tools/bigfile/BigfileBuilder.h"
#include "tools/sample/SampleData.h"

namespace fs = std::filesystem;

namespace {

struct Result {
    int status = -1;  // the wait status
    std::string out, err;
    bool Exited(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
};

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ProgramTest : public enginerunkit::ScratchFolderTest {
protected:

    // Starts the program in the folder with the arguments and the variables
    // (an empty value unsets one; the KOLM_* ones are otherwise unset, and
    // KOLM_DOCUMENTS is a folder of the test's own).
    pid_t Start(const std::string& program, const std::vector<std::string>& args,
                const std::map<std::string, std::string>& variables, const std::string& folder) {
        std::map<std::string, std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const size_t eq = entry.find('=');
            if (eq == std::string::npos || entry.compare(0, 5, "KOLM_") == 0) continue;
            env[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        env["KOLM_DOCUMENTS"] = root_ + "/documents";
        env["KOLM_FIXED_STEP"] = "16";
        for (const auto& [name, value] : variables) {
            if (value.empty())
                env.erase(name);
            else
                env[name] = value;
        }
        std::vector<std::string> envText, argText{program};
        for (const auto& [name, value] : env) envText.push_back(name + "=" + value);
        argText.insert(argText.end(), args.begin(), args.end());
        std::vector<char*> argv, envp;
        for (std::string& a : argText) argv.push_back(a.data());
        for (std::string& e : envText) envp.push_back(e.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        const std::string out = root_ + "/stdout.txt", err = root_ + "/stderr.txt";
        const pid_t pid = fork();
        if (pid == 0) {
            const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || chdir(folder.c_str()) != 0) _exit(127);
            signal(SIGINT, SIG_DFL);
            signal(SIGTERM, SIG_DFL);
            execve(program.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        return pid;
    }
    // Waits (at most two minutes, then kills it) and reads what it wrote.
    Result Finish(pid_t pid) {
        Result r;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (waitpid(pid, &r.status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &r.status, 0);
                ADD_FAILURE() << "the program did not end";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        r.out = Slurp(root_ + "/stdout.txt");
        r.err = Slurp(root_ + "/stderr.txt");
        return r;
    }
    Result Run(const std::vector<std::string>& args, const std::map<std::string, std::string>& variables = {},
               std::string folder = "") {
        return Finish(Start(enginerunkit::Program(), args, variables, folder.empty() ? root_ : folder));
    }
    // The sample bigfile in the test's folder.
    std::string Sample() {
        const std::string path = root_ + "/Kolm.big";
        if (!fs::exists(path)) EXPECT_TRUE(bigbuild::writeFile(path, sample::bigfile()));
        return path;
    }
    static bool Refused(const Result& r) { return r.err.find("already running") != std::string::npos; }
};

// Every message ends its line: stderr is empty or ends with one.
void ExpectWholeLines(const Result& r, const std::string& label) {
    if (!r.err.empty()) EXPECT_EQ(r.err.back(), '\n') << label << ": " << r.err;
}

// The command lines and settings that stop before the engine starts.
TEST_F(ProgramTest, HelpAndRefusalsBeforeTheEngineStarts) {
    const std::string folder = root_ + "/folder";
    fs::create_directories(folder);
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> variables;
        int code;
        std::string err;  // the start of what stderr says
    };
    const Case cases[] = {
        {{"--help"}, {}, 0, ""},
        {{"-h"}, {}, 0, ""},
        {{"/?"}, {}, 0, ""},
        {{"/bgl", "x.big", "--help"}, {{"KOLM_PROCESSORS", "0"}}, 0, ""},  // help before anything
        {{"--frob"}, {}, 4, "Kolm: unknown option \"--frob\"; the options are /bgl, /key, /startup"},
        {{"/bgl"}, {}, 4, "Kolm: the option /bgl needs its value"},
        {{"/key", "12"}, {}, 4, "Kolm: /key \"12\" is not a world key"},
        {{"/bgl", "a.big", "b.big"}, {}, 4, "Kolm: unexpected argument \"b.big\""},
        {{"/BootInfo:"}, {}, 4, "Kolm: the option /BootInfo: has 0 characters where the block has 2040 digits"},
        {{"/BootInfo:00FF"}, {}, 4, "Kolm: the option /BootInfo: has 4 characters where the block has 2040 digits"},
        {{"/BootInfo:" + std::string(2039, '0') + "g"}, {}, 4,
         "Kolm: the option /BootInfo: has a character that is no hexadecimal digit"},
        {{"/HighDefTex"}, {}, 4, "Kolm: the option /HighDefTex needs its value; write /HighDefTex <number>"},
        {{"/HighDefTex", "/clean_cache"}, {}, 4, "Kolm: the option /HighDefTex needs its value"},
        {{"/HighDefTex", "high"}, {}, 4, "Kolm: /HighDefTex \"high\" is not a number"},
        {{},
         {{"KOLM_PROCESSORS", "0"}},
         4,
         "Kolm: KOLM_PROCESSORS=\"0\" is not a processor count (a whole number from 1 to 64)"},
        {{}, {{"KOLM_PROCESSORS", "65"}}, 4, "Kolm: KOLM_PROCESSORS=\"65\" is not a processor count"},
        {{}, {{"KOLM_PROCESSORS", "four"}}, 4, "Kolm: KOLM_PROCESSORS=\"four\" is not a processor count"},
        {{}, {{"KOLM_PROCESSORS", "2.5"}}, 4, "Kolm: KOLM_PROCESSORS=\"2.5\" is not a processor count"},
        {{}, {{"KOLM_FRAMES", "-3"}}, 4, "Kolm: KOLM_FRAMES=\"-3\" is not a number of frames"},
        {{}, {{"KOLM_FRAME_THREADS", "0"}}, 4, "Kolm: KOLM_FRAME_THREADS=\"0\" is not a frame thread count"},
        {{}, {{"KOLM_FRAME_THREADS", "9"}}, 4, "Kolm: KOLM_FRAME_THREADS=\"9\" is not a frame thread count"},
        {{}, {{"KOLM_FRAME_THREADS", "all"}}, 4, "Kolm: KOLM_FRAME_THREADS=\"all\" is not a frame thread count"},
        {{},
         {{"KOLM_INPUT", "/dev/zero"}},
         4,
         "Kolm: KOLM_INPUT=\"/dev/zero\" cannot be an input script (not a regular file)"},
        {{},
         {{"KOLM_INPUT", folder + "/"}},
         4,
         "Kolm: KOLM_INPUT=\"" + folder + "/\" cannot be an input script (a folder)"},
        // Taken from the folder it was started in, where it is a folder.
        {{}, {{"KOLM_INPUT", "folder"}}, 4, "Kolm: KOLM_INPUT=\"" + folder + "\" cannot be an input script (a folder)"},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& a : c.args) label += " " + a;
        for (const auto& [name, value] : c.variables) label += " " + name + "=" + value;
        const Result r = Run(c.args, c.variables);
        EXPECT_TRUE(r.Exited(c.code)) << label << ": status " << r.status << "\n" << r.err;
        ExpectWholeLines(r, label);
        if (c.code == 0) {
            EXPECT_EQ(r.out.rfind("Usage: kolm [options]\n", 0), 0u) << label << ": " << r.out;
            EXPECT_NE(r.out.find("KOLM_PROCESSORS=<n>"), std::string::npos) << label;
            EXPECT_NE(r.out.find("Exit codes:"), std::string::npos) << label;
            EXPECT_EQ(r.err, "") << label;
        } else {
            EXPECT_EQ(r.out, "") << label << ": no report when nothing ran";
            // One line, saying what is accepted.
            EXPECT_EQ(r.err.find(c.err), 0u) << label << ": " << r.err;
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << label << ": " << r.err;
        }
    }
}

// Every file and folder under a folder, with its size and time; empty when
// the folder does not exist.
std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> Snapshot(const std::string& folder) {
    std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> files;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder, error)) {
        const bool file = entry.is_regular_file(error);
        files[fs::relative(entry.path(), folder).string()] = {file ? entry.file_size(error) : 0,
                                                              entry.last_write_time(error)};
    }
    return files;
}

// A start that fails on its bigfile (a world the command line names that it
// does not hold, a directory that does not read, no file) says so in one
// line and ends with its code before anything is written: no report, no
// frame times or mix-down, no folder or settings file made in the documents
// folder, no shader compiled into the shader cache of an earlier run, and
// nothing beside the program.
TEST_F(ProgramTest, AStartThatFailsOnItsBigfileWritesNothing) {
    const std::string sample = Sample();
    const std::string damaged = root_ + "/Damaged.big";
    {
        // The sample cut inside its directory, as a copy that stopped early.
        std::vector<uint8_t> bytes = sample::bigfile();
        const uint32_t records = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | uint32_t(bytes[7]) << 24;
        bytes.resize(128 + records * ((bytes[11] & 1) ? 10 : 96) - 1);
        ASSERT_TRUE(bigbuild::writeFile(damaged, bytes));
    }
    const std::string worlds = "holds no world of that key; its 2 worlds: 0x00100000, 0x00100100\n";
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string err;  // all of stderr, or its start when it ends without "\n"
    };
    const Case cases[] = {
        {{"/bgl", sample, "/key", "0x12345678"}, 4, "Kolm: /key 0x12345678: bigfile \"" + sample + "\" " + worlds},
        {{"/bgl", sample, "/key", "0x100000", "/startup", "0x00000077"}, 4,
         "Kolm: /startup 0x00000077: bigfile \"" + sample + "\" " + worlds},
        {{"/bgl", damaged}, 2, "Kolm: bigfile \"" + damaged + "\": directory damaged (its header announces"},
        {{"/bgl", root_ + "/missing.big"}, 2, "Kolm: bigfile \"" + root_ + "/missing.big\": missing (no such file)\n"},
    };
    const std::string program = fs::path(enginerunkit::Program()).parent_path().string();
    const std::string times = root_ + "/times.csv", mixdown = root_ + "/mixdown.wav";
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& a : c.args) label += " " + a;
        // The documents folder of an earlier run, with its empty shader
        // cache; and one that does not exist yet.
        const std::string earlier = root_ + "/documents";
        fs::create_directories(earlier + "/Morvane/Valdren/Shaders");
        const auto earlierBefore = Snapshot(earlier);
        const auto programBefore = Snapshot(program);
        for (const std::string& documents : {earlier, root_ + "/fresh"}) {
            const Result r = Run(c.args, {{"KOLM_FRAMES", "2"},
                                          {"KOLM_DOCUMENTS", documents},
                                          {"KOLM_FRAME_TIMES", times},
                                          {"KOLM_SOUND_WAV", mixdown}});
            if (Refused(r)) GTEST_SKIP() << "another kolm is running";
            EXPECT_TRUE(r.Exited(c.code)) << label << ": status " << r.status << "\n" << r.err;
            if (c.err.back() == '\n')
                EXPECT_EQ(r.err, c.err) << label;
            else
                EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << label << ": " << r.err;
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << label << ": one line: " << r.err;
            EXPECT_EQ(r.out, "") << label;
            EXPECT_FALSE(fs::exists(times)) << label;
            EXPECT_FALSE(fs::exists(mixdown)) << label;
        }
        EXPECT_TRUE(Snapshot(earlier) == earlierBefore) << label << ": the documents folder was written";
        EXPECT_FALSE(fs::exists(root_ + "/fresh")) << label << ": a documents folder was made";
        EXPECT_TRUE(Snapshot(program) == programBefore) << label << ": the program's folder was written";
    }
}

// A stop signal at any moment of the start, from the instant the program
// has taken the signals over (main's first step), ends it as a stop does:
// code 130 or 143, said on stderr, never by the signal itself. (Before that
// the system is still loading the program.)
TEST_F(ProgramTest, AStopSignalAtTheVeryStartEndsTheProgramInOrder) {
    const std::string bigfile = Sample();
    // Whether the process catches the signal (its SigCgt mask).
    auto catches = [](pid_t pid, int signal) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
        return 0ull;
    };
    for (const int delayUs : {0, 200, 1000, 3000, 10000, 30000}) {
        for (const int signal : {SIGINT, SIGTERM}) {
            const pid_t pid = Start(enginerunkit::Program(), {"/bgl", bigfile}, {}, root_);
            ASSERT_GT(pid, 0);
            for (int i = 0; i < 1000000 && !catches(pid, signal); ++i)
                std::this_thread::sleep_for(std::chrono::microseconds(10));
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
            kill(pid, signal);
            const Result r = Finish(pid);
            if (Refused(r)) GTEST_SKIP() << "another kolm is running";
            const std::string label = std::to_string(delayUs) + " us, signal " + std::to_string(signal);
            EXPECT_TRUE(r.Exited(128 + signal)) << label << ": status " << r.status << "\n" << r.err;
            EXPECT_NE(r.err.find("Kolm: stopped by "), std::string::npos) << label << ": " << r.err;
            // Stopped before the start: nothing ran, nothing to report;
            // else the report is whole.
            if (r.err.find(" before the start; nothing ran\n") != std::string::npos)
                EXPECT_EQ(r.out, "") << label;
            else
                EXPECT_NE(r.out.find("Kolm: shader cache: "), std::string::npos) << label << ": " << r.out;
            ExpectWholeLines(r, label);
        }
    }
}

// An input script of many bad lines: the first are named, the rest counted
// in one line, not a line on stderr for each.
TEST_F(ProgramTest, AnInputScriptOfManyBadLinesNamesTheFirstAndCountsTheRest) {
    enginerunkit::WarmShaderCache(root_ + "/documents");
    const std::string bigfile = Sample();
    const std::string script = root_ + "/input.txt";
    {
        std::ofstream out(script);
        for (int i = 0; i < 5000; ++i) out << "not an event\n";
    }
    // The script is read as the frames begin to play it.
    const Result r = Run({"/bgl", bigfile}, {{"KOLM_FRAMES", "3"}, {"KOLM_INPUT", script}});
    if (Refused(r)) GTEST_SKIP() << "another kolm is running";
    EXPECT_TRUE(r.Exited(0)) << r.status << "\n" << r.err.substr(0, 2000);
    size_t lines = 0;
    for (size_t at = r.err.find("Kolm: input script"); at != std::string::npos;
         at = r.err.find("Kolm: input script", at + 1))
        ++lines;
    EXPECT_EQ(lines, 11u) << r.err.substr(0, 4000);
    EXPECT_NE(r.err.find("Kolm: input script \"" + script + "\" line 10: "), std::string::npos);
    EXPECT_NE(r.err.find("Kolm: input script \"" + script + "\": 4990 more bad lines skipped (lines 11 to 5000)\n"),
              std::string::npos)
        << r.err.substr(0, 4000);
}

// /LoadSavedGame only hands its name on; a name with no save in the save
// folder is said, and the run goes on.
TEST_F(ProgramTest, ASavedGameToLoadThatIsMissingIsSaid) {
    enginerunkit::WarmShaderCache(root_ + "/documents");
    const std::string bigfile = Sample();
    const std::string saves = root_ + "/documents/Morvane/Valdren/SaveGame";
    const Result r = Run({"/bgl", bigfile, "/LoadSavedGame", "Nothing"}, {{"KOLM_FRAMES", "1"}});
    if (Refused(r)) GTEST_SKIP() << "another kolm is running";
    EXPECT_TRUE(r.Exited(0)) << r.status << "\n" << r.err;
    EXPECT_NE(r.err.find("Kolm: /LoadSavedGame \"Nothing\": no saved game of that name (no file \"" + saves +
                         "/Nothing.KPX\")\n"),
              std::string::npos)
        << r.err;
    std::ofstream(saves + "/Kept.KPX") << "a save";
    const Result kept = Run({"/bgl", bigfile, "/LoadSavedGame", "Kept"}, {{"KOLM_FRAMES", "1"}});
    EXPECT_TRUE(kept.Exited(0)) << kept.status << "\n" << kept.err;
    EXPECT_EQ(kept.err.find("/LoadSavedGame"), std::string::npos) << kept.err;
}

// A frame thread count the scheduler does not run is said, with the count
// every frame then runs on.
TEST_F(ProgramTest, AFrameThreadCountThatIsNotRunIsSaid) {
    enginerunkit::WarmShaderCache(root_ + "/documents");
    const std::string bigfile = Sample();
    const Result r =
        Run({"/bgl", bigfile}, {{"KOLM_FRAMES", "1"}, {"KOLM_PROCESSORS", "8"}, {"KOLM_FRAME_THREADS", "3"}});
    if (Refused(r)) GTEST_SKIP() << "another kolm is running";
    EXPECT_TRUE(r.Exited(0)) << r.status << "\n" << r.err;
    EXPECT_NE(r.err.find("Kolm: KOLM_FRAME_THREADS=3: a frame runs on 1, 2, 4 or all of the 8 frame threads; every "
                         "frame runs on all 8\n"),
              std::string::npos)
        << r.err;
    const Result four =
        Run({"/bgl", bigfile}, {{"KOLM_FRAMES", "1"}, {"KOLM_PROCESSORS", "8"}, {"KOLM_FRAME_THREADS", "4"}});
    EXPECT_TRUE(four.Exited(0)) << four.status << "\n" << four.err;
    EXPECT_EQ(four.err.find("KOLM_FRAME_THREADS"), std::string::npos) << four.err;
}

// Started in a folder of its own, the program takes the relative /bgl,
// KOLM_INPUT, KOLM_DOCUMENTS and KOLM_SOUND_WAV from there, not from its
// own folder.
TEST_F(ProgramTest, RelativePathsAreTakenFromTheStartFolder) {
    Sample();
    fs::create_directories(root_ + "/scripts");
    // A line it cannot read makes it name the script it read.
    std::ofstream(root_ + "/scripts/input.txt") << "1 mouse down\nnot an event\n";
    const Result r = Run({"/bgl", "Kolm.big"}, {{"KOLM_FRAMES", "2"},
                                                {"KOLM_INPUT", "scripts/input.txt"},
                                                {"KOLM_DOCUMENTS", "docs"},
                                                {"KOLM_SOUND_WAV", "mix.wav"}});
    if (Refused(r)) GTEST_SKIP() << "another kolm is running";
    EXPECT_TRUE(r.Exited(0)) << r.status << "\n" << r.err;
    EXPECT_NE(r.err.find("Kolm: input script \"" + root_ + "/scripts/input.txt\" line 2: "), std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::is_directory(root_ + "/docs/Morvane/Valdren/Shaders")) << r.err;
    EXPECT_TRUE(fs::is_regular_file(root_ + "/mix.wav")) << r.err;
    EXPECT_NE(r.out.find("Kolm: 2 frames, "), std::string::npos) << r.out;
    ExpectWholeLines(r, "relative paths");
}

// The outputs line names each output by its absolute path without "." or
// "..", whatever the settings wrote; a link before a ".." leads where the
// system goes, to the folder above the link's target.
TEST_F(ProgramTest, TheOutputsLineNamesResolvedPaths) {
    Sample();
    fs::create_directories(root_ + "/sub");
    fs::create_directories(root_ + "/out");
    fs::create_directories(root_ + "/elsewhere/inner");
    fs::create_symlink(root_ + "/elsewhere/inner", root_ + "/link");
    const Result r = Run({"/bgl", "Kolm.big"}, {{"KOLM_FRAMES", "2"},
                                                {"KOLM_DOCUMENTS", "sub/../docs"},
                                                {"KOLM_SOUND_WAV", "./out/./mix.wav"},
                                                {"KOLM_FRAME_TIMES", "link/../times.csv"}});
    if (Refused(r)) GTEST_SKIP() << "another kolm is running";
    EXPECT_TRUE(r.Exited(0)) << r.status << "\n" << r.err;
    const std::string root = fs::canonical(root_).string();
    const size_t at = r.out.find("Kolm: outputs: ");
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string outputs = r.out.substr(at, r.out.find('\n', at) - at);
    EXPECT_NE(outputs.find("shader cache " + root + "/docs/Morvane/Valdren/Shaders"), std::string::npos) << outputs;
    EXPECT_NE(outputs.find("mix-down " + root + "/out/mix.wav"), std::string::npos) << outputs;
    EXPECT_NE(outputs.find("frame times " + root + "/elsewhere/times.csv"), std::string::npos) << outputs;
    EXPECT_TRUE(fs::is_regular_file(root_ + "/elsewhere/times.csv"));
    for (const char* dots : {"/./", "/../"}) EXPECT_EQ(outputs.find(dots), std::string::npos) << outputs;
    ExpectWholeLines(r, "resolved outputs");
}

// Ctrl-C or SIGTERM mid-run ends it the way closing the window does: the
// frames stop, the report is printed whole and the program ends in order
// with 128 and the signal's number.
TEST_F(ProgramTest, AStopSignalEndsTheRunWithItsReport) {
    const std::string bigfile = Sample();
    for (const int signal : {SIGINT, SIGTERM}) {
        // No frame count: only the signal ends it.
        const pid_t pid = Start(enginerunkit::Program(), {"/bgl", bigfile}, {}, root_);
        ASSERT_GT(pid, 0);
        // Mid-run or still starting: either way the run ends in order.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        kill(pid, signal);
        const Result r = Finish(pid);
        if (Refused(r)) GTEST_SKIP() << "another kolm is running";
        const int code = 128 + signal;
        EXPECT_TRUE(r.Exited(code)) << signal << ": status " << r.status << "\n" << r.err;
        EXPECT_NE(r.out.find(" frames, "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(", exit code " + std::to_string(code) + "\n"), std::string::npos) << r.out;
        // It says so on stderr, as it starts to close, naming the signal.
        const std::string said =
            signal == SIGINT ? "Kolm: stopped by Ctrl-C (SIGINT) after " : "Kolm: stopped by SIGTERM after ";
        EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(" frames; closing in order\n"), std::string::npos) << r.err;
        const size_t last = r.out.find("Kolm: shader cache: ");
        ASSERT_NE(last, std::string::npos) << "the report ends as ever: " << r.out;
        EXPECT_EQ(r.out.find('\n', last), r.out.size() - 1) << r.out;
        for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
            EXPECT_EQ(r.err.find(report), std::string::npos) << r.err;
        ExpectWholeLines(r, "signal");
    }
}

// Ctrl-C while the program starts, with a cold shader cache (its compiles
// take a second or more under the sanitizers): the start-up ends at its next
// step or shader instead of running on to the first frame, no post shader is
// built and no frame runs, and the run closes as a stop in a frame does. The
// shaders compiled before the stop are kept: the next run takes them from
// the cache files.
TEST_F(ProgramTest, AStopSignalDuringTheStartUpEndsItAtTheNextStep) {
    const std::string bigfile = Sample();
    const std::string shaders = root_ + "/documents/Morvane/Valdren/Shaders";
    const pid_t pid = Start(enginerunkit::Program(), {"/bgl", bigfile}, {}, root_);
    ASSERT_GT(pid, 0);
    // The cache's folder is made as the engine starts, after the program
    // has taken over the signals and before the first shader is compiled.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    int status = 0;
    while (!fs::is_directory(shaders) && std::chrono::steady_clock::now() < deadline &&
           waitpid(pid, &status, WNOHANG) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kill(pid, SIGINT);
    const Result r = Finish(pid);
    if (Refused(r)) GTEST_SKIP() << "another kolm is running";
    EXPECT_TRUE(r.Exited(130)) << "status " << r.status << "\n" << r.err;
    EXPECT_NE(r.err.find("Kolm: stopped by Ctrl-C (SIGINT) after 0 frames; closing in order\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("no world loaded"), std::string::npos) << "the world was left out on purpose: " << r.err;
    EXPECT_NE(r.out.find("Kolm: summary: 0 worlds, 0 frames, "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Kolm: post-processing: 0 pixel shaders built, 0 frames through the chain\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(", exit code 130\n"), std::string::npos) << r.out;
    const size_t last = r.out.find("Kolm: shader cache: ");
    ASSERT_NE(last, std::string::npos) << "the report ends as ever: " << r.out;
    EXPECT_EQ(r.out.find('\n', last), r.out.size() - 1) << r.out;
    for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
        EXPECT_EQ(r.err.find(report), std::string::npos) << r.err;
    ExpectWholeLines(r, "stop at start-up");

    unsigned compiled = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str() + last, "Kolm: shader cache: %*u keys, %u compiled", &compiled), 1) << r.out;
    const Result next = Run({"/bgl", bigfile}, {{"KOLM_FRAMES", "1"}});
    if (Refused(next)) GTEST_SKIP() << "another kolm is running";
    EXPECT_TRUE(next.Exited(0)) << next.status << "\n" << next.err;
    unsigned fromFiles = 0;
    const size_t cache = next.out.find("Kolm: shader cache: ");
    ASSERT_NE(cache, std::string::npos) << next.out;
    ASSERT_EQ(std::sscanf(next.out.c_str() + cache, "Kolm: shader cache: %*u keys, %*u compiled from source, %u created",
                          &fromFiles),
              1)
        << next.out;
    EXPECT_GE(fromFiles, compiled) << next.out;
}

// A file where the shader cache's folder goes: the run goes on, says so once,
// and its outputs line does not name the cache, which it could not keep.
TEST_F(ProgramTest, AFileInPlaceOfTheShaderCacheIsSaidAndNotNamedAsAnOutput) {
    const std::string bigfile = Sample();
    const std::string shaders = root_ + "/documents/Morvane/Valdren/Shaders";
    fs::create_directories(fs::path(shaders).parent_path());
    std::ofstream(shaders) << "mine";
    const Result r = Run({"/bgl", bigfile}, {{"KOLM_FRAMES", "2"}});
    if (Refused(r)) GTEST_SKIP() << "another kolm is running";
    EXPECT_TRUE(r.Exited(0)) << r.status << "\n" << r.err;
    const std::string said = "shader cache: the folder \"" + shaders + "\" cannot be made";
    EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(said), r.err.rfind(said)) << "said once: " << r.err;
    const size_t outputs = r.out.find("Kolm: outputs: ");
    ASSERT_NE(outputs, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(outputs, r.out.find('\n', outputs) - outputs).find("shader cache"), std::string::npos)
        << r.out;
    EXPECT_EQ(Slurp(shaders), "mine") << "the file in the way is left as it was";
    ExpectWholeLines(r, "shader cache");
}

// Outputs and folders the settings name that cannot be used are refused
// before anything starts, with one message each: nothing is run for a file
// that could not be written at its end.
TEST_F(ProgramTest, OutputsThatCannotBeWrittenAreRefusedBeforeTheStart) {
    const std::string bigfile = Sample();
    const std::string folder = root_ + "/wav";
    fs::create_directories(folder);
    const std::string documents = root_ + "/documents.txt";
    std::ofstream(documents) << "mine";
    struct Case {
        const char* name;
        std::string value;
        std::string said;
    };
    const Case cases[] = {
        {"KOLM_SOUND_WAV", folder, "Kolm: KOLM_SOUND_WAV=\"" + folder + "\" cannot be written (a folder)"},
        {"KOLM_SOUND_WAV", root_ + "/no/such/mix.wav",
         "Kolm: KOLM_SOUND_WAV=\"" + root_ + "/no/such/mix.wav\" cannot be written (its folder \"" + root_ +
             "/no/such\" does not exist)"},
        {"KOLM_FRAME_TIMES", folder, "Kolm: KOLM_FRAME_TIMES=\"" + folder + "\" cannot be written (a folder)"},
        {"KOLM_FRAME_TIMES", documents + "/times.csv",
         "Kolm: KOLM_FRAME_TIMES=\"" + documents + "/times.csv\" cannot be written (its folder \"" + documents +
             "\" is a file)"},
        {"KOLM_DOCUMENTS", documents, "Kolm: KOLM_DOCUMENTS=\"" + documents + "\" is a file, not a folder"},
    };
    for (const Case& c : cases) {
        const Result r = Run({"/bgl", bigfile}, {{"KOLM_FRAMES", "2"}, {c.name, c.value}});
        EXPECT_TRUE(r.Exited(4)) << c.name << "=" << c.value << ": status " << r.status << "\n" << r.err;
        EXPECT_EQ(r.err.find(c.said), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one message: " << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(Slurp(documents), "mine") << "the file in the way is left as it was";
    EXPECT_FALSE(fs::exists(root_ + "/documents/Morvane")) << "nothing started";
}

// A copy of the program alone in a folder runs on, and says what it could
// not find there: its settings, the sound data and the videos. It writes no
// settings beside itself.
TEST_F(ProgramTest, ACopyRunAloneNamesWhatItMisses) {
    enginerunkit::WarmShaderCache(root_ + "/documents");
    const std::string bigfile = Sample();
    const std::string alone = root_ + "/alone";
    fs::create_directories(alone);
    const std::string copy = alone + "/kolm_alone";
    fs::copy_file(enginerunkit::Program(), copy);
    // The sample's first world asks for its video in its first frames; the
    // video manager's own thread looks for the file, so the run lasts until
    // just before the world switch (which stops the video) to give it time
    // on a busy machine.
    const Result r = Finish(Start(copy, {"/bgl", bigfile}, {{"KOLM_FRAMES", "40"}}, root_));
    if (Refused(r)) GTEST_SKIP() << "another kolm is running";
    EXPECT_TRUE(r.Exited(0)) << r.status << "\n" << r.err;
    for (const std::string& said :
         {alone + "/Kolm.ini: no such file; the run goes without HDR",
          "Kolm: sound: no sound data at \"" + alone + "/Sound_Bin_PC/sound.fat\"",
          "Kolm: video \"" + alone + "/video/Sample.bik\": missing, unreadable or not a video; it is not played"})
        EXPECT_NE(r.err.find(said), std::string::npos) << said << "\n" << r.err;
    // Every message in one form: the program's prefix, and paths with the
    // system's separators.
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.rfind("Kolm: ", 0), 0u) << line;
        EXPECT_EQ(line.find('\\'), std::string::npos) << line;
    }
    EXPECT_FALSE(fs::exists(alone + "/Kolm.ini")) << "settings written go to the documents folder";
    EXPECT_TRUE(fs::exists(root_ + "/documents/Morvane/Valdren/Valdren.ini"));
    ExpectWholeLines(r, "alone");
}

}  // namespace
