/*
 * Starts, delays, tracks, queries and stops sound events for game objects. A play is checked
 * against its event, sound type and channel limit, sent to the sound engine, then recorded in the
 * interface's playing or body list; a third list holds delayed plays until
 * SND_fn_vStartDuePendingPlays finds them due. Each play that starts counts one on its channel,
 * and dropping its entry gives that room back. Talk adds a request and priority on the object's
 * sound component and a talk mix flag on the interface. Pause, object volume and triggered sound
 * actions use the same interface and manager data.
 */
#include "engine/audio/gamesound/detail/SND_Play.h"

#include "engine/foundation/memory/MEM.h"
#include "engine/audio/gamesound/detail/SND_Callbacks.h"
#include "engine/audio/gamesound/detail/SND_Component.h"
#include "engine/audio/gamesound/detail/SND_Controls.h"
#include "engine/audio/gamesound/detail/SND_EventRecords.h"
#include "engine/audio/gamesound/detail/SND_Interface.h"
#include "engine/audio/gamesound/detail/SND_Manager.h"
#include "engine/audio/gamesound/detail/SND_Mix.h"
#include "engine/audio/gamesound/detail/SND_Resources.h"
#include "engine/audio/gamesound/SND_Services.h"
#include "engine/audio/gamesound/detail/SND_Volumetric.h"
#include "engine/foundation/base/BAS.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "sound/core/SNDcore.h"
#include "sound/events/SND_Engine.h"
#include "sound/spatial/VPSP.h"


namespace {

constexpr const char* k_szPlayUnit = "SND_VeskInterface_Actions";
// Either of these status bits is enough to make SND_fn_lPlayEventOnObject refuse an object that
// carries the sound identity.
constexpr uint16_t k_uwPlayGoneStatus = 0x18;

// Events are passed as pointers to an id slot, so there are two ways to have none: no slot at all,
// or a slot holding -1. Callers must test this before they read the id.
bool playEventIsNone(const int32_t* plEvent) { return !plEvent || *plEvent == -1; }

// The sound engine answers a handle for any id; only a loaded event plays.
bool playEventLoaded(const SND_tdhEventRef& hEvent) { return hEvent.GetIndex() != 0 && hEvent.GetObjectPtr(); }

const SND_tdstSoundType* playType(uint8_t ucType) {
    const SND_tdstSoundManagerData* d = SND_g_pstSoundManagerData;
    // The sound type comes from event records: one past the table reads nothing.
    if (!d || ucType >= d->ucSoundTypeCount || ucType >= SND_k_SoundTypes) return nullptr;
    return &d->astSoundTypes[ucType];
}

// Gives null for a channel past the loaded count or past the fixed table, so callers must test the
// result before they touch the counter.
SND_tdstChannel* playChannel(uint8_t ucChannel) {
    SND_tdstSoundManagerData* d = SND_g_pstSoundManagerData;
    if (!d || ucChannel >= d->ucChannelCount || ucChannel >= SND_k_Channels) return nullptr;
    return &d->astChannels[ucChannel];
}

void playCountUp(uint8_t ucChannel) {
    if (SND_tdstChannel* c = playChannel(ucChannel)) ++c->ucPlaying;
}

// The test for zero matters because ucPlaying is unsigned: after SND_fn_vReleasePlayLists has
// reset the counters, one more decrement would wrap and make the channel look full.
void playCountDown(uint8_t ucChannel) {
    SND_tdstChannel* c = playChannel(ucChannel);
    if (c && c->ucPlaying) --c->ucPlaying;
}

// The address itself serves as the sound engine's object handle. A play, a volume change and a
// kill therefore reach the same sound object only when they are given the same pointer.
SND_tdhSoundObject playSoundObject(const void* pv) {
    return pv ? reinterpret_cast<SND_tdhSoundObject>(pv) : SND_k_hNoSoundObject;
}

// The lists store untyped pointers, so T must be the entry type of the list passed in; nothing
// here checks it.
template <class T>
T* playAt(BAS_st_Array<void*>& a, uint32_t i) {
    return static_cast<T*>(*BAS_fn_pGetElement(&a, i));
}

// Takes entry i out of a list (the last one moves into its place), counts
// its channel down and frees it.
template <class T>
void playForget(BAS_st_Array<void*>& a, uint32_t i) {
    T* e = playAt<T>(a, i);
    playCountDown(e->ucChannel);
    BAS_fn_vSwapRemoveAt(&a, i);
    MEM_fn_vFree(e);
}

// A null plEvent matches every event, and bAnyObject makes poObject irrelevant. Events are
// compared by slot address, not by the id in the slot. No channel is counted down, because a
// waiting play has not been counted up yet.
void playDropPending(SND_cl_VeskInterface* itf, const int32_t* plEvent, OBJ_cl_GameObject* poObject, bool bAnyObject) {
    for (uint32_t i = 0; i < itf->m_stPendingPlays.m_ulCount;) {
        auto* p = playAt<SND_tdstPendingPlay>(itf->m_stPendingPlays, i);
        const bool bEvent = !plEvent || p->plEvent == plEvent;
        const bool bObject = bAnyObject || p->poObject == poObject;
        if (bEvent && bObject) {
            // The last entry moves into place i, so i stays put here and the moved entry is tested
            // on the next round.
            BAS_fn_vSwapRemoveAt(&itf->m_stPendingPlays, i);
            MEM_fn_vFree(p);
        } else {
            ++i;
        }
    }
}

// The end of an object's talk when its sounds are stopped (the callback
// manager's lock is held); true when the talk mix must be applied again.
bool playEndTalk(SND_cl_VeskInterface* itf, SND_tdstObjectSoundComponent* c) {
    if (c->ucGR3Running) c->ucGR3PauseRequest = 1;
    if (c->ucBlinking) c->ucBlinkStopRequest = 1;
    // The subtitle and talk fields are cleared only when the subtitle on the interface belongs to
    // this component's own talk request; another speaker's subtitle is left alone.
    if (itf->m_lSubtitleRequest == -1 || itf->m_lSubtitleRequest != c->lTalkRequest) return false;
    itf->m_lSubtitleKey = -1;
    itf->m_lSubtitleRequest = -1;
    c->fLipValue1 = 0.0f;
    c->fLipValue2 = 0.0f;
    c->ulLipCode1 = SND_k_LipNone;
    c->ulLipCode2 = SND_k_LipNone;
    c->lTalkRequest = -1;
    // Only the component that raised the talk mix may lower it. The caller is asked to apply the
    // mix again only if the interface flag was still up as well.
    if (!c->ucRaisedTalkMix) return false;
    c->ucRaisedTalkMix = 0;
    if (!itf->m_ucTalkMixActive) return false;
    itf->m_ucTalkMixActive = 0;
    return true;
}

// The talk fields are read by the marker callback on the sound engine's threads.
void playSetTalk(SND_tdstObjectSoundComponent* c, int32_t lRequest, int32_t lPriority) {
    SND_fn_vLockCallbackMgr(k_szPlayUnit, __LINE__);
    c->lTalkRequest = lRequest;
    c->lTalkPriority = lPriority;
    SND_fn_vUnlockCallbackMgr();
}

// A fade of zero or less takes the plain stop, and lCurve is then ignored.
void playStopRequest(int32_t lRequest, float fFade, int32_t lCurve) {
    if (fFade > 0.0f) SND_fn_vStopRequestWithFade(lRequest, fFade, uint32_t(lCurve));
    else SND_fn_vStopRequest(lRequest);
}

void playKillObject(SND_tdhSoundObject h, int32_t lType, float fFade, int32_t lCurve) {
    if (fFade > 0.0f) SND_fn_vKillObjectWithFade(h, lType, fFade, uint32_t(lCurve), nullptr, 0);
    else SND_fn_vKillObject(h, lType, nullptr, 0);
}

void playBankEvent(SND_tdstBankEventAction* a, OBJ_cl_GameObject* poCaller) {
    SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    // Counted before the once-only test, so blocked firings count too. With flag bit 0 set, the
    // first firing brings the count to 1 and goes on, while the second brings it to 2 and returns.
    ++a->stHeader.ulFireCount;
    if ((a->stHeader.ucFlags & 1) && a->stHeader.ulFireCount > 1) return;
    // The action may hold an object of its own; that hold is released before the caller's object
    // takes the field, since the old pointer is lost by the assignment.
    if (a->ucUseCaller) {
        SND_fn_vReleaseHeldObject(a->pvObject);
        a->pvObject = poCaller;
    }
    auto* o = static_cast<OBJ_cl_GameObject*>(a->pvObject);
    SND_tdstObjectSoundComponent* c = OBJ_fn_pGetSoundComponent(o);
    if (c && a->ulBankSlot < SND_k_ComponentBanks) {
        SND_tdstSoundBank* b = SND_fn_pGetComponentBank(c, a->ulBankSlot);
        if (b && !b->ucFailed && a->ucEventIndex < SND_fn_ulGetBankEventCount(b)) {
            const SND_tdstEventRecord* r = SND_fn_pGetBankEvent(b, a->ucEventIndex);
            if (r && r->plIdSlot) {
                // A delayed play has no request id yet, so lRequest is written only on the
                // immediate path and keeps its earlier value otherwise.
                if (a->fDelay > 0.0f)
                    SND_fn_vAddPendingPlay(r->plIdSlot, r->ucDefaultSoundType, r->ucDefaultChannel, a->fDelay, o, 0,
                                           0, 0, 0.0f);
                else
                    a->lRequest = SND_fn_lPlayEventOnObject(o, itf, r->plIdSlot, r->ucDefaultSoundType,
                                                            r->ucDefaultChannel, 0, 0.0f);
            }
        }
    }
    // The caller's object was only borrowed for this firing.
    if (a->ucUseCaller) a->pvObject = nullptr;
}

}  // namespace

// ---- Plays -----------------------------------------------------------------------------------

bool SND_fn_bChannelHasRoom(uint8_t ucChannel) {
    // Channel 0 has no limit. Any other channel must exist in the table and be below its maximum:
    // with ucMaxPlaying 4, a play is accepted at 3 and refused at 4.
    if (ucChannel == 0) return true;
    const SND_tdstChannel* c = playChannel(ucChannel);
    return c && c->ucPlaying < c->ucMaxPlaying;
}

// Returns the sound engine's request id, or -1 when nothing was started. An entry and a channel
// count exist only for a play that returned an id, so an early return has nothing to undo.
int32_t SND_fn_lPlayEventOnObject(OBJ_cl_GameObject* poObject, SND_cl_VeskInterface* poInterface,
                                  const int32_t* plEvent, uint8_t ucSoundType, uint8_t ucChannel, int32_t lCurve,
                                  float fFadeIn) {
    SND_cl_VeskInterface* itf = poInterface ? poInterface : SND_fn_poGetInterface();
    if (!itf || !SND_fn_bInterfaceReady()) return -1;
    // Set before the event is checked, so even a call with no event marks the first play as done.
    itf->m_ucFirstPlayDone = 1;
    if (playEventIsNone(plEvent)) return -1;
    const SND_tdstSoundType* t = playType(ucSoundType);
    if (!t) return -1;
    const SND_tdhEventRef hEvent(SND_fn_hGetSoundEventHandleFromEditorId(uint32_t(*plEvent)));
    if (!playEventLoaded(hEvent)) return -1;
    SND_tdhSoundObject hObject = SND_k_hNoSoundObject;
    // A sound type with ucNoObject plays without a sound object, yet the entry below still records
    // poObject, so stops and queries by object can find it.
    if (poObject && !t->ucNoObject) {
        hObject = playSoundObject(poObject);
        // The component's stored volume is sent before the request, so the sound starts at the
        // object's own level.
        if (const SND_tdstObjectSoundComponent* c = OBJ_fn_pGetSoundComponent(poObject))
            SND_fn_vSetObjectVolume(itf, poObject, c->fVolume, 0.0f, 0);
    }
    if (!SND_fn_bSoundEnabled() || !SND_fn_bChannelHasRoom(ucChannel)) return -1;
    if (poObject && (poObject->m_ulIdentity & OBJ_k_Id_Sound)) {
        if (poObject->m_uwStatus & k_uwPlayGoneStatus) return -1;
        SND_fn_vRegisterGaoInfo(poObject);
    }
    const int32_t lRequest =
        SND_fn_lSendSoundRequest(hObject, t->lSoundObjectType, hEvent, 0, fFadeIn, uint32_t(lCurve), 0xFFF);
    if (lRequest == -1) return -1;
    auto* e = static_cast<SND_tdstPlayingEvent*>(MEM_fn_pvAlloc(sizeof(SND_tdstPlayingEvent)));
    *e = SND_tdstPlayingEvent{lRequest, plEvent, poObject, ucSoundType, ucChannel, {-1, -1}};
    *BAS_fn_pAppend(&itf->m_stPlayingEvents) = e;
    // Paired with the count down in playForget: an entry removed from the list in any other way
    // would keep its place on the channel.
    playCountUp(ucChannel);
    return lRequest;
}

// Plays one talk sound per object, ranked by priority. A finished talk is cleared first, a running
// one is replaced only by a higher priority, and the new request is then stored on the component.
// Returns -1 when refused or when the play fails.
int32_t SND_fn_lPlayTalkEvent(SND_cl_VeskInterface* poInterface, const int32_t* plEvent, uint8_t ucSoundType,
                              uint8_t ucChannel, OBJ_cl_GameObject* poObject, uint32_t ulTalkPriority, int32_t lCurve,
                              float fFadeIn) {
    SND_cl_VeskInterface* itf = poInterface ? poInterface : SND_fn_poGetInterface();
    SND_tdstObjectSoundComponent* c = OBJ_fn_pGetSoundComponent(poObject);
    if (!itf || !c || !SND_fn_bInterfaceReady()) return -1;
    const bool bPlaying = c->lTalkRequest != -1 && SND_fn_bIsSoundRequestPlaying(c->lTalkRequest);
    if (c->lTalkRequest != -1 && !bPlaying) playSetTalk(c, -1, -1);
    if (!plEvent) return -1;
    // Equal priority does not interrupt: a running talk at 5 refuses 5 and below and gives way to
    // 6. The stored value is cast back to unsigned so that large priorities keep their order.
    if (c->lTalkRequest != -1 && uint32_t(c->lTalkPriority) >= ulTalkPriority) return -1;
    if (c->lTalkRequest != -1) {
        // Stopping through the list also frees the old talk's channel place, which the new talk
        // may need to pass the room check on the same channel.
        SND_fn_vStopPlayingRequest(itf, c->lTalkRequest, 0.0f, 0);
        SND_fn_vLockCallbackMgr(k_szPlayUnit, __LINE__);
        // The old line's subtitle goes with it, but only if the interface is still showing that
        // request.
        if (itf->m_lSubtitleRequest == c->lTalkRequest) {
            itf->m_lSubtitleKey = -1;
            itf->m_lSubtitleRequest = -1;
        }
        c->lTalkRequest = -1;
        c->lTalkPriority = -1;
        SND_fn_vUnlockCallbackMgr();
    }
    const int32_t lRequest = SND_fn_lPlayEventOnObject(poObject, itf, plEvent, ucSoundType, ucChannel, lCurve, fFadeIn);
    if (lRequest == -1) {
        playSetTalk(c, -1, -1);
        return -1;
    }
    // The component that switches the mix on is marked as its owner, which is what playEndTalk
    // looks for later. A second speaker finds the flag already up and does not become owner.
    if (ucSoundType == SND_k_TalkSoundType && !itf->m_ucTalkMixActive) {
        itf->m_ucTalkMixActive = 1;
        c->ucRaisedTalkMix = 1;
        SND_fn_vReapplyTalkMix();
    }
    playSetTalk(c, lRequest, int32_t(ulTalkPriority));
    return lRequest;
}

// Plays an event on one body of an object rather than on the object itself. If no body is found,
// or the type takes no object, the request is still sent, with no sound object.
int32_t SND_fn_lPlayEventOnBody(OBJ_cl_GameObject* poObject, const int32_t* plEvent, uint8_t ucSoundType,
                                uint8_t ucChannel, uint32_t ulBody) {
    SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    if (!itf || !SND_fn_bInterfaceReady() || playEventIsNone(plEvent)) return -1;
    const SND_tdstSoundType* t = playType(ucSoundType);
    if (!t) return -1;
    const SND_tdhEventRef hEvent(SND_fn_hGetSoundEventHandleFromEditorId(uint32_t(*plEvent)));
    if (!playEventLoaded(hEvent)) return -1;
    if (poObject) SND_fn_vRegisterGaoInfo(poObject);
    void* pvBody = nullptr;
    if (poObject && (poObject->m_ulIdentity & OBJ_k_Id_Dynamics) && !t->ucNoObject)
        pvBody = SND_g_stServices.m_pfnGetBody(poObject, ulBody);
    if (pvBody) {
        if (const SND_tdstObjectSoundComponent* c = OBJ_fn_pGetSoundComponent(poObject))
            SND_fn_vSetObjectVolume(itf, poObject, c->fVolume, 0.0f, 0);
    }
    if (!SND_fn_bSoundEnabled() || !SND_fn_bChannelHasRoom(ucChannel)) return -1;
    auto* e = static_cast<SND_tdstBodyEvent*>(MEM_fn_pvAlloc(sizeof(SND_tdstBodyEvent)));
    *e = SND_tdstBodyEvent{-1, plEvent, poObject, ucSoundType, ucChannel, pvBody, 0};
    // Remembers where the append will land, so that a refused request can take its own entry out
    // again. The entry is already in the list, with request -1, while the request is being sent.
    const uint32_t ulAt = itf->m_stBodyEvents.m_ulCount;
    *BAS_fn_pAppend(&itf->m_stBodyEvents) = e;
    const int32_t lRequest =
        SND_fn_lSendSoundRequest(playSoundObject(pvBody), t->lSoundObjectType, hEvent, 0, 0.0f, 0, 0xFFF);
    if (lRequest == -1) {
        // Removed by hand instead of through playForget, because the channel has not been counted
        // up at this point and must not be counted down.
        BAS_fn_vSwapRemoveAt(&itf->m_stBodyEvents, ulAt);
        MEM_fn_vFree(e);
        return -1;
    }
    e->lRequest = lRequest;
    e->lStarted = -1;
    playCountUp(ucChannel);
    return lRequest;
}

// Only the event is checked here. Sound type, channel room and the object's state are judged when
// the play falls due, so a delayed play can still come to nothing.
void SND_fn_vAddPendingPlay(const int32_t* plEvent, uint8_t ucSoundType, uint8_t ucChannel, float fDelay,
                            OBJ_cl_GameObject* poObject, uint8_t ucTalk, uint32_t ulTalkPriority, int32_t lCurve,
                            float fFadeIn) {
    SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    if (!itf || !SND_fn_bInterfaceReady() || playEventIsNone(plEvent)) return;
    if (!playEventLoaded(SND_tdhEventRef(SND_fn_hGetSoundEventHandleFromEditorId(uint32_t(*plEvent))))) return;
    auto* p = static_cast<SND_tdstPendingPlay*>(MEM_fn_pvAlloc(sizeof(SND_tdstPendingPlay)));
    *p = SND_tdstPendingPlay{plEvent,       poObject, fDelay,      SND_fn_dGetSoundTime(), ulTalkPriority, lCurve,
                             fFadeIn,       ucSoundType, ucChannel, ucTalk};
    *BAS_fn_pAppend(&itf->m_stPendingPlays) = p;
}

void SND_fn_vStartDuePendingPlays() {
    SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    if (!itf || !SND_fn_bInterfaceReady()) return;
    const double dNow = SND_fn_dGetSoundTime();
    for (uint32_t i = 0; i < itf->m_stPendingPlays.m_ulCount;) {
        auto* p = playAt<SND_tdstPendingPlay>(itf->m_stPendingPlays, i);
        // Due once the recorded time plus the delay has been reached: recorded at 10.0 with a
        // delay of 0.5, it waits at 10.4 and starts at 10.5.
        if (p->dRecordTime + double(p->fDelay) > dNow) {
            ++i;
            continue;
        }
        // Taken out first: the play may add or drop pending plays itself.
        const SND_tdstPendingPlay st = *p;
        BAS_fn_vSwapRemoveAt(&itf->m_stPendingPlays, i);
        MEM_fn_vFree(p);
        if (st.ucTalk)
            SND_fn_lPlayTalkEvent(itf, st.plEvent, st.ucSoundType, st.ucChannel, st.poObject, st.ulTalkPriority,
                                  st.lCurve, st.fFadeIn);
        else
            SND_fn_lPlayEventOnObject(st.poObject, itf, st.plEvent, st.ucSoundType, st.ucChannel, st.lCurve,
                                      st.fFadeIn);
        // The list may have been reordered by the play, so the old index means nothing and the
        // scan starts over.
        i = 0;
    }
}

// ---- Queries ---------------------------------------------------------------------------------

bool SND_fn_bIsPendingPlay(const int32_t* plEvent, OBJ_cl_GameObject* poObject) {
    SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    if (!itf || !SND_fn_bInterfaceReady()) return false;
    for (uint32_t i = 0; i < itf->m_stPendingPlays.m_ulCount; ++i) {
        const auto* p = playAt<SND_tdstPendingPlay>(itf->m_stPendingPlays, i);
        // Both the slot address and the object must match; a null poObject finds only plays that
        // were queued without an object.
        if (p->plEvent == plEvent && p->poObject == poObject) return true;
    }
    return false;
}

// Answers from the playing list, not from the sound engine, and does not look at body events. A
// null object gives false, so plays without an object have to be asked for through
// SND_fn_bIsEventPlayingOnAnyObject.
bool SND_fn_bIsEventPlaying(const int32_t* plEvent, OBJ_cl_GameObject* poObject) {
    SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    if (!itf || !poObject || !SND_fn_bInterfaceReady()) return false;
    for (uint32_t i = 0; i < itf->m_stPlayingEvents.m_ulCount; ++i) {
        const auto* e = playAt<SND_tdstPlayingEvent>(itf->m_stPlayingEvents, i);
        if (e->plEvent == plEvent && e->poObject == poObject) return true;
    }
    return false;
}

bool SND_fn_bIsEventPlayingOnAnyObject(const int32_t* plEvent) {
    SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    if (!itf || !SND_fn_bInterfaceReady()) return false;
    for (uint32_t i = 0; i < itf->m_stPlayingEvents.m_ulCount; ++i)
        if (playAt<SND_tdstPlayingEvent>(itf->m_stPlayingEvents, i)->plEvent == plEvent) return true;
    return false;
}

bool SND_fn_bIsRequestPlaying(int32_t lRequest) {
    if (lRequest == -1 || !SND_fn_bInterfaceReady()) return false;
    return SND_fn_bIsSoundRequestPlaying(lRequest);
}

// ---- Stops -----------------------------------------------------------------------------------

void SND_fn_vStopEvent(const int32_t* plEvent, OBJ_cl_GameObject* poObject, float fFade, int32_t lCurve) {
    SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    if (!itf || !SND_fn_bInterfaceReady()) return;
    for (uint32_t i = 0; i < itf->m_stPlayingEvents.m_ulCount;) {
        const auto* e = playAt<SND_tdstPlayingEvent>(itf->m_stPlayingEvents, i);
        // A null on either side matches: a stop without an object reaches every object's play of
        // this event, and a play started without an object is stopped by a call for any object.
        const bool bObject = !poObject || !e->poObject || e->poObject == poObject;
        if (e->plEvent != plEvent || !bObject) {
            ++i;
            continue;
        }
        playStopRequest(e->lRequest, fFade, lCurve);
        playForget<SND_tdstPlayingEvent>(itf->m_stPlayingEvents, i);
    }
    // The test for null is needed because playDropPending reads a null event as every event and
    // would empty the object's whole queue.
    if (plEvent) playDropPending(itf, plEvent, poObject, poObject == nullptr);
}

// The stop goes to the sound engine even if no entry is found. A request has one entry at most, in
// the playing list or the body list, so the search ends at the first match.
void SND_fn_vStopPlayingRequest(SND_cl_VeskInterface* poInterface, int32_t lRequest, float fFade, int32_t lCurve) {
    SND_cl_VeskInterface* itf = poInterface ? poInterface : SND_fn_poGetInterface();
    if (!itf || !SND_fn_bInterfaceReady()) return;
    playStopRequest(lRequest, fFade, lCurve);
    for (uint32_t i = 0; i < itf->m_stPlayingEvents.m_ulCount; ++i) {
        if (playAt<SND_tdstPlayingEvent>(itf->m_stPlayingEvents, i)->lRequest == lRequest) {
            playForget<SND_tdstPlayingEvent>(itf->m_stPlayingEvents, i);
            return;
        }
    }
    for (uint32_t i = 0; i < itf->m_stBodyEvents.m_ulCount; ++i) {
        if (playAt<SND_tdstBodyEvent>(itf->m_stBodyEvents, i)->lRequest == lRequest) {
            playForget<SND_tdstBodyEvent>(itf->m_stBodyEvents, i);
            return;
        }
    }
}

void SND_fn_vStopObjectSounds(OBJ_cl_GameObject* poObject, float fFade, int32_t lCurve) {
    SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    const SND_tdstSoundManagerData* d = SND_g_pstSoundManagerData;
    if (!itf || !d || !poObject || !SND_fn_bInterfaceReady()) return;
    // The sound engine kills by object and object type, so each loaded sound type needs its own
    // call.
    for (uint32_t t = 0; t < d->ucSoundTypeCount && t < SND_k_SoundTypes; ++t)
        playKillObject(playSoundObject(poObject), d->astSoundTypes[t].lSoundObjectType, fFade, lCurve);
    if (poObject->m_ulIdentity & OBJ_k_Id_Dynamics) {
        void* apvBodies[64];
        // Sounds started on bodies use the body's address as handle, so killing the object's own
        // handle does not reach them. The loop is held to 64 entries even if a larger count is
        // returned.
        const uint32_t n = SND_g_stServices.m_pfnGetCurrentBodies(poObject, apvBodies, 64);
        for (uint32_t b = 0; b < n && b < 64; ++b)
            for (uint32_t t = 0; t < d->ucSoundTypeCount && t < SND_k_SoundTypes; ++t)
                playKillObject(playSoundObject(apvBodies[b]), d->astSoundTypes[t].lSoundObjectType, fFade, lCurve);
    }
    for (uint32_t i = 0; i < itf->m_stPlayingEvents.m_ulCount;) {
        if (playAt<SND_tdstPlayingEvent>(itf->m_stPlayingEvents, i)->poObject == poObject)
            playForget<SND_tdstPlayingEvent>(itf->m_stPlayingEvents, i);
        else
            ++i;
    }
    for (uint32_t i = 0; i < itf->m_stBodyEvents.m_ulCount;) {
        if (playAt<SND_tdstBodyEvent>(itf->m_stBodyEvents, i)->poObject == poObject)
            playForget<SND_tdstBodyEvent>(itf->m_stBodyEvents, i);
        else
            ++i;
    }
    // Exact object match here, for every event: waiting plays of other objects, or without an
    // object, stay queued.
    playDropPending(itf, nullptr, poObject, false);
    bool bTalkMixDropped = false;
    if (SND_tdstObjectSoundComponent* c = OBJ_fn_pGetSoundComponent(poObject)) {
        SND_fn_vLockCallbackMgr(k_szPlayUnit, __LINE__);
        bTalkMixDropped = playEndTalk(itf, c);
        SND_fn_vUnlockCallbackMgr();
    }
    // The mix levels reach the sound engine: never under the callback manager's lock.
    if (bTalkMixDropped) SND_fn_vReapplyTalkMix();
    if (SND_g_poCallbackMgr) SND_fn_vRemoveGaoInfo(poObject);
}

// Stops one sound type on all objects. The kill works by sound object type, while the lists are
// filtered by the sound type index, and waiting plays of that type are dropped too.
void SND_fn_vStopSoundTypeSounds(uint8_t ucSoundType, float fFade, int32_t lCurve) {
    SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    if (!itf || !SND_fn_bInterfaceReady()) return;
    const SND_tdstSoundType* t = playType(ucSoundType);
    if (!t) return;
    if (fFade > 0.0f) SND_fn_vKillAllObjectsWithFade(t->lSoundObjectType, fFade, uint32_t(lCurve), nullptr, 0);
    else SND_fn_vKillAllObjects(t->lSoundObjectType, nullptr, 0);
    for (uint32_t i = 0; i < itf->m_stPlayingEvents.m_ulCount;) {
        if (playAt<SND_tdstPlayingEvent>(itf->m_stPlayingEvents, i)->ucSoundType == ucSoundType)
            playForget<SND_tdstPlayingEvent>(itf->m_stPlayingEvents, i);
        else
            ++i;
    }
    for (uint32_t i = 0; i < itf->m_stBodyEvents.m_ulCount;) {
        if (playAt<SND_tdstBodyEvent>(itf->m_stBodyEvents, i)->ucSoundType == ucSoundType)
            playForget<SND_tdstBodyEvent>(itf->m_stBodyEvents, i);
        else
            ++i;
    }
    for (uint32_t i = 0; i < itf->m_stPendingPlays.m_ulCount;) {
        auto* p = playAt<SND_tdstPendingPlay>(itf->m_stPendingPlays, i);
        if (p->ucSoundType == ucSoundType) {
            BAS_fn_vSwapRemoveAt(&itf->m_stPendingPlays, i);
            MEM_fn_vFree(p);
        } else {
            ++i;
        }
    }
}

// Frees the entries of all three lists without telling the sound engine, so sounds still running
// are no longer tracked. It does not require the interface to be ready, unlike the stop functions.
void SND_fn_vReleasePlayLists(SND_cl_VeskInterface* poInterface) {
    SND_cl_VeskInterface* itf = poInterface ? poInterface : SND_fn_poGetInterface();
    if (!itf) return;
    for (BAS_st_Array<void*>* a : {&itf->m_stPlayingEvents, &itf->m_stBodyEvents, &itf->m_stPendingPlays}) {
        for (uint32_t i = 0; i < a->m_ulCount; ++i) MEM_fn_vFree(*BAS_fn_pGetElement(a, i));
        BAS_fn_vClearArray(a);
    }
    // With every entry gone, the counters are set to zero at once instead of being counted down
    // entry by entry.
    if (SND_tdstSoundManagerData* d = SND_g_pstSoundManagerData)
        for (SND_tdstChannel& c : d->astChannels) c.ucPlaying = 0;
}

void SND_fn_vStopAllSounds(SND_cl_VeskInterface* poInterface) {
    SND_cl_VeskInterface* itf = poInterface ? poInterface : SND_fn_poGetInterface();
    if (!itf || !SND_fn_bInterfaceReady()) return;
    if (const SND_tdstSoundManagerData* d = SND_g_pstSoundManagerData)
        for (uint32_t t = 0; t < d->ucSoundTypeCount && t < SND_k_SoundTypes; ++t)
            SND_fn_vKillAllObjects(d->astSoundTypes[t].lSoundObjectType, nullptr, 0);
    SND_fn_vReleasePlayLists(itf);
}

// ---- Pause, volume -----------------------------------------------------------------------------

void SND_fn_vPauseAll(float fFade, int32_t lCurve) {
    SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    // The flag makes pause and resume take turns: a second pause does nothing, and a single resume
    // undoes any number of pauses.
    if (!itf || !SND_fn_bInterfaceReady() || itf->m_ucAllPaused) return;
    if (fFade > 0.0f) SND_fn_vPauseAllSoundObjectTypesWithFade(fFade, uint32_t(lCurve));
    else SND_fn_vPauseAllObjectTypes();
    if (itf->m_ucSpatialLayerOn) VPVS_PauseAll(fFade, uint32_t(lCurve));
    itf->m_ucAllPaused = 1;
}

void SND_fn_vResumeAll(float fFade, int32_t lCurve) {
    SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    if (!itf || !SND_fn_bInterfaceReady() || !itf->m_ucAllPaused) return;
    if (fFade > 0.0f) SND_fn_vResumeAllSoundObjectTypesWithFade(fFade, uint32_t(lCurve));
    else SND_fn_vResumeAllObjectTypes();
    if (itf->m_ucSpatialLayerOn) VPVS_ResumeAll(fFade, uint32_t(lCurve));
    itf->m_ucAllPaused = 0;
}

void SND_fn_vSetObjectVolume(SND_cl_VeskInterface*, OBJ_cl_GameObject* poObject, float fLevel, float fFade,
                             int32_t lCurve) {
    const SND_tdstSoundManagerData* d = SND_g_pstSoundManagerData;
    if (!poObject || !d || !SND_fn_bInterfaceReady()) return;
    // The level is stored before the comparison below, so later plays on this object pick it up
    // even when nothing has to be sent.
    if (SND_tdstObjectSoundComponent* c = OBJ_fn_pGetSoundComponent(poObject)) c->fVolume = fLevel;
    if (d->ucSoundTypeCount == 0) return;
    const SND_tdhSoundObject h = playSoundObject(poObject);
    // Type 0 stands in for all types, since the loop below gives each of them the same level. This
    // keeps the call made before each play cheap when the volume has not changed.
    if (SND_fn_fGetObjectVolume(h, d->astSoundTypes[0].lSoundObjectType, 0) == fLevel) return;
    for (uint32_t t = 0; t < d->ucSoundTypeCount && t < SND_k_SoundTypes; ++t) {
        const int32_t lType = d->astSoundTypes[t].lSoundObjectType;
        if (fFade > 0.0f) SND_fn_vChangeVolumeObjectWithFade(h, lType, fLevel, fFade, uint32_t(lCurve));
        else SND_fn_vChangeVolumeObject(h, lType, fLevel);
    }
}

// Reads the level of sound type 0 only. The 0.0f returned on failure cannot be told apart from a
// silent object.
float SND_fn_fGetGameObjectVolume(OBJ_cl_GameObject* poObject) {
    const SND_tdstSoundType* t = playType(0);
    if (!poObject || !t || !SND_fn_bInterfaceReady()) return 0.0f;
    return SND_fn_fGetObjectVolume(playSoundObject(poObject), t->lSoundObjectType, 0);
}

// ---- Sound actions -------------------------------------------------------------------------------

bool SND_fn_bTriggerFires(uint8_t ucTriggerKind, uint8_t ucTriggerCode) {
    // Code 0 fires kinds 0 and 6, code 3 fires kinds 1 and 3, and code 6 fires kind 0 only. An
    // unknown kind never fires.
    switch (ucTriggerKind) {
        case 0: return ucTriggerCode == 0 || ucTriggerCode == 6;
        case 1: return ucTriggerCode >= 1 && ucTriggerCode <= 5;
        case 2: case 3: case 4: case 5: return ucTriggerCode == ucTriggerKind;
        case 6: return ucTriggerCode == 0;
        default: return false;
    }
}

void SND_fn_vTriggerSoundAction(SND_tdstSoundAction* poAction, uint8_t ucTriggerCode, OBJ_cl_GameObject* poObject) {
    if (!poAction || !SND_fn_bTriggerFires(poAction->ucTriggerKind, ucTriggerCode)) return;
    // ucType tells which larger structure the pointer really leads to, so it must agree with how
    // the action was built; other types are ignored.
    switch (poAction->ucType) {
        case 3: playBankEvent(reinterpret_cast<SND_tdstBankEventAction*>(poAction), poObject); break;
        case 4: SND_fn_vFireMixAction(reinterpret_cast<SND_cl_MTParams*>(poAction)); break;
        case 5: SND_fn_vVolumetricAction(reinterpret_cast<SND_tdstVolumetricAction*>(poAction)); break;
        default: break;
    }
}

void SND_fn_vTriggerObjectSoundActions(OBJ_cl_GameObject* poObject, uint8_t ucTriggerCode) {
    SND_tdstObjectSoundComponent* c = OBJ_fn_pGetSoundComponent(poObject);
    if (!c || !SND_fn_bInterfaceReady()) return;
    SND_fn_vRegisterGaoInfo(poObject);
    // Kind 0 means the component holds a single action, which may be null since the trigger
    // function checks it. Any other kind uses the list, where empty places are skipped and each
    // action decides for itself whether the code fires it.
    if (c->ucActionKind == 0) {
        SND_fn_vTriggerSoundAction(static_cast<SND_tdstSoundAction*>(c->pvAction), ucTriggerCode, poObject);
        return;
    }
    if (!c->pstActionList) return;
    for (uint32_t i = 0; i < SND_k_SoundSetPlaces; ++i)
        if (void* pv = c->pstActionList->apvActions[i])
            SND_fn_vTriggerSoundAction(static_cast<SND_tdstSoundAction*>(pv), ucTriggerCode, poObject);
}
