#pragma once
// The view frustum as the renderer and the world quadtree test boxes against
// it: six planes built in world space from a view-projection matrix, and
// the SSE box tests that classify a box as outside, inside or cut.
#include <cstdint>

#include "engine/foundation/math/MATH.h"

constexpr uint32_t GDRV_C_FrustumPlaneCount = 6;

// Plane indexes: the clip-space faces x = +1, x = -1, y = +1, y = -1, z = 0
// and z = 1.
constexpr uint32_t GDRV_k_PlaneRight = 0;
constexpr uint32_t GDRV_k_PlaneLeft = 1;
constexpr uint32_t GDRV_k_PlaneTop = 2;
constexpr uint32_t GDRV_k_PlaneBottom = 3;
constexpr uint32_t GDRV_k_PlaneNear = 4;
constexpr uint32_t GDRV_k_PlaneFar = 5;

// Results of the box tests.
constexpr uint32_t GDRV_k_BoxOutside = 0;
constexpr uint32_t GDRV_k_BoxInside = 1;
constexpr uint32_t GDRV_k_BoxCut = 2;

struct GDRV_st_Frustum {
    // (a, b, c, d): a point p is on the inner side when a p.x + b p.y + c p.z + d >= 0.
    alignas(16) float m_astPlanes[GDRV_C_FrustumPlaneCount][4];
    // Per plane from the signs of its normal: 3 when a >= 0, plus 8 when
    // b < 0 else 32, plus 128 when c < 0 else 320.
    uint16_t m_auwCornerMasks[GDRV_C_FrustumPlaneCount];
    uint32_t m_aulPlaneOrder[GDRV_C_FrustumPlaneCount];   // 3, 4, 5, 0, 1, 2 from construction
    MATH_st_Vector m_stCentre;          // the average of the eight corners, in world space
    MATH_st_Vector m_stCentreInCamera;  // the centre on the camera matrix's three axis rows
    MATH_st_Matrix* m_pstCameraMatrix;  // the camera's matrix (its translation row is the camera)
    MATH_st_Matrix m_stMatrix;          // the matrix the frustum was built from
};

// A new frustum on the engine heap: plane order 3, 4, 5, 0, 1, 2, the
// identity matrix, every other field 0. Freed with MEM_fn_vFree.
GDRV_st_Frustum* GDRV_fn_pstNewFrustum();
// Builds the planes from a view-projection matrix (row vectors): the matrix
// is kept and inverted, the eight clip-space corners (x, y in {-1, 1}, z in
// {0, 1}) are taken back to world space, each plane passes through three
// corners of its face with its normal (unit length) pointing inwards (also
// for a mirrored matrix, whose corners wind the other way: every plane has
// the frustum's centre on its inner side), then the centre, the centre on
// the camera's axes (when the frustum has a camera matrix) and the corner
// masks.
void GDRV_fn_vSetupViewFrustum(const MATH_st_Matrix* pstMatrix, GDRV_st_Frustum* pstFrustum);

// A box (minimum and maximum corners) against the six planes, two planes at
// a time: outside as soon as a plane has the box's farthest corner on it or
// beyond (its value 0 or less, or not a number); else cut when some plane
// has the nearest corner below 0 (or not a number); else inside.
uint32_t GDRV_fn_ulTestBoxesInFrustum(const float afMin[3], const float afMax[3], const float (*paafPlanes)[4]);
// The same test against the first two planes only.
uint32_t GDRV_fn_ulTestBoxTwoPlanes(const float afMin[3], const float afMax[3], const float (*paafPlanes)[4]);
// Relocation step of a frustum: its one pointer, the camera matrix
// (translated only).
void GDRV_fn_vFixUpLinkedRecord(GDRV_st_Frustum* pstFrustum);
