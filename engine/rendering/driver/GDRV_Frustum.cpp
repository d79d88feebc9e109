#include "engine/rendering/driver/detail/GDRV_Frustum.h"

#include <cmath>
#include <cstring>

#include "engine/rendering/driver/detail/GDRV_FrustumSse.h"
#include "engine/foundation/memory/MEM.h"

namespace {

// Pairs of planes from the first; the pair that rejects the box ends the test.
uint32_t FrustumTestPlanes(const float afMin[3], const float afMax[3], const float (*planes)[4], uint32_t pairs) {
    const __m128 mn = GDRV_fn_xBoxCorner(afMin);
    const __m128 mx = GDRV_fn_xBoxCorner(afMax);
    int nearIn = 3;
    for (uint32_t pair = 0; pair < pairs; ++pair) {
        const int bits = GDRV_fn_lPairInsideBits(GDRV_fn_xPlanePairValues(planes[2 * pair], mn, mx));
        if ((bits & 12) != 12) return GDRV_k_BoxOutside;
        nearIn &= bits;
    }
    return nearIn == 3 ? GDRV_k_BoxInside : GDRV_k_BoxCut;
}

// The clip-space corner (x, y in {-1, 1}, z in {0, 1}) in world space.
MATH_st_Vector FrustumCorner(const MATH_st_Matrix* inverse, float x, float y, float z) {
    const MATH_st_Vector clip{x, y, z};
    MATH_st_Vector out;
    MATH_fn_vTransformPointHomogeneous(inverse, &clip, &out);
    return out;
}

// The plane through three points, its normal (p2 - p0) x (p1 - p0) made
// unit length: with the corners in the order the faces list them, the
// normal points into the frustum.
void FrustumPlane(float plane[4], const MATH_st_Vector& p0, const MATH_st_Vector& p1, const MATH_st_Vector& p2) {
    const float ux = p2.x - p0.x, uy = p2.y - p0.y, uz = p2.z - p0.z;
    const float vx = p1.x - p0.x, vy = p1.y - p0.y, vz = p1.z - p0.z;
    float nx = uy * vz - uz * vy;
    float ny = uz * vx - ux * vz;
    float nz = ux * vy - uy * vx;
    const float squared = nx * nx + ny * ny + nz * nz;
    // Degenerate corners (a singular matrix) leave a null plane rather than NaNs.
    const float scale = squared > 0.0f ? 1.0f / std::sqrt(squared) : 0.0f;
    nx *= scale;
    ny *= scale;
    nz *= scale;
    plane[0] = nx;
    plane[1] = ny;
    plane[2] = nz;
    plane[3] = -(nx * p0.x + ny * p0.y + nz * p0.z);
}

}  // namespace

GDRV_st_Frustum* GDRV_fn_pstNewFrustum() {
    auto* frustum = static_cast<GDRV_st_Frustum*>(MEM_fn_pvAlloc(sizeof(GDRV_st_Frustum)));
    std::memset(static_cast<void*>(frustum), 0, sizeof *frustum);
    static constexpr uint32_t kOrder[GDRV_C_FrustumPlaneCount] = {3, 4, 5, 0, 1, 2};
    std::memcpy(frustum->m_aulPlaneOrder, kOrder, sizeof kOrder);
    MATH_fn_vSetIdentity(&frustum->m_stMatrix);
    return frustum;
}

void GDRV_fn_vSetupViewFrustum(const MATH_st_Matrix* pstMatrix, GDRV_st_Frustum* pstFrustum) {
    if (!pstMatrix || !pstFrustum) return;
    pstFrustum->m_stMatrix = *pstMatrix;
    MATH_st_Matrix inverse;
    MATH_fn_vInvertGeneralMatrix(&inverse, pstMatrix);
    // c[x][y][z]: x and y 0 for -1 and 1 for +1, z the clip depth.
    MATH_st_Vector c[2][2][2];
    MATH_st_Vector sum{0.0f, 0.0f, 0.0f};
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 2; ++y)
            for (int z = 0; z < 2; ++z) {
                c[x][y][z] = FrustumCorner(&inverse, x ? 1.0f : -1.0f, y ? 1.0f : -1.0f, float(z));
                sum.x += c[x][y][z].x;
                sum.y += c[x][y][z].y;
                sum.z += c[x][y][z].z;
            }
    pstFrustum->m_stCentre = {sum.x * 0.125f, sum.y * 0.125f, sum.z * 0.125f};
    if (const MATH_st_Matrix* camera = pstFrustum->m_pstCameraMatrix) {
        const MATH_st_Vector& m = pstFrustum->m_stCentre;
        pstFrustum->m_stCentreInCamera = {MATH_fn_fDotProduct(&m, &camera->X), MATH_fn_fDotProduct(&m, &camera->Y),
                                          MATH_fn_fDotProduct(&m, &camera->Z)};
    }
    float (*planes)[4] = pstFrustum->m_astPlanes;
    FrustumPlane(planes[GDRV_k_PlaneRight], c[1][0][0], c[1][1][0], c[1][0][1]);
    FrustumPlane(planes[GDRV_k_PlaneLeft], c[0][0][0], c[0][0][1], c[0][1][0]);
    FrustumPlane(planes[GDRV_k_PlaneTop], c[0][1][0], c[0][1][1], c[1][1][0]);
    FrustumPlane(planes[GDRV_k_PlaneBottom], c[1][0][0], c[1][0][1], c[0][0][1]);
    FrustumPlane(planes[GDRV_k_PlaneNear], c[0][0][0], c[0][1][0], c[1][0][0]);
    FrustumPlane(planes[GDRV_k_PlaneFar], c[0][0][1], c[1][0][1], c[0][1][1]);
    // The corner order gives inward normals only while the matrix keeps the
    // handedness of space. A mirrored view (the reflection camera of a
    // render-to-texture view) turns every winding round, and its planes
    // would face outward and cull everything: each plane is turned so that
    // the frustum's centre, which lies inside any frustum, is on its inner
    // side.
    const MATH_st_Vector& centre = pstFrustum->m_stCentre;
    for (uint32_t i = 0; i < GDRV_C_FrustumPlaneCount; ++i) {
        float* p = planes[i];
        if (p[0] * centre.x + p[1] * centre.y + p[2] * centre.z + p[3] < 0.0f)
            for (uint32_t k = 0; k < 4; ++k) p[k] = -p[k];
    }
    for (uint32_t i = 0; i < GDRV_C_FrustumPlaneCount; ++i) {
        const float* p = planes[i];
        pstFrustum->m_auwCornerMasks[i] =
            static_cast<uint16_t>((p[0] >= 0.0f ? 3 : 0) + (p[1] < 0.0f ? 8 : 32) + (p[2] < 0.0f ? 128 : 320));
    }
}

uint32_t GDRV_fn_ulTestBoxesInFrustum(const float afMin[3], const float afMax[3], const float (*paafPlanes)[4]) {
    return FrustumTestPlanes(afMin, afMax, paafPlanes, GDRV_C_FrustumPlaneCount / 2);
}

uint32_t GDRV_fn_ulTestBoxTwoPlanes(const float afMin[3], const float afMax[3], const float (*paafPlanes)[4]) {
    return FrustumTestPlanes(afMin, afMax, paafPlanes, 1);
}

void GDRV_fn_vFixUpLinkedRecord(GDRV_st_Frustum* pstFrustum) {
    if (!pstFrustum || !MEM_fn_bBeginRelocation(pstFrustum)) return;
    MEM_fn_vRelocate(pstFrustum->m_pstCameraMatrix);
}
