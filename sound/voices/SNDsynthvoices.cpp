/*
 * Keeps a list of the contacts that owners have started and plays them on synthesis voices. The
 * live entries of one owner share one voice and one group, so its impacts, rolling and scraping
 * excite the same resonator. A start runs through synvStart to PlaySynthVoice, which hands the
 * contact to the voice's SynthPath; later calls ask the manager about that voice. When it ends,
 * the owner's entries are marked finished but stay linked until released. An update, poll or stop
 * that returns 0 has freed the entry, so its pointer is dead.
 */
#include "sound/voices/detail/SNDsynthvoices.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "sound/core/SNDcore.h"
#include "sound/dsp/SNDdsp.h"
#include "sound/include/SNDinclude.h"
#include "sound/renderer/SNDdsrenderer.h"
#include "sound/voices/detail/SNDcontactgen.h"
#include "sound/voices/detail/SNDsynthpath.h"
#include "sound/voices/SNDvoicemanager.h"

namespace {

using SynvToolLock = SND_ToolLock;

SND_tdstSynthVoices g_stSynthVoices;
uint32_t g_ulSynthSerial = 0;  // the last serial given (under the tool lock)

// The test of the path kind is what makes the cast valid. Null may also mean a synthesis voice
// that has no path at the moment.
SynthPath* synvPath(_SND_tdstVoice* pVoice) {
    return pVoice && pVoice->ulPathKind == SND_k_ulPathSynth ? static_cast<SynthPath*>(pVoice->pPath) : nullptr;
}

// Where the path's values start in a record: the word before the surface type.
const uint32_t* synvValues(uint32_t ulKind, const uint32_t* pulValues) {
    // SND_fn_stMakeContact puts the surface type in word 2 for rolling and in word 1 otherwise.
    // Starting at word 1 or word 0 therefore brings it to the second word of the same structure in
    // both cases.
    return ulKind == SND_k_ulContactRolling ? pulValues + 1 : pulValues;
}

SND_tdstContactValues synvContactValues(uint32_t ulKind, const uint32_t* pulValues) {
    SND_tdstContactValues stValues;
    std::memcpy(&stValues, synvValues(ulKind, pulValues), sizeof stValues);
    return stValues;
}

// A manager that exists but is not initialised counts as none, so callers need a single test.
CVoiceManager* synvManager() {
    CVoiceManager* pManager = SND_fn_pGetVoiceManager();
    return pManager && pManager->IsInitialised() ? pManager : nullptr;
}

// The entry is finished: its voice is no longer its own.
void synvFinish(SND_tdstSynthContact* pEntry) {
    pEntry->ulFinished = 1;
    // The entry itself stays in the list, because its holder still has the pointer and must
    // release it.
    pEntry->pVoice = nullptr;
}

// Every live entry of the owner (of one kind, or of all with ulKind ~0) is finished.
void synvFinishOwner(uintptr_t ulOwner, uint32_t ulKind = ~0u) {
    for (SND_tdstSynthContact* p = g_stSynthVoices.pFirst; p; p = p->pNext)
        if (p->ulOwner == ulOwner && !p->ulFinished && (ulKind == ~0u || p->ulKind == ulKind)) synvFinish(p);
}

// Counts live entries only, whereas ulEntries of the group includes finished ones that still wait
// for their release.
uint32_t synvLiveInGroup(const SND_tdstSynthGroup* pGroup) {
    uint32_t n = 0;
    for (const SND_tdstSynthContact* p = g_stSynthVoices.pFirst; p; p = p->pNext)
        if (p->pGroup == pGroup && !p->ulFinished) ++n;
    return n;
}

// Tells whether ending this contact may end the shared voice. With another live entry in the group
// the voice has to go on.
bool synvLastLive(const SND_tdstSynthContact* pEntry) {
    return !pEntry->ulFinished && synvLiveInGroup(pEntry->pGroup) == 1;
}

SND_tdstSynthGroup* synvFindGroup(uintptr_t ulOwner) {
    for (SND_tdstSynthGroup* p = g_stSynthVoices.pFirstGroup; p; p = p->pNext)
        if (p->ulOwner == ulOwner) return p;
    return nullptr;
}

// Unlinks and frees the group. No entry may point to it any more, so it is called when the entry
// count has dropped to 0 or before a new group got its first entry.
void synvFreeGroup(SND_tdstSynthGroup* pGroup) {
    SND_tdstSynthVoices& s = g_stSynthVoices;
    if (pGroup->pPrevious) pGroup->pPrevious->pNext = pGroup->pNext;
    else s.pFirstGroup = pGroup->pNext;
    if (pGroup->pNext) pGroup->pNext->pPrevious = pGroup->pPrevious;
    else s.pLastGroup = pGroup->pPrevious;
    --s.ulGroupCount;
    SND_fn_vFreeSnd(pGroup);
}

void synvStopVoice(_SND_tdstVoice* pVoice) {
    if (CVoiceManager* pManager = synvManager()) pManager->StopVoice(pVoice);
}

// Starts a contact and returns its entry, or null. A voice is first sought among the owner's live
// entries of the same kind, which are then finished because the new contact replaces them. Failing
// that, the voice of any other live entry is shared and that entry lives on. With neither,
// PlaySynthVoice gets null and makes a new voice.
SND_tdstSynthContact* synvStart(uint32_t ulKind, uintptr_t ulOwner, const SND_tdhToolResource& hResource,
                                const _SoundParam& stParam, const SND_tdstSynthContactRecord& stContact,
                                int32_t lPriority, uint32_t ulCull, const SND_EffectChainDesc& stChain) {
    CVoiceManager* pManager = synvManager();
    if (!pManager) return nullptr;
    SND_tdstSynthVoices& s = g_stSynthVoices;
    _SND_tdstVoice* pVoice = nullptr;
    for (SND_tdstSynthContact* p = s.pFirst; p && !pVoice; p = p->pNext)
        if (p->ulOwner == ulOwner && !p->ulFinished && p->ulKind == ulKind) pVoice = p->pVoice;
    if (pVoice) {
        synvFinishOwner(ulOwner, ulKind);
    } else {
        for (SND_tdstSynthContact* p = s.pFirst; p && !pVoice; p = p->pNext)
            if (p->ulOwner == ulOwner && !p->ulFinished) pVoice = p->pVoice;
    }

    // A voice the manager ended by itself is no longer the owner's.
    if (pVoice && !pManager->IsVoice(pVoice)) {
        // The voice was shared, so the owner's entries of the other kinds are finished with it.
        synvFinishOwner(ulOwner);
        pVoice = nullptr;
    }
    SND_tdstSynthGroup* pGroup = synvFindGroup(ulOwner);
    const bool bNewGroup = pGroup == nullptr;
    if (bNewGroup) {
        pGroup = static_cast<SND_tdstSynthGroup*>(SND_fn_pvMallocSnd(sizeof(SND_tdstSynthGroup), 16));
        if (!pGroup) return nullptr;
        *pGroup = {0, ulOwner, nullptr, s.pLastGroup};
        if (s.pLastGroup) s.pLastGroup->pNext = pGroup;
        else s.pFirstGroup = pGroup;
        s.pLastGroup = pGroup;
        ++s.ulGroupCount;
    }

    // The kind is overwritten so that the record agrees with the start function that was called.
    // PlaySynthVoice reads the kind as word 0 and the values from word 1, so ulKind must stay
    // directly in front of a_ulValues.
    SND_tdstSynthContactRecord stRecord = stContact;
    stRecord.ulKind = ulKind;
    _SND_tdstVoice* pPlayed =
        pManager->PlaySynthVoice(pVoice, hResource, lPriority, stParam, &stRecord.ulKind, pGroup, ulCull, stChain);
    auto* pEntry = pPlayed ? static_cast<SND_tdstSynthContact*>(SND_fn_pvMallocSnd(sizeof(SND_tdstSynthContact), 16))
                           : nullptr;
    // Undoes only what this call has made: a new voice is stopped and a new group freed. A voice
    // shared with earlier entries plays on.
    if (!pEntry) {
        if (pPlayed && pPlayed != pVoice) synvStopVoice(pPlayed);
        if (bNewGroup) synvFreeGroup(pGroup);
        return nullptr;
    }
    // Skips serial 0 when the counter wraps.
    if (++g_ulSynthSerial == 0) ++g_ulSynthSerial;
    *pEntry = {0, 0, ulKind, ulOwner, pPlayed, pGroup, hResource.GetObjectPtr(), nullptr, s.pLast, 0, g_ulSynthSerial};
    if (s.pLast) s.pLast->pNext = pEntry;
    else s.pFirst = pEntry;
    s.pLast = pEntry;
    ++s.ulCount;
    ++pGroup->ulEntries;
    return pEntry;
}

// Frees the entry, and the group too if this was its last one. The group pointer has to be fetched
// before the entry is freed.
void synvUnlink(SND_tdstSynthContact* pEntry) {
    SND_tdstSynthVoices& s = g_stSynthVoices;
    if (pEntry->pPrevious) pEntry->pPrevious->pNext = pEntry->pNext;
    else s.pFirst = pEntry->pNext;
    if (pEntry->pNext) pEntry->pNext->pPrevious = pEntry->pPrevious;
    else s.pLast = pEntry->pPrevious;
    --s.ulCount;
    SND_tdstSynthGroup* pGroup = pEntry->pGroup;
    SND_fn_vFreeSnd(pEntry);
    if (pGroup && --pGroup->ulEntries == 0) synvFreeGroup(pGroup);
}

// Releases the entry, which must be finished or have a voice that ended.
int32_t synvRelease(SND_tdstSynthContact* pEntry) {
    // The result can be dropped, since under the condition above the entry is freed. The 0 is what
    // the calling functions pass on to say that the entry is gone.
    SND_fn_lReleaseSynthContact(pEntry);
    return 0;
}

// Common part of the rolling and scraping updates. Returns 1 while the entry lives on, 0 when it
// was null or has been freed.
int32_t synvContactUpdate(SND_tdstSynthContact* pEntry, const SND_tdstSynthContactRecord& stContact, bool bRolling) {
    if (!pEntry) return 0;
    CVoiceManager* pManager = synvManager();
    if (pEntry->ulFinished || !pManager) return synvRelease(pEntry);
    _SND_tdstVoice* pVoice = pEntry->pVoice;
    const bool bActive = bRolling ? pManager->IsRollingActive(pVoice) != 0 : pManager->IsScrapingActive(pVoice) != 0;
    // This contact has run out while others in the group are live: it is not started again, and
    // its entry is kept for as long as the voice plays. The last live entry goes on to the call
    // below instead, which applies the values anew.
    if (!bActive && !synvLastLive(pEntry)) {
        if (SND_fn_lReleaseSynthContact(pEntry) == 0) return 1;
        return 0;
    }
    const int32_t lPlays = bRolling ? pManager->RollSynthVoice(pVoice, stContact.a_ulValues)
                                    : pManager->ScrapeSynthVoice(pVoice, stContact.a_ulValues);
    if (lPlays) return 1;
    // The voice plays no more, and that holds for each contact sharing it.
    synvFinishOwner(pEntry->ulOwner);
    return synvRelease(pEntry);
}

}  // namespace

// Builds a record with unused words at 0. The value follows directly behind the surface type, and
// both are copied as bits, so 1.0f is stored as its float pattern and not as the integer 1.
// synvValues and the impact copy in PlaySynthVoice depend on these positions.
SND_tdstSynthContactRecord SND_fn_stMakeContact(uint32_t ulKind, int32_t lSurfaceType, float fValue) {
    SND_tdstSynthContactRecord stRecord = {ulKind, {0, 0, 0, 0}};
    uint32_t* pulValues = stRecord.a_ulValues + (ulKind == SND_k_ulContactRolling ? 2 : 1);
    std::memcpy(pulValues, &lSurfaceType, 4);
    std::memcpy(pulValues + 1, &fValue, 4);
    return stRecord;
}

SND_tdstSynthVoices* SND_fn_pGetSynthVoices() { return &g_stSynthVoices; }

void SND_fn_vDestroySynthVoices() {
    // Entries go first, because each still points to its group and the last one takes the group
    // along. The second loop frees groups that have no entries.
    SND_tdstSynthVoices& s = g_stSynthVoices;
    while (s.pFirst) SND_fn_vKillSynthContact(s.pFirst);
    while (s.pFirstGroup) synvFreeGroup(s.pFirstGroup);
}

SND_tdstSynthContact* SND_fn_pstStartSynthImpact(uintptr_t ulOwner, const SND_tdhToolResource& hResource,
                                                 const _SoundParam& stParam, const SND_tdstSynthContactRecord& stContact,
                                                 int32_t lPriority, uint32_t ulCull, const SND_EffectChainDesc& stChain) {
    return synvStart(SND_k_ulContactImpact, ulOwner, hResource, stParam, stContact, lPriority, ulCull, stChain);
}

SND_tdstSynthContact* SND_fn_pstStartSynthRolling(uintptr_t ulOwner, const SND_tdhToolResource& hResource,
                                                  const _SoundParam& stParam,
                                                  const SND_tdstSynthContactRecord& stContact, int32_t lPriority,
                                                  uint32_t ulCull, const SND_EffectChainDesc& stChain) {
    return synvStart(SND_k_ulContactRolling, ulOwner, hResource, stParam, stContact, lPriority, ulCull, stChain);
}

SND_tdstSynthContact* SND_fn_pstStartSynthScraping(uintptr_t ulOwner, const SND_tdhToolResource& hResource,
                                                   const _SoundParam& stParam,
                                                   const SND_tdstSynthContactRecord& stContact, int32_t lPriority,
                                                   uint32_t ulCull, const SND_EffectChainDesc& stChain) {
    return synvStart(SND_k_ulContactScraping, ulOwner, hResource, stParam, stContact, lPriority, ulCull, stChain);
}

// Returns 1 for null or when the entry was freed, and 0 when it was kept because its voice still
// plays, even if this contact itself is over. If the voice has ended, the owner's other entries
// are marked finished too, but freeing them is left to their own release.
int32_t SND_fn_lReleaseSynthContact(SND_tdstSynthContact* pEntry) {
    if (!pEntry) return 1;
    if (!pEntry->ulFinished) {
        CVoiceManager* pManager = synvManager();
        if (pManager && pManager->IsVoice(pEntry->pVoice) && pManager->PollVoice(pEntry->pVoice, nullptr)) return 0;
        synvFinishOwner(pEntry->ulOwner);
    }
    synvUnlink(pEntry);
    return 1;
}

// Sets the parameters of the shared voice, so the owner's other contacts change with it. Returns 1
// while the voice plays, 0 when the entry was null or has been freed.
int32_t SND_fn_bUpdateSynthContact(SND_tdstSynthContact* pEntry, const _SoundParam& stParam,
                                   const SND_EffectChainDesc& stChain) {
    if (!pEntry) return 0;
    CVoiceManager* pManager = synvManager();
    if (pEntry->ulFinished || !pManager) return synvRelease(pEntry);
    // IsVoice comes first because the manager may have ended the voice since the last call, and
    // the stored pointer would then be stale.
    if (pManager->IsVoice(pEntry->pVoice) && pManager->UpdateVoice(pEntry->pVoice, stParam, stChain)) return 1;
    synvFinishOwner(pEntry->ulOwner);
    return synvRelease(pEntry);
}

// Tells whether an impact entry lives on, and frees it when it does not. Meant to be called
// repeatedly until it returns 0.
int32_t SND_fn_bPollSynthImpact(SND_tdstSynthContact* pEntry) {
    if (!pEntry) return 0;
    CVoiceManager* pManager = synvManager();
    if (pEntry->ulFinished || !pManager) return synvRelease(pEntry);
    _SND_tdstVoice* pVoice = pEntry->pVoice;
    // A voice the manager ended by itself (a stop of everything) is gone.
    if (!pManager->IsVoice(pVoice)) {
        synvFinishOwner(pEntry->ulOwner);
        return synvRelease(pEntry);
    }
    // With no path, or one that is ending, the last live entry takes the voice down with it. If
    // rolling or scraping is still live the voice is left to it, and only the owner's impacts are
    // finished.
    if (!pVoice->pPath || pVoice->ulPathState == SND_k_ulPathEnding) {
        if (synvLastLive(pEntry)) {
            pManager->StopVoice(pVoice);
            synvFinishOwner(pEntry->ulOwner);
        } else {
            synvFinishOwner(pEntry->ulOwner, SND_k_ulContactImpact);
        }
        return synvRelease(pEntry);
    }
    if (pManager->IsImpactActive(pVoice)) return 1;
    if (synvLastLive(pEntry)) {
        // The body still rings after the tic: the entry lives as long as its voice.
        if (pManager->IsVoicePlaying(pVoice)) return 1;
        synvFinishOwner(pEntry->ulOwner);
        return synvRelease(pEntry);
    }
    // Other contacts hold the voice. As long as it plays the release answers 0, which becomes 1
    // here: the entry lives on although its own sources are done.
    return SND_fn_lReleaseSynthContact(pEntry) == 0 ? 1 : 0;
}

int32_t SND_fn_bUpdateSynthRolling(SND_tdstSynthContact* pEntry, const SND_tdstSynthContactRecord& stContact) {
    return synvContactUpdate(pEntry, stContact, true);
}

int32_t SND_fn_bUpdateSynthScraping(SND_tdstSynthContact* pEntry, const SND_tdstSynthContactRecord& stContact) {
    return synvContactUpdate(pEntry, stContact, false);
}

// Stops the contact's source but lets the body ring. Returns 1 while the entry stays, so the
// holder has to keep polling it, and 0 once it has been freed.
int32_t SND_fn_bStopSynthContact(SND_tdstSynthContact* pEntry) {
    if (!pEntry) return 0;
    CVoiceManager* pManager = synvManager();
    if (pEntry->ulFinished || !pManager) return synvRelease(pEntry);
    _SND_tdstVoice* pVoice = pEntry->pVoice;
    // Stays set while the voice rings out, which is how SND_fn_bIsSynthGroupStopping recognises
    // the group.
    pEntry->ulStopping = 1;
    bool bGone = pManager->StopSynthContact(pVoice, pEntry->ulKind) == 0;
    // pVoice may be read only because StopSynthContact answered 1, which shows that the manager
    // still knows the voice. The order of the conditions matters here.
    if (!bGone && pVoice->ulPathState == SND_k_ulPathEnding && synvLastLive(pEntry)) {
        pManager->StopVoice(pVoice);
        bGone = true;
    }
    if (!bGone) return 1;
    synvFinishOwner(pEntry->ulOwner);
    return synvRelease(pEntry);
}

// Ends the contact at once, without ringing out. The whole voice is stopped, so the owner's other
// contacts end too; their entries are marked finished, while this one is freed.
void SND_fn_vKillSynthContact(SND_tdstSynthContact* pEntry) {
    if (!pEntry) return;
    if (!pEntry->ulFinished) {
        CVoiceManager* pManager = synvManager();
        if (pManager && pManager->IsVoice(pEntry->pVoice)) pManager->StopVoice(pEntry->pVoice);
        synvFinishOwner(pEntry->ulOwner);
    }
    synvUnlink(pEntry);
}

// Acts on the shared voice, so the owner's other contacts on it pause as well.
void SND_fn_vPauseSynthContact(SND_tdstSynthContact* pEntry) {
    CVoiceManager* pManager = synvManager();
    if (pEntry && !pEntry->ulFinished && pManager && pManager->IsVoice(pEntry->pVoice))
        pManager->PauseVoice(pEntry->pVoice);
}

void SND_fn_vResumeSynthContact(SND_tdstSynthContact* pEntry) {
    CVoiceManager* pManager = synvManager();
    if (pEntry && !pEntry->ulFinished && pManager && pManager->IsVoice(pEntry->pVoice))
        pManager->ResumeVoice(pEntry->pVoice);
}

// For a holder that will not ask about the entry again. SND_fn_vReleaseLetGoSynthContacts frees it
// later, once its voice has ended.
void SND_fn_vLetGoSynthContact(SND_tdstSynthContact* pEntry) {
    if (pEntry) pEntry->ulLetGo = 1;
}

void SND_fn_vReleaseLetGoSynthContacts() {
    for (SND_tdstSynthContact* p = g_stSynthVoices.pFirst; p;) {
        // Fetched before the release, which may free p.
        SND_tdstSynthContact* pNext = p->pNext;
        if (p->ulLetGo) SND_fn_lReleaseSynthContact(p);
        p = pNext;
    }
}

float SND_fn_fGetSynthContactPosition(SND_tdstSynthContact*) { return -1.0f; }

// Reads the flag without asking the manager, so a voice that ended by itself shows up only after
// another call has finished the entry.
bool SND_fn_bIsSynthContactFinished(const SND_tdstSynthContact* pEntry) { return !pEntry || pEntry->ulFinished; }

void SND_fn_vStopSynthContactsOfResource(const _tdstBlockResourceMem* pResource) {
    SND_tdstSynthContact* p = g_stSynthVoices.pFirst;
    while (p) {
        // The kill frees p alone and merely marks the owner's other entries, so the saved
        // neighbour stays valid.
        SND_tdstSynthContact* pNext = p->pNext;
        if (p->pResource == pResource) {
            char acText[256];
            std::snprintf(acText, sizeof acText,
                          "WARNING: Resource 0x%x needed to be stopped because an unload needs to be done. The "
                          "gamedata should be modified so that never happens again.",
                          SND_fn_ulBlockWord(pResource, SND_k_ulResourceId));
            SND_fn_vDisplayError(8, acText);
            SND_fn_vKillSynthContact(p);
        }
        p = pNext;
    }
}

// True while a live entry of the group has been asked to stop. Finished entries that wait for
// their release are left out.
bool SND_fn_bIsSynthGroupStopping(const SND_tdstSynthGroup* pGroup) {
    for (const SND_tdstSynthContact* p = g_stSynthVoices.pFirst; p; p = p->pNext)
        if (p->pGroup == pGroup && p->ulStopping && !p->ulFinished) return true;
    return false;
}

// ---- The voice manager's side ---------------------------------------------------------------------

_SND_tdstVoice* CVoiceManager::CreateSynthVoice(const SND_tdhToolResource& hResource, const _SoundParam& stParam,
                                                int32_t, const SND_EffectChainDesc& stChain) {
    SynvToolLock oLock;
    if (!IsInitialised()) return nullptr;
    _SND_tdstVoice* pVoice = CreateVoice(hResource, stParam);
    if (!pVoice) return nullptr;
    // Only a synthesis voice that owns its path may be given one below. Anything else is deleted
    // again.
    if (pVoice->ulPathKind != SND_k_ulPathSynth || !pVoice->ulOwnPath) {
        DeleteVoice(pVoice);
        return nullptr;
    }
    _tdstBlockResourceMem* pResource = hResource.GetObjectPtr();
    SND_tdstAudioFormat stFormat = GetOutputFormat();
    _SoundParam stUsed = stParam;
    // Without a software track the path works in the resource's own channels and rate, with
    // neutral pitch, volume and pan. The caller's values went to CreateVoice; applying them in the
    // path too would count them twice.
    if (!pVoice->pTracks[0].ulSoftware) {
        stFormat = {SND_k_ulKindPcm16, SND_fn_ulBlockWord(pResource, SND_k_ulResourceK9Channels),
                    SND_fn_ulBlockWord(pResource, SND_k_ulResourceK9SampleRate)};
        stUsed.rPitch = SND_k_rOne;
        stUsed.rVolume = 0;
        stUsed.ucPan = 64;
    }
    SynthPath* pPath = nullptr;
    if (SynthPath::Create(&pPath, stFormat, hResource, stUsed, stChain) != 0) {
        DeleteVoice(pVoice);
        return nullptr;
    }
    pVoice->pPath = pPath;
    return pVoice;
}

// Applies a contact to the given voice, or to a new one if pVoice is null, and returns that voice.
// Null means failure: a voice made here is then removed again, while one passed in is left to its
// other contacts.
_SND_tdstVoice* CVoiceManager::PlaySynthVoice(_SND_tdstVoice* pVoice, const SND_tdhToolResource& hResource,
                                              int32_t lPriority, const _SoundParam& stParam,
                                              const uint32_t* pulContact, SND_tdstSynthGroup* pGroup, uint32_t ulCull,
                                              const SND_EffectChainDesc& stChain) {
    // CreateSynthVoice takes the same lock again further down, so the lock must allow nesting
    // within a thread.
    SynvToolLock oLock;
    if (!IsInitialised() || !pulContact) return nullptr;
    _SoundParam stCopy = stParam;
    const bool bNew = pVoice == nullptr;
    if (!bNew && !IsVoice(pVoice)) return nullptr;
    if (bNew) pVoice = CreateSynthVoice(hResource, stParam, lPriority, stChain);
    if (!pVoice) return nullptr;
    pVoice->pSynthGroup = pGroup;
    if (pVoice->ulTrackCount && !pVoice->pTracks[0].ulSoftware) {
        stCopy.rPitch = SND_k_rOne;
        stCopy.rVolume = 0;
        stCopy.ucPan = 64;
    }
    // Only a voice passed in can lack a path, as CreateSynthVoice does not return one without. If
    // the resource is gone, channels and rate are 0, but SynthPath::Create refuses the null
    // resource before using them.
    if (!pVoice->pPath) {
        _tdstBlockResourceMem* pResource = pVoice->hResource.GetObjectPtr();
        const SND_tdstAudioFormat stFormat = {SND_k_ulKindPcm16,
                                              pResource ? SND_fn_ulBlockWord(pResource, SND_k_ulResourceK9Channels) : 0,
                                              pResource ? SND_fn_ulBlockWord(pResource, SND_k_ulResourceK9SampleRate) : 0};
        SynthPath* pPath = nullptr;
        if (SynthPath::Create(&pPath, stFormat, pVoice->hResource, stCopy, stChain) != 0) {
            if (bNew) DeleteVoice(pVoice);
            return nullptr;
        }
        pVoice->pPath = pPath;
    }
    SynthPath* pPath = synvPath(pVoice);
    if (!pPath) {
        if (bNew) DeleteVoice(pVoice);
        return nullptr;
    }
    // A voice passed in still has the settings of its earlier contact, so they are renewed before
    // the new one is applied.
    pPath->SetSoundParams(stCopy, 0);
    pPath->SetEffectChain(stChain, 0);
    pPath->SetOcclusionParams(stCopy.stOcclusion);

    // lApplied stays 0 for an unknown kind and for an impact on a path that is already ending, and
    // both are then treated as failures.
    const uint32_t ulKind = pulContact[0];
    int32_t lApplied = 0;
    if (ulKind == SND_k_ulContactRolling) {
        lApplied = pPath->Rolling(synvContactValues(ulKind, pulContact + 1));
    } else if (ulKind == SND_k_ulContactScraping) {
        lApplied = pPath->Scraping(synvContactValues(ulKind, pulContact + 1));
    } else if (ulKind == SND_k_ulContactImpact && pVoice->ulPathState != SND_k_ulPathEnding) {
        SND_tdstImpactValues stImpact;
        std::memcpy(&stImpact, pulContact + 1, sizeof stImpact);
        lApplied = pPath->Impact(stImpact);
    }
    if (!lApplied) {
        if (bNew) DeleteVoice(pVoice);
        return nullptr;
    }
    // A voice passed in has its tracks already. What follows starts and counts new voices only.
    if (!bNew) return pVoice;

    bool bStarted = false;
    // Hardware tracks go through the voice list, where a null entry means refusal. Other voices
    // start their tracks directly.
    if (pVoice->lHardwareTracks > 0) {
        pVoice->pListEntry = GetVoiceList().Add(pVoice->hResource.GetIndex(), reinterpret_cast<uintptr_t>(pVoice), 1,
                                                &stCopy, lPriority, ulCull, &stChain, 1);
        bStarted = pVoice->pListEntry != nullptr;
        if (bStarted) pVoice->ulPathState = SND_k_ulPathEnding;
    } else {
        bStarted = StartTracks(pVoice, nullptr, stChain) != 0;
    }
    if (!bStarted) {
        StopVoice(pVoice);
        return nullptr;
    }
    SND_fn_vCountVoiceStarted();
    return pVoice;
}

// Stops the sources of one kind. Returns 1 while the path still has something to play, be it
// another contact or the ringing body, and 0 when the voice is unknown, has no synthesis path or
// was stopped here.
int32_t CVoiceManager::StopSynthContact(_SND_tdstVoice* pVoice, uint32_t ulKind) {
    SynvToolLock oLock;
    if (!IsInitialised() || !IsVoice(pVoice)) return 0;
    SynthPath* pPath = synvPath(pVoice);
    if (!pPath) return 0;
    if (ulKind == SND_k_ulContactImpact) pPath->StopImpact();
    else if (ulKind == SND_k_ulContactRolling) pPath->StopRolling();
    else if (ulKind == SND_k_ulContactScraping) pPath->StopScraping();
    if (pPath->IsFinished()) {
        StopVoice(pVoice);
        return 0;
    }
    return 1;
}

// Gives new values to a voice that still plays. The answer is that of PollVoice, so it tells
// whether the voice plays and not whether the path accepted the values.
int32_t CVoiceManager::RollSynthVoice(_SND_tdstVoice* pVoice, const uint32_t* pulValues) {
    SynvToolLock oLock;
    if (!IsInitialised() || !IsVoice(pVoice)) return 0;
    const int32_t lPlays = PollVoice(pVoice, nullptr);
    if (lPlays) {
        if (SynthPath* pPath = synvPath(pVoice)) pPath->Rolling(synvContactValues(SND_k_ulContactRolling, pulValues));
    }
    return lPlays;
}

int32_t CVoiceManager::ScrapeSynthVoice(_SND_tdstVoice* pVoice, const uint32_t* pulValues) {
    SynvToolLock oLock;
    if (!IsInitialised() || !IsVoice(pVoice)) return 0;
    // Polled first, so that a voice which has ended gets no new contact.
    const int32_t lPlays = PollVoice(pVoice, nullptr);
    if (lPlays) {
        if (SynthPath* pPath = synvPath(pVoice))
            pPath->Scraping(synvContactValues(SND_k_ulContactScraping, pulValues));
    }
    return lPlays;
}

int32_t CVoiceManager::IsImpactActive(_SND_tdstVoice* pVoice) {
    SynvToolLock oLock;
    // IsVoice must pass before synvPath reads the voice's fields. An unknown voice, or one without
    // a synthesis path, counts as inactive.
    SynthPath* pPath = IsInitialised() && IsVoice(pVoice) ? synvPath(pVoice) : nullptr;
    return pPath && pPath->IsImpactActive() ? 1 : 0;
}

int32_t CVoiceManager::IsRollingActive(_SND_tdstVoice* pVoice) {
    SynvToolLock oLock;
    SynthPath* pPath = IsInitialised() && IsVoice(pVoice) ? synvPath(pVoice) : nullptr;
    return pPath && pPath->IsRollingActive() ? 1 : 0;
}

int32_t CVoiceManager::IsScrapingActive(_SND_tdstVoice* pVoice) {
    SynvToolLock oLock;
    SynthPath* pPath = IsInitialised() && IsVoice(pVoice) ? synvPath(pVoice) : nullptr;
    return pPath && pPath->IsScrapingActive() ? 1 : 0;
}

// May be called for voices that do not use the resource: other path kinds are skipped here, and
// the path compares the resource id itself.
void CVoiceManager::NotifySynthResourceChanged(_SND_tdstVoice* pVoice, uint32_t ulResourceId) {
    SynvToolLock oLock;
    SynthPath* pPath = IsInitialised() && IsVoice(pVoice) ? synvPath(pVoice) : nullptr;
    if (pPath) pPath->OnResourceChanged(ulResourceId);
}
