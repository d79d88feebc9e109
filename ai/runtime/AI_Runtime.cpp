#include "ai/runtime/AI_Runtime.h"

#include <cstring>

#include "platform/file.h"

uint8_t AI_g_bUseDLL = 0;
uint8_t AI_g_bUseInterpreter = 1;

namespace {

// The AI modules in the order they are looked for: debug, release, final.
const char* const kModuleNames[] = {"AI_PC_D.DLL", "AI_PC_R.DLL", "AI_PC_F.DLL"};

}  // namespace

// The handle table and the AI records come with the AI runtime.
void AI_fn_vInitRuntime() {}

int32_t AI_fn_lFindDLL(char* szPath, uint32_t ulSize) {
    for (int32_t i = 0; i < 3; ++i) {
        if (GetFileAttributesA(kModuleNames[i]) == INVALID_FILE_ATTRIBUTES) continue;
        if (szPath && ulSize) {
            std::strncpy(szPath, kModuleNames[i], ulSize - 1);
            szPath[ulSize - 1] = '\0';
        }
        return i;
    }
    if (szPath && ulSize) szPath[0] = '\0';
    return AI_k_DLLNotFound;
}

// Booting a module needs the native table, which the AI runtime brings; until
// then no module is ever loaded and the engine stays on the interpreter.
bool AI_fn_bLoadDLLOnDemand() { return false; }
void AI_fn_vBootDLL() {}
bool AI_fn_bDLLLoaded() { return false; }
void AI_fn_vRelocateTables() {}

void AI_fn_vClose() {
    AI_g_bUseDLL = 0;
    AI_g_bUseInterpreter = 1;
}
