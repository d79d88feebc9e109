#pragma once
// The SSE step the box tests share: a box against two planes at once.
#include <xmmintrin.h>

// A corner (x, y, z) extended with w = 1.
inline __m128 GDRV_fn_xBoxCorner(const float afCorner[3]) { return _mm_set_ps(1.0f, afCorner[2], afCorner[1], afCorner[0]); }

// The values of the box's near and far corners for planes p and p + 1
// (eight floats, (a, b, c, d) each): lanes (near p, near p+1, far p, far
// p+1). Per axis the near corner takes the maximum where the plane's
// component is negative and the minimum elsewhere, the far corner the
// opposite, chosen by comparison masks; each value sums (a x + b y) + (c z
// + d).
inline __m128 GDRV_fn_xPlanePairValues(const float* pafPlanes, __m128 xMin, __m128 xMax) {
    const __m128 zero = _mm_setzero_ps();
    const __m128 p0 = _mm_loadu_ps(pafPlanes);
    const __m128 p1 = _mm_loadu_ps(pafPlanes + 4);
    const __m128 neg0 = _mm_cmplt_ps(p0, zero);
    const __m128 neg1 = _mm_cmplt_ps(p1, zero);
    __m128 near0 = _mm_mul_ps(p0, _mm_or_ps(_mm_and_ps(neg0, xMax), _mm_andnot_ps(neg0, xMin)));
    __m128 near1 = _mm_mul_ps(p1, _mm_or_ps(_mm_and_ps(neg1, xMax), _mm_andnot_ps(neg1, xMin)));
    __m128 far0 = _mm_mul_ps(p0, _mm_or_ps(_mm_and_ps(neg0, xMin), _mm_andnot_ps(neg0, xMax)));
    __m128 far1 = _mm_mul_ps(p1, _mm_or_ps(_mm_and_ps(neg1, xMin), _mm_andnot_ps(neg1, xMax)));
    // Rows become the x, y, z and w products of the four values.
    _MM_TRANSPOSE4_PS(near0, near1, far0, far1);
    return _mm_add_ps(_mm_add_ps(near0, near1), _mm_add_ps(far0, far1));
}

// Bits 0-1: near p, near p+1 at least 0; bits 2-3: far p, far p+1 above 0
// (a value that is not a number sets neither).
inline int GDRV_fn_lPairInsideBits(__m128 xValues) {
    const __m128 zero = _mm_setzero_ps();
    return (_mm_movemask_ps(_mm_cmpge_ps(xValues, zero)) & 3) | (_mm_movemask_ps(_mm_cmpgt_ps(xValues, zero)) & 12);
}
