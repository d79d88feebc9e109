#pragma once
// The game-controlled levels that act on every playing request: its type's,
// its object's and its own, each set at once or moved along a fade curve,
// and the type's volume line, which the game owns and the engine only reads.
// Levels are SndReal dB (0 unchanged, -96 silent); the float entries clamp to
// -96..0 dB. Reading a level is what advances and ends its fade.
#include <cstdint>

#include "sound/events/detail/SND_Types.h"

// ---- Public entries (take the sound lock) ----
void SND_fn_vChangeVolumeObject(SND_tdhSoundObject hObject, int32_t lTypeId, float fLevel);
void SND_fn_vChangeVolumeObjectWithFade(SND_tdhSoundObject hObject, int32_t lTypeId, float fLevel, float fTime,
                                        uint32_t ulCurve);
// The objects that have requests of the type at the time of the call.
void SND_fn_vChangeVolumeAllObjects(int32_t lTypeId, float fLevel);
void SND_fn_vChangeVolumeAllObjectsWithFade(int32_t lTypeId, float fLevel, float fTime, uint32_t ulCurve);
void SND_fn_vChangeVolumeAllObjectsButOne(SND_tdhSoundObject hObject, int32_t lTypeId, float fLevel);
void SND_fn_vChangeVolumeAllObjectsButOneWithFade(SND_tdhSoundObject hObject, int32_t lTypeId, float fLevel,
                                                  float fTime, uint32_t ulCurve);
void SND_fn_vChangeVolumeObjectType(int32_t lTypeId, float fLevel);
void SND_fn_vChangeVolumeObjectTypeWithFade(int32_t lTypeId, float fLevel, float fTime, uint32_t ulCurve);
void SND_fn_vChangeVolumeObjectTypesButOne(int32_t lTypeId, float fLevel);
void SND_fn_vChangeVolumeObjectTypesButOneWithFade(int32_t lTypeId, float fLevel, float fTime, uint32_t ulCurve);
void SND_fn_vChangeVolumeAllObjectTypes(float fLevel);
void SND_fn_vChangeVolumeAllObjectTypesWithFade(float fLevel, float fTime, uint32_t ulCurve);
// Float dB: the level along a running fade, or its target when the flag is 1.
float SND_fn_fGetObjectVolume(SND_tdhSoundObject hObject, int32_t lTypeId, uint32_t ulTarget);
// The locked request-level volume entry: the level clamped to -96..0 dB; an
// unknown id does nothing; a time of 0, or the level already targeted, sets
// it at once, otherwise a fade from the current level.
void SND_fn_vChangeVolumeSoundRequestWithFade(int32_t lRequestId, float fLevel, float fTime, uint32_t ulCurve);
float SND_fn_fGetVolumeSoundObjectType(int32_t lTypeId, uint32_t ulTarget);

// Volume lines: a level the game owns. Only lines of the engine's list (the
// ones engine start made) are read or written; any other pointer reads 0.0
// and is not written. Not clamped.
float SND_fn_fGetSoundVolumeLine(const SndReal* pLine);
void SND_fn_vSetSoundVolumeLine(SndReal* pLine, float fLevel);
// Engine start and stop keep the list of lines they make.
SndReal* SND_fn_pAddVolumeLine();
void SND_fn_vFreeVolumeLines();

void SND_fn_vChangeVolumeMTTChannelTrack(float fLevel, float fTime, int32_t lChannel, int32_t lTrack,
                                         uint32_t ulCurve);
float SND_fn_fGetVolumeMTTChannelTrack(int32_t lChannel, int32_t lTrack);
float SND_fn_fGetFadeCurveValue(float fPosition, uint32_t ulCurve);

// ---- With the sound lock held; SndReal levels ----
void SND_fn_vSetTypeVolume(int32_t lTypeId, SndReal rLevel);
void SND_fn_vSetTypeVolumeWithFade(int32_t lTypeId, SndReal rLevel, SndReal rTime, uint32_t ulCurve);
SndReal SND_fn_rGetTypeVolume(int32_t lTypeId, uint32_t ulTarget);
void SND_fn_vSetObjectVolume(SND_tdhSoundObject hObject, int32_t lTypeId, SndReal rLevel);
void ChangeVolumeForObjectWithFade(SND_tdhSoundObject hObject, int32_t lTypeId, SndReal rLevel, SndReal rTime,
                                   uint32_t ulCurve);
SndReal SND_fn_rGetObjectVolume(SND_tdhSoundObject hObject, int32_t lTypeId, uint32_t ulTarget);
void SND_fn_vRemoveObjectVolume(SND_tdhSoundObject hObject, int32_t lTypeId);
void SND_fn_vRemoveAllObjectVolumes(int32_t lTypeId);
// Error 10 when no request has the id.
void SND_fn_vSetRequestVolume(SndReal rLevel, int32_t lRequestId);
// 0 when no request has the id.
SndReal SND_fn_rGetRequestVolume(int32_t lRequestId, uint32_t ulTarget);
// Reads (and so advances) a fade; the level along it or its target.
SndReal SND_fn_rReadVolumeFade(SND_tdstVolumeFade* pFade, uint32_t ulTarget);
// Settles a fade at a level (its timer destroyed).
void SND_fn_vSetVolumeFadeLevel(SND_tdstVolumeFade* pFade, SndReal rLevel);
// The volume lines' and the three levels' share of a request's volume, added
// to the block's volume word and floored at -96 dB.
void SND_fn_vApplyRequestVolumes(const struct SND_tdstSoundRequest* pRequest, _SoundParam* pParam);
