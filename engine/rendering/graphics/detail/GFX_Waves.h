#pragma once
// Floating objects on the renderer's waves.
#include <cstdint>

struct MATH_st_Matrix;
struct MATH_st_Vector;

// The point moved by the renderer's waves (GDRV_fn_vGetWaveOffset).
void GFX_fn_vGetWaveOffset(const MATH_st_Vector* pstPoint, float fAngle, float fVerticalScale, MATH_st_Vector* pstOut);
// Places an object of the width (along x) and length (along y) on the
// waves: six points around the in matrix's position (the front, middle and
// back edges, left and right, at its height) are moved by the waves; the
// forward axis follows the front-to-back slope, the side axis the
// left-to-right one, the up axis their cross product, the position the
// mean of the six; the result is orthonormalised. out may be in.
void GFX_fn_vFitMatrixToWaves(const MATH_st_Matrix* pstIn, MATH_st_Matrix* pstOut, float fWidth, float fLength,
                              float fAngle, float fVerticalScale);
