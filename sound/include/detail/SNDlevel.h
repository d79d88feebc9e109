#pragma once
// Levels travel in SndReal decibels (0 the loudest, -96 the floor); gains are
// applied and fades mixed in the linear domain. Table-driven conversions
// between the two, the twelve fade curves and the fade interpolation.
#include <cstdint>

#include "sound/include/detail/SNDmath.h"

constexpr int SND_k_lFadeCurveCount = 12;

extern "C" {

int32_t SND_fn_lFindDecibelSegment(SndReal rLevel);
// Gain x 256 (0 dB gives 256.0). Levels above 0 dB give more; callers clamp.
SndReal SND_fn_rDecibelToGain256(SndReal rLevel);
// The gain with 1.0 at 2^(bits - 1).
SndReal SND_fn_rDecibelToGainBits(SndReal rLevel, int32_t lBits);
// The gain in 8.24 (1.0 = 2^24).
SndReal SND_fn_rDecibelToLinear(SndReal rLevel);
// The gain in SndReal (1.0 = 65536).
SndReal SND_fn_lDecibelToLinear8(SndReal rLevel);

int32_t SND_fn_lFindPercentSegment(SndReal rPercent);
// Never below -96 dB.
SndReal SND_fn_rPercentToDecibel(SndReal rPercent);

// Position 0..1 (SndReal); -96 for a curve number above 11.
SndReal SND_fn_rGetFadeCurveValue(SndReal rPosition, uint32_t ulCurve);
SndReal SND_fn_rInterpolateFadeLevel(SndReal rPosition, uint32_t ulCurve, SndReal rStart, SndReal rEnd);

void SND_fn_vClampDecibelReal(SndReal* pLevel);
void SND_fn_vClampDecibel(float* pLevel);
void SND_fn_vClampFloat(float* pValue, float fMin, float fMax);

}  // extern "C"
