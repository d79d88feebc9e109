#pragma once
// The theme path: music made of parts that follow one another. The current
// part plays through a one-shot path whose outputs each pass through a
// transition tool that stays for the whole theme. Near the end of a part the
// next one is built ahead; at the end, within the same mixing call, each
// output's transition is moved to the next part, so the parts join without
// a gap. The theme side hears of a part nearing its end and of a new part
// having started through notifications queued for the end of the mixer's tick.
#include <cstdint>

#include "sound/dsp/SNDdsp.h"

class OneShotPath;

// The theme side's two handlers of a theme voice's parts are entries of the
// core's table (m_pfnThemePartEnding, m_pfnThemePartStarted in
// SNDcoreservices.h).

// The completion callback of a theme's fade: called once per output.
typedef void (*SND_tdpfnThemeFadeDone)(uintptr_t ulArgument);

class ThemePath : public CPath {
public:
    explicit ThemePath(uint32_t ulOutputs) : CPath(ulOutputs), m_ulOutputs(ulOutputs) {}
    ~ThemePath() override;

    // 0 and the path, or -1 with nothing left behind (a first part that is
    // not loaded, a refused format, a part or tool that cannot be made).
    static int32_t Create(ThemePath** ppPath, const SND_tdstAudioFormat* pFormats, const SND_tdhToolResource& hFirst,
                          const SND_tdhToolResource& hNext, const _SoundParam* pParams,
                          const SND_EffectChainDesc* pChains, uint32_t ulOutputs);
    // 1 when taken; 0 when the part had to become the current one and could not be built.
    int32_t SetNextPart(const SND_tdhToolResource& hPart);

    void Pause() override;
    void Resume() override;
    void SetTime(SndReal rSeconds) override;
    // The fourth and fifth words: the completion callback and its argument.
    void StartFade(SndReal rDuration, uint32_t ulCurve, SndReal rTarget, uint32_t ulWordA, uint32_t ulWordB) override;
    void StartFadeWithCallback(SndReal rDuration, uint32_t ulCurve, SndReal rTarget, SND_tdpfnThemeFadeDone pfnDone,
                               uintptr_t ulArgument);
    void SetFadeLevel(SndReal) override {}
    float GetTime() override;
    void GetOutputGains(SndReal* prLeft, SndReal* prRight, uint32_t ulOutput) override;
    CTool* GetOutputTool(uint32_t ulOutput) override;
    void SetSoundParams(const _SoundParam& stParam, uint32_t ulOutput) override;
    void SetEffectChain(const SND_EffectChainDesc& stDesc, uint32_t ulOutput) override;
    void SetOcclusionParams(const SND_OcclusionDesc&) override {}
    void ChangeTrackVolume(SndReal rTarget, SndReal rDuration, uint32_t ulCurve, int32_t lTrack,
                           int32_t lChannel) override;
    void FadeTrack(SndReal rTarget, SndReal rDuration, uint32_t ulCurve, int32_t lTrack, int32_t lChannel) override;
    void GetFadeState(SND_tdstFadeState* pState) override { *pState = {}; }
    void SetFadeState(const SND_tdstFadeState&) override {}

    uintptr_t m_ulThemeId = 0;

    // What the theme side and tests read.
    OneShotPath* GetCurrentPart() const { return m_pCurrentPart; }
    OneShotPath* GetNextPart() const { return m_pNextPart; }
    const SND_tdhToolResource& GetCurrentHandle() const { return m_hCurrent; }
    const SND_tdhToolResource& GetNextHandle() const { return m_hNext; }
    const SND_tdhToolResource& GetAfterNextHandle() const { return m_hAfterNext; }
    TTransition* GetTransition(uint32_t i) const { return i < m_ulOutputs ? m_ppTransitions[i] : nullptr; }
    bool IsNearEnd() const { return m_bNearEnd; }

private:
    struct Context {
        uint32_t ulOutput;
        ThemePath* pPath;
    };
    static void OnNearEnd(void* pvContext);
    static void OnEnd(void* pvContext);
    static void OnTimerEnd(void* pvContext);
    static void OnEndHeard(void* pvPath);

    bool AllocateArrays();
    // The one-shot path of a part with this path's formats, parameters and chains.
    OneShotPath* BuildPart(const SND_tdhToolResource& hPart);
    bool ConnectOutput(uint32_t i, OneShotPath* pPart);
    void DisconnectOutput(uint32_t i);
    void ReapplyOutput(uint32_t i);
    void DestroyPart(OneShotPath** ppPart);
    uint32_t DoneCount() const;
    void HandleEnd(uint32_t i);

    TTransition** m_ppTransitions = nullptr;
    Context* m_pCallbackContexts = nullptr;
    int32_t* m_pTransitionInputs = nullptr;
    OneShotPath* m_pCurrentPart = nullptr;
    OneShotPath* m_pNextPart = nullptr;
    SND_tdhToolResource m_hCurrent;
    SND_tdhToolResource m_hNext;
    SND_tdhToolResource m_hAfterNext;
    SND_tdhToolResource m_hPrevious;
    bool m_bNearEnd = false;
    bool m_bPartStarted = false;
    bool m_bFading = false;
    SND_tdpfnThemeFadeDone m_pfnFadeDone = nullptr;
    uintptr_t m_ulFadeDoneArg = 0;
    _SoundParam* m_pParams = nullptr;
    SND_tdstAudioFormat* m_pFormats = nullptr;
    uint32_t m_ulOutputs;
    uint8_t* m_pDone = nullptr;
    bool m_bSwitching = false;
    uint32_t m_ulTailsDone = 0;
    SND_EffectChainDesc* m_pEffectChains = nullptr;
};

// A handle that names a loaded resource.
bool SND_fn_bIsLoadedPart(const SND_tdhToolResource& hPart);
