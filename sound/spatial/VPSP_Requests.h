#pragma once
// Propagated sound-object types and requests. The game registers a type with
// the propagation; the propagation registers a sound-object type of its own
// with the sound engine, whose callbacks answer from the propagation's
// results and forward the rest to the game's callbacks. A new object has no
// path yet: its requests are queued and replayed in order once it has one,
// and the game gets local request ids mapped to the engine's.
#include <cstdint>

#include "sound/events/SND_Types.h"
#include "sound/spatial/VPSP_Obstruction.h"

class VPSP_Manager;

// The game's callbacks of a propagated type.
using VPSP_tdfnGamePosition = void (*)(void* pGameObject, float* pXYH, SNDZone** ppZone);
using VPSP_tdfnGameConvert = void (*)(void* pGameObject, const float* pXYHW, SNDZone* pZone, float* pOut);
using VPSP_tdfnGameOpenings = void (*)(void* pGameObject, VPSP_tdstGameOpenings* pOut);
using VPSP_tdfnGameRollOff = float (*)(void* pGameObject);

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
    void* pfnWaveMarker = nullptr;
    void* pfnResourceNotification = nullptr;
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
