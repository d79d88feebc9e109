#pragma once
// What objects hold beside their record: animation visibility, the broad phase, environments, the physics skeleton,
// sequences and the safe frame buffers.
// Other modules include this face; the headers it gathers are the module's own.
#include "engine/game/objects/detail/OBJ_AnimVisibility.h"
#include "engine/game/objects/detail/OBJ_BroadPhase.h"
#include "engine/game/objects/detail/OBJ_Environment.h"
#include "engine/game/objects/detail/OBJ_PhysicsSkeleton.h"
#include "engine/game/objects/detail/OBJ_Sequence.h"
#include "engine/game/objects/detail/SAF_FrameBuffer.h"
#include "engine/game/objects/detail/SAF_MaterialChanges.h"
