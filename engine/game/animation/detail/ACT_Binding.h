#pragma once
// An object's private state for one compiled action graph, and the per-frame
// evaluation that turns it into node times, weights and channel weights and
// samples the animation nodes into the player workspace.
#include <cstdint>

#include "engine/game/animation/detail/ACT_ChannelBlock.h"
#include "engine/game/animation/detail/ACT_Pose.h"
#include "engine/foundation/base/BAS.h"

struct ACT_st_AnimSet;
struct ACT_st_AnimComponent;
struct ACT_st_CompiledGraph;
struct ACT_st_PlayState;
struct ACT_st_PlayerWorkspace;
struct ACT_st_SequencePlayer;

// Node state flags.
constexpr uint8_t ACT_k_NodeActive = 0x80;
constexpr uint8_t ACT_k_NodeContinues = 0x40;
// Node event flags (cleared after every evaluation).
constexpr uint8_t ACT_k_EventWrappedBack = 0x01;
constexpr uint8_t ACT_k_EventWrapped = 0x02;
constexpr uint8_t ACT_k_EventTimeSet = 0x04;
constexpr uint8_t ACT_k_EventStoppedEnd = 0x08;
constexpr uint8_t ACT_k_EventStoppedStart = 0x10;

constexpr float ACT_k_UnsetPosition = 3.4028235e38f;

struct ACT_st_NodeState {
    uint32_t m_ulKind;
    uint8_t m_ucFlags;
    uint8_t m_ucEvents;
    float m_fTime;          // normalised, playing while in [0, 1)
    float m_fLeaveTime;     // max(time, 0) when the evaluation last left the node
    // Animation nodes.
    ACT_st_AnimSet* m_pstSet;   // one reference held, or null
    uint16_t m_uwCurrent;       // 0xFFFF none
    uint16_t m_uwNext;          // 0xFFFF none
    float m_fDurationScale;     // 1.0
    float m_fLastDuration;      // seconds
    // Blend and override nodes.
    uint16_t m_uwWord;
    // Parameter nodes.
    uint8_t m_ucSelected;       // child index, 0xFF none
    float m_fBlendRemaining;    // seconds
};

// One per animation node; set playback moves it through its set's chain.
constexpr uint8_t ACT_k_CursorEnded = 0x01;
constexpr uint8_t ACT_k_CursorPlaying = 0x02;
struct ACT_st_LeafCursor {
    uint8_t m_ucFlags;               // starts at 1 (ended)
    uint16_t m_uwNextAction;         // 0xFFFF none
    float m_fPosition;               // frames within the set; ACT_k_UnsetPosition when unset
    uint8_t m_ucEntry;               // current chain entry, 0xFF unset
    uint8_t m_ucRepeat;
    uint16_t m_uwSpare;
    ACT_st_PlayState* m_pstPlayState;  // owned
    uint32_t m_ulWord;
    ACT_st_AnimSet* m_pstSet;        // one reference held
};

// Control target flags: bits 0-1 what the key names, bits 2-4 the mode.
constexpr uint8_t ACT_k_TargetLink = 1;
constexpr uint8_t ACT_k_TargetDurationScale = 2;
constexpr uint8_t ACT_k_TargetValue = 4;
constexpr uint8_t ACT_k_TargetOneMinus = 8;
constexpr uint8_t ACT_k_TargetNegated = 0x10;
struct ACT_st_ControlTarget {
    uint16_t m_uwKey;
    uint8_t m_ucFlags;
};
struct ACT_st_GraphControl {
    float m_fValue;
    BAS_st_Array<ACT_st_ControlTarget> m_stTargets;
    uint8_t m_ucAdded;
};

// A copy of an evaluated pose kept with a binding; the arrays are sized by
// the object's section counts and hold the matching pose slots. Saving and
// restoring belong to the pose workspace.
struct ACT_st_PoseSnapshot {
    uint8_t m_aucFlags[4];
    ACT_st_RootSlot m_stRoot;
    uint32_t m_aulCounts[4];            // sections 6, 7, 8 and 9
    ACT_st_BoneSlot* m_pstBones;        // section 6
    ACT_st_MorphList* m_pstMorphs;      // section 7, the visual-element lists
    ACT_st_EffectSlot* m_pstEffects;    // section 8
    ACT_st_ElementSlot* m_pstElements;  // section 9, weights 1.0 at creation
};
ACT_st_PoseSnapshot* ACT_fn_pNewPoseSnapshot(uint32_t c6, uint32_t c7, uint32_t c8, uint32_t c9);
void ACT_fn_vDeletePoseSnapshot(ACT_st_PoseSnapshot* pstSnapshot);
void ACT_fn_vRelocatePoseSnapshot(ACT_st_PoseSnapshot* pstSnapshot);

struct ACT_st_GraphBinding {
    uint32_t m_ulGraph;                              // 0xFFFF unbound
    BAS_st_Array<ACT_st_NodeState> m_stNodes;        // per node position
    BAS_st_Array<float> m_stLinkWeights;             // per link position
    BAS_st_Array<ACT_st_LeafCursor> m_stCursors;     // per leaf index
    ACT_st_PoseSnapshot* m_pstSnapshot;              // owned, may be null
    BAS_st_Array<ACT_st_GraphControl> m_stControls;
    ACT_st_SequencePlayer* m_pstSequencePlayer;      // owned, may be null
};

// Limits of one evaluation context; larger graphs are refused at bind.
constexpr uint32_t ACT_k_EvalNodes = 128;
constexpr uint32_t ACT_k_EvalLinks = 160;
constexpr uint32_t ACT_k_EvalDepth = 15;      // nested links
constexpr uint32_t ACT_k_EvalChannelStack = 16;
constexpr uint32_t ACT_k_EvalWeightStack = 18;
constexpr uint32_t ACT_k_EvalChannelCache = 256;

struct ACT_st_EvalNodeRecord {
    float m_fDuration;       // seconds
    float m_fWeight;         // accumulated over every path
    ACT_st_ChannelBlock m_stChannels;
};

struct ACT_st_EvalContext {
    void* m_pvObject;
    ACT_st_AnimComponent* m_pstComponent;
    ACT_st_GraphBinding* m_pstBinding;
    ACT_st_CompiledGraph* m_pstGraph;
    float m_fTimeScale;
    float m_fDt;
    ACT_st_PlayerWorkspace* m_pstWorkspace;
    ACT_st_EvalNodeRecord m_astNodes[ACT_k_EvalNodes];
    float m_afLinkWeights[ACT_k_EvalLinks];
    uint16_t m_uwParentDepth;
    uint8_t m_aucParents[ACT_k_EvalNodes + 1];
    uint32_t m_ulWeightCount;
    float m_afWeights[ACT_k_EvalWeightStack];
    uint32_t m_ulChannelDepth;
    ACT_st_ChannelBlock m_astChannelStack[ACT_k_EvalChannelStack];
    ACT_st_ChannelBlock m_astChannelCache[ACT_k_EvalChannelCache];
    uint32_t m_aulCacheValid[ACT_k_EvalChannelCache / 32];
    uint32_t m_aulCounts[5];   // the object's counts of sections 5 to 9
};

// The context is large (its channel blocks): it lives on the engine heap.
// With a workspace, the context takes the object and component from it.
ACT_st_EvalContext* ACT_fn_pNewEvalContext(ACT_st_PlayerWorkspace* pstWorkspace);
void ACT_fn_vInitEvalContext(ACT_st_EvalContext* pstContext, ACT_st_PlayerWorkspace* pstWorkspace);
void ACT_fn_vDeleteEvalContext(ACT_st_EvalContext* pstContext);
// Clears the workspace's view, object and component and the context's first four fields.
void ACT_fn_vDetachEvalContext(ACT_st_EvalContext* pstContext);
void ACT_fn_vRelocateEvalContext(ACT_st_EvalContext* pstContext);

void ACT_fn_vInitGraphBinding(ACT_st_GraphBinding* pstBinding);
// A graph that cannot be compiled or passes the context's limits leaves the
// binding unbound (index 0xFFFF), with a message.
void ACT_fn_vBindCompiledGraph(ACT_st_GraphBinding* pstBinding, uint16_t uwRoot, uint16_t uwKeyFilter);
void ACT_fn_vUnbindGraph(ACT_st_GraphBinding* pstBinding);
void ACT_fn_vSetControlValue(ACT_st_GraphBinding* pstBinding, uint32_t ulControl, float fValue);
// The section counts (5 to 9) are those of the context, filled by the caller
// (ACT_fn_vSetEvalCounts) or from the object's view.
void ACT_fn_vSetEvalCounts(ACT_st_EvalContext* pstContext, uint32_t c5, uint32_t c6, uint32_t c7, uint32_t c8,
                           uint32_t c9);
void ACT_fn_vAnimateGraph(ACT_st_EvalContext* pstContext, ACT_st_GraphBinding* pstBinding, float fDt);
// Step 5 of the evaluation alone: the frame's effective link weights into the context.
void ACT_fn_vComputeLinkWeights(ACT_st_EvalContext* pstContext, ACT_st_GraphBinding* pstBinding,
                                ACT_st_CompiledGraph* pstGraph, float fDt);
// The node state of a node position, null when out of range.
ACT_st_NodeState* ACT_fn_pGetNodeState(ACT_st_GraphBinding* pstBinding, uint32_t ulPosition);
void ACT_fn_vRelocateGraphBinding(ACT_st_GraphBinding* pstBinding);

// Reference changes of animation sets made from graph state. While
// ACT_g_bDeferReleases is set they are not applied: with a workspace they go
// to its pending lists, without one to one module-wide pending list under a
// lock, which ACT_fn_vFlushPendingSetChanges applies (references before
// releases) from "Animation (end)".
void ACT_fn_vTakeSetReference(ACT_st_PlayerWorkspace* pstWorkspace, ACT_st_AnimSet* pstSet);
void ACT_fn_vDropSetReference(ACT_st_PlayerWorkspace* pstWorkspace, ACT_st_AnimSet* pstSet);
void ACT_fn_vFlushPendingSetChanges();
void ACT_fn_vRelocatePendingSetChanges();
