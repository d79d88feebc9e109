#pragma once
// The sound engine's 16.16 fixed-point number, its arithmetic, and the sound
// maths on positions: distance roll-off, Doppler pitch, stereo pan and the
// Dolby surround angle with its matrix coefficients.
#include <cstdint>

// 16.16 fixed point: 65536 is 1.0. Levels are SndReal decibels from 0 down to
// -96 dB; in SndReal times, -1.0 and -2.0 are markers kept exact.
typedef int32_t SndReal;
// Two 8.8 fixed-point values in one word, the first in the high half.
typedef uint32_t SndRealTwin;

constexpr SndReal SND_k_rOne = 65536;
constexpr SndReal SND_k_rMinDecibel = -96 * 65536;

struct _SndVector {
    SndReal x, y, z;
};

struct _SND_tdstVectorFloat {
    float x, y, z;
};

// Saturation, clamp, fade start and fade end distances. In a record given to
// SND_fn_fDistanceToVolumeEx, -2 takes the default's field and -1 means the
// distance is not used.
struct _RollOffParam {
    float fSaturation;
    float fClamp;
    float fFadeStart;
    float fFadeEnd;
};

extern "C" {

SndReal SND_fn_rMulRealRealSnd(SndReal a, SndReal b);
SndReal SND_fn_rMulRealRealQuickSnd(SndReal a, SndReal b);
SndReal SND_fn_rDivRealRealSnd(SndReal a, SndReal b);
SndReal SND_fn_rDivRealRealQuickSnd(SndReal a, SndReal b);
SndReal SND_fn_rAbsRealSnd(SndReal a);
SndRealTwin SND_fn_rtSndRealToSndRealTwin(SndReal a, SndReal b);
// Either output may be null.
void SND_fn_vSndRealTwinToSndReal(SndRealTwin t, SndReal* pA, SndReal* pB);
SndReal SND_fn_rConvertFloatTimeToRealTime(float fSeconds);
float SND_fn_fConvertRealTimeToFloatTime(SndReal rTime);

SndReal SND_fn_rNormeVectorSnd(const _SndVector* pV);
float SND_fn_fScalaireVectorSnd(const _SND_tdstVectorFloat* pA, const _SND_tdstVectorFloat* pB);
void SND_fn_vProduitVectorSnd(const _SND_tdstVectorFloat* pA, const _SND_tdstVectorFloat* pB,
                              _SND_tdstVectorFloat* pOut);
float SND_fn_fPseudoNormeSnd2(float a, float b);
float SND_fn_fPseudoNormeVectorSnd(const _SND_tdstVectorFloat* pV);

// The fast approximations the levels are computed with.
float SND_fn_fFastLog2Snd(float v);
float SND_fn_fFastLog10Snd(float v);
float SND_fn_fFastPow2Snd(float y);
float SND_fn_fFastPow10Snd(float y);

void SND_fn_vSetDefaultRollOff(const _RollOffParam* pParam);
void SND_fn_vGetDefaultRollOff(_RollOffParam* pParam);
float SND_fn_fDistanceToVolume(float fDistance);
// Null parameters mean the default roll-off. Float dB, 0 to -96.
float SND_fn_fDistanceToVolumeEx(float fDistance, const _RollOffParam* pParam);

void SND_fn_vSetDopplerFactor(SndReal rFactor);
SndReal SND_fn_rGetDopplerFactor();
float SND_fn_fDopplerPitch(const _SND_tdstVectorFloat* pPos1, const _SND_tdstVectorFloat* pVel1,
                           const _SND_tdstVectorFloat* pPos2, const _SND_tdstVectorFloat* pVel2);

// Pan 0 (left) .. 64 (centre) .. 128 (right); larger pans are taken as 128.
void SND_fn_vVolPanToVolLR(SndReal rVolume, uint8_t ucPan, SndReal* pLeft, SndReal* pRight);
uint8_t SND_fn_ucPositionToPan(const _SND_tdstVectorFloat* pPos1, const _SND_tdstVectorFloat* pPos2,
                               const _SND_tdstVectorFloat* pUnused, const _SND_tdstVectorFloat* pSide);
uint8_t SND_fn_ucPositionToDolby(const _SND_tdstVectorFloat* pPos1, const _SND_tdstVectorFloat* pPos2,
                                 const _SND_tdstVectorFloat* pFront);
int32_t SND_fn_lSoundAngleToDolbyAngle(int32_t lCurrent, int32_t lTargetDegrees);
float SND_fn_fGetDolbyLtCoef(int32_t lAngle);
float SND_fn_fGetDolbyRtCoef(int32_t lAngle);

}  // extern "C"

// Float to int32 truncated toward zero, saturating instead of overflowing.
int32_t SND_fn_lTruncateFloat(double dValue);
