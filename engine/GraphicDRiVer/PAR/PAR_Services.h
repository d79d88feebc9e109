#pragma once
// The one service table of the particle systems: the calls they make upward,
// to the layers above them. The program fills it at start-up (engine/exe)
// and clears it at shutdown; tests install it through their kit.
#include <cstdint>

struct MATH_st_Vector;

// The table's fields, each declared once as X(T, return type, field,
// parameters); the struct below and the program's fill list
// (engine/exe/ENG_Services.cpp) are both made from this list.
#define PAR_SERVICES(X, T)                                                                                            \
    /* The closest hit on the segment from -> to: its point and the surface                                          \
       normal; false for no hit (and for a refused segment). */                                                      \
    X(T, bool, m_pfnRaycastClosest,                                                                                   \
      (const MATH_st_Vector* pstFrom, const MATH_st_Vector* pstTo, MATH_st_Vector* pstHit, MATH_st_Vector* pstNormal))

struct PAR_st_Services {
#define PAR_SERVICE_FIELD(T, type, field, params) type(*field) params;
    PAR_SERVICES(PAR_SERVICE_FIELD, PAR_st_Services)
#undef PAR_SERVICE_FIELD
};
extern PAR_st_Services PAR_g_stServices;
