#pragma once
// The view's pass lists: the visuals gathered for the view sorted into the
// eight lists by kind (opaque or transparent, rigid or skinned,
// camera-attached, screen-space) after a visibility test against the view,
// each list ordered by camera distance; the depth pre-pass that lays the
// opaque depth into the renderer's 512 x 512 screen texture for the later
// passes to sample; and the list draws.
#include <cstdint>

struct GDRV_st_RendererContext;
struct GFX_st_DrawState;
struct GFX_st_Visual;
struct GRO_st_ModelElement;

// The pass lists (GDRV_st_RendererContext::m_astPassLists).
constexpr uint32_t GDRV_k_ListOpaqueRigid = 0;
constexpr uint32_t GDRV_k_ListOpaqueSkinned = 1;
constexpr uint32_t GDRV_k_ListTransparentRigid = 2;
constexpr uint32_t GDRV_k_ListTransparentSkinned = 3;
constexpr uint32_t GDRV_k_ListScreenSpace = 4;
constexpr uint32_t GDRV_k_ListBoxOnly = 5;
constexpr uint32_t GDRV_k_ListCameraAttached = 6;

// Visual flag bits the classification reads.
constexpr uint32_t GDRV_k_VisualCameraAttached = 1u << 2;
constexpr uint32_t GDRV_k_VisualOutlined = 1u << 9;
constexpr uint32_t GDRV_k_VisualScreenSpace = 1u << 10;
constexpr uint32_t GDRV_k_VisualDrawRigid = 1u << 23;
constexpr uint32_t GDRV_k_VisualDrawRigidWhenSmall = 1u << 24;
constexpr uint32_t GDRV_k_VisualPrewritesDepth = 1u << 29;
constexpr uint32_t GDRV_k_VisualOutlinedB = 1u << 31;
// A visual's size byte below this makes flag bit 24 draw it rigid.
constexpr uint8_t GDRV_k_SmallVisualSize = 8;
// Draw-flag bits: real time instead of scene time, depth already written,
// drawn rigid this frame.
constexpr uint16_t GDRV_k_DrawRealTime = 1u << 6;
constexpr uint16_t GDRV_k_DrawDepthWritten = 1u << 7;
constexpr uint16_t GDRV_k_DrawRigidThisFrame = 1u << 10;
// Hide byte bit 6: a hidden visual.
constexpr uint8_t GDRV_k_HideVisual = 0x40;
// A visual filed into a pass list is seen this frame: its seen countdown
// (lowered by one a frame elsewhere) starts again from here.
constexpr uint8_t GDRV_k_SeenThisFrame = 255;
// Above this opacity (of 65025, 252 x 252) a visual is opaque.
constexpr uint16_t GDRV_k_OpaqueAbove = 63504;
// Elements of this opacity or less are left out of the depth pre-pass.
constexpr uint16_t GDRV_k_DepthElementOpacityMin = 8;

// Empties the pass lists, the shadow-caster lists and the outline list, then
// files each visual of the view's list (m_stViewVisuals): hidden ones are
// left out; screen-space and camera-attached ones go to their lists; a
// visual with a box that the view does not see is left out; skinned
// visuals go to lists 1 (opaque) or 3, unless drawn rigid (flag bit 23, or
// bit 24 with a size below 8), rigid ones to lists 0 or 2. The view's
// visible box takes every visible box; when the view had visuals and none
// was filed, it is the unit box around the origin. Every visual filed gets
// its seen countdown set to 255. Nothing without a context.
void GDRV_fn_vClassifyViewVisuals(GDRV_st_RendererContext* pstContext);
// Once per view (m_ulFlags bit 1): lists 0 and 1 near to far, lists 2 and 3
// far to near (zero distances last); stable, so equal distances keep the
// order of the view's list.
void GDRV_fn_vSortPassLists(GDRV_st_RendererContext* pstContext);
// Appends to list 0 and, for a visual marked for outlines (flag bit 9 or
// 31), to the outline visuals.
void GDRV_fn_vPushOpaqueVisual(GDRV_st_RendererContext* pstContext, GFX_st_Visual* pstVisual);

// Depth only into the screen texture: cleared to white, depth 1, stencil 0,
// then the opaque lists and the transparent skinned visuals that pre-write
// depth (flag bit 29, last to first). Every state, switch and target is back
// as it was after. Nothing without a device, a context or a screen texture.
void GDRV_fn_vDrawDepthPrePass(GDRV_st_RendererContext* pstContext);
// Depth draws of one visual's elements at its current level of detail;
// elements of opacity 8 or less are left out.
void GDRV_fn_vDrawRigidDepth(GDRV_st_RendererContext* pstContext, GFX_st_Visual* pstVisual,
                             GFX_st_DrawState* pstDraw);
void GDRV_fn_vDrawSkinnedDepth(GDRV_st_RendererContext* pstContext, GFX_st_Visual* pstVisual,
                               GFX_st_DrawState* pstDraw);
// The depth draw of one model element: only at full draw opacity; an element
// whose mesh is never occlusion-tested marks its visual visible instead.
// Transparent groups are left out unless opaque-flagged; alpha-tested
// groups keep their shader tree, the others draw with the plain depth
// shaders. A group whose set-up fails is skipped alone.
void GDRV_fn_vDrawElementDepth(GRO_st_ModelElement* pstElement, GFX_st_Visual* pstVisual, GFX_st_DrawState* pstDraw);

// Draws pass list 0 to 3 with the occlusion answers of the view
// (GDRV_OcclusionQueries.h); nothing for other lists.
void GDRV_fn_vDrawPassList(GDRV_st_RendererContext* pstContext, uint32_t ulList);
