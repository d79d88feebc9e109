/*
 * Tests a visual's bounding box against the frustum planes, two planes per step, and writes the
 * outcome into the visual's draw word. The first plane with the whole box on its outer side ends
 * the loop; its index and distance are stored. Otherwise one inside bit per plane is gathered, and
 * the box is inside only if all are set.
 */
#include "engine/rendering/renderer/detail/GDRV_FrustumCull.h"

#include <cmath>

#include "engine/rendering/driver/GDRV_Culling.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/foundation/geometry/GEO.h"

uint8_t GDRV_fn_bClassifyBoxInFrustum(const float (*paafPlanes)[4], GFX_st_Visual* pstVisual) {
    if (!paafPlanes || !pstVisual) return GDRV_k_BoxCut;
    // Bits of an earlier test must go first, because the new ones are only ORed in.
    uint16_t flags = static_cast<uint16_t>(
        pstVisual->m_uwDrawWord & ~(GDRV_k_CullInsideBits | GDRV_k_CullPlaneBits | GDRV_k_CullOutside | GDRV_k_CullClearedBits));
    const auto* box = static_cast<const GEO_st_Box*>(pstVisual->m_pvBoundingVolume);
    // Without a box no inside bit gets set, so the visual counts as cut and is not rejected.
    if (box) {
        const __m128 mn = _mm_set_ps(1.0f, box->stMin.z, box->stMin.y, box->stMin.x);
        const __m128 mx = _mm_set_ps(1.0f, box->stMax.z, box->stMax.y, box->stMax.x);
        for (uint32_t pair = 0; pair < GDRV_C_FrustumPlaneCount / 2; ++pair) {
            const __m128 values = GDRV_fn_xPlanePairValues(paafPlanes[2 * pair], mn, mx);
            const int bits = GDRV_fn_lPairInsideBits(values);
            if ((bits & 12) != 12) {
                // The first plane of the pair that has the far corner on its outer side.
                const uint32_t j = (bits & 4) ? 1 : 0;
                const uint32_t plane = 2 * pair + j;
                // If the second plane rejects, the first may still have earned its inside bit.
                // With pair 1 and bits 5, j is 1, plane is 3 and bit 2 is kept.
                if (j) flags = static_cast<uint16_t>(flags | ((bits & 1) << (2 * pair)));
                alignas(16) float lanes[4];
                _mm_store_ps(lanes, values);
                pstVisual->m_fOutsideDistance = std::fabs(lanes[2 + j]);
                pstVisual->m_uwDrawWord = static_cast<uint16_t>(flags | (plane << GDRV_k_CullPlaneShift) | GDRV_k_CullOutside);
                return GDRV_k_BoxOutside;
            }
            flags = static_cast<uint16_t>(flags | ((bits & 3) << (2 * pair)));
        }
    }
    pstVisual->m_uwDrawWord = static_cast<uint16_t>(flags | (GDRV_k_CullNoPlane << GDRV_k_CullPlaneShift));
    return (flags & GDRV_k_CullInsideBits) == GDRV_k_CullInsideBits ? GDRV_k_BoxInside : GDRV_k_BoxCut;
}
