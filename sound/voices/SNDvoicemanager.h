#pragma once
// The voice manager: the one object that turns playing resources into sound.
// It owns the renderer and the master chain (a mixer into which every
// software track is added, and a pitch shifter after it that applies the
// slow-motion factor), owns every voice, decides for each track of a voice
// whether it is mixed through the voice's own path or played on a hardware
// voice of the renderer, hands hardware voices to the voice list, applies
// sound parameters, keeps the wave-marker scan of each voice and forwards the
// global settings to the renderer.
//
// Every public method takes the tool lock for its whole body (the lock is
// recursive); the renderer's mixer thread takes it for each tick, so no voice,
// path or track changes while a tick mixes. Callers that also hold the sound
// lock take it first.
#include <cstdint>

#include "sound/core/SNDcore.h"
#include "sound/dsp/SNDsources.h"
#include "sound/dsp/SNDdsp.h"
#include "sound/renderer/SNDdsrenderer.h"

class CAudioRenderer;
class ZEZidar3E;
class TAdder;
class TPitchShifterMMX;
class CPath;
struct _RollOffParam;
struct SND_st_Micro;
struct SND_tdstBufferVoice;
struct SND_tdstSynthGroup;

// ---- Words of the resource block this layer reads ------------------------------------------------
// Kind 1 (sample), beside the words SNDblocks.h names: the loop start is the
// attack (bytes at 44, samples at 48); the sound-data descriptor at 64 holds
// the data size at 92 and the sample count at 96; then the voice layer's own
// words: the codec, the marker table (a data offset and a count of 8-byte
// pairs {name offset in the data, time f32}) and the effects flag.
constexpr uint32_t SND_k_ulResourceK1LoopStartBytes = 44;
constexpr uint32_t SND_k_ulResourceK1LoopStartSamples = 48;
constexpr uint32_t SND_k_ulResourceK1Channels = 60;
constexpr uint32_t SND_k_ulResourceK1Codec = 116;
constexpr uint32_t SND_k_ulResourceK1Markers = 120;
constexpr uint32_t SND_k_ulResourceK1MarkerCount = 124;
constexpr uint32_t SND_k_ulResourceK1Effects = 128;
// Kind 5 (theme): its looping word, inverted (0 loops).
constexpr uint32_t SND_k_ulResourceK5Looping = 20;
// Kind 6 (multitrack): the hardware flag, the looping word, the notification
// flag, the effects flag and value; the track count at 40 (16 bits), the
// channel id, the descriptor at 48; the marker table; the track table at 92.
constexpr uint32_t SND_k_ulResourceK6Hardware = 20;
constexpr uint32_t SND_k_ulResourceK6Looping = 24;
constexpr uint32_t SND_k_ulResourceK6ChannelId = 44;
constexpr uint32_t SND_k_ulResourceK6Markers = 84;
constexpr uint32_t SND_k_ulResourceK6MarkerCount = 88;
// Track entry words beside SNDblocks.h's: the codec and the track volume.
constexpr uint32_t SND_k_ulTrackCodec = 8;
constexpr uint32_t SND_k_ulTrackVolume = 12;
constexpr uint32_t SND_k_ulTrackUserBus = 24;  // also the speaker kind of a mode-0 track
// A sample's 3D kind that means ordinary positioning, not a speaker.
constexpr uint32_t SND_k_ulNoSpeakerKind = 7;
// The position mode of a two-dimensional track.
constexpr uint32_t SND_k_ulTrackMode2D = 3;
constexpr uint32_t SND_k_ulMarkerPairSize = 8;

// ---- Resource queries of the voice layer --------------------------------------------------------
// The kind of a loaded resource, 0 when the handle names none.
uint32_t SND_fn_ulGetVoiceResourceKind(const _tdstBlockResourceMem* pResource);
// The resource's looping word: a sample's, a multitrack's; the inverse of a
// theme's; 0 for other kinds.
bool SND_fn_bIsResourceLooping(const _tdstBlockResourceMem* pResource);
// A multitrack with at least one track whose position mode is not 3.
bool SND_fn_bIsMultitrack3D(_tdstBlockResourceMem* pResource);
// The resource's sound-data descriptor (kinds 1 and 6); false for others.
bool SND_fn_bGetResourceDataDesc(const _tdstBlockResourceMem* pResource, _tdstSndDataDesc* pDesc);
// A sample's loop start in seconds (0 for other kinds or a rate of 0).
float SND_fn_fGetResourceLoopStart(const _tdstBlockResourceMem* pResource);

// The effects flag of a resource (sample, multitrack, synthesis; any part of a theme).
bool SND_fn_bResourceUsesEffects(_tdstBlockResourceMem* pResource);

// ---- Run counts ---------------------------------------------------------------------------------
// Voices started (sample, theme and synthesis voices whose tracks began or
// whose voice-list entry was made) since the process began, for the run's report.
uint32_t SND_fn_ulVoicesStarted();
void SND_fn_vCountVoiceStarted();

// ---- Voices -------------------------------------------------------------------------------------
enum : uint32_t {
    SND_k_ulPathOneShot = 0,
    SND_k_ulPathLooping = 1,
    SND_k_ulPathTheme = 2,
    SND_k_ulPathSynth = 3,
};
enum : uint32_t {
    SND_k_ulPathMade = 0,
    SND_k_ulPathStarted = 1,
    SND_k_ulPathEnding = 2,
};

// A track's voice id: the mixer input id or the hardware stream handle.
constexpr intptr_t SND_k_lNoTrackVoice = -1;
struct SND_tdstVoiceTrack {
    uint32_t ulSoftware;  // 1 mixed through the own path, 0 on a hardware voice
    intptr_t lVoiceId;
};
constexpr uint32_t SND_k_ulTrackScratchBytes = 108;

struct _SND_tdstVoice {
    SND_VoiceListEntry* pListEntry;  // null while it has none
    uint32_t ulOwnPath;
    uint32_t ulPathState;
    uint32_t ulPathKind;
    uint32_t ulPaused;
    CPath* pPath;
    uint32_t ulTrackCount;
    SND_tdstVoiceTrack* pTracks;
    uint8_t* pucTrackScratch;
    int32_t lHardwareTracks;
    SND_tdhToolResource hResource;
    uint32_t ulHasMarkers;
    SndReal rMarkerScan;
    SND_tdstSynthGroup* pSynthGroup;
    _SND_tdstVoice* pNext;
    _SND_tdstVoice* pPrevious;
    void* pList;
};

// Two words given with every poll and update: the observer key (the
// request's sound-object type id, -1 posts nothing) and the value copied
// into each occurrence (the request's sound object, pointer-sized).
struct SND_tdstWaveMarkerTarget {
    int32_t lKey;
    uintptr_t ulValue;
};
// A resource's marker table as it lies in its data: pairs {name offset, time}.
struct SND_tdstMarkerTable {
    const uint8_t* pucPairs = nullptr;
    uint32_t ulCount = 0;
    const uint8_t* pucData = nullptr;  // the resource's variable data
    uint32_t ulDataSize = 0;
};
// The table of a sample or multitrack; empty when the resource has none or
// its pairs do not lie inside its data.
SND_tdstMarkerTable SND_fn_stGetMarkerTable(_tdstBlockResourceMem* pResource);

// Inclusion modes of a marker window.
enum : uint32_t {
    SND_k_ulWindowClosed = 1,     // [a, b]
    SND_k_ulWindowOpen = 2,       // (a, b)
    SND_k_ulWindowOpenLow = 3,    // (a, b]
    SND_k_ulWindowOpenHigh = 4,   // [a, b)
};
// Time -2: the end of the sound (0x70000000 in SndReal).
constexpr SndReal SND_k_rMarkerEnd = 0x70000000;

// The voice manager's user-bus callback: fills the position of a track bus.
typedef int32_t (*SND_tdpfnRetUserBusCallback)(int32_t lId, float* pfPosition);

class CVoiceManager {
public:
    CVoiceManager();
    ~CVoiceManager();
    CVoiceManager(const CVoiceManager&) = delete;
    CVoiceManager& operator=(const CVoiceManager&) = delete;

    // ---- Life cycle ----
    void Reset();
    // 0 on success; -1 when already initialised or when something fails.
    // pvStartRecord is the window the renderer plays for (may be null).
    int32_t Init(const SND_tdstAudioFormat& stFormat, void* pvStartRecord);
    void DesInit();
    void FrameUpdate();
    int32_t OnProjectLoaded();
    void OnProjectUnloaded();
    int32_t ApplyProjectSettings(const void* pvSettings);
    void ClearVoiceList();
    bool IsInitialised() const { return m_ulInitialised != 0; }
    // Whether the next Init starts the renderer's mixer thread (tests that
    // drive the ticks themselves turn it off).
    void SetMixerThread(bool bThread) { m_bMixerThread = bThread; }

    // ---- Voices ----
    // The voice, or null.
    _SND_tdstVoice* PlayVoice(const SND_tdhToolResource& hResource, const _SoundParam& stParam, int32_t lPriority,
                              uint32_t ulCull, const SND_EffectChainDesc& stChain);
    int32_t UpdateVoice(_SND_tdstVoice* pVoice, const _SoundParam& stParam, const SND_EffectChainDesc& stChain);
    int32_t PollVoice(_SND_tdstVoice* pVoice, const SND_tdstWaveMarkerTarget* pTarget);
    int32_t IsVoicePlaying(_SND_tdstVoice* pVoice);
    void StopVoice(_SND_tdstVoice* pVoice);
    void PauseVoice(_SND_tdstVoice* pVoice);
    void ResumeVoice(_SND_tdstVoice* pVoice);
    float GetVoicePosition(_SND_tdstVoice* pVoice);
    void SetVoicePosition(_SND_tdstVoice* pVoice, SndReal rSeconds);
    void SetVoiceResource(_SND_tdstVoice* pVoice, const SND_tdhToolResource& hResource);
    // The voice stops at the end of its current pass: a looping voice's
    // path is left to finish (its transition loses the next pass).
    void StopVoiceAtEnd(_SND_tdstVoice* pVoice);
    // The voice's play ends at the given time (seconds from now, measured
    // on its position); a time at or before its position stops it at once.
    void SetVoiceExitTime(_SND_tdstVoice* pVoice, float fTime);

    // ---- Wave markers ----
    int32_t UpdateWaveMarkers(_SND_tdstVoice* pVoice, SndReal rTime, const SND_tdstWaveMarkerTarget* pTarget,
                              const SND_tdstMarkerTable& stTable);
    int32_t WrapWaveMarkers(_SND_tdstVoice* pVoice, const SND_tdstWaveMarkerTarget* pTarget);
    int32_t PostWaveMarkers(float fStart, float fEnd, uint32_t ulMode, const SND_tdstWaveMarkerTarget* pTarget,
                            const SND_tdstMarkerTable& stTable);
    SndReal GetLoopStart(_SND_tdstVoice* pVoice);

    // ---- Multitrack channel tracks ----
    void SetMTTTrackVolume(SndReal rVolume, SndReal rDuration, uint32_t ulCurve, int32_t lTrack, int32_t lChannel);
    SndReal GetMTTTrackVolume(int32_t lTrack, int32_t lChannel);
    void FadeMTTTrack(SndReal rVolume, SndReal rDuration, uint32_t ulCurve, int32_t lTrack, int32_t lChannel);
    // A copy of the record placed for one track of a three-dimensional multitrack.
    void MakeTrackParams(const _SoundParam& stParam, _tdstBlockResourceMem* pResource, uint32_t ulTrack,
                         _SoundParam* pOut);

    // ---- Global settings ----
    int32_t SetAudioMode(int32_t lMode);
    int32_t GetAudioMode();
    int32_t IsAudioModeSupported(int32_t lMode);
    uint32_t GetPositionFormat();
    int32_t SetSlowMotionFactor(SndReal rFactor);
    void SetReverbEffect(int32_t lEffectId);
    bool IsEAXCompatible();
    bool SetEAXActive(bool bActive);
    void SetDefaultRollOff(const _RollOffParam* pRollOff);
    void SetDopplerFactor(SndReal rFactor);
    void AddMicro(const SND_st_Micro* pMicro);
    void SetPosMicro(const SND_st_Micro* pMicro);
    void KillMicro();
    uint32_t GetOutputFrequency();
    void SetRetUserBusCallBack(SND_tdpfnRetUserBusCallback pfnCallback) { m_pfnUserBus = pfnCallback; }
    SND_tdpfnRetUserBusCallback GetRetUserBusCallBack() const { return m_pfnUserBus; }

    // ---- Theme, synthesis and buffer voices (their own files) ----
    _SND_tdstVoice* PlayThemeVoice(const SND_tdhToolResource& hTheme, const SND_tdhToolResource& hFirst,
                                   const SND_tdhToolResource& hNext, const _SoundParam& stParam, int32_t lPriority,
                                   uint32_t ulCull, void* pvOwner, const SND_EffectChainDesc& stChain);
    int32_t SetNextThemePart(_SND_tdstVoice* pVoice, const SND_tdhToolResource& hNext);
    int32_t CreateBufferVoice(const SND_tdstAudioFormat& stFormat, const void* pvBufferDesc, const _SoundParam* pParam,
                              const SND_EffectChainDesc& stChain, uint32_t* pulRecommendedSize);
    void SetBufferVoiceParams(int32_t lId, const _SoundParam& stParam, const SND_EffectChainDesc& stChain);
    void DestroyBufferVoice(int32_t lId);
    void PauseBufferVoice(int32_t lId);
    void ResumeBufferVoice(int32_t lId);
    float GetBufferVoicePosition(int32_t lId);
    int32_t QueueBufferVoiceData(int32_t lId, const void* pvBuffer, uintptr_t ulUser, uint32_t ulEnd);
    int32_t QueueBufferVoiceEnd(int32_t lId);
    int32_t FlushBufferVoice(int32_t lId);
    // Theme voices (SNDthemevoices.cpp): the path of a theme voice, 1 when built.
    int32_t CreateThemePath(_SND_tdstVoice* pVoice, const SND_tdhToolResource& hFirst,
                            const SND_tdhToolResource& hNext, const _SoundParam* pParams, void* pvOwner,
                            const SND_EffectChainDesc* pChains);
    // Synthesis voices (SNDsynthvoices.cpp); the contact record is its kind
    // word followed by its values.
    _SND_tdstVoice* PlaySynthVoice(_SND_tdstVoice* pVoice, const SND_tdhToolResource& hResource, int32_t lPriority,
                                   const _SoundParam& stParam, const uint32_t* pulContact, SND_tdstSynthGroup* pGroup,
                                   uint32_t ulCull, const SND_EffectChainDesc& stChain);
    _SND_tdstVoice* CreateSynthVoice(const SND_tdhToolResource& hResource, const _SoundParam& stParam,
                                     int32_t lPriority, const SND_EffectChainDesc& stChain);
    int32_t StopSynthContact(_SND_tdstVoice* pVoice, uint32_t ulKind);
    int32_t RollSynthVoice(_SND_tdstVoice* pVoice, const uint32_t* pulValues);
    int32_t ScrapeSynthVoice(_SND_tdstVoice* pVoice, const uint32_t* pulValues);
    int32_t IsImpactActive(_SND_tdstVoice* pVoice);
    int32_t IsRollingActive(_SND_tdstVoice* pVoice);
    int32_t IsScrapingActive(_SND_tdstVoice* pVoice);
    void NotifySynthResourceChanged(_SND_tdstVoice* pVoice, uint32_t ulResourceId);
    // The parameters of every track of a voice (one record per track).
    void ComputeTrackParams(_SND_tdstVoice* pVoice, const _SoundParam& stParam, _SoundParam* pOut);

    // ---- For the voice kinds of this module ----
    CAudioRenderer* GetRenderer() const { return m_pRenderer; }
    // The DirectSound renderer when that is the renderer (null otherwise).
    ZEZidar3E* GetDSRenderer() const { return m_pDSRenderer; }
    // A renderer made by its caller, used by the next Init in place of the
    // one Init makes; the caller keeps and destroys it. Not while initialised.
    void SetRenderer(CAudioRenderer* pRenderer);
    TAdder* GetMixer() const { return m_pMixer; }
    TPitchShifterMMX* GetMasterPitchShifter() const { return m_pPitchShifter; }
    const SND_tdstAudioFormat& GetOutputFormat() const { return m_stOutputFormat; }
    SND_VoiceList& GetVoiceList() { return m_oVoiceList; }
    SndReal GetSlowMotionFactor() const { return m_rSlowMotion; }
    uint32_t GetVoiceCount() const { return m_ulVoiceCount; }
    _SND_tdstVoice* GetFirstVoice() const { return m_pFirstVoice; }
    // A voice record with its tracks (appended to the list), or null.
    _SND_tdstVoice* CreateVoice(const SND_tdhToolResource& hResource, const _SoundParam& stParam);
    // Starts every track of an own path: 1, or 0 at the first failure.
    int32_t StartTracks(_SND_tdstVoice* pVoice, const _SoundParam* pHardwareParams,
                        const SND_EffectChainDesc& stChain);
    void StopTracks(_SND_tdstVoice* pVoice);
    void DeleteVoice(_SND_tdstVoice* pVoice);
    // Liveness of a voice with an own path; a dead voice's tracks are stopped.
    int32_t IsOwnPathAlive(_SND_tdstVoice* pVoice);
    // Whether the pointer names a voice of this manager.
    bool IsVoice(const _SND_tdstVoice* pVoice) const;

    // The first word of the buffer voice list and its count (buffer voices' file).
    SND_tdstBufferVoice* m_pFirstBufferVoice = nullptr;
    SND_tdstBufferVoice* m_pLastBufferVoice = nullptr;
    uint32_t m_ulBufferVoiceCount = 0;
    int32_t m_lNextBufferVoiceId = 0;

private:
    void FillCallbacks();
    int32_t CreatePath(_SND_tdstVoice* pVoice, const _SoundParam* pTrackParams, const SND_EffectChainDesc& stChain);
    void UnlinkVoice(_SND_tdstVoice* pVoice);
    int32_t UpdateHardwareTracks(_SND_tdstVoice* pVoice, const _SoundParam* pParams,
                                 const SND_EffectChainDesc* pChain);
    float GetPositionLocked(_SND_tdstVoice* pVoice);

    // The voice list's callbacks (the owner word is the voice).
    static int32_t ListCreate(uintptr_t ulOwner, uint32_t* pulResource, const _SoundParam* pParams,
                              int32_t lPriority, uint32_t ulCull, const SND_EffectChainDesc* pChain);
    static void ListRelease(int32_t lVoice, uintptr_t ulOwner, uint32_t ulKill);
    static int32_t ListUpdate(int32_t lVoice, uintptr_t ulOwner, const _SoundParam* pParams,
                              const SND_EffectChainDesc* pChain);
    static void ListPause(int32_t lVoice, uintptr_t ulOwner);
    static void ListResume(int32_t lVoice, uintptr_t ulOwner);
    static float ListPosition(int32_t lVoice, uintptr_t ulOwner);
    static int32_t ListIsPlaying(int32_t lVoice, uintptr_t ulOwner);
    static int32_t ListKeepWhenCulled(uintptr_t ulOwner, uint32_t* pulResource);
    static uint32_t ListGroup(const SND_VoiceListEntry* pRequest, uintptr_t ulOwner);

    uint32_t m_ulInitialised = 0;
    SND_VoiceList m_oVoiceList;
    SND_tdstVoiceListCallbacks m_stCallbacks = {};
    int32_t m_lOutputConnection = -1;
    TAdder* m_pMixer = nullptr;
    [[maybe_unused]] void* m_pReserved = nullptr;  // keeps the members' order
    TPitchShifterMMX* m_pPitchShifter = nullptr;
    uint32_t m_ulOutputFrequency = 0;
    SndReal m_rSlowMotion = SND_k_rOne;
    SND_tdstAudioFormat m_stOutputFormat = {};
    _SND_tdstVoice* m_pFirstVoice = nullptr;
    _SND_tdstVoice* m_pLastVoice = nullptr;
    uint32_t m_ulVoiceCount = 0;
    int32_t m_lAudioMode = 1;
    int32_t m_lSpeakerMode = 1;
    uint32_t m_ulPositionFormat = SND_E_POSITION_PAN;
    SND_tdpfnRetUserBusCallback m_pfnUserBus = nullptr;
    CAudioRenderer* m_pRenderer = nullptr;
    ZEZidar3E* m_pDSRenderer = nullptr;
    bool m_bOwnRenderer = false;
    uint32_t m_a_ulEffectIds[4] = {};
    bool m_bEffectsRegistered = false;
    bool m_bMixerThread = true;
};

// The position format of the initialised voice manager (0, pan, without
// one): the paths convert their sound parameters with it.
uint32_t SND_fn_ulGetVoicePositionFormat();

struct SND_st_CoreServices;
// The voice manager's entries of the core's service table (its creation and
// destruction, initialisation, ready check, shutdown, the voice operations
// and the version), for the program's start and the tests.
void SND_fn_vFillVoiceServices(SND_st_CoreServices* pServices);

// The rest of the module's face.
#include "sound/voices/detail/SNDpaths.h"
#include "sound/voices/detail/SNDsynthpath.h"
#include "sound/voices/detail/SNDsynthvoices.h"
#include "sound/voices/detail/SNDthemepath.h"
#include "sound/voices/detail/SNDvoiceentries.h"
