/*
 * Defines the service table, which starts at compile time as a copy of the do-nothing defaults.
 */
#include "engine/rendering/graphics/GFX_Services.h"
#include "engine/foundation/debug/ENG_ServiceDefaults.h"

extern constexpr GFX_st_Services GFX_k_stDefaultServices = {GFX_SERVICES(ENG_SERVICE_DEFAULT, GFX_st_Services)};
constinit GFX_st_Services GFX_g_stServices = GFX_k_stDefaultServices;
