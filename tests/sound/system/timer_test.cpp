#include <gtest/gtest.h>

#include "platform/kernel/kernel_testing.h"
#include "sound/include/SNDinclude.h"
#include "sound/system/SNDsystem.h"
#include "tests/kit/FixedStepKit.h"
#include "tests/kit/ServiceKit.h"

TEST(SoundTimer, PauseResumeAndReset) {
    kernel_testing::FakeClockScope oClock;
    SND_hTimer h = SND_fn_hCreateTimer();
    ASSERT_NE(h, SND_k_hNoTimer);
    kernel_testing::AdvanceClock(1.5);
    EXPECT_FLOAT_EQ(SND_fn_fGetCurrentTime(h), 1.5f);
    EXPECT_EQ(SND_fn_rGetCurrentTime(h), 98304);

    kernel_testing::AdvanceClock(0.5);
    SND_fn_vPauseTimer(h);  // paused at 2.0 s
    kernel_testing::AdvanceClock(5.0);
    EXPECT_FLOAT_EQ(SND_fn_fGetCurrentTime(h), 2.0f);
    EXPECT_FLOAT_EQ(SND_fn_fGetCurrentTime(h), 2.0f);  // the same on every call
    SND_fn_vPauseTimer(h);                             // pausing again changes nothing
    SND_fn_vResumeTimer(h);
    EXPECT_FLOAT_EQ(SND_fn_fGetCurrentTime(h), 2.0f);
    kernel_testing::AdvanceClock(1.0);
    EXPECT_FLOAT_EQ(SND_fn_fGetCurrentTime(h), 3.0f);
    SND_fn_vResumeTimer(h);  // resuming a running timer changes nothing
    EXPECT_FLOAT_EQ(SND_fn_fGetCurrentTime(h), 3.0f);

    SND_fn_vPauseTimer(h);
    SND_fn_vResetTimer(h);  // running again from zero
    EXPECT_EQ(SND_fn_fGetCurrentTime(h), 0.0f);
    kernel_testing::AdvanceClock(0.00001);
    EXPECT_EQ(SND_fn_rGetCurrentTime(h), 0);
    kernel_testing::AdvanceClock(0.25);
    EXPECT_NEAR(SND_fn_fGetCurrentTime(h), 0.25001f, 1e-6f);
    SND_fn_vDestroyTimer(h);
}

TEST(SoundTimer, NoTimerAndNullAreHarmless) {
    for (SND_hTimer h : {SND_k_hNoTimer, static_cast<SND_hTimer>(nullptr)}) {
        SND_fn_vResetTimer(h);
        SND_fn_vPauseTimer(h);
        SND_fn_vResumeTimer(h);
        EXPECT_EQ(SND_fn_fGetCurrentTime(h), 0.0f);
        EXPECT_EQ(SND_fn_rGetCurrentTime(h), 0);
        SND_fn_vDestroyTimer(h);
    }
    SND_fn_vInitTimer();
    SND_fn_vSynchroTimer();
    SND_fn_vDesinitTimer();
}

// The game's timers follow the program's fixed steps (the clock the system
// layer's service table gives): each frame moves them by the step however
// long it really took, and they stand still between frames; the counter's
// timers keep the real time. On the real clock a game timer is a counter
// timer.
TEST(SoundTimer, GameTimersFollowTheFixedSteps) {
    kernel_testing::FakeClockScope oClock;
    fixedstepkit::FixedSteps oFrames(16);
    servicekit::Scoped<SND_st_EventServices> oClockEntry(SND_g_stEventServices, SND_k_stDefaultEventServices,
                                                         {.m_pfnFixedStepClock = &TIM_fn_bFixedClockMs});
    using Frames = fixedstepkit::FixedSteps;
    kernel_testing::AdvanceClock(3.0);  // the program's clock has run before
    SND_hTimer hGame = SND_fn_hCreateGameTimer();
    SND_hTimer hReal = SND_fn_hCreateTimer();
    ASSERT_NE(hGame, SND_k_hNoTimer);
    for (double dWall : {0.5, 0.001, 2.0}) Frames::Frame(dWall);
    EXPECT_FLOAT_EQ(SND_fn_fGetCurrentTime(hGame), 0.048f);
    EXPECT_EQ(SND_fn_rGetCurrentTime(hGame), 3145);  // 0.048 x 65536, truncated
    EXPECT_FLOAT_EQ(SND_fn_fGetCurrentTime(hReal), 2.501f);
    kernel_testing::AdvanceClock(1.0);
    EXPECT_FLOAT_EQ(SND_fn_fGetCurrentTime(hGame), 0.048f) << "between frames";

    // Paused over two frames: those do not count.
    SND_fn_vPauseTimer(hGame);
    Frames::Frame(0.3);
    Frames::Frame(0.3);
    EXPECT_FLOAT_EQ(SND_fn_fGetCurrentTime(hGame), 0.048f);
    SND_fn_vResumeTimer(hGame);
    Frames::Frame(0.3);
    EXPECT_FLOAT_EQ(SND_fn_fGetCurrentTime(hGame), 0.064f);
    SND_fn_vResetTimer(hGame);
    EXPECT_EQ(SND_fn_fGetCurrentTime(hGame), 0.0f);
    Frames::Frame(5.0);
    EXPECT_FLOAT_EQ(SND_fn_fGetCurrentTime(hGame), 0.016f);

    TIM_fn_vClearFixedStep();
    SND_hTimer hLater = SND_fn_hCreateGameTimer();
    kernel_testing::AdvanceClock(0.25);
    EXPECT_FLOAT_EQ(SND_fn_fGetCurrentTime(hLater), 0.25f);
    for (SND_hTimer h : {hGame, hReal, hLater}) SND_fn_vDestroyTimer(h);
}
