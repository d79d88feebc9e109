#pragma once
// The flat functions through which the AI natives and a few engine callers
// reach the game sound interface: plain values in, plain values out, and a
// neutral answer (an "INVALID ..." text, 0, 0.0, false, null or -1) for a
// bad index or while the interface is not ready. The natives pass these
// answers on to the AI unchanged.
#include <cstddef>
#include <cstdint>

struct OBJ_cl_GameObject;
struct SND_tdstEventRecord;
struct SND_tdstSoundBank;
struct SND_tdstSoundMix;
struct SND_tdstSoundRecord;
struct SND_tdstSwitchValue;
struct SND_tdstTwoKeyValue;

// The 32 play counters of a sound component (slots 1 to 32; 0 counts nothing).
constexpr uint32_t SND_k_ulPlayCounterSlots = 32;

// ---- Names and counts ----
const char* SND_fn_pszGetVolumeLineName(uint8_t ucLine);
const char* SND_fn_pszGetSoundTypeName(uint8_t ucType);
const char* SND_fn_pszGetChannelName(uint8_t ucChannel);
uint8_t SND_fn_ucGetSoundTypeCount();
int32_t SND_fn_lGetChannelCount();
float SND_fn_fGetSoundTypeRecordLevel(uint32_t ulType);
uint8_t SND_fn_ucGetSoundTypeByte(uint32_t ulType);
// "%s (%08x)" of the event's name and id, cut to the buffer's size; false
// with "Resource Not Found" when the interface is not started, false when the
// sound engine does not know the id.
bool SND_fn_bGetEventName(int32_t lEditorId, char* szBuffer, size_t ulSize);
// (The language name is SND_fn_pszGetLanguageName, SND_Data.h.)

// ---- Levels and volumes ----
float SND_fn_fGetVolumeLineLevelAI(uint32_t ulLine);
float SND_fn_fGetSoundTypeVolume(uint32_t ulType);
float SND_fn_fGetObjectVolume0(OBJ_cl_GameObject* poObject);
void SND_fn_vSetSoundTypeLevel(uint8_t ucType, float fLevel, float fFade);
// Line 1: a level above -95 dB opens its level gate, applied while the mute
// gate is clear; other lines take the level.
void SND_fn_vSetVolumeLineLevelAI(uint32_t ulLine, float fLevel);
void SND_fn_vDuckSoundTypeAI(uint8_t ucType, float fLevel, float fFade, int32_t lCurve, float fDelay,
                             float fRestoreFade, int32_t lRestoreCurve);
void SND_fn_vSetGameObjectVolume(OBJ_cl_GameObject* poObject, float fLevel, float fFade);
float SND_fn_fGetMasterFadeLevel();
void SND_fn_vSetDuck(uint8_t ucSwitch);
void SND_fn_vChangeTrackVolume(int32_t lChannel, int32_t lTrack, float fLevel, float fFade, int32_t lCurve);

// ---- Bank events of a game object ----
SND_tdstSoundBank* SND_fn_pGetObjectBank(OBJ_cl_GameObject* poObject, uint32_t ulBank);
SND_tdstEventRecord* SND_fn_pGetObjectBankEvent(OBJ_cl_GameObject* poObject, uint32_t ulBank, uint32_t ulEvent);
int32_t* SND_fn_ulGetObjectBankEventData(OBJ_cl_GameObject* poObject, uint32_t ulBank, uint32_t ulEvent);
bool SND_fn_bIsObjectBankEventPlaying(OBJ_cl_GameObject* poObject, uint32_t ulBank, uint32_t ulEvent);
// Sound type -1: the event's default.
int32_t SND_fn_lPlayObjectBankEvent(OBJ_cl_GameObject* poObject, uint32_t ulBank, uint32_t ulEvent,
                                    int32_t lSoundType, bool bNoObject, int32_t lCurve, float fFade);
int32_t SND_fn_lPlaySoundEvent(OBJ_cl_GameObject* poObject, uint32_t ulBank, uint32_t ulEvent, int32_t lSoundType,
                               uint32_t ulPriority, int32_t lCurve, float fFade);
int32_t SND_fn_lPlaySoundEventAt(SND_tdstSoundBank* pstBank, OBJ_cl_GameObject* poObject, uint32_t ulEvent,
                                 int32_t lSoundType, uint32_t ulPriority, int32_t lCurve, float fFade);
// A failed play answers -1 and changes nothing.
int32_t SND_fn_lPlaySoundEventOnObject(OBJ_cl_GameObject* poObject, SND_tdstSoundBank* pstBank, uint32_t ulEvent,
                                       int32_t lSoundType, bool bNoObject, int32_t lCurve, float fFade);
void SND_fn_vPlayOrDeferBankEvent(OBJ_cl_GameObject* poObject, uint32_t ulBank, uint32_t ulEvent, float fDelay,
                                  int32_t lSoundType, bool bTalk, uint32_t ulPriority, int32_t lCurve, float fFadeIn);
int32_t SND_fn_lPlayBankEventOnBody(OBJ_cl_GameObject* poObject, uint32_t ulBank, uint32_t ulEvent,
                                    int32_t lSoundType, uint32_t ulBody);
// Slots above 32 neither count nor read a counter.
void SND_fn_vAddCountedPendingPlay(const int32_t* plEvent, OBJ_cl_GameObject* poObject, uint8_t ucSoundType,
                                   uint8_t ucChannel, float fDelay, uint16_t uwSlot, bool bOnce);
int32_t SND_fn_lPlayBankSlotEvent(OBJ_cl_GameObject* poObject, const int32_t* plEvent, uint8_t ucSoundType,
                                  uint8_t ucChannel, uint16_t uwSlot, bool bOnce, int32_t lCurve, float fFadeIn);
// The counter of a slot (1 to 32); 0 otherwise.
uint32_t SND_fn_ulGetPlayCounter(OBJ_cl_GameObject* poObject, uint16_t uwSlot);
bool SND_fn_bIsRequestPlayingAI(int32_t lRequest);
bool SND_fn_bIsObjectTalking(OBJ_cl_GameObject* poObject, int32_t lPriority);
// The request playing on the object's sound component; -1 when none plays,
// and for an object without a sound component.
int32_t SND_fn_lGetObjectSoundRequest(const OBJ_cl_GameObject* poObject);
bool SND_fn_bIsEventPlayingAI(const int32_t* plEvent);

// ---- Stopping, pausing, triggers ----
void SND_fn_vStopObjectBankEvent(OBJ_cl_GameObject* poObject, uint32_t ulBank, uint32_t ulEvent, float fFade,
                                 int32_t lCurve);
void SND_fn_vStopObjectSoundsAI(OBJ_cl_GameObject* poObject, float fFade, int32_t lCurve);
void SND_fn_vStopRequestAI(int32_t lRequest, float fFade, int32_t lCurve);
void SND_fn_vStopSoundTypeAI(uint8_t ucType, float fFade, int32_t lCurve);
void SND_fn_vStopAllTypesButOne(uint8_t ucKept, float fFade, int32_t lCurve);
void SND_fn_vPauseAllAI(float fFade);
void SND_fn_vResumeAllAI(float fFade);
void SND_fn_vPauseSoundTypeAI(uint8_t ucType, float fFade, int32_t lCurve);
void SND_fn_vResumeSoundTypeAI(uint8_t ucType, float fFade, int32_t lCurve);
void SND_fn_vPauseAllTypesButOne(uint8_t ucKept, float fFade, int32_t lCurve);
void SND_fn_vResumeAllTypesButOne(uint8_t ucKept, float fFade, int32_t lCurve);
void SND_fn_vTriggerObjectSounds0(OBJ_cl_GameObject* poObject);
void SND_fn_vTriggerObjectSounds1(OBJ_cl_GameObject* poObject);
void SND_fn_vTriggerObjectSoundsAI(uint8_t ucCode, OBJ_cl_GameObject* poObject);
void SND_fn_vResetSoundAI();
void SND_fn_vUpdateSoundAI();

// ---- Volumetric sounds, mixes, effects, environment and small state ----
void SND_fn_vStartObjectVolumetric(OBJ_cl_GameObject* poObject, SND_tdstSoundRecord* pstRecord);
void SND_fn_vStartObjectVolumetricDefault(OBJ_cl_GameObject* poObject);
void SND_fn_vSetObjectVolumetricLevel(OBJ_cl_GameObject* poObject, float fLevel, float fFade, int32_t lCurve);
void SND_fn_vStopObjectVolumetric(OBJ_cl_GameObject* poObject, SND_tdstSoundRecord* pstRecord);
void SND_fn_vActivateMixAI(SND_tdstSoundMix* pstMix, int8_t cCurve, float fFade, float fDuration,
                           int8_t cReleaseCurve, float fReleaseFade);
void SND_fn_vDeactivateMixAI(SND_tdstSoundMix* pstMix);
void SND_fn_vSuspendMixAI(SND_tdstSoundMix* pstMix, int8_t cCurve, float fFade);
void SND_fn_vResumeMixAI(SND_tdstSoundMix* pstMix, int8_t cCurve, float fFade);
void SND_fn_vPushMixAI(SND_tdstSoundMix* pstMix, int8_t cCurve, float fFade);
void SND_fn_vRestoreDefaultMix();
SND_tdstSoundRecord* SND_fn_pGetDefaultSoundRecord();
void SND_fn_vAttachLineEffectAI(uint32_t ulIndex);
void SND_fn_vAttachLineEffectToTypeAI(uint32_t ulType);
void SND_fn_vSetLineEffectAI(uint32_t ulType, uint8_t ucOn, float fValue);
void SND_fn_vSetLineEffectAllAI(uint32_t ulIndex, uint8_t ucOn, float fValue);
// Environments: a higher priority takes over (the current one is kept as
// previous), an equal one replaces it, a lower one waits as previous.
void SND_fn_vSetEnvironment(uint32_t ulSlot);
void SND_fn_vRestoreEnvironment();
int32_t SND_fn_lAddMicrophoneAI(OBJ_cl_GameObject* poObject);
void SND_fn_vRemoveMicrophoneAI(uint32_t ulNumber);
void SND_fn_vMoveMicrophoneAI(OBJ_cl_GameObject* poObject, uint32_t ulNumber);
int32_t SND_fn_lGetDistanceModelAI();
void SND_fn_vSetDistanceModelAI(int32_t lValue);
uint8_t SND_fn_ucGetDefaultRollOffSet();
int32_t SND_fn_lGetSwitchValueCount();
SND_tdstSwitchValue* SND_fn_pGetSwitchValueEntry(uint32_t ulIndex);
SND_tdstTwoKeyValue* SND_fn_pGetTwoKeyValueEntry(uint32_t ulIndex);
bool SND_fn_bIsTwoKeyValue1Set(uint8_t ucKey);
bool SND_fn_bHasTwoKeyValueAI(uint8_t ucKey, uint8_t ucSecond);
void SND_fn_vSetTwoKeyValue0AI(uint8_t ucKey, uint32_t ulValue);
void SND_fn_vSetTwoKeyValue1AI(uint8_t ucKey, uint32_t ulValue);
// Index 0 to 31; another writes nothing and reads 0.
void SND_fn_vSetKeyedByte(uint32_t ulIndex, uint8_t ucValue);
uint8_t SND_fn_ucGetKeyedByte(uint32_t ulIndex);
void SND_fn_vSetSwitchValueAI(uint8_t ucKey, uint32_t ulValue);
void SND_fn_vSetObjectSwitchValue(OBJ_cl_GameObject* poObject, uint8_t ucKey, uint32_t ulValue);
void SND_fn_vRemoveObjectSwitchValue(OBJ_cl_GameObject* poObject, uint8_t ucKey);
uint32_t SND_fn_ulGetObjectSwitchValue(OBJ_cl_GameObject* poObject, uint8_t ucKey);
uint8_t SND_fn_ucGetSwitchValueSources(OBJ_cl_GameObject* poObject, uint8_t ucKey);
void SND_fn_vSetKeyedPositionAI(int32_t lKey, float fX, float fY, float fZ);
void SND_fn_vSetGate2(uint8_t ucMute);
int32_t SND_fn_lGetSubtitleKey();
void SND_fn_vSetLanguageAI(uint8_t ucSwitch);
// A name over 31 characters is refused and changes nothing.
void SND_fn_vSetLanguageNameAI(const char* szName, bool bApply);
// (The 3D rendering mode is SND_fn_uc3DRenderingMode, SND_Controls.h.)
uint8_t SND_fn_ucEAXWanted();
void SND_fn_v3DRenderingModeAI(uint8_t ucMode);
bool SND_fn_bSetEAXAI(bool bOn);
bool SND_fn_bIsEAXAvailableAI();
void SND_fn_vMarkFirstPlayAI();
// 0x7878 for a null object or one without a usable component.
uint32_t SND_fn_ulGetLipCode1AI(OBJ_cl_GameObject* poObject);
uint32_t SND_fn_ulGetLipCode2AI(OBJ_cl_GameObject* poObject);
uint32_t SND_fn_ulGetDefaultLipCode(OBJ_cl_GameObject* poObject);
float SND_fn_fGetLipValue1AI(OBJ_cl_GameObject* poObject);
float SND_fn_fGetLipValue2AI(OBJ_cl_GameObject* poObject);
// Index 0 to 7; another writes nothing.
void SND_fn_vSetComponentParameter(OBJ_cl_GameObject* poObject, uint32_t ulIndex, uint32_t ulValue);
void SND_fn_vSetComponentParameterFlag(OBJ_cl_GameObject* poObject, uint32_t ulIndex, uint8_t ucValue);
void SND_fn_vSetComponentParameters(OBJ_cl_GameObject* poObject, uint8_t ucOn);
// Milliseconds of the entry's event; -2 when not ready, without the entry or
// its id, or when the sound engine cannot tell.
int32_t SND_fn_lGetObjectBankEventLength(OBJ_cl_GameObject* poObject, uint32_t ulBank, uint32_t ulEvent);

// ---- What the sound natives need beyond the functions above ---------------------------------
// Plays the event as a request of the object kept in the interface's list of
// playing events; 0 (not -1) when the entry or its event is missing.
int32_t SND_fn_lPlayEventAsRequest(OBJ_cl_GameObject* poObject, uint32_t ulBank, uint32_t ulEvent, int32_t lSoundType,
                                   int32_t lCurve);
// Stops the entry's event on the object; the entry's editor id, 0 when the
// entry or its event is missing (nothing stopped then).
int32_t SND_fn_lStopObjectBankEvent(OBJ_cl_GameObject* poObject, uint32_t ulBank, uint32_t ulEvent, float fFade,
                                    int32_t lCurve);
// Clears a non-zero mix's fading mark and releases its priority slot (the
// default mix keeps its slot); the highest mix left that is not fading is
// applied again with the released mix's own release fade.
void SND_fn_vReleaseMix(int32_t lCurve, SND_tdstSoundMix* pstMix);
// The mute bit (0x20) of a usable component; nothing without one.
void SND_fn_vSetObjectMute(OBJ_cl_GameObject* poObject, uint8_t ucMute);
// The component's slot ulSlot (0 to 19) takes a counted reference to the bank
// of the other object's slot; without another object (or without that bank)
// the slot's bank is dropped. Nothing without a usable component.
void SND_fn_vShareObjectBank(OBJ_cl_GameObject* poObject, uint32_t ulSlot, OBJ_cl_GameObject* poOther,
                             uint32_t ulOtherSlot);
// Word `ulPosition` (0 to 31) of the component's word table, which holds
// the play counters of slots 1 to 32; another position writes nothing.
void SND_fn_vSetObjectWord(OBJ_cl_GameObject* poObject, uint32_t ulPosition, uint32_t ulValue);
// The interface's spatial word (0 without the interface).
uint32_t SND_fn_ulGetInterfaceWord();
