#include "engine/SNDvesk/SND_GameSound.h"

// The sound engine is not part of the program yet: the interface never
// starts, so there is nothing to pause or resume.
void SND_fn_vInitGameSound() {}
void SND_fn_vCloseGameSound() {}
bool SND_fn_bStartInterface() { return false; }
bool SND_fn_bInterfaceExists() { return false; }
void SND_fn_vPauseAll(float) {}
void SND_fn_vResumeAll(float) {}
