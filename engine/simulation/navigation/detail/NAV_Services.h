#pragma once
// What navigation needs of the object and world modules above it. The
// program fills the table at start-up and clears it at shutdown
// (engine/program/exe); tests install the entries they need. Without an entry the
// step it serves is skipped: no current world, no object box.
#include <cstdint>

struct GEO_st_Box;
struct OBJ_cl_GameObject;
struct WOR_cl_World;

// The table's fields, each declared once as X(T, return type, field,
// parameters); the struct below and the program's fill list
// (engine/program/exe/ENG_Services.cpp) are both made from this list.
#define NAV_WORLD_SERVICES(X, T)                                                                                      \
    X(T, WOR_cl_World*, m_pfnCurrentWorld, ())                                                                        \
    X(T, void, m_pfnChangeIdentityFlags, (OBJ_cl_GameObject* poObject, uint32_t ulIdentity))                          \
    X(T, void, m_pfnChangeStatusFlags, (OBJ_cl_GameObject* poObject, uint16_t uwStatus))                              \
    /* Moves the object to the world's tables that fit its new status. */                                             \
    X(T, void, m_pfnChangeObjectTableState,                                                                           \
      (WOR_cl_World* pstWorld, OBJ_cl_GameObject* poObject, uint16_t uwPrevious, uint8_t ucFade))                     \
    X(T, void, m_pfnSetAutoDistanceClasses, (OBJ_cl_GameObject* poObject))                                            \
    /* The object's world box (null without one), or its box in the frame's                                           \
       safe-data snapshot. */                                                                                         \
    X(T, const GEO_st_Box*, m_pfnGetObjectBox, (OBJ_cl_GameObject* poObject, bool bFromSafeData))

struct NAV_st_WorldServices {
#define NAV_WORLD_SERVICE_FIELD(T, type, field, params) type(*field) params;
    NAV_WORLD_SERVICES(NAV_WORLD_SERVICE_FIELD, NAV_st_WorldServices)
#undef NAV_WORLD_SERVICE_FIELD
};
extern NAV_st_WorldServices NAV_g_stWorldServices;
// The table before start-up fills it and after shutdown clears it: every
// entry does nothing (engine/foundation/debug/ENG_ServiceDefaults.h).
extern const NAV_st_WorldServices NAV_k_stDefaultWorldServices;
