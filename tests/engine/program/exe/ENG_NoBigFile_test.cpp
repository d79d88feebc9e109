// A run whose bigfile cannot be opened: no module starts, no frame runs,
// the error channel says once which path failed and why, and the program's
// closing line says that no bigfile was opened.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/program/exe/ENG_Main.h"
#include "tests/engine/program/exe/EngineRunKit.h"
#include "tests/kit/Kit.h"
#include "tools/bigfile/BigfileBuilder.h"
#include "tools/sample/SampleData.h"

using enginerunkit::EngineRunTest;

namespace {

struct BadBigFile {
    const char* what;
    const char* reason;  // as the error line gives it, after the path
};
const BadBigFile kBadBigFiles[] = {
    {"missing", "missing (no such file)"},
    {"truncated", "directory damaged ("},
    {"not a bigfile", "not a bigfile ("},
    {"a folder", "unreadable (it is a folder)"},
    {"empty", "not a bigfile ("},
    {"a named pipe", "unreadable (not a regular file: a named pipe)"},
};

class NoBigFileTest : public EngineRunTest {
protected:
    // Writes the bad file of a case (nothing for the missing one); its path.
    std::string Write(const BadBigFile& c) const {
        const std::string path = program_ + "/Kolm.big";
        std::vector<uint8_t> bytes;
        if (std::string(c.what) == "truncated") {
            // The sample cut inside its directory, as a copy that stopped early.
            bytes = sample::bigfile();
            const uint32_t records = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | uint32_t(bytes[7]) << 24;
            const uint32_t directoryEnd = 128 + records * ((bytes[11] & 1) ? 10 : 96);
            EXPECT_GT(directoryEnd - 1, 256u) << "the cut must leave more than the smallest bigfile";
            bytes.resize(directoryEnd - 1);
        } else if (std::string(c.what) == "not a bigfile") {
            const std::string text = "[Parameter]\nStandalone BigFile=Kolm.big\n";
            while (bytes.size() < 2000) bytes.insert(bytes.end(), text.begin(), text.end());
        } else if (std::string(c.what) == "a folder") {
            const std::string folder = program_ + "/Folder.big";
            std::filesystem::create_directories(folder);
            return folder;
        } else if (std::string(c.what) == "a named pipe") {
            // Opening one for reading would wait for a writer that never comes.
            const std::string pipe = program_ + "/Pipe.big";
            EXPECT_EQ(mkfifo(pipe.c_str(), 0600), 0);
            return pipe;
        } else if (std::string(c.what) == "empty") {
            // nothing: an empty file
        } else {
            return path;
        }
        EXPECT_TRUE(bigbuild::writeFile(path, bytes));
        return path;
    }

    static size_t CountContaining(const std::vector<std::string>& lines, const std::string& text) {
        size_t n = 0;
        for (const std::string& line : lines) n += line.find(text) != std::string::npos;
        return n;
    }
};

TEST_F(NoBigFileTest, EachBadBigFileIsReportedOnceAndNoFrameRuns) {
    for (const BadBigFile& c : kBadBigFiles) {
        SCOPED_TRACE(c.what);
        const std::string path = Write(c);
        ENG_g_bQuitRequested = 0;
        setenv("KOLM_FRAMES", "3", 1);
        kit::DbgCapture capture;
        ENG_fn_vMain(("/bgl " + path).c_str(), GetModuleHandleA(nullptr));

        EXPECT_EQ(app_->m_ucNoBigFile, 1);
        EXPECT_EQ(ENG_g_stRunStats.m_bNoBigFile, 1);
        EXPECT_EQ(ENG_g_stRunStats.m_ulFrames, 0u);
        EXPECT_EQ(ENG_g_bQuitRequested, 0) << "the run stops at once, without waiting for the window to close";
        const std::vector<std::string> errors = capture.lines(DBG_k_Error);
        EXPECT_EQ(CountContaining(errors, "\"" + path + "\""), 1u);
        EXPECT_EQ(CountContaining(errors, "\"" + path + "\": " + c.reason), 1u);
        EXPECT_EQ(CountContaining(errors, "Loader:"), 0u) << "no record is asked of a bigfile that did not open";
        // Found before the engine starts: no module started, none to stop.
        for (const std::string& step : capture.lines(DBG_k_Trace))
            EXPECT_NE(step.rfind("ENG: ", 0), 0u) << "a step ran: " << step;
        std::filesystem::remove(path);
    }
}

TEST_F(NoBigFileTest, AnEmptyPathIsReportedToo) {
    setenv("KOLM_FRAMES", "2", 1);
    kit::DbgCapture capture;
    ENG_fn_vMain("/bgl", GetModuleHandleA(nullptr));
    EXPECT_EQ(ENG_g_stRunStats.m_bNoBigFile, 1);
    EXPECT_EQ(ENG_g_stRunStats.m_ulFrames, 0u);
    EXPECT_EQ(CountContaining(capture.lines(DBG_k_Error), "no bigfile: its path is empty"), 1u);
}

// Without /bgl the bigfile is Kolm.ini's, else Kolm.big, in the program's
// folder: a message about it names it in full, not as the bare name.
TEST_F(NoBigFileTest, TheDefaultBigFileIsNamedInFull) {
    struct Case {
        const char* ini;  // Kolm.ini beside the program, or none
        std::string named;
    };
    const Case cases[] = {
        {nullptr, program_ + "/Kolm.big"},
        {"[Parameter]\nStandalone BigFile=data\\other.big\n", program_ + "/data/other.big"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        std::filesystem::remove(program_ + "/Kolm.ini");
        if (c.ini) std::ofstream(program_ + "/Kolm.ini") << c.ini;
        setenv("KOLM_FRAMES", "2", 1);
        kit::DbgCapture capture;
        ENG_fn_vMain("", GetModuleHandleA(nullptr));
        EXPECT_EQ(ENG_g_stRunStats.m_bNoBigFile, 1);
        EXPECT_EQ(CountContaining(capture.lines(DBG_k_Error), "bigfile \"" + c.named + "\": missing ("), 1u);
    }
}

// A bigfile that opens but holds neither the project nor a world: the run
// says so once (and the program's exit code says it too).
TEST_F(NoBigFileTest, ABigFileWithoutAWorldIsReported) {
    enginerunkit::WarmShaderCache(documents_);
    std::vector<bigbuild::Entry> entries = sample::entries();
    std::erase_if(entries, [](const bigbuild::Entry& e) {
        return e.key == ENG_k_ProjectKey || e.key == sample::kDefaultWorldKey || e.key == sample::kSecondWorldKey;
    });
    const std::string path = program_ + "/Kolm.big";
    ASSERT_TRUE(bigbuild::writeFile(path, bigbuild::build(entries).bytes));
    setenv("KOLM_FRAMES", "2", 1);
    kit::DbgCapture capture;
    ENG_fn_vMain(("/bgl " + path).c_str(), GetModuleHandleA(nullptr));
    EXPECT_EQ(ENG_g_stRunStats.m_bNoBigFile, 0);
    EXPECT_EQ(ENG_g_stRunStats.m_bNoWorld, 1);
    EXPECT_EQ(CountContaining(capture.lines(DBG_k_Error), "no world loaded from bigfile \"" + path + "\""), 1u);
}

TEST_F(NoBigFileTest, AnIntactBigFileRunsItsFramesWithoutTheReport) {
    enginerunkit::WarmShaderCache(documents_);
    const std::string path = program_ + "/Kolm.big";
    ASSERT_TRUE(bigbuild::writeFile(path, sample::bigfile()));
    setenv("KOLM_FRAMES", "2", 1);
    kit::DbgCapture capture;
    ENG_fn_vMain(("/bgl " + path).c_str(), GetModuleHandleA(nullptr));
    EXPECT_EQ(ENG_g_stRunStats.m_bNoBigFile, 0);
    EXPECT_EQ(ENG_g_stRunStats.m_ulFrames, 2u);
    EXPECT_EQ(CountContaining(capture.lines(DBG_k_Error), "bigfile"), 0u);
}

// The program itself: the reason on stderr, once, and nothing else: no
// report, no shader compiled, no frame-times file.
TEST_F(NoBigFileTest, TheProgramPrintsTheReasonOnStderrAndWritesNothing) {
    const std::string path = program_ + "/missing.big";
    const std::string errors = program_ + "/stderr.txt";
    const std::string times = program_ + "/times.csv";
    const std::string command = "KOLM_FRAMES=3 KOLM_FRAME_TIMES=" + times + " \"" + enginerunkit::Program() +
                                "\" /bgl " + path + " 2>" + errors;
    std::string out;
    std::FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    const int status = pclose(p);
    std::ifstream in(errors);
    std::stringstream err;
    err << in.rdbuf();
    // Another copy of the program running now (a developer's run) makes this
    // one refuse to start, as it must.
    if (err.str().find("already running") != std::string::npos) GTEST_SKIP() << "another kolm is running";

    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), ENG_k_ExitNoBigFile) << "a run that cannot do its job says so in its exit code";
    const std::string reason = "Kolm: bigfile \"" + path + "\": missing (no such file)\n";
    EXPECT_EQ(err.str(), reason) << "its one message";
    EXPECT_EQ(out, "") << "no report of a run that did not start";
    EXPECT_FALSE(std::filesystem::exists(times)) << "no frame-times file";
    // The documents folder's shader cache holds no file: nothing was compiled.
    const std::filesystem::path shaders = std::filesystem::path(documents_) / "Morvane" / "Valdren" / "Shaders";
    std::error_code error;
    for (const auto& file : std::filesystem::directory_iterator(shaders, error))
        ADD_FAILURE() << "wrote " << file.path();
}

}  // namespace

namespace {

// KOLM_FRAMES that is no number of frames is refused before anything starts.
TEST_F(NoBigFileTest, TheProgramRefusesAFrameCountThatIsNoNumberOfFrames) {
    for (const char* frames : {"0", "-3", "12x"}) {
        const std::string errors = program_ + "/stderr.txt";
        const std::string command =
            std::string("KOLM_FRAMES='") + frames + "' \"" + enginerunkit::Program() + "\" /bgl missing.big >/dev/null 2>" + errors;
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << frames;
        EXPECT_EQ(WEXITSTATUS(status), ENG_k_ExitBadSetting) << frames;
        const std::string text = ReadFile(errors);
        EXPECT_NE(text.find(std::string("KOLM_FRAMES=\"") + frames + "\" is not a number of frames"), std::string::npos)
            << text;
        EXPECT_EQ(text.find("bigfile"), std::string::npos) << "nothing started: " << text;
    }
}

// KOLM_FIXED_STEP that is no whole number of milliseconds from 1 to 1000 is
// refused before anything starts; one that is goes on to the run (here
// without its bigfile, so it stops there).
TEST_F(NoBigFileTest, TheProgramTakesAFixedStepOfOneToAThousandMillisecondsOnly) {
    struct Case {
        const char* step;
        int exit;
    } cases[] = {
        {"0", ENG_k_ExitBadSetting},     {"1001", ENG_k_ExitBadSetting},  {"-16", ENG_k_ExitBadSetting},
        {"+16", ENG_k_ExitBadSetting},   {"16ms", ENG_k_ExitBadSetting},  {"16.5", ENG_k_ExitBadSetting},
        {" 16", ENG_k_ExitBadSetting},   {"0x10", ENG_k_ExitBadSetting},  {"99999999999999999999999", ENG_k_ExitBadSetting},
        {"1", ENG_k_ExitNoBigFile},      {"1000", ENG_k_ExitNoBigFile},   {"0016", ENG_k_ExitNoBigFile},
        {"", ENG_k_ExitNoBigFile},
    };
    for (const Case& k : cases) {
        const std::string errors = program_ + "/stderr.txt";
        const std::string command = std::string("KOLM_FRAMES=1 KOLM_FIXED_STEP='") + k.step + "' \"" +
                                    enginerunkit::Program() + "\" /bgl missing.big >/dev/null 2>" + errors;
        const int status = std::system(command.c_str());
        const std::string text = ReadFile(errors);
        if (text.find("already running") != std::string::npos) GTEST_SKIP() << "another kolm is running";
        ASSERT_TRUE(WIFEXITED(status)) << k.step;
        EXPECT_EQ(WEXITSTATUS(status), k.exit) << '"' << k.step << '"' << text;
        const bool refused = k.exit == ENG_k_ExitBadSetting;
        EXPECT_EQ(text.find(std::string("KOLM_FIXED_STEP=\"") + k.step + "\" is not a frame step") != std::string::npos,
                  refused)
            << text;
        EXPECT_EQ(text.find("bigfile") == std::string::npos, refused) << "nothing started when refused: " << text;
    }
}

}  // namespace
