/*
 * Starts sound events from their data blocks, applies their rules to sound parameters and answers
 * questions about them. SND_fn_bStartSoundEvent picks a starter by the block's type; the switch,
 * multi and stop-and-go starters call it again for their sub-events, so one send can yield a tree
 * of requests linked by pSubRequest and stChildren. A resource request gets its parameters from
 * SND_fn_vApplyEventRules before its voice is asked for. Stops gather request ids first and look
 * each one up again, because stopping changes the list. The start and the rules pass share a
 * game-parameter block and a depth counter and take no lock themselves, so the caller must hold
 * the sound lock.
 */
#include "sound/events/detail/SND_Events.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "sound/core/SNDcore.h"
#include "sound/events/detail/SND_Micro.h"
#include "sound/events/detail/SND_Types.h"
#include "sound/events/detail/SND_Volumes.h"
#include "sound/include/SNDinclude.h"
#include "sound/voices/SNDvoicemanager.h"

namespace {

constexpr uint32_t kEvErrInvalid = 8;
constexpr uint32_t kEvErrMemory = 10;
constexpr uint32_t kEvErrType = 22;
// As a duration this stands for the project's default: evStartVolume replaces it by that default,
// and evStartStopNGo looks the default up to see whether there is any release to wait for.
constexpr SndReal kEvMinusOne = -SND_k_rOne;
// The lowest volume used here, -96 in 16.16 fixed point (-6291456). Fade-ins start from it and
// summed volumes are cut to it.
constexpr SndReal kEvFloor = static_cast<SndReal>(-96 * 65536);
// Events name events (switch, multi, stop-and-go): data may make a loop. A
// walk deeper than this is cut: no real event tree nests that far.
constexpr uint32_t kEvMaxDepth = 16;
constexpr uint32_t kEvDefaultRelease = SND_k_ulDefaultFadeOut;
constexpr uint32_t kEvDefaultVolumeFade = SND_k_ulDefaultVolumeFade;

// One block shared by all requests. SND_fn_vApplyEventRules refills it when an event asks for game
// values, and evStartResource hands its address to the voice start straight after, so between the
// two no other request may run its rules.
SND_tdstMultiLayerParams g_stEvGameParams = {};
// How deep the current start is nested (switch, stop-and-go and multi
// events start others), under the sound lock.
uint32_t g_ulEvStartDepth = 0;
// The next synthesis group id for contacts that share no voice, under the sound lock.
int32_t g_lEvNextSynthGroup = 0;

// The three arguments are passed on whatever the format uses; surplus ones are ignored by
// snprintf. Text longer than the buffer is cut, not overrun.
void evReport(uint32_t ulCode, const char* szFormat, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0) {
    char acText[320];
    std::snprintf(acText, sizeof acText, szFormat, a, b, c);
    SND_fn_vDisplayError(ulCode, acText);
}

uint32_t evWord(const _SND_tdstBlockEvent* p, uint32_t ulOffset) { return SND_fn_ulBlockWord(p, ulOffset); }
int32_t evInt(const _SND_tdstBlockEvent* p, uint32_t ulOffset) { return static_cast<int32_t>(evWord(p, ulOffset)); }
// Copies the bits of the word rather than converting its value: the data stores a float in the
// same four bytes.
float evFloat(const _SND_tdstBlockEvent* p, uint32_t ulOffset) {
    const uint32_t ul = evWord(p, ulOffset);
    float f;
    std::memcpy(&f, &ul, sizeof f);
    return f;
}
uint32_t evType(const _SND_tdstBlockEvent* p) { return evWord(p, SND_k_ulEventKind); }
uint32_t evEditorId(const _SND_tdstBlockEvent* p) { return evWord(p, SND_k_ulEventEditorId); }
// The types whose word at offset 8 is a resource index. Extra-all is tested on its own because the
// numbers up to it are not all resource types: SND_fn_vApplyEventRules has to leave the effect
// event out of that range.
bool evIsResourceType(uint32_t ulType) {
    return ulType == SND_E_EVENT_PLAY || (ulType >= SND_E_EVENT_EXTRA_PITCH && ulType <= SND_E_EVENT_EXTRA_PAN) ||
           ulType == SND_E_EVENT_EXTRA_ALL;
}
// Type 1 keeps its roll-off at 28 and its fade-in at 20; the extra types at 24 and 40.
uint32_t evRollOffOffset(uint32_t ulType) { return ulType == SND_E_EVENT_PLAY ? 28 : 24; }
// The curve follows the duration, so it is read at this offset plus 4. The four roll-off floats
// fill 28 to 43 for a play event and 24 to 39 for the extra types, which is why the extra types'
// fade-in begins at 40.
uint32_t evFadeInOffset(uint32_t ulType) { return ulType == SND_E_EVENT_PLAY ? 20 : 40; }

// Gives the block whatever its load state; null for index 0, which means no event, and when there
// is no object manager. Use evLoadedOf before playing or walking a block.
_SND_tdstBlockEvent* evBlockOfIndex(uint32_t ulIndex) {
    SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::PeekInstance();
    return pManager && ulIndex ? static_cast<_SND_tdstBlockEvent*>(pManager->GetObjectOf(ulIndex)) : nullptr;
}
uint32_t evIdOfIndex(uint32_t ulIndex) {
    SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::PeekInstance();
    const SND_tdstObjectEntry* pEntry = pManager && ulIndex ? pManager->GetEntry(ulIndex) : nullptr;
    return pEntry ? pEntry->ulId : 0;
}
_SND_tdstBlockEvent* evLoadedOf(uint32_t ulIndex) {
    _SND_tdstBlockEvent* p = evBlockOfIndex(ulIndex);
    return SND_fn_bIsEventLoaded(p) ? p : nullptr;
}

// A 16.16 value from a float of the game or the data: clamped to the word,
// NaN as 0.
SndReal evToReal(double d) {
    // NaN is the one value that differs from itself; the range tests below would both let it
    // through to the cast.
    if (!(d == d)) return 0;
    // Casting a double outside the integer's range is undefined, so both ends are cut first. The
    // cast then drops the fraction toward zero: 1.9 gives 1 and -1.9 gives -1.
    if (d >= 2147483647.0) return 0x7FFFFFFF;
    if (d <= -2147483648.0) return static_cast<SndReal>(0x80000000u);
    return static_cast<SndReal>(d);
}
// Seconds to 16.16, so 0.5 becomes 32768. Less than 1/65536 of a second comes out as 0, which the
// callers take as no fade.
SndReal evSeconds(float f) { return evToReal(static_cast<double>(f) * 65536.0); }

// The switch entries {atomic id, handle, value} and the multi list of handles.
struct EvSwitchEntry {
    uint32_t ulAtomicId;
    // Object-table index of the entry's event. It may name an event that is not loaded, so users
    // pass it through evLoadedOf.
    uint32_t ulHandle;
    // Compared with the number the type's switch callback returns for the object.
    int32_t lValue;
};
// Returns copies of the entries in data order, which matters because evStartSwitch takes the first
// one that matches. An event without a list gives an empty vector.
std::vector<EvSwitchEntry> evSwitchEntries(_SND_tdstBlockEvent* p) {
    std::vector<EvSwitchEntry> a;
    uint32_t ulCount = 0;
    const uint8_t* puc = SND_fn_pGetEventList(p, &ulCount);
    for (uint32_t i = 0; puc && i < ulCount; ++i) {
        const uint8_t* e = puc + i * SND_k_ulEventK11EntrySize;
        const uint32_t ulAtomicId = SND_fn_ulBlockWord(e, 0);
        // The entry's handle slot when the load filled it, else the event of
        // its atomic id in the table (never loaded from here).
        uint32_t ulHandle = SND_fn_ulBlockWord(e, 4);
        if (ulHandle == 0)
            if (SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::PeekInstance())
                ulHandle = pManager->FindIndex(ulAtomicId);
        a.push_back({ulAtomicId, ulHandle, static_cast<int32_t>(SND_fn_ulBlockWord(e, 8))});
    }
    return a;
}
// The list holds bare four-byte indices, so unlike a switch entry there is no atomic id to fall
// back on when one is 0.
std::vector<uint32_t> evMultiList(_SND_tdstBlockEvent* p) {
    std::vector<uint32_t> a;
    uint32_t ulCount = 0;
    const uint8_t* puc = SND_fn_pGetEventList(p, &ulCount);
    for (uint32_t i = 0; puc && i < ulCount; ++i) a.push_back(SND_fn_ulBlockWord(puc, i * 4));
    return a;
}

// Adds the child at the tail, keeping the order of the event's list. The child's links are
// overwritten without being undone, so it must not hang in another list at that moment.
void evAppendChild(SND_tdstRequestList* pList, SND_tdstSoundRequest* pChild) {
    pChild->pNext = nullptr;
    pChild->pPrevious = pList->pLast;
    if (pList->pLast) pList->pLast->pNext = pChild;
    else pList->pFirst = pChild;
    pList->pLast = pChild;
    pChild->pList = pList;
    ++pList->ulCount;
}

// The ids of the listed requests of an object and type (the list can change
// while they are stopped, so stops go by id).
std::vector<int32_t> evRequestIdsOf(SND_tdhSoundObject hObject, int32_t lTypeId) {
    std::vector<int32_t> a;
    for (SND_tdstSoundRequest* p = SND_fn_pGetRequestList()->pFirst; p; p = p->pNext)
        if (p->hObject == hObject && p->lTypeId == lTypeId) a.push_back(p->lRequestId);
    return a;
}

// Stops every node of a request's tree that plays the event.
void evStopTreePlaying(SND_tdstSoundRequest*& pRequest, uint32_t ulEvent, SndReal rRelease, uint32_t ulCurve,
                       uint32_t ulDepth) {
    // The pointer comes by reference so that, for a sub-request, the parent's own pSubRequest
    // field is what the stop is given. A node that matches is stopped as a whole and the search
    // does not go below it; its siblings are still visited.
    if (!pRequest || ulDepth > kEvMaxDepth) return;
    if (pRequest->hEvent.GetIndex() == ulEvent) {
        SND_fn_vStopSoundRequestWithFade(pRequest, rRelease, ulCurve);
        return;
    }
    if (pRequest->pSubRequest) evStopTreePlaying(pRequest->pSubRequest, ulEvent, rRelease, ulCurve, ulDepth + 1);
    for (SND_tdstSoundRequest* p = pRequest->stChildren.pFirst; p;) {
        // Read before the recursion, since stopping the child may unlink or free it.
        SND_tdstSoundRequest* pNext = p->pNext;
        SND_tdstSoundRequest* pChild = p;
        evStopTreePlaying(pChild, ulEvent, rRelease, ulCurve, ulDepth + 1);
        p = pNext;
    }
}

// Stop in every request of the object and type: every request with bAll,
// else the nodes playing the event (none for an event that is not there).
void evStopRequests(SND_tdhSoundObject hObject, int32_t lTypeId, bool bAll, uint32_t ulEvent, SndReal rRelease,
                    uint32_t ulCurve) {
    if (!bAll && ulEvent == 0) return;
    for (int32_t lId : evRequestIdsOf(hObject, lTypeId)) {
        // Looked up again by id because an earlier stop in this loop may have removed the request;
        // a stored pointer could dangle.
        SND_tdstSoundRequest* pRequest = SND_fn_pFindRequest(lId);
        if (!pRequest) continue;
        if (bAll) SND_fn_vStopSoundRequestWithFade(pRequest, rRelease, ulCurve);
        else evStopTreePlaying(pRequest, ulEvent, rRelease, ulCurve, 0);
    }
}

// True when the request or one below it, through pSubRequest or the children, was started from the
// event. Nodes deeper than kEvMaxDepth count as not playing it.
bool evTreePlays(const SND_tdstSoundRequest* pRequest, uint32_t ulEvent, uint32_t ulDepth) {
    if (!pRequest || ulDepth > kEvMaxDepth) return false;
    if (pRequest->hEvent.GetIndex() == ulEvent) return true;
    if (evTreePlays(pRequest->pSubRequest, ulEvent, ulDepth + 1)) return true;
    for (const SND_tdstSoundRequest* p = pRequest->stChildren.pFirst; p; p = p->pNext)
        if (evTreePlays(p, ulEvent, ulDepth + 1)) return true;
    return false;
}

// ---- Starts by type ----
struct EvSend {
    int32_t lChannel;
    SND_tdhSoundObject hObject;
    int32_t lTypeId;
    uint32_t ulReserved;
    // In seconds. Above 0 it replaces the event's own fade-in, or the release in a stop-and-go
    // event, together with ulCurve; otherwise the event's values are used.
    float fFadeIn;
    uint32_t ulCurve;
    // Ends up as the theme start of a resource request's parameters.
    uint32_t ulParam;
    uint32_t ulSynthParam;
    // When given, a resource request copies its starting parameters from here instead of computing
    // defaults and position.
    const _SoundParam* pSource;
};

// Sub-events go back through SND_fn_bStartSoundEvent, so the loaded test and the nesting bound
// apply to them too. True with a null request means the event did its work without leaving a
// request, as a stop or volume event does.
bool evStartIndex(const EvSend& s, uint32_t ulEvent, float fFadeIn, SND_tdstSoundRequest** ppRequest) {
    SND_tdhEventRef hEvent(ulEvent);
    return SND_fn_bStartSoundEvent(s.lChannel, s.hObject, s.lTypeId, hEvent, s.ulReserved, fFadeIn, s.ulCurve,
                                   s.ulParam, s.ulSynthParam, s.pSource, ppRequest);
}

void evDefaultParams(_SoundParam* p) {
    *p = _SoundParam{};
    p->rPitch = SND_k_rOne;
    // The middle of the 0 to 128 range to which SND_fn_vApplyEventRules limits a callback's pan.
    p->ucPan = 64;
    p->stRollOff = {-1.0f, -1.0f, -1.0f, -1.0f};
    p->ulThemeStart = SND_k_ulNoThemeStart;
}

// The group a new contact joins: that of the first voice request of the
// object and type playing the same synthesis resource, so that the contacts
// of one body sound through one voice; else a new one.
int32_t evSynthGroup(const SND_tdstSoundRequest* pRequest) {
    // Compares resources, so ulResource must already be set in the new request. The request itself
    // is passed over because its own group is still being decided.
    for (const SND_tdstSoundRequest* p = SND_fn_pGetRequestList()->pFirst; p; p = p->pNext)
        if (p != pRequest && p->eKind == SND_E_REQUEST_VOICE && p->hObject == pRequest->hObject &&
            p->lTypeId == pRequest->lTypeId && p->stVoice.ulSynthKind != 0 &&
            p->stVoice.ulResource == pRequest->stVoice.ulResource && p->stVoice.lSynthGroup >= 0)
            return p->stVoice.lSynthGroup;
    const int32_t lGroup = g_lEvNextSynthGroup;
    // Wraps before the sign bit: -1 means none.
    g_lEvNextSynthGroup = lGroup == INT32_MAX ? 0 : lGroup + 1;
    return lGroup;
}

// Starts the contact of a synthesis event (impact, rolling or scraping) with
// the values the type's callback gives; reported and false without a callback
// or when the synthesis layer refuses it.
bool evStartSynth(SND_tdstSoundRequest* pRequest, const _SND_tdstBlockEvent* pEvent, uint32_t ulSynthKind,
                  SND_tdstSoundObjectType* pType) {
    static const char* const s_aszMissing[] = {"Invalid Synth Impact Callback.", "Invalid Synth Rolling Callback.",
                                               "Invalid Synth Scraping Callback."};
    // The kind counted from impact: the contact number given to the callback, the choice of
    // starter below and the index into the messages above. Only the three kinds that begin a
    // contact may come here; evStartResource has returned before for the two that end one.
    const uint32_t ulContact = ulSynthKind - SND_k_ulSynthImpact;
    pRequest->stVoice.ulSynthKind = ulSynthKind;
    pRequest->stVoice.lSynthGroup = evSynthGroup(pRequest);
    SND_tdstSynthContactRecord stContact = {ulContact, {0, 0, 0, 0}};
    if (!SND_fn_bAskSynthContact(pRequest, &stContact)) {
        SND_fn_vDisplayError(kEvErrInvalid, s_aszMissing[ulContact]);
        return false;
    }
    const SND_tdhToolResource hResource(pRequest->stVoice.ulResource);
    // The group and not the request is the owner, which is how several contacts of one body come
    // to share a voice.
    const uintptr_t ulOwner = static_cast<uintptr_t>(pRequest->stVoice.lSynthGroup);
    const int32_t lPriority = evInt(pEvent, SND_k_ulEventPriority);
    const uint32_t ulCull = evWord(pEvent, SND_k_ulEventVoiceList);
    // Copied before the type's change marks are cleared below, so the starter still sees them.
    // Without a registered type the contact gets a default chain.
    const SND_EffectChainDesc stChain = pType ? pType->oEffectChain : SND_EffectChainDesc();
    const _SoundParam& p = pRequest->stParam;
    SND_tdstSynthContact* pEntry = nullptr;
    switch (ulContact) {
    case SND_k_ulContactImpact:
        pEntry = SND_fn_pstStartSynthImpact(ulOwner, hResource, p, stContact, lPriority, ulCull, stChain);
        break;
    case SND_k_ulContactRolling:
        pEntry = SND_fn_pstStartSynthRolling(ulOwner, hResource, p, stContact, lPriority, ulCull, stChain);
        break;
    default:
        pEntry = SND_fn_pstStartSynthScraping(ulOwner, hResource, p, stContact, lPriority, ulCull, stChain);
        break;
    }
    if (pType) {
        pType->oEffectChain.m_ulChainChanged = 0;
        pType->oEffectChain.m_ulParamsChanged = 0;
        pType->oEffectChain.m_ulEnablesChanged = 0;
    }
    if (!pEntry) return false;
    // For a synthesis request lVoice holds the address of the contact entry and not a resource
    // voice handle; a non-zero ulSynthKind tells the two apart. The entry's serial is kept beside
    // it.
    pRequest->stVoice.lVoice = reinterpret_cast<intptr_t>(pEntry);
    pRequest->stVoice.ulSynthSerial = pEntry->ulSerial;
    return true;
}

// Checks the resource, makes the request, fills its parameters, prepares the fade-in and then asks
// for the voice. Once the request exists, a refusal destroys it and leaves *ppRequest null, so the
// caller gets either a sounding request or none.
bool evStartResource(const EvSend& s, const SND_tdhEventRef& hEvent, _SND_tdstBlockEvent* pEvent,
                     SND_tdstSoundRequest** ppRequest) {
    const uint32_t ulType = evType(pEvent);
    const uint32_t ulResource = evWord(pEvent, 8);
    if (ulResource == 0 || !SND_fn_pstGetBlockResource(ulResource)) {
        evReport(kEvErrInvalid, "WARNING: Event 0x%x references an unloaded resource.", evEditorId(pEvent));
        return false;
    }
    const uint32_t ulSynthKind = evWord(pEvent, SND_k_ulEventSynthKind);
    // These two kinds end a contact the object already has. They make no request, so the start
    // succeeds with a null one.
    if (ulSynthKind == SND_k_ulSynthEndRolling || ulSynthKind == SND_k_ulSynthEndScraping) {
        SND_fn_vEndSynthContactOfObject(s.hObject, s.lTypeId, ulSynthKind);
        return true;
    }
    if (ulSynthKind > SND_k_ulSynthEndScraping) {
        evReport(kEvErrInvalid, "WARNING: Event 0x%x has an unknown synthesis kind.", evEditorId(pEvent));
        return false;
    }
    SND_tdstSoundRequest* pRequest = SND_fn_pstNewSoundRequest(s.lChannel, s.hObject, s.lTypeId, hEvent);
    if (!pRequest) return false;
    SND_tdstSoundObjectType* pType = SND_fn_pstGetSoundObjectType(s.lTypeId);

    SndReal rFade;
    uint32_t ulFadeCurve;
    // The game's fade wins over the event's and brings its own curve: 0.25 seconds gives 16384.
    // The event's duration is already 16.16 and is taken without conversion.
    if (s.fFadeIn > 0.0f) {
        rFade = evSeconds(s.fFadeIn);
        ulFadeCurve = s.ulCurve;
    } else {
        rFade = evInt(pEvent, evFadeInOffset(ulType));
        ulFadeCurve = evWord(pEvent, evFadeInOffset(ulType) + 4);
    }

    _SoundParam& stParam = pRequest->stParam;
    // A copied source skips the defaults and the positional computation altogether.
    if (s.pSource) {
        stParam = *s.pSource;
    } else {
        evDefaultParams(&stParam);
        stParam.lMicroCount = static_cast<int32_t>(SND_fn_ulGetMicroCount());
        SND_fn_vComputePositionalParams(s.lChannel, s.lTypeId, &stParam, true, s.hObject);
    }
    // Written after either branch, so that parameters copied from a source do not keep the object,
    // type and ids of another request.
    stParam.ulSoundObject = static_cast<uintptr_t>(s.hObject);
    stParam.lTypeId = s.lTypeId;
    stParam.lRequestId = pRequest->lRequestId;
    stParam.lEventEditorId = static_cast<int32_t>(evEditorId(pEvent));
    // The start is the request's first parameter pass.
    pRequest->bFirstSwitchPass = 1;
    // With bFirstSwitchPass raised, the rules read the event's first-pass switch mask. The flag is
    // lowered right after, so that later passes use the other mask.
    SND_fn_vApplyEventRules(pRequest, true, &stParam);
    pRequest->bFirstSwitchPass = 0;

    SND_tdstRequestTimedFade& stFadeIn = pRequest->stVoice.stFadeIn;
    // One unit is the shortest fade, and minus one stands for the default; 0 and other negative
    // values mean no fade. The volume is dropped to the floor here, after the rules pass, because
    // that pass works on the volume too and could raise it again.
    if (rFade >= 1 || rFade == kEvMinusOne) {
        stFadeIn.hTimer = SND_fn_hCreateGameTimer();
        stFadeIn.rDuration = rFade;
        stFadeIn.ulCurve = ulFadeCurve;
        stFadeIn.rOffset = 0;
        stParam.rVolume = kEvFloor;
    }
    stParam.ulThemeStart = s.ulParam;

    // Must be set before evStartSynth, which compares it with other requests to find a group and
    // builds the resource handle from it.
    pRequest->stVoice.ulResource = ulResource;
    if (ulSynthKind != 0) {
        if (!evStartSynth(pRequest, pEvent, ulSynthKind, pType)) {
            SND_fn_vDestroySoundRequest(pRequest);
            return false;
        }
        *ppRequest = pRequest;
        return true;
    }
    // Comes after the rules pass, which has put the event's game values into g_stEvGameParams, and
    // after the fade-in has lowered the volume, so the voice does not begin at full level.
    pRequest->stVoice.lVoice = SND_fn_lPlayResourceSnd(
        ulResource, pRequest->stVoice.lSharingSlot, &stParam, evInt(pEvent, SND_k_ulEventPriority),
        evWord(pEvent, SND_k_ulEventVoiceList), &g_stEvGameParams, pType ? &pType->oEffectChain : nullptr);
    if (pType) {
        pType->oEffectChain.m_ulChainChanged = 0;
        pType->oEffectChain.m_ulParamsChanged = 0;
        pType->oEffectChain.m_ulEnablesChanged = 0;
    }
    if (pRequest->stVoice.lVoice == SND_k_hNoResourceVoice) {
        SND_fn_vDestroySoundRequest(pRequest);
        return false;
    }
    // The fade-in starts when the voice really starts.
    const bool bWaiting = stFadeIn.hTimer != SND_k_hNoTimer &&
                          SND_fn_fGetResourceVoicePosition(pRequest->stVoice.lVoice) == 0.0f;
    // Position 0 is taken to mean that the voice has not begun to sound. Left running, the timer
    // would use up the fade before anything is heard.
    if (bWaiting) SND_fn_vPauseTimer(stFadeIn.hTimer);
    stFadeIn.ulWaitingForVoice = bWaiting ? 1 : 0;
    *ppRequest = pRequest;
    return true;
}

// Stops the object's requests and then plays the go event. When there is something to fade out,
// the request only notes the ids it waits for and returns without a sub-request; otherwise the go
// event starts here. Block words: stop event 8, go event 12, release 16, curve 20, go at once 24,
// stop all 28.
bool evStartStopNGo(const EvSend& s, const SND_tdhEventRef& hEvent, _SND_tdstBlockEvent* pEvent,
                    SND_tdstSoundRequest** ppRequest) {
    const uint32_t ulStop = evWord(pEvent, 8);
    const uint32_t ulGo = evWord(pEvent, 12);
    SndReal rRelease = evInt(pEvent, 16);
    uint32_t ulCurve = evWord(pEvent, 20);
    const bool bStopAll = evWord(pEvent, 28) != 0;
    // Decided from the event's own release, before the game's fade replaces it. With a release of
    // 0 and a game fade of 0.5 the old sounds fade over 32768, but the go event still starts at
    // once.
    bool bGoAtOnce = (rRelease == kEvMinusOne && SND_fn_ulGetProjectDefault(kEvDefaultRelease) == 0) ||
                     rRelease == 0 || evWord(pEvent, 24) != 0;
    if (s.fFadeIn > 0.0f) {
        rRelease = evSeconds(s.fFadeIn);
        ulCurve = s.ulCurve;
    }

    SND_tdstSoundRequest* pRequest = SND_fn_pstNewSoundRequest(s.lChannel, s.hObject, s.lTypeId, hEvent);
    if (!pRequest) return false;
    // The list of ids is made before anything is stopped, since a stopped request may leave the
    // list and could then no longer be found to wait for.
    if (!bGoAtOnce) {
        SND_tdstRequestIdList& stWait = pRequest->stWaitList;
        bool bOutOfMemory = false;
        for (SND_tdstSoundRequest* p = SND_fn_pGetRequestList()->pFirst; p && !bOutOfMemory; p = p->pNext) {
            if (p->hObject != s.hObject || p->lTypeId != s.lTypeId) continue;
            if (!bStopAll && (ulStop == 0 || !evTreePlays(p, ulStop, 0))) continue;
            // The nodes come from the sound allocator and must go back through SND_fn_vFreeSnd, as
            // the out-of-memory path below does.
            auto* pNode = static_cast<SND_tdstRequestIdNode*>(SND_fn_pvMallocSnd(sizeof(SND_tdstRequestIdNode)));
            if (!pNode) {
                bOutOfMemory = true;
                break;
            }
            *pNode = {p->lRequestId, nullptr, stWait.pLast, &stWait};
            if (stWait.pLast) stWait.pLast->pNext = pNode;
            else stWait.pFirst = pNode;
            stWait.pLast = pNode;
            ++stWait.ulCount;
        }
        if (bOutOfMemory) {
            // A partial list would wait for only some of the sounds, so it is freed and the event
            // falls back to going at once, which needs no list.
            while (SND_tdstRequestIdNode* pNode = stWait.pFirst) {
                stWait.pFirst = pNode->pNext;
                SND_fn_vFreeSnd(pNode);
            }
            stWait = {};
            evReport(kEvErrMemory, "Cannot launch StopNGo event correctly, out of memory.");
            bGoAtOnce = true;
        } else if (stWait.ulCount != 0) {
            evStopRequests(s.hObject, s.lTypeId, bStopAll, ulStop, rRelease, ulCurve);
            *ppRequest = pRequest;
            return true;
        }
    }
    // Reached when the go event need not wait: by the event's setting, for lack of memory, or
    // because nothing matching was playing.
    evStopRequests(s.hObject, s.lTypeId, bStopAll, ulStop, rRelease, ulCurve);
    EvSend stGo = s;
    // The synthesis parameter is not handed on. The fade passed below is 0 because the game's fade
    // was spent on the release, so the go event uses its own fade-in.
    stGo.ulSynthParam = 0;
    SND_tdstSoundRequest* pSub = nullptr;
    if (!evStartIndex(stGo, ulGo, 0.0f, &pSub)) {
        SND_fn_vDestroySoundRequest(pRequest);
        return false;
    }
    pRequest->pSubRequest = pSub;
    // The parent shows the parameters of what it plays. pSub is null when the go event leaves no
    // request, and the start still counts as done.
    if (pSub) pRequest->stParam = pSub->stParam;
    *ppRequest = pRequest;
    return true;
}

// Chooses and checks the sub-event before making the request, so a switch that has nothing loaded
// to play leaves nothing to undo.
bool evStartSwitch(const EvSend& s, const SND_tdhEventRef& hEvent, _SND_tdstBlockEvent* pEvent,
                   SND_tdstSoundRequest** ppRequest) {
    // Without a type or a callback the value is 0, and an entry listed for 0 can still match.
    SND_tdstSoundObjectType* pType = SND_fn_pstGetSoundObjectType(s.lTypeId);
    const int32_t lValue = pType && pType->stCallbacks.pfn_lGetSwitchValue
                               ? pType->stCallbacks.pfn_lGetSwitchValue(s.hObject, evInt(pEvent, 12))
                               : 0;
    // The default event, kept when no entry has the value. If a matching entry is not loaded, the
    // start fails instead of falling back to it.
    uint32_t ulChosen = evWord(pEvent, 16);
    for (const EvSwitchEntry& e : evSwitchEntries(pEvent)) {
        if (e.lValue != lValue) continue;
        if (!evLoadedOf(e.ulHandle)) {
            evReport(kEvErrInvalid, "SwitchEvent 0x%x trying to play an unloaded sound event 0x%x.",
                     evEditorId(pEvent), e.ulAtomicId);
            return false;
        }
        ulChosen = e.ulHandle;
        break;
    }
    if (!evLoadedOf(ulChosen)) return false;
    SND_tdstSoundRequest* pRequest = SND_fn_pstNewSoundRequest(s.lChannel, s.hObject, s.lTypeId, hEvent);
    if (!pRequest) return false;
    // Kept with the request, as the value its sub-event was chosen by.
    pRequest->lSwitchValue = lValue;
    SND_tdstSoundRequest* pSub = nullptr;
    if (!evStartIndex(s, ulChosen, s.fFadeIn, &pSub)) {
        SND_fn_vDestroySoundRequest(pRequest);
        return false;
    }
    pRequest->pSubRequest = pSub;
    if (pSub) pRequest->stParam = pSub->stParam;
    *ppRequest = pRequest;
    return true;
}

// Starts the listed events in order, all or nothing: when one is not loaded or fails, the parent
// is destroyed with the children already attached. An empty list still gives a request, without
// children.
bool evStartMulti(const EvSend& s, const SND_tdhEventRef& hEvent, _SND_tdstBlockEvent* pEvent,
                  SND_tdstSoundRequest** ppRequest) {
    SND_tdstSoundRequest* pRequest = SND_fn_pstNewSoundRequest(s.lChannel, s.hObject, s.lTypeId, hEvent);
    if (!pRequest) return false;
    bool bFirst = true;
    for (uint32_t ulHandle : evMultiList(pEvent)) {
        if (!evLoadedOf(ulHandle)) {
            evReport(kEvErrInvalid, "MultiEvent 0x%x trying to play an unloaded sound event 0x%x.",
                     evEditorId(pEvent), evIdOfIndex(ulHandle));
            SND_fn_vDestroySoundRequest(pRequest);
            return false;
        }
        SND_tdstSoundRequest* pChild = nullptr;
        if (!evStartIndex(s, ulHandle, s.fFadeIn, &pChild)) {
            SND_fn_vDestroySoundRequest(pRequest);
            return false;
        }
        // A listed event that leaves no request, such as a stop, has done its work and needs no
        // place in the tree.
        if (!pChild) continue;
        // The parent takes its parameters from the first child that has a request, which need not
        // be the first event in the list.
        if (bFirst) pRequest->stParam = pChild->stParam;
        bFirst = false;
        evAppendChild(&pRequest->stChildren, pChild);
    }
    *ppRequest = pRequest;
    return true;
}

// Acts at once and makes no request. A channel other than -1 fades that track in the voice
// manager; otherwise the word at 8 chooses between the whole type and this object alone.
bool evStartVolume(const EvSend& s, _SND_tdstBlockEvent* pEvent) {
    const SndReal rTarget = evInt(pEvent, 12);
    SndReal rTime = evInt(pEvent, 16);
    uint32_t ulCurve = evWord(pEvent, 20);
    // The default duration comes with its own curve, so the curve in the event is ignored here.
    if (rTime == kEvMinusOne) {
        rTime = static_cast<SndReal>(SND_fn_ulGetProjectDefault(kEvDefaultVolumeFade));
        ulCurve = SND_fn_ulGetProjectDefaultCompanion(kEvDefaultVolumeFade);
    }
    const int32_t lChannel = evInt(pEvent, 24);
    if (lChannel != -1) {
        if (CVoiceManager* pManager = SND_fn_pGetVoiceManager())
            pManager->FadeMTTTrack(rTarget, rTime, ulCurve, evInt(pEvent, 28), lChannel);
    } else if (evWord(pEvent, 8) != 0) {
        SND_fn_vSetTypeVolumeWithFade(s.lTypeId, rTarget, rTime, ulCurve);
    } else {
        ChangeVolumeForObjectWithFade(s.hObject, s.lTypeId, rTarget, rTime, ulCurve);
    }
    return true;
}

// ---- Queries ----
struct EvWalk {
    int32_t lState = 0;
    // Gathered from the resources met; the top bit says that some event was not loaded or lay too
    // deep.
    uint32_t ulFlags = 0;
    // Bit 0 is set by a 3D event and bit 1 by one that is not, so 3 means the tree has both. The
    // top bit has the same meaning as in ulFlags.
    uint32_t ulSpatial = 0;
    int32_t lChannel = -2;
    bool bChannelSet = false;
    bool bChannelMixed = false;
};

// Remembers the first channel and notes when a later one differs: 3, 3, 5 leaves channel 3 with
// the mixed mark, which the description reports as -2.
void evWalkChannel(EvWalk& w, int32_t lChannel) {
    if (!w.bChannelSet) {
        w.lChannel = lChannel;
        w.bChannelSet = true;
    } else if (w.lChannel != lChannel) {
        w.bChannelMixed = true;
    }
}

int32_t evWalk(uint32_t ulIndex, EvWalk& w, uint32_t ulDepth);

// Children: 2 as soon as one gives 2, else 1 when all give 1, else 0.
int32_t evWalkChildren(const std::vector<uint32_t>& aChildren, EvWalk& w, uint32_t ulDepth) {
    bool bAny2 = false, bAll1 = !aChildren.empty();
    for (uint32_t ul : aChildren) {
        // There is no early way out once a 2 is found: the walk also gathers flags and channels,
        // and those of the remaining children would be lost.
        const int32_t l = evWalk(ul, w, ulDepth + 1);
        bAny2 = bAny2 || l == 2;
        bAll1 = bAll1 && l == 1;
    }
    return bAny2 ? 2 : bAll1 ? 1 : 0;
}

// Returns the state of the event and adds what it finds to w. An event that cannot be walked gives
// 0 and sets the top bits, so the caller can tell a gap from a plain 0.
int32_t evWalk(uint32_t ulIndex, EvWalk& w, uint32_t ulDepth) {
    _SND_tdstBlockEvent* p = evLoadedOf(ulIndex);
    if (!p || ulDepth > kEvMaxDepth) {
        w.ulFlags |= 0x80000000u;
        w.ulSpatial |= 0x80000000u;
        return 0;
    }
    const uint32_t ulType = evType(p);
    if (evIsResourceType(ulType)) {
        const uint32_t ulResource = evWord(p, 8);
        w.ulSpatial |= evWord(p, SND_k_ulEvent3D) ? 1u : 2u;
        SND_fn_vGetResourceFlags(ulResource, &w.ulFlags);
        evWalkChannel(w, SND_fn_lGetResourceMTTChannel(ulResource));
        return SND_fn_pstGetBlockResource(ulResource) ? SND_fn_lGetResourceState(ulResource) : 0;
    }
    switch (ulType) {
        case SND_E_EVENT_STOPNGO:
            return evWalk(evWord(p, 12), w, ulDepth + 1);
        case SND_E_EVENT_SWITCH: {
            std::vector<uint32_t> a;
            for (const EvSwitchEntry& e : evSwitchEntries(p)) a.push_back(e.ulHandle);
            // The default event is walked as well, since the object's value is not known here and
            // any of them may be the one played.
            a.push_back(evWord(p, 16));
            return evWalkChildren(a, w, ulDepth);
        }
        case SND_E_EVENT_MULTI:
            return evWalkChildren(evMultiList(p), w, ulDepth);
        default:
            // Events that play nothing give 0, so a multi event with one of these can no longer
            // give 1: states 1 and 0 make 0, while 2 and 0 still make 2.
            return 0;
    }
}

bool evTrackModes(uint32_t ulIndex, VeskVector<uint32_t>* pModes, uint32_t ulDepth);

// The children must agree: the first non-empty list becomes the result and the others must equal
// it in length and order. Empty lists are passed over. pModes has to be empty on entry, because
// its length is compared with that of a single child.
bool evTrackModesOfChildren(const std::vector<uint32_t>& aChildren, VeskVector<uint32_t>* pModes, uint32_t ulDepth) {
    bool bHaveFirst = false;
    for (uint32_t ul : aChildren) {
        VeskVector<uint32_t> oChild;
        if (!evTrackModes(ul, &oChild, ulDepth + 1)) return false;
        if (oChild.GetCount() == 0) continue;
        if (!bHaveFirst) {
            for (uint32_t i = 0; i < oChild.GetCount(); ++i) pModes->PushBack(oChild[i]);
            bHaveFirst = true;
            continue;
        }
        if (oChild.GetCount() != pModes->GetCount()) return false;
        for (uint32_t i = 0; i < oChild.GetCount(); ++i)
            if (oChild[i] != (*pModes)[i]) return false;
    }
    return true;
}

bool evTrackModes(uint32_t ulIndex, VeskVector<uint32_t>* pModes, uint32_t ulDepth) {
    _SND_tdstBlockEvent* p = evLoadedOf(ulIndex);
    if (!p || ulDepth > kEvMaxDepth) return false;
    const uint32_t ulType = evType(p);
    if (evIsResourceType(ulType)) return SND_fn_bGetResourceTrackPositionModes(evWord(p, 8), pModes);
    switch (ulType) {
        case SND_E_EVENT_STOPNGO:
            return evTrackModes(evWord(p, 12), pModes, ulDepth + 1);
        case SND_E_EVENT_SWITCH: {
            std::vector<uint32_t> a;
            for (const EvSwitchEntry& e : evSwitchEntries(p)) a.push_back(e.ulHandle);
            return evTrackModesOfChildren(a, pModes, ulDepth);
        }
        case SND_E_EVENT_MULTI:
            return evTrackModesOfChildren(evMultiList(p), pModes, ulDepth);
        default:
            // Known types that play nothing give false without a report, which also makes a multi
            // event that lists one of them fail.
            if (ulType > SND_E_EVENT_MULTI) SND_fn_vDisplayError(kEvErrType, "Unknown sound event type.");
            return false;
    }
}

// The elements an event plays, as the editor ids they are found by: an
// event that plays a resource is one element, and so is a switch event (it
// plays one of its entries, chosen by the object's value when it starts); a
// multi event gathers the elements of every listed event in order, a
// stop-and-go those of its go event. Stop, volume and effect events play
// nothing and add none. False for an event that is not loaded (itself or a
// sub-event), an unknown type, or a walk deeper than the bound.
bool evPlayList(uint32_t ulIndex, std::vector<uint32_t>* pIds, uint32_t ulDepth) {
    _SND_tdstBlockEvent* p = evLoadedOf(ulIndex);
    if (!p || ulDepth > kEvMaxDepth) return false;
    const uint32_t ulType = evType(p);
    if (evIsResourceType(ulType) || ulType == SND_E_EVENT_SWITCH) {
        // The index is turned into the atomic id and that into the editor id. Nothing is taken
        // back when a later sub-event fails, so the list counts only when the whole walk returns
        // true.
        pIds->push_back(SND_fn_ulGetEditorIdFromAtomicId(evIdOfIndex(ulIndex)));
        return true;
    }
    switch (ulType) {
        case SND_E_EVENT_STOPNGO:
            return evPlayList(evWord(p, 12), pIds, ulDepth + 1);
        case SND_E_EVENT_MULTI:
            for (uint32_t ulChild : evMultiList(p))
                if (!evPlayList(ulChild, pIds, ulDepth + 1)) return false;
            return true;
        case SND_E_EVENT_STOP:
        case SND_E_EVENT_STOP_ALL:
        case SND_E_EVENT_EFFECT:
        case SND_E_EVENT_VOLUME:
            return true;
        default:
            SND_fn_vDisplayError(kEvErrType, "Unknown sound event type.");
            return false;
    }
}

// A resource (0x2...), sound data (0x3...) or streamed sound data (0x5...) id.
bool evIsDataId(uint32_t ulId) {
    // The class is the top four bits: 0x30000012 shifted by 28 gives 3.
    const uint32_t ulClass = ulId >> 28;
    return ulClass == 2 || ulClass == 3 || ulClass == 5;
}

// True when the request, or one below it, was started from the object with this id or plays a
// resource that is, or takes its sound data from, that object.
bool evDepends(const SND_tdstSoundRequest* pRequest, uint32_t ulAtomicId, uint32_t ulDepth) {
    if (!pRequest || ulDepth > kEvMaxDepth) return false;
    const uint32_t ulEvent = pRequest->hEvent.GetIndex();
    if (evIdOfIndex(ulEvent) == ulAtomicId) return true;
    // Takes the block whatever its load mark, so that a request is still found while its data is
    // being taken away.
    _SND_tdstBlockEvent* p = evBlockOfIndex(ulEvent);
    if (p && evIsDataId(ulAtomicId) && evIsResourceType(evType(p))) {
        const uint32_t ulResource = evWord(p, 8);
        if (evIdOfIndex(ulResource) == ulAtomicId) return true;
        if (_tdstBlockResourceMem* pResource = SND_fn_pstGetBlockResource(ulResource)) {
            // The id may be that of the sound data and not of the resource, so the link from the
            // resource to its data is followed one step.
            const uint32_t ulData = SND_fn_ulGetResourceSndDataHandle(pResource);
            if (ulData && evIdOfIndex(ulData) == ulAtomicId) return true;
        }
    }
    if (evDepends(pRequest->pSubRequest, ulAtomicId, ulDepth + 1)) return true;
    for (const SND_tdstSoundRequest* c = pRequest->stChildren.pFirst; c; c = c->pNext)
        if (evDepends(c, ulAtomicId, ulDepth + 1)) return true;
    return false;
}

}  // namespace

bool SND_fn_bIsEventLoaded(const _SND_tdstBlockEvent* pEvent) {
    // Only the value 1 counts as loaded; a null block does not.
    return pEvent && SND_fn_ulBlockWord(pEvent, SND_k_ulEventInitialised) == 1;
}

const SND_tdstMultiLayerParams* SND_fn_pstGetGameParamValues() { return &g_stEvGameParams; }

// Needs the sound lock. True means the event was carried out, not that a request exists: stop,
// volume and effect events and the end of a contact leave *ppRequest null. On false *ppRequest is
// null as well.
bool SND_fn_bStartSoundEvent(int32_t lChannel, SND_tdhSoundObject hObject, int32_t lTypeId,
                             const SND_tdhEventRef& hEvent, uint32_t ulReserved, float fFadeIn, uint32_t ulCurve,
                             uint32_t ulParam, uint32_t ulSynthParam, const _SoundParam* pSource,
                             SND_tdstSoundRequest** ppRequest) {
    if (!ppRequest) return false;
    *ppRequest = nullptr;
    _SND_tdstBlockEvent* pEvent = hEvent.GetObjectPtr();
    if (!SND_fn_bIsEventLoaded(pEvent)) {
        // The editor id lies in the block, so without a block the message gives the reference's
        // own id.
        evReport(kEvErrInvalid, "Zaver3O cannot play event 0x%x; event is not loaded.",
                 pEvent ? evEditorId(pEvent) : hEvent.GetId());
        return false;
    }
    // Bounds events that start one another in a loop. The counter is 0 for an outer start, so
    // sixteen nested starts are let through and the seventeenth is refused, which makes the
    // starters above it undo their requests.
    if (g_ulEvStartDepth >= kEvMaxDepth) {
        evReport(kEvErrInvalid, "Zaver3O cannot play event 0x%x; its events nest too deep.", evEditorId(pEvent));
        return false;
    }
    // Lowers the counter on whichever return is taken; a missed decrement would in time make plain
    // events look too deep.
    struct EvDepth {
        EvDepth() { ++g_ulEvStartDepth; }
        ~EvDepth() { --g_ulEvStartDepth; }
    } oDepth;
    const EvSend s = {lChannel, hObject, lTypeId, ulReserved, fFadeIn, ulCurve, ulParam, ulSynthParam, pSource};
    const uint32_t ulType = evType(pEvent);
    if (evIsResourceType(ulType)) return evStartResource(s, hEvent, pEvent, ppRequest);
    switch (ulType) {
        case SND_E_EVENT_STOP: {
            SndReal rRelease = evInt(pEvent, 12);
            uint32_t ulStopCurve = evWord(pEvent, 16);
            evStopRequests(hObject, lTypeId, false, evWord(pEvent, 8), rRelease, ulStopCurve);
            return true;
        }
        // This type names no event, so its release and curve sit one word earlier than in a stop
        // event.
        case SND_E_EVENT_STOP_ALL:
            evStopRequests(hObject, lTypeId, true, 0, evInt(pEvent, 8), evWord(pEvent, 12));
            return true;
        case SND_E_EVENT_STOPNGO:
            return evStartStopNGo(s, hEvent, pEvent, ppRequest);
        case SND_E_EVENT_EFFECT:
            SND_fn_vSetSoundEffect(evInt(pEvent, 8));
            return true;
        case SND_E_EVENT_VOLUME:
            return evStartVolume(s, pEvent);
        case SND_E_EVENT_SWITCH:
            return evStartSwitch(s, hEvent, pEvent, ppRequest);
        case SND_E_EVENT_MULTI:
            return evStartMulti(s, hEvent, pEvent, ppRequest);
        default:
            SND_fn_vDisplayError(kEvErrType, " Invalid type of Sound Event ");
            return false;
    }
}

// Turns the event's data and the type's callbacks into parameters. Without bPositional only the
// volumes are applied. Bits in ucFlags are set here but not cleared, so the caller must hand in
// flags that do not carry over an older event's choices.
void SND_fn_vApplyEventRules(SND_tdstSoundRequest* pRequest, bool bPositional, _SoundParam* pParam) {
    if (!pRequest || !pParam) return;
    SND_fn_vApplyRequestVolumes(pRequest, pParam);
    if (!bPositional) return;
    _SND_tdstBlockEvent* pEvent = pRequest->hEvent.GetObjectPtr();
    if (!pEvent) return;
    const uint32_t ulType = evType(pEvent);
    SND_tdstSoundObjectType* pType = SND_fn_pstGetSoundObjectType(pRequest->lTypeId);
    const SND_tdstSoundObjectTypeCallbacks* pCallbacks = pType ? &pType->stCallbacks : nullptr;
    const SND_tdhSoundObject hObject = pRequest->hObject;

    if (evIsResourceType(ulType)) {
        const uint32_t ulAt = evRollOffOffset(ulType);
        const _RollOffParam stRollOff = {evFloat(pEvent, ulAt), evFloat(pEvent, ulAt + 4), evFloat(pEvent, ulAt + 8),
                                         evFloat(pEvent, ulAt + 12)};
        // An event without its own roll-off has -2 in all four. A single other value makes the
        // whole set count: with {-2, -2, -2, 50} the three -2 are copied too.
        if (stRollOff.fSaturation != -2.0f || stRollOff.fClamp != -2.0f || stRollOff.fFadeStart != -2.0f ||
            stRollOff.fFadeEnd != -2.0f) {
            pParam->stRollOff = stRollOff;
            pParam->ucFlags |= SND_k_ucParamOwnRollOff;
        }
    }
    if (evWord(pEvent, SND_k_ulEventDoppler) == 0) pParam->ucFlags |= SND_k_ucParamNoDoppler;
    if (evWord(pEvent, SND_k_ulEvent3D) == 0) pParam->ucFlags |= SND_k_ucParam2D;

    // A random pitch of 0 means none was drawn. The play event's factor multiplies what stands
    // here: 0.5 on the unit pitch gives 32768.
    SndReal rPitch = pRequest->stVoice.rRandomPitch ? pRequest->stVoice.rRandomPitch : SND_k_rOne;
    if (ulType == SND_E_EVENT_PLAY) {
        const float fFactor = evFloat(pEvent, 16);
        if (fFactor != 1.0f) rPitch = evToReal(static_cast<double>(rPitch) * fFactor);
    }

    if (ulType >= SND_E_EVENT_EXTRA_PITCH && ulType <= SND_E_EVENT_EXTRA_ALL && ulType != SND_E_EVENT_EFFECT &&
        pCallbacks && pCallbacks->pfn_vGetExtraParams) {
        SndReal a_rA[3], a_rB[3];  // pitch, volume, pan
        bool a_bUse[3] = {ulType == SND_E_EVENT_EXTRA_PITCH, ulType == SND_E_EVENT_EXTRA_VOLUME,
                          ulType == SND_E_EVENT_EXTRA_PAN};
        // Extra-all packs A and B of each value into one twin word, at 12, 16 and 20, and a zero
        // word means the value is not used. The single types keep A and B as full words at 12 and
        // 16; all three slots get them, but a_bUse lets only one count.
        if (ulType == SND_E_EVENT_EXTRA_ALL) {
            for (uint32_t i = 0; i < 3; ++i) {
                const SndRealTwin t = evWord(pEvent, 12 + 4 * i);
                a_bUse[i] = t != 0;
                SND_fn_vSndRealTwinToSndReal(t, &a_rA[i], &a_rB[i]);
            }
        } else {
            for (uint32_t i = 0; i < 3; ++i) {
                a_rA[i] = evInt(pEvent, 12);
                a_rB[i] = evInt(pEvent, 16);
            }
        }
        float fPitch = 0.0f, fPan = 0.0f, fVolume = 0.0f;
        SND_tdhEventRef hCopy(pRequest->hEvent);
        // A null pointer tells the callback that the value is not wanted. The results start at 0,
        // so a callback that writes nothing leaves B alone in the formula.
        pCallbacks->pfn_vGetExtraParams(hObject, hCopy, a_bUse[0] ? &fPitch : nullptr, a_bUse[2] ? &fPan : nullptr,
                                        a_bUse[1] ? &fVolume : nullptr);
        // Computes A times v plus B with both coefficients brought back from 16.16: A 131072
        // (2.0), B -65536 (-1.0) and v 0.75 give 0.5.
        auto line = [&](uint32_t i, float v) { return v * (a_rA[i] / 65536.0) + a_rB[i] / 65536.0; };
        if (a_bUse[0]) {
            const double dFactor = line(0, fPitch);
            const double dPitch = dFactor * rPitch;
            // Written as a negated test so that NaN is caught along with 0 and negative values.
            // The unit pitch then replaces the whole product, random pitch included.
            if (!(dPitch > 0.0)) {
                SND_fn_vDisplayError(kEvErrInvalid,
                                     "The resulting pitch of the Extra_Pitch event callback was below 0. Verify "
                                     "Coefficient A and B of the Extra Pitch (or Extra All) event");
                rPitch = SND_k_rOne;
            } else {
                rPitch = evToReal(dPitch);
            }
        }
        if (a_bUse[1]) {
            const double dVolume = line(1, fVolume);
            // The result is added to the volume already there: -10 on -90 would make -100 and is
            // cut to -96. The sum is made in 64 bits so that it cannot wrap before the cut. A
            // result above 0 leaves the volume as it was.
            if (dVolume < -96.0) {
                pParam->rVolume = kEvFloor;
            } else if (dVolume <= 0.0) {
                const int64_t llSum = static_cast<int64_t>(pParam->rVolume) + evToReal(dVolume * 65536.0);
                pParam->rVolume = llSum < kEvFloor ? kEvFloor : static_cast<SndReal>(llSum);
            }
        }
        if (a_bUse[2]) {
            double dPan = line(2, fPan);
            // The negated test sends NaN to 0. Bounding to 0 and 128 comes before the cast so that
            // the value fits the byte.
            dPan = !(dPan > 0.0) ? 0.0 : dPan > 128.0 ? 128.0 : dPan;
            pParam->ucPan = static_cast<uint8_t>(static_cast<int32_t>(dPan));
            pParam->ucFlags |= SND_k_ucParam2D;
        }
    }
    pParam->rPitch = rPitch;

    // The values are asked for once per parameter set: ulSwitchValuesPresent stops a second round,
    // and values brought along by a copied source stay as they are.
    if (evWord(pEvent, SND_k_ulEventSwitchValues) != 0 && !pParam->ulSwitchValuesPresent && pCallbacks &&
        pCallbacks->pfn_lGetSwitchValue) {
        const uint32_t ulMask =
            evWord(pEvent, pRequest->bFirstSwitchPass ? SND_k_ulEventFirstSwitchMask : SND_k_ulEventSwitchMask);
        for (uint32_t i = 0; i < SND_k_ulSwitchValueCount; ++i)
            if (ulMask & (1u << i))
                pParam->a_lSwitchValues[i] = pCallbacks->pfn_lGetSwitchValue(hObject, static_cast<int32_t>(i));
        pParam->ulSwitchValuesPresent = 1;
    }

    const uint32_t ulParamMask = evWord(pEvent, SND_k_ulEventGameParamMask);
    const uint32_t ulFlagMask = evWord(pEvent, SND_k_ulEventGameFlagMask);
    if ((ulParamMask || ulFlagMask) && pCallbacks) {
        // The mask is cleared and all 32 parameters are rewritten, with 0 for those not asked for,
        // so nothing of the previous request's object shows through. An event with both masks
        // empty leaves the block untouched.
        g_stEvGameParams.ulSwitchMask = 0;
        for (uint32_t i = 0; i < 32; ++i) {
            const bool bParam = (ulParamMask & (1u << i)) && pCallbacks->pfn_fGetGameParam;
            g_stEvGameParams.a_fParams[i] = bParam ? pCallbacks->pfn_fGetGameParam(hObject, i) : 0.0f;
            if ((ulFlagMask & (1u << i)) && pCallbacks->pfn_bGetGameFlag && pCallbacks->pfn_bGetGameFlag(hObject, i))
                g_stEvGameParams.ulSwitchMask |= 1u << i;
        }
    }

    // The callback fills the multitrack fields itself. Without it, or when it returns false, the
    // counts go to 0 so that old entries are not taken for valid ones.
    if (!pCallbacks || !pCallbacks->pfn_bGetMultitrackData || !pCallbacks->pfn_bGetMultitrackData(hObject, pParam)) {
        pParam->ulExtraPositionCount = 0;
        pParam->ulTrackOcclusionCount = 0;
        pParam->ulTrackRollOffCount = 0;
    }
    // Differs from the multitrack case: with no callback the occlusion already in the parameters
    // stays, and only a callback that returns false clears it.
    if (pCallbacks && pCallbacks->pfn_bGetSourceEffectData && !pCallbacks->pfn_bGetSourceEffectData(hObject, pParam)) {
        pParam->stOcclusion.ulGroupCount = 0;
        pParam->stOcclusion.fObstruction = 0.0f;
    }
}

bool SND_fn_bIsRequestUsingAtomicObject(const SND_tdstSoundRequest* pRequest, uint32_t ulAtomicId) {
    return evDepends(pRequest, ulAtomicId, 0);
}

// Collects the ids of the listed requests that depend on the object, then destroys them without a
// fade, since the data they play from is about to go. bSilent drops the report and nothing else.
// Takes no lock itself.
void SND_fn_vStopEventsUsingAtomicObject(uint32_t ulAtomicId, bool bSilent) {
    std::vector<int32_t> aIds;
    for (SND_tdstSoundRequest* p = SND_fn_pGetRequestList()->pFirst; p; p = p->pNext)
        if (evDepends(p, ulAtomicId, 0)) aIds.push_back(p->lRequestId);
    for (int32_t lId : aIds) {
        SND_tdstSoundRequest* pRequest = SND_fn_pFindRequest(lId);
        if (!pRequest) continue;
        if (!bSilent) {
            _SND_tdstBlockEvent* pEvent = pRequest->hEvent.GetObjectPtr();
            evReport(kEvErrInvalid,
                     "WARNING: Atomic Event Object 0x%08x (editor id = 0x%08x) needed to be stopped because atomic "
                     "object 0x%8x is being unloaded.\nThe gamedata should be modified so that never happens again.",
                     pRequest->hEvent.GetId(), pEvent ? evEditorId(pEvent) : 0, ulAtomicId);
        }
        SND_fn_vDestroySoundRequest(pRequest);
    }
}

// Fills in what ulRequestMask asks for. Kind, state and channel are reset even when not asked for,
// while flags and spatial keep the caller's values unless they are requested and the event is
// loaded.
void SND_fn_bGetSoundEventDescription(const SND_tdhEventRef& hEvent, SND_tdstEventDescription* pDescription) {
    if (!pDescription) return;
    SND_ThreadSndLock oLock;
    const uint32_t ulMask = pDescription->ulRequestMask;
    pDescription->ulKind = 1;
    pDescription->ulState = 0;
    pDescription->lChannel = -2;
    _SND_tdstBlockEvent* pEvent = hEvent.GetObjectPtr();
    if (!SND_fn_bIsEventLoaded(pEvent)) {
        SND_fn_vDisplayError(kEvErrInvalid, "fn_bGetSoundEventDescription> pstEventDesc is invalid (NULL)");
        return;
    }
    const uint32_t ulType = evType(pEvent);
    pDescription->ulSynthKind = evWord(pEvent, SND_k_ulEventSynthKind);
    // Kinds are the types moved up by one, with 0 kept: type 3 gives 4 and type 12 gives 13.
    // Anything higher gives 1, the value set for an event that is not loaded.
    if (ulMask & SND_k_ulDescKind) pDescription->ulKind = ulType == 0 ? 0 : ulType <= 12 ? ulType + 1 : 1;
    if (!(ulMask & (SND_k_ulDescState | SND_k_ulDescFlags | SND_k_ulDescSpatial | SND_k_ulDescChannel))) return;
    EvWalk w;
    const int32_t lState = evWalk(hEvent.GetIndex(), w, 0);
    if (ulMask & SND_k_ulDescState) pDescription->ulState = static_cast<uint32_t>(lState);
    if (ulMask & SND_k_ulDescFlags) pDescription->ulFlags = w.ulFlags;
    // The top bit also stands for a tree in which no event that plays a resource was met, so 0 is
    // not returned.
    if (ulMask & SND_k_ulDescSpatial) pDescription->ulSpatial = w.ulSpatial ? w.ulSpatial : 0x80000000u;
    if (ulMask & SND_k_ulDescChannel) pDescription->lChannel = w.bChannelMixed ? -2 : w.lChannel;
}

// Only events that play a resource directly have a length. The others give -1, among them switch
// and multi events, whose sub-events are not looked at.
float SND_fn_fGetLengthSoundEvent(const SND_tdhEventRef& hEvent) {
    SND_ThreadSndLock oLock;
    _SND_tdstBlockEvent* pEvent = hEvent.GetObjectPtr();
    if (!SND_fn_bIsEventLoaded(pEvent)) return -1.0f;
    const uint32_t ulType = evType(pEvent);
    if (evIsResourceType(ulType)) return SND_fn_fGetResourcePlayLength(evWord(pEvent, 8));
    if (ulType > SND_E_EVENT_MULTI) SND_fn_vDisplayError(kEvErrType, "Invalid sound event type.");
    return -1.0f;
}

bool SND_fn_bGetEventTrackPositionModes(const SND_tdhEventRef& hEvent, uint32_t ulCapacity, uint32_t* pulModes,
                                        uint32_t* pulCount) {
    SND_ThreadSndLock oLock;
    VeskVector<uint32_t> oModes;
    const bool bOk = evTrackModes(hEvent.GetIndex(), &oModes, 0);
    const uint32_t ulCount = oModes.GetCount();
    // Writes no more than the capacity, while pulCount receives the full number: six modes with
    // room for four gives four written and a count of 6. A caller may thus pass a null pulModes
    // first to learn the size.
    for (uint32_t i = 0; pulModes && i < ulCount && i < ulCapacity; ++i) pulModes[i] = oModes[i];
    if (pulCount) *pulCount = ulCount;
    return bOk;
}

bool SND_fn_bGetEventPlayList(const SND_tdhEventRef& hEvent, uint32_t ulMax, uint32_t* pulIds, uint32_t* pulCount) {
    SND_ThreadSndLock oLock;
    std::vector<uint32_t> aIds;
    const bool bWalked = evPlayList(hEvent.GetIndex(), &aIds, 0);
    // Here the count is what was written and not what was found: five elements with ulMax 3 give
    // three ids, a count of 3 and the result false.
    const uint32_t ulCount = bWalked && pulIds ? static_cast<uint32_t>(aIds.size() < ulMax ? aIds.size() : ulMax) : 0;
    for (uint32_t i = 0; i < ulCount; ++i) pulIds[i] = aIds[i];
    if (pulCount) *pulCount = ulCount;
    // A list cut short, or one without an element, is no list.
    return bWalked && pulIds && !aIds.empty() && aIds.size() <= ulMax;
}

int32_t SND_fn_lGetLatestPlayingSoundRequest(const SND_tdhEventRef& hEvent) {
    SND_ThreadSndLock oLock;
    if (!SND_fn_bIsEventLoaded(hEvent.GetObjectPtr())) return -1;
    // Takes the first match in list order and compares the listed request's own event only; an
    // event playing as part of a switch or multi event is not found through its parent.
    for (SND_tdstSoundRequest* p = SND_fn_pGetRequestList()->pFirst; p; p = p->pNext)
        if (p->hEvent.GetIndex() == hEvent.GetIndex()) return p->lRequestId;
    return -1;
}

void SND_fn_vStopEventBeforeUnloadSound(const SND_tdhEventRef& hEvent) {
    SND_ThreadSndLock oLock;
    const uint32_t ulEvent = hEvent.GetIndex();
    if (ulEvent == 0) return;
    _SND_tdstBlockEvent* pEvent = hEvent.GetObjectPtr();
    // Read now, while the block is there, because it is needed for the reports and for the types'
    // last-event fields after the requests have gone.
    const uint32_t ulEditorId = pEvent ? evEditorId(pEvent) : 0;
    // Any request whose tree holds the event goes: a sub-request left behind
    // would keep reading the unloaded block.
    std::vector<int32_t> aIds;
    for (SND_tdstSoundRequest* p = SND_fn_pGetRequestList()->pFirst; p; p = p->pNext)
        if (evTreePlays(p, ulEvent, 0)) aIds.push_back(p->lRequestId);
    for (int32_t lId : aIds) {
        SND_tdstSoundRequest* pRequest = SND_fn_pFindRequest(lId);
        if (!pRequest) continue;
        evReport(kEvErrInvalid,
                 "WARNING: Event 0x%x needed to be stopped because it is being unloaded. The gamedata should be "
                 "modified so that never happens again.",
                 ulEditorId);
        SND_fn_vDestroySoundRequest(pRequest);
    }
    const uint32_t ulTypes = SND_fn_ulGetSoundObjectTypeCount();
    for (uint32_t i = 0; i < ulTypes; ++i) {
        SND_tdstSoundObjectType* pType = SND_fn_pstGetSoundObjectType(static_cast<int32_t>(i));
        // lLastEvent holds an editor id. It is set to -1 so that the type does not go on naming an
        // event that is no longer loaded.
        if (pType && pType->lLastEvent == static_cast<int32_t>(ulEditorId)) pType->lLastEvent = -1;
    }
}

// The event handle is the event's object-table index.
float SND_fn_bGetInaudibleDistance(intptr_t lSoundObject, int32_t lTypeId, intptr_t hEvent) {
    // Tested before the cast to 32 bits, which would otherwise turn a larger value into the index
    // of some other event.
    if (hEvent <= 0 || hEvent > intptr_t(UINT32_MAX)) return -1.0f;
    SND_ThreadSndLock oLock;
    const SND_tdhEventRef hRef(static_cast<uint32_t>(hEvent));
    const _SND_tdstBlockEvent* pEvent = hRef.GetObjectPtr();
    if (!pEvent) return -1.0f;
    if (!SND_fn_bIsRegisteredSoundObjectType(lTypeId)) {
        SND_fn_vDisplayError(kEvErrInvalid, "SND_fn_bGetInaudibleDistance has been called with invalid type id.");
        return -1.0f;
    }
    // The roll-off a request of this event on this object would start with.
    _SoundParam stParam{};
    // The type's roll-off is computed first and the event's own then replaces it, the precedence a
    // start gives them. When neither marks a roll-off as its own, the answer is -1.
    SND_fn_vComputeTypeRollOff(static_cast<SND_tdhSoundObject>(lSoundObject), lTypeId, &stParam);
    if (SND_fn_bGetEventRollOff(pEvent, &stParam.stRollOff)) stParam.ucFlags |= SND_k_ucParamOwnRollOff;
    return (stParam.ucFlags & SND_k_ucParamOwnRollOff) ? stParam.stRollOff.fFadeEnd : -1.0f;
}
