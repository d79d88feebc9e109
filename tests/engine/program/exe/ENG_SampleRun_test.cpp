// The engine program on the sample data: the project's default world starts,
// its AI-driven object walks, loads the other world and switches to it, and
// the run goes back and forth (the first world's static crates group at each
// of its starts); the worlds left behind are released (the test
// program runs under LeakSanitizer) and nothing of the device stays alive.
#include <cstdlib>
#include <string>

#include "engine/rendering/models/static/GRO_StaticGroup.h"
#include "engine/game/impacts/IMP_Impacts.h"
#include "engine/rendering/lights/LIG.h"
#include "ai/runtime/AI_Runtime.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/program/exe/ENG_Main.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/kernel/kernel_api.h"
#include "tests/engine/program/exe/EngineRunKit.h"
#include "tools/bigfile/BigfileBuilder.h"
#include "tools/sample/SampleData.h"

using enginerunkit::EngineRunTest;

namespace {

using SampleRunTest = EngineRunTest;

TEST_F(SampleRunTest, TheRunSwitchesBetweenTheTwoWorldsAndTheirWalkersMove) {
    enginerunkit::WarmShaderCache(documents_);
    const std::string big = program_ + "/Kolm.big";
    ASSERT_TRUE(bigbuild::writeFile(big, sample::bigfile()));
    setenv("KOLM_FRAMES", "120", 1);
    // In fixed steps, as the program runs with KOLM_FIXED_STEP: how long each
    // world stays must not depend on how fast this machine loads it.
    ASSERT_TRUE(TIM_fn_bSetFixedStep(16));
    const uint32_t groups = GRO_fn_ulStaticGroupsBuilt(), members = GRO_fn_ulStaticGroupMembersBuilt();
    const uint32_t maps = LIG_g_stRunReport.m_ulLocalShadowMaps, splits = LIG_g_stRunReport.m_ulSunSplitRenders;
    const uint32_t casters = LIG_g_stRunReport.m_ulCasterDraws;
    ENG_fn_vMain(("/bgl " + big).c_str(), GetModuleHandleA(nullptr));
    // Each start of the first world groups its two static crates.
    EXPECT_EQ(GRO_fn_ulStaticGroupsBuilt() - groups, 2u);
    EXPECT_EQ(GRO_fn_ulStaticGroupMembersBuilt() - members, 4u);
    // The first world's sun and spot light each lit a label of theirs, which
    // entered them in the world's light list: the views drew the spot's map
    // and the sun's splits.
    EXPECT_GT(AI_g_aulNativeCalls[0x4FD], 0u);
    EXPECT_GT(LIG_g_stRunReport.m_ulLocalShadowMaps - maps, 0u);
    EXPECT_GT(LIG_g_stRunReport.m_ulSunSplitRenders - splits, 0u);
    // The crates under the spot and the walker drew into them.
    EXPECT_GT(LIG_g_stRunReport.m_ulCasterDraws - casters, 0u);
    // The surface the walker marks is drawn: its marks' vertices are written.
    EXPECT_GT(IMP_g_stRunCounts.m_ulMostVertices, 0u);

    const ENG_st_RunStats& stats = ENG_g_stRunStats;
    ASSERT_EQ(stats.m_ulFrames, 120u);
    ASSERT_EQ(stats.m_ulWorldVisits, 3u);
    const uint32_t keys[] = {sample::kDefaultWorldKey, sample::kSecondWorldKey, sample::kDefaultWorldKey};
    uint32_t frames = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        const ENG_st_WorldVisit& v = stats.m_astWorldVisits[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(v.m_ulKey, keys[i]);
        EXPECT_EQ(v.m_ulFirstFrame, frames + 1);
        // A world that comes back is loaded again, walker included.
        ASSERT_TRUE(v.m_bHasWalker);
        EXPECT_GT(v.m_afWalkerTo[1], v.m_afWalkerFrom[1]);
        frames += v.m_ulFrames;
    }
    // Each world runs its walker's frames and the one where the switch applies.
    EXPECT_EQ(stats.m_astWorldVisits[0].m_ulFrames, sample::kFramesPerWorld + 1);
    EXPECT_EQ(stats.m_astWorldVisits[1].m_ulFrames, sample::kFramesPerWorld + 1);
    EXPECT_EQ(frames, 120u);
    // The crate's AI set its mass, read its speed, pushed it once it had
    // landed and cast its ray down, reading the hit back; the first world's
    // walker reserved a ragdoll template and hung a chain from its hand.
    for (uint32_t id : {0x166u, 0x15Fu, 0x16Cu, 0x270u, 0x263u, 0x8ACu, 0x992u})
        EXPECT_GT(AI_g_aulNativeCalls[id], 0u) << std::hex << id;
    EXPECT_EQ(d3d9_testing::LeakReport(), "");
}

}  // namespace
