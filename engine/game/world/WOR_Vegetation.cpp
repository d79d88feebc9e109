/*
 * Runs the two vegetation passes, pre-update and vertex update, over the fields of a world and
 * releases its field set. Worlds that are null or have no set are ignored, and so are null field
 * slots.
 */
#include "engine/game/world/detail/WOR_Vegetation.h"

#include "engine/rendering/vegetation/VGT_Field.h"
#include "engine/game/world/detail/WOR_World.h"

void WOR_fn_vVegetationPreUpdate(WOR_cl_World* world) {
    VGT_st_FieldSet* set = world ? world->m_pstVegetationSet : nullptr;
    if (!set) return;
    for (uint32_t i = 0; i < set->m_stFields.m_ulCount; ++i)
        if (VGT_st_Field* f = *BAS_fn_pGetElement(&set->m_stFields, i)) VGT_fn_vPreUpdateField(world, f);
}

void WOR_fn_vVegetationVertexUpdate(WOR_cl_World* world) {
    VGT_st_FieldSet* set = world ? world->m_pstVegetationSet : nullptr;
    if (!set) return;
    for (uint32_t i = 0; i < set->m_stFields.m_ulCount; ++i)
        if (VGT_st_Field* f = *BAS_fn_pGetElement(&set->m_stFields, i)) VGT_fn_vUpdateFieldVertices(f);
}

void WOR_fn_vReleaseVegetation(WOR_cl_World* world) {
    if (!world || !world->m_pstVegetationSet) return;
    VGT_fn_vReleaseFieldSet(world->m_pstVegetationSet);
    // Cleared so that later updates and releases return early instead of using the released set.
    world->m_pstVegetationSet = nullptr;
}
