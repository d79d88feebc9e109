#pragma once
// The end of every frame: the full-screen colour fade drawn over the
// finished picture, then the present. Also the device gamma ramp computed
// from the user's gamma, contrast and brightness, and the binding of
// texture records to sampler stages.
#include <cstdint>

#include "platform/d3d9/d3d9_api.h"

struct GDRV_cl_Driver;
struct GDRV_st_ScreenFade;
struct MAT_cl_Texture;

// Fade directions.
constexpr uint8_t GDRV_C_FadeOut = 0;  // the colour covers the picture, then holds
constexpr uint8_t GDRV_C_FadeIn = 1;   // the colour holds, then the picture appears
// Shortest time used in the rates (seconds).
constexpr float GDRV_C_MinFadeTime = 0.0001f;
// Longest frame time a fade advances by (seconds).
constexpr float GDRV_C_MaxFadeStep = 0.2f;

// ---- Fade -------------------------------------------------------------------------------------
void GDRV_fn_vStartScreenFade(GDRV_st_ScreenFade* pstFade, uint32_t ulColour, uint8_t ucDirection, float fFadeTime,
                              float fHoldTime);
// The same on the driver's fade.
void GDRV_fn_vFadeScreen(uint32_t ulColour, float fFadeTime, float fHoldTime, uint8_t ucDirection);
void GDRV_fn_vShortenScreenFade(GDRV_st_ScreenFade* pstFade, float fFadeTime, float fHoldTime);
void GDRV_fn_vShortenFade(float fFadeTime, float fHoldTime);
void GDRV_fn_vUpdateScreenFade(GDRV_st_ScreenFade* pstFade, float fElapsed);
// The driver's fade has that direction and is running.
bool GDRV_fn_bIsFading(uint8_t ucDirection);
// Covers the screen at once (rates unchanged).
void GDRV_fn_vSetFadeOpaque();
void GDRV_fn_vInitScreenFade(GDRV_st_ScreenFade* pstFade);
// Start-up values: black held 1.6 s, then faded in over 1.6 s.
void GDRV_fn_vResetScreenFade(GDRV_st_ScreenFade* pstFade);
uint32_t GDRV_fn_ulScreenFadeActive(const GDRV_st_ScreenFade* pstFade);
bool GDRV_fn_bScreenFadeActive(const GDRV_st_ScreenFade* pstFade);
// Draws the fade over the whole target and advances it by the engine's raw
// frame time (at most 0.2 s).
void GDRV_fn_vDrawScreenFade(GDRV_cl_Driver* pstDriver, float fWidth, float fHeight);

// ---- Present ------------------------------------------------------------------------------------
// Draws a running fade, then presents. True whatever Present answers: a lost
// device is found by the next device check.
bool GDRV_fn_bPresent();

// ---- Gamma ------------------------------------------------------------------------------------------
void GDRV_fn_vComputeGammaRamp(GDRV_cl_Driver* pstDriver, float fGamma, float fContrast, float fBrightness,
                               uint8_t ucForce);
// One channel only: stores its values and marks the ramp changed; the device
// is not called.
void GDRV_fn_vComputeGammaRed(GDRV_cl_Driver* pstDriver, float fGamma, float fContrast, float fBrightness,
                              uint8_t ucForce);
void GDRV_fn_vComputeGammaGreen(GDRV_cl_Driver* pstDriver, float fGamma, float fContrast, float fBrightness,
                                uint8_t ucForce);
void GDRV_fn_vComputeGammaBlue(GDRV_cl_Driver* pstDriver, float fGamma, float fContrast, float fBrightness,
                               uint8_t ucForce);
void GDRV_fn_vApplyGammaRamp(GDRV_cl_Driver* pstDriver, uint8_t ucForce);
void GDRV_fn_vSetGammaRamp(GDRV_cl_Driver* pstDriver, const D3DGAMMARAMP* pstRamp);

// ---- Textures -------------------------------------------------------------------------------------------
// The record's texture on the stage (and its palette when it has one); a null
// record leaves the stage without a texture.
void GDRV_fn_vSetTexture(GDRV_cl_Driver* pstDriver, uint32_t ulStage, const MAT_cl_Texture* pstRecord);
