// Quadratic roots, running averages and the matrix from four rows.
#include "engine/foundation/math/detail/MATH_Numeric.h"

// Returns the number of real roots; with none, r1 and r2 are left unwritten. a must not be zero,
// since the roots are divided by 2a. For 1, -3, 2 the discriminant is 1 and the roots are 1 and 2.
int32_t MATH_fn_lSolveQuadratic(float a, float b, float c, float* r1, float* r2) {
    float D = b * b - 4.0f * a * c;
    if (D < 0.0f) return 0;
    float inv = 1.0f / (2.0f * a);
    if (std::fabs(D) < 2e-5f) {
        *r1 = *r2 = -b * inv;
        return 1;
    }
    float s = std::sqrt(D);
    *r1 = (-b - s) * inv;
    *r2 = (s - b) * inv;
    return 2;
}

float MATH_fn_fSimpsonRunningAverage(MATH_st_RunningAverage* state, float dt, float value, float window) {
    float E = window < 2.0f * dt ? 2.0f * dt : window;
    float avg = state->fIntegral / state->fWindow;
    // Takes the newest dt slice out of the stored integral; the sample before fLast is not kept,
    // so the average stands in for it. fWindow must exceed dt for the next line.
    float older = state->fIntegral - dt * (state->fLast + avg) * 0.5f;
    float avg2 = older / (state->fWindow - dt);
    // Simpson's rule over the last two steps, added to the older average stretched over the rest.
    // A constant input v gives v * E, so the average stays v.
    float S = avg2 * (E - 2.0f * dt) + dt * (avg + 4.0f * state->fLast + value) * 0.33333334f;
    state->fIntegral = S;
    state->fLast = value;
    state->fWindow = E;
    return S / E;
}

MATH_st_Vector* MATH_fn_vTrapezoidRunningAverage3(MATH_st_Vector* out, MATH_st_Matrix* state, const MATH_st_Vector* values,
                                                  const MATH_st_Vector* windows, float dt) {
    auto step = [dt](float S, float V, float T, float W, float v, float* E) {
        *E = W < dt ? dt : W;
        return (S / T) * (*E - dt) + dt * (V + v) * 0.5f;
    };
    MATH_st_Vector E, S;
    S.x = step(state->X.x, state->Y.x, state->T.x, windows->x, values->x, &E.x);
    S.y = step(state->X.y, state->Y.y, state->T.y, windows->y, values->y, &E.y);
    S.z = step(state->X.z, state->Y.z, state->T.z, windows->z, values->z, &E.z);
    // The former last value moves to row Z; the copy is needed because the call rewrites row Y.
    MATH_st_Vector before = state->Y;
    MATH_fn_vMatrixFromAxes(state, &S, values, &before, &E);
    *out = {S.x / E.x, S.y / E.y, S.z / E.z};
    return out;
}

void MATH_fn_vInitRunningAverage3(MATH_st_Matrix* state, const MATH_st_Vector* v, const MATH_st_Vector* windows) {
    // Starts as if v had held for the whole window, so the average begins at v.
    MATH_st_Vector integral = *v;
    MATH_fn_vMulComponents(&integral, windows);
    MATH_st_Vector value = *v, w = *windows;
    MATH_fn_vMatrixFromAxes(state, &integral, &value, &value, &w);
}

MATH_st_Matrix* MATH_fn_vMatrixFromAxes(MATH_st_Matrix* out, const MATH_st_Vector* x, const MATH_st_Vector* y,
                                        const MATH_st_Vector* z, const MATH_st_Vector* t) {
    *out = {*x, 0.0f, *y, 0.0f, *z, 0.0f, *t, 1.0f};
    return out;
}
