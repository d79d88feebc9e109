#pragma once
// Writing a player's blended output pose to the object it animates: the
// root outputs and extra transforms of its animation component, the bone
// matrices, element weights, element matrices and morph entries of its
// visual's instance record. Also the end-of-frame flush of the animation
// sets the players released while they ran.
#include <cstdint>

#include "engine/game/animation/detail/ACT_Pose.h"

struct GFX_st_Visual;

// Step times below this count as zero (a paused object): no velocities.
constexpr float ACT_k_OutputMinStep = 0.000001f;
constexpr float ACT_k_AngularVelocityFactor = 20.0f;
constexpr uint32_t ACT_k_OutputMorphEntries = 4;

// One morph entry: the element blends from target `from` (0: its base
// shape) to target `to` by weight / 8192.
struct ACT_st_MorphEntry {
    uint8_t m_ucFrom;
    uint8_t m_ucTo;
    int16_t m_wWeight;
};

// The whole output step of an object (workspace bound to it).
void ACT_fn_vApplyPose(ACT_st_PlayerWorkspace* pstWorkspace);
void ACT_fn_vOutputRootAndAttachments(ACT_st_PlayerWorkspace* pstWorkspace);
// Bone matrices of the visual, parents first; nodes without a parent start
// from the parent matrix.
void ACT_fn_vOutputBoneMatrices(ACT_st_PlayerWorkspace* pstWorkspace, const MATH_st_Matrix* pstParent);
void ACT_fn_vOutputVisualElements(ACT_st_PlayerWorkspace* pstWorkspace);
// The effect slots of the output pose into the components of the object's
// effect set (component i from slot i; components past the pose's 64 slots
// are left alone): position, direction (the template component's direction
// turned by the slot's rotation) and scale of a slot that is on; with
// Visibility channels in the pose, components are switched on and off.
void ACT_fn_vOutputEffects(ACT_st_PlayerWorkspace* pstWorkspace);
// An element's weight (0 to 1) as its weight byte, unless the model keeps
// the element's weight from animation; an element linked to another copies
// its product into the linked element's record.
void ACT_fn_vSetElementWeight(float fWeight, uint32_t ulElement, GFX_st_Visual* pstVisual);
// The entries of one morph list, in list order, items of value 0 left out;
// at most ulMax written, the count of all such items returned.
uint32_t ACT_fn_ulMorphListEntries(const ACT_st_MorphList* pstList, ACT_st_MorphEntry* pstOut, uint32_t ulMax);

// Releases every set of the workspace's pending-release list in order (a
// set listed twice is released twice), then empties the list.
void ACT_fn_vFlushReleaseList(ACT_st_PlayerWorkspace* pstWorkspace);
