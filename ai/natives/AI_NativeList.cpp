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
    {0x10F, AI_Function_OBJ_Destroy},
    {0x120, AI_Function_OBJ_CreateText},
    {0x44E, AI_Function_WOR_LoadWorld},
    {0x450, AI_Function_WOR_SwitchToWorld},
    {0x384, AI_Function_EVT_PushWord},
    {0x38A, AI_Function_EVT_Post},
    {0x38D, AI_Function_EVT_Next},
    {0x38E, AI_Function_EVT_NextInRange},
    {0x390, AI_Function_EVT_ReadWord},
    {0x7D2, AI_Function_MSG_RegisterReceiver},
    {0x7D4, AI_Function_MSG_Send},
    {0x7D5, AI_Function_MSG_BeginDefinition},
    {0x7D6, AI_Function_MSG_AddArgType1},
    {0x7DA, AI_Function_MSG_EndDefinition},
    {0x7DC, AI_Function_MSG_GetIntArg},
    {0x7E0, AI_Function_MSG_SetIntArg},
    {0x7E7, AI_Function_MSG_GetSender},
    {0x985, AI_Function_NAV_RequestPath},
    {0x987, AI_Function_NAV_GetPathStatus},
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
