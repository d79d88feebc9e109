/*
 * Decides which sound requests hold a real voice when there are more requests than the budget
 * allows. Owners add entries and then update, poll, pause or stop them. Those calls keep the list
 * sorted by importance and reach a real voice through the callback table only while an entry is in
 * the playing state. FrameUpdate walks the sorted list, releases what no longer fits and then
 * creates voices for what does. It only marks entries dead; the owner's next Update, Poll or Stop
 * frees them, after which the pointer must not be used.
 */
#include "sound/renderer/detail/SNDvoicelist.h"

#include <iterator>
#include <new>

#include "sound/renderer/detail/SNDparamconv.h"

namespace {

// a ranks above b: priority, then level, then the newer.
bool vlistRanksAbove(const SND_VoiceListEntry* a, const SND_VoiceListEntry* b) {
    // Priority decides alone when it differs: priority 5 at -40 dB ranks above priority 4 at 0 dB.
    if (a->lPriority != b->lPriority) return a->lPriority > b->lPriority;
    if (a->rLevel != b->rLevel) return a->rLevel > b->rLevel;
    return a->lAge > b->lAge;
}

// Halving the range leaves 0x08000000 further ages before the next renormalisation and keeps the
// int32_t counter far from overflow.
constexpr int32_t k_lVlistAgeLimit = 0x10000000;
constexpr int32_t k_lVlistAgeDrop = 0x08000000;

}  // namespace

int32_t SND_VoiceList::Init(const SND_tdstVoiceListCallbacks* pCallbacks, uint32_t ulBudget,
                            const uint32_t* pulGroupLimits, uint32_t ulGroupCount) {
    // Held entries carry voice numbers and groups that belong to the current table and limits, so
    // neither may change under them.
    if (!pCallbacks || !m_lstEntries.empty()) return 0;
    const SND_tdstVoiceListCallbacks& c = *pCallbacks;
    if (!c.pfnCreate || !c.pfnRelease || !c.pfnUpdate || !c.pfnPause || !c.pfnResume || !c.pfnPosition ||
        !c.pfnIsPlaying || !c.pfnKeepWhenCulled)
        return 0;
    // The table is copied, so the caller's may go away after the call. pfnGroup is not checked
    // above because Add copes without it.
    m_stCallbacks = c;
    m_bInitialised = true;
    m_vGroups.clear();
    for (uint32_t i = 0; i < ulGroupCount; ++i) m_vGroups.push_back({pulGroupLimits[i], 0});
    m_ulBudget = ulBudget;
    return 1;
}

int32_t SND_VoiceList::InitSingleGroup(const SND_tdstVoiceListCallbacks* pCallbacks, uint32_t ulBudget) {
    // With the group's limit equal to the budget, only the total restricts entries of group 0.
    return Init(pCallbacks, ulBudget, &ulBudget, 1);
}

// pParams must hold as many records as the track count given to Add, since Update passes no count
// of its own.
void SND_VoiceList::CopyParams(SND_VoiceListEntry* pEntry, const _SoundParam* pParams,
                               const SND_EffectChainDesc* pChain) {
    SndReal rLevel = 0;
    for (uint32_t i = 0; i < pEntry->ulTrackCount; ++i) {
        pEntry->vParams[i] = pParams[i];
        const SndReal rTrack = SND_fn_rGetNormeSxd(&pParams[i]);
        if (rTrack < rLevel) rLevel = rTrack;
    }
    pEntry->rLevel = rLevel;
    if (pChain) pEntry->oChain = *pChain;
    else pEntry->oChain.ClearEffects();
}

void SND_VoiceList::Place(SND_VoiceListEntry* pEntry) {
    // Ages are unique, so the order is strict: an entry below its
    // predecessor and above its successor is where the scan would put it,
    // and most entries keep their place from one update to the next.
    const auto itNext = std::next(pEntry->itSelf);
    const bool bAfterPrev =
        pEntry->itSelf == m_lstEntries.begin() || vlistRanksAbove(*std::prev(pEntry->itSelf), pEntry);
    if (bAfterPrev && (itNext == m_lstEntries.end() || vlistRanksAbove(pEntry, *itNext))) return;
    // The erase makes itSelf invalid, so it is set again from the insert. The scan runs from the
    // most important end and stops at the first entry that does not rank above this one.
    m_lstEntries.erase(pEntry->itSelf);
    auto it = m_lstEntries.begin();
    while (it != m_lstEntries.end() && vlistRanksAbove(*it, pEntry)) ++it;
    pEntry->itSelf = m_lstEntries.insert(it, pEntry);
}

void SND_VoiceList::Free(SND_VoiceListEntry* pEntry) {
    m_lstEntries.erase(pEntry->itSelf);
    delete pEntry;
}

SND_VoiceListEntry* SND_VoiceList::Add(uint32_t ulResource, uintptr_t ulOwner, uint32_t ulTrackCount,
                                       const _SoundParam* pParams, int32_t lPriority, uint32_t ulCull,
                                       const SND_EffectChainDesc* pChain, uint32_t ulCost) {
    SND_VoiceListEntry* pEntry = new (std::nothrow) SND_VoiceListEntry();
    if (!pEntry) return nullptr;
    // Linked at the end before its rank is known, because Free and Place both need a valid itSelf.
    pEntry->itSelf = m_lstEntries.insert(m_lstEntries.end(), pEntry);
    pEntry->ulOwner = ulOwner;
    pEntry->lPriority = lPriority;
    pEntry->ulCull = ulCull;
    pEntry->ulResource = ulResource;
    pEntry->ulCost = ulCost;
    pEntry->ulTrackCount = ulTrackCount;
    try {
        pEntry->vParams.resize(ulTrackCount);
    } catch (const std::bad_alloc&) {
        pEntry->ulState = SND_k_ulVoiceDead;
        Free(pEntry);
        return nullptr;
    }
    CopyParams(pEntry, pParams, pChain);
    if (m_lSequence >= k_lVlistAgeLimit) {
        // Old ages move down together so that new entries still count as newer: at 0x10000000, an
        // age of 0x0FFFFFFF becomes 0x07FFFFFF and the new entry takes 0x08000000.
        for (SND_VoiceListEntry* p : m_lstEntries) {
            p->lAge -= k_lVlistAgeDrop;
            if (p->lAge < 0) p->lAge = 0;
        }
        m_lSequence = k_lVlistAgeDrop;
    }
    pEntry->lAge = m_lSequence++;
    // Asked only now, so that the callback sees the entry's cost, parameters, level and age
    // already filled in.
    pEntry->ulGroup = m_stCallbacks.pfnGroup ? m_stCallbacks.pfnGroup(pEntry, ulOwner) : 0;
    Place(pEntry);
    pEntry->ulState = SND_k_ulVoiceNew;
    return pEntry;
}

int32_t SND_VoiceList::Update(SND_VoiceListEntry* pEntry, const _SoundParam* pParams,
                              const SND_EffectChainDesc* pChain) {
    // A virtual or new entry has no real voice to ask; its parameters are just stored, and
    // FrameUpdate hands them to pfnCreate later.
    if (pEntry->ulState == SND_k_ulVoicePlaying &&
        !m_stCallbacks.pfnUpdate(pEntry->lVoice, pEntry->ulOwner, pParams, pChain))
        pEntry->ulState = SND_k_ulVoiceDead;
    if (pEntry->ulState == SND_k_ulVoiceDead) {
        Free(pEntry);
        return 0;
    }
    CopyParams(pEntry, pParams, pChain);
    // The new level may have changed the rank, and FrameUpdate relies on the list order.
    Place(pEntry);
    return 1;
}

int32_t SND_VoiceList::Poll(SND_VoiceListEntry* pEntry) {
    if (pEntry->ulState == SND_k_ulVoicePlaying && !m_stCallbacks.pfnIsPlaying(pEntry->lVoice, pEntry->ulOwner))
        pEntry->ulState = SND_k_ulVoiceDead;
    if (pEntry->ulState == SND_k_ulVoiceDead) {
        Free(pEntry);
        return 0;
    }
    return 1;
}

void SND_VoiceList::Stop(SND_VoiceListEntry* pEntry) {
    if (pEntry->ulState == SND_k_ulVoicePlaying) m_stCallbacks.pfnRelease(pEntry->lVoice, pEntry->ulOwner, 1);
    pEntry->ulState = SND_k_ulVoiceDead;
    Free(pEntry);
}

void SND_VoiceList::Pause(SND_VoiceListEntry* pEntry) {
    pEntry->bPaused = true;
    // Without a real voice the flag alone does the work, as FrameUpdate does not start a paused
    // entry. A paused voice that was playing stays in the playing state and keeps its share of the
    // budget.
    if (pEntry->ulState == SND_k_ulVoicePlaying) m_stCallbacks.pfnPause(pEntry->lVoice, pEntry->ulOwner);
}

void SND_VoiceList::Resume(SND_VoiceListEntry* pEntry) {
    // An entry that is not playing waits for a FrameUpdate that finds room for it.
    pEntry->bPaused = false;
    if (pEntry->ulState == SND_k_ulVoicePlaying) m_stCallbacks.pfnResume(pEntry->lVoice, pEntry->ulOwner);
}

float SND_VoiceList::GetPosition(SND_VoiceListEntry* pEntry) {
    if (pEntry->ulState != SND_k_ulVoicePlaying) return -1.0f;
    return m_stCallbacks.pfnPosition(pEntry->lVoice, pEntry->ulOwner);
}

bool SND_VoiceList::Fits(const SND_VoiceListEntry* pEntry, uint32_t ulTotal) const {
    // 64 bits, so that no cost wraps past its budget.
    if (static_cast<uint64_t>(ulTotal) + pEntry->ulCost > m_ulBudget) return false;
    // A group number without a limit never fits, which also makes the index below valid, and the
    // one in FrameUpdate's first pass.
    if (pEntry->ulGroup >= m_vGroups.size()) return false;
    const Group& stGroup = m_vGroups[pEntry->ulGroup];
    if (static_cast<uint64_t>(stGroup.ulInUse) + pEntry->ulCost > stGroup.ulLimit) return false;
    // The level counts only for entries with ulCull set: at exactly -48 dB such an entry is
    // refused even when the budget has room.
    return !(pEntry->ulCull && pEntry->rLevel <= SND_k_rVoiceCullLevel);
}

void SND_VoiceList::FrameUpdate() {
    for (Group& g : m_vGroups) g.ulInUse = 0;
    uint32_t ulTotal = 0;
    // Voices are released in a pass of their own, so that their room is free before the second
    // pass creates any. With a budget of 2 and costs of 1, a new entry ranked first pushes out the
    // third. Callbacks must not free or move the entry being visited, as that would invalidate the
    // loop's iterator.
    for (SND_VoiceListEntry* p : m_lstEntries) {
        if (p->ulState == SND_k_ulVoiceDead) continue;
        if (Fits(p, ulTotal)) {
            ulTotal += p->ulCost;
            m_vGroups[p->ulGroup].ulInUse += p->ulCost;
            continue;
        }
        // The owner chooses between virtual, which may start again later, and dead, which later
        // frames skip.
        const uint32_t ulKill = m_stCallbacks.pfnKeepWhenCulled(p->ulOwner, &p->ulResource) ? 0 : 1;
        if (p->ulState != SND_k_ulVoiceVirtual) m_stCallbacks.pfnRelease(p->lVoice, p->ulOwner, ulKill);
        p->ulState = ulKill ? SND_k_ulVoiceDead : SND_k_ulVoiceVirtual;
    }
    // Counted afresh, since the second pass charges only entries that really play; a paused entry
    // without a voice leaves its share to lower ones.
    for (Group& g : m_vGroups) g.ulInUse = 0;
    ulTotal = 0;
    for (SND_VoiceListEntry* p : m_lstEntries) {
        if (p->ulState == SND_k_ulVoiceDead) continue;
        if (Fits(p, ulTotal) && p->ulState != SND_k_ulVoicePlaying && !p->bPaused) {
            p->lVoice = m_stCallbacks.pfnCreate(p->ulOwner, &p->ulResource, p->vParams.data(), p->lPriority,
                                                p->ulCull, &p->oChain);
            // A failed create ends the entry, so it is not tried again next frame and its cost is
            // not charged.
            p->ulState = p->lVoice == -1 ? SND_k_ulVoiceDead : SND_k_ulVoicePlaying;
        }
        if (p->ulState == SND_k_ulVoicePlaying) {
            ulTotal += p->ulCost;
            if (p->ulGroup < m_vGroups.size()) m_vGroups[p->ulGroup].ulInUse += p->ulCost;
        }
    }
}

void SND_VoiceList::Clear() {
    // Entries are deleted without pfnRelease, so real voices are not stopped here, and entry
    // pointers held by owners become invalid.
    for (SND_VoiceListEntry* p : m_lstEntries) delete p;
    m_lstEntries.clear();
    m_vGroups.clear();
    m_bInitialised = false;
}
