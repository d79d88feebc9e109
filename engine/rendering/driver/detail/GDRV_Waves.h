#pragma once
// The renderer's wave set: up to four directional waves summed as Gerstner
// waves. The surface is the x, y plane with z up. The set lives in the
// renderer context; its owner resets it, adds waves and closes it.
#include <cstdint>

struct MATH_st_Vector;

constexpr uint32_t GDRV_C_WaveMax = 4;
constexpr uint32_t GDRV_C_WaveWords = 7;

// One wave, seven floats stored and copied as a block.
struct GDRV_st_Wave {
    float m_fDirectionX;   // horizontal direction of travel, not normalised
    float m_fDirectionY;
    float m_fReserved;     // copied, never read here
    float m_fSteepness;    // Q: horizontal amplitude factor
    float m_fAmplitude;    // A: vertical amplitude
    float m_fWaveNumber;   // k: radians per unit of distance
    float m_fSpeed;        // w: radians per second of draw time
};
static_assert(sizeof(GDRV_st_Wave) == GDRV_C_WaveWords * 4, "a wave is seven floats");

// Copies the wave into the next place while fewer than four are in use; a
// fifth wave is ignored. Nothing without a renderer context.
void GDRV_fn_vAddWave(const GDRV_st_Wave* pstWave);
// out = the point carried by every wave at the renderer's draw time: each
// wave's direction is turned by the angle; with f = w t + (Dx x + Dy y) k
// and h = (Q / k) cos f, the point moves by (Dx h, Dy h, A s sin f). No
// wave (or no renderer context): out = the point. out may be the point.
void GDRV_fn_vGetWaveOffset(const MATH_st_Vector* pstPoint, MATH_st_Vector* pstOut, float fAngle, float fVerticalScale);
// The displacement of one wave alone at the time t, direction as given
// (already turned): (Dx h, Dy h, A sin f).
void GDRV_fn_vGetSingleWaveOffset(const MATH_st_Vector* pstPoint, const float afDirection[2], MATH_st_Vector* pstOut,
                                  float fTime, float fSteepness, float fAmplitude, float fWaveNumber, float fSpeed);
// Turns a 2D vector by the angle; out may be in.
void GDRV_fn_vRotate2D(const float afIn[2], float afOut[2], float fAngle);
