#pragma once
// The rendering layer's life: its managers made in two stages (the first
// while the main window is made, the second once the bigfile is open) and
// released in two stages in reverse, the graphic record loaders, the reset
// for a world restart, the display-setting changes and the relocation steps
// of the layer's globals. Every global the stages make is a pointer, null
// when absent; every release step tests its global and clears it, so each
// stage may run when its objects are already gone.
//
// The layer starts and closes only what it owns: the program's own list of
// stages (engine/program/exe) runs these steps in their places among those of the
// video manager, game sound, the UI binding and the effects.
#include <cstdint>

#include "engine/foundation/bigfile/BIG.h"
#include "platform/window/window.h"

struct GFX_st_View;
struct GDRV_st_NoiseTable;

// The view drawn into by default; null before the main window exists.
extern GFX_st_View* GFX_g_pstCurrentView;

// The render options word the renderer reads every frame: 0x15A4007B at
// program start; the first stage sets bit 0 from the driver's shadow setting
// and sets bit 22.
constexpr uint32_t GFX_k_RenderOptionsAtStart = 0x15A4007Bu;
constexpr uint32_t GFX_k_RenderOptionShadows = 0x1u;
constexpr uint32_t GFX_k_RenderOptionStarted = 0x400000u;
extern uint32_t GFX_g_ulRenderOptions;

// First stage: the driver for the window, then (only when it could be made)
// the post-processing targets, the renderer context, the render-target pool,
// the shader manager (kept when one exists), the classic variant sets and
// the simple shaders. False when the driver cannot be made: nothing is made
// then, and the caller makes nothing that needs it. A driver that exists
// already is kept.
bool GFX_fn_bInitRenderManagers(HWND hWindow, bool bWindowed, int32_t lWidth, int32_t lHeight);
// Binds the fourteen graphic record types to their loaders (each once), in
// their order; the tenth, the particle-system models, with the type and
// loader the caller names (the effects own both).
void GFX_fn_vRegisterLoaders(uint16_t uwParticleSystemType, LOA_tdpfn_Loader pfnParticleSystemLoader);
// The noise table (kept when one exists).
void GFX_fn_vCreateNoiseTable();
// Display-mode size of the driver (the window's size while none is set).
void GFX_fn_vGetDisplayMode(int32_t* plWidth, int32_t* plHeight);
// Second stage: text context, the renderer's materials, the texture
// compression library, texture table and streaming, default texture and
// material, pending material releases.
void GFX_fn_vInitRender();
// The last start step, once the bigfile is open and the first world loaded:
// every shared texture entry of a listed texture slot is offered to the
// cells of the current world's RevudOdoruva grid (nothing without one).
void GFX_fn_vFinishRenderStart();
// First shut-down stage: the texture compression library, the renderer's
// materials, the pool's targets, the placeholder model, the text context,
// the pending materials, default texture and material, texture streaming and
// table.
void GFX_fn_vCloseRender();
// Second shut-down stage, after the engine's modules have closed, in two
// steps: the noise table with the post-processing shaders and targets; then
// the rest of the managers down to the driver and the shader manager.
void GFX_fn_vReleaseNoiseAndPostProcess();
void GFX_fn_vCloseRenderManagers();
// World restart: the pool, the renderer's lists; then (a step of its own)
// the pending material releases.
void GFX_fn_vResetRender();
void GFX_fn_vReleasePendingMaterials();
// The shader manager alone: made when none exists; destroyed and cleared.
void GFX_fn_vCreateShaderManager();
void GFX_fn_vDestroyShaderManager();
// Applies the display-setting changes asked for since the last frame (the
// HDR switch, the window mode, resolution and multisampling of the video
// settings); true when the device must be reset. False without a driver.
bool GFX_fn_bApplyDisplaySettings();
// The layer's relocation steps, in this order: the placeholder model, the
// renderer context, the pool, the driver, the noise table and the text
// context; the lights and the material globals; the shaders.
void GFX_fn_vRelocateRenderDevice();
void GFX_fn_vRelocateRenderMaterials();
void GFX_fn_vRelocateRenderShaders();
