#pragma once
// Hardware sample voices: a sample resource whose data the renderer holds in
// DirectSound buffers plays on them without the software mixer. A voice has
// an attack buffer, a loop buffer or both; it plays the attack once and the
// mixer tick switches it to the looping loop buffer when the attack has
// been heard. DirectSound places 3D voices; EAX occludes them when the card
// offers it.
//
// The voice manager holds voices through handles (-1 none). A resource that
// keeps a voice list of its own (made when its hardware data is prepared)
// limits its voices through that list: a handle on such a resource names an
// entry of the list, and the list starts and stops the real voice through
// the callbacks below. Everything here runs under the tool lock.
#include <cstdint>

#include "sound/dsp/SNDdsp.h"

struct _tdstBlockResourceMem;
struct DSBufferEx;
struct SND_tdstVoiceListCallbacks;
class SND_VoiceList;

// Voice states.
enum : uint32_t {
    SND_k_ulHWVoiceStopped = 1,
    SND_k_ulHWVoicePrepared = 2,
    SND_k_ulHWVoicePlaying = 3,
};

// Frequencies a DirectSound buffer takes; outside them the voice reports.
constexpr uint32_t SND_k_ulHWMinFrequency = 100;
constexpr uint32_t SND_k_ulHWMaxFrequency = 200000;
// Minimum and maximum distance of 3D buffers: DirectSound never attenuates
// with distance, the parameters carry the distance volume.
constexpr float SND_k_fHWNoAttenuationDistance = 1.0e9f;

// ---- The voice manager's operations ----
// A voice of the resource (its object index) in state 2, started by the
// next UpdateFrame; through the resource's voice list when it keeps one.
// The handle, or -1.
int32_t SND_fn_lCreateHWVoice(uint32_t ulResourceIndex, const _SoundParam* pParams, int32_t lPriority);
// The same for a resource block the caller holds.
int32_t SND_fn_lCreateHWVoiceOnBlock(_tdstBlockResourceMem* pResource, const _SoundParam* pParams,
                                     int32_t lPriority);
// 1 while the voice lives; 0 once it has ended, and the handle is gone.
int32_t SND_fn_lPollHWVoice(int32_t lHandle);
// Stops the voice at once and frees the handle.
void SND_fn_vKillHWVoice(int32_t lHandle);
void SND_fn_vPauseHWVoice(int32_t lHandle);
// Plays on from where the pause stopped.
void SND_fn_vResumeHWVoice(int32_t lHandle);
// Stores and applies the parameters: 1, or 0 when the voice has ended (the
// handle is then gone).
int32_t SND_fn_lUpdateHWVoice(int32_t lHandle, const _SoundParam* pParams);
// The play position in seconds.
float SND_fn_fGetHWVoicePosition(int32_t lHandle);

// The same operations in the voice list's terms, for a voice list of the
// voice manager that holds hardware voices (the voice is a handle, the
// owner is not used, create takes the resource's object index).
const SND_tdstVoiceListCallbacks* SND_fn_pstGetHWVoiceCallbacks();
// The table a resource's own voice list gets: its voices are the real
// voices of that resource, the owner a handle of SND_fn_lCreateHWVoice.
const SND_tdstVoiceListCallbacks* SND_fn_pstGetResourceVoiceListCallbacks();

// ---- What the renderer calls ----
// UpdateFrame: every prepared voice that is not paused starts.
void SND_fn_vStartPreparedHWVoices();
// The mixer tick: voices whose attack has played go on to their loop.
void SND_fn_vSwitchHWVoicesToLoop();
// The resource's voices stop and give their buffers back; handles on them
// answer as ended voices. Called before the resource's buffers go.
void SND_fn_vKillHWVoicesOfResource(const _tdstBlockResourceMem* pResource);
// A resource's voice list is about to be destroyed: the voices its
// entries play stop and the handles on its entries answer as ended voices.
// Entries that no handle of this file made in the list are left alone.
void SND_fn_vDetachHWVoiceList(SND_VoiceList* pList);
// Every voice stops and every handle goes (the renderer is destroyed).
void SND_fn_vReleaseAllHWVoices();
uint32_t SND_fn_ulGetHWVoiceCount();

// What tests read of a voice (through its handle or the list's entry):
// false when the handle names no living voice.
struct SND_tdstHWVoiceInfo {
    uint32_t ulState;
    bool bOnLoop;
    bool bPaused;
    int32_t lPriority;
    DSBufferEx* pAttack;
    DSBufferEx* pLoop;
};
bool SND_fn_bGetHWVoiceInfo(int32_t lHandle, SND_tdstHWVoiceInfo* pInfo);

// ---- Parameters on one hardware buffer (voices and streams) ----
// The parameters as the buffer plays them: a 3D record of a resource that is
// not mono is turned into a pan and a level (centred when bPanSwitch is
// false), since such a buffer is never placed in 3D.
void SND_fn_vPrepareHWParams(const _SoundParam* pParams, bool bMono, bool bPanSwitch, _SoundParam* pOut);
// Frequency (pitch times the rate), volume, pan or 3D position, occlusion.
void SND_fn_vApplyHWParams(DSBufferEx* pBuffer, const _SoundParam* pParams, uint32_t ulRate);
// Volume -10000 then 0, the parameters, and for a 3D buffer the distances
// at which DirectSound does not attenuate.
void SND_fn_vPrepareHWBuffer(DSBufferEx* pBuffer, const _SoundParam* pParams, uint32_t ulRate);
