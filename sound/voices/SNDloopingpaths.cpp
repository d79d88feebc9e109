// The looping paths: a one-shot path behind a transition tool that, when a
// pass nears its end, opens the loop part and, when it ends, switches the
// one-shot path to it inside the same mix, so the next pass follows the last
// sample of the previous one.
#include <cstdio>
#include <cstring>
#include <new>

#include "sound/dsp/SNDsources.h"
#include "sound/dsp/SNDdsp.h"
#include "sound/include/SNDinclude.h"
#include "sound/voices/detail/SNDpaths.h"
#include "sound/voices/SNDvoicemanager.h"

namespace {

// The object that backs the loop part of a resident sample: sound data in
// memory that the table does not own (the low bit keeps its unload from
// freeing it).
constexpr uint32_t kLpLoopObjectType = 0x30000001u;

_tdstBlockResourceMem* lpResource(const SND_tdhToolResource& h) { return h.GetObjectPtr(); }

// Allocates zeroed storage for an array. A count of 0 still asks for one element, so a null result
// means that the allocation failed. No constructor runs, so T must be valid with its bytes at
// zero, as pointers, flags and plain records are.
template <class T>
T* lpAllocArray(uint32_t ulCount) {
    void* pv = SND_fn_pvMallocSnd(sizeof(T) * (ulCount ? ulCount : 1), 16);
    if (!pv) return nullptr;
    std::memset(pv, 0, sizeof(T) * (ulCount ? ulCount : 1));
    return static_cast<T*>(pv);
}
// Frees an array from lpAllocArray and clears the caller's pointer, so a second call on the same
// member does nothing. A null pointer is accepted, which lets the destructor run on a path whose
// allocations did not complete.
template <class T>
void lpFree(T*& p) {
    if (p) SND_fn_vFreeSnd(p);
    p = nullptr;
}

}  // namespace

// ---- LoopingPath -----------------------------------------------------------------------------

LoopingPath::~LoopingPath() {
    // Gives back what BuildDescs took for a streamed loop part. The flag, not the description,
    // tells whether references are held: a resident sample or a failed build leaves it false, and
    // releasing then would drop references that belong to someone else.
    if (m_bLoopDescHeld) SND_fn_vReleaseDescReferences(m_stLoopDesc);
    m_bLoopDescHeld = false;
    if (m_pOneShot) {
        // The delete function takes a CPath pointer by address, so it works on a copy of the base
        // type and the member is cleared by hand.
        CPath* p = m_pOneShot;
        SND_fn_vDeletePath(&p);
        m_pOneShot = nullptr;
    }
    SND_fn_vDeleteTransition(&m_pTransition);
    // The loop object points into the memory of the resident object, so it goes before the handle
    // on the object that holds that memory.
    m_hLoopObject.Release();
    m_hLoopSource.Release();
}

// Splits the resource's data into an intro part, played once, and a loop part, played on the
// following passes. Only kind 1 carries a loop start; other kinds keep an empty intro and loop
// their whole data. Returns false when the data cannot be described or the loop part cannot be
// reached, and Create then gives up the path.
bool LoopingPath::BuildDescs() {
    _tdstBlockResourceMem* pResource = lpResource(m_hResource);
    _tdstSndDataDesc stDesc = {};
    if (!SND_fn_bGetResourceDataDesc(pResource, &stDesc)) return false;
    m_stLoopDesc = stDesc;
    m_stIntroDesc = stDesc;
    // An intro of size 0 means that there is none: Create tests this size and starts directly on
    // the loop part.
    m_stIntroDesc.ulDataSize = 0;
    m_stIntroDesc.ulNinth = 0;
    m_fLoopStart = 0.0f;
    if (SND_fn_ulGetVoiceResourceKind(pResource) != 1) return true;

    const uint32_t ulLoopBytes = SND_fn_ulBlockWord(pResource, SND_k_ulResourceK1LoopStartBytes);
    const uint32_t ulLoopSamples = SND_fn_ulBlockWord(pResource, SND_k_ulResourceK1LoopStartSamples);
    // A loop start past the data would leave a loop part whose size wraps
    // around: such a sample cannot loop.
    if (ulLoopBytes > stDesc.ulDataSize || ulLoopSamples > stDesc.ulNinth) {
        char acText[160];
        std::snprintf(acText, sizeof acText,
                      "Loop start of resource 0x%x lies past its data (%u of %u bytes); it cannot loop.",
                      SND_fn_ulBlockWord(pResource, SND_k_ulResourceId), ulLoopBytes, stDesc.ulDataSize);
        SND_fn_vDisplayError(8, acText);
        return false;
    }
    // The intro ends where the loop begins, in bytes and in samples alike. With 1000 bytes and 500
    // samples and a loop start at byte 200, sample 100, the intro gets 200 bytes and 100 samples,
    // the loop 800 bytes and 400 samples. The check above keeps both subtractions from going below
    // zero.
    m_stIntroDesc.ulDataSize = ulLoopBytes;
    m_stIntroDesc.ulNinth = ulLoopSamples;
    m_stLoopDesc.ulDataSize = stDesc.ulDataSize - ulLoopBytes;
    m_stLoopDesc.ulNinth = stDesc.ulNinth - ulLoopSamples;
    if (stDesc.ulStreamed) {
        // Streamed data is reached by offset, so the loop part is the same stream read from
        // further on. The references are taken on the final description, because the destructor
        // releases them through the same fields; change none of its object fields afterwards.
        m_stLoopDesc.ulDataOffset += ulLoopBytes;
        SND_fn_vTakeDescReferences(m_stLoopDesc);
        m_bLoopDescHeld = true;
    } else if (ulLoopBytes != 0) {
        // A resident sample is named by a table index, with no offset used here, so a loop start
        // other than 0 needs an object of its own that begins at that byte. With a loop start of 0
        // the sample's own object already fits.
        SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::PeekInstance();
        void* pvResident = pManager && stDesc.ulResidentOrHead < pManager->GetTableCount()
                               ? pManager->GetObjectOf(stDesc.ulResidentOrHead)
                               : nullptr;
        if (!pvResident) return false;  // E_FAIL: the resident data is not loaded
        // The loop part must lie inside the resident object.
        if (pManager->GetTypeWordOf(stDesc.ulResidentOrHead) == SND_E_ADOT_MEMORY_SNDDATA) {
            // Cuts the loop to what the object really holds. If it holds 900 bytes and the loop
            // starts at byte 200, a loop of 800 bytes is shortened to 700; a start past the held
            // bytes is refused.
            const uint32_t ulHeld = SND_fn_ulGetAtomicObjectSize(pvResident);
            if (ulLoopBytes > ulHeld) return false;
            if (m_stLoopDesc.ulDataSize > ulHeld - ulLoopBytes) m_stLoopDesc.ulDataSize = ulHeld - ulLoopBytes;
        }
        // The path keeps a handle on the sample's object beside the one on the loop object, since
        // the latter is a mere pointer into the former's memory.
        m_hLoopSource = SNDObjectHandle(stDesc.ulResidentOrHead);
        m_hLoopObject =
            pManager->RegisterRuntimeObject(static_cast<uint8_t*>(pvResident) + ulLoopBytes, kLpLoopObjectType);
        if (!m_hLoopObject.GetIndex()) return false;
        // From here the loop description names the new object, whose first byte is the loop start,
        // so playing it needs no further shift.
        m_stLoopDesc.ulResidentOrHead = m_hLoopObject.GetIndex();
    }
    const uint32_t ulRate = SND_fn_ulBlockWord(pResource, SND_k_ulResourceK1SampleRate);
    // The loop start in seconds, which SetTime and GetTime use to convert between time in the loop
    // part and time in the whole sample. 24000 samples at a rate of 48000 give 0.5; a rate of 0
    // gives 0 instead of a division by zero.
    m_fLoopStart = ulRate ? static_cast<float>(ulLoopSamples) / static_cast<float>(ulRate) : 0.0f;
    return true;
}

// Builds the path in the order its parts depend on each other: descriptions and format, then the
// transition with its callbacks, then the one-shot path, whose output becomes the transition's
// input. Parameters come last, since they are forwarded to the one-shot path. A failure after
// construction deletes the partly built path and returns -1, leaving *ppPath unwritten.
int32_t LoopingPath::Create(LoopingPath** ppPath, const SND_tdstAudioFormat& stFormat,
                            const SND_tdhToolResource& hResource, const _SoundParam& stParam,
                            const SND_EffectChainDesc& stChain) {
    // A multitrack with positioned tracks has one output per track: its
    // loops are CMultitrack3DLoopingPath's.
    if (SND_fn_ulGetVoiceResourceKind(lpResource(hResource)) == 0 || SND_fn_bIsMultitrack3D(lpResource(hResource)))
        return -1;
    void* pv = SND_fn_pvMallocSnd(sizeof(LoopingPath), 16);
    if (!pv) return -1;
    auto* pPath = new (pv) LoopingPath();
    CPath* pBase = pPath;
    pPath->m_stSoundParam.rPitch = SND_k_rOne;
    pPath->m_stSoundParam.ucPan = 64;
    pPath->m_stSoundParam.ucFlags = SND_k_ucParam2D;
    pPath->m_hResource = hResource;
    if (!pPath->BuildDescs() || !pPath->SetFormat(stFormat)) {
        SND_fn_vDeletePath(&pBase);
        return -1;
    }
    if (SND_fn_lCreateTransition(&pPath->m_pTransition, pPath->m_stFormat) != 0) {
        SND_fn_vDeletePath(&pBase);
        return -1;
    }
    pPath->m_pTransition->SetNearEndCallback(&LoopingPath::OnNearEnd, pPath);
    pPath->m_pTransition->SetEndCallback(&LoopingPath::OnEnd, pPath);
    // The first pass plays the intro if there is one. Without it the loop part is played from the
    // first pass on, and later passes repeat the same description.
    const _tdstSndDataDesc& stFirst =
        pPath->m_stIntroDesc.ulDataSize != 0 ? pPath->m_stIntroDesc : pPath->m_stLoopDesc;
    if (SND_fn_lCreateOneShotPath(&pPath->m_pOneShot, stFirst, &pPath->m_stFormat, hResource, &stParam, &stChain) !=
        0) {
        pPath->m_pOneShot = nullptr;
        SND_fn_vDeletePath(&pBase);
        return -1;
    }
    CTool* pOut = pPath->m_pOneShot->GetOutputTool(0);
    pPath->m_lTransitionInput = pOut ? pPath->m_pTransition->AddInput(pOut) : -1;
    if (pPath->m_lTransitionInput == -1) {
        SND_fn_vDeletePath(&pBase);
        return -1;
    }
    pPath->m_pTransition->m_bSeamless = true;
    // The one-shot path already received these parameters when it was created; sending them again
    // through this class applies the pitch limit of looping streams, which the one-shot path does
    // not know about.
    pPath->SetSoundParams(stParam, 0);
    pPath->SetEffectChain(stChain, 0);
    pPath->SetOcclusionParams(stParam.stOcclusion);
    *ppPath = pPath;
    return 0;
}

// Called by the transition when the current pass nears its end. It has the one-shot path open the
// loop part ahead of time, so that OnEnd need only switch to it. The prepared flag limits this to
// once per pass, and the empty handle makes the one-shot path use its own resource.
void LoopingPath::OnNearEnd(void* pvPath) {
    auto* pPath = static_cast<LoopingPath*>(pvPath);
    if (!pPath->m_pOneShot || pPath->m_bNextPrepared || pPath->m_bStopLooping) return;
    pPath->m_pOneShot->PrepareNextSource(pPath->m_stLoopDesc, SND_tdhToolResource());
    pPath->m_bNextPrepared = true;
}

// Called by the transition when the current pass has ended. It unhooks the old output, switches
// the one-shot path to the loop part, resets the transition and hooks the new output, after which
// the transition can signal the next near end and end.
void LoopingPath::OnEnd(void* pvPath) {
    auto* pPath = static_cast<LoopingPath*>(pvPath);
    if (!pPath->m_pOneShot || !pPath->m_pTransition) return;
    if (pPath->m_bStopLooping) return;  // the pass that ends was the last
    // The input is removed before the switch because the switch rebuilds the one-shot path's
    // connections, and may delete its tools if it fails. -1 marks that nothing is connected.
    if (pPath->m_lTransitionInput != -1) pPath->m_pTransition->RemoveInput(pPath->m_lTransitionInput);
    pPath->m_lTransitionInput = -1;
    const bool bSwitched = pPath->m_pOneShot->SwitchToNextSource(pPath->m_stLoopDesc, pPath->m_hResource);
    pPath->m_pTransition->Reset();
    if (bSwitched) {
        // The output tool is asked for again instead of being remembered, since the switch may
        // have changed it.
        CTool* pOut = pPath->m_pOneShot->GetOutputTool(0);
        if (pOut) pPath->m_lTransitionInput = pPath->m_pTransition->AddInput(pOut);
    }
    // Lets OnNearEnd prepare the following pass. From the first switch on, times are counted from
    // the loop start, which m_bLooped tells SetTime and GetTime.
    pPath->m_bNextPrepared = false;
    pPath->m_bLooped = true;
}

void LoopingPath::Pause() {
    if (m_pTransition) m_pTransition->Pause();
    if (m_pOneShot) m_pOneShot->Pause();
}

void LoopingPath::Resume() {
    if (m_pOneShot) m_pOneShot->Resume();
    if (m_pTransition) m_pTransition->Resume();
}

// Takes a time in the whole sample, in 16.16 fixed point. Once looped, the one-shot path holds
// only the loop part, so the loop start is taken off: with a loop start of 1.5 s (98304), a
// request for 2.0 s (131072) becomes 32768, or 0.5 s into the loop.
void LoopingPath::SetTime(SndReal rSeconds) {
    if (!m_pOneShot) return;
    if (m_bLooped) rSeconds -= static_cast<SndReal>(m_fLoopStart * 65536.0f);
    m_pOneShot->SetTime(rSeconds);
}

// The reverse of SetTime: 0.5 s into the loop part with a loop start of 1.5 s reads 2.0 s. The
// values -1 and -2 are states, not times, and pass unchanged; adding the loop start would turn
// them into plausible positions.
float LoopingPath::GetTime() {
    if (!m_pOneShot) return -1.0f;
    const float f = m_pOneShot->GetTime();
    if (f == -1.0f || f == -2.0f) return f;
    return m_bLooped ? f + m_fLoopStart : f;
}

void LoopingPath::GetOutputGains(SndReal* prLeft, SndReal* prRight, uint32_t ulOutput) {
    *prLeft = *prRight = SND_k_rOne;
    if (m_pOneShot) m_pOneShot->GetOutputGains(prLeft, prRight, ulOutput);
}

// The output is the transition, not the one-shot path's own tool, so whoever mixes this path stays
// connected to the same tool while the passes change behind it.
CTool* LoopingPath::GetOutputTool(uint32_t ulOutput) { return ulOutput == 0 ? m_pTransition : nullptr; }

// The transition decides, because the one-shot path comes to its end at the close of each pass.
bool LoopingPath::IsFinished() { return m_pTransition && m_pTransition->IsFinished(); }

// Limits the pitch before forwarding, using the looping limit when the loop part is streamed. The
// stored copy holds the limited pitch, not the requested one.
void LoopingPath::SetSoundParams(const _SoundParam& stParam, uint32_t) {
    m_stSoundParam = stParam;
    _tdstBlockResourceMem* pResource = lpResource(m_hResource);
    const bool bStreamed = m_stLoopDesc.ulStreamed != 0;
    m_stSoundParam.rPitch =
        SND_fn_rClampStreamedPitch(m_stSoundParam.rPitch, bStreamed, SND_E_STREAMED_PITCH_LOOPING,
                                   pResource ? SND_fn_ulBlockWord(pResource, SND_k_ulResourceId) : 0);
    if (m_pOneShot) m_pOneShot->SetSoundParams(m_stSoundParam, 0);
}

void LoopingPath::SetEffectChain(const SND_EffectChainDesc& stDesc, uint32_t ulOutput) {
    if (m_pOneShot) m_pOneShot->SetEffectChain(stDesc, ulOutput);
}

void LoopingPath::SetOcclusionParams(const SND_OcclusionDesc& stOcclusion) {
    if (m_pOneShot) m_pOneShot->SetOcclusionParams(stOcclusion);
}

void LoopingPath::ChangeTrackVolume(SndReal rTarget, SndReal rDuration, uint32_t ulCurve, int32_t lTrack,
                                    int32_t lChannel) {
    // Only kind 6 has tracks to address; for other kinds the request is dropped.
    if (m_pOneShot && SND_fn_ulGetVoiceResourceKind(lpResource(m_hResource)) == 6)
        m_pOneShot->ChangeTrackVolume(rTarget, rDuration, ulCurve, lTrack, lChannel);
}

void LoopingPath::FadeTrack(SndReal rTarget, SndReal rDuration, uint32_t ulCurve, int32_t lTrack, int32_t lChannel) {
    if (m_pOneShot && SND_fn_ulGetVoiceResourceKind(lpResource(m_hResource)) == 6)
        m_pOneShot->FadeTrack(rTarget, rDuration, ulCurve, lTrack, lChannel);
}

// ---- CMultitrack3DLoopingPath ----------------------------------------------------------------

CMultitrack3DLoopingPath::~CMultitrack3DLoopingPath() {
    // The array is tested because the path can be deleted after a failed allocation, before there
    // are transitions to visit.
    for (uint32_t i = 0; m_ppTransitions && i < m_ulTrackCount; ++i) SND_fn_vDeleteTransition(&m_ppTransitions[i]);
    if (m_pOneShot) {
        CPath* p = m_pOneShot;
        SND_fn_vDeletePath(&p);
        m_pOneShot = nullptr;
    }
    lpFree(m_ppTransitions);
    lpFree(m_pSwitched);
    lpFree(m_pContexts);
    lpFree(m_pTrackFormats);
    lpFree(m_pTrackEnded);
}

// Builds one transition per track around a single one-shot path. pFormats, pParams and pChains
// must hold an entry for each track of the resource. Every failure returns -1 and, once the path
// exists, deletes it with what was built so far.
int32_t CMultitrack3DLoopingPath::Create(CMultitrack3DLoopingPath** ppPath, const SND_tdstAudioFormat* pFormats,
                                         const SND_tdhToolResource& hResource, const _SoundParam* pParams,
                                         const SND_EffectChainDesc* pChains) {
    _tdstBlockResourceMem* pResource = lpResource(hResource);
    if (SND_fn_ulGetVoiceResourceKind(pResource) != 6) return -1;
    const uint32_t ulTracks = SND_fn_ulBlockWord(pResource, SND_k_ulResourceK6TrackCount) & 0xFFFFu;
    if (ulTracks < 2) return -1;
    void* pv = SND_fn_pvMallocSnd(sizeof(CMultitrack3DLoopingPath), 16);
    if (!pv) return -1;
    auto* pPath = new (pv) CMultitrack3DLoopingPath(ulTracks);
    CPath* pBase = pPath;
    pPath->m_hResource = hResource;
    pPath->m_ppTransitions = lpAllocArray<TTransition*>(ulTracks);
    pPath->m_pSwitched = lpAllocArray<uint8_t>(ulTracks);
    pPath->m_pContexts = lpAllocArray<Context>(ulTracks);
    pPath->m_pTrackFormats = lpAllocArray<SND_tdstAudioFormat>(ulTracks);
    pPath->m_pTrackEnded = lpAllocArray<uint8_t>(ulTracks);
    if (!pPath->m_ppTransitions || !pPath->m_pSwitched || !pPath->m_pContexts || !pPath->m_pTrackFormats ||
        !pPath->m_pTrackEnded) {
        SND_fn_vDeletePath(&pBase);
        return -1;
    }
    pPath->m_ulTrackCount = ulTracks;
    for (uint32_t i = 0; i < ulTracks; ++i) {
        if (!pPath->IsFormatValid(pFormats[i])) {
            SND_fn_vDeletePath(&pBase);
            return -1;
        }
        pPath->m_pTrackFormats[i] = pFormats[i];
    }
    pPath->m_stFormat = pFormats[0];
    // There is no intro here: the whole data is the loop, and each pass plays this same
    // description again.
    SND_fn_bGetResourceDataDesc(pResource, &pPath->m_stLoopDesc);
    OneShotPath* pOneShot = nullptr;
    // The factory returns the mixed-down class for a kind 6 resource without positioned tracks.
    // That class has one output, not one per track, so the type is checked before the static_cast
    // below and the wrong path is deleted.
    if (SND_fn_lCreateOneShotPath(&pOneShot, pPath->m_stLoopDesc, pFormats, hResource, pParams, pChains) != 0 ||
        !dynamic_cast<OneShotMULTITRACK3DPath*>(pOneShot)) {
        if (pOneShot) SND_fn_vDeletePath(reinterpret_cast<CPath**>(&pOneShot));
        SND_fn_vDeletePath(&pBase);
        return -1;
    }
    pPath->m_pOneShot = static_cast<OneShotMULTITRACK3DPath*>(pOneShot);
    for (uint32_t i = 0; i < ulTracks; ++i) {
        if (SND_fn_lCreateTransition(&pPath->m_ppTransitions[i], pFormats[i]) != 0) {
            SND_fn_vDeletePath(&pBase);
            return -1;
        }
        TTransition* pTransition = pPath->m_ppTransitions[i];
        pTransition->m_bSeamless = true;
        // A callback receives a single pointer, so each transition gets a record with its track
        // number and this path. The records live in an array of the path, which must not move
        // while the transitions exist.
        pPath->m_pContexts[i] = {i, pPath};
        pTransition->SetNearEndCallback(&CMultitrack3DLoopingPath::OnNearEnd, &pPath->m_pContexts[i]);
        pTransition->SetEndCallback(&CMultitrack3DLoopingPath::OnEnd, &pPath->m_pContexts[i]);
        CTool* pOut = pPath->m_pOneShot->GetOutputTool(i);
        pPath->m_lTransitionInput = pOut ? pTransition->AddInput(pOut) : -1;
        if (pPath->m_lTransitionInput == -1) {
            SND_fn_vDeletePath(&pBase);
            return -1;
        }
    }
    *ppPath = pPath;
    return 0;
}

// Called for each track as it nears its end, though the tracks share one source. The first track
// to arrive opens the source for the next pass and the others just mark themselves. If the opening
// fails no mark is set, so the next track to arrive tries again.
void CMultitrack3DLoopingPath::OnNearEnd(void* pvContext) {
    auto* pContext = static_cast<Context*>(pvContext);
    CMultitrack3DLoopingPath* pPath = pContext->pPath;
    bool bAny = false;
    for (uint32_t i = 0; i < pPath->m_ulTrackCount; ++i) bAny = bAny || pPath->m_pTrackEnded[i];
    if (bAny) {
        pPath->m_pTrackEnded[pContext->ulTrack] = 1;
        return;
    }
    CSource* pSource = pPath->m_pOneShot ? pPath->m_pOneShot->GetSource() : nullptr;
    if (pSource && pSource->Open(pPath->m_pOneShot->GetDataDesc())) {
        pPath->m_bRestartPending = true;
        pPath->m_pTrackEnded[pContext->ulTrack] = 1;
    }
}

// Called for each track as it ends. The first one restarts the shared multitrack tool and source;
// each then resets its own transition and rebuilds its own chain. With two tracks, marks go 1,0
// then 1,1; the end of track 0 restarts and clears them, and the end of track 1 only rebuilds
// track 1.
void CMultitrack3DLoopingPath::OnEnd(void* pvContext) {
    auto* pContext = static_cast<Context*>(pvContext);
    CMultitrack3DLoopingPath* pPath = pContext->pPath;
    const uint32_t i = pContext->ulTrack;
    OneShotMULTITRACK3DPath* pOneShot = pPath->m_pOneShot;
    if (!pOneShot) return;
    if (pPath->m_bRestartPending) {
        TMultiTrack* pMulti = pOneShot->GetMultiTrack();
        CSource* pSource = pOneShot->GetSource();
        if (!pMulti || !pSource) return;
        // The shared part is restarted once per pass. The pending flag is cleared after the source
        // is attached, so after a failure the next track that ends tries again.
        pMulti->Restart();
        if (!pSource->Attach(pOneShot->GetDataDesc(), pOneShot->m_hResource)) return;
        pPath->m_bRestartPending = false;
    }
    bool bAll = true;
    for (uint32_t t = 0; t < pPath->m_ulTrackCount; ++t) bAll = bAll && pPath->m_pTrackEnded[t];
    // The marks are cleared once every track has neared its end. Clearing them sooner would make a
    // late track look like the first of a new pass and open the source again.
    if (bAll) std::memset(pPath->m_pTrackEnded, 0, pPath->m_ulTrackCount);
    pPath->m_ppTransitions[i]->Reset();
    if (pOneShot->RebuildTrack(i)) {
        CTool* pOut = pOneShot->GetOutputTool(i);
        if (pOut) pPath->m_lTransitionInput = pPath->m_ppTransitions[i]->AddInput(pOut);
        pPath->m_pSwitched[i] = 1;
    }
}

void CMultitrack3DLoopingPath::Pause() {
    for (uint32_t i = 0; i < m_ulTrackCount; ++i)
        if (m_ppTransitions[i]) m_ppTransitions[i]->Pause();
    if (m_pOneShot) m_pOneShot->Pause();
}

void CMultitrack3DLoopingPath::Resume() {
    for (uint32_t i = 0; i < m_ulTrackCount; ++i)
        if (m_ppTransitions[i]) m_ppTransitions[i]->Resume();
    if (m_pOneShot) m_pOneShot->Resume();
}

float CMultitrack3DLoopingPath::GetTime() { return m_pOneShot ? m_pOneShot->GetTime() : -1.0f; }

void CMultitrack3DLoopingPath::GetOutputGains(SndReal* prLeft, SndReal* prRight, uint32_t ulOutput) {
    *prLeft = *prRight = SND_k_rOne;
    if (m_pOneShot) m_pOneShot->GetOutputGains(prLeft, prRight, ulOutput);
}

// One output per track: the output number is the track number, and a number past the last track
// gives null.
CTool* CMultitrack3DLoopingPath::GetOutputTool(uint32_t ulOutput) {
    return ulOutput < m_ulTrackCount ? m_ppTransitions[ulOutput] : nullptr;
}

void CMultitrack3DLoopingPath::SetSoundParams(const _SoundParam& stParam, uint32_t ulOutput) {
    if (m_pOneShot) m_pOneShot->SetSoundParams(stParam, ulOutput);
}

void CMultitrack3DLoopingPath::SetEffectChain(const SND_EffectChainDesc& stDesc, uint32_t ulOutput) {
    if (m_pOneShot) m_pOneShot->SetEffectChain(stDesc, ulOutput);
}

void CMultitrack3DLoopingPath::SetOcclusionParams(const SND_OcclusionDesc& stOcclusion) {
    if (m_pOneShot) m_pOneShot->SetOcclusionParams(stOcclusion);
}

void CMultitrack3DLoopingPath::ChangeTrackVolume(SndReal rTarget, SndReal rDuration, uint32_t ulCurve,
                                                 int32_t lTrack, int32_t lChannel) {
    if (m_pOneShot) m_pOneShot->ChangeTrackVolume(rTarget, rDuration, ulCurve, lTrack, lChannel);
}

void CMultitrack3DLoopingPath::FadeTrack(SndReal rTarget, SndReal rDuration, uint32_t ulCurve, int32_t lTrack,
                                         int32_t lChannel) {
    if (m_pOneShot) m_pOneShot->FadeTrack(rTarget, rDuration, ulCurve, lTrack, lChannel);
}
