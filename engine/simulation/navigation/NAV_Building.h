#pragma once
// Building navigation data: navshape loading and copies, contour sets, collision sources, link jobs and network
// passes.
// Other modules include this face; the headers it gathers are the module's own.
#include "engine/simulation/navigation/detail/NAV_CollisionSource.h"
#include "engine/simulation/navigation/detail/NAV_Containers.h"
#include "engine/simulation/navigation/detail/NAV_ContourSet.h"
#include "engine/simulation/navigation/detail/NAV_LinkJobs.h"
#include "engine/simulation/navigation/detail/NAV_NavshapeCopy.h"
#include "engine/simulation/navigation/detail/NAV_NavshapeLoader.h"
#include "engine/simulation/navigation/detail/NAV_NetworkPasses.h"
