#pragma once
// The output stage's base: the voice manager owns one renderer, connects the
// head of the master chain to it and talks to the output only through these
// operations. The base keeps the input, checks formats and gives neutral
// answers for the optional operations. The renderer takes no lock: callers
// hold the tool mutex.
#include <cstdint>

#include "sound/dsp/detail/SNDtool.h"

struct _RollOffParam;
struct _SoundParam;

// A project occlusion material, as the project stores it: its id, then the
// band the software filter uses and the fields the hardware voices read.
struct SND_tdstOcclusionMaterial {
    int32_t lId;
    float fCentre;     // Hz
    float fBandwidth;  // Hz
    float fGain;       // dB
    uint32_t ulFlags;  // bit 0 band filter, bit 1 gain
    uint32_t a_ulHardware[5];
};
static_assert(sizeof(SND_tdstOcclusionMaterial) == 40, "a project occlusion material is 40 bytes");

enum : uint32_t {
    SND_k_ulMaterialBandFilter = 1,
    SND_k_ulMaterialGain = 2,
};

class CAudioRenderer {
public:
    CAudioRenderer() = default;
    virtual ~CAudioRenderer() = default;
    CAudioRenderer(const CAudioRenderer&) = delete;
    CAudioRenderer& operator=(const CAudioRenderer&) = delete;

    // The id GetInputId gives; -1 when something is connected or the format is refused.
    virtual int32_t AddInput(CTool* pInput);
    virtual int32_t ModifyInput(CTool* pInput, int32_t lId);
    virtual int32_t RemoveInput(int32_t lId);
    virtual bool IsInputFormatValid(const SND_tdstAudioFormat& stFormat) = 0;
    virtual int32_t SetRenderingMode(int32_t lMode) = 0;
    virtual bool IsRenderingModeSupported(int32_t lMode) = 0;
    virtual int32_t GetRenderingMode() = 0;
    virtual void GetVoiceGroups(const uint32_t** ppulGroups, uint32_t* pulCount) = 0;
    virtual bool HandlesDistanceAttenuation() = 0;
    virtual int32_t GetSpatialConversionMode(int32_t lKind3D) = 0;
    // Seconds, 16.16.
    virtual SndReal GetLatency();
    virtual SndReal GetBufferLength();
    virtual uint32_t GetAudibleVoiceCount() = 0;
    virtual void SetAudibleVoiceCount(uint32_t ulCount);
    virtual void ReservedA();
    virtual bool AppliesEffectChains();
    virtual bool IsEAXActive();
    // The material of id -1.
    virtual const SND_tdstOcclusionMaterial* GetDefaultOcclusionMaterial();
    virtual bool SupportsHardwareVoices();
    virtual uint32_t GetVoiceGroup();
    virtual int32_t ReservedB(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t);
    virtual bool CanPlayInHardware(const _tdstBlockResourceMem* pSample, const _SoundParam* pParam);
    virtual int32_t DestroyHardwareStream(uintptr_t hStream);
    virtual int32_t SetHardwareStreamParams(uintptr_t hStream, const _SoundParam* pParam, uintptr_t ulIgnored);
    virtual int32_t SetHardwareStreamResource(uintptr_t hStream, const _tdstBlockResourceMem* pResource);
    virtual int32_t UpdateFrame() = 0;
    virtual void SetDefaultRollOff(const _RollOffParam* pParam) = 0;
    virtual void SetDopplerFactor(SndReal rFactor) = 0;
    virtual void ActivateMicrophone(const void* pvMicrophone) = 0;
    virtual void SetMicrophone(const void* pvMicrophone) = 0;
    virtual void DeactivateMicrophone() = 0;
    virtual int32_t OnProjectLoaded() = 0;
    virtual void OnProjectUnloaded() = 0;
    virtual void SetReverbEffect(int32_t lPresetId) = 0;
    virtual int32_t ApplyProjectSettings(const void* pvSettings) = 0;
    virtual int32_t ReservedC(uintptr_t, uintptr_t) = 0;
    virtual int32_t ReservedD(uintptr_t, uintptr_t, uintptr_t, uintptr_t) = 0;
    virtual void LoadHardwareData(const void* pvSample, void* pvHardware, const void* pvData, uintptr_t ulIgnored);
    virtual void UnloadHardwareData(void* pvHardware, bool bFree) = 0;
    virtual void PurgeResourceBuffers(uint32_t ulResourceIndex);
    virtual int32_t BeginLoadHardwareData(const void* pvSample, void* pvHardware, uint32_t ulOffset,
                                          uint32_t ulFlag) = 0;
    virtual int32_t ContinueLoadHardwareData(int32_t lJob) = 0;
    virtual int32_t GetInputId() = 0;
    // Kind not 0 and 1 or 2 channels: stored, 1; otherwise 0 and the old format kept.
    virtual int32_t Init(const SND_tdstAudioFormat& stFormat);

    CTool* GetInputTool() const { return m_pInputTool; }
    const SND_tdstAudioFormat& GetFormat() const { return m_stFormat; }

protected:
    CTool* m_pInputTool = nullptr;
    int32_t m_lRenderingMode = 0;
    uint32_t m_ulInputCount = 0;
    SND_tdstAudioFormat m_stFormat = {};

private:
    // A neutral material -1 (no band, no gain) for renderers that do not
    // keep one of their own.
    SND_tdstOcclusionMaterial m_stNeutralMaterial = {};
};

// The process-wide current renderer: the one the output stage's creation
// recorded, null when none. Its latency serves the tools that compensate it.
CAudioRenderer* SND_fn_pGetCurrentRenderer();
void SND_fn_vSetCurrentRenderer(CAudioRenderer* pRenderer);
// The current renderer's latency in seconds; 0 without a renderer.
float SND_fn_fGetRendererLatency();
