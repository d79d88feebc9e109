/*
 * Manages the life and the per-frame work of an effect set, a counted array of components whose
 * payload type depends on their kind. A set normally refers to a resource whose own set serves as
 * template: refreshing copies the template's components if the counts differ, then starts each one
 * and rebuilds the bounding box. The binding is one untyped pointer, and the world-space flag
 * tells whether it is a matrix or a position, so the two must change together. Updates, start and
 * stop requests and state queries then walk the component array. The set also keeps a separate
 * array of linked lights.
 */
#include "engine/rendering/graphics/detail/GFX_EffectSet.h"

#include <cfloat>
#include <cstring>

#include "engine/rendering/graphics/detail/GFX_EffectResource.h"
#include "engine/rendering/particles/effects/PAR_Effects.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS_Threads.h"

namespace {

// A strength at or below this makes the update treat the set as not visible.
constexpr float kFxsRunningStrength = 0.0001f;

// The corners are inverted, minimum above maximum, so that the first point added determines both
// of them.
void FxsEmptyBox(GEO_st_Box* b) {
    b->stMin = {FLT_MAX, FLT_MAX, FLT_MAX};
    b->stMax = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
}

// Returns the first match if several components share an id, and null if none has it.
GFX_st_EffectComponent* FxsFindId(GFX_st_EffectSet* s, uint32_t id) {
    for (uint32_t i = 0; i < s->m_ucComponentCount; ++i)
        if (s->m_pstComponents[i].m_ulId == id) return &s->m_pstComponents[i];
    return nullptr;
}

// A trail copied from a template takes the template's anchors, sent to the
// set's components of the same ids (or to nothing).
void FxsRedirectTrailLinks(GFX_st_EffectSet* s, const GFX_st_EffectSet* t) {
    // Components are paired by index, and a pair is skipped unless both sides are trails with
    // payloads.
    for (uint32_t i = 0; i < s->m_ucComponentCount && i < t->m_ucComponentCount; ++i) {
        GFX_st_EffectComponent& c = s->m_pstComponents[i];
        const GFX_st_EffectComponent& from = t->m_pstComponents[i];
        if (c.m_ulKind != GFX_k_FxKindTrail || !c.m_pvPayload || from.m_ulKind != GFX_k_FxKindTrail || !from.m_pvPayload)
            continue;
        auto* trail = static_cast<TRL_st_Trail*>(c.m_pvPayload);
        const auto* source = static_cast<const TRL_st_Trail*>(from.m_pvPayload);
        trail->m_ucAnchorCount = source->m_ucAnchorCount;
        for (uint32_t k = 0; k < TRL_k_MaxAnchors; ++k) {
            const TRL_st_History* target = source->m_apvAnchors[k];
            // Cleared first, so that an anchor whose owner is not found among the template's
            // components ends as null and not as a pointer into the template.
            trail->m_apvAnchors[k] = nullptr;
            if (!target) continue;
            // Finds which template component owns the anchored history, then looks up its id in
            // this set. If the anchor is the history of template component 2 with id 7, the new
            // anchor is the history of this set's component with id 7.
            for (uint32_t j = 0; j < t->m_ucComponentCount; ++j) {
                if (GFX_fn_pstComponentHistory(&t->m_pstComponents[j]) != target) continue;
                const GFX_st_EffectComponent* own = FxsFindId(s, t->m_pstComponents[j].m_ulId);
                trail->m_apvAnchors[k] = own ? GFX_fn_pstComponentHistory(own) : nullptr;
                break;
            }
        }
    }
}

void FxsBindComponents(GFX_st_EffectSet* s) {
    for (uint32_t i = 0; i < s->m_ucComponentCount; ++i) {
        GFX_st_EffectComponent& c = s->m_pstComponents[i];
        // The flag is the only record of what m_pvBinding points to. It must be up to date before
        // this runs, or a position would be read as a matrix or the other way round.
        if (s->m_ulFlags & GFX_k_FxWorldSpace)
            GFX_fn_vSetEffectParentMatrix(&c, static_cast<const MATH_st_Matrix*>(s->m_pvBinding));
        else
            GFX_fn_vSetEffectParentPosition(&c, static_cast<const MATH_st_Vector*>(s->m_pvBinding));
    }
}

}  // namespace

int64_t GFX_fn_llEffectClockMs() {
    // Game time is in seconds: 2.5 becomes 2500. Without a timer the clock stands at 0.
    return TIM_g_pstTimer ? static_cast<int64_t>(TIM_g_pstTimer->m_dGameTime * 1000.0) : 0;
}

// ---- Life ------------------------------------------------------------------------

GFX_st_EffectSet* GFX_fn_pstCreateEffectSet(uint8_t ucComponentCount) {
    auto* set = static_cast<GFX_st_EffectSet*>(MEM_fn_pvAlloc(sizeof(GFX_st_EffectSet)));
    // The zeroed counts and pointers are needed by GFX_fn_vSetEffectComponentCount below, which
    // reads the old count and capacity and allocates afresh when the array pointers are null.
    std::memset(static_cast<void*>(set), 0, sizeof(GFX_st_EffectSet));
    FxsEmptyBox(&set->m_stBox);
    set->m_fStrength = 1.0f;
    set->m_uwResourceFlags = 1;
    set->m_llCreationTime = GFX_fn_llEffectClockMs();
    if (ucComponentCount) GFX_fn_vSetEffectComponentCount(set, ucComponentCount);
    return set;
}

// Resizes in a fixed order: clear anchors, destroy dropped payloads, resize the arrays, initialise
// new records. Going from 5 to 3, anchors of components 0 to 2 that point at the paths of 3 and 4
// are cleared, and the payloads of 3 and 4 are destroyed while their records still exist.
// Component pointers held by callers may be stale afterwards, since the array can move.
void GFX_fn_vSetEffectComponentCount(GFX_st_EffectSet* pstSet, uint8_t ucCount) {
    // Anchors on the paths of dropped components would dangle.
    for (uint32_t i = 0; i < ucCount && i < pstSet->m_ucComponentCount; ++i) {
        GFX_st_EffectComponent& c = pstSet->m_pstComponents[i];
        if (c.m_ulKind != GFX_k_FxKindTrail || !c.m_pvPayload) continue;
        auto* trail = static_cast<TRL_st_Trail*>(c.m_pvPayload);
        for (const TRL_st_History*& anchor : trail->m_apvAnchors)
            for (uint32_t d = ucCount; d < pstSet->m_ucComponentCount && anchor; ++d)
                if (anchor == GFX_fn_pstComponentHistory(&pstSet->m_pstComponents[d])) anchor = nullptr;
    }
    // Payloads of dropped components would otherwise be lost with their records.
    for (uint32_t i = ucCount; i < pstSet->m_ucComponentCount; ++i) GFX_fn_vDestroyEffectComponentPayload(&pstSet->m_pstComponents[i]);
    // Only shrinking lowers the count here. When growing, the old count stays so that the last
    // loop knows where the new records begin: from 2 to 5 it initialises 2, 3 and 4.
    if (ucCount < pstSet->m_ucComponentCount) pstSet->m_ucComponentCount = ucCount;
    // Capacity is compared apart from the count, because GFX_fn_vReleaseEffectComponents sets the
    // count to 0 and keeps the arrays. Asking for the same number again then reuses the memory and
    // only initialises the records.
    if (ucCount != pstSet->m_ucComponentCapacity) {
        if (ucCount == 0) {
            MEM_fn_vFree(pstSet->m_pstComponents);
            MEM_fn_vFree(pstSet->m_ppstComponents);
            pstSet->m_pstComponents = nullptr;
            pstSet->m_ppstComponents = nullptr;
        } else {
            const uint32_t records = uint32_t(ucCount) * sizeof(GFX_st_EffectComponent);
            const uint32_t pointers = uint32_t(ucCount) * sizeof(GFX_st_EffectComponent*);
            GFX_st_EffectComponent* old = pstSet->m_pstComponents;
            pstSet->m_pstComponents = static_cast<GFX_st_EffectComponent*>(
                old ? MEM_fn_pvRealloc(old, records) : MEM_fn_pvAlloc(records));
            pstSet->m_ppstComponents = static_cast<GFX_st_EffectComponent**>(
                pstSet->m_ppstComponents ? MEM_fn_pvRealloc(pstSet->m_ppstComponents, pointers) : MEM_fn_pvAlloc(pointers));
            // The record array may have moved, so the whole pointer table is rebuilt and not just
            // its new entries.
            for (uint32_t i = 0; i < ucCount; ++i) pstSet->m_ppstComponents[i] = &pstSet->m_pstComponents[i];
        }
        pstSet->m_ucComponentCapacity = ucCount;
    }
    for (uint32_t i = pstSet->m_ucComponentCount; i < ucCount; ++i) GFX_fn_vInitEffectComponent(&pstSet->m_pstComponents[i]);
    pstSet->m_ucComponentCount = ucCount;
}

// Gives up the light links and the payloads but keeps the resource reference and the binding,
// which a later refresh needs to rebuild the components.
void GFX_fn_vReleaseEffectComponents(GFX_st_EffectSet* pstSet) {
    BAS_fn_vFreeArray(&pstSet->m_stKeys);
    for (uint32_t i = 0; i < pstSet->m_ucComponentCount; ++i) GFX_fn_vDestroyEffectComponentPayload(&pstSet->m_pstComponents[i]);
    // The records stay allocated; a later refresh instantiates them again
    // from the resource instead of keeping components without payloads.
    pstSet->m_ucComponentCount = 0;
}

void GFX_fn_vDestroyEffectSet(GFX_st_EffectSet* pstSet) {
    if (!pstSet) return;
    // Payloads go first, while the set still holds its resource. Dropping that reference can
    // destroy the resource and so call this function again for the template set. The arrays and
    // the set itself are freed last because the earlier steps still use them.
    GFX_fn_vReleaseEffectComponents(pstSet);
    GFX_fn_vSetEffectResource(pstSet, nullptr);
    if (pstSet->m_pstComponents) MEM_fn_vFree(pstSet->m_pstComponents);
    if (pstSet->m_ppstComponents) MEM_fn_vFree(pstSet->m_ppstComponents);
    MEM_fn_vFree(pstSet);
}

void GFX_fn_vResetEffectSetHeader(GFX_st_EffectSet* pstSet) {
    // Fields are overwritten without releasing anything: no payload is destroyed and no resource
    // reference is given back. Whatever the set owned through them must have been dealt with
    // before the call. The component arrays and their capacity are left as they are.
    pstSet->m_ulFlags = 0;
    pstSet->m_ucComponentCount = 0;
    pstSet->m_pstResource = nullptr;
    pstSet->m_pvBinding = nullptr;
    pstSet->m_fStrength = 1.0f;
    pstSet->m_llCreationTime = GFX_fn_llEffectClockMs();
    pstSet->m_uwResourceFlags = 1;
    pstSet->m_stKeys.m_ulCount = 0;
}

void GFX_fn_vStampEffectSetTime(GFX_st_EffectSet* pstSet) { pstSet->m_llCreationTime = GFX_fn_llEffectClockMs(); }

void GFX_fn_vRelocateFxSet(GFX_st_EffectSet* pstSet) {
    if (!MEM_fn_bBeginRelocation(pstSet)) return;
    // The array pointers must be adjusted before the loop below, which reaches the components and
    // the pointer table through them.
    MEM_fn_vRelocate(pstSet->m_pstComponents);
    MEM_fn_vRelocate(pstSet->m_ppstComponents);
    MEM_fn_vRelocate(pstSet->m_pvBoundingVolume);
    MEM_fn_vRelocate(pstSet->m_pvBinding);
    GFX_fn_vRelocateEffectField(&pstSet->m_pstResource);
    BAS_fn_vRelocateArray(&pstSet->m_stKeys);
    for (uint32_t i = 0; i < pstSet->m_ucComponentCount; ++i) {
        GFX_fn_vRelocateEffectComponent(&pstSet->m_pstComponents[i]);
        MEM_fn_vRelocate(pstSet->m_ppstComponents[i]);
    }
}

// ---- Binding, instantiation, refresh ---------------------------------------------

void GFX_fn_vBindFxSetGlobal(GFX_st_EffectSet* pstSet, const MATH_st_Matrix* pstMatrix) {
    // The set stores the pointer, not a copy of the matrix, so the matrix must stay alive while it
    // is bound. Null is accepted and is what a freshly read template gets.
    pstSet->m_pvBinding = const_cast<MATH_st_Matrix*>(pstMatrix);
    pstSet->m_ulFlags |= GFX_k_FxWorldSpace;
    FxsBindComponents(pstSet);
}

void GFX_fn_vBindFxSetLocal(GFX_st_EffectSet* pstSet, const MATH_st_Vector* pstPosition) {
    pstSet->m_pvBinding = const_cast<MATH_st_Vector*>(pstPosition);
    // The flag is cleared before the components are bound, because FxsBindComponents uses it to
    // choose between position and matrix.
    pstSet->m_ulFlags &= ~GFX_k_FxWorldSpace;
    FxsBindComponents(pstSet);
}

void GFX_fn_vSetEffectResource(GFX_st_EffectSet* pstSet, GFX_st_EffectResource* pstResource) {
    // Setting the same resource again must leave its reference count unchanged.
    if (pstSet->m_pstResource == pstResource) return;
    GFX_st_EffectResource* old = pstSet->m_pstResource;
    // The new reference is taken and stored before the old one is released. Releasing may destroy
    // the old resource with its template, and by then the set no longer points at it.
    if (pstResource) GFX_fn_vAddEffectReference(pstResource);
    pstSet->m_pstResource = pstResource;
    if (old) GFX_fn_vReleaseEffect(old);
}

void GFX_fn_vInstantiateEffectSet(GFX_st_EffectSet* pstSet, const GFX_st_EffectSet* pstSource) {
    // Copying a set onto itself would resize and overwrite the components being read, so this is
    // ruled out here for the source and again below for the template.
    if (!pstSource || pstSource == pstSet) return;
    GFX_st_EffectResource* resource = pstSource->m_pstResource;
    // Components come from the resource's template where there is one, otherwise from the source
    // itself. Flags and binding are taken from the source in both cases.
    const GFX_st_EffectSet* t = resource && resource->m_pstSet ? resource->m_pstSet : pstSource;
    if (t == pstSet) return;
    // A source without a resource leaves the set's own reference in place. This is what happens
    // when a refresh passes in a template that has none.
    if (resource && resource != pstSet->m_pstResource) GFX_fn_vSetEffectResource(pstSet, resource);
    GFX_fn_vSetEffectComponentCount(pstSet, t->m_ucComponentCount);
    pstSet->m_ulFlags = pstSource->m_ulFlags;
    pstSet->m_pvBinding = pstSource->m_pvBinding;
    for (uint32_t i = 0; i < t->m_ucComponentCount; ++i)
        GFX_fn_vCopyEffectComponent(&pstSet->m_pstComponents[i], &t->m_pstComponents[i]);
    // Binding needs the flags and the pointer assigned above. Trail links come last because they
    // look up histories in the components just copied.
    FxsBindComponents(pstSet);
    FxsRedirectTrailLinks(pstSet, t);
}

void GFX_fn_vRefreshEffectSet(GFX_st_EffectSet* pstSet) {
    pstSet->m_fStrength = 1.0f;
    const GFX_st_EffectSet* t = pstSet->m_pstResource ? pstSet->m_pstResource->m_pstSet : nullptr;
    if (t) {
        pstSet->m_uwResourceFlags = t->m_uwResourceFlags;
        // Equal counts are taken to mean that the components are already there, so they are only
        // started again. After GFX_fn_vReleaseEffectComponents the count is 0, and a template with
        // 3 components leads to a full copy.
        if (pstSet->m_ucComponentCount != t->m_ucComponentCount) {
            const bool world = (pstSet->m_ulFlags & GFX_k_FxWorldSpace) != 0;
            // Instantiating overwrites the binding with the template's, so the set's own is saved
            // here and bound again afterwards, which also passes it to the new components.
            void* binding = pstSet->m_pvBinding;
            // The template's flags hold only its binding; the bits the owning
            // object set (placement, fading, light links) stay.
            const uint32_t flags = pstSet->m_ulFlags;
            GFX_fn_vInstantiateEffectSet(pstSet, t);
            pstSet->m_ulFlags = flags;
            if (world) GFX_fn_vBindFxSetGlobal(pstSet, static_cast<const MATH_st_Matrix*>(binding));
            else GFX_fn_vBindFxSetLocal(pstSet, static_cast<const MATH_st_Vector*>(binding));
        }
        // Both sets have the same count at this point, so one index serves both arrays.
        for (uint32_t i = 0; i < pstSet->m_ucComponentCount; ++i)
            GFX_fn_vStartEffectComponent(&pstSet->m_pstComponents[i], &t->m_pstComponents[i]);
    }
    GFX_st_EffectSet* s = pstSet;
    GEO_st_Box box;
    // The bounds cover live particles and lights, or are the previous box if there are neither.
    // The loop below adds the first stored position of each motion history and of each trail that
    // has a pool.
    GFX_fn_vComputeEffectBounds(s, &box);
    for (uint32_t i = 0; i < s->m_ucComponentCount; ++i) {
        const GFX_st_EffectComponent& c = s->m_pstComponents[i];
        if (!c.m_pvPayload) continue;
        if (c.m_ulKind == GFX_k_FxKindMotion)
            GFX_fn_vExtendFxBoxByPoint(&static_cast<const GFX_st_MotionHistory*>(c.m_pvPayload)->m_astPositions[0], &box);
        else if (c.m_ulKind == GFX_k_FxKindTrail) {
            const auto* trail = static_cast<const TRL_st_Trail*>(c.m_pvPayload);
            if (trail->m_ucPoolCount) GFX_fn_vExtendFxBoxByPoint(&trail->m_stHistory.m_astPositions[0], &box);
        }
    }
    s->m_stBox = box;
    // Set even when there is no resource. Without this flag GFX_fn_vUpdateEffectSet never reports
    // the set as visible.
    s->m_ulFlags |= GFX_k_FxRestarted;
}

void GFX_fn_vRefreshEffectComponent(GFX_st_EffectSet* pstSet, uint8_t ucIndex) {
    const GFX_st_EffectSet* t = pstSet->m_pstResource ? pstSet->m_pstResource->m_pstSet : nullptr;
    // The index is checked against both sets, since their counts can differ until a full refresh.
    // This call never creates missing components.
    if (!t || ucIndex >= pstSet->m_ucComponentCount || ucIndex >= t->m_ucComponentCount) return;
    GFX_fn_vStartEffectComponent(&pstSet->m_pstComponents[ucIndex], &t->m_pstComponents[ucIndex]);
}

void GFX_fn_vRestartEffectSet(GFX_st_EffectSet* pstSet) {
    GFX_fn_vRefreshEffectSet(pstSet);
    // Done after the refresh because the refresh may replace the component records.
    for (uint32_t i = 0; i < pstSet->m_ucComponentCount; ++i) pstSet->m_pstComponents[i].m_fFadeFactor = 1.0f;
    ++pstSet->m_ulRestartCount;
}

void GFX_fn_vResumeEffectSetEntries(GFX_st_EffectSet* pstSet) {
    // Resuming brings the emitters back and stamps the start time but does not start the
    // components anew. The fade factor is reset for particle components only, while a restart
    // resets it for every kind.
    GFX_fn_vReactivateEffectSet(pstSet);
    for (uint32_t i = 0; i < pstSet->m_ucComponentCount; ++i)
        if (pstSet->m_pstComponents[i].m_ulKind == GFX_k_FxKindParticles) pstSet->m_pstComponents[i].m_fFadeFactor = 1.0f;
    ++pstSet->m_ulResumeCount;
}

// ---- Per frame -------------------------------------------------------------------

void GFX_fn_vUpdateEffectSet(GFX_st_EffectSet* pstSet, float fFrameTime) {
    // Both conditions are needed: a set that was never refreshed is not visible even at full
    // strength. Components are updated either way and receive the result as an argument.
    const bool visible = (pstSet->m_ulFlags & GFX_k_FxRestarted) && pstSet->m_fStrength > kFxsRunningStrength;
    const bool bit4 = (pstSet->m_ulFlags & GFX_k_FxUpdateBit4) != 0;
    for (uint32_t i = 0; i < pstSet->m_ucComponentCount; ++i)
        GFX_fn_vUpdateEffectComponent(&pstSet->m_pstComponents[i], fFrameTime, pstSet->m_fStrength, &pstSet->m_stBox,
                                      visible, bit4);
}

void GFX_fn_vEmptyEffectParticles(GFX_st_EffectSet* pstSet) {
    for (uint32_t i = 0; i < pstSet->m_ucComponentCount; ++i) {
        GFX_st_EffectComponent* c = &pstSet->m_pstComponents[i];
        if (c->m_ulKind != GFX_k_FxKindParticles || !c->m_pvPayload) continue;
        // Only the live count is cleared; the emitter keeps its payload and can go on being used.
        static_cast<PAR_st_EffectEmitter*>(c->m_pvPayload)->m_uwLiveCount = 0;
    }
}

bool GFX_fn_bEffectSetUndrawnFor(const GFX_st_EffectSet* pstSet, uint32_t ulFrame, uint32_t ulFrames) {
    // The unsigned subtraction stays right when the frame counter wraps: frame 5 after a last draw
    // at 0xFFFFFFFE gives 7. The comparison is strict, so a gap of exactly ulFrames does not count
    // yet.
    return ulFrame - pstSet->m_ulLastDrawnFrame > ulFrames;
}

void GFX_fn_vPlaceEffectComponents(GFX_st_EffectSet* pstSet) {
    for (uint32_t i = 0; i < pstSet->m_ucComponentCount; ++i)
        GFX_fn_vPlaceEffectComponent(&pstSet->m_pstComponents[i], &pstSet->m_stBox);
}

void GFX_fn_vComputeEffectBounds(const GFX_st_EffectSet* pstSet, GEO_st_Box* pstBox) {
    GEO_st_Box box;
    FxsEmptyBox(&box);
    // Tells whether any component contributed. If none did, the result is the set's present box
    // and not the inverted empty one. The work is done in a local box, so the caller may pass the
    // set's own box as the output.
    bool any = false;
    for (uint32_t i = 0; i < pstSet->m_ucComponentCount; ++i) {
        const GFX_st_EffectComponent& c = pstSet->m_pstComponents[i];
        if (!c.m_pvPayload) continue;
        if (c.m_ulKind == GFX_k_FxKindParticles) {
            const auto* e = static_cast<const PAR_st_EffectEmitter*>(c.m_pvPayload);
            // An emitter without live particles has no extent to add.
            if (!e->m_uwLiveCount) continue;
            float b[6];
            PAR_fn_vGetEffectEmitterBounds(e, b);
            // The six floats are the minimum corner followed by the maximum corner.
            const MATH_st_Vector lo{b[0], b[1], b[2]}, hi{b[3], b[4], b[5]};
            GFX_fn_vExtendFxBoxByPoint(&lo, &box);
            GFX_fn_vExtendFxBoxByPoint(&hi, &box);
            any = true;
        } else if (c.m_ulKind == GFX_k_FxKindLight) {
            GEO_st_Box lb;
            LIG_fn_vComputeLightBoundsOwn(static_cast<const LIG_st_Light*>(c.m_pvPayload), &lb);
            GFX_fn_vExtendFxBoxByPoint(&lb.stMin, &box);
            GFX_fn_vExtendFxBoxByPoint(&lb.stMax, &box);
            any = true;
        }
    }
    *pstBox = any ? box : pstSet->m_stBox;
}

void GFX_fn_vStopFlaggedEffects(GFX_st_EffectSet* pstSet) {
    for (uint32_t i = 0; i < pstSet->m_ucComponentCount; ++i) {
        GFX_st_EffectComponent& c = pstSet->m_pstComponents[i];
        if (c.m_ulKind != GFX_k_FxKindParticles || !c.m_pvPayload) continue;
        const auto* e = static_cast<const PAR_st_EffectEmitter*>(c.m_pvPayload);
        // One-shot emitters of components flagged so end at once.
        if (e->m_uwLiveCount && (c.m_ulFlags & GFX_k_FxCompStartAutomatically) && e->m_pstParams &&
            e->m_pstParams->m_ucContinuous == 0)
            GFX_fn_vKillEffectComponent(&c);
    }
}

void GFX_fn_vFreeFxParticleBuffers(GFX_st_EffectSet* pstSet) {
    for (uint32_t i = 0; i < pstSet->m_ucComponentCount; ++i) {
        GFX_st_EffectComponent& c = pstSet->m_pstComponents[i];
        // The running bit is cleared for every kind of component, before the test that limits
        // suspension to particle emitters.
        c.m_ulFlags &= ~GFX_k_FxCompRunning;
        if (c.m_ulKind != GFX_k_FxKindParticles || !c.m_pvPayload) continue;
        PAR_fn_vSuspendEffectEmitter(static_cast<PAR_st_EffectEmitter*>(c.m_pvPayload));
    }
}

void GFX_fn_vRestoreFxParticleBuffers(GFX_st_EffectSet* pstSet) {
    for (uint32_t i = 0; i < pstSet->m_ucComponentCount; ++i) {
        GFX_st_EffectComponent& c = pstSet->m_pstComponents[i];
        if (c.m_ulKind != GFX_k_FxKindParticles || !c.m_pvPayload) continue;
        // Resumes the emitters suspended by GFX_fn_vFreeFxParticleBuffers but does not set the
        // running bit again, so the components still count as not running until something starts
        // them.
        PAR_fn_vResumeEffectEmitter(static_cast<PAR_st_EffectEmitter*>(c.m_pvPayload));
    }
}

void GFX_fn_vReactivateEffectSet(GFX_st_EffectSet* pstSet) {
    GFX_fn_vRestoreFxParticleBuffers(pstSet);
    // The start time is in whole seconds while the creation time is in milliseconds: a clock of
    // 12345 is stored as 12.
    pstSet->m_ulStartTime = uint32_t(GFX_fn_llEffectClockMs() / 1000);
}

// ---- Start and stop control --------------------------------------------------------

void GFX_fn_vStartStopEffectSet(GFX_st_EffectSet* pstSet, bool bStart) {
    if (bStart) {
        // These starting values make a set without components, or with motion components only,
        // count as entirely at rest.
        bool anyRunning = false, allFinished = true;
        for (uint32_t i = 0; i < pstSet->m_ucComponentCount; ++i) {
            const GFX_st_EffectComponent& c = pstSet->m_pstComponents[i];
            if (c.m_ulKind == GFX_k_FxKindMotion) continue;
            anyRunning |= (c.m_ulFlags & GFX_k_FxCompRunning) != 0;
            allFinished &= GFX_fn_bEffectComponentIdle(&c);
        }
        // The box is rebuilt only if nothing runs and every component looked at is idle; a set
        // that is still partly active keeps its box. This happens before the start requests, so
        // they cannot influence the test.
        if (!anyRunning && allFinished) GFX_fn_vComputeEffectBounds(pstSet, &pstSet->m_stBox);
        for (uint32_t i = 0; i < pstSet->m_ucComponentCount; ++i) GFX_fn_vRequestEffectStart(&pstSet->m_pstComponents[i]);
    } else {
        for (uint32_t i = 0; i < pstSet->m_ucComponentCount; ++i) GFX_fn_vRequestEffectStop(&pstSet->m_pstComponents[i]);
    }
}

void GFX_fn_vTriggerEffectEvent(GFX_st_EffectSet* pstSet, uint32_t ulEvent) {
    // The event goes to every component whatever its kind, and GFX_fn_vRaiseEffectEvent deals with
    // it.
    for (uint32_t i = 0; i < pstSet->m_ucComponentCount; ++i) GFX_fn_vRaiseEffectEvent(&pstSet->m_pstComponents[i], ulEvent);
}

void GFX_fn_vForceStartEffectSet(GFX_st_EffectSet* pstSet) {
    for (uint32_t i = 0; i < pstSet->m_ucComponentCount; ++i) GFX_fn_vRequestEffectKill(&pstSet->m_pstComponents[i]);
}

bool GFX_fn_bEffectComponentRunning(const GFX_st_EffectSet* pstSet, uint32_t ulIndex) {
    // An index out of range answers false, and the check comes first so that the array is not read
    // beyond its end.
    return ulIndex < pstSet->m_ucComponentCount && (pstSet->m_pstComponents[ulIndex].m_ulFlags & GFX_k_FxCompRunning);
}

bool GFX_fn_bEffectSetRunning(const GFX_st_EffectSet* pstSet) {
    for (uint32_t i = 0; i < pstSet->m_ucComponentCount; ++i) {
        const GFX_st_EffectComponent& c = pstSet->m_pstComponents[i];
        // One component that is not running is enough for false. Motion components are ignored, so
        // a set that is empty or holds nothing else answers true.
        if (c.m_ulKind != GFX_k_FxKindMotion && !(c.m_ulFlags & GFX_k_FxCompRunning)) return false;
    }
    return true;
}

bool GFX_fn_bEffectComponentFinished(const GFX_st_EffectSet* pstSet, uint32_t ulIndex) {
    // An index out of range is reported as not finished.
    return ulIndex < pstSet->m_ucComponentCount && GFX_fn_bEffectComponentIdle(&pstSet->m_pstComponents[ulIndex]);
}

bool GFX_fn_bEffectSetFinished(const GFX_st_EffectSet* pstSet) {
    for (uint32_t i = 0; i < pstSet->m_ucComponentCount; ++i) {
        const GFX_st_EffectComponent& c = pstSet->m_pstComponents[i];
        // Only particles and trails can hold up the end; a light that is still on does not. An
        // empty set counts as finished at once.
        if ((c.m_ulKind == GFX_k_FxKindParticles || c.m_ulKind == GFX_k_FxKindTrail) &&
            !GFX_fn_bEffectComponentIdle(&c))
            return false;
    }
    return true;
}

// ---- Linked objects ----------------------------------------------------------------

void GFX_fn_vAddEffectLink(GFX_st_EffectSet* pstSet, LIG_st_Light* pstLight) {
    // The array holds plain pointers and the set does not own the lights, so a light must be
    // unlinked before it goes away.
    BAS_fn_ulAddUnique(&pstSet->m_stKeys, &pstLight);
}

int32_t GFX_fn_lRemoveFxSetKey(GFX_st_EffectSet* pstSet, LIG_st_Light* pstLight) {
    // Removal by swapping changes the order of the remaining links, so positions noted earlier are
    // no longer valid.
    return static_cast<int32_t>(BAS_fn_ulFindAndSwapRemove(&pstSet->m_stKeys, &pstLight));
}

// Only the count is reset; the array's storage stays for later links.
void GFX_fn_vClearEffectLinks(GFX_st_EffectSet* pstSet) { pstSet->m_stKeys.m_ulCount = 0; }

void GFX_fn_vPruneEffectLinks(GFX_st_EffectSet* pstSet) {
    BAS_st_Array<LIG_st_Light*>* keys = &pstSet->m_stKeys;
    for (uint32_t i = 0; i < keys->m_ulCount;) {
        const LIG_st_Light* light = *BAS_fn_pGetElement(keys, i);
        // Drops null entries and lights of any other kind. Each remaining pointer is read here, so
        // it must still refer to a live light.
        if (light && light->m_ucKind == LIG_k_KindLightsAll)
            ++i;
        else
            BAS_fn_vSwapRemoveAt(keys, i);   // the last entry moves into the hole: look at i again
    }
}

bool GFX_fn_bFxSetHasKey(const GFX_st_EffectSet* pstSet, const LIG_st_Light* pstLight) {
    // The array stores non-const pointers, so the key needs the same type for the search. The
    // light itself is not changed.
    LIG_st_Light* const key = const_cast<LIG_st_Light*>(pstLight);
    uint32_t index;
    return BAS_fn_bFindValue(&pstSet->m_stKeys, &key, &index);
}
