/*
 * Makes random math inputs and compares results within a tolerance. The inputs all draw from the
 * kit's one shared generator, so adding or reordering draws changes every later value in the same
 * run. The comparisons accept a difference equal to the tolerance.
 */
#pragma once
// Helpers shared by the math and geometry tests: random rotations and matrix comparisons.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/foundation/math/MATH.h"
#include "tests/kit/Kit.h"

namespace mathkit {

inline float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(kit::rng()); }

inline MATH_st_Quaternion randomRotation() {
    std::normal_distribution<double> n(0.0, 1.0);
    double x = n(kit::rng()), y = n(kit::rng()), z = n(kit::rng()), w = n(kit::rng());
    // Four independent normal values scaled to unit length favour no direction, so the rotations
    // are spread evenly.
    double k = 1.0 / std::sqrt(x * x + y * y + z * z + w * w);
    return {float(x * k), float(y * k), float(z * k), float(w * k)};
}

// Braces evaluate left to right, which fixes the draw order as x, y, z.
inline MATH_st_Vector randomVector(float r = 10.0f) { return {uniform(-r, r), uniform(-r, r), uniform(-r, r)}; }

inline MATH_st_Matrix matrixOf(const MATH_st_Quaternion& q) {
    MATH_st_Matrix M = MATH_g_stIdentityMatrix;
    MATH_fn_vQuaternionToMatrix(&M, &q, 1);
    return M;
}

inline ::testing::AssertionResult matricesNear(const MATH_st_Matrix& a, const MATH_st_Matrix& b, float tol) {
    const float* fa = MATH_fn_pfMatrix(&a);
    const float* fb = MATH_fn_pfMatrix(&b);
    // The negated test below makes a NaN element fail too; index 6 is reported as 1,2.
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(fa[i] - fb[i]) <= tol))
            return ::testing::AssertionFailure() << "element " << i / 4 << "," << i % 4 << ": " << fa[i] << " vs " << fb[i];
    return ::testing::AssertionSuccess();
}

// The same rotation (q or -q).
inline ::testing::AssertionResult sameRotation(const MATH_st_Quaternion& a, const MATH_st_Quaternion& b, float tol) {
    // A negative dot product means opposite signs: for (0,0,0,1) and (0,0,0,-1) it is -1, so b is
    // flipped and the two match.
    float s = MATH_fn_fQuaternionDot(&a, &b) < 0.0f ? -1.0f : 1.0f;
    if (std::fabs(a.x - s * b.x) <= tol && std::fabs(a.y - s * b.y) <= tol && std::fabs(a.z - s * b.z) <= tol &&
        std::fabs(a.w - s * b.w) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << "," << a.y << "," << a.z << "," << a.w << ") vs (" << b.x << ","
                                         << b.y << "," << b.z << "," << b.w << ")";
}

inline void expectVectorNear(const MATH_st_Vector& v, const MATH_st_Vector& w, float tol) {
    EXPECT_NEAR(v.x, w.x, tol);
    EXPECT_NEAR(v.y, w.y, tol);
    EXPECT_NEAR(v.z, w.z, tol);
}

}  // namespace mathkit
