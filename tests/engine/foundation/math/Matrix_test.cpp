/*
 * Checks the 4x4 matrix functions by comparing them with values worked out by hand and with one
 * another. Points are row vectors multiplied from the left, so p goes to p x M, the translation
 * sits in row T, and a product A x B applies A first. Most cases build matrices with the two
 * helpers below, run one function, and compare either within a tolerance or bit for bit where the
 * arithmetic order is part of the contract. Several functions work in place, so the tests save
 * inputs or copies before the call that overwrites them.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "tests/kit/MathKit.h"

using namespace mathkit;

namespace {

// Scaling the rows of the identity puts sx, sy and sz on the diagonal and leaves the translation
// at zero. A zero factor gives a singular matrix and a negative one a mirror; tests below use
// both.
MATH_st_Matrix scale(float sx, float sy, float sz) {
    MATH_st_Matrix M = MATH_g_stIdentityMatrix;
    MATH_fn_vScaleRows(&M, sx, sy, sz);
    return M;
}

// Replaces the translation row after the rotation is built, so the point is rotated first and
// moved by t afterwards. The callers pass unit quaternions, which keeps the axes orthonormal.
MATH_st_Matrix rigid(const MATH_st_Quaternion& q, const MATH_st_Vector& t) {
    MATH_st_Matrix M = matrixOf(q);
    M.T = t;
    return M;
}

}  // namespace

TEST(MathMatrix, ProductAppliesTheLeftMatrixFirst) {
    for (int i = 0; i < 200; ++i) {
        MATH_st_Matrix A = rigid(randomRotation(), randomVector()), B = rigid(randomRotation(), randomVector());
        // Unequal row lengths take A out of the rigid case. The factors stay at 0.5 or above, so A
        // remains well away from singular.
        MATH_fn_vScaleRows(&A, uniform(0.5f, 2.0f), uniform(0.5f, 2.0f), uniform(0.5f, 2.0f));
        MATH_st_Vector p = randomVector(), pa, pab, direct;
        // The reference goes through A and then B in two steps. The single transform by AB rounds
        // differently, hence a tolerance instead of equality.
        MATH_fn_vTransformPoint(&pa, &A, &p);
        MATH_fn_vTransformPoint(&pab, &B, &pa);
        MATH_st_Matrix AB;
        MATH_fn_vMulMatrixAffine(&AB, &A, &B);
        MATH_fn_vTransformPoint(&direct, &AB, &p);
        expectVectorNear(direct, pab, 2e-4f);
        EXPECT_EQ(AB.Xw, 0.0f);
        EXPECT_EQ(AB.Tw, 1.0f);

        // The full product agrees on affine matrices; the in-place forms keep the order.
        MATH_st_Matrix full, M = A, N = B;
        MATH_fn_vMulMatrix(&full, &A, &B);
        EXPECT_TRUE(matricesNear(full, AB, 1e-5f));
        // Here the destination is the left factor: M starts as A and becomes M x B.
        MATH_fn_vMulMatrixInPlace(&M, &B);
        EXPECT_TRUE(matricesNear(M, AB, 0.0f));
        // Here the destination is the right factor: N starts as B and becomes A x N. The two
        // in-place functions therefore take their operands in opposite roles, and swapping one for
        // the other reverses the composition.
        MATH_fn_vMulMatrixAffineInPlace(&N, &A);
        EXPECT_TRUE(matricesNear(N, AB, 0.0f));
    }
}

TEST(MathMatrix, AffineProductIgnoresTheFourthColumns) {
    MATH_st_Matrix A = rigid(randomRotation(), {1, 2, 3}), B = rigid(randomRotation(), {-1, 0, 4});
    MATH_st_Matrix clean;
    MATH_fn_vMulMatrixAffine(&clean, &A, &B);
    // The fourth columns are spoiled after the clean product is taken. NaN spreads through
    // arithmetic, so a product that used B.Yw would carry it into the result and fail the
    // comparison.
    A.Xw = 7.0f;
    A.Tw = -3.0f;
    B.Yw = NAN;
    B.Tw = 5.0f;
    MATH_st_Matrix dirty;
    MATH_fn_vMulMatrixAffine(&dirty, &A, &B);
    EXPECT_TRUE(MATH_fn_bEqualMatrix(&clean, &dirty));
}

// The point transform gives, bit for bit, the row-vector sum in its written
// order, whatever the fourth column holds (even NaN), also in place.
TEST(MathMatrix, PointTransformIsTheOrderedRowSum) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int i = 0; i < 200; ++i) {
        MATH_st_Matrix M = rigid(randomRotation(), randomVector());
        MATH_fn_vScaleRows(&M, uniform(0.1f, 9.0f), uniform(0.1f, 9.0f), uniform(0.1f, 9.0f));
        // Odd rounds fill the whole fourth column with NaN, even rounds leave it as built, so both
        // kinds of matrix are covered 100 times.
        if (i % 2) M.Xw = M.Yw = M.Zw = M.Tw = nan;
        // The components differ by up to six orders of magnitude, so adding the terms in another
        // order would often change the last bits and be caught.
        const MATH_st_Vector p = {uniform(-1e3f, 1e3f), uniform(-1e-3f, 1e-3f), uniform(-50.0f, 50.0f)};
        // C++ groups each sum from the left: ((x term + y term) + z term) + T. The bitwise match
        // also depends on how both sides are compiled, since a fused multiply-add on one side
        // alone could change the last bit.
        const MATH_st_Vector want = {p.x * M.X.x + p.y * M.Y.x + p.z * M.Z.x + M.T.x,
                                     p.x * M.X.y + p.y * M.Y.y + p.z * M.Z.y + M.T.y,
                                     p.x * M.X.z + p.y * M.Y.z + p.z * M.Z.z + M.T.z};
        MATH_st_Vector out, inPlace = p;
        MATH_fn_vTransformPoint(&out, &M, &p);
        // Input and output are the same vector, so the function has to read x, y and z before it
        // stores a result.
        MATH_fn_vTransformPoint(&inPlace, &M, &inPlace);
        for (const MATH_st_Vector* r : {&out, &inPlace}) {
            // Comparing bytes is stricter than comparing floats: 0 and -0 count as different here.
            EXPECT_EQ(std::memcmp(r, &want, sizeof want), 0)
                << r->x << " " << r->y << " " << r->z << " vs " << want.x << " " << want.y << " " << want.z;
        }
    }
}

// Exactly the twelve bytes of each vector are read and written: the
// neighbours in an array keep their bits, and a point alone in its heap block
// (the sanitizer build reports any access past it) can be moved in place or
// into another lone block.
TEST(MathMatrix, PointTransformTouchesOnlyTheVectorItself) {
    const MATH_st_Matrix M = rigid(randomRotation(), randomVector());
    const MATH_st_Vector sentinel = {-7.0f, 13.0f, 0.5f};
    for (size_t k = 0; k < 3; ++k) {
        // The three vectors lie back to back, so a 16-byte store at element k would overwrite x of
        // element k + 1. Moving k over the array also puts the written vector at its very end.
        std::vector<MATH_st_Vector> in(3, sentinel), out(3, sentinel);
        in[k] = randomVector();
        const std::vector<MATH_st_Vector> before = in;
        MATH_fn_vTransformPoint(&out[k], &M, &in[k]);
        // This must come second, because it destroys the input that the call above still needs.
        MATH_fn_vTransformPoint(&in[k], &M, &in[k]);
        for (size_t j = 0; j < 3; ++j) {
            if (j == k) {
                EXPECT_EQ(std::memcmp(&in[j], &out[j], sizeof(MATH_st_Vector)), 0) << k;
                continue;
            }
            EXPECT_EQ(std::memcmp(&in[j], &before[j], sizeof(MATH_st_Vector)), 0) << k << " " << j;
            EXPECT_EQ(std::memcmp(&out[j], &sentinel, sizeof(MATH_st_Vector)), 0) << k << " " << j;
        }
    }
    auto lone = std::make_unique<MATH_st_Vector>(randomVector());
    auto other = std::make_unique<MATH_st_Vector>();
    MATH_fn_vTransformPoint(other.get(), &M, lone.get());
    // The lone block is overwritten last, after its original value has been used to fill the other
    // block.
    MATH_fn_vTransformPoint(lone.get(), &M, lone.get());
    EXPECT_EQ(std::memcmp(lone.get(), other.get(), sizeof(MATH_st_Vector)), 0);
}

TEST(MathMatrix, RotationsAreRightHanded) {
    MATH_st_Matrix M = MATH_g_stIdentityMatrix;
    MATH_fn_vRotateMatrixZ(&M, MATH_k_HalfPi);
    // A quarter turn about Z carries the X row onto +Y; the next two blocks continue the cycle,
    // with Y onto Z about X and Z onto X about Y. The small tolerance is needed because the cosine
    // of a float half pi is about -4e-8, not zero.
    expectVectorNear(M.X, {0, 1, 0}, 1e-7f);
    M = MATH_g_stIdentityMatrix;
    MATH_fn_vRotateMatrixX(&M, MATH_k_HalfPi);
    expectVectorNear(M.Y, {0, 0, 1}, 1e-7f);
    M = MATH_g_stIdentityMatrix;
    MATH_fn_vRotateMatrixY(&M, MATH_k_HalfPi);
    expectVectorNear(M.Z, {1, 0, 0}, 1e-7f);

    // About its own Z: X turns toward the matrix's own Y row.
    M = MATH_g_stIdentityMatrix;
    MATH_fn_vRotateMatrixX(&M, 0.7f);
    // Saved before the local turn, which rewrites the Y row as well. The 0.7 tilt about X makes
    // this row differ from the world Y axis, so a world rotation would not pass.
    MATH_st_Vector ownY = M.Y;
    MATH_fn_vRotateMatrixLocalZ(&M, MATH_k_HalfPi);
    expectVectorNear(M.X, ownY, 1e-6f);

    // World rotation = M x R, local rotation = R x M.
    MATH_st_Matrix base = rigid(randomRotation(), {1, 2, 3}), R = MATH_g_stIdentityMatrix, world = base, local = base, want;
    MATH_fn_vRotateMatrixY(&R, 0.3f);
    MATH_fn_vRotateMatrixY(&world, 0.3f);
    // The full product also turns the translation (1, 2, 3) by R, which is why T is put back
    // before the comparison.
    MATH_fn_vMulMatrixAffine(&want, &base, &R);
    want.T = base.T;  // the world form leaves T alone
    EXPECT_TRUE(matricesNear(world, want, 1e-6f));
    MATH_fn_vRotateMatrixLocalY(&local, 0.3f);
    // No correction of T is needed in this order: R has no translation, so R x base ends with
    // base.T unchanged.
    MATH_fn_vMulMatrixAffine(&want, &R, &base);
    EXPECT_TRUE(matricesNear(local, want, 1e-6f));
}

TEST(MathMatrix, AffineInverseFallbacksAndShortcut) {
    struct Case {
        const char* what;
        MATH_st_Matrix M;
        MATH_st_Matrix want;
    };
    // Scale 2 with translation 2 along x inverts to scale 0.5 with translation -2 * 0.5 = -1. For
    // example x = 1 goes to 1 * 2 + 2 = 4, and back to 4 * 0.5 - 1 = 1.
    MATH_st_Matrix s2 = scale(2, 2, 2);
    s2.T = {2, 0, 0};
    MATH_st_Matrix half = scale(0.5f, 0.5f, 0.5f);
    half.T = {-1, 0, 0};
    MATH_st_Matrix singular = scale(1e-3f, 1e-3f, 5e-3f);  // determinant 5e-9
    // This matrix has an inverse on paper, but its determinant is small enough to trigger the
    // fallback. The nonzero translation shows that the fallback is the whole identity, with T
    // dropped too.
    singular.T = {4, 5, 6};
    MATH_st_Matrix flat = scale(1, 1, 0);
    const Case cases[] = {
        {"uniform scale by 2", s2, half},
        {"determinant 5e-9", singular, MATH_g_stIdentityMatrix},
        {"flattened", flat, MATH_g_stIdentityMatrix},
    };
    for (const Case& c : cases) {
        MATH_st_Matrix out;
        MATH_fn_vInvertMatrix(&out, &c.M);
        EXPECT_TRUE(matricesNear(out, c.want, 1e-7f)) << c.what;
    }

    // A rotation keeps its exact adjugate: no division by a determinant near 1.
    for (int i = 0; i < 50; ++i) {
        MATH_st_Matrix R = rigid(randomRotation(), randomVector()), inv, id;
        float d = MATH_fn_fDeterminant3(&R);
        // Stops the test at once if the determinant is off, since the exact comparisons below
        // apply to matrices with a determinant near 1.
        ASSERT_NEAR(d, 1.0f, 1e-6f);
        MATH_fn_vInvertMatrix(&inv, &R);
        const MATH_st_Matrix& m = R;
        // Exact equality with the bare cofactor holds because nothing is divided. Dividing by a
        // determinant such as 0.9999999 would alter the last bits.
        EXPECT_EQ(inv.X.x, m.Y.y * m.Z.z - m.Y.z * m.Z.y);
        EXPECT_EQ(inv.Y.x, m.Y.z * m.Z.x - m.Y.x * m.Z.z);
        MATH_fn_vMulMatrixAffine(&id, &R, &inv);
        EXPECT_TRUE(matricesNear(id, MATH_g_stIdentityMatrix, 2e-5f));
        // The rigid inverse agrees.
        MATH_st_Matrix rigidInv, orth = R;
        MATH_fn_vInvertRigidMatrix(&rigidInv, &R);
        EXPECT_TRUE(matricesNear(rigidInv, inv, 2e-5f));
        // This form inverts its argument in place, so it works on a copy of R. It must equal the
        // two-argument rigid inverse, with no tolerance.
        MATH_fn_vInvertOrthonormalMatrix(&orth);
        EXPECT_TRUE(MATH_fn_bEqualMatrix(&orth, &rigidInv));
    }
}

TEST(MathMatrix, GeneralInverseOfAProjectionAndOfASingularMatrix) {
    MATH_st_Matrix P, inv, id;
    MATH_fn_vPerspectiveMatrix(&P, 1.3f, 16.0f / 9.0f, 0.5f, 500.0f);
    MATH_fn_vInvertGeneralMatrix(&inv, &P);
    // The full product is required because a perspective matrix carries data in its fourth column,
    // which the affine product ignores. Both orders are multiplied out, so the result is shown to
    // be a left and a right inverse.
    MATH_fn_vMulMatrix(&id, &P, &inv);
    EXPECT_TRUE(matricesNear(id, MATH_g_stIdentityMatrix, 1e-5f));
    MATH_fn_vMulMatrix(&id, &inv, &P);
    EXPECT_TRUE(matricesNear(id, MATH_g_stIdentityMatrix, 1e-5f));

    MATH_st_Matrix S = MATH_g_stIdentityMatrix;
    S.Y = S.X;  // two equal rows
    // With rows X and Y both (1, 0, 0) the determinant is 0, and the function returns the identity
    // instead of dividing.
    MATH_fn_vInvertGeneralMatrix(&inv, &S);
    EXPECT_TRUE(MATH_fn_bEqualMatrix(&inv, &MATH_g_stIdentityMatrix));

    // Determinant along the first column matches a scaled case.
    MATH_st_Matrix D = scale(2, 3, 4);
    // The fourth diagonal entry must take part: 2 * 3 * 4 * 5 = 120, whereas the 3x3 part alone
    // gives 24.
    D.Tw = 5.0f;
    EXPECT_FLOAT_EQ(MATH_fn_fDeterminant4(&D), 120.0f);
}

TEST(MathMatrix, Projections) {
    MATH_st_Matrix P;
    MATH_fn_vPerspectiveMatrix(&P, MATH_k_Pi, 1.0f, 1.0f, 101.0f);
    // Multiplies the row vector (x, y, z, 1) by P, reading row r and column c at m[4 * r + c].
    // MATH_fn_vTransformPoint cannot serve here because it ignores the fourth column and yields no
    // w.
    auto clip = [&](float x, float y, float z) {
        const float p[4] = {x, y, z, 1.0f};
        const float* m = MATH_fn_pfMatrix(&P);
        float out[4];
        for (int c = 0; c < 4; ++c) out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + p[3] * m[12 + c];
        return std::array<float, 4>{out[0], out[1], out[2], out[3]};
    };
    // With these arguments the x and y scales are 1. A point at the near distance 1 gets depth 0
    // and w = z = 1.
    auto a = clip(1, 1, 1);
    EXPECT_NEAR(a[0], 1.0f, 1e-6f);
    EXPECT_NEAR(a[1], 1.0f, 1e-6f);
    EXPECT_NEAR(a[2], 0.0f, 1e-5f);
    EXPECT_EQ(a[3], 1.0f);
    // At the far distance depth and w are both 101, so the depth after division is 1. Depth thus
    // runs from 0 to 1 between near and far.
    auto b = clip(0, 0, 101);
    EXPECT_NEAR(b[2], 101.0f, 1e-4f);
    EXPECT_EQ(b[3], 101.0f);

    MATH_st_Matrix O;
    MATH_fn_vOrthoMatrix(&O, 4.0f, 2.0f, 1.0f, 11.0f);
    // The view is 4 wide and 2 high, so its corner (2, 1) maps to (1, 1). Depth is (z - 1) / 10,
    // giving 0 at z = 1 and 1 at z = 11; no division by w is involved.
    MATH_st_Vector p = {2, 1, 1}, q = {0, 0, 11}, r;
    MATH_fn_vTransformPoint(&r, &O, &p);
    expectVectorNear(r, {1, 1, 0}, 1e-6f);
    MATH_fn_vTransformPoint(&r, &O, &q);
    EXPECT_NEAR(r.z, 1.0f, 1e-6f);
}

TEST(MathMatrix, OrthonormalRotationOfAMirror) {
    MATH_st_Matrix M = scale(1, -1, 1), out;
    M.T = {3, 4, 5};
    // The mirrored Y row would give a determinant of -1. The result is a proper rotation, here the
    // identity, and the translation (3, 4, 5) is not carried over.
    MATH_fn_vGetOrthonormalRotation(&out, &M);
    EXPECT_TRUE(MATH_fn_bEqualMatrix(&out, &MATH_g_stIdentityMatrix));

    // A scaled, slightly skewed rotation comes back rigid with Y's direction kept.
    MATH_st_Matrix R = rigid(randomRotation(), {1, 1, 1});
    MATH_st_Matrix S = R;
    MATH_fn_vScaleRows(&S, 2, 3, 4);
    S.X.x += 0.01f;
    // Copied before the next call changes S in place, so both functions start from the same skewed
    // matrix.
    MATH_st_Matrix keep = S;
    MATH_fn_vOrthonormalizeMatrix(&S);
    EXPECT_NEAR(MATH_fn_fDeterminant3(&S), 1.0f, 1e-5f);
    EXPECT_NEAR(MATH_fn_fDotProduct(&S.X, &S.Y), 0.0f, 1e-6f);
    expectVectorNear(S.Y, R.Y, 1e-6f);
    // This variant straightens the axes but keeps their lengths, 3 for Y and 4 for Z. X is not
    // compared with 2, because the skew added above has already altered its length.
    MATH_fn_vOrthonormalizeKeepScale(&keep);
    MATH_st_Vector lengths;
    MATH_fn_vGetMatrixScale(&keep, &lengths);
    EXPECT_NEAR(lengths.y, 3.0f, 1e-5f);
    EXPECT_NEAR(lengths.z, 4.0f, 1e-5f);
    float smallest;
    MATH_fn_vGetMinAxisScale(&keep, &smallest);
    // X, at about 2, is the shortest axis, so the minimum must match its length.
    EXPECT_NEAR(smallest, lengths.x, 1e-6f);
}

TEST(MathMatrix, EulerAnglesRoundTripAndGimbalLock) {
    MATH_st_Matrix M;
    MATH_st_Vector angles;
    // The rows as stored data expects them: X = (cc cb, cc sb sa - ca sc, cc sb ca + sa sc),
    // Y = (cb sc, sb sa sc + cc ca, sc sb ca - cc sa), Z = (-sb, sa cb, ca cb).
    {
        const float a = 0.3f, b = -0.4f, c = 0.7f;
        const float sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b), sc = std::sin(c), cc = std::cos(c);
        MATH_fn_vMatrixFromEulerAngles(&M, a, b, c);
        expectVectorNear(M.X, {cc * cb, cc * sb * sa - ca * sc, cc * sb * ca + sa * sc}, 1e-6f);
        expectVectorNear(M.Y, {cb * sc, sb * sa * sc + cc * ca, sc * sb * ca - cc * sa}, 1e-6f);
        expectVectorNear(M.Z, {-sb, sa * cb, ca * cb}, 1e-6f);
        expectVectorNear(M.T, {0, 0, 0}, 0.0f);
    }
    MATH_fn_vMatrixFromEulerAngles(&M, 0.3f, -0.4f, 0.7f);
    MATH_fn_vEulerAnglesFromMatrix(&M, &angles);
    expectVectorNear(angles, {0.3f, -0.4f, 0.7f}, 1e-6f);

    // With b at a quarter turn cb is 0 and the X row becomes (0, sin(a - c), cos(a - c)), so a and
    // c can no longer be told apart. The function sets c to 0 and puts the difference in a: 0.9 -
    // 0.25 = 0.65.
    MATH_fn_vMatrixFromEulerAngles(&M, 0.9f, MATH_k_HalfPi, 0.25f);
    MATH_fn_vEulerAnglesFromMatrix(&M, &angles);
    EXPECT_NEAR(angles.x, 0.9f - 0.25f, 1e-5f);
    // The sine is flat near a quarter turn: an angle error of 1e-3 changes it by about 5e-7.
    // Rounding in the matrix is therefore magnified, and this tolerance is wider than the others.
    EXPECT_NEAR(angles.y, MATH_k_HalfPi, 1e-3f);
    EXPECT_EQ(angles.z, 0.0f);

    for (int i = 0; i < 100; ++i) {
        // Keeping b within 1.5 stays clear of the gimbal lock at about 1.5708, and keeping a and c
        // within 3.1 avoids a jump between pi and -pi. Outside these ranges the same matrix could
        // come back as other angles.
        float a = uniform(-3.1f, 3.1f), b = uniform(-1.5f, 1.5f), c = uniform(-3.1f, 3.1f);
        MATH_fn_vMatrixFromEulerAngles(&M, a, b, c);
        EXPECT_NEAR(MATH_fn_fDeterminant3(&M), 1.0f, 1e-5f);
        MATH_fn_vEulerAnglesFromMatrix(&M, &angles);
        expectVectorNear(angles, {a, b, c}, 1e-4f);
    }
}

TEST(MathMatrix, RemapAxes) {
    // The three low hex digits of the code choose rows X, Y and Z, from high to low. In a digit,
    // 1, 2 and 3 pick a source row, 0 keeps the destination row, and adding 4 negates. So 0x0217
    // gives X = source Y, Y = source X and Z = minus source Z.
    struct Case {
        uint16_t code;
        MATH_st_Vector x, y, z;
    } cases[] = {
        {0x0217, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {0x0000, {9, 9, 9}, {8, 8, 8}, {7, 7, 7}},            // every row kept
        {0x0400, {-9, -9, -9}, {8, 8, 8}, {7, 7, 7}},         // negation of the kept row
        {0x0123, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {0x0761, {0, 0, -1}, {0, -1, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        // Rows of 9, 8, 7 and 6 differ from the identity source, so a kept row is easy to tell
        // from a copied one. T must keep its 6s for every code.
        MATH_st_Matrix out = {{9, 9, 9}, 0, {8, 8, 8}, 0, {7, 7, 7}, 0, {6, 6, 6}, 1};
        MATH_fn_vRemapAxes(&out, &MATH_g_stIdentityMatrix, c.code);
        expectVectorNear(out.X, c.x, 0.0f);
        expectVectorNear(out.Y, c.y, 0.0f);
        expectVectorNear(out.Z, c.z, 0.0f);
        expectVectorNear(out.T, {6, 6, 6}, 0.0f);
    }
}

TEST(MathMatrix, AxisAngleFramesAndPivot) {
    const MATH_st_Vector axis = {0, 0, 1}, pivot = {1, 0, 0}, p = {2, 0, 0};
    MATH_st_Matrix M = MATH_g_stIdentityMatrix;
    MATH_fn_vRotationAboutPoint(&M, &axis, &pivot, MATH_k_HalfPi);
    MATH_st_Vector r;
    // Relative to the pivot, p is (1, 0, 0); the quarter turn makes that (0, 1, 0), and adding the
    // pivot back gives (1, 1, 0). The pivot itself must not move.
    MATH_fn_vTransformPoint(&r, &M, &p);
    expectVectorNear(r, {1, 1, 0}, 1e-6f);
    MATH_fn_vTransformPoint(&r, &M, &pivot);
    expectVectorNear(r, pivot, 1e-6f);

    MATH_st_Matrix F = MATH_g_stIdentityMatrix;
    F.T = {5, 5, 5};
    const MATH_st_Vector dir = {0, 3, 0}, up = {0, 0, 1};
    // The direction has length 3 and is normalised into the Y row. X is direction x up, and Z
    // completes the right-handed frame. The earlier translation (5, 5, 5) is cleared by this call.
    MATH_fn_vFrameFromDirection(&F, &dir, &up, 1);
    expectVectorNear(F.Y, {0, 1, 0}, 1e-7f);
    expectVectorNear(F.X, {1, 0, 0}, 1e-7f);
    expectVectorNear(F.Z, {0, 0, 1}, 1e-7f);
    expectVectorNear(F.T, {0, 0, 0}, 0.0f);

    MATH_st_Matrix D = MATH_g_stIdentityMatrix;
    const MATH_st_Vector d2 = {1, 1, 0};
    // The direction lands in the Y row again, as (1, 1, 0) divided by the square root of 2, and
    // the determinant of 1 rules out a mirrored frame.
    MATH_fn_vRotationFromDirection(&D, &d2, &up);
    EXPECT_NEAR(MATH_fn_fDeterminant3(&D), 1.0f, 1e-6f);
    expectVectorNear(D.Y, {0.70710678f, 0.70710678f, 0}, 1e-6f);
}

TEST(MathMatrix, HomogeneousTransformDividesByW) {
    // A projection that puts w = z: (2, 4, 8) goes to (0.25, 0.5, 1).
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    m.Zw = 1.0f;
    m.Tw = 0.0f;
    m.T = {0.0f, 0.0f, 0.0f};
    MATH_st_Vector p{2.0f, 4.0f, 8.0f};
    MATH_st_Vector out;
    // The matrix comes first and the output last, unlike MATH_fn_vTransformPoint, which takes its
    // output first.
    MATH_fn_vTransformPointHomogeneous(&m, &p, &out);
    EXPECT_FLOAT_EQ(out.x, 0.25f);
    EXPECT_FLOAT_EQ(out.y, 0.5f);
    EXPECT_FLOAT_EQ(out.z, 1.0f);
    // In place, and an affine matrix (w = 1) is the plain transform.
    const MATH_st_Matrix affine = MATH_g_stIdentityMatrix;
    MATH_fn_vTransformPointHomogeneous(&affine, &p, &p);
    EXPECT_EQ(p.x, 2.0f);
    EXPECT_EQ(p.z, 8.0f);
    // w = 0: the point at infinity keeps the undivided product.
    MATH_st_Vector q{1.0f, 2.0f, 0.0f};
    MATH_fn_vTransformPointHomogeneous(&m, &q, &out);
    EXPECT_EQ(out.x, 1.0f);
    EXPECT_EQ(out.y, 2.0f);
}

namespace {

// The small helpers of the native library: rotation copied without the
// translation or fourth column, a point moved in place, a scaled sum and a
// box centre.
TEST(MathMatrix, NativeHelpersCopyRotateScaleAndCentre) {
    MATH_st_Matrix from = rigid(MATH_st_Quaternion{0.0f, 0.0f, 0.70710677f, 0.70710677f}, {1.0f, 2.0f, 3.0f});
    from.Xw = 5.0f;
    MATH_st_Matrix to = scale(2.0f, 2.0f, 2.0f);
    to.T = {7.0f, 8.0f, 9.0f};
    to.Xw = 0.25f;
    // Source first, destination second. The two matrices hold different T and Xw values, so
    // copying more than the rotation would show.
    MATH_fn_vCopyRotation(&from, &to);
    // Twelve bytes are the three floats of a row, stopping short of the fourth-column entry.
    EXPECT_EQ(std::memcmp(&to.X, &from.X, 12), 0);
    EXPECT_EQ(std::memcmp(&to.Z, &from.Z, 12), 0);
    EXPECT_EQ(to.T.x, 7.0f);
    EXPECT_EQ(to.Xw, 0.25f);

    MATH_st_Vector p{1.0f, 0.0f, 0.0f}, expected;
    MATH_fn_vTransformPoint(&expected, &from, &p);
    MATH_fn_vTransformPointInPlace(&from, &p);
    EXPECT_EQ(std::memcmp(&p, &expected, 12), 0);

    const MATH_st_Vector a{1.0f, -2.0f, 4.0f}, b{0.5f, 0.5f, 0.5f};
    MATH_st_Vector out;
    // The factor applies to the first vector: 2 * a + b gives (2 + 0.5, -4 + 0.5, 8 + 0.5).
    // Scaling b instead would give (2, -1, 5).
    MATH_fn_vScaleAdd(&a, &b, 2.0f, &out);
    EXPECT_EQ(out.x, 2.5f);
    EXPECT_EQ(out.y, -3.5f);
    EXPECT_EQ(out.z, 8.5f);
    // The centre is half the sum, for example (1 + 0.5) / 2 = 0.75. The corners need not be
    // sorted: a.x is larger than b.x here. These values are exact in binary, so equality is fair.
    MATH_fn_vBoxCenter(&a, &b, &out);
    EXPECT_EQ(out.x, 0.75f);
    EXPECT_EQ(out.y, -0.75f);
    EXPECT_EQ(out.z, 2.25f);
}

}  // namespace
