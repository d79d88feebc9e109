#pragma once
// The renderer's switches that the rendering layer sets and the renderer
// reads: they sit with the driver so that both reach them.
#include <atomic>
#include <cstdint>

struct GFX_st_View;

// The renderer's switch for secondary renders: while it is set, views are
// rendered without shadows (the rendering layer clears their shadow flag).
extern uint8_t GDRV_g_bNoShadowPass;
// Set by a world's begin-view command while the view it begins takes part in
// the HDR chain and HDR is on; cleared by the next begin and by the frame end.
extern uint8_t GDRV_g_bHdrActive;
// Set from the start; cleared only while a world's render-to-texture views
// are drawn. While set, the view gather builds the main frustum from the
// view's camera and the view render leaves it as the gather built it; while
// clear, the view render rebuilds the frustum for every view.
extern uint8_t GDRV_g_bFreezeFrustum;
// While set, draws write depth only and no occlusion query is issued or
// read; set from the start on devices with pixel shaders below 2.0.
extern uint8_t GDRV_g_bDepthOnly;
// While set, a visual whose last occlusion result says hidden is still drawn.
extern uint8_t GDRV_g_bDrawHidden;
// The device sampler of shadow-map lookups.
extern uint32_t GDRV_g_ulShadowSampler;
// Set while a world whose drawing is paused runs its draw list: motion
// history and the previous view-projection stay as they are.
extern uint8_t GDRV_g_bPausedDraw;
// Set by a view's gather, cleared by its render.
extern uint8_t GDRV_g_bViewGathered;
// Set by a render command while it renders the display view of the HDR chain.
extern uint8_t GDRV_g_bMainView;

// The global shadow switches, owned by the rendering layer: bit 0, shadows.
extern uint32_t GDRV_g_ulShadowOptions;
constexpr uint32_t GDRV_k_ShadowsEnabled = 0x1;

// View render flags (the first argument of GDRV_fn_vRenderView): bit 4,
// shadows.
constexpr uint32_t GDRV_k_ViewRenderShadows = 0x10;

// Shell materials: the values of the last shell set-up, read by the material
// layer set-up and the fog constants until the next one.
// 1 / shell count for distance-reduced shells, 1.0 for full shells.
extern float GDRV_g_fShellInvCount;
// Offset of the shell being drawn.
extern float GDRV_g_fShellOffset;
// (count / drawn count)^0.5 / shell length for distance-reduced shells.
extern float GDRV_g_fShellAlphaScale;
// A world setting, copied when a world's draw commands start.
extern float GDRV_g_fShellValue;
// Shell count x shell length of the full shells being drawn.
extern float GDRV_g_fShellExtent;
// The outline class (1 to 3) drawn with the wide inflation; 0 for none.
extern uint32_t GDRV_g_ulWideOutlineClass;
// The shell vertex shaders' displacement: the renderer's copy of the game's
// setting, copied by the frame hand-over while the Draw task is not running.
extern float GDRV_g_afShellDisplacement[3];

// The particle draws' sort cache: the entries of the sorted table in use and
// the view it was sorted for. "CopyDustFX" clears both when it hands a new
// list to the draws, so the table never names a system of an older list.
extern int32_t GDRV_g_lSortedSystemCount;
extern GFX_st_View* GDRV_g_pstSortedView;
