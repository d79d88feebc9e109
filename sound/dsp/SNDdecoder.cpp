/*
 * Picks a decoder by codec id and holds the one for plain two-byte samples. TDecoder::Create calls
 * a creator from the table, and Release gives the object back through the function it carries.
 * TPCM has nothing to decode: Process turns a frame count into bytes, lets the input read straight
 * into the caller's buffer and turns the bytes back into frames. m_ulFrameShift, set by SetFormat,
 * ties frames to bytes in both Process and SetPosition.
 */
#include "sound/dsp/detail/SNDdecoder.h"

#include "sound/dsp/detail/SNDadpcm.h"
#include "sound/dsp/detail/SNDima.h"
#include "sound/dsp/detail/SNDogg.h"
#include "sound/include/SNDinclude.h"

namespace {

// The codecs of this build, by id - 1; the other decoders join this table.
const TDecoder::tdfnCreate s_a_pfnDecoderCreators[4] = {
    &TPCM::CreateInstance, &TAdpcm::CreateInstance, &TImaAdpcm::CreateInstance, &TOggVorbis::CreateInstance};

}  // namespace

int32_t TDecoder::Create(TDecoder** ppDecoder, const SND_tdstAudioFormat& stFormat, uint32_t ulCodec,
                         const SND_tdhToolResource& hResource) {
    // Codec ids start at 1, so id 4 reads entry 3.
    if (ulCodec < 1 || ulCodec > 4 || !s_a_pfnDecoderCreators[ulCodec - 1]) {
        SND_fn_vDisplayError(SND_k_ulErrInvalidResourceKind, "Unknown sound data codec.");
        return -1;
    }
    return s_a_pfnDecoderCreators[ulCodec - 1](ppDecoder, stFormat, hResource);
}

void TDecoder::Release(TDecoder** ppDecoder) {
    if (!ppDecoder || !*ppDecoder) return;
    tdfnRelease pfnRelease = (*ppDecoder)->m_pfnRelease;
    // A decoder built by placement new, as TPCM is, must be ended by its own function; without one
    // the general tool deletion applies.
    if (pfnRelease) {
        pfnRelease(ppDecoder);
        return;
    }
    CTool* pTool = *ppDecoder;
    SND_fn_vDeleteTool(&pTool);
    *ppDecoder = nullptr;
}

// ---- TPCM -----------------------------------------------------------------------------------

TPCM::TPCM() { m_pfnRelease = &TPCM::ReleaseInstance; }

int32_t TPCM::CreateInstance(TDecoder** ppDecoder, const SND_tdstAudioFormat& stFormat,
                             const SND_tdhToolResource& hResource) {
    void* pvMemory = SND_fn_pvMallocSnd(sizeof(TPCM), 16);
    TPCM* pDecoder = new (pvMemory) TPCM();
    pDecoder->m_hResource = hResource;
    // The caller's pointer is written only on success; a refused format undoes the placement new
    // by hand.
    if (!pDecoder->SetFormat(stFormat)) {
        pDecoder->~TPCM();
        SND_fn_vFreeSnd(pvMemory);
        return -1;
    }
    *ppDecoder = pDecoder;
    return 0;
}

void TPCM::ReleaseInstance(TDecoder** ppDecoder) {
    TPCM* pDecoder = static_cast<TPCM*>(*ppDecoder);
    pDecoder->~TPCM();
    SND_fn_vFreeSnd(pDecoder);
    *ppDecoder = nullptr;
}

int32_t TPCM::AddInput(CTool* pInput) {
    if (!pInput || m_pInput) return -1;
    SND_tdstAudioFormat stInput;
    pInput->GetFormat(&stInput);
    if (!IsInputFormatValid(stInput)) return -1;
    m_pInput = pInput;
    m_ulInputCount = 1;
    return 0;
}

int32_t TPCM::ModifyInput(CTool* pInput, int32_t lId) { return SND_fn_lModifySingleInput(this, pInput, lId); }

int32_t TPCM::RemoveInput(int32_t lId) {
    if (!m_pInput || lId != 0) return 0;
    m_pInput = nullptr;
    m_ulInputCount = 0;
    return 1;
}

bool TPCM::IsInputFormatValid(const SND_tdstAudioFormat& stFormat) { return stFormat.ulKind == SND_k_ulKindCoded; }

int32_t TPCM::SetFormat(const SND_tdstAudioFormat& stFormat) {
    if (!CTool::SetFormat(stFormat)) return 0;
    // Two-byte samples make 2 bytes a frame in mono (shift 1) and 4 in stereo (shift 2). The
    // channel count equals the shift for these two counts only.
    m_ulFrameShift = stFormat.ulChannels;
    return 1;
}

// At 48000 Hz, 1.5 seconds is 98304 in 16.16 and gives 72000 frames; the 64-bit product leaves
// room for long times.
void TPCM::SetPosition(SndReal rSeconds) {
    // Whole frames of a 16.16 product; negative times start at the beginning.
    const int64_t llFrames = (static_cast<int64_t>(rSeconds) * m_stFormat.ulRate) >> 16;
    m_ulPosition = llFrames > 0 ? static_cast<uint32_t>(llFrames) : 0;
    // The source counts in bytes: frame 72000 of a stereo sound is byte 288000.
    if (m_pInput) m_pInput->SetSourcePosition(m_ulPosition << m_ulFrameShift);
}

float TPCM::GetPosition() {
    // A negative value marks a finished decoder, as no real position is below zero.
    if (m_lState == SND_k_lToolFinished) return -2.0f;
    if (m_stFormat.ulRate == 0) return 0.0f;
    return static_cast<float>(m_ulPosition) / static_cast<float>(m_stFormat.ulRate);
}

int32_t TPCM::Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool*) {
    if (SND_fn_bAnswerIdleState(this, pulProduced)) return m_lState;
    if (!m_pInput) {
        *pulProduced = 0;
        return C_ERROR;
    }
    m_stReadRequest.ulCount = pRequest->ulCount << m_ulFrameShift;
    m_stReadRequest.pvBuffer = pRequest->pvBuffer;
    uint32_t ulBytes = 0;
    const int32_t lResult = m_pInput->Read(&m_stReadRequest, &ulBytes, this, true);
    // An incomplete last frame is not counted: 1023 stereo bytes are 255 frames.
    const uint32_t ulFrames = ulBytes >> m_ulFrameShift;
    *pulProduced = ulFrames;
    // Frames that arrive together with the end are still counted and returned.
    if (lResult == C_END_OF_STREAM) m_lState = SND_k_lToolFinished;
    m_ulPosition += ulFrames;
    return lResult;
}

// Lifts the finished state, so that GetPosition reports a time again.
void TPCM::Reset() {
    m_lState = SND_k_lToolRunning;
    m_ulPosition = 0;
}
