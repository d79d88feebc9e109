/*
 * Builds the process-wide state a shell test starts from and takes it down again. SetUp makes the
 * folders, the environment and the clean globals first and the application last, since its
 * initialisation may already look at them. TearDown lets go of the application first and the
 * folders last. The current folder, the environment and the globals belong to the whole process,
 * so two such tests can't run at once in one process.
 */
#include "tests/engine/program/exe/ShellKit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/foundation/text/TXT.h"
#include "engine/game/world/WOR.h"
#include "platform/kernel/kernel_testing.h"
#include "platform/window/window_testing.h"
#include "platform/kernel/kernel_api.h"

namespace shellkit {

void ShellTest::SetUp() {
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/kolm-shell-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    program_ = root_ + "/Program";
    documents_ = root_ + "/Documents";
    std::filesystem::create_directories(program_);
    std::filesystem::create_directories(documents_);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    previousFolder_ = cwd;
    ASSERT_EQ(chdir(program_.c_str()), 0);
    setenv("KOLM_DOCUMENTS", documents_.c_str(), 1);
    unsetenv("KOLM_FRAMES");
    LOC_fn_vResetLanguage();
    WOR_fn_vSetSavedGameToLoad(nullptr);
    // The renderer's HDR switch as the process starts, before Kolm.ini is read.
    GFX_fn_vSetUseHDR(true);
    ENG_g_lSimpleShaders = 0;
    ENG_g_szUserIniPath[0] = '\0';
    ENG_g_bQuitRequested = 0;
    window_testing::Reset();
    window_testing::SetMessageBoxPrinting(false);
    process_testing::Reset();
    app_ = ENG_fn_pstNewApplication();
    ASSERT_NE(app_, nullptr);
    ENG_fn_vInitApplication(app_, GetModuleHandleA(nullptr));
    ENG_g_pstApplication = app_;
}

void ShellTest::TearDown() {
    // Cleared before the record is deleted, so that the global never points at a deleted
    // application.
    ENG_g_pstApplication = nullptr;
    ENG_fn_vDeleteApplication(app_);
    WOR_fn_vSetSavedGameToLoad(nullptr);
    window_testing::Reset();
    window_testing::SetMessageBoxPrinting(true);
    process_testing::Reset();
    LOC_fn_vResetLanguage();
    unsetenv("KOLM_DOCUMENTS");
    unsetenv("KOLM_FRAMES");
    // Back to the former folder before the removal, as the current folder lies inside root_.
    ASSERT_EQ(chdir(previousFolder_.c_str()), 0);
    std::error_code ignored;
    // A test may have taken rights away from root_, which would stop the removal.
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(root_, ignored);
}

void ShellTest::WriteFile(const std::string& relative, const std::string& text) const {
    std::filesystem::path path = std::filesystem::path(program_) / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file that can't be opened gives an empty string, the same as an empty file.
std::string ShellTest::ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool ShellTest::IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Clears the record in place, so app_ and ENG_g_pstApplication stay valid and nothing in it
// remains from an earlier Parse.
void ShellTest::Parse(const char* commandLine) {
    std::memset(app_, 0, sizeof(*app_));
    ENG_fn_vInitApplication(app_, GetModuleHandleA(nullptr));
    ENG_fn_vParseCommandLine(app_, commandLine);
}

}  // namespace shellkit
