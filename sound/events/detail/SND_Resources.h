#pragma once
// Sound resources as the request and event code plays them: loading a
// resource block from its disk header, the table of 256 resource voices (one
// per resource playing on behalf of a request, whatever its kind), the
// per-kind operations every playing resource is driven through, transitions
// for the theme players, and the queries on resources.
//
// Every entry runs under the sound lock; the operations that reach the voice
// manager take its tool lock inside.
//
// A resource voice handle is the address of its table entry; -1 is no entry.
// Every entry checks that a handle names an entry of the table before using
// it, so a stale or foreign handle is refused rather than followed.
#include <cstdint>

#include "sound/core/SNDcore.h"
#include "sound/dsp/SNDdsp.h"
#include "sound/system/SNDsystem.h"
#include "sound/voices/SNDvoicemanager.h"

// ---- Records ------------------------------------------------------------------------------------

// The block a request hands to starts and updates beside its sound
// parameters: 32 game-parameter values, then the switch mask (132 bytes).
struct SND_tdstMultiLayerParams {
    float a_fParams[32];
    uint32_t ulSwitchMask;
};
static_assert(sizeof(SND_tdstMultiLayerParams) == 132);

// One entry of the resource voice table.
struct _SND_tdstResourceVoice {
    uint32_t ulFree;        // 1 when not in use
    uint32_t ulActive;      // 1 while it drives a live voice; 0 after an unload stopped it
    uint32_t ulReservedA;   // set at allocation, cleared at binding
    uint32_t ulTransition;  // 1 when made by the transition start
    uint32_t ulReservedB;   // set at allocation, cleared when freed
    void* pvVoice;          // what the kind's start returned
    uint32_t ulResource;    // object-table index of the resource played
    uint32_t ulPaused;      // 1 after a pause through the entry
};
typedef intptr_t SND_tdhResourceVoice;
constexpr SND_tdhResourceVoice SND_k_hNoResourceVoice = -1;
constexpr uint32_t SND_k_ulResourceVoiceCount = 256;
// A multitrack's notification flag and value (beside the voice layer's words).
constexpr uint32_t SND_k_ulResourceK6Notification = 28;
constexpr uint32_t SND_k_ulResourceK6NotificationValue = 36;
// The null part handle of a transition (no next part).
constexpr uint32_t SND_k_ulNoResource = 0;
// -96 dB, the floor of every level, in SndReal.
constexpr SndReal SND_k_rResourceVolumeFloor = static_cast<SndReal>(0xFFA00000u);

// ---- Loading (the core's service-table entries) ---------------------------------------------------

// Makes the memory block of a resource from its disk header; the resource's
// data (ulDataSize bytes at pvData) follows the block. 1 on success.
bool SND_fn_bLoadResBinarySnd(const _tdstBlockResourceDisk* pDisk, _tdstBlockResourceMem* pMem, const char* szName,
                              void* pvData, uint32_t ulDataSize);
// Releases the renderer's hardware data of a sample; every kind becomes 0
// with null data.
void SND_fn_vUnLoadResBinarySnd(_tdstBlockResourceMem* pMem);
// Stops everything that plays the resource before the core unloads it.
void SND_fn_vStopBeforeUnLoadResSnd(_tdstBlockResourceMem* pMem);
// The resource block of an object-table index, null when there is none.
_tdstBlockResourceMem* SND_fn_pstGetBlockResource(uint32_t ulIndex);
bool SND_fn_bIsDiskResourceStreamed(const _tdstBlockResourceDisk* pDisk);
// 1 (mono) or 2 as the data says for kinds 1, 6 and 9; 3 otherwise.
int32_t SND_fn_lGetResourceRenderMode(const _tdstBlockResourceMem* pMem);

// ---- The table --------------------------------------------------------------------------------------

// Frees every entry (voice start-up).
void SND_fn_vResetResourceVoices();
// The number of entries in use (tests and the report).
uint32_t SND_fn_ulCountResourceVoices();
// The entry of a handle, null when the handle names none.
_SND_tdstResourceVoice* SND_fn_pstResourceVoiceOf(SND_tdhResourceVoice hEntry);

// The voice data of a resource block (the core's two queries): the plain
// form writes the number of live entries a request started on the block (a
// u32), the extended form the record below. 1 for a loaded resource, else 0
// with nothing written.
struct SND_tdstResourceVoiceData {
    uint32_t ulEntries;      // live entries started by requests
    uint32_t ulPaused;       // of which paused
    uint32_t ulTransitions;  // live entries the theme players made
};
int32_t SND_fn_lGetBlockVoiceData(_tdstBlockResourceMem* pMem, void* pvOut);
int32_t SND_fn_lGetBlockVoiceDataEx(_tdstBlockResourceMem* pMem, void* pvOut);

SND_tdhResourceVoice SND_fn_pstAllocResourceVoice();
SND_tdhResourceVoice SND_fn_pstBindResourceVoice(SND_tdhResourceVoice hEntry, void* pvVoice, uint32_t ulResource,
                                                 uint32_t ulTransition);
void SND_fn_vFreeResourceVoice(SND_tdhResourceVoice hEntry);

// ---- Resource voices --------------------------------------------------------------------------------

// Starts the resource; the entry or -1. pParams may be null.
SND_tdhResourceVoice SND_fn_lPlayResourceSnd(uint32_t ulResource, int32_t lSelector, const _SoundParam* pParam,
                                             int32_t lPriority, uint32_t ulCull, const SND_tdstMultiLayerParams* pParams,
                                             const SND_EffectChainDesc* pChain);
bool SND_fn_bUpdateResourceVoice(SND_tdhResourceVoice hEntry, const _SoundParam* pParam,
                                 const SND_tdstMultiLayerParams* pParams, const SND_EffectChainDesc* pChain);
bool SND_fn_bPauseResourceVoice(SND_tdhResourceVoice hEntry);
void SND_fn_vResumeResourceVoice(SND_tdhResourceVoice hEntry);
void SND_fn_vStopResourceVoice(SND_tdhResourceVoice hEntry);
bool SND_fn_bPollResourceVoice(SND_tdhResourceVoice hEntry, const SND_tdstWaveMarkerTarget* pTarget);
int32_t SND_fn_lUpdateResourceVoiceMarkers(SND_tdhResourceVoice hEntry, const SND_tdstWaveMarkerTarget* pTarget);
float SND_fn_fGetResourceVoicePosition(SND_tdhResourceVoice hEntry);
bool SND_fn_bWrapResourceVoiceMarkers(SND_tdhResourceVoice hEntry, const SND_tdstWaveMarkerTarget* pTarget);
void SND_fn_vSetResourceVoiceResource(SND_tdhResourceVoice hEntry, uint32_t ulResource);

// ---- Transitions (the theme players) ------------------------------------------------------------------

SND_tdhResourceVoice SND_fn_lPlayTransitionResourceSnd(uint32_t ulTheme, uint32_t ulFirst, uint32_t ulNext,
                                                       const _SoundParam* pParam, int32_t lPriority, uint32_t ulCull,
                                                       void* pvOwner, const SND_EffectChainDesc* pChain);
bool SND_fn_bUpdateTransitionVoice(SND_tdhResourceVoice hEntry, const _SoundParam* pParam,
                                   const SND_EffectChainDesc* pChain);
bool SND_fn_bSetNextTransition(SND_tdhResourceVoice hEntry, uint32_t ulNext);

// ---- Queries (by object-table index) -------------------------------------------------------------------

// Length in seconds; -1 for an invalid kind (reported) and for synthesis.
// (The core's SND_fn_fGetResourceLength answers the multitrack rule alone.)
float SND_fn_fGetResourcePlayLength(uint32_t ulResource);
// The multitrack channel id; -2 when missing, not loaded, of another kind, or
// when children disagree (*pbError set then, when given).
int32_t SND_fn_lGetResourceMTTChannel(uint32_t ulResource, bool* pbError = nullptr);
// 0 missing or not loaded, 2 looping, 1 playing once.
int32_t SND_fn_lGetResourceState(uint32_t ulResource);
// ORs bit 0 streamed, bit 2 held in memory, bit 31 invalid or not loaded.
void SND_fn_vGetResourceFlags(uint32_t ulResource, uint32_t* pulFlags);
bool SND_fn_bGetResourceTrackPositionModes(uint32_t ulResource, VeskVector<uint32_t>* pModes);
bool SND_fn_bIsValidResourceType(uint32_t ulKind);
