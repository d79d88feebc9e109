#pragma once
// Paths: the graph of tools that plays one sound for one voice. CPath holds
// what every path has (the resource, the outputs' format and count) and the
// operations each kind implements; CEffectPath is the chain of effect tools
// inside an effect-chain tool.
#include <cstdint>

#include "sound/dsp/detail/SNDeffect.h"
#include "sound/dsp/detail/SNDfader.h"
#include "sound/dsp/detail/SNDsoundparam.h"
#include "sound/dsp/detail/SNDtool.h"

class CPath {
public:
    explicit CPath(uint32_t ulOutputCount) : m_ulOutputCount(ulOutputCount) {}
    virtual ~CPath();
    CPath(const CPath&) = delete;
    CPath& operator=(const CPath&) = delete;

    // Kind 1 with 1 or 2 channels.
    virtual bool IsFormatValid(const SND_tdstAudioFormat& stFormat);
    virtual int32_t SetFormat(const SND_tdstAudioFormat& stFormat);
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void SetTime(SndReal rSeconds) = 0;
    virtual void StartFade(SndReal rDuration, uint32_t ulCurve, SndReal rTarget, uint32_t ulWordA,
                           uint32_t ulWordB) = 0;
    virtual void SetFadeLevel(SndReal rLevel) = 0;
    virtual float GetTime() = 0;
    virtual void GetOutputGains(SndReal* prLeft, SndReal* prRight, uint32_t ulOutput) = 0;
    virtual CTool* GetOutputTool(uint32_t ulOutput) = 0;
    // True as soon as one output tool is finished.
    virtual bool IsFinished();
    virtual void SetSoundParams(const _SoundParam& stParam, uint32_t ulOutput) = 0;
    virtual void SetEffectChain(const SND_EffectChainDesc& stDesc, uint32_t ulOutput) = 0;
    virtual void SetOcclusionParams(const SND_OcclusionDesc& stOcclusion) = 0;
    virtual void ChangeTrackVolume(SndReal, SndReal, uint32_t, int32_t, int32_t) {}
    virtual void FadeTrack(SndReal, SndReal, uint32_t, int32_t, int32_t) {}
    virtual void GetFadeState(SND_tdstFadeState* pState) = 0;
    virtual void SetFadeState(const SND_tdstFadeState& stState) = 0;

    const SND_tdstAudioFormat& GetFormat() const { return m_stFormat; }
    uint32_t GetOutputCount() const { return m_ulOutputCount; }

    SND_tdhToolResource m_hResource;

protected:
    SND_tdstAudioFormat m_stFormat = {};
    uint32_t m_ulOutputCount;
};

// Creation protocol shared by the path kinds: allocate and construct, set the
// format; a refused format destroys the path. 0 and the path, or -1.
template <class T, class... Args>
int32_t SND_fn_lCreatePathOf(T** ppPath, const SND_tdstAudioFormat& stFormat, Args&&... args) {
    void* pv = SND_fn_pvMallocSnd(sizeof(T), 16);
    T* pPath = new (pv) T(static_cast<Args&&>(args)...);
    if (!pPath->SetFormat(stFormat)) {
        pPath->~T();
        SND_fn_vFreeSnd(pv);
        return -1;
    }
    *ppPath = pPath;
    return 0;
}
void SND_fn_vDeletePath(CPath** ppPath);

// Which path kind clamps: the texts differ by kind.
enum SND_tdeStreamedPitchKind : uint32_t {
    SND_E_STREAMED_PITCH_SAMPLE,
    SND_E_STREAMED_PITCH_LOOPING,
    SND_E_STREAMED_PITCH_MULTITRACK,
};
// A streamed resource cannot be read faster than real time: a pitch above
// 1.0 on one is reported (error 29) and played at 1.0. Other ratios pass.
SndReal SND_fn_rClampStreamedPitch(SndReal rPitch, bool bStreamed, SND_tdeStreamedPitchKind eKind,
                                   uint32_t ulResourceId);

class CEffectPath : public CPath {
public:
    CEffectPath() : CPath(1) {}
    ~CEffectPath() override;

    // Builds one effect tool per item of the description, chained in order
    // behind the input tool. 0, or the failure code.
    HRESULT Build(const SND_EffectChainDesc& stDesc, CTool* const* ppInput);
    // Gives each effect its parameters (ascending ids) and enable byte.
    HRESULT SetFXParams(const VeskVector<SND_tdstEffectSettings>& oSettings);
    bool AreAllEffectsDisabled() const;
    TEffect* GetFirstEffect() const { return m_oEffects.GetCount() ? m_oEffects[0] : nullptr; }
    uint32_t GetEffectCount() const { return m_oEffects.GetCount(); }
    TEffect* GetEffect(uint32_t i) const { return m_oEffects[i]; }
    virtual void ResetEffects();

    void Pause() override {}
    void Resume() override {}
    void SetTime(SndReal) override {}
    void StartFade(SndReal, uint32_t, SndReal, uint32_t, uint32_t) override {}
    void SetFadeLevel(SndReal) override {}
    float GetTime() override { return -1.0f; }
    void GetOutputGains(SndReal* prLeft, SndReal* prRight, uint32_t) override {
        *prLeft = SND_k_rOne;
        *prRight = SND_k_rOne;
    }
    // The last effect, or the input tool without effects.
    CTool* GetOutputTool(uint32_t ulOutput) override;
    void SetSoundParams(const _SoundParam&, uint32_t) override {}
    void SetEffectChain(const SND_EffectChainDesc&, uint32_t) override {}
    void SetOcclusionParams(const SND_OcclusionDesc&) override {}
    void GetFadeState(SND_tdstFadeState* pState) override { *pState = {}; }
    void SetFadeState(const SND_tdstFadeState&) override {}

private:
    void destroyEffects();

    CTool* m_pInputTool = nullptr;
    int32_t m_lInput = -1;
    VeskVector<TEffect*> m_oEffects;
};
