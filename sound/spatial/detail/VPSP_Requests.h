#pragma once
// Propagated sound-object types and requests. The game registers a type with
// the propagation; the propagation registers a sound-object type of its own
// with the sound engine, whose callbacks answer from the propagation's
// results and forward the rest to the game's callbacks. A new object has no
// path yet: its requests are queued and replayed in order once it has one,
// and the game gets local request ids mapped to the engine's.
#include <cstdint>

#include "sound/events/SND_Engine.h"
#include "sound/spatial/detail/VPSP_Obstruction.h"
#include "sound/system/SNDsystem.h"

class VPSP_Manager;

// The game's callbacks of a propagated type.
using VPSP_tdfnGamePosition = void (*)(void* pGameObject, float* pXYH, SNDZone** ppZone);
using VPSP_tdfnGameConvert = void (*)(void* pGameObject, const float* pXYHW, SNDZone* pZone, float* pOut);
using VPSP_tdfnGameOpenings = void (*)(void* pGameObject, VPSP_tdstGameOpenings* pOut);
// Fills the object's roll-off as the engine's roll-off callback does.
using VPSP_tdfnGameRollOff = bool (*)(void* pGameObject, _RollOffParam* pOut);

// The game's description of a propagated type (ten words). The six forwarded
// callbacks take the game object where the engine passes the sound object.
struct VPSP_tdstSoundTypeDescription {
    VPSP_tdfnGamePosition pfnPosition;
    void (*pfnVelocity)(SND_tdhSoundObject hGameObject, _SND_tdstVectorFloat* pOut);
    void (*pfnExtraParams)(SND_tdhSoundObject hGameObject, SND_tdhEventRef hEvent, float* pfPitch, float* pfPan,
                           float* pfVolume);
    int32_t (*pfnSwitchValue)(SND_tdhSoundObject hGameObject, int32_t lSwitchId);
    float (*pfnGameParam)(SND_tdhSoundObject hGameObject, uint32_t ulIndex);
    bool (*pfnGameFlag)(SND_tdhSoundObject hGameObject, uint32_t ulIndex);
    bool (*pfnAudibleByMicro)(SND_tdhSoundObject hGameObject, SND_st_Micro* pMicro);
    VPSP_tdfnGameRollOff pfnRollOff;  // may be null
    VPSP_tdfnGameConvert pfnConvert;
    VPSP_tdfnGameOpenings pfnOpenings;  // may be null
};

struct VPSP_tdstSoundType {
    VPSP_tdstSoundTypeDescription stGame;
    SND_tdpfnWaveMarkerCallback pfnWaveMarker = nullptr;
    SND_tdpfnResourceNotificationCallback pfnResourceNotification = nullptr;
    int32_t lTypeId = -1;
};

// The next local request id after lPrevious: never -1 or 0, wrapping past
// the largest id to the most negative one.
int32_t VPSP_fn_lNextLocalId(int32_t lPrevious);

// The position callback of every propagated type, on the propagation's
// object (the SoundObjectDesc): takes the interface lock and answers for a
// listed object only (an object deleted meanwhile is left alone).
void VPSP_fn_vTypeGetPosition(SND_tdhSoundObject hObject, _SND_tdstVectorFloat* pOut);

// Creates a propagated type and registers the propagation's sound-object
// type for it; null before init or when out of memory.
VPSP_tdstSoundType* VPSP_AddSoundObjectType(const VPSP_tdstSoundTypeDescription* pDescription,
                                            const SndReal* pVolumeLine);
// Kills the type's objects at once, then unlists and frees the record.
void VPSP_RemoveSoundObjectType(VPSP_tdstSoundType* pType);

// ---- Engine callbacks of every propagated type (called by the engine) ----
// The openings of the object's paths (and the game's own) in the occlusion
// block of the request's parameters: one group per path (its weight, then
// {user word, state} per door), and the obstruction. False for an object
// that is not listed (the engine then clears the block).
bool VPSP_fn_bTypeGetOpenings(SND_tdhSoundObject hObject, _SoundParam* pParam);
// The game's roll-off for the object's game object; false when the game gave
// no roll-off callback or the object is not listed.
bool VPSP_fn_bTypeGetRollOff(SND_tdhSoundObject hObject, _RollOffParam* pOut);
// The object's name for the engine's reports: "[0x...]" with the address of
// the propagation's object, cut to the buffer and always terminated. The
// engine has no slot to register it with yet.
void VPSP_fn_vTypeGetObjectName(SND_tdhSoundObject hObject, char* szBuffer, uint32_t ulLength);
// The notifications forwarders: each occurrence's sound object becomes its
// game object, then the game's callback of the first occurrence's type is
// called with them (after the propagation's lock is let go).
void VPSP_fn_vForwardWaveMarkers(const _SND_tdstWaveMarkerOccurence* pOccurrences, int32_t lCount);
void VPSP_fn_vForwardResourceNotifications(const _SND_tdstResourcePlayInfoOccurence* pOccurrences, int32_t lCount);

// ---- Type-wide entries (a type that is not listed: nothing, E_FAIL) ----
void VPSP_SetWaveMarkerCallback(VPSP_tdstSoundType* pType, SND_tdpfnWaveMarkerCallback pfnCallback);
void VPSP_SetResourceNotificationCallback(VPSP_tdstSoundType* pType,
                                          SND_tdpfnResourceNotificationCallback pfnCallback);
void VPSP_ChangeVolumeObjectTypeWithFade(VPSP_tdstSoundType* pType, float fLevel, float fTime, uint32_t ulCurve);
HRESULT VPSP_SetSoundObjectTypeEffectChain(VPSP_tdstSoundType* pType, const VeskVector<SND_tdstEffectItem*>* pChain);
HRESULT VPSP_SetSoundObjectTypeEffectParams(VPSP_tdstSoundType* pType, uint8_t ucEffect, uint8_t ucParamId,
                                            uint8_t ucQualifier, const void* pvValue8);
HRESULT VPSP_EnableSoundObjectTypeEffect(VPSP_tdstSoundType* pType, uint8_t ucEffect, uint8_t ucEnable);
void VPSP_SetSynthSoundObjectCB(VPSP_tdstSoundType* pType, const SND_tdstSynthCallbacks* pCallbacks);
void VPSP_PauseSoundObjectTypeWithFade(VPSP_tdstSoundType* pType, float fTime, uint32_t ulCurve);
void VPSP_ResumeSoundObjectTypeWithFade(VPSP_tdstSoundType* pType, float fTime, uint32_t ulCurve);
void VPSP_KillObjectTypeWithFade(VPSP_tdstSoundType* pType, float fRelease, uint32_t ulCurve,
                                 const int32_t* pExcluded, uint32_t ulCount);

// ---- Object and request entries ----
// A non-zero synth parameter sends through the engine's synth entry.
int32_t VPSP_SendSoundRequestWithSynthParam(SND_tdhSoundObject hObject, VPSP_tdstSoundType* pType,
                                            const SND_tdhEventRef& hEvent, uint32_t ulReserved, float fFadeIn,
                                            uint32_t ulCurve, uint32_t ulParam, uint32_t ulSynthParam);
// A queued send plays; a mapped id asks the engine and forgets a request
// that has ended; an unknown id is not playing.
bool VPSP_IsSoundRequestPlaying(int32_t lRequestId);
// -1 for the id -1, 0 while queued, -2 for an unknown id.
float VPSP_GetPosSoundRequest(int32_t lRequestId);
// Only mapped ids; queued behind the object's commands while it waits.
void VPSP_PauseSoundRequestWithFade(int32_t lRequestId, float fTime, uint32_t ulCurve);
void VPSP_ResumeSoundRequestWithFade(int32_t lRequestId, float fTime, uint32_t ulCurve);
void VPSP_SetSoundRequestObjectValid(int32_t lRequestId, uint32_t bValid);
// Mapped ids only; never queued.
void VPSP_ChangeVolumeSoundRequestWithFade(int32_t lRequestId, float fLevel, float fTime, uint32_t ulCurve);
// 0 without an object.
float VPSP_GetObjectVolume(SND_tdhSoundObject hObject, VPSP_tdstSoundType* pType);
// The event's length as the engine reports it (no propagation lock).
float VPSP_GetEventValue(const SND_tdhEventRef& hEvent);
