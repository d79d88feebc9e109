#pragma once
// What the game sound interface asks of an object's physics: the rigid body
// a sound plays on, the bodies of the current configuration, their
// velocity, and the sizes and placement of the collision primitives that
// outline an area sound.
#include <cstdint>

#include "engine/foundation/math/MATH.h"

struct OBJ_cl_GameObject;

// The rigid body of a body index in the object's rigid-body record; null
// without the record, for another kind of record or an index out of range.
void* PHY_fn_pGetBody(OBJ_cl_GameObject* poObject, uint32_t ulBody);
// The bodies of the current configuration of a rigid-body record: writes at
// most ulMax and answers how many.
uint32_t PHY_fn_ulGetCurrentBodies(OBJ_cl_GameObject* poObject, void** ppvBodies, uint32_t ulMax);
// The velocity of the object's current bodies (their mass-weighted mean);
// zero without a rigid-body record.
void PHY_fn_vApplyToCurrentBodies(OBJ_cl_GameObject* poObject, MATH_st_Vector* pstOut);
// Primitive i of the object's shape set: its first three geometry values
// (half sizes) and its placement matrix. False without the primitive.
bool COL_fn_bGetPrimitiveGeometry(OBJ_cl_GameObject* poObject, uint8_t ucIndex, float afHalfSizes[3],
                                  MATH_st_Matrix* pstMatrix);
