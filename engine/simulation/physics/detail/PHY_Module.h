#pragma once
// Physics entries of the engine's module start and stop: the dynamics module
// (its two record loaders, the command queue with the scene, the ragdoll
// template table) and the Verlet soft-object pool. Each start creates only
// what is missing; each stop skips what does not exist.
#include <cstdint>

#include "engine/simulation/physics/detail/VRL_Pool.h"

// The command queue, then the scene (PHY_Scene.h).
void PHY_fn_vCreateCommandQueue();

void PHY_fn_vStartDynamicsModule();
// The ragdoll template table, then the scene and the command queue.
void PHY_fn_vStopDynamicsModule();

// The physics side of the modules' reset at a world restart. It has nothing
// to do: what physics keeps for a world (the scene with its pools and
// controllers, the materials, the ragdoll templates, the Verlet objects and
// the queued commands) is reset by the world's dynamics reset, which the
// restart runs once the world's objects are back in their initial state.
void PHY_fn_vResetForRestart();

// The pool record, initialised, with no soft object.
void VRL_fn_vStartModule();
// Every soft object released, then the pool record freed.
void VRL_fn_vStopModule();
