/*
 * Manages an object's animation component from creation through reset and copying to deletion, and
 * finds which animation set an action id stands for. Ids are resolved through the component's own
 * set list if it has one, otherwise through its action bank; both are held by reference count. The
 * reset functions work on a view, a bundle of pointers collected from the object, whose missing
 * parts stay null and turn the dependent steps into no-ops. A full reset drops the group, graph
 * and procedural state first, then plays the default action and rewrites the bone matrices and
 * element fades.
 */
#include "engine/game/animation/detail/ACT_AnimComponent.h"

#include <cstring>

#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/game/animation/detail/ACT_ActionBank.h"
#include "engine/game/animation/detail/ACT_AnimGroup.h"
#include "engine/game/animation/detail/ACT_AnimSet.h"
#include "engine/game/animation/detail/ACT_Graph.h"
#include "engine/game/animation/detail/ACT_Services.h"
#include "engine/game/animation/detail/ACT_GraphOps.h"
#include "engine/foundation/math/MATH.h"
#include "engine/foundation/records/object/OBJ_Records.h"

namespace {

void CmpInitJointParameters(ACT_st_JointParameters* p) {
    std::memset(p, 0, sizeof(*p));
    // Zero is not neutral for a scale or a weight, so these are set to 1 after the clearing.
    p->m_afScale[0] = p->m_afScale[1] = p->m_afScale[2] = 1.0f;
    p->m_fWeight = 1.0f;
    p->m_aucBytes[1] = 1;
}

// The object leaves its group: an owner's group is destroyed (every member
// animates on its own again), a member is removed from its owner's group.
void CmpLeaveGroup(ACT_st_AnimComponent* c) {
    ACT_st_AnimGroup* group = c->m_pstGroup;
    if (!group) return;
    // The group stores objects, not components, so ownership is decided by asking the owner object
    // for its component and comparing addresses.
    if (group->m_poOwner && ACT_fn_pGetObjectAnimComponent(group->m_poOwner) == c) {
        ACT_fn_vDestroyAnimGroup(group);
    } else {
        for (uint32_t i = 0; i < BAS_fn_ulGetCount(&group->m_stMembers); ++i) {
            OBJ_cl_GameObject* member = *BAS_fn_pGetElement(&group->m_stMembers, i);
            if (ACT_fn_pGetObjectAnimComponent(member) == c) {
                ACT_fn_vRemoveFromAnimGroup(group, member);
                // Leaves the loop at once, because the removal concerns the very member list being
                // walked.
                break;
            }
        }
    }
    c->m_pstGroup = nullptr;
}

void CmpReleaseList(ACT_st_AnimComponent* c) {
    if (c->m_pstList) ACT_fn_vReleaseAnimSetList(c->m_pstList);
    // Cleared so that a second call does nothing; the setters rely on this before they store a new
    // list.
    c->m_pstList = nullptr;
}

// The procedural record's blocks are released by its owner's code, the
// record itself freed here.
void CmpFreeProcedural(ACT_st_AnimComponent* c) {
    if (!c->m_pstProcedural) return;
    ACT_g_stServices.m_pfnReleaseProceduralRecord(c->m_pstProcedural);
    MEM_fn_vFree(c->m_pstProcedural);
    c->m_pstProcedural = nullptr;
}

// The set's deletion clears the component's pointer; the pointer is cleared
// here too, for a set the joint code no longer knows.
void CmpDeleteControllerSet(ACT_st_AnimComponent* c) {
    if (c->m_pvControllerSet) ACT_g_stServices.m_pfnDeleteControllerSet(c->m_pvControllerSet);
    c->m_pvControllerSet = nullptr;
}

// Compares addresses, not action ids: the question is whether this very set lies in the list.
bool CmpListHolds(const ACT_st_AnimSetList* list, const ACT_st_AnimSet* set) {
    if (!list) return false;
    for (uint32_t i = 0; i < list->m_ucCount; ++i)
        if (list->Sets()[i] == set) return true;
    return false;
}

}  // namespace

// ---- Hooks -------------------------------------------------------------------------------
ACT_st_AnimComponent* ACT_fn_pNewAnimComponent() {
    auto* c = static_cast<ACT_st_AnimComponent*>(MEM_fn_pvAlloc(sizeof(ACT_st_AnimComponent)));
    std::memset(c, 0, sizeof(*c));
    c->m_fSpeed = 1.0f;
    // A zeroed matrix would flatten whatever it is applied to, so the extra transforms start as
    // identity.
    for (MATH_st_Matrix& m : c->m_astExtraTransforms) m = MATH_g_stIdentityMatrix;
    c->m_uwStateFlags = ACT_k_StateInitial;
    // Head and tail get 0xFFFF together on creation, reset and copying, so no queued request is
    // carried over; the 0 left by clearing would look like an index.
    c->m_uwRequestHead = 0xFFFF;
    c->m_uwRequestTail = 0xFFFF;
    CmpInitJointParameters(&c->m_stJointParameters);
    // An upper limit, not a count: ACT_fn_vGetSectionCounts takes the smaller of this and the
    // skeleton's bones.
    c->m_ucBonesToEvaluate = 127;
    c->m_uwCost = 1;
    ACT_fn_vInitGraphBinding(&c->m_stBinding);
    c->m_fDetailScale = 1.0f;
    return c;
}

void ACT_fn_vDeleteAnimComponent(ACT_st_AnimComponent* pstComponent) {
    if (!pstComponent) return;
    CmpFreeProcedural(pstComponent);
    ACT_fn_vUnbindGraph(&pstComponent->m_stBinding);
    CmpDeleteControllerSet(pstComponent);
    // The group is found through the component and its members are compared with the component's
    // address, so this has to happen while the component still exists.
    CmpLeaveGroup(pstComponent);
    CmpReleaseList(pstComponent);
    if (pstComponent->m_pstBank) ACT_fn_vReleaseActionBank(pstComponent->m_pstBank);
    // Otherwise the manager's selection would keep pointing at freed memory.
    if (ACT_g_pstManager && ACT_g_pstManager->m_pstComponent == pstComponent) ACT_fn_vClearSelection();
    MEM_fn_vFree(pstComponent);
}

void ACT_fn_vCopyAnimComponent(ACT_st_AnimComponent* pstDestination, const ACT_st_AnimComponent* pstSource) {
    // Copying a component onto itself is a no-op, as is a null on either side.
    if (!pstDestination || !pstSource || pstDestination == pstSource) return;
    if (pstDestination->m_pstList != pstSource->m_pstList) {
        // The shared list gains its reference before the destination gives up the old one.
        if (pstSource->m_pstList) ++pstSource->m_pstList->m_uwReferenceCount;
        CmpReleaseList(pstDestination);
        pstDestination->m_pstList = pstSource->m_pstList;
    }
    ACT_fn_vSetSlotBank(pstDestination, pstSource->m_pstBank);
    pstDestination->m_uwStateFlags = pstSource->m_uwStateFlags;
    pstDestination->m_ucCopiedByte = pstSource->m_ucCopiedByte;
    // Bits 0 and 1 come from the source, bit 3 is cleared and the others stay as they were: 0x0F
    // in the destination with 0x02 in the source gives 0x04 | 0x02 = 0x06.
    pstDestination->m_ucOutputFlags = static_cast<uint8_t>((pstDestination->m_ucOutputFlags & 0xF4) |
                                                           (pstSource->m_ucOutputFlags & 0x03));
    pstDestination->m_uwRequestHead = 0xFFFF;
    pstDestination->m_uwRequestTail = 0xFFFF;
}

void ACT_fn_vResetAnimComponent(ACT_st_AnimComponent* pstComponent, void* pvObject) {
    if (!pstComponent) return;
    // The set list, bank, joint parameters and detail scale are not written by this function; a
    // reset component still resolves the same actions.
    ACT_st_AnimComponent* c = pstComponent;
    c->m_fSpeed = 1.0f;
    c->m_fReserved = 0.0f;
    c->m_stRootTranslation = {};
    c->m_stRootAxis1 = {};
    c->m_stRootAxis2 = {};
    c->m_stLinearVelocity = {};
    c->m_stAngularVelocity = {};
    for (MATH_st_Matrix& m : c->m_astExtraTransforms) m = MATH_g_stIdentityMatrix;
    c->m_ucStepByte = 0;
    c->m_ucCopiedByte = 0;
    c->m_uwStateFlags = ACT_k_StateInitial;

    std::memset(c->m_aulBoneMask, 0, sizeof(c->m_aulBoneMask));
    c->m_fDetailMeasure = 0.0f;
    c->m_uwRequestHead = 0xFFFF;
    c->m_uwRequestTail = 0xFFFF;
    // The group goes before the default action is played, so the component starts that action on
    // its own.
    CmpLeaveGroup(c);
    c->m_ucBonesToEvaluate = 127;

    ACT_fn_vUnbindGraph(&c->m_stBinding);
    CmpFreeProcedural(c);

    ACT_st_AnimView view;
    // With a null object the view holds no visual, and the two view resets below return without
    // doing anything.
    ACT_fn_vCollectAnimComponents(&view, pvObject);
    ACT_fn_vPlayDefaultAction(c);
    ACT_fn_vResetBindPose(&view);
    ACT_fn_vResetVisualEntries(&view);

    CmpDeleteControllerSet(c);
    // Clears this one flag and leaves the other output flags as they are.
    c->m_ucOutputFlags &= static_cast<uint8_t>(~ACT_k_OutputExcluded);
    c->m_fPendingTime = 0.0f;
    c->m_ucLastAnimatedFrame = 0;
    c->m_fLastStep = 0.0f;
    c->m_uwCost = 1;
}

// A smaller reset than ACT_fn_vResetAnimComponent: it touches the graph binding and the controller
// set, while group, speed, list and bank are left alone.
void ACT_fn_vResetObjectActions(ACT_st_AnimComponent* pstComponent) {
    if (!pstComponent) return;
    ACT_fn_vBindCompiledGraph(&pstComponent->m_stBinding, 0xFFFF, 0xFFFF);
    CmpDeleteControllerSet(pstComponent);
}

void ACT_fn_vRelocateAnimComponent(ACT_st_AnimComponent* pstComponent) {
    if (!pstComponent || !MEM_fn_bBeginRelocation(pstComponent)) return;
    // Each pointer is corrected before anything is reached through it.
    MEM_fn_vRelocate(pstComponent->m_pstList);
    if (MEM_fn_bShouldFollow(pstComponent->m_pstList)) ACT_fn_vRelocateAnimSetList(pstComponent->m_pstList);
    ACT_fn_vRelocateGraphBinding(&pstComponent->m_stBinding);
    MEM_fn_vRelocate(pstComponent->m_pstBank);
    if (MEM_fn_bShouldFollow(pstComponent->m_pstBank)) ACT_fn_vRelocateActionBank(pstComponent->m_pstBank);
    MEM_fn_vRelocate(pstComponent->m_pstProcedural);
    if (pstComponent->m_pstProcedural) ACT_g_stServices.m_pfnRelocateProceduralRecord(pstComponent->m_pstProcedural);
    // For the group and the controller set just the pointer is corrected here; their contents are
    // not followed.
    MEM_fn_vRelocate(pstComponent->m_pstGroup);
    MEM_fn_vRelocate(pstComponent->m_pvControllerSet);
}

// ---- Slots ---------------------------------------------------------------------------------
void ACT_fn_vSetSlotBank(ACT_st_AnimComponent* pstComponent, ACT_st_ActionBank* pstBank) {
    // Setting the bank already in place changes nothing, and the slot list survives too.
    if (pstComponent->m_pstBank == pstBank) return;
    if (pstBank) ++pstBank->m_uwReferenceCount;  // before the release: the old bank may hold the new one
    if (pstComponent->m_pstBank) ACT_fn_vReleaseActionBank(pstComponent->m_pstBank);
    pstComponent->m_pstBank = pstBank;
    // A slot list would hide the new bank in ACT_fn_pResolveAction, so a change of bank drops it,
    // even when the new bank is null.
    CmpReleaseList(pstComponent);
    // Rebuilds the new bank's array from its tree, so lookups start from the leaves as they are
    // now. Other components using the same bank see the rebuilt array as well.
    if (pstBank) ACT_fn_vReleaseCachedLists(pstBank);
}

// The bank stays in place; while the list is set it takes precedence in action lookups, and
// setting null brings the bank back.
void ACT_fn_vSetSlotList(ACT_st_AnimComponent* pstComponent, ACT_st_AnimSetList* pstList) {
    if (pstComponent->m_pstList == pstList) return;
    if (pstList) ++pstList->m_uwReferenceCount;
    CmpReleaseList(pstComponent);
    pstComponent->m_pstList = pstList;
}

ACT_st_AnimSetList* ACT_fn_pGetSlotList(const ACT_st_AnimComponent* pstComponent, uint32_t ulIndex) {
    // Here a bank comes before the slot list, the reverse of ACT_fn_pResolveAction. Without a bank
    // the single slot list answers to index 0.
    if (pstComponent->m_pstBank) {
        const BAS_st_Array<ACT_st_AnimSetList*>* lists = &pstComponent->m_pstBank->m_stLists;
        return ulIndex < BAS_fn_ulGetCount(lists) ? *BAS_fn_pGetElement(lists, ulIndex) : nullptr;
    }
    return ulIndex == 0 ? pstComponent->m_pstList : nullptr;
}

ACT_st_AnimSet* ACT_fn_pResolveAction(const ACT_st_AnimComponent* pstComponent, uint16_t uwAction) {
    if (!pstComponent || uwAction == 0xFFFF) return nullptr;
    // A slot list has the last word: an action it lacks is not looked up in the bank.
    if (pstComponent->m_pstList) return ACT_fn_pFindSetInList(pstComponent->m_pstList, uwAction);
    if (pstComponent->m_pstBank) return ACT_fn_pFindBankEntry(pstComponent->m_pstBank, uwAction);
    return nullptr;
}

uint16_t ACT_fn_uwGetSetSuccessor(const ACT_st_AnimComponent* pstComponent, const ACT_st_AnimSet* pstSet) {
    // A set byte of 0xFF means the set has no successor; other values are slots relative to the
    // list that holds the set, so that list has to be found first.
    if (!pstComponent || !pstSet || pstSet->m_ucSetByte == 0xFF) return 0xFFFF;
    const ACT_st_AnimSetList* list = nullptr;
    if (CmpListHolds(pstComponent->m_pstList, pstSet)) {
        list = pstComponent->m_pstList;
    } else if (!pstComponent->m_pstList && pstComponent->m_pstBank) {
        const BAS_st_Array<ACT_st_AnimSetList*>* lists = &pstComponent->m_pstBank->m_stLists;
        // Stops at the first list that contains the set.
        for (uint32_t i = 0; i < BAS_fn_ulGetCount(lists) && !list; ++i)
            if (CmpListHolds(*BAS_fn_pGetElement(lists, i), pstSet)) list = *BAS_fn_pGetElement(lists, i);
    }
    if (!list) return 0xFFFF;
    // With a first action of 200 and a set byte of 3, the successor is action 203.
    return static_cast<uint16_t>(list->m_uwFirstAction + pstSet->m_ucSetByte);
}

uint16_t ACT_fn_uwGetDefaultAction(const ACT_st_AnimComponent* pstComponent) {
    if (pstComponent->m_pstList) {
        const ACT_st_AnimSetList* list = pstComponent->m_pstList;
        // A list without a default slot gives no action at all; the bank is not asked instead.
        if (list->m_ucDefaultSlot == ACT_k_NoDefaultSlot) return 0xFFFF;
        // The slot counts from the list's first action: first action 100 and slot 4 give 104. The
        // bank below stores a complete id and needs no such sum.
        return static_cast<uint16_t>(list->m_uwFirstAction + list->m_ucDefaultSlot);
    }
    if (pstComponent->m_pstBank) return pstComponent->m_pstBank->m_uwDefaultAction;
    return 0xFFFF;
}

void ACT_fn_vPlayDefaultAction(ACT_st_AnimComponent* pstComponent) {
    const uint16_t id = ACT_fn_uwGetDefaultAction(pstComponent);
    const ACT_st_AnimSet* set = ACT_fn_pResolveAction(pstComponent, id);
    // The count is tested before the first entry is read, and a set whose first entry has no
    // animation is not played.
    if (!set || set->m_ucCount == 0 || !set->Entries()[0].m_pstAnimation) return;
    // The play call takes no component and acts on the selection, so it has to stand between these
    // two calls. An earlier selection is not restored; it ends up cleared.
    ACT_fn_vSelectObject(pstComponent);
    ACT_fn_vPlayOnMainNode(id, 0.0f);
    ACT_fn_vClearSelection();
}

// ---- View and visual resets ---------------------------------------------------------
void ACT_fn_vCollectAnimComponents(ACT_st_AnimView* pstView, void* pvObject) {
    // Filled from the object inwards, stopping at the first missing part, so a non-null skeleton
    // implies that component, visual and model are there too.
    std::memset(pstView, 0, sizeof(*pstView));
    auto* o = static_cast<OBJ_cl_GameObject*>(pvObject);
    pstView->m_pvObject = o;
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_Animation) || !o->m_pstExtended) return;
    pstView->m_pstComponent = o->m_pstExtended->pstAnimation;
    if (!pstView->m_pstComponent) return;
    GFX_st_Visual* visual = (o->m_ulIdentity & OBJ_k_Id_Visual) ? o->m_pstVisual : nullptr;
    pstView->m_pstVisual = visual;
    if (!visual) return;
    pstView->m_pstModel = visual->m_pstModel;
    pstView->m_pstSkeleton = visual->m_pstModel ? visual->m_pstModel->m_pstSkeleton : nullptr;
    if (!pstView->m_pstSkeleton) return;
    // Set just for visuals with flag 0x10 and an instance; ACT_fn_vResetBindPose relies on this
    // when it uses the instance without testing it.
    if ((visual->m_ulFlags & 0x10) && visual->m_pstInstance) pstView->m_pstInstanceMatrices = visual->m_pstInstance->m_pstBones;
    pstView->m_pstFirstNode = pstView->m_pstSkeleton->pstNodes();
}

void ACT_fn_vGetSectionCounts(const ACT_st_AnimView* pstView, uint32_t* pulCounts) {
    // All five counts are written in any case, and without a visual and a model they stay 0.
    // Sections 0, 2 and 4 count elements, 1 bones and 3 effect components.
    for (uint32_t i = 0; i < 5; ++i) pulCounts[i] = 0;
    if (!pstView->m_pstVisual || !pstView->m_pstModel) return;
    const uint32_t elements = pstView->m_pstModel->m_ucElementCount;
    pulCounts[0] = pulCounts[2] = pulCounts[4] = elements;
    if (pstView->m_pstSkeleton) {
        const uint32_t bones = pstView->m_pstSkeleton->m_ucNodeCount;
        const uint32_t limit = pstView->m_pstComponent ? pstView->m_pstComponent->m_ucBonesToEvaluate : bones;
        // A skeleton of 60 bones with the initial limit of 127 gives 60; with a limit of 20 it
        // gives 20.
        pulCounts[1] = bones < limit ? bones : limit;
    }
    const auto* o = static_cast<const OBJ_cl_GameObject*>(pstView->m_pvObject);
    if (o && (o->m_ulIdentity & OBJ_k_Id_EffectSet) && o->m_pstExtended && o->m_pstExtended->pstEffectSet)
        pulCounts[3] = o->m_pstExtended->pstEffectSet->m_ucComponentCount;
    // The last step caps each section at its channel's full count, whatever its source.
    for (uint32_t i = 0; i < 5; ++i)
        if (pulCounts[i] > ACT_k_ChannelFullCount[i]) pulCounts[i] = ACT_k_ChannelFullCount[i];
}

void ACT_fn_vResetBindPose(const ACT_st_AnimView* pstView) {
    if (!pstView->m_pstVisual || !pstView->m_pstSkeleton || !pstView->m_pstInstanceMatrices) return;
    const GRO_st_Skeleton* skeleton = pstView->m_pstSkeleton;
    const GFX_st_VisualInstance* instance = pstView->m_pstVisual->m_pstInstance;
    // The smaller count bounds both sides: nodes read from the skeleton and matrices written to
    // the instance.
    const uint32_t count = skeleton->m_ucNodeCount < instance->m_ucBoneCount ? skeleton->m_ucNodeCount
                                                                             : instance->m_ucBoneCount;
    MATH_st_Matrix* out = pstView->m_pstInstanceMatrices;
    for (uint32_t i = 0; i < count; ++i) {
        const GRO_st_SkeletonNode* node = &skeleton->pstNodes()[i];
        MATH_st_Matrix local;
        MATH_fn_vQuaternionToMatrix(&local, &node->m_stLocalRotation, 1);
        local.T = node->m_stLocalPosition;
        local.Tw = 1.0f;
        // Parents precede their children: the parent's matrix is final here.
        if (node->m_ucParent != GRO_C_NoNode && node->m_ucParent < i) {
            MATH_fn_vMulMatrixAffine(&out[i], &local, &out[node->m_ucParent]);
        } else {
            out[i] = local;
        }
    }
}

void ACT_fn_vResetVisualEntries(const ACT_st_AnimView* pstView) {
    if (!pstView->m_pstVisual || !pstView->m_pstModel) return;
    GFX_st_Visual* visual = pstView->m_pstVisual;
    const uint8_t m = pstView->m_pstModel->m_ucElementCount;
    GFX_fn_vSetVisualElementMatrixCount(visual, m);
    GFX_st_VisualInstance* instance = visual->m_pstInstance;
    if (!instance) return;
    GFX_fn_vResetVisualInstanceEntries(visual);   // the entry list starts empty again
    // The model and the instance may differ in element count, so the loops below stay within both.
    const uint32_t n = m < instance->m_ucElementCount ? m : instance->m_ucElementCount;
    // Each element fully shown: weight 255, product base x 255; an element
    // linked to another (its mesh's fourth byte) gives that one its product.
    for (uint32_t i = 0; instance->m_pstFades && i < n; ++i) {
        instance->m_pstFades[i].ucFadeA = 255;
        // A base of 200 gives 200 x 255 = 51000, which still fits the 16-bit product.
        instance->m_pstFades[i].uwProduct = static_cast<uint16_t>(instance->m_pstFades[i].ucFadeB * 255);
        const GRO_cl_Mesh* mesh = pstView->m_pstModel->pstElements()[i].m_pstMesh;
        const uint8_t link = mesh ? mesh->m_ucTail : 0xFF;
        // 0xFF means no link, and a link beyond the elements handled here is ignored.
        if (link != 0xFF && link < n) instance->m_pstFades[link].uwProduct = instance->m_pstFades[i].uwProduct;
    }
    for (uint32_t i = 0; instance->m_pstElementMatrices && i < n; ++i)
        instance->m_pstElementMatrices[i] = MATH_g_stIdentityMatrix;
}

// ---- Extra transforms ----------------------------------------------------------
MATH_st_Matrix* ACT_fn_pGetExtraTransform(ACT_st_AnimComponent* pstComponent, uint32_t ulIndex) {
    // The result points into the component, so it is valid just as long as the component; an index
    // out of range gives null.
    return ulIndex < ACT_k_ExtraTransforms ? &pstComponent->m_astExtraTransforms[ulIndex] : nullptr;
}

void ACT_fn_vSetExtraTransform(ACT_st_AnimComponent* pstComponent, uint32_t ulIndex, const MATH_st_Matrix* pstMatrix) {
    // The matrix is copied in, so the caller keeps its own; an index out of range is silently
    // ignored.
    if (ulIndex < ACT_k_ExtraTransforms) pstComponent->m_astExtraTransforms[ulIndex] = *pstMatrix;
}
