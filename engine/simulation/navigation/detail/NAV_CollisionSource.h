#pragma once
// What the 2D collision reads of a navshape to build walls from it: status,
// member navshapes, corners with their type flags, positions and neighbour
// links. The program installs these in the collision's navshape services.
#include <cstdint>

#include "engine/foundation/math/MATH.h"

struct NAV_st_Navshape;

// Bit 0: closed outline; bit 1: stands for the navshapes its network lists
// (its own network, or its parent's for a subnavshape).
uint16_t NAV_fn_uwCollisionStatus(const NAV_st_Navshape* navshape);
uint32_t NAV_fn_ulCollisionMemberCount(const NAV_st_Navshape* navshape);
NAV_st_Navshape* NAV_fn_pstCollisionMember(const NAV_st_Navshape* navshape, uint32_t index);
uint32_t NAV_fn_ulCollisionNodeCount(const NAV_st_Navshape* navshape);
// The corner's type flags (its working value); 0 past the end.
uint16_t NAV_fn_uwCollisionNodeFlags(const NAV_st_Navshape* navshape, uint32_t node);
// The corner's position: its object's when it has one, else its own.
MATH_st_Vector NAV_fn_stCollisionNodePosition(const NAV_st_Navshape* navshape, uint32_t node);
// The link record the corner's id selects among the navshape's loaded records; null for none.
void* NAV_fn_pvCollisionNodeNeighbour(const NAV_st_Navshape* navshape, uint32_t node);
// The navshape at the far end of a link record seen from a navshape.
NAV_st_Navshape* NAV_fn_pstCollisionNeighbourOther(const void* link, const NAV_st_Navshape* navshape);
