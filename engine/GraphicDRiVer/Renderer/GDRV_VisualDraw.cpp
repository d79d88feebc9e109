/*
 * Holds the steps of drawing a visual as empty bodies, from the whole visual through its model
 * elements to the primitive groups, with variants for a numbered pass and for shadow casting. No
 * step calls another, and none sets a transform, selects a light or changes the draw state it is
 * given.
 */
#include "engine/GraphicDRiVer/Renderer/GDRV_VisualDraw.h"

void GDRV_fn_vDrawRigidVisual(GDRV_st_RendererContext*, GFX_st_Visual*) {}
void GDRV_fn_vDrawSkinnedVisual(GDRV_st_RendererContext*, GFX_st_Visual*) {}
void GDRV_fn_vDrawModelElement(GDRV_st_RendererContext*, GRO_st_ModelElement*, GFX_st_Visual*, GFX_st_DrawState*) {}
void GDRV_fn_vDrawElementGroup(GDRV_st_RendererContext*, GFX_st_Visual*, GRO_cl_Mesh*, MAT_st_Material*,
                               const GDRV_st_PrimitiveGroup*, GFX_st_DrawState*) {}
void GDRV_fn_vSetObjectTransform(uint8_t, GDRV_st_RendererContext*, GFX_st_Visual*) {}
void GDRV_fn_vSetWorldTransform(GDRV_st_RendererContext*, const MATH_st_Matrix*) {}
// The one body here with a result: true for any visual, so a caller that filters by it leaves
// nothing out of a light pass.
bool GDRV_fn_bVisualInLightPass(const GDRV_st_RendererContext*, const GFX_st_Visual*) { return true; }
void GDRV_fn_vSelectVisualLights(GDRV_st_RendererContext*, GFX_st_Visual*, GFX_st_DrawState*) {}
void GDRV_fn_vSelectGroupLights(uint32_t, GFX_st_DrawState*) {}

void GDRV_fn_vDrawRigidVisualPass(GDRV_st_RendererContext*, GFX_st_Visual*, uint32_t, bool) {}
void GDRV_fn_vDrawSkinnedVisualPass(GDRV_st_RendererContext*, GFX_st_Visual*, uint32_t, bool) {}
void GDRV_fn_vDrawElementPass(GDRV_st_RendererContext*, GRO_st_ModelElement*, GFX_st_Visual*, GFX_st_DrawState*,
                              uint32_t) {}
void GDRV_fn_vDrawRigidShadowCaster(GDRV_st_RendererContext*, GFX_st_Visual*) {}
void GDRV_fn_vDrawSkinnedShadowCaster(GDRV_st_RendererContext*, GFX_st_Visual*) {}
void GDRV_fn_vDrawElementShadow(GDRV_st_RendererContext*, GRO_st_ModelElement*, GFX_st_Visual*, GFX_st_DrawState*) {}
