// The four-lane matrix, quaternion and lane operations against plain scalar
// arithmetic on random inputs, including outputs that alias an input and
// operands that are not 16-byte aligned.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/foundation/math/detail/MATH_SseMatrix.h"
#include "tests/kit/MathKit.h"

namespace {

using SseRows = float[4][4];

// All sixteen floats are random, the fourth column included, so an operation that wrongly reads or
// drops that column shows up in the comparison.
MATH_st_Matrix SseRandomMatrix() {
    MATH_st_Matrix m;
    float* f = MATH_fn_pfMatrix(&m);
    for (int i = 0; i < 16; ++i) f[i] = mathkit::uniform(-4.0f, 4.0f);
    return m;
}

// Views the matrix as [row][column] without copying, relying on sixteen consecutive floats. The
// reference is valid only as long as m is.
const SseRows& SseR(const MATH_st_Matrix& m) { return *reinterpret_cast<const SseRows*>(&m); }

::testing::AssertionResult SseRowsNear(const MATH_st_Matrix& got, const float want[4][4], float tolerance) {
    // The allowance grows with the expected value: at tolerance 1e-5 an element of 50 may be off
    // by 0.00051, while one near 0 may be off by 0.00001. The first element outside it ends the
    // comparison.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (std::fabs(SseR(got)[i][j] - want[i][j]) > tolerance * (1.0f + std::fabs(want[i][j])))
                return ::testing::AssertionFailure() << "element " << i << "," << j << ": " << SseR(got)[i][j]
                                                     << " instead of " << want[i][j];
    return ::testing::AssertionSuccess();
}

// The scalar affine product a x b with the translation row.
void SseScalarAffine(const MATH_st_Matrix& a, const MATH_st_Matrix& b, float out[4][4]) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // The fourth column of a is never read; it counts as 0, 0, 0, 1. So only row 3 picks
            // up b's translation, while b's own fourth column still carries through to the result.
            float s = i == 3 ? SseR(b)[3][j] : 0.0f;
            for (int k = 0; k < 3; ++k) s += SseR(a)[i][k] * SseR(b)[k][j];
            out[i][j] = s;
        }
}

constexpr int kSseTrials = 200;

TEST(SseMatrix, ProductsMatchTheScalarReference) {
    for (int t = 0; t < kSseTrials; ++t) {
        const MATH_st_Matrix a = SseRandomMatrix(), b = SseRandomMatrix();
        float full[4][4], affine[4][4];
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                full[i][j] = 0.0f;
                // This sum runs over four terms where the affine one has three plus the
                // translation. As a's fourth column is random, the two references differ, and one
                // product cannot pass for the other.
                for (int k = 0; k < 4; ++k) full[i][j] += SseR(a)[i][k] * SseR(b)[k][j];
            }
        SseScalarAffine(a, b, affine);
        MATH_st_Matrix out;
        MATH_fn_vMulMatrix4x4Sse(&out, &a, &b);
        ASSERT_TRUE(SseRowsNear(out, full, 1e-5f)) << "4x4, trial " << t;
        MATH_fn_vMulMatrix3x3Sse(&out, &a, &b);
        ASSERT_TRUE(SseRowsNear(out, affine, 1e-5f)) << "affine, trial " << t;
        // The output may be an input.
        MATH_st_Matrix inPlace = a;
        MATH_fn_vMulMatrix3x3Sse(&inPlace, &inPlace, &b);
        ASSERT_TRUE(SseRowsNear(inPlace, affine, 1e-5f)) << "affine in place, trial " << t;
        inPlace = b;
        // Here the output is the right operand, whose rows are needed for every output row.
        // Storing the first result row before b has been fully read would spoil the rest.
        MATH_fn_vMulMatrix4x4Sse(&inPlace, &a, &inPlace);
        ASSERT_TRUE(SseRowsNear(inPlace, full, 1e-5f)) << "4x4 in place, trial " << t;
    }
}

TEST(SseMatrix, TheTransposedProductHoldsColumnsAndTheTranslation) {
    for (int t = 0; t < kSseTrials; ++t) {
        const MATH_st_Matrix a = SseRandomMatrix(), b = SseRandomMatrix();
        float affine[4][4], want[4][4];
        SseScalarAffine(a, b, affine);
        // Row j of the result is column j of the affine product, with the translation's component
        // j as its fourth float. The product's own fourth column is dropped, and the last row is
        // the constant 0, 0, 0, 1.
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 4; ++i) want[j][i] = affine[i][j];
        const float lastRow[4] = {0, 0, 0, 1};
        std::memcpy(want[3], lastRow, sizeof lastRow);
        MATH_st_Matrix out;
        MATH_fn_vMulTransposeSse(&out, &a, &b);
        ASSERT_TRUE(SseRowsNear(out, want, 1e-5f)) << "trial " << t;
    }
}

TEST(SseMatrix, NormalizedRowsHaveUnitLengthAndKeepTheirDirection) {
    for (int t = 0; t < kSseTrials; ++t) {
        const MATH_st_Matrix m = SseRandomMatrix();
        float want[4][4];
        for (int i = 0; i < 3; ++i) {
            const float* r = SseR(m)[i];
            const float len = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);  // the axis, without its fourth float
            // The fourth float is divided by the length as well, though it has no part in it: (3,
            // 0, 4, 10) has length 5 and becomes (0.6, 0, 0.8, 2). Row 3 is copied unchanged.
            for (int j = 0; j < 4; ++j) want[i][j] = SseR(m)[i][j] / len;
        }
        std::memcpy(want[3], SseR(m)[3], sizeof want[3]);
        MATH_st_Matrix out;
        MATH_fn_vNormalizeRowsSse(&out, &m);
        // One Newton step on the hardware estimate: a few parts in a million.
        ASSERT_TRUE(SseRowsNear(out, want, 2e-5f)) << "trial " << t;
    }
}

TEST(SseMatrix, QuaternionRowsAreTheRotation) {
    // The identity, and a turn of theta about z, row X = (cos, sin, 0).
    MATH_st_Matrix out = SseRandomMatrix();
    // The conversion writes only the first three rows. Starting from random contents and keeping
    // this snapshot shows whether row 3 survives.
    const MATH_st_Matrix before = out;
    const MATH_st_Quaternion identity{0, 0, 0, 1};
    MATH_fn_vQuaternionToRowsSse(&out, &identity);
    float identityRows[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {}};
    std::memcpy(identityRows[3], SseR(before)[3], sizeof identityRows[3]);  // the translation row stays
    EXPECT_TRUE(SseRowsNear(out, identityRows, 1e-6f));
    const float theta = 0.7f;
    // A quaternion holds the half angle, with w last: sin 0.35 in z and cos 0.35 in w turn by 0.7.
    // The positive sine in row 0, column 1 fixes the orientation, as the transposed matrix would
    // have a negative one there.
    const MATH_st_Quaternion turn{0, 0, std::sin(theta / 2), std::cos(theta / 2)};
    MATH_fn_vQuaternionToRowsSse(&out, &turn);
    EXPECT_NEAR(SseR(out)[0][0], std::cos(theta), 1e-6f);
    EXPECT_NEAR(SseR(out)[0][1], std::sin(theta), 1e-6f);
    EXPECT_NEAR(SseR(out)[0][2], 0.0f, 1e-6f);
    // Random unit quaternions against the engine's scalar conversion.
    for (int t = 0; t < kSseTrials; ++t) {
        const MATH_st_Quaternion q = mathkit::randomRotation();
        const MATH_st_Matrix scalar = mathkit::matrixOf(q);
        MATH_st_Matrix rows = SseRandomMatrix();
        const MATH_st_Matrix old = rows;
        MATH_fn_vQuaternionToRowsSse(&rows, &q);
        float want[4][4];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) want[i][j] = SseR(scalar)[i][j];
            // The fourth float of each axis row must be cleared, not left at the random value it
            // had before.
            want[i][3] = 0.0f;
        }
        std::memcpy(want[3], SseR(old)[3], sizeof want[3]);
        ASSERT_TRUE(SseRowsNear(rows, want, 1e-5f)) << "trial " << t;
    }
    float lanes[4];
    MATH_fn_vStoreAligned(lanes, MATH_fn_vIdentityQuaternionSse());
    EXPECT_EQ(lanes[0], 0.0f);
    EXPECT_EQ(lanes[3], 1.0f);
}

TEST(SseLanes, EachOperationAgainstItsScalarForm) {
    alignas(16) float storage[9];
    // One float past a 16-byte boundary is certain to be misaligned, so the load cannot pass
    // through lucky placement.
    float* unaligned = storage + 1;
    for (int t = 0; t < kSseTrials; ++t) {
        float a[4], b[4];
        for (int i = 0; i < 4; ++i) {
            a[i] = mathkit::uniform(-100.0f, 100.0f);
            b[i] = mathkit::uniform(-100.0f, 100.0f);
        }
        std::memcpy(unaligned, a, sizeof a);
        const MATH_tdx_Lanes va = MATH_fn_vLoadUnaligned(unaligned), vb = MATH_fn_vLoadUnaligned(b);
        float out[4];
        MATH_fn_vStoreAligned(out, MATH_fn_vMinLanes(va, vb));
        // Minimum, sum and truncation are compared exactly, since each lane has a single correctly
        // rounded result.
        for (int i = 0; i < 4; ++i) ASSERT_EQ(out[i], std::fmin(a[i], b[i]));
        MATH_fn_vStoreAligned(out, MATH_fn_vAddLanes(va, vb));
        for (int i = 0; i < 4; ++i) ASSERT_EQ(out[i], a[i] + b[i]);
        MATH_fn_vStoreAligned(out, MATH_fn_vTruncateLanes(va));
        for (int i = 0; i < 4; ++i) ASSERT_EQ(out[i], std::trunc(a[i]));
        MATH_fn_vStoreAligned(out, MATH_fn_vRotateLanes(va));
        // Lanes move down by one and the first wraps round to the end: out[0] is a[1] and out[3]
        // is a[0].
        for (int i = 0; i < 4; ++i) ASSERT_EQ(out[i], a[(i + 1) % 4]);
        MATH_fn_vStoreAligned(out, MATH_fn_vDot3Broadcast(va, vb));
        const float dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
        // The products can reach 10000 and cancel to a small sum, leaving rounding error far
        // larger than the result would suggest; hence the wide tolerance. Lane 3 of the inputs
        // takes no part, and all four output lanes hold the same dot product.
        for (int i = 0; i < 4; ++i) ASSERT_NEAR(out[i], dot, 1e-3f * (1 + std::fabs(dot)));
        MATH_fn_vStoreAligned(out, MATH_fn_vRecipLanes(va));
        // The hardware estimate: 12 bits.
        for (int i = 0; i < 4; ++i) ASSERT_NEAR(out[i] * a[i], 1.0f, 1e-3f);
        MATH_fn_vStoreAligned(out, MATH_fn_vLoadLane0(b));
        ASSERT_EQ(out[0], b[0]);
        ASSERT_EQ(out[1] + out[2] + out[3], 0.0f);
        float lane0 = 0;
        MATH_fn_vStoreLane0(&lane0, vb);
        ASSERT_EQ(lane0, b[0]);
        // The absolute value plus 0.01 keeps x above zero, where the reciprocal root is defined.
        // The comparison allows 4 units in the last place, far tighter than for the raw estimate
        // above.
        const float x = std::fabs(a[0]) + 0.01f;
        ASSERT_FLOAT_EQ(MATH_fn_fRecipSqrt(x), 1.0f / std::sqrt(x));
    }
    // Negative bytes must be sign-extended: otherwise -128 would come out as 128 and -1 as 255.
    // Only the first four bytes have a lane to go to.
    const int8_t bytes[5] = {-128, -1, 0, 127, 55};
    float out[4];
    MATH_fn_vStoreAligned(out, MATH_fn_vBytesToFloats(bytes));
    EXPECT_EQ(out[0], -128.0f);
    EXPECT_EQ(out[1], -1.0f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(out[3], 127.0f);
}

}  // namespace
