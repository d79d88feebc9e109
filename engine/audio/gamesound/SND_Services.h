#pragma once
// What the game sound interface asks of the modules above it (the shell,
// the objects, physics and collision, the video player): one table of
// function pointers that the program fills at start-up and clears at
// shutdown. Each entry says what the interface does while it is empty, so a
// test installs only what it needs.
#include <cstdint>

#include "platform/window/window.h"

struct OBJ_cl_GameObject;
struct MATH_st_Vector;
struct MATH_st_Matrix;

// The table's fields, each declared once as X(T, return type, field,
// parameters); the struct below and the program's fill list
// (engine/program/exe/ENG_Services.cpp) are both made from this list.
#define SND_SERVICES(X, T)                                                                                            \
    /* ---- Start-up and records (the interface, the event records) ----                                              \
       The application's main window. Without it the sound engine starts                                              \
       with no window. */                                                                                             \
    X(T, HWND, m_pfnGetMainWindow, ())                                                                                \
    /* Drops a reference that a sound record holds on a game object (the                                              \
       linked objects of event records, the objects of sound actions).                                                \
       Without it the reference is left and the object is not freed. */                                               \
    X(T, void, m_pfnReleaseObject, (OBJ_cl_GameObject* poObject, uint8_t ucReleaseNavshapes))                         \
    /* ---- The callback manager (the listener and microphones on game objects) ----                                  \
       The velocity of the object's physics bodies (the object has a physics                                          \
       record). Without it velocities are 0. */                                                                       \
    X(T, void, m_pfnGetObjectVelocity, (OBJ_cl_GameObject* poObject, MATH_st_Vector* pstOut))                         \
    /* ---- Plays on physics bodies ----                                                                              \
       The body of an object's physics record for a body index; null when                                             \
       none. Without it no play goes to a body. */                                                                    \
    X(T, void*, m_pfnGetBody, (OBJ_cl_GameObject* poObject, uint32_t ulBody))                                         \
    /* The bodies of the record's current configuration when its first byte                                           \
       is 0; writes at most ulMax and answers how many. Without it an                                                 \
       object's bodies are not stopped. */                                                                            \
    X(T, uint32_t, m_pfnGetCurrentBodies, (OBJ_cl_GameObject* poObject, void** ppvBodies, uint32_t ulMax))            \
    /* ---- Volumetric sounds (the outline of the area) ----                                                          \
       Collision primitive i of the object: its first three values (half                                              \
       sizes) and its placement matrix. False when the object has no such                                             \
       primitive. Without the entry no object has primitives. */                                                      \
    X(T, bool, m_pfnGetPrimitive,                                                                                     \
      (OBJ_cl_GameObject* poObject, uint8_t ucIndex, float afHalfSizes[3], MATH_st_Matrix* pstMatrix))                \
    /* The outline of a shape record, relative to the object: writes at most                                          \
       ulMax points (x, y pairs), the height length, and answers the count.                                           \
       Without the entry a shape record gives no outline. */                                                          \
    X(T, uint32_t, m_pfnGetShapeOutline,                                                                              \
      (void* pvShape, OBJ_cl_GameObject* poObject, float* pfPoints, uint32_t ulMax, float* pfHeight))                 \
    /* ---- The frame step (the master fade) ----                                                                     \
       The video player's sound volume (dB) follows the master fade. Without                                          \
       it the fade still moves but nothing is told. */                                                                \
    X(T, void, m_pfnSetVideoSoundVolume, (float fLevel))                                                              \
    /* ---- The AI functions ----                                                                                     \
       Gives an object the components of the identity flags (the sound                                                \
       component for 0x800000). Without it an object without a component                                              \
       gets none. */                                                                                                  \
    X(T, void, m_pfnChangeIdentityFlags, (OBJ_cl_GameObject* poObject, uint32_t ulIdentity))

struct SND_st_Services {
#define SND_SERVICE_FIELD(T, type, field, params) type(*field) params;
    SND_SERVICES(SND_SERVICE_FIELD, SND_st_Services)
#undef SND_SERVICE_FIELD
};
extern SND_st_Services SND_g_stServices;
// The table before start-up fills it and after shutdown clears it: every
// entry does nothing (engine/foundation/debug/ENG_ServiceDefaults.h).
extern const SND_st_Services SND_k_stDefaultServices;

// True when every entry is filled; each missing one is reported on the
// error channel by name
// ("Service table SND_st_Services: entry <name> is missing").
bool SND_fn_bCheckServices();

// The rest of the module's face.
#include "engine/audio/gamesound/detail/SND_AIFunctions.h"
#include "engine/audio/gamesound/detail/SND_Callbacks.h"
