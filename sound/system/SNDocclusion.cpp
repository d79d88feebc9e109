/*
 * Turns a description of obstruction and occluding materials into an attenuation in decibels and
 * adds it to a volume. Material levels come through a function pointer in the global event service
 * table, which starts as a copy of the defaults. The result is cached beside its description, so
 * the sum is redone only when a different description arrives.
 */
#include "sound/system/detail/SNDocclusion.h"

#include <cmath>

#include "sound/include/SNDinclude.h"
#include "engine/foundation/debug/ENG_ServiceDefaults.h"

extern constexpr SND_st_EventServices SND_k_stDefaultEventServices = {SND_EVENT_SERVICES(ENG_SERVICE_DEFAULT, SND_st_EventServices)};
constinit SND_st_EventServices SND_g_stEventServices = SND_k_stDefaultEventServices;

namespace {

bool sameGroup(const SND_OcclusionGroup& a, const SND_OcclusionGroup& b) {
    // Pairs are compared by position and exactly, so the same materials in another order count as
    // different.
    if (a.fFactor != b.fFactor || a.ulPairCount != b.ulPairCount) return false;
    uint32_t ulPairs = a.ulPairCount < 5 ? a.ulPairCount : 5;
    for (uint32_t i = 0; i < ulPairs; ++i)
        if (a.a_stPairs[i].lMaterialId != b.a_stPairs[i].lMaterialId ||
            a.a_stPairs[i].fWeight != b.a_stPairs[i].fWeight)
            return false;
    return true;
}

}  // namespace

bool SND_OcclusionDesc::IsEqual(const SND_OcclusionDesc& other) const {
    if (ulGroupCount != other.ulGroupCount) return false;
    if (std::fabs(fObstruction - other.fObstruction) > 0.0001f) return false;
    uint32_t ulGroups = ulGroupCount < 2 ? ulGroupCount : 2;
    for (uint32_t g = 0; g < ulGroups; ++g)
        if (!sameGroup(a_stGroups[g], other.a_stGroups[g])) return false;
    return true;
}

float SND_fn_fGetOcclusionAttenuation(const SND_OcclusionDesc* pDesc) {
    if (!pDesc) return 0.0f;
    bool (*pfnLookup)(int32_t, float*) = SND_g_stEventServices.m_pfnOcclusionLevel;
    float fGroups = 0.0f;
    // Counts come from data: never past the arrays.
    uint32_t ulGroups = pDesc->ulGroupCount < 2 ? pDesc->ulGroupCount : 2;
    for (uint32_t g = 0; g < ulGroups; ++g) {
        const SND_OcclusionGroup& stGroup = pDesc->a_stGroups[g];
        uint32_t ulPairs = stGroup.ulPairCount < 5 ? stGroup.ulPairCount : 5;
        float fSum = 0.0f;
        for (uint32_t p = 0; p < ulPairs; ++p) {
            float fLevel = 0.0f;
            // One unknown material drops the whole result to 0, obstruction included, whatever was
            // summed before it.
            if (!pfnLookup(stGroup.a_stPairs[p].lMaterialId, &fLevel)) {
                SND_fn_vDisplayError(SND_k_ulErrWarning, "Invalid occlusion material Id.");
                return 0.0f;
            }
            // Levels -6 and -12 with weights 1 and 0.5 sum to -12; a group factor of 0.5 then adds
            // -6.
            fSum += fLevel * stGroup.a_stPairs[p].fWeight;
        }
        fGroups += stGroup.fFactor * fSum;
    }
    // Percent in 16.16 fixed point: an obstruction of 0.25 gives 75 * 65536 = 4915200.
    SndReal rPercent = SND_fn_lTruncateFloat((1.0f - pDesc->fObstruction) * 100.0f * 65536.0f);
    float fObstruction = static_cast<float>(SND_fn_rPercentToDecibel(rPercent)) / 65536.0f;
    float fResult = fObstruction + fGroups;
    SND_fn_vClampDecibel(&fResult);
    return fResult;
}

void SND_fn_vApplyOcclusion(SND_OcclusionCache* pCache, uint32_t ulFlags, const SND_OcclusionDesc* pDesc,
                            SndReal* pVolume) {
    if (ulFlags & 1) return;
    // With a null description the last cached attenuation still applies.
    if (pDesc && pCache->stDesc.IsDifferent(*pDesc)) {
        pCache->rAttenuation = SND_fn_lTruncateFloat(SND_fn_fGetOcclusionAttenuation(pDesc) * 65536.0);
        pCache->stDesc = *pDesc;
    }
    *pVolume += pCache->rAttenuation;
}
