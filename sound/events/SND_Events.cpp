#include "sound/events/SND_Events.h"

float SND_fn_bGetInaudibleDistance(intptr_t /*lSoundObject*/, int32_t /*lTypeId*/, intptr_t hEvent) {
    // Events are not loaded into this layer yet: none is known.
    (void)hEvent;
    return -1.0f;
}
