#pragma once
// Worlds: the current world, the request key lists, environments and settings,
// the thread-safe world, relocation and the loaded records of worlds. The
// world record itself is in record/WOR_Record.h.
#include <cstdint>

#include "engine/foundation/records/world/WOR_Record.h"

// ---- Globals ------------------------------------------------------------------------
extern WOR_cl_World* WOR_g_pstCurrentWorld;
extern BAS_st_Array<uint32_t> WOR_g_stIncludeRequestKeys;
extern BAS_st_Array<uint32_t> WOR_g_stPreloadRequestKeys;
extern uint32_t WOR_g_ulFirstWorldRequestKey;

// ---- Life cycle ---------------------------------------------------------------------
WOR_cl_World* WOR_fn_poNewWorld(uint32_t kind);
// Frees every block the record owns and the record itself, without touching
// the objects, views or records its tables point at. The world's release
// empties those first; this is its last step.
void WOR_fn_vFreeWorldRecord(WOR_cl_World* world);

// ---- World-request key lists --------------------------------------------------------
void WOR_fn_vInitRequestKeyLists();
void WOR_fn_vFreeRequestKeyLists();
void WOR_fn_vFreeGlobalLists();
void WOR_fn_vRelocateRequestKeyLists();
uint32_t WOR_fn_vAppendRequestKeyA(uint32_t key);
uint32_t WOR_fn_vAppendRequestKeyB(uint32_t key);
void WOR_fn_vSetRequestFirstKey(uint32_t key);
bool WOR_fn_bRequestKeysPending();
bool WOR_fn_bIsSubWorldHeldOnce(WOR_cl_World* host, WOR_cl_World* world);
// A sub-world joins its host's kept sub-worlds (once): the current world for
// kind 1; for kinds 2 and 3 the world manager's switch target, else its next
// main world. Nothing for a main world or without a host.
void WOR_fn_vKeepInHostWorld(WOR_cl_World* world);
// The current world's AI reference object, or null.
OBJ_cl_GameObject* WOR_fn_poGetWorldObject();

// ---- Environment and settings -------------------------------------------------------
void WOR_fn_vCopyEnvironment(WOR_cl_World* world, WOR_st_EnvironmentHolder* holder);
// The current world's environment becomes the blend of a and b by the factor.
void WOR_fn_vBlendEnvironments(WOR_st_EnvironmentHolder* a, WOR_st_EnvironmentHolder* b, float factor);
void WOR_fn_vSetEnvironmentColor(const float* color, uint32_t slot);
void WOR_fn_vSetEnvironmentColorARGB(uint32_t argb, uint32_t slot);
float* WOR_fn_pGetEnvironmentColor(WOR_cl_World* world, uint32_t slot);
uint32_t WOR_fn_ulGetEnvironmentColorARGB(uint32_t slot);
inline uint32_t WOR_fn_ulGetEnvironmentObjectKey(const WOR_cl_World* w) { return w->m_ulEnvironmentObjectKey; }
inline void WOR_fn_vSetEnvironmentObjectKey(WOR_cl_World* w, uint32_t key) { w->m_ulEnvironmentObjectKey = key; }
uint32_t WOR_fn_ulGetSettingsKey(const WOR_cl_World* world, uint32_t id);
inline uint32_t WOR_fn_ulGetDefaultSettingsKey(const WOR_cl_World* w) { return w->m_stSettings.ulDefaultKey; }

// ---- Safe data -----------------------------------------------------------------------
// On a thread that reads safe data: this frame's copy of the world (the
// current world while the snapshot holds none); else the current world.
WOR_cl_World* WOR_fn_poGetThreadWorld();

// ---- Relocation ------------------------------------------------------------------------
void WOR_fn_vRelocateWorld(WOR_cl_World* world);
void WOR_fn_vRelocateDrawCommands(BAS_st_Array<GFX_st_DrawCommand>* array);
void WOR_fn_vRelocateViewports(BAS_st_Array<WOR_st_ViewportEntry>* array);
void WOR_fn_vRelocateObjectValues(BAS_st_Array<WOR_st_ObjectValue>* array);
void WOR_fn_vRelocateRecords8(BAS_st_Array<WOR_st_FreezeEntry>* array);
void WOR_fn_vRelocatePointerArray(BAS_st_ArrayBase* array);
void WOR_fn_vRelocateEnvironmentHolder(WOR_st_EnvironmentHolder** holder);
void WOR_fn_vRelocateSettingsBlock(WOR_st_SettingsBlock* block);

// ---- Loaded records ------------------------------------------------------------------------
// The record loaded for the key (null when none or not loaded).
void* WOR_fn_pFindLoadedRecord(uint32_t key);
void WOR_fn_vSetWorldRecord(WOR_cl_World* world, void* record);
uint32_t WOR_fn_ulGetWorldEnvironmentObjectKey(uint32_t worldKey);
OBJ_cl_GameObject* WOR_fn_poGetWorldEnvironmentObject(uint32_t worldKey);
// The current holder takes the environment of the first sub-world's (or
// this world's) environment object, else the world's default environment.
void WOR_fn_vResetCurrentEnvironment(WOR_cl_World* world);
// The offset of the world the object comes from (its world id's key, looked
// up among the loaded records), or a zero vector.
MATH_st_Vector* WOR_fn_poGetLoadedRecordByKey(OBJ_cl_GameObject* object);
