#pragma once
// The shadow passes: the view's shadow-map pass, the additive passes of
// the local shadowed lights, the sun's shadow texture, the current shadow
// light and the view-space light data. So far each does nothing.
#include <cstdint>

struct GDRV_st_RendererContext;

void GDRV_fn_vUpdateViewLights(GDRV_st_RendererContext* pstContext);
void GDRV_fn_vRenderShadowPass(GDRV_st_RendererContext* pstContext);
void GDRV_fn_vDrawShadowedLights(GDRV_st_RendererContext* pstContext);
void GDRV_fn_vBindSunShadow(GDRV_st_RendererContext* pstContext);
void GDRV_fn_vSetCurrentLight(GDRV_st_RendererContext* pstContext, void* pvLight);
