#pragma once
// The synthesis path: the sound of contacts between objects, computed
// instead of played. Impacts excite the resonant body through a tic (and,
// when the resource asks, a noise burst beside it); rolling and scraping
// contacts excite it through contact generators that loop a surface's
// sample. The body is a bank of modal resonators; its output and the noise
// are mixed, then pitched, levelled and faded.
#include <cstdint>

#include "sound/core/SNDcore.h"
#include "sound/dsp/SNDdsp.h"
#include "sound/dsp/SNDsources.h"

class TContactGenerator;
class TPitchShifter;
struct SND_tdstContactValues;

// ---- The synthesis resource (kind 9) -------------------------------------------------------------
// Its words from offset 20 on, the same in the disk header and the block:
// switches and flags, then floats, then the cutoffs and the format, then the
// two tables. A table word holds an offset into the resource's data (never
// an address): the mode table is a count of 12-byte modes {frequency, gain,
// decay}; the impact noise table is an order N followed by N floats.
constexpr uint32_t SND_k_ulResourceK9ImpactNoise = 20;
constexpr uint32_t SND_k_ulResourceK9RollingFilter = 24;
constexpr uint32_t SND_k_ulResourceK9Ready = 28;
// 32: the effects flag (SND_k_ulResourceK9Effects, with the core's blocks).
constexpr uint32_t SND_k_ulResourceK9MaxSpeed = 36;
constexpr uint32_t SND_k_ulResourceK9ResonatorGain = 40;
constexpr uint32_t SND_k_ulResourceK9Damping = 44;
constexpr uint32_t SND_k_ulResourceK9RollingGain = 48;
constexpr uint32_t SND_k_ulResourceK9ScrapingGain = 52;
constexpr uint32_t SND_k_ulResourceK9NoiseLevel = 56;
constexpr uint32_t SND_k_ulResourceK9NoiseDecay = 60;
constexpr uint32_t SND_k_ulResourceK9NoiseGain = 64;
constexpr uint32_t SND_k_ulResourceK9MinCutoff = 68;
constexpr uint32_t SND_k_ulResourceK9MaxCutoff = 72;
constexpr uint32_t SND_k_ulResourceK9Channels = 76;
constexpr uint32_t SND_k_ulResourceK9SampleRate = 80;
constexpr uint32_t SND_k_ulResourceK9Modes = 84;
constexpr uint32_t SND_k_ulResourceK9ModeCount = 88;
constexpr uint32_t SND_k_ulResourceK9NoiseTable = 92;
constexpr uint32_t SND_k_ulResourceK9End = 96;
constexpr uint32_t SND_k_ulSynthModeSize = 12;

// The kind's part of the load of a synthesis resource: its words from 20 on
// go from the disk header into the block (the common words before them are
// the loader's), once both tables were found to lie inside the resource's
// data (ulDataSize bytes behind the block), whole and on 4-byte boundaries.
// A table that does not is reported (error 24) and the load fails (false).
bool SND_fn_bCopySynthResource(const _tdstBlockResourceDisk* pDisk, _tdstBlockResourceMem* pMem,
                               uint32_t ulDataSize);

// The two tables of a loaded synthesis resource, found in its data; false
// (both empty) when the block is not one or a table does not lie inside it.
bool SND_fn_bGetSynthTables(_tdstBlockResourceMem* pResource, SND_tdstModeTable* pModes,
                            SND_tdstImpactNoiseTable* pNoise);
float SND_fn_fSynthWord(const _tdstBlockResourceMem* pResource, uint32_t ulOffset);

// The values behind an impact's kind word.
struct SND_tdstImpactValues {
    uint32_t ulUnread;
    int32_t lSurfaceType;
    float fStrength;
};

class SynthPath : public CPath {
public:
    SynthPath() : CPath(1) {}
    ~SynthPath() override;

    // 0 and the path, or -1 with nothing left behind (an unloaded resource,
    // a refused format, a tool that cannot be made or connected).
    static int32_t Create(SynthPath** ppPath, const SND_tdstAudioFormat& stFormat, const SND_tdhToolResource& hResource,
                          const _SoundParam& stParam, const SND_EffectChainDesc& stChain);

    // 1, or 0 when a tool cannot be made or connected (the path then plays on).
    int32_t Impact(const SND_tdstImpactValues& stValues);
    int32_t Rolling(const SND_tdstContactValues& stValues);
    int32_t Scraping(const SND_tdstContactValues& stValues);
    void StopImpact();
    void StopRolling();
    void StopScraping();
    bool IsImpactActive();
    bool IsRollingActive();
    bool IsScrapingActive();
    void OnResourceChanged(uint32_t ulResourceId);

    void Pause() override;
    void Resume() override;
    void SetTime(SndReal) override {}
    void StartFade(SndReal rDuration, uint32_t ulCurve, SndReal rTarget, uint32_t, uint32_t) override;
    void SetFadeLevel(SndReal rLevel) override;
    // A synthesis path has no play position.
    float GetTime() override { return -1.0f; }
    void GetOutputGains(SndReal* prLeft, SndReal* prRight, uint32_t ulOutput) override;
    CTool* GetOutputTool(uint32_t) override { return m_pFader; }
    bool IsFinished() override;
    void SetSoundParams(const _SoundParam& stParam, uint32_t ulOutput) override;
    void SetEffectChain(const SND_EffectChainDesc&, uint32_t) override {}
    void SetOcclusionParams(const SND_OcclusionDesc&) override {}
    void GetFadeState(SND_tdstFadeState* pState) override;
    void SetFadeState(const SND_tdstFadeState& stState) override;

    // What tests and the voices read.
    TTicGenerator* GetTic() const { return m_pTic; }
    TImpactNoiseGenerator* GetImpactNoise() const { return m_pImpactNoise; }
    TContactGenerator* GetRollingGenerator() const { return m_pRolling; }
    TContactGenerator* GetScrapingGenerator() const { return m_pScraping; }
    TBW2LowPassFilter* GetRollingFilter() const { return m_pRollingFilter; }
    TMultiModalResonator* GetResonator() const { return m_pResonator; }
    // The tic's amplitude and frequency at the last impact, the cutoff the
    // rolling filter was last given.
    float GetLastTicAmplitude() const { return m_fLastTicAmplitude; }
    float GetLastTicFrequency() const { return m_fLastTicFrequency; }
    float GetLastCutoff() const { return m_fLastCutoff; }

private:
    bool Build();
    _tdstBlockResourceMem* Resource() const;
    int32_t Contact(const SND_tdstContactValues& stValues, bool bRolling);

    bool m_bImpactNoise = false;
    bool m_bRollingFilter = false;
    SND_tdstAudioFormat m_stSynthFormat = {};
    TPitchShifter* m_pPitchShifter = nullptr;
    TVolPan* m_pVolPan = nullptr;
    TFader* m_pFader = nullptr;
    TTicGenerator* m_pTic = nullptr;
    TImpactNoiseGenerator* m_pImpactNoise = nullptr;
    TContactGenerator* m_pRolling = nullptr;
    TContactGenerator* m_pScraping = nullptr;
    TMultiModalResonator* m_pResonator = nullptr;
    TAdder* m_pMixer = nullptr;
    TBW2LowPassFilter* m_pRollingFilter = nullptr;
    int32_t m_lSurroundAngle = 0;
    int32_t m_lFilterKey = -1;
    int32_t m_lRollingKey = -1;
    int32_t m_lScrapingKey = -1;
    int32_t m_lTicKey = -1;
    int32_t m_lRollingInFilter = -1;
    int32_t m_lNoiseInMixer = -1;
    int32_t m_lResonatorInMixer = -1;
    // The resource's tables, found in its data; the resonator keys its
    // groups by the mode table's address, which stays put while the path lives.
    SND_tdstModeTable m_stModes = {};
    SND_tdstImpactNoiseTable m_stNoise = {};
    float m_fLastTicAmplitude = 0.0f;
    float m_fLastTicFrequency = 0.0f;
    float m_fLastCutoff = 0.0f;
};
