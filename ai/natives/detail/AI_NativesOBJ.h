#pragma once
// What the current-object natives share: their argument and result words
// and the steps every transform change ends with.

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/runtime/AI_Runtime.h"
#include "engine/foundation/math/MATH.h"
#include "engine/game/objects/OBJ.h"

namespace objn {

// The object's full matrix (OBJ_k_Id_Matrix with its block), else null.
MATH_st_Matrix* MatrixOf(OBJ_cl_GameObject* o);
// The object's bounding volume (OBJ_k_Id_WorldBox with its block), else null.
OBJ_st_BoundingVolume* VolumeOf(OBJ_cl_GameObject* o);
// Gives the object a full matrix when it has none (its position kept);
// null when the block could not be made.
MATH_st_Matrix* EnsureMatrix(OBJ_cl_GameObject* o);

// Writes the position (translation row, or the position block), giving the
// object a transform first when it has none.
void WritePosition(OBJ_cl_GameObject* o, const MATH_st_Vector& p);
// Moves the members of the object's group (OBJ_k_Id_LinkedObjects) by the offset
// and marks their dynamics moved.
void MoveGroupMembers(OBJ_cl_GameObject* o, const MATH_st_Vector& offset);
// The world box follows a changed transform, unless it is being recomputed
// already or is kept relative to a local box.
void RefreshWorldTransform(OBJ_cl_GameObject* o);
// What every transform change ends with: the dynamics marked moved and the
// world transform refreshed.
void AfterTransformChange(OBJ_cl_GameObject* o);

}  // namespace objn
