/*
 * Builds two mono 16-bit PCM tools out of smaller ones and runs each as a single tool. The impact
 * generator sends noise through two filters and a gain stage into an adder, where a tic joins it;
 * Trigger starts both sources and Process pulls the adder. The multi-modal resonator keeps a
 * linked list of groups, one for each mode table in use, each an adder feeding a resonator that
 * feeds the shared output adder. Excitations are found by key and move between groups when their
 * table changes, and emptied groups are reused.
 */
#include "sound/dsp/detail/SNDsynthgraph.h"

#include <new>

namespace {

bool graphMono(const SND_tdstAudioFormat& f) { return f.ulKind == SND_k_ulKindPcm16 && f.ulChannels == 1; }

template <class T>
void graphDelete(T** pp) {
    SND_fn_vDeleteToolOf(pp);
}

}  // namespace

// ---- Impact noise ---------------------------------------------------------------------------

TImpactNoiseGenerator::~TImpactNoiseGenerator() { ReleaseAll(); }

// Build also calls this on a half-made graph, so some of these pointers may still be unset here.
void TImpactNoiseGenerator::ReleaseAll() {
    graphDelete(&m_pVolPan);
    graphDelete(&m_pMixer);
    graphDelete(&m_pFirst);
    graphDelete(&m_pSecond);
    graphDelete(&m_pNoise);
    graphDelete(&m_pTic);
}

bool TImpactNoiseGenerator::IsFormatValid(const SND_tdstAudioFormat& f) { return graphMono(f); }
// Inputs must match in kind and rate; their channel count is not compared.
bool TImpactNoiseGenerator::IsInputFormatValid(const SND_tdstAudioFormat& f) {
    return f.ulKind == m_stFormat.ulKind && f.ulRate == m_stFormat.ulRate;
}

int32_t TImpactNoiseGenerator::Create(TImpactNoiseGenerator** ppTool, const SND_tdstAudioFormat& stFormat) {
    TImpactNoiseGenerator* pTool = nullptr;
    if (SND_fn_lCreateToolOf(&pTool, stFormat) != 0) return -1;
    // Build has already released the inner tools on failure, so only the wrapper is left to
    // delete, and the caller's pointer is not written.
    if (!pTool->Build()) {
        SND_fn_vDeleteToolOf(&pTool);
        return -1;
    }
    *ppTool = pTool;
    return 0;
}

bool TImpactNoiseGenerator::Build() {
    const SND_tdstAudioFormat& f = m_stFormat;
    // The chain stops at the first failure: creators report success with 0, AddInput reports
    // failure with a negative id. Tools are all made before they are wired. The tic goes straight
    // into the mixer, so neither the filters nor the noise gain touch it.
    if (TNoiseGenerator::Create(&m_pNoise, f) != 0 || SND_fn_lCreateIIRFilter(&m_pFirst, f) != 0 ||
        SND_fn_lCreateIIRFilter(&m_pSecond, f) != 0 || TTicGenerator::Create(&m_pTic, f) != 0 ||
        SND_fn_lCreateVolPan(&m_pVolPan, f) != 0 || SND_fn_lCreateAdder(&m_pMixer, f) != 0 ||
        m_pFirst->AddInput(m_pNoise) < 0 || m_pSecond->AddInput(m_pFirst) < 0 || m_pVolPan->AddInput(m_pSecond) < 0 ||
        m_pMixer->AddInput(m_pVolPan) < 0 || m_pMixer->AddInput(m_pTic) < 0) {
        ReleaseAll();
        return false;
    }
    return true;
}

void TImpactNoiseGenerator::Trigger(float fAmplitude, float fNoiseDecay, float fTicHz, float fNoiseGain,
                                    const SND_tdstImpactNoiseTable* pTable) {
    // Written as a negated comparison so that a NaN amplitude is refused as well.
    if (!pTable || !(fAmplitude > 0.001f) || !m_pMixer) return;
    // Gains are 16.16 fixed point, so a noise gain of 0.5 becomes 32768.
    const SndReal rGain = static_cast<SndReal>(fNoiseGain * 65536.0f);
    m_pVolPan->SetPanGains(rGain, rGain);
    // Both filters get the same coefficients, so the noise is shaped twice by one response. They
    // are set before the sources start.
    m_pFirst->SetAllPole(pTable->pfCoefficients, pTable->ulOrder);
    m_pSecond->SetAllPole(pTable->pfCoefficients, pTable->ulOrder);
    m_pNoise->Trigger(fAmplitude, fNoiseDecay);
    m_pTic->Trigger(fAmplitude, fTicHz);
}

void TImpactNoiseGenerator::Stop() {
    if (m_pTic) m_pTic->Stop();
    if (m_pNoise) m_pNoise->Stop();
}

int32_t TImpactNoiseGenerator::Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool*) {
    *pulProduced = 0;
    if (m_lState == SND_k_lToolPaused) return C_PAUSED;
    if (m_lState == SND_k_lToolFinished) return C_FINISHED;
    if (m_lState != SND_k_lToolRunning || !m_pMixer) return C_ERROR;
    // The mixer is given this tool as its caller, and its frame count and result go back
    // unchanged.
    return m_pMixer->Process(pRequest, pulProduced, this);
}

float TImpactNoiseGenerator::GetPosition() { return m_pMixer ? m_pMixer->GetPosition() : -1.0f; }

void TImpactNoiseGenerator::Pause() {
    CTool::Pause();
    // The inner tools carry states of their own, so changing only the outer one would leave them
    // running.
    for (CTool* p : {static_cast<CTool*>(m_pMixer), static_cast<CTool*>(m_pFirst), static_cast<CTool*>(m_pSecond),
                     static_cast<CTool*>(m_pNoise), static_cast<CTool*>(m_pTic)})
        if (p) p->Pause();
}

void TImpactNoiseGenerator::Resume() {
    CTool::Resume();
    for (CTool* p : {static_cast<CTool*>(m_pMixer), static_cast<CTool*>(m_pFirst), static_cast<CTool*>(m_pSecond),
                     static_cast<CTool*>(m_pNoise), static_cast<CTool*>(m_pTic)})
        if (p) p->Resume();
}

bool TImpactNoiseGenerator::IsFinished() {
    // The sound lasts as long as the longer of its two sources; a source that does not exist
    // counts as finished.
    return (!m_pTic || m_pTic->IsFinished()) && (!m_pNoise || m_pNoise->IsFinished());
}

// ---- Multi-modal resonator ------------------------------------------------------------------

TMultiModalResonator::~TMultiModalResonator() {
    // The output adder goes first, so it never holds a resonator that has already been freed.
    graphDelete(&m_pOutput);
    while (m_pFirst) {
        Group* pGroup = m_pFirst;
        m_pFirst = pGroup->pNext;
        FreeGroup(pGroup);
    }
}

// Frees the excitation nodes but not the tools they point to: those stay with whoever added them.
void TMultiModalResonator::FreeGroup(Group* pGroup) {
    graphDelete(&pGroup->pResonator);
    graphDelete(&pGroup->pMixer);
    while (pGroup->pExcitations) {
        Excitation* p = pGroup->pExcitations;
        pGroup->pExcitations = p->pNext;
        SND_fn_vFreeSnd(p);
    }
    SND_fn_vFreeSnd(pGroup);
}

bool TMultiModalResonator::IsFormatValid(const SND_tdstAudioFormat& f) { return graphMono(f); }
bool TMultiModalResonator::IsInputFormatValid(const SND_tdstAudioFormat& f) {
    return f.ulKind == m_stFormat.ulKind && f.ulRate == m_stFormat.ulRate;
}

int32_t TMultiModalResonator::Create(TMultiModalResonator** ppTool, const SND_tdstAudioFormat& stFormat) {
    TMultiModalResonator* pTool = nullptr;
    if (SND_fn_lCreateToolOf(&pTool, stFormat) != 0) return -1;
    if (SND_fn_lCreateAdder(&pTool->m_pOutput, stFormat) != 0) {
        SND_fn_vDeleteToolOf(&pTool);
        return -1;
    }
    *ppTool = pTool;
    return 0;
}

// Looks for a group in use with this table, then takes over an empty group, and only then makes a
// new one. With group 0 in use for table A and group 1 empty, a request for table B turns group 1
// into B's. The group may come back without excitations, so a caller whose Join fails must clear
// its table again.
TMultiModalResonator::Group* TMultiModalResonator::GroupFor(const SND_tdstModeTable* pTable) {
    for (Group* p = m_pFirst; p; p = p->pNext)
        if (p->pExcitations && p->pTable == pTable) return p;
    for (Group* p = m_pFirst; p; p = p->pNext)
        if (!p->pExcitations) {
            p->pTable = pTable;
            return p;
        }
    auto* pGroup = static_cast<Group*>(SND_fn_pvMallocSnd(sizeof(Group), 16));
    *pGroup = {nullptr, m_stFormat, nullptr, nullptr, pTable, nullptr};
    if (SND_fn_lCreateAdder(&pGroup->pMixer, m_stFormat) != 0 ||
        TModalResonator::Create(&pGroup->pResonator, m_stFormat) != 0 ||
        pGroup->pResonator->AddInput(pGroup->pMixer) < 0 || m_pOutput->AddInput(pGroup->pResonator) < 0) {
        // Joining the output adder is the last step that can fail, so a group freed here is
        // neither in the list nor an input of that adder.
        FreeGroup(pGroup);
        return nullptr;
    }
    // Groups are appended and stay until the destructor, so the index GetGroupOf gives for a group
    // does not shift.
    if (m_pLast)
        m_pLast->pNext = pGroup;
    else
        m_pFirst = pGroup;
    m_pLast = pGroup;
    ++m_ulGroups;
    return pGroup;
}

bool TMultiModalResonator::Join(Group* pGroup, CTool* pTool, int32_t lKey) {
    // The adder's id is kept in the node because RemoveInput needs it later.
    const int32_t lId = pGroup->pMixer->AddInput(pTool);
    if (lId < 0) return false;
    auto* pExcitation = static_cast<Excitation*>(SND_fn_pvMallocSnd(sizeof(Excitation), 16));
    *pExcitation = {pTool, lKey, lId, pGroup->pExcitations};
    pGroup->pExcitations = pExcitation;
    return true;
}

int32_t TMultiModalResonator::AddExcitation(CTool* pTool, const SND_tdstModeTable* pTable) {
    if (!pTool || !m_pOutput) return -1;
    SND_tdstAudioFormat stInput;
    pTool->GetFormat(&stInput);
    if (!IsInputFormatValid(stInput)) return -1;
    Group* pGroup = GroupFor(pTable);
    if (!pGroup) return -1;
    // Noted before Join, so that a failure clears the table only of a group that held nothing
    // else.
    const bool bWasEmpty = !pGroup->pExcitations;
    if (!Join(pGroup, pTool, m_lNextKey)) {
        if (bWasEmpty) pGroup->pTable = nullptr;
        return -1;
    }
    ++m_ulInputCount;
    // A key is used up only on success, and it stays with the excitation when it changes group.
    return m_lNextKey++;
}

// Finds the excitation by key, moves it if its table differs, then sets gain and modes on the
// group's resonator. That resonator is shared, so the last call decides for every excitation in
// the group. An unknown key is ignored.
void TMultiModalResonator::SetExcitation(int32_t lKey, float fGain, const SND_tdstModeTable* pTable) {
    Group* pGroup = nullptr;
    Excitation** ppLink = nullptr;
    for (Group* g = m_pFirst; g && !pGroup; g = g->pNext)
        for (Excitation** pp = &g->pExcitations; *pp; pp = &(*pp)->pNext)
            if ((*pp)->lKey == lKey) {
                pGroup = g;
                // Holding the address of the link lets the node be taken out the same way at the
                // head or further down.
                ppLink = pp;
                break;
            }
    if (!pGroup) return;
    if (pGroup->pTable != pTable) {
        Excitation* pExcitation = *ppLink;
        CTool* pTool = pExcitation->pTool;
        pGroup->pMixer->RemoveInput(pExcitation->lInputId);
        *ppLink = pExcitation->pNext;
        SND_fn_vFreeSnd(pExcitation);
        // Emptying the group before GroupFor runs lets the same group, with its resonator, be
        // taken over for the new table.
        if (!pGroup->pExcitations) pGroup->pTable = nullptr;
        pGroup = GroupFor(pTable);
        // Rejoins under the old key. If that fails the excitation is gone for good, its key
        // matches nothing and the count drops.
        if (!pGroup || !Join(pGroup, pTool, lKey)) {
            if (pGroup && !pGroup->pExcitations) pGroup->pTable = nullptr;
            --m_ulInputCount;
            return;
        }
    }
    if (pGroup->pResonator)
        pGroup->pResonator->SetGainAndModes(fGain, pTable ? pTable->pModes : nullptr, pTable ? pTable->ulCount : 0);
}

void TMultiModalResonator::UpdateAllCoefficients() {
    for (Group* p = m_pFirst; p; p = p->pNext)
        if (p->pResonator) p->pResonator->UpdateCoefficients();
}

int32_t TMultiModalResonator::GetGroupOf(int32_t lKey) const {
    int32_t lIndex = 0;
    for (const Group* g = m_pFirst; g; g = g->pNext, ++lIndex)
        for (const Excitation* e = g->pExcitations; e; e = e->pNext)
            if (e->lKey == lKey) return lIndex;
    return -1;
}

// With no groups at all the answer is true.
bool TMultiModalResonator::IsFinished() {
    for (Group* p = m_pFirst; p; p = p->pNext)
        if (p->pResonator && !p->pResonator->IsFinished()) return false;
    return true;
}

int32_t TMultiModalResonator::Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool* pCaller) {
    if (!m_pOutput) {
        *pulProduced = 0;
        return C_ERROR;
    }
    return m_pOutput->Process(pRequest, pulProduced, pCaller);
}
