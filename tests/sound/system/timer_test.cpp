#include <gtest/gtest.h>

#include "platform/kernel/kernel_testing.h"
#include "sound/include/SNDinclude.h"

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
