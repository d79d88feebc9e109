#pragma once
// The display settings the application shell sets before the driver exists.

// With a driver: its HDR display flag, applied by the next display update;
// without one: the renderer's HDR switch itself (GDRV_g_bUseHDR), which the
// driver takes over when it opens.
void GFX_fn_vSetUseHDR(bool bUseHDR);
// The renderer's HDR switch.
bool GFX_fn_bHDRActive();
