#pragma once
// The controls the AI and the mixes use on the game's sound types and volume
// lines and on the interface itself: sound-type levels with fades, ducks
// that come back after a delay, pause per sound type, volume-line levels and
// the two gates of volume line 1, switch values and two-key values read by
// the sound callbacks, keyed positions, lip values, the 3D rendering mode,
// EAX and the sound language. Everything that reaches the sound engine does
// nothing unless the interface is enabled and the engine started.
#include <cstdint>

#include "sound/include/SNDinclude.h"

struct OBJ_cl_GameObject;
struct SND_cl_VeskInterface;

// A sound type's level held down until a delay has passed.
struct SND_tdstLineDuck {
    float fLevelBefore;  // dB of the type's sound-object type when the duck started
    double dStartTime;   // seconds
    float fDelay;
    float fRestoreFade;
    int32_t lRestoreCurve;
    uint8_t ucSoundType;
};

// Entries of the interface's value tables (kept by value).
struct SND_tdstSwitchValue {
    uint32_t ulValue;
    uint8_t ucKey;
};
struct SND_tdstTwoKeyValue {
    uint32_t ulValue;
    uint8_t ucKey1;
    uint8_t ucKey2;
};

// Gates of volume line 1 (SND_cl_VeskInterface::m_aucLine1Gates).
constexpr uint32_t SND_k_ulLevelGate = 0;
constexpr uint32_t SND_k_ulMuteGate = 1;

// The clock of the game sound interface: performance-counter seconds.
double SND_fn_dGetSoundTime();

// ---- Sound types ----------------------------------------------------------------------------
// A sound type at or above the sound type count does nothing (levels 0).
void SND_fn_vSetVolumeLineLevel(SND_cl_VeskInterface* poInterface, uint8_t ucSoundType, float fLevel, float fFade,
                                int32_t lCurve);
float SND_fn_fGetSoundTypeLevel(uint8_t ucSoundType);
void SND_fn_vDuckSoundType(uint8_t ucSoundType, float fLevel, float fFade, int32_t lCurve, float fDelay,
                           float fRestoreFade, int32_t lRestoreCurve);
// The sound frame step: ducks whose delay has passed come back and are dropped.
void SND_fn_vRestoreLineDucks();
// Drops every duck (interface reset and destruction).
void SND_fn_vClearLineDucks();
void SND_fn_vPauseSoundType(uint8_t ucSoundType, float fFade, int32_t lCurve);
void SND_fn_vResumeSoundType(uint8_t ucSoundType, float fFade, int32_t lCurve);

// ---- Volume lines -----------------------------------------------------------------------------
// The sound engine's line behind each of the game's volume lines, recorded
// when the lines are registered with the sound engine (null: none).
void SND_fn_vSetEngineVolumeLine(uint32_t ulLine, SndReal* pLine);
SndReal* SND_fn_pGetEngineVolumeLine(uint32_t ulLine);
// Every line back to none (the sound engine stops).
void SND_fn_vForgetEngineVolumeLines();
// The level of a volume line in the sound engine; the line record's level
// field is not written.
void SND_fn_vApplyVolumeLineLevel(uint32_t ulLine, float fLevel);
float SND_fn_fGetVolumeLineLevel(uint32_t ulLine);
// Volume line 1 is heard only with its level gate set and its mute gate
// clear; each applies its value only when it differs from the level last
// applied (kept in line 1's level field).
void SND_fn_vApplyVolumeLineOneLevelGate();
void SND_fn_vApplyVolumeLineOneMuteGate();
// What the AI asks of line 1: a level above -95 dB sets the level gate
// (applied while the mute gate is clear); the mute gate is applied while the
// level gate is set.
void SND_fn_vSetVolumeLineOneLevel(float fLevel);
void SND_fn_vSetVolumeLineOneMute(bool bMute);

// ---- Values read by the callbacks (under the callback manager's lock) --------------------------------
void SND_fn_vSetSwitchValue(uint8_t ucKey, uint32_t ulValue);
uint32_t SND_fn_ulGetSwitchValue(uint8_t ucKey, bool* pbFound);
void SND_fn_vSetTwoKeyValue(uint8_t ucKey1, uint8_t ucKey2, uint32_t ulValue);
// The value of (key 1, 0).
uint32_t SND_fn_ulGetTwoKeyValue(uint8_t ucKey1, bool* pbFound);
bool SND_fn_bGetTwoKeyFlag(uint8_t ucKey1, uint8_t ucKey2, bool* pbFound);
void SND_fn_vSetKeyedPosition(int32_t lKey, const float afPosition[3]);
// Index 0 to 31; another index writes nothing and reads 0.
void SND_fn_vSetByteOfTable(uint32_t ulIndex, uint8_t ucValue);
uint8_t SND_fn_ucGetByteOfTable(uint32_t ulIndex);

// ---- Lip values (0 for an object without a sound component) ----------------------------------------
uint32_t SND_fn_ulGetLipCode1(OBJ_cl_GameObject* poObject);
uint32_t SND_fn_ulGetLipCode2(OBJ_cl_GameObject* poObject);
float SND_fn_fGetLipValue1(OBJ_cl_GameObject* poObject);
float SND_fn_fGetLipValue2(OBJ_cl_GameObject* poObject);

// ---- Rendering mode, EAX, language ------------------------------------------------------------------
// 1 HRTF full, 2 HRTF light, 3 no virtualisation, 0 keeps the algorithm; 3D
// virtualisation on for 1 to 3. Above 3 changes nothing.
void SND_fn_vSet3DRenderingMode(uint8_t ucMode);
uint8_t SND_fn_uc3DRenderingMode();
bool SND_fn_bIsEAXAvailableForGame();
// Refused while the 3D rendering mode is not 0, without EAX, or when the
// sound engine refuses.
bool SND_fn_bSetEAXOn(bool bOn);
bool SND_fn_bIsEAXOn();
// Copies the name (at most 31 characters; a longer one is refused, null,
// nothing written). With bApply the sound engine gets it and the result is
// null; without, the result is the address just past the string's end.
const char* SND_fn_pszSetLanguage(const char* szName, bool bApply);
// "English" ... "Czech" for the engine's languages 1 to 14; "" otherwise.
const char* SND_fn_pszGetGameLanguageName();
bool SND_fn_bIsMasterDirectoryPresent();
void SND_fn_vChangeVolumeMTTTrack(int32_t lChannel, int32_t lTrack, float fLevel, float fFade, int32_t lCurve);
