#pragma once
// Sound events: what starting an event of each of the twelve types does, the
// parameter rules every voice request applies each frame, the queries on
// events and the stops when an event or an object it depends on is unloaded.
#include <cstdint>

#include "sound/events/detail/SND_Requests.h"
#include "sound/events/detail/SND_Resources.h"

enum SND_tdeEventType : uint32_t {
    SND_E_EVENT_PLAY = 1,
    SND_E_EVENT_STOP = 2,
    SND_E_EVENT_STOP_ALL = 3,
    SND_E_EVENT_STOPNGO = 4,
    SND_E_EVENT_EXTRA_PITCH = 5,
    SND_E_EVENT_EXTRA_VOLUME = 6,
    SND_E_EVENT_EXTRA_PAN = 7,
    SND_E_EVENT_EFFECT = 8,
    SND_E_EVENT_EXTRA_ALL = 9,
    SND_E_EVENT_VOLUME = 10,
    SND_E_EVENT_SWITCH = 11,
    SND_E_EVENT_MULTI = 12,
};

// Words of the event block beside those SNDblocks.h names.
constexpr uint32_t SND_k_ulEventPriority = 48;
constexpr uint32_t SND_k_ulEventPositional = 52;
constexpr uint32_t SND_k_ulEventSwitchValues = 56;
constexpr uint32_t SND_k_ulEventVoiceSharing = 60;
constexpr uint32_t SND_k_ulEventDoppler = 64;
constexpr uint32_t SND_k_ulEvent3D = 72;
constexpr uint32_t SND_k_ulEventSynthKind = 76;
constexpr uint32_t SND_k_ulEventVoiceList = 80;
constexpr uint32_t SND_k_ulEventGameParamMask = 84;
constexpr uint32_t SND_k_ulEventGameFlagMask = 88;
constexpr uint32_t SND_k_ulEventFirstSwitchMask = 92;
constexpr uint32_t SND_k_ulEventSwitchMask = 96;

// The event description: the request mask selects the optional words.
enum : uint32_t {
    SND_k_ulDescKind = 1,
    SND_k_ulDescState = 2,
    SND_k_ulDescSpatial = 4,
    SND_k_ulDescFlags = 8,
    SND_k_ulDescChannel = 0x10,
};
struct SND_tdstEventDescription {
    uint32_t ulRequestMask;
    uint32_t ulKind;      // 0 for type 0, type + 1 for 1 to 12, else 1
    uint32_t ulState;     // 0 not loaded, 1 loaded, 2 in use
    uint32_t ulFlags;     // resource flags of every resource reached; bit 31 a missing one
    uint32_t ulSynthKind;
    uint32_t ulSpatial;   // bit 0 some 3D, bit 1 some 2D, bit 31 missing; 0x80000000 nothing found
    int32_t lChannel;     // multitrack channel; -2 none or mixed
};

// Whether an event block is loaded (its references resolved).
bool SND_fn_bIsEventLoaded(const _SND_tdstBlockEvent* pEvent);

// ---- With the sound lock held (the request layer calls them) ----
// Starts the event by its type. True on success; a new request (not listed
// yet) goes to *ppRequest, null when the type leaves none. pSource, when not
// null, is copied as the parameter block instead of computing one.
bool SND_fn_bStartSoundEvent(int32_t lChannel, SND_tdhSoundObject hObject, int32_t lTypeId,
                             const SND_tdhEventRef& hEvent, uint32_t ulReserved, float fFadeIn, uint32_t ulCurve,
                             uint32_t ulParam, uint32_t ulSynthParam, const _SoundParam* pSource,
                             SND_tdstSoundRequest** ppRequest);
// The per-frame parameter rules of a voice request.
void SND_fn_vApplyEventRules(SND_tdstSoundRequest* pRequest, bool bPositional, _SoundParam* pParam);
bool SND_fn_bIsRequestUsingAtomicObject(const SND_tdstSoundRequest* pRequest, uint32_t ulAtomicId);
// The game-parameter values and flag word the last request that reads any
// left; what voices receive with their parameters.
const SND_tdstMultiLayerParams* SND_fn_pstGetGameParamValues();
// Called by the object manager with the sound lock held.
void SND_fn_vStopEventsUsingAtomicObject(uint32_t ulAtomicId, bool bSilent);

// ---- Public entries (take the sound lock) ----
void SND_fn_bGetSoundEventDescription(const SND_tdhEventRef& hEvent, SND_tdstEventDescription* pDescription);
float SND_fn_fGetLengthSoundEvent(const SND_tdhEventRef& hEvent);
bool SND_fn_bGetEventTrackPositionModes(const SND_tdhEventRef& hEvent, uint32_t ulCapacity, uint32_t* pulModes,
                                        uint32_t* pulCount);
// The elements the event plays, by editor id, into pulIds (at most ulMax):
// the event itself when it plays a resource or is a switch, the elements of
// every listed event of a multi event and of a stop-and-go's go event. The
// count stored is the number of ids written. False when the event or one of
// its sub-events is not loaded, when it plays nothing, or when its elements
// are more than ulMax.
bool SND_fn_bGetEventPlayList(const SND_tdhEventRef& hEvent, uint32_t ulMax, uint32_t* pulIds, uint32_t* pulCount);
int32_t SND_fn_lGetLatestPlayingSoundRequest(const SND_tdhEventRef& hEvent);
void SND_fn_vStopEventBeforeUnloadSound(const SND_tdhEventRef& hEvent);

// The distance beyond which a request of the event on the object is not
// heard, from the roll-off it would use; -1.0 when the event is not loaded or
// its roll-off sets no such distance. The event is named by its object-table
// index; an unregistered type id is reported (error 8) and answers -1.0.
float SND_fn_bGetInaudibleDistance(intptr_t lSoundObject, int32_t lTypeId, intptr_t hEvent);
