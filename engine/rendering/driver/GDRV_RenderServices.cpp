#include "engine/rendering/driver/detail/GDRV_RenderServices.h"

#include <cmath>
#include <cstring>

#include "engine/rendering/driver/detail/GDRV_Driver.h"
#include "engine/rendering/driver/detail/GDRV_Environment.h"
#include "engine/rendering/driver/detail/GDRV_RenderStates.h"
#include "engine/rendering/driver/detail/GDRV_RendererGlobals.h"
#include "engine/rendering/driver/detail/GDRV_ShaderHandle.h"

namespace {
constexpr float kFogMinimumExtra = 0.2f;
constexpr float kFogRaisedStart = 10.0f;
constexpr uint8_t kFogBlackMaterial = 0x09;
constexpr float kFogCameraValue = 0.0075f;
constexpr float kFogMinimumSpan = 0.0001f;
}  // namespace

void GDRV_fn_vSetShadowSplit(uint32_t ulSplit) {
    GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    if (!context || ulSplit > 3) return;
    context->m_ucShadowSplit = static_cast<uint8_t>(ulSplit);
    // The shader reads the split it picked through the fourth split's rows;
    // selector k = split + 1 (0 for split 3). Splits 1 and 2 lie in the right
    // and lower halves of the quadrant pair their atlas matrix addresses.
    const uint32_t source = ulSplit == 0 ? 3u : ulSplit - 1u;
    float rows[3][4];
    std::memcpy(rows, context->m_aafShadowConstants[GDRV_C_SunShadowRegisters + 3 * source], sizeof rows);
    if (ulSplit == 2) rows[0][3] += 0.5f;
    if (ulSplit == 3) rows[1][3] += 0.5f;
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    const int32_t reg = GDRV_g_alPixelRegisters[GDRV_k_SplitRowPixelEntry];
    if (driver && driver->m_pstDevice && reg >= 0)
        GDRV_fn_vSetPixelShaderConstantF(driver, static_cast<uint32_t>(reg) + 9u, &rows[0][0], 3);
}

void GDRV_fn_vSetZoneBlend(GDRV_st_LightingZone* pstZone, float fBlend) {
    GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    if (!context) return;
    context->m_pstCurrentZone = pstZone;
    context->m_fZoneBlend = fBlend;
}

void GDRV_fn_vSetDefaultEnvironment() {
    GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    if (!context) return;
    context->m_pstCurrentZone = nullptr;
    context->m_fZoneBlend = 0.0f;
}

bool GDRV_fn_vSetFogConstants(const GDRV_st_Environment* pstEnvironment, uint8_t ucViewFlags, uint32_t ulRaiseStart) {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    const GDRV_st_RenderGlobals& globals = GDRV_g_stRenderGlobals;
    const float inflate = std::fabs(globals.m_fInflate) * globals.m_fInflateFactor;
    const float w = inflate > kFogMinimumExtra ? inflate : kFogMinimumExtra;
    // No camera record of the engine carries a fog value of its own.
    const float k = kFogCameraValue;
    const bool secondary = GDRV_g_bNoShadowPass != 0;
    const bool on = pstEnvironment && (pstEnvironment->ucFogFlags & GDRV_k_FogOn);
    float extra[4] = {0.0f, 0.0f, w, 0.0f};
    float fog[4] = {0.0f, 1.0f, 1.0f, k * k};
    bool result = false;
    if (!on) {
        // Secondary renders still carry their encoding in c31.
        result = secondary;
    } else {
        float start = pstEnvironment->fFogStart;
        if (ulRaiseStart && start < kFogRaisedStart) start = kFogRaisedStart;
        const GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
        // The view's far distance, the camera's far times the far-clip coefficient.
        const float end = context ? context->m_fFarDistance : 0.0f;
        // A fog starting at (or past) the far plane gives a steep fog, never an infinite constant.
        float span = end - start;
        if (!(span >= kFogMinimumSpan)) span = kFogMinimumSpan;
        extra[0] = start;
        extra[1] = 1.0f / span;
        const uint32_t c = pstEnvironment->ulFogColour;
        const float scale = GDRV_g_bUseHDR ? pstEnvironment->fFogColourScale : 1.0f;
        for (uint32_t i = 0; i < 3; ++i) fog[i] = float((c >> (16 - 8 * i)) & 0xFFu) * (1.0f / 255.0f) * scale;
        bool densityRule = !secondary;
        // An additive light pass adds only the light: the fog colour was laid
        // by the base pass and must not be added again in each light's pass.
        // Bits 0 and 3 together: the fog darkens, it adds no colour.
        const bool lightCurrent = context && (context->m_ulFlags & GDRV_C_RendererLightCurrent);
        if (lightCurrent || (ucViewFlags & kFogBlackMaterial) == kFogBlackMaterial) {
            fog[0] = fog[1] = fog[2] = 0.0f;
        } else if (secondary) {
            fog[0] = 0.0f;
            fog[1] = fog[2] = 1.0f;
        }
        if (secondary) fog[3] = k * k;
        if (densityRule) {
            const float d = pstEnvironment->fFogDensity;
            if ((pstEnvironment->ucFogFlags & 3u) == 1) {
                extra[1] *= d;
                fog[3] = d;
            } else {
                fog[3] = d * d;
            }
        }
        result = true;
    }
    if (driver && driver->m_pstDevice) {
        GDRV_fn_vSetPixelShaderConstantF(driver, GDRV_k_FogExtraRegister, extra, 1);
        if (on || secondary) GDRV_fn_vSetPixelShaderConstantF(driver, GDRV_k_FogRegister, fog, 1);
    }
    return result;
}

// ---- The renderer's own environment ---------------------------------------------------------------

GDRV_st_Environment GDRV_g_stEnvironment;

void GDRV_fn_vUseWhiteEnvironment() {
    GDRV_fn_vEvaluateDayTime(&GDRV_g_stEnvironment, 0.0f);
    if (GDRV_st_RendererContext* context = GDRV_g_pstRenderer) context->m_pstEnvironment = &GDRV_g_stEnvironment;
    GDRV_g_stEnvironment.fCurrentD = 1.0f;
    for (uint32_t i = 0; i < 2; ++i)
        for (float& value : GDRV_g_stEnvironment.stAmbient.m_aafColors[i]) value = 1.0f;
}

void GDRV_fn_vGetObjectExtraConstants(float, float aafOut[3][4]) {
    std::memcpy(aafOut, GDRV_g_stRenderGlobals.m_aafObjectExtra, sizeof GDRV_g_stRenderGlobals.m_aafObjectExtra);
}
