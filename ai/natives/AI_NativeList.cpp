#include "ai/natives/AI_Natives.h"

namespace {

// The registration list: one pair per id; a function may serve two ids.
const AI_st_NativePair g_astNatives[] = {
    {0x0A, AI_Function_DBG_NopA},
    {0x0E, AI_Function_DBG_Print},
    {0x12, AI_Function_DBG_Zero12},
    {0x15, AI_Function_DBG_MinusOne15},
    {0x17, AI_Function_DBG_Identity},
    {0x46B, AI_Function_DBG_Identity},
    {0x102, AI_Function_OBJ_GetPosition},
    {0x103, AI_Function_OBJ_SetPosition},
    {0x44E, AI_Function_WOR_LoadWorld},
    {0x450, AI_Function_WOR_SwitchToWorld},
};

}  // namespace

const AI_st_NativePair* AI_fn_pNativeLibrary(size_t* pCount) {
    *pCount = sizeof(g_astNatives) / sizeof(g_astNatives[0]);
    return g_astNatives;
}

void AI_fn_vInstallNativeLibrary() {
    size_t count;
    const AI_st_NativePair* pairs = AI_fn_pNativeLibrary(&count);
    AI_fn_vSetNativeList(pairs, count);
}
