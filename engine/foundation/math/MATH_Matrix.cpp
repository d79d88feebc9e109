// 4 x 4 matrices: products on four lanes, inverses with their fallbacks,
// orthonormalisation, rotation builders and projections.
#include "engine/foundation/math/detail/MATH_Matrix.h"

#include <emmintrin.h>
#include <cmath>
#include <utility>

#include "engine/foundation/math/detail/MATH_Quaternion.h"

const MATH_st_Matrix MATH_g_stIdentityMatrix = {{1.0f, 0.0f, 0.0f}, 0.0f, {0.0f, 1.0f, 0.0f}, 0.0f,
                                                {0.0f, 0.0f, 1.0f}, 0.0f, {0.0f, 0.0f, 0.0f}, 1.0f};

namespace {

inline __m128 loadRow(const MATH_st_Matrix* M, int r) { return _mm_loadu_ps(MATH_fn_pfMatrix(M) + 4 * r); }
inline void storeRow(MATH_st_Matrix* M, int r, __m128 v) { _mm_storeu_ps(MATH_fn_pfMatrix(M) + 4 * r, v); }

inline float at(const MATH_st_Matrix* M, int r, int c) { return MATH_fn_pfMatrix(M)[4 * r + c]; }

// Lane w cleared; the other lanes kept.
inline __m128 clearW(__m128 v) {
    const __m128 mask = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    return _mm_and_ps(v, mask);
}

inline void sinCos(float a, float* s, float* c) {
    *s = std::sin(a);
    *c = std::cos(a);
}

// Determinant of the 3 x 3 minor of M without row r and column c.
float minor3(const MATH_st_Matrix* M, int r, int c) {
    int rows[3], cols[3];
    for (int i = 0, k = 0; i < 4; ++i)
        if (i != r) rows[k++] = i;
    for (int i = 0, k = 0; i < 4; ++i)
        if (i != c) cols[k++] = i;
    auto m = [&](int i, int j) { return at(M, rows[i], cols[j]); };
    return m(0, 0) * (m(1, 1) * m(2, 2) - m(2, 1) * m(1, 2)) - m(1, 0) * (m(0, 1) * m(2, 2) - m(2, 1) * m(0, 2)) +
           m(2, 0) * (m(0, 1) * m(1, 2) - m(0, 2) * m(1, 1));
}

}  // namespace

bool MATH_fn_bEqualMatrix(const MATH_st_Matrix* A, const MATH_st_Matrix* B) {
    return MATH_fn_bEqualVector(&A->X, &B->X) && MATH_fn_bEqualVector(&A->Y, &B->Y) && MATH_fn_bEqualVector(&A->Z, &B->Z) &&
           MATH_fn_bEqualVector(&A->T, &B->T) && A->Xw == B->Xw && A->Yw == B->Yw && A->Zw == B->Zw && A->Tw == B->Tw;
}

// ---- Products ----------------------------------------------------------------

void MATH_fn_vMulMatrixAffine(MATH_st_Matrix* out, const MATH_st_Matrix* A, const MATH_st_Matrix* B) {
    // B's fourth column rides along in lane w and is replaced below.
    __m128 bx = loadRow(B, 0), by = loadRow(B, 1), bz = loadRow(B, 2), bt = loadRow(B, 3);
    // Vectors are rows here: p x out applies A first and B second. A's fourth column is not read;
    // it is taken to be 0, 0, 0, 1.
    const float* a = MATH_fn_pfMatrix(A);
    __m128 r[4];
    for (int i = 0; i < 4; ++i) {
        __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(a[4 * i]), bx), _mm_mul_ps(_mm_set1_ps(a[4 * i + 1]), by)),
                              _mm_mul_ps(_mm_set1_ps(a[4 * i + 2]), bz));
        r[i] = clearW(v);
    }
    // Row 3 so far holds A's translation turned by B's axes; B's own translation still has to be
    // added.
    r[3] = _mm_add_ps(r[3], bt);
    r[3] = _mm_or_ps(clearW(r[3]), _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f));
    // Stored only after every row is computed, so out may be A or B.
    for (int i = 0; i < 4; ++i) storeRow(out, i, r[i]);
}

void MATH_fn_vMulMatrix(MATH_st_Matrix* out, const MATH_st_Matrix* A, const MATH_st_Matrix* B) {
    __m128 b0 = loadRow(B, 0), b1 = loadRow(B, 1), b2 = loadRow(B, 2), b3 = loadRow(B, 3);
    const float* a = MATH_fn_pfMatrix(A);
    __m128 r[4];
    for (int i = 0; i < 4; ++i) {
        r[i] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(a[4 * i]), b0), _mm_mul_ps(_mm_set1_ps(a[4 * i + 1]), b1)),
                          _mm_add_ps(_mm_mul_ps(_mm_set1_ps(a[4 * i + 2]), b2), _mm_mul_ps(_mm_set1_ps(a[4 * i + 3]), b3)));
    }
    for (int i = 0; i < 4; ++i) storeRow(out, i, r[i]);
}

// M becomes M x N, so N acts after M. The affine product is used, which leaves M's fourth column
// at 0, 0, 0, 1.
void MATH_fn_vMulMatrixInPlace(MATH_st_Matrix* M, const MATH_st_Matrix* N) {
    MATH_st_Matrix copy = *M;
    MATH_fn_vMulMatrixAffine(M, &copy, N);
}

// Operands swapped against MATH_fn_vMulMatrixInPlace: M becomes N x M, so N acts before M.
void MATH_fn_vMulMatrixAffineInPlace(MATH_st_Matrix* M, const MATH_st_Matrix* N) {
    MATH_st_Matrix copy = *M;
    MATH_fn_vMulMatrixAffine(M, N, &copy);
}

void MATH_fn_vTransposeMatrix(MATH_st_Matrix* dst, const MATH_st_Matrix* src) {
    // All four rows are read before the first store; the in-place version passes the same matrix
    // twice and depends on it.
    __m128 r0 = loadRow(src, 0), r1 = loadRow(src, 1), r2 = loadRow(src, 2), r3 = loadRow(src, 3);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    storeRow(dst, 0, r0);
    storeRow(dst, 1, r1);
    storeRow(dst, 2, r2);
    storeRow(dst, 3, r3);
}

void MATH_fn_vTransposeMatrixInPlace(MATH_st_Matrix* M) { MATH_fn_vTransposeMatrix(M, M); }

void MATH_fn_vTransposeRotationInPlace(MATH_st_Matrix* M) {
    std::swap(M->X.y, M->Y.x);
    std::swap(M->X.z, M->Z.x);
    std::swap(M->Y.z, M->Z.y);
}

void MATH_fn_vTransposeRotation(MATH_st_Matrix* dst, const MATH_st_Matrix* src) {
    // Built in locals first, because MATH_fn_vInvertOrthonormalMatrix arrives here with dst equal
    // to src.
    MATH_st_Vector x = {src->X.x, src->Y.x, src->Z.x};
    MATH_st_Vector y = {src->X.y, src->Y.y, src->Z.y};
    MATH_st_Vector z = {src->X.z, src->Y.z, src->Z.z};
    dst->X = x;
    dst->Y = y;
    dst->Z = z;
}

// ---- Inverses --------------------------------------------------------------------

void MATH_fn_vInvertRigidMatrix(MATH_st_Matrix* out, const MATH_st_Matrix* M) {
    // Undoing p x R + T takes (p - T) x R transposed, so the new translation is minus T measured
    // along each axis. It is computed before the transpose, which overwrites M when out is M. This
    // is a true inverse only for unit, perpendicular rows.
    MATH_st_Vector t = {-MATH_fn_fDotProduct(&M->T, &M->X), -MATH_fn_fDotProduct(&M->T, &M->Y), -MATH_fn_fDotProduct(&M->T, &M->Z)};
    MATH_fn_vTransposeRotation(out, M);
    out->T = t;
    MATH_fn_vSetMatrixLastColumn(out);
}

void MATH_fn_vInvertOrthonormalMatrix(MATH_st_Matrix* M) { MATH_fn_vInvertRigidMatrix(M, M); }

float MATH_fn_fDeterminant3(const MATH_st_Matrix* M) {
    return at(M, 0, 0) * (at(M, 1, 1) * at(M, 2, 2) - at(M, 2, 1) * at(M, 1, 2)) -
           at(M, 1, 0) * (at(M, 0, 1) * at(M, 2, 2) - at(M, 2, 1) * at(M, 0, 2)) +
           at(M, 2, 0) * (at(M, 0, 1) * at(M, 1, 2) - at(M, 0, 2) * at(M, 1, 1));
}

float MATH_fn_fDeterminant4(const MATH_st_Matrix* M) {
    // Along the first column; each 3 x 3 minor expanded on 2 x 2 minors.
    return at(M, 0, 0) * minor3(M, 0, 0) - at(M, 1, 0) * minor3(M, 1, 0) + at(M, 2, 0) * minor3(M, 2, 0) -
           at(M, 3, 0) * minor3(M, 3, 0);
}

void MATH_fn_vInvertMatrix(MATH_st_Matrix* out, const MATH_st_Matrix* M) {
    // out must not be M: it is reset here, before M is read. The reset also supplies the fourth
    // column and the result for a singular matrix.
    MATH_fn_vSetIdentity(out);
    float d = MATH_fn_fDeterminant3(M);
    // The limit is absolute, so small scales count as singular too: a uniform scale of 0.002 has
    // determinant 8e-9 and yields the identity.
    if (std::fabs(d) < 1e-8f) return;
    float m00 = M->X.x, m01 = M->X.y, m02 = M->X.z;
    float m10 = M->Y.x, m11 = M->Y.y, m12 = M->Y.z;
    float m20 = M->Z.x, m21 = M->Z.y, m22 = M->Z.z;
    out->X = {m11 * m22 - m12 * m21, m02 * m21 - m01 * m22, m01 * m12 - m02 * m11};
    out->Y = {m12 * m20 - m10 * m22, m00 * m22 - m02 * m20, m02 * m10 - m00 * m12};
    out->Z = {m10 * m21 - m11 * m20, m01 * m20 - m00 * m21, m00 * m11 - m01 * m10};
    // A rotation keeps its exact adjugate.
    if (std::fabs(d - 1.0f) > 1e-6f) {
        float k = 1.0f / d;
        MATH_fn_vScaleVectorInPlace(&out->X, k);
        MATH_fn_vScaleVectorInPlace(&out->Y, k);
        MATH_fn_vScaleVectorInPlace(&out->Z, k);
    }
    const MATH_st_Vector& t = M->T;
    // Minus T taken through the finished inverse rows, hence after the scaling by 1 / d. M's
    // fourth column plays no part.
    out->T = {-(t.x * out->X.x + t.y * out->Y.x + t.z * out->Z.x), -(t.x * out->X.y + t.y * out->Y.y + t.z * out->Z.y),
              -(t.x * out->X.z + t.y * out->Y.z + t.z * out->Z.z)};
}

void MATH_fn_vInvertGeneralMatrix(MATH_st_Matrix* out, const MATH_st_Matrix* M) {
    float d = MATH_fn_fDeterminant4(M);
    if (std::fabs(d) < 1e-8f) {
        MATH_fn_vSetIdentity(out);
        return;
    }
    float* o = MATH_fn_pfMatrix(out);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // M is still being read while out fills up, so the two must be different matrices. The
            // sign alternates like a chessboard: r + c = 1 is negated, r + c = 2 is not.
            float m = minor3(M, r, c);
            o[4 * r + c] = ((r + c) & 1) ? -m : m;
        }
    // Transposing turns the cofactors into the adjugate, which is the inverse up to the factor 1 /
    // d.
    MATH_fn_vTransposeMatrixInPlace(out);
    if (std::fabs(d - 1.0f) > 1e-6f) {
        float k = 1.0f / d;
        for (int i = 0; i < 16; ++i) o[i] *= k;
    }
}

// ---- Scale and orthonormalisation ------------------------------------------------------

void MATH_fn_vGetMatrixScale(const MATH_st_Matrix* M, MATH_st_Vector* out) {
    *out = {MATH_fn_fVectorLength(&M->X), MATH_fn_fVectorLength(&M->Y), MATH_fn_fVectorLength(&M->Z)};
}

void MATH_fn_vGetMinAxisScale(const MATH_st_Matrix* M, float* out) {
    MATH_st_Vector s;
    MATH_fn_vGetMatrixScale(M, &s);
    *out = MATH_fn_fMin3(s.x, s.y, s.z);
}

void MATH_fn_vGetScaleMatrix(MATH_st_Matrix* out, const MATH_st_Matrix* M) {
    MATH_st_Vector s;
    MATH_fn_vGetMatrixScale(M, &s);
    *out = {{s.x, 0.0f, 0.0f}, 0.0f, {0.0f, s.y, 0.0f}, 0.0f, {0.0f, 0.0f, s.z}, 0.0f, {0.0f, 0.0f, 0.0f}, 1.0f};
}

void MATH_fn_vScaleRows(MATH_st_Matrix* M, float sx, float sy, float sz) {
    MATH_fn_vScaleVectorInPlace(&M->X, sx);
    MATH_fn_vScaleVectorInPlace(&M->Y, sy);
    MATH_fn_vScaleVectorInPlace(&M->Z, sz);
}

void MATH_fn_vNormalizeMatrixRows(MATH_st_Matrix* M) {
    MATH_fn_vNormalizeInPlace(&M->X);
    MATH_fn_vNormalizeInPlace(&M->Y);
    MATH_fn_vNormalizeInPlace(&M->Z);
}

// Y keeps its direction, and X and Z are rebuilt around it, right-handed even if M was mirrored.
// For X = (1, 0, 0) and Y = (0.6, 0.8, 0) the first cross product is (0, 0, 0.8), normalised to
// (0, 0, 1), and X ends as (0.8, -0.6, 0).
void MATH_fn_vOrthonormalizeMatrix(MATH_st_Matrix* M) {
    MATH_fn_vNormalizeInPlace(&M->X);
    MATH_fn_vNormalizeInPlace(&M->Y);
    MATH_fn_vCrossProduct(&M->Z, &M->X, &M->Y);
    MATH_fn_vNormalizeInPlace(&M->Z);
    MATH_fn_vCrossProduct(&M->X, &M->Y, &M->Z);
}

void MATH_fn_vOrthonormalizeKeepScale(MATH_st_Matrix* M) {
    MATH_st_Vector L;
    // Measured first, because orthonormalising brings the row lengths to 1.
    MATH_fn_vGetMatrixScale(M, &L);
    MATH_fn_vOrthonormalizeMatrix(M);
    MATH_fn_vScaleRows(M, L.x, L.y, L.z);
}

void MATH_fn_vGetOrthonormalRotation(MATH_st_Matrix* out, const MATH_st_Matrix* M) {
    out->X = M->X;
    out->Y = M->Y;
    out->Z = M->Z;
    MATH_fn_vResetTranslationAndColumn(out);
    MATH_fn_vNormalizeMatrixRows(out);
    MATH_st_Vector c;
    MATH_fn_vCrossProduct(&c, &out->X, &out->Y);
    // This triple product is the determinant of the rows, so a negative value marks a mirrored
    // frame. Rows (1, 0, 0), (0, 1, 0), (0, 0, -1) give -1, and Y turns into (0, -1, 0). Only
    // signs change, so skewed axes stay skewed.
    if (MATH_fn_fDotProduct(&c, &out->Z) < 0.0f) MATH_fn_vNegateInPlace(&out->Y);
    MATH_fn_vCrossProduct(&c, &out->Y, &out->Z);
    if (MATH_fn_fDotProduct(&c, &out->X) < 0.0f) MATH_fn_vNegateInPlace(&out->Z);
    MATH_fn_vCrossProduct(&c, &out->Z, &out->X);
    if (MATH_fn_fDotProduct(&c, &out->Y) < 0.0f) MATH_fn_vNegateInPlace(&out->X);
    if (MATH_fn_fDeterminant3(out) < 0.0f) {
        MATH_fn_vNegateInPlace(&out->X);
        MATH_fn_vNegateInPlace(&out->Y);
        MATH_fn_vNegateInPlace(&out->Z);
    }
}

// ---- Rotation builders ---------------------------------------------------------------------

void MATH_fn_vRotateMatrixX(MATH_st_Matrix* M, float a) {
    float s, c;
    sinCos(a, &s, &c);
    // Mixing components within each row turns the axes about the outer X axis, as M x R would; T
    // is left out, so the frame turns on the spot. At 90 degrees a row (0, 1, 0) becomes (0, 0,
    // 1).
    for (MATH_st_Vector* r : {&M->X, &M->Y, &M->Z}) {
        float y = r->y, z = r->z;
        r->y = y * c - z * s;
        r->z = z * c + y * s;
    }
}

void MATH_fn_vRotateMatrixY(MATH_st_Matrix* M, float a) {
    float s, c;
    sinCos(a, &s, &c);
    for (MATH_st_Vector* r : {&M->X, &M->Y, &M->Z}) {
        float x = r->x, z = r->z;
        r->x = x * c + z * s;
        r->z = z * c - x * s;
    }
}

void MATH_fn_vRotateMatrixZ(MATH_st_Matrix* M, float a) {
    float s, c;
    sinCos(a, &s, &c);
    for (MATH_st_Vector* r : {&M->X, &M->Y, &M->Z}) {
        float x = r->x, y = r->y;
        r->x = x * c - y * s;
        r->y = y * c + x * s;
    }
}

void MATH_fn_vRotateMatrixLocalX(MATH_st_Matrix* M, float a) {
    float s, c;
    sinCos(a, &s, &c);
    // Mixing whole rows turns the matrix about its own X axis, as R x M would. Both sums need the
    // old rows, hence the copies. At 90 degrees Y becomes the old Z, and Z becomes minus the old
    // Y.
    MATH_st_Vector y = M->Y, z = M->Z;
    MATH_fn_vWeightedSum(&M->Y, &y, c, &z, s);
    MATH_fn_vWeightedSum(&M->Z, &z, c, &y, -s);
}

void MATH_fn_vRotateMatrixLocalY(MATH_st_Matrix* M, float a) {
    float s, c;
    sinCos(a, &s, &c);
    MATH_st_Vector x = M->X, z = M->Z;
    MATH_fn_vWeightedSum(&M->X, &x, c, &z, -s);
    MATH_fn_vWeightedSum(&M->Z, &z, c, &x, s);
}

void MATH_fn_vRotateMatrixLocalZ(MATH_st_Matrix* M, float a) {
    float s, c;
    sinCos(a, &s, &c);
    MATH_st_Vector x = M->X, y = M->Y;
    MATH_fn_vWeightedSum(&M->X, &x, c, &y, s);
    MATH_fn_vWeightedSum(&M->Y, &y, c, &x, -s);
}

void MATH_fn_vMatrixFromEulerAngles(MATH_st_Matrix* out, float a, float b, float c) {
    float sa, ca, sb, cb, sc, cc;
    sinCos(a, &sa, &ca);
    sinCos(b, &sb, &cb);
    sinCos(c, &sc, &cc);
    // In row-vector terms this turns by -c about Z, then -b about Y, then -a about X. With c = 90
    // degrees alone, X becomes (0, -1, 0), whereas MATH_fn_vRotateMatrixZ takes the identity's X
    // to (0, 1, 0).
    out->X = {cc * cb, cc * sb * sa - ca * sc, cc * sb * ca + sa * sc};
    out->Y = {cb * sc, sb * sa * sc + cc * ca, sc * sb * ca - cc * sa};
    out->Z = {-sb, sa * cb, ca * cb};
    MATH_fn_vResetTranslationAndColumn(out);
}

void MATH_fn_vEulerAnglesFromMatrix(const MATH_st_Matrix* M, MATH_st_Vector* out) {
    // X.x and Y.x are cos b times cos c and sin c, so this root is |cos b|. Being non-negative, it
    // confines the returned b to -90..90 degrees.
    float cy = std::sqrt(M->X.x * M->X.x + M->Y.x * M->Y.x);
    // As cos b nears 0, a and c turn about the same axis and cannot be separated; the other branch
    // sets c to 0 and gives a the whole turn.
    if (cy > 1.6e-5f) {
        *out = {std::atan2(M->Z.y, M->Z.z), std::atan2(-M->Z.x, cy), std::atan2(M->Y.x, M->X.x)};
    } else {
        *out = {std::atan2(-M->Y.z, M->Y.y), std::atan2(-M->Z.x, cy), 0.0f};
    }
}

void MATH_fn_vMatrixFromAxisAngle(MATH_st_Matrix* out, const MATH_st_Vector* axis, float a, uint8_t flag) {
    float s, c;
    // A half-angle quaternion expanded into rows; axis must have unit length or the rows are not
    // orthonormal. Without flag, T and the fourth column keep what out held.
    sinCos(a * 0.5f, &s, &c);
    float x = axis->x * s, y = axis->y * s, z = axis->z * s, w = c;
    out->X = {1.0f - 2.0f * y * y - 2.0f * z * z, 2.0f * x * y + 2.0f * z * w, 2.0f * x * z - 2.0f * y * w};
    out->Y = {2.0f * x * y - 2.0f * z * w, 1.0f - 2.0f * x * x - 2.0f * z * z, 2.0f * y * z + 2.0f * x * w};
    out->Z = {2.0f * x * z + 2.0f * y * w, 2.0f * y * z - 2.0f * x * w, 1.0f - 2.0f * x * x - 2.0f * y * y};
    if (flag) MATH_fn_vClearTranslation(out);
}

void MATH_fn_vRotationAboutPoint(MATH_st_Matrix* out, const MATH_st_Vector* axis, const MATH_st_Vector* p, float a) {
    MATH_fn_vMatrixFromAxisAngle(out, axis, a, 0);
    MATH_st_Vector r;
    MATH_fn_vRotateVector(&r, out, p);
    // T = p - p x R makes p its own image. For p = (1, 0, 0) and 90 degrees about Z, r is (0, 1,
    // 0) and T is (1, -1, 0), so p maps back to (1, 0, 0).
    MATH_fn_vSubVectors(&out->T, p, &r);
}

void MATH_fn_vRotationFromDirection(MATH_st_Matrix* M, const MATH_st_Vector* dir, const MATH_st_Vector* ref) {
    MATH_st_Vector x;
    MATH_fn_vNormalize(&M->Y, dir);
    // ref must not be parallel to dir, or the cross product is zero and gives no X axis. Z ends up
    // on the side of ref: dir = (0, 1, 0) with ref = (0, 0, 1) yields the identity axes.
    MATH_fn_vCrossProduct(&x, &M->Y, ref);
    MATH_fn_vNormalize(&M->X, &x);
    MATH_fn_vCrossProduct(&M->Z, &M->X, &M->Y);
}

void MATH_fn_vFrameFromDirection(MATH_st_Matrix* out, const MATH_st_Vector* dir, const MATH_st_Vector* up, uint8_t flag) {
    MATH_st_Vector y, x, z;
    MATH_fn_vNormalize(&y, dir);
    if (up) {
        MATH_fn_vCrossProduct(&x, dir, up);
    } else {
        // With no up vector the Z row already in out serves as the reference, so the caller must
        // have filled it.
        MATH_fn_vCrossProduct(&x, &y, &out->Z);
    }
    MATH_fn_vNormalize(&out->X, &x);
    out->Y = y;
    MATH_fn_vCrossProduct(&z, &out->X, &y);
    MATH_fn_vNormalize(&out->Z, &z);
    if (flag) MATH_fn_vClearTranslation(out);
}

// code holds one hex digit per target row, X highest. The low two bits pick source row 1 to 3,
// with 0 keeping what out has, and bit 2 negates. 0x136 gives X = X, Y = Z, Z = -Y. The rows are
// copied first, so out may be src.
void MATH_fn_vRemapAxes(MATH_st_Matrix* out, const MATH_st_Matrix* src, uint16_t code) {
    const MATH_st_Vector rows[3] = {src->X, src->Y, src->Z};
    MATH_st_Vector* dst[3] = {&out->X, &out->Y, &out->Z};
    for (int i = 0; i < 3; ++i) {
        int shift = 8 - 4 * i;
        int pick = (code >> shift) & 3;
        if (pick) *dst[i] = rows[pick - 1];
        if ((code >> (shift + 2)) & 1) MATH_fn_vNegateInPlace(dst[i]);
    }
}

// ---- Projections ------------------------------------------------------------------------------

void MATH_fn_vPerspectiveMatrix(MATH_st_Matrix* out, float angle, float aspect, float nearZ, float farZ) {
    float m = 1.0f / std::tan(angle * 0.25f);
    // Depth leaves the matrix as (z - nearZ) * q with w = z, so after the divide nearZ maps to 0
    // and farZ to 1. For planes 1 and 5, q is 1.25 and z = 5 gives 5 / 5.
    float q = farZ / (farZ - nearZ);
    *out = {{m / aspect, 0.0f, 0.0f}, 0.0f, {0.0f, m, 0.0f}, 0.0f, {0.0f, 0.0f, q}, 1.0f, {0.0f, 0.0f, -nearZ * q}, 0.0f};
}

void MATH_fn_vOrthoMatrix(MATH_st_Matrix* out, float width, float height, float nearZ, float farZ) {
    // Depth runs linearly from 0 at nearZ to 1 at farZ while w stays 1; the two planes must
    // differ.
    float k = 1.0f / (farZ - nearZ);
    *out = {{2.0f / width, 0.0f, 0.0f}, 0.0f, {0.0f, 2.0f / height, 0.0f}, 0.0f, {0.0f, 0.0f, k}, 0.0f, {0.0f, 0.0f, -nearZ * k}, 1.0f};
}

bool MATH_fn_bMatrixHasScale(const MATH_st_Matrix* pstMatrix) {
    constexpr float k_Unit = 1e-6f;
    // Only lengths are tested: a mirrored or skewed matrix with unit rows reports no scale.
    return std::fabs(MATH_fn_fVectorLength(&pstMatrix->X) - 1.0f) > k_Unit ||
           std::fabs(MATH_fn_fVectorLength(&pstMatrix->Y) - 1.0f) > k_Unit ||
           std::fabs(MATH_fn_fVectorLength(&pstMatrix->Z) - 1.0f) > k_Unit;
}

bool MATH_fn_bPointInOrientedBox(const MATH_st_Matrix* pstMatrix, const MATH_st_Vector* pstSizes,
                                 const MATH_st_Vector* pstPoint) {
    // Written as negated comparisons so that NaN sizes are rejected along with zero and negative
    // ones, before the divisions below.
    if (!(pstSizes->x > 0.0f) || !(pstSizes->y > 0.0f) || !(pstSizes->z > 0.0f)) return false;
    // Axes scaled by 1 / size: the inverse then maps the box onto the unit cube.
    MATH_st_Matrix m = *pstMatrix;
    MATH_fn_vScaleVector(&m.X, &m.X, 1.0f / pstSizes->x);
    MATH_fn_vScaleVector(&m.Y, &m.Y, 1.0f / pstSizes->y);
    MATH_fn_vScaleVector(&m.Z, &m.Z, 1.0f / pstSizes->z);
    // The rigid inverse suffices although the rows are not unit: its transpose and dot products
    // give (point - T) . axis / size. With centre 10 and size 4 along x, 11.5 gives 0.375, inside,
    // and 12.5 gives 0.625, outside.
    MATH_fn_vInvertOrthonormalMatrix(&m);
    MATH_st_Vector p;
    MATH_fn_vTransformPoint(&p, &m, pstPoint);
    return p.x >= -0.5f && p.x <= 0.5f && p.y >= -0.5f && p.y <= 0.5f && p.z >= -0.5f && p.z <= 0.5f;
}
