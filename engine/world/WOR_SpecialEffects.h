#pragma once
// The world's special-effects step of the frame: the effect sets of the
// objects the visibility pass found with one are advanced and their
// stop-on-request particle systems are stopped.
#include "engine/world/WOR_World.h"

// The longest step an effect set advances by in one frame, in seconds.
constexpr float WOR_k_MaxEffectStep = 0.2f;
// Frames a hidden object's effect set may go undrawn before its particles go.
constexpr uint32_t WOR_k_EffectUndrawnFrames = 10;

// Advances the effect set of every object of the world's visible effects
// section by the frame time (clamped to WOR_k_MaxEffectStep; 0 for an object
// of a frozen world that does not run while frozen), then stops its flagged
// particle systems. Nothing for a null world or one whose sections are not
// built yet.
// First, the objects of the effects table whose status has 0x0004, that are
// not visible and whose set was last drawn more than WOR_k_EffectUndrawnFrames
// frames ago (the timer's frame counter) have their sets' particles emptied.
void WOR_fn_vUpdateSpecialEffects(WOR_cl_World* world, float frameTime);
// That first step alone.
void WOR_fn_vEmptyUndrawnEffects(WOR_cl_World* world);
// The particle code's camera becomes the camera matrix of the first viewport
// view whose flag bit 0 is set, else of viewport 0's view; without a view it
// keeps its previous value.
void WOR_fn_vFollowParticleCamera(const WOR_cl_World* world);
