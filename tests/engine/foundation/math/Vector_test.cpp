/*
 * Pins down the results of the scalar and vector math helpers, above all where conventions could
 * differ: ties, signed zeros, NaN, null vectors, rounding of halves and outputs that are also
 * inputs. Most tests walk a table of inputs and wanted results or work a small example by hand.
 * The tests share no state and can run in any order. Exact or bitwise comparison is used where the
 * precise value is part of the contract, and a tolerance where rounding is expected.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/foundation/math/MATH.h"

namespace {

// Compares the bytes because == treats 0 and -0 as equal and would hide which argument was
// returned.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// With the default tolerance of 0 a component must equal the wanted value, though -0 still passes
// for 0. A NaN component fails at any tolerance.
void expectVector(const MATH_st_Vector& v, float x, float y, float z, float tol = 0.0f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

}  // namespace

TEST(MathScalar, RoundingWrappingAndCubeRoot) {
    // Wrapping returns the position within the range as a fraction: 7 in 2..4 is (7 - 2) / 2 =
    // 2.5, which leaves 0.5, and the upper end itself wraps to 0. Rounding to a multiple sends
    // halves away from zero: -0.75 / 0.5 = -1.5 becomes -2 steps, or -1. The clamped arc functions
    // treat NaN as 1, hence a half pi from the arc sine and 0 from the arc cosine.
    struct Case {
        const char* what;
        float got, want;
    } cases[] = {
        {"cube root -8", MATH_fn_fCubeRoot(-8.0f), -2.0f},
        {"cube root 0", MATH_fn_fCubeRoot(0.0f), 0.0f},
        {"cube root 27", MATH_fn_fCubeRoot(27.0f), 3.0f},
        {"wrap -0.25", MATH_fn_fWrapUnit(-0.25f, 0.0f, 1.0f), 0.75f},
        {"wrap 1", MATH_fn_fWrapUnit(1.0f, 0.0f, 1.0f), 0.0f},
        {"wrap 7 in 2..4", MATH_fn_fWrapUnit(7.0f, 2.0f, 4.0f), 0.5f},
        {"inverse lerp clamped at a", MATH_fn_fInverseLerpClamped(3.0f, 3.0f, 5.0f), 0.0f},
        {"inverse lerp clamped beyond b", MATH_fn_fInverseLerpClamped(9.0f, 3.0f, 5.0f), 1.0f},
        {"inverse lerp clamped inside", MATH_fn_fInverseLerpClamped(4.0f, 3.0f, 5.0f), 0.5f},
        {"fraction keeps sign", MATH_fn_fFraction(-2.25f), -0.25f},
        {"round to multiple 0.74 by 0.5", MATH_fn_fRoundToMultiple(0.74f, 0.5f), 0.5f},
        {"round to multiple -0.75 by 0.5", MATH_fn_fRoundToMultiple(-0.75f, 0.5f), -1.0f},
        {"clamp", MATH_fn_fClamp(5.0f, -1.0f, 1.0f), 1.0f},
        {"sign 0", MATH_fn_fSign(0.0f), 0.0f},
        {"sign -3", MATH_fn_fSign(-3.0f), -1.0f},
        {"asin clamped 2", MATH_fn_fASinClamped(2.0f), MATH_k_HalfPi},
        {"asin clamped NaN", MATH_fn_fASinClamped(NAN), MATH_k_HalfPi},
        {"acos clamped -2", MATH_fn_fACosClamped(-2.0f), MATH_k_Pi},
        {"acos clamped NaN", MATH_fn_fACosClamped(NAN), 0.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(c.got, c.want) << c.what;
}

TEST(MathScalar, IntegerRoundingAndAverages) {
    // Halves round away from zero, but the average rounds down: -3 and 0 give -1.5 and then -2,
    // while halving -3 truncates to -1. The average of INT32_MAX and 1 is 2^30, although their sum
    // does not fit in 32 bits. Floats that do not fit, and NaN, truncate to INT32_MIN. The square
    // of 65536 is 2^32, whose low 32 bits are 0.
    struct Case {
        const char* what;
        int32_t got, want;
    } cases[] = {
        {"round 2.5", MATH_fn_lRound(2.5f), 3},
        {"round -2.5", MATH_fn_lRound(-2.5f), -3},
        {"round 0", MATH_fn_lRound(0.0f), 0},
        {"round 0.49", MATH_fn_lRound(0.49f), 0},
        {"truncate -1.9", MATH_fn_lTruncate(-1.9f), -1},
        {"truncate out of range", MATH_fn_lTruncate(3e9f), INT32_MIN},
        {"truncate NaN", MATH_fn_lTruncate(NAN), INT32_MIN},
        {"average no overflow", MATH_fn_lAverage(INT32_MAX, 1), 1 << 30},
        {"average -3, 0", MATH_fn_lAverage(-3, 0), -2},
        {"average 5, 6", MATH_fn_lAverage(5, 6), 5},
        {"half -3", MATH_fn_lHalf(-3), -1},
        {"abs diff", MATH_fn_lAbsDiff(-5, 7), 12},
        {"square wraps", MATH_fn_lSquare(65536), 0},
        {"pow 2^10", MATH_fn_lPow(2, 10), 1024},
        {"pow 2^-1 truncates", MATH_fn_lPow(2, -1), 0},
        {"min3", MATH_fn_lMin3(4, -2, 9), -2},
        {"max3", MATH_fn_lMax3(4, -2, 9), 9},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// The two zeros compare equal, so only their sign shows which argument came back. std::min and
// std::max return the first one on a tie, so they cannot simply replace these helpers.
TEST(MathScalar, MinAndMaxReturnTheSecondArgumentOnATie) {
    EXPECT_TRUE(sameBits(MATH_fn_fMin(-0.0f, 0.0f), 0.0f));
    EXPECT_TRUE(sameBits(MATH_fn_fMin(0.0f, -0.0f), -0.0f));
    EXPECT_TRUE(sameBits(MATH_fn_fMax(-0.0f, 0.0f), 0.0f));
    EXPECT_TRUE(sameBits(MATH_fn_fMax(0.0f, -0.0f), -0.0f));
}

TEST(MathVector, NullTestsAndNormalisation) {
    // A vector is null when every component is smaller than 1e-9 in magnitude. The second row is
    // about 1.27e-9 long and still null, so it is the components that count and not the length.
    struct Case {
        MATH_st_Vector v;
        bool isNull;
        MATH_st_Vector normalised;
    } cases[] = {
        {{1e-9f, 0.0f, 0.0f}, false, {1.0f, 0.0f, 0.0f}},   // strict test
        {{9e-10f, -9e-10f, 0.0f}, true, {0.0f, 0.0f, 0.0f}},
        {{0.0f, 0.0f, 5e-10f}, true, {0.0f, 0.0f, 0.0f}},
        {{0.0f, 0.0f, 2e-9f}, false, {0.0f, 0.0f, 1.0f}},
        {{0.0f, 0.0f, 0.0f}, true, {0.0f, 0.0f, 0.0f}},
        {{3.0f, 4.0f, 0.0f}, false, {0.6f, 0.8f, 0.0f}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MATH_fn_bIsNullVector(&c.v), c.isNull) << c.v.x << " " << c.v.y << " " << c.v.z;
        EXPECT_EQ(MATH_fn_bIsNotNullVector(&c.v), !c.isNull);
        // Left uninitialised on purpose of the null rows: normalising a null vector has to write
        // zeros rather than skip the output.
        MATH_st_Vector n;
        MATH_fn_vNormalize(&n, &c.v);
        expectVector(n, c.normalised.x, c.normalised.y, c.normalised.z, 1e-6f);
    }
    // In place through the same record.
    MATH_st_Vector v = {0.0f, -2.0f, 0.0f};
    MATH_fn_vNormalize(&v, &v);
    expectVector(v, 0.0f, -1.0f, 0.0f);
}

TEST(MathVector, NormalizeGetLengthGivesUpBelowItsTolerance) {
    MATH_st_Vector v = {3.0f, 4.0f, 0.0f};
    EXPECT_FLOAT_EQ(MATH_fn_fNormalizeGetLength(&v), 5.0f);
    expectVector(v, 0.6f, 0.8f, 0.0f, 1e-7f);
    MATH_st_Vector tiny = {2e-5f, 0.0f, 0.0f};  // squared length 4e-10 < 1e-9
    // This variant has a far coarser limit than MATH_fn_vNormalize, which still scales a vector of
    // length 2e-9. A return of 0 tells the caller that the vector was left as it was.
    EXPECT_EQ(MATH_fn_fNormalizeGetLength(&tiny), 0.0f);
    expectVector(tiny, 2e-5f, 0.0f, 0.0f);
}

TEST(MathVector, EqualityIsBitwise) {
    MATH_st_Vector a = {0.0f, 1.0f, 2.0f}, b = {-0.0f, 1.0f, 2.0f};
    // Bitwise equality separates 0 from -0 and finds a NaN equal to itself, the opposite of == on
    // both counts. The tolerance version compares values, so it accepts the two zeros even with a
    // tolerance of 0.
    EXPECT_FALSE(MATH_fn_bEqualVector(&a, &b));
    EXPECT_TRUE(MATH_fn_bDifferentVector(&a, &b));
    MATH_st_Vector n = {NAN, 0.0f, 0.0f};
    EXPECT_TRUE(MATH_fn_bEqualVector(&n, &n));
    EXPECT_TRUE(MATH_fn_bVectorsNearlyEqual(&a, &b, 0.0f));
}

TEST(MathVector, RoundToStepLongerAndShorter) {
    MATH_st_Vector v = {1.24f, -1.26f, 0.0f}, r;
    // In steps of 0.5 the components are 2.48 and -2.52, which round to 2 and -3 steps.
    MATH_fn_vRoundToStep(&r, &v, 0.5f);
    expectVector(r, 1.0f, -1.5f, 0.0f);

    // Equal lengths: both give the second argument.
    MATH_st_Vector a = {1.0f, 0.0f, 0.0f}, b = {0.0f, -1.0f, 0.0f}, out;
    MATH_fn_vLongerVector(&out, &a, &b);
    EXPECT_TRUE(MATH_fn_bEqualVector(&out, &b));
    MATH_fn_vShorterVector(&out, &a, &b);
    EXPECT_TRUE(MATH_fn_bEqualVector(&out, &b));
    // With lengths 3 and 1 there is no tie, so the first argument can win the longer test and the
    // second the shorter one.
    MATH_st_Vector c = {0.0f, 0.0f, 3.0f};
    MATH_fn_vLongerVector(&out, &c, &a);
    EXPECT_TRUE(MATH_fn_bEqualVector(&out, &c));
    MATH_fn_vShorterVector(&out, &c, &a);
    EXPECT_TRUE(MATH_fn_bEqualVector(&out, &a));
}

TEST(MathVector, AnglesAndSignedSine) {
    const MATH_st_Vector x = {1, 0, 0}, y = {0, 1, 0}, z = {0, 0, 1}, mz = {0, 0, -1}, x2 = {2, 0, 0};
    // The third vector decides the sign: x cross y points along z, so the sine is positive seen
    // from z and negative from the opposite side.
    EXPECT_FLOAT_EQ(MATH_fn_fSignedSinAngle(&x, &y, &z), 1.0f);
    EXPECT_FLOAT_EQ(MATH_fn_fSignedSinAngle(&x, &y, &mz), -1.0f);
    EXPECT_EQ(MATH_fn_fSignedSinAngle(&x, &x2, &z), 0.0f);
    EXPECT_FLOAT_EQ(MATH_fn_fSignedAngle(&x, &y, &mz), -MATH_k_HalfPi);
    // Squared cross product below 1e-6: 0.
    const MATH_st_Vector nearX = {1.0f, 9e-4f, 0.0f};
    // The cross product is 9e-4 long and its square 8.1e-7, so for unit vectors angles below about
    // a thousandth of a radian count as zero.
    EXPECT_EQ(MATH_fn_fSignedSinAngle(&x, &nearX, &z), 0.0f);

    // The cosine never leaves [-1, 1], even when rounding pushes it past.
    for (int i = 1; i < 2000; ++i) {
        // Multiples of these decimals are not exact in binary, so the dot product and the lengths
        // round differently from step to step. A cosine even slightly above 1 would turn the arc
        // cosine into NaN.
        MATH_st_Vector v = {0.1f * i, 0.37f * i, -0.013f * i};
        float c = MATH_fn_fCosAngleBetweenVectors(&v, &v);
        EXPECT_LE(c, 1.0f);
        MATH_st_Vector w;
        MATH_fn_vNegateVector(&w, &v);
        EXPECT_GE(MATH_fn_fCosAngleBetweenVectors(&v, &w), -1.0f);
        EXPECT_FALSE(std::isnan(MATH_fn_fAngleBetweenVectors(&v, &v)));
    }
}

TEST(MathVector, CrossProductsAndProjection) {
    MATH_st_Vector a = {1, 2, 3}, b = {4, 5, 6}, c;
    MATH_fn_vCrossProduct(&c, &a, &b);
    expectVector(c, -3.0f, 6.0f, -3.0f);
    // Needs the variant that allows the output to be an input. If x were stored first, y would be
    // computed from it as 3 * 4 - (-3) * 6 = 30 instead of 6.
    MATH_fn_vCrossProductSafe(&a, &a, &b);  // output is an input
    expectVector(a, -3.0f, 6.0f, -3.0f);

    MATH_st_Vector v = {1, 2, 3};
    // The normal is not of unit length, so the projection has to divide by its squared length: 15
    // / 25 * 5 = 3 is taken from z. With a null normal the vector stays as it is instead of being
    // divided by zero.
    const MATH_st_Vector n = {0, 0, 5}, null = {0, 0, 0};
    MATH_fn_vProjectOnPlane(&v, &n);
    expectVector(v, 1.0f, 2.0f, 0.0f);
    MATH_fn_vProjectOnPlane(&v, &null);
    expectVector(v, 1.0f, 2.0f, 0.0f);
}

TEST(MathVector, DistanceToALine) {
    const MATH_st_Vector l0 = {0, 0, 0}, l1 = {0, 0, 10}, p = {3, 4, 50};
    EXPECT_FLOAT_EQ(MATH_fn_fDistPointLine(&p, &l0, &l1), 5.0f);  // beyond the two points: still the line
    EXPECT_FLOAT_EQ(MATH_fn_fDistPointLine(&p, &l1, &l0), 5.0f);
    EXPECT_EQ(MATH_fn_fDistPointLine(&l1, &l0, &l1), 0.0f);
    // The direction's length does not matter.
    const MATH_st_Vector a = {1, 1, 1}, b = {1.001f, 1, 1}, c = {1000, 1, 1}, q = {7, 1, 3};
    EXPECT_NEAR(MATH_fn_fDistPointLine(&q, &a, &b), 2.0f, 1e-4f);
    EXPECT_NEAR(MATH_fn_fDistPointLine(&q, &a, &c), 2.0f, 1e-4f);
    // Two equal points measure from the point.
    EXPECT_FLOAT_EQ(MATH_fn_fDistPointLine(&p, &l1, &l1), std::sqrt(9.0f + 16.0f + 1600.0f));
}

TEST(MathVector, SphericalRoundTrip) {
    // Includes a point on the z axis, where the angle around that axis is undefined, and one in
    // the plane z = 0.
    const MATH_st_Vector points[] = {{1, 2, 3}, {-4, 0.5f, -2}, {0, 0, 7}, {0.1f, -0.2f, 0}};
    for (const MATH_st_Vector& p : points) {
        MATH_st_Vector s, back;
        MATH_fn_vCartesianToSpherical(&s, &p);
        MATH_fn_vSphericalToCartesian(&back, &s);
        expectVector(back, p.x, p.y, p.z, 1e-5f);
    }
}

TEST(Vector, SetLengthScalesInPlaceAndAZeroVectorIsNotFinite) {
    MATH_st_Vector v{3.0f, 0.0f, 4.0f};
    MATH_fn_vSetVectorLength(&v, 10.0f);
    expectVector(v, 6.0f, 0.0f, 8.0f, 1e-5f);
    // A negative length reverses the vector: the current length is 10, so the factor is -0.1.
    MATH_fn_vSetVectorLength(&v, -1.0f);
    expectVector(v, -0.6f, 0.0f, -0.8f, 1e-6f);
    // A zero vector has no direction to scale and comes out with NaN, so callers must rule it out
    // beforehand or test the result.
    MATH_st_Vector zero{0.0f, 0.0f, 0.0f};
    MATH_fn_vSetVectorLength(&zero, 1.0f);
    EXPECT_FALSE(MATH_fn_bVectorIsFinite(&zero));
    EXPECT_TRUE(MATH_fn_bVectorHasNaN(&zero));
}

TEST(Vector, HorizontalNormalisationKeepsTheSlopeAndFailsWithoutAPlaneLength) {
    struct Case {
        const char* what;
        // All three components are divided by the length in the xy plane, which is 5 in the first
        // row, so z becomes 2 and the slope is kept. Unlike full normalisation there is no null
        // threshold: a plane length of 1e-15 still works.
        MATH_st_Vector in;
        bool finite;
        MATH_st_Vector want;
    } cases[] = {
        {"general: z scaled alike", {3.0f, 4.0f, 10.0f}, true, {0.6f, 0.8f, 2.0f}},
        {"already unit in the plane", {0.0f, -1.0f, 0.5f}, true, {0.0f, -1.0f, 0.5f}},
        {"tiny but not null", {1e-15f, 0.0f, -2e-15f}, true, {1.0f, 0.0f, -2.0f}},
        {"vertical", {0.0f, 0.0f, 5.0f}, false, {}},
        {"null", {0.0f, 0.0f, 0.0f}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MATH_st_Vector inPlace = c.in;
        MATH_fn_vNormalizeHorizontal(&inPlace);
        MATH_st_Vector out{9.0f, 9.0f, 9.0f};
        MATH_fn_vNormalizeHorizontalTo(&out, &c.in);
        // The bitwise comparison is waived for failing rows, where the two variants need not
        // produce the same NaN bits.
        EXPECT_TRUE(MATH_fn_bEqualVector(&inPlace, &out) || !c.finite);
        EXPECT_EQ(MATH_fn_bVectorIsFinite(&out), c.finite);
        if (c.finite) expectVector(out, c.want.x, c.want.y, c.want.z, 1e-6f);
    }
    // The output may be the input.
    MATH_st_Vector v{-6.0f, 8.0f, 1.0f};
    MATH_fn_vNormalizeHorizontalTo(&v, &v);
    expectVector(v, -0.6f, 0.8f, 0.1f, 1e-6f);
}

TEST(Vector, PlaneLengthsSumsAndInterpolationLeaveOrClearZ) {
    const MATH_st_Vector a{3.0f, 4.0f, 7.0f}, b{-1.0f, 2.0f, -5.0f};
    EXPECT_FLOAT_EQ(MATH_fn_fInvSquaredLength2D(&a), 1.0f / 25.0f);
    EXPECT_FLOAT_EQ(MATH_fn_fInvLength2D(&a), 0.2f);
    const MATH_st_Vector vertical{0.0f, 0.0f, 1.0f};
    // A vertical vector gives infinity here and not 0, so the caller has to handle it.
    EXPECT_TRUE(std::isinf(MATH_fn_fInvLength2D(&vertical)));

    MATH_st_Vector v = a;
    MATH_fn_vSetHorizontalLength(&v, 10.0f);
    expectVector(v, 6.0f, 8.0f, 7.0f, 1e-5f);
    MATH_fn_vSetHorizontalLength(&v, -1.0f);
    expectVector(v, -0.6f, -0.8f, 7.0f, 1e-6f);

    v = a;
    MATH_fn_vAddVector2D(&v, &b);
    expectVector(v, 2.0f, 6.0f, 7.0f);
    // Adding a vector to itself doubles x and y, which works because each component is read before
    // it is written.
    MATH_fn_vAddVector2D(&v, &v);
    expectVector(v, 4.0f, 12.0f, 7.0f);

    struct Lerp {
        float t;
        MATH_st_Vector want;
    } lerps[] = {{0.0f, {3.0f, 4.0f, 0.0f}}, {1.0f, {-1.0f, 2.0f, 0.0f}}, {0.5f, {1.0f, 3.0f, 0.0f}},
                 {2.0f, {-5.0f, 0.0f, 0.0f}}};
    for (const Lerp& l : lerps) {
        SCOPED_TRACE(l.t);
        MATH_st_Vector out{9.0f, 9.0f, 9.0f};
        MATH_fn_vLerpPoint2D(&out, &a, &b, l.t);
        // The inputs have z values of 7 and -5, yet z must come out as a positive zero at every t.
        // The parameter is not clamped: t = 2 gives 3 + 2 * (-4) = -5 and 4 + 2 * (-2) = 0.
        EXPECT_TRUE(MATH_fn_bEqualVector(&out, &l.want));
    }
}
