/*
 * Checks how the sound core reads and writes settings in VESK.INI, and how one setting decides
 * whether a debug library fills a table of function entries. The fixture points the process-wide
 * soft directory at a fresh temporary folder, where each of its tests writes a VESK.INI before
 * calling in. Tests that fill the table do so in a child process and report through its exit code.
 * The last test resolves names against a module directly and needs neither folder nor child.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/kernel/kernel_testing.h"
#include "sound/core/detail/SNDdirectories.h"
#include "sound/core/detail/SNDoptions.h"
#include "tests/kit/Kit.h"

namespace {

namespace fs = std::filesystem;

// Entry points as the link calls them: one pointer-sized word per argument.
int g_lLaunches = 0;
intptr_t g_lLaunchArgument = 0;
// Returns 0, which is also what a default entry answers, so the call count and the stored word are
// the proof that a call really arrived here.
intptr_t launch(intptr_t lArgument) {
    ++g_lLaunches;
    g_lLaunchArgument = lArgument;
    return 0;
}
// Answers 1 so that its result can't be mistaken for the 0 of a default entry.
intptr_t isActive() { return 1; }

class Options : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = fs::path(::testing::TempDir()) / ("kolm_sound_options_" + std::to_string(std::random_device{}()));
        fs::create_directories(m_root);
        SND_fn_vSetSoftDirectory((m_root.string() + "/").c_str());
    }
    // Resets the process-wide directory and modules before deleting the folder, so the next test
    // doesn't inherit a path that is gone. A child that ends in std::exit never runs this.
    void TearDown() override {
        SND_fn_vSetSoftDirectory("");
        library_testing::WithdrawModules();
        fs::remove_all(m_root);
    }
    // Replaces the whole file. The temporary stream is destroyed at the end of the statement, so
    // the text is flushed and closed before the next call reads it.
    void ini(const std::string& text) { std::ofstream(m_root / "VESK.INI") << text; }

    fs::path m_root;
};

TEST_F(Options, ReadAndWrite) {
    // An empty value counts as found, while the value none counts as missing, even in lower case.
    // A key that isn't there fails too and leaves None in the buffer.
    ini("[Renderer options]\nOutput frequency=22050\nEmpty=\nLower=none\n");
    char acValue[16];
    EXPECT_TRUE(SND_fn_bGetOptions("Renderer options", "Output frequency", acValue, sizeof acValue));
    EXPECT_STREQ(acValue, "22050");
    EXPECT_TRUE(SND_fn_bGetOptions("Renderer options", "Empty", acValue, sizeof acValue));
    EXPECT_STREQ(acValue, "");
    EXPECT_FALSE(SND_fn_bGetOptions("Renderer options", "Lower", acValue, sizeof acValue));
    EXPECT_FALSE(SND_fn_bGetOptions("Renderer options", "Missing", acValue, sizeof acValue));
    EXPECT_STREQ(acValue, "None");
    SND_fn_vSetOptions("Renderer options", "Added", "7");
    EXPECT_TRUE(SND_fn_bGetOptions("Renderer options", "Added", acValue, sizeof acValue));
    EXPECT_STREQ(acValue, "7");

    // A soft directory too long for the path: read as missing, a write refused
    // rather than made to a cut path.
    const std::string longDir = m_root.string() + "/" + std::string(250, 'd') + "/";
    SND_fn_vSetSoftDirectory(longDir.c_str());
    kit::DbgCapture oCapture;
    EXPECT_FALSE(SND_fn_bGetOptions("Renderer options", "Output frequency", acValue, sizeof acValue));
    SND_fn_vSetOptions("Renderer options", "Added", "8");
    EXPECT_TRUE(oCapture.contains(DBG_k_Trace, "Cannot change options in VESK.INI (check if file has write access)."));
}

// The link table is filled once per process: each story runs in a child
// process of its own, which ends with 0 when every check held.
#define LINK_CHECK(cond)                                         \
    do {                                                         \
        if (!(cond)) {                                           \
            std::fprintf(stderr, "failed: %s\n", #cond);        \
            std::_Exit(1);                                       \
        }                                                        \
    } while (0)

// The parent must not have filled the table, since a forked child starts with its state and the
// first check would fail. The value oN shows that letter case doesn't matter. The two offered
// names land in entries 0 and 3. The launch count traces the stubs: the call with a title makes it
// 1, the calls with no and with two arguments leave it at 1, and the one with an empty handle
// makes it 2.
TEST_F(Options, SupervisionOnLoadsTheLibrary) {
    // The child passes when it reaches std::exit(0). LINK_CHECK ends it with 1 instead, because a
    // failed EXPECT inside the child would not be counted by the parent.
    EXPECT_EXIT(
        {
            LINK_CHECK(!SND_fn_bIsDebugLinkTableFilled());
            for (uint32_t i = 0; i < SND_k_ulDebugLinkCount; ++i)
                LINK_CHECK(SND_fn_pGetDebugLinkEntry(i) == SND_fn_pGetDebugLinkDefault());
            library_testing::OfferModule(
                "SNDdbgW.DLL", {library_testing::ExportOf("_dbgSND_fn_vLaunchWachtmonde@4", &launch),
                                library_testing::ExportOf("_dbgSND_fn_bIsWachtmondeActive@0", &isActive)});
            ini("[Options]\nWACHTMONDE_ON_OFF=oN\n");
            kit::DbgCapture oCapture;
            SND_fn_vInitOptions();
            LINK_CHECK(SND_fn_vGetHModuleDbg() != nullptr);
            LINK_CHECK(library_testing::Loads().size() == 1 && library_testing::Loads()[0].inProcess);
            LINK_CHECK(SND_fn_pGetDebugLinkEntry(0) == reinterpret_cast<FARPROC>(&launch));
            LINK_CHECK(SND_fn_pGetDebugLinkEntry(3) == reinterpret_cast<FARPROC>(&isActive));
            LINK_CHECK(SND_fn_pGetDebugLinkEntry(1) == SND_fn_pGetDebugLinkDefault());
            LINK_CHECK(oCapture.contains(DBG_k_Trace, "Function cannot be loaded dynamically:\n_dbgSND_fn_vKillWachtmonde@0"));
            LINK_CHECK(oCapture.contains(DBG_k_Trace, "_dbgSND_fn_vRefreshWachtmonde@0"));

            // The stubs: a provided entry gets its word and gives its answer;
            // a default one and a call with the wrong argument count answer 0
            // without reaching the library.
            char acTitle[] = "title";
            LINK_CHECK(SND_fn_lCallDebugLink(0, acTitle) == 0 && g_lLaunches == 1);
            LINK_CHECK(g_lLaunchArgument == reinterpret_cast<intptr_t>(acTitle));
            LINK_CHECK(SND_fn_lCallDebugLink(3) == 1);
            LINK_CHECK(SND_fn_lCallDebugLink(1) == 0);
            LINK_CHECK(SND_fn_lCallDebugLink(0) == 0 && SND_fn_lCallDebugLink(0, 1, 2) == 0 && g_lLaunches == 1);
            LINK_CHECK(SND_fn_lCallDebugLink(SND_k_ulDebugLinkCount) == 0);
            // A handle goes as its table index (the empty handle's is 0).
            LINK_CHECK(SND_fn_lCallDebugLinkWithHandle(0, SNDObjectHandle()) == 0 && g_lLaunches == 2);
            LINK_CHECK(g_lLaunchArgument == 0);
            SND_fn_vReleaseDebugModule();

            // The switch follows the key at the next start; the table stays as filled.
            library_testing::ClearLoads();
            ini("[Options]\nWACHTMONDE_ON_OFF=off\n");
            SND_fn_vInitOptions();
            LINK_CHECK(SND_fn_vGetHModuleDbg() == nullptr);
            LINK_CHECK(library_testing::Loads().empty());
            LINK_CHECK(SND_fn_pGetDebugLinkEntry(0) == reinterpret_cast<FARPROC>(&launch));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Options, SupervisionOffKeepsTheDefaults) {
    EXPECT_EXIT(
        {
            library_testing::OfferModule("SNDdbgW.DLL",
                                         {library_testing::ExportOf("_dbgSND_fn_vLaunchWachtmonde@4", &launch)});
            for (const char* szValue : {"[Options]\nWACHTMONDE_ON_OFF=yes\n", ""}) {
                // The value yes doesn't switch supervision on, and the empty string truncates the
                // file so that the key is absent. Both rounds share one process, so the second
                // starts with the table already filled.
                ini(szValue);
                SND_fn_vInitOptions();
                LINK_CHECK(SND_fn_vGetHModuleDbg() == nullptr);
                LINK_CHECK(library_testing::Loads().empty());
                // Switched off, the table still counts as filled: it holds defaults, and even
                // launch, which the offered module exports, is not picked up.
                LINK_CHECK(SND_fn_bIsDebugLinkTableFilled());
                for (uint32_t i = 0; i < SND_k_ulDebugLinkCount; ++i)
                    LINK_CHECK(SND_fn_pGetDebugLinkEntry(i) == SND_fn_pGetDebugLinkDefault());
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// The settings file fits, 246 + 8 = 254, but the library doesn't, 246 + 11 = 257. Reading the
// switch first proves that the file was found, so the null module comes from the path length and
// not from a missing setting. The padding is an unsigned subtraction, so the base must be shorter
// than 246 characters.
TEST_F(Options, SupervisionLibraryPathMustFit) {
    EXPECT_EXIT(
        {
            library_testing::OfferModule("SNDdbgW.DLL", {});
            // 246 characters: room for "VESK.INI" within 255, none for "SNDdbgW.DLL".
            const std::string base = m_root.string() + "/";
            const std::string longDir = base + std::string(246 - base.size() - 1, 'd') + "/";
            LINK_CHECK(longDir.size() == 246);
            fs::create_directories(longDir);
            SND_fn_vSetSoftDirectory(longDir.c_str());
            std::ofstream(longDir + "VESK.INI") << "[Options]\nWACHTMONDE_ON_OFF=ON\n";
            char acValue[8];
            LINK_CHECK(SND_fn_bGetOptions("Options", "WACHTMONDE_ON_OFF", acValue, sizeof acValue));
            kit::DbgCapture oCapture;
            SND_fn_vInitOptions();
            LINK_CHECK(SND_fn_vGetHModuleDbg() == nullptr);
            LINK_CHECK(library_testing::Loads().empty());
            LINK_CHECK(oCapture.contains(DBG_k_Trace, "error 17"));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Filling with a module resolves the decorated names and reports the rest.
TEST(DebugLink, ProcAddressReportsMissingNames) {
    // The number after the @ is the stdcall count of argument bytes, so @4 is one 32-bit word.
    // Without the fixture, the test has to withdraw the module itself at the end.
    library_testing::OfferModule("probe.dll", {library_testing::ExportOf("_dbgSND_fn_vLaunchWachtmonde@4", &launch)});
    HMODULE hModule = LoadLibraryA("probe.dll");
    ASSERT_NE(hModule, nullptr);
    kit::DbgCapture oCapture;
    EXPECT_EQ(SND_fn_pGetDebugProcAddress(hModule, "_dbgSND_fn_vLaunchWachtmonde@4"),
              reinterpret_cast<FARPROC>(&launch));
    EXPECT_EQ(SND_fn_pGetDebugProcAddress(hModule, "_dbgSND_fn_vKillWachtmonde@0"), nullptr);
    EXPECT_TRUE(oCapture.contains(DBG_k_Trace, "Function cannot be loaded dynamically:\n_dbgSND_fn_vKillWachtmonde@0"));
    FreeLibrary(hModule);
    library_testing::WithdrawModules();
}

}  // namespace
