/*
 * Applies a master volume and left and right pan gains to 16-bit samples pulled from a single
 * input. Setters only store gains; each Process call combines them, reads the input into a scratch
 * block and writes scaled frames to the caller's buffer. AddInput records the input's channel
 * layout, which later sizes that scratch block and picks the mono or stereo loop.
 */
#include "sound/dsp/detail/SNDvolpan.h"

#include <cstring>

#include "sound/include/SNDinclude.h"

namespace {

// 2.14 gains held in 16 bits: gains from 2.0 on are held just below it.
inline int32_t volpanKernelGain(SndReal rGain) {
    // Two bits fewer of fraction turn 16.16 into 2.14, so 0x10000 becomes 0x4000.
    int32_t g = rGain >> 2;
    if (g > 0x7FFF) g = 0x7FFF;
    if (g < -0x8000) g = -0x8000;
    return g;
}

inline int16_t volpanScale(int32_t x, int32_t g) {
    // The product is at most 2 to the 30th, so 32 bits hold it. With a gain of 1.5 (0x6000), 20000
    // gives 30000; with 0x7FFF it gives 39998 and is cut to 32767.
    int32_t y = (x * g) >> 14;
    if (y > 32767) y = 32767;
    if (y < -32768) y = -32768;
    return static_cast<int16_t>(y);
}

}  // namespace

int32_t TVolPan::SetFormat(const SND_tdstAudioFormat& stFormat) {
    if (!CTool::SetFormat(stFormat)) return 0;
    m_ulOutputBytesPerFrame = 2 * stFormat.ulChannels;
    return 1;
}

bool TVolPan::IsInputFormatValid(const SND_tdstAudioFormat& stFormat) {
    // A stereo input on a mono tool would write two samples a frame into a
    // buffer sized for one.
    return stFormat.ulKind == m_stFormat.ulKind && stFormat.ulRate == m_stFormat.ulRate &&
           (stFormat.ulChannels == 1 || (stFormat.ulChannels == 2 && m_stFormat.ulChannels == 2));
}

int32_t TVolPan::AddInput(CTool* pInput) {
    // One input at a time: a second is refused until RemoveInput has run. The 0 returned on
    // success is also the id that RemoveInput expects.
    if (!pInput || m_pInput) return -1;
    SND_tdstAudioFormat stInput;
    pInput->GetFormat(&stInput);
    if (!IsInputFormatValid(stInput)) return -1;
    m_pInput = pInput;
    m_ulInputCount = 1;
    // Process relies on these two values and does not ask the input for its format again.
    m_ulInputChannels = stInput.ulChannels;
    m_ulInputBytesPerFrame = 2 * stInput.ulChannels;
    return 0;
}

int32_t TVolPan::ModifyInput(CTool* pInput, int32_t lId) { return SND_fn_lModifySingleInput(this, pInput, lId); }

int32_t TVolPan::RemoveInput(int32_t lId) {
    // Only the link is dropped; the input tool itself is not destroyed here.
    if (!m_pInput || lId != 0) return 0;
    m_pInput = nullptr;
    m_ulInputCount = 0;
    return 1;
}

void TVolPan::SetVolume(SndReal rDecibel) { m_rMaster = SND_fn_lDecibelToLinear8(rDecibel); }

void TVolPan::SetPosition(SndReal rSeconds) {
    if (m_pInput) m_pInput->SetPosition(rSeconds);
}

float TVolPan::GetPosition() { return m_pInput ? m_pInput->GetPosition() : -1.0f; }

void TVolPan::SetPanGains(SndReal rLeft, SndReal rRight) {
    m_rPanLeft = rLeft;
    m_rPanRight = rRight;
}

void TVolPan::GetPanGains(SndReal* prLeft, SndReal* prRight) const {
    *prLeft = m_rPanLeft;
    *prRight = m_rPanRight;
}

void TVolPan::GetEffectiveGains(SndReal* prLeft, SndReal* prRight) const {
    *prLeft = m_rEffectiveLeft;
    *prRight = m_rEffectiveRight;
}

// ---- TVolPanMMX ------------------------------------------------------------------------------

TVolPanMMX::~TVolPanMMX() { SND_fn_vFreeSnd(m_pvScratchBlock); }

int32_t TVolPanMMX::Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool*) {
    if (SND_fn_bAnswerIdleState(this, pulProduced)) return m_lState;
    // A master of exactly one skips the multiplication and passes the pan gains on unchanged.
    if (m_rMaster == SND_k_rOne) {
        m_rEffectiveLeft = m_rPanLeft;
        m_rEffectiveRight = m_rPanRight;
    } else {
        m_rEffectiveLeft = SND_fn_rMulRealRealSnd(m_rMaster, m_rPanLeft);
        m_rEffectiveRight = SND_fn_rMulRealRealSnd(m_rMaster, m_rPanRight);
    }
    // Gains are settled before the input check, so GetEffectiveGains is up to date even when there
    // is nothing to play.
    m_lKernelLeft = volpanKernelGain(m_rEffectiveLeft);
    m_lKernelRight = volpanKernelGain(m_rEffectiveRight);
    // Without an input the full count is reported, but the caller's buffer is not written;
    // C_NO_DATA tells the caller so.
    if (!m_pInput) {
        *pulProduced = pRequest->ulCount;
        return C_NO_DATA;
    }
    const uint32_t ulCount = pRequest->ulCount;
    // Sized by the input's frame, which for mono into stereo is half the output's.
    if (!SND_fn_bGrowToolBuffer(&m_pvScratchBlock, &m_ulScratchCapacity, size_t(ulCount) * m_ulInputBytesPerFrame)) {
        *pulProduced = 0;
        return C_ERROR;
    }
    // Set up anew on every call, because the block may have been replaced when it grew and the
    // input may have changed the request.
    m_stScratch = {ulCount, m_pvScratchBlock};
    uint32_t ulGot = 0;
    const int32_t lResult = m_pInput->Process(&m_stScratch, &ulGot, this);
    // Frames that came with the final result are still scaled and delivered below; the finished
    // state takes effect on the next call.
    if (lResult == C_FINISHED || lResult == C_END_OF_STREAM) m_lState = SND_k_lToolFinished;
    if (lResult == C_NO_DATA) {
        *pulProduced = ulCount;
        return C_NO_DATA;
    }
    // Keeps the loops within the count the caller's buffer was given for.
    if (ulGot > ulCount) ulGot = ulCount;
    // Read back from the request, not from the scratch block, since a tool may point its caller's
    // request at a buffer of its own.
    const auto* pIn = static_cast<const int16_t*>(m_stScratch.pvBuffer);
    auto* pOut = static_cast<int16_t*>(pRequest->pvBuffer);
    const int32_t gl = m_lKernelLeft, gr = m_lKernelRight;
    // Tested on the 2.14 gains, so a gain within the two dropped bits above one also counts as
    // unity and takes the plain copy.
    const bool bUnity = gl == 0x4000 && gr == 0x4000;
    const uint32_t ulOutChannels = m_stFormat.ulChannels;
    if (ulGot) {
        // Mono output uses the left gain alone; the right one matters here only for the unity
        // test.
        if (m_ulInputChannels == 1 && ulOutChannels == 1) {
            if (bUnity) std::memcpy(pOut, pIn, size_t(ulGot) * 2);
            else
                for (uint32_t i = 0; i < ulGot; ++i) pOut[i] = volpanScale(pIn[i], gl);
        } else if (m_ulInputChannels == 1) {
            if (bUnity)
                for (uint32_t i = 0; i < ulGot; ++i) pOut[2 * i] = pOut[2 * i + 1] = pIn[i];
            else
                for (uint32_t i = 0; i < ulGot; ++i) {
                    pOut[2 * i] = volpanScale(pIn[i], gl);
                    pOut[2 * i + 1] = volpanScale(pIn[i], gr);
                }
        } else {
            // Stereo input implies stereo output, as IsInputFormatValid refuses it on a mono tool,
            // so a frame is 4 bytes on both sides.
            if (bUnity) std::memcpy(pOut, pIn, size_t(ulGot) * 4);
            else
                for (uint32_t i = 0; i < ulGot; ++i) {
                    pOut[2 * i] = volpanScale(pIn[2 * i], gl);
                    pOut[2 * i + 1] = volpanScale(pIn[2 * i + 1], gr);
                }
        }
    }
    *pulProduced = ulGot;
    return lResult;
}

int32_t SND_fn_lCreateVolPan(TVolPan** ppTool, const SND_tdstAudioFormat& stFormat) {
    TVolPanMMX* pTool = nullptr;
    // The caller's pointer is written only on success.
    if (SND_fn_lCreateToolOf(&pTool, stFormat) != 0) return -1;
    *ppTool = pTool;
    return 0;
}

void SND_fn_vDeleteVolPan(TVolPan** ppTool) { SND_fn_vDeleteToolOf(ppTool); }
