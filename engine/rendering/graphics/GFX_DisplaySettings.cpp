/*
 * Sets or clears the HDR bit in the live driver's video settings, or passes the choice to GDRV
 * without a driver.
 */
#include "engine/rendering/graphics/detail/GFX_DisplaySettings.h"

#include "engine/rendering/driver/GDRV.h"

void GFX_fn_vSetUseHDR(bool bUseHDR) {
    if (GDRV_cl_Driver* driver = GDRV_g_pstDriver) {
        uint32_t& flags = driver->m_stVideoSettings.m_ulFlags;
        flags = bUseHDR ? (flags | GDRV_C_VideoUseHDR) : (flags & ~GDRV_C_VideoUseHDR);
        return;
    }
    GDRV_fn_vSetUseHDR(bUseHDR);
}

bool GFX_fn_bHDRActive() { return GDRV_fn_bGetUseHDR(); }
