#include "engine/SNDvesk/SND_GameSound.h"

// The sound engine is not part of the program yet: the interface never
// starts, so there is nothing to pause or resume.
SND_st_GameSoundInterface SND_g_stGameSoundInterface = {};
bool SND_fn_bGameSoundReady() {
    return SND_g_stGameSoundInterface.m_ucDataLoaded && SND_g_stGameSoundInterface.m_ucEngineRunning;
}
void SND_fn_vInitGameSound() {}
void SND_fn_vCloseGameSound() {}
bool SND_fn_bStartInterface() { return false; }
bool SND_fn_bInterfaceExists() { return false; }
void SND_fn_vPauseAll(float) {}
void SND_fn_vResumeAll(float) {}
