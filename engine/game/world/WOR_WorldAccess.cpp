// Accessors of a world that reach other records: the host of a kept
// sub-world, environment blending and the world seen by safe-data readers.
#include <cstdint>

#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/game/objects/OBJ_Components.h"
#include "engine/game/world/detail/WOR_Tables.h"
#include "engine/game/world/detail/WOR_World.h"
#include "engine/game/world/detail/WOR_WorldManager.h"

// Kind 1 goes to the current world; kinds 2 and 3 go to the manager's switch target or, without
// one, its next main world. Other kinds get no host and are left alone.
void WOR_fn_vKeepInHostWorld(WOR_cl_World* world) {
    WOR_cl_World* host = nullptr;
    if (world->m_ulKind == 1) {
        host = WOR_g_pstCurrentWorld;
    } else if (world->m_ulKind == 2 || world->m_ulKind == 3) {
        if (const WOR_st_WorldManager* m = WOR_g_pstWorldManager)
            host = m->m_poSwitchTarget ? m->m_poSwitchTarget : m->m_poNextMainWorld;
    }
    if (host && host != world) WOR_fn_vAddLoadedSubWorld(host, world);
}

void WOR_fn_vBlendEnvironments(WOR_st_EnvironmentHolder* a, WOR_st_EnvironmentHolder* b, float factor) {
    WOR_cl_World* w = WOR_g_pstCurrentWorld;
    if (!w || !a || !b) return;
    WOR_st_EnvironmentHolder* current = w->m_stSettings.pstCurrentHolder;
    // The result overwrites the current environment in place; the current holder's byte and key
    // keep their values, and the factor is passed on unclamped.
    GDRV_fn_vLerpEnvironment(current->m_pstEnvironment, a->m_pstEnvironment, b->m_pstEnvironment, factor);
}

// A world copy, when there is one, takes precedence over the live current world.
WOR_cl_World* WOR_fn_poGetThreadWorld() {
    WOR_cl_World* copy = SAF_fn_poGetWorldCopy();
    return copy ? copy : WOR_g_pstCurrentWorld;
}
