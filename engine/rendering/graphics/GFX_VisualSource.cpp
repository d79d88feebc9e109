/*
 * Reads and replaces the untyped transform pointer of a visual, where the position-only flag
 * decides whether it is read as a bare vector or a full matrix, so pointer and flag have to change
 * together.
 */
#include "engine/rendering/graphics/detail/GFX_VisualSource.h"

#include "engine/rendering/graphics/detail/GFX_Visual.h"
#include "engine/foundation/math/MATH.h"

bool GFX_fn_bGetVisualMatrix(const GFX_st_Visual* v, MATH_st_Matrix* out) {
    if (!v || !v->m_pvTransform || !out) return false;
    if (v->m_ulFlags & GFX_k_VisualPositionOnly) {
        *out = MATH_g_stIdentityMatrix;
        // A bare position gets identity axes, so the caller receives a complete matrix either way.
        out->T = *static_cast<const MATH_st_Vector*>(v->m_pvTransform);
    } else {
        *out = *static_cast<const MATH_st_Matrix*>(v->m_pvTransform);
    }
    return true;
}

GRO_st_Model* GFX_fn_pstGetVisualSourceModel(const GFX_st_Visual* v) { return v ? v->m_pstSourceModel : nullptr; }

void* GFX_fn_pvSetVisualTransform(GFX_st_Visual* v, void* transform, bool positionOnly, bool* wasPositionOnly) {
    if (!v) return nullptr;
    if (wasPositionOnly) *wasPositionOnly = (v->m_ulFlags & GFX_k_VisualPositionOnly) != 0;
    void* old = v->m_pvTransform;
    v->m_pvTransform = transform;
    const uint32_t flags = positionOnly ? v->m_ulFlags | GFX_k_VisualPositionOnly : v->m_ulFlags & ~GFX_k_VisualPositionOnly;
    GFX_fn_vSetVisualFlags(v, flags);
    return old;
}
