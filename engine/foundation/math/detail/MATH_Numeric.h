#pragma once
// Real roots of a quadratic, running averages over a time window (the state
// belongs to the caller), and the matrix built from four rows.
#include <cstdint>

#include "engine/foundation/math/detail/MATH_Matrix.h"

// Scalar running-average state.
struct MATH_st_RunningAverage {
    float fIntegral;   // over the window
    float fLast;       // last value
    float fWindow;     // window length
};

// Real roots of a x^2 + b x + c: 0 (outputs untouched), 1 (both outputs the
// double root, |D| < 2e-5) or 2 (r1 the smaller for a > 0). a = 0 gives what
// the float arithmetic gives.
int32_t MATH_fn_lSolveQuadratic(float a, float b, float c, float* r1, float* r2);
// Simpson's rule over the last two steps, the old average for the rest of
// the window (at least 2 dt); updates the state and returns the new average.
float MATH_fn_fSimpsonRunningAverage(MATH_st_RunningAverage* state, float dt, float value, float window);
// Per component, the trapezoid of the last step and the old average for the
// rest of the window (at least dt). The state is a matrix used as rows:
// X integrals, Y last values, Z the values before, T windows. Returns out.
MATH_st_Vector* MATH_fn_vTrapezoidRunningAverage3(MATH_st_Vector* out, MATH_st_Matrix* state, const MATH_st_Vector* values,
                                                  const MATH_st_Vector* windows, float dt);
// State whose first average is v.
void MATH_fn_vInitRunningAverage3(MATH_st_Matrix* state, const MATH_st_Vector* v, const MATH_st_Vector* windows);
// Rows X, Y, Z, T with the fourth column (0, 0, 0, 1); returns out.
MATH_st_Matrix* MATH_fn_vMatrixFromAxes(MATH_st_Matrix* out, const MATH_st_Vector* x, const MATH_st_Vector* y,
                                        const MATH_st_Vector* z, const MATH_st_Vector* t);
