#pragma once
// Sound-object types. The engine never looks inside the game's objects: for
// each kind of sounding thing the game registers a type, a table of
// callbacks through which the engine asks where an object is, how it moves,
// which switch value or game parameter applies to it, whether it is alive and
// how its sound rolls off. A sound object is the pair (object, type id).
// Each type also owns a level with its fade, the levels of its objects, the
// last event sent on it and the effect chain its voices run through.
#include <cstdint>

#include "sound/core/SNDcore.h"
#include "sound/dsp/SNDdsp.h"
#include "sound/include/SNDinclude.h"

// The game's object: an opaque word the engine never dereferences.
typedef intptr_t SND_tdhSoundObject;
constexpr SND_tdhSoundObject SND_k_hNoSoundObject = -1;

struct SND_st_Micro;

// The game's thirteen callbacks, in this order. Vectors are three floats in
// world coordinates.
struct SND_tdstSoundObjectTypeCallbacks {
    void (*pfn_vGetPosition)(SND_tdhSoundObject hObject, _SND_tdstVectorFloat* pOut);
    // Fills the parameter block's auxiliary data; its presence turns Doppler
    // off for the object's requests.
    void (*pfn_vGetAuxiliaryData)(SND_tdhSoundObject hObject, _SoundParam* pParam);
    void (*pfn_vGetVelocity)(SND_tdhSoundObject hObject, _SND_tdstVectorFloat* pOut);
    // The event handle is a copy the callee releases; each output may be null.
    void (*pfn_vGetExtraParams)(SND_tdhSoundObject hObject, SND_tdhEventRef hEvent, float* pfPitch, float* pfPan,
                                float* pfVolume);
    int32_t (*pfn_lGetSwitchValue)(SND_tdhSoundObject hObject, int32_t lSwitchId);
    float (*pfn_fGetGameParam)(SND_tdhSoundObject hObject, uint32_t ulIndex);
    bool (*pfn_bGetGameFlag)(SND_tdhSoundObject hObject, uint32_t ulIndex);
    bool (*pfn_bGetSourceEffectData)(SND_tdhSoundObject hObject, _SoundParam* pParam);
    bool (*pfn_bGetMultitrackData)(SND_tdhSoundObject hObject, _SoundParam* pParam);
    bool (*pfn_bIsAudibleByMicro)(SND_tdhSoundObject hObject, SND_st_Micro* pMicro);
    void (*pfn_vGetAxisX)(SND_tdhSoundObject hObject, _SND_tdstVectorFloat* pOut);
    void (*pfn_vGetAxisY)(SND_tdhSoundObject hObject, _SND_tdstVectorFloat* pOut);
    void (*pfn_vGetAxisZ)(SND_tdhSoundObject hObject, _SND_tdstVectorFloat* pOut);
};

// Positions of an object's channels (a channel is any number the game
// sends a request on); set together.
struct SND_tdstChannelCallbacks {
    void (*pfn_vGetChannelPosition)(SND_tdhSoundObject hObject, int32_t lChannel, _SND_tdstVectorFloat* pOut);
    void (*pfn_vGetChannelVelocity)(SND_tdhSoundObject hObject, int32_t lChannel, _SND_tdstVectorFloat* pOut);
    // Null: always alive.
    bool (*pfn_bIsObjectAlive)(SND_tdhSoundObject hObject, int32_t lChannel);
    // 1: the channel callbacks answer world coordinates; 0: coordinates local
    // to the object, placed with its axes and position.
    uint32_t bChannelInWorld;
};

// One roll-off the multitrack callback answers for one track.
struct SND_tdstMultitrackRollOff {
    _RollOffParam stRollOff;
    int32_t lTrack;
};

typedef bool (*SND_tdpfnGetRollOff)(SND_tdhSoundObject hObject, _RollOffParam* pOut);
// Writes a readable name of the object into the buffer of the given length,
// always terminated.
typedef void (*SND_tdpfnGetObjectName)(SND_tdhSoundObject hObject, char* szBuffer, uint32_t ulLength);
// Fills at most ulCapacity entries and answers their count; the engine keeps
// the first 16 and reports a larger count.
typedef int32_t (*SND_tdpfnGetMultitrack3DRollOff)(SND_tdhSoundObject hObject, SND_tdstMultitrackRollOff* pOut,
                                                   uint32_t ulCapacity);
typedef void (*SND_tdpfnExtraTypeCallback)();
typedef void (*SND_tdpfnSynthCallback)(SND_tdhSoundObject hObject, void* pvSynthParams);

struct SND_tdstSynthCallbacks {
    SND_tdpfnSynthCallback pfnImpact;
    SND_tdpfnSynthCallback pfnRolling;
    SND_tdpfnSynthCallback pfnScraping;
};

// What the game tells of an object's roll-off besides the roll-off itself:
// a kind, a factor, a mode, the game's distance model, and how far the
// object lies between the game's near (0) and far (1) distances from the
// listener.
struct SND_tdstRollOffInfo {
    int32_t lKind;
    float fFactor;
    int32_t lMode;
    int32_t lDistanceModel;
    float fDistanceRatio;
};
// The listener's frame: its position and three axes.
struct SND_tdstListenerFrame {
    _SND_tdstVectorFloat stPosition;
    _SND_tdstVectorFloat stFirst;
    _SND_tdstVectorFloat stSecond;
    _SND_tdstVectorFloat stThird;
};
// A type's information callbacks: a value and three callbacks that the
// type's callback table has no slot for. The engine keeps them with the
// type; each may be null.
struct SND_tdstSoundObjectTypeInfoCallbacks {
    float fValue;
    bool (*pfnGetRollOffInfo)(SND_tdhSoundObject hObject, SND_tdstRollOffInfo* pOut);
    // Returns once no call of the sound engine holds its lock any more.
    void (*pfnSynchronise)();
    void (*pfnGetListenerFrame)(SND_tdstListenerFrame* pOut);
};

// A level with its fade (levels SndReal dB; read through the volume calls,
// which advance and end the fade).
using SND_tdstVolumeFade = SND_tdstRequestFade;

struct SND_tdstObjectVolumeList;
struct SND_tdstObjectVolume {
    SND_tdhSoundObject hObject;
    SND_tdstVolumeFade stFade;
    SND_tdstObjectVolume* pNext;
    SND_tdstObjectVolume* pPrevious;
    SND_tdstObjectVolumeList* pList;
};
struct SND_tdstObjectVolumeList {
    SND_tdstObjectVolume* pFirst;
    SND_tdstObjectVolume* pLast;
    uint32_t ulCount;
};

struct SND_tdstSoundObjectType {
    SND_tdstSoundObjectTypeCallbacks stCallbacks;
    SND_tdstChannelCallbacks stChannel;
    // The game's level in SndReal dB, read at every update; null for none.
    const SndReal* pVolumeLine;
    SND_tdpfnExtraTypeCallback pfnExtra;
    SND_tdpfnGetRollOff pfnGetRollOff;
    SND_tdpfnGetObjectName pfnGetObjectName;  // null: objects of the type have no name
    SND_tdpfnGetMultitrack3DRollOff pfnGetMultitrack3DRollOff;
    SND_tdstSoundObjectTypeInfoCallbacks stInfo;
    SND_tdstSynthCallbacks stSynth;
    int32_t lLastEvent;  // editor id; -1 until an event is sent
    SND_tdstVolumeFade stVolume;
    SND_EffectChainDesc oEffectChain;
    SND_tdstObjectVolumeList stObjectVolumes;
};

// ---- Public entries (take the sound lock) ----
// The new type's id: the number of types registered before it (the engine's
// own type 0 first, so the game's types start at 1). Null slots of the table
// take their defaults; the auxiliary and multitrack slots stay null.
int32_t SND_fn_lAddSoundObjectType(const SND_tdstSoundObjectTypeCallbacks* pCallbacks, const SndReal* pVolumeLine);
// Unregistered ids are refused with error 8 by every entry below; a null
// table or callback changes nothing.
void SND_fn_vSetRetInfoSoundObjectType(int32_t lTypeId, const SND_tdstSoundObjectTypeCallbacks* pCallbacks);
void SND_fn_vSetSoundObjectTypeChannelCallbacks(int32_t lTypeId, const SND_tdstChannelCallbacks* pChannel);
void SND_fn_vSetSoundObjectTypeExtraCallback(int32_t lTypeId, SND_tdpfnExtraTypeCallback pfnCallback);
void SND_fn_vSetRetRollOffSoundObjectType(int32_t lTypeId, SND_tdpfnGetRollOff pfnCallback);
void SND_fn_vSetObjectNameSoundObjectType(int32_t lTypeId, SND_tdpfnGetObjectName pfnCallback);
// The object's name from its type's name callback into the buffer; false,
// with the buffer emptied, when the type is unknown or gives no names.
bool SND_fn_bGetSoundObjectName(SND_tdhSoundObject hObject, int32_t lTypeId, char* szBuffer, uint32_t ulLength);
void SND_fn_vSetMultitrack3DRetRollOffSoundObjectType(int32_t lTypeId, SND_tdpfnGetMultitrack3DRollOff pfnCallback);
void SND_fn_vSetSynthSoundObjectCB(int32_t lTypeId, const SND_tdstSynthCallbacks* pCallbacks);
// Replaces the type's information callbacks with a copy of the record.
void SND_fn_vSetSoundObjectTypeInfoCallbacks(int32_t lTypeId, const SND_tdstSoundObjectTypeInfoCallbacks* pInfo);
// 0 for an unregistered id.
int32_t SND_fn_lGetLastSoundEventOfSoundObjectType(int32_t lTypeId);
// S_OK, or E_FAIL (with error 8) for an unregistered id or an effect index
// outside the chain.
HRESULT SND_fn_lEnableSoundObjectTypeEffect(int32_t lTypeId, uint8_t ucEffect, uint8_t ucEnable);
HRESULT SND_fn_lSetSoundObjectTypeEffectParams(int32_t lTypeId, uint8_t ucEffect, uint8_t ucParamId,
                                               uint8_t ucQualifier, const void* pvValue8);
// The chain an effect-chain creation made (null: no effect).
HRESULT SND_fn_lSetSoundObjectTypeEffectChain(int32_t lTypeId, const VeskVector<SND_tdstEffectItem*>* pChain);

// ---- With the sound lock held ----
// The record of a registered type; null for any other id (never creates one).
SND_tdstSoundObjectType* SND_fn_pstGetSoundObjectType(int32_t lTypeId);
SND_EffectChainDesc* SND_fn_pstGetSoundObjectTypeEffectChain(int32_t lTypeId);
bool SND_fn_bIsRegisteredSoundObjectType(int32_t lTypeId);
// The record of a registered type; for any other id, error 8 naming the
// entry ("<entry> has been called with invalid type id.") and null.
SND_tdstSoundObjectType* SND_fn_pstGetSoundObjectTypeOrReport(int32_t lTypeId, const char* szEntry);
uint32_t SND_fn_ulGetSoundObjectTypeCount();
void SND_fn_vSetLastSoundEventOfType(int32_t lTypeId, const SND_tdhEventRef& hEvent);
// Without an alive callback the object is alive; a false answer clears the
// object-valid flag of the first request with this channel, object and type.
bool SND_fn_bIsSoundObjectAlive(int32_t lChannel, SND_tdhSoundObject hObject, int32_t lTypeId);
// Engine start: the map emptied, then type 0 registered with the defaults.
void SND_fn_vInitSoundObjectTypes();
// Engine stop: every record freed (their object volumes and timers with
// them) and the count back to 0.
void SND_fn_vDesInitSoundObjectTypes();
