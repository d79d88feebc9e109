/*
 * Advances the effect sets of a world's visible objects by one frame and keeps peak counters of
 * what they produced. WOR_fn_vUpdateSpecialEffects drives the work: it limits the time step, picks
 * the camera matrix, empties sets long undrawn and then updates the visible sets inside one
 * ring-write section. WOR_fn_vRecordDrawnEffects separately stamps the visible sets with the
 * timer's frame number. Both rely on the world's visible buckets being ready.
 */
#include "engine/game/world/detail/WOR_EffectsStep.h"

#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/particles/PAR.h"
#include "engine/game/impacts/IMP_Impacts.h"
#include "engine/rendering/particles/effects/PAR_Effects.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/game/world/detail/WOR_Components.h"

// The first viewport whose view carries the screen flag wins; without one, viewport 0 is used. If
// the chosen view has no camera matrix, PAR_g_pstCameraMatrix keeps its earlier value.
void WOR_fn_vFollowParticleCamera(const WOR_cl_World* world) {
    if (!world) return;
    const GFX_st_View* chosen = nullptr;
    for (uint32_t i = 0; i < world->mst_Viewports.m_ulCount && !chosen; ++i) {
        const GFX_st_View* v = BAS_fn_pGetElement(&world->mst_Viewports, i)->pstView;
        if (v && (v->m_uwFlags & GFX_k_ViewScreen)) chosen = v;
    }
    if (!chosen && world->mst_Viewports.m_ulCount) chosen = BAS_fn_pGetElement(&world->mst_Viewports, 0)->pstView;
    if (chosen && chosen->m_pstCamera && chosen->m_pstCamera->m_pstMatrix)
        PAR_g_pstCameraMatrix = chosen->m_pstCamera->m_pstMatrix;
}

void WOR_fn_vEmptyUndrawnEffects(WOR_cl_World* world) {
    // Particles of a set nobody has seen for a while would only pile up:
    // hidden objects of the effects table give them back.
    const WOR_st_Buckets& c = world->m_stCategoryBuckets;
    if (!c.ppoBlock) return;
    const uint32_t frame = TIM_g_pstTimer ? TIM_g_pstTimer->m_ulFrameCounter : 0;
    OBJ_cl_GameObject* const* objects = c.ppoBlock + c.aulStart[WOR_k_CatEffects];
    for (uint32_t i = 0; i < c.aulCount[WOR_k_CatEffects]; ++i) {
        OBJ_cl_GameObject* o = objects[i];
        if (!o || !(o->m_uwStatus & OBJ_k_St_CreatedForAI) || (o->m_ucRuntimeFlags & OBJ_k_Rt_Visible2)) continue;
        GFX_st_EffectSet* set = WOR_fn_pstEffectSetOf(o);
        if (set && GFX_fn_bEffectSetUndrawnFor(set, frame, WOR_k_EffectUndrawnFrames)) GFX_fn_vEmptyEffectParticles(set);
    }
}

void WOR_fn_vUpdateSpecialEffects(WOR_cl_World* world, float frameTime) {
    if (!world) return;
    // A negative or NaN frame time would run effects backwards: advance by 0.
    float step = frameTime > 0.0f ? frameTime : 0.0f;
    // A very long frame is cut to this limit, so effects then advance by less than the time that
    // passed.
    if (step > WOR_k_MaxEffectStep) step = WOR_k_MaxEffectStep;
    if (!world->m_ucFreezeMode) IMP_fn_vBuildImpactVertices(step);
    WOR_fn_vFollowParticleCamera(world);
    // Runs ahead of the returns below, so hidden sets are emptied even in a frame with no visible
    // effect.
    WOR_fn_vEmptyUndrawnEffects(world);
    if (!world->m_ucBucketsReady || !world->m_stVisibleBuckets.ppoBlock) return;
    const WOR_st_Buckets& b = world->m_stVisibleBuckets;
    // Leaving here, before the ring writes begin, keeps begin and end paired.
    if (b.aulCount[WOR_k_VisEffects] == 0) return;
    // The sets write their particles into the rings; Draw reads them later in
    // the frame, so they are begun and ended around the whole section.
    PAR_fn_bBeginRingWrites();
    // Emitters facing the camera take their basis from the view they are seen from.
    PAR_fn_vSetEffectViewMatrix(PAR_g_pstCameraMatrix);
    GFX_g_stEffectCounters.m_ulFrameParticles = 0;
    GFX_g_stEffectCounters.m_ulFrameTrailSections = 0;
    OBJ_cl_GameObject* const* objects = b.ppoBlock + b.aulStart[WOR_k_VisEffects];
    for (uint32_t i = 0; i < b.aulCount[WOR_k_VisEffects]; ++i) {
        OBJ_cl_GameObject* o = objects[i];
        GFX_st_EffectSet* set = o ? WOR_fn_pstEffectSetOf(o) : nullptr;
        if (!set) continue;
        // A held set is still updated, with a step of 0, instead of being skipped: its particles
        // must be written to the rings again to be drawn this frame.
        const bool held = world->m_ucFreezeMode && !(o->m_ucStateFlags & OBJ_k_Sf_RunsWhileFrozen);
        GFX_fn_vUpdateEffectSet(set, held ? 0.0f : step);
        GFX_fn_vStopFlaggedEffects(set);
    }
    GFX_st_EffectCounters& counters = GFX_g_stEffectCounters;
    // The frame totals were set to 0 before the loop, so they now cover this frame's sets alone
    // and can raise the lasting peaks.
    if (counters.m_ulFrameParticles > counters.m_ulMostParticles) counters.m_ulMostParticles = counters.m_ulFrameParticles;
    if (counters.m_ulFrameTrailSections > counters.m_ulMostTrailSections)
        counters.m_ulMostTrailSections = counters.m_ulFrameTrailSections;
    const GDRV_st_StreamGeometry* streams = PAR_fn_pstVertexRingA();
    const uint32_t queued = streams->m_ulWriteOffsetA + streams->m_ulWriteOffsetB;
    if (queued > counters.m_ulMostBytesQueued) counters.m_ulMostBytesQueued = queued;
    PAR_fn_vEndRingWrites();
}

void WOR_fn_vRecordDrawnEffects(WOR_cl_World* world) {
    if (!world || !world->m_ucBucketsReady || !world->m_stVisibleBuckets.ppoBlock) return;
    const uint32_t frame = TIM_g_pstTimer ? TIM_g_pstTimer->m_ulFrameCounter : 0;
    const WOR_st_Buckets& b = world->m_stVisibleBuckets;
    OBJ_cl_GameObject* const* objects = b.ppoBlock + b.aulStart[WOR_k_VisEffects];
    for (uint32_t i = 0; i < b.aulCount[WOR_k_VisEffects]; ++i)
        if (GFX_st_EffectSet* set = objects[i] ? WOR_fn_pstEffectSetOf(objects[i]) : nullptr)
            set->m_ulLastDrawnFrame = frame;
}
