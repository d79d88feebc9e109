#pragma once
// The texts of the box that tells the user that the sound driver is used by
// another application, in the game's language (Windows-1252, as the box
// shows them).
#include <cstdint>

// English for a language without its own texts.
void SND_fn_vGetSoundDriverBusyTexts(int32_t lLanguage, const char** pszTitle, const char** pszText);
