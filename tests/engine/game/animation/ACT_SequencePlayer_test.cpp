// The sequence animation player's entry operations: layers pushed fading in,
// chained animations, the player's weight faded in and out.
#include <gtest/gtest.h>

#include "engine/game/animation/detail/ACT_SequencePlayer.h"
#include "tests/engine/game/animation/PoseTestKit.h"

namespace {

// Layers start their animation when pushed, so the animations are real.
class SequencePlayer : public ::testing::Test {
protected:
    ACT_st_Animation* FakeAnimation(int i) { return m_animations[i].get(); }
    posekit::AnimPtr m_animations[3] = {posekit::animation(30, {}), posekit::animation(30, {}),
                                        posekit::animation(30, {})};
};

ACT_st_SequenceLayer& Layer(ACT_st_SequencePlayer* p, uint32_t i) { return *BAS_fn_pGetElement(&p->stLayers, i); }

TEST_F(SequencePlayer, PlayPushesFadingLayersAndRaisesTheTargetOnce) {
    ACT_st_SequencePlayer* player = nullptr;
    ACT_fn_vPlaySequenceAnimation(&player, FakeAnimation(0), nullptr, 0.5f);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->fWeight, 0.0f);
    EXPECT_EQ(player->fTargetWeight, 1.0f);
    EXPECT_EQ(player->fBlendTime, 0.5f);
    EXPECT_GE(player->stLayers.m_ulCapacity, 2u);
    // A second push keeps the weight's blend; the new layer fades on its own.
    ACT_fn_vPlaySequenceAnimation(&player, FakeAnimation(1), nullptr, 0.25f);
    EXPECT_EQ(player->fBlendTime, 0.5f);
    ASSERT_EQ(player->stLayers.m_ulCount, 2u);
    EXPECT_EQ(Layer(player, 1).pstAnimation, FakeAnimation(1));
    EXPECT_EQ(Layer(player, 1).fFraction, 0.0f);
    EXPECT_EQ(Layer(player, 1).fFadeTime, 0.25f);
    EXPECT_EQ(Layer(player, 1).pstNext, nullptr);
    // A zero-length atom chains the same animation after the newest layer.
    ACT_fn_vChainSequenceAnimation(&player, FakeAnimation(1), nullptr);
    EXPECT_EQ(Layer(player, 1).pstNext, FakeAnimation(1));
    EXPECT_EQ(Layer(player, 0).pstNext, nullptr);
    ACT_fn_vDeleteSequencePlayer(&player);
    EXPECT_EQ(player, nullptr);
}

TEST_F(SequencePlayer, ChainWithoutLayersPlaysAtFullWeight) {
    ACT_st_SequencePlayer* player = nullptr;
    ACT_fn_vChainSequenceAnimation(&player, FakeAnimation(2), nullptr);
    ASSERT_EQ(player->stLayers.m_ulCount, 1u);
    EXPECT_EQ(Layer(player, 0).fWeight, 1.0f);
    EXPECT_EQ(Layer(player, 0).fFraction, 1.0f);
    EXPECT_EQ(Layer(player, 0).fFadeTime, 0.0f);
    EXPECT_EQ(player->fTargetWeight, 1.0f);
    EXPECT_EQ(player->fBlendTime, 0.0f);   // chaining never sets the blend time
    ACT_fn_vDeleteSequencePlayer(&player);
}

TEST_F(SequencePlayer, FadeOutOnlyFromAPositiveTarget) {
    ACT_st_SequencePlayer* player = nullptr;
    ACT_fn_vPlaySequenceAnimation(&player, FakeAnimation(0), nullptr, 0.5f);
    ACT_fn_vFadeOutSequencePlayer(player, 0.2f);
    EXPECT_EQ(player->fTargetWeight, 0.0f);
    EXPECT_EQ(player->fBlendTime, 0.2f);
    // Already fading to 0: the blend time is left as it is.
    ACT_fn_vFadeOutSequencePlayer(player, 0.9f);
    EXPECT_EQ(player->fBlendTime, 0.2f);
    ACT_fn_vFadeOutSequencePlayer(nullptr, 0.9f);
    ACT_fn_vDeleteSequencePlayer(&player);
}

}  // namespace
