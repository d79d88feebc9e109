#pragma once
// The engine's clock. Time is read from the time-stamp counter and turned
// into seconds with a rate the engine measures itself: the first rate comes
// from the performance-counter frequency, and every frame measures it again
// against the millisecond clock, so it converges to the counter's real rate.
//
// TIM_g_pstTimer holds the frame clock every subsystem reads (the used frame
// delta, the game time); both records exist between TIM_fn_vInitModule and
// TIM_fn_vCloseModule and live on the C run-time heap.
#include <cstdint>

constexpr int TIM_k_CategoryClockCount = 16;
// The longest frame the game advances by in one step (seconds).
constexpr float TIM_k_MaxFrameDelta = 0.2f;

struct TIM_st_Calibration {
    uint32_t m_ulTicksPerSecond;       // the measured rate
    uint32_t m_ulTicksPerMicrosecond;  // rounded to the nearest
    float m_fTicksPerSecond;
    float m_fSecondsPerTick;
    uint64_t m_ullCalibrationTick;
    double m_dCalibrationTick;
    uint32_t m_ulCalibrationTime;  // timeGetTime at calibration (ms)
};

struct TIM_st_Timer {
    TIM_st_Calibration* m_pstCalibration;
    uint64_t m_ullCreationTick;
    float m_fRawFrameDelta;  // seconds between the last two frame updates
    float m_fFrameDelta;     // min(raw, 0.2) x time scale: what the game advances by
    // Tick of the last frame update; while paused, the ticks that had
    // elapsed in the current frame.
    uint64_t m_ullFrameStartTick;
    double m_dGameTime;           // sum of the raw deltas while not paused
    float m_fSampledFrameTime;    // read by the AI; nothing writes it
    uint32_t m_ulFrameCounter;    // advanced by the frame step
    uint8_t m_bPaused;
    float m_fAppliedTimeScale;    // the scale of the current frame
    float m_fTimeScale;           // the scale asked for (1.0 at start)
    float m_afCategoryTime[TIM_k_CategoryClockCount];
    uint32_t m_ulCategoryPauseMask;  // bit i set: clock i stopped
};

extern TIM_st_Timer* TIM_g_pstTimer;
extern TIM_st_Calibration* TIM_g_pstCalibration;

// ---- Module --------------------------------------------------------------------
// Allocates, calibrates and publishes both records; a failed allocation ends
// the program in order.
void TIM_fn_vInitModule();
// Frees the timer record, then the calibration record; clears both pointers.
void TIM_fn_vCloseModule();

// ---- Records -------------------------------------------------------------------
void TIM_fn_vReadTSC(uint64_t* pullTick);
void TIM_fn_vCalibrate(TIM_st_Calibration* pstCalibration);
void TIM_fn_vInitTimer(TIM_st_Timer* pstTimer, TIM_st_Calibration* pstCalibration);

// ---- Per frame (main thread, in this order; the frame counter goes up by
// one between the first and the second) ----------------------------------------
void TIM_fn_vUpdateFrameTime();
void TIM_fn_vUpdateTimers();
// Keeps the previous rate when less than a millisecond has passed since the
// calibration (or when the measure gives no usable rate).
void TIM_fn_vMeasureRate();

// ---- Fixed step -------------------------------------------------------------------
// A program setting, kept across module starts: 0 (the default) runs the
// game on the real clock; 1 to 1000 makes every frame advance the game by
// exactly that many milliseconds, whatever the wall clock says, so that a
// run does the same work on any machine, thread count and load. Work that
// is sliced by wall-clock time elsewhere asks TIM_fn_bFixedStep and does a
// fixed amount instead. A value outside 1..1000 is refused (false, and the
// setting is kept).
constexpr uint32_t TIM_k_FixedStepMaxMs = 1000;
bool TIM_fn_bSetFixedStep(uint32_t ulMilliseconds);
void TIM_fn_vClearFixedStep();
bool TIM_fn_bFixedStep();
uint32_t TIM_fn_ulFixedStepMs();

// ---- Reading the time -------------------------------------------------------------
// The engine's running clock in seconds, safe to read from any thread: in
// fixed steps the steps taken so far (it moves only between frames),
// otherwise the performance counter.
double TIM_fn_dClockSeconds();
// In fixed steps: true, and the milliseconds of the steps taken so far (the
// clock TIM_fn_dClockSeconds reads). False on the real clock.
bool TIM_fn_bFixedClockMs(uint64_t* pullMilliseconds);
// Seconds since the timer record was made, paused time included: in fixed
// steps the steps taken since then.
double TIM_fn_dSecondsSinceCreation(const TIM_st_Timer* pstTimer);
double TIM_fn_dTicksSinceCalibration(const TIM_st_Calibration* pstCalibration);
double TIM_fn_dElapsedTicks(const TIM_st_Timer* pstTimer);
double TIM_fn_dSecondsSinceFrameStart();

// ---- Application deactivation --------------------------------------------------------
// The time spent paused never reaches a frame delta, the game time or the
// category clocks. Pausing a paused timer and resuming a running one do
// nothing.
void TIM_fn_vPause();
void TIM_fn_vResume();

// ---- Category clocks (driven by the AI) ----------------------------------------------
// An index of 16 or more is refused: the setters do nothing and the read
// gives 0.
void TIM_fn_vStartCategoryClock(uint32_t ulIndex, float fValue);  // value, then runs
void TIM_fn_vStopCategoryClock(uint32_t ulIndex);
void TIM_fn_vRestartCategoryClock(uint32_t ulIndex);
float TIM_fn_fGetCategoryClock(uint32_t ulIndex);
