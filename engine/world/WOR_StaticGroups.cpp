/*
 * Finds which static groups the visible objects are drawn with and recomputes each one's
 * hidden-member bit. The global stamp is advanced before the walk, so a group shared by several
 * visible visuals matches it after its first refresh and is skipped for the rest of the pass.
 */
#include "engine/world/WOR_StaticGroups.h"

#include "engine/GraphicDRiVer/GFX/GFX_Visual.h"
#include "engine/GraphicDRiVer/GRO/static/GRO_StaticGroup.h"
#include "engine/objects/OBJ_GameObject.h"
#include "engine/world/WOR_World.h"

uint32_t WOR_g_ulStaticGroupStamp = 0;

void WOR_fn_vAdvanceStaticGroupStamp() { ++WOR_g_ulStaticGroupStamp; }

void WOR_fn_vRefreshStaticGroup(GRO_st_StaticGroup* g) {
    g->m_ulStamp = WOR_g_ulStaticGroupStamp;
    bool hidden = false;
    // The scan stops at the first hidden member. Null members are passed over, and a group without
    // members ends with the bit cleared.
    for (uint32_t i = 0; i < g->m_stMembers.m_ulCount && !hidden; ++i) {
        const GFX_st_Visual* v = *BAS_fn_pGetElement(&g->m_stMembers, i);
        hidden = v && (v->m_ulFlags & GFX_k_VisualHidden);
    }
    if (hidden) g->m_ucState |= GRO_k_StaticGroupHiddenMember;
    else g->m_ucState &= static_cast<uint8_t>(~GRO_k_StaticGroupHiddenMember);
}

void WOR_fn_vResetStaticObjectGroups(WOR_cl_World* w) {
    if (!w) return;
    WOR_fn_vAdvanceStaticGroupStamp();
    const WOR_st_Buckets& b = w->m_stVisibleBuckets;
    if (!b.ppoBlock) return;
    OBJ_cl_GameObject* const* objects = b.ppoBlock + b.aulStart[WOR_k_VisVisuals];
    for (uint32_t i = 0; i < b.aulCount[WOR_k_VisVisuals]; ++i) {
        const OBJ_cl_GameObject* o = objects[i];
        const GFX_st_Visual* v = o && (o->m_ulIdentity & OBJ_k_Id_Visual) ? o->m_pstVisual : nullptr;
        GRO_st_StaticGroup* g = v ? v->m_pstStaticGroup : nullptr;
        if (g && g->m_ulStamp != WOR_g_ulStaticGroupStamp) WOR_fn_vRefreshStaticGroup(g);
    }
}
