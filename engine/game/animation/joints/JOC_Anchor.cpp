#include "engine/game/animation/joints/detail/JOC_Anchor.h"

#include <cmath>

#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/game/objects/OBJ.h"

namespace {

// The workspace bound to a target when one of its bones is placed. The
// update runs on one thread at a time, and a second workspace on the stack
// would double the update's stack use on the frame workers.
JOC_st_PoseWorkspace anc_stTargetWorkspace;

bool anc_IsFinite(const MATH_st_Matrix* m) {
    const float* f = MATH_fn_pfMatrix(m);
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(f[i])) return false;
    return true;
}

bool anc_HasMatrix(const OBJ_cl_GameObject* o) { return (o->m_ulIdentity & OBJ_k_Id_Matrix) && o->m_pvTransform; }

GFX_st_EffectComponent* anc_EffectComponent(OBJ_cl_GameObject* o, uint8_t index) {
    if (!(o->m_ulIdentity & OBJ_k_Id_EffectSet) || !o->m_pstExtended) return nullptr;
    GFX_st_EffectSet* set = o->m_pstExtended->pstEffectSet;
    if (!set || !set->m_ppstComponents || index >= set->m_ucComponentCount) return nullptr;
    return set->m_ppstComponents[index];
}

}  // namespace

JOC_cl_Anchor::JOC_cl_Anchor()
    : m_poTarget(nullptr),
      m_stOffset(MATH_g_stIdentityMatrix),
      m_ucBone(JOC_k_NoBone),
      m_ucTargetIndex(0),
      m_ucAnchorFlags(0) {
    m_ucFlags |= JOC_k_CtlWhenNotEvaluated | JOC_k_CtlDisabled;
}

JOC_cl_Anchor::~JOC_cl_Anchor() {
    OBJ_cl_GameObject* target = m_poTarget;
    m_poTarget = nullptr;
    JOC_fn_vReleaseObject(target);
}

void JOC_cl_Anchor::Relocate() { MEM_fn_vRelocate(m_poTarget); }

bool JOC_cl_Anchor::AppliesToGroupMember() const { return true; }

void JOC_cl_Anchor::MarkBones(JOC_st_ControllerManager*, JOC_st_PoseWorkspace* pstWorkspace) {
    JOC_fn_vMarkBoneUsed(pstWorkspace, m_ucBone);
}

void JOC_cl_Anchor::SetTarget(OBJ_cl_GameObject* poTarget) {
    if (poTarget == m_poTarget) return;
    OBJ_cl_GameObject* old = m_poTarget;
    m_poTarget = poTarget;
    JOC_fn_vHoldObject(poTarget);
    if (poTarget) m_ucFlags &= static_cast<uint8_t>(~JOC_k_CtlDisabled);
    else m_ucFlags |= JOC_k_CtlDisabled;
    // Released last: the old target may be the last holder of the new one.
    JOC_fn_vReleaseObject(old);
}

void JOC_cl_Anchor::Apply(JOC_st_ControllerManager*, JOC_st_PoseWorkspace* w) {
    OBJ_cl_GameObject* target = m_poTarget;
    if (!target) {
        m_ucFlags |= JOC_k_CtlDisabled;
        return;
    }

    // The source matrix: [offset ×] [bone's model matrix ×] the object's world matrix.
    MATH_st_Matrix M = *w->m_pstObjectMatrix;
    if (m_ucBone != JOC_k_NoBone) {
        // A bone the skeleton does not have places nothing.
        if (!JOC_fn_bIsBone(w, m_ucBone)) return;
        JOC_fn_bUpdateBoneMatrix(w, m_ucBone);
        MATH_fn_vMulMatrixAffine(&M, &w->m_astModel[m_ucBone], w->m_pstObjectMatrix);
    }
    if (m_ucAnchorFlags & JOC_k_AnchorOffset) {
        const MATH_st_Matrix source = M;
        MATH_fn_vMulMatrixAffine(&M, &m_stOffset, &source);
    }
    // A degenerate bone or offset never spreads NaN into the target.
    if (!anc_IsFinite(&M)) return;
    const bool positionOnly = (m_ucAnchorFlags & JOC_k_AnchorPositionOnly) != 0;

    if (target->m_ulIdentity & OBJ_k_Id_EffectSet) {
        if (m_ucAnchorFlags & JOC_k_AnchorTargetIndex) {
            GFX_st_EffectComponent* component = anc_EffectComponent(target, m_ucTargetIndex);
            if (!component) return;
            if (positionOnly) {
                component->m_aafOffset[3][0] = M.T.x;
                component->m_aafOffset[3][1] = M.T.y;
                component->m_aafOffset[3][2] = M.T.z;
            } else {
                GFX_fn_vSetEffectOffset(component, &M);
            }
            component->m_ulFlags |= GFX_k_FxCompOffsetAsIs;
            return;
        }
        if (positionOnly) {
            OBJ_fn_vSetPosition(target, &M.T);
            return;
        }
        if (!(target->m_ulIdentity & OBJ_k_Id_Matrix))
            OBJ_fn_vChangeIdentityFlags(target, target->m_ulIdentity | OBJ_k_Id_Matrix);
        if (anc_HasMatrix(target)) *OBJ_fn_pstMatrix(target) = M;
        return;
    }

    if ((m_ucAnchorFlags & JOC_k_AnchorTargetIndex) && anc_HasMatrix(target)) {
        // Place the target so that its bone lands on the source matrix.
        JOC_st_PoseWorkspace* t = &anc_stTargetWorkspace;
        JOC_fn_vBindPoseWorkspace(target, t);
        if (!JOC_fn_bIsBone(t, m_ucTargetIndex)) return;
        JOC_fn_vMarkBoneUsed(t, m_ucTargetIndex);
        JOC_fn_vLoadPoseWorkspace(t);
        MATH_st_Matrix inverse;
        MATH_fn_vInvertGeneralMatrix(&inverse, &t->m_astModel[m_ucTargetIndex]);
        const MATH_st_Matrix source = M;
        MATH_fn_vMulMatrix(&M, &inverse, &source);
        MATH_fn_vOrthonormalizeMatrix(&M);
        MATH_fn_vSetMatrixLastColumn(&M);
    }
    if (!anc_IsFinite(&M)) return;
    if (!positionOnly && anc_HasMatrix(target)) *OBJ_fn_pstMatrix(target) = M;
    else OBJ_fn_vSetPosition(target, &M.T);
    OBJ_fn_vMarkObjectDynamicsMoved(target);
}
