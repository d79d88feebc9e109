#pragma once
// The AI runtime's start and stop as the engine shell drives them: the
// runtime's records, the search for the AI module beside the executable, its
// loading when the first world comes up, its relocation and its relink.
#include <cstdint>

constexpr int32_t AI_k_DLLNotFound = 3;

// 1 when an AI module was found: the engine runs its behaviour through it.
extern uint8_t AI_g_bUseDLL;
// 1 when the engine interprets the AI models of the bigfile instead.
extern uint8_t AI_g_bUseInterpreter;

// Creates the runtime's records (handle table and the rest).
void AI_fn_vInitRuntime();
// Looks for the AI module beside the executable; its file name goes to
// szPath. AI_k_DLLNotFound when there is none.
int32_t AI_fn_lFindDLL(char* szPath, uint32_t ulSize);
// Loads and boots the module found by AI_fn_lFindDLL; false when none.
bool AI_fn_bLoadDLLOnDemand();
// Boots the loaded module again (after a heap compaction).
void AI_fn_vBootDLL();
bool AI_fn_bDLLLoaded();
void AI_fn_vRelocateTables();
void AI_fn_vClose();
