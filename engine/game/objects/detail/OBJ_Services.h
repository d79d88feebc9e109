#pragma once
// What the object module needs of the world module above it. The program
// fills the table at start-up and clears it at shutdown (engine/program/exe); tests
// install the entries they need. An empty entry answers as if no world
// manager existed: every load and world bit set, every world loaded, no
// current world, no light-object list to keep.
#include <cstdint>

struct OBJ_cl_GameObject;
struct WOR_cl_World;

// The table's fields, each declared once as X(T, return type, field,
// parameters); the struct below and the program's fill list
// (engine/program/exe/ENG_Services.cpp) are both made from this list.
#define OBJ_WORLD_SERVICES(X, T)                                                                                      \
    /* The manager's object load mask: a record is skipped when the mask has                                          \
       no bit outside the record's exclusion mask. */                                                                 \
    X(T, uint32_t, m_pfnObjectLoadMask, ())                                                                           \
    /* The loaded-world set that world-masked object lists test against. */                                           \
    X(T, const uint32_t*, m_pfnWorldMask, ())                                                                         \
    /* The current world's list of light objects: attaching an object created                                         \
       for the AI to a light lists the light object, detaching takes it out. */                                       \
    X(T, void, m_pfnAddLightObject, (OBJ_cl_GameObject* poLightObject))                                               \
    X(T, void, m_pfnRemoveLightObject, (OBJ_cl_GameObject* poLightObject))                                            \
    /* Whether the world of a key is loaded; unloaded worlds leave the                                                \
       world-id tables. */                                                                                            \
    X(T, bool, m_pfnIsWorldLoaded, (uint32_t ulKey))                                                                  \
    /* The current world, whose tables cache object identities. */                                                    \
    X(T, WOR_cl_World*, m_pfnCurrentWorld, ())                                                                        \
    /* Objects made at run time join the current world and leave it. */                                               \
    X(T, void, m_pfnAddGameObject,                                                                                    \
      (WOR_cl_World* pstWorld, OBJ_cl_GameObject* poObject, uint8_t ucActivity, uint8_t ucVisibility))                \
    X(T, void, m_pfnRemoveGameObject, (OBJ_cl_GameObject* poObject, WOR_cl_World* pstWorld))

struct OBJ_st_WorldServices {
#define OBJ_WORLD_SERVICE_FIELD(T, type, field, params) type(*field) params;
    OBJ_WORLD_SERVICES(OBJ_WORLD_SERVICE_FIELD, OBJ_st_WorldServices)
#undef OBJ_WORLD_SERVICE_FIELD
};
extern OBJ_st_WorldServices OBJ_g_stWorldServices;
// The table before start-up fills it and after shutdown clears it: every
// entry does nothing (engine/foundation/debug/ENG_ServiceDefaults.h).
extern const OBJ_st_WorldServices OBJ_k_stDefaultWorldServices;
