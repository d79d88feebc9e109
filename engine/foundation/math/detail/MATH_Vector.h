#pragma once
// Scalars and three-component vectors: the arithmetic every other module
// computes with. Plain functions over plain records; no allocation, no state,
// no error reporting. Degenerate input gives the fallback each function
// documents (a null vector normalises to zero, ...).
//
// Tolerances are single-precision constants: 1e-9 per component for a null
// vector, 1e-6 for the squared cross product of the signed sine.
#include <cmath>
#include <cstdint>
#include <cstring>

struct MATH_st_Vector {
    float x, y, z;
};
static_assert(sizeof(MATH_st_Vector) == 12);

constexpr float MATH_k_NullVectorTolerance = 1e-9f;
constexpr float MATH_k_Pi = 3.14159265358979323846f;
constexpr float MATH_k_HalfPi = 1.57079632679489661923f;
constexpr float MATH_k_TwoPi = 6.28318530717958647692f;

// Shared constants.
extern const MATH_st_Vector MATH_g_stZeroVector;
extern const MATH_st_Vector MATH_g_stAxisX;
extern const MATH_st_Vector MATH_g_stAxisY;
extern const MATH_st_Vector MATH_g_stAxisZ;

// ---- Scalars ----------------------------------------------------------------

// A float-to-int32 truncation with the processor's answer for values that do
// not fit (and NaN): 0x80000000, instead of undefined behaviour.
inline int32_t MATH_fn_lFloatToInt(double x) {
    if (!(x > -2147483649.0 && x < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(x);
}

inline float MATH_fn_fSqrt(float x) { return std::sqrt(x); }
inline float MATH_fn_fAbs(float x) { return std::fabs(x); }
inline float MATH_fn_fSin(float x) { return std::sin(x); }
inline float MATH_fn_fCos(float x) { return std::cos(x); }
inline float MATH_fn_fTan(float x) { return std::tan(x); }
inline void MATH_fn_vSinCos(float x, float* sine, float* cosine) {
    *sine = std::sin(x);
    *cosine = std::cos(x);
}
inline float MATH_fn_fASin(float x) { return std::asin(x); }
inline float MATH_fn_fACos(float x) { return std::acos(x); }
// Clamped to [-1, 1] first; NaN counts as 1.
inline float MATH_fn_fASinClamped(float x) {
    if (!(x < 1.0f)) return MATH_k_HalfPi;
    if (x <= -1.0f) return -MATH_k_HalfPi;
    return std::asin(x);
}
inline float MATH_fn_fACosClamped(float x) {
    if (!(x < 1.0f)) return 0.0f;
    if (x <= -1.0f) return MATH_k_Pi;
    return std::acos(x);
}
inline float MATH_fn_fATan(float x) { return std::atan(x); }
inline float MATH_fn_fATan2(float y, float x) { return std::atan2(y, x); }
inline float MATH_fn_fPow(float x, float y) { return std::pow(x, y); }
inline float MATH_fn_fExp(float x) { return std::exp(x); }
inline float MATH_fn_fLn(float x) { return std::log(x); }
inline float MATH_fn_fLog10(float x) { return std::log10(x); }
float MATH_fn_fCubeRoot(float x);
inline float MATH_fn_fSquare(float x) { return x * x; }
inline float MATH_fn_fCube(float x) { return x * x * x; }
inline float MATH_fn_fDouble(float x) { return x + x; }
inline float MATH_fn_fNegate(float x) { return -x; }
inline float MATH_fn_fMod(float a, float b) { return std::fmod(a, b); }
inline float MATH_fn_fFraction(float x) { return x - std::trunc(x); }
inline float MATH_fn_fSplitFraction(float x, float* integral) { return std::modf(x, integral); }
// (x - a) / (b - a) wrapped into [0, 1).
inline float MATH_fn_fWrapUnit(float x, float a, float b) {
    float u = (x - a) / (b - a);
    float f = u - std::trunc(u);
    return f < 0.0f ? f + 1.0f : f;
}
inline float MATH_fn_fInverseLerp(float x, float a, float b) { return (x - a) / (b - a); }
inline float MATH_fn_fInverseLerpClamped(float x, float a, float b) {
    float u = (x - a) / (b - a);
    if (u > 1.0f) return 1.0f;
    if (u <= 0.0f) return 0.0f;
    return u;
}
inline float MATH_fn_fLerp(float a, float b, float t) { return a + (b - a) * t; }
inline float MATH_fn_fAverage(float a, float b) { return (a + b) * 0.5f; }
inline float MATH_fn_fAbsDiff(float a, float b) { return std::fabs(b - a); }
inline float MATH_fn_fSign(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }
// On a tie both give the second argument (visible with -0 and +0).
inline float MATH_fn_fMin(float a, float b) { return a < b ? a : b; }
inline float MATH_fn_fMax(float a, float b) { return a > b ? a : b; }
inline float MATH_fn_fMin3(float a, float b, float c) { return MATH_fn_fMin(MATH_fn_fMin(a, b), c); }
inline float MATH_fn_fMax3(float a, float b, float c) { return MATH_fn_fMax(MATH_fn_fMax(a, b), c); }
inline float MATH_fn_fClamp(float x, float lo, float hi) { return MATH_fn_fMax(lo, MATH_fn_fMin(x, hi)); }
inline float MATH_fn_fSumOfProducts(float a, float b, float c, float d) { return a * b + c * d; }
inline float MATH_fn_fDifferenceOfProducts(float a, float b, float c, float d) { return a * b - c * d; }
inline void MATH_fn_vSwapFloats(float* a, float* b) {
    float t = *a;
    *a = *b;
    *b = t;
}
inline bool MATH_fn_bFloatsNearlyEqual(float a, float b, float tol) { return std::fabs(a - b) <= tol; }
inline bool MATH_fn_bAbsBelow(float a, float b) { return std::fabs(a) < b; }
inline float MATH_fn_fTruncate(float x) { return std::trunc(x); }
inline int32_t MATH_fn_lTruncate(float x) { return MATH_fn_lFloatToInt(x); }
// Round half away from zero.
inline int32_t MATH_fn_lRound(float x) { return MATH_fn_lFloatToInt(x > 0.0f ? x + 0.5f : x - 0.5f); }
inline float MATH_fn_fRoundToMultiple(float x, float step) {
    float q = x / step;
    float n = std::trunc(q > 0.0f ? q + 0.5f : q - 0.5f);
    return n * step;
}

// ---- Integers (32-bit, wrapping) ---------------------------------------------
inline int32_t MATH_fn_lAbs(int32_t a) { return a < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(a)) : a; }
inline int32_t MATH_fn_lSign(int32_t a) { return a > 0 ? 1 : (a < 0 ? -1 : 0); }
inline int32_t MATH_fn_lMin(int32_t a, int32_t b) { return a < b ? a : b; }
inline int32_t MATH_fn_lMax(int32_t a, int32_t b) { return a > b ? a : b; }
inline int32_t MATH_fn_lMin3(int32_t a, int32_t b, int32_t c) { return MATH_fn_lMin(MATH_fn_lMin(a, b), c); }
inline int32_t MATH_fn_lMax3(int32_t a, int32_t b, int32_t c) { return MATH_fn_lMax(MATH_fn_lMax(a, b), c); }
inline int32_t MATH_fn_lAbsDiff(int32_t a, int32_t b) {
    return static_cast<int32_t>(a > b ? static_cast<uint32_t>(a) - static_cast<uint32_t>(b)
                                      : static_cast<uint32_t>(b) - static_cast<uint32_t>(a));
}
inline int32_t MATH_fn_lHalf(int32_t a) { return a / 2; }
// Non-negative pairs average as an unsigned sum (no overflow); otherwise an
// arithmetic shift of the wrapped sum (rounds toward minus infinity).
inline int32_t MATH_fn_lAverage(int32_t a, int32_t b) {
    uint32_t sum = static_cast<uint32_t>(a) + static_cast<uint32_t>(b);
    if (a >= 0 && b >= 0) return static_cast<int32_t>(sum >> 1);
    return static_cast<int32_t>(sum) >> 1;
}
inline int32_t MATH_fn_lDouble(int32_t a) { return static_cast<int32_t>(static_cast<uint32_t>(a) * 2u); }
inline int32_t MATH_fn_lSquare(int32_t a) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(a)); }
inline int32_t MATH_fn_lCube(int32_t a) {
    uint32_t u = static_cast<uint32_t>(a);
    return static_cast<int32_t>(u * u * u);
}
inline int32_t MATH_fn_lPow(int32_t a, int32_t b) { return MATH_fn_lFloatToInt(std::pow(static_cast<double>(a), static_cast<double>(b))); }

// ---- Vectors --------------------------------------------------------------------
// Unless a function says otherwise, every input component is read before the
// output is written, so the output may be one of the inputs.

inline void MATH_fn_vSetVector(MATH_st_Vector* out, float x, float y, float z) { *out = {x, y, z}; }
inline void MATH_fn_vSetNull(MATH_st_Vector* out) { *out = {0.0f, 0.0f, 0.0f}; }
inline void MATH_fn_vCopyVector(MATH_st_Vector* out, const MATH_st_Vector* v) { *out = *v; }
inline void MATH_fn_vAddVector(MATH_st_Vector* a, const MATH_st_Vector* b) { *a = {a->x + b->x, a->y + b->y, a->z + b->z}; }
inline void MATH_fn_vSubVector(MATH_st_Vector* a, const MATH_st_Vector* b) { *a = {a->x - b->x, a->y - b->y, a->z - b->z}; }
inline void MATH_fn_vAddVectors(MATH_st_Vector* out, const MATH_st_Vector* a, const MATH_st_Vector* b) {
    *out = {a->x + b->x, a->y + b->y, a->z + b->z};
}
inline void MATH_fn_vSubVectors(MATH_st_Vector* out, const MATH_st_Vector* a, const MATH_st_Vector* b) {
    *out = {a->x - b->x, a->y - b->y, a->z - b->z};
}
inline void MATH_fn_vScaleVector(MATH_st_Vector* out, const MATH_st_Vector* v, float s) { *out = {v->x * s, v->y * s, v->z * s}; }
inline void MATH_fn_vScaleVectorInPlace(MATH_st_Vector* v, float s) { *v = {v->x * s, v->y * s, v->z * s}; }
inline void MATH_fn_vDivideVectorInPlace(MATH_st_Vector* v, float s) { MATH_fn_vScaleVectorInPlace(v, 1.0f / s); }
inline void MATH_fn_vDivideVector(MATH_st_Vector* out, const MATH_st_Vector* v, float s) { MATH_fn_vScaleVector(out, v, 1.0f / s); }
inline void MATH_fn_vMulComponents(MATH_st_Vector* a, const MATH_st_Vector* b) { *a = {a->x * b->x, a->y * b->y, a->z * b->z}; }
inline void MATH_fn_vSubScaled(MATH_st_Vector* a, const MATH_st_Vector* b, float s) {
    *a = {a->x - b->x * s, a->y - b->y * s, a->z - b->z * s};
}
inline void MATH_fn_vNegateVector(MATH_st_Vector* out, const MATH_st_Vector* v) { *out = {-v->x, -v->y, -v->z}; }
inline void MATH_fn_vNegateInPlace(MATH_st_Vector* v) { *v = {-v->x, -v->y, -v->z}; }
inline void MATH_fn_vAbsVector(MATH_st_Vector* out, const MATH_st_Vector* v) {
    *out = {std::fabs(v->x), std::fabs(v->y), std::fabs(v->z)};
}
inline void MATH_fn_vReciprocal(MATH_st_Vector* out, const MATH_st_Vector* v) { *out = {1.0f / v->x, 1.0f / v->y, 1.0f / v->z}; }
inline void MATH_fn_vLerp(MATH_st_Vector* out, const MATH_st_Vector* a, const MATH_st_Vector* b, float t) {
    *out = {a->x + (b->x - a->x) * t, a->y + (b->y - a->y) * t, a->z + (b->z - a->z) * t};
}
inline void MATH_fn_vWeightedSum(MATH_st_Vector* out, const MATH_st_Vector* a, float s, const MATH_st_Vector* b, float t) {
    *out = {a->x * s + b->x * t, a->y * s + b->y * t, a->z * s + b->z * t};
}
inline void MATH_fn_vMiddle(MATH_st_Vector* out, const MATH_st_Vector* a, const MATH_st_Vector* b) {
    *out = {(a->x + b->x) * 0.5f, (a->y + b->y) * 0.5f, (a->z + b->z) * 0.5f};
}
// The centre of the box between two corners.
inline void MATH_fn_vBoxCenter(const MATH_st_Vector* min, const MATH_st_Vector* max, MATH_st_Vector* out) {
    MATH_fn_vMiddle(out, min, max);
}
// out = a s + b; out may be a or b.
inline void MATH_fn_vScaleAdd(const MATH_st_Vector* a, const MATH_st_Vector* b, float s, MATH_st_Vector* out) {
    *out = {a->x * s + b->x, a->y * s + b->y, a->z * s + b->z};
}
inline float MATH_fn_fDotProduct(const MATH_st_Vector* a, const MATH_st_Vector* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }
// Writes out.x before reading the rest: out must not be a or b.
inline void MATH_fn_vCrossProduct(MATH_st_Vector* out, const MATH_st_Vector* a, const MATH_st_Vector* b) {
    out->x = a->y * b->z - a->z * b->y;
    out->y = a->z * b->x - a->x * b->z;
    out->z = a->x * b->y - a->y * b->x;
}
// The same product; out may be a or b.
inline void MATH_fn_vCrossProductSafe(MATH_st_Vector* out, const MATH_st_Vector* a, const MATH_st_Vector* b) {
    *out = {a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
}
inline float MATH_fn_fSquaredLength(const MATH_st_Vector* v) { return v->x * v->x + v->y * v->y + v->z * v->z; }
inline float MATH_fn_fVectorLength(const MATH_st_Vector* v) { return std::sqrt(MATH_fn_fSquaredLength(v)); }
inline float MATH_fn_fInvLength(const MATH_st_Vector* v) { return std::sqrt(1.0f / MATH_fn_fSquaredLength(v)); }
inline float MATH_fn_fInvSquaredLength(const MATH_st_Vector* v) { return 1.0f / MATH_fn_fSquaredLength(v); }
inline float MATH_fn_fSquaredDistance(const MATH_st_Vector* a, const MATH_st_Vector* b) {
    float dx = b->x - a->x, dy = b->y - a->y, dz = b->z - a->z;
    return dx * dx + dy * dy + dz * dz;
}
inline float MATH_fn_fDistance(const MATH_st_Vector* a, const MATH_st_Vector* b) { return std::sqrt(MATH_fn_fSquaredDistance(a, b)); }
// Distance from p to the line through l0 and l1; from p to l0 when the two
// points coincide.
float MATH_fn_fDistPointLine(const MATH_st_Vector* p, const MATH_st_Vector* l0, const MATH_st_Vector* l1);
inline float MATH_fn_fMaxAbsComponent(const MATH_st_Vector* v) {
    return MATH_fn_fMax3(std::fabs(v->x), std::fabs(v->y), std::fabs(v->z));
}
// Strict: every component's magnitude below 1e-9.
inline bool MATH_fn_bIsNullVector(const MATH_st_Vector* v) {
    return std::fabs(v->x) < MATH_k_NullVectorTolerance && std::fabs(v->y) < MATH_k_NullVectorTolerance &&
           std::fabs(v->z) < MATH_k_NullVectorTolerance;
}
inline bool MATH_fn_bIsNotNullVector(const MATH_st_Vector* v) { return !MATH_fn_bIsNullVector(v); }
inline bool MATH_fn_bVectorHasNaN(const MATH_st_Vector* v) {
    return std::isnan(v->x) || std::isnan(v->y) || std::isnan(v->z);
}
inline bool MATH_fn_bVectorIsFinite(const MATH_st_Vector* v) {
    return std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z);
}
// Scales the vector in place to the given length. A zero vector has no
// direction: its components become non-finite, which callers test with
// MATH_fn_bVectorIsFinite.
inline void MATH_fn_vSetVectorLength(MATH_st_Vector* v, float fLength) {
    const float k = std::sqrt(1.0f / (v->x * v->x + v->y * v->y + v->z * v->z)) * fLength;
    v->x *= k;
    v->y *= k;
    v->z *= k;
}
inline bool MATH_fn_bIsNearlyNull(const MATH_st_Vector* v, float tol) { return MATH_fn_fMaxAbsComponent(v) <= tol; }
// Word compare: +0 and -0 differ, a NaN equals itself.
inline bool MATH_fn_bEqualVector(const MATH_st_Vector* a, const MATH_st_Vector* b) { return std::memcmp(a, b, sizeof *a) == 0; }
inline bool MATH_fn_bDifferentVector(const MATH_st_Vector* a, const MATH_st_Vector* b) { return !MATH_fn_bEqualVector(a, b); }
inline bool MATH_fn_bVectorsNearlyEqual(const MATH_st_Vector* a, const MATH_st_Vector* b, float tol) {
    return std::fabs(a->x - b->x) <= tol && std::fabs(a->y - b->y) <= tol && std::fabs(a->z - b->z) <= tol;
}
// Unnormalised: the tolerance scales with the lengths.
inline bool MATH_fn_bVectorsParallel(const MATH_st_Vector* a, const MATH_st_Vector* b, float tol) {
    MATH_st_Vector c;
    MATH_fn_vCrossProduct(&c, a, b);
    return MATH_fn_fMaxAbsComponent(&c) <= tol;
}
// A null v (per-component test) gives (0, 0, 0).
inline void MATH_fn_vNormalize(MATH_st_Vector* out, const MATH_st_Vector* v) {
    if (MATH_fn_bIsNullVector(v)) {
        MATH_fn_vSetNull(out);
        return;
    }
    MATH_fn_vScaleVector(out, v, std::sqrt(1.0f / MATH_fn_fSquaredLength(v)));
}
inline void MATH_fn_vNormalizeUnchecked(MATH_st_Vector* out, const MATH_st_Vector* v) {
    MATH_fn_vScaleVector(out, v, std::sqrt(1.0f / MATH_fn_fSquaredLength(v)));
}
inline MATH_st_Vector* MATH_fn_vNormalizeInPlace(MATH_st_Vector* v) {
    MATH_fn_vScaleVectorInPlace(v, std::sqrt(1.0f / MATH_fn_fSquaredLength(v)));
    return v;
}
// Below a squared length of 1e-9 returns 0 and leaves v.
inline float MATH_fn_fNormalizeGetLength(MATH_st_Vector* v) {
    float sq = MATH_fn_fSquaredLength(v);
    if (sq < MATH_k_NullVectorTolerance) return 0.0f;
    float len = std::sqrt(sq);
    MATH_fn_vScaleVectorInPlace(v, 1.0f / len);
    return len;
}
inline void MATH_fn_vSetLength(MATH_st_Vector* out, const MATH_st_Vector* v, float s) {
    MATH_fn_vScaleVector(out, v, std::sqrt(1.0f / MATH_fn_fSquaredLength(v)) * s);
}

// ---- The horizontal plane ------------------------------------------------------------
// Vectors taken in the x-y plane. Unchecked: a vertical or null vector has no
// plane length, and its components become non-finite; callers test the
// length first (or MATH_fn_bVectorIsFinite after).
inline float MATH_fn_fInvSquaredLength2D(const MATH_st_Vector* v) { return 1.0f / (v->x * v->x + v->y * v->y); }
inline float MATH_fn_fInvLength2D(const MATH_st_Vector* v) { return std::sqrt(MATH_fn_fInvSquaredLength2D(v)); }
// All three components scaled by the inverse plane length, so that (x, y)
// has unit length and the slope is kept.
inline void MATH_fn_vNormalizeHorizontal(MATH_st_Vector* v) { MATH_fn_vScaleVectorInPlace(v, MATH_fn_fInvLength2D(v)); }
inline void MATH_fn_vNormalizeHorizontalTo(MATH_st_Vector* out, const MATH_st_Vector* v) {
    MATH_fn_vScaleVector(out, v, MATH_fn_fInvLength2D(v));
}
// (x, y) scaled to the plane length given; z unchanged.
inline void MATH_fn_vSetHorizontalLength(MATH_st_Vector* v, float fLength) {
    const float k = MATH_fn_fInvLength2D(v) * fLength;
    v->x *= k;
    v->y *= k;
}
// a.xy += b.xy; a.z unchanged.
inline void MATH_fn_vAddVector2D(MATH_st_Vector* a, const MATH_st_Vector* b) {
    a->x += b->x;
    a->y += b->y;
}
// The point a + (b - a) t of the plane, z 0.
inline void MATH_fn_vLerpPoint2D(MATH_st_Vector* out, const MATH_st_Vector* a, const MATH_st_Vector* b, float t) {
    *out = {a->x + (b->x - a->x) * t, a->y + (b->y - a->y) * t, 0.0f};
}
// Removes the component along n; a null n leaves v unchanged.
inline void MATH_fn_vProjectOnPlane(MATH_st_Vector* v, const MATH_st_Vector* n) {
    MATH_st_Vector u;
    MATH_fn_vNormalize(&u, n);
    MATH_fn_vSubScaled(v, &u, MATH_fn_fDotProduct(v, &u));
}
void MATH_fn_vRoundToStep(MATH_st_Vector* out, const MATH_st_Vector* v, float step);
// A tie gives b in both.
inline void MATH_fn_vLongerVector(MATH_st_Vector* out, const MATH_st_Vector* a, const MATH_st_Vector* b) {
    *out = MATH_fn_fSquaredLength(b) < MATH_fn_fSquaredLength(a) ? *a : *b;
}
inline void MATH_fn_vShorterVector(MATH_st_Vector* out, const MATH_st_Vector* a, const MATH_st_Vector* b) {
    *out = MATH_fn_fSquaredLength(b) <= MATH_fn_fSquaredLength(a) ? *b : *a;
}
// Clamped to [-1, 1]; no guard for a null vector.
inline float MATH_fn_fCosAngleBetweenVectors(const MATH_st_Vector* a, const MATH_st_Vector* b) {
    float c = MATH_fn_fDotProduct(a, b) / std::sqrt(MATH_fn_fSquaredLength(a) * MATH_fn_fSquaredLength(b));
    return MATH_fn_fClamp(c, -1.0f, 1.0f);
}
inline float MATH_fn_fAngleBetweenVectors(const MATH_st_Vector* a, const MATH_st_Vector* b) {
    return std::acos(MATH_fn_fCosAngleBetweenVectors(a, b));
}
// Sine of the angle from u to v, positive for a right-handed turn about ref;
// 0 when the squared cross product is below 1e-6.
float MATH_fn_fSignedSinAngle(const MATH_st_Vector* u, const MATH_st_Vector* v, const MATH_st_Vector* ref);
float MATH_fn_fSignedAngle(const MATH_st_Vector* u, const MATH_st_Vector* v, const MATH_st_Vector* ref);
// s = (radius, azimuth, polar angle); out must not be s.
void MATH_fn_vSphericalToCartesian(MATH_st_Vector* out, const MATH_st_Vector* s);
// The inverse of the previous one; out must not be v.
void MATH_fn_vCartesianToSpherical(MATH_st_Vector* out, const MATH_st_Vector* v);
