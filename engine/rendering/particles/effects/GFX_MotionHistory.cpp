/*
 * Keeps the last four positions of a moving point, newest first, and derives from them a step and
 * two scaled tangents. Each push shifts the positions and recomputes all three vectors.
 */
#include "engine/rendering/particles/effects/detail/GFX_MotionHistory.h"

#include <cstring>

#include "engine/foundation/memory/MEM.h"

namespace {

MATH_st_Vector MotionDifference(const MATH_st_Vector& a, const MATH_st_Vector& b, float scale) {
    return MATH_st_Vector{(a.x - b.x) * scale, (a.y - b.y) * scale, (a.z - b.z) * scale};
}

}  // namespace

GFX_st_MotionHistory* GFX_fn_pstCreateMotionHistory() {
    auto* history = static_cast<GFX_st_MotionHistory*>(MEM_fn_pvAlloc(sizeof(GFX_st_MotionHistory)));
    std::memset(history, 0, sizeof *history);
    return history;
}

void GFX_fn_vFreeMotionHistory(GFX_st_MotionHistory* pstHistory) {
    if (pstHistory) MEM_fn_vFree(pstHistory);
}

void GFX_fn_vPushMotionPoint(GFX_st_MotionHistory* h, const MATH_st_Vector* pstPoint) {
    // Copied before the shift, because the caller's pointer may come from GFX_fn_pstMotionPoint
    // and so point into the array being moved.
    const MATH_st_Vector p = *pstPoint;
    for (int i = 3; i > 0; --i) h->m_astPositions[i] = h->m_astPositions[i - 1];
    h->m_astPositions[0] = p;
    // With x pushed as 0, 1, 3, 6 the step is 3, the first tangent (6 - 1) * 0.25 = 1.25 and the
    // second 3 - 0 = 3. Slots not yet pushed count as the origin.
    h->m_stStep = MotionDifference(h->m_astPositions[0], h->m_astPositions[1], 1.0f);
    h->m_astTangents[0] = MotionDifference(h->m_astPositions[0], h->m_astPositions[2], 0.25f);
    h->m_astTangents[1] = MotionDifference(h->m_astPositions[1], h->m_astPositions[3], 1.0f);
}

void GFX_fn_vCopyMotionHistory(GFX_st_MotionHistory* pstOut, const GFX_st_MotionHistory* pstHistory) {
    *pstOut = *pstHistory;
}

MATH_st_Vector* GFX_fn_pstMotionPoint(GFX_st_MotionHistory* h, uint32_t ulIndex) {
    return ulIndex < 4 ? &h->m_astPositions[ulIndex] : nullptr;
}

MATH_st_Vector* GFX_fn_pstMotionVector(GFX_st_MotionHistory* h, uint32_t ulIndex) {
    if (ulIndex == 0) return &h->m_stStep;
    return ulIndex < 3 ? &h->m_astTangents[ulIndex - 1] : nullptr;
}
