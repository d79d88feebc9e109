/*
 * Gives a decoder its single input slot, which accepts a source of coded data and refuses a second
 * one.
 */
#include "sound/dsp/detail/SNDcodeddecoder.h"

int32_t TCodedDecoder::AddInput(CTool* pInput) {
    if (!pInput || m_pInput) return -1;
    SND_tdstAudioFormat stInput;
    pInput->GetFormat(&stInput);
    if (!IsInputFormatValid(stInput)) return -1;
    m_pInput = pInput;
    m_ulInputCount = 1;
    return 0;
}

int32_t TCodedDecoder::ModifyInput(CTool* pInput, int32_t lId) {
    // The old input is remembered because AddInput needs an empty slot; a refused replacement puts
    // it back.
    CTool* pOld = m_pInput;
    RemoveInput(lId);
    if (AddInput(pInput) >= 0) return 1;
    if (pOld && !m_pInput) AddInput(pOld);
    return 0;
}

int32_t TCodedDecoder::RemoveInput(int32_t lId) {
    if (!m_pInput || lId != 0) return 0;
    m_pInput = nullptr;
    m_ulInputCount = 0;
    return 1;
}

bool TCodedDecoder::IsInputFormatValid(const SND_tdstAudioFormat& stFormat) {
    return stFormat.ulKind == SND_k_ulKindCoded;
}
