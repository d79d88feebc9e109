/*
 * Holds the table of functions through which the animation code calls other modules. The defaults
 * are built at compile time and the live table is constant-initialized from them, so it is filled
 * before any dynamic initializer runs.
 */
#include "engine/game/animation/detail/ACT_Services.h"
#include "engine/foundation/debug/ENG_ServiceDefaults.h"

namespace {
// Without the object module every object passes the visibility and range
// tests.
bool ACT_fn_bPassesWithoutObjects(const OBJ_cl_GameObject*) { return true; }
bool ACT_fn_bInRangeWithoutObjects(const OBJ_cl_GameObject*, float, float) { return true; }

constexpr ACT_st_Services ACT_fn_stDefaultServices() {
    ACT_st_Services t = {ACT_SERVICES(ENG_SERVICE_DEFAULT, ACT_st_Services)};
    // These two assignments replace whatever the macro list put in.
    t.m_pfnPassesAnimationVisibility = &ACT_fn_bPassesWithoutObjects;
    t.m_pfnIsInUpdateRange = &ACT_fn_bInRangeWithoutObjects;
    return t;
}
}  // namespace

extern constexpr ACT_st_Services ACT_k_stDefaultServices = ACT_fn_stDefaultServices();
constinit ACT_st_Services ACT_g_stServices = ACT_k_stDefaultServices;
