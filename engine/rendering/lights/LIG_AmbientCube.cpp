/*
 * Computes ambient cubes from other cubes or from lights. A blend weights three cubes by where a
 * point lies in the triangle of their positions. Adding a light turns it into a direction and a
 * colour at the cube's position, which are then accumulated into the cube; a spot's colour is the
 * point falloff scaled by its cone.
 */
#include "engine/rendering/lights/detail/LIG_AmbientCube.h"

#include <cmath>

#include "engine/rendering/lights/detail/LIG_Light.h"
#include "engine/foundation/geometry/GEO.h"

namespace {
// A NaN fails the first comparison and gives 0.
float Clamp01(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }
}  // namespace

void GDRV_fn_vBlendCubesAtPoint(GDRV_st_AmbientCube* out, const GDRV_st_AmbientCube* const cubes[3],
                                const MATH_st_Vector* point) {
    float w[3];
    GEO_fn_vTriangleWeights(point, &cubes[0]->m_stPosition, &cubes[1]->m_stPosition, &cubes[2]->m_stPosition, w);
    GDRV_fn_vBlendCubes3(out, cubes, w);
}

void GDRV_fn_vPointLightColor(const LIG_st_Light* l, float distance, float out[4]) {
    // Linear falloff: with cone values -0.1 and 1, distance 4 gives 0.6 and anything from 10 up
    // gives 0.
    const float k = Clamp01(l->m_afCone[0] * distance + l->m_afCone[1]);
    for (int c = 0; c < 3; ++c) out[c] = l->m_afColor[c] * k;
    out[3] = 1.0f;
}

void GDRV_fn_vSpotLightColor(const LIG_st_Light* l, const MATH_st_Vector* d, float distance, float out[4]) {
    GDRV_fn_vPointLightColor(l, distance, out);
    const MATH_st_Vector axis = l->m_pstMatrix ? l->m_pstMatrix->Y : MATH_st_Vector{0.0f, 1.0f, 0.0f};
    // d must be unit length and run from the light outwards, so that the dot product is the cosine
    // to the axis.
    const float cone = Clamp01((d->x * axis.x + d->y * axis.y + d->z * axis.z) * l->m_afCone[2] + l->m_afCone[3]);
    for (int c = 0; c < 3; ++c) out[c] *= cone;
}

void GDRV_fn_vAddLightToCube(GDRV_st_AmbientCube* cube, const LIG_st_Light* l) {
    if (!cube || !l) return;
    float colour[4];
    switch (l->m_ucKind) {
    case LIG_k_KindPoint:
    case LIG_k_KindSpot: {
        const MATH_st_Vector p = LIG_fn_stLightPosition(l);
        MATH_st_Vector d{cube->m_stPosition.x - p.x, cube->m_stPosition.y - p.y, cube->m_stPosition.z - p.z};
        const float r = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // At the light's own position the direction is the zero vector: nothing is added.
        if (r != 0.0f) d = {d.x / r, d.y / r, d.z / r};
        if (l->m_ucKind == LIG_k_KindPoint) GDRV_fn_vPointLightColor(l, r, colour);
        else GDRV_fn_vSpotLightColor(l, &d, r, colour);
        GDRV_fn_vAddDirectedColor(cube, &d, colour);
        return;
    }
    case LIG_k_KindDirectional: {
        // The colour field already carries the intensity.
        for (int c = 0; c < 4; ++c) colour[c] = l->m_afColor[c];
        // Like d above, the Y axis points the way the light travels; distance plays no part.
        const MATH_st_Vector d = l->m_pstMatrix ? l->m_pstMatrix->Y : MATH_st_Vector{0.0f, 1.0f, 0.0f};
        GDRV_fn_vAddDirectedColor(cube, &d, colour);
        return;
    }
    default:
        return;
    }
}
