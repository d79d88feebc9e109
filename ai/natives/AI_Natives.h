#pragma once
// The AI native function library: engine functions that AI code calls by
// 16-bit id. Every native takes its 32-bit argument words (first argument
// first; a vector or matrix result buffer ahead of them when it returns one)
// and hands back its result as one word, a float as the word of its bits, a
// pointer (a text, an object, an address) as its pointer word (AI_Engine.h).
// String arguments are released to the temporary string pool once read, on
// every path; string results are pool texts or constant texts.
#include "ai/runtime/AI_Engine.h"

// Hands the library's {id, native} list to the AI runtime's registration.
void AI_fn_vInstallNativeLibrary();
const AI_st_NativePair* AI_fn_pNativeLibrary(size_t* pCount);

// Traces and console (DBG).
AI_Word AI_Function_DBG_NopA(const AI_Word* args);
AI_Word AI_Function_DBG_Print(const AI_Word* args);
AI_Word AI_Function_DBG_Zero12(const AI_Word* args);
AI_Word AI_Function_DBG_MinusOne15(const AI_Word* args);
AI_Word AI_Function_DBG_Identity(const AI_Word* args);

// The current object (OBJ). Vectors pass by address.
AI_Word AI_Function_OBJ_GetPosition(const AI_Word* args);   // vector result
AI_Word AI_Function_OBJ_SetPosition(const AI_Word* args);
AI_Word AI_Function_OBJ_CreateText(const AI_Word* args);   // string, font key, colour, size (float): object
AI_Word AI_Function_OBJ_Destroy(const AI_Word* args);

// Path requests of the current object's navigation object (NAV).
AI_Word AI_Function_NAV_RequestPath(const AI_Word* args);     // unread word, start, target (by address)
AI_Word AI_Function_NAV_GetPathStatus(const AI_Word* args);   // 0 searching, 1 found, 2 none or failed

// Worlds (WOR).
AI_Word AI_Function_WOR_LoadWorld(const AI_Word* args);     // key, as next main world: taken (bool)
AI_Word AI_Function_WOR_SwitchToWorld(const AI_Word* args);  // key, release current, value byte: request code

// Messages (MSG): message ids 0 to 999, argument indexes from 0.
AI_Word AI_Function_MSG_BeginDefinition(const AI_Word* args);   // message
AI_Word AI_Function_MSG_AddArgType1(const AI_Word* args);
AI_Word AI_Function_MSG_EndDefinition(const AI_Word* args);
AI_Word AI_Function_MSG_RegisterReceiver(const AI_Word* args);  // message, parameter, track (255: running): receiver
AI_Word AI_Function_MSG_Send(const AI_Word* args);              // message, object list (0: all), count, filter: served
AI_Word AI_Function_MSG_GetSender(const AI_Word* args);         // the sender of the send in progress
AI_Word AI_Function_MSG_GetIntArg(const AI_Word* args);         // message, index: value
AI_Word AI_Function_MSG_SetIntArg(const AI_Word* args);         // message, index, value

// Sound (SND): the game sound interface's AI functions; floats as their bits.
AI_Word AI_Function_SND_SetLineVolume(const AI_Word* args);         // line, dB
AI_Word AI_Function_SND_IsRequestPlaying(const AI_Word* args);      // request: boolean
AI_Word AI_Function_SND_StopObjectSounds(const AI_Word* args);      // fade, curve
AI_Word AI_Function_SND_PauseAll(const AI_Word* args);              // fade, curve
AI_Word AI_Function_SND_ResumeAll(const AI_Word* args);             // fade, curve
AI_Word AI_Function_SND_IsBankEventPlaying(const AI_Word* args);    // bank, event: boolean
AI_Word AI_Function_SND_GetEventInfo(const AI_Word* args);          // bank, event: length or -2
AI_Word AI_Function_SND_GetObjectValue1(const AI_Word* args);       // lip code 1 (0x7878 without)
AI_Word AI_Function_SND_GetObjectValue2(const AI_Word* args);       // lip code 2
AI_Word AI_Function_SND_GetObjectValue3(const AI_Word* args);       // lip value 1 (float)
AI_Word AI_Function_SND_GetObjectValue4(const AI_Word* args);       // lip value 2 (float)
AI_Word AI_Function_SND_GetObjectValueDefault(const AI_Word* args); // 0x7878
AI_Word AI_Function_SND_SetObjectParameter(const AI_Word* args);    // index 0 to 7, value
AI_Word AI_Function_SND_SetUserByte(const AI_Word* args);           // index 0 to 31, byte
AI_Word AI_Function_SND_GetUserByte(const AI_Word* args);           // index: byte
AI_Word AI_Function_SND_SetKeyedPosition(const AI_Word* args);      // position (by address), key
AI_Word AI_Function_SND_SetSwitch(const AI_Word* args);             // key, value
AI_Word AI_Function_SND_SetSwitch1(const AI_Word* args);            // key, byte
AI_Word AI_Function_SND_GetSwitch(const AI_Word* args);             // key: value
AI_Word AI_Function_SND_IsSwitchOn(const AI_Word* args);            // key: boolean
AI_Word AI_Function_SND_FindSwitch(const AI_Word* args);            // key, byte: boolean
AI_Word AI_Function_SND_SetSoundLanguage(const AI_Word* args);      // switch
AI_Word AI_Function_SND_SetReverb(const AI_Word* args);             // environment slot
AI_Word AI_Function_SND_RestoreReverb(const AI_Word* args);
AI_Word AI_Function_SND_SetLevelTableFlag(const AI_Word* args);     // flag
AI_Word AI_Function_SND_Set3DMode(const AI_Word* args);             // mode
AI_Word AI_Function_SND_Get3DMode(const AI_Word* args);
AI_Word AI_Function_SND_IsEAXAvailable(const AI_Word* args);
AI_Word AI_Function_SND_SetEAX(const AI_Word* args);                // on: accepted
AI_Word AI_Function_SND_GetEAX(const AI_Word* args);
// Events (EVT).
AI_Word AI_Function_EVT_PushWord(const AI_Word* args);          // word
AI_Word AI_Function_EVT_Post(const AI_Word* args);              // object, key, delay
AI_Word AI_Function_EVT_Next(const AI_Word* args);              // key of the event opened, or -1
AI_Word AI_Function_EVT_NextInRange(const AI_Word* args);       // lowest, highest key: as EVT_Next
AI_Word AI_Function_EVT_ReadWord(const AI_Word* args);          // the open event's next word
