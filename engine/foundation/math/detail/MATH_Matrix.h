#pragma once
// 4 x 4 float matrices, stored row after row: rows X, Y, Z are the axes, row T
// the translation; the fourth column is (0, 0, 0, 1) for an affine matrix.
//
// Points are row vectors: p' = p.x X + p.y Y + p.z Z + T. The product A x B
// applies A first, then B, so a world matrix is local x parent's world.
// Rotations are right-handed. Unless a function says otherwise the output
// must not be one of the inputs.
#include <xmmintrin.h>

#include "engine/foundation/math/detail/MATH_Vector.h"

struct MATH_st_Matrix {
    MATH_st_Vector X; float Xw;
    MATH_st_Vector Y; float Yw;
    MATH_st_Vector Z; float Zw;
    MATH_st_Vector T; float Tw;
};
static_assert(sizeof(MATH_st_Matrix) == 64);

// The sixteen floats: element (r, c) is MATH_fn_pfMatrix(M)[4 r + c].
inline float* MATH_fn_pfMatrix(MATH_st_Matrix* M) { return reinterpret_cast<float*>(M); }
inline const float* MATH_fn_pfMatrix(const MATH_st_Matrix* M) { return reinterpret_cast<const float*>(M); }

extern const MATH_st_Matrix MATH_g_stIdentityMatrix;

// ---- Construction and access -------------------------------------------------
inline void MATH_fn_vSetIdentity(MATH_st_Matrix* M) { *M = MATH_g_stIdentityMatrix; }
inline void MATH_fn_vCopyMatrix(MATH_st_Matrix* dst, const MATH_st_Matrix* src) { *dst = *src; }
// The three rotation rows' first three floats of from into to; to's
// translation and fourth column untouched.
inline void MATH_fn_vCopyRotation(const MATH_st_Matrix* from, MATH_st_Matrix* to) {
    to->X = from->X;
    to->Y = from->Y;
    to->Z = from->Z;
}
// Rows X, Y, Z, T (three components) compared as words, the fourth column as floats.
bool MATH_fn_bEqualMatrix(const MATH_st_Matrix* A, const MATH_st_Matrix* B);
inline bool MATH_fn_bDifferentMatrix(const MATH_st_Matrix* A, const MATH_st_Matrix* B) { return !MATH_fn_bEqualMatrix(A, B); }
inline void MATH_fn_vSetMatrixLastColumn(MATH_st_Matrix* M) {
    M->Xw = 0.0f;
    M->Yw = 0.0f;
    M->Zw = 0.0f;
    M->Tw = 1.0f;
}
inline void MATH_fn_vClearTranslation(MATH_st_Matrix* M) { MATH_fn_vSetNull(&M->T); }
inline void MATH_fn_vResetTranslationAndColumn(MATH_st_Matrix* M) {
    MATH_fn_vSetNull(&M->T);
    MATH_fn_vSetMatrixLastColumn(M);
}
inline void MATH_fn_vSetRowX(MATH_st_Matrix* M, const MATH_st_Vector* v) { M->X = *v; }
inline void MATH_fn_vSetRowY(MATH_st_Matrix* M, const MATH_st_Vector* v) { M->Y = *v; }
inline void MATH_fn_vSetRowZ(MATH_st_Matrix* M, const MATH_st_Vector* v) { M->Z = *v; }
inline MATH_st_Vector* MATH_fn_pGetRowY(MATH_st_Matrix* M) { return &M->Y; }
inline MATH_st_Vector* MATH_fn_pGetRowZ(MATH_st_Matrix* M) { return &M->Z; }
inline MATH_st_Vector* MATH_fn_pGetRowT(MATH_st_Matrix* M) { return &M->T; }
inline void MATH_fn_vSetTranslation(MATH_st_Matrix* M, float x, float y, float z) { M->T = {x, y, z}; }
inline void MATH_fn_vSetTranslationX(MATH_st_Matrix* M, float x) { M->T.x = x; }
inline float MATH_fn_fGetTranslationX(const MATH_st_Matrix* M) { return M->T.x; }
inline float MATH_fn_fGetTranslationY(const MATH_st_Matrix* M) { return M->T.y; }
inline float MATH_fn_fGetTranslationZ(const MATH_st_Matrix* M) { return M->T.z; }
// Rows X, Y, Z from three vectors; T and the fourth column untouched.
inline void MATH_fn_vMatrixFromRows(MATH_st_Matrix* out, const MATH_st_Vector* x, const MATH_st_Vector* y, const MATH_st_Vector* z) {
    out->X = *x;
    out->Y = *y;
    out->Z = *z;
}
// Rows X, Y, Z and T (three components) with the fourth column (0, 0, 0, 1);
// destination and source may be the same.
inline void MATH_fn_vCopyAffine(MATH_st_Matrix* dst, const MATH_st_Matrix* src) {
    MATH_st_Vector x = src->X, y = src->Y, z = src->Z, t = src->T;
    *dst = {x, 0.0f, y, 0.0f, z, 0.0f, t, 1.0f};
}

// ---- Products and transposes -------------------------------------------------
// out = A x B for affine matrices; A's and B's fourth columns are not read and
// out's is forced to (0, 0, 0, 1).
void MATH_fn_vMulMatrixAffine(MATH_st_Matrix* out, const MATH_st_Matrix* A, const MATH_st_Matrix* B);
// Full 4 x 4 product out = A x B.
void MATH_fn_vMulMatrix(MATH_st_Matrix* out, const MATH_st_Matrix* A, const MATH_st_Matrix* B);
// M = M x N (affine).
void MATH_fn_vMulMatrixInPlace(MATH_st_Matrix* M, const MATH_st_Matrix* N);
// M = N x M (affine).
void MATH_fn_vMulMatrixAffineInPlace(MATH_st_Matrix* M, const MATH_st_Matrix* N);
void MATH_fn_vTransposeMatrix(MATH_st_Matrix* dst, const MATH_st_Matrix* src);
void MATH_fn_vTransposeMatrixInPlace(MATH_st_Matrix* M);
void MATH_fn_vTransposeRotationInPlace(MATH_st_Matrix* M);
// dst's 3 x 3 part = the transpose of src's; the rest of dst untouched.
void MATH_fn_vTransposeRotation(MATH_st_Matrix* dst, const MATH_st_Matrix* src);

// ---- Transforms ------------------------------------------------------------------
// out = p M (with T); out may be p.
// Plain float arithmetic on purpose: each component sums in the order
// ((x X + y Y) + z Z) + T, the twelve bytes of p are read and the matrix too
// before any of out is written (so out may be p), and only out's twelve bytes
// are stored. Written this way the compiler can vectorise a caller's loop over
// many points, which it cannot do across a per-point vector-register form.
inline void MATH_fn_vTransformPoint(MATH_st_Vector* out, const MATH_st_Matrix* M, const MATH_st_Vector* p) {
    const float x = p->x, y = p->y, z = p->z;
    const float rx = x * M->X.x + y * M->Y.x + z * M->Z.x + M->T.x;
    const float ry = x * M->X.y + y * M->Y.y + z * M->Z.y + M->T.y;
    const float rz = x * M->X.z + y * M->Y.z + z * M->Z.z + M->T.z;
    *out = {rx, ry, rz};
}
// point = point M (rotation rows, then the translation).
inline void MATH_fn_vTransformPointInPlace(const MATH_st_Matrix* M, MATH_st_Vector* point) {
    MATH_fn_vTransformPoint(point, M, point);
}
// out = p M divided by its w (p.x Xw + p.y Yw + p.z Zw + Tw): the point a
// projective matrix (or its inverse) takes p to. With w = 0 the point lies
// at infinity and out keeps the undivided p M. out may be p.
inline void MATH_fn_vTransformPointHomogeneous(const MATH_st_Matrix* M, const MATH_st_Vector* p, MATH_st_Vector* out) {
    const float x = p->x, y = p->y, z = p->z;
    const float w = x * M->Xw + y * M->Yw + z * M->Zw + M->Tw;
    MATH_st_Vector r;
    MATH_fn_vTransformPoint(&r, M, p);
    if (w != 0.0f) {
        const float inv = 1.0f / w;
        r = {r.x * inv, r.y * inv, r.z * inv};
    }
    *out = r;
}
// out = v M without T; out must not be v.
inline void MATH_fn_vRotateVector(MATH_st_Vector* out, const MATH_st_Matrix* M, const MATH_st_Vector* v) {
    out->x = v->x * M->X.x + v->y * M->Y.x + v->z * M->Z.x;
    out->y = v->x * M->X.y + v->y * M->Y.y + v->z * M->Z.y;
    out->z = v->x * M->X.z + v->y * M->Y.z + v->z * M->Z.z;
}
inline void MATH_fn_vRotateVectorInPlace(MATH_st_Vector* v, const MATH_st_Matrix* M) {
    MATH_st_Vector r;
    MATH_fn_vRotateVector(&r, M, v);
    *v = r;
}
// out = (v.X, v.Y, v.Z): the inverse rotation for an orthonormal M; out may be v.
inline void MATH_fn_vInverseRotateVector(MATH_st_Vector* out, const MATH_st_Matrix* M, const MATH_st_Vector* v) {
    MATH_st_Vector in = *v;
    *out = {MATH_fn_fDotProduct(&in, &M->X), MATH_fn_fDotProduct(&in, &M->Y), MATH_fn_fDotProduct(&in, &M->Z)};
}

// ---- Inverses and determinants ---------------------------------------------------
// For an orthonormal M: transposed rotation, T = -(T.X, T.Y, T.Z).
void MATH_fn_vInvertRigidMatrix(MATH_st_Matrix* out, const MATH_st_Matrix* M);
// The same in place (rows as they were for the translation).
void MATH_fn_vInvertOrthonormalMatrix(MATH_st_Matrix* M);
// Affine inverse; a 3 x 3 determinant below 1e-8 gives the identity, one
// within 1e-6 of 1 keeps the exact adjugate.
void MATH_fn_vInvertMatrix(MATH_st_Matrix* out, const MATH_st_Matrix* M);
// Full 4 x 4 inverse with the same fallback and shortcut.
void MATH_fn_vInvertGeneralMatrix(MATH_st_Matrix* out, const MATH_st_Matrix* M);
float MATH_fn_fDeterminant3(const MATH_st_Matrix* M);
// Whether the point lies in the box of a matrix (axes in the first three
// rows, centre in the fourth) and three edge lengths: each coordinate in
// box space within half a size, bounds included. A box with a size of 0 or
// less holds nothing.
bool MATH_fn_bPointInOrientedBox(const MATH_st_Matrix* pstMatrix, const MATH_st_Vector* pstSizes,
                                 const MATH_st_Vector* pstPoint);
float MATH_fn_fDeterminant4(const MATH_st_Matrix* M);

// ---- Scale and orthonormalisation ---------------------------------------------------
void MATH_fn_vGetMatrixScale(const MATH_st_Matrix* M, MATH_st_Vector* out);
void MATH_fn_vGetMinAxisScale(const MATH_st_Matrix* M, float* out);
void MATH_fn_vGetScaleMatrix(MATH_st_Matrix* out, const MATH_st_Matrix* M);
void MATH_fn_vScaleRows(MATH_st_Matrix* M, float sx, float sy, float sz);
void MATH_fn_vNormalizeMatrixRows(MATH_st_Matrix* M);
void MATH_fn_vOrthonormalizeMatrix(MATH_st_Matrix* M);
void MATH_fn_vOrthonormalizeKeepScale(MATH_st_Matrix* M);
void MATH_fn_vGetOrthonormalRotation(MATH_st_Matrix* out, const MATH_st_Matrix* M);

// ---- Rotation builders (radians; a non-zero flag clears T) ---------------------------
// About the world axes: M = M x R.
void MATH_fn_vRotateMatrixX(MATH_st_Matrix* M, float a);
void MATH_fn_vRotateMatrixY(MATH_st_Matrix* M, float a);
void MATH_fn_vRotateMatrixZ(MATH_st_Matrix* M, float a);
// About M's own axes: M = R x M.
void MATH_fn_vRotateMatrixLocalX(MATH_st_Matrix* M, float a);
void MATH_fn_vRotateMatrixLocalY(MATH_st_Matrix* M, float a);
void MATH_fn_vRotateMatrixLocalZ(MATH_st_Matrix* M, float a);
// out = Rx(a) x Ry(b) x Rz(c), T = 0.
void MATH_fn_vMatrixFromEulerAngles(MATH_st_Matrix* out, float a, float b, float c);
// out = (a, b, c) of the previous function.
void MATH_fn_vEulerAnglesFromMatrix(const MATH_st_Matrix* M, MATH_st_Vector* out);
// The axis is not normalised; the fourth column is not written.
void MATH_fn_vMatrixFromAxisAngle(MATH_st_Matrix* out, const MATH_st_Vector* axis, float a, uint8_t flag);
// Rotation about the line through p.
void MATH_fn_vRotationAboutPoint(MATH_st_Matrix* out, const MATH_st_Vector* axis, const MATH_st_Vector* p, float a);
void MATH_fn_vRotationFromDirection(MATH_st_Matrix* M, const MATH_st_Vector* dir, const MATH_st_Vector* ref);
// up may be null: X then comes from out's current Z row.
void MATH_fn_vFrameFromDirection(MATH_st_Matrix* out, const MATH_st_Vector* dir, const MATH_st_Vector* up, uint8_t flag);
// code: bits 8-9 / 4-5 / 0-1 pick the source row (1 X, 2 Y, 3 Z, 0 keep) of
// out's X / Y / Z row, bits 10 / 6 / 2 negate it.
void MATH_fn_vRemapAxes(MATH_st_Matrix* out, const MATH_st_Matrix* src, uint16_t code);

// True when a rotation row of the matrix is not of unit length within 1e-6.
bool MATH_fn_bMatrixHasScale(const MATH_st_Matrix* pstMatrix);

// ---- Projections (view down +Z, depth 0 to 1) ------------------------------------------
// The vertical field of view is angle / 2.
void MATH_fn_vPerspectiveMatrix(MATH_st_Matrix* out, float angle, float aspect, float nearZ, float farZ);
void MATH_fn_vOrthoMatrix(MATH_st_Matrix* out, float width, float height, float nearZ, float farZ);
