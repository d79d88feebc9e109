#pragma once
// The forced refresh of a world (activation, object tables, navigation
// objects and networks recomputed at once, outside the frame tasks), the
// assignment of subnavshapes to navshapes, and the queries that find the
// navigation network of the current world at or nearest to a position.
//
// Main thread only for the refresh; the queries read the current world.
#include <cstdint>

#include "engine/base/BAS_Array.h"
#include "engine/math/MATH.h"

struct WOR_cl_World;
struct NAV_st_Navshape;
struct PRF_st_ScopeTable;
struct GEO_st_PointerList;

// The pass stamp: incremented once per forced refresh.
extern uint8_t WOR_g_ucRefreshStamp;

void WOR_fn_vForceFullRefresh(WOR_cl_World* world);
// Sorts the navshapes, assigns the unprocessed subnavshapes to the navshapes
// around them and recomputes the navshapes' data. Deferred (pending byte
// set) while the world's auto-assignment byte is 0.
void AutoAssignAllSubnavshapesToNavshapes(WOR_cl_World* world, PRF_st_ScopeTable* scopes);
void WOR_fn_vSetNavshapeAutoAssign(WOR_cl_World* world, uint8_t enable);

// ---- Navigation steps that reach the objects and the world's tables ----
// Unless the navshape's flag 0x1 is set, the anchor objects of its first and
// last elements get the navigation identity, lose status bits 0xE8, move to
// the current world's tables for their new status and get automatic
// distance classes.
void NAV_fn_vActivateElementEndObjects(NAV_st_Navshape* navshape);
// Updates the navigation object of every object of the world's navigation
// bucket (identity 0x40100 with a navigation object), time step at most 0.2.
void NAV_fn_vUpdateNavObjects(WOR_cl_World* world);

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
// Three (mask, value) pairs; null when no network matches.
GEO_st_PointerList* NAV_fn_poCollectNetworksByType(uint16_t mask0, uint16_t value0, uint16_t mask1,
                                                   uint16_t value1, uint16_t mask2, uint16_t value2);
