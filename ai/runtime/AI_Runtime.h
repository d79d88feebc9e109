#pragma once
// The AI runtime's start and stop as the engine shell drives them: the
// runtime's records, the search for the AI module beside the executable, its
// loading at the end of start-up, its boots, its relocation and its unload.
#include <cstdint>

#include "platform/aimodule/aimodule.h"

constexpr int32_t AI_k_DLLNotFound = 3;
// Characters of the path buffer AI_fn_lFindDLL fills.
constexpr uint32_t AI_k_DLLPathSize = 512;

// 1 when an AI module was found: the engine runs its behaviour through it.
extern uint8_t AI_g_bUseDLL;
// 1 when the engine interprets the AI models of the bigfile instead.
extern uint8_t AI_g_bInterpretedModels;
// Its address goes to the module at boot; cleared after every load attempt.
extern uint8_t AI_g_bBootFlag;

// The AI module record: empty from the runtime's start until a module is
// loaded at the end of the engine's start-up.
struct AI_st_DLL {
    void* m_hModule;                 // the loaded library; null when none
    AI_tdpfnBootDLL m_pfnBootDLL;    // the module's boot entry; null when not resolved
    uint16_t m_uwKind;               // 'd', 'r' or 'f' for the library loaded; 0 when none
    uint8_t m_ucDLLFlag;             // handed to the module at boot; the engine only clears it
    AI_cl_DLLRoot* m_pRoot;          // the module's root object; null when not booted
};
// Null before the runtime's start and after its shutdown.
extern AI_st_DLL* AI_g_pstDLL;

// Creates the runtime's records (module record, engine record, event queue,
// message store, string pool, menu context, game-state block, handle table,
// list table, reaction table) and registers the two AI loaders (once per
// loader context). Called after the base layer, before the window.
void AI_fn_vInit();
// Resets the per-world state on a world restart; a higher level keeps more.
// The engine record and the AI instances of objects are not touched.
void AI_fn_vReinit(uint32_t ulLevel);
// Looks for the AI module in the program's folder (never in the current
// folder): the path tried last goes to szPath (AI_k_DLLPathSize characters).
// 0, 1 or 2 for the name found; AI_k_DLLNotFound when there is none.
int32_t AI_fn_lFindDLL(char* szPath, uint32_t ulSize);
// The probe right after AI_fn_vInit: when a module is found and it loads and
// exports AI_BootDLL (it is freed again at once), the engine will run
// through it: AI_g_bUseDLL set, AI_g_bInterpretedModels cleared. A module
// that fails is reported and the engine stays on the interpreter.
void AI_fn_vProbeDLL();
// Loads the module found into the record; true when both the library and
// AI_BootDLL were obtained.
bool AI_fn_bLoadDLL(AI_st_DLL* pstDLL);
// Boots the loaded module (a fresh boot record) and links every loaded model
// to it, base models first. Nothing when AI_BootDLL is not resolved.
void AI_fn_vBootDLL(AI_st_DLL* pstDLL = AI_g_pstDLL);
// At the end of start-up: loads and boots the module when one is to be used
// and none is loaded. 0 on success or when nothing was to be done, -1 when
// the load failed.
int32_t AI_fn_bLoadDLLOnDemand();
// Unlinks every model, shuts the module down and frees it. Returns 0.
int32_t AI_fn_vUnloadDLL(AI_st_DLL* pstDLL);
bool AI_fn_bDLLLoaded();
// The loaded module's own frame, called by the AI frame step before any
// track runs; nothing while no module is booted.
void AI_fn_vRunDLLFrame();
// The runtime's relocation step: its record pointers, their records, then
// every loaded AI model.
void AI_fn_vRelocateTables();
// Frees every record of the runtime (each one that exists) and clears its
// pointer, unloading the module first. The loader registrations stay; the AI
// models are the loader's.
void AI_fn_vClose();

// The rest of the module's face.
#include "ai/runtime/detail/AI_DLLEngine.h"
#include "ai/runtime/detail/AI_Engine.h"
