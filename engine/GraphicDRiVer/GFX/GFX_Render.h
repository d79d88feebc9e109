#pragma once
// The rendering layer's start and stop as the engine shell drives them: the
// render managers with the display driver, the render start (texture
// compression, video manager), the current view, the display-setting
// changes and the relocation step.
#include <cstdint>

#include "platform/window/window.h"

struct GFX_st_View;

// The view drawn into by default; null before the main window exists.
extern GFX_st_View* GFX_g_pstCurrentView;

// The display driver and the render managers for the main window.
void GFX_fn_vInitRenderManagers(bool bWindowed, HWND hWindow, int32_t lWidth, int32_t lHeight);
// Display-mode size of the driver (the window's size while none is set).
void GFX_fn_vGetDisplayMode(int32_t* plWidth, int32_t* plHeight);
void GFX_fn_vCloseRenderManagers();
// Texture-compression library, video manager, render managers' records.
void GFX_fn_vInitRender();
void GFX_fn_vCloseRender();
void GFX_fn_vSetCurrentView(GFX_st_View* pstView);
// Applies the display-setting changes asked for since the last frame (the
// HDR switch, the window mode, resolution and multisampling of the video
// settings); true when the device must be reset. False without a driver.
bool GFX_fn_bApplyDisplaySettings();
void GFX_fn_vRelocateRender();
