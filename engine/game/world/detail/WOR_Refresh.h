#pragma once
// The forced refresh of a world (activation, object tables, navigation
// objects and networks recomputed at once, outside the frame tasks), the
// assignment of subnavshapes to navshapes, and the queries that find the
// navigation network of the current world at or nearest to a position.
//
// Main thread only for the refresh; the queries read the current world.
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "engine/foundation/math/MATH.h"

struct WOR_cl_World;
struct NAV_st_Navshape;
struct PRF_st_ScopeTable;
struct GEO_st_PointerList;

// The pass stamp: incremented once per forced refresh.
extern uint8_t WOR_g_ucRefreshStamp;

void WOR_fn_vForceFullRefresh(WOR_cl_World* world);
// The current world's visibility and activation passes over every table in
// full (WOR_fn_vFullRefresh), then its tables refreshed at once
// (WOR_fn_vForceFullRefresh). Nothing without a current world.
void WOR_fn_vForceFullActivation();
// Sorts the navshapes, assigns the unprocessed subnavshapes to the navshapes
// around them and recomputes the navshapes' data. Deferred (pending byte
// set) while the world's auto-assignment byte is 0.
void AutoAssignAllSubnavshapesToNavshapes(WOR_cl_World* world, PRF_st_ScopeTable* scopes);
void WOR_fn_vSetNavshapeAutoAssign(WOR_cl_World* world, uint8_t enable);
