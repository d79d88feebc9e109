// A whole engine run on the sample data that restarts its world between
// frames: the world stays current, its objects are those it was loaded
// with, and the run goes on and stops in order (LeakSanitizer checks what
// the restart and the stop leave at the program's end).
#include <gtest/gtest.h>

#include <string>

#include "engine/program/exe/ENG_Main.h"
#include "engine/game/objects/OBJ.h"
#include "engine/game/world/WOR.h"
#include "tests/engine/program/exe/EngineRunKit.h"
#include "tools/bigfile/BigfileBuilder.h"
#include "tools/sample/SampleData.h"

namespace {

using WorldRestartRun = enginerunkit::EngineRunTest;

TEST_F(WorldRestartRun, ARestartBetweenFramesKeepsTheWorldAndTheRunGoesOn) {
    enginerunkit::WarmShaderCache(documents_);
    const std::string big = program_ + "/Kolm.big";
    ASSERT_TRUE(bigbuild::writeFile(big, sample::bigfile()));
    ENG_fn_vStartMain(("/bgl " + big).c_str(), GetModuleHandleA(nullptr));
    ENG_st_Application* app = ENG_g_pstApplication;
    for (int i = 0; i < 5; ++i) ENG_fn_vRunFrame(app);
    WOR_cl_World* world = WOR_g_pstCurrentWorld;
    ASSERT_NE(world, nullptr);
    const uint32_t objects = world->mo_AllGameObjectTable.m_ulCount - world->mo_AllGameObjectTable.m_ulHoleCount;

    for (uint8_t restoreIncludes : {uint8_t(0), uint8_t(1)}) {
        ASSERT_EQ(WOR_fn_lRequestRestart(0, restoreIncludes), WOR_k_ResultOk);
        ENG_fn_vRunFrame(app);   // the request runs at the end of this frame
        EXPECT_EQ(WOR_g_pstWorldManager->m_poRestartWorld, nullptr);
        EXPECT_EQ(WOR_g_pstCurrentWorld, world);
        EXPECT_EQ(world->mo_AllGameObjectTable.m_ulHoleCount, 0u) << "the restart leaves no hole";
        EXPECT_EQ(world->mo_AllGameObjectTable.m_ulCount, objects);
        for (int i = 0; i < 3; ++i) ENG_fn_vRunFrame(app);
    }
    ENG_fn_vCloseEngine(app);
    EXPECT_EQ(WOR_g_pstCurrentWorld, nullptr);
}

}  // namespace
