/*
 * Keeps two records for drawing an object: a visual with its model, transform, fade and light
 * list, and an effect set with its components, binding and light keys. Transforms, bindings and
 * lights are held as plain pointers that are never freed here, so they must outlive their use; the
 * arrays and components belong to the records. The light list stays ordered by kind and then by
 * the squared distance measured when a light was added, and later movement does not reorder it.
 * Relocation updates the stored pointers after the heap has moved.
 */
#include "engine/GraphicDRiVer/GFX/GFX_Visual.h"

#include <cfloat>
#include <cstring>

#include "engine/geometry/GEO_Box.h"

// ---- Visual -------------------------------------------------------------------

GFX_st_Visual* GFX_fn_pstNewVisual() {
    auto* visual = static_cast<GFX_st_Visual*>(MEM_fn_pvAlloc(sizeof(GFX_st_Visual)));
    std::memset(visual, 0, sizeof(GFX_st_Visual));
    // The alpha has to be set before the fade, because the fade setter multiplies the two into the
    // combined alpha: here 255 x 255 = 65025.
    visual->m_ucAlpha = 255;
    GFX_fn_vSetVisualFade(visual, 1.0f);
    return visual;
}

void GFX_fn_vDeleteVisual(GFX_st_Visual* pstVisual) {
    if (!pstVisual) return;
    BAS_fn_vFreeArray(&pstVisual->m_stLights);
    // Models made at run time (text) go with their last visual.
    if (pstVisual->m_pstModel && pstVisual->m_pstModel->m_ucCreated) GRO_fn_vReleaseModel(pstVisual->m_pstModel);
    MEM_fn_vFree(pstVisual);
}

void GFX_fn_vSetVisualFlags(GFX_st_Visual* pstVisual, uint32_t ulFlags) {
    // Losing the lit flag drops the whole list, so a visual that gets the flag back starts without
    // lights until they are added again.
    if (!(ulFlags & GFX_k_VisualLitByLights)) BAS_fn_vFreeArray(&pstVisual->m_stLights);
    pstVisual->m_ulFlags = ulFlags;
}

namespace {

// The transform pointer is untyped and the position-only flag tells whether it leads to a vector
// or a matrix. Pointer and flag must therefore change together, or the wrong type is read.
MATH_st_Vector VisualPosition(const GFX_st_Visual* v) {
    if (!v->m_pvTransform) return {0.0f, 0.0f, 0.0f};
    if (v->m_ulFlags & GFX_k_VisualPositionOnly) return *static_cast<const MATH_st_Vector*>(v->m_pvTransform);
    return static_cast<const MATH_st_Matrix*>(v->m_pvTransform)->T;
}

MATH_st_Vector LightPosition(const LIG_st_Light* l) {
    return l->m_pstMatrix ? l->m_pstMatrix->T : MATH_st_Vector{0.0f, 0.0f, 0.0f};
}

}  // namespace

// Inserts in sorted order and ignores a null light or one already listed. A full list turns the
// new light away, even when it is nearer than those it holds.
void GFX_fn_vAddVisualLight(GFX_st_Visual* pstVisual, LIG_st_Light* pstLight, OBJ_cl_GameObject*) {
    if (!pstLight || GFX_fn_bVisualHasLight(pstVisual, pstLight)) return;
    BAS_st_Array<GFX_st_VisualLight>* lights = &pstVisual->m_stLights;
    if (lights->m_ulCount >= GFX_k_VisualLightMax) return;
    const MATH_st_Vector a = VisualPosition(pstVisual);
    const MATH_st_Vector b = LightPosition(pstLight);
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    const GFX_st_VisualLight entry{dx * dx + dy * dy + dz * dz, pstLight};
    uint32_t at = 0;
    while (at < lights->m_ulCount) {
        const GFX_st_VisualLight* e = BAS_fn_pGetElement(lights, at);
        // Stops at the first entry that must come after the new one. With kind 1 at squared
        // distances 4 and 9 followed by kind 2 at 1, a new kind 1 light at 6 stops at index 1. On
        // a full tie the older entry stays in front.
        if (e->pstLight->m_ucKind > pstLight->m_ucKind ||
            (e->pstLight->m_ucKind == pstLight->m_ucKind && e->fSquaredDistance > entry.fSquaredDistance))
            break;
        ++at;
    }
    // The entries from the insertion point on move up one place to open the slot; for a light that
    // goes last, zero entries move.
    BAS_fn_vMoveElements(lights, at + 1, at, lights->m_ulCount - at);
    *BAS_fn_pGetElement(lights, at) = entry;
}

void GFX_fn_vRemoveVisualLight(GFX_st_Visual* pstVisual, LIG_st_Light* pstLight, uint32_t) {
    BAS_st_Array<GFX_st_VisualLight>* lights = &pstVisual->m_stLights;
    for (uint32_t i = 0; i < lights->m_ulCount; ++i)
        if (BAS_fn_pGetElement(lights, i)->pstLight == pstLight) {
            // The ordered removal keeps the sorting that insertion relies on; filling the hole
            // with the last entry would break it.
            BAS_fn_vRemoveAtOrdered(lights, i);
            return;
        }
}

void GFX_fn_vClearVisualLights(GFX_st_Visual* pstVisual) { BAS_fn_vClearArray(&pstVisual->m_stLights); }

bool GFX_fn_bVisualHasLight(const GFX_st_Visual* pstVisual, const LIG_st_Light* pstLight) {
    const BAS_st_Array<GFX_st_VisualLight>* lights = &pstVisual->m_stLights;
    for (uint32_t i = 0; i < lights->m_ulCount; ++i)
        if (BAS_fn_pGetElement(lights, i)->pstLight == pstLight) return true;
    return false;
}

bool GFX_fn_bGetVisualModelBox(const GFX_st_Visual* pstVisual, GEO_st_Box* pstOut) {
    if (!pstVisual->m_pstModel) return false;
    const GEO_st_Box& local = pstVisual->m_pstModel->m_stBox;
    // Only a full matrix can turn or scale the box. Otherwise the box is just shifted, and without
    // a transform the shift is zero, so the result stays in model space.
    if (pstVisual->m_pvTransform && !(pstVisual->m_ulFlags & GFX_k_VisualPositionOnly)) {
        GEO_fn_vTransformBox(pstOut, static_cast<const MATH_st_Matrix*>(pstVisual->m_pvTransform), &local);
        return true;
    }
    const MATH_st_Vector p = VisualPosition(pstVisual);
    pstOut->stMin = {local.stMin.x + p.x, local.stMin.y + p.y, local.stMin.z + p.z};
    pstOut->stMax = {local.stMax.x + p.x, local.stMax.y + p.y, local.stMax.z + p.z};
    return true;
}

// Maps 0..1 to 0..255 with rounding and clamps outside values: 0.5 becomes 127.5 + 0.5 = 128. With
// alpha 255 the combined alpha is then 32640; its maximum of 65025 still fits 16 bits.
void GFX_fn_vSetVisualFade(GFX_st_Visual* pstVisual, float fValue) {
    uint8_t fade;
    if (fValue >= 1.0f) fade = 255;
    else if (!(fValue > 0.0f)) fade = 0;   // also a value that is not a number
    else fade = static_cast<uint8_t>(fValue * 255.0f + 0.5f);
    pstVisual->m_ucFade = fade;
    pstVisual->m_uwCombinedAlpha = static_cast<uint16_t>(pstVisual->m_ucAlpha * fade);
}

void GFX_fn_vSetVisualMatrixCount(GFX_st_Visual* pstVisual, uint16_t uwCount) { pstVisual->m_uwMatrixCount = uwCount; }

uint8_t GFX_fn_ucSelectVisualLod(GFX_st_Visual* pstVisual, float fDistance, float fFactor) {
    pstVisual->m_fLodMetric = fDistance * fFactor;
    pstVisual->m_ucLod = 0;
    return pstVisual->m_ucLod;
}

void GFX_fn_vRelocateVisual(GFX_st_Visual* pstVisual) {
    if (!MEM_fn_bBeginRelocation(pstVisual)) return;
    MEM_fn_vRelocate(pstVisual->m_pvTransform);
    MEM_fn_vRelocate(pstVisual->m_pvBoundingVolume);
    // The model pointer is updated before the test below reads the model through it.
    MEM_fn_vRelocate(pstVisual->m_pstModel);
    // Only models made at run time lie in the engine heap with a mesh to follow.
    if (MEM_fn_bShouldFollow(pstVisual->m_pstModel) && pstVisual->m_pstModel->m_ucCreated)
        GRO_fn_vRelocateModel(pstVisual->m_pstModel);
    MEM_fn_vRelocate(pstVisual->m_pstStaticGroup);
    BAS_fn_vRelocateArray(&pstVisual->m_stLights, &GFX_st_VisualLight::pstLight);
}

// ---- Effect set -----------------------------------------------------------------

GFX_st_EffectSet* GFX_fn_pstNewEffectSet(uint8_t ucComponentCount) {
    auto* set = static_cast<GFX_st_EffectSet*>(MEM_fn_pvAlloc(sizeof(GFX_st_EffectSet)));
    std::memset(set, 0, sizeof(GFX_st_EffectSet));
    // The box starts inside out, with min above max, so the first point merged by minimum and
    // maximum replaces both ends.
    set->m_stBox.stMin = {FLT_MAX, FLT_MAX, FLT_MAX};
    set->m_stBox.stMax = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    // With a count of zero the pointer stays null from the memset, which the release step tests
    // before freeing.
    if (ucComponentCount) {
        set->m_pstComponents =
            static_cast<GFX_st_FxComponent*>(MEM_fn_pvAlloc(sizeof(GFX_st_FxComponent) * ucComponentCount));
        for (uint8_t i = 0; i < ucComponentCount; ++i) set->m_pstComponents[i] = GFX_st_FxComponent{0, 1.0f, 0};
        set->m_ucComponentCount = ucComponentCount;
    }
    return set;
}

// Empties the set but keeps the record itself. With the pointer null and the count zero, the loops
// over components do nothing and a later destroy does not free them twice.
void GFX_fn_vReleaseFxComponents(GFX_st_EffectSet* pstSet) {
    BAS_fn_vFreeArray(&pstSet->m_stKeys);
    if (pstSet->m_pstComponents) MEM_fn_vFree(pstSet->m_pstComponents);
    pstSet->m_pstComponents = nullptr;
    pstSet->m_ucComponentCount = 0;
}

void GFX_fn_vDestroyEffectSet(GFX_st_EffectSet* pstSet) {
    if (!pstSet) return;
    GFX_fn_vReleaseFxComponents(pstSet);
    MEM_fn_vFree(pstSet);
}

// Stores the address, not a copy, so the matrix must stay alive while bound. The flag marks the
// untyped binding as a matrix; the local variant clears it for a position, so each call replaces
// the other's binding.
void GFX_fn_vBindFxSetGlobal(GFX_st_EffectSet* pstSet, const MATH_st_Matrix* pstMatrix) {
    pstSet->m_pvBinding = const_cast<MATH_st_Matrix*>(pstMatrix);
    pstSet->m_ulFlags |= GFX_k_FxWorldSpace;
}

void GFX_fn_vBindFxSetLocal(GFX_st_EffectSet* pstSet, const MATH_st_Vector* pstPosition) {
    pstSet->m_pvBinding = const_cast<MATH_st_Vector*>(pstPosition);
    pstSet->m_ulFlags &= ~GFX_k_FxWorldSpace;
}

void GFX_fn_vRestartEffectSet(GFX_st_EffectSet* pstSet) {
    for (uint8_t i = 0; i < pstSet->m_ucComponentCount; ++i) pstSet->m_pstComponents[i].m_fFadeFactor = 1.0f;
    pstSet->m_ulFlags |= GFX_k_FxRestarted;
    ++pstSet->m_ulRestartCount;
}

// Unlike a restart, which resets the fade of every component, this touches only the particle ones:
// they regain the buffer mark that the function below clears, and full fade.
void GFX_fn_vResumeEffectSetEntries(GFX_st_EffectSet* pstSet) {
    for (uint8_t i = 0; i < pstSet->m_ucComponentCount; ++i) {
        GFX_st_FxComponent& c = pstSet->m_pstComponents[i];
        if (c.m_ucKind != GFX_k_FxKindParticles) continue;
        c.m_ucHasParticleBuffers = 1;
        c.m_fFadeFactor = 1.0f;
    }
    ++pstSet->m_ulResumeCount;
}

void GFX_fn_vFreeFxParticleBuffers(GFX_st_EffectSet* pstSet) {
    for (uint8_t i = 0; i < pstSet->m_ucComponentCount; ++i) pstSet->m_pstComponents[i].m_ucHasParticleBuffers = 0;
}

void GFX_fn_vAddFxSetKey(GFX_st_EffectSet* pstSet, LIG_st_Light* pstLight) {
    BAS_fn_ulAddUnique(&pstSet->m_stKeys, &pstLight);
}

// Removal may move the last key into the hole, so an index into the keys does not stay valid
// across it and their order carries no meaning.
int32_t GFX_fn_lRemoveFxSetKey(GFX_st_EffectSet* pstSet, LIG_st_Light* pstLight) {
    return static_cast<int32_t>(BAS_fn_ulFindAndSwapRemove(&pstSet->m_stKeys, &pstLight));
}

void GFX_fn_vRemoveFxSetLightKeys(GFX_st_EffectSet* pstSet) {
    BAS_st_Array<LIG_st_Light*>* keys = &pstSet->m_stKeys;
    // Keeps only the keys whose light is of the lights-all kind; null keys go too. With keys A, B,
    // C and A removed, C lands at index 0 and is tested next, while the count falls to 2, so the
    // index advances only past a key that stays.
    for (uint32_t i = 0; i < keys->m_ulCount;) {
        const LIG_st_Light* light = *BAS_fn_pGetElement(keys, i);
        if (light && light->m_ucKind == LIG_k_KindLightsAll)
            ++i;
        else
            BAS_fn_vSwapRemoveAt(keys, i);   // the last key moves into the hole: look at i again
    }
}

bool GFX_fn_bFxSetHasKey(const GFX_st_EffectSet* pstSet, const LIG_st_Light* pstLight) {
    LIG_st_Light* const key = const_cast<LIG_st_Light*>(pstLight);
    uint32_t index;
    // The search has to be given an index to fill, but only whether the key was found matters
    // here.
    return BAS_fn_bFindValue(&pstSet->m_stKeys, &key, &index);
}

void GFX_fn_vRelocateEffectSet(GFX_st_EffectSet* pstSet) {
    if (!MEM_fn_bBeginRelocation(pstSet)) return;
    MEM_fn_vRelocate(pstSet->m_pstComponents);
    MEM_fn_vRelocate(pstSet->m_pvBoundingVolume);
    MEM_fn_vRelocate(pstSet->m_pvBinding);
    BAS_fn_vRelocateArray(&pstSet->m_stKeys);
}
