#pragma once
// The fader: moves a voice's level from a start to a target in dB along one
// of the fade curves, one level per pulled block, set as its input's volume.
// It never touches samples.
#include "sound/dsp/detail/SNDtool.h"

// A fade as the paths read and restore it.
struct SND_tdstFadeState {
    SndReal rProgress;  // part of the fade done, 0 when not fading
    uint32_t ulCurve;
    SndReal rDuration;  // seconds
    SndReal rStartLevel;
    SndReal rTargetLevel;
    uint32_t ulFading;
    SndReal rCurrentLevel;
};

class TFader : public CSingleInputTool {
public:
    bool IsInputFormatValid(const SND_tdstAudioFormat&) override { return true; }
    // The offset in dB added to every level given to the input.
    void SetVolume(SndReal rDecibel) override { m_rOffset = rDecibel; }
    void SetPosition(SndReal) override {}
    int32_t Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool* pCaller) override;

    // A duration of 0 jumps to the target.
    void StartFade(SndReal rDuration, uint32_t ulCurve, SndReal rTarget);
    void SetLevel(SndReal rLevel);
    void GetFadeState(SND_tdstFadeState* pState) const;
    void SetFadeState(const SND_tdstFadeState& stState);

    bool IsFading() const { return m_bFading; }
    SndReal GetTargetLevel() const { return m_rTarget; }
    SndReal GetCurrentLevel() const { return m_rCurrent; }

private:
    SndReal m_rOffset = 0;
    int32_t m_lRemaining = 0;
    SndReal m_rTarget = 0;
    bool m_bFading = false;
    SndReal m_rDuration = 0;
    uint32_t m_ulCurve = 0;
    SndReal m_rStart = 0;
    SndReal m_rCurrent = 0;
};

int32_t SND_fn_lCreateFader(TFader** ppTool, const SND_tdstAudioFormat& stFormat);
void SND_fn_vDeleteFader(TFader** ppTool);
