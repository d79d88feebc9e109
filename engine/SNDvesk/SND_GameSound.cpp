#include "engine/SNDvesk/SND_GameSound.h"

#include <cstdint>

namespace {

uint8_t s_bPaused = 0;

}  // namespace

void SND_fn_vInitGameSound() {}
void SND_fn_vCloseGameSound() { s_bPaused = 0; }
// The sound engine is not part of the program yet: the interface never starts.
bool SND_fn_bStartInterface() { return false; }
bool SND_fn_bInterfaceExists() { return false; }
void SND_fn_vPauseAll(float) { s_bPaused = 1; }
void SND_fn_vResumeAll(float) { s_bPaused = 0; }
