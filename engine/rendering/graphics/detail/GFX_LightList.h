#pragma once
// Light lists of visuals: the lights touching a visual, sorted for the
// shaders (kind from highest to lowest, then squared distance from the
// nearest), with per-kind counts, a signature that changes with the set of
// lights and the nearest volume light; and the two parallel object lists
// (visuals, partner values) of the lights that keep them.
#include <cstdint>

#include "engine/rendering/graphics/detail/GFX_Visual.h"

// The per-kind counts kept in the visual's kind-count word.
uint32_t GFX_fn_ulVisualLightKindCount(const GFX_st_Visual* pstVisual, uint8_t ucKind);

// Mask store; lights of groups no longer admitted are removed (unlinked).
void GFX_fn_vSetVisualLightMask(GFX_st_Visual* pstVisual, uint16_t uwMask);
// For every listed light that keeps object lists: link set appends the
// visual and the partner (when absent and the visual has a model with
// elements), link clear removes the visual.
void GFX_fn_vLinkVisualToLights(GFX_st_Visual* pstVisual, void* pvPartner, bool bLink);
void GFX_fn_vFindNearestVisualLight(GFX_st_Visual* pstVisual, LIG_st_Light* pstLight);
void GFX_fn_vRescanNearestVisualLight(GFX_st_Visual* pstVisual, const LIG_st_Light* pstRemoved);
void GFX_fn_vUpdateVisualLightSignature(GFX_st_Visual* pstVisual);
// Stable ascending sort by the squared length of the fourth row of each
// light's record in the renderer's light table.
void GFX_fn_vSortVisualLights(GFX_st_Visual* pstVisual);
LIG_st_Light* GFX_fn_pstVisualLight(const GFX_st_Visual* pstVisual, uint8_t ucIndex);

// The light's object lists. Capacities are raised to the next multiple of 4
// elements; 0 frees.
void GFX_fn_vReserveArray4d(BAS_st_Array<void*>* pstArray, uint32_t ulCapacity);
void GFX_fn_vReserveArray4e(BAS_st_Array<void*>* pstArray, uint32_t ulCapacity);
void GFX_fn_vLinkVisualToLight(LIG_st_Light* pstLight, GFX_st_Visual* pstVisual, void* pvPartner);
// Index of the visual in the light's visual list, -1 when absent.
int32_t GFX_fn_lFindLightVisual(const LIG_st_Light* pstLight, const GFX_st_Visual* pstVisual);
// Removes the visual from both lists at the same index (the last entry moves
// into its place).
void GFX_fn_vUnlinkVisualFromLight(LIG_st_Light* pstLight, GFX_st_Visual* pstVisual);
