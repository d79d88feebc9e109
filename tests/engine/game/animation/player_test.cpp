// The sequence animation player's frame step: the overall weight's fade,
// the layers' shares, holding, looping and chaining at the end of an
// animation, dropping faded layers with their event sequences, silence, and
// the dominant animation.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/game/animation/detail/ACT_Binding.h"
#include "engine/game/animation/detail/ACT_Services.h"
#include "engine/game/animation/detail/ACT_SequencePlayer.h"
#include "tests/engine/game/animation/PoseTestKit.h"
#include "tests/kit/ServiceKit.h"

namespace {

using posekit::AnimPtr;

// The stop service is a plain function pointer, so its record has to be global. SetUp clears it,
// which keeps one test's handles out of the next.
std::vector<uint32_t> g_stoppedHandles;
void RecordStop(SEQ_st_PendingQueue*, uint32_t ulHandle) { g_stoppedHandles.push_back(ulHandle); }

class PlayerStep : public ::testing::Test {
protected:
    void SetUp() override {
        g_stoppedHandles.clear();
        m_workspace = posekit::workspace();
        // The context is built on the workspace, so the workspace comes first. TearDown deletes
        // the context while the workspace, a member, is still alive.
        m_context = ACT_fn_pNewEvalContext(m_workspace.get());
        ACT_fn_vSetEvalCounts(m_context, 12, 128, 64, 64, 32);
    }
    void TearDown() override {
        // Deleting takes the address of the pointer and accepts a null player, which a test relies
        // on when it has already released its own.
        ACT_fn_vDeleteSequencePlayer(&m_player);
        ACT_fn_vDeleteEvalContext(m_context);
    }
    // A root that moves one unit along x per frame.
    AnimPtr Animation(uint16_t frames) {
        // The guard keeps a length of 0 from wrapping round in the subtraction. Lengths 0 and 1
        // have no span to ramp over and get a constant root instead.
        const uint16_t last = frames > 1 ? static_cast<uint16_t>(frames - 1) : 0;
        return posekit::animation(
            frames, {{0, ACT_k_TrackRoot,
                      {{ACT_k_ChannelTranslateX, last ? posekit::ramp(last, 0.0f, float(last)) : posekit::constant(0.0f)}}}});
    }
    ACT_st_SequenceLayer& Layer(uint32_t i) { return *BAS_fn_pGetElement(&m_player->stLayers, i); }
    // The time is in seconds and the animations run at 30 frames a second, so a step of 1/30 moves
    // a layer by one frame.
    void Step(float dt) { ACT_fn_vUpdateSequencePlayer(m_player, dt, m_context); }

    posekit::WorkspacePtr m_workspace;
    ACT_st_EvalContext* m_context = nullptr;
    ACT_st_SequencePlayer* m_player = nullptr;
    ACT_st_Services m_services{};
};

TEST_F(PlayerStep, FirstFrameOfAFadeInGivesTheBottomLayerTheWholeWeight) {
    AnimPtr a = Animation(60);
    // Playing on a null pointer creates the player. Its weight fades in over 0.5 s, so a step of
    // 1/30 s brings it to (1/30) / 0.5 = 1/15, and the only layer receives all of that.
    ACT_fn_vPlaySequenceAnimation(&m_player, a.get(), nullptr, 0.5f);
    Step(1.0f / 30.0f);
    EXPECT_NEAR(m_player->fWeight, 1.0f / 15.0f, 1e-6f);
    ASSERT_EQ(m_player->stLayers.m_ulCount, 1u);
    EXPECT_NEAR(Layer(0).fWeight, 1.0f / 15.0f, 1e-6f);
    EXPECT_NEAR(Layer(0).pstPlayState->m_fTime, 1.0f, 1e-4f);
}

TEST_F(PlayerStep, NewerLayersTakeTheirShareFirst) {
    struct Case {
        float upperFraction, playerWeight, upper, lower;
    };
    // The upper layer takes its fraction of the player's weight and the lower one gets the rest:
    // 0.5 of 0.5 is 0.25, which leaves 0.25. A fraction of 1 leaves nothing.
    const Case cases[] = {{0.25f, 1.0f, 0.25f, 0.75f}, {1.0f, 1.0f, 1.0f, 0.0f}, {0.5f, 0.5f, 0.25f, 0.25f}};
    AnimPtr a = Animation(60), b = Animation(60);
    for (const Case& c : cases) {
        ACT_fn_vDeleteSequencePlayer(&m_player);
        ACT_fn_vChainSequenceAnimation(&m_player, a.get(), nullptr);
        ACT_fn_vPlaySequenceAnimation(&m_player, b.get(), nullptr, 10.0f);
        // With the weight already at its target and no blend time, the player's own fade cannot
        // disturb the shares being measured.
        m_player->fWeight = m_player->fTargetWeight = c.playerWeight;
        m_player->fBlendTime = 0.0f;
        Layer(1).fFraction = c.upperFraction;
        Layer(1).fFadeTime = 100.0f;   // no further fade in a step of 0
        Step(0.0f);
        ASSERT_GE(m_player->stLayers.m_ulCount, 1u) << c.upperFraction;
        // The index of the top layer is read after the step, because dropping the bottom layer
        // moves the upper one down to 0.
        const uint32_t top = m_player->stLayers.m_ulCount - 1;
        EXPECT_NEAR(Layer(top).fWeight, c.upper, 1e-6f) << c.upperFraction;
        if (c.lower > 0.0f) {
            ASSERT_EQ(m_player->stLayers.m_ulCount, 2u);
            EXPECT_NEAR(Layer(0).fWeight, c.lower, 1e-6f);
        } else {
            // A bottom layer left without weight is dropped.
            EXPECT_EQ(m_player->stLayers.m_ulCount, 1u);
            EXPECT_EQ(Layer(0).pstAnimation, b.get());
        }
    }
}

TEST_F(PlayerStep, AnAnimationWithoutSuccessorHoldsBeforeItsEndAndCutsItsFade) {
    AnimPtr a = Animation(60);
    ACT_fn_vPlaySequenceAnimation(&m_player, a.get(), nullptr, 0.0f);
    ACT_fn_vPlaySequenceAnimation(&m_player, a.get(), nullptr, 5.0f);
    // 90 steps are 3 seconds, longer than the 60 frames last, so the layers reach their end while
    // the fade of 5 seconds is still under way.
    for (int i = 0; i < 90; ++i) {
        Step(1.0f / 30.0f);
        for (uint32_t k = 0; k < m_player->stLayers.m_ulCount; ++k) {
            EXPECT_LE(Layer(k).pstPlayState->m_fTime, 60.0f - 1e-6f);
        }
    }
    ASSERT_GE(m_player->stLayers.m_ulCount, 1u);
    // Only about 2 seconds of the fade would remain by itself. A limit of 0.5 therefore shows that
    // reaching the end cut it short.
    EXPECT_LE(Layer(m_player->stLayers.m_ulCount - 1).fFadeTime, 0.5f);
}

TEST_F(PlayerStep, ALoopingLayerCarriesItsOvershootIntoTheNextCycle) {
    AnimPtr a = Animation(60);
    ACT_fn_vChainSequenceAnimation(&m_player, a.get(), nullptr);
    ACT_fn_vChainSequenceAnimation(&m_player, a.get(), nullptr);   // next = itself: loops
    // Full weight keeps the player from being silent, as a silent one would not advance its
    // layers.
    m_player->fWeight = 1.0f;
    Layer(0).pstPlayState->m_fTime = 57.5f;
    Step(3.0f / 30.0f);   // 60.5: 1.5 past the last frame (59)
    EXPECT_NEAR(Layer(0).pstPlayState->m_fTime, 1.5f, 1e-4f);
    EXPECT_EQ(Layer(0).pstNext, a.get());
}

TEST_F(PlayerStep, AChainedAnimationShorterThanTheOvershootStartsEnded) {
    AnimPtr a = Animation(60), shortOne = Animation(3);
    ACT_fn_vPlaySequenceAnimation(&m_player, a.get(), nullptr, 0.0f);
    ACT_fn_vChainSequenceAnimation(&m_player, shortOne.get(), nullptr);
    Layer(0).pstPlayState->m_fTime = 59.0f;
    // A long fade is set so that the cut to 0.5 at the end of this test can be seen.
    Layer(0).fFadeTime = 2.0f;
    Step(0.2f);   // 6 frames: 5 past the end of the first, more than the 3 of the next
    // The chained animation takes over the layer of the one that ended, so there is still one
    // layer, and its next is used up.
    ASSERT_EQ(m_player->stLayers.m_ulCount, 1u);
    EXPECT_EQ(Layer(0).pstAnimation, shortOne.get());
    EXPECT_EQ(Layer(0).pstNext, nullptr);
    EXPECT_LE(Layer(0).pstPlayState->m_fTime, 2.0f);   // its last frame, less 1e-6
    EXPECT_GE(Layer(0).pstPlayState->m_fTime, 1.99f);
    EXPECT_LE(Layer(0).fFadeTime, 0.5f);   // counts as ended
}

TEST_F(PlayerStep, FadingOutAtOnceSilencesThePlayerAndItsReleaseStopsTheSequences) {
    m_services.m_pfnQueueStopSequence = &RecordStop;
    // The scope puts the default services back when the test ends, even if an ASSERT leaves it
    // early.
    servicekit::Scoped<ACT_st_Services> scoped(ACT_g_stServices, ACT_k_stDefaultServices, m_services);
    AnimPtr a = Animation(60), b = Animation(60);
    ACT_fn_vChainSequenceAnimation(&m_player, a.get(), nullptr);
    ACT_fn_vPlaySequenceAnimation(&m_player, b.get(), nullptr, 0.0f);
    Step(1.0f / 30.0f);
    ASSERT_FALSE(ACT_fn_bIsSequencePlayerSilent(m_player));
    // The step has dropped the first animation, so layer 0 is now the second. The handle is set by
    // hand, as these animations start no sequence.
    Layer(0).pstPlayState->m_ulSequenceHandle = 41;
    ACT_fn_vFadeOutSequencePlayer(m_player, 0.0f);
    Step(1.0f / 30.0f);
    EXPECT_TRUE(ACT_fn_bIsSequencePlayerSilent(m_player));
    EXPECT_TRUE(g_stoppedHandles.empty());   // nothing sampled or dropped while silent
    ACT_fn_vReleaseSequencePlayer(m_player, m_workspace.get());
    EXPECT_EQ(g_stoppedHandles, std::vector<uint32_t>({41}));
    // Releasing stops the sequences but does not free the player itself. Deleting it here and
    // clearing the pointer keeps TearDown from freeing it twice.
    delete m_player;
    m_player = nullptr;
}

TEST_F(PlayerStep, ADroppedBottomLayerStopsItsSequence) {
    m_services.m_pfnQueueStopSequence = &RecordStop;
    servicekit::Scoped<ACT_st_Services> scoped(ACT_g_stServices, ACT_k_stDefaultServices, m_services);
    AnimPtr a = Animation(60), b = Animation(60);
    ACT_fn_vChainSequenceAnimation(&m_player, a.get(), nullptr);
    ACT_fn_vPlaySequenceAnimation(&m_player, b.get(), nullptr, 0.0f);   // fades in at once over the bottom
    // The handle must be in place before the step, since that step drops the layer and has to stop
    // its sequence.
    Layer(0).pstPlayState->m_ulSequenceHandle = 9;
    Step(1.0f / 30.0f);
    ASSERT_EQ(m_player->stLayers.m_ulCount, 1u);
    EXPECT_EQ(Layer(0).pstAnimation, b.get());
    EXPECT_EQ(g_stoppedHandles, std::vector<uint32_t>({9}));
}

TEST_F(PlayerStep, AnimationsOfNoneOrOneFrameGiveNoNaN) {
    for (uint16_t frames : {uint16_t(0), uint16_t(1)}) {
        AnimPtr a = Animation(frames);
        // For a length of 0 the kit may return no animation, and then there is nothing to play.
        if (!a) continue;
        ACT_fn_vDeleteSequencePlayer(&m_player);
        ACT_fn_vChainSequenceAnimation(&m_player, a.get(), nullptr);
        // Looping is the hard case: a length of 0 turns up when the overshoot is carried into the
        // next cycle and again when the time is normalised, and a division by it would give NaN.
        ACT_fn_vChainSequenceAnimation(&m_player, a.get(), nullptr);   // looping
        for (int i = 0; i < 5; ++i) Step(1.0f / 30.0f);
        const float t = Layer(0).pstPlayState->m_fTime;
        EXPECT_TRUE(std::isfinite(t)) << frames;
        float normalised = -1.0f;
        EXPECT_EQ(ACT_fn_pGetDominantSequenceAnimation(m_player, &normalised), a.get());
        EXPECT_TRUE(std::isfinite(normalised)) << frames;
        const MATH_st_Vector& root = m_workspace->m_stOutput.m_stRoot.m_stTranslation;
        EXPECT_TRUE(std::isfinite(root.x) && std::isfinite(root.y) && std::isfinite(root.z)) << frames;
    }
}

TEST_F(PlayerStep, TheDominantAnimationIsTheHeaviestLowestLayer) {
    AnimPtr a = Animation(61), b = Animation(61);
    ACT_fn_vChainSequenceAnimation(&m_player, a.get(), nullptr);
    ACT_fn_vPlaySequenceAnimation(&m_player, b.get(), nullptr, 1.0f);
    float t = -1.0f;
    // The weights are written directly and no step is taken, so nothing recomputes them. With no
    // weight anywhere there is no dominant animation.
    Layer(0).fWeight = 0.0f;
    Layer(1).fWeight = 0.0f;
    EXPECT_EQ(ACT_fn_pGetDominantSequenceAnimation(m_player, &t), nullptr);
    Layer(0).fWeight = 0.5f;
    Layer(1).fWeight = 0.5f;
    Layer(0).pstPlayState->m_fTime = 15.0f;
    // At equal weights the lower layer wins. 61 frames end at 60, so time 15 is reported as 15 /
    // 60 = 0.25.
    EXPECT_EQ(ACT_fn_pGetDominantSequenceAnimation(m_player, &t), a.get());
    EXPECT_FLOAT_EQ(t, 0.25f);
    Layer(1).fWeight = 0.6f;
    EXPECT_EQ(ACT_fn_pGetDominantSequenceAnimation(m_player, &t), b.get());
}

}  // namespace
