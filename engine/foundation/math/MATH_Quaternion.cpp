// Quaternions: conversions, the four-lane primitives' tables and the
// interpolations that animation blending runs for every bone each frame.
#include "engine/foundation/math/detail/MATH_Quaternion.h"

#include "engine/foundation/math/detail/MATH_Lanes.h"

namespace {

alignas(16) const float s_afMathConstants[3][4] = {
    {1.0f, 1.0f, 1.0f, 1.0f},
    {0.5f, 0.5f, 0.5f, 0.5f},
    {-0.0f, -0.0f, -0.0f, -0.0f},  // only the sign bit of each lane
};

// Rows are addressed by fixed index: row 0 supplies pi and pi / 2, row 1 with the first entry of
// row 2 the sine series, rows 5 and 6 the arc cosine. Reordering them would break MATH_fn_vSin4SSE
// and MATH_fn_vACos4SSE.
alignas(16) const float s_afTrigConstants[7][4] = {
    {3.14159265358979f, 1.57079632679490f, 6.28318530717959f, 0.159154943091895f},
    {-2.39e-8f, 2.7526e-6f, -1.98409e-4f, 8.333332e-3f},
    {-1.0f / 6.0f, 1.0f, 3.14159265358979f, 1.57079632679490f},
    {-2.605e-7f, 2.47609e-5f, -1.38884e-3f, 4.166664e-2f},
    {-0.5f, 1.0f, 3.14159265358979f, 1.57079632679490f},
    {-1.2624911e-3f, 6.670090e-3f, -1.7088126e-2f, 3.0891880e-2f},
    {-5.0174303e-2f, 8.8978991e-2f, -0.2145988f, 1.5707964f},
};

alignas(16) const float s_afSlerpSwitch[4] = {MATH_k_SlerpLinearCosine, 0.0f, 1.0f, 0.0f};

inline MATH_tdx_Lanes splat(float f) { return _mm_set1_ps(f); }
inline MATH_tdx_Lanes load(const MATH_st_Quaternion* q) { return _mm_loadu_ps(&q->x); }
inline void store(MATH_st_Quaternion* q, MATH_tdx_Lanes v) { _mm_storeu_ps(&q->x, v); }

// The spherical blend of a (weight 1 - t) and b (weight t) whose cosine c
// (all lanes) is below the switch: one arc cosine, one four-angle sine.
inline MATH_tdx_Lanes sphericalBlend(MATH_tdx_Lanes a, MATH_tdx_Lanes b, MATH_tdx_Lanes c, float t) {
    MATH_tdx_Lanes theta = MATH_fn_vACos4SSE(c);
    // Angles ((1 - t) theta, t theta, theta, theta).
    MATH_tdx_Lanes k = _mm_set_ps(1.0f, 1.0f, t, 1.0f - t);
    // One call yields sin((1 - t) theta), sin(t theta) and sin(theta) in lanes 0 to 2. For c = 0
    // and t = 0.5, theta is 90 degrees and both weights come to 0.7071 / 1.
    MATH_tdx_Lanes s = MATH_fn_vSin4SSE(_mm_mul_ps(k, theta));
    MATH_tdx_Lanes blend = _mm_add_ps(_mm_mul_ps(MATH_fn_vBroadcastLane4SSE(s, 0), a), _mm_mul_ps(MATH_fn_vBroadcastLane4SSE(s, 1), b));
    return _mm_mul_ps(blend, MATH_fn_vRcp4SSE(MATH_fn_vBroadcastLane4SSE(s, 2)));
}

inline MATH_tdx_Lanes linearBlend(MATH_tdx_Lanes a, MATH_tdx_Lanes b, float t) {
    return _mm_add_ps(_mm_mul_ps(splat(1.0f - t), a), _mm_mul_ps(splat(t), b));
}

void slerp(MATH_st_Quaternion* out, const MATH_st_Quaternion* from, const MATH_st_Quaternion* to, float t, bool longArc) {
    MATH_tdx_Lanes a = load(from), b = load(to);
    MATH_tdx_Lanes d = MATH_fn_vDot4SSE(a, b);
    // Short arc: negate from when d < 0; long arc: when d >= 0.
    MATH_tdx_Lanes negative = _mm_cmplt_ps(d, _mm_setzero_ps());
    MATH_tdx_Lanes sign = longArc ? _mm_andnot_ps(negative, MATH_fn_vSignMask4SSE()) : _mm_and_ps(negative, MATH_fn_vSignMask4SSE());
    // q and -q are the same rotation, so flipping from changes only which way round the blend
    // travels, not the orientation it starts at.
    a = _mm_xor_ps(a, sign);
    MATH_tdx_Lanes c = MATH_fn_vAbs4SSE(d);
    MATH_tdx_Lanes r;
    if (MATH_fn_bAllLess4SSE(c, splat(MATH_k_SlerpLinearCosine)))
        r = linearBlend(a, b, t);
    else
        r = sphericalBlend(a, b, c, t);
    store(out, r);
    if (t < 0.0f || t > 1.0f) MATH_fn_vNormalizeQuaternion(out, out);
}

}  // namespace

// The index is not checked: it must be 0 to 2 here and 0 to 6 for the trigonometric rows.
const float* MATH_fn_pGetMathConstant4SSE(int i) { return s_afMathConstants[i]; }
const float* MATH_fn_pGetTrigConstant4SSE(int i) { return s_afTrigConstants[i]; }
const float* MATH_fn_pGetSlerpSwitch4SSE() { return s_afSlerpSwitch; }

// Approximates the arc cosine as a degree-7 polynomial in |x| times sqrt(1 - |x|), then mirrors it
// for negative x. Inputs must lie in -1..1, or the root gets a negative argument. At x = 0 only
// the last coefficient remains, 1.5707964, which is pi / 2; at x = 1 the root makes the result 0.
MATH_tdx_Lanes MATH_fn_vACos4SSE(MATH_tdx_Lanes x) {
    const float* hi = s_afTrigConstants[5];
    const float* lo = s_afTrigConstants[6];
    MATH_tdx_Lanes a = MATH_fn_vAbs4SSE(x);
    MATH_tdx_Lanes p = _mm_add_ps(_mm_mul_ps(splat(hi[0]), a), splat(hi[1]));
    p = _mm_add_ps(_mm_mul_ps(p, a), splat(hi[2]));
    p = _mm_add_ps(_mm_mul_ps(p, a), splat(hi[3]));
    MATH_tdx_Lanes a2 = _mm_mul_ps(a, a);
    // The upper four coefficients are raised by a^4 so that both halves can be summed.
    p = _mm_mul_ps(p, _mm_mul_ps(a2, a2));
    MATH_tdx_Lanes q = _mm_add_ps(_mm_mul_ps(splat(lo[0]), a), splat(lo[1]));
    q = _mm_add_ps(_mm_mul_ps(q, a), splat(lo[2]));
    q = _mm_add_ps(_mm_mul_ps(q, a), splat(lo[3]));
    p = _mm_add_ps(p, q);
    MATH_tdx_Lanes r = _mm_mul_ps(p, MATH_fn_vSqrt4SSE(_mm_sub_ps(splat(1.0f), a)));
    // For x < 0: pi - r.
    MATH_tdx_Lanes negative = _mm_cmplt_ps(x, _mm_setzero_ps());
    return MATH_fn_vSelect4SSE(r, _mm_sub_ps(splat(s_afTrigConstants[0][0]), r), negative);
}

// Strips the sign, folds magnitudes above pi / 2 back with sin(y) = sin(pi - y), and restores the
// sign since sine is odd. It folds once and does not reduce whole periods, so inputs must stay in
// -pi..pi. For example 2.5 folds to 0.6416, whose sine is 0.5985.
MATH_tdx_Lanes MATH_fn_vSin4SSE(MATH_tdx_Lanes x) {
    const float* k = s_afTrigConstants[1];
    MATH_tdx_Lanes sign = _mm_and_ps(x, MATH_fn_vSignMask4SSE());
    MATH_tdx_Lanes y = MATH_fn_vAbs4SSE(x);
    MATH_tdx_Lanes folded = _mm_sub_ps(splat(s_afTrigConstants[0][0]), y);
    y = MATH_fn_vSelect4SSE(y, folded, _mm_cmpgt_ps(y, splat(s_afTrigConstants[0][1])));
    y = _mm_or_ps(y, sign);
    MATH_tdx_Lanes y2 = _mm_mul_ps(y, y);
    MATH_tdx_Lanes p = _mm_add_ps(_mm_mul_ps(y2, splat(k[0])), splat(k[1]));
    p = _mm_add_ps(_mm_mul_ps(y2, p), splat(k[2]));
    p = _mm_add_ps(_mm_mul_ps(y2, p), splat(k[3]));
    p = _mm_add_ps(_mm_mul_ps(y2, p), splat(s_afTrigConstants[2][0]));
    p = _mm_add_ps(_mm_mul_ps(y2, p), splat(1.0f));
    return _mm_mul_ps(y, p);
}

MATH_tdx_Lanes MATH_fn_vMulQuaternionSSE(MATH_tdx_Lanes a, MATH_tdx_Lanes b) {
    // a (x) b = aw b + ax (bw, -bz, by, -bx) + ay (bz, bw, -bx, -by) + az (-by, bx, bw, -bz)
    const MATH_tdx_Lanes signX = _mm_castsi128_ps(_mm_set_epi32(INT32_MIN, 0, INT32_MIN, 0));
    const MATH_tdx_Lanes signY = _mm_castsi128_ps(_mm_set_epi32(INT32_MIN, INT32_MIN, 0, 0));
    const MATH_tdx_Lanes signZ = _mm_castsi128_ps(_mm_set_epi32(INT32_MIN, 0, 0, INT32_MIN));
    MATH_tdx_Lanes r = _mm_mul_ps(MATH_fn_vBroadcastLane4SSE(a, 3), b);
    MATH_tdx_Lanes bx = _mm_xor_ps(_mm_shuffle_ps(b, b, _MM_SHUFFLE(0, 1, 2, 3)), signX);
    MATH_tdx_Lanes by = _mm_xor_ps(_mm_shuffle_ps(b, b, _MM_SHUFFLE(1, 0, 3, 2)), signY);
    MATH_tdx_Lanes bz = _mm_xor_ps(_mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 3, 0, 1)), signZ);
    r = _mm_add_ps(r, _mm_mul_ps(MATH_fn_vBroadcastLane4SSE(a, 0), bx));
    r = _mm_add_ps(r, _mm_mul_ps(MATH_fn_vBroadcastLane4SSE(a, 1), by));
    return _mm_add_ps(r, _mm_mul_ps(MATH_fn_vBroadcastLane4SSE(a, 2), bz));
}

// ---- Basic operations ------------------------------------------------------------

void MATH_fn_vRotateVectorByQuaternion(MATH_st_Vector* v, const MATH_st_Quaternion* q) {
    // Expands q v q* without building a matrix; u is v x q, hence the minus before the w term. q
    // must be unit, or the result is scaled by its squared length. A quarter turn about Z, (0, 0,
    // 0.7071, 0.7071), takes (1, 0, 0) to u = (0, -0.7071, 0) and on to (0, 1, 0).
    MATH_st_Vector qv = {q->x, q->y, q->z}, u, uq;
    float w = q->w;
    MATH_fn_vCrossProduct(&u, v, &qv);
    MATH_fn_vCrossProduct(&uq, &u, &qv);
    float d = MATH_fn_fDotProduct(v, &qv);
    *v = {d * qv.x + uq.x - 2.0f * w * u.x + w * w * v->x, d * qv.y + uq.y - 2.0f * w * u.y + w * w * v->y,
          d * qv.z + uq.z - 2.0f * w * u.z + w * w * v->z};
}

// Ties go to the later axis: (1, 1, 0) gives 1 and the zero vector gives 2.
int32_t MATH_fn_lMaxAbsIndex(const MATH_st_Vector* v) {
    float ax = std::fabs(v->x), ay = std::fabs(v->y), az = std::fabs(v->z);
    int32_t i = 0;
    float m = ax;
    if (ay >= m) {
        i = 1;
        m = ay;
    }
    if (az >= m) i = 2;
    return i;
}

// ---- Conversions -------------------------------------------------------------------

void MATH_fn_vQuaternionToMatrix(MATH_st_Matrix* out, const MATH_st_Quaternion* q, uint8_t flag) {
    float x = q->x, y = q->y, z = q->z, w = q->w;
    float x2 = 2.0f * x, y2 = 2.0f * y, z2 = 2.0f * z;
    out->X = {1.0f - y2 * y - z2 * z, x2 * y + z2 * w, x2 * z - y2 * w};
    out->Y = {x2 * y - z2 * w, 1.0f - x2 * x - z2 * z, y2 * z + x2 * w};
    out->Z = {x2 * z + y2 * w, y2 * z - x2 * w, 1.0f - x2 * x - y2 * y};
    out->Xw = 0.0f;
    out->Yw = 0.0f;
    out->Zw = 0.0f;
    out->Tw = 1.0f;
    if (flag) MATH_fn_vClearTranslation(out);
}

void MATH_fn_vMatrixToQuaternion(MATH_st_Quaternion* out, const MATH_st_Matrix* M) {
    float m00 = M->X.x, m01 = M->X.y, m02 = M->X.z;
    float m10 = M->Y.x, m11 = M->Y.y, m12 = M->Y.z;
    float m20 = M->Z.x, m21 = M->Z.y, m22 = M->Z.z;
    float tr = m00 + m11 + m22;
    float x, y, z, w;
    // For a rotation the trace is 4 w * w - 1, so above 0 w exceeds 0.5 and dividing by 4 w is
    // well conditioned.
    if (tr > 0.0f) {
        w = std::sqrt(tr + 1.0f) * 0.5f;
        float k = 1.0f / (4.0f * w);
        x = k * (m12 - m21);
        y = k * (m20 - m02);
        z = k * (m01 - m10);
    } else {
        // Otherwise the largest diagonal entry names the largest of x, y and z, whose magnitude is
        // at least 0.5 for a rotation, so the divisor stays away from 0. A half turn about X has
        // diagonal (1, -1, -1): x = sqrt(4) * 0.5 = 1, the rest 0.
        int i = m00 < m11 ? 1 : 0;
        float big = i ? m11 : m00;
        if (big < m22) i = 2;
        if (i == 0) {
            x = std::sqrt(m00 - m11 - m22 + 1.0f) * 0.5f;
            float k = 1.0f / (4.0f * x);
            y = k * (m01 + m10);
            z = k * (m02 + m20);
            w = k * (m12 - m21);
        } else if (i == 1) {
            y = std::sqrt(m11 - m22 - m00 + 1.0f) * 0.5f;
            float k = 1.0f / (4.0f * y);
            x = k * (m01 + m10);
            z = k * (m12 + m21);
            w = k * (m20 - m02);
        } else {
            z = std::sqrt(m22 - m00 - m11 + 1.0f) * 0.5f;
            float k = 1.0f / (4.0f * z);
            x = k * (m02 + m20);
            y = k * (m12 + m21);
            w = k * (m01 - m10);
        }
    }
    // Both signs mean the same rotation; the one with non-negative w is returned.
    if (w < 0.0f) *out = {-x, -y, -z, -w};
    else *out = {x, y, z, w};
}

void MATH_fn_vQuaternionFromAxisAngle(MATH_st_Quaternion* out, const MATH_st_Vector* axis, float a) {
    float s = std::sin(a * 0.5f), c = std::cos(a * 0.5f);
    *out = {axis->x * s, axis->y * s, axis->z * s, c};
}

void MATH_fn_vQuaternionToAxisAngle(const MATH_st_Quaternion* q, MATH_st_Vector* axis, float* angle) {
    float w2 = q->w * q->w;
    // The half-angle sine is taken as non-negative, so the angle lies in 0..2 pi. Rounding can
    // lift w * w past 1, which the test catches.
    float s = w2 < 1.0f ? std::sqrt(1.0f - w2) : 0.0f;
    *angle = 2.0f * std::atan2(s, q->w);
    // With almost no rotation there is no axis to recover: the identity gives axis (0, 0, 0), not
    // a unit vector, and angle 0.
    if (s < 1e-6f) s = 1.0f;
    *axis = {q->x / s, q->y / s, q->z / s};
}

void MATH_fn_vQuaternionToAxisAngle4(MATH_st_Quaternion* out, const MATH_st_Quaternion* q) {
    MATH_st_Vector axis;
    float angle;
    MATH_fn_vQuaternionToAxisAngle(q, &axis, &angle);
    *out = {axis.x, axis.y, axis.z, angle};
}

void MATH_fn_vQuaternionFromTwoVectors(MATH_st_Quaternion* out, const MATH_st_Vector* from, const MATH_st_Vector* to) {
    float m = MATH_fn_fVectorLength(from) * MATH_fn_fVectorLength(to);
    if (std::fabs(m) < 1e-6f) {
        MATH_fn_vSetIdentityQuaternion(out);
        return;
    }
    float c = MATH_fn_fClamp(MATH_fn_fDotProduct(from, to) / m, -1.0f, 1.0f);
    // Equal directions leave a zero cross product, which could not be normalised below.
    if (std::fabs(c - 1.0f) <= 1e-6f) {
        MATH_fn_vSetIdentityQuaternion(out);
        return;
    }
    MATH_st_Vector axis;
    MATH_fn_vCrossProduct(&axis, from, to);
    if (std::fabs(c + 1.0f) <= 1e-6f) {
        // Opposite directions: any axis perpendicular to from.
        const float* f = &from->x;
        float a[3];
        // Starting from the largest component keeps the axis non-zero, and a . f = -f[j] f[i] +
        // f[i] f[j] = 0. For from = (0, 0, 2), i is 2 and the axis is (2, 0, 0), later scaled to
        // (1, 0, 0).
        int i = MATH_fn_lMaxAbsIndex(from), j = (i + 1) % 3, k = (i + 2) % 3;
        a[i] = -f[j];
        a[j] = f[i];
        a[k] = 0.0f;
        axis = {a[0], a[1], a[2]};
    }
    MATH_fn_vScaleVectorInPlace(&axis, std::sqrt(1.0f / MATH_fn_fSquaredLength(&axis)));
    MATH_fn_vQuaternionFromAxisAngle(out, &axis, MATH_fn_fACosClamped(c));
}

void MATH_fn_vQuaternionToAngles(const MATH_st_Quaternion* q, float* yaw, float* pitch, float* roll) {
    float x = q->x, y = q->y, z = q->z, w = q->w;
    // s is the sine of the pitch: 30 degrees about X, (0.2588, 0, 0, 0.9659), gives 0.5.
    float s = -2.0f * (y * z - x * w);
    // Near a pitch of 90 degrees either way, yaw and roll share an axis; roll is set to 0 and yaw
    // takes the whole turn.
    if (std::fabs(s) > 0.999999f) {
        *pitch = s * MATH_k_HalfPi;
        *yaw = std::atan2(y * w - x * z, 0.5f - y * y - z * z);
        *roll = 0.0f;
    } else {
        *pitch = std::asin(MATH_fn_fClamp(s, -1.0f, 1.0f));
        *yaw = std::atan2(y * w + x * z, 0.5f - x * x - y * y);
        *roll = std::atan2(x * y + w * z, 0.5f - x * x - z * z);
    }
}

// ---- Interpolation -------------------------------------------------------------------

void MATH_fn_vSlerpQuaternionSSE(MATH_st_Quaternion* out, const MATH_st_Quaternion* from, const MATH_st_Quaternion* to,
                                 const float* t) {
    slerp(out, from, to, *t, false);
}

void MATH_fn_vSlerpQuaternionLongSSE(MATH_st_Quaternion* out, const MATH_st_Quaternion* from, const MATH_st_Quaternion* to,
                                     const float* t) {
    slerp(out, from, to, *t, true);
}

void MATH_fn_vSlerpQuaternionNoFlipSSE(MATH_st_Quaternion* out, const MATH_st_Quaternion* from,
                                       const MATH_st_Quaternion* to, const float* t) {
    MATH_tdx_Lanes a = load(from), b = load(to);
    // The signs are taken as given: a negative d travels the longer way round, as neither input is
    // negated.
    const float d = from->x * to->x + from->y * to->y + from->z * to->z + from->w * to->w;
    const float c = std::fmin(std::fmax(d, -1.0f), 1.0f);
    // sin(theta) vanishes at both ends of the cosine range, so the linear blend covers c near -1
    // as well as near 1.
    store(out, std::fabs(c) > MATH_k_SlerpLinearCosine ? linearBlend(a, b, *t) : sphericalBlend(a, b, splat(c), *t));
}

void MATH_fn_vComposeWeightedRotationSSE(MATH_st_Quaternion* q, const MATH_st_Quaternion* r, const float* t) {
    MATH_tdx_Lanes rv = load(r);
    // The short arc from the identity.
    MATH_tdx_Lanes ident = _mm_set_ps(r->w < 0.0f ? -1.0f : 1.0f, 0.0f, 0.0f, 0.0f);
    // The identity has only a w component, signed here to match r, so the cosine between the two
    // is |r->w|.
    float c = std::fabs(r->w);
    MATH_tdx_Lanes b = c > MATH_k_SlerpLinearCosine ? linearBlend(ident, rv, *t) : sphericalBlend(ident, rv, splat(c), *t);
    // q times b: the weighted part of r acts first, then the old q. t = 0 leaves q's rotation as
    // it was, t = 1 applies r in full.
    MATH_tdx_Lanes p = MATH_fn_vMulQuaternionSSE(load(q), b);
    store(q, MATH_fn_vNormalize4SSE(p));
}

void MATH_fn_vEulerToQuaternion(MATH_st_Quaternion* out, float ax, float ay, float az) {
    // The result turns by ax about X, then ay about Y, then az about Z.
    const float d = -ax * 0.5f, e = -ay * 0.5f, f = -az * 0.5f;
    const float sd = std::sin(d), cd = std::cos(d), se = std::sin(e), ce = std::cos(e), sf = std::sin(f),
                cf = std::cos(f);
    out->x = cf * ce * sd + cd * se * sf;
    out->y = cf * cd * se - ce * sd * sf;
    out->z = ce * cd * sf + cf * se * sd;
    // All four components come out negated against the usual form, which is the same rotation:
    // zero angles give (0, 0, 0, -1), and az = 90 degrees gives (0, 0, -0.7071, -0.7071), a
    // positive quarter turn about Z.
    out->w = sd * se * sf - cd * ce * cf;
}
