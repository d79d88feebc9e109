/*
 * Matrix and lane helpers in SSE, for matrices of four rows of four floats with the translation in
 * row 3. A product's row is the sum of the second matrix's rows weighted by the first one's row,
 * so vectors multiply from the left. Matrix loads and stores are unaligned, so operands need no
 * 16-byte alignment.
 */
#include "engine/foundation/math/detail/MATH_SseMatrix.h"

#include <cmath>

namespace {

// Row i of a matrix as four lanes.
MATH_tdx_Lanes SseRow(const MATH_st_Matrix* m, int i) { return _mm_loadu_ps(MATH_fn_pfMatrix(m) + 4 * i); }

// sum over k < count of a[k] x rows[k].
MATH_tdx_Lanes SseCombine(const float* a, const MATH_tdx_Lanes* rows, int count) {
    MATH_tdx_Lanes sum = _mm_mul_ps(_mm_set1_ps(a[0]), rows[0]);
    for (int k = 1; k < count; ++k) sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(a[k]), rows[k]));
    return sum;
}

// The affine product's four rows.
void SseAffineRows(MATH_tdx_Lanes out[4], const MATH_st_Matrix* a, const MATH_st_Matrix* b) {
    const MATH_tdx_Lanes rows[4] = {SseRow(b, 0), SseRow(b, 1), SseRow(b, 2), SseRow(b, 3)};
    const float* fa = MATH_fn_pfMatrix(a);
    // Column 3 of a is not read: it is taken as (0, 0, 0, 1), while b's fourth lane still passes
    // into the result.
    for (int i = 0; i < 3; ++i) out[i] = SseCombine(fa + 4 * i, rows, 3);
    // The assumed 1 in a's last element adds b's translation whole: with b unrotated, translations
    // (1, 2, 3) and (10, 0, 0) give (11, 2, 3).
    out[3] = _mm_add_ps(SseCombine(fa + 12, rows, 3), rows[3]);
}

}  // namespace

void MATH_fn_vMulMatrix4x4Sse(MATH_st_Matrix* out, const MATH_st_Matrix* a, const MATH_st_Matrix* b) {
    const MATH_tdx_Lanes rows[4] = {SseRow(b, 0), SseRow(b, 1), SseRow(b, 2), SseRow(b, 3)};
    const float* fa = MATH_fn_pfMatrix(a);
    MATH_tdx_Lanes r[4];
    // Results wait in r until a and b are fully read, so out may be either of them.
    for (int i = 0; i < 4; ++i) r[i] = SseCombine(fa + 4 * i, rows, 4);
    for (int i = 0; i < 4; ++i) _mm_storeu_ps(MATH_fn_pfMatrix(out) + 4 * i, r[i]);
}

void MATH_fn_vMulMatrix3x3Sse(MATH_st_Matrix* out, const MATH_st_Matrix* a, const MATH_st_Matrix* b) {
    MATH_tdx_Lanes r[4];
    SseAffineRows(r, a, b);
    for (int i = 0; i < 4; ++i) _mm_storeu_ps(MATH_fn_pfMatrix(out) + 4 * i, r[i]);
}

void MATH_fn_vMulTransposeSse(MATH_st_Matrix* out, const MATH_st_Matrix* a, const MATH_st_Matrix* b) {
    MATH_tdx_Lanes r[4];
    SseAffineRows(r, a, b);
    // Transposing the four rows puts column j of the product, with the
    // translation's j last, into row j.
    _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
    float* f = MATH_fn_pfMatrix(out);
    for (int j = 0; j < 3; ++j) _mm_storeu_ps(f + 4 * j, r[j]);
    // _mm_set_ps lists lane 3 first, so this row is (0, 0, 0, 1); the product's fourth column, now
    // in r[3], is dropped.
    _mm_storeu_ps(f + 12, _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f));
}

// Scales the first three rows by an inverse-length estimate after one Newton step and copies row
// 3. The scaled rows need a nonzero xyz length, because the estimate for 0 is infinite and the
// step turns it into NaN.
void MATH_fn_vNormalizeRowsSse(MATH_st_Matrix* out, const MATH_st_Matrix* m) {
    const MATH_tdx_Lanes half = _mm_set1_ps(0.5f), threeHalves = _mm_set1_ps(1.5f);
    MATH_tdx_Lanes r[4];
    for (int i = 0; i < 3; ++i) {
        const MATH_tdx_Lanes row = SseRow(m, i);
        const MATH_tdx_Lanes len2 = MATH_fn_vDot3Broadcast(row, row);
        const MATH_tdx_Lanes e = _mm_rsqrt_ps(len2);
        // r (1.5 - 0.5 len2 r^2)
        const MATH_tdx_Lanes halfLen2 = _mm_mul_ps(half, len2);
        // With len2 = 4 an exact estimate of 0.5 stays put: 0.5 x (1.5 - 2 x 0.25) = 0.5.
        const MATH_tdx_Lanes refined = _mm_mul_ps(e, _mm_sub_ps(threeHalves, _mm_mul_ps(halfLen2, _mm_mul_ps(e, e))));
        r[i] = _mm_mul_ps(row, refined);
    }
    r[3] = SseRow(m, 3);
    for (int i = 0; i < 4; ++i) _mm_storeu_ps(MATH_fn_pfMatrix(out) + 4 * i, r[i]);
}

// Expects a unit quaternion and leaves row 3 of out untouched. A quarter turn about z, (0, 0,
// 0.7071, 0.7071), gives row 0 as about (0, 1, 0).
void MATH_fn_vQuaternionToRowsSse(MATH_st_Matrix* out, const MATH_st_Quaternion* q) {
    const float x = q->x, y = q->y, z = q->z, w = q->w;
    float* f = MATH_fn_pfMatrix(out);
    _mm_storeu_ps(f + 0, _mm_setr_ps(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0.0f));
    _mm_storeu_ps(f + 4, _mm_setr_ps(2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0.0f));
    _mm_storeu_ps(f + 8, _mm_setr_ps(2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0.0f));
}

MATH_tdx_Lanes MATH_fn_vIdentityQuaternionSse() { return _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f); }

float MATH_fn_fRecipSqrt(float x) { return 1.0f / std::sqrt(x); }
void MATH_fn_vStoreLane0(float* out, MATH_tdx_Lanes v) { _mm_store_ss(out, v); }
// Passes through int32, so -1.7 becomes -1 and lanes outside that range come out as -2147483648.
MATH_tdx_Lanes MATH_fn_vTruncateLanes(MATH_tdx_Lanes v) { return _mm_cvtepi32_ps(_mm_cvttps_epi32(v)); }
MATH_tdx_Lanes MATH_fn_vMinLanes(MATH_tdx_Lanes a, MATH_tdx_Lanes b) { return _mm_min_ps(a, b); }
MATH_tdx_Lanes MATH_fn_vBytesToFloats(const int8_t* p) {
    return _mm_setr_ps(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]),
                       static_cast<float>(p[3]));
}
// The bare hardware estimate, good to about 12 bits, with no Newton step.
MATH_tdx_Lanes MATH_fn_vRecipLanes(MATH_tdx_Lanes v) { return _mm_rcp_ps(v); }
// (x, y, z, w) becomes (y, z, w, x).
MATH_tdx_Lanes MATH_fn_vRotateLanes(MATH_tdx_Lanes v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 3, 2, 1)); }
MATH_tdx_Lanes MATH_fn_vAddLanes(MATH_tdx_Lanes a, MATH_tdx_Lanes b) { return _mm_add_ps(a, b); }
MATH_tdx_Lanes MATH_fn_vDot3Broadcast(MATH_tdx_Lanes a, MATH_tdx_Lanes b) {
    const MATH_tdx_Lanes p = _mm_mul_ps(a, b);
    // The sum forms in lane 0 alone and leaves the fourth product out.
    const MATH_tdx_Lanes s = _mm_add_ss(_mm_add_ss(p, _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1))),
                                        _mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 2, 2, 2)));
    return _mm_shuffle_ps(s, s, _MM_SHUFFLE(0, 0, 0, 0));
}
MATH_tdx_Lanes MATH_fn_vLoadLane0(const float* p) { return _mm_load_ss(p); }
MATH_tdx_Lanes MATH_fn_vLoadUnaligned(const float* p) { return _mm_loadu_ps(p); }
void MATH_fn_vStoreAligned(float* out, MATH_tdx_Lanes v) { _mm_storeu_ps(out, v); }

void MATH_fn_vTransposeMatrixSse(const MATH_st_Matrix* pstSource, MATH_st_Matrix* pstDestination) {
    MATH_tdx_Lanes r0 = _mm_loadu_ps(MATH_fn_pfMatrix(pstSource));
    MATH_tdx_Lanes r1 = _mm_loadu_ps(MATH_fn_pfMatrix(pstSource) + 4);
    MATH_tdx_Lanes r2 = _mm_loadu_ps(MATH_fn_pfMatrix(pstSource) + 8);
    MATH_tdx_Lanes r3 = _mm_loadu_ps(MATH_fn_pfMatrix(pstSource) + 12);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    // All four rows are already loaded, so source and destination may be the same matrix.
    float* out = MATH_fn_pfMatrix(pstDestination);
    _mm_storeu_ps(out, r0);
    _mm_storeu_ps(out + 4, r1);
    _mm_storeu_ps(out + 8, r2);
    _mm_storeu_ps(out + 12, r3);
}
