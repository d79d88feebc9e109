#pragma once
// The draws of effect components. At the start of a view the components of
// the view's effect sets are sorted into the context's six kind lists and
// render queue 0; the view's passes then draw list 0 with the opaque
// geometry, list 5 in the view render and list 4 in the distortion pass,
// and queue 0 draws its effect entries among the transparent elements.
// Point-sprite and quad emitters draw the vertices the effect streams took
// this frame, mesh emitters draw their model once per particle, trails draw
// their strips from the trails' shared stream.
#include <cstdint>

struct GDRV_st_RendererContext;
struct GFX_st_DrawState;
struct GFX_st_EffectComponent;
struct GFX_st_EffectSet;
struct GDRV_st_StreamBatch;
struct GDRV_st_BufferHandle;
struct GRO_st_ModelElement;
struct LIG_st_Light;
struct MAT_st_Material;
struct MATH_st_Matrix;

// Kind lists the dispatch fills: 0 opaque (1 for sets with flag bit 3, never
// drawn), 4 distortion (5 for such sets), 5 drawn again in the view's alpha
// re-pass.
constexpr uint32_t GDRV_k_KindListOpaque = 0;
constexpr uint32_t GDRV_k_KindListDistortion = 4;
constexpr uint32_t GDRV_k_KindListAlphaRepass = 5;
constexpr uint32_t GDRV_k_EffectQueue = 0;
// Effect sets and emitters fainter than this are not drawn.
constexpr float GDRV_k_EffectMinIntensity = 0.0001f;
// Set flag bit 3: the set's emitters go to the odd kind lists.
constexpr uint32_t GDRV_k_FxSetOddLists = 1u << 3;

// State of a run of component draws, owned by the caller: whether the
// particle state block is in force, and whether something changed the states
// since (true at the start of a run).
struct GDRV_st_EffectDrawFlags {
    uint8_t m_bParticleStates;
    uint8_t m_bStatesDisturbed;
};
inline GDRV_st_EffectDrawFlags GDRV_fn_stFreshEffectDrawFlags() { return {0, 1}; }

void GDRV_fn_vDispatchEffectComponents(GDRV_st_RendererContext* pstContext);
void GDRV_fn_vDrawOpaqueEffects(GDRV_st_RendererContext* pstContext);
void GDRV_fn_vDrawKindList(GDRV_st_RendererContext* pstContext, uint32_t ulList);
void GDRV_fn_vDrawEffectComponent(GDRV_st_RendererContext* pstContext, GFX_st_EffectSet* pstSet,
                                  GFX_st_EffectComponent* pstComponent, GDRV_st_EffectDrawFlags* pstFlags);
// A point-sprite or quad emitter from its entry in the effect streams.
void GDRV_fn_vDrawEffectEmitter(GDRV_st_RendererContext* pstContext, GFX_st_EffectSet* pstSet,
                                GFX_st_EffectComponent* pstComponent, const GDRV_st_StreamBatch* pstEntry,
                                GDRV_st_BufferHandle* pstPoints, GDRV_st_BufferHandle* pstQuads);
void GDRV_fn_vSetParticleStates(GDRV_st_RendererContext* pstContext);
// The light and fog part of an effect draw, into the draw state when one is
// given, else into the particle shader's constants; the shader key gains or
// loses its lighting, cube-map and fog bits.
void GDRV_fn_vSetEffectLighting(GDRV_st_RendererContext* pstContext, GFX_st_DrawState* pstDraw, uint32_t* pulKey,
                                uint32_t ulFlagsA, bool bBlackFog, LIG_st_Light* const* ppstLights,
                                uint32_t ulLightCount);
// Material set-up of an effect draw (none: the default material); false when
// the material cannot be drawn.
bool GDRV_fn_bPrepareEffectMaterial(GDRV_st_RendererContext* pstContext, MAT_st_Material* pstMaterial,
                                    GFX_st_DrawState* pstDraw);
// One model element of a mesh particle, at the world matrix, with the
// particle's colour as the pixel vector.
void GDRV_fn_vDrawEffectMeshElement(const GRO_st_ModelElement* pstElement, const MATH_st_Matrix* pstWorld,
                                    uint32_t ulKey, const float* pafPixelVector, float fDepthAlphaDistance);
void GDRV_fn_vDrawEffectTrail(GDRV_st_RendererContext* pstContext, GFX_st_EffectComponent* pstComponent);
