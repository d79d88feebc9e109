#pragma once
// Blending the layers of an object into one output pose: each layer is
// evaluated into the workspace's layer pose and added into the output pose
// with the per-channel weights of its channel block; after the last layer,
// rotations that received less than full weight are completed towards the
// rest pose.
#include <cstdint>

#include "engine/game/animation/detail/ACT_ChannelBlock.h"
#include "engine/game/animation/detail/ACT_SetPlayback.h"

// Weights below this (in magnitude) skip their slot; the root always blends.
constexpr float ACT_k_BlendMinWeight = 0.000001f;

// Reset the layer pose, evaluate the animation into it, store the root
// motion (when given), express it relative to its root (when the object is
// animated this frame) and blend it into the output pose.
void ACT_fn_vEvaluateLayer(ACT_st_PlayerWorkspace* pstWorkspace, const ACT_st_PlayState* pstPlayState,
                           const ACT_st_Animation* pstAnimation, const ACT_st_ChannelBlock* pstChannels,
                           const ACT_st_RootMotion* pstMotion);
// Root, attachments (those the step byte marks), and, for an animated object
// with a visual, morph lists and bones. Effect slot i is carried over when
// its effect weight is at least ACT_k_BlendMinWeight, element slot i when
// its element weight is: a later layer overwrites the values it sets and
// the flags add up.
void ACT_fn_vBlendPose(ACT_st_Pose* pstOutput, const ACT_st_PlayerWorkspace* pstWorkspace, const ACT_st_Pose* pstLayer,
                       const ACT_st_ChannelBlock* pstChannels);

// fStepTime: the object's scaled step time (the motion rotation is weighted
// by 0.05 / its magnitude clamped to [1e-6, 4]).
void ACT_fn_vBlendRootSlot(ACT_st_RootSlot* pstOutput, const ACT_st_RootSlot* pstLayer, float fWeight, float fStepTime);
void ACT_fn_vBlendBoneSlot(ACT_st_BoneSlot* pstOutput, const ACT_st_BoneSlot* pstLayer, float fWeight,
                           const MATH_st_Vector* pstRestTranslation);
void ACT_fn_vBlendAttachSlot(ACT_st_AttachSlot* pstOutput, const ACT_st_AttachSlot* pstLayer, float fWeight);
// Both lists in descending target order; the output stays so. Items that
// would make the output list pass 12 are dropped.
void ACT_fn_vMergeMorphList(ACT_st_MorphList* pstOutput, const ACT_st_MorphList* pstLayer, float fWeight);

// Bones below ulBoneCount (and the skeleton's node count) with partial
// rotation weight move towards their rest rotation, attachments towards the
// identity. Without a skeleton only the attachments are completed.
void ACT_fn_vCompletePose(uint32_t ulBoneCount, const GRO_st_Skeleton* pstSkeleton, ACT_st_Pose* pstOutput);
