#pragma once
// The object module's exclusive counters of a game object's sound
// component: one counter per 16-bit id, counting the exclusive events of that
// id that play on the object. They lie here, under the object module's
// names, because they live in the sound component, below the object module.
// Id 0 is never counted (always free); a counter never goes below 0; a null
// component counts nothing.
#include <cstdint>

struct SND_tdstObjectSoundComponent;

void OBJ_fn_vTakeExclusiveCounter(uint16_t uwId, SND_tdstObjectSoundComponent* poComponent);
void OBJ_fn_vGiveExclusiveCounter(uint16_t uwId, SND_tdstObjectSoundComponent* poComponent);
bool OBJ_fn_bIsExclusiveFree(uint16_t uwId, const SND_tdstObjectSoundComponent* poComponent);
// The counter of an id (0 for id 0 and for a null component).
uint32_t OBJ_fn_ulGetExclusiveCounter(uint16_t uwId, const SND_tdstObjectSoundComponent* poComponent);
