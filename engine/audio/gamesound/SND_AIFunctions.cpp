/*
 * Serves sound requests that name objects, banks, events and types by number, and passes them to
 * the play, mix and volume functions. A play goes from the object to its component, from there to
 * a bank, an event record and the record's id slot, and it ends early when a step finds nothing.
 * The shared state is the manager data, the interface and the object's component. Any of these may
 * be missing, in which case queries give a neutral value such as 0, -1 or null.
 */
#include "engine/audio/gamesound/detail/SND_AIFunctions.h"

#include <cstdio>
#include <cstring>

#include "engine/audio/gamesound/detail/SND_Callbacks.h"
#include "engine/audio/gamesound/detail/SND_Component.h"
#include "engine/audio/gamesound/detail/SND_Controls.h"
#include "engine/audio/gamesound/detail/SND_Data.h"
#include "engine/audio/gamesound/detail/SND_EventRecords.h"
#include "engine/audio/gamesound/detail/SND_Interface.h"
#include "engine/audio/gamesound/detail/SND_Manager.h"
#include "engine/audio/gamesound/detail/SND_Mix.h"
#include "engine/audio/gamesound/detail/SND_Play.h"
#include "engine/audio/gamesound/detail/SND_Resources.h"
#include "engine/audio/gamesound/SND_Services.h"
#include "engine/audio/gamesound/detail/SND_Tasks.h"
#include "engine/audio/gamesound/detail/SND_Volumetric.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "sound/core/SNDcore.h"
#include "sound/events/SND_Engine.h"
#include "sound/voices/SNDvoicemanager.h"

namespace {

SND_tdstSoundManagerData* aiData() { return SND_g_pstSoundManagerData; }

// A usable component: the object has its extension and sound bits and the component exists.
SND_tdstObjectSoundComponent* aiComponent(OBJ_cl_GameObject* o) {
    constexpr OBJ_fl_Identity k = OBJ_k_Id_Extended | OBJ_k_Id_Sound;
    // Both bits must be set, so the masked value is compared with the whole mask; a test for
    // non-zero would accept an object with only one of them. The result can still be null when the
    // extension holds no sound component.
    if (!o || (o->m_ulIdentity & k) != k || !o->m_pstExtended) return nullptr;
    return o->m_pstExtended->pstSound;
}

// Gives the object a sound component when its identity lacks the sound bit.
SND_tdstObjectSoundComponent* aiEnsureComponent(OBJ_cl_GameObject* o) {
    if (!o) return nullptr;
    // The sound bit is added to the present flags, so the object's other identity bits are passed
    // on unchanged.
    if (!(o->m_ulIdentity & OBJ_k_Id_Sound))
        SND_g_stServices.m_pfnChangeIdentityFlags(o, o->m_ulIdentity | OBJ_k_Id_Sound);
    // The component is looked up only after the flag change, and is still null for an object
    // without its extension. Callers must test the result.
    return aiComponent(o);
}

// The entry of a bank, or null for an index past its events, a failed bank or a gap.
SND_tdstEventRecord* aiBankEntry(const SND_tdstSoundBank* b, uint32_t ulEvent) {
    // The index is checked against the bank's count before the fetch, so the fetch never sees an
    // index past the end.
    if (!b || b->ucFailed || ulEvent >= SND_fn_ulGetBankEventCount(b)) return nullptr;
    return SND_fn_pGetBankEvent(b, ulEvent);
}

const int32_t* aiEventOf(const SND_tdstEventRecord* e) {
    // A missing slot and a slot holding -1 both mean that there is no event. The address of the
    // slot is returned and not the id, because the play and stop calls take a pointer.
    return (e && e->plIdSlot && *e->plIdSlot != -1) ? e->plIdSlot : nullptr;
}

uint8_t aiType(const SND_tdstEventRecord* e, int32_t lSoundType) {
    // Only -1 selects the record's default type, and then the record must not be null. Other
    // values are cut to 8 bits, so 256 becomes type 0.
    return lSoundType == -1 ? e->ucDefaultSoundType : uint8_t(lSoundType);
}

// The play counters lie in the component's reserved area, one word per slot.
bool aiCounterSlot(uint16_t uwSlot) { return uwSlot >= 1 && uwSlot <= SND_k_ulPlayCounterSlots; }

// Slots count from 1: slot 1 lies at byte 0 and slot 3 at byte 8. Check the slot with
// aiCounterSlot first, since slot 0 would point in front of the area. memcpy is used because the
// area is made of bytes.
uint32_t aiCounter(const SND_tdstObjectSoundComponent* c, uint16_t uwSlot) {
    uint32_t ul = 0;
    std::memcpy(&ul, c->aucReserved + 4 * (uwSlot - 1), sizeof ul);
    return ul;
}

void aiCountUp(SND_tdstObjectSoundComponent* c, uint16_t uwSlot) {
    // A slot outside the range is skipped silently, so callers may pass slot 0 for a play that is
    // not to be counted.
    if (!aiCounterSlot(uwSlot)) return;
    const uint32_t ul = aiCounter(c, uwSlot) + 1;
    std::memcpy(c->aucReserved + 4 * (uwSlot - 1), &ul, sizeof ul);
}

// The once flag holds a play back when the slot has counted already.
bool aiHeldByOnce(const SND_tdstObjectSoundComponent* c, uint16_t uwSlot, bool bOnce) {
    // A slot outside the range is never held back, so the once flag has no effect without a valid
    // slot.
    return bOnce && aiCounterSlot(uwSlot) && aiCounter(c, uwSlot) != 0;
}

bool aiStartedAndEnabled() { return SND_fn_bInterfaceReady(); }

void aiApplyEnvironment(int32_t lSlot) {
    const SND_tdstSoundManagerData* d = aiData();
    // A negative slot means no environment and selects effect 0. There is no upper bound test
    // here, so the caller must pass a slot within the table.
    SND_fn_vSetSoundEffect(lSlot >= 0 && d ? int32_t(d->astEnvironments[lSlot].ulEffectId) : 0);
}

}  // namespace

// ---- Names and counts ----------------------------------------------------------------------------

const char* SND_fn_pszGetVolumeLineName(uint8_t ucLine) {
    const SND_tdstSoundManagerData* d = aiData();
    // Two limits apply: the count from the data says how many lines are in use, and the constant
    // keeps the index inside the array even when that count is larger.
    if (!d || ucLine >= d->ucVolumeLineCount || ucLine >= SND_k_VolumeLines) return "INVALID VOLUME LINE";
    return d->astVolumeLines[ucLine].szName;
}

const char* SND_fn_pszGetSoundTypeName(uint8_t ucType) {
    const SND_tdstSoundManagerData* d = aiData();
    if (!d || ucType >= d->ucSoundTypeCount || ucType >= SND_k_SoundTypes) return "INVALID SOUND TYPE";
    // Type 0 has a fixed name, and its record's own name is not used. It still needs a count of at
    // least 1, or the test above rejects it.
    return ucType == 0 ? "Video Sound Type" : d->astSoundTypes[ucType].szName;
}

const char* SND_fn_pszGetChannelName(uint8_t ucChannel) {
    const SND_tdstSoundManagerData* d = aiData();
    if (!d || ucChannel >= d->ucChannelCount || ucChannel >= SND_k_Channels) return "INVALID CHANNEL";
    // Channel 0 likewise reports a fixed name in place of the one in its record.
    return ucChannel == 0 ? "Default channel" : d->astChannels[ucChannel].szName;
}

uint8_t SND_fn_ucGetSoundTypeCount() { return aiData() ? aiData()->ucSoundTypeCount : 0; }

int32_t SND_fn_lGetChannelCount() { return aiData() ? aiData()->ucChannelCount : 0; }

float SND_fn_fGetSoundTypeRecordLevel(uint32_t ulType) {
    const SND_tdstSoundManagerData* d = aiData();
    return (d && ulType < d->ucSoundTypeCount && ulType < SND_k_SoundTypes) ? d->astSoundTypes[ulType].fLevel : 0.0f;
}

uint8_t SND_fn_ucGetSoundTypeByte(uint32_t ulType) {
    const SND_tdstSoundManagerData* d = aiData();
    return (d && ulType < d->ucSoundTypeCount && ulType < SND_k_SoundTypes) ? d->astSoundTypes[ulType].ucByte3 : 0;
}

// Without a started engine the buffer receives a readable text although the result is false. When
// only the name lookup fails, the buffer is left untouched, so callers should use it as a name
// only on true.
bool SND_fn_bGetEventName(int32_t lEditorId, char* szBuffer, size_t ulSize) {
    if (!szBuffer || ulSize == 0) return false;
    if (!SND_fn_bEngineStarted()) {
        std::snprintf(szBuffer, ulSize, "%s", "Resource Not Found");
        return false;
    }
    char szName[1024] = {};
    if (!SND_fn_bGetSoundEventNameFromEditorId(uint32_t(lEditorId), szName)) return false;
    // The last byte is forced to 0 so that the formatting below cannot run past the array.
    szName[sizeof szName - 1] = 0;
    // The id follows the name as eight hexadecimal digits: a name Door with id 255 gives Door
    // (000000ff). A result longer than the buffer is cut and still terminated.
    std::snprintf(szBuffer, ulSize, "%s (%08x)", szName, uint32_t(lEditorId));
    return true;
}

// ---- Levels and volumes --------------------------------------------------------------------------

float SND_fn_fGetVolumeLineLevelAI(uint32_t ulLine) {
    // A result of 0.0 can mean a silent line or an interface that is not ready; the two look the
    // same to the caller.
    return aiStartedAndEnabled() ? SND_fn_fGetVolumeLineLevel(ulLine) : 0.0f;
}

float SND_fn_fGetSoundTypeVolume(uint32_t ulType) {
    const SND_tdstSoundManagerData* d = aiData();
    if (!d || !aiStartedAndEnabled() || ulType >= d->ucSoundTypeCount || ulType >= SND_k_SoundTypes) return 0.0f;
    // The volume is not kept under the type number: the type's record names a sound object type,
    // and the volume is asked for that one.
    return SND_fn_fGetVolumeSoundObjectType(d->astSoundTypes[ulType].lSoundObjectType, 0);
}

float SND_fn_fGetObjectVolume0(OBJ_cl_GameObject* poObject) {
    return aiStartedAndEnabled() ? SND_fn_fGetGameObjectVolume(poObject) : 0.0f;
}

void SND_fn_vSetSoundTypeLevel(uint8_t ucType, float fLevel, float fFade) {
    SND_fn_vSetVolumeLineLevel(SND_fn_poGetInterface(), ucType, fLevel, fFade, 0);
}

void SND_fn_vSetVolumeLineLevelAI(uint32_t ulLine, float fLevel) {
    if (ulLine == 1) SND_fn_vSetVolumeLineOneLevel(fLevel);
    else SND_fn_vApplyVolumeLineLevel(ulLine, fLevel);
}

void SND_fn_vDuckSoundTypeAI(uint8_t ucType, float fLevel, float fFade, int32_t lCurve, float fDelay,
                             float fRestoreFade, int32_t lRestoreCurve) {
    SND_fn_vDuckSoundType(ucType, fLevel, fFade, lCurve, fDelay, fRestoreFade, lRestoreCurve);
}

void SND_fn_vSetGameObjectVolume(OBJ_cl_GameObject* poObject, float fLevel, float fFade) {
    if (aiStartedAndEnabled()) SND_fn_vSetObjectVolume(SND_fn_poGetInterface(), poObject, fLevel, fFade, 0);
}

float SND_fn_fGetMasterFadeLevel() {
    const SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    return itf ? itf->m_fMasterFadeLevel : 0.0f;
}

void SND_fn_vSetDuck(uint8_t ucSwitch) {
    SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    if (!itf) return;
    // The switch is stored before the levels are computed, since a computation run earlier could
    // not see the new value.
    itf->m_ucDuckSwitch = ucSwitch;
    SND_fn_vComputeVolumeLineLevels();
}

void SND_fn_vChangeTrackVolume(int32_t lChannel, int32_t lTrack, float fLevel, float fFade, int32_t lCurve) {
    if (aiStartedAndEnabled()) SND_fn_vChangeVolumeMTTTrack(lChannel, lTrack, fLevel, fFade, lCurve);
}

// ---- Bank events of a game object ------------------------------------------------------------------

SND_tdstSoundBank* SND_fn_pGetObjectBank(OBJ_cl_GameObject* poObject, uint32_t ulBank) {
    const SND_tdstObjectSoundComponent* c = aiComponent(poObject);
    if (!c || ulBank >= SND_k_ComponentBanks) return nullptr;
    // Bank 0 is open to any usable component. Higher banks exist only when the component carries
    // the bank list flag, so without it they are refused before the fetch.
    if (ulBank != 0 && !(c->ulFlags & SND_k_Comp_BankList)) return nullptr;
    return SND_fn_pGetComponentBank(c, ulBank);
}

SND_tdstEventRecord* SND_fn_pGetObjectBankEvent(OBJ_cl_GameObject* poObject, uint32_t ulBank, uint32_t ulEvent) {
    // The helper accepts a null bank, so a missing object, component, bank or event all come out
    // as null here.
    return aiBankEntry(SND_fn_pGetObjectBank(poObject, ulBank), ulEvent);
}

int32_t* SND_fn_ulGetObjectBankEventData(OBJ_cl_GameObject* poObject, uint32_t ulBank, uint32_t ulEvent) {
    const SND_tdstEventRecord* e = SND_fn_pGetObjectBankEvent(poObject, ulBank, ulEvent);
    // The slot is returned even when it holds -1, so a non-null result does not yet mean that
    // there is an event to play.
    return e ? e->plIdSlot : nullptr;
}

bool SND_fn_bIsObjectBankEventPlaying(OBJ_cl_GameObject* poObject, uint32_t ulBank, uint32_t ulEvent) {
    const SND_tdstEventRecord* e = SND_fn_pGetObjectBankEvent(poObject, ulBank, ulEvent);
    return e && SND_fn_bIsEventPlaying(e->plIdSlot, poObject);
}

int32_t SND_fn_lPlayObjectBankEvent(OBJ_cl_GameObject* poObject, uint32_t ulBank, uint32_t ulEvent,
                                    int32_t lSoundType, bool bNoObject, int32_t lCurve, float fFade) {
    const SND_tdstEventRecord* e = SND_fn_pGetObjectBankEvent(poObject, ulBank, ulEvent);
    if (!aiEventOf(e)) return -1;
    // Leaving the object out affects only the play itself. The event was already found through the
    // object's own bank, so the object is needed in either case.
    return SND_fn_lPlayEventOnObject(bNoObject ? nullptr : poObject, SND_fn_poGetInterface(), e->plIdSlot,
                                     aiType(e, lSoundType), e->ucDefaultChannel, lCurve, fFade);
}

int32_t SND_fn_lPlaySoundEvent(OBJ_cl_GameObject* poObject, uint32_t ulBank, uint32_t ulEvent, int32_t lSoundType,
                               uint32_t ulPriority, int32_t lCurve, float fFade) {
    const SND_tdstEventRecord* e = SND_fn_pGetObjectBankEvent(poObject, ulBank, ulEvent);
    if (!aiEventOf(e)) return -1;
    // This is the talk form of the play: it takes a priority and hands over the object in every
    // case.
    return SND_fn_lPlayTalkEvent(SND_fn_poGetInterface(), e->plIdSlot, aiType(e, lSoundType), e->ucDefaultChannel,
                                 poObject, ulPriority, lCurve, fFade);
}

int32_t SND_fn_lPlaySoundEventAt(SND_tdstSoundBank* pstBank, OBJ_cl_GameObject* poObject, uint32_t ulEvent,
                                 int32_t lSoundType, uint32_t ulPriority, int32_t lCurve, float fFade) {
    // The result is not checked, because the event comes from the caller's bank and not from the
    // component. The play goes on even when the object ends up without one.
    aiEnsureComponent(poObject);
    const SND_tdstEventRecord* e = aiBankEntry(pstBank, ulEvent);
    if (!aiEventOf(e)) return -1;
    return SND_fn_lPlayTalkEvent(SND_fn_poGetInterface(), e->plIdSlot, aiType(e, lSoundType), e->ucDefaultChannel,
                                 poObject, ulPriority, lCurve, fFade);
}

int32_t SND_fn_lPlaySoundEventOnObject(OBJ_cl_GameObject* poObject, SND_tdstSoundBank* pstBank, uint32_t ulEvent,
                                       int32_t lSoundType, bool bNoObject, int32_t lCurve, float fFade) {
    aiEnsureComponent(poObject);
    const SND_tdstEventRecord* e = aiBankEntry(pstBank, ulEvent);
    if (!aiEventOf(e)) return -1;
    SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    // The result is kept and not returned at once, since the component's talk state may replace it
    // below.
    int32_t lResult = SND_fn_lPlayEventOnObject(bNoObject ? nullptr : poObject, itf, e->plIdSlot,
                                                aiType(e, lSoundType), e->ucDefaultChannel, lCurve, fFade);
    // A failed play stays a failure: it never turns into another talk's id.
    if (lResult == -1 || lResult == 0 || !itf) return lResult;
    if (SND_tdstObjectSoundComponent* c = aiComponent(poObject)) {
        // When the component's talk request differs from the interface's subtitle request, the
        // caller receives the talk request and the talk priority becomes 6. When they are equal,
        // the id from the play is returned and the priority stays.
        if (c->lTalkRequest != itf->m_lSubtitleRequest) {
            lResult = c->lTalkRequest;
            c->lTalkPriority = 6;
        }
    }
    return lResult;
}

void SND_fn_vPlayOrDeferBankEvent(OBJ_cl_GameObject* poObject, uint32_t ulBank, uint32_t ulEvent, float fDelay,
                                  int32_t lSoundType, bool bTalk, uint32_t ulPriority, int32_t lCurve, float fFadeIn) {
    // Delays up to 0.0001 play at once, so 0.0 starts directly while 0.5 is queued. Negative
    // delays also play at once.
    if (fDelay <= 0.0001f) {
        if (bTalk) SND_fn_lPlaySoundEvent(poObject, ulBank, ulEvent, lSoundType, ulPriority, lCurve, fFadeIn);
        else SND_fn_lPlayObjectBankEvent(poObject, ulBank, ulEvent, lSoundType, false, lCurve, fFadeIn);
        return;
    }
    const SND_tdstEventRecord* e = SND_fn_pGetObjectBankEvent(poObject, ulBank, ulEvent);
    if (!e) return;
    // Type and channel are settled now, while the event goes in as the address of its id slot. The
    // talk flag is stored as 1 or 0 beside the priority, so that both kinds share one queue.
    SND_fn_vAddPendingPlay(e->plIdSlot, aiType(e, lSoundType), e->ucDefaultChannel, fDelay, poObject, bTalk ? 1 : 0,
                           ulPriority, lCurve, fFadeIn);
}

int32_t SND_fn_lPlayBankEventOnBody(OBJ_cl_GameObject* poObject, uint32_t ulBank, uint32_t ulEvent,
                                    int32_t lSoundType, uint32_t ulBody) {
    const SND_tdstEventRecord* e = SND_fn_pGetObjectBankEvent(poObject, ulBank, ulEvent);
    // Only the record is tested here; its slot goes on to the body play as it stands.
    if (!e) return -1;
    return SND_fn_lPlayEventOnBody(poObject, e->plIdSlot, aiType(e, lSoundType), e->ucDefaultChannel, ulBody);
}

void SND_fn_vAddCountedPendingPlay(const int32_t* plEvent, OBJ_cl_GameObject* poObject, uint8_t ucSoundType,
                                   uint8_t ucChannel, float fDelay, uint16_t uwSlot, bool bOnce) {
    // Without a component there is no counter to consult, so the play is queued whatever the once
    // flag says.
    SND_tdstObjectSoundComponent* c = aiComponent(poObject);
    if (!c || !aiHeldByOnce(c, uwSlot, bOnce))
        SND_fn_vAddPendingPlay(plEvent, ucSoundType, ucChannel, fDelay, poObject, 0, 0, 0, 0.0f);
    // The counter rises for each call, held back or not. With the once flag on slot 3, the first
    // call queues the play and counts 1, while the second queues nothing and counts 2.
    if (c) aiCountUp(c, uwSlot);
}

int32_t SND_fn_lPlayBankSlotEvent(OBJ_cl_GameObject* poObject, const int32_t* plEvent, uint8_t ucSoundType,
                                  uint8_t ucChannel, uint16_t uwSlot, bool bOnce, int32_t lCurve, float fFadeIn) {
    SND_tdstObjectSoundComponent* c = aiComponent(poObject);
    SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    if (!c) return SND_fn_lPlayEventOnObject(poObject, itf, plEvent, ucSoundType, ucChannel, lCurve, fFadeIn);
    // A held play returns before the count, unlike in SND_fn_vAddCountedPendingPlay, so with the
    // once flag the counter stays at 1 after the first successful play.
    if (aiHeldByOnce(c, uwSlot, bOnce)) return -1;
    const int32_t lRequest = SND_fn_lPlayEventOnObject(poObject, itf, plEvent, ucSoundType, ucChannel, lCurve, fFadeIn);
    // Only a play that gave a request is counted, so a failed first try does not use up the once
    // flag.
    if (lRequest != -1) aiCountUp(c, uwSlot);
    return lRequest;
}

uint32_t SND_fn_ulGetPlayCounter(OBJ_cl_GameObject* poObject, uint16_t uwSlot) {
    const SND_tdstObjectSoundComponent* c = aiComponent(poObject);
    // An unusable slot reads as 0, the same as a slot that has not counted yet.
    return (c && aiCounterSlot(uwSlot)) ? aiCounter(c, uwSlot) : 0;
}

bool SND_fn_bIsRequestPlayingAI(int32_t lRequest) {
    return aiStartedAndEnabled() && lRequest != -1 && SND_fn_bIsSoundRequestPlaying(lRequest);
}

bool SND_fn_bIsObjectTalking(OBJ_cl_GameObject* poObject, int32_t lPriority) {
    const SND_tdstObjectSoundComponent* c = aiComponent(poObject);
    // Priority -1 matches any running talk; other values must equal the priority of the current
    // one.
    return c && c->lTalkRequest != -1 && (lPriority == -1 || lPriority == c->lTalkPriority);
}

int32_t SND_fn_lGetObjectSoundRequest(const OBJ_cl_GameObject* poObject) {
    const SND_tdstObjectSoundComponent* c = OBJ_fn_pGetSoundComponent(poObject);
    return c ? c->m_lCurrentRequest : -1;
}

bool SND_fn_bIsEventPlayingAI(const int32_t* plEvent) {
    return aiStartedAndEnabled() && SND_fn_bIsEventPlayingOnAnyObject(plEvent);
}

// ---- Stopping, pausing, triggers --------------------------------------------------------------------

void SND_fn_vStopObjectBankEvent(OBJ_cl_GameObject* poObject, uint32_t ulBank, uint32_t ulEvent, float fFade,
                                 int32_t lCurve) {
    const SND_tdstEventRecord* e = SND_fn_pGetObjectBankEvent(poObject, ulBank, ulEvent);
    // A missing record is the only case filtered here; the stop call receives the slot and the
    // object.
    if (e) SND_fn_vStopEvent(e->plIdSlot, poObject, fFade, lCurve);
}

void SND_fn_vStopObjectSoundsAI(OBJ_cl_GameObject* poObject, float fFade, int32_t lCurve) {
    SND_fn_vStopObjectSounds(poObject, fFade, lCurve);
}

void SND_fn_vStopRequestAI(int32_t lRequest, float fFade, int32_t lCurve) {
    SND_fn_vStopPlayingRequest(SND_fn_poGetInterface(), lRequest, fFade, lCurve);
}

void SND_fn_vStopSoundTypeAI(uint8_t ucType, float fFade, int32_t lCurve) {
    SND_fn_vStopSoundTypeSounds(ucType, fFade, lCurve);
}

void SND_fn_vStopAllTypesButOne(uint8_t ucKept, float fFade, int32_t lCurve) {
    const uint8_t n = SND_fn_ucGetSoundTypeCount();
    // With five types and type 2 kept, types 0, 1, 3 and 4 are stopped. A kept number outside the
    // range stops them all.
    for (uint32_t t = 0; t < n && t < SND_k_SoundTypes; ++t)
        if (t != ucKept) SND_fn_vStopSoundTypeSounds(uint8_t(t), fFade, lCurve);
}

void SND_fn_vPauseAllAI(float fFade) { SND_fn_vPauseAll(fFade, 0); }
void SND_fn_vResumeAllAI(float fFade) { SND_fn_vResumeAll(fFade, 0); }

void SND_fn_vPauseSoundTypeAI(uint8_t ucType, float fFade, int32_t lCurve) {
    // With sound disabled the call does nothing, and the request is not remembered for later.
    if (SND_fn_bSoundEnabled()) SND_fn_vPauseSoundType(ucType, fFade, lCurve);
}

void SND_fn_vResumeSoundTypeAI(uint8_t ucType, float fFade, int32_t lCurve) {
    if (SND_fn_bSoundEnabled()) SND_fn_vResumeSoundType(ucType, fFade, lCurve);
}

void SND_fn_vPauseAllTypesButOne(uint8_t ucKept, float fFade, int32_t lCurve) {
    const uint8_t n = SND_fn_ucGetSoundTypeCount();
    // Each type goes through the checked pause call, so nothing is paused while sound is disabled.
    for (uint32_t t = 0; t < n && t < SND_k_SoundTypes; ++t)
        if (t != ucKept) SND_fn_vPauseSoundTypeAI(uint8_t(t), fFade, lCurve);
}

void SND_fn_vResumeAllTypesButOne(uint8_t ucKept, float fFade, int32_t lCurve) {
    const uint8_t n = SND_fn_ucGetSoundTypeCount();
    for (uint32_t t = 0; t < n && t < SND_k_SoundTypes; ++t)
        if (t != ucKept) SND_fn_vResumeSoundTypeAI(uint8_t(t), fFade, lCurve);
}

void SND_fn_vTriggerObjectSounds0(OBJ_cl_GameObject* poObject) { SND_fn_vTriggerObjectSoundActions(poObject, 0); }
void SND_fn_vTriggerObjectSounds1(OBJ_cl_GameObject* poObject) { SND_fn_vTriggerObjectSoundActions(poObject, 1); }
void SND_fn_vTriggerObjectSoundsAI(uint8_t ucCode, OBJ_cl_GameObject* poObject) {
    SND_fn_vTriggerObjectSoundActions(poObject, ucCode);
}

void SND_fn_vResetSoundAI() {
    if (SND_fn_bSoundEnabled()) SND_fn_vResetInterface(SND_fn_poGetInterface());
}

void SND_fn_vUpdateSoundAI() {
    // The frame counter moves even when sound is disabled, so code that compares frames keeps
    // seeing time pass.
    ++SND_g_ulSoundFrameCounter;
    if (SND_fn_bSoundEnabled()) SND_fn_vUpdateInterface(SND_fn_poGetInterface());
}

// ---- Volumetric sounds -------------------------------------------------------------------------------

namespace {
// Volumetric calls need an object of kind 4 whose component holds a record.
SND_tdstObjectSoundComponent* aiVolumetricComponent(OBJ_cl_GameObject* o) {
    SND_tdstObjectSoundComponent* c = aiComponent(o);
    // The component is tested first because a non-null one also proves that the object pointer is
    // valid for the kind test.
    return (c && o->m_ucKind == OBJ_k_Kind_SoundSource && c->pstRecord) ? c : nullptr;
}
}  // namespace

void SND_fn_vStartObjectVolumetric(OBJ_cl_GameObject* poObject, SND_tdstSoundRecord* pstRecord) {
    // The object's own record only decides whether the call is allowed; the record that starts is
    // the one passed in.
    if (aiVolumetricComponent(poObject)) SND_fn_vStartVolumetricSound(pstRecord, poObject, 0.0f, 0);
}

void SND_fn_vStartObjectVolumetricDefault(OBJ_cl_GameObject* poObject) {
    SND_fn_vStartObjectVolumetric(poObject, SND_fn_pGetDefaultSoundRecord());
}

void SND_fn_vSetObjectVolumetricLevel(OBJ_cl_GameObject* poObject, float fLevel, float fFade, int32_t lCurve) {
    // Here the component's own record is the one changed, so the caller does not name it.
    if (SND_tdstObjectSoundComponent* c = aiVolumetricComponent(poObject))
        SND_fn_vSetVolumetricVolume(poObject, c->pstRecord, fLevel, fFade, lCurve);
}

void SND_fn_vStopObjectVolumetric(OBJ_cl_GameObject* poObject, SND_tdstSoundRecord* pstRecord) {
    // The stop has no test of kind or record, so it also goes through for an object that could not
    // start a volumetric sound.
    SND_fn_vDestroyVolumetricSound(pstRecord, poObject);
}

// ---- Mixes and effects ---------------------------------------------------------------------------------

void SND_fn_vActivateMixAI(SND_tdstSoundMix* pstMix, int8_t cCurve, float fFade, float fDuration,
                           int8_t cReleaseCurve, float fReleaseFade) {
    SND_fn_vActivateSoundMix(pstMix, cCurve, fFade, fDuration, cReleaseCurve, fReleaseFade);
}

void SND_fn_vDeactivateMixAI(SND_tdstSoundMix* pstMix) {
    if (!pstMix) return;
    pstMix->ucActive = 0;
    SND_fn_vClearMixSlot(pstMix->ucPriority);
}

void SND_fn_vSuspendMixAI(SND_tdstSoundMix* pstMix, int8_t cCurve, float fFade) {
    SND_fn_vSuspendSoundMix(pstMix, cCurve, fFade);
}
void SND_fn_vResumeMixAI(SND_tdstSoundMix* pstMix, int8_t cCurve, float fFade) {
    SND_fn_vResumeSoundMix(pstMix, cCurve, fFade);
}
void SND_fn_vPushMixAI(SND_tdstSoundMix* pstMix, int8_t cCurve, float fFade) {
    SND_fn_vPushSoundMix(pstMix, cCurve, fFade);
}

void SND_fn_vRestoreDefaultMix() {
    const SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    // All fades and durations are passed as 0, and a missing interface leaves the present mix as
    // it is.
    if (itf) SND_fn_vActivateSoundMix(itf->m_pstDefaultMix, 0, 0.0f, 0.0f, 0, 0.0f);
}

SND_tdstSoundRecord* SND_fn_pGetDefaultSoundRecord() {
    const SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    return itf ? itf->m_pstDefaultSoundRecord : nullptr;
}

void SND_fn_vAttachLineEffectAI(uint32_t ulIndex) { SND_fn_vAttachLineEffect(ulIndex); }
void SND_fn_vAttachLineEffectToTypeAI(uint32_t ulType) {
    SND_fn_vAttachLineEffectToType(SND_fn_poGetInterface(), ulType);
}
void SND_fn_vSetLineEffectAI(uint32_t ulType, uint8_t ucOn, float fValue) {
    SND_fn_vSetVolumeLineEffectParam(SND_fn_poGetInterface(), ulType, ucOn, fValue);
}
void SND_fn_vSetLineEffectAllAI(uint32_t ulIndex, uint8_t ucOn, float fValue) {
    SND_fn_vSetLineEffectParamAll(ulIndex, ucOn, fValue);
}

// ---- Environment -------------------------------------------------------------------------------------------

void SND_fn_vSetEnvironment(uint32_t ulSlot) {
    SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    const SND_tdstSoundManagerData* d = aiData();
    // The slot limit is tested here because it indexes the table below and in aiApplyEnvironment.
    if (!itf || !d || !aiStartedAndEnabled() || ulSlot >= SND_k_EnvironmentSlots) return;
    const int32_t s = int32_t(ulSlot);
    // A negative number means that no environment is set, so the first one is taken without
    // comparing priorities.
    if (itf->m_lCurrentEnvironment < 0) {
        itf->m_lCurrentEnvironment = s;
        aiApplyEnvironment(s);
        return;
    }
    const uint32_t ulNew = d->astEnvironments[s].ulPriority;
    const uint32_t ulCurrent = d->astEnvironments[itf->m_lCurrentEnvironment].ulPriority;
    if (ulNew > ulCurrent) {
        // The old current slot must be saved before the next line overwrites it, or a restore
        // would have nothing to return to.
        itf->m_lPreviousEnvironment = itf->m_lCurrentEnvironment;
        itf->m_lCurrentEnvironment = s;
        aiApplyEnvironment(s);
    } else if (ulNew == ulCurrent) {
        // At equal priority the old environment is dropped and the fallback stays, so a restore
        // does not come back to the one replaced here.
        itf->m_lCurrentEnvironment = s;
        aiApplyEnvironment(s);
    } else if (itf->m_lPreviousEnvironment < 0 || ulNew >= d->astEnvironments[itf->m_lPreviousEnvironment].ulPriority) {
        // The effect is not applied, as the current environment outranks this one. With a fallback
        // of priority 2, a new 3 or 2 replaces it and a new 1 is ignored.
        itf->m_lPreviousEnvironment = s;
    }
}

// Steps back one level only: the fallback becomes current and its place is emptied. A second
// restore therefore leaves no environment.
void SND_fn_vRestoreEnvironment() {
    SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    if (!itf || !aiStartedAndEnabled() || itf->m_lCurrentEnvironment < 0) return;
    itf->m_lCurrentEnvironment = itf->m_lPreviousEnvironment;
    itf->m_lPreviousEnvironment = -1;
    // The slot may be -1 at this point, and aiApplyEnvironment then selects effect 0.
    aiApplyEnvironment(itf->m_lCurrentEnvironment);
}

// ---- Microphones ---------------------------------------------------------------------------------------------

int32_t SND_fn_lAddMicrophoneAI(OBJ_cl_GameObject* poObject) {
    if (!SND_fn_bEngineStarted() || !SND_g_pulMicroKeyCounter) return 0;
    // The number is used up even when adding the microphone fails, so a later microphone does not
    // receive the same one. A result of 0 means failure.
    const uint32_t n = (*SND_g_pulMicroKeyCounter)++;
    return SND_fn_pAddMicrophone(poObject, n) ? int32_t(n) : 0;
}

namespace {
// The key (object) of the microphone with a number; null when none.
OBJ_cl_GameObject* aiMicrophoneKey(uint32_t ulNumber) {
    SND_CallbackMgr* m = SND_g_poCallbackMgr;
    if (!m) return nullptr;
    OBJ_cl_GameObject* poKey = nullptr;
    // The table is read under the manager's lock. The key is copied to a local, so the lock can be
    // released before the caller acts on it.
    SND_fn_vLockCallbackMgr("SND_AIFunctions", __LINE__);
    // The loop is limited by the count and by the array size, and it has no early exit, so the
    // last matching entry wins.
    for (uint32_t i = 0; i < m->m_ulMicroCount && i < SND_k_ulMaxMicrophones; ++i)
        if (m->m_astMicros[i].poKey && m->m_astMicros[i].ulValue == ulNumber) poKey = m->m_astMicros[i].poKey;
    SND_fn_vUnlockCallbackMgr();
    return poKey;
}
}  // namespace

void SND_fn_vRemoveMicrophoneAI(uint32_t ulNumber) {
    if (!SND_fn_bEngineStarted()) return;
    // Microphones are removed by object, so the number is first turned back into its key; an
    // unknown number changes nothing.
    if (OBJ_cl_GameObject* poKey = aiMicrophoneKey(ulNumber)) SND_fn_vRemoveMicrophone(poKey);
}

void SND_fn_vMoveMicrophoneAI(OBJ_cl_GameObject* poObject, uint32_t ulNumber) {
    if (!SND_g_pulMicroKeyCounter) return;
    // The old entry goes before the new one is added, so the number does not stand for two
    // objects. An unknown number simply adds the microphone under it.
    if (OBJ_cl_GameObject* poKey = aiMicrophoneKey(ulNumber)) SND_fn_vRemoveMicrophone(poKey);
    SND_fn_pAddMicrophone(poObject, ulNumber);
}

// ---- Small state ----------------------------------------------------------------------------------------------

int32_t SND_fn_lGetDistanceModelAI() {
    const SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    return itf ? itf->m_lDistanceModel : 0;
}

void SND_fn_vSetDistanceModelAI(int32_t lValue) {
    // Without an interface the value is dropped, and the getter keeps answering 0.
    if (SND_cl_VeskInterface* itf = SND_fn_poGetInterface()) itf->m_lDistanceModel = lValue;
}

uint8_t SND_fn_ucGetDefaultRollOffSet() {
    const SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    return itf ? itf->m_ucDefaultRollOffSet : 0;
}

int32_t SND_fn_lGetSwitchValueCount() {
    const SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    return itf ? int32_t(itf->m_stSwitchValues.m_ulCount) : 0;
}

SND_tdstSwitchValue* SND_fn_pGetSwitchValueEntry(uint32_t ulIndex) {
    SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    if (!itf || ulIndex >= itf->m_stSwitchValues.m_ulCount) return nullptr;
    // The result points into the array's own storage, so use it at once and do not keep it across
    // changes to the table.
    return static_cast<SND_tdstSwitchValue*>(itf->m_stSwitchValues.m_pvData) + ulIndex;
}

SND_tdstTwoKeyValue* SND_fn_pGetTwoKeyValueEntry(uint32_t ulIndex) {
    SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    if (!itf || ulIndex >= itf->m_stTwoKeyValues.m_ulCount) return nullptr;
    // The same limit holds for this pointer: it is tied to the array as it stands now.
    return static_cast<SND_tdstTwoKeyValue*>(itf->m_stTwoKeyValues.m_pvData) + ulIndex;
}

bool SND_fn_bIsTwoKeyValue1Set(uint8_t ucKey) {
    bool bFound = false;
    const bool bSet = SND_fn_bGetTwoKeyFlag(ucKey, 1, &bFound);
    // A key without an entry reads as not set; SND_fn_bHasTwoKeyValueAI tells the two cases apart.
    return bFound && bSet;
}

bool SND_fn_bHasTwoKeyValueAI(uint8_t ucKey, uint8_t ucSecond) {
    bool bFound = false;
    // The flag's value is ignored, as only the presence of the entry counts. Any non-zero second
    // key is treated as 1.
    SND_fn_bGetTwoKeyFlag(ucKey, ucSecond ? 1 : 0, &bFound);
    return bFound;
}

void SND_fn_vSetTwoKeyValue0AI(uint8_t ucKey, uint32_t ulValue) { SND_fn_vSetTwoKeyValue(ucKey, 0, ulValue); }
void SND_fn_vSetTwoKeyValue1AI(uint8_t ucKey, uint32_t ulValue) {
    // Only the low 8 bits are kept under second key 1, so 0x1FF is stored as 0xFF. Second key 0
    // takes the full word.
    SND_fn_vSetTwoKeyValue(ucKey, 1, ulValue & 0xFFu);
}

void SND_fn_vSetKeyedByte(uint32_t ulIndex, uint8_t ucValue) {
    // An index past the table is ignored, and the getter below answers 0 for it.
    if (ulIndex < SND_k_ulIndexSwitchCount) SND_fn_vSetByteOfTable(ulIndex, ucValue);
}

uint8_t SND_fn_ucGetKeyedByte(uint32_t ulIndex) {
    return ulIndex < SND_k_ulIndexSwitchCount ? SND_fn_ucGetByteOfTable(ulIndex) : 0;
}

void SND_fn_vSetSwitchValueAI(uint8_t ucKey, uint32_t ulValue) { SND_fn_vSetSwitchValue(ucKey, ulValue); }

void SND_fn_vSetObjectSwitchValue(OBJ_cl_GameObject* poObject, uint8_t ucKey, uint32_t ulValue) {
    // Setting a value gives the object a component if needed, while removing or reading one never
    // does.
    if (SND_tdstObjectSoundComponent* c = aiEnsureComponent(poObject)) SND_fn_vSetComponentValue(c, ucKey, ulValue);
}

void SND_fn_vRemoveObjectSwitchValue(OBJ_cl_GameObject* poObject, uint8_t ucKey) {
    if (SND_tdstObjectSoundComponent* c = aiComponent(poObject)) SND_fn_vRemoveComponentValue(c, ucKey);
}

// The object's own value comes first, then the global value for the same key, then 0. A result of
// 0 may therefore be a stored 0 or a missing key; SND_fn_ucGetSwitchValueSources shows which.
uint32_t SND_fn_ulGetObjectSwitchValue(OBJ_cl_GameObject* poObject, uint8_t ucKey) {
    uint32_t ulValue = 0;
    if (const SND_tdstObjectSoundComponent* c = aiComponent(poObject))
        if (SND_fn_bGetComponentValue(c, ucKey, &ulValue)) return ulValue;
    // This point is reached when there is no component and also when the component has no value
    // for the key.
    bool bFound = false;
    ulValue = SND_fn_ulGetSwitchValue(ucKey, &bFound);
    return bFound ? ulValue : 0;
}

uint8_t SND_fn_ucGetSwitchValueSources(OBJ_cl_GameObject* poObject, uint8_t ucKey) {
    // Bit 1 stands for a global value and bit 2 for one on the object, so 3 means both exist, and
    // SND_fn_ulGetObjectSwitchValue would then give the object's.
    uint8_t uc = 0;
    bool bFound = false;
    SND_fn_ulGetSwitchValue(ucKey, &bFound);
    if (bFound) uc |= 1;
    uint32_t ulValue = 0;
    if (const SND_tdstObjectSoundComponent* c = aiComponent(poObject))
        if (SND_fn_bGetComponentValue(c, ucKey, &ulValue)) uc |= 2;
    return uc;
}

void SND_fn_vSetKeyedPositionAI(int32_t lKey, float fX, float fY, float fZ) {
    // The called function takes the position as one array of three floats in the order x, y, z.
    const float af[3] = {fX, fY, fZ};
    SND_fn_vSetKeyedPosition(lKey, af);
}

// Any non-zero value mutes; the byte is reduced to a bool before it is passed on.
void SND_fn_vSetGate2(uint8_t ucMute) { SND_fn_vSetVolumeLineOneMute(ucMute != 0); }

int32_t SND_fn_lGetSubtitleKey() {
    const SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    return itf ? itf->m_lSubtitleKey : -1;
}

void SND_fn_vSetLanguageAI(uint8_t ucSwitch) { SND_fn_vSetLanguage(ucSwitch); }

void SND_fn_vSetLanguageNameAI(const char* szName, bool bApply) {
    if (aiStartedAndEnabled()) SND_fn_pszSetLanguage(szName, bApply);
}

uint8_t SND_fn_ucEAXWanted() {
    const SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    return itf ? itf->m_ucEAXWanted : 0;
}

void SND_fn_v3DRenderingModeAI(uint8_t ucMode) { SND_fn_vSet3DRenderingMode(ucMode); }
bool SND_fn_bSetEAXAI(bool bOn) { return SND_fn_bSetEAXOn(bOn); }
bool SND_fn_bIsEAXAvailableAI() { return SND_fn_bIsEAXAvailable(); }

void SND_fn_vMarkFirstPlayAI() {
    // The mark is set only with both an interface and a started engine; otherwise the call leaves
    // no trace.
    if (SND_cl_VeskInterface* itf = SND_fn_poGetInterface())
        if (SND_fn_bEngineStarted()) itf->m_ucFirstPlayDone = 1;
}

// ---- Lip values and the parameter block ---------------------------------------------------------------------

uint32_t SND_fn_ulGetLipCode1AI(OBJ_cl_GameObject* poObject) {
    const SND_tdstObjectSoundComponent* c = aiComponent(poObject);
    // An object without a usable component reports the none code, so callers need no separate test
    // for it.
    return c ? c->ulLipCode1 : SND_k_LipNone;
}

uint32_t SND_fn_ulGetLipCode2AI(OBJ_cl_GameObject* poObject) {
    const SND_tdstObjectSoundComponent* c = aiComponent(poObject);
    return c ? c->ulLipCode2 : SND_k_LipNone;
}

// The object is not looked at, so the answer is the same for every object, null included.
uint32_t SND_fn_ulGetDefaultLipCode(OBJ_cl_GameObject*) { return SND_k_LipNone; }

float SND_fn_fGetLipValue1AI(OBJ_cl_GameObject* poObject) {
    const SND_tdstObjectSoundComponent* c = aiComponent(poObject);
    return c ? c->fLipValue1 : 0.0f;
}

float SND_fn_fGetLipValue2AI(OBJ_cl_GameObject* poObject) {
    const SND_tdstObjectSoundComponent* c = aiComponent(poObject);
    return c ? c->fLipValue2 : 0.0f;
}

void SND_fn_vSetComponentParameter(OBJ_cl_GameObject* poObject, uint32_t ulIndex, uint32_t ulValue) {
    const SND_tdstObjectSoundComponent* c = aiComponent(poObject);
    // Indices 0 to 7 are accepted. Without a parameter block the write is dropped, so switch the
    // block on with SND_fn_vSetComponentParameters first.
    if (c && c->pstParameters && ulIndex < 8) c->pstParameters->aulValues[ulIndex] = ulValue;
}

void SND_fn_vSetComponentParameterFlag(OBJ_cl_GameObject* poObject, uint32_t ulIndex, uint8_t ucValue) {
    const SND_tdstObjectSoundComponent* c = aiComponent(poObject);
    if (c && c->pstParameters && ulIndex < 8) c->pstParameters->aucFlags[ulIndex] = ucValue;
}

void SND_fn_vSetComponentParameters(OBJ_cl_GameObject* poObject, uint8_t ucOn) {
    if (ucOn) {
        // Switching on may give the object a component first. Switching off only looks for an
        // existing one, so it does not create a component just to free its block.
        if (SND_tdstObjectSoundComponent* c = aiEnsureComponent(poObject)) SND_fn_vAllocComponentParameters(c);
    } else if (SND_tdstObjectSoundComponent* c = aiComponent(poObject)) {
        SND_fn_vFreeComponentParameters(c);
    }
}

// Gives the event's length in milliseconds, or -2 when the interface is not ready, the event is
// missing or its length comes back negative.
int32_t SND_fn_lGetObjectBankEventLength(OBJ_cl_GameObject* poObject, uint32_t ulBank, uint32_t ulEvent) {
    if (!aiStartedAndEnabled()) return -2;
    const int32_t* plEvent = aiEventOf(SND_fn_pGetObjectBankEvent(poObject, ulBank, ulEvent));
    if (!plEvent) return -2;
    const SND_tdhEventRef hEvent(SND_fn_hGetSoundEventHandleFromEditorId(uint32_t(*plEvent)));
    const float fSeconds = SND_fn_fGetLengthSoundEvent(hEvent);
    // Adding 0.5 rounds to the nearest millisecond: 0.0126 seconds is 12.6, which becomes 13 where
    // plain truncation would give 12.
    return fSeconds < 0.0f ? -2 : int32_t(fSeconds * 1000.0f + 0.5f);
}

// ---- What the sound natives need beyond the functions above --------------------------------------------

int32_t SND_fn_lPlayEventAsRequest(OBJ_cl_GameObject* poObject, uint32_t ulBank, uint32_t ulEvent, int32_t lSoundType,
                                   int32_t lCurve) {
    const SND_tdstEventRecord* e = SND_fn_pGetObjectBankEvent(poObject, ulBank, ulEvent);
    // A missing event answers 0 here, where SND_fn_lPlayObjectBankEvent answers -1. The play's own
    // result is passed on unchanged.
    if (!aiEventOf(e)) return 0;
    return SND_fn_lPlayEventOnObject(poObject, SND_fn_poGetInterface(), e->plIdSlot, aiType(e, lSoundType),
                                     e->ucDefaultChannel, lCurve, 0.0f);
}

int32_t SND_fn_lStopObjectBankEvent(OBJ_cl_GameObject* poObject, uint32_t ulBank, uint32_t ulEvent, float fFade,
                                    int32_t lCurve) {
    const SND_tdstEventRecord* e = SND_fn_pGetObjectBankEvent(poObject, ulBank, ulEvent);
    const int32_t* plEvent = aiEventOf(e);
    if (!plEvent) return 0;
    SND_fn_vStopEvent(plEvent, poObject, fFade, lCurve);
    // The id of the event is returned, so 0 tells the caller that there was nothing to stop.
    return *plEvent;
}

void SND_fn_vReleaseMix(int32_t, SND_tdstSoundMix* pstMix) {
    const SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    if (!itf || !pstMix) return;
    // The lock covers the flags and the test of who holds the slot, so both are taken from the
    // same state of the mixes.
    SND_fn_vLockMixes();
    pstMix->ucSuspended = 0;
    // The default mix loses only its suspended flag: it stays active and keeps its slot.
    const bool bDefault = pstMix == itf->m_pstDefaultMix;
    // Only the mix that holds its priority's slot gives the slot up: another
    // mix of the same priority may have taken it since.
    const bool bHolds = pstMix->ucPriority < SND_k_MixSlots && itf->m_apstMixSlots[pstMix->ucPriority] == pstMix;
    if (!bDefault) pstMix->ucActive = 0;
    SND_fn_vUnlockMixes();
    // With mixes A and B both at priority 3 and B in the slot, releasing A makes A inactive but
    // leaves B in place.
    if (!bDefault && bHolds) SND_fn_vClearMixSlot(pstMix->ucPriority);
}

void SND_fn_vSetObjectMute(OBJ_cl_GameObject* poObject, uint8_t ucMute) {
    SND_tdstObjectSoundComponent* c = aiComponent(poObject);
    if (!c) return;
    // Muting is one flag bit on the component, so setting it twice changes nothing more and one
    // call with 0 clears it.
    if (ucMute) c->ulFlags |= SND_k_Comp_NoProximity;
    else c->ulFlags &= ~SND_k_Comp_NoProximity;
}

void SND_fn_vShareObjectBank(OBJ_cl_GameObject* poObject, uint32_t ulSlot, OBJ_cl_GameObject* poOther,
                             uint32_t ulOtherSlot) {
    SND_tdstObjectSoundComponent* c = aiComponent(poObject);
    if (!c || ulSlot >= SND_k_ComponentBanks) return;
    // No other object, or a slot there without a bank, gives null, and the object's own slot is
    // then emptied instead of keeping its old bank.
    SND_tdstSoundBank* b = poOther ? SND_fn_pGetObjectBank(poOther, ulOtherSlot) : nullptr;
    if (b) SND_fn_vSetComponentBank(c, b, ulSlot);
    else SND_fn_vRemoveComponentBank(c, ulSlot);
}

// Writes into the same area as the play counters, but positions count from 0: position 2 is the
// word that slot 3 counts in. Writing 0 there lets a play held by the once flag run again.
void SND_fn_vSetObjectWord(OBJ_cl_GameObject* poObject, uint32_t ulPosition, uint32_t ulValue) {
    SND_tdstObjectSoundComponent* c = aiComponent(poObject);
    if (c && ulPosition < SND_k_ulPlayCounterSlots)
        std::memcpy(c->aucReserved + 4 * ulPosition, &ulValue, sizeof ulValue);
}

uint32_t SND_fn_ulGetInterfaceWord() {
    const SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    // Without an interface the answer is 0, which a caller cannot tell from a stored 0.
    return itf ? itf->m_ulSpatialWord : 0;
}
