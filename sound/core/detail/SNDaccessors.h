#pragma once
// The thin locked entry points of the sound engine's interface: each takes
// the sound mutex and forwards to the voice manager, the effect manager or
// the renderer (which the layers above own and reach through
// SND_st_CoreServices); the voice manager's accessor; and the start of a
// volume fade on one playing request.
#include <cstdint>

#include "platform/kernel/kernel_api.h"
#include "sound/include/SNDinclude.h"
#include "sound/system/SNDsystem.h"

class CVoiceManager;

// The fade fields of a playing request (the request record belongs to the
// event layer, which embeds this): levels 16.16 dB, direction 0 none,
// 1 rising, 2 falling, durations 16.16 seconds.
struct SND_tdstRequestFade {
    SndReal rStart;
    SndReal rTarget;
    uint32_t ulDirection;
    SND_hTimer hTimer;
    SndReal rDuration;
    SndReal rTimeOffset;
    uint32_t ulCurve;
    uint32_t ulCleared;
};

// Made on the first call; null when it cannot be made.
CVoiceManager* SND_fn_pGetVoiceManager();
// The sound engine's stop.
void SND_fn_vDestroyVoiceManager();
void SND_fn_vSetPositionCallback(int32_t (*pfnCallback)(int32_t lId, float* pfPosition));

HRESULT SND_fn_lRegisterUserEffect(const void* pvDescription, uint32_t* pulEffectId);
HRESULT SND_fn_lUnregisterUserEffect(uint32_t ulEffectId);
HRESULT SND_fn_lCreateEffectChain(uint32_t ulCount, const void* const* ppvEntries, void** ppvChain);
HRESULT SND_fn_lDestroyEffectChain(void* pvChain);

// The target is clamped to -96 to 0 dB; nothing for a request not playing.
void SND_fn_vChangeVolumeRequestWithFade(uint32_t ulRequestId, float fTargetDb, float fSeconds, uint32_t ulCurve);
// The caller holds the sound mutex.
void SND_fn_vStartRequestVolumeFade(SndReal rTarget, uint32_t ulRequestId, float fSeconds, uint32_t ulCurve);
bool SND_fn_bIsSoundObjectTypeValid(uint32_t ulTypeId);
void SND_fn_vEnable3DAlgorithm(bool bEnable);
// 0 full HRTF, 1 light HRTF, 2 no virtualisation; any other index changes nothing.
void SND_fn_vSet3DAlgorithm(uint32_t ulIndex);
bool SND_fn_bIsEAXAvailable();
bool SND_fn_bSetEAXActive(bool bActive);
void* SND_fn_pGetDirectSoundObject();

// The voice-manager glue of the resources that play straight on voices
// (kinds 1, 6, 8 and 9): the resource layer puts these in its operation
// table. Each hands its voice to the voice manager; without a voice manager
// they do nothing and answer 0 (the position -1).
void SND_fn_vPauseVoiceOfResource(void* pvVoice);
void SND_fn_vResumeVoiceOfResource(void* pvVoice);
int32_t SND_fn_lPlayVoiceOfResource(void* pvVoice);
void SND_fn_vStopVoiceOfResource(void* pvVoice);
float SND_fn_fGetVoicePositionOfResource(void* pvVoice);
void SND_fn_vStopVoiceOfResourceAtEnd(void* pvVoice);
// Kinds 1 and 6: the voice ends where it is now; the resource information
// is passed on unless the argument's first word is -1.
void SND_fn_vStopVoiceOfResourceAtPosition(void* pvVoice, const int32_t* plArgument);

// Stops every voice of the voice manager, then runs the rendering layer's
// update of its pending entries under the tool mutex.
void SND_fn_vStopAllVoices();

// Queries on the resource of an object-table index. An index whose entry is
// not a loaded resource answers like a resource without voices or tracks:
// not in use, no voice data, no flags, a length of 0.
// 1 when the resource layer says the resource is not in use, else 2.
int32_t SND_fn_lGetResourceUseStateOfIndex(uint32_t ulIndex);
int32_t SND_fn_lGetResourceVoiceData(uint32_t ulIndex, void* pvOut);
int32_t SND_fn_lGetResourceVoiceDataEx(uint32_t ulIndex, void* pvOut);
void SND_fn_vStopResourceVoices(uint32_t ulIndex);
// Appends one word per track of a multitrack: 1 when the track's position
// mode is 2 (the request's extra positions), else 0.
void SND_fn_vGetResourceTrackFlags(uint32_t ulIndex, VeskVector<uint32_t>* pFlags);
// A multitrack's length in seconds: its first track's length in samples over
// its sample rate (0 when the rate is 0).
float SND_fn_fGetResourceLength(uint32_t ulIndex);
// The length a silence stores, in seconds.
float SND_fn_fGetResourceStoredLength(uint32_t ulIndex);

// The renderer's output format: 1, 2 and the frequency in Hz.
struct SND_tdstRendererFormat {
    uint32_t ulOne;
    uint32_t ulTwo;
    uint32_t ulFrequency;
};
constexpr uint32_t SND_k_ulDefaultOutputFrequency = 44100;
// The frequency of the options' "Output frequency", 44100 when it is missing
// or is not a rate between 8000 and 192000 Hz.
uint32_t SND_fn_ulGetOutputFrequency();
// Starts the renderer with that format; true when it started.
bool SND_fn_bStartRenderer(void* pvRenderer);
