#pragma once
// Plays, stops, pauses and tracks sound events for the rest of the engine:
// the AI, the sound actions of sequences and game objects, the sound frame
// step and the window's activation. An event is named by a pointer to its
// 32-bit editor id (null or -1: none); each play sends one request on the
// sound-object type of a sound type and is kept in the interface's lists so
// that it can be stopped by event, object, sound type or all at once, and so
// that each channel's playing sounds are counted.
//
// Everything first tests sound enabled and engine started: a play answers
// -1 and the rest do nothing while either is clear. The lists are not
// locked: they are used by the thread that runs the frame and AI tasks.
#include <cstdint>

struct OBJ_cl_GameObject;
struct SND_cl_VeskInterface;
struct SND_tdstSoundAction;

struct SND_tdstPlayingEvent {
    int32_t lRequest;
    const int32_t* plEvent;
    OBJ_cl_GameObject* poObject;  // may be null
    uint8_t ucSoundType;
    uint8_t ucChannel;
    int32_t alSpare[2];           // -1
};

struct SND_tdstBodyEvent {
    int32_t lRequest;
    const int32_t* plEvent;
    OBJ_cl_GameObject* poObject;
    uint8_t ucSoundType;
    uint8_t ucChannel;
    void* pvBody;
    int32_t lStarted;             // -1 once the request is started
};

struct SND_tdstPendingPlay {
    const int32_t* plEvent;
    OBJ_cl_GameObject* poObject;
    float fDelay;                 // seconds
    double dRecordTime;           // seconds
    uint32_t ulTalkPriority;
    int32_t lCurve;
    float fFadeIn;
    uint8_t ucSoundType;
    uint8_t ucChannel;
    uint8_t ucTalk;
};

// ---- Plays ----------------------------------------------------------------------------------
// Request id or -1. A sound type or channel outside the manager data's
// counts answers -1.
int32_t SND_fn_lPlayEventOnObject(OBJ_cl_GameObject* poObject, SND_cl_VeskInterface* poInterface,
                                  const int32_t* plEvent, uint8_t ucSoundType, uint8_t ucChannel, int32_t lCurve,
                                  float fFadeIn);
// One talk per object (its sound component's talk request); a talk of equal
// or higher priority goes on and the new one answers -1.
int32_t SND_fn_lPlayTalkEvent(SND_cl_VeskInterface* poInterface, const int32_t* plEvent, uint8_t ucSoundType,
                              uint8_t ucChannel, OBJ_cl_GameObject* poObject, uint32_t ulTalkPriority, int32_t lCurve,
                              float fFadeIn);
int32_t SND_fn_lPlayEventOnBody(OBJ_cl_GameObject* poObject, const int32_t* plEvent, uint8_t ucSoundType,
                                uint8_t ucChannel, uint32_t ulBody);
void SND_fn_vAddPendingPlay(const int32_t* plEvent, uint8_t ucSoundType, uint8_t ucChannel, float fDelay,
                            OBJ_cl_GameObject* poObject, uint8_t ucTalk, uint32_t ulTalkPriority, int32_t lCurve,
                            float fFadeIn);
// The sound frame step's part: starts the pending plays whose time has come.
void SND_fn_vStartDuePendingPlays();

// ---- Queries --------------------------------------------------------------------------------
bool SND_fn_bIsPendingPlay(const int32_t* plEvent, OBJ_cl_GameObject* poObject);
bool SND_fn_bIsEventPlaying(const int32_t* plEvent, OBJ_cl_GameObject* poObject);
bool SND_fn_bIsEventPlayingOnAnyObject(const int32_t* plEvent);
bool SND_fn_bIsRequestPlaying(int32_t lRequest);
bool SND_fn_bChannelHasRoom(uint8_t ucChannel);

// ---- Stops, pause, volume -----------------------------------------------------------------------
void SND_fn_vStopEvent(const int32_t* plEvent, OBJ_cl_GameObject* poObject, float fFade, int32_t lCurve);
void SND_fn_vStopPlayingRequest(SND_cl_VeskInterface* poInterface, int32_t lRequest, float fFade, int32_t lCurve);
void SND_fn_vStopObjectSounds(OBJ_cl_GameObject* poObject, float fFade, int32_t lCurve);
void SND_fn_vStopSoundTypeSounds(uint8_t ucSoundType, float fFade, int32_t lCurve);
void SND_fn_vStopAllSounds(SND_cl_VeskInterface* poInterface);
// Releases whatever the three lists still hold (the interface's destruction).
void SND_fn_vReleasePlayLists(SND_cl_VeskInterface* poInterface);
void SND_fn_vPauseAll(float fFade, int32_t lCurve);
void SND_fn_vResumeAll(float fFade, int32_t lCurve);
void SND_fn_vSetObjectVolume(SND_cl_VeskInterface* poInterface, OBJ_cl_GameObject* poObject, float fLevel,
                             float fFade, int32_t lCurve);
float SND_fn_fGetGameObjectVolume(OBJ_cl_GameObject* poObject);

// ---- Sound actions --------------------------------------------------------------------------------
// Whether a trigger code (0 to 6) fires an action of a trigger kind.
bool SND_fn_bTriggerFires(uint8_t ucTriggerKind, uint8_t ucTriggerCode);
void SND_fn_vTriggerObjectSoundActions(OBJ_cl_GameObject* poObject, uint8_t ucTriggerCode);
void SND_fn_vTriggerSoundAction(SND_tdstSoundAction* poAction, uint8_t ucTriggerCode, OBJ_cl_GameObject* poObject);
