/*
 * Resamples 16-bit frames pulled from one input tool, to change pitch and to bridge different
 * sample rates. SetPitch and AddInput merge pitch and rate ratio into one 4.12 step, where 4096
 * means one input frame per output frame. Process works out how many input frames a request needs,
 * puts the frames kept from the last block at the front of the work buffer, pulls the rest behind
 * them and calls resample. That picks a loop, then saves the fractional phase and the border
 * frames so that the next block joins smoothly. The format must be set before an input is
 * connected.
 */
#include "sound/dsp/detail/SNDpitch.h"

#include <cmath>
#include <cstring>

#include "sound/include/SNDinclude.h"

namespace {

// Linear interpolation between two samples, exact: the result lies between
// them, so it never wraps.
inline int16_t pitchLerp(int32_t x0, int32_t x1, uint32_t ulFraction) {
    // The difference is at most 65535, and times a fraction of at most 4095 it still fits 32 bits.
    // With x0 = 100, x1 = 200 and fraction 1024 the result is 100 + (102400 >> 12) = 125.
    return static_cast<int16_t>(x0 + (((x1 - x0) * static_cast<int32_t>(ulFraction)) >> 12));
}

}  // namespace

// The work block is grown on demand in Process and belongs to the tool; the input is only
// referenced and is left alone.
TPitchShifter::~TPitchShifter() { SND_fn_vFreeSnd(m_pvWorkBlock); }

int32_t TPitchShifter::SetFormat(const SND_tdstAudioFormat& stFormat) {
    if (!CTool::SetFormat(stFormat)) return 0;
    m_ulChannels = stFormat.ulChannels;
    // Two bytes per 16-bit sample; every copy of whole frames in Process and resample relies on
    // this size.
    m_ulBytesPerFrame = 2 * stFormat.ulChannels;
    return 1;
}

namespace {

// The step is 4.12 and the ratio 16.16; a step that does not fit 32 bits
// (absurd rate ratios) is held at the largest, and one that rounds to 0 (an
// input rate far below the output's) at the smallest, so that the
// resampling always moves.
uint32_t pitchStep(uint32_t ulPitch, SndReal rRatio) {
    // Widened to 64 bits because the product can exceed 32. Pitch 1.5 is 6144; with an input at
    // half the output rate the ratio is 0x8000, and 6144 * 32768 >> 16 gives a step of 3072.
    const uint64_t ullStep = (static_cast<uint64_t>(ulPitch) * static_cast<uint32_t>(rRatio)) >> 16;
    if (ullStep == 0) return 1;
    return ullStep > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<uint32_t>(ullStep);
}

}  // namespace

// The rate may differ, since the step absorbs it, but kind and channel count must match because
// frames are copied and interpolated channel by channel.
bool TPitchShifter::IsInputFormatValid(const SND_tdstAudioFormat& stFormat) {
    return stFormat.ulKind == m_stFormat.ulKind && stFormat.ulChannels == m_stFormat.ulChannels &&
           stFormat.ulRate != 0;
}

int32_t TPitchShifter::AddInput(CTool* pInput) {
    if (!pInput || m_pInput) return -1;
    SND_tdstAudioFormat stInput;
    pInput->GetFormat(&stInput);
    if (!IsInputFormatValid(stInput) || m_stFormat.ulRate == 0) return -1;
    m_pInput = pInput;
    m_ulInputCount = 1;
    // Both rates go in unscaled, as the scale cancels in the quotient: 22050 over 44100 gives
    // 0x8000, one half in 16.16. The ratio is taken here once, so the output rate must already be
    // known.
    m_rRatio = SND_fn_rDivRealRealSnd(static_cast<SndReal>(stInput.ulRate), static_cast<SndReal>(m_stFormat.ulRate));
    m_bFastPath = m_rRatio == SND_k_rOne / 4 || m_rRatio == SND_k_rOne / 2 || (m_rRatio & 0xFFFF) == 0;
    m_ulStep = pitchStep(m_ulPitch, m_rRatio);
    // The kept frames belong to an earlier input; priming makes the next Process start without
    // them.
    m_bPrime = true;
    return 0;
}

// The old input has to go first, because AddInput refuses while one is connected. If the new one
// is refused the old one is put back, and 0 tells the caller that nothing was exchanged. A wrong
// id removes nothing, so the old input simply stays.
int32_t TPitchShifter::ModifyInput(CTool* pInput, int32_t lId) {
    CTool* pOld = m_pInput;
    RemoveInput(lId);
    if (AddInput(pInput) >= 0) return 1;
    if (pOld && !m_pInput) AddInput(pOld);
    return 0;
}

int32_t TPitchShifter::RemoveInput(int32_t lId) {
    if (!m_pInput || lId != 0) return 0;
    m_pInput = nullptr;
    m_ulInputCount = 0;
    return 1;
}

void TPitchShifter::SetPosition(SndReal rSeconds) {
    if (m_pInput) m_pInput->SetPosition(rSeconds);
}

float TPitchShifter::GetPosition() { return m_pInput ? m_pInput->GetPosition() : -1.0f; }

void TPitchShifter::SetFastPath(int32_t lAllow) {
    if (!lAllow) {
        m_bFastPath = false;
        return;
    }
    const uint32_t ulStep =
        static_cast<uint32_t>((static_cast<uint64_t>(m_ulStep) * static_cast<uint32_t>(m_rRatio)) >> 16);
    m_bFastPath = ulStep == 1024 || ulStep == 2048 || (ulStep & 4095) == 0;
}

void TPitchShifter::SetNearestNeighbour(int32_t lNearest) { m_bNearestNeighbour = lNearest != 0; }

int32_t TPitchShifter::SetPitch(SndReal rRatio) {
    float fPitch = static_cast<float>(rRatio) / 65536.0f;
    if (fPitch > 128.0f || fPitch < 0.008f) {
        SND_fn_vDisplayError(SND_k_ulErrPitchLimit, "Pitch out of the range 0.008 to 128.");
        fPitch = fPitch > 128.0f ? 128.0f : 0.008f;
    }
    // Rounds to the nearest 4.12 value: 1.5 becomes 6144, and the lower limit 0.008 gives 32.768,
    // stored as 33. The result of the method says whether resampling is needed, which is not the
    // case at a step of exactly 4096.
    m_ulPitch = static_cast<uint32_t>(std::floor(fPitch * 4096.0f + 0.5f));
    m_ulStep = pitchStep(m_ulPitch, m_rRatio);
    if (m_ulStep != 4096) m_bFastPath = false;
    return m_ulStep != 4096;
}

// ---- TPitchShifterMMX ------------------------------------------------------------------------

void TPitchShifterMMX::ResampleWhole(int16_t* pOut, uint32_t ulFrames) {
    // At step 8192 in stereo the stride is 2 * 2 = 4 samples, so every second frame is copied.
    // This holds only for steps without a fraction, which resample checks before calling.
    const uint32_t ulStride = (m_ulStep >> 12) * m_ulChannels;
    const int16_t* pIn = work() + (m_ulPhase >> 12) * m_ulChannels;
    if (m_ulChannels == 1) {
        for (uint32_t k = 0; k < ulFrames; ++k) pOut[k] = pIn[k * ulStride];
    } else {
        for (uint32_t k = 0; k < ulFrames; ++k)
            for (uint32_t c = 0; c < m_ulChannels; ++c) pOut[k * m_ulChannels + c] = pIn[k * ulStride + c];
    }
}

void TPitchShifterMMX::ResampleHalfQuarter(int16_t* pOut, uint32_t ulFrames) {
    // Halves and quarters of an interval are the linear interpolation at
    // fractions 1024, 2048 and 3072; the same exact form serves both.
    ResampleLinear(pOut, ulFrames);
}

void TPitchShifterMMX::ResampleLinear(int16_t* pOut, uint32_t ulFrames) {
    const int16_t* pIn = work();
    const uint32_t ulChannels = m_ulChannels;
    uint64_t ullPos = m_ulPhase;
    if (m_bNearestNeighbour) {
        for (uint32_t k = 0; k < ulFrames; ++k, ullPos += m_ulStep) {
            // Adding half a frame rounds to the nearer one: position 1.5, or 6144, gives (6144 +
            // 2048) >> 12 = 2.
            const size_t i = static_cast<size_t>((ullPos + 2048) >> 12);
            for (uint32_t c = 0; c < ulChannels; ++c) pOut[k * ulChannels + c] = pIn[i * ulChannels + c];
        }
        return;
    }
    if (ulChannels == 1) {
        for (uint32_t k = 0; k < ulFrames; ++k, ullPos += m_ulStep) {
            // The high bits select the frame and the low 12 bits the place between it and the
            // next. At fraction 0 the sample is copied and the next frame is not touched.
            const size_t i = static_cast<size_t>(ullPos >> 12);
            const uint32_t f = static_cast<uint32_t>(ullPos & 4095);
            pOut[k] = f ? pitchLerp(pIn[i], pIn[i + 1], f) : pIn[i];
        }
    } else if (ulChannels == 2) {
        for (uint32_t k = 0; k < ulFrames; ++k, ullPos += m_ulStep) {
            const size_t i = static_cast<size_t>(ullPos >> 12) * 2;
            const uint32_t f = static_cast<uint32_t>(ullPos & 4095);
            if (f) {
                pOut[2 * k] = pitchLerp(pIn[i], pIn[i + 2], f);
                pOut[2 * k + 1] = pitchLerp(pIn[i + 1], pIn[i + 3], f);
            } else {
                pOut[2 * k] = pIn[i];
                pOut[2 * k + 1] = pIn[i + 1];
            }
        }
    } else {
        for (uint32_t k = 0; k < ulFrames; ++k, ullPos += m_ulStep) {
            const size_t i = static_cast<size_t>(ullPos >> 12) * ulChannels;
            const uint32_t f = static_cast<uint32_t>(ullPos & 4095);
            for (uint32_t c = 0; c < ulChannels; ++c)
                pOut[k * ulChannels + c] = f ? pitchLerp(pIn[i + c], pIn[i + ulChannels + c], f) : pIn[i + c];
        }
    }
}

uint32_t TPitchShifterMMX::resample(int16_t* pOut, uint32_t ulRequested, uint32_t ulAvailable) {
    if (ulAvailable == 0) return 0;
    // Every output frame and the next block's start must lie on frames the
    // work buffer holds: the position after the last output frame stays at or
    // before the last frame.
    const uint64_t ullLimit = static_cast<uint64_t>(ulAvailable - 1) << 12;
    // With 4 frames held, step 6144 and phase 0, the limit is 12288 and 2 frames come out, at
    // positions 0 and 1.5. As the step is at least 1, the last output position lies before the
    // last held frame, so the loops may read one frame beyond it.
    uint64_t ullFrames = ullLimit >= m_ulPhase ? (ullLimit - m_ulPhase) / m_ulStep : 0;
    if (ullFrames > ulRequested) ullFrames = ulRequested;
    const uint32_t ulFrames = static_cast<uint32_t>(ullFrames);

    if (ulFrames) {
        // The flag alone does not choose a loop: AddInput sets it from the rate ratio without
        // looking at the pitch, so the step is tested as well.
        if (m_ulPhase == 0 && (m_ulStep & 4095) == 0 && m_bFastPath)
            ResampleWhole(pOut, ulFrames);
        else if ((m_ulStep == 2048 || m_ulStep == 1024) && m_bFastPath && !m_bNearestNeighbour)
            ResampleHalfQuarter(pOut, ulFrames);
        else
            ResampleLinear(pOut, ulFrames);
    }

    const uint64_t ullEnd = m_ulPhase + ullFrames * m_ulStep;
    const size_t i = static_cast<size_t>(ullEnd >> 12);
    const uint32_t f = static_cast<uint32_t>(ullEnd & 4095);
    const int16_t* pIn = work();
    const uint32_t ulCh = m_ulChannels;
    // A fractional end lies between frames i and i + 1, so both are kept and Process puts both in
    // front of the next block. On an exact frame, Process needs only m_a_wLast.
    if (f != 0) {
        std::memcpy(m_a_wBeforeLast, pIn + i * ulCh, m_ulBytesPerFrame);
        std::memcpy(m_a_wLast, pIn + (i + 1) * ulCh, m_ulBytesPerFrame);
    } else {
        if (i >= 1) std::memcpy(m_a_wBeforeLast, pIn + (i - 1) * ulCh, m_ulBytesPerFrame);
        else std::memcpy(m_a_wBeforeLast, m_a_wLast, m_ulBytesPerFrame);
        std::memcpy(m_a_wLast, pIn + i * ulCh, m_ulBytesPerFrame);
    }
    m_ulPhase = f;
    m_bPrime = false;
    return ulFrames;
}

int32_t TPitchShifterMMX::Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool*) {
    if (SND_fn_bAnswerIdleState(this, pulProduced)) return m_lState;
    if (!m_pInput) {
        // Owners connect before they pull: a pull without input is their
        // fault, reported, and answered with nothing.
        ReportMixError(this, __FILE__, __LINE__, "Pitch shifter pulled without input.");
        *pulProduced = 0;
        return C_ERROR;
    }
    // At this step the input writes straight into the caller's request. The kept frames grow stale
    // meanwhile, so a later change of pitch starts primed.
    if (m_ulStep == 4096) {
        m_bPrime = true;
        return m_pInput->Process(pRequest, pulProduced, this);
    }
    const uint32_t ulRequested = pRequest->ulCount;
    if (ulRequested == 0) {
        *pulProduced = 0;
        return C_OK;
    }
    // 256 frames at step 6144 from phase 2048 end at 1574912, which is frame 384 and a half. That
    // needs frames 0 to 385, so 386; with 2 kept frames the input is asked for 384.
    const uint64_t ullT = static_cast<uint64_t>(ulRequested) * m_ulStep + m_ulPhase;
    uint64_t ullNeed = (ullT >> 12) + 1 + ((ullT & 4095) ? 1 : 0);
    if (ullNeed * m_ulBytesPerFrame > 0xFFFFFFFFu) {
        *pulProduced = 0;
        return C_ERROR;
    }
    const uint32_t ulNeed = static_cast<uint32_t>(ullNeed);
    if (!SND_fn_bGrowToolBuffer(&m_pvWorkBlock, &m_ulWorkCapacity, size_t(ulNeed) * m_ulBytesPerFrame)) {
        *pulProduced = 0;
        return C_ERROR;
    }
    auto* pWork = static_cast<int16_t*>(m_pvWorkBlock);
    uint32_t ulHistory = 0;
    if (!m_bPrime) {
        if (m_ulPhase != 0) {
            std::memcpy(pWork, m_a_wBeforeLast, m_ulBytesPerFrame);
            std::memcpy(pWork + m_ulChannels, m_a_wLast, m_ulBytesPerFrame);
            ulHistory = 2;
        } else {
            std::memcpy(pWork, m_a_wLast, m_ulBytesPerFrame);
            ulHistory = 1;
        }
    }
    const uint32_t ulAsk = ulNeed > ulHistory ? ulNeed - ulHistory : 0;
    m_stWork = {ulAsk, pWork + size_t(ulHistory) * m_ulChannels};
    uint32_t ulGot = 0;
    int32_t lResult = C_OK;
    if (ulAsk) lResult = m_pInput->Process(&m_stWork, &ulGot, this);
    // Phase and kept frames stay as they are, so the next pull goes on from the same place. The
    // caller's buffer is not written here, although the full count is reported.
    if (lResult == C_NO_DATA) {
        *pulProduced = ulRequested;
        return C_NO_DATA;
    }
    if (ulGot > ulAsk) ulGot = ulAsk;
    // An input that answered elsewhere than our block: bring its frames home.
    if (ulGot && m_stWork.pvBuffer != pWork + size_t(ulHistory) * m_ulChannels)
        std::memmove(pWork + size_t(ulHistory) * m_ulChannels, m_stWork.pvBuffer, size_t(ulGot) * m_ulBytesPerFrame);

    auto* pOut = static_cast<int16_t*>(pRequest->pvBuffer);
    if (lResult == C_OK || lResult == C_NEAR_END_OF_STREAM || (lResult == C_END_OF_STREAM && ulGot == ulAsk)) {
        // A short answer still counts as a full block: what did not come is silence.
        if (ulGot < ulAsk)
            std::memset(pWork + size_t(ulHistory + ulGot) * m_ulChannels, 0, size_t(ulAsk - ulGot) * m_ulBytesPerFrame);
        *pulProduced = resample(pOut, ulRequested, ulNeed);
        return lResult;
    }
    const bool bPartial = lResult == C_PAUSED || lResult == C_FINISHED || lResult == C_END_OF_STREAM ||
                          lResult == C_DATA_NOT_READY;
    // Other results, such as an error, yield no frames. A stop that brought some frames still
    // plays them, limited to what the buffer really holds.
    if (!bPartial || ulGot == 0) {
        *pulProduced = 0;
        return lResult;
    }
    *pulProduced = resample(pOut, ulRequested, ulHistory + ulGot);
    return lResult;
}

int32_t SND_fn_lCreatePitchShifter(TPitchShifter** ppTool, const SND_tdstAudioFormat& stFormat) {
    TPitchShifterMMX* pTool = nullptr;
    // On failure the caller's pointer is left untouched.
    if (SND_fn_lCreateToolOf(&pTool, stFormat) != 0) return -1;
    *ppTool = pTool;
    return 0;
}
