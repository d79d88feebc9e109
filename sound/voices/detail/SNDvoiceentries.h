#pragma once
// The locked entries of the game interface that reach the voice manager and
// the project tables: each takes the sound lock, converts its arguments,
// calls one operation and answers that operation's result unchanged.
#include <cstdint>

#include "sound/dsp/SNDdsp.h"

// A buffer voice's levels as the game gives them.
struct SND_tdstBufferVoiceParams {
    float fPitch;   // 1.0 unchanged
    float fVolume;  // dB, 0 full level
    uint8_t ucPan;  // 0 left, 64 centre, 127 right
};

// The sound parameters of a levels record: pitch and volume times 65536
// truncated toward zero, the pan, two-dimensional; without a record pitch
// 1.0, 0 dB, centre.
_SoundParam SND_fn_stBufferVoiceSoundParam(const SND_tdstBufferVoiceParams* pLevels);

// Reads a version text "major.minor.patch" into three numbers (0 for what
// the text lacks); a text starting with 'M' is reported and read all the same.
void SND_fn_vReadVersionText(const char* szText, int32_t* plMajor, int32_t* plMinor, int32_t* plPatch);
// The engine's version, 27.2.0; takes no lock.
void SND_fn_vGetVersion(int32_t* plMajor, int32_t* plMinor, int32_t* plPatch);

// The voice manager's user-bus callback: the one field that the core's
// SND_fn_vSetPositionCallback sets too.
void SND_fn_vSetRetUserBusCallBack(int32_t (*pfnCallback)(int32_t lId, float* pfPosition));

void SND_fn_vSetSoundEffect(int32_t lPresetId);
int32_t SND_fn_lGetSoundEffect();
int32_t SND_fn_bSetAudioMode(int32_t lMode);
int32_t SND_fn_lGetAudioMode();
int32_t SND_fn_bIsAudioModeSupported(int32_t lMode);
int32_t SND_fn_bSetSlowMotionFactor(float fFactor);
// The renderer's number of audible voices (0 without a renderer; 0 is reported).
int32_t SND_fn_lGetNumberOfVoices();
// Takes effect at the next start of the voice manager.
void SND_fn_vSetNumberOfVoices(uint32_t ulCount);
int32_t SND_fn_lGetNumberOfVoicesLocked();
// -2 when no channel has the name.
int32_t SND_fn_lGetMTTChannelIdFromMTTChannelName(const char* szName);

// Buffer voices (the game hands over the buffers itself).
int32_t SND_fn_lCreateBufferVoice(const SND_tdstAudioFormat* pFormat, const void* pvBufferDesc,
                                  const SND_tdstBufferVoiceParams* pLevels, uint32_t* pulRecommendedSize);
void SND_fn_vSetBufferVoiceParams(int32_t lId, const SND_tdstBufferVoiceParams* pLevels);
void SND_fn_vDestroyBufferVoice(int32_t lId);
void SND_fn_vPauseBufferVoice(int32_t lId);
void SND_fn_vResumeBufferVoice(int32_t lId);
float SND_fn_fGetBufferVoicePosition(int32_t lId);
int32_t SND_fn_lQueueBufferVoiceData(int32_t lId, const void* pvBuffer, uintptr_t ulUser, uint32_t ulEnd);
int32_t SND_fn_lQueueBufferVoiceEnd(int32_t lId);
int32_t SND_fn_lFlushAndEndBufferVoice(int32_t lId);
