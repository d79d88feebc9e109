#pragma once
// The volumetric sound entries: what the game drives area sounds with. The
// game initialises the layer with its listener callbacks, registers spatial
// types (one per volume line), then creates, updates, pauses, stops and
// destroys volumetric objects. Every entry takes the sound engine's thread
// lock. An object handle is valid while the object is listed; any other
// handle is reported ("Invalid volumetric sound object.") and changes nothing.
#include <cstdint>

#include "sound/spatial/detail/VPVS_Objects.h"
#include "sound/system/SNDsystem.h"

// Each fills three floats: the listener's position, then its direction.
// When the game has no listener they leave the vector as it is (cleared by
// the layer before the call).
struct VPVS_tdstListenerCallbacks {
    void (*pfnGetPosition)(float* pfOut);
    void (*pfnGetDirection)(float* pfOut);
};

struct VPVS_tdstVolumetricCreation {
    const SNDVolumetricDesc* pDesc;
    void* pvGame;  // the construction word, first argument of every game callback
    VPVS_tdstSpatialType* pType;
};

typedef intptr_t VPVS_tdhVolumetricObject;
constexpr VPVS_tdhVolumetricObject VPVS_k_hNoObject = -1;

// 1; a second call keeps the first callbacks.
int32_t VPVS_Init(const VPVS_tdstListenerCallbacks* pCallbacks);
void VPVS_Desinit();

// pVolumeLine is the type's volume line (the engine reads the game's level
// there). Null on failure.
VPVS_tdstSpatialType* VPVS_CreateSpatialType(const VPVS_tdstSpatialDesc* pDesc, const SndReal* pVolumeLine,
                                             uint32_t bUsePropagation);
void VPVS_DestroySpatialType(VPVS_tdstSpatialType* pType);
void VPVS_ChangeVolumeSpatialTypeWithFade(VPVS_tdstSpatialType* pType, float fVolume, float fFade, uint32_t ulCurve);
void VPVS_SetWaveMarkerCallback(VPVS_tdstSpatialType* pType, SND_tdpfnWaveMarkerCallback pfnCallback);
void VPVS_SetResourceNotificationCallback(VPVS_tdstSpatialType* pType,
                                          SND_tdpfnResourceNotificationCallback pfnCallback);
HRESULT VPVS_SetSpatialTypeEffectChain(VPVS_tdstSpatialType* pType, const VeskVector<SND_tdstEffectItem*>* pChain);
HRESULT VPVS_SetSpatialTypeEffectParams(VPVS_tdstSpatialType* pType, uint8_t ucEffect, uint8_t ucParamId,
                                        uint8_t ucQualifier, const void* pvValue8);
HRESULT VPVS_EnableSpatialTypeEffect(VPVS_tdstSpatialType* pType, uint8_t ucEffect, uint8_t ucEnable);

// The object's handle, or -1.
VPVS_tdhVolumetricObject VPVS_CreateVolumetricObject(const VPVS_tdstVolumetricCreation* pCreation);
void VPVS_DestroyVolumetricObject(VPVS_tdhVolumetricObject hObject);
// A fade not above 0 destroys the object at once; otherwise its level falls
// over the fade and the object is destroyed by the update that ends it.
void VPVS_StopVolumetricObject(VPVS_tdhVolumetricObject hObject, float fFade, uint32_t ulCurve);
void VPVS_Update();
void VPVS_PauseAll(float fFade, uint32_t ulCurve);
void VPVS_ResumeAll(float fFade, uint32_t ulCurve);
void VPVS_PauseVolumetricObject(VPVS_tdhVolumetricObject hObject, float fFade, uint32_t ulCurve);
void VPVS_ResumeVolumetricObject(VPVS_tdhVolumetricObject hObject, float fFade, uint32_t ulCurve);
// 1 for an invalid handle.
int32_t VPVS_IsVolumetricObjectFinished(VPVS_tdhVolumetricObject hObject);
int32_t VPVS_SetVolumetricObjectParams(VPVS_tdhVolumetricObject hObject, const SNDVolumetricParams* pParams);
// The RandomFX event.
int32_t VPVS_SetVolumetricObjectEvent(VPVS_tdhVolumetricObject hObject, int32_t lEditorId);
int32_t VPVS_ResetVolumetricObject(VPVS_tdhVolumetricObject hObject, const VPVS_tdstFollowerEvents* pEvents,
                                   float fFade, uint32_t ulCurve);
int32_t VPVS_ChangeVolumeVolumetricObjectWithFade(VPVS_tdhVolumetricObject hObject, float fVolume, float fFade,
                                                  uint32_t ulCurve);
void VPVS_ForceFollowersOff(VPVS_tdhVolumetricObject hObject, float fFade, uint32_t ulCurve);
void VPVS_ReleaseFollowers(VPVS_tdhVolumetricObject hObject, float fFade, uint32_t ulCurve);

// For tests: the listed object of a handle, or null (no report).
SNDVolumetricObject* VPVS_fn_pGetVolumetricObject(VPVS_tdhVolumetricObject hObject);
