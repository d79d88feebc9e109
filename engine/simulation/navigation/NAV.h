#pragma once
// Navigation: navshapes and their networks, navigation objects, path requests and search, ways, obstacles, the
// synchro queue and world queries.
// Other modules include this face; the headers it gathers are the module's own.
#include "engine/simulation/navigation/detail/NAV_FrameData.h"
#include "engine/simulation/navigation/detail/NAV_Module.h"
#include "engine/simulation/navigation/detail/NAV_NavObject.h"
#include "engine/simulation/navigation/detail/NAV_NavObjectRecord.h"
#include "engine/simulation/navigation/detail/NAV_Navshape.h"
#include "engine/simulation/navigation/detail/NAV_Network.h"
#include "engine/simulation/navigation/detail/NAV_Obstacles.h"
#include "engine/simulation/navigation/detail/NAV_PathSearch.h"
#include "engine/simulation/navigation/detail/NAV_Services.h"
#include "engine/simulation/navigation/detail/NAV_Synchro.h"
#include "engine/simulation/navigation/detail/NAV_Ways.h"
#include "engine/simulation/navigation/detail/NAV_WorldQueries.h"
