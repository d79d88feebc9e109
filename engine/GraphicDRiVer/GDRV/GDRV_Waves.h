#pragma once
// Points carried by the renderer's wave set (the renderer context's waves:
// up to four of seven floats: direction x and y, a reserved value,
// steepness Q, amplitude A, wave number k and phase speed w). The surface
// is the x, y plane with z up.
#include <cstdint>

struct MATH_st_Vector;

// Each float of a wave record, by index.
constexpr uint32_t GDRV_C_WaveDirectionX = 0;
constexpr uint32_t GDRV_C_WaveDirectionY = 1;
constexpr uint32_t GDRV_C_WaveSteepness = 3;
constexpr uint32_t GDRV_C_WaveAmplitude = 4;
constexpr uint32_t GDRV_C_WaveNumber = 5;
constexpr uint32_t GDRV_C_WaveSpeed = 6;

// out = the point moved by every wave at the renderer's scene time: each
// wave's direction is turned by the angle; with f = w t + (Dx x + Dy y) k
// and h = (Q / k) cos f, the point moves by (Dx h, Dy h, A s sin f). No
// wave (or no renderer context): out = the point. out may be the point.
void GDRV_fn_vGetWaveOffset(const MATH_st_Vector* pstPoint, MATH_st_Vector* pstOut, float fAngle, float fVerticalScale);
