/*
 * Runs sound requests from the send to their end. A send checks the event, has it started, links
 * the resulting request into one list and publishes its id in a lock-free table. Each frame
 * SND_fn_vUpdateSoundObjects walks that list by id, computes a parameter block for each run of
 * requests of one object and lets every request pass it to its voice, sub-request or children,
 * adding fade levels on the way. Stops and pauses mostly set up fades that this update carries
 * out. A request destroyed during its own update is only marked and is freed when that update
 * unwinds, so addresses do not outlast a call that can destroy.
 */
#include "sound/events/detail/SND_Requests.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "sound/core/SNDcore.h"
#include "sound/dsp/SNDdsp.h"
#include "sound/events/SND_Engine.h"
#include "sound/events/detail/SND_Events.h"
#include "sound/events/detail/SND_Micro.h"
#include "sound/events/detail/SND_Resources.h"
#include "sound/events/detail/SND_Volumes.h"
#include "sound/include/SNDinclude.h"
#include "sound/system/SNDsystem.h"
#include "sound/voices/SNDvoicemanager.h"

// ---- Ids published for lock-free polling ----

namespace {

// An entry holds its id with a tag bit above it, so that 0 marks a free
// entry and the list needs no start-up; entries are claimed and freed one
// word at a time, so it needs no lock either.
constexpr uint64_t kRequestsTag = 1ull << 32;
std::atomic<uint64_t> g_aullRequestsPlaying[SND_k_PlayingRequestCount] = {};
// Counts sends whose start succeeded, including those that left no request behind.
std::atomic<uint32_t> g_ulRequestsSent{0};

// The cast to unsigned keeps a negative id from spilling its sign into the upper half: id 5 gives
// 0x100000005 and id -2 gives 0x1FFFFFFFE.
uint64_t RequestsEntry(int32_t lRequest) { return kRequestsTag | static_cast<uint32_t>(lRequest); }

}  // namespace

// Returns false when the table is full; the request then plays on, but polling does not see its
// id.
bool SND_fn_bAddPlayingRequest(int32_t lRequest) {
    if (lRequest == -1) return false;
    for (auto& entry : g_aullRequestsPlaying) {
        // Set anew for each entry, because a failed exchange overwrites it with the value it
        // found.
        uint64_t expected = 0;
        if (entry.compare_exchange_strong(expected, RequestsEntry(lRequest))) return true;
    }
    return false;
}

// Clears one entry holding exactly this id; an id that was not published changes nothing.
void SND_fn_vRemovePlayingRequest(int32_t lRequest) {
    if (lRequest == -1) return;
    for (auto& entry : g_aullRequestsPlaying) {
        uint64_t expected = RequestsEntry(lRequest);
        if (entry.compare_exchange_strong(expected, 0)) return;
    }
}

// Needs no lock, so the answer may be outdated on return. Ids are published by
// SND_fn_vInsertSoundRequest, so a sub-request or child that was not listed there reads as not
// playing.
bool SND_fn_bIsSoundRequestPlaying(int32_t lRequest) {
    if (lRequest == -1) return false;
    for (const auto& entry : g_aullRequestsPlaying)
        if (entry.load() == RequestsEntry(lRequest)) return true;
    return false;
}

// ---- The list ----

namespace {

// Holds the requests that were sent. Sub-requests and children hang from their parent instead and
// are not found by a walk of this list.
SND_tdstRequestList g_stRequestList = {};
int32_t g_lRequestsNextId = 1;
// Counts destructions: an address kept across an update is still good while
// this did not move.
uint32_t g_ulRequestsDestroyed = 0;
// Set while the frame update walks the list, to turn away a callback that starts another update.
bool g_bRequestsUpdating = false;
// The block computed once per run of adjacent requests of one object, and
// the block each request of the run is updated in.
_SoundParam g_stRequestsBase;
_SoundParam g_stRequestsScratch;

// These two are indices for SND_fn_ulGetProjectDefault, not durations.
constexpr uint32_t kRequestsDefaultFadeIn = SND_k_ulDefaultFadeIn;
constexpr uint32_t kRequestsDefaultFadeOut = SND_k_ulDefaultFadeOut;

// -1.0 in fixed point, the duration that asks for the project's default fade.
constexpr SndReal kRequestsMinusOne = -SND_k_rOne;

// Reads 0 once the event is no longer loaded, so callers treat it like an event whose word is
// zero.
uint32_t RequestsEventWord(const SND_tdstSoundRequest* r, uint32_t ulOffset) {
    const _SND_tdstBlockEvent* p = r->hEvent.GetObjectPtr();
    return p ? SND_fn_ulBlockWord(p, ulOffset) : 0;
}

SND_tdeRequestKind RequestsKindOfEvent(uint32_t ulType, bool* pbValid) {
    *pbValid = true;
    switch (ulType) {
        case 1: case 5: case 6: case 7: case 9: return SND_E_REQUEST_VOICE;
        case 4: return SND_E_REQUEST_STOPNGO;
        case 11: return SND_E_REQUEST_SWITCH;
        case 12: return SND_E_REQUEST_MULTI;
        // The kind returned here is a filler; the caller has to look at pbValid first.
        default: *pbValid = false; return SND_E_REQUEST_VOICE;
    }
}

// The timer is destroyed before the record is reset, as its handle would be lost otherwise. The
// reset also puts ulState and ulWaitingForVoice back to 0.
void RequestsClearFade(SND_tdstRequestTimedFade* f) {
    if (f->hTimer != SND_k_hNoTimer) SND_fn_vDestroyTimer(f->hTimer);
    *f = {0, SND_k_hNoTimer, 0, 0, 0, 0};
}

// Restarts the record with a fresh timer but leaves ulState and ulWaitingForVoice to the caller.
// The fade-in and pause fades add rOffset to the elapsed time, while the release fade subtracts
// it.
void RequestsStartTimedFade(SND_tdstRequestTimedFade* f, SndReal rDuration, SndReal rOffset, uint32_t ulCurve) {
    if (f->hTimer != SND_k_hNoTimer) SND_fn_vDestroyTimer(f->hTimer);
    f->hTimer = SND_fn_hCreateGameTimer();
    f->rDuration = rDuration;
    f->rOffset = rOffset;
    f->ulCurve = ulCurve;
}

// Duration and curve of a stored fade, the project's default for -1.0.
void RequestsFadeShape(const SND_tdstRequestTimedFade& f, uint32_t ulDefault, SndReal* pDuration, uint32_t* pCurve) {
    // The project default brings its own curve, so a curve stored beside a duration of -1.0 is not
    // used.
    if (f.rDuration == kRequestsMinusOne) {
        *pDuration = static_cast<SndReal>(SND_fn_ulGetProjectDefault(ulDefault));
        *pCurve = SND_fn_ulGetProjectDefaultCompanion(ulDefault);
    } else {
        *pDuration = f.rDuration;
        *pCurve = f.ulCurve;
    }
}

SndReal RequestsPosition(int64_t lNumerator, SndReal rDuration) {
    // A fade without length jumps straight to its end as soon as any time has passed, which also
    // avoids a division by zero.
    if (rDuration <= 0) return lNumerator > 0 ? SND_k_rOne : 0;
    // Gives a 16.16 fraction, worked out in 64 bits because the shift would overflow 32. With 0.5
    // s (32768) of 2 s (131072) it yields 16384, which is 0.25.
    int64_t p = (lNumerator << 16) / rDuration;
    if (p < 0) p = 0;
    if (p > SND_k_rOne) p = SND_k_rOne;
    return static_cast<SndReal>(p);
}

void RequestsAddLevel(_SoundParam* pParam, SndReal rLevel) {
    // Levels are in decibels, so fades on top of each other are simply added. The 64-bit sum is
    // clamped before it is narrowed again.
    int64_t v = int64_t(pParam->rVolume) + rLevel;
    if (v < SND_k_rMinDecibel) v = SND_k_rMinDecibel;
    if (v > INT32_MAX) v = INT32_MAX;
    pParam->rVolume = static_cast<SndReal>(v);
}

// Works for the main list and for a list of children alike, since the request knows its own list.
// A request in no list is left alone, so a second call does nothing.
void RequestsUnlink(SND_tdstSoundRequest* r) {
    SND_tdstRequestList* l = r->pList;
    if (!l) return;
    if (r->pPrevious) r->pPrevious->pNext = r->pNext;
    else l->pFirst = r->pNext;
    if (r->pNext) r->pNext->pPrevious = r->pPrevious;
    else l->pLast = r->pPrevious;
    --l->ulCount;
    r->pNext = r->pPrevious = nullptr;
    r->pList = nullptr;
    // Taken from the polling table only when leaving the main list, the counterpart of the
    // insertion.
    if (l == &g_stRequestList) SND_fn_vRemovePlayingRequest(r->lRequestId);
}

// The request must not be in any list. Its id is not published here; the caller does that.
void RequestsAppend(SND_tdstRequestList* l, SND_tdstSoundRequest* r) {
    r->pPrevious = l->pLast;
    r->pNext = nullptr;
    if (l->pLast) l->pLast->pNext = r;
    else l->pFirst = r;
    l->pLast = r;
    r->pList = l;
    ++l->ulCount;
}

// For a synthesis voice lVoice serves only as this mark, as the contact itself is found by its
// serial.
bool RequestsHasVoice(const SND_tdstSoundRequest* r) { return r->stVoice.lVoice != -1; }

// A synthesis voice request's contact entry of the synthesis layer; null
// once that layer freed it (the unload of its resource kills its contacts
// whatever holds them).
SND_tdstSynthContact* RequestsSynthVoice(const SND_tdstSoundRequest* r) {
    // By serial, not by address: a freed entry's memory may hold another
    // request's contact by now.
    for (SND_tdstSynthContact* p = SND_fn_pGetSynthVoices()->pFirst; p; p = p->pNext)
        if (p->ulSerial == r->stVoice.ulSynthSerial) return p;
    return nullptr;
}

void RequestsStopVoice(SND_tdstSoundRequest* r) {
    if (!RequestsHasVoice(r)) return;
    // Kind 0 is a voice playing a resource; the other kinds are contacts of the synthesis layer.
    if (r->stVoice.ulSynthKind == 0) {
        SND_fn_vStopResourceVoice(r->stVoice.lVoice);
    } else {
        // Null when that layer has already freed the contact, and then nothing is left to stop.
        SND_tdstSynthContact* pEntry = RequestsSynthVoice(r);
        // The contact ends softly: its entry goes once its voice is done.
        if (pEntry && SND_fn_bStopSynthContact(pEntry) != 0) SND_fn_vLetGoSynthContact(pEntry);
    }
    // Makes a second stop of the same request do nothing.
    r->stVoice.lVoice = -1;
}

// The switch event's choice for a value: the first entry with the value,
// else the default event. False (reported) when the matching entry's event
// is not loaded.
bool RequestsChooseSwitch(const SND_tdstSoundRequest* r, int32_t lValue, SND_tdhEventRef* pOut) {
    _SND_tdstBlockEvent* pEvent = r->hEvent.GetObjectPtr();
    if (!pEvent) return false;
    uint32_t ulCount = 0;
    const uint8_t* pList = SND_fn_pGetEventList(pEvent, &ulCount);
    // An empty or null list falls through to the event's default.
    for (uint32_t i = 0; pList && i < ulCount; ++i) {
        const uint8_t* e = pList + i * SND_k_ulEventK11EntrySize;
        // In an entry, word 0 is the event id and word 8 the value it stands for. The first match
        // wins over later duplicates.
        if (static_cast<int32_t>(SND_fn_ulBlockWord(e, 8)) != lValue) continue;
        *pOut = SND_fn_pGetBinEvent(SND_fn_ulBlockWord(e, 0));
        if (!pOut->GetObjectPtr()) {
            char szText[160];
            std::snprintf(szText, sizeof szText, "SwitchEvent 0x%x trying to play an unloaded sound event 0x%x.",
                          SND_fn_ulBlockWord(pEvent, SND_k_ulEventEditorId), SND_fn_ulBlockWord(e, 0));
            SND_fn_vDisplayError(8, szText);
            return false;
        }
        return true;
    }
    *pOut = SND_tdhEventRef(SND_fn_ulBlockWord(pEvent, SND_k_ulEventK11Event));
    // Not checked for being loaded here; RequestsStartSub refuses it if it is not.
    return true;
}

// Starts an event as a request's sub-request with the request's block.
bool RequestsStartSub(SND_tdstSoundRequest* r, const SND_tdhEventRef& hEvent, _SoundParam* pParam) {
    SND_tdstSoundRequest* pSub = nullptr;
    // Tested first, so an event that is not loaded counts as a failed start.
    if (!hEvent.GetObjectPtr()) return false;
    if (!SND_fn_bStartSoundEvent(r->lChannel, r->hObject, r->lTypeId, hEvent, 0, 0.0f, 0, 0, 0, pParam, &pSub))
        return false;
    // Reading r after the start relies on it being in the middle of its update, which keeps its
    // memory alive even when it was torn down.
    if (r->bTornDown) {
        // The start stopped the request it was started for.
        SND_fn_vDestroySoundRequest(pSub);
        return false;
    }
    // From here on the request owns the sub-request and destroys it along with itself.
    r->pSubRequest = pSub;
    return true;
}

void RequestsClearPauseFade(SND_tdstSoundRequest* r) { RequestsClearFade(&r->stPauseFade); }

// The release fade's level (false when it ended).
bool RequestsAdvanceRelease(SND_tdstSoundRequest* r, _SoundParam* pParam) {
    SND_tdstRequestTimedFade& f = r->stVoice.stRelease;
    // Without a timer the request is not being released, so the level stays as it is.
    if (f.hTimer == SND_k_hNoTimer) return true;
    SndReal d;
    uint32_t c;
    RequestsFadeShape(f, kRequestsDefaultFadeOut, &d, &c);
    // The offset is subtracted because a shortened release moves its starting point; see
    // SND_fn_vStopSoundRequestWithFade.
    const int64_t e = int64_t(SND_fn_rGetCurrentTime(f.hTimer)) - f.rOffset;
    if (e >= d) return false;
    // The fade curve is read backwards. After 0.5 s of a 2 s release the position is 0.75, and it
    // reaches 0 at the end.
    RequestsAddLevel(pParam, SND_fn_rGetFadeCurveValue(RequestsPosition(d - e, d), c));
    return true;
}

void RequestsAdvanceFadeIn(SND_tdstSoundRequest* r, _SoundParam* pParam) {
    SND_tdstRequestTimedFade& f = r->stVoice.stFadeIn;
    if (f.hTimer == SND_k_hNoTimer) return;
    // The fade's time does not run until the voice has begun to play, so a late start does not use
    // up the fade. A position of -1.0 ends the wait too.
    if (f.ulWaitingForVoice) {
        const float fPos = SND_fn_fGetResourceVoicePosition(r->stVoice.lVoice);
        if (fPos == -1.0f || fPos > 0.0f) {
            SND_fn_vResumeTimer(f.hTimer);
            f.ulWaitingForVoice = 0;
        }
    }
    SndReal d;
    uint32_t c;
    RequestsFadeShape(f, kRequestsDefaultFadeIn, &d, &c);
    const int64_t e = int64_t(SND_fn_rGetCurrentTime(f.hTimer)) + f.rOffset;
    // A finished fade gives up its timer, and from the next frame on the function returns at once.
    if (e >= d && !f.ulWaitingForVoice) {
        SND_fn_vDestroyTimer(f.hTimer);
        f.hTimer = SND_k_hNoTimer;
        f.rOffset = 0;
        return;
    }
    RequestsAddLevel(pParam, SND_fn_rGetFadeCurveValue(RequestsPosition(e, d), c));
}

// The memory came from the sound allocator with a placement new, so the destructor is called by
// hand before it is given back. The request must be unlinked by now.
void RequestsFree(SND_tdstSoundRequest* r) {
    r->~SND_tdstSoundRequest();
    SND_fn_vFreeSnd(r);
}

}  // namespace

SND_tdstRequestList* SND_fn_pGetRequestList() { return &g_stRequestList; }

// Searches the main list only, so a child or sub-request's id yields null unless it was listed.
SND_tdstSoundRequest* SND_fn_pFindRequest(int32_t lRequestId) {
    if (lRequestId == -1) return nullptr;
    for (SND_tdstSoundRequest* r = g_stRequestList.pFirst; r; r = r->pNext)
        if (r->lRequestId == lRequestId) return r;
    return nullptr;
}

// The pointer leads into the request itself and is good only until that request is destroyed.
SND_tdstRequestFade* SND_fn_pFindRequestFade(uint32_t ulRequestId) {
    SND_tdstSoundRequest* r = SND_fn_pFindRequest(static_cast<int32_t>(ulRequestId));
    return r ? &r->stVolume : nullptr;
}

bool SND_fn_bGetRequest(SND_tdstSoundRequest** ppRequest, int32_t lRequestId) {
    if (!ppRequest) return false;
    *ppRequest = nullptr;
    if (!SND_fn_bIsSoundEngineUp()) return false;
    *ppRequest = SND_fn_pFindRequest(lRequestId);
    return *ppRequest != nullptr;
}

int32_t SND_fn_lTakeRequestId() {
    const int32_t lId = g_lRequestsNextId;
    // Ids run 1 .. 0xFFFFFFFE and wrap to 1; 0 and -1 are never issued.
    uint32_t ulNext = static_cast<uint32_t>(g_lRequestsNextId) + 1u;
    if (ulNext == 0xFFFFFFFFu || ulNext == 0) ulNext = 1;
    // After 0x7FFFFFFF the ids go on as negative numbers, so a test for below zero would refuse
    // valid ids; only -1 means none.
    g_lRequestsNextId = static_cast<int32_t>(ulNext);
    return lId;
}

// Keeps the rule that 0 and -1 are not issued.
void SND_fn_vSetNextRequestId(int32_t lId) { g_lRequestsNextId = (lId == 0 || lId == -1) ? 1 : lId; }

// Builds a request that is in no list yet. The caller must insert it, attach it to a parent or
// destroy it. Null means the limit was reached or the event has no known kind.
SND_tdstSoundRequest* SND_fn_pstNewSoundRequest(int32_t lChannel, SND_tdhSoundObject hObject, int32_t lTypeId,
                                                const SND_tdhEventRef& hEvent) {
    // Counts the main list only; sub-requests and children do not add to it.
    if (g_stRequestList.ulCount >= SND_k_ulMaxRequests) {
        SND_fn_vDisplayError(21, " Too many Events for ZAVER3O ");
        return nullptr;
    }
    const _SND_tdstBlockEvent* pEvent = hEvent.GetObjectPtr();
    bool bValid = false;
    // An event that is not loaded reads as kind 0, which is refused below like an unknown kind.
    const uint32_t ulType = pEvent ? SND_fn_ulBlockWord(pEvent, SND_k_ulEventKind) : 0;
    const SND_tdeRequestKind eKind = RequestsKindOfEvent(ulType, &bValid);
    if (!bValid) {
        SND_fn_vDisplayError(22, "Invalid sound event type.");
        return nullptr;
    }
    void* pv = SND_fn_pvMallocSnd(sizeof(SND_tdstSoundRequest), alignof(SND_tdstSoundRequest));
    auto* r = new (pv) SND_tdstSoundRequest{};
    r->hEvent = hEvent;
    r->lChannel = lChannel;
    r->hObject = hObject;
    r->lTypeId = lTypeId;
    // Every request built here uses up an id, so the ids of sent requests can have gaps.
    r->lRequestId = SND_fn_lTakeRequestId();
    r->eKind = eKind;
    r->bObjectValid = 1;
    // The markers for nothing have to be set by hand: a zeroed lVoice would pass for a real voice
    // in RequestsHasVoice.
    r->stVoice.lVoice = -1;
    r->stVoice.lSharingSlot = -1;
    r->stVoice.lSynthGroup = -1;
    r->stVoice.stFadeIn.hTimer = SND_k_hNoTimer;
    r->stVoice.stRelease.hTimer = SND_k_hNoTimer;
    r->stPauseFade.hTimer = SND_k_hNoTimer;
    r->stVolume.hTimer = SND_k_hNoTimer;
    // Not 0, because the switch update compares against this value and 0 is what it uses for an
    // object type it cannot find.
    r->lSwitchValue = -2;
    if (eKind == SND_E_REQUEST_VOICE) {
        SND_tdstVoiceRequest& v = r->stVoice;
        v.ulResource = SND_fn_ulBlockWord(pEvent, 8);
        // A nonzero word asks for a sharing slot. The request joins the slot of a request of the
        // same object and type that is not fading out; otherwise it gets a new number above the
        // highest in use. With slots 1 and 3 taken by other objects it gets 4.
        if (SND_fn_ulBlockWord(pEvent, 60)) {
            int32_t lHighest = 0;
            for (SND_tdstSoundRequest* o = g_stRequestList.pFirst; o; o = o->pNext) {
                if (o->eKind != SND_E_REQUEST_VOICE) continue;
                if (o->stVoice.lSharingSlot > lHighest) lHighest = o->stVoice.lSharingSlot;
                if (v.lSharingSlot == -1 && o->hObject == hObject && o->lTypeId == lTypeId &&
                    o->stVoice.lSharingSlot != -1 && o->stVoice.stRelease.hTimer == SND_k_hNoTimer)
                    v.lSharingSlot = o->stVoice.lSharingSlot;
            }
            if (v.lSharingSlot == -1) v.lSharingSlot = lHighest + 1;
        }
        SndReal rRange = 0;
        if (ulType == 1) rRange = static_cast<SndReal>(SND_fn_ulBlockWord(pEvent, 12));
        else if (ulType >= 5 && ulType <= 7) rRange = static_cast<SndReal>(SND_fn_ulBlockWord(pEvent, 20));
        // Picks a pitch around 1.0. A range of 0.25 (16384) starts at 49152 and adds up to 32768,
        // which spans 0.75 to 1.25. A range of zero gives exactly 1.0.
        v.rRandomPitch = rRange == 0 ? SND_k_rOne : SND_k_rOne - rRange + SND_fn_rRandomUpTo(2 * rRange);
    }
    return r;
}

// Keeps the requests of one object and type next to each other, so that the frame update can reuse
// a computed block along the run.
void SND_fn_vInsertSoundRequest(SND_tdstSoundRequest* r) {
    SND_tdstSoundRequest* pAfter = nullptr;
    for (SND_tdstSoundRequest* o = g_stRequestList.pFirst; o; o = o->pNext) {
        if (o->hObject == r->hObject && o->lTypeId == r->lTypeId) {
            pAfter = o;
            break;
        }
    }
    // The first request of an object goes to the end of the list. Later ones go right behind the
    // object's first: A1 A2 B1 with a new A3 becomes A1 A3 A2 B1.
    if (!pAfter) {
        RequestsAppend(&g_stRequestList, r);
    } else {
        r->pPrevious = pAfter;
        r->pNext = pAfter->pNext;
        if (pAfter->pNext) pAfter->pNext->pPrevious = r;
        else g_stRequestList.pLast = r;
        pAfter->pNext = r;
        r->pList = &g_stRequestList;
        ++g_stRequestList.ulCount;
    }
    // Done last, so a polled id belongs to a request that is already linked.
    SND_fn_bAddPlayingRequest(r->lRequestId);
}

void SND_fn_vDestroySoundRequest(SND_tdstSoundRequest*& pRequest) {
    SND_tdstSoundRequest* r = pRequest;
    // The caller's pointer is cleared before anything else, whether the memory goes now or later.
    pRequest = nullptr;
    if (!r) return;
    // An update whose request was torn down under it ends up here again. While ulUpdating is set,
    // the memory is left to SND_fn_bUpdateSoundRequest.
    if (r->bTornDown) {
        if (!r->ulUpdating) RequestsFree(r);
        return;
    }
    // Set before the parts are torn down, so that code reached from there sees the request as
    // gone.
    r->bTornDown = 1;
    switch (r->eKind) {
        case SND_E_REQUEST_VOICE:
            RequestsStopVoice(r);
            RequestsClearFade(&r->stVoice.stFadeIn);
            RequestsClearFade(&r->stVoice.stRelease);
            break;
        case SND_E_REQUEST_SWITCH: SND_fn_vDestroySoundRequest(r->pSubRequest); break;
        case SND_E_REQUEST_STOPNGO:
            // The requests that a stop-and-go still waits for are destroyed with it. Each node is
            // taken off the list first, so a nested destroy does not meet it again.
            while (SND_tdstRequestIdNode* n = r->stWaitList.pFirst) {
                r->stWaitList.pFirst = n->pNext;
                SND_tdstSoundRequest* w = SND_fn_pFindRequest(n->lRequestId);
                // A request being destroyed further up is already unlisted.
                if (w && w != r) SND_fn_vDestroySoundRequest(w);
                SND_fn_vFreeSnd(n);
            }
            r->stWaitList = {};
            SND_fn_vDestroySoundRequest(r->pSubRequest);
            break;
        case SND_E_REQUEST_MULTI:
            while (SND_tdstSoundRequest* c = r->stChildren.pFirst) {
                // Taken off first, so the loop moves on whatever the destroy does with the child.
                RequestsUnlink(c);
                SND_fn_vDestroySoundRequest(c);
            }
            break;
    }
    RequestsClearPauseFade(r);
    r->lPauseCount = 0;
    r->bResumePending = 0;
    if (r->stVolume.hTimer != SND_k_hNoTimer) SND_fn_vDestroyTimer(r->stVolume.hTimer);
    r->stVolume = {0, 0, 0, SND_k_hNoTimer, 0, 0, 0, 0};
    // Has to be read before the unlinking, which clears pList.
    const bool bListed = r->pList == &g_stRequestList;
    RequestsUnlink(r);
    // After a kill, the object's stored volume goes with the last of its requests. While another
    // request of the same object and type is listed, the volume stays.
    if (bListed && r->bReleaseObjectVolume) {
        bool bOther = false;
        for (SND_tdstSoundRequest* o = g_stRequestList.pFirst; o && !bOther; o = o->pNext)
            bOther = o->hObject == r->hObject && o->lTypeId == r->lTypeId;
        if (!bOther) SND_fn_vRemoveObjectVolume(r->hObject, r->lTypeId);
    }
    // Tells the walks of the frame update and of the stops that the addresses they hold may be
    // stale. It also counts sub-requests and children.
    ++g_ulRequestsDestroyed;
    if (!r->ulUpdating) RequestsFree(r);
}

// ---- Stop ----

void SND_fn_vStopSoundRequestWithFade(SND_tdstSoundRequest*& pRequest, SndReal rRelease, uint32_t ulCurve) {
    SND_tdstSoundRequest* r = pRequest;
    if (!r) return;
    // A release of zero destroys at once and clears the caller's pointer. With a fade the request
    // usually stays listed until the update finds the fade over.
    if (rRelease == 0) {
        SND_fn_vDestroySoundRequest(pRequest);
        return;
    }
    switch (r->eKind) {
        case SND_E_REQUEST_VOICE: {
            SND_tdstRequestTimedFade& f = r->stVoice.stRelease;
            if (f.hTimer == SND_k_hNoTimer) {
                // A release of -1.0 is stored as it is and resolved against the project's default
                // whenever the fade is read.
                RequestsStartTimedFade(&f, rRelease, 0, ulCurve);
                break;
            }
            // A shorter stop shortens the running fade: it goes on from the
            // level reached and ends within the new time, never rising.
            SndReal d;
            uint32_t c;
            RequestsFadeShape(f, kRequestsDefaultFadeOut, &d, &c);
            const SndReal rNew = rRelease == kRequestsMinusOne
                                     ? static_cast<SndReal>(SND_fn_ulGetProjectDefault(kRequestsDefaultFadeOut))
                                     : rRelease;
            const int64_t t = SND_fn_rGetCurrentTime(f.hTimer);
            // Time that the running fade still needs. A new release that is not shorter than this
            // leaves the timing alone, so repeated stops do not prolong a fade.
            const int64_t left = int64_t(d) - (t - f.rOffset);
            if (rNew < left && d > 0) {
                // Fraction of the curve still ahead, kept; the rest of it is
                // run through in rNew.
                const int64_t lDuration = int64_t(rNew) * d / left;
                // A new time of zero or less leaves nothing to fade, so the request goes at once.
                if (rNew <= 0 || left <= 0 || lDuration > INT32_MAX) {
                    SND_fn_vDestroySoundRequest(pRequest);
                    return;
                }
                f.rDuration = static_cast<SndReal>(lDuration);
                // Keeps the level where it is. Take a 4 s fade at 2 s, shortened to 1 s: the
                // duration becomes 1 * 4 / 2 = 2 and the offset 2 - (2 - 1) = 1. The elapsed time
                // then reads 1 of 2, still half way, and the fade ends 1 s from now.
                f.rOffset = static_cast<SndReal>(t - (lDuration - rNew));
            }
            f.ulCurve = ulCurve;
            // With -1.0 left in place, RequestsFadeShape would go on using the default's curve and
            // ignore the one just stored.
            if (f.rDuration == kRequestsMinusOne) f.rDuration = d;
            break;
        }
        // Only the sub-request fades. Once it is over, RequestsUpdateSub destroys the switch
        // request as well.
        case SND_E_REQUEST_SWITCH: SND_fn_vStopSoundRequestWithFade(r->pSubRequest, rRelease, ulCurve); break;
        case SND_E_REQUEST_STOPNGO:
            // One that is still waiting has nothing to fade, so it is destroyed instead.
            if (r->pSubRequest) SND_fn_vStopSoundRequestWithFade(r->pSubRequest, rRelease, ulCurve);
            else SND_fn_vDestroySoundRequest(pRequest);
            break;
        case SND_E_REQUEST_MULTI:
            for (SND_tdstSoundRequest* c = r->stChildren.pFirst; c;) {
                // Read before the stop, because the child may be destroyed and unlinked by it.
                SND_tdstSoundRequest* pNext = c->pNext;
                SND_tdstSoundRequest* pChild = c;
                SND_fn_vStopSoundRequestWithFade(pChild, rRelease, ulCurve);
                c = pNext;
            }
            break;
    }
}

// ---- Pause and resume ----

void SND_fn_vPauseRequestVoices(SND_tdstSoundRequest* r) {
    if (!r) return;
    switch (r->eKind) {
        case SND_E_REQUEST_VOICE:
            // A request without a voice has nothing to pause.
            if (!RequestsHasVoice(r)) break;
            if (r->stVoice.ulSynthKind == 0) SND_fn_bPauseResourceVoice(r->stVoice.lVoice);
            else SND_fn_vPauseSynthContact(RequestsSynthVoice(r));
            break;
        case SND_E_REQUEST_SWITCH:
        case SND_E_REQUEST_STOPNGO: SND_fn_vPauseRequestVoices(r->pSubRequest); break;
        case SND_E_REQUEST_MULTI:
            for (SND_tdstSoundRequest* c = r->stChildren.pFirst; c; c = c->pNext) SND_fn_vPauseRequestVoices(c);
            break;
    }
}

// Mirrors SND_fn_vPauseRequestVoices. During an update it is called after the new block has been
// handed down.
void SND_fn_vResumeRequestVoices(SND_tdstSoundRequest* r) {
    if (!r) return;
    switch (r->eKind) {
        case SND_E_REQUEST_VOICE:
            if (!RequestsHasVoice(r)) break;
            if (r->stVoice.ulSynthKind == 0) SND_fn_vResumeResourceVoice(r->stVoice.lVoice);
            else SND_fn_vResumeSynthContact(RequestsSynthVoice(r));
            break;
        case SND_E_REQUEST_SWITCH:
        case SND_E_REQUEST_STOPNGO: SND_fn_vResumeRequestVoices(r->pSubRequest); break;
        case SND_E_REQUEST_MULTI:
            for (SND_tdstSoundRequest* c = r->stChildren.pFirst; c; c = c->pNext) SND_fn_vResumeRequestVoices(c);
            break;
    }
}

namespace {

void RequestsPauseNow(SND_tdstSoundRequest* r) {
    // Pauses nest: each one needs its own resume before the sound goes on.
    ++r->lPauseCount;
    // Already paused with no fade running. If a pause fade still runs, the immediate pause goes
    // on, drops the fade and silences the voices now.
    if (r->lPauseCount > 1 && r->stPauseFade.hTimer == SND_k_hNoTimer) return;
    RequestsClearPauseFade(r);
    r->bResumePending = 0;
    SND_fn_vPauseRequestVoices(r);
}

void RequestsResumeNow(SND_tdstSoundRequest* r) {
    // A resume without a matching pause is ignored, so the count does not fall below zero.
    if (r->lPauseCount == 0) return;
    if (--r->lPauseCount > 0) return;
    // The voices are resumed by the next update, after they took that frame's levels, rather than
    // here.
    r->bResumePending = 1;
    if (r->stPauseFade.hTimer != SND_k_hNoTimer) {
        // A pause fade still ran: the voices were never paused.
        r->bResumePending = 0;
    }
    RequestsClearPauseFade(r);
}

// A new pause or resume fade going on from the level of the running one.
void RequestsTurnFade(SND_tdstSoundRequest* r) {
    SND_tdstRequestTimedFade& f = r->stPauseFade;
    const int64_t e = int64_t(SND_fn_rGetCurrentTime(f.hTimer)) + f.rOffset;
    // The way back is as long as the way already gone. After 0.5 s of a 2 s pause fade the level
    // stands at position 0.75, and an offset of 1.5 s starts the resume at 1.5 / 2 = 0.75.
    int64_t lOffset = int64_t(f.rDuration) - e;
    if (lOffset < 0) lOffset = 0;
    // Duration and curve of the running fade are kept, so the time passed with the new pause or
    // resume does not apply here.
    RequestsStartTimedFade(&f, f.rDuration, static_cast<SndReal>(lOffset), f.ulCurve);
}

}  // namespace

void SND_fn_vPauseRequestWithFade(SND_tdstSoundRequest* r, float fTime, uint32_t ulCurve) {
    if (!r) return;
    if (fTime == 0.0f) {
        RequestsPauseNow(r);
        return;
    }
    // Only the first of several nested pauses starts a fade.
    if (++r->lPauseCount > 1) return;
    SND_tdstRequestTimedFade& f = r->stPauseFade;
    // ulState is 1 for a resume fade, 2 for a pause fade and 0 for none.
    if (f.ulState == 1 && f.hTimer != SND_k_hNoTimer) {
        RequestsTurnFade(r);
    } else {
        RequestsStartTimedFade(&f, SND_fn_lTruncateFloat(double(fTime) * 65536.0), 0, ulCurve);
    }
    // Set after the fade was started, because RequestsStartTimedFade does not write it.
    f.ulState = 2;
    // Cancels a resume that the update has not carried out yet.
    r->bResumePending = 0;
}

void SND_fn_vResumeRequestWithFade(SND_tdstSoundRequest* r, float fTime, uint32_t ulCurve) {
    if (!r) return;
    if (fTime == 0.0f) {
        RequestsResumeNow(r);
        return;
    }
    if (r->lPauseCount == 0) return;
    // While other pauses still hold the request, only the count goes down.
    if (--r->lPauseCount > 0) return;
    SND_tdstRequestTimedFade& f = r->stPauseFade;
    if (f.ulState == 2 && f.hTimer != SND_k_hNoTimer) {
        // The voices were never paused; the level turns back up from where
        // the pause fade left it.
        RequestsTurnFade(r);
        r->bResumePending = 0;
    } else {
        RequestsStartTimedFade(&f, SND_fn_lTruncateFloat(double(fTime) * 65536.0), 0, ulCurve);
        // Here the voices are really paused, so the next update has to wake them as the fade
        // begins.
        r->bResumePending = 1;
    }
    f.ulState = 1;
}

// Adds the level of a running pause or resume fade to the block. Once a pause fade is over, it
// also pauses the voices.
void SND_fn_vAdvancePauseFade(SND_tdstSoundRequest* r, _SoundParam* pParam) {
    SND_tdstRequestTimedFade& f = r->stPauseFade;
    if (f.ulState == 0 || f.hTimer == SND_k_hNoTimer) return;
    const int64_t e = int64_t(SND_fn_rGetCurrentTime(f.hTimer)) + f.rOffset;
    const SndReal d = f.rDuration;
    if (e < d) {
        // A resume climbs from 0 to 1.0, and a pause reads the same curve backwards.
        const SndReal p = f.ulState == 1 ? RequestsPosition(e, d) : RequestsPosition(d - e, d);
        RequestsAddLevel(pParam, SND_fn_rGetFadeCurveValue(p, f.ulCurve));
        return;
    }
    // Has to be read before the clearing, which sets ulState to 0.
    const bool bPausing = f.ulState == 2;
    RequestsClearFade(&f);
    if (bPausing) {
        // Holds this last frame at the lowest level, so the sound does not jump back to full
        // volume as the voices pause.
        RequestsAddLevel(pParam, SND_k_rMinDecibel);
        SND_fn_vPauseRequestVoices(r);
    }
}

// ---- Update ----

bool SND_fn_bIsRequestPositional(const SND_tdstSoundRequest* r) {
    if (!r) return false;
    switch (r->eKind) {
        // Once its object is marked invalid, a voice is no longer treated as positional.
        case SND_E_REQUEST_VOICE: return r->bObjectValid && RequestsEventWord(r, 52) != 0;
        case SND_E_REQUEST_SWITCH:
        // Before it has a sub-request the request goes by its object alone, so that a sub-request
        // about to start finds a positioned block.
        case SND_E_REQUEST_STOPNGO: return r->pSubRequest ? SND_fn_bIsRequestPositional(r->pSubRequest) : r->bObjectValid;
        case SND_E_REQUEST_MULTI:
            // One positional child is enough, since all children share the block computed for the
            // parent.
            for (const SND_tdstSoundRequest* c = r->stChildren.pFirst; c; c = c->pNext)
                if (SND_fn_bIsRequestPositional(c)) return true;
            return false;
    }
    return false;
}

namespace {

// Paused for good: a pause is counted and no fade is under way. During the pause fade the request
// still counts as running.
bool RequestsPaused(const SND_tdstSoundRequest* r) { return r->lPauseCount >= 1 && r->stPauseFade.ulState == 0; }

// A synthesis voice request's frame: every contact takes the new block; an
// impact lives while its impact sounds (or its entry alone keeps the voice);
// a rolling or scraping contact takes the values its callback gives now.
bool RequestsUpdateSynth(SND_tdstSoundRequest* r, const _SoundParam& stParam, const SND_EffectChainDesc* pChain) {
    SND_tdstSynthContact* pEntry = RequestsHasVoice(r) ? RequestsSynthVoice(r) : nullptr;
    // A contact that the synthesis layer has freed ends the request.
    if (!pEntry) return false;
    if (!SND_fn_bUpdateSynthContact(pEntry, stParam, pChain ? *pChain : SND_EffectChainDesc())) return false;
    if (r->stVoice.ulSynthKind == SND_k_ulSynthImpact) return SND_fn_bPollSynthImpact(pEntry) != 0;
    // A contact told to end is not fed again: new values would start it anew.
    if (pEntry->ulStopping) return true;
    SND_tdstSynthContactRecord stContact = {r->stVoice.ulSynthKind - SND_k_ulSynthImpact, {0, 0, 0, 0}};
    // When the type has no callback for this kind the contact keeps its last values and stays
    // alive.
    if (!SND_fn_bAskSynthContact(r, &stContact)) return true;
    return (r->stVoice.ulSynthKind == SND_k_ulSynthRolling ? SND_fn_bUpdateSynthRolling(pEntry, stContact)
                                                            : SND_fn_bUpdateSynthScraping(pEntry, stContact)) != 0;
}

bool RequestsUpdateVoice(SND_tdstSoundRequest*& pRequest, _SoundParam* pParam) {
    SND_tdstSoundRequest* r = pRequest;
    SND_fn_vApplyEventRules(r, SND_fn_bIsRequestPositional(r), pParam);
    // Checked before the other fades, as its end destroys the request and r must not be touched by
    // them afterwards.
    if (!RequestsAdvanceRelease(r, pParam)) {
        SND_fn_vDestroySoundRequest(pRequest);
        return false;
    }
    RequestsAdvanceFadeIn(r, pParam);
    SND_fn_vAdvancePauseFade(r, pParam);
    // A paused voice is not updated, so its standstill cannot be taken for its end. While the
    // pause fade runs it still gets the falling level.
    if (!(r->lPauseCount >= 1 && r->stPauseFade.hTimer == SND_k_hNoTimer)) {
        bool bAlive;
        SND_EffectChainDesc* pChain = SND_fn_pstGetSoundObjectTypeEffectChain(r->lTypeId);
        if (r->stVoice.ulSynthKind == 0) {
            bAlive = SND_fn_bUpdateResourceVoice(r->stVoice.lVoice, pParam, SND_fn_pstGetGameParamValues(), pChain);
            if (pChain) pChain->m_ulChainChanged = pChain->m_ulParamsChanged = pChain->m_ulEnablesChanged = 0;
        } else {
            bAlive = RequestsUpdateSynth(r, *pParam, pChain);
        }
        if (!bAlive) {
            // The voice has ended by itself, so the destroy must not try to stop it.
            r->stVoice.lVoice = -1;
            SND_fn_vDestroySoundRequest(pRequest);
            return false;
        }
    }
    // Comes after the voice's update, so it wakes with the level of this frame.
    if (r->bResumePending) {
        SND_fn_vResumeRequestVoices(r);
        r->bResumePending = 0;
    }
    return true;
}

bool RequestsUpdateSub(SND_tdstSoundRequest*& pRequest, _SoundParam* pParam) {
    SND_tdstSoundRequest* r = pRequest;
    // The sub-request gets the same block, so the parent's level and its own add up.
    SND_fn_vAdvancePauseFade(r, pParam);
    // The request lives exactly as long as its sub-request.
    if (!SND_fn_bUpdateSoundRequest(r->pSubRequest, pParam)) {
        SND_fn_vDestroySoundRequest(pRequest);
        return false;
    }
    if (r->bResumePending) {
        SND_fn_vResumeRequestVoices(r->pSubRequest);
        r->bResumePending = 0;
    }
    return true;
}

bool RequestsUpdateSwitch(SND_tdstSoundRequest*& pRequest, _SoundParam* pParam) {
    SND_tdstSoundRequest* r = pRequest;
    // A nonzero word makes the event follow its switch while it plays; with zero the sub-request
    // already started is kept.
    if (RequestsEventWord(r, 8) != 0) {
        const SND_tdstSoundObjectType* pType = SND_fn_pstGetSoundObjectType(r->lTypeId);
        const int32_t lValue =
            pType ? pType->stCallbacks.pfn_lGetSwitchValue(r->hObject, static_cast<int32_t>(RequestsEventWord(r, 12)))
                  : 0;
        // A new value ends the current sub-request at once, without a release, and starts the
        // event chosen for it.
        if (lValue != r->lSwitchValue) {
            if (r->pSubRequest) {
                r->pSubRequest->lPauseCount = 0;
                RequestsClearPauseFade(r->pSubRequest);
                SND_fn_vDestroySoundRequest(r->pSubRequest);
            }
            SND_fn_vAdvancePauseFade(r, pParam);
            // While paused nothing is started and lSwitchValue keeps the old value, so the
            // comparison fails again each frame and the start is made up after the resume.
            if (!RequestsPaused(r)) {
                SND_tdhEventRef hChosen;
                if (!RequestsChooseSwitch(r, lValue, &hChosen) || !RequestsStartSub(r, hChosen, pParam) ||
                    r->bTornDown) {
                    SND_fn_vDestroySoundRequest(pRequest);
                    return false;
                }
                // Stored only after a successful start; a failed one destroys the request.
                r->lSwitchValue = lValue;
            }
            return true;
        }
    }
    // With no sub-request to update, the request stays alive.
    if (!r->pSubRequest) return true;
    return RequestsUpdateSub(pRequest, pParam);
}

// Has two phases: it waits until none of the requests in its wait list is listed any more, then
// starts its event and lives on as that sub-request's parent.
bool RequestsUpdateStopNGo(SND_tdstSoundRequest*& pRequest, _SoundParam* pParam) {
    SND_tdstSoundRequest* r = pRequest;
    if (r->pSubRequest) return RequestsUpdateSub(pRequest, pParam);
    // A pause also holds back the start, even when everything waited for has ended.
    if (r->lPauseCount != 0) return true;
    for (SND_tdstRequestIdNode* n = r->stWaitList.pFirst; n; n = n->pNext)
        if (SND_fn_pFindRequest(n->lRequestId)) return true;
    // The ids have served their purpose. With the list empty, destroying this request no longer
    // takes others along.
    while (SND_tdstRequestIdNode* n = r->stWaitList.pFirst) {
        r->stWaitList.pFirst = n->pNext;
        SND_fn_vFreeSnd(n);
    }
    r->stWaitList = {};
    SND_fn_vAdvancePauseFade(r, pParam);
    if (!RequestsStartSub(r, SND_tdhEventRef(RequestsEventWord(r, 12)), pParam) || r->bTornDown) {
        SND_fn_vDestroySoundRequest(pRequest);
        return false;
    }
    return true;
}

bool RequestsUpdateMulti(SND_tdstSoundRequest*& pRequest, _SoundParam* pParam) {
    SND_tdstSoundRequest* r = pRequest;
    SND_fn_vAdvancePauseFade(r, pParam);
    for (SND_tdstSoundRequest* c = r->stChildren.pFirst; c;) {
        SND_tdstSoundRequest* pNext = c->pNext;
        // Every child gets its own copy, so the fades and levels of one do not reach the next.
        _SoundParam stCopy = *pParam;
        SND_tdstSoundRequest* pChild = c;
        // A child that ends unlinks itself from the child list; a stop that
        // tore this request down took the other children with it.
        SND_fn_bUpdateSoundRequest(pChild, &stCopy);
        // The request's memory is still valid here because its update is running, but its children
        // are gone.
        if (r->bTornDown) break;
        c = pNext;
    }
    // The request ends with its last child.
    if (r->bTornDown || r->stChildren.ulCount == 0) {
        SND_fn_vDestroySoundRequest(pRequest);
        return false;
    }
    if (r->bResumePending) {
        for (SND_tdstSoundRequest* c = r->stChildren.pFirst; c; c = c->pNext) SND_fn_vResumeRequestVoices(c);
        r->bResumePending = 0;
    }
    return true;
}

}  // namespace

// Returns false once the request is gone and sets the caller's pointer to null if it was torn down
// during this call. The block is changed on the way down.
bool SND_fn_bUpdateSoundRequest(SND_tdstSoundRequest*& pRequest, _SoundParam* pParam) {
    SND_tdstSoundRequest* r = pRequest;
    if (!r || r->bTornDown) return false;
    // As long as this is above zero, a destroy only marks the request. It counts rather than
    // flags, so an update nested in another does not free the memory early.
    ++r->ulUpdating;
    bool bAlive = false;
    switch (r->eKind) {
        case SND_E_REQUEST_VOICE: bAlive = RequestsUpdateVoice(pRequest, pParam); break;
        case SND_E_REQUEST_SWITCH: bAlive = RequestsUpdateSwitch(pRequest, pParam); break;
        case SND_E_REQUEST_STOPNGO: bAlive = RequestsUpdateStopNGo(pRequest, pParam); break;
        case SND_E_REQUEST_MULTI: bAlive = RequestsUpdateMulti(pRequest, pParam); break;
    }
    --r->ulUpdating;
    if (r->bTornDown) {
        // Destroyed during its own update (by itself or by a stop it caused).
        if (!r->ulUpdating) RequestsFree(r);
        pRequest = nullptr;
        return false;
    }
    return bAlive;
}

// Runs one frame: microphones first, then every request listed at the start, then the voices.
// Observers are called at the very end, outside the critical section.
void SND_fn_vUpdateSoundObjects() {
    SND_fn_vEnterCriticalSectionThreadSnd_();
    SND_fn_vSynchroTimer();
    if (g_bRequestsUpdating) {
        // A callback of the update called it again: the outer walk holds
        // requests that this one could free.
        SND_fn_vDisplayError(3, "Detected Re-entrance in SoundLibrary");
        SND_fn_vQuitCriticalSectionThreadSnd();
        return;
    }
    g_bRequestsUpdating = true;
    // Done before the walk, so that the blocks computed below refer to listener records of this
    // frame.
    SND_fn_vUpdateMicros();

    // The walk goes by id: updating one request may destroy others (a switch
    // replacing a waiting stop-and-go), so no address is kept across an
    // update. Requests listed during the walk wait for the next frame.
    int32_t a_lIds[SND_k_ulMaxRequests];
    uint32_t ulIds = 0;
    for (SND_tdstSoundRequest* r = g_stRequestList.pFirst; r && ulIds < SND_k_ulMaxRequests; r = r->pNext)
        a_lIds[ulIds++] = r->lRequestId;
    bool bComputed = false;
    int32_t lLastChannel = 0, lLastType = 0;
    SND_tdhSoundObject hLastObject = 0;
    SND_tdstSoundRequest* pPrevious = nullptr;
    // Goes with pPrevious: the address counts only while no request has been destroyed since.
    uint32_t ulPreviousGeneration = 0;
    for (uint32_t i = 0; i < ulIds; ++i) {
        SND_tdstSoundRequest* r = nullptr;
        // Usually the successor of the last one, which is then still alive.
        if (pPrevious && ulPreviousGeneration == g_ulRequestsDestroyed && pPrevious->pNext &&
            pPrevious->pNext->lRequestId == a_lIds[i])
            r = pPrevious->pNext;
        else
            r = SND_fn_pFindRequest(a_lIds[i]);
        // Dropped until this round succeeds, so that a request that ended is not used as a
        // starting point.
        pPrevious = nullptr;
        // Destroyed by the update of an earlier request in this frame.
        if (!r) continue;
        const int32_t lId = r->lRequestId;
        if (r->bObjectValid && r->hObject != SND_k_hNoSoundObject)
            SND_fn_bIsSoundObjectAlive(r->lChannel, r->hObject, r->lTypeId);
        // Computed anew only when channel, object or type changes. This is what the grouping in
        // SND_fn_vInsertSoundRequest pays off for.
        if (!bComputed || r->lChannel != lLastChannel || r->hObject != hLastObject || r->lTypeId != lLastType) {
            r->stParam.lMicroCount = static_cast<int32_t>(SND_fn_ulGetMicroCount());
            r->stParam.ulSoundObject = static_cast<uintptr_t>(r->hObject);
            r->stParam.lTypeId = r->lTypeId;
            r->stParam.lRequestId = r->lRequestId;
            r->stParam.lEventEditorId = static_cast<int32_t>(RequestsEventWord(r, SND_k_ulEventEditorId));
            // Each frame's levels are added to a volume that starts at 0 dB;
            // the positional step clears it, and so does a request without one
            // (its fades would otherwise pile up frame after frame).
            if (SND_fn_bIsRequestPositional(r))
                SND_fn_vComputePositionalParams(r->lChannel, r->lTypeId, &r->stParam, true, r->hObject);
            else
                r->stParam.rVolume = 0;
            // Kept apart from the request, which may be gone by the time the next one of the run
            // needs the block.
            g_stRequestsBase = r->stParam;
            bComputed = true;
            lLastChannel = r->lChannel;
            hLastObject = r->hObject;
            lLastType = r->lTypeId;
        }
        // Every request of the run starts from the run's block, not from what
        // the previous request's fades and levels made of it.
        g_stRequestsScratch = g_stRequestsBase;
        // The copied block still carries the id of the run's first request, so id and event are
        // set for each one.
        g_stRequestsScratch.lRequestId = lId;
        g_stRequestsScratch.lEventEditorId = static_cast<int32_t>(RequestsEventWord(r, SND_k_ulEventEditorId));
        SND_tdstSoundRequest* pCurrent = r;
        // Taken before the update, to notice a destruction of any request during it.
        const uint32_t ulGeneration = g_ulRequestsDestroyed;
        const bool bSurvived = SND_fn_bUpdateSoundRequest(pCurrent, &g_stRequestsScratch);
        // When others were destroyed meanwhile, the request's own address is
        // checked again before it is written.
        if (bSurvived && (ulGeneration == g_ulRequestsDestroyed || SND_fn_pFindRequest(lId) == r)) {
            r->stParam = g_stRequestsScratch;
            pPrevious = r;
            ulPreviousGeneration = g_ulRequestsDestroyed;
        }
    }

    // Covers the contacts let go by RequestsStopVoice, after the walk that may have added to them.
    SND_fn_vReleaseLetGoSynthContacts();

    // Gathered while the lock is held and delivered after it is left, so that the observers do not
    // run inside the critical section.
    auto* pMarkers = SND_fn_pCollectObserverOccurrences(SND_fn_pGetWaveMarkerObservers());
    auto* pNotifications = SND_fn_pCollectObserverOccurrences(SND_fn_pGetResourceNotificationObservers());
    SND_fn_vUpdateVoices();
    // Cleared before the delivery, so an observer may ask for another update without being
    // reported as re-entrant.
    g_bRequestsUpdating = false;
    SND_fn_vQuitCriticalSectionThreadSnd();
    SND_fn_vDeliverObserverOccurrences(SND_fn_pGetWaveMarkerObservers(), pMarkers);
    SND_fn_vDeliverObserverOccurrences(SND_fn_pGetResourceNotificationObservers(), pNotifications);
}

// The renderer's per-frame operation already ran inside the update, with the
// voice manager's frame (it takes no argument): running it a second time
// would step the renderer twice a frame.
void SND_fn_vUpdateSound(uint32_t ulFrameArgument) {
    SND_fn_vUpdateSoundObjects();
    (void)ulFrameArgument;
}

// ---- Send ----

int32_t SND_fn_lSendSoundRequestOnChannel(int32_t lChannel, SND_tdhSoundObject hObject, int32_t lTypeId,
                                          const SND_tdhEventRef& hEvent, uint32_t ulReserved, float fFadeIn,
                                          uint32_t ulCurve, uint32_t ulParam, uint32_t ulSynthParam) {
    // These refusals are silent, while the later ones report an error. The caller must hold the
    // library's lock; the public variants below take it.
    if (!SND_fn_bIsSoundEngineUp() || !SND_fn_bIsProjectInitialized() || hEvent.GetIndex() == 0) return -1;
    if (!SND_fn_bIsRegisteredSoundObjectType(lTypeId)) {
        SND_fn_vDisplayError(8, "A sound request has been sent with an invalid type id.");
        return -1;
    }
    // A new sound withdraws the wish of an earlier kill to drop the object's volume, which would
    // otherwise vanish when the killed requests finish fading.
    for (SND_tdstSoundRequest* r = g_stRequestList.pFirst; r; r = r->pNext)
        if (r->hObject == hObject && r->lTypeId == lTypeId) r->bReleaseObjectVolume = 0;
    _SND_tdstBlockEvent* pEvent = hEvent.GetObjectPtr();
    // An event whose block is present but not yet initialised is treated as not loaded.
    if (!pEvent || SND_fn_ulBlockWord(pEvent, SND_k_ulEventInitialised) == 0) {
        char szText[128];
        std::snprintf(szText, sizeof szText, "Zaver3O cannot play event 0x%x; event is not loaded.",
                      pEvent ? SND_fn_ulBlockWord(pEvent, SND_k_ulEventEditorId) : hEvent.GetId());
        SND_fn_vDisplayError(8, szText);
        return -1;
    }
    SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::PeekInstance();
    // Without an object manager the dependencies are not checked.
    if (pManager && pManager->CheckLoaded(hEvent.GetId(), true) != S_OK) {
        char szText[128];
        std::snprintf(szText, sizeof szText,
                      "ERROR: Couldn't play Atomic Event 0x%08x as one of its dependencies are not loaded !",
                      hEvent.GetId());
        SND_fn_vDisplayError(8, szText);
        return -1;
    }
    SND_tdstSoundRequest* pNew = nullptr;
    const bool bOk = SND_fn_bStartSoundEvent(lChannel, hObject, lTypeId, hEvent, ulReserved, fFadeIn, ulCurve, ulParam,
                                             ulSynthParam, nullptr, &pNew);
    // Recorded whether or not the start succeeded.
    SND_fn_vSetLastSoundEventOfType(lTypeId, hEvent);
    if (!bOk) {
        // A failed start can still hand back a request, which is in no list and has to be
        // destroyed here.
        if (pNew) SND_fn_vDestroySoundRequest(pNew);
        return -1;
    }
    g_ulRequestsSent.fetch_add(1);
    // The event started but left nothing to follow. The caller still gets a fresh id, as -1 would
    // mean failure; a lookup of that id finds nothing.
    if (!pNew) return SND_fn_lTakeRequestId();
    // Listed only after the start, so the request cannot be found by its id while it is being
    // started.
    SND_fn_vInsertSoundRequest(pNew);
    return pNew->lRequestId;
}

uint32_t SND_fn_ulRequestsSent() { return g_ulRequestsSent.load(); }

int32_t SND_fn_lSendSoundRequest(SND_tdhSoundObject hObject, int32_t lTypeId, const SND_tdhEventRef& hEvent,
                                 uint32_t ulReserved, float fFadeIn, uint32_t ulCurve, uint32_t ulParam) {
    SND_ThreadSndLock oLock;
    // Channel -1 stands for the object itself.
    return SND_fn_lSendSoundRequestOnChannel(-1, hObject, lTypeId, hEvent, ulReserved, fFadeIn, ulCurve, ulParam, 0);
}

int32_t SND_fn_lSendSoundRequestNoFade(SND_tdhSoundObject hObject, int32_t lTypeId, const SND_tdhEventRef& hEvent,
                                       uint32_t ulReserved, uint32_t ulParam) {
    SND_ThreadSndLock oLock;
    return SND_fn_lSendSoundRequestOnChannel(-1, hObject, lTypeId, hEvent, ulReserved, 0.0f, 0, ulParam, 0);
}

int32_t SND_fn_lSendSoundRequestWithSynthParam(SND_tdhSoundObject hObject, int32_t lTypeId,
                                               const SND_tdhEventRef& hEvent, uint32_t ulReserved,
                                               uint32_t ulSynthParam, float fFadeIn, uint32_t ulCurve) {
    SND_ThreadSndLock oLock;
    // With this variant the caller gives a synthesis parameter, so SND_k_ulNoThemeStart fills the
    // place of the other one.
    return SND_fn_lSendSoundRequestOnChannel(-1, hObject, lTypeId, hEvent, ulReserved, fFadeIn, ulCurve,
                                             SND_k_ulNoThemeStart, ulSynthParam);
}

int32_t SND_fn_lSendSoundRequestOnChannelLocked(int32_t lChannel, SND_tdhSoundObject hObject, int32_t lTypeId,
                                                const SND_tdhEventRef& hEvent, uint32_t ulReserved, float fFadeIn,
                                                uint32_t ulCurve, uint32_t ulParam) {
    // The only public send that lets the caller name a channel; it adds just the lock.
    SND_ThreadSndLock oLock;
    return SND_fn_lSendSoundRequestOnChannel(lChannel, hObject, lTypeId, hEvent, ulReserved, fFadeIn, ulCurve, ulParam,
                                             0);
}

// ---- Public stops, kills, pauses ----

namespace {

// Converts seconds to 16.16: 0.5 becomes 32768. A value of -1.0 becomes exactly the marker for the
// project's default fade.
SndReal RequestsSeconds(float f) { return SND_fn_lTruncateFloat(double(f) * 65536.0); }

bool RequestsExcluded(int32_t lId, const int32_t* pExcluded, uint32_t ulCount) {
    // A null list excludes nothing, whatever its count.
    for (uint32_t i = 0; pExcluded && i < ulCount; ++i)
        if (pExcluded[i] == lId) return true;
    return false;
}

// Stops (and, for kills, marks) every listed request the filter takes; a
// stop that destroys at once starts the walk again from the head.
template <class F>
void RequestsStopWhere(F&& take, SndReal rRelease, uint32_t ulCurve, bool bMark, const int32_t* pExcluded,
                       uint32_t ulCount) {
    // All marks are set before the first stop, because a request that is destroyed at once looks
    // at its mark on the way out.
    if (bMark)
        for (SND_tdstSoundRequest* r = g_stRequestList.pFirst; r; r = r->pNext)
            if (take(r) && !RequestsExcluded(r->lRequestId, pExcluded, ulCount)) r->bReleaseObjectVolume = 1;
    // Each request is stopped once, even when its fade leaves it listed.
    int32_t a_lDone[SND_k_ulMaxRequests];
    // Needed because the walk may start over and would meet requests that are still fading.
    uint32_t ulDone = 0;
    auto done = [&](int32_t lId) {
        for (uint32_t i = 0; i < ulDone; ++i)
            if (a_lDone[i] == lId) return true;
        return false;
    };
    SND_tdstSoundRequest* r = g_stRequestList.pFirst;
    while (r) {
        if (!take(r) || RequestsExcluded(r->lRequestId, pExcluded, ulCount) || done(r->lRequestId)) {
            r = r->pNext;
            continue;
        }
        if (ulDone < SND_k_ulMaxRequests) a_lDone[ulDone++] = r->lRequestId;
        SND_tdstSoundRequest* pStopped = r;
        // Used only if nothing was destroyed meanwhile; otherwise it may point to freed memory.
        SND_tdstSoundRequest* pNext = r->pNext;
        const uint32_t ulGeneration = g_ulRequestsDestroyed;
        SND_fn_vStopSoundRequestWithFade(pStopped, rRelease, ulCurve);
        // Any destruction (this request, or the requests a waiting
        // stop-and-go inside it waited for) starts the walk again.
        r = ulGeneration == g_ulRequestsDestroyed ? pNext : g_stRequestList.pFirst;
    }
}

template <class F>
void RequestsForEach(F&& fn) {
    // Reads pNext after the call, so fn must not destroy requests. Pausing and resuming do not.
    for (SND_tdstSoundRequest* r = g_stRequestList.pFirst; r; r = r->pNext) fn(r);
}

// With bAnyObject set, hObject is ignored and only the type counts.
bool RequestsAnyOf(SND_tdhSoundObject hObject, int32_t lTypeId, bool bAnyObject) {
    for (SND_tdstSoundRequest* r = g_stRequestList.pFirst; r; r = r->pNext)
        if (r->lTypeId == lTypeId && (bAnyObject || r->hObject == hObject)) return true;
    return false;
}

void RequestsKillObject(SND_tdhSoundObject hObject, int32_t lTypeId, SndReal rRelease, uint32_t ulCurve,
                        const int32_t* pExcluded, uint32_t ulCount) {
    if (!SND_fn_pstGetSoundObjectTypeOrReport(lTypeId, "SND_fn_vKillObject")) return;
    // With no request left whose end could drop the stored volume, it is removed right away.
    if (!RequestsAnyOf(hObject, lTypeId, false)) {
        SND_fn_vRemoveObjectVolume(hObject, lTypeId);
        return;
    }
    RequestsStopWhere([&](SND_tdstSoundRequest* r) { return r->hObject == hObject && r->lTypeId == lTypeId; },
                      rRelease, ulCurve, true, pExcluded, ulCount);
}

void RequestsKillType(int32_t lTypeId, SndReal rRelease, uint32_t ulCurve, const int32_t* pExcluded,
                      uint32_t ulCount) {
    if (!SND_fn_pstGetSoundObjectTypeOrReport(lTypeId, "SND_fn_vKillAllObjects")) return;
    // As for a single object: nothing is playing, so the volumes of the whole type go now.
    if (!RequestsAnyOf(0, lTypeId, true)) {
        SND_fn_vRemoveAllObjectVolumes(lTypeId);
        return;
    }
    RequestsStopWhere([&](SND_tdstSoundRequest* r) { return r->lTypeId == lTypeId; }, rRelease, ulCurve, true,
                      pExcluded, ulCount);
}

}  // namespace

void SND_fn_vStopRequest(int32_t lRequestId) {
    SND_ThreadSndLock oLock;
    // A local pointer is needed because the stop may set it to null.
    SND_tdstSoundRequest* r = SND_fn_pFindRequest(lRequestId);
    if (r) SND_fn_vStopSoundRequestWithFade(r, 0, 0);
}

void SND_fn_vStopRequestWithFade(int32_t lRequestId, float fRelease, uint32_t ulCurve) {
    SND_ThreadSndLock oLock;
    SND_tdstSoundRequest* r = SND_fn_pFindRequest(lRequestId);
    // A release of 0.0 stops at once, and -1.0 takes the project's default fade.
    if (r) SND_fn_vStopSoundRequestWithFade(r, RequestsSeconds(fRelease), ulCurve);
}

// Unlike a plain stop, a kill also drops the object's stored volume once its last request is gone.
// Excluded requests play on and keep the volume while they do.
void SND_fn_vKillObject(SND_tdhSoundObject hObject, int32_t lTypeId, const int32_t* pExcluded, uint32_t ulCount) {
    SND_ThreadSndLock oLock;
    RequestsKillObject(hObject, lTypeId, 0, 0, pExcluded, ulCount);
}

void SND_fn_vKillObjectWithFade(SND_tdhSoundObject hObject, int32_t lTypeId, float fRelease, uint32_t ulCurve,
                                const int32_t* pExcluded, uint32_t ulCount) {
    SND_ThreadSndLock oLock;
    RequestsKillObject(hObject, lTypeId, RequestsSeconds(fRelease), ulCurve, pExcluded, ulCount);
}

void SND_fn_vKillAllObjects(int32_t lTypeId, const int32_t* pExcluded, uint32_t ulCount) {
    SND_ThreadSndLock oLock;
    RequestsKillType(lTypeId, 0, 0, pExcluded, ulCount);
}

void SND_fn_vKillAllObjectsWithFade(int32_t lTypeId, float fRelease, uint32_t ulCurve, const int32_t* pExcluded,
                                    uint32_t ulCount) {
    SND_ThreadSndLock oLock;
    RequestsKillType(lTypeId, RequestsSeconds(fRelease), ulCurve, pExcluded, ulCount);
}

void SND_fn_vKillAllSoundObjects(float fRelease, uint32_t ulCurve, const int32_t* pExcluded, uint32_t ulCount) {
    SND_ThreadSndLock oLock;
    // Types are numbered from 0 up to the count, so this reaches each of them.
    const auto n = static_cast<int32_t>(SND_fn_ulGetSoundObjectTypeCount());
    for (int32_t lType = 0; lType < n; ++lType)
        RequestsKillType(lType, RequestsSeconds(fRelease), ulCurve, pExcluded, ulCount);
}

void SND_fn_vPauseSoundRequestWithFade(int32_t lRequestId, float fTime, uint32_t ulCurve) {
    SND_ThreadSndLock oLock;
    // An unknown id gives null, which the pause ignores.
    SND_fn_vPauseRequestWithFade(SND_fn_pFindRequest(lRequestId), fTime, ulCurve);
}

void SND_fn_vResumeSoundRequestWithFade(int32_t lRequestId, float fTime, uint32_t ulCurve) {
    SND_ThreadSndLock oLock;
    SND_fn_vResumeRequestWithFade(SND_fn_pFindRequest(lRequestId), fTime, ulCurve);
}

// Writes one public function: it takes the lock and makes the call for each listed request that
// passes the test. Both expressions may use r and the function's parameters, which the lambda
// captures.
#define REQUESTS_PAUSE_ENTRY(name, args, test, call)                      \
    void name args {                                                      \
        SND_ThreadSndLock oLock;                                          \
        RequestsForEach([&](SND_tdstSoundRequest* r) {                    \
            if (test) call;                                               \
        });                                                               \
    }

// The time of 0.0 selects the immediate pause and resume. All these functions share one count per
// request, so a request paused through its object and again through its type needs both resumes.
REQUESTS_PAUSE_ENTRY(SND_fn_vPauseObject, (SND_tdhSoundObject hObject, int32_t lTypeId),
                     r->hObject == hObject && r->lTypeId == lTypeId, SND_fn_vPauseRequestWithFade(r, 0.0f, 0))
REQUESTS_PAUSE_ENTRY(SND_fn_vResumeObject, (SND_tdhSoundObject hObject, int32_t lTypeId),
                     r->hObject == hObject && r->lTypeId == lTypeId, SND_fn_vResumeRequestWithFade(r, 0.0f, 0))
REQUESTS_PAUSE_ENTRY(SND_fn_vPauseObjectType, (int32_t lTypeId), r->lTypeId == lTypeId,
                     SND_fn_vPauseRequestWithFade(r, 0.0f, 0))
REQUESTS_PAUSE_ENTRY(SND_fn_vResumeObjectType, (int32_t lTypeId), r->lTypeId == lTypeId,
                     SND_fn_vResumeRequestWithFade(r, 0.0f, 0))
REQUESTS_PAUSE_ENTRY(SND_fn_vPauseAllObjectTypesButOne, (int32_t lTypeId), r->lTypeId != lTypeId,
                     SND_fn_vPauseRequestWithFade(r, 0.0f, 0))
REQUESTS_PAUSE_ENTRY(SND_fn_vResumeAllObjectTypesButOne, (int32_t lTypeId), r->lTypeId != lTypeId,
                     SND_fn_vResumeRequestWithFade(r, 0.0f, 0))
REQUESTS_PAUSE_ENTRY(SND_fn_vPauseAllObjectTypes, (), true, SND_fn_vPauseRequestWithFade(r, 0.0f, 0))
REQUESTS_PAUSE_ENTRY(SND_fn_vResumeAllObjectTypes, (), true, SND_fn_vResumeRequestWithFade(r, 0.0f, 0))
REQUESTS_PAUSE_ENTRY(SND_fn_vPauseSoundObjectWithFade,
                     (SND_tdhSoundObject hObject, int32_t lTypeId, float fTime, uint32_t ulCurve),
                     r->hObject == hObject && r->lTypeId == lTypeId, SND_fn_vPauseRequestWithFade(r, fTime, ulCurve))
REQUESTS_PAUSE_ENTRY(SND_fn_vResumeSoundObjectWithFade,
                     (SND_tdhSoundObject hObject, int32_t lTypeId, float fTime, uint32_t ulCurve),
                     r->hObject == hObject && r->lTypeId == lTypeId, SND_fn_vResumeRequestWithFade(r, fTime, ulCurve))
REQUESTS_PAUSE_ENTRY(SND_fn_vPauseSoundObjectTypeWithFade, (int32_t lTypeId, float fTime, uint32_t ulCurve),
                     r->lTypeId == lTypeId, SND_fn_vPauseRequestWithFade(r, fTime, ulCurve))
REQUESTS_PAUSE_ENTRY(SND_fn_vResumeSoundObjectTypeWithFade, (int32_t lTypeId, float fTime, uint32_t ulCurve),
                     r->lTypeId == lTypeId, SND_fn_vResumeRequestWithFade(r, fTime, ulCurve))
REQUESTS_PAUSE_ENTRY(SND_fn_vPauseAllSoundObjectTypesWithFade, (float fTime, uint32_t ulCurve), true,
                     SND_fn_vPauseRequestWithFade(r, fTime, ulCurve))
REQUESTS_PAUSE_ENTRY(SND_fn_vResumeAllSoundObjectTypesWithFade, (float fTime, uint32_t ulCurve), true,
                     SND_fn_vResumeRequestWithFade(r, fTime, ulCurve))
REQUESTS_PAUSE_ENTRY(SND_fn_vPauseAllSoundObjectTypesButOneWithFade, (int32_t lTypeId, float fTime, uint32_t ulCurve),
                     r->lTypeId != lTypeId, SND_fn_vPauseRequestWithFade(r, fTime, ulCurve))
REQUESTS_PAUSE_ENTRY(SND_fn_vResumeAllSoundObjectTypesButOneWithFade,
                     (int32_t lTypeId, float fTime, uint32_t ulCurve), r->lTypeId != lTypeId,
                     SND_fn_vResumeRequestWithFade(r, fTime, ulCurve))
#undef REQUESTS_PAUSE_ENTRY

// ---- Queries ----

bool SND_fn_bIsSoundObjectPlaying(SND_tdhSoundObject hObject, int32_t lTypeId) {
    SND_ThreadSndLock oLock;
    // Paused, waiting and fading requests count too, as they stay listed until they are destroyed.
    return RequestsAnyOf(hObject, lTypeId, false);
}

bool SND_fn_bIsAnySoundRequestPlaying() {
    SND_ThreadSndLock oLock;
    return g_stRequestList.pFirst != nullptr;
}

float SND_fn_fGetLengthSoundRequest(int32_t lRequestId) {
    SND_ThreadSndLock oLock;
    const SND_tdstSoundRequest* r = SND_fn_pFindRequest(lRequestId);
    // Only a request that plays a voice itself has a length; the other kinds answer -1.0 even when
    // a voice plays below them.
    if (!r || r->eKind != SND_E_REQUEST_VOICE) return -1.0f;
    return SND_fn_fGetResourcePlayLength(r->stVoice.ulResource);
}

namespace {

// Follows sub-requests down to the voice. -1.0 means there is no position, as for a request with
// several children.
float RequestsTreePosition(const SND_tdstSoundRequest* r) {
    switch (r->eKind) {
        case SND_E_REQUEST_VOICE:
            if (r->stVoice.ulSynthKind == 0) return SND_fn_fGetResourceVoicePosition(r->stVoice.lVoice);
            return RequestsHasVoice(r) ? SND_fn_fGetSynthContactPosition(RequestsSynthVoice(r)) : -1.0f;
        case SND_E_REQUEST_SWITCH: return r->pSubRequest ? RequestsTreePosition(r->pSubRequest) : -1.0f;
        // One that is still waiting has not begun, so it stands at 0.0.
        case SND_E_REQUEST_STOPNGO: return r->pSubRequest ? RequestsTreePosition(r->pSubRequest) : 0.0f;
        case SND_E_REQUEST_MULTI: return -1.0f;
    }
    return -1.0f;
}

}  // namespace

float SND_fn_fGetPosSoundRequest(int32_t lRequestId) {
    SND_ThreadSndLock oLock;
    if (lRequestId == -1) return -1.0f;
    const SND_tdstSoundRequest* r = SND_fn_pFindRequest(lRequestId);
    // -2.0 tells an id that is no longer listed from the -1.0 of a request without a position.
    return r ? RequestsTreePosition(r) : -2.0f;
}

// Applies to channels only and ends at the first match. The request plays on, but its voices stop
// being positional.
void SND_fn_vSetSoundObjectInvalid(int32_t lChannel, SND_tdhSoundObject hObject, int32_t lTypeId) {
    SND_ThreadSndLock oLock;
    if (lChannel == -1) return;
    for (SND_tdstSoundRequest* r = g_stRequestList.pFirst; r; r = r->pNext) {
        if (r->lChannel == lChannel && r->hObject == hObject && r->lTypeId == lTypeId) {
            r->bObjectValid = 0;
            return;
        }
    }
}

void SND_fn_vSetSoundRequestObjectValid(int32_t lRequestId, uint32_t bValid) {
    SND_ThreadSndLock oLock;
    // Any nonzero value is stored as 1; an unknown id is ignored.
    if (SND_tdstSoundRequest* r = SND_fn_pFindRequest(lRequestId)) r->bObjectValid = bValid ? 1 : 0;
}

// ---- Start and stop ----

void SND_fn_vInitRequests() {
    SND_ThreadSndLock oLock;
    // Runs first, so that no request of an earlier run is left when the ids start again at 1.
    SND_fn_vDesInitRequests();
    g_lRequestsNextId = 1;
}

// Takes the head anew on each pass, since destroying a waiting stop-and-go removes others from the
// list as well.
void SND_fn_vDesInitRequests() {
    SND_ThreadSndLock oLock;
    while (SND_tdstSoundRequest* r = g_stRequestList.pFirst) SND_fn_vDestroySoundRequest(r);
    g_stRequestList = {};
    // Lets the next update run even if this came from inside one.
    g_bRequestsUpdating = false;
}

// Fetches the values of a rolling, scraping or impact contact from the object's type. On false the
// contact's values are as the caller left them.
bool SND_fn_bAskSynthContact(const SND_tdstSoundRequest* pRequest, SND_tdstSynthContactRecord* pContact) {
    const SND_tdstSoundObjectType* pType = pRequest ? SND_fn_pstGetSoundObjectType(pRequest->lTypeId) : nullptr;
    if (!pType || !pContact) return false;
    SND_tdpfnSynthCallback pfn = nullptr;
    switch (pRequest->stVoice.ulSynthKind) {
        case SND_k_ulSynthImpact: pfn = pType->stSynth.pfnImpact; break;
        case SND_k_ulSynthRolling: pfn = pType->stSynth.pfnRolling; break;
        case SND_k_ulSynthScraping: pfn = pType->stSynth.pfnScraping; break;
        default: break;
    }
    if (!pfn) return false;
    // Only the values are written; the kind in the record is set by the caller.
    pfn(pRequest->hObject, pContact->a_ulValues);
    return true;
}

// Ends at most one contact of the object. It takes no lock of its own, so the caller has to hold
// it.
void SND_fn_vEndSynthContactOfObject(SND_tdhSoundObject hObject, int32_t lTypeId, uint32_t ulEndKind) {
    // Any end kind other than rolling is taken as scraping.
    const uint32_t ulKind = ulEndKind == SND_k_ulSynthEndRolling ? SND_k_ulSynthRolling : SND_k_ulSynthScraping;
    for (SND_tdstSoundRequest* r = SND_fn_pGetRequestList()->pFirst; r; r = r->pNext) {
        if (r->eKind != SND_E_REQUEST_VOICE || r->hObject != hObject || r->lTypeId != lTypeId ||
            r->stVoice.ulSynthKind != ulKind || !RequestsHasVoice(r))
            continue;
        SND_tdstSynthContact* pEntry = RequestsSynthVoice(r);
        // Contacts that are already over are passed by, so the end goes to one that still sounds.
        if (!pEntry || SND_fn_bIsSynthContactFinished(pEntry)) continue;
        // The contact ends softly; its request lives while it sounds.
        if (SND_fn_bStopSynthContact(pEntry) == 0) {
            // The contact is already at its end, so the destroy must not stop it a second time.
            r->stVoice.lVoice = -1;
            SND_fn_vDestroySoundRequest(r);
        }
        // Has to leave here after a destroy, because the loop would read on from a request that is
        // gone.
        return;
    }
}
