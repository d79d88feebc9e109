#pragma once
// The rendering layer's life: its managers made in two stages (the first
// while the main window is made, the second once the bigfile is open) and
// released in two stages in reverse, the graphic record loaders, the reset
// for a world restart, the display-setting changes and the relocation step
// of the layer's globals. Every global the stages make is a pointer, null
// when absent; every release step tests its global and clears it, so each
// stage may run when its objects are already gone.
#include <cstdint>

#include "platform/window/window.h"

struct GFX_st_View;
struct GDRV_st_NoiseTable;
struct PAR_st_ShaderSet;

// The view drawn into by default; null before the main window exists.
extern GFX_st_View* GFX_g_pstCurrentView;

// The render options word the renderer reads every frame: 0x15A4007B at
// program start; the first stage sets bit 0 from the driver's shadow setting
// and sets bit 22.
constexpr uint32_t GFX_k_RenderOptionsAtStart = 0x15A4007Bu;
constexpr uint32_t GFX_k_RenderOptionShadows = 0x1u;
constexpr uint32_t GFX_k_RenderOptionStarted = 0x400000u;
extern uint32_t GFX_g_ulRenderOptions;
// Globals of the layer that no other module owns.
extern GDRV_st_NoiseTable* GFX_g_pstNoiseTable;
extern PAR_st_ShaderSet* GFX_g_pstParticleShaderSet;

// First stage: the driver for the window, then (only when it could be made)
// the post-processing targets, the renderer context, the render-target pool,
// the shader manager (kept when one exists), the classic variant sets, the
// simple shaders, the loaders, the particle and trail buffers with their
// reset hooks. False when the driver cannot be made: nothing is made then,
// and the caller makes no view. A driver that exists already is kept.
bool GFX_fn_bInitRenderManagers(HWND hWindow, bool bWindowed, int32_t lWidth, int32_t lHeight);
// Binds the fourteen graphic record types to their loaders (each once),
// starts the UI binding with its loaders, makes the noise table and sets the
// particle point-size limit from the device.
void GFX_fn_vRegisterLoaders();
// Display-mode size of the driver (the window's size while none is set).
void GFX_fn_vGetDisplayMode(int32_t* plWidth, int32_t* plHeight);
// Second shut-down stage, after the engine's modules have closed.
void GFX_fn_vCloseRenderManagers();
// Second stage: text context, the renderer's materials, the texture
// compression library, texture table and streaming, default texture and
// material, pending material releases, impact manager, video manager (kept
// when one exists).
void GFX_fn_vInitRender();
// The last start step, once the bigfile is open and the first world loaded:
// every shared texture entry of a listed texture slot is offered to the
// cells of the current world's RevudOdoruva grid (nothing without one).
void GFX_fn_vFinishRenderStart();
// First shut-down stage.
void GFX_fn_vCloseRender();
// World restart: pool, renderer lists, videos, pending materials, impacts.
void GFX_fn_vResetRender();
// The shader manager alone: made when none exists; destroyed and cleared.
void GFX_fn_vCreateShaderManager();
void GFX_fn_vDestroyShaderManager();
// The video manager's thread setting, handed to its start: 1 below four
// frame threads, else 3.
uint32_t GFX_fn_ulVideoManagerThreads();
// Applies the display-setting changes asked for since the last frame (the
// HDR switch, the window mode, resolution and multisampling of the video
// settings); true when the device must be reset. False without a driver.
bool GFX_fn_bApplyDisplaySettings();
void GFX_fn_vRelocateRender();
