#pragma once
// The sequence animation player: raw animations played on an object by
// sequence atoms, outside its action graph, as a stack of blend layers under
// one overall weight that fades in and out. This file holds the record and
// the three operations the atoms call (push, chain, fade out) as far as they
// set layers, weights and fade times; the per-frame sampling and the play
// states come with the pose evaluation.
#include <cstdint>

#include "engine/base/BAS_Array.h"

struct ACT_st_Animation;
struct ACT_st_PlayState;

struct ACT_st_SequenceLayer {
    float fWeight;       // effective weight of this frame (computed)
    float fFraction;     // fade-in fraction, rising to 1.0
    float fFadeTime;     // remaining fade-in time, seconds
    ACT_st_Animation* pstAnimation;
    ACT_st_Animation* pstNext;       // follows when this one ends; itself: the layer loops
    ACT_st_PlayState* pstPlayState;  // owned; null until play states exist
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
// Frees the layers and the record; the slot is cleared.
void ACT_fn_vDeleteSequencePlayer(ACT_st_SequencePlayer** ppPlayer);
