#pragma once
// Quaternions (x, y, z, w): a unit q = (n sin(a/2), cos(a/2)) is the
// right-handed rotation by a about n; q and -q are the same rotation.
//
// The Hamilton product b (x) a composes a then b, as the matrix product
// A x B does: MATH_fn_vMulQuaternion(out, a, b) computes it, so the matrix of
// the result equals MATH_fn_vMulMatrixAffine(matrix of a, matrix of b).
// The interpolations run on four lanes (engine/foundation/math/detail/MATH_Lanes.h); they load
// and store unaligned, so quaternions need no particular alignment.
#include "engine/foundation/math/detail/MATH_Matrix.h"

struct MATH_st_Quaternion {
    float x, y, z, w;
};
static_assert(sizeof(MATH_st_Quaternion) == 16);

// The cosine above which the interpolations blend linearly.
constexpr float MATH_k_SlerpLinearCosine = 0.999f;

// ---- Basic operations -----------------------------------------------------------
inline void MATH_fn_vSetQuaternion(MATH_st_Quaternion* out, float x, float y, float z, float w) { *out = {x, y, z, w}; }
inline void MATH_fn_vQuaternionFromVectorAndW(MATH_st_Quaternion* out, const MATH_st_Vector* v, float w) {
    *out = {v->x, v->y, v->z, w};
}
inline void MATH_fn_vSetIdentityQuaternion(MATH_st_Quaternion* out) { *out = {0.0f, 0.0f, 0.0f, 1.0f}; }
inline void MATH_fn_vCopyQuaternion(MATH_st_Quaternion* out, const MATH_st_Quaternion* q) { *out = *q; }
inline void MATH_fn_vConjugateQuaternion(MATH_st_Quaternion* out, const MATH_st_Quaternion* q) { *out = {-q->x, -q->y, -q->z, q->w}; }
inline float MATH_fn_fQuaternionDot(const MATH_st_Quaternion* a, const MATH_st_Quaternion* b) {
    return a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
}
inline void MATH_fn_vAddQuaternions(MATH_st_Quaternion* out, const MATH_st_Quaternion* a, const MATH_st_Quaternion* b) {
    *out = {a->x + b->x, a->y + b->y, a->z + b->z, a->w + b->w};
}
inline void MATH_fn_vScaleQuaternion(MATH_st_Quaternion* out, const MATH_st_Quaternion* q, float s) {
    *out = {q->x * s, q->y * s, q->z * s, q->w * s};
}
inline void MATH_fn_vScaleQuaternionInPlace(MATH_st_Quaternion* q, float s) { MATH_fn_vScaleQuaternion(q, q, s); }
inline float MATH_fn_fQuaternionSquaredLength(const MATH_st_Quaternion* q) { return MATH_fn_fQuaternionDot(q, q); }
inline float MATH_fn_fQuaternionLength(const MATH_st_Quaternion* q) { return std::sqrt(MATH_fn_fQuaternionDot(q, q)); }
inline float MATH_fn_fInvQuaternionLength(const MATH_st_Quaternion* q) { return 1.0f / MATH_fn_fQuaternionLength(q); }
// No guard for a null q; out may be q.
inline void MATH_fn_vNormalizeQuaternion(MATH_st_Quaternion* out, const MATH_st_Quaternion* q) {
    MATH_fn_vScaleQuaternion(out, q, 1.0f / MATH_fn_fQuaternionLength(q));
}
inline void MATH_fn_vNormalizeQuaternionInPlace(MATH_st_Quaternion* q) { MATH_fn_vNormalizeQuaternion(q, q); }
// out = b (x) a: a, then b. Writes out.x before reading the rest: out must not be a or b.
inline void MATH_fn_vMulQuaternion(MATH_st_Quaternion* out, const MATH_st_Quaternion* a, const MATH_st_Quaternion* b) {
    out->x = b->w * a->x + a->w * b->x + b->y * a->z - b->z * a->y;
    out->y = b->w * a->y + a->w * b->y + b->z * a->x - b->x * a->z;
    out->z = b->w * a->z + a->w * b->z + b->x * a->y - b->y * a->x;
    out->w = b->w * a->w - b->x * a->x - b->y * a->y - b->z * a->z;
}
// The same product; out may be a or b.
inline void MATH_fn_vQuaternionProduct(MATH_st_Quaternion* out, const MATH_st_Quaternion* a, const MATH_st_Quaternion* b) {
    MATH_st_Quaternion r;
    MATH_fn_vMulQuaternion(&r, a, b);
    *out = r;
}
// v = q v q* (exact for a unit q).
void MATH_fn_vRotateVectorByQuaternion(MATH_st_Vector* v, const MATH_st_Quaternion* q);
// Index of the component with the largest magnitude; ties go to the later index.
int32_t MATH_fn_lMaxAbsIndex(const MATH_st_Vector* v);

// ---- Conversions ---------------------------------------------------------------------
// q is assumed unit; T cleared only when flag is non-zero.
void MATH_fn_vQuaternionToMatrix(MATH_st_Matrix* out, const MATH_st_Quaternion* q, uint8_t flag);
// From the 3 x 3 part; w of the result is never negative.
void MATH_fn_vMatrixToQuaternion(MATH_st_Quaternion* out, const MATH_st_Matrix* M);
// The axis is not normalised.
void MATH_fn_vQuaternionFromAxisAngle(MATH_st_Quaternion* out, const MATH_st_Vector* axis, float a);
void MATH_fn_vQuaternionToAxisAngle(const MATH_st_Quaternion* q, MATH_st_Vector* axis, float* angle);
// Axis in out.x, .y, .z and the angle in out.w.
void MATH_fn_vQuaternionToAxisAngle4(MATH_st_Quaternion* out, const MATH_st_Quaternion* q);
// The rotation that turns the direction of from onto that of to.
void MATH_fn_vQuaternionFromTwoVectors(MATH_st_Quaternion* out, const MATH_st_Vector* from, const MATH_st_Vector* to);
// Angles of Rz(roll) x Rx(pitch) x Ry(yaw).
void MATH_fn_vQuaternionToAngles(const MATH_st_Quaternion* q, float* yaw, float* pitch, float* roll);

// ---- Interpolation and blending ----------------------------------------------------
// Spherical blend of from (t = 0) and to (t = 1) on the shorter arc; linear
// above a cosine of 0.999; renormalised only for t outside [0, 1].
void MATH_fn_vSlerpQuaternionSSE(MATH_st_Quaternion* out, const MATH_st_Quaternion* from, const MATH_st_Quaternion* to,
                                 const float* t);
// The same on the longer arc.
void MATH_fn_vSlerpQuaternionLongSSE(MATH_st_Quaternion* out, const MATH_st_Quaternion* from, const MATH_st_Quaternion* to,
                                     const float* t);
// Spherical blend of from (t = 0) and to (t = 1) taken as they are: no sign
// correction, so two quaternions more than 90 degrees apart blend on the
// longer arc. Linear when the cosine's magnitude is above 0.999.
void MATH_fn_vSlerpQuaternionNoFlipSSE(MATH_st_Quaternion* out, const MATH_st_Quaternion* from,
                                       const MATH_st_Quaternion* to, const float* t);
// q = normalise(q (x) slerp(identity, r, t)): r applied at weight t before q.
void MATH_fn_vComposeWeightedRotationSSE(MATH_st_Quaternion* q, const MATH_st_Quaternion* r, const float* t);

// The rotation of three angles (radians) about x, y and z, with the half
// angles taken negative; w comes out non-positive for small angles.
void MATH_fn_vEulerToQuaternion(MATH_st_Quaternion* out, float ax, float ay, float az);
