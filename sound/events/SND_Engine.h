#pragma once
// The sound engine's start and stop for the game: the order in which every
// layer is brought up (error layer, options, the default sound-object type,
// microphones, requests, the voice manager with its renderer, the random
// generator, the resource and data tables, the timers) and taken down again;
// and the voice layer's engine-facing start, stop and frame step.
#include <cstdint>

struct SND_st_CoreServices;

// What the game hands to the engine start, in this order.
struct SND_tdstInitRecord {
    void* hInstance;               // the program's module instance (not read)
    void* hWindow;                 // the window the renderer plays for; may be null
    const char* szSoftDirectory;   // where the engine's options file lies
};

// Start-up, under the sound lock. True when the voice manager and its
// renderer started; the engine is up even when they did not (a send works,
// nothing is heard).
bool SND_fn_bInitSound(const SND_tdstInitRecord* pRecord);
// Shutdown: 0 when the engine was not up; else whether the supervision
// library was loaded (and is now unloaded). No other thread may call into the
// engine once shutdown began.
int32_t SND_fn_bDesInitSound();

// Whether the engine is up, and whether its renderer started with it.
bool SND_fn_bIsSoundEngineUp();
bool SND_fn_bIsSoundRendererUp();

// ---- The voice layer's engine-facing entries (sound lock held) ----
// 1 when the voice manager started: resource voices freed, start-up format
// (two channels at the options' "Output frequency", 44100 without it),
// microphones emptied, the voice manager started for the record's window,
// the theme stream list made, playing sequences emptied.
int32_t SND_fn_lInitVoices(const SND_tdstInitRecord* pRecord);
// Destroys the theme stream list; stops the voice manager when it had started.
void SND_fn_vDesInitVoices();
// Once per frame: the voice manager's frame step, then the theme stream
// players' step under the tool lock.
void SND_fn_vUpdateVoices();

// Project unload: the event layer forgets the current project.
void SND_fn_vClearCurrentProjectPointer();

// The entries of the core's service table that this layer answers (events,
// requests and their levels, the type map, resources) and the voice layer's.
void SND_fn_vFillEventServices(SND_st_CoreServices* pServices);

// The rest of the module's face.
#include "sound/events/detail/SND_Events.h"
#include "sound/events/detail/SND_Micro.h"
#include "sound/events/detail/SND_Requests.h"
#include "sound/events/detail/SND_Types.h"
#include "sound/events/detail/SND_Volumes.h"
