/*
 * Keeps one heap copy of the name of the saved game to load; a new name replaces and frees the
 * old, null clears it.
 */
#include "engine/game/world/detail/WOR_SavedGame.h"

#include <cstdlib>
#include <cstring>

char* ENG_g_pszSavedGameToLoad = nullptr;

void WOR_fn_vSetSavedGameToLoad(const char* pszName) {
    std::free(ENG_g_pszSavedGameToLoad);
    ENG_g_pszSavedGameToLoad = nullptr;
    if (!pszName) return;
    size_t n = std::strlen(pszName);
    ENG_g_pszSavedGameToLoad = static_cast<char*>(std::malloc(n + 1));
    if (ENG_g_pszSavedGameToLoad) std::memcpy(ENG_g_pszSavedGameToLoad, pszName, n + 1);
}
