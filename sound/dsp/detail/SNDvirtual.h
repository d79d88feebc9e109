#pragma once
// The tool of a silence: time passes for the silence's length without a
// sample written, the near end and the end are reported as a decoder would,
// and a virtual fade keeps a level that can be read back, so a silent voice
// counts like an audible one.
#include <cstdint>

#include "sound/dsp/detail/SNDfader.h"
#include "sound/dsp/detail/SNDtool.h"

class TVirtualSample : public CTool {
public:
    // The length in samples is the record's third word; 0 is refused.
    static int32_t Create(TVirtualSample** ppTool, const SND_tdstAudioFormat& stFormat,
                          const uint32_t a_ulLengthRecord[3], uint32_t ulRate);
    int32_t Restart(const SND_tdstAudioFormat& stFormat, const uint32_t a_ulLengthRecord[3], uint32_t ulRate);

    int32_t AddInput(CTool*) override { return -1; }
    int32_t ModifyInput(CTool*, int32_t) override { return 0; }
    int32_t RemoveInput(int32_t) override { return 0; }
    bool IsInputFormatValid(const SND_tdstAudioFormat&) override { return false; }
    void SetPosition(SndReal rSeconds) override { m_rPosition = rSeconds; }
    float GetPosition() override;
    int32_t Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool* pCaller) override;

    int32_t PrepareNext() { return 1; }
    void StartFade(SndReal rDuration, SndReal rStart, SndReal rEnd);
    void StopFade() { m_bFading = false; }
    void GetFadeState(SND_tdstFadeState* pState) const;
    void SetFadeState(const SND_tdstFadeState& stState);

    SndReal GetLengthSeconds() const { return m_rLength; }

private:
    bool m_bNearEnd = false;
    SndReal m_rPosition = 0;
    uint32_t m_ulLengthSamples = 0;
    SndReal m_rLength = 0;
    uint32_t m_ulRate = 0;
    bool m_bFading = false;
    SndReal m_rFadeRemaining = 0;
    SndReal m_rFadeDuration = 0;
    SndReal m_rFadeStart = 0;
    SndReal m_rFadeEnd = 0;
    uint32_t m_ulFadeCurve = 0;
    SndReal m_rNearEndMargin = 0x8000;
};
