/*
 * Keeps a light colour for each of six directions, with the position it belongs to, and fills,
 * adds to, reads and mixes such cubes. Faces go in pairs by axis, positive before negative, so
 * face 5 is negative z. Colours simply add up and are not clamped here. The adding functions
 * change three components and leave the fourth, while the mixing functions treat all four alike.
 */
#include "engine/rendering/driver/detail/GDRV_AmbientCube.h"

#include <cmath>
#include <cstring>

#include "engine/rendering/driver/detail/GDRV_Colour.h"
#include "engine/foundation/base/ByteStream.h"

// The x and y faces take the colour as it is, the upper z face half and the lower one 1.3 times: a
// component of 0.8 gives 0.4 and 1.04. The fourth component is not scaled.
void GDRV_fn_vInitAmbientCube(GDRV_st_AmbientCube* cube, uint32_t argb) {
    float c[4];
    GDRV_fn_vColorToFloat4(argb, c);
    for (uint32_t face = 0; face < 4; ++face) std::memcpy(cube->m_aafColors[face], c, sizeof c);
    for (int k = 0; k < 3; ++k) {
        cube->m_aafColors[GDRV_k_CubePosZ][k] = 0.5f * c[k];
        cube->m_aafColors[GDRV_k_CubeNegZ][k] = 1.3f * c[k];
    }
    cube->m_aafColors[GDRV_k_CubePosZ][3] = cube->m_aafColors[GDRV_k_CubeNegZ][3] = c[3];
    cube->m_stPosition = {0.0f, 0.0f, 0.0f};
}

void GDRV_fn_vAddColorToSlot(GDRV_st_AmbientCube* cube, uint32_t slot, const float c[4]) {
    if (slot >= 6) return;
    for (int k = 0; k < 3; ++k) cube->m_aafColors[slot][k] += c[k];
}

void GDRV_fn_vAddDirectedColor(GDRV_st_AmbientCube* cube, const MATH_st_Vector* d, const float c[4]) {
    const float parts[3] = {d->x, d->y, d->z};
    for (uint32_t axis = 0; axis < 3; ++axis) {
        // The direction is not normalised, so its length scales the light. (0.6, 0, -0.8) adds 0.6
        // of the colour to face 0, nothing to face 2 and 0.8 to face 5.
        const float weight = std::fabs(parts[axis]);
        const uint32_t face = axis * 2 + (parts[axis] >= 0.0f ? 0 : 1);
        for (int k = 0; k < 3; ++k) cube->m_aafColors[face][k] += c[k] * weight;
    }
}

void GDRV_fn_vReadAmbientCube(GDRV_st_AmbientCube* cube, ByteReader& data) {
    // Reads into a copy, so that data that ends early leaves the cube as it was.
    GDRV_st_AmbientCube next = *cube;
    next.m_stPosition = {data.f32(), data.f32(), data.f32()};
    for (auto& colour : next.m_aafColors) {
        for (int k = 0; k < 3; ++k) colour[k] = data.f32();
        // The stream holds three floats per face; the fourth component is not read.
        colour[3] = 0.0f;
    }
    if (data.ok()) *cube = next;
}

// Each result depends only on the same element of both inputs, so out may be a or b. With 1 in a,
// 2 in b and t 0.25 the result is 1.5.
void GDRV_fn_vScaleAddCube(GDRV_st_AmbientCube* out, const GDRV_st_AmbientCube* a, const GDRV_st_AmbientCube* b, float t) {
    for (int f = 0; f < 6; ++f)
        for (int k = 0; k < 4; ++k) out->m_aafColors[f][k] = a->m_aafColors[f][k] + b->m_aafColors[f][k] * t;
    out->m_stPosition = {a->m_stPosition.x + b->m_stPosition.x * t, a->m_stPosition.y + b->m_stPosition.y * t,
                         a->m_stPosition.z + b->m_stPosition.z * t};
}

void GDRV_fn_vBlendCubes3(GDRV_st_AmbientCube* out, const GDRV_st_AmbientCube* const cubes[3], const float w[3]) {
    // Into a local first: out may be one of the three.
    GDRV_st_AmbientCube r;
    for (int f = 0; f < 6; ++f)
        for (int k = 0; k < 4; ++k)
            r.m_aafColors[f][k] =
                w[0] * cubes[0]->m_aafColors[f][k] + w[1] * cubes[1]->m_aafColors[f][k] + w[2] * cubes[2]->m_aafColors[f][k];
    // Positions take the same weights as colours. The weights are not normalised: unless they sum
    // to 1, the position is scaled along with the light.
    const MATH_st_Vector &p0 = cubes[0]->m_stPosition, &p1 = cubes[1]->m_stPosition, &p2 = cubes[2]->m_stPosition;
    r.m_stPosition = {w[0] * p0.x + w[1] * p1.x + w[2] * p2.x, w[0] * p0.y + w[1] * p1.y + w[2] * p2.y,
                      w[0] * p0.z + w[1] * p1.z + w[2] * p2.z};
    *out = r;
}

void GDRV_fn_vCopyAmbientCube(GDRV_st_AmbientCube* out, const GDRV_st_AmbientCube* cube) {
    if (out != cube) *out = *cube;
}
