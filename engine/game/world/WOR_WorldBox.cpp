/*
 * Sets a kind-0 world's box to the union of its objects' boxes, provided the world has a physics
 * scene, and uses a fixed cube when no object supplies a box.
 */
#include "engine/game/world/detail/WOR_WorldBox.h"

#include <algorithm>

#include "engine/game/objects/OBJ.h"
#include "engine/game/world/detail/WOR_Tables.h"
#include "engine/game/world/detail/WOR_World.h"

namespace {
constexpr float kEmptyWorldExtent = 1200.0f;
}  // namespace

void WOR_fn_vComputeWorldBox(WOR_cl_World* world) {
    if (!world || world->m_ulKind != 0 || !world->m_pvPhysicsScene) return;
    GEO_st_Box box;
    bool any = false;
    const WOR_st_ObjectTable* table = &world->mo_AllGameObjectTable;
    for (uint32_t i = 0; i < table->m_ulCount; ++i) {
        OBJ_cl_GameObject* object = WOR_fn_pstPairs(table)[i].poObject;
        // Holes are table slots without a usable object, so they are skipped before the box
        // lookup.
        if (!object || WOR_fn_bIsHole(object)) continue;
        const GEO_st_Box* b = WOR_fn_pGetObjectBox(object, false);
        if (!b) continue;
        if (!any) {
            // The first box is copied whole because the local one starts uninitialised.
            box = *b;
            any = true;
            continue;
        }
        box.stMin = {std::min(box.stMin.x, b->stMin.x), std::min(box.stMin.y, b->stMin.y),
                     std::min(box.stMin.z, b->stMin.z)};
        box.stMax = {std::max(box.stMax.x, b->stMax.x), std::max(box.stMax.y, b->stMax.y),
                     std::max(box.stMax.z, b->stMax.z)};
    }
    if (!any) {
        // The fallback cube is centred on the origin, 2400 units along each side.
        box.stMin = {-kEmptyWorldExtent, -kEmptyWorldExtent, -kEmptyWorldExtent};
        box.stMax = {kEmptyWorldExtent, kEmptyWorldExtent, kEmptyWorldExtent};
    }
    world->m_stWorldBox = box;
}
