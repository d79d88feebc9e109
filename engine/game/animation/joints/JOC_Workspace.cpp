// The pose workspace: the bones a set's controllers use, loaded from the
// object's bone matrices with their descendants, changed in object space, and
// written back with everything below a changed bone following it.
#include <cstring>

#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/game/animation/joints/detail/JOC_Controller.h"
#include "engine/game/objects/OBJ.h"
#include "engine/foundation/records/object/OBJ_Records.h"

// Gives a set's controllers an object-space copy of the bones they use and puts the result back
// into the object's bone matrices. Binding finds those matrices and sets the node count, which
// stays 0 when there are none. Bones are then marked, the load fills their model and local
// matrices, and the write stores changed bones and their descendants. Per-bone flags carry the
// state between these steps, and a matrix is meaningful only once its flag is set. Parents have
// lower indices than their children, so one ascending pass serves both load and write.
void JOC_fn_vBindPoseWorkspace(OBJ_cl_GameObject* poObject, JOC_st_PoseWorkspace* pstWorkspace) {
    JOC_st_PoseWorkspace* w = pstWorkspace;
    std::memset(w->m_aucFlags, 0, sizeof(w->m_aucFlags));
    w->m_poObject = poObject;
    w->m_pstVisual = nullptr;
    w->m_pstSkeleton = nullptr;
    w->m_pstBoneMatrices = nullptr;
    w->m_pstNodes = nullptr;
    w->m_ucNodeCount = 0;

    // A position-only object gets a matrix of its own here, so that the
    // controllers read one kind of world matrix.
    if (poObject && (poObject->m_ulIdentity & OBJ_k_Id_Matrix) && poObject->m_pvTransform) {
        w->m_pstObjectMatrix = OBJ_fn_pstMatrix(poObject);
    } else {
        JOC_fn_vGetObjectMatrix(poObject, &w->m_stObjectMatrix);
        // Points into the workspace itself, so a copied workspace would still refer to the first
        // one's matrix.
        w->m_pstObjectMatrix = &w->m_stObjectMatrix;
    }
    // Only a copy is normalised: the object's matrix keeps its scale, while the inverse carries
    // none.
    MATH_st_Matrix normalised = *w->m_pstObjectMatrix;
    MATH_fn_vNormalizeMatrixRows(&normalised);
    MATH_fn_vInvertMatrix(&w->m_stWorldToObject, &normalised);

    GFX_st_Visual* visual = (poObject && (poObject->m_ulIdentity & OBJ_k_Id_Visual)) ? poObject->m_pstVisual : nullptr;
    w->m_pstVisual = visual;
    if (!visual || !visual->m_pstModel || !visual->m_pstModel->m_pstSkeleton) return;
    w->m_pstSkeleton = visual->m_pstModel->m_pstSkeleton;
    w->m_pstNodes = w->m_pstSkeleton->pstNodes();
    if (!(visual->m_ulFlags & 0x10) || !visual->m_pstInstance || !visual->m_pstInstance->m_pstBones) return;
    w->m_pstBoneMatrices = visual->m_pstInstance->m_pstBones;
    // Every bone loop stops at the shorter of the skeleton and the instance's
    // bone array, so a visual whose instance lags its model stays in bounds.
    uint8_t count = w->m_pstSkeleton->m_ucNodeCount;
    if (visual->m_pstInstance->m_ucBoneCount < count) count = visual->m_pstInstance->m_ucBoneCount;
    if (count > JOC_k_NoBone) count = JOC_k_NoBone;
    w->m_ucNodeCount = count;
}

uint8_t JOC_fn_ucGetParentBone(const JOC_st_PoseWorkspace* pstWorkspace, uint8_t ucBone) {
    if (!JOC_fn_bIsBone(pstWorkspace, ucBone)) return JOC_k_NoBone;
    const uint8_t p = pstWorkspace->m_pstNodes[ucBone].m_ucParent;
    // Parents precede children; anything else is treated as a root.
    return p < ucBone ? p : JOC_k_NoBone;
}

void JOC_fn_vMarkBoneUsed(JOC_st_PoseWorkspace* pstWorkspace, uint8_t ucBone) {
    if (JOC_fn_bIsBone(pstWorkspace, ucBone)) pstWorkspace->m_aucFlags[ucBone] |= JOC_k_BoneUsed;
}

// Flags are added, so a rotation written by one controller and a translation written by another
// both count in the final write.
void JOC_fn_vMarkBoneWritten(JOC_st_PoseWorkspace* pstWorkspace, uint8_t ucBone, uint8_t ucWritten) {
    if (JOC_fn_bIsBone(pstWorkspace, ucBone)) pstWorkspace->m_aucFlags[ucBone] |= ucWritten;
}

void JOC_fn_vLoadPoseWorkspace(JOC_st_PoseWorkspace* pstWorkspace) {
    JOC_st_PoseWorkspace* w = pstWorkspace;
    for (uint32_t i = 0; i < w->m_ucNodeCount; ++i) {
        const uint8_t p = JOC_fn_ucGetParentBone(w, static_cast<uint8_t>(i));
        const bool used = (w->m_aucFlags[i] & JOC_k_BoneUsed) != 0;
        // The parent was visited earlier in this pass, so its loaded flag is final and loading
        // spreads down the whole subtree.
        const bool underLoaded = p != JOC_k_NoBone && (w->m_aucFlags[p] & JOC_k_BoneLoaded);
        if (!used && !underLoaded) continue;
        w->m_astModel[i] = w->m_pstBoneMatrices[i];
        w->m_aucFlags[i] |= JOC_k_BoneLoaded;
        if (p == JOC_k_NoBone) {
            w->m_astLocal[i] = MATH_g_stIdentityMatrix;
            continue;
        }
        if (!(w->m_aucFlags[p] & JOC_k_BoneInverse)) {
            // A parent that is not loaded is copied only to be inverted, and stays unflagged. If
            // bone 5 is used and its parent 3 is not loaded, 3 gets an inverse, but its unused
            // child 6 is not pulled in.
            if (!(w->m_aucFlags[p] & JOC_k_BoneLoaded)) w->m_astModel[p] = w->m_pstBoneMatrices[p];
            MATH_fn_vInvertRigidMatrix(&w->m_astInverse[p], &w->m_astModel[p]);
            w->m_aucFlags[p] |= JOC_k_BoneInverse;
        }
        MATH_fn_vMulMatrixAffine(&w->m_astLocal[i], &w->m_astModel[i], &w->m_astInverse[p]);
    }
}

// Climbs to the nearest modified ancestor and rebuilds model matrices on the way back: in a chain
// 2, 3, 4 with only 2 modified, asking for 4 rebuilds 3, then 4. A modified bone is kept as it
// stands. False means that neither the bone nor an ancestor was modified, and nothing was rebuilt.
// The rebuilt bones need their local matrices loaded, and no flag is set, so a later call repeats
// the work.
bool JOC_fn_bUpdateBoneMatrix(JOC_st_PoseWorkspace* pstWorkspace, uint8_t ucBone) {
    if (!JOC_fn_bIsBone(pstWorkspace, ucBone)) return false;
    if (pstWorkspace->m_aucFlags[ucBone] & JOC_k_BoneModified) return true;
    const uint8_t p = JOC_fn_ucGetParentBone(pstWorkspace, ucBone);
    if (!JOC_fn_bUpdateBoneMatrix(pstWorkspace, p)) return false;
    MATH_fn_vMulMatrixAffine(&pstWorkspace->m_astModel[ucBone], &pstWorkspace->m_astLocal[ucBone],
                             &pstWorkspace->m_astModel[p]);
    return true;
}

void JOC_fn_vWritePoseWorkspace(JOC_st_PoseWorkspace* pstWorkspace) {
    JOC_st_PoseWorkspace* w = pstWorkspace;
    bool written = false;
    for (uint32_t i = 0; i < w->m_ucNodeCount; ++i) {
        const uint8_t p = JOC_fn_ucGetParentBone(w, static_cast<uint8_t>(i));
        uint8_t& f = w->m_aucFlags[i];
        const bool parentModified = p != JOC_k_NoBone && (w->m_aucFlags[p] & JOC_k_BoneModified);
        if (!(f & JOC_k_BoneModified) && !parentModified) continue;
        // Flagging a bone that merely follows passes the change on to its own children later in
        // the pass.
        f |= JOC_k_BoneModified;
        MATH_st_Matrix& m = w->m_astModel[i];
        if (p != JOC_k_NoBone) {
            MATH_st_Matrix followed;
            MATH_fn_vMulMatrixAffine(&followed, &w->m_astLocal[i], &w->m_astModel[p]);
            const bool rotation = (f & JOC_k_BoneUsed) && (f & JOC_k_BoneRotation);
            const bool translation = (f & JOC_k_BoneUsed) && (f & JOC_k_BoneTranslation);
            // With only its rotation written, a bone keeps its axes but takes the position its
            // parent carries it to; with only its translation written, the reverse. With both it
            // keeps its whole matrix, with neither it follows entirely.
            if (rotation && !translation) {
                m.T = followed.T;
            } else if (translation && !rotation) {
                m.X = followed.X;
                m.Y = followed.Y;
                m.Z = followed.Z;
            } else if (!rotation && !translation) {
                m = followed;
            }
        }
        w->m_pstBoneMatrices[i] = m;
        written = true;
    }
    // Reported once per write, and not at all when no matrix was stored.
    if (written) OBJ_fn_vMarkObjectDynamicsMoved(w->m_poObject);
}
