#pragma once
// Where a light's shadow maps look from: the view and projection of a local
// shadow map by the light's kind, the sun's four parallel splits of the
// camera's frustum, and the box test against a light's six planes.
//
// Lights look along the Y axis of their matrix; world Z is up.
#include <cstdint>

#include "engine/foundation/math/MATH.h"

struct LIG_st_Light;

// The view (world to light) and projection of a local shadow map; the
// projection takes the light's Y axis as its depth. afBox is
// the scene box (minimum corner, then maximum corner) a directional light's
// orthographic map must cover; the other kinds do not read it.
void LIG_fn_vComputeShadowProjection(const LIG_st_Light* pstLight, MATH_st_Matrix* pstView,
                                     MATH_st_Matrix* pstProjection, const float afBox[6]);

// The box (minimum corner, then maximum corner) against six planes (a, b, c,
// d; inside where a x + b y + c z + d >= 0): 0 outside one of them, 1 inside
// all, 2 crossing.
constexpr uint32_t LIG_k_BoxOutside = 0;
constexpr uint32_t LIG_k_BoxInside = 1;
constexpr uint32_t LIG_k_BoxCrossing = 2;
uint32_t LIG_fn_ulTestBoxInPlanes(const float afBox[6], const float (*paafPlanes)[4]);

// ---- The sun's parallel splits ----------------------------------------------------------------
constexpr uint32_t LIG_k_SunSplitCount = 4;

// The camera the splits divide: its matrix (camera to world, looking along
// its Y axis), field of view, near plane, far plane already multiplied by the
// driver's far-clip coefficient, and the frame timer's frame number.
struct LIG_st_SplitCamera {
    MATH_st_Matrix m_stMatrix;
    float m_fFieldOfView;
    float m_fNear;
    float m_fFar;
    uint32_t m_ulFrame;
};

// What the split computation found besides the matrices.
struct LIG_st_SunSplits {
    float m_fDistance;                          // D, where the sun's shadows end
    float m_afStart[LIG_k_SunSplitCount];
    float m_afEnd[LIG_k_SunSplitCount];
    float m_fDepthLimit;
    uint8_t m_ucRecomputed;                     // bit i: split i is drawn again this frame
};

// Split distances and matrices: astMatrices receives, per split, its light
// matrix (light to world) then its orthographic projection, whose depth
// runs along the light's Y axis (eight matrices). A split whose update period keeps it this frame still gets its
// matrices. Publishes the sun shadow fade distances squared and the four
// split ends x 1.5 in the renderer's globals.
void LIG_fn_vComputeSunSplits(const LIG_st_Light* pstLight, MATH_st_Matrix astMatrices[2 * LIG_k_SunSplitCount],
                              const LIG_st_SplitCamera* pstCamera, float fInverseTargetWidth, const float afBox[6],
                              LIG_st_SunSplits* pstOut);

// Whether split i (0 to 3) is drawn again this frame under the light's
// update periods: every split when all four periods are 1; a period byte
// whose low seven bits are 1 always; 0 never; p above 1 when frame + i is a
// multiple of trunc((p - 1) x (fov x 2/pi)^2 + 1.5).
bool LIG_fn_bSunSplitRecomputed(const uint8_t aucPeriods[LIG_k_SunSplitCount], uint32_t ulSplit, float fFieldOfView,
                                uint32_t ulFrame);
// The size byte a caster needs to take part in split i (0 to 3):
// trunc(3 (i + 1) min(1, (fov x 2/pi)^2) + 0.5).
uint32_t LIG_fn_ulSunSplitThreshold(uint32_t ulSplit, float fFieldOfView);
