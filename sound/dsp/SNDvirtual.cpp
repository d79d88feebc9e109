/*
 * Keeps time for a sound without producing samples, so its position, end and fade still advance
 * with each request. Restart turns a sample count and rate into a 16.16 length in seconds, and
 * Process moves the position towards it by the frames asked for. The fade is only a countdown
 * here; its level is worked out when the fade state is read.
 */
#include "sound/dsp/detail/SNDvirtual.h"

#include "sound/include/SNDinclude.h"

int32_t TVirtualSample::Create(TVirtualSample** ppTool, const SND_tdstAudioFormat& stFormat,
                               const uint32_t a_ulLengthRecord[3], uint32_t ulRate) {
    auto* pTool = new (SND_fn_pvMallocSnd(sizeof(TVirtualSample), 16)) TVirtualSample();
    if (!pTool->Restart(stFormat, a_ulLengthRecord, ulRate)) {
        pTool->~TVirtualSample();
        SND_fn_vFreeSnd(pTool);
        return -1;
    }
    *ppTool = pTool;
    return 0;
}

int32_t TVirtualSample::Restart(const SND_tdstAudioFormat& stFormat, const uint32_t a_ulLengthRecord[3],
                                uint32_t ulRate) {
    if (!CTool::SetFormat(stFormat) || !a_ulLengthRecord || a_ulLengthRecord[2] == 0 || ulRate == 0) return 0;
    m_ulLengthSamples = a_ulLengthRecord[2];
    m_ulRate = ulRate;
    // Widened to 64 bits before the shift: 72000 samples at 48000 give 0x18000, 1.5 seconds.
    // Lengths of 32768 seconds or more are held at the largest value.
    const int64_t llLength = (static_cast<int64_t>(m_ulLengthSamples) << 16) / ulRate;
    m_rLength = llLength > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<SndReal>(llLength);
    m_rPosition = 0;
    m_bNearEnd = false;
    m_lState = SND_k_lToolRunning;
    return 1;
}

float TVirtualSample::GetPosition() {
    if (m_lState == SND_k_lToolFinished) return -2.0f;
    return SND_fn_fConvertRealTimeToFloatTime(m_rPosition);
}

int32_t TVirtualSample::Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool*) {
    if (SND_fn_bAnswerIdleState(this, pulProduced)) return m_lState;
    *pulProduced = 0;
    if (m_stFormat.ulRate == 0) return C_ERROR;
    // Uses the tool's format rate, not the rate given to Restart; 24000 frames at 48000 step
    // 0x8000, half a second.
    const int64_t llStep = (static_cast<int64_t>(pRequest->ulCount) << 16) / m_stFormat.ulRate;
    // Landing exactly on the length is not yet the end. A request that would pass it reports only
    // the frames left.
    if (m_rPosition + llStep > m_rLength) {
        const int64_t llLeft = static_cast<int64_t>(m_rLength) - m_rPosition;
        *pulProduced = llLeft > 0 ? static_cast<uint32_t>((llLeft * m_stFormat.ulRate) >> 16) : 0;
        m_lState = SND_k_lToolFinished;
        m_rPosition = -2 * SND_k_rOne;
        m_bNearEnd = false;
        return C_END_OF_STREAM_NO_DATA;
    }
    m_rPosition += static_cast<SndReal>(llStep);
    if (m_bFading) {
        m_rFadeRemaining -= static_cast<SndReal>(llStep);
        if (m_rFadeRemaining <= 0) m_bFading = false;
    }
    *pulProduced = pRequest->ulCount;
    // The flag makes the near-end result come once per run; Restart rearms it.
    if (m_bNearEnd || m_rLength - m_rPosition > m_rNearEndMargin) return C_NO_DATA;
    m_bNearEnd = true;
    return C_NEAR_END_OF_STREAM_NO_DATA;
}

void TVirtualSample::StartFade(SndReal rDuration, SndReal rStart, SndReal rEnd) {
    m_bFading = true;
    m_rFadeRemaining = rDuration;
    m_rFadeDuration = rDuration;
    m_rFadeStart = rStart;
    m_rFadeEnd = rEnd;
}

void TVirtualSample::GetFadeState(SND_tdstFadeState* pState) const {
    // The same record as the fader's: the part done, not the time left.
    SndReal rDone = 0, rLevel = 0;
    if (m_bFading && m_rFadeDuration > 0) {
        // With 0.5 of 2 seconds left, 0x8000 over 0x20000 gives 0x4000, so 0.75 is done.
        rDone = SND_k_rOne - static_cast<SndReal>((static_cast<int64_t>(m_rFadeRemaining) << 16) / m_rFadeDuration);
        rLevel = SND_fn_rInterpolateFadeLevel(rDone, m_ulFadeCurve, m_rFadeStart, m_rFadeEnd);
    }
    *pState = {rDone, m_ulFadeCurve, m_rFadeDuration, m_rFadeStart, m_rFadeEnd, m_bFading ? 1u : 0u, rLevel};
}

void TVirtualSample::SetFadeState(const SND_tdstFadeState& stState) {
    m_ulFadeCurve = stState.ulCurve;
    m_rFadeDuration = stState.rDuration;
    m_rFadeStart = stState.rStartLevel;
    m_rFadeEnd = stState.rTargetLevel;
    m_bFading = stState.ulFading != 0;
    // Inverse of GetFadeState: 0.75 done of 2 seconds leaves 0.5. Progress beyond one leaves zero,
    // and the next Process step ends the fade.
    const int64_t llRemaining = (static_cast<int64_t>(SND_k_rOne - stState.rProgress) * stState.rDuration) >> 16;
    m_rFadeRemaining = llRemaining < 0 ? 0 : static_cast<SndReal>(llRemaining);
}
