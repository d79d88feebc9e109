/*
 * Measures elapsed time with pausable timers that store performance-counter ticks and convert to
 * seconds only when read. A timer follows either the real counter or the game's fixed-step clock,
 * chosen at creation, and both use the same unit so the arithmetic is shared. Pausing freezes the
 * end point, and resuming shifts the start so that the pause does not count.
 */
#include "sound/include/SNDinclude.h"

#include <new>

#include "platform/kernel/kernel_api.h"
#include "sound/system/detail/SNDocclusion.h"

// llPause has meaning only while bPaused is set.
struct SND_Timer {
    int32_t bPaused;
    int64_t llStart;
    int64_t llPause;
    int32_t bGameClock;
};

namespace {

// Failed creation yields SND_k_hNoTimer, not null; both are rejected, so calls on such a handle do
// nothing or return 0.
bool isTimer(SND_hTimer h) { return h && h != SND_k_hNoTimer; }

// The time in performance-counter ticks: for a timer on the game's clock in
// fixed steps, the steps the program has taken, in the same unit.
bool readCounter(bool bGameClock, int64_t* pllNow) {
    LARGE_INTEGER stNow;
    uint64_t ullMilliseconds = 0;
    if (bGameClock && SND_g_stEventServices.m_pfnFixedStepClock(&ullMilliseconds)) {
        LARGE_INTEGER stFrequency;
        if (!QueryPerformanceFrequency(&stFrequency) || stFrequency.QuadPart <= 0) return false;
        // Whole seconds and the remainder are scaled separately to keep the products small. At
        // 10000000 ticks per second, 2500 ms gives 20000000 + 5000000 = 25000000.
        const int64_t llMilliseconds = static_cast<int64_t>(ullMilliseconds);
        *pllNow = llMilliseconds / 1000 * stFrequency.QuadPart + llMilliseconds % 1000 * stFrequency.QuadPart / 1000;
        return true;
    }
    if (!QueryPerformanceCounter(&stNow)) return false;
    *pllNow = stNow.QuadPart;
    return true;
}

bool readCounter(const SND_Timer* h, int64_t* pllNow) { return readCounter(h->bGameClock != 0, pllNow); }

SND_hTimer createTimer(bool bGameClock) {
    int64_t llNow;
    if (!readCounter(bGameClock, &llNow)) return SND_k_hNoTimer;
    void* pv = SND_fn_pvMallocSnd(sizeof(SND_Timer));
    if (!pv) return SND_k_hNoTimer;
    return new (pv) SND_Timer{0, llNow, 0, bGameClock ? 1 : 0};
}

}  // namespace

extern "C" {

void SND_fn_vInitTimer() {}
void SND_fn_vDesinitTimer() {}
void SND_fn_vSynchroTimer() {}

SND_hTimer SND_fn_hCreateTimer() { return createTimer(false); }

SND_hTimer SND_fn_hCreateGameTimer() { return createTimer(true); }

void SND_fn_vResetTimer(SND_hTimer h) {
    int64_t llNow;
    if (!isTimer(h) || !readCounter(h, &llNow)) return;
    // Restarts from zero and also ends a pause.
    h->llStart = llNow;
    h->bPaused = 0;
}

void SND_fn_vPauseTimer(SND_hTimer h) {
    int64_t llNow;
    if (!isTimer(h) || h->bPaused || !readCounter(h, &llNow)) return;
    h->llPause = llNow;
    h->bPaused = 1;
}

void SND_fn_vResumeTimer(SND_hTimer h) {
    int64_t llNow;
    if (!isTimer(h) || !h->bPaused || !readCounter(h, &llNow)) return;
    h->bPaused = 0;
    // Start 100, paused at 160, resumed at 200: the start becomes 140, so elapsed is still 60.
    h->llStart += llNow - h->llPause;
}

void SND_fn_vDestroyTimer(SND_hTimer h) {
    if (isTimer(h)) SND_fn_vFreeSnd(h);
}

float SND_fn_fGetCurrentTime(SND_hTimer h) {
    if (!isTimer(h)) return 0.0f;
    LARGE_INTEGER stFrequency;
    if (!QueryPerformanceFrequency(&stFrequency) || stFrequency.QuadPart == 0) return 0.0f;
    // A paused timer ends at its pause mark, so repeated reads agree.
    int64_t llEnd = h->llPause;
    if (!h->bPaused && !readCounter(h, &llEnd)) return 0.0f;
    long double ldElapsed = static_cast<long double>(llEnd - h->llStart) / stFrequency.QuadPart;
    return static_cast<float>(ldElapsed);
}

SndReal SND_fn_rGetCurrentTime(SND_hTimer h) {
    // Fixed point with 65536 units per second: 1.5 s becomes 98304.
    return SND_fn_lTruncateFloat(static_cast<double>(SND_fn_fGetCurrentTime(h)) * 65536.0);
}

}  // extern "C"
