#include "engine/rendering/driver/detail/GDRV_Waves.h"

#include <cmath>

#include "engine/rendering/driver/detail/GDRV_RendererContext.h"
#include "engine/foundation/math/MATH.h"

namespace {

// The horizontal travel factor Q / k cos f. A wave number of 0 has no
// horizontal travel: Q / k would divide by it and spread an infinity or a
// NaN into every point the waves carry.
float WaveSideFactor(float q, float k, float f) { return k != 0.0f ? (q / k) * std::cos(f) : 0.0f; }

}  // namespace

void GDRV_fn_vAddWave(const GDRV_st_Wave* pstWave) {
    GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    if (!context || !pstWave || context->m_ulWaveCount >= GDRV_C_WaveMax) return;
    context->m_astWaves[context->m_ulWaveCount++] = *pstWave;
}

void GDRV_fn_vRotate2D(const float afIn[2], float afOut[2], float fAngle) {
    const float c = std::cos(fAngle);
    const float n = std::sin(fAngle);
    const float x = afIn[0];
    const float y = afIn[1];
    afOut[0] = x * c - y * n;
    afOut[1] = x * n + y * c;
}

void GDRV_fn_vGetSingleWaveOffset(const MATH_st_Vector* pstPoint, const float afDirection[2], MATH_st_Vector* pstOut,
                                  float fTime, float fSteepness, float fAmplitude, float fWaveNumber, float fSpeed) {
    const float f = fSpeed * fTime + (afDirection[0] * pstPoint->x + afDirection[1] * pstPoint->y) * fWaveNumber;
    const float h = WaveSideFactor(fSteepness, fWaveNumber, f);
    *pstOut = MATH_st_Vector{afDirection[0] * h, afDirection[1] * h, fAmplitude * std::sin(f)};
}

void GDRV_fn_vGetWaveOffset(const MATH_st_Vector* pstPoint, MATH_st_Vector* pstOut, float fAngle, float fVerticalScale) {
    const MATH_st_Vector point = *pstPoint;
    *pstOut = point;
    const GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    if (!context) return;
    const uint32_t count = context->m_ulWaveCount < GDRV_C_WaveMax ? context->m_ulWaveCount : GDRV_C_WaveMax;
    if (count == 0) return;
    const float c = std::cos(fAngle);
    const float n = std::sin(fAngle);
    // The time the last draw used, so that what floats matches what is drawn.
    const float t = context->m_fFrameValue;
    for (uint32_t i = 0; i < count; ++i) {
        const GDRV_st_Wave& wave = context->m_astWaves[i];
        const float dx = wave.m_fDirectionX * c - wave.m_fDirectionY * n;
        const float dy = wave.m_fDirectionX * n + wave.m_fDirectionY * c;
        const float f = wave.m_fSpeed * t + (dx * point.x + dy * point.y) * wave.m_fWaveNumber;
        const float h = WaveSideFactor(wave.m_fSteepness, wave.m_fWaveNumber, f);
        pstOut->x += dx * h;
        pstOut->y += dy * h;
        pstOut->z += wave.m_fAmplitude * fVerticalScale * std::sin(f);
    }
}
