#include "engine/game/animation/detail/ACT_FrameManager.h"

#include <cfloat>
#include <cstring>

#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/game/animation/detail/ACT_AnimComponent.h"
#include "engine/game/animation/detail/ACT_AnimGroup.h"
#include "engine/game/animation/detail/ACT_AnimSet.h"
#include "engine/game/animation/detail/ACT_Binding.h"
#include "engine/game/animation/detail/ACT_Pose.h"
#include "engine/game/animation/detail/ACT_PoseOutput.h"
#include "engine/game/animation/detail/ACT_ProceduralContext.h"
#include "engine/game/animation/detail/ACT_Services.h"
#include "engine/game/animation/detail/ACT_SetPlayback.h"
#include "engine/foundation/records/object/OBJ_Records.h"

ACT_st_FrameManager* ACT_g_pstFrameManager = nullptr;

namespace {

constexpr uint16_t fmgr_k_AlwaysBits = ACT_k_StateAlways4 | ACT_k_StateAlways5;
constexpr uint16_t fmgr_k_NoRequest = 0xFFFF;
// Objects whose status has bit 0 never consult the visibility test; bit 13
// without bit 0 keeps the object out.
constexpr uint16_t fmgr_k_StatusAlwaysActive = 0x0001;
constexpr uint16_t fmgr_k_StatusHeldOut = 0x2000;
// The animation flag byte: bit 0 runs while the world is paused, bit 6 asks
// for the visibility test.
constexpr uint8_t fmgr_k_AnimRunsPaused = 0x01;
constexpr uint8_t fmgr_k_AnimWhenSeen = 0x40;
// A visual's seen countdown at least this counts as drawn for the step.
constexpr uint8_t fmgr_k_DrawnCountdown = 0xF3;

void fmgrDropFromFrame(ACT_st_AnimComponent* c) {
    c->m_uwStateFlags &= static_cast<uint16_t>(~ACT_k_StateShown);
    c->m_ucOutputFlags &= static_cast<uint8_t>(~ACT_k_OutputAnimated);
}

void fmgrEmptyRequests(ACT_st_AnimComponent* c) {
    c->m_uwRequestHead = fmgr_k_NoRequest;
    c->m_uwRequestTail = fmgr_k_NoRequest;
}

bool fmgrPassesVisibility(const OBJ_cl_GameObject* o) {
    return ACT_g_stServices.m_pfnPassesAnimationVisibility(o);
}

void fmgrAppend(ACT_st_FrameManager* m, OBJ_cl_GameObject* o, uint16_t weight, uint8_t member) {
    const int32_t i = m->m_lSelectedCount++;
    m->m_apoSelected[i] = o;
    m->m_auwWeights[i] = weight;
    m->m_aucMember[i] = member;
    if (ACT_st_AnimComponent* c = ACT_fn_pGetObjectAnimComponent(o)) c->m_uwStateFlags |= ACT_k_StateSelected;
}

// v expressed in the frame of `from` (rotation rows), then turned by `to`.
MATH_st_Vector fmgrRebase(const MATH_st_Vector& v, const MATH_st_Matrix* from, const MATH_st_Matrix* to) {
    MATH_st_Vector local = v;
    if (from) {
        local = {v.x * from->X.x + v.y * from->X.y + v.z * from->X.z,
                 v.x * from->Y.x + v.y * from->Y.y + v.z * from->Y.z,
                 v.x * from->Z.x + v.y * from->Z.y + v.z * from->Z.z};
    }
    if (!to) return local;
    return {local.x * to->X.x + local.y * to->Y.x + local.z * to->Z.x,
            local.x * to->X.y + local.y * to->Y.y + local.z * to->Z.y,
            local.x * to->X.z + local.y * to->Y.z + local.z * to->Z.z};
}

const MATH_st_Matrix* fmgrMatrixOf(OBJ_cl_GameObject* o) {
    return (o->m_ulIdentity & OBJ_k_Id_Matrix) && o->m_pvTransform ? OBJ_fn_pstMatrix(o) : nullptr;
}

GFX_st_Visual* fmgrVisualOf(const OBJ_cl_GameObject* o) {
    return (o->m_ulIdentity & OBJ_k_Id_Visual) ? o->m_pstVisual : nullptr;
}

bool fmgrHasProceduralList(const GRO_st_Skeleton* skeleton) {
    return skeleton && skeleton->m_pstProceduralList && skeleton->m_pstProceduralList->m_ucCount > 0;
}

// The object's procedural record, made when missing; null when it cannot be
// made (tried again next time).
ACT_st_ProceduralRecord* fmgrProceduralRecord(ACT_st_AnimComponent* c, OBJ_cl_GameObject* o) {
    if (!c->m_pstProcedural) c->m_pstProcedural = ACT_g_stServices.m_pfnNewProceduralRecord(o);
    return c->m_pstProcedural;
}

}  // namespace

// ---- The manager ------------------------------------------------------------------------

ACT_st_FrameManager* ACT_fn_poCreateFrameManager() {
    auto* m = static_cast<ACT_st_FrameManager*>(MEM_fn_pvAlloc(sizeof(ACT_st_FrameManager)));
    std::memset(m, 0, sizeof(*m));
    for (ACT_st_FrameBatch& b : m->m_astBatches) {
        b.m_pstWorkspace = ACT_fn_pNewPlayerWorkspace(nullptr);
        b.m_pstContext = ACT_fn_pNewEvalContext(b.m_pstWorkspace);
    }
    return m;
}

void ACT_fn_vDeleteFrameManager(ACT_st_FrameManager* pstManager) {
    if (!pstManager) return;
    ACT_fn_vReleaseBatches(pstManager);
    for (ACT_st_FrameBatch& b : pstManager->m_astBatches) {
        ACT_fn_vDeleteEvalContext(b.m_pstContext);
        ACT_fn_vDeletePlayerWorkspace(b.m_pstWorkspace);
    }
    MEM_fn_vFree(pstManager);
}

void ACT_fn_vAllocateBatches(ACT_st_FrameManager* pstManager, uint32_t ulThreadCount) {
    pstManager->m_lSelectedCount = 0;
    pstManager->m_lBatchCount = ulThreadCount > 2 ? 2 : 1;
    for (int32_t i = 0; i < static_cast<int32_t>(ACT_k_FrameBatchMax); ++i) {
        ACT_st_FrameBatch* b = &pstManager->m_astBatches[i];
        if (i >= pstManager->m_lBatchCount) {
            pstManager->m_apstBatches[i] = nullptr;
            continue;
        }
        b->m_ppoObjects = pstManager->m_apoSelected;
        b->m_lCount = 0;
        b->m_fTimeStep = 0.0f;
        BAS_fn_vClearArray(&b->m_pstWorkspace->m_stPendingReferences);
        BAS_fn_vClearArray(&b->m_pstWorkspace->m_stPendingReleases);
        pstManager->m_apstBatches[i] = b;
    }
}

void ACT_fn_vReleaseBatches(ACT_st_FrameManager* pstManager) {
    for (int32_t i = static_cast<int32_t>(ACT_k_FrameBatchMax); i-- > 0;) pstManager->m_apstBatches[i] = nullptr;
    pstManager->m_lBatchCount = 0;
}

void ACT_fn_vClearFrameBatches(ACT_st_FrameManager* pstManager) {
    if (!pstManager) return;
    for (ACT_st_FrameBatch& b : pstManager->m_astBatches) {
        b.m_ppoObjects = nullptr;
        b.m_lCount = 0;
        b.m_fTimeStep = 0.0f;
    }
}

void ACT_fn_vRelocateFrameManager(ACT_st_FrameManager* pstManager) {
    if (!pstManager) return;
    for (uint32_t i = 0; i < ACT_k_FrameBatchMax; ++i) {
        ACT_st_FrameBatch& b = pstManager->m_astBatches[i];
        MEM_fn_vRelocate(pstManager->m_apstBatches[i]);
        MEM_fn_vRelocate(b.m_ppoObjects);
        MEM_fn_vRelocate(b.m_pstWorkspace);
        MEM_fn_vRelocate(b.m_pstContext);
        ACT_fn_vRelocatePlayerWorkspace(b.m_pstWorkspace);
        ACT_fn_vRelocateEvalContext(b.m_pstContext);
    }
    for (int32_t i = 0; i < pstManager->m_lSelectedCount; ++i) MEM_fn_vRelocate(pstManager->m_apoSelected[i]);
}

// ---- Selection ------------------------------------------------------------------------------

bool ACT_fn_bIsAnimatedThisFrame(OBJ_cl_GameObject* poObject, uint8_t ucWorldPaused) {
    ACT_st_AnimComponent* c = ACT_fn_pGetObjectAnimComponent(poObject);
    if (!c) return false;
    if (!(poObject->m_ucRuntimeFlags & OBJ_k_Rt_Active) || !(poObject->m_ulControl & OBJ_k_Ctl_Animated)) return false;
    if (c->m_ucOutputFlags & ACT_k_OutputSuspended) {
        fmgrEmptyRequests(c);
        return false;
    }
    c->m_ucOutputFlags &= static_cast<uint8_t>(~ACT_k_OutputAnimated);
    const uint16_t status = poObject->m_uwStatus;
    const bool whenSeen =
        (poObject->m_ucAnimationFlags & fmgr_k_AnimWhenSeen) || (poObject->m_ulControl & OBJ_k_Ctl_AnimateWhenSeen);
    bool skip = ucWorldPaused && !(poObject->m_ucAnimationFlags & fmgr_k_AnimRunsPaused);
    if (!skip && !(status & fmgr_k_StatusAlwaysActive))
        skip = (status & fmgr_k_StatusHeldOut) || (whenSeen && !fmgrPassesVisibility(poObject));
    if (!skip) skip = (c->m_uwStateFlags & ACT_k_StateExcluded) != 0;
    if (skip) {
        fmgrEmptyRequests(c);
        return false;
    }
    if (c->m_uwStateFlags & ACT_k_StateShown) c->m_ucOutputFlags |= ACT_k_OutputAnimated;
    return true;
}

void ACT_fn_vSelectFrameObject(OBJ_cl_GameObject* poObject, void* pvSelection) {
    const auto* selection = static_cast<const ACT_st_FrameSelection*>(pvSelection);
    ACT_st_FrameManager* m = selection->m_pstManager;
    OBJ_cl_GameObject* o = poObject;
    ACT_st_AnimComponent* c = ACT_fn_pGetObjectAnimComponent(o);
    if (!c) return;
    if (!ACT_fn_bIsAnimatedThisFrame(o, selection->m_ucWorldPaused)) {
        fmgrDropFromFrame(c);
        return;
    }
    // Already taken with its group this frame.
    if (c->m_uwStateFlags & ACT_k_StateSelected) {
        fmgrDropFromFrame(c);
        return;
    }
    if (!(c->m_uwStateFlags & fmgr_k_AlwaysBits) &&
        !ACT_fn_bShouldAnimate(c, o, selection->m_fTimeStep, m->m_ucFrameCounter)) {
        fmgrDropFromFrame(c);
        return;
    }
    const ACT_st_AnimGroup* group = c->m_pstGroup;
    if (group) {
        // The owner, then every member, all in the table or none of them;
        // at least one entry stays free after them.
        const uint32_t members = group->m_stMembers.m_ulCount;
        if (static_cast<uint32_t>(m->m_lSelectedCount) + 1 + members >= ACT_k_FrameSelectedMax) return;
        const ACT_st_AnimComponent* owner = ACT_fn_pGetObjectAnimComponent(group->m_poOwner);
        fmgrAppend(m, group->m_poOwner, owner ? owner->m_uwCost : 1, 0);
        for (uint32_t k = 0; k < members; ++k) fmgrAppend(m, *BAS_fn_pGetElement(&group->m_stMembers, k), 0, 1);
        return;
    }
    if (static_cast<uint32_t>(m->m_lSelectedCount) < ACT_k_FrameSelectedMax) fmgrAppend(m, o, c->m_uwCost, 0);
}

void ACT_fn_vSelectFrameObjects(ACT_st_FrameManager* pstManager, OBJ_cl_GameObject* const* ppoObjects, uint32_t ulCount,
                                float fTimeStep, uint8_t ucWorldPaused) {
    ACT_st_FrameSelection selection{pstManager, fTimeStep, ucWorldPaused};
    for (uint32_t i = 0; i < ulCount; ++i) ACT_fn_vSelectFrameObject(ppoObjects[i], &selection);
}

void ACT_fn_vSplitFrameBatches(ACT_st_FrameManager* pstManager, float fTimeStep) {
    ACT_st_FrameManager* m = pstManager;
    if (m->m_lBatchCount <= 0) return;
    uint32_t total = 0;
    for (int32_t i = 0; i < m->m_lSelectedCount; ++i) total += m->m_auwWeights[i];
    const uint32_t per = total / static_cast<uint32_t>(m->m_lBatchCount) + 1;
    int32_t next = 0;
    for (int32_t b = 0; b < m->m_lBatchCount; ++b) {
        ACT_st_FrameBatch* batch = m->m_apstBatches[b];
        const int32_t start = next;
        uint32_t accumulated = 0;
        const bool last = b + 1 == m->m_lBatchCount;
        while (next < m->m_lSelectedCount && (last || accumulated < per)) {
            accumulated += m->m_auwWeights[next++];
            // A group's members follow their owner into the same batch, so
            // that no member reads its owner's outputs while another worker
            // writes them.
            while (next < m->m_lSelectedCount && m->m_aucMember[next]) ++next;
        }
        batch->m_ppoObjects = m->m_apoSelected + start;
        batch->m_lCount = next - start;
        batch->m_fTimeStep = fTimeStep;
    }
}

// ---- The frame tasks --------------------------------------------------------------------

void ACT_fn_vBeginFrameTask(ACT_tdpfn_vForEachAnimatedObject pfnForEach, float fTimeStep, uint8_t ucWorldPaused,
                            uint32_t ulThreadCount) {
    ACT_st_FrameManager* m = ACT_g_pstFrameManager;
    if (!m) return;
    ACT_fn_vAllocateBatches(m, ulThreadCount);
    for (int32_t i = 0; i < m->m_lBatchCount; ++i) {
        ACT_st_PlayerWorkspace* ws = m->m_apstBatches[i]->m_pstWorkspace;
        if (ws->m_pstSequenceQueue)
            ACT_g_stServices.m_pfnBeginPlayerQueue(ws->m_pstSequenceQueue, static_cast<uint32_t>(i),
                                                   static_cast<uint32_t>(m->m_lBatchCount));
    }
    ACT_g_bDeferReleases = true;
    ACT_fn_vDropEmptyAnimGroups();
    ++m->m_ucFrameCounter;
    ACT_st_FrameSelection selection{m, fTimeStep, ucWorldPaused};
    if (pfnForEach) pfnForEach(&ACT_fn_vSelectFrameObject, &selection);
    ACT_fn_vSplitFrameBatches(m, fTimeStep);
}

void ACT_fn_vRunBatch(ACT_st_FrameBatch* pstBatch) {
    if (!pstBatch) return;
    for (int32_t i = 0; i < pstBatch->m_lCount; ++i) {
        OBJ_cl_GameObject* o = pstBatch->m_ppoObjects[i];
        if (ACT_st_AnimComponent* c = ACT_fn_pGetObjectAnimComponent(o))
            ACT_fn_vAnimateObject(c, pstBatch->m_fTimeStep, pstBatch->m_pstContext, o);
    }
    pstBatch->m_lCount = 0;
}

void ACT_fn_vRunJointControl(ACT_st_FrameBatch* pstBatch) {
    if (!pstBatch) return;
    for (int32_t i = 0; i < pstBatch->m_lCount; ++i) {
        OBJ_cl_GameObject* o = pstBatch->m_ppoObjects[i];
        if (ACT_st_AnimComponent* c = ACT_fn_pGetObjectAnimComponent(o)) ACT_fn_vJointControlObject(c, o);
    }
    pstBatch->m_lCount = 0;
}

void ACT_fn_vJointControlPhase(float fTimeStep) {
    ACT_st_FrameManager* m = ACT_g_pstFrameManager;
    if (!m) return;
    // Allocating empties the selection; the objects stay in their places.
    const int32_t selected = m->m_lSelectedCount;
    ACT_fn_vAllocateBatches(m, 1);
    m->m_lSelectedCount = selected;
    ACT_st_FrameBatch* batch = m->m_apstBatches[0];
    batch->m_ppoObjects = m->m_apoSelected;
    batch->m_lCount = selected;
    batch->m_fTimeStep = fTimeStep;
    ACT_fn_vRunJointControl(batch);
    ACT_fn_vReleaseBatches(m);
}

void ACT_fn_vEndFrameTask() {
    ACT_st_FrameManager* m = ACT_g_pstFrameManager;
    if (!m) return;
    ACT_fn_vCopyAllGroupPoses();
    ACT_g_bDeferReleases = false;
    for (int32_t i = 0; i < m->m_lBatchCount; ++i) {
        ACT_st_PlayerWorkspace* ws = m->m_apstBatches[i]->m_pstWorkspace;
        if (ws->m_pstSequenceQueue)
            ACT_g_stServices.m_pfnEndPlayerQueue(ws->m_pstSequenceQueue);
    }
    // Every reference is taken before any release, so that a set referenced
    // and released in the same frame never reaches zero on the way.
    for (int32_t i = 0; i < m->m_lBatchCount; ++i) {
        ACT_st_PlayerWorkspace* ws = m->m_apstBatches[i]->m_pstWorkspace;
        for (uint32_t k = 0; k < ws->m_stPendingReferences.m_ulCount; ++k) ++**BAS_fn_pGetElement(&ws->m_stPendingReferences, k);
        BAS_fn_vClearArray(&ws->m_stPendingReferences);
    }
    ACT_fn_vFlushPendingSetChanges();
    for (int32_t i = 0; i < m->m_lBatchCount; ++i) {
        ACT_st_PlayerWorkspace* ws = m->m_apstBatches[i]->m_pstWorkspace;
        ACT_fn_vFlushReleaseList(ws);
    }
    ACT_fn_vReleaseBatches(m);
}

// ---- The per-object step ------------------------------------------------------------------

bool ACT_fn_bShouldAnimate(ACT_st_AnimComponent* pstComponent, OBJ_cl_GameObject* poObject, float fFrameTime,
                           uint8_t ucFrame) {
    ACT_st_AnimComponent* c = pstComponent;
    c->m_fPendingTime += fFrameTime;
    // Frames since the last step; the counter wraps at 256.
    uint8_t k = static_cast<uint8_t>(ucFrame - c->m_ucLastAnimatedFrame);
    if (ucFrame <= c->m_ucLastAnimatedFrame) --k;
    const float span = static_cast<float>(k) * c->m_fDetailScale;
    const bool inRange = ACT_g_stServices.m_pfnIsInUpdateRange(poObject, span * 0.1f, span * 10.0f);
    if (inRange) c->m_ucLastAnimatedFrame = ucFrame;
    if (c->m_stBinding.m_ulGraph == 0xFFFF && (c->m_uwStateFlags & ACT_k_StateNeedsGraph)) return false;
    if (!c->m_pstList && !c->m_pstBank) return false;
    const GFX_st_Visual* visual = fmgrVisualOf(poObject);
    if (visual && !visual->m_pstModel) return false;
    return inRange;
}

bool ACT_fn_bWasShown(const OBJ_cl_GameObject* poObject) {
    if (!poObject || !(poObject->m_ulControl & OBJ_k_Ctl_Shown)) return false;
    const GFX_st_Visual* visual = fmgrVisualOf(poObject);
    return visual && visual->m_ucSeenCountdown >= fmgr_k_DrawnCountdown;
}

void ACT_fn_vUpdateBoneDetail(const ACT_st_AnimView* pstView, ACT_st_AnimComponent* pstComponent) {
    if (!pstView || !pstView->m_pstVisual || !pstView->m_pstSkeleton || !pstView->m_pstModel) return;
    const GRO_st_FloatTable* thresholds = pstView->m_pstModel->m_pstFloatTable;
    if (!thresholds) return;
    const auto* object = static_cast<const OBJ_cl_GameObject*>(pstView->m_pvObject);
    float size = 0.0f;
    if (object && !ACT_g_stServices.m_pfnScreenSize(object, &size)) size = 0.0f;
    const float v = size > 1e-6f ? 0.0001f / size : FLT_MAX;
    pstComponent->m_fDetailMeasure = v;
    uint32_t nodes = pstView->m_pstSkeleton->m_ucNodeCount;
    if (nodes > GRO_C_FloatTableSize) nodes = GRO_C_FloatTableSize;
    std::memset(pstComponent->m_aulBoneMask, 0, sizeof(pstComponent->m_aulBoneMask));
    uint32_t evaluate = nodes;
    for (uint32_t i = 0; i < nodes; ++i) {
        if (v > thresholds->m_afValues[i])
            pstComponent->m_aulBoneMask[i >> 5] |= 1u << (i & 31);
        else
            evaluate = i + 1;
    }
    pstComponent->m_ucBonesToEvaluate = static_cast<uint8_t>(evaluate);
}

void ACT_fn_vAnimateObject(ACT_st_AnimComponent* pstComponent, float fTime, ACT_st_EvalContext* pstContext,
                           OBJ_cl_GameObject* poObject) {
    ACT_st_AnimComponent* c = pstComponent;
    c->m_uwStateFlags &= static_cast<uint16_t>(~0x0F00u);
    c->m_uwCost = 0;
    c->m_ucStepByte = 0;
    float step = (c->m_uwStateFlags & fmgr_k_AlwaysBits) ? fTime : c->m_fPendingTime;
    c->m_fPendingTime = 0.0f;
    c->m_fLastStep = step * c->m_fSpeed;

    ACT_st_AnimView view;
    ACT_fn_vCollectAnimComponents(&view, poObject);
    if (view.m_pstVisual && view.m_pstSkeleton && view.m_pstVisual->m_pstInstance)
        GFX_fn_vSetBoneMatrixCount(view.m_pstVisual->m_pstInstance, view.m_pstSkeleton->m_ucNodeCount,
                                   view.m_pstSkeleton);

    bool animated;
    if (poObject->m_ulIdentity & OBJ_k_Id_EffectSet) animated = true;
    else if (!view.m_pstVisual) animated = false;
    else if (c->m_uwStateFlags & fmgr_k_AlwaysBits) animated = true;
    else if ((poObject->m_ulIdentity & OBJ_k_Id_Visual) && (view.m_pstVisual->m_ulFlags & 0x00800000u)) animated = false;
    else
        animated = ACT_fn_bWasShown(poObject) ||
                   ACT_g_stServices.m_pfnIsInView(poObject);
    if (animated) c->m_uwStateFlags |= ACT_k_StateAnimated;
    else c->m_uwStateFlags &= static_cast<uint16_t>(~ACT_k_StateAnimated);

    if (!animated && (c->m_uwStateFlags & ACT_k_StateNeedsGraph)) return;
    if (c->m_uwStateFlags & ACT_k_StateBackwards) step = -step;

    if (animated) {
        const ACT_st_AnimGroup* group = c->m_pstGroup;
        if (group && group->m_poOwner && group->m_poOwner != poObject) {
            // A member takes its owner's root outputs instead of animating.
            OBJ_cl_GameObject* ownerObject = group->m_poOwner;
            const ACT_st_AnimComponent* owner = ACT_fn_pGetObjectAnimComponent(ownerObject);
            if (owner) {
                c->m_stRootTranslation = owner->m_stRootTranslation;
                c->m_stRootAxis1 = owner->m_stRootAxis1;
                c->m_stRootAxis2 = owner->m_stRootAxis2;
                const MATH_st_Matrix* from = fmgrMatrixOf(ownerObject);
                const MATH_st_Matrix* to = fmgrMatrixOf(poObject);
                c->m_stLinearVelocity = fmgrRebase(owner->m_stLinearVelocity, from, to);
                c->m_stAngularVelocity = fmgrRebase(owner->m_stAngularVelocity, from, to);
                c->m_fLastStep = owner->m_fLastStep;
            }
            return;
        }
        ACT_fn_vUpdateBoneDetail(&view, c);
    }

    ACT_st_PlayerWorkspace* ws = pstContext->m_pstWorkspace;
    ACT_fn_vBindWorkspaceContext(&view, ws);
    ws->m_stInputs.m_fStepTime = step * c->m_fSpeed;
    ACT_fn_vAnimateGraph(pstContext, &c->m_stBinding, step);
    if (fmgrHasProceduralList(view.m_pstSkeleton)) fmgrProceduralRecord(c, poObject);
    ACT_fn_vApplyPose(ws);
    ACT_fn_vDetachEvalContext(pstContext);
}

void ACT_fn_vJointControlObject(ACT_st_AnimComponent* pstComponent, OBJ_cl_GameObject* poObject) {
    ACT_st_AnimComponent* c = pstComponent;
    if (!c || !poObject || !(c->m_uwStateFlags & ACT_k_StateAnimated)) return;
    GFX_st_Visual* visual = fmgrVisualOf(poObject);
    if (!visual || !visual->m_pstInstance || !visual->m_pstModel) return;
    GRO_st_Skeleton* skeleton = visual->m_pstModel->m_pstSkeleton;
    if (!fmgrHasProceduralList(skeleton)) return;
    ACT_st_ProceduralRecord* record = fmgrProceduralRecord(c, poObject);
    if (!record) return;
    GFX_st_VisualInstance* instance = visual->m_pstInstance;
    // The solver writes every node's matrix: fewer matrices than nodes would
    // let it write past them.
    if (!instance->m_pstBones || instance->m_ucBoneCount < skeleton->m_ucNodeCount)
        GFX_fn_vSetBoneMatrixCount(instance, skeleton->m_ucNodeCount, skeleton);
    ACT_st_ProceduralContext context{};
    context.m_stParameters = c->m_stJointParameters;
    context.m_pstRecord = record;
    context.m_pstBoneMatrices = instance->m_pstBones;
    context.m_fTimeStep = c->m_fLastStep;
    context.m_pstVisual = visual;
    context.m_pstSkeleton = skeleton;
    context.m_pstNodes = skeleton->pstNodes();
    ACT_g_stServices.m_pfnProceduralStep(&context, record);
}
