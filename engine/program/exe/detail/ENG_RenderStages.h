#pragma once
// The rendering layer's stages as the program runs them: each stage is one
// ordered list of steps, those of the rendering layer itself in their places
// among those of the subsystems that start and close with it (the video
// manager, game sound, the UI binding and the effects' buffers, shader set,
// impact manager and particle-system loader). The rendering layer sits
// below all of them and starts only what it owns; the order here is the
// order the layer's stages always had.
#include <cstdint>

#include "platform/window/window.h"

// First start stage, while the main window is made: false when the display
// driver cannot be made, and then nothing of the list is made.
bool ENG_fn_bInitRenderManagers(HWND hWindow, bool bWindowed, int32_t lWidth, int32_t lHeight);
// Second start stage, once the bigfile is open.
void ENG_fn_vInitRender();
// The two shut-down stages: the first after the world module has closed,
// the second after the engine's modules.
void ENG_fn_vCloseRender();
void ENG_fn_vCloseRenderManagers();
// The relocation steps of the stages' globals after a heap compaction.
void ENG_fn_vRelocateRender();
