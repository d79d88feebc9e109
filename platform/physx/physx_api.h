#pragma once
// PhysX: scenes, actors, shapes, materials, joints, character controllers and cooked meshes, with a Bullet-backed
// step.
// Other modules include this face; the headers it gathers are the module's own.
#include "platform/physx/detail/physx.h"
#include "platform/physx/detail/physx_cooking.h"
#include "platform/physx/detail/physx_internal.h"
