#pragma once
// The end of a view's frame: after the view's passes have drawn the scene,
// the screen-space passes of its post-process block (distortion, camera and
// per-object motion blur), the post-processing chain, up to three outline
// overlays, the noise overlay, and the closing of the scene. Every entry
// point that draws opens and closes the scene through the driver's counter,
// so nested drawing issues one BeginScene and one EndScene.
#include <cstdint>

#include "engine/foundation/math/MATH.h"

struct GDRV_st_RendererContext;
struct GFX_st_Camera;
struct GFX_st_PostProcessBlock;
struct GFX_st_View;
struct GFX_st_Visual;
struct LIG_st_Light;

// The previous frame's view-projection of the camera motion blur, taken
// from the current one at its first use; kept while a paused world draws.
extern MATH_st_Matrix GDRV_g_stPreviousViewProjection;
extern uint8_t GDRV_g_bPreviousViewProjectionSet;

// Outline classes 1 to 3 and their overlay colours (green, red, yellow).
constexpr uint32_t GDRV_k_OutlineClasses = 3;
extern const float GDRV_k_aafOutlineColours[GDRV_k_OutlineClasses][4];
// The noise overlay is drawn for a view whose noise intensity is above this.
constexpr float GDRV_k_NoiseThreshold = 0.05f;

// Finishes a view (the frame view gives the rectangle handed to the post
// chain): height values, frame passes, post chain, outline overlays, noise
// overlay. Nothing without a device, a context or a view.
void GDRV_fn_vRenderFrame(GFX_st_View* pstView, GFX_st_View* pstFrameView);
// The distortion and motion-blur passes of the current view (its post block
// asks for distortion, bit 10, or motion blur, bit 4; else nothing).
void GDRV_fn_vSetupFramePasses(GDRV_st_RendererContext* pstContext);
// The hidden visuals only the distortion pass draws, into the offset target
// (red and green of the offset, or all channels with bOffsetTarget).
void GDRV_fn_vDrawDistortionList(GDRV_st_RendererContext* pstContext, bool bOffsetTarget, float fScaleX,
                                 float fScaleY);
// The full-screen camera motion blur from the previous view-projection to
// the current one; the previous one is then replaced unless a paused world
// is drawn.
void GDRV_fn_vDrawCameraMotionBlur(GFX_st_PostProcessBlock* pstPost, GDRV_st_RendererContext* pstContext,
                                   float fAmount);
// The noise overlay of the current view; true when it was drawn.
bool GDRV_fn_bDrawNoiseOverlay(GDRV_st_RendererContext* pstContext);
// The coloured overlay of one outline class (1 to 3) where the stencil
// holds 1.
void GDRV_fn_vDrawOutlineOverlay(GDRV_st_RendererContext* pstContext, uint32_t ulClass);
// Projected depth (0 to 1) of a view distance for the camera's near plane
// and its effective far plane; clamped, so a distance of 0 gives 0.
float GDRV_fn_fDepthOfDistance(const GFX_st_Camera* pstCamera, float fDistance);
// The index of an element of the visual's current level of detail in its
// model's element grid; a level beyond the model's counts as level 0.
uint8_t GDRV_fn_ucLodElementIndex(const GFX_st_Visual* pstVisual, uint8_t ucElement);
// The sun's screen position (10000 each until projected) and the view's
// sun-shaft level from the sun's height above the horizon in view space.
void GDRV_fn_vSetupSunShafts(GDRV_st_RendererContext* pstContext, LIG_st_Light* pstSun);
