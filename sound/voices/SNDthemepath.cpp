/*
 * Plays a chain of sound parts one after another through a fixed set of outputs. The tool handed
 * out for an output is its transition, which pulls from a one-shot path built for the current
 * part, so parts can come and go behind it. The transitions also drive the sequence: near the end
 * the next part is built and the theme side is asked to carry on, at the end the output moves
 * over, and once the tails are heard the start is posted. A part may be destroyed only after the
 * transitions reading it are disconnected or moved.
 */
#include "sound/voices/detail/SNDthemepath.h"

#include <new>

#include "sound/core/SNDcore.h"
#include "sound/include/SNDinclude.h"
#include "sound/renderer/SNDdsrenderer.h"
#include "sound/voices/detail/SNDpaths.h"
#include "sound/voices/SNDvoicemanager.h"

namespace {

// The queued notifications read the handler when they run, so that one
// cleared meanwhile is not called.
void thmpRunPartEnding(void* pvTheme) {
    // True marks the real notice. OnNearEnd has already called the same handler with false and
    // posts this only when that call accepted.
    SND_g_stCoreServices.m_pfnThemePartEnding(reinterpret_cast<uintptr_t>(pvTheme), true);
}
void thmpRunPartStarted(void* pvTheme) {
    SND_g_stCoreServices.m_pfnThemePartStarted(reinterpret_cast<uintptr_t>(pvTheme));
}

// Makes room for at least one element, so null means failed memory even for a count of 0. T() sets
// plain integers to 0, which m_pDone needs to start with no output done.
template <class T>
T* thmpAllocArray(uint32_t ulCount) {
    void* pv = SND_fn_pvMallocSnd(sizeof(T) * (ulCount ? ulCount : 1), 16);
    if (!pv) return nullptr;
    T* p = static_cast<T*>(pv);
    for (uint32_t i = 0; i < ulCount; ++i) new (p + i) T();
    return p;
}

// ulCount must be the count given to thmpAllocArray, since that many destructors run. A null array
// is skipped, as after a partly failed AllocateArrays.
template <class T>
void thmpFreeArray(T** pp, uint32_t ulCount) {
    if (!*pp) return;
    for (uint32_t i = 0; i < ulCount; ++i) (*pp)[i].~T();
    SND_fn_vFreeSnd(*pp);
    *pp = nullptr;
}

bool thmpIs3D(const SND_tdhToolResource& hPart) {
    _tdstBlockResourceMem* pResource = hPart.GetObjectPtr();
    return pResource && SND_fn_bIsMultitrack3D(pResource);
}

}  // namespace

// Having an object is not enough: its kind and data words must both be nonzero. SetNextPart and
// HandleEnd use this to tell a real part from an empty slot.
bool SND_fn_bIsLoadedPart(const SND_tdhToolResource& hPart) {
    const _tdstBlockResourceMem* pResource = hPart.GetObjectPtr();
    return pResource && SND_fn_ulBlockWord(pResource, SND_k_ulResourceKind) != 0 &&
           SND_fn_ulBlockWord(pResource, SND_k_ulResourceData) != 0;
}

ThemePath::~ThemePath() {
    // A notification queued for this path must not outlive it.
    SND_fn_ulCancelMixerCallbacks(reinterpret_cast<uintptr_t>(this));
    // Inputs go first, because the transitions still read the parts destroyed just below. If
    // AllocateArrays failed halfway the transition entries are null, so DisconnectOutput returns
    // before it touches m_pTransitionInputs, which may be null too.
    for (uint32_t i = 0; m_ppTransitions && i < m_ulOutputs; ++i) DisconnectOutput(i);
    DestroyPart(&m_pCurrentPart);
    DestroyPart(&m_pNextPart);
    for (uint32_t i = 0; m_ppTransitions && i < m_ulOutputs; ++i) SND_fn_vDeleteTransition(&m_ppTransitions[i]);
    if (m_ppTransitions) SND_fn_vFreeSnd(m_ppTransitions);
    thmpFreeArray(&m_pCallbackContexts, m_ulOutputs);
    thmpFreeArray(&m_pTransitionInputs, m_ulOutputs);
    thmpFreeArray(&m_pParams, m_ulOutputs);
    thmpFreeArray(&m_pFormats, m_ulOutputs);
    thmpFreeArray(&m_pDone, m_ulOutputs);
    thmpFreeArray(&m_pEffectChains, m_ulOutputs);
    m_hPrevious.Release();
    m_hCurrent.Release();
    m_hNext.Release();
    m_hAfterNext.Release();
    m_hResource.Release();
}

// On failure returns false and frees nothing; Create then deletes the path, and the destructor
// releases what was obtained.
bool ThemePath::AllocateArrays() {
    m_ppTransitions = static_cast<TTransition**>(SND_fn_pvMallocSnd(sizeof(TTransition*) * m_ulOutputs, 16));
    if (m_ppTransitions)
        for (uint32_t i = 0; i < m_ulOutputs; ++i) m_ppTransitions[i] = nullptr;
    m_pCallbackContexts = thmpAllocArray<Context>(m_ulOutputs);
    m_pTransitionInputs = thmpAllocArray<int32_t>(m_ulOutputs);
    m_pParams = thmpAllocArray<_SoundParam>(m_ulOutputs);
    m_pFormats = thmpAllocArray<SND_tdstAudioFormat>(m_ulOutputs);
    m_pDone = thmpAllocArray<uint8_t>(m_ulOutputs);
    m_pEffectChains = thmpAllocArray<SND_EffectChainDesc>(m_ulOutputs);
    if (!m_ppTransitions || !m_pCallbackContexts || !m_pTransitionInputs || !m_pParams || !m_pFormats || !m_pDone ||
        !m_pEffectChains)
        return false;
    for (uint32_t i = 0; i < m_ulOutputs; ++i) m_pTransitionInputs[i] = -1;
    return true;
}

// Returns 0 and sets *ppPath, or -1 with *ppPath untouched. The three arrays must hold ulOutputs
// entries, which are copied. hFirst has to be loaded, while hNext may be empty.
int32_t ThemePath::Create(ThemePath** ppPath, const SND_tdstAudioFormat* pFormats, const SND_tdhToolResource& hFirst,
                          const SND_tdhToolResource& hNext, const _SoundParam* pParams,
                          const SND_EffectChainDesc* pChains, uint32_t ulOutputs) {
    if (!ppPath || !pFormats || !pParams || !pChains || ulOutputs == 0 || !SND_fn_bIsLoadedPart(hFirst)) return -1;
    void* pv = SND_fn_pvMallocSnd(sizeof(ThemePath), 16);
    if (!pv) return -1;
    auto* pPath = new (pv) ThemePath(ulOutputs);
    pPath->m_hCurrent = hFirst;
    pPath->m_hResource = hFirst;
    pPath->m_hNext = hNext;
    bool bOk = pPath->AllocateArrays() && pPath->SetFormat(pFormats[0]);
    for (uint32_t i = 0; bOk && i < ulOutputs; ++i) {
        bOk = pPath->IsFormatValid(pFormats[i]);
        pPath->m_pFormats[i] = pFormats[i];
        pPath->m_pParams[i] = pParams[i];
        pPath->m_pEffectChains[i] = pChains[i];
    }
    // BuildPart reads the stored formats, parameters and chains, so the loop above has to fill
    // them first.
    if (bOk) pPath->m_pCurrentPart = pPath->BuildPart(hFirst);
    bOk = bOk && pPath->m_pCurrentPart;
    for (uint32_t i = 0; bOk && i < ulOutputs; ++i) {
        bOk = SND_fn_lCreateTransition(&pPath->m_ppTransitions[i], pFormats[i]) == 0;
        if (!bOk) break;
        TTransition* pTransition = pPath->m_ppTransitions[i];
        // The context carries the output number because HandleEnd works per output. OnEndHeard
        // only counts, so it is given the path itself.
        pPath->m_pCallbackContexts[i] = {i, pPath};
        pTransition->SetNearEndCallback(&ThemePath::OnNearEnd, &pPath->m_pCallbackContexts[i]);
        pTransition->SetEndCallback(&ThemePath::OnEnd, &pPath->m_pCallbackContexts[i]);
        pTransition->SetTimerEndCallback(&ThemePath::OnTimerEnd, &pPath->m_pCallbackContexts[i]);
        pTransition->SetEndHeardCallback(&ThemePath::OnEndHeard, pPath);
        bOk = pPath->ConnectOutput(i, pPath->m_pCurrentPart);
        if (bOk) pPath->ReapplyOutput(i);
    }
    if (!bOk) {
        CPath* pBase = pPath;
        SND_fn_vDeletePath(&pBase);
        return -1;
    }
    *ppPath = pPath;
    return 0;
}

// Returns a path that the caller owns and must still connect, or null on failure. It starts from
// the stored settings, so later parts get the latest ones.
OneShotPath* ThemePath::BuildPart(const SND_tdhToolResource& hPart) {
    _tdstSndDataDesc stDesc = {};
    SND_fn_bGetResourceDataDesc(hPart.GetObjectPtr(), &stDesc);
    OneShotPath* pPart = nullptr;
    if (SND_fn_lCreateOneShotPath(&pPart, stDesc, m_pFormats, hPart, m_pParams, m_pEffectChains) != 0) return nullptr;
    return pPart;
}

bool ThemePath::ConnectOutput(uint32_t i, OneShotPath* pPart) {
    TTransition* pTransition = m_ppTransitions[i];
    CTool* pOutput = pPart ? pPart->GetOutputTool(i) : nullptr;
    if (!pOutput) return false;
    // The first of several outputs to end is connected twice in HandleEnd; the second call stops
    // here and keeps the input.
    if (pTransition->GetInput() == pOutput) return true;
    pTransition->Reset();
    m_pTransitionInputs[i] = pTransition->AddInput(pOutput);
    return m_pTransitionInputs[i] != -1;
}

void ThemePath::DisconnectOutput(uint32_t i) {
    if (!m_ppTransitions[i]) return;
    m_ppTransitions[i]->RemoveInput(m_pTransitionInputs[i]);
    m_pTransitionInputs[i] = -1;
}

// The transitions must have let go of the part before this. The copy is needed because
// SND_fn_vDeletePath takes the address of a CPath pointer.
void ThemePath::DestroyPart(OneShotPath** ppPart) {
    if (!*ppPart) return;
    CPath* pBase = *ppPart;
    SND_fn_vDeletePath(&pBase);
    *ppPart = nullptr;
}

void ThemePath::ReapplyOutput(uint32_t i) {
    if (!m_pCurrentPart || i >= m_ulOutputs) return;
    m_pCurrentPart->SetSoundParams(m_pParams[i], i);
    m_pCurrentPart->SetEffectChain(m_pEffectChains[i], i);
    // Occlusion is set for the part as a whole and comes from output 0, whichever output is
    // reapplied.
    m_pCurrentPart->SetOcclusionParams(m_pParams[0].stOcclusion);
}

uint32_t ThemePath::DoneCount() const {
    uint32_t n = 0;
    for (uint32_t i = 0; i < m_ulOutputs; ++i) n += m_pDone[i] ? 1 : 0;
    return n;
}

// Returns 0 only when the part had to start at once and could not. What happens depends on whether
// the theme is near a part's end, stopped or in mid-part.
int32_t ThemePath::SetNextPart(const SND_tdhToolResource& hPart) {
    if (m_bNearEnd) {
        if (SND_fn_bIsLoadedPart(m_hNext)) {
            m_hAfterNext = hPart;
        } else {
            m_hNext = hPart;
            // OnNearEnd may have run already, so the part is built now to be ready when HandleEnd
            // looks for it.
            if (!m_pNextPart) m_pNextPart = BuildPart(hPart);
        }
        return 1;
    }
    if (!SND_fn_bIsLoadedPart(m_hCurrent)) {
        OneShotPath* pPart = BuildPart(hPart);
        bool bOk = pPart != nullptr;
        for (uint32_t i = 0; bOk && i < m_ulOutputs; ++i) bOk = ConnectOutput(i, pPart);
        if (!bOk) {
            for (uint32_t i = 0; i < m_ulOutputs; ++i) DisconnectOutput(i);
            DestroyPart(&pPart);
            return 0;
        }
        // The old part goes only now that the outputs read the new one.
        DestroyPart(&m_pCurrentPart);
        m_pCurrentPart = pPart;
        m_hCurrent = hPart;
        m_hResource = hPart;
        for (uint32_t i = 0; i < m_ulOutputs; ++i) ReapplyOutput(i);
        return 1;
    }
    // In mid-part only the handle is kept; OnNearEnd builds the part from it.
    m_hNext = hPart;
    return 1;
}

void ThemePath::Pause() {
    if (m_pCurrentPart) m_pCurrentPart->Pause();
    for (uint32_t i = 0; i < m_ulOutputs; ++i)
        if (m_ppTransitions[i]) m_ppTransitions[i]->Pause();
}

void ThemePath::Resume() {
    if (m_pCurrentPart) m_pCurrentPart->Resume();
    for (uint32_t i = 0; i < m_ulOutputs; ++i)
        if (m_ppTransitions[i]) m_ppTransitions[i]->Resume();
}

void ThemePath::SetTime(SndReal rSeconds) {
    if (m_pCurrentPart) m_pCurrentPart->SetTime(rSeconds);
}

// The slot's two words cannot carry a callback on this build: a fade asked
// through it has none.
void ThemePath::StartFade(SndReal rDuration, uint32_t ulCurve, SndReal rTarget, uint32_t, uint32_t) {
    StartFadeWithCallback(rDuration, ulCurve, rTarget, nullptr, 0);
}

// The part fades while the transition timers count the same duration. OnTimerEnd then destroys the
// parts, so a fade ends the theme. There is one callback slot: a new fade replaces the callback of
// one still running.
void ThemePath::StartFadeWithCallback(SndReal rDuration, uint32_t ulCurve, SndReal rTarget,
                                      SND_tdpfnThemeFadeDone pfnDone, uintptr_t ulArgument) {
    m_pfnFadeDone = pfnDone;
    m_ulFadeDoneArg = ulArgument;
    m_bFading = true;
    if (m_pCurrentPart) m_pCurrentPart->StartFade(rDuration, ulCurve, rTarget, 0, 0);
    for (uint32_t i = 0; i < m_ulOutputs; ++i)
        if (m_ppTransitions[i]) m_ppTransitions[i]->StartTimer(rDuration, 0);
}

// The output that is furthest on decides: positions 1.5 and 2.0 give 2.0. An output without a
// transition counts as 0.
float ThemePath::GetTime() {
    float fTime = 0.0f;
    for (uint32_t i = 0; i < m_ulOutputs; ++i) {
        const float f = m_ppTransitions[i] ? m_ppTransitions[i]->GetPosition() : 0.0f;
        if (f > fTime) fTime = f;
    }
    return fTime;
}

void ThemePath::GetOutputGains(SndReal* prLeft, SndReal* prRight, uint32_t ulOutput) {
    if (m_pCurrentPart) {
        m_pCurrentPart->GetOutputGains(prLeft, prRight, ulOutput);
        return;
    }
    *prLeft = *prRight = 0;
}

// Hands out the transition rather than the part's own tool, because parts are replaced during play
// and the transition is not. Null for an output out of range.
CTool* ThemePath::GetOutputTool(uint32_t ulOutput) {
    return ulOutput < m_ulOutputs && m_ppTransitions ? m_ppTransitions[ulOutput] : nullptr;
}

void ThemePath::SetSoundParams(const _SoundParam& stParam, uint32_t ulOutput) {
    if (ulOutput >= m_ulOutputs) return;
    m_pParams[ulOutput] = stParam;
    ReapplyOutput(ulOutput);
}

void ThemePath::SetEffectChain(const SND_EffectChainDesc& stDesc, uint32_t ulOutput) {
    if (ulOutput >= m_ulOutputs) return;
    m_pEffectChains[ulOutput] = stDesc;
    ReapplyOutput(ulOutput);
}

void ThemePath::ChangeTrackVolume(SndReal rTarget, SndReal rDuration, uint32_t ulCurve, int32_t lTrack,
                                  int32_t lChannel) {
    if (m_pCurrentPart) m_pCurrentPart->ChangeTrackVolume(rTarget, rDuration, ulCurve, lTrack, lChannel);
    // A next part that is already built gets the change too, or it would come in at the switch
    // without it.
    if (m_pNextPart) m_pNextPart->ChangeTrackVolume(rTarget, rDuration, ulCurve, lTrack, lChannel);
}

void ThemePath::FadeTrack(SndReal rTarget, SndReal rDuration, uint32_t ulCurve, int32_t lTrack, int32_t lChannel) {
    if (m_pCurrentPart) m_pCurrentPart->FadeTrack(rTarget, rDuration, ulCurve, lTrack, lChannel);
    if (m_pNextPart) m_pNextPart->FadeTrack(rTarget, rDuration, ulCurve, lTrack, lChannel);
}

// ---- Transition callbacks: the mixer thread, the tool lock held --------------------------------------

void ThemePath::OnNearEnd(void* pvContext) {
    ThemePath* p = static_cast<Context*>(pvContext)->pPath;
    // Several outputs can report the same end; the pointer test keeps the next part from being
    // built twice.
    if (SND_fn_bIsLoadedPart(p->m_hNext) && !p->m_pNextPart) p->m_pNextPart = p->BuildPart(p->m_hNext);
    // The switch to the next part is the event layer's to make: when it does
    // not take the ending (the core's default entry: no event layer) the
    // theme stops after its part.
    if (!p->m_bNearEnd && !p->m_bSwitching &&
        SND_g_stCoreServices.m_pfnThemePartEnding(reinterpret_cast<uintptr_t>(p->m_ulThemeId), false)) {
        // Both flags are set before the notice is posted. m_bSwitching lets HandleEnd move on, and
        // m_bNearEnd makes a SetNextPart that finds no next part build its own at once.
        p->m_bSwitching = true;
        p->m_bNearEnd = true;
        SND_fn_bPostMixerCallback(&thmpRunPartEnding, reinterpret_cast<void*>(p->m_ulThemeId),
                                  reinterpret_cast<uintptr_t>(p));
    }
    p->m_bNearEnd = true;
}

void ThemePath::OnEnd(void* pvContext) {
    const auto* pContext = static_cast<Context*>(pvContext);
    pContext->pPath->HandleEnd(pContext->ulOutput);
}

// Runs once per output when the part ends there. The first output to end moves the handles on, the
// last swaps the parts, and m_pDone records which have passed. With one output the same call is
// both first and last. Without a loaded next part, or when no switch was agreed, the theme stops.
void ThemePath::HandleEnd(uint32_t i) {
    if (SND_fn_bIsLoadedPart(m_hNext) && m_bSwitching) {
        DisconnectOutput(i);
        if (m_pNextPart) {
            if (m_pCurrentPart) {
                // A fade in progress carries on in the next part from the point it has reached.
                SND_tdstFadeState stFade;
                m_pCurrentPart->GetFadeState(&stFade);
                m_pNextPart->SetFadeState(stFade);
                m_pNextPart->m_ulThemeWord = m_pCurrentPart->m_ulThemeWord;
            }
            if (DoneCount() == 0) {
                m_bSwitching = true;
                m_hPrevious = m_hCurrent;
                m_hCurrent = m_hNext;
                m_hResource = m_hCurrent;
                m_hAfterNext.Release();
                ConnectOutput(i, m_pNextPart);
            }
            // The old part is destroyed only when the last output leaves it, since the others read
            // it until their own end. With two outputs the second call finds 2 - 1 = 1.
            if (m_ulOutputs - DoneCount() == 1) {
                m_bSwitching = false;
                DestroyPart(&m_pCurrentPart);
                m_pCurrentPart = m_pNextPart;
                m_pNextPart = nullptr;
                m_hNext.Release();
                if (m_ulOutputs > 1) ConnectOutput(i, m_pCurrentPart);
            } else {
                ConnectOutput(i, m_pNextPart);
            }
        } else {
            m_hPrevious = m_hCurrent;
            m_hCurrent = m_hNext;
            m_hResource = m_hCurrent;
            m_hNext = m_hAfterNext;
            m_hAfterNext.Release();
        }
        ReapplyOutput(thmpIs3D(m_hCurrent) ? i : 0);
    } else {
        m_bSwitching = false;
        m_hPrevious = m_hCurrent;
        m_hNext.Release();
        // With no current part left, a later SetNextPart builds and connects its part at once.
        m_hCurrent.Release();
        m_hAfterNext.Release();
        m_hResource.Release();
        DisconnectOutput(i);
        m_pDone[i] = 1;
        if (DoneCount() == m_ulOutputs) DestroyPart(&m_pCurrentPart);
    }
    m_pDone[i] = 1;
    if (DoneCount() == m_ulOutputs)
        for (uint32_t j = 0; j < m_ulOutputs; ++j) m_pDone[j] = 0;
    m_bNearEnd = false;
    m_bPartStarted = true;
}

void ThemePath::OnEndHeard(void* pvPath) {
    auto* p = static_cast<ThemePath*>(pvPath);
    // One notice per part, not per output: with two outputs the first call raises the count to 1
    // and the second to 2, which posts it and starts the count again.
    if (++p->m_ulTailsDone >= p->m_ulOutputs) {
        p->m_ulTailsDone = 0;
        SND_fn_bPostMixerCallback(&thmpRunPartStarted, reinterpret_cast<void*>(p->m_ulThemeId),
                                  reinterpret_cast<uintptr_t>(p));
    }
    p->m_bPartStarted = false;
}

// Every output's timer ends this way, so the completion is called once per
// output. The parts are destroyed at the first: every transition loses its
// input then, so that none pulls a destroyed part in the same mix.
void ThemePath::OnTimerEnd(void* pvContext) {
    ThemePath* p = static_cast<Context*>(pvContext)->pPath;
    p->m_bFading = false;
    p->m_bNearEnd = false;
    for (uint32_t j = 0; j < p->m_ulOutputs; ++j) p->DisconnectOutput(j);
    p->DestroyPart(&p->m_pCurrentPart);
    p->DestroyPart(&p->m_pNextPart);
    p->m_hPrevious.Release();
    p->m_hCurrent.Release();
    p->m_hNext.Release();
    p->m_hAfterNext.Release();
    // Comes last, when the parts and their handles are already released.
    if (p->m_pfnFadeDone) p->m_pfnFadeDone(p->m_ulFadeDoneArg);
}
