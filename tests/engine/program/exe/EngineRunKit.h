#pragma once
// Whole engine runs in a scratch program folder: a fresh in-memory device,
// the program's own path, cleared run statistics, and KOLM_FRAMES reset
// afterwards; the program as the tests run it, and a warm shader cache for
// the runs whose case is not about the cache.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/foundation/base/BAS_Threads.h"
#include "engine/program/exe/ENG_Main.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/kernel/kernel_testing.h"
#include "tests/engine/program/exe/ShellKit.h"
#include "tests/kit/Kit.h"
#include "tools/bigfile/BigfileBuilder.h"
#include "tools/sample/SampleData.h"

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

// The shader folder a run of the sample leaves behind, made once per test
// process: the program (Program()) runs on the sample bigfile past the
// switch to its second world, so that the start-up's shaders and both
// worlds' tree shaders are asked for, in a documents folder of this
// process's own, removed at the end. Empty when that run failed; the note on
// stderr says why. A death test's child (a new run of this test program
// that ends without its exit handlers) takes its parent's, named in the
// environment, instead of making one it would leave behind.
inline const std::filesystem::path& ReferenceShaderCache() {
    namespace fs = std::filesystem;
    static constexpr const char* kParentsReference = "ENGINERUNKIT_REFERENCE_SHADERS";
    struct Reference {
        fs::path root;  // empty when the folder is the parent's
        fs::path shaders;
        Reference() {
            if (const char* parents = std::getenv(kParentsReference)) {
                if (*parents && fs::is_directory(parents)) shaders = parents;
                return;
            }
            root = fs::temp_directory_path() / ("kolm-shaders-" + std::to_string(getpid()));
            std::error_code error;
            fs::remove_all(root, error);
            fs::create_directories(root / "documents");
            const fs::path big = root / "Kolm.big", errors = root / "stderr.txt";
            bigbuild::writeFile(big.string(), sample::bigfile());
            // In the program's environment without the KOLM_ settings a
            // test may have left, in fixed steps as the tests run it.
            std::vector<std::string> env;
            for (char** e = environ; *e; ++e)
                if (std::strncmp(*e, "KOLM_", 5) != 0) env.emplace_back(*e);
            env.push_back("KOLM_DOCUMENTS=" + (root / "documents").string());
            env.push_back("KOLM_FIXED_STEP=16");
            env.push_back("KOLM_FRAMES=" + std::to_string(sample::kFramesPerWorld + 6));
            std::string program = Program(), option = "/bgl", path = big.string();
            std::vector<char*> argv = {program.data(), option.data(), path.data(), nullptr}, envp;
            for (std::string& e : env) envp.push_back(e.data());
            envp.push_back(nullptr);
            const pid_t pid = fork();
            if (pid == 0) {
                const int out = open("/dev/null", O_WRONLY);
                const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(root.c_str()) != 0) _exit(127);
                execve(argv[0], argv.data(), envp.data());
                _exit(127);
            }
            int status = -1;
            if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                // The folder goes at the end: what the run said is shown now.
                std::ifstream in(errors);
                std::string said{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
                if (said.size() > 4000) said = "..." + said.substr(said.size() - 4000);
                std::fprintf(stderr,
                             "note: the reference shader cache could not be made (wait status %d); every run "
                             "compiles its shaders. The run said:\n%s\n",
                             status, said.c_str());
                setenv(kParentsReference, "", 1);
                return;
            }
            shaders = root / "documents" / "Morvane" / "Valdren" / "Shaders";
            setenv(kParentsReference, shaders.c_str(), 1);
        }
        ~Reference() {
            if (root.empty()) return;
            std::error_code ignored;
            fs::remove_all(root, ignored);
        }
    };
    static const Reference reference;
    return reference.shaders;
}

// Puts the reference shader cache in the documents folder's shader folder
// before a run whose case is not about the cache, so that the run takes its
// shaders from the cache files instead of compiling them all (a second or
// more under the sanitizers). A shader the reference lacks is compiled as on
// a cold cache.
inline void WarmShaderCache(const std::string& documents) {
    namespace fs = std::filesystem;
    const fs::path& from = ReferenceShaderCache();
    if (from.empty()) return;
    const fs::path to = fs::path(documents) / "Morvane" / "Valdren" / "Shaders";
    fs::create_directories(to);
    for (const fs::directory_entry& file : fs::directory_iterator(from))
        if (file.is_regular_file())
            fs::copy_file(file.path(), to / file.path().filename(), fs::copy_options::overwrite_existing);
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
