#pragma once
// The AI runtime's start and stop as the engine shell drives them: the
// runtime's records, the search for the AI module beside the executable, its
// loading when the first world comes up, its relocation and its relink.
#include <cstdint>

constexpr int32_t AI_k_DLLNotFound = 3;

// 1 when an AI module was found: the engine runs its behaviour through it.
extern uint8_t AI_g_bUseDLL;
// 1 when the engine interprets the AI models of the bigfile instead.
extern uint8_t AI_g_bInterpretedModels;

// The AI module record: empty from the runtime's start until a module is
// loaded at the end of the engine's start-up.
struct AI_st_DLL {
    void* m_hModule;       // the loaded library; null when none
    void* m_pfnBootDLL;    // the module's boot entry; null when not resolved
    uint16_t m_uwKind;     // 'd', 'r' or 'f' for the library loaded; 0 when none
    uint8_t m_ucDLLFlag;   // handed to the module at boot; the engine only clears it
    void* m_pvRoot;        // the module's root object; null when not booted
};
// Null before the runtime's start and after its shutdown.
extern AI_st_DLL* AI_g_pstDLL;

// Creates the runtime's records (module record, engine record, message
// store, string pool, list table) and registers the two AI loaders (once per
// loader context). Called after the base layer, before the window.
void AI_fn_vInit();
// Resets the per-world state on a world restart; a higher level keeps more.
// The engine record and the AI instances of objects are not touched.
void AI_fn_vReinit(uint32_t ulLevel);
// Looks for the AI module beside the executable; its file name goes to
// szPath. AI_k_DLLNotFound when there is none.
int32_t AI_fn_lFindDLL(char* szPath, uint32_t ulSize);
// Loads and boots the module found by AI_fn_lFindDLL; false when none.
bool AI_fn_bLoadDLLOnDemand();
// Boots the loaded module again (after a heap compaction).
void AI_fn_vBootDLL();
bool AI_fn_bDLLLoaded();
// The loaded module's own frame, called by the AI frame step before any
// track runs; nothing while no module is loaded.
void AI_fn_vRunDLLFrame();
// The runtime's relocation step: its record pointers, their records, then
// every loaded AI model.
void AI_fn_vRelocateTables();
// Frees every record of the runtime (each one that exists) and clears its
// pointer. The loader registrations stay; the AI models are the loader's.
void AI_fn_vClose();
