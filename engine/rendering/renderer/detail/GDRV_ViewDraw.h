#pragma once
// The scene renderer's draws that read the view record: rendering a view
// and drawing its overlay slots. The rendering layer reaches them through
// its service table (GFX_st_Services).
#include <cstdint>

#include "engine/rendering/driver/GDRV.h"

struct GFX_st_View;
struct GFX_st_Visual;
struct GRO_st_ModelElement;

struct GDRV_st_RendererContext;
struct GFX_st_Camera;
struct LIG_st_Light;
struct MATH_st_Matrix;

// View render flags (the first argument of GDRV_fn_vRenderView).
constexpr uint32_t GDRV_k_ViewRenderClearColour = 0x1;
constexpr uint32_t GDRV_k_ViewRenderClearDepth = 0x2;
constexpr uint32_t GDRV_k_ViewRenderClearStencil = 0x4;
constexpr uint32_t GDRV_k_ViewRenderDepth = 0x8;
constexpr uint32_t GDRV_k_ViewRenderOcclusion = 0x20;
constexpr uint32_t GDRV_k_ViewRenderEffects = 0x40;
constexpr uint32_t GDRV_k_ViewRenderPoolTarget = 0x100;
// The sun-shaft level above which the HDR main view gets its alpha re-pass.
constexpr float GDRV_k_SunShaftThreshold = 0.0001f;

// Renders the renderer context's current view into the current target in
// its fixed order of passes (opening passes, opaque lists, camera-attached
// list, queues, transparent lists, overlay, alpha re-pass, user interface,
// closing reset). The caller makes the view current first. A call while a
// view renders does nothing; a skipped view (skip byte, a listed full-screen
// video) only clears its target and draws the user interface. The scene is
// opened (the driver's count) and left open for the frame end to close.
// Nothing without a device or a context.
void GDRV_fn_vRenderView(uint32_t ulFlags, uint32_t ulClearColour);
// The opening passes and the closing reset of a view render.
void GDRV_fn_vBeginView(GDRV_st_RendererContext* pstContext, uint32_t ulClearColour, uint32_t ulFlags);
void GDRV_fn_vEndView(GDRV_st_RendererContext* pstContext);
// The matrices of the current camera and view: aspect, projection
// (orthographic, perspective or the special camera's), viewport matrix,
// view (the given matrix or the camera's inverse), its inverse,
// view-projection and both transposes.
void GDRV_fn_vSetupViewProjection(GDRV_st_RendererContext* pstContext, const MATH_st_Matrix* pstViewMatrix);
// The pass groups of a view render.
void GDRV_fn_vDrawOpaqueLists(GDRV_st_RendererContext* pstContext);
void GDRV_fn_vDrawTransparentLists(GDRV_st_RendererContext* pstContext);
void GDRV_fn_vDrawClosingQueues(GDRV_st_RendererContext* pstContext, uint32_t ulFlag);
void GDRV_fn_vDrawOverlayPass(GDRV_st_RendererContext* pstContext);
// The per-view light-probe and screen-texture bindings.
void GDRV_fn_vSetViewLightingConstants(GDRV_st_RendererContext* pstContext);
// A visual that blends two light probes: the first probe keeps the weight,
// the given light 1 - weight; the one with no share is marked faded out
// (light flag bit 12). The weights go to pixel constant 6. The reset puts
// the weights back to 1 and 0. Nothing without a context.
void GDRV_fn_vSetProbeBlend(LIG_st_Light* pstLight, float fWeight);
void GDRV_fn_vResetProbeBlend();
// The user interface, when the view's draw list asked for it (request 1).
void GDRV_fn_vDrawViewUI(GDRV_st_RendererContext* pstContext);
// The depth-only drawing of the rendering layer's own depth renders: the
// flags become "lists sorted, no occlusion" and both switches are set; the
// previous values are kept.
void GDRV_fn_vBeginDepthOnlyMode();
// The world goes away: every pointer of the context into it is cleared.
void GDRV_fn_vForgetWorldView();
// The current camera's world matrix, or null.
MATH_st_Matrix* GDRV_fn_pGetCameraMatrix();

// One element drawn on its own, outside the pass lists, with the visual's
// lights and opacity at the scene time: the element draw of the colour pass
// (its transparent groups go to the current queue). Nothing without a
// device, a context, an element, a visual, a mesh or vertex data.
void GDRV_fn_vDrawElement(GRO_st_ModelElement* pstElement, GFX_st_Visual* pstVisual);
