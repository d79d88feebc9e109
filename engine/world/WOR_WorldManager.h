#pragma once
// The world manager as far as the engine's start-up uses it: it is also the
// project record of the bigfile (type 0x55C9, key 0x2000000 at start-up),
// read into the existing manager; the default manager serves when the
// bigfile has none. Each frame it applies the world requests collected
// during the frame; it is destroyed at shutdown.
#include <cstdint>

struct PRM_st_Table;

constexpr uint16_t WOR_k_ProjectType = 0x55C9;
constexpr uint32_t WOR_k_ProjectIdMax = 10;
// Exit code of a project record without its first three keys.
constexpr int WOR_k_ExitNoDefaultWorld = 2;

struct WOR_st_WorldManager {
    uint32_t m_ulParamTableKey;    // the project's parameter table; 0xFFFFFFFF: none
    PRM_st_Table* m_pstParamTable; // that table once loaded
    uint32_t m_ulDefaultWorldKey;  // the world started when none is named; 0xFFFFFFFF: none
    uint32_t m_ulPreloadKey;       // loaded with the project and kept by the loader
    uint32_t m_ulKey4;
    uint32_t m_ulKey5;
    uint32_t m_ulFlags;
    uint16_t m_uwIdCount;
    uint16_t m_auwIds[WOR_k_ProjectIdMax];
    uint32_t m_ulObjectLoadMask;   // all bits set at creation
    uint32_t m_ulWorldListKey;
    uint32_t m_ulDefaultTextureKey;
    uint8_t m_bCrossWorld;         // the cross-world flag, cleared when the first world starts
};

extern WOR_st_WorldManager* WOR_g_pstWorldManager;

// The default manager: no key, no world.
WOR_st_WorldManager* WOR_fn_poNewWorldManager();
void WOR_fn_vDestroyWorldManager(WOR_st_WorldManager* pstManager);
// The loader's handler of the project record (type 0x55C9): reads the
// project into the existing manager (created when there is none) and
// returns it. A record shorter than its first three keys (default world,
// parameter table, preload) ends the program with exit code 2 after the
// message "The open project does not have a default world".
void* WOR_fn_pLoadProject(int32_t lEntry, uintptr_t ulUser, uintptr_t, uintptr_t);
// Applies the world requests of the frame that just ended.
void WOR_fn_vProcessRequests();
void WOR_fn_vRelocateWorldManager(WOR_st_WorldManager* pstManager);
