/*
 * Samples the waves at a point and lays a matrix on them, by moving six points of a rectangle
 * through the same driver call and rebuilding axes and position from the results.
 */
#include "engine/rendering/graphics/detail/GFX_Waves.h"

#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/foundation/math/MATH.h"

void GFX_fn_vGetWaveOffset(const MATH_st_Vector* pstPoint, float fAngle, float fVerticalScale, MATH_st_Vector* pstOut) {
    GDRV_fn_vGetWaveOffset(pstPoint, pstOut, fAngle, fVerticalScale);
}

void GFX_fn_vFitMatrixToWaves(const MATH_st_Matrix* pstIn, MATH_st_Matrix* pstOut, float fWidth, float fLength,
                              float fAngle, float fVerticalScale) {
    const MATH_st_Vector centre = pstIn->T;
    const float halfWidth = fWidth * 0.5f;
    const float halfLength = fLength * 0.5f;
    // Front left, front right, middle left, middle right, back left, back right.
    const float offsets[6][2] = {{-halfWidth, halfLength}, {halfWidth, halfLength}, {-halfWidth, 0.0f},
                                 {halfWidth, 0.0f},        {-halfWidth, -halfLength}, {halfWidth, -halfLength}};
    MATH_st_Vector moved[6];
    MATH_st_Vector mean{0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 6; ++i) {
        // The rectangle follows the world x and y axes around the input position and ignores the
        // input rotation. Width 4 and length 10 give offsets of 2 and 5 to either side.
        const MATH_st_Vector p{centre.x + offsets[i][0], centre.y + offsets[i][1], centre.z};
        GDRV_fn_vGetWaveOffset(&p, &moved[i], fAngle, fVerticalScale);
        mean.x += moved[i].x;
        mean.y += moved[i].y;
        mean.z += moved[i].z;
    }
    // Built in a local, so pstIn and pstOut may be the same matrix.
    MATH_st_Matrix out;
    // Front minus back on both sides; the middle pair has no part in it. Over flat water this is
    // (0, 2 * length, 0), and the scale goes away when normalized.
    out.Y = MATH_st_Vector{(moved[0].x - moved[4].x) + (moved[1].x - moved[5].x),
                           (moved[0].y - moved[4].y) + (moved[1].y - moved[5].y),
                           (moved[0].z - moved[4].z) + (moved[1].z - moved[5].z)};
    // Right minus left, summed over the three rows.
    out.X = MATH_st_Vector{(moved[1].x - moved[0].x) + (moved[3].x - moved[2].x) + (moved[5].x - moved[4].x),
                           (moved[1].y - moved[0].y) + (moved[3].y - moved[2].y) + (moved[5].y - moved[4].y),
                           (moved[1].z - moved[0].z) + (moved[3].z - moved[2].z) + (moved[5].z - moved[4].z)};
    // An object without width or length has no slope along that side: it
    // keeps the axis it had instead of a division by zero.
    if (MATH_fn_bIsNullVector(&out.Y)) out.Y = pstIn->Y;
    if (MATH_fn_bIsNullVector(&out.X)) out.X = pstIn->X;
    MATH_fn_vNormalize(&out.Y, &out.Y);
    MATH_fn_vNormalize(&out.X, &out.X);
    MATH_fn_vCrossProduct(&out.Z, &out.X, &out.Y);
    out.T = MATH_st_Vector{mean.x / 6.0f, mean.y / 6.0f, mean.z / 6.0f};
    MATH_fn_vSetMatrixLastColumn(&out);
    // X and Y come from separate sums and need not be perpendicular.
    MATH_fn_vOrthonormalizeMatrix(&out);
    *pstOut = out;
}
