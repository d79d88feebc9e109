#pragma once
// How AI code reaches game objects other than the one it runs for: the
// objects that expressions name (another object's variables and functions)
// and the current world's AI reference object.
//
// The AI runtime sits below the object and world modules, so what it needs of
// them comes through a small set of services that the native library installs
// (it links both). Without them no address counts as an object and the world
// has no reference object.
#include <cstdint>

struct OBJ_cl_GameObject;
struct AI_st_Instance;

struct AI_st_ObjectServices {
    // True when the address is a live game object (not null, not freed).
    bool (*m_pfnIsLiveObject)(const OBJ_cl_GameObject* pstObject);
    // The current world's AI reference object, or null.
    OBJ_cl_GameObject* (*m_pfnWorldObject)();
};

// Installs the services (null restores the defaults).
void AI_fn_vSetObjectServices(const AI_st_ObjectServices* pstServices);
bool AI_fn_bIsLiveObject(const OBJ_cl_GameObject* pstObject);
// The AI instance of a live object with identity flag 0x1000; else null.
AI_st_Instance* AI_fn_pObjectInstance(const OBJ_cl_GameObject* pstObject);
OBJ_cl_GameObject* AI_fn_pWorldReferenceObject();
