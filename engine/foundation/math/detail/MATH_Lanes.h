#pragma once
// Four-lane primitives the quaternion interpolations are built from: one
// value is four floats in an SSE register. Polynomial arc cosine and sine
// (single-precision Abramowitz and Stegun approximations), reciprocal and
// reciprocal-square-root estimates refined by Newton steps. Loads and stores
// are unaligned (as fast as aligned ones on aligned data).
#include <emmintrin.h>

#include <cstdint>

using MATH_tdx_Lanes = __m128;

// Start-up table: row 0 four ones, row 1 four halves, row 2 the sign mask.
const float* MATH_fn_pGetMathConstant4SSE(int i);
// Read-only table: row 0 (pi, pi/2, 2 pi, 1/(2 pi)); 1 the sine coefficients
// (a10, a8, a6, a4); 2 (-1/6, 1, pi, pi/2); 3 the cosine coefficients;
// 4 (-0.5, 1, pi, pi/2); 5 and 6 the arc-cosine coefficients (c7..c4), (c3..c0).
const float* MATH_fn_pGetTrigConstant4SSE(int i);
// (0.999, 0, 1, 0): the linear-blend cosine and the 1 of 1 - t.
const float* MATH_fn_pGetSlerpSwitch4SSE();

inline MATH_tdx_Lanes MATH_fn_vLoad4SSE(const float* p) { return _mm_loadu_ps(p); }
inline void MATH_fn_vStore4SSE(float* dst, MATH_tdx_Lanes a) { _mm_storeu_ps(dst, a); }
inline void MATH_fn_vCopy16(void* dst, const void* src) {
    _mm_storeu_ps(static_cast<float*>(dst), _mm_loadu_ps(static_cast<const float*>(src)));
}
inline MATH_tdx_Lanes MATH_fn_vSplat4SSE(const float* p) { return _mm_load1_ps(p); }
inline MATH_tdx_Lanes MATH_fn_vZero4SSE() { return _mm_setzero_ps(); }
inline MATH_tdx_Lanes MATH_fn_vOnes4SSE() { return _mm_set1_ps(1.0f); }
inline MATH_tdx_Lanes MATH_fn_vHalves4SSE() { return _mm_set1_ps(0.5f); }
inline MATH_tdx_Lanes MATH_fn_vSignMask4SSE() { return _mm_castsi128_ps(_mm_set1_epi32(INT32_MIN)); }
inline MATH_tdx_Lanes MATH_fn_vIdentityQuaternion4SSE() { return _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f); }

inline MATH_tdx_Lanes MATH_fn_vAdd4SSE(MATH_tdx_Lanes a, MATH_tdx_Lanes b) { return _mm_add_ps(a, b); }
inline MATH_tdx_Lanes MATH_fn_vSub4SSE(MATH_tdx_Lanes a, MATH_tdx_Lanes b) { return _mm_sub_ps(a, b); }
inline MATH_tdx_Lanes MATH_fn_vMul4SSE(MATH_tdx_Lanes a, MATH_tdx_Lanes b) { return _mm_mul_ps(a, b); }
inline MATH_tdx_Lanes MATH_fn_vAnd4SSE(MATH_tdx_Lanes a, MATH_tdx_Lanes b) { return _mm_and_ps(a, b); }
inline MATH_tdx_Lanes MATH_fn_vOr4SSE(MATH_tdx_Lanes a, MATH_tdx_Lanes b) { return _mm_or_ps(a, b); }
inline MATH_tdx_Lanes MATH_fn_vXor4SSE(MATH_tdx_Lanes a, MATH_tdx_Lanes b) { return _mm_xor_ps(a, b); }
// a with the bits of b cleared.
inline MATH_tdx_Lanes MATH_fn_vAndNot4SSE(MATH_tdx_Lanes a, MATH_tdx_Lanes b) { return _mm_andnot_ps(b, a); }
// a + b c; a - b c.
inline MATH_tdx_Lanes MATH_fn_vMulAdd4SSE(MATH_tdx_Lanes a, MATH_tdx_Lanes b, MATH_tdx_Lanes c) { return _mm_add_ps(a, _mm_mul_ps(b, c)); }
inline MATH_tdx_Lanes MATH_fn_vMulSub4SSE(MATH_tdx_Lanes a, MATH_tdx_Lanes b, MATH_tdx_Lanes c) { return _mm_sub_ps(a, _mm_mul_ps(b, c)); }
// Lanes of b where mask is set, else of a.
inline MATH_tdx_Lanes MATH_fn_vSelect4SSE(MATH_tdx_Lanes a, MATH_tdx_Lanes b, MATH_tdx_Lanes mask) {
    return _mm_or_ps(_mm_and_ps(mask, b), _mm_andnot_ps(mask, a));
}
// Mask of the lanes where b < a.
inline MATH_tdx_Lanes MATH_fn_vLessMask4SSE(MATH_tdx_Lanes a, MATH_tdx_Lanes b) { return _mm_cmplt_ps(b, a); }
inline bool MATH_fn_bAllLess4SSE(MATH_tdx_Lanes a, MATH_tdx_Lanes b) { return _mm_movemask_ps(_mm_cmplt_ps(b, a)) == 0xF; }
inline MATH_tdx_Lanes MATH_fn_vAbs4SSE(MATH_tdx_Lanes a) { return _mm_andnot_ps(MATH_fn_vSignMask4SSE(), a); }
// Lane i of a in all lanes.
inline MATH_tdx_Lanes MATH_fn_vBroadcastLane4SSE(MATH_tdx_Lanes a, int i) {
    switch (i & 3) {
        case 0: return _mm_shuffle_ps(a, a, _MM_SHUFFLE(0, 0, 0, 0));
        case 1: return _mm_shuffle_ps(a, a, _MM_SHUFFLE(1, 1, 1, 1));
        case 2: return _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 2, 2, 2));
        default: return _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 3, 3, 3));
    }
}
// a.b in all four lanes.
inline MATH_tdx_Lanes MATH_fn_vDot4SSE(MATH_tdx_Lanes a, MATH_tdx_Lanes b) {
    MATH_tdx_Lanes p = _mm_mul_ps(a, b);
    MATH_tdx_Lanes s = _mm_add_ps(p, _mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_add_ps(s, _mm_shuffle_ps(s, s, _MM_SHUFFLE(1, 0, 3, 2)));
}
// Estimate refined by one Newton step: r' = r + r (0.5 - 0.5 x r^2).
inline MATH_tdx_Lanes MATH_fn_vRSqrt4SSE(MATH_tdx_Lanes x) {
    const MATH_tdx_Lanes half = _mm_set1_ps(0.5f);
    MATH_tdx_Lanes r = _mm_rsqrt_ps(x);
    return _mm_add_ps(r, _mm_mul_ps(r, _mm_sub_ps(half, _mm_mul_ps(_mm_mul_ps(half, x), _mm_mul_ps(r, r)))));
}
// s = x r with r the estimate (0 where x is 0), then s + s (0.5 - 0.5 r s).
inline MATH_tdx_Lanes MATH_fn_vSqrt4SSE(MATH_tdx_Lanes x) {
    const MATH_tdx_Lanes half = _mm_set1_ps(0.5f);
    MATH_tdx_Lanes r = _mm_andnot_ps(_mm_cmpeq_ps(x, _mm_setzero_ps()), _mm_rsqrt_ps(x));
    MATH_tdx_Lanes s = _mm_mul_ps(x, r);
    return _mm_add_ps(s, _mm_mul_ps(s, _mm_sub_ps(half, _mm_mul_ps(_mm_mul_ps(half, r), s))));
}
// Estimate refined by two Newton steps: r' = r + r (1 - a r).
inline MATH_tdx_Lanes MATH_fn_vRcp4SSE(MATH_tdx_Lanes a) {
    const MATH_tdx_Lanes one = _mm_set1_ps(1.0f);
    MATH_tdx_Lanes r = _mm_rcp_ps(a);
    r = _mm_add_ps(r, _mm_mul_ps(r, _mm_sub_ps(one, _mm_mul_ps(a, r))));
    return _mm_add_ps(r, _mm_mul_ps(r, _mm_sub_ps(one, _mm_mul_ps(a, r))));
}
// a x rsqrt(a.a).
inline MATH_tdx_Lanes MATH_fn_vNormalize4SSE(MATH_tdx_Lanes a) { return _mm_mul_ps(a, MATH_fn_vRSqrt4SSE(MATH_fn_vDot4SSE(a, a))); }

// Lane-wise arc cosine on [-1, 1].
MATH_tdx_Lanes MATH_fn_vACos4SSE(MATH_tdx_Lanes x);
// Lane-wise sine for |x| <= pi.
MATH_tdx_Lanes MATH_fn_vSin4SSE(MATH_tdx_Lanes x);
// a (x) b: b, then a.
MATH_tdx_Lanes MATH_fn_vMulQuaternionSSE(MATH_tdx_Lanes a, MATH_tdx_Lanes b);
