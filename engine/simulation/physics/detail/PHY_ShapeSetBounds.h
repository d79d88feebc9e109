#pragma once
// The world box of an object's collision shapes and the centres of its
// shapes. Shapes attached to bones follow the bone matrices when the caller
// has them; otherwise every shape uses its own geometry.
#include <cstdint>

#include "engine/foundation/geometry/GEO.h"
#include "engine/foundation/math/MATH.h"

struct PHY_st_ShapeSet;

// Bone matrices in the object's frame, as the object's skeleton poses them.
struct PHY_st_BoneMatrices {
    const MATH_st_Matrix* pstMatrices;
    uint32_t ulCount;
};

// Each merges the box of every shape of the set into `box` (which the caller
// has filled, or set empty; an empty set leaves it as it is): the shapes
// placed at a position (translation only), by a matrix, or by a matrix with
// the radii scaled by the object's largest axis scale. A shape on a bone
// follows the bone's matrix when `bones` has it. `bones` may be null.
void PHY_fn_vShapeSetBoxAtPosition(const PHY_st_ShapeSet* set, GEO_st_Box* box, const MATH_st_Vector* position,
                                   const PHY_st_BoneMatrices* bones);
void PHY_fn_vShapeSetBoxWithMatrix(const PHY_st_ShapeSet* set, GEO_st_Box* box, const MATH_st_Matrix* matrix,
                                   const PHY_st_BoneMatrices* bones);
void PHY_fn_vShapeSetBoxScaled(const PHY_st_BoneMatrices* bones, const PHY_st_ShapeSet* set, GEO_st_Box* box,
                               const MATH_st_Matrix* matrix, float scale);

// The centre of the shape in the slot, in the object's frame; a shape on a
// bone is carried by that bone's matrix. False (and the origin) for an empty
// slot, a slot past the set or a shape without geometry.
bool PHY_fn_bGetShapeCentre(const PHY_st_ShapeSet* set, uint32_t slot, const PHY_st_BoneMatrices* bones,
                            MATH_st_Vector* out);
// The 16-bit flags of the shape in the slot; 0 for an empty slot.
uint16_t PHY_fn_uwGetShapeFlags(const PHY_st_ShapeSet* set, uint32_t slot);
