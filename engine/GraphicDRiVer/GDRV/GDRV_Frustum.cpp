/*
 * Tests axis-aligned boxes against planes whose inner side is positive, and relocates the frustum
 * record. The public tests share one loop and differ in the number of planes they pass; the
 * classifier takes its planes from the renderer context and turns the three results into a yes or
 * no.
 */
#include "engine/GraphicDRiVer/GDRV/GDRV_Frustum.h"

#include "engine/GraphicDRiVer/GDRV/GDRV_RendererContext.h"
#include "engine/MEMory/MEM.h"

namespace {

// Planes [first, last) in pairs; the pair that rejects the box ends the test.
uint32_t FrustumTestPlanes(const float afMin[3], const float afMax[3], const float (*planes)[4], uint32_t count) {
    // For the plane (1, 0, 0, -2) and a box from x = 1 to 3, nearDot is -1 and farDot is 1, so the
    // box is cut.
    bool cut = false;
    for (uint32_t pair = 0; pair < count; pair += 2) {
        bool rejected = false;
        for (uint32_t p = pair; p < pair + 2 && p < count; ++p) {
            const float* plane = planes[p];
            float nearDot = plane[3];
            float farDot = plane[3];
            for (int axis = 0; axis < 3; ++axis) {
                // The near corner is the one deepest on the outer side.
                const bool negative = plane[axis] < 0.0f;
                nearDot += plane[axis] * (negative ? afMax[axis] : afMin[axis]);
                farDot += plane[axis] * (negative ? afMin[axis] : afMax[axis]);
            }
            // A NaN value never counts as inside.
            if (!(farDot > 0.0f))
                rejected = true;
            else if (!(nearDot >= 0.0f))
                cut = true;
        }
        // Both planes of the pair are evaluated before leaving; a cut noted earlier no longer
        // matters.
        if (rejected) return GDRV_k_BoxOutside;
    }
    return cut ? GDRV_k_BoxCut : GDRV_k_BoxInside;
}

}  // namespace

uint32_t GDRV_fn_ulTestBoxesInFrustum(const float afMin[3], const float afMax[3], const float (*paafPlanes)[4]) {
    return FrustumTestPlanes(afMin, afMax, paafPlanes, GDRV_C_FrustumPlaneCount);
}

uint32_t GDRV_fn_ulTestBoxTwoPlanes(const float afMin[3], const float afMax[3], const float (*paafPlanes)[4]) {
    return FrustumTestPlanes(afMin, afMax, paafPlanes, 2);
}

bool GDRV_fn_bClassifyBoxInFrustum(const float afMin[3], const float afMax[3]) {
    const GDRV_st_RendererContext* context = GDRV_g_pstRendererContext;
    if (!context || !context->m_pstFrustum || !afMin || !afMax) return true;
    return GDRV_fn_ulTestBoxesInFrustum(afMin, afMax, context->m_pstFrustum->m_aafPlanes) == GDRV_k_BoxOutside;
}

void GDRV_fn_vFixUpLinkedRecord(GDRV_st_Frustum* pstFrustum) {
    if (!pstFrustum || !MEM_fn_bBeginRelocation(pstFrustum)) return;
    // The planes hold no pointers, so the matrix pointer is the one field to adjust.
    MEM_fn_vRelocate(pstFrustum->m_pstCameraMatrix);
}
