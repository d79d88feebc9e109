#pragma once
// Creation, destruction, device-reset handling and relocation of the
// renderer context (GDRV_RendererContext.h), called by the render managers'
// start and close through the rendering layer's services.
#include "engine/rendering/driver/GDRV.h"

// The default camera's matrix: the identity moved to (0, -10, 3).
extern MATH_st_Matrix GDRV_g_stDefaultCameraMatrix;

// Makes the context (also GDRV_g_pstRenderer): the 81 vertex declarations,
// the default camera with its projection and both frustums, the renderer's
// environment, the shadow maps, the screen texture, the dust buffers, the
// occlusion set, the default visual, the built-in shader trees, the quad
// index buffer and the scratch blocks; registers the reset pair with the
// driver. A second call returns the context there is.
GDRV_st_RendererContext* GDRV_fn_pstCreateRenderer();
// Releases everything the context holds, asks the driver for a declaration
// table of size 0 and frees the context; the global becomes null.
void GDRV_fn_vDestroyRenderer();

// The shadow-map set-up, at creation and after each device reset: the main
// 1024 x 1024 map (DF16 depth on an ATI device with hardware shadows, else
// D24S8) with its constants and atlas matrices, and the two 512 x 512 maps.
// A map that exists keeps its record: only its device objects are made again.
void GDRV_fn_vCreateShadowMaps(GDRV_st_RendererContext* pstContext);
// Fills the empty built-in slots (0 to 2 and 4 to 11; slot 10 with all four
// LOD trees), one reference each; releases and clears all 14.
void GDRV_fn_vCreateBuiltInShaderTrees(GDRV_st_RendererContext* pstContext);
void GDRV_fn_vReleaseBuiltInShaderTrees(GDRV_st_RendererContext* pstContext);
void GDRV_fn_vFixUpBuiltInShaderTrees(GDRV_st_RendererContext* pstContext);

// The pair registered with the driver's reset callbacks, the context as
// first argument: before, the dust buffers and the render textures' device
// objects go; after, they are made again (records and counts kept), the
// shadow maps set up again and the renderer's samplers set.
void GDRV_fn_vRendererBeforeReset(void* pvContext, void* pvUnused);
void GDRV_fn_vRendererAfterReset(void* pvContext, void* pvUnused);

// Translates GDRV_g_pstRenderer and runs the context's relocation step.
void GDRV_fn_vRelocateRenderer();
// The context's relocation step: everything it holds (and the globals that
// copy its pointers), once per compaction; a second step in the same
// compaction changes nothing.
void GDRV_fn_vRelocateRenderer(GDRV_st_RendererContext* pstContext);

// The default visual back to its start: identity matrix, box of +-10000,
// flag bit 20 and the light and state bits 11, 12, 14 and 19 cleared.
void GDRV_fn_vResetDefaultVisual(GDRV_st_RendererContext* pstContext);
// The default visual as an instanced vegetation draw uses it: reset, then
// placed at the position with the box {minimum, maximum corner}, and flag
// bits 12, 19 and 14 set one after another (the last one gives it a light
// list). Nothing without a context.
void GRO_fn_vSetupVegetationDefaultVisual(const MATH_st_Vector* pstPosition, const float afBox[6]);
// Computes the keys of queue ulQueue's entries and sorts it when it has 2
// or more (59 or fewer by exchanges, more by radix).
void GDRV_fn_vSortRenderQueue(uint32_t ulQueue, GDRV_st_RendererContext* pstContext);

// The rest of the module's face.
#include "engine/rendering/renderer/detail/GDRV_FrustumCull.h"
#include "engine/rendering/renderer/detail/GDRV_OcclusionQueries.h"
#include "engine/rendering/renderer/detail/GDRV_PostProcess.h"
#include "engine/rendering/renderer/detail/GDRV_PostShaderSources.h"
#include "engine/rendering/renderer/detail/GDRV_RenderList.h"
#include "engine/rendering/renderer/detail/GDRV_ScenePass.h"
#include "engine/rendering/renderer/detail/GDRV_ScreenDraw.h"
#include "engine/rendering/renderer/detail/GDRV_ViewDraw.h"
#include "engine/rendering/renderer/detail/GDRV_ViewPassCounts.h"
