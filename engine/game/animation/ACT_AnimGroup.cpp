/*
 * Lets game objects share one pose: the bone matrices of a group's owner are copied into the
 * visual instance of each member that has a visual of its own. A group is reachable from the
 * global array, from the owner's animation component and from its members' components, so the
 * create, remove and destroy paths have to keep these links in step. The group block and its
 * member array are allocated here and freed here.
 */
#include "engine/game/animation/detail/ACT_AnimGroup.h"

#include <cstring>

#include "engine/rendering/graphics/GFX.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/game/animation/detail/ACT_AnimComponent.h"
#include "engine/foundation/records/object/OBJ_Records.h"

BAS_st_Array<ACT_st_AnimGroup*> ACT_g_aAnimGroups;

namespace {

// Set on the owner when its group is created and cleared again when the group is dissolved.
constexpr uint16_t agrp_k_OwnerBits = ACT_k_StateAlways4 | ACT_k_StateAlways5;

void agrpSetGroup(OBJ_cl_GameObject* poObject, ACT_st_AnimGroup* pstGroup) {
    if (ACT_st_AnimComponent* c = ACT_fn_pGetObjectAnimComponent(poObject)) c->m_pstGroup = pstGroup;
}

}  // namespace

ACT_st_AnimComponent* ACT_fn_pGetObjectAnimComponent(const OBJ_cl_GameObject* poObject) {
    if (!poObject || !(poObject->m_ulIdentity & OBJ_k_Id_Animation) || !poObject->m_pstExtended) return nullptr;
    return poObject->m_pstExtended->pstAnimation;
}

void ACT_fn_vCreateAnimGroup(OBJ_cl_GameObject* poOwner, OBJ_cl_GameObject* poMember) {
    ACT_st_AnimComponent* owner = ACT_fn_pGetObjectAnimComponent(poOwner);
    if (!owner || !ACT_fn_pGetObjectAnimComponent(poMember) || poOwner == poMember) return;
    // No constructor runs on this block, so the owner and the member array are set by hand before
    // ACT_fn_vAddToAnimGroup uses them.
    auto* group = static_cast<ACT_st_AnimGroup*>(MEM_fn_pvAlloc(sizeof(ACT_st_AnimGroup)));
    group->m_poOwner = poOwner;
    BAS_fn_vInitArray(&group->m_stMembers);
    owner->m_uwStateFlags |= agrp_k_OwnerBits;
    owner->m_pstGroup = group;
    ACT_fn_vAddToAnimGroup(group, poMember);
    BAS_fn_ulPushValue(&ACT_g_aAnimGroups, &group);
}

// The owner is refused as its own member. Adding a member twice leaves one entry, which the
// removal relies on, since it takes out a single match.
void ACT_fn_vAddToAnimGroup(ACT_st_AnimGroup* pstGroup, OBJ_cl_GameObject* poMember) {
    if (!pstGroup || !ACT_fn_pGetObjectAnimComponent(poMember) || poMember == pstGroup->m_poOwner) return;
    BAS_fn_ulAddUnique(&pstGroup->m_stMembers, &poMember);
    agrpSetGroup(poMember, pstGroup);
}

// With a null group the member's own group pointer is still cleared.
void ACT_fn_vRemoveFromAnimGroup(ACT_st_AnimGroup* pstGroup, OBJ_cl_GameObject* poMember) {
    if (pstGroup) BAS_fn_ulFindAndSwapRemove(&pstGroup->m_stMembers, &poMember);
    agrpSetGroup(poMember, nullptr);
}

void ACT_fn_vDissolveAnimGroup(ACT_st_AnimGroup* pstGroup) {
    if (!pstGroup) return;
    // Each pass removes the last member, so the count falls until the loop ends. The group block
    // itself stays allocated; the caller frees it.
    while (pstGroup->m_stMembers.m_ulCount) {
        OBJ_cl_GameObject* member = *BAS_fn_pGetElement(&pstGroup->m_stMembers, pstGroup->m_stMembers.m_ulCount - 1);
        ACT_fn_vRemoveFromAnimGroup(pstGroup, member);
    }
    BAS_fn_vFreeArray(&pstGroup->m_stMembers);
    if (ACT_st_AnimComponent* owner = ACT_fn_pGetObjectAnimComponent(pstGroup->m_poOwner)) {
        owner->m_uwStateFlags &= static_cast<uint16_t>(~agrp_k_OwnerBits);
        // The owner may point to another group by now, and that link must survive.
        if (owner->m_pstGroup == pstGroup) owner->m_pstGroup = nullptr;
    }
}

void ACT_fn_vDestroyAnimGroup(ACT_st_AnimGroup* pstGroup) {
    if (!pstGroup) return;
    BAS_fn_ulFindAndSwapRemove(&ACT_g_aAnimGroups, &pstGroup);
    ACT_fn_vDissolveAnimGroup(pstGroup);
    MEM_fn_vFree(pstGroup);
}

void ACT_fn_vDropEmptyAnimGroups() {
    // Walking backwards suits the swap removal: with three groups, removing index 1 moves group 2
    // into that slot, and group 2 was already checked.
    for (uint32_t i = ACT_g_aAnimGroups.m_ulCount; i-- > 0;) {
        ACT_st_AnimGroup* group = *BAS_fn_pGetElement(&ACT_g_aAnimGroups, i);
        if (group->m_stMembers.m_ulCount) continue;
        BAS_fn_vSwapRemoveAt(&ACT_g_aAnimGroups, i);
        ACT_fn_vDissolveAnimGroup(group);
        MEM_fn_vFree(group);
    }
}

// Returns without copying when the group is null, or when its owner has no visual, no instance or
// no bones. A member that shares the owner's visual is skipped, as the copy would run onto itself.
void ACT_fn_vCopyGroupPose(const ACT_st_AnimGroup* pstGroup) {
    const OBJ_cl_GameObject* owner = pstGroup ? pstGroup->m_poOwner : nullptr;
    const GFX_st_Visual* ownerVisual = owner && (owner->m_ulIdentity & OBJ_k_Id_Visual) ? owner->m_pstVisual : nullptr;
    const GFX_st_VisualInstance* source = ownerVisual ? ownerVisual->m_pstInstance : nullptr;
    if (!source || !source->m_pstBones) return;
    for (uint32_t i = 0; i < pstGroup->m_stMembers.m_ulCount; ++i) {
        OBJ_cl_GameObject* member = *BAS_fn_pGetElement(&pstGroup->m_stMembers, i);
        GFX_st_Visual* visual = (member->m_ulIdentity & OBJ_k_Id_Visual) ? member->m_pstVisual : nullptr;
        if (!visual || !visual->m_pstInstance || visual == ownerVisual) continue;
        // The member's array is sized to the owner's count first, so that a
        // member with fewer bones is never written past its matrices.
        GFX_fn_vSetBoneMatrixCount(visual->m_pstInstance, source->m_ucBoneCount, nullptr);
        if (source->m_ucBoneCount)
            std::memcpy(visual->m_pstInstance->m_pstBones, source->m_pstBones,
                        sizeof(MATH_st_Matrix) * source->m_ucBoneCount);
    }
}

void ACT_fn_vCopyAllGroupPoses() {
    for (uint32_t i = ACT_g_aAnimGroups.m_ulCount; i-- > 0;) ACT_fn_vCopyGroupPose(*BAS_fn_pGetElement(&ACT_g_aAnimGroups, i));
}

void ACT_fn_vClearAnimGroups() {
    // ACT_fn_vDestroyAnimGroup takes the pointer out of this array, so each pass shortens it.
    while (ACT_g_aAnimGroups.m_ulCount)
        ACT_fn_vDestroyAnimGroup(*BAS_fn_pGetElement(&ACT_g_aAnimGroups, ACT_g_aAnimGroups.m_ulCount - 1));
    BAS_fn_vFreeArray(&ACT_g_aAnimGroups);
}

void ACT_fn_vRelocateAnimGroups() {
    // The array comes first, because the loop reads each group through it.
    BAS_fn_vRelocateArray(&ACT_g_aAnimGroups);
    for (uint32_t i = 0; i < ACT_g_aAnimGroups.m_ulCount; ++i) {
        ACT_st_AnimGroup* group = *BAS_fn_pGetElement(&ACT_g_aAnimGroups, i);
        MEM_fn_vRelocate(group->m_poOwner);
        BAS_fn_vRelocateArray(&group->m_stMembers);
    }
}
