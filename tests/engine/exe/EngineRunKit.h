#pragma once
// Whole engine runs in a scratch program folder: a fresh in-memory device,
// the program's own path, cleared run statistics, and KOLM_FRAMES reset
// afterwards.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/exe/ENG_Main.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/kernel/process_testing.h"
#include "tests/engine/exe/ShellKit.h"

namespace enginerunkit {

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

class EngineRunTest : public shellkit::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        d3d9_testing::Reset();
        process_testing::SetModuleFileName(program_ + "/kolm");
        ENG_g_stRunStats = ENG_st_RunStats{};
    }
    void TearDown() override {
        setenv("KOLM_FRAMES", "0", 1);
        d3d9_testing::Reset();
        ShellTest::TearDown();
    }
};

}  // namespace enginerunkit
