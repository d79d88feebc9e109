#pragma once
// The operations of the ambient light cube that read lights, and the blend
// at a point. They belong to the driver's cube (GDRV_AmbientCube.h) but sit
// here: the driver lies below the lights and the geometry module.
#include "engine/rendering/driver/GDRV_Shading.h"

struct LIG_st_Light;

// The three cubes weighted by where the point lies against their positions
// (triangle weights), then blended. Here rather than in the driver, which
// lies below the geometry module.
void GDRV_fn_vBlendCubesAtPoint(GDRV_st_AmbientCube* pstOut, const GDRV_st_AmbientCube* const apstCubes[3],
                                const MATH_st_Vector* pstPoint);
// Adds the light by its kind: a point or spot light from its position with
// its attenuated colour, a directional light along its Y axis with its
// colour. Kinds 0 and 4 and a null light add nothing.
void GDRV_fn_vAddLightToCube(GDRV_st_AmbientCube* pstCube, const LIG_st_Light* pstLight);
// The light's colour (red, green, blue, intensity included) x clamp(a x
// distance + b, 0, 1), alpha 1.
void GDRV_fn_vPointLightColor(const LIG_st_Light* pstLight, float fDistance, float afOut[4]);
// As above x clamp((direction . light Y) x s + t, 0, 1); the direction is a
// unit vector from the light.
void GDRV_fn_vSpotLightColor(const LIG_st_Light* pstLight, const MATH_st_Vector* pstDirection, float fDistance,
                             float afOut[4]);
