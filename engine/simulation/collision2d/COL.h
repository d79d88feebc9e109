#pragma once
// The collision side: the Sweep and Prune broad phase, collision models, 2D shapes, disks, sets, contacts and steps,
// and the physics links.
// Other modules include this face; the headers it gathers are the module's own.
#include "engine/simulation/collision2d/detail/COL_BroadPhase2D.h"
#include "engine/simulation/collision2d/detail/COL_CollisionModel.h"
#include "engine/simulation/collision2d/detail/COL_Contact2D.h"
#include "engine/simulation/collision2d/detail/COL_Disk2D.h"
#include "engine/simulation/collision2d/detail/COL_Module.h"
#include "engine/simulation/collision2d/detail/COL_PhysicsLinks.h"
#include "engine/simulation/collision2d/detail/COL_Set2D.h"
#include "engine/simulation/collision2d/detail/COL_Shape2D.h"
#include "engine/simulation/collision2d/detail/COL_Step2D.h"
#include "engine/simulation/collision2d/detail/COL_SweepAndPrune.h"
#include "engine/simulation/collision2d/detail/WOR_KeyedItemList.h"
