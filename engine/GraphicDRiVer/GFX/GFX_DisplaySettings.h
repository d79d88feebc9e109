#pragma once
// The display settings the application shell sets before the driver exists.

// With a driver: its HDR display flag, applied by the next display update;
// without one: the remembered HDR state, which the driver takes over.
void GFX_fn_vSetUseHDR(bool bUseHDR);
// The remembered HDR state.
bool GFX_fn_bHDRActive();
