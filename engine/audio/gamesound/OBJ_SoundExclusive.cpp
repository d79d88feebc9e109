/*
 * Counts, per object sound component, how many holders each exclusive id has. Take adds one and
 * give removes one, and an id without an entry counts as 0, which is what the free test looks for.
 * Id 0 and a missing component are ignored by take and give, and read as free.
 */
#include "engine/audio/gamesound/detail/OBJ_SoundExclusive.h"

#include "engine/audio/gamesound/detail/SND_Component.h"

namespace {

// The entry of an id, or null; its index through pulIndex.
SND_tdstExclusiveCounter* objExclusive_pFind(const SND_tdstObjectSoundComponent* c, uint16_t uwId,
                                             uint32_t* pulIndex) {
    for (uint32_t i = 0; i < c->stExclusiveCounters.m_ulCount; ++i) {
        SND_tdstExclusiveCounter* e = BAS_fn_pGetElement(&c->stExclusiveCounters, i);
        if (e->uwId != uwId) continue;
        if (pulIndex) *pulIndex = i;
        return e;
    }
    return nullptr;
}

}  // namespace

void OBJ_fn_vTakeExclusiveCounter(uint16_t uwId, SND_tdstObjectSoundComponent* c) {
    if (!c || uwId == 0) return;
    if (SND_tdstExclusiveCounter* e = objExclusive_pFind(c, uwId, nullptr)) {
        // The count stops at its maximum, because wrapping to 0 would make a held id look free.
        if (e->ulCount != UINT32_MAX) ++e->ulCount;
        return;
    }
    // A new entry starts at 1. Two takes bring it to 2, the first give returns it to 1 and the
    // second removes the entry.
    const SND_tdstExclusiveCounter stAdded{1, uwId};
    BAS_fn_ulPushValue(&c->stExclusiveCounters, &stAdded);
}

void OBJ_fn_vGiveExclusiveCounter(uint16_t uwId, SND_tdstObjectSoundComponent* c) {
    if (!c || uwId == 0) return;
    uint32_t ulIndex = 0;
    // A give without an earlier take finds no entry and changes nothing, so counts cannot go below
    // 0.
    SND_tdstExclusiveCounter* e = objExclusive_pFind(c, uwId, &ulIndex);
    if (!e) return;
    // An id whose counter comes back to 0 leaves the table.
    if (e->ulCount > 1) --e->ulCount;
    else BAS_fn_vSwapRemoveAt(&c->stExclusiveCounters, ulIndex);
}

bool OBJ_fn_bIsExclusiveFree(uint16_t uwId, const SND_tdstObjectSoundComponent* c) {
    return OBJ_fn_ulGetExclusiveCounter(uwId, c) == 0;
}

uint32_t OBJ_fn_ulGetExclusiveCounter(uint16_t uwId, const SND_tdstObjectSoundComponent* c) {
    if (!c || uwId == 0) return 0;
    const SND_tdstExclusiveCounter* e = objExclusive_pFind(c, uwId, nullptr);
    return e ? e->ulCount : 0;
}
