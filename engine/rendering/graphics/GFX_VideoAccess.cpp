/*
 * Gives the rest of the program plain functions for the driver's video settings, the screen fade
 * and the render option bits. The settings live inside the driver object and are looked up again
 * at each call, so without a driver the setters change nothing there and the getters fall back to
 * 0, false, null or the vendor value for other. The option bits are a separate global word that
 * needs no driver. Shadows are kept in both places, and one setter writes the two together.
 */
#include "engine/rendering/graphics/detail/GFX_VideoAccess.h"

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/graphics/detail/GFX_Render.h"

namespace {

GDRV_st_VideoSettings* videoaccessSettings() { return GDRV_g_pstDriver ? &GDRV_g_pstDriver->m_stVideoSettings : nullptr; }

void videoaccessSetFlag(uint32_t ulBit, bool bOn) {
    GDRV_st_VideoSettings* s = videoaccessSettings();
    if (!s) return;
    if (bOn) s->m_ulFlags |= ulBit;
    else s->m_ulFlags &= ~ulBit;
}

// False means either that the bit is clear or that there is no driver, so a caller that negates
// the result has to test for the driver itself.
bool videoaccessFlag(uint32_t ulBit) {
    const GDRV_st_VideoSettings* s = videoaccessSettings();
    return s && (s->m_ulFlags & ulBit) != 0;
}

// Needs no driver: an option set before the driver exists is kept.
void videoaccessSetOption(uint32_t ulBit, bool bOn) {
    if (bOn) GFX_g_ulRenderOptions |= ulBit;
    else GFX_g_ulRenderOptions &= ~ulBit;
}

}  // namespace

// ---- Video settings ---------------------------------------------------------------------------------------------

float GFX_fn_fGetGamma() { return videoaccessSettings() ? videoaccessSettings()->m_fGamma : 0.0f; }
float GFX_fn_fGetContrast() { return videoaccessSettings() ? videoaccessSettings()->m_fContrast : 0.0f; }
float GFX_fn_fGetLuminance() { return videoaccessSettings() ? videoaccessSettings()->m_fLuminance : 0.0f; }

void GFX_fn_vSetGammaRamp(float fGamma, float fContrast, float fLuminance) {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (!driver) return;
    driver->m_stVideoSettings.m_fGamma = fGamma;
    driver->m_stVideoSettings.m_fContrast = fContrast;
    driver->m_stVideoSettings.m_fLuminance = fLuminance;
    // The three values are stored even without a device, so the getters return them at once; only
    // the ramp itself has to wait for a device.
    if (driver->m_pstDevice) GDRV_fn_vComputeGammaRamp(driver, fGamma, fContrast, fLuminance, 0);
}

void GFX_fn_vSetAntiAliasIndex(uint32_t ulIndex) {
    if (GDRV_st_VideoSettings* s = videoaccessSettings()) GDRV_fn_vSetMultisampleIndex(s, ulIndex);
}

void GFX_fn_vSetAntiAliasMode(uint32_t ulValue) {
    if (GDRV_st_VideoSettings* s = videoaccessSettings()) s->m_ulMultisampleMode = ulValue;
}

void GFX_fn_vSetResolution(uint16_t uwWidth, uint16_t uwHeight) {
    GDRV_st_VideoSettings* s = videoaccessSettings();
    if (!s) return;
    s->m_uwWidth = uwWidth;
    s->m_uwHeight = uwHeight;
}

// The stored bit means windowed, so the argument is inverted: true clears the bit.
void GFX_fn_vSetFullScreen(bool bFullScreen) { videoaccessSetFlag(GDRV_C_VideoWindowed, !bFullScreen); }
// The settings are tested first because a missing driver reads as a clear windowed bit, which
// would otherwise be reported as full screen.
bool GFX_fn_bIsFullScreen() { return videoaccessSettings() && !videoaccessFlag(GDRV_C_VideoWindowed); }
bool GFX_fn_bShadowsOn() { return videoaccessFlag(GDRV_C_VideoDisplayShadow); }

void GFX_fn_vSetFarClipCoef(float fValue) {
    if (GDRV_st_VideoSettings* s = videoaccessSettings()) s->m_fFarClipCoef = fValue;
}
float GFX_fn_fGetFarClipCoef() { return videoaccessSettings() ? videoaccessSettings()->m_fFarClipCoef : 0.0f; }

void GFX_fn_vSetLowerTextureRes(bool bLower) { videoaccessSetFlag(GDRV_C_VideoLowerTextureRes, bLower); }
bool GFX_fn_bLowerTextureRes() { return videoaccessFlag(GDRV_C_VideoLowerTextureRes); }

// Points into the driver object, so it must not be kept beyond the driver's life.
GDRV_st_VideoSettings* GFX_fn_pGetVideoSettings() { return videoaccessSettings(); }

void GFX_fn_vSaveVideoSettings() {
    if (const GDRV_st_VideoSettings* s = videoaccessSettings()) GDRV_fn_vSaveVideoSettings(s);
}

void GFX_fn_vLoadDefaultVideoSettings() {
    if (GDRV_st_VideoSettings* s = videoaccessSettings()) GDRV_fn_vLoadDefaultVideoSettings(s);
}

uint32_t GFX_fn_ulGetGpuVendor() { return GDRV_g_pstDriver ? GDRV_g_pstDriver->m_ulVendor : GDRV_C_VendorOther; }

bool GFX_fn_bCanRenderHalfFloat() {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    return driver && driver->m_pstDevice &&
           GDRV_fn_bCheckSurfaceFormat(driver, D3DFMT_A16B16G16R16F, D3DUSAGE_RENDERTARGET);
}

// ---- Screen fade ------------------------------------------------------------------------------------------------

void GFX_fn_vStartScreenFade(uint32_t ulColour, float fFadeTime, float fHoldTime, uint8_t ucDirection) {
    GDRV_fn_vFadeScreen(ulColour, fFadeTime, fHoldTime, ucDirection);
}

void GFX_fn_vShortenScreenFade(float fFadeTime, float fHoldTime) { GDRV_fn_vShortenFade(fFadeTime, fHoldTime); }

void GFX_fn_vCoverScreen() { GDRV_fn_vSetFadeOpaque(); }

bool GFX_fn_bIsScreenFadeActive(uint8_t ucDirection) { return GDRV_fn_bIsFading(ucDirection); }

// ---- Render options -------------------------------------------------------------------------------------------

void GFX_fn_vSetShadows(uint32_t ulFlag) {
    // Only bit 0 counts: 3 turns shadows on and 2 turns them off. Without a driver just the option
    // bit changes, and GFX_fn_bShadowsOn, which reads the settings, still returns false.
    const bool on = (ulFlag & 1u) != 0;
    videoaccessSetOption(GFX_k_RenderOptionShadows, on);
    videoaccessSetFlag(GDRV_C_VideoDisplayShadow, on);
}

void GFX_fn_vSetRenderOptionBit1(uint8_t ucValue) { videoaccessSetOption(GFX_C_OptionBit1, ucValue != 0); }
void GFX_fn_vSetRenderOptionBit3(uint8_t ucValue) { videoaccessSetOption(GFX_C_OptionBit3, ucValue != 0); }
void GFX_fn_vSetRenderOptionBit28(uint8_t ucValue) { videoaccessSetOption(GFX_C_OptionBit28, ucValue != 0); }
void GFX_fn_vSetRenderOptionBit22() { videoaccessSetOption(GFX_k_RenderOptionStarted, true); }
