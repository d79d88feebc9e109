#pragma once
// The display driver's entries that the engine shell calls: the
// post-processing shader set at start and the device check of each frame.

void GDRV_fn_vBuildPostShaders();
// Checks the device before a frame and resets it when it was lost or when
// the display settings asked for it (bReset).
void GDRV_fn_vCheckDevice(bool bReset);
