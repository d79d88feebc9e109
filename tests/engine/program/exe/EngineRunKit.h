#pragma once
// Whole engine runs in a scratch program folder: a fresh in-memory device,
// the program's own path, cleared run statistics, and KOLM_FRAMES reset
// afterwards.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/foundation/base/BAS_Threads.h"
#include "engine/program/exe/ENG_Main.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/kernel/kernel_testing.h"
#include "tests/engine/program/exe/ShellKit.h"
#include "tests/kit/Kit.h"

namespace enginerunkit {

// A test with a fresh folder of its own under /tmp (root_), removed after it.
class ScratchFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kolm-exe-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    std::string root_;
};

// Runs a shell command and gives what it wrote on its standard output;
// *status gets its wait status (-1 when it could not be started).
inline std::string RunCommand(const std::string& command, int* status) {
    *status = -1;
    std::string out;
    std::FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    *status = pclose(p);
    return out;
}

// The program as the tests run it: a folder of this test process's own with
// the program (a hard link where one can be made) and copies of what lies
// beside it, removed at the end. Test processes of one tree run side by
// side (CTest's shards of this program do), and runs of one shared program
// would refuse each other as second copies and write each other's settings
// beside it (its Kolm.ini, its sound settings); each process's own copy
// shares neither.
inline const std::string& Program() {
    namespace fs = std::filesystem;
    struct Folder {
        fs::path root;
        std::string program;
        Folder() {
            const fs::path built = kit::BuildPath(KOLM_PROGRAM);
            root = fs::temp_directory_path() / ("kolm-program-" + std::to_string(getpid()));
            std::error_code error;
            fs::remove_all(root, error);
            fs::create_directories(root);
            for (const fs::directory_entry& entry : fs::directory_iterator(built.parent_path())) {
                const fs::path to = root / entry.path().filename();
                error.clear();
                if (entry.path() == built) fs::create_hard_link(built, to, error);
                if (entry.path() != built || error)
                    fs::copy(entry.path(), to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
            }
            program = (root / built.filename()).string();
        }
        ~Folder() {
            std::error_code ignored;
            fs::remove_all(root, ignored);
        }
    };
    static const Folder folder;
    return folder.program;
}

class EngineRunTest : public shellkit::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        d3d9_testing::Reset();
        process_testing::SetModuleFileName(program_ + "/kolm");
        ENG_g_stRunStats = ENG_st_RunStats{};
        // The physics report finds the crate once per process: a test after
        // another run in the same process must find its own.
        PHY_g_stRunCounts = PHY_st_RunCounts{};
    }
    void TearDown() override {
        setenv("KOLM_FRAMES", "0", 1);
        // A test that ran its frames in fixed steps leaves the real clock.
        TIM_fn_vClearFixedStep();
        d3d9_testing::Reset();
        ShellTest::TearDown();
    }
};

}  // namespace enginerunkit
