#pragma once
// The navshape and network steps that the world drives when its navshapes
// change (assignment of subnavshapes, network rebuilds, connector ways,
// one-way link removal), and the tests the position queries use.
#include <cstdint>

#include "engine/base/BAS_Array.h"
#include "engine/math/MATH.h"
#include "engine/navigation/NAV_Network.h"

struct NAV_st_Navshape;
struct NAV_st_NavObject;
struct GEO_st_PointerList;

// ---- Steps of the assignment and of the forced refresh ----
void NAV_fn_vFirstUpdate(NAV_st_Navshape* navshape);
void NAV_fn_vTryToAssign(NAV_st_Navshape* subnavshape, GEO_st_PointerList* navshapes);
void NAV_fn_vBuildOffsetOutline(BAS_st_Array<MATH_st_Vector>* points, BAS_st_Array<uint64_t>* records,
                                NAV_st_Navshape* navshape);
void NAV_fn_vGrowArea(NAV_st_Navshape* navshape, BAS_st_Array<MATH_st_Vector>* points,
                      BAS_st_Array<uint64_t>* records);
void NAV_fn_vAssignSubnavshapesToNavshape(NAV_st_Navshape* subnavshape, GEO_st_PointerList* candidates);
void NAV_fn_vComputeNavshapeEdges(NAV_st_Navshape* navshape);
void NAV_fn_vComputeNavshapeData(NAV_st_Navshape* navshape);
void NAV_fn_vRebuildNetwork(NAV_st_Network* network, NAV_st_Navshape* navshape);
void NAV_fn_vBuildConnectorWays(NAV_st_Network* network);
bool NAV_fn_bLoopWaypoints(NAV_st_Network* network);
bool NAV_fn_bLoopWaypoints2(NAV_st_Network* network, uint32_t waypoint);
bool NAV_fn_bAddConnectorWay(NAV_st_Network* network, uint32_t waypoint);
void NAV_fn_vRemoveUnidirectional(NAV_st_Navshape* navshape);
// Advances a navigation object by the time step.
void NAV_fn_vUpdateNavObject(NAV_st_NavObject* navObject, float step);

// ---- Tests and queries ----
// Below the band's minimum or above its maximum: false; else whether the
// position lies in the network's outline (in the plane).
bool NAV_fn_bIsPointInBand(const NAV_st_Network* network, const MATH_st_Vector* position);
// The in-shape tests: the position in the band and the outline of the
// navshape's network. The exact variant's first-match byte changes nothing
// while the network's outline is its only area.
bool NAV_fn_bInShape(const NAV_st_Navshape* navshape, const MATH_st_Vector* position);
bool NAV_fn_bInShapeExact(const NAV_st_Navshape* navshape, const MATH_st_Vector* position, uint8_t firstMatch);
// Appends the indices of the outline points within the query radius of the
// position (in the plane); the number appended.
constexpr float NAV_k_RangeQueryRadius = 10.0f;
uint32_t NAV_fn_ulRangeQuery(const NAV_st_Network* network, const MATH_st_Vector* position,
                             BAS_st_Array<uint32_t>* indices);
// The group of a point index and the group's first index.
void NAV_fn_vLocateIndexInGroups(const NAV_st_Network* network, uint32_t index, uint32_t* group, uint32_t* base);
