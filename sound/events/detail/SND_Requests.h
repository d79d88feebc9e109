#pragma once
// Sound requests: one playing sound event on one sound object. The game
// sends an event on an object and gets a request id with which it later
// stops, pauses, resumes or queries that one playing event. Top-level
// requests live in one list of at most 256, which the per-frame update
// walks; a switch or stop-and-go request owns one sub-request and a multi
// request its children, so destroying a request destroys its whole tree.
#include <cstdint>

#include "sound/events/detail/SND_Types.h"

// ---- Ids published for lock-free polling ----
// The ids of the playing top-level requests, which anyone may poll from any
// thread without the sound lock (the AI's sound wait does). The request list
// adds an id when a request is listed and removes it when it is destroyed.
constexpr uint32_t SND_k_PlayingRequestCount = 256;

// False for -1 or when the list is full (the request then never counts as
// playing).
bool SND_fn_bAddPlayingRequest(int32_t lRequest);
void SND_fn_vRemovePlayingRequest(int32_t lRequest);
// True while a request with this id is in the request list; false for -1.
bool SND_fn_bIsSoundRequestPlaying(int32_t lRequest);

// ---- Records ----
constexpr uint32_t SND_k_ulMaxRequests = 256;

enum SND_tdeRequestKind : uint32_t {
    SND_E_REQUEST_VOICE = 1,
    SND_E_REQUEST_SWITCH = 2,
    SND_E_REQUEST_STOPNGO = 3,
    SND_E_REQUEST_MULTI = 4,
};

struct SND_tdstRequestIdList;
struct SND_tdstRequestIdNode {
    int32_t lRequestId;
    SND_tdstRequestIdNode* pNext;
    SND_tdstRequestIdNode* pPrevious;
    SND_tdstRequestIdList* pList;
};
struct SND_tdstRequestIdList {
    SND_tdstRequestIdNode* pFirst;
    SND_tdstRequestIdNode* pLast;
    uint32_t ulCount;
};

// A fade-in, release or pause fade (durations and offsets SndReal seconds).
struct SND_tdstRequestTimedFade {
    uint32_t ulState;  // pause fade: 0 none, 1 resume fade, 2 pause fade; else reserved
    SND_hTimer hTimer;  // SND_k_hNoTimer when none
    SndReal rDuration;  // -1.0: the project's default
    SndReal rOffset;
    uint32_t ulCurve;
    uint32_t ulWaitingForVoice;  // fade-in: created paused until the voice starts
};

struct SND_tdstSoundRequest;
struct SND_tdstRequestList {
    SND_tdstSoundRequest* pFirst;
    SND_tdstSoundRequest* pLast;
    uint32_t ulCount;
};

struct SND_tdstVoiceRequest {
    int32_t lSharingSlot;  // -1 when the event does not share
    // The resource voice's handle (synth kind 0), or the synthesis layer's
    // contact entry (its address, which only says that there is one: the
    // entry is found by its serial); -1 for none.
    intptr_t lVoice;
    SndReal rRandomPitch;  // 1.0 without randomisation
    uint32_t ulResource;   // the event's resource (object-table index; the event holds it)
    SND_tdstRequestTimedFade stFadeIn;
    SND_tdstRequestTimedFade stRelease;
    int32_t lSynthGroup;  // -1 for none
    uint32_t ulSynthKind;  // 0 a resource voice, 1 impact, 2 rolling, 3 scraping
    uint32_t ulSynthSerial;  // the synthesis contact's serial (its identity)
};

// An event's synth kind: its contact, or the end of the object's rolling or
// scraping contact.
enum : uint32_t {
    SND_k_ulSynthImpact = 1,
    SND_k_ulSynthRolling = 2,
    SND_k_ulSynthScraping = 3,
    SND_k_ulSynthEndRolling = 4,
    SND_k_ulSynthEndScraping = 5,
};

struct SND_tdstSoundRequest {
    SND_tdhEventRef hEvent;  // one reference for the request's life
    int32_t lChannel;        // -1 unless sent on a channel
    SND_tdhSoundObject hObject;
    int32_t lTypeId;
    int32_t lRequestId;
    int32_t lPauseCount;
    SND_tdeRequestKind eKind;
    // By kind (the others stay zero).
    SND_tdstVoiceRequest stVoice;
    int32_t lSwitchValue;  // switch: -2 none yet
    SND_tdstSoundRequest* pSubRequest;  // switch and stop-and-go (the go request)
    SND_tdstRequestIdList stWaitList;   // stop-and-go
    SND_tdstRequestList stChildren;     // multi
    SND_tdstRequestTimedFade stPauseFade;
    _SoundParam stParam;
    SND_tdstRequestFade stVolume;
    SND_tdstSoundRequest* pNext;
    SND_tdstSoundRequest* pPrevious;
    SND_tdstRequestList* pList;  // null when unlinked
    uint32_t bReleaseObjectVolume;
    uint32_t bObjectValid;
    uint32_t bFirstSwitchPass;
    uint32_t bResumePending;
    // A request is not freed while its own update runs: a destruction then
    // (a stop that a sub-request's start makes) tears it down and leaves the
    // record to the update, which frees it on its way out.
    uint32_t ulUpdating;
    uint32_t bTornDown;
};

// ---- Public entries (take the sound lock) ----
// Request id or -1. The game passes 0xFFF as the parameter word.
int32_t SND_fn_lSendSoundRequest(SND_tdhSoundObject hObject, int32_t lTypeId, const SND_tdhEventRef& hEvent,
                                 uint32_t ulReserved, float fFadeIn, uint32_t ulCurve, uint32_t ulParam);
int32_t SND_fn_lSendSoundRequestNoFade(SND_tdhSoundObject hObject, int32_t lTypeId, const SND_tdhEventRef& hEvent,
                                       uint32_t ulReserved, uint32_t ulParam);
int32_t SND_fn_lSendSoundRequestWithSynthParam(SND_tdhSoundObject hObject, int32_t lTypeId,
                                               const SND_tdhEventRef& hEvent, uint32_t ulReserved,
                                               uint32_t ulSynthParam, float fFadeIn, uint32_t ulCurve);
int32_t SND_fn_lSendSoundRequestOnChannelLocked(int32_t lChannel, SND_tdhSoundObject hObject, int32_t lTypeId,
                                                const SND_tdhEventRef& hEvent, uint32_t ulReserved, float fFadeIn,
                                                uint32_t ulCurve, uint32_t ulParam);
// Requests sent and accepted (an id other than -1) since the process began,
// for the run's report.
uint32_t SND_fn_ulRequestsSent();
// Ids that name no request are ignored by the stops, pauses and resumes.
void SND_fn_vStopRequest(int32_t lRequestId);
void SND_fn_vStopRequestWithFade(int32_t lRequestId, float fRelease, uint32_t ulCurve);
// Excluded ids (null or 0 for none) spare the requests they list.
void SND_fn_vKillObject(SND_tdhSoundObject hObject, int32_t lTypeId, const int32_t* pExcluded, uint32_t ulCount);
void SND_fn_vKillObjectWithFade(SND_tdhSoundObject hObject, int32_t lTypeId, float fRelease, uint32_t ulCurve,
                                const int32_t* pExcluded, uint32_t ulCount);
void SND_fn_vKillAllObjects(int32_t lTypeId, const int32_t* pExcluded, uint32_t ulCount);
void SND_fn_vKillAllObjectsWithFade(int32_t lTypeId, float fRelease, uint32_t ulCurve, const int32_t* pExcluded,
                                    uint32_t ulCount);
void SND_fn_vKillAllSoundObjects(float fRelease, uint32_t ulCurve, const int32_t* pExcluded, uint32_t ulCount);
void SND_fn_vPauseSoundRequestWithFade(int32_t lRequestId, float fTime, uint32_t ulCurve);
void SND_fn_vResumeSoundRequestWithFade(int32_t lRequestId, float fTime, uint32_t ulCurve);
void SND_fn_vPauseObject(SND_tdhSoundObject hObject, int32_t lTypeId);
void SND_fn_vResumeObject(SND_tdhSoundObject hObject, int32_t lTypeId);
void SND_fn_vPauseObjectType(int32_t lTypeId);
void SND_fn_vResumeObjectType(int32_t lTypeId);
void SND_fn_vPauseAllObjectTypesButOne(int32_t lTypeId);
void SND_fn_vResumeAllObjectTypesButOne(int32_t lTypeId);
void SND_fn_vPauseAllObjectTypes();
void SND_fn_vResumeAllObjectTypes();
void SND_fn_vPauseSoundObjectWithFade(SND_tdhSoundObject hObject, int32_t lTypeId, float fTime, uint32_t ulCurve);
void SND_fn_vResumeSoundObjectWithFade(SND_tdhSoundObject hObject, int32_t lTypeId, float fTime, uint32_t ulCurve);
void SND_fn_vPauseSoundObjectTypeWithFade(int32_t lTypeId, float fTime, uint32_t ulCurve);
void SND_fn_vResumeSoundObjectTypeWithFade(int32_t lTypeId, float fTime, uint32_t ulCurve);
void SND_fn_vPauseAllSoundObjectTypesWithFade(float fTime, uint32_t ulCurve);
void SND_fn_vResumeAllSoundObjectTypesWithFade(float fTime, uint32_t ulCurve);
void SND_fn_vPauseAllSoundObjectTypesButOneWithFade(int32_t lTypeId, float fTime, uint32_t ulCurve);
void SND_fn_vResumeAllSoundObjectTypesButOneWithFade(int32_t lTypeId, float fTime, uint32_t ulCurve);
bool SND_fn_bIsSoundObjectPlaying(SND_tdhSoundObject hObject, int32_t lTypeId);
bool SND_fn_bIsAnySoundRequestPlaying();
// -1.0 for -1, an unknown id or a request that is not a voice request.
float SND_fn_fGetLengthSoundRequest(int32_t lRequestId);
// -1.0 for -1, -2.0 for an unknown id, else the position of the tree.
float SND_fn_fGetPosSoundRequest(int32_t lRequestId);
// Nothing for channel -1.
void SND_fn_vSetSoundObjectInvalid(int32_t lChannel, SND_tdhSoundObject hObject, int32_t lTypeId);
void SND_fn_vSetSoundRequestObjectValid(int32_t lRequestId, uint32_t bValid);
// The per-frame update. A call from inside an update (a callback of it)
// reports error 3 and returns without walking.
void SND_fn_vUpdateSoundObjects();
void SND_fn_vUpdateSound(uint32_t ulFrameArgument);

// ---- With the sound lock held ----
int32_t SND_fn_lSendSoundRequestOnChannel(int32_t lChannel, SND_tdhSoundObject hObject, int32_t lTypeId,
                                          const SND_tdhEventRef& hEvent, uint32_t ulReserved, float fFadeIn,
                                          uint32_t ulCurve, uint32_t ulParam, uint32_t ulSynthParam);
SND_tdstRequestList* SND_fn_pGetRequestList();
SND_tdstSoundRequest* SND_fn_pFindRequest(int32_t lRequestId);
// Synthesis contacts: the values the request's type callback of its kind
// gives now (the callback fills the record's four value words, the surface
// type and the strength or speed last); false without a callback.
struct SND_tdstSynthContactRecord;
bool SND_fn_bAskSynthContact(const SND_tdstSoundRequest* pRequest, SND_tdstSynthContactRecord* pContact);
// An end-of-contact event (synth kind 4 or 5): the first rolling or
// scraping contact of the object and type still sounding is told to end;
// its request goes once its voice is gone.
void SND_fn_vEndSynthContactOfObject(SND_tdhSoundObject hObject, int32_t lTypeId, uint32_t ulEndKind);
// The level fade of a listed request (the core's service-table entry).
SND_tdstRequestFade* SND_fn_pFindRequestFade(uint32_t ulRequestId);
// False when the engine is not started.
bool SND_fn_bGetRequest(SND_tdstSoundRequest** ppRequest, int32_t lRequestId);
// Null (error 21) when the list holds 256 requests. The kind follows the
// event's type (1, 5, 6, 7, 9 voice; 4 stop-and-go; 11 switch; 12 multi).
SND_tdstSoundRequest* SND_fn_pstNewSoundRequest(int32_t lChannel, SND_tdhSoundObject hObject, int32_t lTypeId,
                                                const SND_tdhEventRef& hEvent);
void SND_fn_vInsertSoundRequest(SND_tdstSoundRequest* pRequest);
void SND_fn_vDestroySoundRequest(SND_tdstSoundRequest*& pRequest);
// Release time SndReal seconds; may destroy the request and null the pointer.
void SND_fn_vStopSoundRequestWithFade(SND_tdstSoundRequest*& pRequest, SndReal rRelease, uint32_t ulCurve);
// False (the pointer nulled) when the request ended.
bool SND_fn_bUpdateSoundRequest(SND_tdstSoundRequest*& pRequest, _SoundParam* pParam);
void SND_fn_vPauseRequestWithFade(SND_tdstSoundRequest* pRequest, float fTime, uint32_t ulCurve);
void SND_fn_vResumeRequestWithFade(SND_tdstSoundRequest* pRequest, float fTime, uint32_t ulCurve);
bool SND_fn_bIsRequestPositional(const SND_tdstSoundRequest* pRequest);
// A request's tree: pause or resume its voices.
void SND_fn_vPauseRequestVoices(SND_tdstSoundRequest* pRequest);
void SND_fn_vResumeRequestVoices(SND_tdstSoundRequest* pRequest);
// Advances the pause and resume fades, adding their level to the block.
void SND_fn_vAdvancePauseFade(SND_tdstSoundRequest* pRequest, _SoundParam* pParam);
// Engine start and stop: the list emptied (stop destroys every request),
// the id counter back to 1.
void SND_fn_vInitRequests();
void SND_fn_vDesInitRequests();
// A fresh id from the counter (1 .. 0xFFFFFFFE, then 1 again).
int32_t SND_fn_lTakeRequestId();
// Sets the counter (tests start it near the wrap); 0 and -1 become 1.
void SND_fn_vSetNextRequestId(int32_t lId);
