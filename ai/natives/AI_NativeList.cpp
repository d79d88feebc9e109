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
    {0x2BE, AI_Function_SND_SetLineVolume},
    {0x2C8, AI_Function_SND_IsRequestPlaying},
    {0x2D1, AI_Function_SND_GetEventInfo},
    {0x2D4, AI_Function_SND_StopObjectSounds},
    {0x2D6, AI_Function_SND_SetKeyedPosition},
    {0x2D8, AI_Function_SND_SetUserByte},
    {0x2D9, AI_Function_SND_GetUserByte},
    {0x2DB, AI_Function_SND_PauseAll},
    {0x2E1, AI_Function_SND_GetObjectValue1},
    {0x2E2, AI_Function_SND_GetObjectValue2},
    {0x2E3, AI_Function_SND_GetObjectValue3},
    {0x2E4, AI_Function_SND_GetObjectValue4},
    {0x2E5, AI_Function_SND_ResumeAll},
    {0x2F3, AI_Function_SND_SetObjectParameter},
    {0x2F5, AI_Function_SND_GetObjectValueDefault},
    {0x301, AI_Function_SND_SetSwitch},
    {0x302, AI_Function_SND_SetSwitch1},
    {0x303, AI_Function_SND_GetSwitch},
    {0x304, AI_Function_SND_IsSwitchOn},
    {0x305, AI_Function_SND_FindSwitch},
    {0x30E, AI_Function_SND_SetSoundLanguage},
    {0x314, AI_Function_SND_SetReverb},
    {0x315, AI_Function_SND_RestoreReverb},
    {0x316, AI_Function_SND_SetLevelTableFlag},
    {0x318, AI_Function_SND_IsBankEventPlaying},
    {0xD3E, AI_Function_SND_Set3DMode},
    {0xD3F, AI_Function_SND_Get3DMode},
    {0xD40, AI_Function_SND_IsEAXAvailable},
    {0xD41, AI_Function_SND_SetEAX},
    {0xD42, AI_Function_SND_GetEAX},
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
