#pragma once
// The navshape and network steps that the world's passes drive: the
// assignment of subnavshapes, the way points and links of the preparation
// pass, one-way link removal, network rebuilds, and the position tests the
// world's queries use.
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "engine/foundation/math/MATH.h"
#include "engine/simulation/navigation/detail/NAV_Network.h"

struct NAV_st_Navshape;
struct NAV_st_NavObject;
struct OBJ_cl_GameObject;
struct GEO_st_PointerList;

// ---- Steps of the world's assignment of subnavshapes ----
// The network of a navshape with corners lists it alone, first.
void NAV_fn_vBeginNavshapeUpdate(NAV_st_Navshape* navshape);
// Finds the subnavshape's parent among the navshapes (the innermost one
// that holds its first corner with an object) and lists it in the parent's
// network.
void NAV_fn_vTryToAssignSubnavshape(GEO_st_PointerList* navshapes, NAV_st_Navshape* subnavshape);
// The object's position lies in the navshape's network; no object: false.
bool NAV_fn_bAnchorInsideNavshape(OBJ_cl_GameObject* object, const NAV_st_Navshape* navshape);
// The navshape's pieces become the simple pieces of the outline, cleaned by
// its kind; type 8 navshapes keep theirs.
void NAV_fn_vSetNavshapeOutline(NAV_st_Navshape* navshape, const NAV_st_Outline* outline);
// Merges the pieces of the subnavshape at the position with those of every
// later subnavshape of the list with the same parent: a piece inside a later
// one's goes, overlapping pieces end as their union in the later one.
void NAV_fn_vAssignSubnavshapesToNavshape(GEO_st_PointerList* subnavshapes, uint32_t position);
// A subnavshape's counter-clockwise pieces move to its parent, and each of
// its clockwise pieces that crosses a parent piece twice cuts it into the
// pieces on either side of the cut line; clockwise pieces stay with it.
void NAV_fn_vComputeNavshapeEdges(NAV_st_Navshape* subnavshape);
// The network's element sets made again, one per piece of the navshape.
void NAV_fn_vComputeNavshapeData(NAV_st_Navshape* navshape);
// Removes pieces of fewer than three points, and negative pieces inside
// another negative piece.
void NAV_fn_vCleanSubnavshapePieces(BAS_st_Array<NAV_st_Outline>* pieces);

// ---- The way steps of the world's preparation pass ----
// Each connector end inside the network: its corner's kind-1 way point on
// the network; ends that see each other are linked (kind 5).
void NAV_fn_vBuildConnectorWays(NAV_st_Network* network);
// A way point beside every point of every element set; true when a set's
// entries do not match its points (that set is skipped).
bool NAV_fn_bLoopWaypoints(NAV_st_Network* network);
// Links between the way points of element set i that see each other; true
// when the set's entries do not match its points.
bool NAV_fn_bLoopWaypoints2(NAV_st_Network* network, uint32_t set);
bool NAV_fn_bAddConnectorWay(NAV_st_Network* network, uint32_t set);
// Links whose other end does not link back are removed.
void NAV_fn_vRemoveUnidirectional(NAV_st_Navshape* navshape);
// Number of element sets the way steps run over.
uint32_t NAV_fn_ulElementSetCount(const NAV_st_Network* network);

// ---- Rebuild ----
// The queued rebuild of a network: temporary links removed; with no
// obstacle left the network returns to its own sets; otherwise the
// obstacles taken out leave the merged set, those waiting are cut in, and
// the element sets, way points and link jobs are made again around them.
void NAV_fn_vRebuildNetwork(NAV_st_Network* network);
// The nearest point of the element sets in use to the point, moved 0.01
// inwards; the point itself when it lies in them (low <= z, within high).
MATH_st_Vector NAV_fn_vNearestContourPoint(const NAV_st_Network* network, const MATH_st_Vector* point, float low,
                                           float high);
// Way points at the convex corners without objects of the element sets in
// use, each with a link job for the job network.
void NAV_fn_vComputeCornerWayPoints(NAV_st_Network* network, float low, float high, NAV_st_Network* jobNetwork);

// ---- Navigation objects ----
// The per-frame update: the navshape under the object, with the enter and
// leave notices, the exit point and edge.
void NAV_fn_vUpdateNavObject(NAV_st_NavObject* navObject, OBJ_cl_GameObject* object, float frameTime);

// ---- Tests and queries ----
bool NAV_fn_bInShape(const NAV_st_Navshape* navshape, const MATH_st_Vector* position);
bool NAV_fn_bInShapeExact(const NAV_st_Navshape* navshape, const MATH_st_Vector* position, uint8_t firstMatch);
// Appends the running indices of the merged set's points within the query
// radius of the position (in the plane); the number appended.
constexpr float NAV_k_RangeQueryRadius = 10.0f;
uint32_t NAV_fn_ulRangeQuery(const NAV_st_Network* network, const MATH_st_Vector* position,
                             BAS_st_Array<uint32_t>* indices);
