/*
 * Stores the shadow split and lighting zone in the shared renderer context, and turns lights and
 * fog settings into shading values. The setters do nothing while there is no context. Folding a
 * light adds to a six-face ambient cube owned by the caller, so several lights can be summed by
 * repeated calls. The fog step reads an environment record, the render globals and the context's
 * far distance, and writes up to two pixel-shader registers.
 */
#include "engine/GraphicDRiVer/Renderer/GDRV_RenderServices.h"

#include <cmath>
#include <cstring>

#include "engine/GraphicDRiVer/GDRV/GDRV_Driver.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_Environment.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_RenderStates.h"
#include "engine/GraphicDRiVer/LIG/LIG_Light.h"

namespace {
constexpr float kFogMinimumExtra = 0.2f;
constexpr float kFogRaisedStart = 10.0f;
constexpr uint8_t kFogBlackMaterial = 0x09;
}  // namespace

void GDRV_fn_vSetShadowSplit(uint32_t ulSplit) {
    GDRV_st_RendererContext* context = GDRV_g_pstRendererContext;
    // A split above 3 is ignored and the previous one stays in force.
    if (!context || ulSplit > 3) return;
    context->m_ucShadowSplit = static_cast<uint8_t>(ulSplit);
}

void GDRV_fn_vSetZoneBlend(GDRV_st_LightingZone* pstZone, float fBlend) {
    GDRV_st_RendererContext* context = GDRV_g_pstRendererContext;
    if (!context) return;
    // Only the pointer is kept, so the zone must outlive its use here;
    // GDRV_fn_vSetDefaultEnvironment drops it again.
    context->m_pstCurrentZone = pstZone;
    context->m_fZoneBlend = fBlend;
}

void GDRV_fn_vSetDefaultEnvironment() {
    GDRV_st_RendererContext* context = GDRV_g_pstRendererContext;
    if (!context) return;
    context->m_pstCurrentZone = nullptr;
    context->m_fZoneBlend = 0.0f;
}

void GDRV_fn_vFoldLightIntoAmbient(const LIG_st_Light* pstLight, float aafAmbient[6][4], const float* pfPosition) {
    if (!pstLight || !aafAmbient || !pfPosition) return;
    float toLight[3];   // from the object towards the light, normalised
    float weight = 1.0f;
    if (pstLight->m_ucKind == LIG_k_KindDirectional) {
        // The light table's record gives the direction in its second row.
        const MATH_st_Matrix* record = LIG_fn_pstLightRecord(pstLight->m_uwSlotId);
        // A light without a record counts as shining straight down -z, which makes the direction
        // towards it (0, 0, 1).
        const MATH_st_Vector d = record ? record->Y : MATH_st_Vector{0.0f, 0.0f, -1.0f};
        toLight[0] = -d.x;
        toLight[1] = -d.y;
        toLight[2] = -d.z;
    } else if (pstLight->m_ucKind == LIG_k_KindPoint || pstLight->m_ucKind == LIG_k_KindSpot) {
        const MATH_st_Vector p = LIG_fn_stLightPosition(pstLight);
        toLight[0] = p.x - pfPosition[0];
        toLight[1] = p.y - pfPosition[1];
        toLight[2] = p.z - pfPosition[2];
        const float distance = std::sqrt(toLight[0] * toLight[0] + toLight[1] * toLight[1] + toLight[2] * toLight[2]);
        const float span = pstLight->m_fFar - pstLight->m_fNear;
        // Linear falloff from the near to the far distance: with near 10 and far 30, a distance of
        // 20 gives (30 - 20) / 20 = 0.5, and a distance of 5 gives 1.25, clamped to 1 below. An
        // empty span becomes a hard edge at the near distance instead of a division by zero.
        weight = span > 0.0f ? (pstLight->m_fFar - distance) / span : (distance <= pstLight->m_fNear ? 1.0f : 0.0f);
        weight = weight < 0.0f ? 0.0f : weight > 1.0f ? 1.0f : weight;
    } else {
        return;
    }
    const float length = std::sqrt(toLight[0] * toLight[0] + toLight[1] * toLight[1] + toLight[2] * toLight[2]);
    // A light exactly at the object's position has no direction, so it is dropped before the
    // division by the length.
    if (length <= 0.0f || weight <= 0.0f) return;
    for (float& c : toLight) c /= length;
    for (uint32_t face = 0; face < 6; ++face) {
        // Faces run +x, -x, +y, -y, +z, -z: face / 2 picks the axis and an odd face flips the
        // sign. A direction of (0.6, 0, -0.8) adds 0.6 to face 0 and 0.8 to face 5, and leaves the
        // other four alone.
        const float facing = (face & 1) ? -toLight[face / 2] : toLight[face / 2];
        if (facing <= 0.0f) continue;
        const float scale = facing * weight * pstLight->m_fIntensity;
        for (uint32_t c = 0; c < 3; ++c) aafAmbient[face][c] += pstLight->m_afColor[c] * scale;
    }
}

bool GDRV_fn_vSetFogConstants(const GDRV_st_Environment* pstEnvironment, uint8_t ucMaterialFlags, uint32_t ulRaiseStart) {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    const GDRV_st_RenderGlobals& globals = GDRV_g_stRenderGlobals;
    const float inflate = std::fabs(globals.m_fInflate) * globals.m_fInflateFactor;
    const float w = inflate > kFogMinimumExtra ? inflate : kFogMinimumExtra;
    const bool on = pstEnvironment && (pstEnvironment->ulFogMode & GDRV_k_FogOn);
    // Without a device nothing is written, yet the answer still tells whether the environment has
    // fog.
    if (!driver || !driver->m_pstDevice) return on;
    // With fog off only the extra register is written; the colour register keeps its former
    // contents, so the false result matters to the caller.
    if (!on) {
        const float extra[4] = {0.0f, 0.0f, w, 0.0f};
        GDRV_fn_vSetPixelShaderConstantF(driver, GDRV_k_FogExtraRegister, extra, 1);
        return false;
    }
    float start = pstEnvironment->fFogStart;
    if (ulRaiseStart && start < kFogRaisedStart) start = kFogRaisedStart;
    const GDRV_st_RendererContext* context = GDRV_g_pstRendererContext;
    const float end = context ? context->m_fFarDistance : 0.0f;
    // The second value is the slope of the fog ramp: start 10 and end 60 give 1 / 50 = 0.02. An
    // end at or before the start gives 0 rather than a negative or infinite slope.
    float extra[4] = {start, end > start ? 1.0f / (end - start) : 0.0f, w, 0.0f};
    float fog[4];
    const uint32_t c = pstEnvironment->ulFogColour;
    const float scale = GDRV_g_bUseHDR ? pstEnvironment->fFogColourScale : 1.0f;
    // Takes red, green and blue from bits 16 to 23, 8 to 15 and 0 to 7: 0xFF8000 becomes about (1,
    // 0.5, 0) before the scale.
    for (uint32_t i = 0; i < 3; ++i) fog[i] = static_cast<float>((c >> (16 - 8 * i)) & 0xFFu) * (1.0f / 255.0f) * scale;
    // Bits 0 and 3 of the material's flag byte together: fog darkens, it adds no colour.
    if ((ucMaterialFlags & kFogBlackMaterial) == kFogBlackMaterial) fog[0] = fog[1] = fog[2] = 0.0f;
    const float d = pstEnvironment->fFogDensity;
    // Mode 1 puts the density into both the slope and the fourth colour value; the other modes
    // leave the slope and store the square. With slope 0.02 and density 0.5 that is 0.01 and 0.5
    // against 0.02 and 0.25.
    if ((pstEnvironment->ulFogMode & 3u) == 1) {
        extra[1] *= d;
        fog[3] = d;
    } else {
        fog[3] = d * d;
    }
    GDRV_fn_vSetPixelShaderConstantF(driver, GDRV_k_FogExtraRegister, extra, 1);
    GDRV_fn_vSetPixelShaderConstantF(driver, GDRV_k_FogRegister, fog, 1);
    return true;
}

// ---- The renderer's own environment ---------------------------------------------------------------

GDRV_st_Environment GDRV_g_stEnvironment;

void GDRV_fn_vGetObjectExtraConstants(float, float aafOut[3][4]) {
    std::memcpy(aafOut, GDRV_g_stRenderGlobals.m_aafObjectExtra, sizeof GDRV_g_stRenderGlobals.m_aafObjectExtra);
}
