// The identity cached in the world's activation and visibility tables. The
// world tables keep {object, identity} pairs so that the frame's walks can
// test components without reading each object; the object module keeps the
// cached word equal to the object's identity.
//
// The world module owns the current world; the object module reaches it
// through its service table.
#include "engine/game/objects/detail/OBJ_WorldTables.h"

#include "engine/game/objects/detail/OBJ_Services.h"
#include "engine/foundation/records/world/WOR_Record.h"

namespace {

WOR_cl_World* CurrentWorld() {
    return OBJ_g_stWorldServices.m_pfnCurrentWorld();
}

// The pair at the index, when the index lies inside the table.
WOR_st_TablePair* PairAt(WOR_st_ObjectTable* table, uint32_t index) {
    if (!table->m_ppvData || index >= table->m_ulCount) return nullptr;
    return reinterpret_cast<WOR_st_TablePair*>(table->m_ppvData) + index;
}

// Writes the object's identity into its own entry only: a stale index must
// not change the cached word of another object or of a hole.
void Follow(WOR_st_ObjectTable* table, uint32_t index, OBJ_cl_GameObject* o) {
    WOR_st_TablePair* pair = PairAt(table, index);
    if (pair && pair->poObject == o) pair->ulIdentity = o->m_ulIdentity;
}

}  // namespace

WOR_cl_World* OBJ_fn_poGetCurrentWorld() { return CurrentWorld(); }

void OBJ_fn_vSetVisibleTableIdentity(uint32_t index, OBJ_fl_Identity identity) {
    WOR_cl_World* w = CurrentWorld();
    if (!w) return;
    if (WOR_st_TablePair* pair = PairAt(&w->mo_VisibleGameObjectTable, index)) pair->ulIdentity = identity;
}

void OBJ_fn_vSetActiveTableIdentity(uint32_t index, OBJ_fl_Identity identity) {
    WOR_cl_World* w = CurrentWorld();
    if (!w) return;
    if (WOR_st_TablePair* pair = PairAt(&w->mo_ActiveGameObjectTable, index)) pair->ulIdentity = identity;
}

void OBJ_fn_vFollowIdentityInWorldTables(OBJ_cl_GameObject* o) {
    WOR_cl_World* w = CurrentWorld();
    if (!w) return;
    if (o->m_uwActivationIndex != 0xFFFF && w->mo_ActiveGameObjectTable.m_ulCount != 0 &&
        (o->m_ucTableStates & 0x0F) == WOR_k_SlotActive)
        Follow(&w->mo_ActiveGameObjectTable, o->m_uwActivationIndex, o);
    if (o->m_uwVisibilityIndex != 0xFFFF && w->mo_VisibleGameObjectTable.m_ulCount != 0 &&
        (o->m_ucTableStates >> 4) == WOR_k_SlotActive)
        Follow(&w->mo_VisibleGameObjectTable, o->m_uwVisibilityIndex, o);
}
