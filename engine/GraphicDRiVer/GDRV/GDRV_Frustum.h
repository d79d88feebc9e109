#pragma once
// The view frustum as the renderer and the world quadtree test boxes against
// it: six planes (right, left, top, bottom, near, far) and the camera matrix
// the frustum was set up for. Only what the box tests and the quadtree read
// is here so far; the renderer completes the record in place.
#include <cstdint>

struct MATH_st_Matrix;

constexpr uint32_t GDRV_C_FrustumPlaneCount = 6;

// Results of the box tests.
constexpr uint32_t GDRV_k_BoxOutside = 0;
constexpr uint32_t GDRV_k_BoxInside = 1;
constexpr uint32_t GDRV_k_BoxCut = 2;

struct GDRV_st_Frustum {
    // (a, b, c, d): a point p is on the inner side when a p.x + b p.y + c p.z + d >= 0.
    alignas(16) float m_aafPlanes[GDRV_C_FrustumPlaneCount][4];
    MATH_st_Matrix* m_pstCameraMatrix;  // the camera's matrix (its translation row is the camera)
};

// A box (minimum and maximum corners) against every plane, two planes at a
// time: outside as soon as a plane has the whole box on or beyond it (its
// farthest corner's value 0 or less); cut when some plane has a corner below
// 0; else inside.
uint32_t GDRV_fn_ulTestBoxesInFrustum(const float afMin[3], const float afMax[3], const float (*paafPlanes)[4]);
// The same test against the first two planes only.
uint32_t GDRV_fn_ulTestBoxTwoPlanes(const float afMin[3], const float afMax[3], const float (*paafPlanes)[4]);
// The box against the renderer context's frustum: false (0) when some of it
// is inside (inside or cut), true when it is wholly outside or there is no
// context or frustum to test it against.
bool GDRV_fn_bClassifyBoxInFrustum(const float afMin[3], const float afMax[3]);
// Relocation step of a record whose one pointer field is its first pointer
// after the planes: the frustum's camera matrix.
void GDRV_fn_vFixUpLinkedRecord(GDRV_st_Frustum* pstFrustum);
