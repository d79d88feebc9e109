/*
 * Computes the world bounds of a collision-shape set and answers two small questions about single
 * shapes. The three box functions differ in how they choose the placement and the scale, then
 * share one merging loop. That loop widens the caller's box and never resets it, so the caller
 * must seed the box first, for instance with an inverted one. A shape tied to a bone is placed by
 * that bone's matrix when one is supplied, otherwise by the object's placement alone.
 */
#include "engine/simulation/physics/detail/PHY_ShapeSetBounds.h"

#include <algorithm>
#include <cfloat>

#include "engine/simulation/physics/detail/COL_Primitive.h"
#include "engine/simulation/physics/detail/PHY_ObjectDynamics.h"

namespace {

// Null means there is no usable bone: no matrices, COL_k_NoBone, or an index at or past ulCount.
// Callers then treat the shape as if it had no bone.
const MATH_st_Matrix* SsbBone(const PHY_st_BoneMatrices* bones, uint8_t index) {
    if (!bones || !bones->pstMatrices || index == COL_k_NoBone || index >= bones->ulCount) return nullptr;
    return &bones->pstMatrices[index];
}

void SsbMerge(GEO_st_Box* box, const GEO_st_Box& other) {
    box->stMin = {std::min(box->stMin.x, other.stMin.x), std::min(box->stMin.y, other.stMin.y),
                  std::min(box->stMin.z, other.stMin.z)};
    box->stMax = {std::max(box->stMax.x, other.stMax.x), std::max(box->stMax.y, other.stMax.y),
                  std::max(box->stMax.z, other.stMax.z)};
}

// The bone's pose carried into world space by the object's placement.
MATH_st_Matrix SsbPlaced(const MATH_st_Matrix* bone, const MATH_st_Matrix& placement) {
    MATH_st_Matrix out;
    MATH_fn_vMulMatrixAffine(&out, bone, &placement);
    return out;
}

void SsbMergeShapes(const PHY_st_ShapeSet* set, GEO_st_Box* box, const MATH_st_Matrix& placement, float scale,
                 const PHY_st_BoneMatrices* bones) {
    if (!set) return;
    for (uint16_t i = 0; i < set->m_ucShapeCount; ++i) {
        const COL_st_Primitive* p = PHY_fn_pstGetShape(set, i);
        if (!p) continue;
        // Inverted corners are the empty value for min and max: the first point folded in would
        // set both corners.
        GEO_st_Box shape = {{FLT_MAX, FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX, -FLT_MAX}};
        bool made = false;
        const MATH_st_Matrix* first = (p->m_uwFlags & COL_k_PrimOnBone) ? SsbBone(bones, p->m_ucBone) : nullptr;
        if (first) {
            const MATH_st_Matrix a = SsbPlaced(first, placement);
            // The second bone is looked up once the first has resolved. If it is missing, the
            // shape is bounded from the first bone alone.
            const MATH_st_Matrix* second =
                (p->m_uwFlags & COL_k_PrimTwoBones) ? SsbBone(bones, p->m_ucSecondBone) : nullptr;
            if (second) {
                const MATH_st_Matrix b = SsbPlaced(second, placement);
                made = COL_fn_bGetPrimitiveTwoBoneBox(p, &a, &b, scale, &shape);
            } else {
                made = COL_fn_bGetPrimitiveWorldBox(p, &a, scale, &shape);
            }
        } else {
            made = COL_fn_bGetPrimitiveWorldBox(p, &placement, scale, &shape);
        }
        if (made) SsbMerge(box, shape);
    }
}

}  // namespace

void PHY_fn_vShapeSetBoxAtPosition(const PHY_st_ShapeSet* set, GEO_st_Box* box, const MATH_st_Vector* position,
                                   const PHY_st_BoneMatrices* bones) {
    // A null position leaves the shapes around the origin; a given one adds translation without
    // rotation.
    MATH_st_Matrix placement = MATH_g_stIdentityMatrix;
    if (position) placement.T = *position;
    SsbMergeShapes(set, box, placement, 1.0f, bones);
}

void PHY_fn_vShapeSetBoxWithMatrix(const PHY_st_ShapeSet* set, GEO_st_Box* box, const MATH_st_Matrix* matrix,
                                   const PHY_st_BoneMatrices* bones) {
    SsbMergeShapes(set, box, matrix ? *matrix : MATH_g_stIdentityMatrix, 1.0f, bones);
}

void PHY_fn_vShapeSetBoxScaled(const PHY_st_BoneMatrices* bones, const PHY_st_ShapeSet* set, GEO_st_Box* box,
                               const MATH_st_Matrix* matrix, float scale) {
    SsbMergeShapes(set, box, matrix ? *matrix : MATH_g_stIdentityMatrix, scale, bones);
}

// The centre comes out in the space of the bone matrices, or in the shape's own space without a
// bone; no object placement is applied. On false, out holds the origin.
bool PHY_fn_bGetShapeCentre(const PHY_st_ShapeSet* set, uint32_t slot, const PHY_st_BoneMatrices* bones,
                            MATH_st_Vector* out) {
    const COL_st_Primitive* p = PHY_fn_pstGetShape(set, slot);
    *out = {0.0f, 0.0f, 0.0f};
    if (!p) return false;
    MATH_st_Vector centre;
    if (!COL_fn_bGetShapeCenter(p, &centre)) return false;
    const MATH_st_Matrix* bone = (p->m_uwFlags & COL_k_PrimOnBone) ? SsbBone(bones, p->m_ucBone) : nullptr;
    if (bone) MATH_fn_vTransformPoint(out, bone, &centre);
    else *out = centre;
    return true;
}

// A missing shape answers 0, which looks the same as a shape that has no flags set.
uint16_t PHY_fn_uwGetShapeFlags(const PHY_st_ShapeSet* set, uint32_t slot) {
    const COL_st_Primitive* p = PHY_fn_pstGetShape(set, slot);
    return p ? p->m_uwFlags : 0;
}
