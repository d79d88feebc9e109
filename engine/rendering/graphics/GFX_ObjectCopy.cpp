#include "engine/rendering/graphics/detail/GFX_ObjectCopy.h"

#include <cstring>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/foundation/memory/MEM.h"

void GFX_fn_vCopyVisual(GFX_st_Visual* pstDestination, const GFX_st_Visual* pstSource) {
    GFX_st_Visual* d = pstDestination;
    const GFX_st_Visual* s = pstSource;
    GFX_fn_vSetVisualModel(d, s->m_pstModel);
    if (d->m_pstSourceModel != s->m_pstSourceModel) {
        if (s->m_pstSourceModel) GRO_fn_vAddModelRef(s->m_pstSourceModel);
        GRO_st_Model* old = d->m_pstSourceModel;
        d->m_pstSourceModel = s->m_pstSourceModel;
        GRO_fn_vReleaseModel(old);
    }
    // Colour streams (bit 3) stay the destination's own, and so does the kind
    // of placement (bit 20): the placement points into the destination's owner.
    constexpr uint32_t k_CopyOwn = GFX_k_VisualColorStreams | GFX_k_VisualPositionOnly;
    const uint32_t ulFlags = (s->m_ulFlags & ~(k_CopyOwn | 0x20u)) | (d->m_ulFlags & k_CopyOwn);
    GFX_fn_vSetVisualFlags(d, ulFlags);
    d->m_ulFileFlags = s->m_ulFileFlags & ~0x20u;
    if (s->m_pstInstance && d->m_pstInstance) {
        const GRO_st_Skeleton* skeleton = s->m_pstModel ? s->m_pstModel->m_pstSkeleton : nullptr;
        if (!s->m_pstInstance->m_ucBoneCount && skeleton)
            GFX_fn_vSetVisualMatrixCount(const_cast<GFX_st_Visual*>(s), skeleton->m_ucNodeCount);
        GFX_fn_vCopyVisualInstance(s->m_pstInstance, d->m_pstInstance);
    }
    d->m_uwCurrentWord = s->m_uwCurrentWord;
    d->m_uwFileWord = s->m_uwFileWord;
    d->m_ucFadeA = s->m_ucFadeA;
    d->m_ucFadeB = s->m_ucFadeB;
    d->m_uwFadeProduct = s->m_uwFadeProduct;
    d->m_ucScreenSize = s->m_ucScreenSize;
    d->m_ucLod = s->m_ucLod;
    d->m_ucGroupByte = s->m_ucGroupByte;
    d->m_ucFileByte = s->m_ucFileByte;
    d->m_fDrawFactor = s->m_fDrawFactor;
    d->m_uwLightMask = s->m_uwLightMask;
    d->m_fSecondSetting = s->m_fSecondSetting;
    d->m_ucFileByte2 = s->m_ucFileByte2;
    // The draw settings follow; the query state and the occlusion word are
    // the destination's own answers from the device.
    d->m_ucRenderByte = s->m_ucRenderByte;
    d->m_ucSortPriority = s->m_ucSortPriority;
    d->m_ucHide = s->m_ucHide;
    d->m_uwDrawFlags = s->m_uwDrawFlags;
    d->m_fBiasFactor = s->m_fBiasFactor;
    for (int i = 0; i < 4; ++i) d->m_aulStateWords[i] = s->m_aulStateWords[i];
    // The destination kept its own streams but now shows the source's model:
    // a stream with another vertex count than its element would be read past its end.
    // A drop that leaves no stream frees the array and clears bit 3, which ends the loop.
    for (uint32_t i = 0; (d->m_ulFlags & GFX_k_VisualColorStreams) && d->m_ppstColorStreams; ++i) {
        if (i >= d->m_ucColorStreamCount) break;
        const GDRV_st_BufferHandle* stream = d->m_ppstColorStreams[i];
        if (!stream) continue;
        const GRO_cl_Mesh* mesh =
            d->m_pstModel && i < d->m_pstModel->m_ucElementCount ? d->m_pstModel->pstElements()[i].m_pstMesh : nullptr;
        if (!mesh || stream->m_ulByteSize / 4u != mesh->m_uwVertexCount)
            GFX_fn_vDropVisualColorStream(d, static_cast<uint8_t>(i));
    }
    if (s->m_pstExtra && d->m_pstExtra) {
        for (int i = 0; i < 3; ++i) d->m_pstExtra->m_afFirst[i] = s->m_pstExtra->m_afFirst[i];
        d->m_pstExtra->m_ucByte0 = s->m_pstExtra->m_ucByte0;
        for (int i = 0; i < 4; ++i) d->m_pstExtra->m_afSecond[i] = s->m_pstExtra->m_afSecond[i];
        // The texture stays the source's: the copy's slot is left empty, not shared uncounted.
        if (d->m_pstExtra->m_pvTexture) MAT_fn_vReleaseTexture(static_cast<MAT_cl_Texture*>(d->m_pstExtra->m_pvTexture));
        d->m_pstExtra->m_pvTexture = nullptr;
    }
}

void GFX_fn_vCopyEffectSet(GFX_st_EffectSet* pstDestination, const GFX_st_EffectSet* pstSource) {
    // The copy is instantiated from the source (its resource's template when
    // it has one); the caller binds it to the copy's own transform.
    GFX_fn_vInstantiateEffectSet(pstDestination, pstSource);
    pstDestination->m_stBox = pstSource->m_stBox;
}

GFX_st_ViewComponent* GFX_fn_pstNewViewComponent() {
    auto* pstView = static_cast<GFX_st_ViewComponent*>(MEM_fn_pvAlloc(sizeof(GFX_st_ViewComponent)));
    std::memset(static_cast<void*>(pstView), 0, sizeof(GFX_st_ViewComponent));
    DFX_fn_vInitDustEmitter(pstView);
    return pstView;
}

void GFX_fn_vInitViewComponent(GFX_st_ViewComponent* pstView) {
    // The defaults install fresh constant curves: what the old ones held goes first.
    CRV_fn_vFree(&pstView->m_stValueA.m_stCurve);
    CRV_fn_vFree(&pstView->m_stValueB.m_stCurve);
    DFX_fn_vInitDustEmitter(pstView);
}

void GFX_fn_vDeleteViewComponent(GFX_st_ViewComponent* pstView) { DFX_fn_vFreeDustEmitter(pstView); }

void GFX_fn_vCopyViewComponent(GFX_st_ViewComponent* pstDestination, const GFX_st_ViewComponent* pstSource) {
    DFX_fn_vCopyDustEmitter(pstSource, pstDestination);
}

void GFX_fn_vRelocateViewComponent(GFX_st_ViewComponent* pstView) {
    if (MEM_fn_bBeginRelocation(pstView)) DFX_fn_vRelocateDustEmitter(pstView);
}
