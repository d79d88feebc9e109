// Scalars and vectors: the out-of-line functions and the shared constants.
#include "engine/foundation/math/detail/MATH_Vector.h"

const MATH_st_Vector MATH_g_stZeroVector = {0.0f, 0.0f, 0.0f};
const MATH_st_Vector MATH_g_stAxisX = {1.0f, 0.0f, 0.0f};
const MATH_st_Vector MATH_g_stAxisY = {0.0f, 1.0f, 0.0f};
const MATH_st_Vector MATH_g_stAxisZ = {0.0f, 0.0f, 1.0f};

float MATH_fn_fCubeRoot(float x) {
    // The exponent is the single-precision third, widened.
    constexpr double third = static_cast<double>(1.0f / 3.0f);
    if (x > 0.0f) return static_cast<float>(std::pow(static_cast<double>(x), third));
    // pow gives NaN for a negative base with a fractional exponent, so the root is taken of the
    // magnitude and the sign put back.
    if (x < 0.0f) return -static_cast<float>(std::pow(-static_cast<double>(x), third));
    return 0.0f;
}

float MATH_fn_fDistPointLine(const MATH_st_Vector* p, const MATH_st_Vector* l0, const MATH_st_Vector* l1) {
    // Measured from the foot of the perpendicular: l0 plus the unit direction
    // times the projection of l0 -> p on it.
    MATH_st_Vector foot = *l0;
    MATH_st_Vector d;
    MATH_fn_vSubVectors(&d, l1, l0);
    const float sq = MATH_fn_fSquaredLength(&d);
    // Coinciding end points leave foot at l0. t is not clamped, so the line runs on past both
    // points: for l0 (0, 0, 0), l1 (2, 0, 0) and p (5, 3, 0), t is 5 and the distance 3.
    if (sq > 0.0f) {
        MATH_st_Vector u, w;
        MATH_fn_vScaleVector(&u, &d, std::sqrt(1.0f / sq));
        MATH_fn_vSubVectors(&w, p, l0);
        const float t = MATH_fn_fDotProduct(&w, &u);
        foot = {l0->x + u.x * t, l0->y + u.y * t, l0->z + u.z * t};
    }
    return MATH_fn_fDistance(p, &foot);
}

void MATH_fn_vRoundToStep(MATH_st_Vector* out, const MATH_st_Vector* v, float step) {
    float inv = 1.0f / step;
    auto round = [&](float c) {
        float q = c * inv;
        // Halves go away from zero: with step 0.5, 0.75 gives trunc(1.5 + 0.5) x 0.5 = 1 and -0.75
        // gives -1.
        return std::trunc(q > 0.0f ? q + 0.5f : q - 0.5f) * step;
    };
    *out = {round(v->x), round(v->y), round(v->z)};
}

float MATH_fn_fSignedSinAngle(const MATH_st_Vector* u, const MATH_st_Vector* v, const MATH_st_Vector* ref) {
    MATH_st_Vector c;
    MATH_fn_vCrossProduct(&c, u, v);
    float q = MATH_fn_fSquaredLength(&c);
    // This also keeps zero-length inputs away from the division below.
    if (std::fabs(q) < 1e-6f) return 0.0f;
    float s = std::sqrt(q / (MATH_fn_fSquaredLength(u) * MATH_fn_fSquaredLength(v)));
    return MATH_fn_fDotProduct(ref, &c) < 0.0f ? -s : s;
}

float MATH_fn_fSignedAngle(const MATH_st_Vector* u, const MATH_st_Vector* v, const MATH_st_Vector* ref) {
    float a = MATH_fn_fAngleBetweenVectors(u, v);
    // Parallel and opposite vectors have sine 0 here and so keep the unsigned angle.
    return MATH_fn_fSignedSinAngle(u, v, ref) < 0.0f ? -a : a;
}

// Takes (radius, azimuth, angle from +z) in radians: (2, pi/2, pi/2) gives about (0, 2, 0).
void MATH_fn_vSphericalToCartesian(MATH_st_Vector* out, const MATH_st_Vector* s) {
    float r = s->x, st = std::sin(s->z);
    out->x = r * std::cos(s->y) * st;
    out->y = r * std::sin(s->y) * st;
    out->z = r * std::cos(s->z);
}

void MATH_fn_vCartesianToSpherical(MATH_st_Vector* out, const MATH_st_Vector* v) {
    // out must not be v, since out->x is overwritten before v->x is read again.
    out->x = MATH_fn_fVectorLength(v);
    out->y = std::atan2(v->y, v->x);
    out->z = std::atan2(std::sqrt(v->x * v->x + v->y * v->y), v->z);
}
