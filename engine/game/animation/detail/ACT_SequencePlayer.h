#pragma once
// The sequence animation player: raw animations played on an object by
// sequence atoms, outside its action graph, as a stack of blend layers under
// one overall weight that fades in and out. The atoms push, chain and fade
// out; the object's per-frame step advances the player and samples its
// layers into the player workspace; a player that has faded out is released.
#include <cstdint>

#include "engine/foundation/base/BAS.h"

struct ACT_st_Animation;
struct ACT_st_PlayState;
struct ACT_st_EvalContext;
struct ACT_st_PlayerWorkspace;

struct ACT_st_SequenceLayer {
    float fWeight;       // effective weight of this frame (computed)
    float fFraction;     // fade-in fraction, rising to 1.0
    float fFadeTime;     // remaining fade-in time, seconds
    ACT_st_Animation* pstAnimation;
    ACT_st_Animation* pstNext;       // follows when this one ends; itself: the layer loops
    ACT_st_PlayState* pstPlayState;  // owned (engine heap)
};

// Allocated with the run-time heap (new), as the graph binding that owns it.
struct ACT_st_SequencePlayer {
    float fWeight;
    float fTargetWeight;
    float fBlendTime;   // remaining blend time of the weight, seconds
    BAS_st_Array<ACT_st_SequenceLayer> stLayers;   // oldest first
};

// Each takes the owner's player slot (null: no player yet).
// Creates the player when missing, fades its weight up to 1.0 over fadeTime
// when it is below, and pushes a layer for the animation fading in over
// fadeTime.
void ACT_fn_vPlaySequenceAnimation(ACT_st_SequencePlayer** ppPlayer, ACT_st_Animation* pstAnimation, void* pvObject,
                                   float fFadeTime);
// Creates the player when missing and raises its target to 1.0 (the blend
// time stays); the top layer's next animation becomes this one, or, without
// layers, a full-weight layer plays it at once.
void ACT_fn_vChainSequenceAnimation(ACT_st_SequencePlayer** ppPlayer, ACT_st_Animation* pstAnimation, void* pvObject);
// A player whose target is above 0 fades to 0 over fadeTime.
void ACT_fn_vFadeOutSequencePlayer(ACT_st_SequencePlayer* pstPlayer, float fFadeTime);
// The per-frame step: dt in seconds; the context's workspace (bound to the
// object) receives the blended pose of the layers.
void ACT_fn_vUpdateSequencePlayer(ACT_st_SequencePlayer* pstPlayer, float fDt, ACT_st_EvalContext* pstContext);
// Both the weight and its target exactly 0: the caller releases the player.
bool ACT_fn_bIsSequencePlayerSilent(const ACT_st_SequencePlayer* pstPlayer);
// Stops every layer's event sequence (through the workspace's queue, or the
// sequence manager's without one), frees the play states and the layers.
// The record itself is the caller's to delete.
void ACT_fn_vReleaseSequencePlayer(ACT_st_SequencePlayer* pstPlayer, ACT_st_PlayerWorkspace* pstWorkspace);
// The animation of the layer with the largest weight (the lowest index among
// equals; null when no layer weighs above 0) and its normalised time.
ACT_st_Animation* ACT_fn_pGetDominantSequenceAnimation(const ACT_st_SequencePlayer* pstPlayer, float* pfTime);
// Released through the sequence manager's queue, then deleted; the slot is cleared.
void ACT_fn_vDeleteSequencePlayer(ACT_st_SequencePlayer** ppPlayer);
void ACT_fn_vRelocateSequencePlayer(ACT_st_SequencePlayer* pstPlayer);
