/*
 * Describes an object's skeleton to the physics code through pointers and strides into the model's
 * node array, with the instance's current bones added when they are usable. Nothing is copied, so
 * the view is good only as long as the model and the instance stay where they are.
 */
#include "engine/game/objects/detail/OBJ_PhysicsSkeleton.h"

#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/PHY.h"

bool OBJ_fn_bGetPhysicsSkeleton(OBJ_cl_GameObject* o, PHY_st_SkeletonView* out) {
    *out = PHY_st_SkeletonView{};
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_Visual) || !o->m_pstVisual) return false;
    GFX_st_Visual* visual = o->m_pstVisual;
    const GRO_st_Model* model = visual->m_pstModel;
    const GRO_st_Skeleton* skeleton = model ? model->m_pstSkeleton : nullptr;
    if (!skeleton || skeleton->m_ucNodeCount == 0) return false;
    const GRO_st_SkeletonNode* nodes = skeleton->pstNodes();
    out->ucBoneCount = skeleton->m_ucNodeCount;
    out->pucParents = &nodes[0].m_ucParent;
    // Parent and bind pose are fields of the same node record, so both strides are the node size:
    // the parent of bone i lies i node sizes after the first.
    out->ulParentStride = sizeof(GRO_st_SkeletonNode);
    out->pstRest = &nodes[0].m_stBind;
    out->ulRestStride = sizeof(GRO_st_SkeletonNode);
    GFX_st_VisualInstance* instance = (visual->m_ulFlags & GFX_k_VisualInstance) ? visual->m_pstInstance : nullptr;
    // Bones in skinning form are not in the object's space.
    if (instance && instance->m_pstBones && !(instance->m_ulFlags & GFX_k_InstanceSkinningForm)) {
        out->pstCurrent = instance->m_pstBones;
        // The smaller count bounds the reads on both sides: 20 instance bones for a skeleton of 24
        // give 20.
        out->ucCurrentCount = instance->m_ucBoneCount < out->ucBoneCount ? instance->m_ucBoneCount : out->ucBoneCount;
    }
    return true;
}
