/*
 * Gives render queue entries their sort keys, from the farthest reach of the owner's box along an
 * axis of the renderer's current camera. The camera is first reduced to a small view record, four
 * plane coefficients and a far distance, and entries are then measured against it. Effect entries
 * are measured with a box used as it stands, visuals with their mesh box in object space. The
 * driver's key functions pack the result with a component index or a priority.
 */
#include "engine/rendering/graphics/detail/GDRV_QueueKeys.h"

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/graphics/detail/GFX_EffectSet.h"
#include "engine/rendering/graphics/detail/GFX_RendererAccess.h"
#include "engine/rendering/graphics/detail/GFX_View.h"
#include "engine/rendering/graphics/detail/GFX_Visual.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/foundation/geometry/GEO.h"

namespace {

float qkey_fDot(const MATH_st_Vector& v, const float* pfAxis) {
    return v.x * pfAxis[0] + v.y * pfAxis[1] + v.z * pfAxis[2];
}

// The greatest distance of the element's mesh box from the view axis plane
// carried into the visual's object space.
float qkey_fElementDistance(const GDRV_st_RenderQueueEntry* pstEntry, const GDRV_st_QueueKeyView* pstView) {
    const auto* visual = static_cast<const GFX_st_Visual*>(pstEntry->m_pvOwner);
    const float* c = pstView->m_afAxis;
    GEO_st_Plane plane{{c[0], c[1], c[2]}, c[3]};
    // With this flag the transform points to a bare position vector, not a matrix, so the normal
    // stays and only the offset changes. Axis (0, 1, 0, -10) and position (0, 30, 0) give an
    // offset of 20, the distance of the object's origin.
    if (visual->m_pvTransform && (visual->m_ulFlags & GFX_k_VisualPositionOnly)) {
        plane.fD += qkey_fDot(*static_cast<const MATH_st_Vector*>(visual->m_pvTransform), c);
    } else if (visual->m_pvTransform) {
        const auto* m = static_cast<const MATH_st_Matrix*>(visual->m_pvTransform);
        // Dotting the axis with each matrix row moves the plane instead of the box, so the box
        // needs no transforming.
        plane.stNormal = {qkey_fDot(m->X, c), qkey_fDot(m->Y, c), qkey_fDot(m->Z, c)};
        plane.fD += qkey_fDot(m->T, c);
    }
    // An entry without a mesh counts from the object's origin.
    GEO_st_Box box{};
    const GRO_st_Model* model = visual->m_pstModel;
    if (model && pstEntry->m_ucModelElement < model->m_ucEntryCount) {
        const GRO_cl_Mesh* mesh = model->pstElements()[pstEntry->m_ucModelElement].m_pstMesh;
        if (mesh) box = {{mesh->m_afBox[0], mesh->m_afBox[1], mesh->m_afBox[2]},
                         {mesh->m_afBox[3], mesh->m_afBox[4], mesh->m_afBox[5]}};
    }
    return GEO_fn_fMaxPlaneDistanceBox(&plane, &box);
}

uint32_t qkey_ulEffectKey(const GDRV_st_RenderQueueEntry* pstEntry, const GDRV_st_QueueKeyView* pstView) {
    const auto* set = static_cast<const GFX_st_EffectSet*>(pstEntry->m_pvOwner);
    const float* c = pstView->m_afAxis;
    const GEO_st_Plane plane{{c[0], c[1], c[2]}, c[3]};
    // The owner's world box; a set bound to no object has its own.
    const GEO_st_Box* box = set->m_pvBoundingVolume ? static_cast<const GEO_st_Box*>(set->m_pvBoundingVolume)
                                                   : &set->m_stBox;
    // A component that is not in the set leaves the index equal to the component count.
    uint32_t index = 0;
    while (index < set->m_ucComponentCount && set->m_ppstComponents[index] != pstEntry->m_pvComponent) ++index;
    return GDRV_fn_ulEffectQueueKey(pstView->m_fFar, GEO_fn_fMaxPlaneDistanceBox(&plane, box), index);
}

}  // namespace

void GDRV_fn_vGetQueueKeyView(GDRV_st_QueueKeyView* pstView) {
    *pstView = {};
    const GFX_st_Camera* camera = GFX_fn_pGetRendererCamera();
    if (!camera || !camera->m_pstMatrix) return;
    float view[16];
    GDRV_fn_vInvertMatrixFull(MATH_fn_pfMatrix(camera->m_pstMatrix), view);
    // Column 1 of the inverted camera matrix: x*view[1] + y*view[5] + z*view[9] + view[13] is a
    // world point's second camera coordinate. Without a camera the record stays all zero.
    for (int row = 0; row < 4; ++row) pstView->m_afAxis[row] = view[4 * row + 1];
    const float coefficient = GDRV_g_pstDriver ? GDRV_g_pstDriver->m_stVideoSettings.m_fFarClipCoef : 1.0f;
    pstView->m_fFar = camera->m_fFar * coefficient;
}

void GDRV_fn_vComputeQueueKeyFrom(GDRV_st_RenderQueueEntry* pstEntry, const GDRV_st_QueueKeyView* pstView) {
    if (!pstEntry->m_pvOwner) {
        pstEntry->m_ulSortKey = 0;
        return;
    }
    // The kind decides what the owner pointer is cast to, so it must be tested before the visual's
    // priority is read.
    if (pstEntry->m_ucKind == GDRV_k_QueueEffectEntry) {
        pstEntry->m_ulSortKey = qkey_ulEffectKey(pstEntry, pstView);
        return;
    }
    // The visual's sort priority orders elements within one distance band.
    const uint8_t priority = static_cast<const GFX_st_Visual*>(pstEntry->m_pvOwner)->m_ucSortPriority;
    pstEntry->m_ulSortKey = GDRV_fn_ulElementQueueKey(pstView->m_fFar, qkey_fElementDistance(pstEntry, pstView), priority);
}

void GDRV_fn_vComputeQueueKey(GDRV_st_RenderQueueEntry* pstEntry) {
    GDRV_st_QueueKeyView view;
    GDRV_fn_vGetQueueKeyView(&view);
    GDRV_fn_vComputeQueueKeyFrom(pstEntry, &view);
}

// The camera is read and inverted once for the whole queue; entries keep their places and only
// their keys change.
void GDRV_fn_vComputeQueueKeys(GDRV_st_RenderQueue* pstQueue) {
    GDRV_st_QueueKeyView view;
    GDRV_fn_vGetQueueKeyView(&view);
    GDRV_st_RenderQueueEntry* entries = BAS_fn_pGetData(pstQueue);
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(pstQueue); ++i) GDRV_fn_vComputeQueueKeyFrom(&entries[i], &view);
}
