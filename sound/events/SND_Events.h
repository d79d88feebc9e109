#pragma once
// Queries on sound events.
#include <cstdint>

// The distance beyond which a request of the event on the object is not
// heard, from the roll-off it would use; -1.0 when the event is not loaded or
// its roll-off sets no such distance. No event is loaded by this layer yet,
// so every event answers -1.0.
float SND_fn_bGetInaudibleDistance(intptr_t lSoundObject, int32_t lTypeId, intptr_t hEvent);
