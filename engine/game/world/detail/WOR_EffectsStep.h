#pragma once
// The world's special-effects step of the frame: the impact marks' frame
// pass, the particle camera, the particles of long-undrawn hidden sets, and
// the effect sets of the objects the visibility pass found with one,
// advanced while the particle vertex rings are open for writing.
#include "engine/game/world/detail/WOR_World.h"

// The longest step an effect set advances by in one frame, in seconds.
constexpr float WOR_k_MaxEffectStep = 0.2f;
// Frames a hidden object's effect set may go undrawn before its particles go.
constexpr uint32_t WOR_k_EffectUndrawnFrames = 10;

// The frame's special effects on a world, with dt the frame time clamped to
// [0, WOR_k_MaxEffectStep]. In order: the impact marks age and are written
// (not while the world is frozen); the particle camera follows the world's
// views; the hidden objects of the effects table whose status has 0x0004 and
// whose set was last drawn more than WOR_k_EffectUndrawnFrames frames ago
// (the timer's frame counter) have their sets' particles emptied; then, only
// when the visible effects section holds objects, the vertex rings are begun,
// every set of the section advances by dt (0 for an object of a frozen world
// that does not run while frozen) and stops its flagged particle systems, and
// the rings are ended. An empty section leaves the rings as they are (no
// lock, no unlock). Nothing for a null world.
void WOR_fn_vUpdateSpecialEffects(WOR_cl_World* world, float frameTime);
// The emptying of long-undrawn hidden sets alone.
void WOR_fn_vEmptyUndrawnEffects(WOR_cl_World* world);
// The particle code's camera becomes the camera matrix of the first viewport
// view whose flag bit 0 is set, else of viewport 0's view; without a view it
// keeps its previous value.
void WOR_fn_vFollowParticleCamera(const WOR_cl_World* world);
// The frame's draw records the frame (the timer's frame counter) as the last
// drawn one of every set of the visible effects section. Nothing for a null
// world or before the visibility pass filled the section.
void WOR_fn_vRecordDrawnEffects(WOR_cl_World* world);
