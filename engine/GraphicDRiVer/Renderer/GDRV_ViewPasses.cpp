/*
 * Gives the passes of a view render bodies that return at once, so a frame can run through its
 * calls with no visible result. The bodies read no argument and keep no state, so the order of the
 * calls has no effect here. A pass that gains a real body must have its empty one removed, or the
 * program has two definitions.
 */
#include "engine/GraphicDRiVer/Renderer/GDRV_ViewPasses.h"

void GDRV_fn_vClassifyViewVisuals(GDRV_st_RendererContext*) {}
void GDRV_fn_vSortPassLists(GDRV_st_RendererContext*) {}
void GDRV_fn_vDrawDepthPrePass(GDRV_st_RendererContext*) {}
void GDRV_fn_vDrawPassList(GDRV_st_RendererContext*, uint32_t) {}
void GDRV_fn_vIssueOcclusionQueries(GDRV_st_RendererContext*) {}
void GDRV_fn_vDrawRenderQueue(GDRV_st_RendererContext*, uint32_t) {}
// The visual is a void* here, which makes this and the skinned draw below separate overloads from
// those taking a GFX_st_Visual*.
void GDRV_fn_vDrawRigidVisual(GDRV_st_RendererContext*, void*) {}
void GDRV_fn_vDrawSkinnedVisual(GDRV_st_RendererContext*, void*) {}
void GDRV_fn_vUpdateViewLights(GDRV_st_RendererContext*) {}
void GDRV_fn_vRenderShadowPass(GDRV_st_RendererContext*) {}
void GDRV_fn_vDrawShadowedLights(GDRV_st_RendererContext*) {}
void GDRV_fn_vBindSunShadow(GDRV_st_RendererContext*) {}
void GDRV_fn_vSetCurrentLight(GDRV_st_RendererContext*, void*) {}
void GDRV_fn_vPrepareSunView(GDRV_st_RendererContext*) {}
void GDRV_fn_vDispatchEffectComponents(GDRV_st_RendererContext*) {}
void GDRV_fn_vDrawKindList(GDRV_st_RendererContext*, uint32_t) {}
void GDRV_fn_vDrawMeshParticles(GDRV_st_RendererContext*) {}
void GDRV_fn_vDrawOpaqueEffects(GDRV_st_RendererContext*) {}
void GDRV_fn_vDrawSpriteParticles(GDRV_st_RendererContext*) {}
void GDRV_fn_vDrawScreenSprites(GDRV_st_RendererContext*) {}
void GDRV_fn_vDrawImpactMarks(GDRV_st_RendererContext*, uint32_t) {}
void GRO_fn_vDrawVegetationList(void*) {}
