// The frame clock on the platform's fake clock.
#include "engine/foundation/base/detail/TIM_Timer.h"

#include <gtest/gtest.h>

#include "platform/kernel/kernel_testing.h"

namespace {

namespace kt = kernel_testing;

// A fake clock at 3,000,000,000 ticks per second and the timer module on it.
class TimerTest : public ::testing::Test {
protected:
    // The counter starts at 1,000,000 and the millisecond clock at 5000, so code that takes an
    // absolute reading for an elapsed one gives a visibly wrong number.
    void SetUp() override {
        kt::UseFakeClock(true);
        kt::SetTimeStampCounter(1000000);  // not zero, so that differences matter
        kt::SetTimeGetTime(5000);
    }
    // Kept apart from SetUp because some tests must set the frequency, the counter rate or the
    // fixed step before the module starts.
    void Start() { TIM_fn_vInitModule(); }
    void TearDown() override {
        // Also runs for tests that never started the module or have closed it already, so closing
        // has to work in both states. The fixed step can be set before the module exists, so it is
        // cleared separately, or it would carry over into the next test.
        TIM_fn_vCloseModule();
        TIM_fn_vClearFixedStep();
        kt::UseFakeClock(false);
    }
    // One frame of the given length, as the frame step runs it.
    static void Frame(double seconds) {
        // The clock moves first, so that the update finds the whole frame behind it. The delta
        // must be known before the category clocks add it, and the rate is measured last. The
        // frame counter is raised here by hand, so its value in these tests is the number of Frame
        // calls.
        kt::AdvanceClock(seconds);
        TIM_fn_vUpdateFrameTime();
        TIM_g_pstTimer->m_ulFrameCounter++;
        TIM_fn_vUpdateTimers();
        TIM_fn_vMeasureRate();
    }
};

TEST_F(TimerTest, StartsCalibratedFromThePerformanceFrequency) {
    Start();
    ASSERT_NE(TIM_g_pstTimer, nullptr);
    ASSERT_EQ(TIM_g_pstTimer->m_pstCalibration, TIM_g_pstCalibration);
    const TIM_st_Calibration& c = *TIM_g_pstCalibration;
    EXPECT_EQ(c.m_ulTicksPerSecond, 3000000000u);
    // 3,000,000,000 does not fit a signed 32-bit integer, so a signed step in the division would
    // give a negative result instead of 3000.
    EXPECT_EQ(c.m_ulTicksPerMicrosecond, 3000u) << "a frequency above 2^31";
    EXPECT_FLOAT_EQ(c.m_fTicksPerSecond, 3.0e9f);
    EXPECT_FLOAT_EQ(c.m_fSecondsPerTick, 1.0f / 3.0e9f);
    EXPECT_EQ(c.m_ullCalibrationTick, 1000000u);
    EXPECT_EQ(c.m_dCalibrationTick, 1000000.0);
    EXPECT_EQ(c.m_ulCalibrationTime, 5000u);

    const TIM_st_Timer& t = *TIM_g_pstTimer;
    EXPECT_EQ(t.m_ullCreationTick, 1000000u);
    EXPECT_EQ(t.m_ullFrameStartTick, 1000000u);
    EXPECT_EQ(t.m_fRawFrameDelta, 0.0f);
    EXPECT_EQ(t.m_fFrameDelta, 0.0f);
    EXPECT_EQ(t.m_dGameTime, 0.0);
    EXPECT_EQ(t.m_fSampledFrameTime, 0.0f);
    EXPECT_EQ(t.m_ulFrameCounter, 0u);
    EXPECT_EQ(t.m_bPaused, 0);
    EXPECT_EQ(t.m_fTimeScale, 1.0f);
    EXPECT_EQ(t.m_fAppliedTimeScale, 1.0f);
    // A set bit holds its category clock still, so a new timer has all of them paused until they
    // are started.
    EXPECT_EQ(t.m_ulCategoryPauseMask, 0xFFFFFFFFu);
    for (float v : t.m_afCategoryTime) EXPECT_EQ(v, 0.0f);
}

// Rounding is to the nearest whole number: 1,499,999 gives 1 and 1,500,000 gives 2. Adding half a
// million to 0xFFFFFFFF in 32 bits would wrap to 499,999 and give 0, where 4295 is expected.
TEST_F(TimerTest, TicksPerMicrosecondRoundsTheLow32BitsOfTheFrequency) {
    struct Case {
        int64_t frequency;
        uint32_t perSecond, perMicrosecond;
    } cases[] = {
        {3000000000ll, 3000000000u, 3000},
        {1000000, 1000000, 1},
        {1499999, 1499999, 1},
        {1500000, 1500000, 2},
        {0xFFFFFFFFll, 0xFFFFFFFFu, 4295},                // no wrap in the rounding
        {(int64_t(1) << 32) + 10000000, 10000000u, 10},  // only the low half counts
    };
    for (const Case& k : cases) {
        kt::SetPerformanceFrequency(k.frequency);
        TIM_st_Calibration c{};
        // Works on a local structure, so the module does not have to be started.
        TIM_fn_vCalibrate(&c);
        EXPECT_EQ(c.m_ulTicksPerSecond, k.perSecond) << k.frequency;
        EXPECT_EQ(c.m_ulTicksPerMicrosecond, k.perMicrosecond) << k.frequency;
    }
}

// The 0.5 s frame is cut to 0.2 s in the used delta, while the raw delta and the game time keep
// the full 0.5 s. The next frame of 0.016 s brings the game time to 0.516 s, which shows that the
// clamp leaves nothing to catch up later.
TEST_F(TimerTest, LongFrameIsClampedInTheUsedDeltaOnly) {
    Start();
    Frame(0.5);
    EXPECT_FLOAT_EQ(TIM_g_pstTimer->m_fRawFrameDelta, 0.5f);
    EXPECT_FLOAT_EQ(TIM_g_pstTimer->m_fFrameDelta, 0.2f);
    EXPECT_DOUBLE_EQ(TIM_g_pstTimer->m_dGameTime, 0.5);
    Frame(0.016);
    EXPECT_FLOAT_EQ(TIM_g_pstTimer->m_fFrameDelta, 0.016f);
    EXPECT_NEAR(TIM_g_pstTimer->m_dGameTime, 0.516, 1e-6);
    EXPECT_EQ(TIM_g_pstTimer->m_ulFrameCounter, 2u);
}

// The second case fixes the order of the two steps: 1.0 s is clamped to 0.2 s and then halved to
// 0.1 s. Scaling first would give 0.5 s, clamped to 0.2 s.
TEST_F(TimerTest, TimeScaleScalesTheUsedDeltaNotTheGameTime) {
    struct Case {
        float scale;
        double frame;
        float used;
    } cases[] = {
        {0.5f, 0.016, 0.008f},
        {0.5f, 1.0, 0.1f},  // clamped first, then scaled
        {0.0f, 0.1, 0.0f},
        {2.0f, 0.05, 0.1f},
    };
    Start();
    double gameTime = 0;
    for (const Case& k : cases) {
        // The scale is written straight into the timer and takes effect at the next frame update,
        // which also records it as the applied scale.
        TIM_g_pstTimer->m_fTimeScale = k.scale;
        Frame(k.frame);
        gameTime += k.frame;
        EXPECT_FLOAT_EQ(TIM_g_pstTimer->m_fAppliedTimeScale, k.scale);
        EXPECT_NEAR(TIM_g_pstTimer->m_fFrameDelta, k.used, 1e-7) << k.scale << " " << k.frame;
        EXPECT_NEAR(TIM_g_pstTimer->m_dGameTime, gameTime, 1e-6);
    }
}

// The frame consists of the 4 ms before the pause and the 6 ms after the resume, 10 ms in all; the
// 15 s between them must vanish. If the second pause moved the start of the pause, only the last 5
// s would be taken out and 10 s would leak into the frame.
TEST_F(TimerTest, PausedTimeNeverReachesTheFrame) {
    Start();
    TIM_fn_vStartCategoryClock(0, 0.0f);
    Frame(0.016);
    const double gameTime = TIM_g_pstTimer->m_dGameTime;
    const float clock = TIM_fn_fGetCategoryClock(0);

    kt::AdvanceClock(0.004);
    TIM_fn_vPause();
    EXPECT_EQ(TIM_g_pstTimer->m_bPaused, 1);
    kt::AdvanceClock(10.0);
    TIM_fn_vPause();  // a second pause changes nothing
    kt::AdvanceClock(5.0);
    TIM_fn_vResume();
    EXPECT_EQ(TIM_g_pstTimer->m_bPaused, 0);
    TIM_fn_vResume();  // nor does a second resume
    Frame(0.006);

    EXPECT_NEAR(TIM_g_pstTimer->m_fRawFrameDelta, 0.010f, 1e-6);
    EXPECT_NEAR(TIM_g_pstTimer->m_dGameTime - gameTime, 0.010, 1e-6);
    EXPECT_NEAR(TIM_fn_fGetCategoryClock(0) - clock, 0.010f, 1e-6);
}

// In fixed steps every frame advances the game by the step, however long it
// really took; the clock the sound side and the AI read follows the steps.
TEST_F(TimerTest, FixedStepAdvancesByTheStepWhateverTheWallClockSays) {
    ASSERT_TRUE(TIM_fn_bSetFixedStep(16));
    Start();
    TIM_fn_vStartCategoryClock(3, 0.0f);
    const double clock = TIM_fn_dClockSeconds();
    int frames = 0;
    // The wall times include one above the clamp and one of zero. Five steps of 16 ms must still
    // add up to 0.080 s on the game time, the category clock and the clock in seconds alike.
    for (double wall : {0.5, 0.0001, 3.0, 0.016, 0.0}) {
        Frame(wall);
        ++frames;
        EXPECT_FLOAT_EQ(TIM_g_pstTimer->m_fRawFrameDelta, 0.016f) << wall;
        EXPECT_FLOAT_EQ(TIM_g_pstTimer->m_fFrameDelta, 0.016f) << wall;
    }
    EXPECT_NEAR(TIM_g_pstTimer->m_dGameTime, frames * 0.016, 1e-6);
    EXPECT_NEAR(TIM_fn_fGetCategoryClock(3), frames * 0.016f, 1e-5);
    EXPECT_DOUBLE_EQ(TIM_fn_dClockSeconds() - clock, frames * 0.016);
    EXPECT_DOUBLE_EQ(TIM_fn_dSecondsSinceCreation(TIM_g_pstTimer), frames * 0.016);
    // Between frames the clock stands still, however much time passes.
    kt::AdvanceClock(2.0);
    EXPECT_DOUBLE_EQ(TIM_fn_dClockSeconds() - clock, frames * 0.016);

    // A time scale and the longest-frame clamp still apply to the used delta.
    TIM_g_pstTimer->m_fTimeScale = 0.5f;
    Frame(0.3);
    EXPECT_FLOAT_EQ(TIM_g_pstTimer->m_fFrameDelta, 0.008f);
    // The step may be changed while the module runs. At 1000 ms the raw delta is a full second,
    // and only the used delta is clamped.
    ASSERT_TRUE(TIM_fn_bSetFixedStep(1000));
    TIM_g_pstTimer->m_fTimeScale = 1.0f;
    Frame(0.001);
    EXPECT_FLOAT_EQ(TIM_g_pstTimer->m_fRawFrameDelta, 1.0f);
    EXPECT_FLOAT_EQ(TIM_g_pstTimer->m_fFrameDelta, TIM_k_MaxFrameDelta);

    // Cleared, the next frame is the real time again.
    TIM_fn_vClearFixedStep();
    // None of the wall time that passed during the fixed steps may show up here, so the frame
    // start has to follow the real counter in that mode too.
    Frame(0.025);
    EXPECT_NEAR(TIM_g_pstTimer->m_fRawFrameDelta, 0.025f, 1e-6);
}

// A paused game does not advance in fixed steps either.
TEST_F(TimerTest, FixedStepKeepsThePausedGameStill) {
    ASSERT_TRUE(TIM_fn_bSetFixedStep(20));
    Start();
    Frame(0.1);
    TIM_fn_vPause();
    Frame(0.1);
    Frame(0.1);
    TIM_fn_vResume();
    // Only the frame before the pause counts, one step of 20 ms; the two frames run during the
    // pause add nothing.
    EXPECT_NEAR(TIM_g_pstTimer->m_dGameTime, 0.020, 1e-9);
}

TEST_F(TimerTest, FixedStepTakesOneToAThousandMillisecondsOnly) {
    struct Case {
        uint32_t ms;
        bool taken;
    } cases[] = {{1, true}, {16, true}, {1000, true}, {0, false}, {1001, false}, {0xFFFFFFFFu, false}};
    for (const Case& k : cases) {
        TIM_fn_vClearFixedStep();
        // Sets 33 ms before each case, a value no case uses, so that a refused value can be told
        // from one that was taken.
        ASSERT_TRUE(TIM_fn_bSetFixedStep(33));
        EXPECT_EQ(TIM_fn_bSetFixedStep(k.ms), k.taken) << k.ms;
        // A refused value leaves the step that was set.
        EXPECT_EQ(TIM_fn_ulFixedStepMs(), k.taken ? k.ms : 33u) << k.ms;
        EXPECT_TRUE(TIM_fn_bFixedStep());
    }
    TIM_fn_vClearFixedStep();
    EXPECT_FALSE(TIM_fn_bFixedStep());
    EXPECT_EQ(TIM_fn_ulFixedStepMs(), 0u);
}

// After 0.25 s and 0.001 s at 3,000,000,000 ticks per second, 753,000,000 ticks have passed since
// creation and calibration. The frame start moved with the frame, so only the last millisecond
// lies after it.
TEST_F(TimerTest, SecondsSinceFrameStartAndElapsedTicks) {
    Start();
    Frame(0.25);
    kt::AdvanceClock(0.001);
    EXPECT_NEAR(TIM_fn_dSecondsSinceFrameStart(), 0.001, 1e-9);
    EXPECT_NEAR(TIM_fn_dElapsedTicks(TIM_g_pstTimer), 753000000.0, 1.0);
    EXPECT_NEAR(TIM_fn_dTicksSinceCalibration(TIM_g_pstCalibration), 753000000.0, 1.0);
}

TEST_F(TimerTest, CategoryClocksRunOnlyOnceStarted) {
    Start();
    Frame(0.1);
    for (uint32_t i = 0; i < TIM_k_CategoryClockCount; ++i) EXPECT_EQ(TIM_fn_fGetCategoryClock(i), 0.0f) << i;

    TIM_fn_vStartCategoryClock(3, 2.0f);
    EXPECT_EQ(TIM_fn_fGetCategoryClock(3), 2.0f);
    Frame(0.5);  // the unclamped delta
    EXPECT_FLOAT_EQ(TIM_fn_fGetCategoryClock(3), 2.5f);
    TIM_g_pstTimer->m_fTimeScale = 0.0f;
    Frame(0.1);  // nor scaled
    EXPECT_FLOAT_EQ(TIM_fn_fGetCategoryClock(3), 2.6f);

    TIM_fn_vStopCategoryClock(3);
    Frame(0.1);
    EXPECT_FLOAT_EQ(TIM_fn_fGetCategoryClock(3), 2.6f) << "a stopped clock keeps its time";
    // Restarting goes on from the kept time, 2.6 to 2.7, whereas starting sets the time that is
    // passed in.
    TIM_fn_vRestartCategoryClock(3);
    Frame(0.1);
    EXPECT_FLOAT_EQ(TIM_fn_fGetCategoryClock(3), 2.7f);
    EXPECT_EQ(TIM_g_pstTimer->m_ulCategoryPauseMask, 0xFFFFFFFFu & ~(1u << 3));

    // Indices 16 and 40 need their own check: bit 16 exists in the 32-bit mask, and a shift by 40
    // may act as a shift by 8 on x86, so an unchecked index could change the mask for another
    // clock.
    TIM_fn_vStartCategoryClock(16, 5.0f);
    TIM_fn_vRestartCategoryClock(40);
    TIM_fn_vStopCategoryClock(16);
    EXPECT_EQ(TIM_fn_fGetCategoryClock(16), 0.0f);
    EXPECT_EQ(TIM_fn_fGetCategoryClock(0xFFFFFFFFu), 0.0f);
    EXPECT_EQ(TIM_g_pstTimer->m_ulCategoryPauseMask, 0xFFFFFFFFu & ~(1u << 3)) << "index 16 and up refused";
}

TEST_F(TimerTest, RateConvergesToTheCountersRealRate) {
    kt::SetPerformanceFrequency(2000000000);  // what the system claims
    kt::SetTimeStampRate(3000000000ull);      // what the counter does
    Start();
    EXPECT_EQ(TIM_g_pstCalibration->m_ulTicksPerSecond, 2000000000u);
    // One second brings 3,000,000,000 ticks against 1000 ms, and this measured rate replaces the
    // 2,000,000,000 the system reported.
    Frame(1.0);
    EXPECT_EQ(TIM_g_pstCalibration->m_ulTicksPerSecond, 3000000000u);
    EXPECT_EQ(TIM_g_pstCalibration->m_ulTicksPerMicrosecond, 3000u);
    EXPECT_FLOAT_EQ(TIM_g_pstCalibration->m_fSecondsPerTick, 1.0f / 3.0e9f);
    EXPECT_EQ(TIM_g_pstCalibration->m_ullCalibrationTick, 1000000u) << "the calibration point stays";
}

TEST_F(TimerTest, RateMeasuredTooSoonKeepsThePreviousRate) {
    Start();
    // The counter moved, the millisecond clock did not.
    kt::AdvanceTimeStampCounter(123456);
    // No millisecond has passed since calibration, so there is nothing to divide the ticks by.
    TIM_fn_vMeasureRate();
    EXPECT_EQ(TIM_g_pstCalibration->m_ulTicksPerSecond, 3000000000u);
    EXPECT_EQ(TIM_g_pstCalibration->m_ulTicksPerMicrosecond, 3000u);

    // A counter that went backwards gives no usable rate either.
    kt::SetTimeStampCounter(10);
    kt::AdvanceTimeGetTime(5);
    TIM_fn_vMeasureRate();
    EXPECT_EQ(TIM_g_pstCalibration->m_ulTicksPerSecond, 3000000000u);

    // A measure over 2 ms is taken.
    kt::SetTimeStampCounter(1000000 + 4000000);
    kt::SetTimeGetTime(5002);
    TIM_fn_vMeasureRate();
    EXPECT_EQ(TIM_g_pstCalibration->m_ulTicksPerSecond, 2000000000u);
    EXPECT_EQ(TIM_g_pstCalibration->m_ulTicksPerMicrosecond, 2000u);
}

TEST_F(TimerTest, CloseClearsBothPointers) {
    Start();
    // TearDown closes the module again, this time with both pointers already null.
    TIM_fn_vCloseModule();
    EXPECT_EQ(TIM_g_pstTimer, nullptr);
    EXPECT_EQ(TIM_g_pstCalibration, nullptr);
}

}  // namespace
