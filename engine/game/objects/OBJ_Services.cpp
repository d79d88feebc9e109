#include "engine/game/objects/detail/OBJ_Services.h"
#include "engine/foundation/debug/ENG_ServiceDefaults.h"

namespace {
// Without the world module every object loads, and every world an object
// names counts as loaded.
uint32_t OBJ_fn_ulLoadEveryObject() { return 0xFFFFFFFFu; }
bool OBJ_fn_bEveryWorldLoaded(uint32_t) { return true; }

constexpr OBJ_st_WorldServices OBJ_fn_stDefaultWorldServices() {
    OBJ_st_WorldServices t = {OBJ_WORLD_SERVICES(ENG_SERVICE_DEFAULT, OBJ_st_WorldServices)};
    t.m_pfnObjectLoadMask = &OBJ_fn_ulLoadEveryObject;
    t.m_pfnIsWorldLoaded = &OBJ_fn_bEveryWorldLoaded;
    return t;
}
}  // namespace

extern constexpr OBJ_st_WorldServices OBJ_k_stDefaultWorldServices = OBJ_fn_stDefaultWorldServices();
constinit OBJ_st_WorldServices OBJ_g_stWorldServices = OBJ_k_stDefaultWorldServices;
