#pragma once
// Volumetric sounds: an ambience that fills an area around a game object.
// The interface describes the area (its outline, height and the sizes taken
// from the object's collision primitives) and the sound record's parameters
// to the sound engine's volumetric layer, keeps one entry per object so that
// it can change the volume, update it from another record and destroy it.
// Nothing happens while the interface's volumetric layer is off.
#include <cstdint>

#include "engine/foundation/math/MATH.h"
#include "sound/include/SNDinclude.h"

struct OBJ_cl_GameObject;
struct SND_tdstSoundRecord;
struct SND_tdstVolumetricAction;
struct VPVS_tdstSpatialType;

// One entry of the interface's list (kept by value).
struct SND_tdstVolumetricEntry {
    intptr_t lId;  // the volumetric layer's handle
    OBJ_cl_GameObject* poObject;
    uint8_t ucSoundType;
    float fVolumeOffset;  // dB
};

// The most outline points a shape record gives.
constexpr uint32_t SND_k_ulVolumetricMaxPoints = 64;

// The layer's handle or -1. Nothing while the layer is off, without a
// record, once the record's sound exists, or for a record with neither an
// editor id nor an event id. An object without primitive 0 and without a
// shape record gets no volumetric sound; missing primitives 1 and 2 give
// zero vectors.
intptr_t SND_fn_lCreateVolumetricSound(SND_tdstSoundRecord* pstRecord, OBJ_cl_GameObject* poObject);
void SND_fn_vDestroyVolumetricSound(SND_tdstSoundRecord* pstRecord, OBJ_cl_GameObject* poObject);
void SND_fn_vStartVolumetricSound(SND_tdstSoundRecord* pstRecord, OBJ_cl_GameObject* poObject, float fFade,
                                  int32_t lCurve);
void SND_fn_vSetVolumetricVolume(OBJ_cl_GameObject* poObject, SND_tdstSoundRecord* pstRecord, float fLevel,
                                 float fFade, int32_t lCurve);
// Sound action of type 5.
void SND_fn_vVolumetricAction(SND_tdstVolumetricAction* poAction);
// A volume line's level changed: every entry whose sound type uses that line
// takes type volume + its offset + the level (at least -96 dB) at once.
void SND_fn_vApplyLineLevelToVolumetrics(uint32_t ulLine, float fLevel);
// The entries of an object (for tests and the AI).
uint32_t SND_fn_ulCountVolumetricEntries(const OBJ_cl_GameObject* poObject);
const SND_tdstVolumetricEntry* SND_fn_pGetVolumetricEntry(const OBJ_cl_GameObject* poObject);
// Registration of sound type ulType on the volumetric layer (the manager
// calls it once per type at start-up): a spatial type with the callback
// manager's callbacks on the type's engine volume line. Answers its id (the
// type's place) or -1 while the layer is off or when the layer refuses.
int32_t SND_fn_lAddSoundTypeSpatialType(uint32_t ulType, const SndReal* pVolumeLine);
// The spatial type of an id; null for -1 or once the layer has closed.
VPVS_tdstSpatialType* SND_fn_pGetSpatialType(int32_t lSpatialType);
// What the run made: the volumetric sounds the layer created, and the
// followers they were created with (one per element of their lists).
uint32_t SND_fn_ulVolumetricSoundsCreated();
uint32_t SND_fn_ulVolumetricElementsCreated();
// The layer is going down: every entry and every spatial type made for the
// sound types are forgotten (the layer frees them itself).
void SND_fn_vForgetVolumetricSounds();
