// 2D collision sets: creation, destruction, their link lists and relocation.
#include "engine/simulation/collision2d/detail/COL_Set2D.h"

#include <cfloat>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/simulation/collision2d/detail/COL_Disk2D.h"
#include "engine/simulation/collision2d/detail/COL_EdgeLink.h"
#include "engine/simulation/collision2d/detail/COL_Shape2D.h"

// Returns the new set's slot number, or -1 when the set table is missing or gives no slot. The
// record is zeroed first, so fields not filled below, such as stOffset and the two extra wall
// lists, start at zero.
int32_t COL_fn_ulCreateSet() {
    if (!COL_g_poSetTable) {
        DBG_fn_vError("2D collision: create set: the module is not started\n");
        return -1;
    }
    auto* s = static_cast<COL_st_Set*>(MEM_fn_pvAlloc(sizeof(COL_st_Set)));
    std::memset(static_cast<void*>(s), 0, sizeof(*s));
    BAS_fn_vSetCapacity(&s->stDynamicEndpoints, 40);
    BAS_fn_vSetCapacity(&s->stStaticEndpoints, 100);
    BAS_fn_vSetCapacity(&s->stDiskPairs, 4);
    BAS_fn_vSetCapacity(&s->stDiskEdgePairs, 10);
    BAS_fn_vSetCapacity(&s->stYIntervals, 140);
    BAS_fn_vSetCapacity(&s->stStaticMaxima, 100);
    BAS_fn_vSetCapacity(&s->stEntryKeys, 100);
    BAS_fn_vSetCapacity(&s->astShapes[COL_k_ClosedBackground], 10);
    BAS_fn_vSetCapacity(&s->astShapes[COL_k_OpenBackground], 10);
    BAS_fn_vSetCapacity(&s->stDisks, 40);
    BAS_fn_vSetCapacity(&s->stLinks, 2);
    // A minimum above the maximum stands for an empty box: the first point grown into it becomes
    // both corners.
    s->stBoxMin = {FLT_MAX, FLT_MAX, FLT_MAX};
    s->stBoxMax = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    s->stPreviousBoxMin = s->stBoxMin;
    s->stPreviousBoxMax = s->stBoxMax;
    s->ucActive = 1;
    // With no walls there is nothing to build yet; ShapeAppend clears this mark when a wall
    // arrives.
    s->ucStaticPartBuilt = 1;
    const int32_t slot = COL_fn_lTakeSlot(COL_g_poSetTable, s);
    if (slot < 0) {
        // The field still holds 0 from the clearing, which is a valid slot number, so it becomes
        // -1 before the record is torn down.
        s->lSlot = -1;
        COL_fn_vDestroySetRecord(s);
        return -1;
    }
    s->lSlot = slot;
    return slot;
}

// Frees the record, its arrays and its walls, but neither its slot nor its disks, to which it just
// holds pointers. COL_fn_vDestroySet therefore gives the slot back and detaches or destroys the
// disks before it comes here.
void COL_fn_vDestroySetRecord(COL_st_Set* s) {
    // Links naming the set would be left pointing at freed memory.
    COL_fn_vRemoveSetLinks(s);
    BAS_fn_vFreeArray(&s->stDynamicEndpoints);
    BAS_fn_vFreeArray(&s->stStaticEndpoints);
    BAS_fn_vFreeArray(&s->stDiskPairs);
    BAS_fn_vFreeArray(&s->stDiskEdgePairs);
    BAS_fn_vFreeArray(&s->stYIntervals);
    BAS_fn_vFreeArray(&s->stStaticMaxima);
    BAS_fn_vFreeArray(&s->stEntryKeys);
    for (auto& list : s->astShapes) {
        for (uint32_t i = 0; i < list.m_ulCount; ++i) COL_fn_vFreeShape(*BAS_fn_pGetElement(&list, i));
        BAS_fn_vFreeArray(&list);
    }
    BAS_fn_vFreeArray(&s->stDisks);
    BAS_fn_vFreeArray(&s->stLinks);
    MEM_fn_vFree(s);
}

void COL_fn_vDestroySet(int32_t lSlot, bool bDestroyDisks) {
    COL_st_Set* s = COL_fn_pstGetSet(lSlot, "destroy set");
    if (!s) return;
    COL_fn_vGiveSlot(COL_g_poSetTable, static_cast<uint32_t>(lSlot));
    if (bDestroyDisks) {
        // Each destruction takes the disk out of the member list.
        while (s->stDisks.m_ulCount) COL_fn_vDestroyDisk((*BAS_fn_pGetElement(&s->stDisks, 0))->lSlot);
    } else {
        // The member list is emptied after the walk, not during it: taking disks out while the
        // index climbs would skip some.
        for (uint32_t i = 0; i < s->stDisks.m_ulCount; ++i) COL_fn_vChangeDiskSet(*BAS_fn_pGetElement(&s->stDisks, i), nullptr);
        s->stDisks.m_ulCount = 0;
    }
    COL_fn_vDestroySetRecord(s);
}

void COL_fn_vSetSetActive(int32_t lSlot, bool bActive) {
    // A set at 0 is passed over by COL_fn_vStepAllSets and COL_fn_vStepSet but keeps its walls and
    // disks.
    if (COL_st_Set* s = COL_fn_pstGetSet(lSlot, "set set active")) s->ucActive = bActive ? 1 : 0;
}

// Compares source pointers, not contents. Walls made by COL_fn_vAddLinkBackground have a null
// source, so a null element would match them; the functions that add walls test for null before
// they ask.
bool COL_fn_bSetHasSource(const COL_st_Set* s, const NAV_st_Navshape* pstElement) {
    for (const auto& list : s->astShapes)
        for (uint32_t i = 0; i < list.m_ulCount; ++i)
            if ((*BAS_fn_pGetElement(&list, i))->pstSource == pstElement) return true;
    return false;
}

void COL_fn_vAddLinkToSet(COL_st_Set* s, COL_st_EdgeLink* pstLink) { BAS_fn_ulPushValue(&s->stLinks, &pstLink); }

void COL_fn_vRemoveLinkFromSet(COL_st_Set* s, COL_st_EdgeLink* pstLink) {
    BAS_fn_ulFindAndSwapRemove(&s->stLinks, &pstLink);
}

void COL_fn_vRelocateShape(COL_st_Shape* pstShape) {
    if (!pstShape || !MEM_fn_bBeginRelocation(pstShape)) return;
    BAS_fn_vRelocateArrayData(&pstShape->stPoints);
    // The source is navigation's record: its pointer is translated, the
    // record itself is relocated by its owner.
    MEM_fn_vRelocate(pstShape->pstSource);
}

void COL_fn_vRelocateSet(COL_st_Set* s) {
    if (!s || !MEM_fn_bBeginRelocation(s)) return;
    BAS_fn_vRelocateArrayData(&s->stDynamicEndpoints);
    BAS_fn_vRelocateArrayData(&s->stStaticEndpoints);
    BAS_fn_vRelocateArrayData(&s->stDiskPairs);
    BAS_fn_vRelocateArrayData(&s->stDiskEdgePairs);
    BAS_fn_vRelocateArrayData(&s->stYIntervals);
    BAS_fn_vRelocateArrayData(&s->stStaticMaxima);
    BAS_fn_vRelocateArrayData(&s->stEntryKeys);
    for (auto& list : s->astShapes) {
        // The pointers in the list are translated before the loop follows them to the walls.
        BAS_fn_vRelocateArray(&list);
        for (uint32_t i = 0; i < list.m_ulCount; ++i) COL_fn_vRelocateShape(*BAS_fn_pGetElement(&list, i));
    }
    BAS_fn_vRelocateArray(&s->stDisks);
    BAS_fn_vRelocateArray(&s->stLinks);
}
