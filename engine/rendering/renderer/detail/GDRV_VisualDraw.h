#pragma once
// The element draws: the rigid and skinned visual draws of the colour pass,
// one model element through its primitive groups and materials, the
// transform constants and the light choice per visual and per group; and
// the reduced draws of the depth, query and shadow passes (modes 4, 5, 6)
// with the shadow casters.
#include <cstdint>

struct GDRV_st_RendererContext;
struct GDRV_st_PrimitiveGroup;
struct GFX_st_Visual;
struct GFX_st_DrawState;
struct GRO_st_VegetationBatch;
struct GRO_st_ModelElement;
struct LIG_st_Light;
struct MAT_st_Material;
struct MATH_st_Matrix;
class GRO_cl_Mesh;

// ---- Colour pass ------------------------------------------------------------
// A visual drawn within the reach of one of the view's cube-map lights
// blends that light's probe with the view's first one
// (GDRV_fn_vSetProbeBlend) for its own draw, and the blend is reset after it.
void GDRV_fn_vDrawRigidVisual(GDRV_st_RendererContext* pstContext, GFX_st_Visual* pstVisual);
void GDRV_fn_vDrawSkinnedVisual(GDRV_st_RendererContext* pstContext, GFX_st_Visual* pstVisual);
// The probe such a visual blends in: of the view's cube-map lights
// (m_apstCubeLights) other than the first probe, the nearest whose far
// range reaches the visual (the centre of its world box, else its
// placement), with the first probe's share in *pfWeight: the distance over
// that range, 0 at the light and towards 1 at the edge of its reach. Null
// for a visual with neither box nor placement, and when no light with a
// matrix and a range reaches it.
LIG_st_Light* GDRV_fn_pstVisualBlendProbe(const GDRV_st_RendererContext* pstContext, const GFX_st_Visual* pstVisual,
                                          float* pfWeight);
void GDRV_fn_vDrawModelElement(GDRV_st_RendererContext* pstContext, GRO_st_ModelElement* pstElement,
                               GFX_st_Visual* pstVisual, GFX_st_DrawState* pstDraw);
void GDRV_fn_vDrawElementGroup(GDRV_st_RendererContext* pstContext, GFX_st_Visual* pstVisual, GRO_cl_Mesh* pstMesh,
                               MAT_st_Material* pstMaterial, const GDRV_st_PrimitiveGroup* pstGroup,
                               GFX_st_DrawState* pstDraw);
// ucElement: the model element drawn (its mesh may face the camera), or
// 0xFF for the visual's own placement.
void GDRV_fn_vSetObjectTransform(uint8_t ucElement, GDRV_st_RendererContext* pstContext, GFX_st_Visual* pstVisual);
void GDRV_fn_vSetWorldTransform(GDRV_st_RendererContext* pstContext, const MATH_st_Matrix* pstWorld);
bool GDRV_fn_bVisualInLightPass(const GDRV_st_RendererContext* pstContext, const GFX_st_Visual* pstVisual);
void GDRV_fn_vSelectVisualLights(GDRV_st_RendererContext* pstContext, GFX_st_Visual* pstVisual,
                                 GFX_st_DrawState* pstDraw);
void GDRV_fn_vSelectGroupLights(uint32_t ulBand, const GRO_st_VegetationBatch* pstBatch, GFX_st_DrawState* pstDraw);

// ---- Depth, query and shadow passes -----------------------------------------
// Pass modes of the reduced draws: the depth written ahead of a queued
// transparent draw, depth only (the known-visible opaque visuals before the
// queries) and the geometry inside an occlusion query. The full-opacity
// option counts only with the pre-write: every element at opacity 1, none
// skipped.
constexpr uint32_t GDRV_k_PassPreWrite = 4;
constexpr uint32_t GDRV_k_PassDepth = 5;
constexpr uint32_t GDRV_k_PassQuery = 6;
void GDRV_fn_vDrawRigidVisualPass(GDRV_st_RendererContext* pstContext, GFX_st_Visual* pstVisual, uint32_t ulMode,
                                  bool bFullOpacity);
void GDRV_fn_vDrawSkinnedVisualPass(GDRV_st_RendererContext* pstContext, GFX_st_Visual* pstVisual, uint32_t ulMode,
                                    bool bFullOpacity);
void GDRV_fn_vDrawElementPass(GDRV_st_RendererContext* pstContext, GRO_st_ModelElement* pstElement,
                              GFX_st_Visual* pstVisual, GFX_st_DrawState* pstDraw, uint32_t ulMode);
void GDRV_fn_vDrawRigidShadowCaster(GDRV_st_RendererContext* pstContext, GFX_st_Visual* pstVisual);
void GDRV_fn_vDrawSkinnedShadowCaster(GDRV_st_RendererContext* pstContext, GFX_st_Visual* pstVisual);
void GDRV_fn_vDrawElementShadow(GDRV_st_RendererContext* pstContext, GRO_st_ModelElement* pstElement,
                                GFX_st_Visual* pstVisual, GFX_st_DrawState* pstDraw);
struct SHD_st_ShaderTreeSet;
// True when one of the set's four trees reads a per-vertex colour stream.
bool GDRV_fn_bVisualNeedsColourStream(const SHD_st_ShaderTreeSet* pstSet);
