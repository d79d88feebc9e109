// The program's closing report says how many of the driver's simple shaders
// the start-up compiled, on its own line before the last one.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/GraphicDRiVer/SHD/SHD_SimpleShaders.h"
#include "engine/exe/ENG_Main.h"
#include "tests/engine/exe/EngineRunKit.h"
#include "tools/bigfile/BigfileBuilder.h"
#include "tools/sample/SampleData.h"

using enginerunkit::EngineRunTest;

namespace {

class RunReportTest : public EngineRunTest {};

TEST_F(RunReportTest, TheStartUpCompilesEverySimpleShader) {
    const std::string path = program_ + "/Kolm.big";
    ASSERT_TRUE(bigbuild::writeFile(path, sample::bigfile()));
    // The run happens inside the test process, so the frame limit is what makes the main call
    // return; the last argument 1 replaces a value already in the environment.
    setenv("KOLM_FRAMES", "1", 1);
    // Cleared first so that a count left by an earlier start in the same process cannot satisfy
    // the equality below.
    SHD_g_ulSimpleShadersCompiled = 0;
    ENG_fn_vMain(("/bgl " + path).c_str(), GetModuleHandleA(nullptr));
    EXPECT_EQ(SHD_g_ulSimpleShadersCompiled, SHD_C_SimpleShaderEntryCount);
    // The shutdown gave every slot back.
    for (GDRV_st_ShaderHandle* handle : SHD_g_apstSimpleVertexShaders) EXPECT_EQ(handle, nullptr);
    for (GDRV_st_ShaderHandle* handle : SHD_g_apstSimplePixelShaders) EXPECT_EQ(handle, nullptr);
}

TEST_F(RunReportTest, TheProgramSaysHowManySimpleShadersCompiled) {
    const std::string path = program_ + "/Kolm.big";
    ASSERT_TRUE(bigbuild::writeFile(path, sample::bigfile()));
    const std::string errors = program_ + "/stderr.txt";
    // Standard error goes to a file of its own, so the pipe carries standard output alone and the
    // position checks below cannot be upset by messages mixed into it.
    const std::string command = "KOLM_FRAMES=2 \"" KOLM_PROGRAM "\" /bgl " + path + " 2>" + errors;
    std::string out;
    std::FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    // Waits for the program to end, so the error file is complete before it is read; the result is
    // a wait status that needs the W macros to unpack.
    const int status = pclose(p);
    std::ifstream in(errors);
    std::stringstream err;
    err << in.rdbuf();
    // Tested before the exit status, so that an instance already running on the machine skips the
    // test instead of failing it.
    if (err.str().find("already running") != std::string::npos) GTEST_SKIP() << "another kolm is running";

    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The count is spelled out here, so a change in the number of simple shaders has to be carried
    // into this text.
    const std::string line = "Kolm: simple shaders: 30 of 30 compiled\n";
    const size_t at = out.find(line);
    ASSERT_NE(at, std::string::npos) << out;
    // The frames line follows; the shader cache's line is the last.
    EXPECT_EQ(out.find("Kolm: 2 frames,", at), at + line.size()) << out;
    const size_t cache = out.find("Kolm: shader cache: ");
    ASSERT_NE(cache, std::string::npos) << out;
    // The first newline after the start of the cache line must be the final character of the
    // output, which shows both that the line is complete and that nothing follows it.
    EXPECT_EQ(out.find('\n', cache), out.size() - 1) << out;
}

// The cache is made in the user's shader folder at the first start ("Oth_"
// files on the in-memory adapter, vendor 0, with their backups at the next
// start), and the second run creates every shader from it without compiling.
TEST_F(RunReportTest, TheSecondRunTakesItsShadersFromTheCacheFiles) {
    const std::string path = program_ + "/Kolm.big";
    ASSERT_TRUE(bigbuild::writeFile(path, sample::bigfile()));
    // A failed ASSERT leaves only this lambda, and the caller goes on with the numbers it had.
    // After a failed second run these would still be the first run's, so the check for 0 compiled
    // fails as well.
    auto run = [&](unsigned* keys, unsigned* compiled, unsigned* fromFiles) {
        const std::string command = "KOLM_FRAMES=1 \"" KOLM_PROGRAM "\" /bgl " + path + " 2>/dev/null";
        std::string out;
        std::FILE* p = popen(command.c_str(), "r");
        ASSERT_NE(p, nullptr);
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
        pclose(p);
        const size_t at = out.find("Kolm: shader cache: ");
        ASSERT_NE(at, std::string::npos) << out;
        ASSERT_EQ(std::sscanf(out.c_str() + at, "Kolm: shader cache: %u keys, %u compiled, %u created from the cache files",
                              keys, compiled, fromFiles),
                  3)
            << out;
    };
    unsigned keys = 0, compiled = 0, fromFiles = 0;
    run(&keys, &compiled, &fromFiles);
    EXPECT_EQ(keys, 30u);
    EXPECT_EQ(compiled, 30u);
    EXPECT_EQ(fromFiles, 0u);
    const std::string shaders = documents_ + "/Morvane/Valdren/Shaders/";
    for (const char* name : {"Oth_SHADERS_PC_List.txt", "Oth_SHADERS_PC_Association.sat", "Oth_SHADERS_PC_Microcode.sdf"})
        EXPECT_TRUE(std::ifstream(shaders + name).good()) << name;
    // Same program, data and folders as before; only the files left by the first run make the
    // difference.
    run(&keys, &compiled, &fromFiles);
    EXPECT_EQ(keys, 30u);
    EXPECT_EQ(compiled, 0u);
    EXPECT_GT(fromFiles, 0u) << "identical code is created once for the keys that share it";
    for (const char* name : {"Oth_SHADERS_PC_List_bak.txt", "Oth_SHADERS_PC_Association_bak.sat",
                             "Oth_SHADERS_PC_Microcode_bak.sdf"})
        EXPECT_TRUE(std::ifstream(shaders + name).good()) << name;
}

}  // namespace
