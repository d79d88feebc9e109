#pragma once
// The name of the saved game to load at start, given on the command line.
// The saved-game manager and the AI read it.

// A copy on the C run-time heap, or null.
extern char* ENG_g_pszSavedGameToLoad;

// Replaces the name with a copy of pszName; null clears it.
void WOR_fn_vSetSavedGameToLoad(const char* pszName);
