/*
 * Decodes IMA ADPCM to 16-bit samples on request and holds the matching encoder. The data read
 * from the input is a header, a stretch of plain PCM frames, then 4-bit codes; the last sample of
 * an odd mono sound sits in the header. Process plans how many bytes a request needs, reads them
 * and writes the samples in stream order. Because mono codes come two samples to a byte, one
 * sample may be held over in m_wPending, and samples that don't fit at the end are written by
 * later calls.
 */
#include "sound/dsp/detail/SNDima.h"

#include <cstdio>
#include <cstring>

#include "sound/include/SNDinclude.h"

namespace {

const int32_t k_a_lImaStep[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the whole code: small differences lower the step index by 1, large ones raise it by
// up to 8. The second half repeats the first because the sign bit has no effect on the step.
const int8_t k_a_cImaIndex[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

void imaReport(const char* szFormat, uint32_t ulId) {
    char acText[160];
    std::snprintf(acText, sizeof acText, szFormat, ulId);
    SND_fn_vDisplayError(SND_k_ulErrWarning, acText);
}

int16_t imaRead16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
// Built from single bytes, so neither alignment nor the host's byte order matters. The top byte is
// cast first because shifting it as an int could overflow.
uint32_t imaRead32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

// Moves the predictor by (magnitude + 0.5) / 4 of the step, rounded down, with bit 3 as the sign,
// then adapts the step index. From predictor 0 and index 0, code 4 gives 7 * 9 >> 3 = 7 and index
// 2. ucIndex must be at most 88 on entry; the limits below keep it so.
int16_t SND_fn_wImaDecodeNibble(SND_tdstImaChannel* pState, uint8_t ucNibble) {
    const int32_t lStep = k_a_lImaStep[pState->ucIndex];
    const int32_t lDiff = (lStep * (2 * (ucNibble & 7) + 1)) >> 3;
    int32_t lPredictor = pState->wPredictor + ((ucNibble & 8) ? -lDiff : lDiff);
    if (lPredictor > 32767) lPredictor = 32767;
    if (lPredictor < -32768) lPredictor = -32768;
    int32_t lIndex = pState->ucIndex + k_a_cImaIndex[ucNibble & 15];
    if (lIndex < 0) lIndex = 0;
    if (lIndex > static_cast<int32_t>(SND_k_ulImaMaxStepIndex)) lIndex = SND_k_ulImaMaxStepIndex;
    pState->wPredictor = static_cast<int16_t>(lPredictor);
    pState->ucIndex = static_cast<uint8_t>(lIndex);
    return pState->wPredictor;
}

namespace {

// Compares the difference with the step, its half and its quarter to set bits 4, 2 and 1. With
// step 7, a difference of 10 leaves 3, then 0, and gives code 6.
uint8_t imaEncodeOne(SND_tdstImaChannel* pState, int16_t wSample) {
    const int32_t lStep = k_a_lImaStep[pState->ucIndex];
    int32_t lDiff = wSample - pState->wPredictor;
    uint8_t ucCode = 0;
    if (lDiff < 0) {
        ucCode = 8;
        lDiff = -lDiff;
    }
    if (lDiff >= lStep) {
        ucCode |= 4;
        lDiff -= lStep;
    }
    if (lDiff >= lStep / 2) {
        ucCode |= 2;
        lDiff -= lStep / 2;
    }
    if (lDiff >= lStep / 4) ucCode |= 1;
    // Running the decoder keeps pState equal to what a decoder will hold, so rounding errors don't
    // build up from sample to sample.
    SND_fn_wImaDecodeNibble(pState, ucCode);
    return ucCode;
}

}  // namespace

// Stereo puts one frame in a byte, left in the high half; mono puts two successive samples in it,
// the earlier one high. pStates is updated in place, so a sound can be encoded in pieces, and
// needs two entries for stereo.
void SND_fn_vImaEncode(const int16_t* pwSamples, uint32_t ulFrames, uint32_t ulChannels,
                       SND_tdstImaChannel* pStates, uint8_t* pucOut) {
    if (ulChannels == 2) {
        for (uint32_t i = 0; i < ulFrames; ++i) {
            const uint8_t ucLeft = imaEncodeOne(&pStates[0], pwSamples[2 * i]);
            const uint8_t ucRight = imaEncodeOne(&pStates[1], pwSamples[2 * i + 1]);
            pucOut[i] = static_cast<uint8_t>((ucLeft << 4) | ucRight);
        }
        return;
    }
    // An odd last mono sample isn't encoded: five frames give two bytes. The decoder takes such a
    // sample from the header.
    for (uint32_t i = 0; i + 1 < ulFrames; i += 2) {
        const uint8_t ucHigh = imaEncodeOne(&pStates[0], pwSamples[i]);
        const uint8_t ucLow = imaEncodeOne(&pStates[0], pwSamples[i + 1]);
        pucOut[i / 2] = static_cast<uint8_t>((ucHigh << 4) | ucLow);
    }
}

// ---- TImaAdpcm ------------------------------------------------------------------------------

TImaAdpcm::TImaAdpcm() { m_pfnRelease = &TImaAdpcm::ReleaseInstance; }

TImaAdpcm::~TImaAdpcm() { SND_fn_vFreeSnd(m_pucBuffer); }

int32_t TImaAdpcm::CreateInstance(TDecoder** ppDecoder, const SND_tdstAudioFormat& stFormat,
                                  const SND_tdhToolResource& hResource) {
    return CreateOf<TImaAdpcm>(ppDecoder, stFormat, hResource);
}

void TImaAdpcm::ReleaseInstance(TDecoder** ppDecoder) { ReleaseOf<TImaAdpcm>(ppDecoder); }

bool TImaAdpcm::Prepare() {
    // Enough for the codes of 1024 frames, 512 bytes in mono and 1024 in stereo; Process enlarges
    // it for bigger reads.
    return SND_fn_bGrowToolBuffer(reinterpret_cast<void**>(&m_pucBuffer), &m_ulBufferSize,
                                  (1024u << m_ulFrameShift) / 4);
}

int32_t TImaAdpcm::SetFormat(const SND_tdstAudioFormat& stFormat) {
    if (!CTool::SetFormat(stFormat)) return 0;
    // The channel count doubles as a shift, which works for 1 and 2 channels: a PCM frame takes 1
    // << shift bytes, so 2 or 4, and the codes of a frame take a quarter of that, half a byte or
    // one.
    m_ulFrameShift = stFormat.ulChannels;
    m_bStereo = stFormat.ulChannels != 1;
    return 1;
}

void TImaAdpcm::SetPosition(SndReal) {}

// Answers -2 for a finished sound, otherwise the frames written so far divided by the rate.
float TImaAdpcm::GetPosition() {
    if (m_lState == SND_k_lToolFinished) return -2.0f;
    if (m_stFormat.ulRate == 0) return 0.0f;
    return static_cast<float>(m_ulPosition) / static_cast<float>(m_stFormat.ulRate);
}

// Also drops the input and the frame shift, so Process can't decode until SetFormat and a new
// input have restored both.
void TImaAdpcm::Reset() {
    m_lState = SND_k_lToolRunning;
    m_pInput = nullptr;
    m_ulInputCount = 0;
    m_ulFrameShift = 0;
    m_ulPosition = 0;
    m_bHeaderRead = false;
    m_bPending = false;
    m_bEndPending = false;
    m_bFinalLeft = false;
    m_ulPcmHeadLeft = SND_k_ulImaPcmHeadFrames;
}

bool TImaAdpcm::TakeHeader(const uint8_t* pucHeader) {
    // Kept because BeginEnd and WriteEnd need its last fields long after the read buffer has been
    // reused.
    std::memcpy(m_a_ucHeader, pucHeader, SND_k_ulImaHeaderSize);
    if (imaRead32(pucHeader) != SND_k_ulImaVersion) {
        imaReport("TImaAdpcm: IMA-ADPCM version seems to be too old (res id 0x%x).", ResourceId());
        return false;
    }
    // Step indexes index an 89-entry table: one above 88 is as incoherent as
    // a wrong channel count.
    const bool bStereoData = imaRead32(pucHeader + 12) != 0;
    if (bStereoData != m_bStereo || pucHeader[18] > SND_k_ulImaMaxStepIndex ||
        (m_bStereo && pucHeader[22] > SND_k_ulImaMaxStepIndex)) {
        imaReport("TImaAdpcm: Incoherency in IMA-ADPCM resource header (res id 0x%x).", ResourceId());
        return false;
    }
    m_a_stChannels[0] = {imaRead16(pucHeader + 16), pucHeader[18]};
    m_a_stChannels[1] = {imaRead16(pucHeader + 20), m_bStereo ? pucHeader[22] : uint8_t(0)};
    m_bHeaderRead = true;
    return true;
}

void TImaAdpcm::BeginEnd() {
    // The final sample ends a mono sound of odd length; stereo codes always
    // hold whole frames, so a stereo header's flag has nothing to add.
    m_bFinalLeft = !m_bStereo && (m_a_ucHeader[24] | (m_a_ucHeader[25] << 8)) == 1;
    m_bEndPending = true;
}

// Returns true once nothing is left. Plain sample indexes are enough, as only mono has a pending
// or final sample.
bool TImaAdpcm::WriteEnd(int16_t* pwOut, uint32_t ulRoom, uint32_t* pulWritten) {
    // As many of the pending and the final sample as the request has room
    // for, in that order; the rest waits for the next call.
    if (m_bPending && *pulWritten < ulRoom) {
        pwOut[(*pulWritten)++] = m_wPending;
        m_bPending = false;
    }
    if (!m_bPending && m_bFinalLeft && *pulWritten < ulRoom) {
        pwOut[(*pulWritten)++] = imaRead16(m_a_ucHeader + 26);
        m_bFinalLeft = false;
    }
    if (m_bPending || m_bFinalLeft) return false;
    m_bEndPending = false;
    return true;
}

int32_t TImaAdpcm::Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool*) {
    *pulProduced = 0;
    if (SND_fn_bAnswerIdleState(this, pulProduced)) return m_lState;
    const uint32_t ulRequested = pRequest->ulCount;
    if (ulRequested == 0) return C_OK;
    if (!m_pInput || m_ulFrameShift == 0) return C_ERROR;
    auto* pwOut = static_cast<int16_t*>(pRequest->pvBuffer);
    const uint32_t ulChannels = m_bStereo ? 2u : 1u;
    if (m_bEndPending) {
        uint32_t ulWritten = 0;
        const bool bDone = WriteEnd(pwOut, ulRequested, &ulWritten);
        if (bDone) m_lState = SND_k_lToolFinished;
        *pulProduced = ulWritten;
        m_ulPosition += ulWritten;
        return bDone ? C_END_OF_STREAM : C_OK;
    }

    // Plan: the PCM head first, then codes; a mono odd count reads one more
    // byte, whose second sample waits for the next call.
    const uint32_t ulPending = m_bPending ? 1u : 0u;
    const uint32_t ulPcmFrames = m_ulPcmHeadLeft < ulRequested ? m_ulPcmHeadLeft : ulRequested;
    // With one sample pending, no PCM left and 100 mono frames requested, 99 are missing; rounding
    // up to 100 reads 50 bytes, and the last sample waits.
    uint64_t ullCodeFrames = ulRequested > ulPending + m_ulPcmHeadLeft ? ulRequested - ulPending - m_ulPcmHeadLeft : 0;
    bool bOdd = false;
    if (!m_bStereo && (ullCodeFrames & 1)) {
        ++ullCodeFrames;
        bOdd = true;
    }
    const uint32_t ulHeaderBytes = m_bHeaderRead ? 0 : SND_k_ulImaHeaderSize;
    const uint32_t ulPcmBytes = ulPcmFrames << m_ulFrameShift;
    // Worked out in 64 bits, as a large request shifted in 32 could wrap round to a small buffer
    // size.
    const uint64_t ullCodeBytes = (ullCodeFrames << m_ulFrameShift) / 4;
    const uint64_t ullBytes = ulHeaderBytes + ulPcmBytes + ullCodeBytes;
    if (ullBytes > 0xFFFFFFFFu ||
        !SND_fn_bGrowToolBuffer(reinterpret_cast<void**>(&m_pucBuffer), &m_ulBufferSize, ullBytes)) {
        SND_fn_vDisplayError(SND_k_ulErrWarning, "IMA input buffer is not valid.");
        m_lState = SND_k_lToolFinished;
        return C_ERROR;
    }
    SND_tdstToolRequest stRead = {static_cast<uint32_t>(ullBytes), m_pucBuffer};
    uint32_t ulGot = 0;
    const int32_t lResult = m_pInput->Read(&stRead, &ulGot, this, true);
    if (ulGot > ullBytes) ulGot = static_cast<uint32_t>(ullBytes);
    uint32_t ulUsable = 0;  // bytes of this read to interpret
    if (lResult == C_OK || lResult == C_NEAR_END_OF_STREAM || lResult == C_END_OF_STREAM) ulUsable = ulGot;
    // The end of the stream already counts as finished here, though its data is still decoded
    // below. Data that isn't ready leaves the tool running.
    if (lResult != C_OK && lResult != C_NEAR_END_OF_STREAM && lResult != C_DATA_NOT_READY)
        m_lState = SND_k_lToolFinished;
    if (lResult != C_OK && lResult != C_NEAR_END_OF_STREAM && lResult != C_END_OF_STREAM &&
        lResult != C_DATA_NOT_READY)
        return lResult;

    const uint8_t* pucIn = m_pucBuffer;
    uint32_t ulWritten = 0;
    if (ulUsable && !m_bHeaderRead) {
        // A header cut short is as unusable as a wrong one.
        if (ulUsable < SND_k_ulImaHeaderSize) {
            imaReport("TImaAdpcm: Incoherency in IMA-ADPCM resource header (res id 0x%x).", ResourceId());
            m_lState = SND_k_lToolFinished;
            return C_ERROR;
        }
        if (!TakeHeader(pucIn)) {
            m_lState = SND_k_lToolFinished;
            return C_ERROR;
        }
        pucIn += SND_k_ulImaHeaderSize;
        ulUsable -= SND_k_ulImaHeaderSize;
    }
    if (ulUsable) {
        const uint32_t ulFrameBytes = 2 * ulChannels;
        // Whole frames only: 10 usable bytes in stereo copy 8.
        const uint32_t ulPcmGot = (ulUsable < ulPcmBytes ? ulUsable : ulPcmBytes) / ulFrameBytes * ulFrameBytes;
        std::memcpy(pwOut, pucIn, ulPcmGot);
        ulWritten = ulPcmGot / ulFrameBytes;
        m_ulPcmHeadLeft -= ulWritten;
        pucIn += ulPcmGot;
        // Data cut inside the PCM head has no codes after it.
        ulUsable = ulPcmGot < ulPcmBytes ? 0 : ulUsable - ulPcmGot;
    }
    // The held sample precedes the new codes in the stream. It goes out even when the input had no
    // data ready.
    if (m_bPending) {
        pwOut[ulWritten * ulChannels] = m_wPending;
        ++ulWritten;
        m_bPending = false;
    }
    if (ulUsable) {
        uint32_t ulCodeBytes = ulUsable;
        // The byte read for the odd sample is there only if the read came in full; a shorter read
        // has room for all its samples.
        const bool bExtra = bOdd && ulCodeBytes == ullCodeBytes;
        if (bExtra) --ulCodeBytes;
        int16_t* pwAt = pwOut + ulWritten * ulChannels;
        if (m_bStereo) {
            for (uint32_t i = 0; i < ulCodeBytes; ++i) {
                *pwAt++ = SND_fn_wImaDecodeNibble(&m_a_stChannels[0], pucIn[i] >> 4);
                *pwAt++ = SND_fn_wImaDecodeNibble(&m_a_stChannels[1], pucIn[i] & 15);
            }
            ulWritten += ulCodeBytes;
        } else {
            for (uint32_t i = 0; i < ulCodeBytes; ++i) {
                *pwAt++ = SND_fn_wImaDecodeNibble(&m_a_stChannels[0], pucIn[i] >> 4);
                *pwAt++ = SND_fn_wImaDecodeNibble(&m_a_stChannels[0], pucIn[i] & 15);
            }
            ulWritten += 2 * ulCodeBytes;
            if (bExtra) {
                *pwAt = SND_fn_wImaDecodeNibble(&m_a_stChannels[0], pucIn[ulCodeBytes] >> 4);
                m_wPending = SND_fn_wImaDecodeNibble(&m_a_stChannels[0], pucIn[ulCodeBytes] & 15);
                m_bPending = true;
                ++ulWritten;
            }
        }
    }
    int32_t lAnswer = lResult;
    if (lResult == C_END_OF_STREAM) {
        BeginEnd();
        if (!WriteEnd(pwOut, ulRequested, &ulWritten)) {
            // No room left for the last samples: the next calls write them.
            lAnswer = C_OK;
            // Undoes the finished state set after the read; otherwise the idle check would answer
            // the next call and the last samples would be lost.
            m_lState = SND_k_lToolRunning;
        }
    }
    *pulProduced = ulWritten;
    m_ulPosition += ulWritten;
    return lAnswer;
}
