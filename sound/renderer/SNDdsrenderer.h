#pragma once
// The DirectSound renderer: the one output stage of the sound engine. It
// plays the software mix of the master chain through a looping secondary
// buffer that its mixer thread keeps ahead of the device, drives the
// listener and, when the card offers EAX, the listener's reverb.
//
// One renderer exists per process (the current renderer of SNDrenderer.h);
// its device object and its flags are process-wide so that the code that
// makes hardware buffers can reach them without the renderer.
#include <cstdint>
#include <vector>

#include "platform/dsound/dsound_api.h"
#include "sound/dsp/SNDdsp.h"
#include "sound/include/SNDinclude.h"

struct SND_tdstRendererFormat;
struct SND_DSHardwareState;
class SND_DSBufferCache;
class SND_DSBufferCacheEntry;
class SND_VoiceList;
class CHWStreamToolPC;
struct _tdstBlockResourceMem;

// Options of the renderer in the engine's options file.
constexpr const char* SND_k_szDS3DSection = "Renderer DS3D Options";
constexpr const char* SND_k_szSoundManagerSection = "Sound Manager Options";
constexpr uint32_t SND_k_ulDefaultCacheSize = 2097152;
constexpr uint32_t SND_k_ulDefaultAudibleVoices = 64;
// A device that never comes, with a box that keeps answering Retry, would
// hold the start for ever: after this many attempts the start gives up.
constexpr uint32_t SND_k_ulDeviceSetUpAttempts = 16;

// The mixer's block and the period of its thread.
constexpr uint32_t SND_k_ulMixBlockBytes = 1024;
constexpr DWORD SND_k_ulMixerPeriodMs = 10;
constexpr uint32_t SND_k_ulMixerStackBytes = 128000;

class ZEZidar3E : public CAudioRenderer {
public:
    ZEZidar3E();
    ~ZEZidar3E() override;

    // ---- The operations of the output stage ----
    bool IsInputFormatValid(const SND_tdstAudioFormat& stFormat) override;
    int32_t SetRenderingMode(int32_t lMode) override;
    bool IsRenderingModeSupported(int32_t lMode) override;
    int32_t GetRenderingMode() override;
    void GetVoiceGroups(const uint32_t** ppulGroups, uint32_t* pulCount) override;
    bool HandlesDistanceAttenuation() override;
    int32_t GetSpatialConversionMode(int32_t lKind3D) override;
    SndReal GetLatency() override;
    SndReal GetBufferLength() override;
    uint32_t GetAudibleVoiceCount() override;
    void SetAudibleVoiceCount(uint32_t ulCount) override;
    bool IsEAXActive() override;
    const SND_tdstOcclusionMaterial* GetDefaultOcclusionMaterial() override;
    bool SupportsHardwareVoices() override;
    // A sample may play on hardware buffers when it sends to the room, has
    // a 3D kind, or is mono and played in 3D.
    bool CanPlayInHardware(const _tdstBlockResourceMem* pSample, const _SoundParam* pParam) override;
    // 1 when the stream was found and destroyed, else 0.
    int32_t DestroyHardwareStream(uintptr_t hStream) override;
    int32_t SetHardwareStreamParams(uintptr_t hStream, const _SoundParam* pParam, uintptr_t ulIgnored) override;
    int32_t UpdateFrame() override;
    void SetDefaultRollOff(const _RollOffParam* pParam) override;
    void SetDopplerFactor(SndReal rFactor) override;
    void ActivateMicrophone(const void* pvMicrophone) override;
    void SetMicrophone(const void* pvMicrophone) override;
    void DeactivateMicrophone() override;
    int32_t OnProjectLoaded() override;
    void OnProjectUnloaded() override;
    void SetReverbEffect(int32_t lPresetId) override;
    int32_t ApplyProjectSettings(const void* pvSettings) override;
    int32_t ReservedC(uintptr_t, uintptr_t) override;
    int32_t ReservedD(uintptr_t, uintptr_t, uintptr_t, uintptr_t) override;
    void LoadHardwareData(const void* pvSample, void* pvHardware, const void* pvData, uintptr_t ulIgnored) override;
    void UnloadHardwareData(void* pvHardware, bool bFree) override;
    void PurgeResourceBuffers(uint32_t ulResourceIndex) override;
    int32_t BeginLoadHardwareData(const void* pvSample, void* pvHardware, uint32_t ulOffset,
                                  uint32_t ulFlag) override;
    int32_t ContinueLoadHardwareData(int32_t lJob) override;
    int32_t GetInputId() override;
    int32_t Init(const SND_tdstAudioFormat& stFormat) override;

    // ---- Hardware streams ----
    // A stream playing the tool's output (16-bit, one or two channels) on a
    // ring buffer of its own, filled by the next UpdateFrame: its handle,
    // or -1 (as uintptr_t) with nothing made.
    uintptr_t CreateHardwareStream(CTool* pSource, _tdstBlockResourceMem* pResource, int32_t lPriority,
                                   uint32_t ulOutput, const _SoundParam* pParams, uintptr_t ulWord);
    CHWStreamToolPC* FindHardwareStream(uintptr_t hStream) const;
    // Feeds, in creation order, every stream in the state or draining; 0 at
    // the first feed that fails.
    int32_t FeedHardwareStreams(int32_t lState);
    const std::vector<CHWStreamToolPC*>& GetHardwareStreams() const { return m_vStreams; }

    // ---- Buffer sets of hardware sample voices ----
    // An own entry of the resource, else a cached one, else a new one (null
    // when it cannot be made); a stereo resource never gets 3D buffers.
    SND_DSBufferCacheEntry* AcquireBuffers(_tdstBlockResourceMem* pResource, bool b2D);
    // Rewinds the buffers; an own entry becomes free, any other goes to the
    // cache or, when the cache refuses it, is destroyed.
    void ReleaseBuffers(SND_DSBufferCacheEntry* pEntry);
    // Destroys the cached buffer sets made for the resource block.
    void PurgeResourceBlock(const void* pvResource);
    // Sound data (an atomic object) is about to be freed: resources whose
    // sample data lies in it keep no pointer into it.
    void ForgetSoundData(const void* pvSndData);
    SND_DSBufferCache* GetBufferCache() const;
    // The resource's own entries (null with 0 when it has none).
    SND_DSBufferCacheEntry* const* GetOwnEntries(const void* pvResource, uint32_t* pulCount) const;
    // The voice list that limits the resource's hardware voices, made when
    // its data was prepared with a voice limit; null without one.
    SND_VoiceList* GetResourceVoiceList(const void* pvResource) const;
    // Every resource's voice list updates itself (UpdateFrame).
    void UpdateResourceVoiceLists();

    // ---- Start and stop ----
    // 0 when the device is ready and the mixer thread runs, else -1 with
    // everything it made released again.
    int32_t Start(HWND hWnd);
    // The mixer thread (stack of 128000 bytes) and the timers; -1 with the
    // device, the mutex and the ring released when the thread cannot start.
    int32_t StartMixerThread();
    // The timers alone, for a renderer whose ticks a test drives.
    void CreateTimerOnly() { m_hTimer = SND_fn_hCreateTimer(); }
    // Stops the mixer thread and releases the thread objects; the device
    // goes with the renderer.
    void StopThread();
    // With the mixer thread stopped: lets the device play what was already
    // written ahead of its play cursor, with silence after it, so that the
    // stop cuts nothing that was committed. Waits at most that much plus a
    // tick, and gives up on a device whose play cursor stands still.
    void PlayOut();
    // The device object while a renderer exists, else null.
    static IDirectSound8* GetDSObject();
    // The renderer the creation recorded, null when none.
    static ZEZidar3E* GetCurrentDS();

    // ---- The EAX reverb ----
    // 1 or 0 as the switch answers (see the .cpp).
    int32_t SetEAXActive(bool bActive);
    void StepReverbTransition();

    // ---- The mixer ----
    // One tick of the mixer thread: the tool lock (or the stop event), the
    // render mutex, the write-ahead, the deferred callbacks.
    void MixerTick();
    // The write-ahead and copy alone (the render mutex held).
    void WriteAhead();
    // Copies ulBytes of the ring from W into the device buffer (a lost
    // buffer is restored once) and moves W past them; false when the lock
    // failed.
    bool CopyToDevice(uint32_t ulBytes);

    // What tests and the benchmark read.
    struct MixState {
        uint32_t ulSize, ulWrite, ulMix, ulLastWrite, ulTicks;
        int32_t lTarget;
        float fAverage, fJitter;
        uint32_t ulLatencyBytes;
    };
    MixState GetMixState() const;
    IDirectSoundBuffer8* GetSecondaryBuffer() const { return m_pSecondary8; }
    uint32_t GetCacheSize() const { return m_ulCacheSize; }
    uint32_t GetFrameCount() const { return m_ulFrameCount; }
    // The last microphone record (12 floats), zeros after a reset.
    const float* GetMicrophone() const;
    bool IsReverbOn() const { return m_bReverbOn; }
    bool IsTransitionPending() const { return m_bTransitionPending; }
    const EAXREVERBPROPERTIES& GetCurrentReverb() const { return m_stCurrentReverb; }
    const EAXREVERBPROPERTIES& GetTargetReverb() const { return m_stTargetReverb; }
    HANDLE GetMixerThread() const { return m_hThread; }
    HANDLE GetStopEvent() const { return m_hStopEvent; }

private:
    // The hardware data's state (SNDdshwdata.cpp); made with the renderer,
    // destroyed before its device.
    void CreateHardwareState();
    void DestroyHardwareState();
    void DestroyHardwareStreams();
    bool SetUpDevice();
    void UndoDevice();
    void ReleaseDevice();
    bool MakeDummyListener();
    void MixBlock();
    bool SendReverb(const EAXREVERBPROPERTIES& stBlock, const char* szCall);
    static DWORD MixerThread(void* pvRenderer);

    HWND m_hWnd = nullptr;
    IDirectSoundBuffer* m_pPrimary = nullptr;
    IDirectZaver3OListener8* m_pListener = nullptr;
    IDirectSoundBuffer* m_pSecondary = nullptr;
    IDirectSoundBuffer8* m_pSecondary8 = nullptr;
    IDirectSoundBuffer* m_pDummy = nullptr;
    IDirectZaver3OBuffer* m_pDummy3D = nullptr;
    IKsPropertySet* m_pEAXListener = nullptr;
    WAVEFORMATEX m_stWaveFormat = {};

    // -1 inactive, 1 active.
    int32_t m_lListenerActive = -1;
    float m_a_fMicrophone[12] = {};

    // The write-ahead (W, M, L, T, D averages); see WriteAhead.
    uint8_t* m_pRing = nullptr;
    uint32_t m_ulSize = 0;
    uint32_t m_ulBytesPerFrame = 4;
    float m_fBytesPerSecond = 0;
    uint32_t m_ulWrite = 0;
    uint32_t m_ulMix = 0;
    uint32_t m_ulPending = 0;
    uint32_t m_ulLastWrite = 0;
    // Set by the first pass that finds the device's cursor moving.
    bool m_bCopying = false;
    int32_t m_lTarget = 0;
    uint32_t m_ulTicks = 0;
    float m_fAverage = 0;
    float m_fJitter = 0;
    uint32_t m_ulLatencyBytes = 0;
    // How far W was ahead of the play cursor after the last copy: the
    // committed part that PlayOut lets the device play.
    uint32_t m_ulCommittedBytes = 0;

    HANDLE m_hStopEvent = nullptr;
    HANDLE m_hRenderMutex = nullptr;
    HANDLE m_hThread = nullptr;
    SND_hTimer m_hTimer = nullptr;

    // The reverb: on, never set yet, a transition pending or starting.
    bool m_bReverbOn = false;
    bool m_bReverbNotYetSet = true;
    bool m_bTransitionPending = false;
    bool m_bTransitionStart = false;
    SndReal m_rTransitionStart = 0;
    SndReal m_rTransitionStep = 0;
    EAXREVERBPROPERTIES m_stDisabledReverb = {};
    EAXREVERBPROPERTIES m_stCurrentReverb = {};
    EAXREVERBPROPERTIES m_stTargetReverb = {};
    EAXREVERBPROPERTIES m_stTransitingReverb = {};

    uint32_t m_ulCacheSize = SND_k_ulDefaultCacheSize;
    uint32_t m_ulAudibleVoices = SND_k_ulDefaultAudibleVoices;
    uint32_t m_ulFrameCount = 0;
    SND_tdstOcclusionMaterial m_stDefaultMaterial = {};
    SND_DSHardwareState* m_pHardware = nullptr;
    std::vector<CHWStreamToolPC*> m_vStreams;
};

// ---- Creation and stop (the voice manager's) ----
// 0 and the renderer in *ppRenderer (recorded as the current renderer), or
// -1 with nothing left behind.
// Tests that drive the ticks themselves ask for no thread.
int32_t SND_fn_lCreateDSRenderer(const SND_tdstAudioFormat& stFormat, HWND hWnd, ZEZidar3E** ppRenderer,
                                 bool bThread = true);
// Stops the thread, destroys the renderer and clears the caller's pointer.
void SND_fn_vStopDSRenderer(ZEZidar3E** ppRenderer);

// ---- Process-wide state ----
// Before device set-up succeeded: reported, false. Then the EAX-active flag.
bool SND_fn_bIsEAXCompatible();
bool SND_fn_bIsDSRendererInitialised();
// Every hardware buffer plays at priority 0 and is made without deferred
// location while it is set.
bool SND_fn_bIsNoOptimisation();

// ---- The 3D algorithm of hardware 3D buffers ----
// Clear at start; while set, 3D buffer descriptions carry the selected
// identifier, else the all-zero one.
void SND_fn_vEnableDS3DAlgorithm(bool bEnable);
// 0 HRTF full, 1 HRTF light, 2 no virtualisation; anything else changes nothing.
void SND_fn_vSelectDS3DAlgorithm(uint32_t ulIndex);
// What a new 3D buffer's description carries.
GUID SND_fn_stGetDS3DAlgorithmForBuffer();
// The program's start (and tests) put both back as at process start.
void SND_fn_vResetDS3DAlgorithm();

// ---- The core's service entries ----
void* SND_fn_pvGetDSObjectService();

// Interpolates two reverb blocks at fraction t into a third; fields not
// above 0 on either side go linearly, so nothing undefined reaches the card.
void SND_fn_vInterpolateReverb(const EAXREVERBPROPERTIES& stFrom, const EAXREVERBPROPERTIES& stTo, float fT,
                               EAXREVERBPROPERTIES* pResult);

// ---- Error reporting ----
// 1 for success (0 and DS_NO_VIRTUALIZATION); otherwise the result's text
// and the failed call are reported (code 8) and 0 is answered.
int32_t SND_fn_lReportDSResult(HRESULT hResult, const char* szCall);
// "Direct Sound : ..." for a result, the unlisted ones with their number.
void SND_fn_vGetDSResultText(HRESULT hResult, char* szBuffer, uint32_t ulSize);

// ---- The mixer's deferred callbacks ----
// Posted by the voice manager, run at the end of the next tick under the
// tool lock, cancelled by key. The queue is bounded: a post beyond it is
// refused (false) and reported.
typedef void (*SND_tdpfnDeferredCallback)(void* pvContext);
bool SND_fn_bPostMixerCallback(SND_tdpfnDeferredCallback pfnCallback, void* pvContext, uintptr_t ulKey);
// Removes every queued callback with the key; the number removed.
uint32_t SND_fn_ulCancelMixerCallbacks(uintptr_t ulKey);
// Runs and empties the queue (the tick's step 7).
void SND_fn_vRunMixerCallbacks();
uint32_t SND_fn_ulGetMixerCallbackCount();

// The rest of the module's face.
#include "sound/renderer/detail/SNDdsbufferex.h"
#include "sound/renderer/detail/SNDdshwdata.h"
#include "sound/renderer/detail/SNDdshwstream.h"
#include "sound/renderer/detail/SNDdshwvoice.h"
#include "sound/renderer/detail/SNDparamconv.h"
#include "sound/renderer/detail/SNDvoicelist.h"
