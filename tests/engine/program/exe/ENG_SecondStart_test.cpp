// The program run twice at once: copies of it in two folders (as tests and CI
// run their own copies) both run; the same file started again while it runs
// is refused with the box text and a non-zero exit.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/program/exe/ENG_Main.h"
#include "tests/engine/program/exe/EngineRunKit.h"
#include "tools/bigfile/BigfileBuilder.h"
#include "tools/sample/SampleData.h"
#include "tests/kit/Kit.h"

namespace {

constexpr const char* kBoxText = "Valdren cannot start because another user is already running the game.";

class SecondStartTest : public shellkit::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        big_ = program_ + "/Kolm.big";
        ASSERT_TRUE(bigbuild::writeFile(big_, sample::bigfile()));
    }

    // A copy of the program in its own folder under the scratch folder.
    std::string Copy(const std::string& folder) const {
        const std::string path = program_ + "/" + folder + "/kolm";
        std::filesystem::create_directories(program_ + "/" + folder);
        std::filesystem::copy_file(kit::BuildPath(KOLM_PROGRAM), path);
        return path;
    }

    // Starts a program on the sample with its output into files; its id.
    pid_t Start(const std::string& program, const std::string& frames, const std::string& out) const {
        pid_t child = fork();
        if (child == 0) {
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            if (frames.empty())
                unsetenv("KOLM_FRAMES");
            else
                setenv("KOLM_FRAMES", frames.c_str(), 1);
            execl(program.c_str(), program.c_str(), "/bgl", big_.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return child;
    }

    static int ExitCode(pid_t child) {
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

    // Whether the process runs the program's file (past its exec).
    static bool Runs(pid_t child, const std::string& program) {
        std::error_code error;
        const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(child) + "/exe", error);
        return !error && exe == std::filesystem::canonical(program);
    }

    // Whether the process has the bigfile open: it is past its start-up
    // checks (two starts checking at the same moment would refuse each other).
    bool OpenedBigFile(pid_t child) const {
        std::error_code error;
        const std::string fds = "/proc/" + std::to_string(child) + "/fd";
        for (const auto& fd : std::filesystem::directory_iterator(fds, error)) {
            std::error_code ignored;
            if (std::filesystem::read_symlink(fd.path(), ignored) == big_) return true;
        }
        return false;
    }

    std::string big_;
};

TEST_F(SecondStartTest, TwoCopiesRunSideBySide) {
    enginerunkit::WarmShaderCache(documents_);
    const std::string a = Copy("A"), b = Copy("B");
    const pid_t first = Start(a, "3", program_ + "/a.txt");
    const pid_t second = Start(b, "3", program_ + "/b.txt");
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_EQ(ExitCode(first), ENG_k_ExitOk) << ReadFile(program_ + "/a.txt");
    EXPECT_EQ(ExitCode(second), ENG_k_ExitOk) << ReadFile(program_ + "/b.txt");
    for (const char* out : {"/a.txt", "/b.txt"}) {
        const std::string text = ReadFile(program_ + out);
        EXPECT_EQ(text.find(kBoxText), std::string::npos) << text;
        EXPECT_NE(text.find("Kolm: 3 frames,"), std::string::npos) << text;
    }
}

TEST_F(SecondStartTest, TheSameFileStartedAgainIsRefused) {
    const std::string program = Copy("A");
    // The first run has no frame count: it runs until it is stopped.
    const pid_t first = Start(program, "", program_ + "/first.txt");
    ASSERT_GT(first, 0);
    for (int i = 0; i < 3000 && !(Runs(first, program) && OpenedBigFile(first)); ++i) usleep(10000);
    ASSERT_TRUE(Runs(first, program)) << ReadFile(program_ + "/first.txt");

    const pid_t second = Start(program, "3", program_ + "/second.txt");
    ASSERT_GT(second, 0);
    const int code = ExitCode(second);
    const std::string text = ReadFile(program_ + "/second.txt");
    const bool firstRan = Runs(first, program);
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
    ASSERT_TRUE(firstRan) << "the first run ended early:\n" << ReadFile(program_ + "/first.txt");
    EXPECT_EQ(code, ENG_k_ExitRefused) << text;
    // Its one message, and nothing else: no report, no file.
    EXPECT_EQ(text, std::string("Kolm: [Valdren] ") + kBoxText + "\n");
}

}  // namespace
