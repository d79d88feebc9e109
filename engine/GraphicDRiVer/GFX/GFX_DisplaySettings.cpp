/*
 * Keeps one HDR flag, false until it is set.
 */
#include "engine/GraphicDRiVer/GFX/GFX_DisplaySettings.h"

namespace {
bool g_bUseHDR = false;
}

void GFX_fn_vSetUseHDR(bool bUseHDR) { g_bUseHDR = bUseHDR; }

bool GFX_fn_bHDRActive() { return g_bUseHDR; }
