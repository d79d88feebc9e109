#pragma once
// What navigation needs of the object and world modules above it. The
// program fills the table at start-up and clears it at shutdown
// (engine/exe); tests install the entries they need. Without an entry the
// step it serves is skipped: no current world, no object box.
#include <cstdint>

struct GEO_st_Box;
struct OBJ_cl_GameObject;
struct WOR_cl_World;

struct NAV_st_WorldServices {
    WOR_cl_World* (*m_pfnCurrentWorld)();
    void (*m_pfnChangeIdentityFlags)(OBJ_cl_GameObject* poObject, uint32_t ulIdentity);
    void (*m_pfnChangeStatusFlags)(OBJ_cl_GameObject* poObject, uint16_t uwStatus);
    // Moves the object to the world's tables that fit its new status.
    void (*m_pfnChangeObjectTableState)(WOR_cl_World* pstWorld, OBJ_cl_GameObject* poObject, uint16_t uwPrevious,
                                        uint8_t ucFade);
    void (*m_pfnSetAutoDistanceClasses)(OBJ_cl_GameObject* poObject);
    // The object's world box (null without one), or its box in the frame's
    // safe-data snapshot.
    const GEO_st_Box* (*m_pfnGetObjectBox)(OBJ_cl_GameObject* poObject, bool bFromSafeData);
};
extern NAV_st_WorldServices NAV_g_stWorldServices;
