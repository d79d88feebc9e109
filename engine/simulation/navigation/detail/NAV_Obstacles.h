#pragma once
// Dynamic obstacles: a navigation object whose game object switches its
// obstacle on is entered, with the footprint of one of its box primitives,
// in the obstacle lists of the networks it stands in; the networks' queued
// rebuilds cut the footprints into their merged outlines and element sets
// and take them out again.
#include <cstdint>

#include "engine/foundation/math/MATH.h"

struct COL_st_Primitive;
struct NAV_st_ContourSet;
struct NAV_st_Network;
struct NAV_st_NavObject;
struct OBJ_cl_GameObject;

// Switches the object's obstacle on (entered in the networks whose anchor
// box, grown by the obstacle's radius, holds the object and whose navshape
// type shares a bit with the mask) or off; nothing when it is already so.
void NAV_fn_vSetNavObjectActive(NAV_st_NavObject* navObject, OBJ_cl_GameObject* object, uint8_t on,
                                uint32_t primitive, uint16_t typeMask);
// The footprint of the object's primitive of that number; only boxes make
// one, and a failure is final (no second attempt).
void NAV_fn_vCreateObstacle(NAV_st_NavObject* navObject, OBJ_cl_GameObject* object, uint32_t primitive);
// A new contour set of one clockwise contour: the box's four corners in its
// x-y plane, normals pointing out of the box; null for a primitive that is
// not a box.
NAV_st_ContourSet* NAV_fn_bMakeObstacleFootprint(const COL_st_Primitive* primitive);
// The largest half size of an oriented box, the largest side of a box.
float NAV_fn_fGetObstacleRadius(const COL_st_Primitive* primitive);
// The footprint transform: the object's matrix, or its position alone.
MATH_st_Matrix NAV_fn_stFootprintTransform(OBJ_cl_GameObject* object);
// Cuts the footprint, transformed, into the merged set as one more contour;
// false when it is there already or lies wholly outside.
bool NAV_fn_bCutFootprint(NAV_st_ContourSet* merged, const NAV_st_ContourSet* footprint, const MATH_st_Matrix* matrix);
