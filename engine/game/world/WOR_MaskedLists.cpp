/*
 * Keeps a world's array of masked object lists, holding one reference on each entry from its
 * addition until the world lets the lists go. Adding skips a list that is already present, so one
 * reference taken per entry matches the one given back per entry on release. Relocation repairs
 * the array's own data pointer before it reads the entries through it.
 */
#include "engine/game/world/detail/WOR_MaskedLists.h"

#include "engine/foundation/memory/MEM.h"
#include "engine/game/objects/OBJ.h"
#include "engine/foundation/records/world/WOR_Record.h"

void WOR_fn_vAddMaskedObjectList(WOR_cl_World* world, OBJ_st_MaskedObjectList* list) {
    if (!world || !list) return;
    uint32_t at;
    if (BAS_fn_bFindValue(&world->m_stMaskedObjectLists, &list, &at)) return;
    ++list->uwReferenceCount;
    BAS_fn_ulPushValue(&world->m_stMaskedObjectLists, &list);
}

void WOR_fn_vReleaseMaskedObjectLists(WOR_cl_World* world) {
    if (!world) return;
    BAS_st_Array<OBJ_st_MaskedObjectList*>* lists = &world->m_stMaskedObjectLists;
    // Taken out before the release, which may free the list.
    while (lists->m_ulCount > 0) {
        OBJ_st_MaskedObjectList* list = *BAS_fn_pGetElement(lists, lists->m_ulCount - 1);
        --lists->m_ulCount;
        OBJ_fn_vReleaseMaskedObjectList(list);
    }
    BAS_fn_vFreeArray(lists);
}

void WOR_fn_vUpdateMaskedObjectLists(WOR_cl_World* world) {
    if (!world) return;
    for (uint32_t i = 0; i < world->m_stMaskedObjectLists.m_ulCount; ++i)
        OBJ_fn_vUpdateMaskedObjectList(*BAS_fn_pGetElement(&world->m_stMaskedObjectLists, i));
}

void WOR_fn_vRelocateMaskedObjectLists(WOR_cl_World* world) {
    BAS_st_Array<OBJ_st_MaskedObjectList*>* lists = &world->m_stMaskedObjectLists;
    if (!lists->m_pvData) return;
    BAS_fn_vRelocateArrayData(lists);
    for (uint32_t i = 0; i < lists->m_ulCount; ++i) {
        // Bound by reference, so the relocation below rewrites the pointer stored in the array,
        // not a copy.
        OBJ_st_MaskedObjectList*& list = *BAS_fn_pGetElement(lists, i);
        MEM_fn_vRelocate(list);
        if (MEM_fn_bShouldFollow(list)) OBJ_fn_vRelocateMaskedObjectList(list);
    }
}
