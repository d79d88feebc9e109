#pragma once
// Operations that steer an object's action graph: node animations, times,
// parameter selections and link weights (the graph's variables), queries over
// the graph, and the standard ways of playing an action on the manager graph
// (play, crossfade, blend, queue). Node and link keys not in the bound graph,
// and nodes of the wrong kind, leave an operation without effect; queries
// then give their none value. The animation list is the component whose list
// (or, without one, bank) resolves action ids.
#include <cstdint>

#include "engine/game/animation/detail/ACT_Binding.h"

struct ACT_st_AnimComponent;
struct ACT_st_AnimSet;
struct ACT_st_AnimSetEntry;

// ---- Node operations ------------------------------------------------------------
void ACT_fn_vSetNodeAnimation(ACT_st_GraphBinding* pstBinding, const ACT_st_AnimComponent* pstList, uint16_t uwNode,
                              uint16_t uwAction, float fTime);
void ACT_fn_vPrepareNodeAnimation(ACT_st_GraphBinding* pstBinding, const ACT_st_AnimComponent* pstList,
                                  uint16_t uwNode, uint16_t uwAction, float fTime);
void ACT_fn_vSetNodeNextAnimation(ACT_st_GraphBinding* pstBinding, const ACT_st_AnimComponent* pstList,
                                  uint16_t uwNode, uint16_t uwAction);
void ACT_fn_vSetNodeDurationScale(ACT_st_GraphBinding* pstBinding, uint16_t uwNode, float fScale);
void ACT_fn_vForceNodeDurationScale(ACT_st_GraphBinding* pstBinding, uint16_t uwNode, float fScale);
float ACT_fn_fGetNodeDurationScale(ACT_st_GraphBinding* pstBinding, uint16_t uwNode);
uint16_t ACT_fn_uwGetNodeAnimation(ACT_st_GraphBinding* pstBinding, uint16_t uwNode);
uint16_t ACT_fn_uwGetNodeNextAnimation(ACT_st_GraphBinding* pstBinding, uint16_t uwNode);
void ACT_fn_vStopNode(ACT_st_GraphBinding* pstBinding, uint16_t uwNode);
float ACT_fn_fGetNodeTime(ACT_st_GraphBinding* pstBinding, uint16_t uwNode);
float ACT_fn_fGetNodeFrame(ACT_st_GraphBinding* pstBinding, uint16_t uwNode);
void ACT_fn_vSetNodeTime(ACT_st_GraphBinding* pstBinding, uint16_t uwNode, float fTime);
void ACT_fn_vStartNode(ACT_st_GraphBinding* pstBinding, uint16_t uwNode, float fTime);
bool ACT_fn_bActivateNodeTree(ACT_st_GraphBinding* pstBinding, uint16_t uwNode, float fTime);
void ACT_fn_vStopBlendNode(ACT_st_GraphBinding* pstBinding, uint16_t uwNode, float fTime);
void ACT_fn_vSetParameterNode(ACT_st_GraphBinding* pstBinding, uint16_t uwNode, uint16_t uwLink, float fBlendTime);
float ACT_fn_fGetParameterBlendTime(ACT_st_GraphBinding* pstBinding, uint16_t uwNode);
// The link position, 255 when the link is not in the graph.
uint32_t ACT_fn_ulSetLinkWeight(ACT_st_GraphBinding* pstBinding, uint16_t uwLink, float fValue);
// 0.0 for a link that is not in the graph.
float ACT_fn_fGetLinkWeight(ACT_st_GraphBinding* pstBinding, uint16_t uwLink);
void ACT_fn_vCopyNodeState(ACT_st_GraphBinding* pstBinding, uint16_t uwFrom, uint16_t uwTo);
void ACT_fn_vCopyVariable(ACT_st_GraphBinding* pstBinding, uint16_t uwFrom, uint16_t uwTo);

// ---- Queries ------------------------------------------------------------------------
bool ACT_fn_bIsNodeTreePlaying(ACT_st_GraphBinding* pstBinding, uint32_t ulPosition);
bool ACT_fn_bIsNodeKeyTreePlaying(ACT_st_GraphBinding* pstBinding, uint16_t uwNode);
bool ACT_fn_bIsAnimSetPlaying(ACT_st_GraphBinding* pstBinding, const ACT_st_AnimSet* pstSet);
uint32_t ACT_fn_ulCountPlayingAnimations(ACT_st_GraphBinding* pstBinding);
uint16_t ACT_fn_uwGetPlayingNode(ACT_st_GraphBinding* pstBinding, uint32_t ulN);
bool ACT_fn_bIsOverrideBlending(ACT_st_EvalContext* pstContext, ACT_st_GraphBinding* pstBinding);
bool ACT_fn_bIsParameterBlending(ACT_st_EvalContext* pstContext, ACT_st_GraphBinding* pstBinding);
uint8_t ACT_fn_ucGetChainEntryAt(const ACT_st_AnimSet* pstSet, float fTime);

// ---- Manager operations (on the manager's current binding and component) -------
void ACT_fn_vStopManagerNodes();
void ACT_fn_vPlayOnMainNode(uint16_t uwAction, float fTime);
void ACT_fn_vCrossfadeOnMainNode(uint16_t uwAction, float fTime, float fBlendTime);
void ACT_fn_vPlayBlendOnMainNode(uint16_t uwA, uint16_t uwB, float fWeightB, float fValue);
void ACT_fn_vCrossfadeBlendOnMainNode(uint16_t uwA, uint16_t uwB, float fWeightB, float fTime, float fBlendTime);
void ACT_fn_vQueueOnMainNode(uint16_t uwAction, float fTime);
void ACT_fn_vQueueBlendOnMainNode(uint16_t uwA, uint16_t uwB, float fWeightB, float fValue);
void ACT_fn_vSetMainFrame(float fFrame);
void ACT_fn_vSetPlayingWeight(uint32_t ulN, float fWeight);

// ---- Manager queries ---------------------------------------------------------------
bool ACT_fn_bIsManagerPlaying();
bool ACT_fn_bIsManagerIdle();
bool ACT_fn_bIsManagerSetPlaying(const ACT_st_AnimSet* pstSet);
uint32_t ACT_fn_ulManagerPlayingCount();
float ACT_fn_fManagerFirstPlayingTime();
float ACT_fn_fManagerMainFrame();
float ACT_fn_fManagerSecondWeight();
float ACT_fn_fManagerBlendTime();
float ACT_fn_fManagerTimeScale();
uint16_t ACT_fn_uwManagerPlayingAction(uint32_t ulN);
uint16_t ACT_fn_uwManagerPlayingNextAction(uint32_t ulN);
ACT_st_AnimSet* ACT_fn_pManagerPlayingSet(uint32_t ulN);
float ACT_fn_fManagerActionFrames(uint16_t uwAction);
float ACT_fn_fManagerPlayingFrames(uint32_t ulN);
uint8_t ACT_fn_ucManagerPlayingEntry(uint32_t ulN);
const ACT_st_AnimSetEntry* ACT_fn_pManagerPlayingEntry(uint32_t ulN);

// Frame count of a set: its chain duration in frames (0 until computed).
uint32_t ACT_fn_ulGetSetFrameCount(const ACT_st_AnimSet* pstSet);
