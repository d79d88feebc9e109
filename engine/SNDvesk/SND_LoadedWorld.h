#pragma once
// What the game sound interface knows of the main world being loaded: its
// bigfile entry and key, from which it finds the world's sound data.
#include <cstdint>

struct SND_st_LoadedWorld {
    int32_t lEntry;   // -1: none
    uint32_t ulKey;   // 0xFFFFFFFF: none
};

extern SND_st_LoadedWorld SND_g_stLoadedWorld;

// Told by the world loader for every main world it loads.
void SND_fn_vSetLoadedWorld(int32_t entry, uint32_t key);
