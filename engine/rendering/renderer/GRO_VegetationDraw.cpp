/*
 * Draws vegetation objects with Direct3D 9 hardware instancing: stream 0 holds a batch's mesh and
 * stream 1 its per-instance data. An object's draw records each pair a batch with a group, and the
 * whole record list is walked once per band. The object remembers the declaration, batch and group
 * last set up, so consecutive records that share them skip that work. A new batch is bound before
 * a new group is prepared, and group preparation goes through the renderer's default visual.
 */
#include "engine/rendering/renderer/detail/GRO_VegetationDraw.h"

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/renderer/detail/GDRV_ElementDrawCommon.h"
#include "engine/rendering/renderer/GDRV_Renderer.h"
#include "engine/rendering/renderer/detail/GDRV_VisualDraw.h"
#include "engine/rendering/shaders/SHD.h"
#include "platform/d3d9/d3d9_api.h"

namespace {
namespace gdd = gdrv_draw;

// The states the draw changes, saved on the driver's stacks around it.
constexpr uint32_t kSavedStates[] = {D3DRS_ALPHATESTENABLE, D3DRS_ALPHABLENDENABLE, D3DRS_FILLMODE, D3DRS_ZENABLE,
                                     D3DRS_ZWRITEENABLE};
constexpr uint32_t kNoDeclaration = 0xFFFFFFFFu;
// The band of a group's draw: the two bits of the draw mode above the pass mode.
constexpr uint32_t kBandShift = 6;
constexpr uint32_t kBandBits = 3u << kBandShift;

void setStreamFrequency(GDRV_cl_Driver* d, uint32_t ulStream, uint32_t ulSetting) {
    if (d && d->m_pstDevice) d->m_pstDevice->SetStreamSourceFreq(ulStream, ulSetting);
}

// Rows 0 to 2 of the transposed view matrix: the view's columns.
void setTransposedView(GDRV_cl_Driver* d, const MATH_st_Matrix& m) {
    // The translation lands in the fourth component, so a dot product of each row with (x, y, z,
    // 1) gives one view-space coordinate.
    const float rows[12] = {m.X.x, m.Y.x, m.Z.x, m.T.x, m.X.y, m.Y.y, m.Z.y, m.T.y, m.X.z, m.Y.z, m.Z.z, m.T.z};
    GDRV_fn_vSetVertexShaderConstantF(d, 0, rows, 3);
}

template <class T> T* entryAt(const BAS_st_Array<T*>& array, uint32_t ulIndex) {
    return ulIndex < array.m_ulCount ? *BAS_fn_pGetElement(&array, ulIndex) : nullptr;
}
}  // namespace

// Feeds one band of a batch to stream 1, starting at that band's own offset in the buffer. ulBand
// indexes the offsets unchecked, so the caller must keep it in range.
bool GRO_fn_bBindVegetationBatch(GRO_st_VegetationBatch* pstBatch, const GRO_st_VegetationGroup* pstGroup,
                                 uint32_t ulBand) {
    GDRV_cl_Driver* d = gdd::driver();
    GRO_st_VegetationBatch* b = pstBatch;
    if (b->m_ulMode == 1) GDRV_fn_vSetVertexShaderConstantF(d, GRO_k_BatchCountsRegister, b->m_afCounts, 1);
    if (pstGroup && (pstGroup->m_stDraw.m_ulDrawFlags & GRO_k_GroupCompressed) && b->m_pstMesh)
        GRO_fn_vSetPositionUnpackConstants(b->m_pstMesh);
    // The low bit picks one of two buffers, so a running count works as the index: 6 gives buffer
    // 0, 7 gives buffer 1.
    GDRV_st_BufferHandle* buffer = b->m_apstBuffers[b->m_ulCurrentBuffer & 1u];
    if (buffer)
        GDRV_fn_vSetVertexStream(1, buffer, b->m_aulBandOffsets[ulBand], b->m_ucInstanceSize);
    else
        GDRV_fn_vSetVertexStream(1, nullptr, 0, 0);
    // The divisor 1 moves stream 1 on by one record per instance, while stream 0 repeats the mesh.
    setStreamFrequency(d, 1, D3DSTREAMSOURCE_INSTANCEDATA | 1u);
    return true;
}

// Changes a local draw state, so the band set here does not stay in the group, which the other
// bands reuse. Without a renderer context or a material it returns false and the caller skips the
// record.
bool GRO_fn_bPrepareVegetationGroup(const GRO_st_VegetationObject* pstObject, GRO_st_VegetationGroup* pstGroup,
                                    const GRO_st_VegetationBatch* pstBatch, uint32_t ulBand) {
    GDRV_st_RendererContext* c = GDRV_g_pstRenderer;
    MAT_st_Material* material = pstGroup->m_pstMaterial;
    if (!c || !material) return false;
    GFX_st_DrawState draw;
    GFX_fn_vCopyDrawState(&draw, &pstGroup->m_stDraw);
    // Clears the old band before setting the new one: mode 0x45 with band 2 becomes 0x05, then
    // 0x85.
    draw.m_ulDrawMode = (draw.m_ulDrawMode & ~kBandBits) | (ulBand << kBandShift);
    GDRV_fn_vSelectGroupLights(ulBand, pstBatch, &draw);
    const SHD_st_ShaderTreeSet* set = MAT_fn_pGetShaderTreeSet(material);
    int32_t tree = 0;
    if (set && !pstObject->m_ucSingleTree)
        for (uint32_t i = ulBand; i >= 1; --i)
            if (set->m_astTrees[i].m_uiNbNodes > 1) {
                tree = int32_t(i);
                break;
            }
    return GRO_fn_bPrepareDefaultVisualLayer(tree, material, &draw);
}

bool GRO_fn_bPrepareDefaultVisualLayer(int32_t lLod, MAT_st_Material* pstMaterial, GFX_st_DrawState* pstDraw) {
    GDRV_st_RendererContext* c = GDRV_g_pstRenderer;
    if (!c || !c->m_pstDefaultVisual || !pstMaterial) return false;
    return MAT_fn_bPrepareLayerDraw(0, pstMaterial, c->m_pstDefaultVisual, pstDraw, &c->m_stViewMatrix, c->m_fTime,
                                    nullptr, nullptr, lLod, 0);
}

// One flagged object is enough; a missing list and null entries count as no update.
bool GRO_fn_bVegetationListHasUpdate(const GDRV_st_RendererContext* pstContext) {
    const auto* list = pstContext ? static_cast<const GRO_st_VegetationList*>(pstContext->m_pstVegetationList) : nullptr;
    if (!list) return false;
    for (uint32_t i = 0; i < list->m_ulCount; ++i) {
        const GRO_st_VegetationObject* o = *BAS_fn_pGetElement(list, i);
        if (o && o->m_ucUpdate) return true;
    }
    return false;
}

void GRO_fn_vDrawVegetationObject(GRO_st_VegetationObject* pstObject) {
    GDRV_st_RendererContext* c = GDRV_g_pstRenderer;
    GDRV_cl_Driver* d = gdd::driver();
    GRO_st_VegetationObject* o = pstObject;
    // Leaves before the first push, so pushes and pops stay balanced. gdd::driver() is null
    // without a device, which covers the direct device call below.
    if (!o || !c || !d) return;
    for (const uint32_t state : kSavedStates) GDRV_fn_vPushRenderState(d, state);
    GDRV_fn_vSetRenderState(d, D3DRS_ZENABLE, TRUE);
    GDRV_fn_vSetRenderState(d, D3DRS_ZWRITEENABLE, TRUE);
    if (o->m_stDraws.m_ulCount) {
        const MATH_st_Vector position = {o->m_afValues[3], o->m_afValues[4], o->m_afValues[5]};
        const float box[6] = {o->m_stBounds.stMin.x, o->m_stBounds.stMin.y, o->m_stBounds.stMin.z,
                              o->m_stBounds.stMax.x, o->m_stBounds.stMax.y, o->m_stBounds.stMax.z};
        GRO_fn_vSetupVegetationDefaultVisual(&position, box);
        setTransposedView(d, c->m_stViewMatrix);
        GDRV_fn_vSetVertexShaderConstantF(d, GRO_k_ObjectParamRegister, o->m_afParams, 1);
        // Other draws may have changed the device's declaration since this object was last drawn,
        // so the first record has to set its own again.
        o->m_ulCurrentDeclaration = kNoDeclaration;
    }
    for (uint32_t band = 0; band < GRO_k_VegetationBands; ++band) {
        // The stream 1 offset and the group's draw mode depend on the band. Without this reset, a
        // batch that ended band 0 and starts band 1 would still read band 0's instances. The
        // declaration does not depend on the band and is kept.
        o->m_pstCurrentBatch = nullptr;
        o->m_pstCurrentGroup = nullptr;
        for (uint32_t r = 0; r < o->m_stDraws.m_ulCount; ++r) {
            const GRO_st_VegetationDraw* record = *BAS_fn_pGetElement(&o->m_stDraws, r);
            GRO_st_VegetationBatch* batch = entryAt(o->m_stBatches, record->m_ulBatch);
            GRO_st_VegetationGroup* group = entryAt(o->m_stGroups, record->m_ulGroup);
            if (!batch || !group || !batch->m_ucEnabled || !batch->m_pstMesh || batch->m_aulBandCounts[band] == 0)
                continue;
            if (group->m_ulDeclaration != o->m_ulCurrentDeclaration) {
                GDRV_fn_vSetVertexDeclarationByIndex(group->m_ulDeclaration);
                o->m_ulCurrentDeclaration = group->m_ulDeclaration;
            }
            if (batch != o->m_pstCurrentBatch) {
                if (!GRO_fn_bBindVegetationBatch(batch, group, band)) continue;
                o->m_pstCurrentBatch = batch;
            }
            // A group that cannot be set up is tried again by its next record.
            if (group != o->m_pstCurrentGroup) {
                if (!GRO_fn_bPrepareVegetationGroup(o, group, batch, band)) continue;
                o->m_pstCurrentGroup = group;
            }
            GRO_cl_Mesh* mesh = batch->m_pstMesh;
            GDRV_fn_vSetIndexBuffer(mesh->m_pstIndexBuffer);
            GDRV_fn_vSetVertexStream(0, mesh->m_pstVertexBuffer, 0, batch->m_ucVertexStride);
            // The low bits hold the instance count: 12 instances in this band make the next call
            // draw the record's triangles 12 times.
            setStreamFrequency(d, 0, D3DSTREAMSOURCE_INDEXEDDATA | batch->m_aulBandCounts[band]);
            d->m_pstDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, record->m_uwMinIndex, record->m_uwVertexCount,
                                                 record->m_uwStartIndex, record->m_uwPrimitiveCount);
            GDRV_g_stDrawReport.m_ulVegetationDraws.fetch_add(1, std::memory_order_relaxed);
        }
    }
    for (const uint32_t state : kSavedStates) GDRV_fn_vPopRenderState(d, state);
    // A frequency of 1 is plain drawing; without the reset, later draws would still be set up for
    // instancing.
    setStreamFrequency(d, 0, 1);
    setStreamFrequency(d, 1, 1);
}

void GRO_fn_vDrawVegetationList(void* pvList) {
    auto* list = static_cast<GRO_st_VegetationList*>(pvList);
    if (!list) return;
    for (uint32_t i = 0; i < list->m_ulCount; ++i) GRO_fn_vDrawVegetationObject(*BAS_fn_pGetElement(list, i));
}
