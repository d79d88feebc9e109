/*
 * Defines the animation module's service table and starts it as a copy of a constant table of
 * defaults.
 */
#include "engine/animation/ACT_Services.h"
#include "engine/DBG/ENG_ServiceDefaults.h"

extern constexpr ACT_st_Services ACT_k_stDefaultServices = {ACT_SERVICES(ENG_SERVICE_DEFAULT, ACT_st_Services)};
// constinit guarantees that the table is filled before any dynamic initialisation runs, so
// start-up code in other units already finds the defaults.
constinit ACT_st_Services ACT_g_stServices = ACT_k_stDefaultServices;
