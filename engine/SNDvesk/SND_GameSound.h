#pragma once
// The game sound interface's entries used by the engine shell: its records
// and loaders, the start of the sound engine with the first world, and the
// pause and resume of every sound on deactivation.
#include <cstdint>

// The game sound interface record, as far as others read it: its two
// readiness bytes, set by the interface's start.
struct SND_st_GameSoundInterface {
    uint8_t m_ucDataLoaded;     // the sound data is loaded
    uint8_t m_ucEngineRunning;  // the sound engine runs
};
extern SND_st_GameSoundInterface SND_g_stGameSoundInterface;
// Both readiness bytes set: sound requests may play.
bool SND_fn_bGameSoundReady();

void SND_fn_vInitGameSound();
void SND_fn_vCloseGameSound();
// Starts the sound engine from the settings; false when it cannot run.
bool SND_fn_bStartInterface();
// True between a successful start and the stop.
bool SND_fn_bInterfaceExists();
void SND_fn_vPauseAll(float fFadeTime);
void SND_fn_vResumeAll(float fFadeTime);
