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

// Events (EVT).
AI_Word AI_Function_EVT_PushWord(const AI_Word* args);          // word
AI_Word AI_Function_EVT_Post(const AI_Word* args);              // object, key, delay
AI_Word AI_Function_EVT_Next(const AI_Word* args);              // key of the event opened, or -1
AI_Word AI_Function_EVT_NextInRange(const AI_Word* args);       // lowest, highest key: as EVT_Next
AI_Word AI_Function_EVT_ReadWord(const AI_Word* args);          // the open event's next word
