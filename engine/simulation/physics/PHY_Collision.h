#pragma once
// Collision data: collision meshes and records, primitives, the shape workspace, zone contacts, shape sets, triangle
// lists and mesh queries.
// Other modules include this face; the headers it gathers are the module's own.
#include "engine/simulation/physics/detail/COL_CollisionMesh.h"
#include "engine/simulation/physics/detail/COL_CollisionRecords.h"
#include "engine/simulation/physics/detail/COL_Primitive.h"
#include "engine/simulation/physics/detail/COL_ShapeWorkspace.h"
#include "engine/simulation/physics/detail/COL_ZoneContacts.h"
#include "engine/simulation/physics/detail/PHY_MeshEdges.h"
#include "engine/simulation/physics/detail/PHY_MeshQueries.h"
#include "engine/simulation/physics/detail/PHY_ShapeInstance.h"
#include "engine/simulation/physics/detail/PHY_ShapeSetBounds.h"
#include "engine/simulation/physics/detail/PHY_ShapeSetReader.h"
#include "engine/simulation/physics/detail/PHY_SoundBodies.h"
#include "engine/simulation/physics/detail/PHY_TriList.h"
