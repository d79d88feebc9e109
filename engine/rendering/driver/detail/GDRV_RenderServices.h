#pragma once
// What the per-draw set-up asks of the scene renderer: the current shadow
// split, the lighting environment of a draw (a zone's, blended, or the
// default one), the fog constants and an object's deformation constants.
// Least forms: they keep the values in the renderer context for the
// renderer's passes to use.
#include <cstdint>

#include "engine/rendering/driver/detail/GDRV_Environment.h"
#include "engine/rendering/driver/detail/GDRV_RendererContext.h"

// Makes selector 0 to 3 current (a larger value is ignored) and uploads the
// rows of the split it names to the fourth split's registers: selector 0
// the rows of split 3, 1 to 3 those of splits 0 to 2 (split 1 with 0.5 added
// to the u offset, split 2 to the v offset).
void GDRV_fn_vSetShadowSplit(uint32_t ulSplit);
// The environment of the draw: the zone's, with the blend (0 to 1) towards it.
void GDRV_fn_vSetZoneBlend(GDRV_st_LightingZone* pstZone, float fBlend);
// The environment of the draw: the default one (no zone, blend 0).
void GDRV_fn_vSetDefaultEnvironment();
// The fog pixel constants of a draw in this environment; true when fog
// applies. c30 = (start, 1 / (end - start), w, 0) with end the view's far
// distance times the far-clip coefficient (end - start taken as at least
// 0.0001) and w = max(0.2, |inflate| x factor); the start is raised to 10
// when ulRaiseStart is set. c31 = the fog colour (scaled while HDR is on;
// black when the flags have bits 0 and 3) and the density term: fog mode 1
// scales c30.y by the density and takes the density, other modes its square.
// Without fog only c30 is written, (0, 0, w, 0). While GDRV_g_bNoShadowPass
// is set (secondary renders) c31 carries (0, 1, 1, k^2) instead of the fog
// colour (black and k^2 with bits 0 and 3), and the result is true.
constexpr uint32_t GDRV_k_FogOn = 0x8;
constexpr uint32_t GDRV_k_FogExtraRegister = 30;   // gaf_AdditionnalFogParameters
constexpr uint32_t GDRV_k_FogRegister = 31;        // gaf_FogParameters
bool GDRV_fn_vSetFogConstants(const GDRV_st_Environment* pstEnvironment, uint8_t ucViewFlags, uint32_t ulRaiseStart);
// The renderer's own time-of-day environment, selected where no world's
// applies (GFX_fn_vResetRendererEnvironment).
extern GDRV_st_Environment GDRV_g_stEnvironment;
// GDRV_g_stEnvironment evaluated at day time 0 and made the draws'
// environment, white: its first eight floats (its first two colours) and
// its intensity (the current value of group D) 1.0. Used for drawing
// without a world's lighting.
void GDRV_fn_vUseWhiteEnvironment();
// The three vectors of the object's vertex sine deformation at the time.
void GDRV_fn_vGetObjectExtraConstants(float fTime, float aafOut[3][4]);
