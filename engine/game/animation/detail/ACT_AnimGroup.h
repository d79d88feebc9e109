#pragma once
// Animation groups: an owner object animates and its members take its pose
// and root motion instead of animating themselves. The group's owner has
// state flag bits 4 and 5 set while the group exists; every member's and the
// owner's component point to the group.
#include <cstdint>

#include "engine/foundation/base/BAS.h"

struct OBJ_cl_GameObject;

struct ACT_st_AnimGroup {
    OBJ_cl_GameObject* m_poOwner;
    BAS_st_Array<OBJ_cl_GameObject*> m_stMembers;
};

// Every group of the module, created empty at module start.
extern BAS_st_Array<ACT_st_AnimGroup*> ACT_g_aAnimGroups;

// Objects without an animation component are refused (nothing done).
void ACT_fn_vCreateAnimGroup(OBJ_cl_GameObject* poOwner, OBJ_cl_GameObject* poMember);
void ACT_fn_vAddToAnimGroup(ACT_st_AnimGroup* pstGroup, OBJ_cl_GameObject* poMember);
// The last member takes the place of the one removed; the object's group
// pointer is cleared in any case.
void ACT_fn_vRemoveFromAnimGroup(ACT_st_AnimGroup* pstGroup, OBJ_cl_GameObject* poMember);
// Members removed last to first, the owner's bits 4 and 5 and group cleared;
// the group record itself stays.
void ACT_fn_vDissolveAnimGroup(ACT_st_AnimGroup* pstGroup);
// Out of the list, dissolved and freed.
void ACT_fn_vDestroyAnimGroup(ACT_st_AnimGroup* pstGroup);
// Groups left without members are destroyed (at the start of each frame).
void ACT_fn_vDropEmptyAnimGroups();
// Each member with a visual takes a copy of the owner's bone matrices.
void ACT_fn_vCopyGroupPose(const ACT_st_AnimGroup* pstGroup);
void ACT_fn_vCopyAllGroupPoses();
// Every group destroyed and the list's array freed (module or world reset).
void ACT_fn_vClearAnimGroups();
void ACT_fn_vRelocateAnimGroups();

// The animation component of an object, null without one.
struct ACT_st_AnimComponent;
ACT_st_AnimComponent* ACT_fn_pGetObjectAnimComponent(const OBJ_cl_GameObject* poObject);
