/*
 * Runs the full-screen colour fade, presents the frame, maintains the gamma ramp and binds
 * textures. A fade is started with a colour, a direction and two times; while it is active,
 * GDRV_fn_bPresent draws it over the finished frame, and that drawing also moves it forward. Its
 * state is a hold level and a fade level that run from 1 down to 0, each at its own rate. Gamma
 * settings are stored per channel in the driver, turned into 256-entry tables and sent to the
 * device together.
 */
#include "engine/rendering/driver/detail/GDRV_ScreenFade.h"

#include <algorithm>
#include <cmath>

#include "engine/rendering/driver/detail/GDRV_Driver.h"
#include "engine/rendering/driver/detail/GDRV_RenderStates.h"
#include "engine/rendering/driver/detail/GDRV_RenderTargets.h"
#include "engine/rendering/driver/detail/GDRV_TextureHandle.h"
#include "engine/foundation/base/BAS_Threads.h"

namespace {

constexpr float kGammaEpsilon = 0.000001f;

// Replaces the top byte and keeps the colour: 0x80112233 with alpha 0xFF becomes 0xFF112233. Alpha
// must be at most 255, as higher bits are shifted out.
void SetAlpha(GDRV_st_ScreenFade* fade, uint32_t alpha) {
    fade->m_ulColour = (fade->m_ulColour & 0x00FFFFFFu) | (alpha << 24);
}

bool Same(float a, float b) { return std::fabs(a - b) <= kGammaEpsilon; }

// Entries of one channel of the ramp.
void ComputeChannel(WORD* entries, float gamma, float contrast, float brightness) {
    // Contrast scales around the middle value 0.5, then gamma bends the curve and brightness
    // shifts it. With gamma 2, contrast 1 and brightness 0, entry 64 is 0.251, its root is 0.501,
    // and the stored value is about 32831. Gamma must not be 0.
    for (int i = 0; i < 256; ++i) {
        float v = contrast * (static_cast<float>(i) / 255.0f - 0.5f) + 0.5f;
        // Keeps the base of pow from going negative, which strong contrast would otherwise cause
        // for dark entries.
        v = std::clamp(v, 0.0f, 1.0f);
        float w = std::pow(v, 1.0f / gamma) + brightness;
        // Brightness can push the value out of range again, and the conversion to WORD needs 0 to
        // 1.
        w = std::clamp(w, 0.0f, 1.0f);
        entries[i] = static_cast<WORD>(w * 65535.0f);
    }
}

bool ChannelUnchanged(const GDRV_st_GammaState& g, int c, float gamma, float contrast, float brightness) {
    return Same(g.m_afGamma[c], gamma) && Same(g.m_afContrast[c], contrast) && Same(g.m_afBrightness[c], brightness);
}

void ComputeOneChannel(GDRV_cl_Driver* driver, int c, WORD* entries, float gamma, float contrast, float brightness,
                       uint8_t force) {
    GDRV_st_GammaState& g = driver->m_stGamma;
    // Skips 256 pow calls when the settings are the same within the tolerance, unless the caller
    // forces the work.
    if (!force && ChannelUnchanged(g, c, gamma, contrast, brightness)) return;
    g.m_afGamma[c] = gamma;
    g.m_afContrast[c] = contrast;
    g.m_afBrightness[c] = brightness;
    ComputeChannel(entries, gamma, contrast, brightness);
    // Only the table in memory has changed here; sending it to the device is a separate step.
    g.m_ucRampChanged = 1;
}

struct FadeVertex {
    float x, y, z, rhw;
    DWORD colour;
};
// The vertices go to the device as raw memory with this size as the stride, so the struct must
// stay packed and agree with m_pstFadeDeclaration.
static_assert(sizeof(FadeVertex) == 20);

}  // namespace

// ---- Fade ---------------------------------------------------------------------------------------------

void GDRV_fn_vStartScreenFade(GDRV_st_ScreenFade* pstFade, uint32_t ulColour, uint8_t ucDirection, float fFadeTime,
                              float fHoldTime) {
    pstFade->m_ulColour = ulColour;
    pstFade->m_ucDirection = ucDirection;
    // Must follow the colour assignment, because it replaces the alpha the caller passed. A
    // fade-in starts opaque and clears; the other direction starts transparent and covers the
    // screen.
    SetAlpha(pstFade, ucDirection == GDRV_C_FadeIn ? 0xFFu : 0u);
    // If both times are at or below the minimum, levels and rates stay as they were and only
    // colour, alpha and direction change.
    if (fFadeTime > GDRV_C_MinFadeTime || fHoldTime > GDRV_C_MinFadeTime) {
        pstFade->m_fHoldLevel = 1.0f;
        pstFade->m_fFadeLevel = 1.0f;
        // Rates are level per second, so a fade of 2 seconds gives 0.5. The lower limit on the
        // time avoids a division by zero.
        pstFade->m_fFadeRate = 1.0f / std::max(fFadeTime, GDRV_C_MinFadeTime);
        pstFade->m_fHoldRate = 1.0f / std::max(fHoldTime, GDRV_C_MinFadeTime);
    }
}

void GDRV_fn_vFadeScreen(uint32_t ulColour, float fFadeTime, float fHoldTime, uint8_t ucDirection) {
    if (GDRV_g_pstDriver == nullptr) return;
    GDRV_fn_vStartScreenFade(&GDRV_g_pstDriver->m_stScreenFade, ulColour, ucDirection, fFadeTime, fHoldTime);
}

void GDRV_fn_vShortenScreenFade(GDRV_st_ScreenFade* pstFade, float fFadeTime, float fHoldTime) {
    if (fHoldTime < pstFade->m_fHoldLevel) {
        if (fHoldTime == 0.0f) {
            pstFade->m_fHoldLevel = 0.0f;
        } else {
            pstFade->m_fHoldRate = 1.0f / std::max(fHoldTime, GDRV_C_MinFadeTime);
        }
    }
    if (fFadeTime < pstFade->m_fFadeLevel) {
        if (fFadeTime == 0.0f) {
            pstFade->m_fFadeLevel = 0.0f;
        } else {
            pstFade->m_fFadeRate = 1.0f / std::max(fFadeTime, GDRV_C_MinFadeTime);
        }
    }
}

void GDRV_fn_vShortenFade(float fFadeTime, float fHoldTime) {
    if (GDRV_g_pstDriver == nullptr) return;
    GDRV_fn_vShortenScreenFade(&GDRV_g_pstDriver->m_stScreenFade, fFadeTime, fHoldTime);
}

void GDRV_fn_vUpdateScreenFade(GDRV_st_ScreenFade* pstFade, float fElapsed) {
    // A fade-in holds first and clears afterwards; the other direction covers first and then
    // holds. The order matters because each phase waits for the other level to reach 0.
    if (pstFade->m_ucDirection == GDRV_C_FadeIn) {
        if (pstFade->m_fHoldLevel > 0.0f) {
            pstFade->m_fHoldLevel = std::max(0.0f, pstFade->m_fHoldLevel - pstFade->m_fHoldRate * fElapsed);
            // The fade begins on the next call; time left over from the last hold step is not
            // carried across.
            return;
        }
        pstFade->m_fFadeLevel = std::max(0.0f, pstFade->m_fFadeLevel - pstFade->m_fFadeRate * fElapsed);
        // With rate 0.5 and a step of 0.1 the level drops from 1 to 0.95, and the alpha becomes
        // 242.
        SetAlpha(pstFade, static_cast<uint32_t>(pstFade->m_fFadeLevel * 255.0f));
        return;
    }
    if (pstFade->m_fFadeLevel > 0.0f) {
        pstFade->m_fFadeLevel = std::max(0.0f, pstFade->m_fFadeLevel - pstFade->m_fFadeRate * fElapsed);
        // Alpha grows as the level falls: at level 0.95 it is 12, and at level 0 it is 255.
        SetAlpha(pstFade, static_cast<uint32_t>((1.0f - pstFade->m_fFadeLevel) * 255.0f));
        return;
    }
    // Once the screen is covered, the hold level counts down at full opacity. When it reaches 0
    // the fade is no longer active, so GDRV_fn_bPresent stops drawing it.
    pstFade->m_fHoldLevel = std::max(0.0f, pstFade->m_fHoldLevel - pstFade->m_fHoldRate * fElapsed);
    SetAlpha(pstFade, 0xFFu);
}

bool GDRV_fn_bIsFading(uint8_t ucDirection) {
    if (GDRV_g_pstDriver == nullptr) return false;
    const GDRV_st_ScreenFade& fade = GDRV_g_pstDriver->m_stScreenFade;
    // A fade that runs in the other direction counts as not fading.
    return fade.m_ucDirection == ucDirection && GDRV_fn_bScreenFadeActive(&fade);
}

void GDRV_fn_vSetFadeOpaque() {
    if (GDRV_g_pstDriver != nullptr) GDRV_fn_vInitScreenFade(&GDRV_g_pstDriver->m_stScreenFade);
}

// Restarts as a fully opaque fade-in. Colour and rates are kept, so the hold and the clearing run
// at the speed set earlier.
void GDRV_fn_vInitScreenFade(GDRV_st_ScreenFade* pstFade) {
    SetAlpha(pstFade, 0xFFu);
    pstFade->m_fHoldLevel = 1.0f;
    pstFade->m_fFadeLevel = 1.0f;
    pstFade->m_ucDirection = GDRV_C_FadeIn;
}

void GDRV_fn_vResetScreenFade(GDRV_st_ScreenFade* pstFade) {
    pstFade->m_ulColour = 0xFF000000u;
    // A rate of 0.625 per second means 1.6 seconds for the hold and another 1.6 for the fade.
    pstFade->m_fFadeRate = 0.625f;
    pstFade->m_fHoldRate = 0.625f;
    pstFade->m_fHoldLevel = 1.0f;
    pstFade->m_fFadeLevel = 1.0f;
    pstFade->m_ucDirection = GDRV_C_FadeIn;
}

uint32_t GDRV_fn_ulScreenFadeActive(const GDRV_st_ScreenFade* pstFade) {
    // The update clamps both levels at 0, so the sum is positive exactly while one of the phases
    // still has something left.
    return pstFade->m_fHoldLevel + pstFade->m_fFadeLevel > 0.0f ? 1u : 0u;
}

bool GDRV_fn_bScreenFadeActive(const GDRV_st_ScreenFade* pstFade) { return GDRV_fn_ulScreenFadeActive(pstFade) != 0; }

// Needs a valid device, which GDRV_fn_bPresent has tested before calling.
void GDRV_fn_vDrawScreenFade(GDRV_cl_Driver* pstDriver, float fWidth, float fHeight) {
    IDirect3DDevice9* device = pstDriver->m_pstDevice;
    GDRV_fn_vBeginScene(pstDriver);
    GDRV_fn_vSetPixelShader(pstDriver, pstDriver->m_pstPassThroughPixelShader);
    device->SetVertexDeclaration(pstDriver->m_pstFadeDeclaration);
    // The states are pushed before they are overwritten below. Each push needs its matching pop
    // after the draw, so a state added here must be added there too.
    GDRV_fn_vPushRenderState(pstDriver, D3DRS_ZENABLE);
    GDRV_fn_vPushRenderState(pstDriver, D3DRS_CULLMODE);
    GDRV_fn_vPushRenderState(pstDriver, D3DRS_ALPHABLENDENABLE);
    GDRV_fn_vPushRenderState(pstDriver, D3DRS_ALPHATESTENABLE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, 0);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    device->SetRenderState(D3DRS_ZENABLE, 0);
    const DWORD colour = pstDriver->m_stScreenFade.m_ulColour;
    // Corners in back-buffer pixels, in strip order: top left, top right, bottom left, bottom
    // right. Four vertices make the two triangles, and culling is off, so their winding does not
    // matter.
    const FadeVertex quad[4] = {
        {0.0f, 0.0f, 0.0f, 1.0f, colour},
        {fWidth, 0.0f, 0.0f, 1.0f, colour},
        {0.0f, fHeight, 0.0f, 1.0f, colour},
        {fWidth, fHeight, 0.0f, 1.0f, colour},
    };
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(FadeVertex));
    GDRV_fn_vPopRenderState(pstDriver, D3DRS_ZENABLE);
    GDRV_fn_vPopRenderState(pstDriver, D3DRS_ALPHABLENDENABLE);
    GDRV_fn_vPopRenderState(pstDriver, D3DRS_ALPHATESTENABLE);
    GDRV_fn_vPopRenderState(pstDriver, D3DRS_CULLMODE);
    GDRV_fn_vEndScene(pstDriver);
    const float frame = TIM_g_pstTimer != nullptr ? TIM_g_pstTimer->m_fRawFrameDelta : 0.0f;
    // Advances the fade after drawing, so the first frame shows the starting alpha. The step is
    // limited so that one very long frame cannot skip the whole fade.
    GDRV_fn_vUpdateScreenFade(&pstDriver->m_stScreenFade, std::min(frame, GDRV_C_MaxFadeStep));
}

// ---- Present --------------------------------------------------------------------------------------------

bool GDRV_fn_bPresent() {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    // Without a driver or device nothing is presented, yet the result is still true.
    if (driver == nullptr || driver->m_pstDevice == nullptr) return true;
    // The fade goes on last so that it covers everything drawn before it. Without present
    // parameters the size is unknown, and the fade is then neither drawn nor advanced.
    if (GDRV_fn_bScreenFadeActive(&driver->m_stScreenFade) && driver->m_pstPresentParameters != nullptr) {
        GDRV_fn_vDrawScreenFade(driver, static_cast<float>(driver->m_pstPresentParameters->BackBufferWidth),
                                static_cast<float>(driver->m_pstPresentParameters->BackBufferHeight));
    }
    driver->m_pstDevice->Present(nullptr, nullptr, nullptr, nullptr);
    ++GDRV_g_stFrameCallCounts.m_ulPresent;
    return true;
}

// ---- Gamma ----------------------------------------------------------------------------------------------------

void GDRV_fn_vComputeGammaRamp(GDRV_cl_Driver* pstDriver, float fGamma, float fContrast, float fBrightness,
                               uint8_t ucForce) {
    GDRV_st_GammaState& g = pstDriver->m_stGamma;
    // Returns only if all three channels already match; the upload and the video settings are
    // skipped as well.
    if (!ucForce && ChannelUnchanged(g, 0, fGamma, fContrast, fBrightness) &&
        ChannelUnchanged(g, 1, fGamma, fContrast, fBrightness) &&
        ChannelUnchanged(g, 2, fGamma, fContrast, fBrightness)) {
        return;
    }
    for (int c = 0; c < 3; ++c) {
        g.m_afGamma[c] = fGamma;
        g.m_afContrast[c] = fContrast;
        g.m_afBrightness[c] = fBrightness;
    }
    ComputeChannel(g.m_stRamp.red, fGamma, fContrast, fBrightness);
    // All channels share the same settings, so the red table is computed once and copied to the
    // other two.
    std::copy(g.m_stRamp.red, g.m_stRamp.red + 256, g.m_stRamp.green);
    std::copy(g.m_stRamp.red, g.m_stRamp.red + 256, g.m_stRamp.blue);
    GDRV_fn_vSetGammaRamp(pstDriver, &g.m_stRamp);
    pstDriver->m_stVideoSettings.m_fGamma = fGamma;
    pstDriver->m_stVideoSettings.m_fContrast = fContrast;
    pstDriver->m_stVideoSettings.m_fLuminance = fBrightness;
}

// Updates the red table only. The caller has to send the ramp afterwards, as
// GDRV_fn_vApplyGammaRamp does once all three channels are ready.
void GDRV_fn_vComputeGammaRed(GDRV_cl_Driver* pstDriver, float fGamma, float fContrast, float fBrightness,
                              uint8_t ucForce) {
    ComputeOneChannel(pstDriver, 0, pstDriver->m_stGamma.m_stRamp.red, fGamma, fContrast, fBrightness, ucForce);
}

void GDRV_fn_vComputeGammaGreen(GDRV_cl_Driver* pstDriver, float fGamma, float fContrast, float fBrightness,
                                uint8_t ucForce) {
    ComputeOneChannel(pstDriver, 1, pstDriver->m_stGamma.m_stRamp.green, fGamma, fContrast, fBrightness, ucForce);
}

void GDRV_fn_vComputeGammaBlue(GDRV_cl_Driver* pstDriver, float fGamma, float fContrast, float fBrightness,
                               uint8_t ucForce) {
    ComputeOneChannel(pstDriver, 2, pstDriver->m_stGamma.m_stRamp.blue, fGamma, fContrast, fBrightness, ucForce);
}

void GDRV_fn_vApplyGammaRamp(GDRV_cl_Driver* pstDriver, uint8_t ucForce) {
    GDRV_st_GammaState& g = pstDriver->m_stGamma;
    // Comparing green and blue with red is enough to decide whether one table can serve all
    // channels.
    const bool allEqual = Same(g.m_afGamma[0], g.m_afGamma[1]) && Same(g.m_afGamma[0], g.m_afGamma[2]) &&
                          Same(g.m_afContrast[0], g.m_afContrast[1]) && Same(g.m_afContrast[0], g.m_afContrast[2]) &&
                          Same(g.m_afBrightness[0], g.m_afBrightness[1]) &&
                          Same(g.m_afBrightness[0], g.m_afBrightness[2]);
    if (allEqual) {
        GDRV_fn_vComputeGammaRamp(pstDriver, g.m_afGamma[0], g.m_afContrast[0], g.m_afBrightness[0], ucForce);
        return;
    }
    // The stored settings are passed back in, so a table is recomputed only when ucForce is set.
    // The upload below happens either way.
    GDRV_fn_vComputeGammaRed(pstDriver, g.m_afGamma[0], g.m_afContrast[0], g.m_afBrightness[0], ucForce);
    GDRV_fn_vComputeGammaGreen(pstDriver, g.m_afGamma[1], g.m_afContrast[1], g.m_afBrightness[1], ucForce);
    GDRV_fn_vComputeGammaBlue(pstDriver, g.m_afGamma[2], g.m_afContrast[2], g.m_afBrightness[2], ucForce);
    GDRV_fn_vSetGammaRamp(pstDriver, &g.m_stRamp);
}

void GDRV_fn_vSetGammaRamp(GDRV_cl_Driver* pstDriver, const D3DGAMMARAMP* pstRamp) {
    pstDriver->m_pstDevice->SetGammaRamp(0, D3DSGR_CALIBRATE, pstRamp);
}

// ---- Textures ------------------------------------------------------------------------------------------------

void GDRV_fn_vSetTexture(GDRV_cl_Driver* pstDriver, uint32_t ulStage, const MAT_cl_Texture* pstRecord) {
    // A null record clears the stage instead of leaving the previous texture bound.
    if (pstRecord == nullptr) {
        pstDriver->m_pstDevice->SetTexture(ulStage, nullptr);
        return;
    }
    pstDriver->m_pstDevice->SetTexture(ulStage, pstRecord->m_pstTexture);
    // The current palette belongs to the device and not to a stage, so the last paletted texture
    // bound decides which palette is used.
    if (pstRecord->m_pstPalette != nullptr) {
        pstDriver->m_pstDevice->SetCurrentTexturePalette(pstRecord->m_ulPaletteNumber);
    }
}
