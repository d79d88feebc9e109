#pragma once
// How AI code reaches game objects other than the one it runs for: the
// objects that expressions name (another object's variables and functions)
// and the current world's AI reference object.
//
// The AI runtime sits below the object and world modules, the sequences and
// the game sound, so what it needs of them comes through its service table,
// which the program fills at start-up (engine/program/exe). Without its entries no
// address counts as an object and the world has no reference object.
#include <cstdint>

struct OBJ_cl_GameObject;
struct AI_st_Instance;
struct SEQ_st_Sequence;

// The table's fields, each declared once as X(T, return type, field,
// parameters); the struct below and the program's fill list
// (engine/program/exe/ENG_Services.cpp) are both made from this list.
#define AI_OBJECT_SERVICES(X, T)                                                                                      \
    /* True when the address is a live game object (not null, not freed). */                                          \
    X(T, bool, m_pfnIsLiveObject, (const OBJ_cl_GameObject* pstObject))                                               \
    /* The current world's AI reference object, or null. */                                                           \
    X(T, OBJ_cl_GameObject*, m_pfnWorldObject, ())                                                                    \
    /* Calls pfn(object, argument) for each object of one of the current                                              \
       world's object tables (its category table number), in order; nothing                                           \
       without a current world. */                                                                                    \
    X(T, void, m_pfnForEachObjectInTable,                                                                             \
      (uint32_t ulTable, void (*pfn)(OBJ_cl_GameObject*, void*), void* pvArgument))                                  \
    /* Releases a sequence record that AI data held a reference to. Without                                           \
       it the reference is given back and the record stays with its loader,                                           \
       as for the records whose owners' release is not in the engine. */                                              \
    X(T, void, m_pfnReleaseSequence, (SEQ_st_Sequence * pstSequence))                                                 \
    /* True while the game sound interface is up. Without it the game sound                                           \
       counts as down: no sound request plays for the sound waits. */                                                 \
    X(T, bool, m_pfnSoundInterfaceReady, ())                                                                          \
    /* The request playing on an object's sound component (-1 none, and for                                           \
       an object without one). Without it no object's sound plays. */                                                 \
    X(T, int32_t, m_pfnObjectSoundRequest, (const OBJ_cl_GameObject* pstObject))                                      \
    /* True while a sound request with this id plays (false for -1); the                                              \
       sound engine answers it without its lock. Without it no request plays. */                                      \
    X(T, bool, m_pfnSoundRequestPlaying, (int32_t lRequest))

struct AI_st_ObjectServices {
#define AI_OBJECT_SERVICE_FIELD(T, type, field, params) type(*field) params;
    AI_OBJECT_SERVICES(AI_OBJECT_SERVICE_FIELD, AI_st_ObjectServices)
#undef AI_OBJECT_SERVICE_FIELD
};

extern AI_st_ObjectServices AI_g_stObjectServices;
// The table before start-up fills it and after shutdown clears it: every
// entry does nothing (engine/foundation/debug/ENG_ServiceDefaults.h).
extern const AI_st_ObjectServices AI_k_stDefaultObjectServices;
bool AI_fn_bIsLiveObject(const OBJ_cl_GameObject* pstObject);
// The AI instance of a live object with identity flag 0x1000; else null.
AI_st_Instance* AI_fn_pObjectInstance(const OBJ_cl_GameObject* pstObject);
OBJ_cl_GameObject* AI_fn_pWorldReferenceObject();
