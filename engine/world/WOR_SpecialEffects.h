#pragma once
// The world's special-effects step of the frame: the effect sets of the
// objects the visibility pass found with one are advanced and their
// stop-on-request particle systems are stopped.
#include "engine/world/WOR_World.h"

// The longest step an effect set advances by in one frame, in seconds.
constexpr float WOR_k_MaxEffectStep = 0.2f;

// Advances the effect set of every object of the world's visible effects
// section by the frame time (clamped to WOR_k_MaxEffectStep; 0 for an object
// of a frozen world that does not run while frozen), then stops its flagged
// particle systems. Nothing for a null world or one whose sections are not
// built yet.
void WOR_fn_vUpdateSpecialEffects(WOR_cl_World* world, float frameTime);
