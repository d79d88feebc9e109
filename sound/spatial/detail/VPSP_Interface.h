#pragma once
// The propagation interface: the plain entries through which the game
// creates and destroys the propagation manager, loads zones and portals,
// configures the micro, sets doors and reads the computed paths.
//
// Every entry takes the sound engine's thread lock, then the propagation
// interface lock, works only when the manager exists, and otherwise answers
// the value its comment gives "before init" and changes nothing. Entries
// given a zone handle act only on a zone in the manager's zone list: a stale
// handle (removed zone, or after desinit) does nothing.
#include <cstddef>
#include <cstdint>

#include "sound/events/SND_Engine.h"
#include "sound/spatial/detail/VPSP_Manager.h"

// ---- The table of sound-object functions of a volumetric object ----
// Row 0 calls the sound engine; row 1 the propagation, whose type word is a
// propagated type handle where row 0 has a sound-object type id.
struct SND_tdstSoundApiTable {
    int32_t (*pfnSendSoundRequest)(SND_tdhSoundObject hObject, intptr_t lType, const SND_tdhEventRef& hEvent,
                                   uint32_t ulReserved, float fFadeIn, uint32_t ulCurve, uint32_t ulParam);
    void (*pfnStopRequestWithFade)(int32_t lRequestId, float fRelease, uint32_t ulCurve);
    bool (*pfnIsSoundObjectPlaying)(SND_tdhSoundObject hObject, intptr_t lType);
    void (*pfnPauseSoundObjectWithFade)(SND_tdhSoundObject hObject, intptr_t lType, float fTime, uint32_t ulCurve);
    void (*pfnResumeSoundObjectWithFade)(SND_tdhSoundObject hObject, intptr_t lType, float fTime, uint32_t ulCurve);
    void (*pfnKillObjectWithFade)(SND_tdhSoundObject hObject, intptr_t lType, float fRelease, uint32_t ulCurve,
                                  const int32_t* pExcluded, uint32_t ulCount);
    void (*pfnChangeVolumeObjectWithFade)(SND_tdhSoundObject hObject, intptr_t lType, float fLevel, float fTime,
                                          uint32_t ulCurve);
};
// [0] direct, [1] propagated.
extern const SND_tdstSoundApiTable SND_a_stSoundApiTable[2];

// ---- Row 1: the propagated requests (defined with them) ----
int32_t VPSP_SendSoundRequest(SND_tdhSoundObject hObject, VPSP_tdstSoundType* pType, const SND_tdhEventRef& hEvent,
                              uint32_t ulReserved, float fFadeIn, uint32_t ulCurve, uint32_t ulParam);
void VPSP_StopRequestWithFade(int32_t lRequestId, float fRelease, uint32_t ulCurve);
bool VPSP_IsSoundObjectPlaying(SND_tdhSoundObject hObject, VPSP_tdstSoundType* pType);
void VPSP_PauseSoundObjectWithFade(SND_tdhSoundObject hObject, VPSP_tdstSoundType* pType, float fTime,
                                   uint32_t ulCurve);
void VPSP_ResumeSoundObjectWithFade(SND_tdhSoundObject hObject, VPSP_tdstSoundType* pType, float fTime,
                                    uint32_t ulCurve);
void VPSP_KillObjectWithFade(SND_tdhSoundObject hObject, VPSP_tdstSoundType* pType, float fRelease,
                             uint32_t ulCurve, const int32_t* pExcluded, uint32_t ulCount);
void VPSP_ChangeVolumeObjectWithFade(SND_tdhSoundObject hObject, VPSP_tdstSoundType* pType, float fLevel,
                                     float fTime, uint32_t ulCurve);

// ---- Lifecycle and configuration ----
// True when this call created the manager; false when one exists already.
bool VPSP_InitSoundPropagation();
// Kills every propagated object at once, stops and joins the thread, then
// destroys the manager and the interface lock.
void VPSP_DesinitSoundPropagation();
// Before init: 0. Refused (0, kept) once a zone is loaded.
int32_t VPSP_SetListenerReceptionDistance(float fDistance);
void VPSP_EnablePropagation();
void VPSP_DisablePropagation();
// Stores value / 180; answers the previous scale x 180 (0 before init).
float VPSP_SetObstructionAngle(float fValue);
// Answers the previous rate (0 before init). A rate not above 0, or one
// whose period is below one 16.16 unit, is refused and the old one kept.
float VPSP_SetUpdateRate(float fRate);
void VPSP_UpdateSoundPropagation();
// Rebuilds the portal path table; false before init.
int32_t VPSP_ComputePortalPaths();
void VPSP_SetMicroCallback(VPSP_tdfnMicroCallback pfnCallback);
void VPSP_SetMicroOrientationCallback(VPSP_tdfnMicroOrientationCallback pfnCallback);
void VPSP_SetZaver3OConvertCallback(VPSP_tdfnConvertCallback pfnCallback);
// False when a loaded zone has walls or doors, or is not extern.
int32_t VPSP_SetDynamicLoadingMode(const VPSP_tdstDynamicLoadingMode* pMode);

// ---- Zones, portals and cells ----
SNDZone* VPSP_AddZone(const SNDZoneDescription* pDescription);
SNDZone* VPSP_AddBinaryZone(const void* pBuffer, uint64_t ullSize);
int32_t VPSP_RemoveZone(SNDZone* hZone);
int32_t VPSP_RemoveAllZones();
// The game's portal record of nine words.
struct VPSP_tdstPortalDescription {
    SNDZone* hZoneA;
    SNDZone* hZoneB;
    float fX1, fY1, fX2, fY2;
    float fTop, fBottom;
    int32_t lOpeningId;
};
SNDPortal* VPSP_AddPortal(const VPSP_tdstPortalDescription* pDescription);
int32_t VPSP_RemovePortal(SNDPortal* hPortal);
uint64_t VPSP_GetZoneBinarySize(SNDZone* hZone);
int32_t VPSP_WriteZoneBinary(SNDZone* hZone, void* pBuffer, uint64_t ullSize);

// ---- Dynamic openings and occluders ----
// Clamps the state into [0, 1] (reported).
void VPSP_SetDynamicOpeningState(SNDZone* hZone, int32_t lOpeningId, float fState);
int32_t VPSP_SetDynamicOccluderId(int32_t lOpeningId, int32_t lNewId);

// ---- Debugging view ----
// Takes the interface lock and the manager lock but not the thread lock.
// Copies the (x, y) of the object's first path, at most ulCapacity points;
// with no buffer or no capacity answers the path's node count.
uint32_t VPSP_GetSoundObjectPath(const void* pGameObject, const VPSP_tdstSoundType* pType, float* pPoints,
                                 uint32_t ulCapacity);
// One record per portal, freed with VPSP_FreeBuffer.
struct VPSP_tdstPortalListEntry {
    SNDZone* hZoneA;
    SNDZone* hZoneB;
    float fX1, fY1, fX2, fY2;
    float fZ1, fZ2;
    int32_t lOpeningId;
    SNDPortal* hPortal;
};
uint32_t VPSP_GetPortalList(VPSP_tdstPortalListEntry** ppOut);
void VPSP_FreeBuffer(void* pBuffer, uintptr_t ulIgnored);
void VPSP_GetMicroPosition(float* pPosition, int32_t* plZoneId);
void VPSP_GetMicroOrientation(float* pFront, float* pRight);
uint32_t VPSP_GetNbSoundObjects();
// -1 before init or before the first cycle has ended.
float VPSP_GetPropagationLoad(uint32_t* pulCount);

// ---- The entry frame, for every VPSP_ entry ----
// Takes the thread lock, then the interface lock when it exists; answers
// the manager, null before init (the entry then answers its uninitialised
// value). Every call is paired with VPSP_fn_vLeaveEntry.
VPSP_Manager* VPSP_fn_pEnterEntry();
void VPSP_fn_vLeaveEntry();
// The manager, or null before init; for callers holding the interface lock.
VPSP_Manager* VPSP_fn_pGetManager();
