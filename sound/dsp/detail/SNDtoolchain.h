#pragma once
// A path's fixed chain for one sound: decoder, pitch shifter, volume and pan,
// fader and effect chain, pulled from the last. The chain owns its five tools
// but not the source that feeds the decoder.
#include "sound/dsp/detail/SNDdecoder.h"
#include "sound/dsp/detail/SNDeffectchain.h"
#include "sound/dsp/detail/SNDfader.h"
#include "sound/dsp/detail/SNDpitch.h"
#include "sound/dsp/detail/SNDsoundparam.h"
#include "sound/dsp/detail/SNDvolpan.h"

class SND_ToolChain {
public:
    SND_ToolChain();
    ~SND_ToolChain() { DestroyTools(); }
    SND_ToolChain(const SND_ToolChain&) = delete;
    SND_ToolChain& operator=(const SND_ToolChain&) = delete;

    // Allocates the chain when the pointer is null and initialises it; 0, or
    // -1 with nothing left behind.
    static int32_t Create(SND_ToolChain** ppChain, const SND_tdstAudioFormat& stSource,
                          const SND_tdstAudioFormat& stOutput, uint32_t ulCodec, const SND_tdhToolResource& hResource);
    int32_t Init(const SND_tdstAudioFormat& stSource, const SND_tdstAudioFormat& stOutput, uint32_t ulCodec,
                 const SND_tdhToolResource& hResource);
    static bool IsFormatValid(const SND_tdstAudioFormat& stFormat);
    int32_t SetSourceFormat(const SND_tdstAudioFormat& stFormat);
    int32_t SetOutputFormat(const SND_tdstAudioFormat& stFormat);
    int32_t Build(const SND_tdhToolResource& hResource);
    // Disconnects and resets the tools for another resource; Init builds again.
    int32_t Rebind(const SND_tdstAudioFormat& stSource, const SND_tdstAudioFormat& stOutput, uint32_t ulCodec,
                   const SND_tdhToolResource& hResource);
    void DestroyTools();

    int32_t ConnectSource(CTool* pSource);
    int32_t DisconnectSource(int32_t lId);
    CTool* GetOutputTool() const;
    TDecoder* GetDecoder() const { return m_pDecoder; }
    TPitchShifter* GetPitchShifter() const { return m_pPitchShifter; }
    TVolPan* GetVolPan() const { return m_pVolPan; }
    TFader* GetFader() const { return m_pFader; }
    TEffectChain* GetEffectChain() const { return m_pEffectChain; }

    void ApplyVolumePan(const _PrivateSoundParam* pParam);
    // Seconds heard: the decoder's position less the renderer's latency, never below 0.
    float GetPosition() const;
    void SetPosition(SndReal rSeconds);
    void GetPanGains(SndReal* prLeft, SndReal* prRight) const;
    void StartFade(SndReal rDuration, uint32_t ulCurve, SndReal rTarget);
    void SetFadeLevel(SndReal rLevel);
    void GetFadeState(SND_tdstFadeState* pState) const;
    void SetFadeState(const SND_tdstFadeState& stState);
    void Pause();
    void Resume();
    void SetEffectChainDesc(const SND_EffectChainDesc& stDesc);
    void SetOcclusion(const SND_OcclusionDesc* pOcclusion);

    SND_tdstAudioFormat m_stSourceFormat = {};
    SND_tdstAudioFormat m_stOutputFormat = {};
    uint32_t m_ulCodec = 0;
    int32_t m_lDolbyAngle = 0;

private:
    TDecoder* m_pDecoder = nullptr;
    TPitchShifter* m_pPitchShifter = nullptr;
    TVolPan* m_pVolPan = nullptr;
    TFader* m_pFader = nullptr;
    TEffectChain* m_pEffectChain = nullptr;
    int32_t m_lFaderIdInEffectChain = -1;
    int32_t m_lVolPanIdInFader = -1;
    int32_t m_lDecoderIdInPitchShifter = -1;
    int32_t m_lPitchShifterIdInVolPan = -1;
    float m_fLatency = 0.0f;
};

void SND_fn_vDeleteToolChain(SND_ToolChain** ppChain);
