/*
 * Advances the static group stamp, then walks the visuals bucket of the world's visible objects
 * and refreshes the static group of each visual that belongs to one.
 */
#include "engine/game/world/detail/WOR_StaticGroups.h"

#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/static/GRO_StaticGroup.h"
#include "engine/game/objects/OBJ.h"
#include "engine/game/world/detail/WOR_World.h"

void WOR_fn_vResetStaticObjectGroups(WOR_cl_World* w) {
    if (!w) return;
    // Runs before the bucket test, so the stamp moves on even when there is no bucket block.
    WOR_fn_vAdvanceStaticGroupStamp();
    const WOR_st_Buckets& b = w->m_stVisibleBuckets;
    if (!b.ppoBlock) return;
    OBJ_cl_GameObject* const* objects = b.ppoBlock + b.aulStart[WOR_k_VisVisuals];
    for (uint32_t i = 0; i < b.aulCount[WOR_k_VisVisuals]; ++i) {
        const OBJ_cl_GameObject* o = objects[i];
        const GFX_st_Visual* v = o && (o->m_ulIdentity & OBJ_k_Id_Visual) ? o->m_pstVisual : nullptr;
        if (v && v->m_pstStaticGroup) GRO_fn_vRefreshStaticGroup(v->m_pstStaticGroup);
    }
}
