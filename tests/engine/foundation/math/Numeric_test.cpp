/*
 * Checks the quadratic solver, the running averages and the building of a matrix from axis rows
 * against numbers worked out by hand. The averages carry state from one call to the next, so the
 * steps of that test depend on their order.
 */
#include <gtest/gtest.h>

#include "engine/foundation/math/detail/MATH_Numeric.h"

TEST(MathNumeric, QuadraticRoots) {
    struct Case {
        float a, b, c;
        int32_t count;
        float r1, r2;
    } cases[] = {
        {1, -3, 2, 2, 1, 2},
        {1, -2, 1, 1, 1, 1},
        {1, 0, 1, 0, -7, -7},  // outputs untouched
        {-1, 0, 4, 2, 2, -2},  // a < 0: r1 is the larger
        {2, 0, -8, 2, -2, 2},
        {1, -2, 0.999996f, 1, 1, 1},  // 0 < D < 2e-5: the double root
    };
    for (const Case& c : cases) {
        // The -7 markers show whether the solver wrote its outputs; with no real root they must
        // survive.
        float r1 = -7, r2 = -7;
        EXPECT_EQ(MATH_fn_lSolveQuadratic(c.a, c.b, c.c, &r1, &r2), c.count) << c.a << " " << c.b << " " << c.c;
        EXPECT_FLOAT_EQ(r1, c.r1);
        EXPECT_FLOAT_EQ(r2, c.r2);
    }
    float r1, r2;
    // With a = 0 at least one output is not finite although the count is 2, so a caller has to
    // handle the linear case itself.
    EXPECT_EQ(MATH_fn_lSolveQuadratic(0, 2, 1, &r1, &r2), 2);  // what the float arithmetic gives
    EXPECT_FALSE(std::isfinite(r1) && std::isfinite(r2));
}

TEST(MathNumeric, RunningAverages) {
    MATH_st_RunningAverage s = {10, 1, 10};
    EXPECT_NEAR(MATH_fn_fSimpsonRunningAverage(&s, 1, 3, 10), 1.0666667f, 1e-6f);
    EXPECT_NEAR(s.fIntegral, 10.666667f, 1e-5f);
    EXPECT_EQ(s.fLast, 3.0f);
    EXPECT_EQ(s.fWindow, 10.0f);

    MATH_st_Matrix state;
    const MATH_st_Vector ones = {1, 1, 1}, windows = {10, 10, 10}, values = {3, 3, 3};
    // The rows of the state hold the integral, the last value, the value before it and the window.
    // The integral starts as value times window, 1 * 10.
    MATH_fn_vInitRunningAverage3(&state, &ones, &windows);
    EXPECT_EQ(state.X.x, 10.0f);
    EXPECT_EQ(state.Tw, 1.0f);
    MATH_st_Vector out;
    // The trapezoid adds (1 + 3) / 2 * 1 = 2 and removes one step of the old average, 1, so 10
    // becomes 11 and the average 11 / 10.
    EXPECT_EQ(MATH_fn_vTrapezoidRunningAverage3(&out, &state, &values, &windows, 1.0f), &out);
    EXPECT_FLOAT_EQ(out.x, 1.1f);
    EXPECT_FLOAT_EQ(state.X.y, 11.0f);
    EXPECT_EQ(state.Y.z, 3.0f);
    EXPECT_EQ(state.Z.x, 1.0f) << "the value before";

    // A window shorter than the step: dt for the trapezoid, 2 dt for Simpson.
    const MATH_st_Vector shortWindows = {0.5f, 0.5f, 0.5f};
    MATH_fn_vTrapezoidRunningAverage3(&out, &state, &values, &shortWindows, 1.0f);
    EXPECT_EQ(state.T.x, 1.0f);
    EXPECT_FLOAT_EQ(out.x, 3.0f);
    MATH_fn_fSimpsonRunningAverage(&s, 1.0f, 3.0f, 0.5f);
    EXPECT_EQ(s.fWindow, 2.0f);

    // A constant input keeps both averages at that constant.
    MATH_st_RunningAverage k = {20, 2, 10};
    const MATH_st_Vector twos = {2, 2, 2}, w3 = {10, 5, 7};
    MATH_fn_vInitRunningAverage3(&state, &twos, &w3);
    for (int i = 0; i < 50; ++i) {
        EXPECT_NEAR(MATH_fn_fSimpsonRunningAverage(&k, 0.1f, 2.0f, 10.0f), 2.0f, 1e-5f);
        MATH_fn_vTrapezoidRunningAverage3(&out, &state, &twos, &w3, 0.1f);
        EXPECT_NEAR(out.x, 2.0f, 1e-5f);
        EXPECT_NEAR(out.y, 2.0f, 1e-5f);
    }
}

TEST(MathNumeric, MatrixFromAxes) {
    MATH_st_Matrix M;
    const MATH_st_Vector x = {1, 2, 3}, y = {4, 5, 6}, z = {7, 8, 9}, t = {10, 11, 12};
    // M is uninitialised, so the function must also fill the fourth column; it returns its
    // destination.
    EXPECT_EQ(MATH_fn_vMatrixFromAxes(&M, &x, &y, &z, &t), &M);
    EXPECT_EQ(M.Y.y, 5.0f);
    EXPECT_EQ(M.T.z, 12.0f);
    EXPECT_EQ(M.Xw, 0.0f);
    EXPECT_EQ(M.Tw, 1.0f);
}
