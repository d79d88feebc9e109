#pragma once
// The passes a view render calls that are not built yet, each a body that
// draws nothing: the pass lists and their depth pre-pass, the occlusion
// queries, the render queues and the visual draws, and the shadow, light,
// particle, impact, effect and vegetation passes. Each moves into the file
// of its own subject when it is built.
#include <cstdint>

struct GDRV_st_RendererContext;

// Pass lists and the depth pre-pass.
void GDRV_fn_vClassifyViewVisuals(GDRV_st_RendererContext* pstContext);
void GDRV_fn_vSortPassLists(GDRV_st_RendererContext* pstContext);
void GDRV_fn_vDrawDepthPrePass(GDRV_st_RendererContext* pstContext);
void GDRV_fn_vDrawPassList(GDRV_st_RendererContext* pstContext, uint32_t ulList);
// Occlusion queries.
void GDRV_fn_vIssueOcclusionQueries(GDRV_st_RendererContext* pstContext);
// Render queues.
void GDRV_fn_vDrawRenderQueue(GDRV_st_RendererContext* pstContext, uint32_t ulQueue);
// Visual draws.
void GDRV_fn_vDrawRigidVisual(GDRV_st_RendererContext* pstContext, void* pvVisual);
void GDRV_fn_vDrawSkinnedVisual(GDRV_st_RendererContext* pstContext, void* pvVisual);
// Later renderer issues.
void GDRV_fn_vUpdateViewLights(GDRV_st_RendererContext* pstContext);
void GDRV_fn_vRenderShadowPass(GDRV_st_RendererContext* pstContext);
void GDRV_fn_vDrawShadowedLights(GDRV_st_RendererContext* pstContext);
void GDRV_fn_vBindSunShadow(GDRV_st_RendererContext* pstContext);
void GDRV_fn_vSetCurrentLight(GDRV_st_RendererContext* pstContext, void* pvLight);
void GDRV_fn_vPrepareSunView(GDRV_st_RendererContext* pstContext);
void GDRV_fn_vDispatchEffectComponents(GDRV_st_RendererContext* pstContext);
void GDRV_fn_vDrawKindList(GDRV_st_RendererContext* pstContext, uint32_t ulList);
void GDRV_fn_vDrawMeshParticles(GDRV_st_RendererContext* pstContext);
void GDRV_fn_vDrawOpaqueEffects(GDRV_st_RendererContext* pstContext);
void GDRV_fn_vDrawSpriteParticles(GDRV_st_RendererContext* pstContext);
void GDRV_fn_vDrawScreenSprites(GDRV_st_RendererContext* pstContext);
void GDRV_fn_vDrawImpactMarks(GDRV_st_RendererContext* pstContext, uint32_t ulPass);
void GRO_fn_vDrawVegetationList(void* pvList);
