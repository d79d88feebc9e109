#pragma once
// The video settings, the screen fade and a few device answers as the menus,
// the AI natives and the world code reach them through the rendering layer,
// and the setters of the render options word. Without a driver the setters
// do nothing and the getters answer 0 or false.
#include <cstdint>

struct GDRV_st_VideoSettings;

// ---- Video settings -----------------------------------------------------------------------------------
float GFX_fn_fGetGamma();
float GFX_fn_fGetContrast();
float GFX_fn_fGetLuminance();
// Stores the three values and sets the device gamma ramp built from them.
void GFX_fn_vSetGammaRamp(float fGamma, float fContrast, float fLuminance);
// Display-flags bits 5 to 9 (the index is kept to its five bits).
void GFX_fn_vSetAntiAliasIndex(uint32_t ulIndex);
// The wanted anti-aliasing mode value.
void GFX_fn_vSetAntiAliasMode(uint32_t ulValue);
// The wanted resolution.
void GFX_fn_vSetResolution(uint16_t uwWidth, uint16_t uwHeight);
void GFX_fn_vSetFullScreen(bool bFullScreen);
bool GFX_fn_bIsFullScreen();
// Display-flags bit 11.
bool GFX_fn_bShadowsOn();
void GFX_fn_vSetFarClipCoef(float fValue);
float GFX_fn_fGetFarClipCoef();
// Display-flags bit 14.
void GFX_fn_vSetLowerTextureRes(bool bLower);
bool GFX_fn_bLowerTextureRes();
GDRV_st_VideoSettings* GFX_fn_pGetVideoSettings();
void GFX_fn_vSaveVideoSettings();
void GFX_fn_vLoadDefaultVideoSettings();
// 0 other, 1 NVIDIA, 2 ATI.
uint32_t GFX_fn_ulGetGpuVendor();
// The device accepts A16B16G16R16F render targets.
bool GFX_fn_bCanRenderHalfFloat();

// ---- Screen fade ------------------------------------------------------------------------------------------
// A full-screen fade to or from the colour (direction 0 out, 1 in).
void GFX_fn_vStartScreenFade(uint32_t ulColour, float fFadeTime, float fHoldTime, uint8_t ucDirection);
// Shortens the running fade; (0, 0) ends it at once.
void GFX_fn_vShortenScreenFade(float fFadeTime, float fHoldTime);
// The screen fully covered at once: alpha 0xFF, both levels 1.0, direction 1.
void GFX_fn_vCoverScreen();
// The fade runs in that direction (its levels add up to more than 0).
bool GFX_fn_bIsScreenFadeActive(uint8_t ucDirection);

// ---- Render options (GFX_g_ulRenderOptions) ----------------------------------------------------------------
// Bits 0 and 22 are GFX_k_RenderOptionShadows and GFX_k_RenderOptionStarted (GFX_Render.h).
constexpr uint32_t GFX_C_OptionBit1 = 0x2u;
constexpr uint32_t GFX_C_OptionBit3 = 0x8u;
constexpr uint32_t GFX_C_OptionBit28 = 0x10000000u;
// Bit 0 and the driver's DisplayShadow flag = bit 0 of the flag.
void GFX_fn_vSetShadows(uint32_t ulFlag);
// Bits 1, 3 and 28 = the byte (not 0); bit 22 set whatever it is given.
void GFX_fn_vSetRenderOptionBit1(uint8_t ucValue);
void GFX_fn_vSetRenderOptionBit3(uint8_t ucValue);
void GFX_fn_vSetRenderOptionBit28(uint8_t ucValue);
void GFX_fn_vSetRenderOptionBit22();
