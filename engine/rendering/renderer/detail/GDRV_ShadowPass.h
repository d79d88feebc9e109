#pragma once
// The shadow passes of a view. Before its main passes each drawn view
// renders the shadow maps of its shadow-casting lights: spot and non-sun
// directional lights get a local 512 x 512 map (at most two per view, the
// nearest first); the sun gets four parallel splits in the quadrants of the
// 1024 x 1024 map on devices with pixel shaders beyond 2.0, and a single
// local-style map otherwise. During the main passes the local shadowed
// lights are added light by light.
#include <cstdint>

#include "engine/foundation/base/BAS.h"

struct GDRV_st_RendererContext;
struct GFX_st_Visual;
struct GRO_st_StaticGroup;
struct LIG_st_Light;
struct MAT_cl_Texture;
struct MATH_st_Matrix;

// The view's light data (the view set-up's hook; the view-space records are
// the light table's own).
void GDRV_fn_vUpdateViewLights(GDRV_st_RendererContext* pstContext);

// ---- Pass and local maps ------------------------------------------------------------------------
// The whole pass: selection and local maps, then the sun.
void GDRV_fn_vRenderShadowPass(GDRV_st_RendererContext* pstContext);
// Sorts the view's shadow lights and renders the local maps of the first two
// that can cast one; the others get slot 15 and lose flag bit 9.
void GDRV_fn_vSelectShadowLights(GDRV_st_RendererContext* pstContext);
// The sort key: 0xFFFFFFF0 for a directional light, 0xFFFFFFFF for a spot
// light that cannot cast (bit 12, bit 5 clear, or bits 5 and 13), else the
// bits of its squared view distance: near spots first.
uint32_t GDRV_fn_ulShadowLightKey(const LIG_st_Light* pstLight);
// Renders one local map into slot k (0 or 1) and returns its texture (the
// depth texture with hardware maps); null without a device or a map.
MAT_cl_Texture* GDRV_fn_pRenderShadowMap(GDRV_st_RendererContext* pstContext, LIG_st_Light* pstLight, uint32_t ulSlot);
// Binds a local map and its matrix (four transposed rows) for the lit passes.
void GDRV_fn_vBindShadowMap(const MATH_st_Matrix* pstShadowMatrix, MAT_cl_Texture* pstTexture);

// ---- Lit passes -----------------------------------------------------------------------------------
// The additive passes of the lights holding local maps.
void GDRV_fn_vDrawShadowedLights(GDRV_st_RendererContext* pstContext);
// One light's receivers: the opaque lists and queues drawn with it current.
void GDRV_fn_vDrawLightReceivers(GDRV_st_RendererContext* pstContext, LIG_st_Light* pstLight);
// The current light of the passes (null: none); a shadow light with flag
// bit 14 becomes the view's sun.
void GDRV_fn_vSetCurrentLight(GDRV_st_RendererContext* pstContext, LIG_st_Light* pstLight);

// ---- The sun --------------------------------------------------------------------------------------
// Renders the splits due this frame into the sun map's quadrants and marks
// the receivers' split bits.
void GDRV_fn_vRenderSunSplits(GDRV_st_RendererContext* pstContext, LIG_st_Light* pstLight);
// The sun map on the shadow sampler and its fourteen pixel registers.
void GDRV_fn_vBindSunShadow(GDRV_st_RendererContext* pstContext);

// ---- Casters -----------------------------------------------------------------------------------------
// Whether a static group can stand for its members in a shadow map: when the
// group was refreshed this frame, unless a member is hidden; otherwise when
// every member has a visual and none is hidden.
bool GDRV_fn_bCasterGroupVisible(const GRO_st_StaticGroup* pstGroup, bool bUseSnapshot);
// Clears the drawn-through-the-group mark of every member's visual.
void GDRV_fn_vClearCasterMarks(const GRO_st_StaticGroup* pstGroup, bool bUseSnapshot);
// Sets the visible byte to 0xFF on every member's visual that carries the
// shadow-caster mark (draw-flag bit 9).
void GDRV_fn_vMarkCasterVisuals(const GRO_st_StaticGroup* pstGroup, bool bUseSnapshot);

// A caster record gathers visuals that can be drawn into a shadow map as
// one: lit by the same lights (the same light count and light signature).
// It keeps the nearest squared distance, the largest size, the union of
// their draw flags and the first view slot none of them is hidden in.
constexpr uint8_t GDRV_k_CasterNoSlot = 0xFF;
struct GDRV_st_CasterRecord {
    GFX_st_Visual* m_pstVisual;                 // the first visual
    BAS_st_Array<GFX_st_Visual*> m_stVisuals;   // every visual taken, the first one first
    uint32_t m_ulKeyWord;                       // the first visual's light signature
    float m_fSquaredDistance;
    uint16_t m_uwCounter;
    uint16_t m_uwDrawFlags;
    uint8_t m_ucLightCount;
    uint8_t m_ucSize;
    uint8_t m_ucFlags;                          // the passes' own bits
    uint8_t m_ucSlot;                           // GDRV_k_CasterNoSlot when none
    bool m_bMarked;                             // a visual with flag bit 31 was taken
};
// Starts the record with the visual (its list emptied first; counter and
// flag byte 0). The slot is kept unless the visual is hidden in it.
void GDRV_fn_vInitCasterRecord(GDRV_st_CasterRecord* pstRecord, GFX_st_Visual* pstVisual, uint8_t ucSlot);
// Adds the visual when its light count and light signature match the
// record's; false (the record unchanged) when they do not.
bool GDRV_fn_bMergeCasterRecord(GDRV_st_CasterRecord* pstRecord, GFX_st_Visual* pstVisual, uint8_t ucSlot);
// Frees the record's visual list.
void GDRV_fn_vFreeCasterRecord(GDRV_st_CasterRecord* pstRecord);
inline void GDRV_fn_vIncrementCasterCounter(GDRV_st_CasterRecord* r) { ++r->m_uwCounter; }
inline void GDRV_fn_vSetCasterCounter(GDRV_st_CasterRecord* r, uint16_t uwValue) { r->m_uwCounter = uwValue; }
inline uint16_t GDRV_fn_uwGetCasterCounter(const GDRV_st_CasterRecord* r) { return r->m_uwCounter; }
inline uint8_t GDRV_fn_ucGetCasterSize(const GDRV_st_CasterRecord* r) { return r->m_ucSize; }
inline void GDRV_fn_vSetCasterFlags(GDRV_st_CasterRecord* r, uint8_t ucSet, uint8_t ucClear) {
    r->m_ucFlags = static_cast<uint8_t>((r->m_ucFlags & ~ucClear) | ucSet);
}
inline uint8_t GDRV_fn_ucGetCasterFlags(const GDRV_st_CasterRecord* r) { return r->m_ucFlags; }
inline uint32_t GDRV_fn_ulGetCasterVisualCount(const GDRV_st_CasterRecord* r) { return r->m_stVisuals.m_ulCount; }

// Visual shadow word: bits 12 to 15 receive splits 0 to 3; bit 9 drawn
// through its static group.
constexpr uint16_t GDRV_k_ShadowWordSplit0 = 0x1000;
constexpr uint16_t GDRV_k_ShadowWordSplits = 0xF000;
constexpr uint16_t GDRV_k_ShadowWordGroupDrawn = 0x0200;
