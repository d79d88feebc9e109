#pragma once
// The one service table of the lights: the calls they make upward, to the
// visuals and game objects that lie above them, and to the frame's safe-data
// record. The program fills it at start-up (engine/program/exe) and clears it at
// shutdown; tests install it through their kit.
#include <cstdint>

struct LIG_st_Light;
struct GFX_st_Visual;
struct OBJ_cl_GameObject;

// The table's fields, each declared once as X(T, return type, field,
// parameters); the struct below and the program's fill list
// (engine/program/exe/ENG_Services.cpp) are both made from this list.
#define LIG_SERVICES(X, T)                                                                                            \
    /* Removes the light from a visual's light list (the caster lists of a                                            \
       light that stops casting, or is unlinked). */                                                                  \
    X(T, void, m_pfnRemoveVisualLight, (GFX_st_Visual * pstVisual, LIG_st_Light * pstLight, uint32_t ulUnlink))       \
    /* Drops one reference on a game object (the attached object). */                                                \
    X(T, void, m_pfnReleaseGameObject, (OBJ_cl_GameObject * poObject, uint8_t ucReleaseNavshapes))                    \
    /* Room for bytes in this frame's arena and its handle; null (nothing                                             \
       taken) when they do not fit. */                                                                                \
    X(T, void*, m_pfnReserve, (uint32_t ulBytes, uint32_t* pulHandle))                                                \
    /* The address a handle of this frame names when the bytes lie inside                                             \
       what was stored; null otherwise (a handle of an earlier frame). */                                             \
    X(T, void*, m_pfnHandleAddress, (uint32_t ulHandle, uint32_t ulBytes))                                            \
    /* The frame's copy of a light, or null. */                                                                       \
    X(T, LIG_st_Light*, m_pfnLightCopy, (const LIG_st_Light* pstLight))                                               \
    /* True while the calling thread reads the safe data. */                                                          \
    X(T, bool, m_pfnThreadReadsSafeData, ())

struct LIG_st_Services {
#define LIG_SERVICE_FIELD(T, type, field, params) type(*field) params;
    LIG_SERVICES(LIG_SERVICE_FIELD, LIG_st_Services)
#undef LIG_SERVICE_FIELD
};
extern LIG_st_Services LIG_g_stServices;
// The table before start-up fills it and after shutdown clears it: every
// entry does nothing (engine/foundation/debug/ENG_ServiceDefaults.h).
extern const LIG_st_Services LIG_k_stDefaultServices;
