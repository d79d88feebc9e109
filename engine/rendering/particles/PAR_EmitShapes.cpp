/*
 * Picks random start points within a system's emit shape. PAR_fn_vSampleEmitPoint switches on the
 * shape kind and reads the limits, radii and axis from the instance. Kinds 0 and 2 first ask
 * PAR_fn_vBuildEmitBasis for two directions to spread their points along, while the other kinds
 * ignore the emit axis. The result is an offset that does not include the system's position.
 */
#include "engine/rendering/particles/detail/PAR_EmitShapes.h"

#include <cmath>

#include "engine/rendering/particles/detail/PAR_SystemInstance.h"
#include "engine/foundation/math/MATH.h"

namespace {

// The shapes' full turn is this constant, not 2 pi.
constexpr float kShapeTurn = 6.283f;

float ShapeSign(float r) { return 2.0f * r - 1.0f < 0.0f ? -1.0f : 1.0f; }

void ShapeNormalise(float* v) {
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0.0f) {
        v[0] /= l;
        v[1] /= l;
        v[2] /= l;
    }
}

}  // namespace

// Normalises the axis in place, and a null axis becomes Z, so callers pass a copy. For the axis
// (0, 0, 1) the largest component is swapped with its neighbour, which gives outB (1, 0, 0) and
// outP (0, -1, 0).
void PAR_fn_vBuildEmitBasis(float* axis, float* outB, float* outP) {
    if (axis[0] == 0.0f && axis[1] == 0.0f && axis[2] == 0.0f) axis[2] = 1.0f;
    ShapeNormalise(axis);
    uint32_t t = 0;
    for (uint32_t i = 1; i < 3; ++i)
        if (std::fabs(axis[i]) > std::fabs(axis[t])) t = i;
    const uint32_t w = t == 2 ? 0 : t + 1;
    outB[0] = axis[0];
    outB[1] = axis[1];
    outB[2] = axis[2];
    outB[t] = axis[w];
    outB[w] = axis[t];
    // Swapping two equal components changes nothing, and the cross product below would be null.
    // Flipping one sign separates the two vectors again.
    if (outB[0] * axis[0] + outB[1] * axis[1] + outB[2] * axis[2] >= 0.999f) outB[t] = -axis[w];
    outP[0] = outB[1] * axis[2] - outB[2] * axis[1];
    outP[1] = outB[2] * axis[0] - outB[0] * axis[2];
    outP[2] = outB[0] * axis[1] - outB[1] * axis[0];
    ShapeNormalise(outP);
}

void PAR_fn_vSampleEmitPoint(PAR_cl_ParticleSystemInstance* instance, float* out) {
    const float* mn = instance->m_stShapeMin;
    const float* mx = instance->m_stShapeMax;
    float axis[3] = {instance->m_stEmitAxis[0], instance->m_stEmitAxis[1], instance->m_stEmitAxis[2]};
    float b[3], p[3];
    switch (instance->m_ulShapeKind) {
        case 0: {
            PAR_fn_vBuildEmitBasis(axis, b, p);
            // Just under 2, so that even a draw of 1 gives 0 or 1.
            const uint32_t g = uint32_t(MATH_fn_fTakeRandom() * 1.9999999f);
            const float sb = ShapeSign(MATH_fn_fTakeRandom());
            float bv = sb * (mn[0] + MATH_fn_fTakeRandom() * (mx[0] - mn[0]));
            // One coordinate stays in its band while the other runs over the full width, which
            // makes a hollow frame. With limits 2 and 3 on both sides and g at 0, cv lies 2 to 3
            // from the middle and bv anywhere from -3 to 3.
            if (g == 0) bv = sb * std::fmax(mn[0], mx[0]) * MATH_fn_fTakeRandom();
            const float sc = ShapeSign(MATH_fn_fTakeRandom());
            float cv = sc * (mn[1] + MATH_fn_fTakeRandom() * (mx[1] - mn[1]));
            if (g == 1) cv = sc * std::fmax(mn[1], mx[1]) * MATH_fn_fTakeRandom();
            for (uint32_t i = 0; i < 3; ++i) out[i] = cv * b[i] + bv * p[i];
            return;
        }
        case 2: {
            const float a = MATH_fn_fTakeRandom() * kShapeTurn;
            PAR_fn_vBuildEmitBasis(axis, b, p);
            // Any radius between the two limits, so equal limits give a bare ring.
            const float s = instance->m_fRadiusMin + MATH_fn_fTakeRandom() * (instance->m_fRadiusMax - instance->m_fRadiusMin);
            const float sa = std::sin(a), ca = std::cos(a);
            for (uint32_t i = 0; i < 3; ++i) out[i] = s * (sa * b[i] + ca * p[i]);
            return;
        }
        case 3: {
            const float a0 = MATH_fn_fTakeRandom() * kShapeTurn;
            const float a1 = MATH_fn_fTakeRandom() * kShapeTurn;
            const float a2 = MATH_fn_fTakeRandom() * kShapeTurn;
            const float s = instance->m_fRadiusMin + MATH_fn_fTakeRandom() * (instance->m_fRadiusMax - instance->m_fRadiusMin);
            const float c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
            const float c2 = std::cos(a2), s2 = std::sin(a2);
            // The three factors form a vector of length 1 for any angles, so the point lies
            // exactly s from the centre.
            out[0] = s * (c0 * c1);
            out[1] = s * (c0 * s1 * s2 + s0 * c2);
            out[2] = s * (s0 * s2 - c0 * s1 * c2);
            return;
        }
        default:
            for (uint32_t i = 0; i < 3; ++i) {
                const float sign = ShapeSign(MATH_fn_fTakeRandom());
                // Each coordinate gets its own sign: limits 1 and 2 give a value from 1 to 2 or
                // from -2 to -1, never between -1 and 1.
                out[i] = sign * (mn[i] + MATH_fn_fTakeRandom() * (mx[i] - mn[i]));
            }
            return;
    }
}
