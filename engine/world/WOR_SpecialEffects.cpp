/*
 * Walks the visible-effects section of the world's buckets once a frame, advancing each effect set
 * by a bounded step and then stopping its flagged effects. It relies on the buckets having been
 * built beforehand.
 */
#include "engine/world/WOR_SpecialEffects.h"

#include "engine/GraphicDRiVer/GFX/GFX_EffectSet.h"
#include "engine/world/WOR_Components.h"

void WOR_fn_vUpdateSpecialEffects(WOR_cl_World* world, float frameTime) {
    if (!world || !world->m_ucBucketsReady || !world->m_stVisibleBuckets.ppoBlock) return;
    // A negative or NaN frame time would run effects backwards: advance by 0.
    float step = frameTime > 0.0f ? frameTime : 0.0f;
    if (step > WOR_k_MaxEffectStep) step = WOR_k_MaxEffectStep;
    const WOR_st_Buckets& b = world->m_stVisibleBuckets;
    OBJ_cl_GameObject* const* objects = b.ppoBlock + b.aulStart[WOR_k_VisEffects];
    for (uint32_t i = 0; i < b.aulCount[WOR_k_VisEffects]; ++i) {
        OBJ_cl_GameObject* o = objects[i];
        GFX_st_EffectSet* set = o ? WOR_fn_pstEffectSetOf(o) : nullptr;
        if (!set) continue;
        const bool held = world->m_ucFreezeMode && !(o->m_ucStateFlags & OBJ_k_Sf_RunsWhileFrozen);
        // A held set is still updated, with a step of 0, and its flagged effects are still
        // stopped.
        GFX_fn_vUpdateEffectSet(set, held ? 0.0f : step);
        GFX_fn_vStopFlaggedEffects(set);
    }
}
