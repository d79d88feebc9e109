#include "sound/include/SNDinclude.h"

#include <new>

#include "platform/kernel/kernel_api.h"

struct SND_Timer {
    int32_t bPaused;
    int64_t llStart;
    int64_t llPause;
};

namespace {

bool isTimer(SND_hTimer h) { return h && h != SND_k_hNoTimer; }

bool readCounter(int64_t* pllNow) {
    LARGE_INTEGER stNow;
    if (!QueryPerformanceCounter(&stNow)) return false;
    *pllNow = stNow.QuadPart;
    return true;
}

}  // namespace

extern "C" {

void SND_fn_vInitTimer() {}
void SND_fn_vDesinitTimer() {}
void SND_fn_vSynchroTimer() {}

SND_hTimer SND_fn_hCreateTimer() {
    int64_t llNow;
    if (!readCounter(&llNow)) return SND_k_hNoTimer;
    void* pv = SND_fn_pvMallocSnd(sizeof(SND_Timer));
    if (!pv) return SND_k_hNoTimer;
    return new (pv) SND_Timer{0, llNow, 0};
}

void SND_fn_vResetTimer(SND_hTimer h) {
    int64_t llNow;
    if (!isTimer(h) || !readCounter(&llNow)) return;
    h->llStart = llNow;
    h->bPaused = 0;
}

void SND_fn_vPauseTimer(SND_hTimer h) {
    int64_t llNow;
    if (!isTimer(h) || h->bPaused || !readCounter(&llNow)) return;
    h->llPause = llNow;
    h->bPaused = 1;
}

void SND_fn_vResumeTimer(SND_hTimer h) {
    int64_t llNow;
    if (!isTimer(h) || !h->bPaused || !readCounter(&llNow)) return;
    h->bPaused = 0;
    h->llStart += llNow - h->llPause;
}

void SND_fn_vDestroyTimer(SND_hTimer h) {
    if (isTimer(h)) SND_fn_vFreeSnd(h);
}

float SND_fn_fGetCurrentTime(SND_hTimer h) {
    if (!isTimer(h)) return 0.0f;
    LARGE_INTEGER stFrequency;
    if (!QueryPerformanceFrequency(&stFrequency) || stFrequency.QuadPart == 0) return 0.0f;
    int64_t llEnd = h->llPause;
    if (!h->bPaused && !readCounter(&llEnd)) return 0.0f;
    long double ldElapsed = static_cast<long double>(llEnd - h->llStart) / stFrequency.QuadPart;
    return static_cast<float>(ldElapsed);
}

SndReal SND_fn_rGetCurrentTime(SND_hTimer h) {
    return SND_fn_lTruncateFloat(static_cast<double>(SND_fn_fGetCurrentTime(h)) * 65536.0);
}

}  // extern "C"
