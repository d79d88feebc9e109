/*
 * Defines the global table of world services, which starts as a copy of the constant defaults.
 */
#include "engine/simulation/navigation/detail/NAV_Services.h"
#include "engine/foundation/debug/ENG_ServiceDefaults.h"

extern constexpr NAV_st_WorldServices NAV_k_stDefaultWorldServices = {NAV_WORLD_SERVICES(ENG_SERVICE_DEFAULT, NAV_st_WorldServices)};
constinit NAV_st_WorldServices NAV_g_stWorldServices = NAV_k_stDefaultWorldServices;
