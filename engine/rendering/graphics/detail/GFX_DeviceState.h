#pragma once
// The rendering layer's small services over the driver's device: stream,
// state and texture-stage settings, render-state save and restore on the
// driver's stacks in the engine's own state ids, the depth-bias pair, the
// reset of every binding when the worlds change, device-reset callbacks,
// the user clip plane and the counted scene bracket. Main thread only;
// without a driver each does nothing (the getters answer 0 or false).
#include <cstdint>

#include "engine/rendering/driver/GDRV.h"

struct GFX_st_View;
struct MATH_st_Matrix;
struct OBJ_cl_GameObject;

// ---- Device settings ----------------------------------------------------------------------------
// The device's MaxStreams capability.
uint32_t GFX_fn_ulMaxStreams();
void GFX_fn_vSetStencilEnable(uint8_t ucEnable);
// CLIPPLANEENABLE = 1 (clip plane 0 on).
void GFX_fn_vEnableClipPlane0();
// ZENABLE = 1 for any non-zero flag.
void GFX_fn_vSetZEnable(uint32_t ulFlag);
// Stage 0's texture-stage state of that type = 1.
void GFX_fn_vSetTextureStageStateOne(uint32_t ulType);

// ---- Render states in the engine's ids ------------------------------------------------------------
// The id is translated to Direct3D's (and, for ids 8 to 208, the value);
// an id the engine does not accept is refused with a message.
// Saves the current value on the driver's stack of the state, then sets the new one.
void GFX_fn_vPushRenderStateValue(uint32_t ulEngineState, uint32_t ulValue);
// Restores the state from its stack.
void GFX_fn_vPopRenderStateValue(uint32_t ulEngineState);
// Sets the state; nothing is saved.
void GFX_fn_vSetRenderStateValue(uint32_t ulEngineState, uint32_t ulValue);
// Saves DEPTHBIAS and SLOPESCALEDEPTHBIAS; DEPTHBIAS = level x -4e-07, and
// SLOPESCALEDEPTHBIAS = 0 when the device has slope-scaled bias.
void GFX_fn_vPushDepthBias(uint8_t ucLevel);
// Restores both (GDRV_fn_vSetDepthBias).
void GFX_fn_vPopDepthBias();
constexpr float GFX_C_DepthBiasStep = -4e-07f;

// ---- Bindings and resets ------------------------------------------------------------------------------
// Index buffer, every stream below MaxStreams and every texture stage below
// MaxTextureBlendStages unbound; the renderer's own environment selected
// (GFX_fn_vResetRendererEnvironment); the render-target pool trimmed.
// Called when a world starts or is released.
void GFX_fn_vResetDeviceBindings();
// The driver's reset-callback table, with the argument as the callbacks'
// first value.
GDRV_st_ResetCallback* GFX_fn_pRegisterResetCallbacks(GDRV_tdpfn_ResetFunction pfnBefore,
                                                      GDRV_tdpfn_ResetFunction pfnAfter, void* pvArgument);
// False when no entry matches or there is no driver.
bool GFX_fn_bUnregisterResetCallbacks(GDRV_tdpfn_ResetFunction pfnBefore, GDRV_tdpfn_ResetFunction pfnAfter,
                                      void* pvArgument);

// ---- User clip plane --------------------------------------------------------------------------------------
// Bit of the driver's state word (GDRV_cl_Driver::m_ulCapabilities) set while
// a user clip plane is active, and the second bit that word offers callers.
constexpr uint32_t GFX_C_ClipPlaneActive = GDRV_C_CapStateSwitch;  // bit 17
constexpr uint32_t GFX_C_StateBit19 = GDRV_C_CapDrawingCommands;   // bit 19
// Clip plane 0 = the plane (a, b, c, d) carried by the matrix: transformed by
// the transpose of the matrix's general inverse.
void GFX_fn_vSetClipPlaneFromMatrix(const float* pfPlane, const MATH_st_Matrix* pstMatrix);
// Saves CLIPPLANEENABLE and sets it; clip plane 0 from the plane in the
// object's space (its matrix, or its position when it has no matrix); the
// object is remembered and the state-word bit set.
void GFX_fn_vBeginClipPlane(const float* pfPlane, OBJ_cl_GameObject* poObject);
// The same for a plane given in world space, with no object.
void GFX_fn_vBeginWorldClipPlane(const float* pfPlane);
// Clears the bit, forgets the object and restores CLIPPLANEENABLE.
void GFX_fn_vEndClipPlane();
// The object of the clip plane in force, or null.
OBJ_cl_GameObject* GFX_fn_poClipPlaneObject();
void GFX_fn_vSetClipPlaneFlag(uint8_t ucFlag);
void GFX_fn_vSetStateBit19(uint8_t ucFlag);

// ---- Scene bracket ------------------------------------------------------------------------------------------
// BeginScene when the driver's count is 0; the count + 1.
void GFX_fn_vBeginScene();
// Count - 1 and EndScene when it reaches 0; a count of 0 or less is set to 0
// and nothing is called.
void GFX_fn_vEndScene();
void GFX_fn_vEndSceneAndPresent();
void GFX_fn_vPresent();
void GFX_fn_vClearFrameLists();
// Renders the view (GDRV_fn_vRenderView) with its shadow flag (0x10)
// cleared while the renderer's no-shadow switch is set, empties the frame
// lists, closes the scene and presents.
void GFX_fn_vRenderViewAndPresent(GFX_st_View* pstView, uint32_t ulFlags);
// The same without closing the scene and presenting.
void GFX_fn_vRenderViewOnly(GFX_st_View* pstView, uint32_t ulFlags);
// The renderer's end of a view's frame (GDRV_fn_vRenderFrame).
void GFX_fn_vRenderFrame(GFX_st_View* pstView);
// Makes the view (with its camera) the renderer's current view and runs one
// renderer pass on it. Nothing without a view.
void GFX_fn_vRenderCurrentViewPass(GFX_st_View* pstView);
// The display-setting changes, then the driver's device check with their
// result (a reset when they asked for one).
void GFX_fn_vUpdateDisplay();
// The post-processing render targets released and made again for the size.
void GFX_fn_vRecreatePostTargets(uint32_t ulWidth, uint32_t ulHeight);
