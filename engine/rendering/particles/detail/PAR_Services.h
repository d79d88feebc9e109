#pragma once
// The one service table of the particle systems: the calls they make upward,
// to the layers above them. The program fills it at start-up (engine/program/exe)
// and clears it at shutdown; tests install it through their kit.
#include <cstdint>

struct MATH_st_Vector;
struct GEO_st_Box;
struct WOR_cl_World;
struct OBJ_cl_GameObject;

// The table's fields, each declared once as X(T, return type, field,
// parameters); the struct below and the program's fill list
// (engine/program/exe/ENG_Services.cpp) are both made from this list.
#define PAR_SERVICES(X, T)                                                                                            \
    /* The closest hit on the segment from -> to: its point and the surface                                          \
       normal; false for no hit (and for a refused segment). */                                                      \
    X(T, bool, m_pfnRaycastClosest,                                                                                   \
      (const MATH_st_Vector* pstFrom, const MATH_st_Vector* pstTo, MATH_st_Vector* pstHit, MATH_st_Vector* pstNormal)) \
    /* The world the frame runs, or null. */                                                                          \
    X(T, WOR_cl_World*, m_pfnCurrentWorld, ())                                                                        \
    /* Recomputes the projections of the world's viewport views. */                                                  \
    X(T, void, m_pfnUpdateViewProjections, (WOR_cl_World * poWorld))                                                 \
    /* Whether a view of the world holds the box. */                                                                 \
    X(T, bool, m_pfnIsBoxInAnyView, (WOR_cl_World * poWorld, const GEO_st_Box* pstBox))                              \
    /* Squared distance from the first drawn camera to a cube of half size                                           \
       fHalfSize around the object's box centre; false without a camera. */                                         \
    X(T, bool, m_pfnViewerDistance, (OBJ_cl_GameObject * poObject, float fHalfSize, float* pfOut))                   \
    /* The object's world position. */                                                                                \
    X(T, MATH_st_Vector*, m_pfnObjectPosition, (OBJ_cl_GameObject * poObject))                                        \
    /* Runs the object's particle system for the frame (its matrix, the game                                         \
       time, the frame step at most 0.2 s). */                                                                        \
    X(T, void, m_pfnStepDustParticles, (OBJ_cl_GameObject * poObject))

struct PAR_st_Services {
#define PAR_SERVICE_FIELD(T, type, field, params) type(*field) params;
    PAR_SERVICES(PAR_SERVICE_FIELD, PAR_st_Services)
#undef PAR_SERVICE_FIELD
};
extern PAR_st_Services PAR_g_stServices;
// The table before start-up fills it and after shutdown clears it: every
// entry does nothing (engine/foundation/debug/ENG_ServiceDefaults.h).
extern const PAR_st_Services PAR_k_stDefaultServices;
