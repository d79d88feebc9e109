#pragma once
// The game sound interface's entries used by the engine shell: its records
// and loaders, the start of the sound engine with the first world, and the
// pause and resume of every sound on deactivation.

void SND_fn_vInitGameSound();
void SND_fn_vCloseGameSound();
// Starts the sound engine from the settings; false when it cannot run.
bool SND_fn_bStartInterface();
// True between a successful start and the stop.
bool SND_fn_bInterfaceExists();
void SND_fn_vPauseAll(float fFadeTime);
void SND_fn_vResumeAll(float fFadeTime);
