/*
 * Copies the visual, effect and view parts of an object, and creates, deletes and relocates view
 * components. The copies write into existing destinations and treat ownership differently: a model
 * is shared by reference count, effect components are duplicated into the destination's own block,
 * and a view component's curve pointers are not copied.
 */
#include "engine/GraphicDRiVer/GFX/GFX_ObjectCopy.h"

#include <cstring>

#include "engine/MEMory/MEM.h"

void GFX_fn_vCopyVisual(GFX_st_Visual* pstDestination, const GFX_st_Visual* pstSource) {
    // The new reference is taken before the old one is dropped. If both visuals share a model with
    // count 1, it goes to 2 and back to 1; the other order could release it while still needed.
    if (pstSource->m_pstModel) ++pstSource->m_pstModel->m_uwReferenceCount;
    if (pstDestination->m_pstModel) GRO_fn_vReleaseModel(pstDestination->m_pstModel);
    pstDestination->m_pstModel = pstSource->m_pstModel;
    pstDestination->m_ucAlpha = pstSource->m_ucAlpha;
    pstDestination->m_ucFade = pstSource->m_ucFade;
    pstDestination->m_uwCombinedAlpha = pstSource->m_uwCombinedAlpha;
    // The position-only bit stays as the destination had it, and every other flag comes from the
    // source.
    const uint32_t ulFlags = (pstSource->m_ulFlags & ~GFX_k_VisualPositionOnly) |
                             (pstDestination->m_ulFlags & GFX_k_VisualPositionOnly);
    GFX_fn_vSetVisualFlags(pstDestination, ulFlags);
}

void GFX_fn_vRefreshVisual(GFX_st_Visual* pstVisual) { pstVisual->m_ulFlags &= ~GFX_k_VisualHidden; }

void GFX_fn_vCopyEffectSet(GFX_st_EffectSet* pstDestination, const GFX_st_EffectSet* pstSource) {
    // An equal count reuses the destination's block. Going from 2 components to 3 frees the old
    // block and allocates one for 3, while a source count of 0 leaves a null pointer.
    if (pstDestination->m_ucComponentCount != pstSource->m_ucComponentCount) {
        if (pstDestination->m_pstComponents) MEM_fn_vFree(pstDestination->m_pstComponents);
        pstDestination->m_pstComponents = nullptr;
        pstDestination->m_ucComponentCount = pstSource->m_ucComponentCount;
        if (pstSource->m_ucComponentCount) {
            const uint32_t ulSize = pstSource->m_ucComponentCount * static_cast<uint32_t>(sizeof(GFX_st_FxComponent));
            pstDestination->m_pstComponents = static_cast<GFX_st_FxComponent*>(MEM_fn_pvAlloc(ulSize));
        }
    }
    if (pstSource->m_ucComponentCount) {
        std::memcpy(pstDestination->m_pstComponents, pstSource->m_pstComponents,
                    pstSource->m_ucComponentCount * sizeof(GFX_st_FxComponent));
        // The byte copy also brought over the source's particle buffer marks, so they are cleared
        // for the copy to start without any.
        for (uint8_t i = 0; i < pstSource->m_ucComponentCount; ++i)
            pstDestination->m_pstComponents[i].m_ucHasParticleBuffers = 0;
    }
    pstDestination->m_ulFlags = pstSource->m_ulFlags;
    pstDestination->m_stBox = pstSource->m_stBox;
}

GFX_st_ViewComponent* GFX_fn_pstNewViewComponent() {
    auto* pstView = static_cast<GFX_st_ViewComponent*>(MEM_fn_pvAlloc(sizeof(GFX_st_ViewComponent)));
    // Zeroing comes first because the init function sets only three fields; the curve pointers
    // start as null.
    std::memset(pstView, 0, sizeof(GFX_st_ViewComponent));
    GFX_fn_vInitViewComponent(pstView);
    return pstView;
}

void GFX_fn_vInitViewComponent(GFX_st_ViewComponent* pstView) {
    pstView->m_fFieldOfView = 1.0f;
    pstView->m_fNear = 0.1f;
    pstView->m_fFar = 1000.0f;
}

void GFX_fn_vDeleteViewComponent(GFX_st_ViewComponent* pstView) {
    if (pstView) MEM_fn_vFree(pstView);
}

// The destination keeps its own curve pointers, as only the field of view and the two distances
// are taken over.
void GFX_fn_vCopyViewComponent(GFX_st_ViewComponent* pstDestination, const GFX_st_ViewComponent* pstSource) {
    pstDestination->m_fFieldOfView = pstSource->m_fFieldOfView;
    pstDestination->m_fNear = pstSource->m_fNear;
    pstDestination->m_fFar = pstSource->m_fFar;
}

void GFX_fn_vRelocateViewComponent(GFX_st_ViewComponent* pstView) {
    // When this answers false, both curve pointers are left as they are.
    if (!MEM_fn_bBeginRelocation(pstView)) return;
    MEM_fn_vRelocate(pstView->m_pvCurveA);
    MEM_fn_vRelocate(pstView->m_pvCurveB);
}
