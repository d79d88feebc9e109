#pragma once
// What the AI natives ask of the animation module beyond the frame tasks:
// the object wrappers over the manager's play operations, the three
// root-motion queries (how far and how much an action moves and turns the
// root between two times, where an attached target lies relative to the
// root), and the per-channel services of the channel edit buffer.
#include <cstdint>

#include "engine/foundation/math/MATH.h"

struct OBJ_cl_GameObject;
struct ACT_st_AnimComponent;
struct ACT_st_AnimSet;
struct ACT_st_EvalContext;

// ---- Object wrappers ------------------------------------------------------------------
// True when nothing of the record's action graph plays from its root (also
// without a record or before the module has its manager).
bool ACT_fn_bIsObjectAnimationIdle(ACT_st_AnimComponent* pstComponent);
// The record's fourth word, the value the AI's animation watch compares.
float ACT_fn_fGetAnimationWatchValue(const ACT_st_AnimComponent* pstComponent);

// Each makes the component current, runs one manager operation and clears
// the manager's current object, component and binding. Nothing happens
// without a component or before the module has its manager.
void ACT_fn_vPlayActionOnObject(ACT_st_AnimComponent* pstComponent, uint16_t uwAction, float fTime);
void ACT_fn_vCrossfadeActionOnObject(ACT_st_AnimComponent* pstComponent, uint16_t uwAction, float fTime,
                                     float fBlendTime);
void ACT_fn_vPlayBlendOnObject(ACT_st_AnimComponent* pstComponent, uint16_t uwA, uint16_t uwB, float fWeightB,
                               float fValue);
void ACT_fn_vCrossfadeBlendOnObject(ACT_st_AnimComponent* pstComponent, uint16_t uwA, uint16_t uwB, float fWeightB,
                                    float fTime, float fBlendTime);
void ACT_fn_vQueueActionOnObject(ACT_st_AnimComponent* pstComponent, uint16_t uwAction, float fTime);
void ACT_fn_vQueueBlendOnObject(ACT_st_AnimComponent* pstComponent, uint16_t uwA, uint16_t uwB, float fWeightB,
                                float fValue);
void ACT_fn_vSetFrameOnObject(ACT_st_AnimComponent* pstComponent, float fFrame);
// Activates the manager graph's first group node with the time.
void ACT_fn_vStartGroupOnObject(ACT_st_AnimComponent* pstComponent, float fTime);
// The context (the caller's) takes the component's binding and its compiled
// graph; false without either.
bool ACT_fn_bIsOverrideBlendingOnObject(ACT_st_AnimComponent* pstComponent, ACT_st_EvalContext* pstContext);
bool ACT_fn_bIsParameterBlendingOnObject(ACT_st_AnimComponent* pstComponent, ACT_st_EvalContext* pstContext);
// Selection alone: binds the component to the manager graph when needed.
void ACT_fn_vSelectAndClearObject(ACT_st_AnimComponent* pstComponent);
// Whether the component's graph plays nothing (true without a component or
// a manager): what AI code and the UI's conditions ask of an object.
bool ACT_fn_bIsGraphIdleOnObject(ACT_st_AnimComponent* pstComponent);

// ---- Root-motion queries --------------------------------------------------------------
// The action's set through the component's list, else its bank. Times are
// in frames from the set's start. Without a set the answer is (0, 0, 0).
//
// The root's move from t0 to t1 in the root's frame at t0; unless bLocal,
// turned into world space by the rotation of the object's matrix.
void ACT_fn_vGetActionDisplacement(MATH_st_Vector* pstOut, OBJ_cl_GameObject* poObject,
                                   const ACT_st_AnimComponent* pstComponent, uint16_t uwAction, float fT0, float fT1,
                                   uint8_t ucLocal);
// The root's turn from t0 to t1 as three Euler angles (x, y, z).
void ACT_fn_vGetActionRotation(MATH_st_Vector* pstOut, OBJ_cl_GameObject* poObject,
                               const ACT_st_AnimComponent* pstComponent, uint16_t uwAction, float fT0, float fT1);
// The target's transform at normalised time t relative to the root at
// normalised time tRef: target matrix x inverse root matrix. False when the
// set's animation has no such target (the target then counts as the
// identity).
bool ACT_fn_bGetTargetTransform(uint32_t ulTargetId, float fT, float fTRef, const ACT_st_AnimSet* pstSet,
                                MATH_st_Matrix* pstOut, OBJ_cl_GameObject* poObject);

// ---- Channel edit buffer ----------------------------------------------------------------
// A full layout (sections 5 to 9 of 12, 128, 64, 64 and 32 values) filled
// with 1.0, or with the value.
void ACT_fn_vResetChannelEditBuffer();
void ACT_fn_vResetChannelEditBufferTo(float fValue);
// Section 6 (bones) of the bone and of each of its ancestors. Nothing
// without a visual, model or skeleton, for a bone at or beyond the node
// count, or while the edit buffer is locked.
void ACT_fn_vSetBoneChainChannel(OBJ_cl_GameObject* poObject, uint32_t ulBone, float fValue);
// Section 6 of the bone and of every bone below it.
void ACT_fn_vSetBoneTreeChannel(OBJ_cl_GameObject* poObject, uint32_t ulBone, float fValue);
// The single value of section 0 or 2 (0.0 for another section).
float ACT_fn_fGetEditSingleChannel(uint32_t ulSection);
void ACT_fn_vSetEditSingleChannel(uint32_t ulSection, float fValue);
// One value of section 3, 4 or 6; an index past the section reads 0.0 and
// writes nothing.
float ACT_fn_fGetEditChannel(uint32_t ulSection, uint32_t ulIndex);
void ACT_fn_vSetEditChannel(uint32_t ulSection, uint32_t ulIndex, float fValue);
// All 8 values of section 3, the first 10 of section 4, or all of section 6.
void ACT_fn_vFillEditChannels(uint32_t ulSection, float fValue);
// The values of section 0, 2, 3, 4 or 6; null for another section.
float* ACT_fn_pfGetEditSection(uint32_t ulSection);
// Layout and values of the pool block being edited (index clamped to 254).
void ACT_fn_vReloadChannelEditBuffer();
