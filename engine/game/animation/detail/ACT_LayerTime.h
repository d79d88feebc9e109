#pragma once
// The time of one layer: advancing its play state, keeping the animation's
// event sequence in step, seeking the cursors of the tracks that will be
// evaluated, accumulating the root's movement as root motion; restarting at
// either end; a single-track variant for sampling; and expressing a layer
// pose relative to its root.
#include <cstdint>

#include "engine/game/animation/detail/ACT_SetPlayback.h"

// Seek selection flags.
constexpr uint32_t ACT_k_SeekRoot = 0x01;
constexpr uint32_t ACT_k_SeekRootMotion = 0x02;
constexpr uint32_t ACT_k_SeekAllTracks = 0x04;
constexpr uint32_t ACT_k_SeekPose = 0x08;
constexpr uint32_t ACT_k_SeekSequence = 0x10;
constexpr uint32_t ACT_k_SeekKind10 = 0x20;

// Moves *pfTime by *pfStep within [0, frames - 1]; *pfStep keeps the
// overshoot (0 when none). False when the time was clamped. An animation of
// 0 or 1 frame is a single pose: time and step are left as they are.
bool ACT_fn_bAdvanceTime(uint32_t ulFrames, float* pfTime, float* pfStep);

// pstInputs: what is read of the object (animated bit, bone mask, counter of
// sought tracks); null reads as an object not animated this frame with no
// bones masked. pvObject is the object an event sequence plays on. A null
// queue is the sequence manager's.
bool ACT_fn_bAdvanceLayer(const ACT_st_Animation* pstAnimation, ACT_st_PlayState* pstPlayState,
                          const ACT_st_StepInputs* pstInputs, void* pvObject, float* pfStep, float fLayerWeight,
                          ACT_st_RootMotion* pstMotion, uint32_t ulFlags, SEQ_st_PendingQueue* pstQueue);
// Time 0 (or the last frame at the end), every cursor 0 (or on its curve's
// last key at the end); with bKeepSequence the event sequence is kept in step
// by a skipping set-time to just before the start or after the end.
void ACT_fn_vResetLayerCursors(const ACT_st_Animation* pstAnimation, ACT_st_PlayState* pstPlayState, void* pvObject,
                               bool bAtEnd, bool bKeepSequence, SEQ_st_PendingQueue* pstQueue);
// Creates the play state when missing, makes its event sequence this
// animation's, binds the tracks to the object and resets the cursors.
void ACT_fn_vStartLayer(const ACT_st_Animation* pstAnimation, ACT_st_PlayState** ppstPlayState,
                        const ACT_st_StepInputs* pstInputs, void* pvObject, bool bAtEnd, bool bKeepSequence,
                        SEQ_st_PendingQueue* pstQueue);
// Fills each track's target index from what the object has (the root,
// bones and tagged entries of its skeleton, elements of its model, components
// of its effect set, attachment slots); targets the object lacks get
// ACT_k_NoSlot. Morph and visual-entry tracks also write each channel's
// target (a morph target of the element, a model element; 0xFF none) into
// the low byte of the channel's binding word in the animation.
void ACT_fn_vBindTracks(ACT_st_PlayState* pstPlayState, const ACT_st_Animation* pstAnimation,
                        const ACT_st_StepInputs* pstInputs);

// One track, found by kind and id, in the first binding entry.
void ACT_fn_vSetupSingleTrack(const ACT_st_Animation* pstAnimation, ACT_st_PlayState* pstPlayState,
                              uint32_t ulKind, uint32_t ulTrackId, bool bAtEnd);
void ACT_fn_vResetSingleTrack(const ACT_st_Animation* pstAnimation, ACT_st_PlayState* pstPlayState,
                              uint32_t ulKind, uint32_t ulTrackId, bool bAtEnd);
bool ACT_fn_bAdvanceSingleTrack(const ACT_st_Animation* pstAnimation, ACT_st_PlayState* pstPlayState, float* pfStep,
                                uint32_t ulKind, uint32_t ulTrackId);

void ACT_fn_vAccumulateRootMotion(const ACT_st_TransformSample* pstPrevious, ACT_st_RootMotion* pstMotion,
                                  const ACT_st_TransformSample* pstCurrent);
void ACT_fn_vStoreRootMotion(const ACT_st_RootMotion* pstMotion, ACT_st_Pose* pstPose);
void ACT_fn_vRemoveRootMotion(uint32_t ulEffectCount, const ACT_st_TransformSample* pstBone0Rest, ACT_st_Pose* pstPose,
                              uint32_t ulBoneCount, uint32_t ulElementCount);
