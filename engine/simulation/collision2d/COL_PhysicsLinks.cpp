// A world's physics-links record.
#include "engine/simulation/collision2d/detail/COL_PhysicsLinks.h"

#include <cstring>

#include "engine/foundation/memory/MEM.h"

// Keeps a reference-counted record with an enabled flag and a list of game objects, which it
// points to but does not free.
COL_st_PhysicsLinks* COL_fn_pstNewPhysicsLinks() {
    auto* l = static_cast<COL_st_PhysicsLinks*>(MEM_fn_pvAlloc(sizeof(COL_st_PhysicsLinks)));
    std::memset(static_cast<void*>(l), 0, sizeof(*l));
    return l;
}

void COL_fn_vReleasePhysicsLinks(COL_st_PhysicsLinks* links) {
    if (!links) return;
    // A count of 1, or the 0 a new record starts with, means that the last user is letting go, and
    // the record is freed.
    if (links->m_uwReferenceCount > 1) {
        --links->m_uwReferenceCount;
        return;
    }
    BAS_fn_vFreeArray(&links->m_stObjects);
    MEM_fn_vFree(links);
}

void COL_fn_vEnablePhysicsLinks(void* physicsLinks) {
    if (physicsLinks) static_cast<COL_st_PhysicsLinks*>(physicsLinks)->m_ucEnabled = 1;
}

void COL_fn_vForgetPhysicsLinkObject(COL_st_PhysicsLinks* links, OBJ_cl_GameObject* object) {
    if (links) BAS_fn_ulFindAndSwapRemove(&links->m_stObjects, &object);
}

void COL_fn_vRelocatePhysicsLinks(COL_st_PhysicsLinks* links) {
    if (!links || !MEM_fn_bBeginRelocation(links)) return;
    // The array's data is translated before the loop reads the object pointers from it.
    BAS_fn_vRelocateArrayData(&links->m_stObjects);
    for (uint32_t i = 0; i < links->m_stObjects.m_ulCount; ++i) MEM_fn_vRelocate(*BAS_fn_pGetElement(&links->m_stObjects, i));
}
