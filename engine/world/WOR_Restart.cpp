#include "engine/world/WOR_Restart.h"

#include "ai/runtime/AI_Runtime.h"
#include "engine/collision2d/COL_QuadTree.h"
#include "engine/objects/OBJ_GameObject.h"
#include "engine/world/WOR_Activation.h"
#include "engine/world/WOR_Tables.h"
#include "engine/world/WOR_World.h"

// The object part of the restart: every object of the world's object table
// that came with the world is reset and its table membership follows its
// restored status; an object created at run time is removed from the world.
// The table's holes are left to the per-frame upkeep.
void WOR_fn_vRestartWorld(WOR_cl_World* world, uint32_t argument, uint8_t) {
    if (!world) return;
    WOR_st_ObjectTable* table = &world->mo_AllGameObjectTable;
    for (uint32_t i = 0; i < table->m_ulCount; ++i) {
        WOR_st_TablePair& entry = WOR_fn_pstPairs(table)[i];
        OBJ_cl_GameObject* object = entry.poObject;
        if (!object || WOR_fn_bIsHole(object)) continue;
        const OBJ_fl_Status previous = object->m_uwStatus;
        if (previous & OBJ_k_St_CreatedForAI) {
            WOR_fn_vRemoveGameObject(object, world);
            continue;
        }
        OBJ_fn_vResetGameObject(object, argument);
        WOR_fn_vChangeObjectTableState(world, object, previous, 0);
        entry.ulIdentity = object->m_ulIdentity;
    }
    // Reset objects are placed in the quadtree anew.
    COL_fn_vRequestQuadTreeBounds(world);
    // The AI's per-world state is reset last, after every other module.
    if (world->m_ulKind == 0) AI_fn_vReinit(argument);
}
