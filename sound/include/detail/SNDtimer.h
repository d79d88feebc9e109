#pragma once
// Pausable timers on the performance counter. A timer belongs to the record
// that made it and is used under that record's lock.
//
// What the game's side times (request fades, volume fades, the volumetric
// sounds' spawns and timed stops) runs on the game's clock: when the program
// advances the game in fixed steps, those timers follow the steps, so that
// when a fade ends a request or a spawn sends one does not depend on how fast
// the frames ran. The mixer's and the propagation thread's own timing stays
// on the performance counter.
#include <cstdint>

#include "sound/include/detail/SNDmath.h"

struct SND_Timer;
typedef SND_Timer* SND_hTimer;
// What creation answers when no timer can be had; every function accepts it
// (and null) and does nothing with it.
#define SND_k_hNoTimer (reinterpret_cast<SND_hTimer>(static_cast<intptr_t>(-2)))

extern "C" {

void SND_fn_vInitTimer();
void SND_fn_vDesinitTimer();
void SND_fn_vSynchroTimer();

SND_hTimer SND_fn_hCreateTimer();
// A timer on the game's clock: in fixed steps it reads the steps the program
// has taken (it stands still within a frame; the system layer's service
// table gives it), otherwise the performance counter, as SND_fn_hCreateTimer.
SND_hTimer SND_fn_hCreateGameTimer();
void SND_fn_vResetTimer(SND_hTimer hTimer);
void SND_fn_vPauseTimer(SND_hTimer hTimer);
void SND_fn_vResumeTimer(SND_hTimer hTimer);
void SND_fn_vDestroyTimer(SND_hTimer hTimer);
// Seconds since the start, paused time excluded.
float SND_fn_fGetCurrentTime(SND_hTimer hTimer);
SndReal SND_fn_rGetCurrentTime(SND_hTimer hTimer);

}  // extern "C"
