/*
 * Fades a sound's volume without touching its samples: Process works out one level per request,
 * sets it on the input, then pulls the audio from there. StartFade and SetLevel choose the target,
 * while GetFadeState and SetFadeState let a running fade be saved and taken up again. Durations
 * and progress are 16.16 fixed point.
 */
#include "sound/dsp/detail/SNDfader.h"

#include "sound/include/SNDinclude.h"

namespace {

// Frames of a duration at a rate: a 16.16 product, held to the signed range.
int32_t faderFrames(SndReal rDuration, uint32_t ulRate) {
    // A duration of 0.5 (0x8000) at a rate of 48000 gives 24000 frames.
    const int64_t llFrames = (static_cast<int64_t>(rDuration) * ulRate) >> 16;
    return llFrames > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(llFrames < 0 ? 0 : llFrames);
}

}  // namespace

void TFader::StartFade(SndReal rDuration, uint32_t ulCurve, SndReal rTarget) {
    if (rDuration == 0) {
        m_bFading = false;
        m_rTarget = rTarget;
        return;
    }
    m_rDuration = rDuration;
    m_ulCurve = ulCurve;
    // A fade that interrupts another starts where that one stands.
    if (!m_bFading) m_rCurrent = m_rTarget;
    m_rStart = m_rCurrent;
    m_lRemaining = faderFrames(rDuration, m_stFormat.ulRate);
    // Replaced only now, because an idle fader's starting level was taken from the old target.
    m_rTarget = rTarget;
    m_bFading = true;
}

void TFader::SetLevel(SndReal rLevel) {
    m_rTarget = rLevel;
    m_bFading = false;
}

void TFader::GetFadeState(SND_tdstFadeState* pState) const {
    SndReal rProgress = 0;
    if (m_bFading) {
        const int32_t lTotal = faderFrames(m_rDuration, m_stFormat.ulRate);
        rProgress = lTotal > 0 ? SND_k_rOne - static_cast<SndReal>((static_cast<int64_t>(m_lRemaining) << 16) / lTotal)
                               : SND_k_rOne;
    }
    *pState = {rProgress, m_ulCurve, m_rDuration, m_rStart, m_rTarget, m_bFading ? 1u : 0u, m_rCurrent};
}

void TFader::SetFadeState(const SND_tdstFadeState& stState) {
    m_ulCurve = stState.ulCurve;
    m_rDuration = stState.rDuration;
    m_rStart = stState.rStartLevel;
    m_rTarget = stState.rTargetLevel;
    m_bFading = stState.ulFading != 0;
    m_rCurrent = stState.rCurrentLevel;
    // Progress is turned back into frames at this fader's own rate: 0.75 of a 0.5 fade at 48000
    // leaves 6000. The limits keep the conversion to int32_t defined.
    const double dRemaining = (1.0 - stState.rProgress / 65536.0) * double(m_stFormat.ulRate) *
                              (stState.rDuration / 65536.0);
    m_lRemaining = dRemaining <= 0.0 ? 0 : (dRemaining >= 2147483647.0 ? 0x7FFFFFFF : static_cast<int32_t>(dRemaining));
}

int32_t TFader::Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool*) {
    if (SND_fn_bAnswerIdleState(this, pulProduced)) return m_lState;
    SndReal rLevel = m_rTarget;
    if (m_bFading) {
        const int32_t lTotal = faderFrames(m_rDuration, m_stFormat.ulRate);
        SndReal rDone = SND_k_rOne;
        if (lTotal > 0) rDone = SND_k_rOne - static_cast<SndReal>((static_cast<int64_t>(m_lRemaining) << 16) / lTotal);
        rLevel = SND_fn_rInterpolateFadeLevel(rDone, m_ulCurve, m_rStart, m_rTarget);
        m_rCurrent = rLevel;
        m_lRemaining -= static_cast<int32_t>(pRequest->ulCount > 0x7FFFFFFFu ? 0x7FFFFFFFu : pRequest->ulCount);
        // A fade that lands exactly on 0 stays active for one more request, which runs at full
        // progress. Requested frames are counted, not produced ones.
        if (m_lRemaining < 0) m_bFading = false;
    }
    // The fade has already moved on, even without an input.
    if (!m_pInput) {
        *pulProduced = pRequest->ulCount;
        return C_NO_DATA;
    }
    // m_rOffset is added only here, so m_rCurrent and the fades that start from it don't contain
    // it.
    m_pInput->SetVolume(rLevel + m_rOffset);
    const int32_t lResult = m_pInput->Process(pRequest, pulProduced, this);
    if (lResult == C_FINISHED || lResult == C_END_OF_STREAM) m_lState = SND_k_lToolFinished;
    return lResult;
}

int32_t SND_fn_lCreateFader(TFader** ppTool, const SND_tdstAudioFormat& stFormat) {
    return SND_fn_lCreateToolOf(ppTool, stFormat);
}

void SND_fn_vDeleteFader(TFader** ppTool) { SND_fn_vDeleteToolOf(ppTool); }
