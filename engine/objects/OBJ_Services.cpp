/*
 * Defines the object module's service table, constant-initialised to its defaults before any
 * start-up code runs.
 */
#include "engine/objects/OBJ_Services.h"
#include "engine/DBG/ENG_ServiceDefaults.h"

extern constexpr OBJ_st_WorldServices OBJ_k_stDefaultWorldServices = {OBJ_WORLD_SERVICES(ENG_SERVICE_DEFAULT, OBJ_st_WorldServices)};
constinit OBJ_st_WorldServices OBJ_g_stWorldServices = OBJ_k_stDefaultWorldServices;
