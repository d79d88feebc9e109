/*
 * Sums the 16-bit output of several input tools into the buffer of one request. Inputs sit in a
 * linked list under numeric ids, and each change in their number picks one of three mix methods,
 * which Process then calls through a member pointer. That method pulls the inputs in list order,
 * folds their results into a single result and fills whatever they left short with silence. With
 * two inputs the sums go straight into the output with saturation; with more they are gathered in
 * 32 bits and clamped once at the end. The scratch and accumulator blocks are kept between calls,
 * grown on demand and released by the destructor.
 */
#include "sound/dsp/detail/SNDadder.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// ---- Kernels ---------------------------------------------------------------------------------

namespace {

inline int16_t adderClamp16(int32_t v) {
    return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

}  // namespace

// The saturating add clamps each sum instead of letting it wrap: 30000 + 10000 gives 32767. The
// vector loop takes eight samples at a time with unaligned loads, and the scalar loop finishes the
// remaining 0 to 7 with the same clamp.
void SND_fn_vMixAddSat16(int16_t* pDest, const int16_t* pSrc, uint32_t ulBytes) {
    const uint32_t n = ulBytes / 2;
    uint32_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= n; i += 8) {
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pDest + i));
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pSrc + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pDest + i), _mm_adds_epi16(d, s));
    }
#endif
    for (; i < n; ++i) pDest[i] = adderClamp16(int32_t(pDest[i]) + pSrc[i]);
}

// ulBytes counts the 16-bit side here and in the other 32-bit kernels, so pAcc needs room for
// twice that many bytes. Storing instead of adding lets the first input overwrite the sums left by
// an earlier call.
void SND_fn_vWiden16To32(int32_t* pAcc, const int16_t* pSrc, uint32_t ulBytes) {
    const uint32_t n = ulBytes / 2;
    for (uint32_t i = 0; i < n; ++i) pAcc[i] = pSrc[i];
}

void SND_fn_vAccumulate16To32(int32_t* pAcc, const int16_t* pSrc, uint32_t ulBytes) {
    const uint32_t n = ulBytes / 2;
    for (uint32_t i = 0; i < n; ++i) pAcc[i] += pSrc[i];
}

void SND_fn_vNarrow32To16Sat(int16_t* pDest, const int32_t* pAcc, uint32_t ulBytes) {
    const uint32_t n = ulBytes / 2;
    uint32_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= n; i += 8) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pAcc + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pAcc + i + 4));
        // The pack instruction saturates signed 32-bit values to 16 bits, which matches
        // adderClamp16 in the tail loop.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pDest + i), _mm_packs_epi32(a, b));
    }
#endif
    for (; i < n; ++i) pDest[i] = adderClamp16(pAcc[i]);
}

// Folds one input's result into *plMix, which the callers start at C_PAUSED, the weakest value.
// The return value tells whether the input's buffer may be used. An ended input does not end the
// mix while another plays: C_END_OF_STREAM and C_OK give C_OK in either order.
bool SND_fn_bMergeMixResult(int32_t* plMix, int32_t lInput) {
    int32_t& m = *plMix;
    switch (lInput) {
    case C_OK:
    case C_PAUSED:
        if (m != C_NEAR_END_OF_STREAM && m != C_ERROR) m = C_OK;
        return true;
    case C_FINISHED:
        if (m == C_PAUSED) m = C_FINISHED;
        return true;
    // An input without data for now still counts as running, so the mix becomes C_OK although its
    // buffer is skipped.
    case C_NO_DATA: m = C_OK; return false;
    case C_END_OF_STREAM:
        if (m == C_PAUSED || m == C_FINISHED) m = C_END_OF_STREAM;
        return true;
    case C_NEAR_END_OF_STREAM: m = C_NEAR_END_OF_STREAM; return true;
    case C_DATA_NOT_READY:
        if (m == C_PAUSED) m = C_DATA_NOT_READY;
        return true;
    // The no-data variants leave the same mix result as their plain forms; only the false answer
    // differs.
    case C_END_OF_STREAM_NO_DATA:
        if (m == C_PAUSED || m == C_FINISHED) m = C_END_OF_STREAM;
        return false;
    case C_NEAR_END_OF_STREAM_NO_DATA: m = C_NEAR_END_OF_STREAM; return false;
    case C_ERROR: m = C_ERROR; return true;
    default: return true;
    }
}

// ---- TAdder ----------------------------------------------------------------------------------

TAdder::~TAdder() {
    for (Node* p = m_pFirst; p;) {
        Node* pNext = p->pNext;
        SND_fn_vFreeSnd(p);
        p = pNext;
    }
    // The block is freed through its own pointer because an input may have pointed m_stScratch at
    // another buffer. The input tools themselves are not freed here.
    SND_fn_vFreeSnd(m_pvScratchBlock);
    SND_fn_vFreeSnd(m_stAccumulator.pvBuffer);
}

int32_t TAdder::SetFormat(const SND_tdstAudioFormat& stFormat) {
    if (!CTool::SetFormat(stFormat)) return 0;
    m_ulChannels = stFormat.ulChannels;
    // Samples are 16 bits wide, so a stereo frame takes 4 bytes.
    m_ulBytesPerFrame = 2 * stFormat.ulChannels;
    return 1;
}

// The channel count is not compared here; the mix methods check it before each pull and answer
// C_ERROR when it differs.
bool TAdder::IsInputFormatValid(const SND_tdstAudioFormat& stFormat) {
    return stFormat.ulKind == m_stFormat.ulKind && stFormat.ulRate == m_stFormat.ulRate;
}

void TAdder::chooseMix() {
    if (m_ulNodeCount <= 1) m_pfnMix = &TAdder::mixSingle;
    else if (m_ulNodeCount == 2) m_pfnMix = &TAdder::mixPair;
    else m_pfnMix = &TAdder::mixMany;
}

TAdder::Node* TAdder::findNode(int32_t lId) const {
    for (Node* p = m_pFirst; p; p = p->pNext)
        if (p->lId == lId) return p;
    return nullptr;
}

int32_t TAdder::AddInput(CTool* pInput) {
    if (!pInput) return -1;
    SND_tdstAudioFormat stInput;
    pInput->GetFormat(&stInput);
    if (!IsInputFormatValid(stInput)) return -1;
    auto* pNode = static_cast<Node*>(SND_fn_pvMallocSnd(sizeof(Node), 8));
    if (!pNode) return -1;
    *pNode = Node{pInput, m_lNextId, stInput, nullptr, m_pLast};
    if (m_pLast) m_pLast->pNext = pNode;
    else m_pFirst = pNode;
    m_pLast = pNode;
    ++m_ulNodeCount;
    ++m_ulInputCount;
    chooseMix();
    // Ids only count up, so a removed input's id is not handed to the next one.
    return m_lNextId++;
}

int32_t TAdder::ModifyInput(CTool* pInput, int32_t lId) {
    Node* pNode = findNode(lId);
    if (!pNode || !pInput) return 0;
    SND_tdstAudioFormat stInput;
    pInput->GetFormat(&stInput);
    if (!IsInputFormatValid(stInput)) return 0;
    // Reached only after both checks, so a refused replacement leaves the old input in place. The
    // id and the place in the list stay the same.
    pNode->pTool = pInput;
    pNode->stFormat = stInput;
    chooseMix();
    return 1;
}

int32_t TAdder::RemoveInput(int32_t lId) {
    Node* pNode = findNode(lId);
    if (!pNode) return 0;
    if (pNode->pPrev) pNode->pPrev->pNext = pNode->pNext;
    else m_pFirst = pNode->pNext;
    if (pNode->pNext) pNode->pNext->pPrev = pNode->pPrev;
    else m_pLast = pNode->pPrev;
    SND_fn_vFreeSnd(pNode);
    --m_ulNodeCount;
    --m_ulInputCount;
    chooseMix();
    return 1;
}

int32_t TAdder::Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool*) {
    if (m_ulInputCount == 0) {
        *pulProduced = pRequest->ulCount;
        return C_NO_DATA;
    }
    if (SND_fn_bAnswerIdleState(this, pulProduced)) return m_lState;
    const int32_t lResult = (this->*m_pfnMix)(pRequest, pulProduced);
    // The mix methods have zeroed the frames no input filled, so a running mix reports the full
    // request. If 200 of 256 frames came, C_OK reports 256, while C_NEAR_END_OF_STREAM keeps 200.
    if (lResult == C_OK) *pulProduced = pRequest->ulCount;
    return lResult;
}

int32_t TAdder::mixSingle(SND_tdstToolRequest* pRequest, uint32_t* pulProduced) {
    Node* pNode = m_pFirst;
    if (!pNode || !pNode->pTool) {
        *pulProduced = pRequest->ulCount;
        return C_NO_DATA;
    }
    if (pNode->stFormat.ulChannels != m_ulChannels) return C_ERROR;
    uint32_t ulGot = 0;
    int32_t lMix = C_PAUSED;
    const int32_t lInput = pNode->pTool->Process(pRequest, &ulGot, this);
    if (!SND_fn_bMergeMixResult(&lMix, lInput)) {
        *pulProduced = pRequest->ulCount;
        return C_NO_DATA;
    }
    // Without this limit the unsigned subtraction below would wrap and the clear would run far
    // past the buffer.
    if (ulGot > pRequest->ulCount) ulGot = pRequest->ulCount;
    // Read after the pull: the input may have pointed the request elsewhere.
    auto* pOut = static_cast<uint8_t*>(pRequest->pvBuffer);
    std::memset(pOut + size_t(ulGot) * m_ulBytesPerFrame, 0, size_t(pRequest->ulCount - ulGot) * m_ulBytesPerFrame);
    *pulProduced = ulGot;
    return lMix;
}

int32_t TAdder::mixPair(SND_tdstToolRequest* pRequest, uint32_t* pulProduced) {
    const uint32_t ulCount = pRequest->ulCount;
    if (!SND_fn_bGrowToolBuffer(&m_pvScratchBlock, &m_ulScratchCapacity, size_t(ulCount) * m_ulBytesPerFrame))
        return C_ERROR;
    int32_t lMix = C_PAUSED;
    uint32_t ulProduced = 0;
    bool bAny = false;
    for (Node* p = m_pFirst; p; p = p->pNext) {
        if (!p->pTool) continue;
        if (p->stFormat.ulChannels != m_ulChannels) return C_ERROR;
        // An input may point the request at a buffer of its own: the scratch
        // request is aimed at our block again before every pull.
        m_stScratch = {ulCount, m_pvScratchBlock};
        // Until an input has delivered frames, each is asked to write straight into the caller's
        // request, which saves a copy; later ones go to the scratch block.
        SND_tdstToolRequest* pAsk = bAny ? &m_stScratch : pRequest;
        uint32_t ulGot = 0;
        const int32_t lInput = p->pTool->Process(pAsk, &ulGot, this);
        if (!SND_fn_bMergeMixResult(&lMix, lInput) || ulGot == 0) continue;
        if (ulGot > ulCount) ulGot = ulCount;
        auto* pOut = static_cast<int16_t*>(pRequest->pvBuffer);
        if (!bAny) {
            // A longer second input adds onto this silence: after 100 and then 200 frames of 256,
            // frames 100 to 199 hold the second input alone and 200 are reported.
            std::memset(pOut + size_t(ulGot) * m_ulChannels, 0, size_t(ulCount - ulGot) * m_ulBytesPerFrame);
            ulProduced = ulGot;
            bAny = true;
        } else {
            SND_fn_vMixAddSat16(pOut, static_cast<const int16_t*>(pAsk->pvBuffer), ulGot * m_ulBytesPerFrame);
            if (ulGot > ulProduced) ulProduced = ulGot;
        }
    }
    if (!bAny) {
        *pulProduced = ulCount;
        return C_NO_DATA;
    }
    *pulProduced = ulProduced;
    return lMix;
}

// Clamping only after the last input keeps the sum independent of order: 30000, 10000 and -20000
// give 20000, where clamping after each addition would give 12767.
int32_t TAdder::mixMany(SND_tdstToolRequest* pRequest, uint32_t* pulProduced) {
    const uint32_t ulCount = pRequest->ulCount;
    if (!SND_fn_bGrowToolBuffer(&m_pvScratchBlock, &m_ulScratchCapacity, size_t(ulCount) * m_ulBytesPerFrame))
        return C_ERROR;
    // The scratch capacity is in bytes of 16-bit samples, so the 32-bit sums need double: 1024
    // bytes for 256 stereo frames become 2048.
    if (!SND_fn_bGrowToolBuffer(&m_stAccumulator.pvBuffer, &m_ulAccumulatorCapacity, size_t(m_ulScratchCapacity) * 2))
        return C_ERROR;
    auto* pAcc = static_cast<int32_t*>(m_stAccumulator.pvBuffer);
    int32_t lMix = C_PAUSED;
    uint32_t ulProduced = 0;
    bool bAny = false;
    for (Node* p = m_pFirst; p; p = p->pNext) {
        if (!p->pTool) continue;
        if (p->stFormat.ulChannels != m_ulChannels) return C_ERROR;
        uint32_t ulGot = 0;
        m_stScratch = {ulCount, m_pvScratchBlock};
        const int32_t lInput = p->pTool->Process(&m_stScratch, &ulGot, this);
        if (!SND_fn_bMergeMixResult(&lMix, lInput) || ulGot == 0) continue;
        if (ulGot > ulCount) ulGot = ulCount;
        // Taken from the request and not from m_pvScratchBlock, since the input may have supplied
        // its own buffer.
        const auto* pIn = static_cast<const int16_t*>(m_stScratch.pvBuffer);
        if (!bAny) {
            SND_fn_vWiden16To32(pAcc, pIn, ulGot * m_ulBytesPerFrame);
            std::memset(pAcc + size_t(ulGot) * m_ulChannels, 0, size_t(ulCount - ulGot) * m_ulChannels * 4);
            ulProduced = ulGot;
            bAny = true;
        } else {
            SND_fn_vAccumulate16To32(pAcc, pIn, ulGot * m_ulBytesPerFrame);
            if (ulGot > ulProduced) ulProduced = ulGot;
        }
    }
    if (!bAny) {
        *pulProduced = ulCount;
        return C_NO_DATA;
    }
    auto* pOut = static_cast<int16_t*>(pRequest->pvBuffer);
    SND_fn_vNarrow32To16Sat(pOut, pAcc, ulProduced * m_ulBytesPerFrame);
    // Only the produced frames were narrowed, so the rest of the caller's buffer is cleared here.
    std::memset(pOut + size_t(ulProduced) * m_ulChannels, 0, size_t(ulCount - ulProduced) * m_ulBytesPerFrame);
    *pulProduced = ulProduced;
    return lMix;
}

int32_t SND_fn_lCreateAdder(TAdder** ppAdder, const SND_tdstAudioFormat& stFormat) {
    return SND_fn_lCreateToolOf(ppAdder, stFormat);
}

void SND_fn_vDeleteAdder(TAdder** ppAdder) { SND_fn_vDeleteToolOf(ppAdder); }
