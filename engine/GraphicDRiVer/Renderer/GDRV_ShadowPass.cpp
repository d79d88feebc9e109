/*
 * Gives the shadow and light steps empty bodies, so calling them changes neither the context nor
 * the device.
 */
#include "engine/GraphicDRiVer/Renderer/GDRV_ShadowPass.h"

void GDRV_fn_vUpdateViewLights(GDRV_st_RendererContext*) {}
void GDRV_fn_vRenderShadowPass(GDRV_st_RendererContext*) {}
void GDRV_fn_vDrawShadowedLights(GDRV_st_RendererContext*) {}
void GDRV_fn_vBindSunShadow(GDRV_st_RendererContext*) {}
void GDRV_fn_vSetCurrentLight(GDRV_st_RendererContext*, void*) {}
