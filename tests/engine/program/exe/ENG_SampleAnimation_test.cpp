// The sample bigfile's animation records load through the animation loaders:
// the walker's bank resolves action 0 to the walk's set, whose chain plays
// the 30-frame walk once.
#include <cstdio>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "engine/game/animation/ACT.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tools/bigfile/BigfileBuilder.h"
#include "tools/sample/SampleData.h"

namespace {

TEST(SampleAnimation, TheWalkersBankPlaysTheWalk) {
    const std::string path = ::testing::TempDir() + "kolm-sample-anim-" + std::to_string(std::random_device{}()) + ".big";
    ASSERT_TRUE(bigbuild::writeFile(path, sample::bigfile()));
    BAS_fn_vInitScratchArea();
    LOA_fn_vCreateContext();
    ACT_fn_vRegisterLoaders();
    ASSERT_TRUE(BIG_fn_bOpenRead(path.c_str()) && BIG_fn_bReadDirectory());
    void* loaded = nullptr;
    LOA_fn_bRequestLoad(sample::kWalkActionBankKey, 2, 0, &loaded);
    LOA_fn_vFlush();
    auto* bank = static_cast<ACT_st_ActionBank*>(loaded);
    ASSERT_NE(bank, nullptr);
    const ACT_st_AnimSet* set = ACT_fn_pFindBankEntry(bank, 0);
    ASSERT_NE(set, nullptr);
    // The chain plays the walk once, at 30 frames a second; the set's
    // successor (action 0 again) loops it.
    EXPECT_EQ(set->m_uwDuration, 30u);
    EXPECT_EQ(set->Entries()[0].m_ucRate, 30u);
    EXPECT_EQ(set->m_ucSetByte, 0u);
    const ACT_st_Animation* walk = set->Entries()[0].m_pstAnimation;
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->m_uwLength, 30u);
    ASSERT_EQ(walk->m_ucTrackCount, 1u);
    const ACT_st_AnimTrack* root = walk->Tracks()[0];
    EXPECT_EQ(root->m_ucKind, 1u);
    ASSERT_EQ(root->m_ucChannelCount, 2u);
    EXPECT_FLOAT_EQ(ACT_fn_fEvalFloatCurve(root->Channels()[0].m_pstCurve, 0, 14.5f), 1.0f);
    ACT_fn_vReleaseActionBank(bank);
    LOA_fn_vDestroyContext();
    BAS_fn_vFreeScratchArea();
    std::remove(path.c_str());
}

}  // namespace
