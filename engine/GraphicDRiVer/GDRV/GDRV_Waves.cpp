/*
 * Moves a point by the sum of the renderer's waves at the current scene time. Each wave adds a
 * horizontal shift along its turned direction and a vertical one, and the sums build up in the
 * output point.
 */
#include "engine/GraphicDRiVer/GDRV/GDRV_Waves.h"

#include <cmath>
#include <cstring>

#include "engine/GraphicDRiVer/GDRV/GDRV_RendererContext.h"
#include "engine/math/MATH_Vector.h"

void GDRV_fn_vGetWaveOffset(const MATH_st_Vector* pstPoint, MATH_st_Vector* pstOut, float fAngle, float fVerticalScale) {
    // The local copy keeps the phase of each wave on the unmoved point, even when pstOut is
    // pstPoint, so the waves' order does not affect their phases.
    const MATH_st_Vector point = *pstPoint;
    *pstOut = point;
    const GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    if (!context) return;
    const uint32_t count = context->m_ucWaveCount < GDRV_C_WaveMax ? context->m_ucWaveCount : GDRV_C_WaveMax;
    if (count == 0) return;
    const float c = std::cos(fAngle);
    const float n = std::sin(fAngle);
    // The scene time is the draw time of the waves.
    const float t = context->m_fTime;
    for (uint32_t i = 0; i < count; ++i) {
        float wave[GDRV_C_WaveWords];
        static_assert(sizeof wave == sizeof context->m_aaulWaves[i], "a wave is seven floats");
        std::memcpy(wave, context->m_aaulWaves[i], sizeof wave);
        const float k = wave[GDRV_C_WaveNumber];
        const float dx = wave[GDRV_C_WaveDirectionX] * c - wave[GDRV_C_WaveDirectionY] * n;
        const float dy = wave[GDRV_C_WaveDirectionX] * n + wave[GDRV_C_WaveDirectionY] * c;
        const float f = wave[GDRV_C_WaveSpeed] * t + (dx * point.x + dy * point.y) * k;
        // A wave number of 0 has no horizontal travel (Q / k would divide by it).
        const float h = k != 0.0f ? (wave[GDRV_C_WaveSteepness] / k) * std::cos(f) : 0.0f;
        pstOut->x += dx * h;
        pstOut->y += dy * h;
        pstOut->z += wave[GDRV_C_WaveAmplitude] * fVerticalScale * std::sin(f);
    }
}
