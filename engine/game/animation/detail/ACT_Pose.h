#pragma once
// The pose workspace of an animation player and the evaluation of an
// animation's tracks into pose slots. Each player owns one workspace: the
// blended output pose, a scratch pose for the layer being evaluated, the
// root matrices of that layer, the object being animated and the lists of
// changes to shared records that wait for the end of the frame.
#include <cstdint>

#include "engine/game/animation/detail/ACT_Animation.h"
#include "engine/foundation/base/BAS.h"
#include "engine/foundation/math/MATH.h"

struct ACT_st_AnimSet;
struct ACT_st_AnimView;
struct ACT_st_AnimComponent;
struct ACT_st_PlayState;
struct GFX_st_EffectSet;
struct GRO_st_Model;
struct GRO_st_Skeleton;
struct SEQ_st_PendingQueue;

constexpr uint32_t ACT_k_PoseBones = 128;
constexpr uint32_t ACT_k_PoseEffects = 64;
constexpr uint32_t ACT_k_PoseElements = 32;
constexpr uint32_t ACT_k_PoseMorphLists = 64;
constexpr uint32_t ACT_k_PoseAttachments = 8;
constexpr uint32_t ACT_k_MorphItems = 12;
// The target index of a track that found no target on the object.
constexpr uint8_t ACT_k_NoSlot = 0xA0;

// Pose flag word.
constexpr uint32_t ACT_k_PoseHasVisibility = 0x1;
constexpr uint32_t ACT_k_PoseElementAnimated = 0x2;
constexpr uint32_t ACT_k_PoseElementWeightBelowOne = 0x4;
constexpr uint32_t ACT_k_PoseHasMorphs = 0x8;

// Slot flags (each record names its own bits).
constexpr uint32_t ACT_k_RootTranslation = 0x1, ACT_k_RootRotation = 0x2;
constexpr uint32_t ACT_k_BoneTranslation = 0x1, ACT_k_BoneRotation = 0x2, ACT_k_BoneScale = 0x4;
constexpr uint32_t ACT_k_EffectOn = 0x1, ACT_k_EffectTranslation = 0x2, ACT_k_EffectRotation = 0x4,
                   ACT_k_EffectScale = 0x8;
constexpr uint32_t ACT_k_ElementAnimated = 0x1, ACT_k_ElementTranslation = 0x2, ACT_k_ElementRotation = 0x4,
                   ACT_k_ElementScale = 0x8;
constexpr uint32_t ACT_k_AttachTranslation = 0x1, ACT_k_AttachRotation = 0x2, ACT_k_AttachEvaluated = 0x4;

// Channel ids compared by the evaluation (the named ones are stored in the
// data precomputed).
constexpr uint32_t ACT_k_ChannelElementWeight = 0x10;
constexpr uint32_t ACT_k_ChannelTranslation = 0x11;
constexpr uint32_t ACT_k_ChannelEuler = 0x12;
constexpr uint32_t ACT_k_ChannelScale = 0x13;
constexpr uint32_t ACT_k_ChannelRotation = 0x16;
constexpr uint32_t ACT_k_ChannelTranslateX = 0x36C4C167;
constexpr uint32_t ACT_k_ChannelTranslateY = 0x41C3F1F1;
constexpr uint32_t ACT_k_ChannelTranslateZ = 0xD8CAA04B;
constexpr uint32_t ACT_k_ChannelRotateX = 0x718ECAAE;
constexpr uint32_t ACT_k_ChannelRotateY = 0x0689FA38;
constexpr uint32_t ACT_k_ChannelRotateZ = 0x9F80AB82;
constexpr uint32_t ACT_k_ChannelScaleX = 0x5A273261;
constexpr uint32_t ACT_k_ChannelScaleY = 0x2D2002F7;
constexpr uint32_t ACT_k_ChannelScaleZ = 0xB429534D;

// Track kinds.
constexpr uint8_t ACT_k_TrackRoot = 1, ACT_k_TrackBone = 2, ACT_k_TrackSkeletonExtra = 3, ACT_k_TrackEmpty = 4,
                  ACT_k_TrackMorph = 5, ACT_k_TrackVisualEntry = 6, ACT_k_TrackEffect = 7, ACT_k_TrackElement = 8,
                  ACT_k_TrackAttachment = 9, ACT_k_TrackKind10 = 10;

struct ACT_st_RootSlot {
    MATH_st_Vector m_stTranslation;
    uint32_t m_ulFlags;
    MATH_st_Quaternion m_stRotation;
    MATH_st_Quaternion m_stMotionRotation;
    MATH_st_Vector m_stMotionTranslation;
};
struct ACT_st_BoneSlot {
    MATH_st_Vector m_stScale;
    uint32_t m_ulFlags;
    MATH_st_Quaternion m_stRotation;
    MATH_st_Vector m_stTranslation;
    float m_fWeight;
};
struct ACT_st_EffectSlot {
    MATH_st_Vector m_stTranslation;
    uint32_t m_ulFlags;
    MATH_st_Quaternion m_stRotation;
    MATH_st_Vector m_stScale;
};
struct ACT_st_ElementSlot {
    MATH_st_Vector m_stTranslation;
    uint32_t m_ulFlags;
    MATH_st_Quaternion m_stRotation;
    MATH_st_Vector m_stScale;
    float m_fWeight;   // visibility, 1.0 fully shown
};
// At most 12 items, in descending order of target.
struct ACT_st_MorphList {
    uint8_t m_ucCount;
    uint8_t m_aucTarget[ACT_k_MorphItems];
    uint8_t m_aucSpan[ACT_k_MorphItems];
    float m_afValue[ACT_k_MorphItems];
};
struct ACT_st_AttachSlot {
    MATH_st_Vector m_stTranslation;
    uint32_t m_ulFlags;
    MATH_st_Quaternion m_stRotation;
    float m_fWeight;
};

struct ACT_st_Pose {
    uint32_t m_ulFlags;
    ACT_st_RootSlot m_stRoot;
    ACT_st_BoneSlot m_astBones[ACT_k_PoseBones];
    ACT_st_EffectSlot m_astEffects[ACT_k_PoseEffects];
    ACT_st_ElementSlot m_astElements[ACT_k_PoseElements];
    ACT_st_MorphList m_astMorphs[ACT_k_PoseMorphLists];
    ACT_st_AttachSlot m_astAttachments[ACT_k_PoseAttachments];
};

// What the evaluation, the seeking and the blend read of the object being
// animated in this step, taken from its animation component and view when
// the workspace is bound to it (the step time is the per-object step's).
struct ACT_st_StepInputs {
    uint8_t m_ucAnimated;          // the component's "animated this frame" state bit
    uint8_t m_ucBonesToEvaluate;   // leading bones the blend computes
    uint8_t m_ucHasVisual;
    uint8_t m_ucElementCount;      // the visual's element count (morph lists blended)
    uint32_t m_aulBoneMask[4];     // bit i: bone i below its level-of-detail threshold
    uint8_t* m_pucStepByte;        // the component's step byte (attachment slots driven), or null
    uint16_t* m_puwCost;           // the component's count of sought tracks, or null
    const GRO_st_Skeleton* m_pstSkeleton;   // null without one
    const GRO_st_Model* m_pstModel;         // the visual's model, null without one
    const GFX_st_EffectSet* m_pstEffectSet; // the object's effect set (identity bit 28), null without one
    float m_fStepTime;             // the object's scaled step time of this frame
};

struct ACT_st_PlayerWorkspace {
    ACT_st_Pose m_stOutput;
    ACT_st_Pose m_stLayer;
    MATH_st_Matrix m_stRootMatrix;
    MATH_st_Matrix m_stInverseRootMatrix;
    const ACT_st_AnimView* m_pstView;
    void* m_pvObject;                           // OBJ_cl_GameObject
    ACT_st_AnimComponent* m_pstComponent;
    BAS_st_Array<uint16_t*> m_stPendingReferences;   // reference counts of animation sets
    BAS_st_Array<ACT_st_AnimSet*> m_stPendingReleases;
    // The player's pending sequence queue (defer flag clear at creation),
    // made and freed through the module's services; null without them.
    SEQ_st_PendingQueue* m_pstSequenceQueue;
    uint8_t m_ucMorphOutput;
    uint8_t m_ucBoneOutput;
    ACT_st_StepInputs m_stInputs;
};

// Allocated once per player (and reused), or built on the caller's stack for
// a one-off query with ACT_fn_vInitWorkspace / ACT_fn_vFreeWorkspaceLists.
ACT_st_PlayerWorkspace* ACT_fn_pNewPlayerWorkspace(const ACT_st_AnimView* pstView);
void ACT_fn_vDeletePlayerWorkspace(ACT_st_PlayerWorkspace* pstWorkspace);
void ACT_fn_vInitWorkspace(ACT_st_PlayerWorkspace* pstWorkspace, const ACT_st_AnimView* pstView);
void ACT_fn_vFreeWorkspaceLists(ACT_st_PlayerWorkspace* pstWorkspace);
void ACT_fn_vRelocatePlayerWorkspace(ACT_st_PlayerWorkspace* pstWorkspace);

// Clears only the flag words and counts (element weights back to 1.0); the
// slots' values stay, unread while their flags are clear.
void ACT_fn_vResetPose(ACT_st_Pose* pstPose);
// Stores the view and the object and component it names (none without a
// view), sets both output bytes, resets the output pose and takes the step
// inputs from the component and the view (all clear without them). The
// step time stays: the per-object step writes it after binding.
void ACT_fn_vBindWorkspaceContext(const ACT_st_AnimView* pstView, ACT_st_PlayerWorkspace* pstWorkspace);

// Every track of the animation into the pose at the play state's time (time
// 0 for an animation of at most one frame), with the play state's binding
// cursors already sought to the time's whole frame.
void ACT_fn_vEvaluateAnimation(ACT_st_PlayerWorkspace* pstWorkspace, ACT_st_Pose* pstPose,
                               const ACT_st_Animation* pstAnimation, const ACT_st_PlayState* pstPlayState);

// One track each. pucEntry is the track's binding entry (channel count,
// target index, then one 16-bit cursor per channel).
void ACT_fn_vEvalRootTrack(ACT_st_PlayerWorkspace* pstWorkspace, ACT_st_RootSlot* pstSlot,
                           const ACT_st_AnimTrack* pstTrack, const uint8_t* pucEntry, float fTime);
void ACT_fn_vEvalBoneTrack(ACT_st_BoneSlot* pstSlot, const ACT_st_AnimTrack* pstTrack, const uint8_t* pucEntry,
                           float fTime, const MATH_st_Vector* pstRestTranslation);
void ACT_fn_vEvalMorphTrack(ACT_st_MorphList* pstList, const ACT_st_AnimTrack* pstTrack, const uint8_t* pucEntry,
                            float fTime);
void ACT_fn_vEvalEffectTrack(const ACT_st_PlayerWorkspace* pstWorkspace, ACT_st_EffectSlot* pstSlot,
                             const ACT_st_AnimTrack* pstTrack, const uint8_t* pucEntry, float fTime);
void ACT_fn_vEvalElementTrack(const ACT_st_PlayerWorkspace* pstWorkspace, ACT_st_ElementSlot* pstSlot,
                              const ACT_st_AnimTrack* pstTrack, const uint8_t* pucEntry, float fTime);
void ACT_fn_vEvalAttachTrack(ACT_st_AttachSlot* pstSlot, const ACT_st_AnimTrack* pstTrack, const uint8_t* pucEntry,
                             float fTime);
// Inserts at the position, moving later items up. A full list (12 items)
// drops the item, so nothing is written past the list.
void ACT_fn_vInsertMorph(ACT_st_MorphList* pstList, uint32_t ulPosition, uint8_t ucTarget, uint8_t ucSpan,
                         float fValue);

// A binding entry's size, and the cursor of its channel i.
inline uint32_t ACT_fn_ulEntrySize(uint8_t ucChannelCount) { return 2u + 2u * ucChannelCount; }
uint16_t ACT_fn_uwEntryCursor(const uint8_t* pucEntry, uint32_t ulChannel);
