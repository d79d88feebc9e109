// The AI module boundary from the module's side: the tests' module, loaded
// through the kernel layer under a probe name, boots on a boot record made
// here and answers through its root in slot order; the test side installs
// modules and non-libraries under the probe names.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/aimodule/aimodule.h"
#include "platform/aimodule/aimodule_testing.h"
#include "platform/kernel/kernel_api.h"
#include "platform/kernel/kernel_testing.h"
#include "tests/platform/aimodule/module/AITestModule.h"
#include "tests/kit/Kit.h"

namespace {

namespace modfs = std::filesystem;

class AIModuleBoundaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "kolm-aimodule-XXXXXX";
        std::string base = (modfs::temp_directory_path() / name).string();
        m_folder = ::mkdtemp(base.data());
        library_testing::Reset();
    }
    void TearDown() override {
        library_testing::Reset();
        modfs::remove_all(m_folder);
    }
    std::string Path(const char* name) const { return (modfs::path(m_folder) / name).string(); }
    std::string m_folder;
};

TEST_F(AIModuleBoundaryTest, TheModuleBootsAndAnswersThroughItsRootInSlotOrder) {
    ASSERT_TRUE(aimodule_testing::InstallModule(kit::BuildPath(KOLM_AI_TEST_MODULE), m_folder, {AI_k_DLLProbeNames[1]}));
    HMODULE module = LoadLibraryA(Path(AI_k_DLLProbeNames[1]).c_str());
    ASSERT_NE(module, nullptr);
    auto boot = reinterpret_cast<AI_tdpfnBootDLL>(GetProcAddress(module, AI_k_BootDLLName));
    auto report = reinterpret_cast<AI_tdpfnTestModuleReport>(GetProcAddress(module, AI_k_TestModuleReportName));
    ASSERT_NE(boot, nullptr);
    ASSERT_NE(report, nullptr);
    AITestModuleReport* r = report();
    *r = AITestModuleReport{};

    static const char kHeader[] = "header text";
    AI_st_BootRecord record{};
    for (uint32_t i = 0; i < AI_k_BootWordCount; ++i) record.m_aulWords[i] = 0x1000u + i;
    record.m_aulWords[AI_k_BootVersion] = AI_k_DLLInterfaceVersion;
    record.m_aulWords[AI_k_BootHeaderText] = reinterpret_cast<uintptr_t>(kHeader);
    AI_cl_DLLRoot* root = boot(&record);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(r->m_ulBoots, 1u);
    // Every word arrives whole: pointer-sized, none cut to 32 bits.
    for (uint32_t i = 0; i < AI_k_BootWordCount; ++i) EXPECT_EQ(r->m_stLastBoot.m_aulWords[i], record.m_aulWords[i]) << i;

    // Slot 1, then 3, then 2: the engine's calls reach the module's own.
    r->m_ulUnknownKey = 0x77;
    AI_cl_DLLModel* model = root->CreateModel(0x42);
    EXPECT_NE(model, nullptr);
    EXPECT_EQ(root->CreateModel(0x77), nullptr) << "a key without code gives no model";
    ASSERT_EQ(r->m_ulCreates, 2u);
    EXPECT_EQ(r->m_aulCreateKeys[0], 0x42u);
    EXPECT_EQ(r->m_aulCreateKeys[1], 0x77u);
    uint8_t globals[4] = {};
    model->Bind(globals, nullptr);
    EXPECT_EQ(r->m_ulBinds, 1u);
    EXPECT_EQ(r->m_apucBoundGlobals[0], globals);
    root->BeginFrame();
    root->BeginFrame();
    EXPECT_EQ(r->m_ulBeginFrames, 2u);
    root->Shutdown();
    EXPECT_EQ(r->m_ulShutdowns, 1u);

    r->m_bBootReturnsNull = 1;
    EXPECT_EQ(boot(&record), nullptr);
    *r = AITestModuleReport{};
    EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(AIModuleBoundaryTest, TheTestSideInstallsUnderEveryProbeNameAndRemovesThem) {
    const std::vector<std::string> names(std::begin(AI_k_DLLProbeNames), std::end(AI_k_DLLProbeNames));
    ASSERT_TRUE(aimodule_testing::InstallModule(kit::BuildPath(KOLM_AI_TEST_MODULE), m_folder, names));
    for (const char* name : AI_k_DLLProbeNames) EXPECT_TRUE(modfs::exists(Path(name))) << name;
    EXPECT_FALSE(aimodule_testing::InstallModule(Path("missing.so"), m_folder, {"x.dll"}));

    aimodule_testing::RemoveProbeFiles(m_folder);
    for (const char* name : AI_k_DLLProbeNames) EXPECT_FALSE(modfs::exists(Path(name))) << name;

    // A file that is not a library is refused by the loader as such.
    ASSERT_TRUE(aimodule_testing::WriteNonLibrary(m_folder, AI_k_DLLProbeNames[0]));
    EXPECT_EQ(LoadLibraryA(Path(AI_k_DLLProbeNames[0]).c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT);
}

}  // namespace
