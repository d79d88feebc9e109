#pragma once
// Dynamics: dynamics records, models and objects with their frame and operations, ragdolls, cloth and the verlet
// links, meshes and pool.
// Other modules include this face; the headers it gathers are the module's own.
#include "engine/simulation/physics/detail/CLO_Cloth.h"
#include "engine/simulation/physics/detail/PHY_DynamicsFrame.h"
#include "engine/simulation/physics/detail/PHY_DynamicsModel.h"
#include "engine/simulation/physics/detail/PHY_DynamicsObject.h"
#include "engine/simulation/physics/detail/PHY_DynamicsOps.h"
#include "engine/simulation/physics/detail/PHY_DynamicsRecord.h"
#include "engine/simulation/physics/detail/PHY_Half.h"
#include "engine/simulation/physics/detail/PHY_ObjectDynamics.h"
#include "engine/simulation/physics/detail/PHY_Records.h"
#include "engine/simulation/physics/detail/RAG_Ragdoll.h"
#include "engine/simulation/physics/detail/VRL_Links.h"
#include "engine/simulation/physics/detail/VRL_Mesh.h"
#include "engine/simulation/physics/detail/VRL_Pool.h"
#include "engine/simulation/physics/detail/VRL_Step.h"
