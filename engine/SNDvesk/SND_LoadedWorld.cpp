/*
 * Remembers one entry and key pair; a later call replaces both.
 */
#include "engine/SNDvesk/SND_LoadedWorld.h"

SND_st_LoadedWorld SND_g_stLoadedWorld = {-1, 0xFFFFFFFFu};

void SND_fn_vSetLoadedWorld(int32_t entry, uint32_t key) {
    SND_g_stLoadedWorld.lEntry = entry;
    SND_g_stLoadedWorld.ulKey = key;
}
