/*
 * Converts sound between interleaved 16-bit samples and planar floats as one step of a pull chain.
 * IsInputFormatValid picks the direction when the input's format is checked; Process then pulls a
 * block from the input, converts it into another buffer and points the request there. Two
 * converters may work as a pair: the one without a partner notes the caller's buffer, and the one
 * that holds it as partner writes its result back into that buffer.
 */
#include "sound/dsp/detail/SNDconverter.h"

#include <cmath>
#include <cstring>

// Stereo L0 R0 L1 R1 becomes L0 L1 R0 R1. 32767 maps to 1.0, and -32768 lands just below -1.0.
void SND_fn_vPcm16ToPlanarFloat(float* pOut, const int16_t* pIn, uint32_t ulFrames, uint32_t ulChannels) {
    const float fScale = 1.0f / 32767.0f;
    for (uint32_t c = 0; c < ulChannels; ++c)
        for (uint32_t j = 0; j < ulFrames; ++j)
            pOut[size_t(c) * ulFrames + j] = static_cast<float>(pIn[size_t(j) * ulChannels + c]) * fScale;
}

void SND_fn_vPlanarFloatToPcm16(int16_t* pOut, const float* pIn, uint32_t ulFrames, uint32_t ulChannels) {
    for (uint32_t c = 0; c < ulChannels; ++c)
        for (uint32_t j = 0; j < ulFrames; ++j) {
            // Filters may overshoot full scale: a wrapped sample would be a
            // loud click, so the value is held to the 16-bit range.
            float v = std::nearbyint(pIn[size_t(c) * ulFrames + j] * 32767.0f);
            // NaN alone differs from itself. Neither limit below would catch it, and converting it
            // to an integer is undefined.
            if (!(v == v)) v = 0.0f;
            if (v > 32767.0f) v = 32767.0f;
            if (v < -32768.0f) v = -32768.0f;
            pOut[size_t(j) * ulChannels + c] = static_cast<int16_t>(v);
        }
}

TConverter::~TConverter() { SND_fn_vFreeSnd(m_pvOwn); }

bool TConverter::IsFormatValid(const SND_tdstAudioFormat& stFormat) {
    return (stFormat.ulKind == SND_k_ulKindPcm16 || stFormat.ulKind == SND_k_ulKindFloat) &&
           (stFormat.ulChannels == 1 || stFormat.ulChannels == 2);
}

// Besides answering, this sets m_ulMode, on which Process later relies.
bool TConverter::IsInputFormatValid(const SND_tdstAudioFormat& stFormat) {
    if ((stFormat.ulKind != SND_k_ulKindPcm16 && stFormat.ulKind != SND_k_ulKindFloat) ||
        stFormat.ulChannels != m_stFormat.ulChannels || stFormat.ulRate != m_stFormat.ulRate)
        return false;
    if (stFormat.ulKind == m_stFormat.ulKind) m_ulMode = k_ulSame;
    else if (stFormat.ulKind == SND_k_ulKindFloat) m_ulMode = k_ulToPcm;
    else m_ulMode = k_ulToFloat;
    return true;
}

int32_t TConverter::Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool*) {
    if (SND_fn_bAnswerIdleState(this, pulProduced)) return m_lState;
    const uint32_t n = pRequest->ulCount;
    if (!m_pInput) {
        *pulProduced = n;
        return C_NO_DATA;
    }
    uint32_t m = 0;
    const int32_t lResult = SND_fn_lMapWrapperResult(this, m_pInput->Process(pRequest, &m, this), n, &m);
    *pulProduced = m;
    if (lResult == C_ERROR || lResult == C_NO_DATA) return lResult;
    if (m_ulMode == k_ulSame || m_ulMode == k_ulNoInput) return lResult;
    if (m > n) m = n;
    *pulProduced = m;
    const uint32_t ulChannels = m_stFormat.ulChannels;
    // Sized for the n frames asked for, not the m received: 256 stereo frames need 2048 bytes as
    // floats or 1024 as 16-bit samples.
    const size_t ulBytes = size_t(ulChannels) * n * (m_ulMode == k_ulToFloat ? 4 : 2);
    void* pvDest;
    if (m_pPartner) {
        // Read only after the input's Process has returned, because a partner further up the chain
        // stores this pointer during that call.
        pvDest = m_pPartner->m_pCallerBuffer;
    } else {
        if (!SND_fn_bGrowToolBuffer(&m_pvOwn, &m_ulOwnCapacity, ulBytes)) {
            *pulProduced = 0;
            return C_ERROR;
        }
        pvDest = m_pvOwn;
        m_pCallerBuffer = pRequest->pvBuffer;
    }
    if (!pvDest) {
        *pulProduced = 0;
        return C_ERROR;
    }
    if (m_ulMode == k_ulToFloat)
        SND_fn_vPcm16ToPlanarFloat(static_cast<float*>(pvDest), static_cast<const int16_t*>(pRequest->pvBuffer), m,
                                   ulChannels);
    else
        SND_fn_vPlanarFloatToPcm16(static_cast<int16_t*>(pvDest), static_cast<const float*>(pRequest->pvBuffer), m,
                                   ulChannels);
    pRequest->pvBuffer = pvDest;
    return lResult;
}

int32_t SND_fn_lCreateConverter(TConverter** ppTool, const SND_tdstAudioFormat& stFormat) {
    return SND_fn_lCreateToolOf(ppTool, stFormat);
}

void SND_fn_vDeleteConverter(TConverter** ppTool) { SND_fn_vDeleteToolOf(ppTool); }
