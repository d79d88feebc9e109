#pragma once
// The attenuation that a sound's occlusion description adds to its volume:
// up to two groups of material weights (the paths through walls) and an
// obstruction amount, kept per voice in a cache so that it is computed again
// only when the description changes.
#include <cstdint>

#include "sound/include/SNDinclude.h"

struct SND_OcclusionPair {
    int32_t lMaterialId;  // -1: the renderer's default material
    float fWeight;
};

struct SND_OcclusionGroup {
    float fFactor;
    uint32_t ulPairCount;  // 0 to 5
    SND_OcclusionPair a_stPairs[5];
};

struct SND_OcclusionDesc {
    uint32_t ulGroupCount;  // 0 to 2
    SND_OcclusionGroup a_stGroups[2];
    float fObstruction;  // 0 to 1

    // Equal group counts, obstructions within 0.0001, and the groups in use
    // equal field by field.
    bool IsEqual(const SND_OcclusionDesc& other) const;
    bool IsDifferent(const SND_OcclusionDesc& other) const { return !IsEqual(other); }
};

// Held by each voice, used under the tool mutex.
struct SND_OcclusionCache {
    SND_OcclusionDesc stDesc = {};
    SndReal rAttenuation = 0;
};

// What the system layer needs of the layers above it (a material's occlusion
// level, the game's clock); the program fills it at start-up.
// The table's fields, each declared once as X(T, return type, field,
// parameters); the struct below and the program's fill list
// (engine/program/exe/ENG_Services.cpp) are both made from this list.
#define SND_EVENT_SERVICES(X, T)                                                                                      \
    /* The occlusion level (dB per unit of weight) of a material; id -1 is the                                        \
       renderer's default material. False when there is no such material. The                                         \
       sound events layer answers it: it owns the project's materials and                                             \
       reaches the renderer. Without an entry every material is missing. */                                           \
    X(T, bool, m_pfnOcclusionLevel, (int32_t lMaterialId, float* pfLevel))                                            \
    /* The game's clock when the program advances the game in fixed steps:                                           \
       true and the milliseconds of the steps taken so far. False on the                                              \
       real clock, and without an entry: the game's timers then read the                                              \
       performance counter. The engine's timer module answers it. */                                                  \
    X(T, bool, m_pfnFixedStepClock, (uint64_t* pullMilliseconds))

struct SND_st_EventServices {
#define SND_EVENT_SERVICE_FIELD(T, type, field, params) type(*field) params;
    SND_EVENT_SERVICES(SND_EVENT_SERVICE_FIELD, SND_st_EventServices)
#undef SND_EVENT_SERVICE_FIELD
};
extern SND_st_EventServices SND_g_stEventServices;
// The table before start-up fills it and after shutdown clears it: every
// entry does nothing (engine/foundation/debug/ENG_ServiceDefaults.h).
extern const SND_st_EventServices SND_k_stDefaultEventServices;

// Float dB, -96 to 0; 0 for no description. A missing material is reported
// ("Invalid occlusion material Id.") and the whole attenuation is then 0.
float SND_fn_fGetOcclusionAttenuation(const SND_OcclusionDesc* pDesc);

// Adds the cached attenuation to the volume, recomputing it first when the
// description differs from the cached copy; nothing when bit 0 of the flags
// is set. The events layer calls it with the fields of its sound parameters.
void SND_fn_vApplyOcclusion(SND_OcclusionCache* pCache, uint32_t ulFlags, const SND_OcclusionDesc* pDesc,
                            SndReal* pVolume);
