/*
 * Passes its input's frames through and tells its owner, by callbacks, when a sound nears its end,
 * ends, and is heard to end. Hearing lags behind producing by the renderer's latency, so starts
 * and ends are counted down in frames, and several ends can wait in a queue, oldest first. Process
 * does the work in a fixed order: pull the input, turn its result codes into flags, run the
 * countdowns, then the timer. Callbacks run in the middle of this and may connect a new input,
 * which the same pull then continues with.
 */
#include "sound/dsp/detail/SNDtransition.h"

#include <cstring>

#include "sound/dsp/detail/SNDrenderer.h"
#include "sound/include/SNDinclude.h"

TTransition::TTransition() : m_rLatency(static_cast<SndReal>(SND_fn_fGetRendererLatency() * 65536.0f)) {}

int32_t TTransition::SetFormat(const SND_tdstAudioFormat& stFormat) {
    if (!CTool::SetFormat(stFormat)) return 0;
    // Two bytes for each 16-bit sample, so a stereo frame takes 4.
    m_ulBytesPerFrame = 2 * stFormat.ulChannels;
    return 1;
}

uint32_t TTransition::latencyFrames() const {
    if (m_bSeamless || m_rLatency <= 0) return 0;
    // The latency is 16.16 seconds: half a second is 32768, which at 48000 Hz gives 24000 frames.
    // The product needs 64 bits.
    return static_cast<uint32_t>((static_cast<int64_t>(m_rLatency) * m_stFormat.ulRate) >> 16);
}

void TTransition::queueEnd() {
    if (m_ulPendingEnds < k_ulMaxPendingEnds) {
        m_allEndCountdown[m_ulPendingEnds++] = latencyFrames();
        return;
    }
    SND_fn_vDisplayError(SND_k_ulErrWarning,
                         "Transition: too many ends waiting to be heard, the newest one is restarted.");
    // Restarting the last slot keeps the queue in order, with the oldest end still first.
    m_allEndCountdown[k_ulMaxPendingEnds - 1] = latencyFrames();
}

int32_t TTransition::AddInput(CTool* pInput) {
    if (!pInput) return -1;
    SND_tdstAudioFormat stInput;
    pInput->GetFormat(&stInput);
    if (stInput.ulKind != SND_k_ulKindPcm16 || stInput.ulChannels != m_stFormat.ulChannels ||
        stInput.ulRate != m_stFormat.ulRate)
        return -1;
    // An input already connected is simply replaced, which lets a callback put in the next sound.
    m_pInput = pInput;
    m_llStartCountdown = latencyFrames();
    return 0;
}

int32_t TTransition::RemoveInput(int32_t) {
    if (!m_pInput) return 0;
    m_pInput = nullptr;
    return 1;
}

void TTransition::Reset() { m_pInput = nullptr; }

float TTransition::GetPosition() {
    if (m_bSeamless) return -1.0f;
    if (m_lState == SND_k_lToolFinished) return -2.0f;
    if (m_stFormat.ulRate == 0) return 0.0f;
    return static_cast<float>(static_cast<double>(m_llHeard) / m_stFormat.ulRate);
}

void TTransition::StartTimer(SndReal rSeconds, uint32_t ulWord) {
    m_bTimerActive = true;
    m_ulTimerElapsed = 0;
    const int64_t llLength = (static_cast<int64_t>(rSeconds) * m_stFormat.ulRate) >> 16;
    // Two seconds at 44100 Hz give 88200 frames. A negative duration becomes 0, so the timer runs
    // out at the next pull that reaches it.
    m_ulTimerLength = llLength < 0 ? 0 : (llLength > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(llLength));
    m_ulTimerWord = ulWord;
}

int32_t TTransition::Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool*) {
    if (SND_fn_bAnswerIdleState(this, pulProduced)) return m_lState;
    const uint32_t n = pRequest->ulCount;
    // This result stands if the loop never runs, for instance with no input connected.
    int32_t r = C_FINISHED;
    uint32_t p = 0;
    auto* pBase = static_cast<uint8_t*>(pRequest->pvBuffer);
    while (n != 0 && !m_bInputFinished && m_pInput) {
        // Asks only for what is still missing: after 300 of 1024 frames, the next request is for
        // 724, placed behind them.
        SND_tdstToolRequest stAsk = {n - p, pBase + size_t(p) * m_ulBytesPerFrame};
        uint32_t ulGot = 0;
        // Remembered because a callback below may swap the input, and the loop must notice that.
        CTool* pAsked = m_pInput;
        r = pAsked->Process(&stAsk, &ulGot, this);
        if (r == C_NO_DATA || r == C_END_OF_STREAM_NO_DATA || r == C_NEAR_END_OF_STREAM_NO_DATA || r == C_ERROR)
            ulGot = 0;
        // Clamped before the copy, so an input that reports too much cannot write past the
        // request.
        if (ulGot > n - p) ulGot = n - p;
        // An input that answered in a buffer of its own: its frames go behind ours.
        if (ulGot && stAsk.pvBuffer != pBase + size_t(p) * m_ulBytesPerFrame)
            std::memmove(pBase + size_t(p) * m_ulBytesPerFrame, stAsk.pvBuffer, size_t(ulGot) * m_ulBytesPerFrame);
        switch (r) {
        case C_FINISHED:
            m_bInputFinished = true;
            // If an earlier end is still waiting to be heard, the tool stays running and finishes
            // when that one is.
            if (!m_bEnded) m_lState = SND_k_lToolFinished;
            break;
        case C_END_OF_STREAM:
        case C_END_OF_STREAM_NO_DATA:
            // An input may end without warning; the near-end call is then made here, so it still
            // comes before the end call.
            if (!m_bNearEndCalled) call(m_pfnOnNearEnd, m_pvOnNearEnd);
            m_bNearEndCalled = false;
            m_bEnded = true;
            queueEnd();
            call(m_pfnOnEnd, m_pvOnEnd);
            break;
        case C_NEAR_END_OF_STREAM:
        case C_NEAR_END_OF_STREAM_NO_DATA:
            // The earlier end has not been heard yet, so this notice is held back until it is.
            if (!m_bSeamless && m_bEnded) {
                m_bNearEndDeferred = true;
                r = C_OK;
            } else {
                // A seamless transition does not wait for ends to be heard, so those still queued
                // are dropped.
                if (m_bSeamless) {
                    m_bEnded = false;
                    dropPendingEnds();
                }
                call(m_pfnOnNearEnd, m_pvOnNearEnd);
                m_bNearEndCalled = true;
            }
            break;
        default: break;
        }
        p += ulGot;
        if (r == C_ERROR || r == C_DATA_NOT_READY || p >= n) break;
        // Nothing came and nothing new was connected: asking again would spin.
        if (ulGot == 0 && m_pInput == pAsked) break;
    }

    // A sound that ends before its start was heard would otherwise wait for
    // frames that never come: its end is counted from the end instead.
    if (m_bStartPending && m_bEnded) m_bStartPending = false;
    if (m_bStartPending) {
        m_llStartCountdown -= p;
        if (m_llStartCountdown <= 0) {
            // The excess is already heard: with 100 frames left and 256 produced, the position
            // starts at 156.
            m_llHeard = -m_llStartCountdown;
            m_bStartPending = false;
        }
    } else if (m_bEnded) {
        // Every waiting end counts down on its own and is heard, oldest first,
        // when its count runs out. The heard position follows the newest end:
        // it restarts only once that one is heard.
        for (uint32_t i = 0; i < m_ulPendingEnds; ++i) m_allEndCountdown[i] -= n;
        bool bLastHeard = false;
        while (m_ulPendingEnds != 0 && m_allEndCountdown[0] <= 0) {
            const int64_t llOvershoot = -m_allEndCountdown[0];
            for (uint32_t i = 1; i < m_ulPendingEnds; ++i) m_allEndCountdown[i - 1] = m_allEndCountdown[i];
            --m_ulPendingEnds;
            call(m_pfnOnEndHeard, m_pvOnEndHeard);
            // Only the last waiting end restarts the position and can finish the tool.
            if (m_ulPendingEnds != 0) continue;
            if (m_bNearEndDeferred) {
                m_bNearEndDeferred = false;
                call(m_pfnOnNearEnd, m_pvOnNearEnd);
                m_bNearEndCalled = true;
            }
            if (m_bInputFinished || !m_pInput) m_lState = SND_k_lToolFinished;
            m_bEnded = false;
            // An end passed by 40 frames restarts the position at 40, not 0.
            m_llHeard = llOvershoot;
            bLastHeard = true;
        }
        if (!bLastHeard) m_llHeard += n;
    } else {
        m_llHeard += p;
    }
    *pulProduced = p;

    if (m_bTimerActive) {
        m_ulTimerElapsed += n;
        // Losing the input ends the timer early. Either way the state below goes back to that of a
        // fresh start, with the latency to wait out again.
        if (m_ulTimerElapsed >= m_ulTimerLength || !m_pInput) {
            call(m_pfnOnTimerEnd, m_pvOnTimerEnd);
            m_bTimerActive = false;
            m_bEnded = false;
            dropPendingEnds();
            m_bInputFinished = false;
            m_llHeard = 0;
            m_llStartCountdown = latencyFrames();
            m_bStartPending = true;
        }
    }

    // Another input, or the same one, is still connected, so the end of one stream is not the end
    // for the caller.
    if (r == C_END_OF_STREAM && m_pInput) return C_OK;
    // Kept pulled until the end is heard. Frames that came before the input
    // ran dry in this pull are kept: they are the data's last ones.
    if (r == C_FINISHED && m_bEnded) return C_DATA_NOT_READY;
    return r;
}

int32_t SND_fn_lCreateTransition(TTransition** ppTool, const SND_tdstAudioFormat& stFormat) {
    return SND_fn_lCreateToolOf(ppTool, stFormat);
}

void SND_fn_vDeleteTransition(TTransition** ppTool) { SND_fn_vDeleteToolOf(ppTool); }
