/*
 * Keeps the game's time from the processor's time-stamp counter. A calibration record holds the
 * tick rate, and the timer record pointing to it holds the frame delta, game time and category
 * clocks. The frame update produces the raw delta that the category clocks then add, so it belongs
 * before them in a frame. A fixed step, when set, replaces measured frame time with a millisecond
 * count advanced by each frame update. Module init must precede the frame, pause and rate
 * functions, which use the records without a check.
 */
#include "engine/foundation/base/detail/TIM_Timer.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "platform/kernel/kernel_api.h"

TIM_st_Timer* TIM_g_pstTimer = nullptr;
TIM_st_Calibration* TIM_g_pstCalibration = nullptr;

namespace {

uint64_t Now() {
    uint64_t tick;
    TIM_fn_vReadTSC(&tick);
    return tick;
}

// Stores a rate and what is derived from it.
void SetRate(TIM_st_Calibration* c, uint32_t rate) {
    c->m_ulTicksPerSecond = rate;
    // Rounded in 64 bits: a rate near 2^32 must not wrap.
    c->m_ulTicksPerMicrosecond = static_cast<uint32_t>((uint64_t(rate) + 500000u) / 1000000u);
    c->m_fTicksPerSecond = static_cast<float>(rate);
    c->m_fSecondsPerTick = 1.0f / c->m_fTicksPerSecond;
}

// Covers both a missing timer and an index outside the clock array, so the calls on a single clock
// do nothing before init or after close.
bool ValidClock(uint32_t index) { return TIM_g_pstTimer && index < TIM_k_CategoryClockCount; }

// The fixed step (0: the real clock) and the steps' milliseconds taken since
// the process started; the clock is read by the sound thread too.
std::atomic<uint32_t> s_ulFixedStepMs{0};
std::atomic<uint64_t> s_ullFixedClockMs{0};
// The fixed clock when the timer record was made.
uint64_t s_ullFixedCreationMs = 0;

}  // namespace

// ---- Module --------------------------------------------------------------------
void TIM_fn_vInitModule() {
    auto* calibration = static_cast<TIM_st_Calibration*>(malloc(sizeof(TIM_st_Calibration)));
    if (!calibration) DBG_fn_vFatal("TIM: out of memory for the calibration record");
    memset(calibration, 0, sizeof *calibration);
    // Calibration comes before the timer because the timer stores a pointer to this record and
    // reads its rate through it.
    TIM_fn_vCalibrate(calibration);
    TIM_g_pstCalibration = calibration;

    auto* timer = static_cast<TIM_st_Timer*>(malloc(sizeof(TIM_st_Timer)));
    if (!timer) DBG_fn_vFatal("TIM: out of memory for the timer record");
    TIM_fn_vInitTimer(timer, calibration);
    TIM_g_pstTimer = timer;
}

void TIM_fn_vCloseModule() {
    free(TIM_g_pstTimer);
    TIM_g_pstTimer = nullptr;
    free(TIM_g_pstCalibration);
    TIM_g_pstCalibration = nullptr;
}

// ---- Records -------------------------------------------------------------------
void TIM_fn_vReadTSC(uint64_t* pullTick) { *pullTick = ReadTimeStampCounter(); }

void TIM_fn_vCalibrate(TIM_st_Calibration* c) {
    c->m_ulCalibrationTime = timeGetTime();
    LARGE_INTEGER frequency;
    frequency.QuadPart = 0;
    QueryPerformanceFrequency(&frequency);
    // The starting rate is the low 32 bits of the performance counter's frequency;
    // TIM_fn_vMeasureRate can later replace it with a measured one. The time and tick stored here
    // are the reference points of that measurement.
    SetRate(c, frequency.LowPart);
    c->m_ullCalibrationTick = Now();
    c->m_dCalibrationTick = static_cast<double>(c->m_ullCalibrationTick);
}

void TIM_fn_vInitTimer(TIM_st_Timer* t, TIM_st_Calibration* c) {
    memset(t, 0, sizeof *t);
    t->m_pstCalibration = c;
    t->m_ullCreationTick = Now();
    t->m_ullFrameStartTick = t->m_ullCreationTick;
    // A set bit means stopped, so every category clock stands still until it is started or
    // restarted.
    t->m_ulCategoryPauseMask = 0xFFFFFFFFu;
    t->m_fTimeScale = 1.0f;
    t->m_fAppliedTimeScale = 1.0f;
    // Remembering the count lets the seconds since creation begin at zero under a fixed step, even
    // if earlier frames already advanced it.
    s_ullFixedCreationMs = s_ullFixedClockMs.load();
}

// ---- Per frame -------------------------------------------------------------------
void TIM_fn_vUpdateFrameTime() {
    TIM_st_Timer* t = TIM_g_pstTimer;
    const uint64_t now = Now();
    const double ticks = static_cast<double>(now - t->m_ullFrameStartTick);
    const uint32_t fixedMs = s_ulFixedStepMs.load();
    if (fixedMs) {
        // A step of 16 ms gives a delta of 0.016 s, however long the frame really took.
        t->m_fRawFrameDelta = static_cast<float>(fixedMs) / 1000.0f;
        s_ullFixedClockMs.fetch_add(fixedMs);
    } else {
        t->m_fRawFrameDelta = static_cast<float>(ticks / t->m_pstCalibration->m_fTicksPerSecond);
    }
    // The tick read at the top is reused, so the time spent in this function counts towards the
    // next frame.
    t->m_ullFrameStartTick = now;
    // Game time takes the raw delta, neither clamped nor scaled.
    if (!t->m_bPaused) t->m_dGameTime += t->m_fRawFrameDelta;
    t->m_fAppliedTimeScale = t->m_fTimeScale;
    // Only the frame delta is limited, and the limit applies before the scale: at a scale of 0.5
    // it cannot exceed half of TIM_k_MaxFrameDelta.
    const float clamped = t->m_fRawFrameDelta < TIM_k_MaxFrameDelta ? t->m_fRawFrameDelta : TIM_k_MaxFrameDelta;
    t->m_fFrameDelta = clamped * t->m_fAppliedTimeScale;
}

void TIM_fn_vUpdateTimers() {
    TIM_st_Timer* t = TIM_g_pstTimer;
    // Running clocks add the raw delta, so the time scale and the clamp do not affect them. Only
    // their own mask bit stops them; m_bPaused is not looked at.
    for (int i = 0; i < TIM_k_CategoryClockCount; ++i)
        if (!(t->m_ulCategoryPauseMask & (1u << i))) t->m_afCategoryTime[i] += t->m_fRawFrameDelta;
}

void TIM_fn_vMeasureRate() {
    TIM_st_Calibration* c = TIM_g_pstCalibration;
    const uint32_t milliseconds = timeGetTime() - c->m_ulCalibrationTime;
    if (milliseconds == 0) return;  // too soon to measure: keep the rate
    // For example 6,000,000 ticks over 2000 ms give 3,000,000 ticks per second.
    const double rate = TIM_fn_dTicksSinceCalibration(c) / milliseconds * 1000.0;
    // A rate that does not fit the record (the counter went backwards, or
    // the millisecond clock wrapped) is no measure either.
    if (!(rate >= 1.0 && rate < 4294967296.0)) return;
    SetRate(c, static_cast<uint32_t>(rate));
}

// ---- Fixed step -------------------------------------------------------------------
bool TIM_fn_bSetFixedStep(uint32_t ms) {
    // Zero is refused because a stored zero stands for the real clock.
    if (ms == 0 || ms > TIM_k_FixedStepMaxMs) return false;
    s_ulFixedStepMs.store(ms);
    return true;
}

// The fixed clock's count is left as it is, so a later fixed step carries on from there.
void TIM_fn_vClearFixedStep() { s_ulFixedStepMs.store(0); }

bool TIM_fn_bFixedStep() { return s_ulFixedStepMs.load() != 0; }

uint32_t TIM_fn_ulFixedStepMs() { return s_ulFixedStepMs.load(); }

// ---- Reading the time -------------------------------------------------------------
double TIM_fn_dClockSeconds() {
    if (TIM_fn_bFixedStep()) return static_cast<double>(s_ullFixedClockMs.load()) / 1000.0;
    LARGE_INTEGER count, frequency;
    count.QuadPart = 0;
    frequency.QuadPart = 0;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    // A frequency of zero yields 0.0 instead of a division by zero.
    return frequency.QuadPart > 0 ? static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart) : 0.0;
}

bool TIM_fn_bFixedClockMs(uint64_t* pullMilliseconds) {
    // On false the output is left unwritten, so the caller must test the result first.
    if (!TIM_fn_bFixedStep()) return false;
    *pullMilliseconds = s_ullFixedClockMs.load();
    return true;
}

double TIM_fn_dSecondsSinceCreation(const TIM_st_Timer* t) {
    if (TIM_fn_bFixedStep()) return static_cast<double>(s_ullFixedClockMs.load() - s_ullFixedCreationMs) / 1000.0;
    return TIM_fn_dElapsedTicks(t) * t->m_pstCalibration->m_fSecondsPerTick;
}

// The result is negative if the counter reads lower than at calibration; TIM_fn_vMeasureRate
// rejects such a value.
double TIM_fn_dTicksSinceCalibration(const TIM_st_Calibration* c) {
    return static_cast<double>(Now()) - c->m_dCalibrationTick;
}

double TIM_fn_dElapsedTicks(const TIM_st_Timer* t) {
    return static_cast<double>(Now()) - static_cast<double>(t->m_ullCreationTick);
}

double TIM_fn_dSecondsSinceFrameStart() {
    const TIM_st_Timer* t = TIM_g_pstTimer;
    return static_cast<double>(Now() - t->m_ullFrameStartTick) * t->m_pstCalibration->m_fSecondsPerTick;
}

// ---- Pause ------------------------------------------------------------------------
void TIM_fn_vPause() {
    TIM_st_Timer* t = TIM_g_pstTimer;
    // A second pause would take the stored elapsed count for a tick.
    if (t->m_bPaused) return;
    // While paused, the field holds the ticks elapsed in the frame instead of a start tick, and
    // resuming turns it back. With a start of 1000, a pause at 1300 stores 300; a resume at 5000
    // stores 4700, so 300 ticks have still elapsed.
    t->m_ullFrameStartTick = Now() - t->m_ullFrameStartTick;
    t->m_bPaused = 1;
}

void TIM_fn_vResume() {
    TIM_st_Timer* t = TIM_g_pstTimer;
    // Without a pause the field is still a start tick, and the subtraction below would spoil it.
    if (!t->m_bPaused) return;
    t->m_ullFrameStartTick = Now() - t->m_ullFrameStartTick;
    t->m_bPaused = 0;
}

// ---- Category clocks --------------------------------------------------------------
void TIM_fn_vStartCategoryClock(uint32_t i, float fValue) {
    if (!ValidClock(i)) return;
    TIM_g_pstTimer->m_afCategoryTime[i] = fValue;
    // Clearing the bit sets the clock running from fValue at the next timer update.
    TIM_g_pstTimer->m_ulCategoryPauseMask &= ~(1u << i);
}

void TIM_fn_vStopCategoryClock(uint32_t i) {
    if (ValidClock(i)) TIM_g_pstTimer->m_ulCategoryPauseMask |= 1u << i;
}

// Unlike a start, this continues from the value the clock held when it stopped.
void TIM_fn_vRestartCategoryClock(uint32_t i) {
    if (ValidClock(i)) TIM_g_pstTimer->m_ulCategoryPauseMask &= ~(1u << i);
}

// An invalid index or a missing timer reads as 0.0, the same as a clock standing at zero.
float TIM_fn_fGetCategoryClock(uint32_t i) { return ValidClock(i) ? TIM_g_pstTimer->m_afCategoryTime[i] : 0.0f; }
