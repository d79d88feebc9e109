#pragma once
// Navigation steps that reach game objects and the current world's tables,
// and the queries that find the navigation network of the current world at
// or nearest to a position.
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "engine/foundation/math/MATH.h"

struct WOR_cl_World;
struct NAV_st_Navshape;
struct GEO_st_PointerList;

// ---- Navigation steps that reach the objects and the world's tables ----
// Unless the navshape's flag 0x1 is set, the anchor objects of its first and
// last elements get the navigation identity, lose status bits 0xE8, move to
// the current world's tables for their new status and get automatic
// distance classes.
void NAV_fn_vActivateElementEndObjects(NAV_st_Navshape* navshape);
// Updates the navigation object of every object of the world's navigation
// bucket (identity 0x40100 with a navigation object), time step at most 0.2.
void NAV_fn_vUpdateNavObjects(WOR_cl_World* world);

// True when the navshape is one of the current world's: a live entry of its
// navshape table, or an extra navshape of one of their networks. Words that
// AI code hands over as network elements are checked with it before use.
bool NAV_fn_bIsCurrentWorldNavshape(const NAV_st_Navshape* navshape);

// ---- Position queries on the current world ----
NAV_st_Navshape* NAV_fn_poFindNetworkAtPosition(const MATH_st_Vector* position, uint16_t mask, uint8_t firstMatch);
NAV_st_Navshape* NAV_fn_poFindNetworkContaining(const MATH_st_Vector* position, uint16_t mask);
NAV_st_Navshape* NAV_fn_poFindNearestNetwork(const MATH_st_Vector* position, MATH_st_Vector* projected,
                                             uint16_t mask, float clearance, uint8_t* outFlag);

struct NAV_st_NetworkPoint {
    NAV_st_Navshape* pstNavshape;
    uint32_t ulGroup;
    uint32_t ulIndexInGroup;
    MATH_st_Vector stPosition;
};
void NAV_fn_vCollectNetworkPoints(const MATH_st_Vector* position, BAS_st_Array<NAV_st_NetworkPoint>* out,
                                  uint16_t mask);
// The points of the current world's networks (navshapes owning one whose
// type shares a bit with the mask) within the radius of the centre in the
// plane, for the networks whose first shape's anchor box meets the sphere;
// each with its navshape, contour and index within the contour.
void NAV_fn_vCollectVerticesInSphere(const MATH_st_Vector* centre, float radius,
                                     BAS_st_Array<NAV_st_NetworkPoint>* out, uint16_t mask);
// Three (mask, value) pairs; null when no network matches.
GEO_st_PointerList* NAV_fn_poCollectNetworksByType(uint16_t mask0, uint16_t value0, uint16_t mask1,
                                                   uint16_t value1, uint16_t mask2, uint16_t value2);
