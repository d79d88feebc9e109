#pragma once
// Physics entries of the engine's module start and stop: the command queue
// with the scene, the joint-set module and the Verlet soft objects.
#include <cstdint>

#include "engine/physics/VRL_Pool.h"

// The command queue, then the scene (PHY_Scene.h).
void PHY_fn_vCreateCommandQueue();
void PHY_fn_vInitJointModule();
void PHY_fn_vCloseJointModule();

// The Verlet soft-object pool: VRL_Pool.h.
