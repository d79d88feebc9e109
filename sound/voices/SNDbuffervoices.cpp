/*
 * Plays sounds from buffers that the game supplies while they run. The voice manager keeps these
 * voices in a doubly linked list in creation order, and each voice owns a BufferPath whose output
 * tool feeds the mixer. Creation builds the path, appends the voice and connects it; later calls
 * find the voice by id and forward to its path. The manager's methods here hold the tool lock
 * throughout, because the mixer thread works on the same paths under it. An unknown id gives a
 * failure value or has no effect.
 */
#include "sound/voices/detail/SNDbuffervoices.h"

#include "sound/dsp/SNDdsp.h"
#include "sound/include/SNDinclude.h"
#include "sound/renderer/SNDdsrenderer.h"
#include "sound/voices/SNDvoicemanager.h"

namespace {

using BufvoiceToolLock = SND_ToolLock;

// Negative ids are refused before the cast: -1 would otherwise be compared as 0xFFFFFFFF.
SND_tdstBufferVoice* bufvoiceFind(SND_tdstBufferVoice* pFirst, int32_t lId) {
    if (lId < 0) return nullptr;
    for (SND_tdstBufferVoice* p = pFirst; p; p = p->pNext)
        if (p->ulId == static_cast<uint32_t>(lId)) return p;
    return nullptr;
}

void bufvoiceApply(SND_tdstBufferVoice* pVoice, const _SoundParam& stParam, const SND_EffectChainDesc& stChain) {
    pVoice->pPath->SetSoundParams(stParam, 0);
    pVoice->pPath->SetEffectChain(stChain, 0);
    pVoice->pPath->SetOcclusionParams(stParam.stOcclusion);
}

// The size the game's buffers should have: the renderer's buffer length of
// plain samples at half, the same length of IMA ADPCM (4 bits a sample),
// a fixed size for Ogg Vorbis.
uint32_t bufvoiceRecommendedSize(const SND_tdstAudioFormat& stFormat, SndReal rBufferLength) {
    // The length is in 16.16 seconds, so 32768 means half a second.
    const double fSeconds = rBufferLength / 65536.0;
    double fBytes = 0.0;
    switch (stFormat.ulKind) {
    // Half a second of 44100 Hz stereo gives 0.5 * 44100 * 2 * 2.0 * 0.5 = 44100 bytes here, and
    // 22050 bytes as IMA ADPCM.
    case SND_k_ulBufferVoicePcm: fBytes = fSeconds * stFormat.ulRate * stFormat.ulChannels * 2.0 * 0.5; break;
    case SND_k_ulBufferVoiceIma: fBytes = fSeconds * stFormat.ulRate * stFormat.ulChannels * 0.5; break;
    case SND_k_ulBufferVoiceOgg: return SND_k_ulBufferVoiceOggBytes;
    default: return 0;
    }
    return fBytes <= 0.0 ? 0u : static_cast<uint32_t>(fBytes);
}

}  // namespace

int32_t CVoiceManager::CreateBufferVoice(const SND_tdstAudioFormat& stFormat, const void* pvBufferDesc,
                                         const _SoundParam* pParam, const SND_EffectChainDesc& stChain,
                                         uint32_t* pulRecommendedSize) {
    BufvoiceToolLock oLock;
    if (!IsInitialised() || !pvBufferDesc) return -1;
    const auto& stDesc = *static_cast<const SND_tdstBufferVoiceDesc*>(pvBufferDesc);
    // The id is taken before anything can fail, so that a failed creation
    // never gives its id to a later voice.
    const uint32_t ulId = static_cast<uint32_t>(m_lNextBufferVoiceId++);
    auto* pVoice = static_cast<SND_tdstBufferVoice*>(SND_fn_pvMallocSnd(sizeof(SND_tdstBufferVoice), 16));
    if (!pVoice) return -1;
    *pVoice = {nullptr, -1, ulId, nullptr, nullptr, this};

    // The path's input is described as 16-bit PCM whatever the game sends; the real encoding
    // travels only as the decoder kind.
    const SND_tdstAudioFormat stInput = {SND_k_ulKindPcm16, stFormat.ulChannels, stFormat.ulRate};
    if (BufferPath::Create(&pVoice->pPath, SND_fn_ulBufferDecoderKind(stFormat.ulKind), stInput,
                           GetOutputFormat(), stDesc, ulId) != 0) {
        // The voice is not in the list yet, so its record is all there is to give back.
        SND_fn_vFreeSnd(pVoice);
        return -1;
    }

    // The voice joins the list before it is connected, because the failure branch below removes it
    // through DestroyBufferVoice, which finds voices by id in this list.
    pVoice->pPrevious = m_pLastBufferVoice;
    if (m_pLastBufferVoice) m_pLastBufferVoice->pNext = pVoice;
    else m_pFirstBufferVoice = pVoice;
    m_pLastBufferVoice = pVoice;
    ++m_ulBufferVoiceCount;
    // Applied before the mixer gets the path, so that it is never mixed with unset parameters.
    // Without pParam the effect chain is not applied either.
    if (pParam) bufvoiceApply(pVoice, *pParam, stChain);

    CTool* pOutput = pVoice->pPath->GetOutputTool(0);
    if (pOutput && GetMixer()) pVoice->lMixerInput = GetMixer()->AddInput(pOutput);
    // Still -1 when the path has no output tool, when there is no mixer or when the mixer refused
    // the input. The destroy call takes the tool lock a second time on this thread.
    if (pVoice->lMixerInput == -1) {
        if (pulRecommendedSize) *pulRecommendedSize = 0;
        DestroyBufferVoice(static_cast<int32_t>(ulId));
        return -1;
    }
    if (pulRecommendedSize) {
        // Without a renderer the length is 0, which recommends 0 bytes for PCM and IMA ADPCM; Ogg
        // Vorbis keeps its fixed size.
        const SndReal rLength = GetRenderer() ? GetRenderer()->GetBufferLength() : 0;
        *pulRecommendedSize = bufvoiceRecommendedSize(stFormat, rLength);
    }
    return static_cast<int32_t>(ulId);
}

void CVoiceManager::DestroyBufferVoice(int32_t lId) {
    BufvoiceToolLock oLock;
    if (!IsInitialised()) return;
    SND_tdstBufferVoice* pVoice = bufvoiceFind(m_pFirstBufferVoice, lId);
    if (!pVoice) return;
    // The mixer must let go of the output tool first: that tool is the path's transition and is
    // deleted with the path.
    if (pVoice->lMixerInput != -1 && GetMixer()) GetMixer()->RemoveInput(pVoice->lMixerInput);
    CPath* pPath = pVoice->pPath;
    SND_fn_vDeletePath(&pPath);
    if (pVoice->pPrevious) pVoice->pPrevious->pNext = pVoice->pNext;
    else m_pFirstBufferVoice = pVoice->pNext;
    if (pVoice->pNext) pVoice->pNext->pPrevious = pVoice->pPrevious;
    else m_pLastBufferVoice = pVoice->pPrevious;
    --m_ulBufferVoiceCount;
    SND_fn_vFreeSnd(pVoice);
}

void CVoiceManager::SetBufferVoiceParams(int32_t lId, const _SoundParam& stParam, const SND_EffectChainDesc& stChain) {
    BufvoiceToolLock oLock;
    if (!IsInitialised()) return;
    if (SND_tdstBufferVoice* pVoice = bufvoiceFind(m_pFirstBufferVoice, lId)) bufvoiceApply(pVoice, stParam, stChain);
}

// The voice stays connected to the mixer; its path pauses from the transition back to the buffer
// queue, and resuming goes the other way.
void CVoiceManager::PauseBufferVoice(int32_t lId) {
    BufvoiceToolLock oLock;
    if (!IsInitialised()) return;
    if (SND_tdstBufferVoice* pVoice = bufvoiceFind(m_pFirstBufferVoice, lId)) pVoice->pPath->Pause();
}

void CVoiceManager::ResumeBufferVoice(int32_t lId) {
    BufvoiceToolLock oLock;
    if (!IsInitialised()) return;
    if (SND_tdstBufferVoice* pVoice = bufvoiceFind(m_pFirstBufferVoice, lId)) pVoice->pPath->Resume();
}

// Returns -1 for an unknown id as well as before initialisation.
float CVoiceManager::GetBufferVoicePosition(int32_t lId) {
    BufvoiceToolLock oLock;
    if (!IsInitialised()) return -1.0f;
    SND_tdstBufferVoice* pVoice = bufvoiceFind(m_pFirstBufferVoice, lId);
    return pVoice ? pVoice->pPath->GetTime() : -1.0f;
}

int32_t CVoiceManager::QueueBufferVoiceData(int32_t lId, const void* pvBuffer, uintptr_t ulUser, uint32_t ulEnd) {
    BufvoiceToolLock oLock;
    if (!IsInitialised() || !pvBuffer) return -1;
    SND_tdstBufferVoice* pVoice = bufvoiceFind(m_pFirstBufferVoice, lId);
    if (!pVoice) return -1;
    return pVoice->pPath->QueueBuffer(*static_cast<const SND_tdstGameBuffer*>(pvBuffer), ulUser, ulEnd != 0);
}

int32_t CVoiceManager::QueueBufferVoiceEnd(int32_t lId) {
    BufvoiceToolLock oLock;
    if (!IsInitialised()) return -1;
    SND_tdstBufferVoice* pVoice = bufvoiceFind(m_pFirstBufferVoice, lId);
    return pVoice ? pVoice->pPath->QueueEndMarker() : -1;
}

// 0 says only that the voice was found; the path's flush reports no result.
int32_t CVoiceManager::FlushBufferVoice(int32_t lId) {
    BufvoiceToolLock oLock;
    if (!IsInitialised()) return -1;
    SND_tdstBufferVoice* pVoice = bufvoiceFind(m_pFirstBufferVoice, lId);
    if (!pVoice) return -1;
    pVoice->pPath->FlushBuffers();
    return 0;
}
