/*
 * Creates, resets and frees the 2D collision state held in globals, and relocates its tables and
 * contact context. Start and init create only what is still null, so a repeated call keeps what
 * exists. A reset frees the sets and disks but keeps their tables, whereas a stop frees the tables
 * too. In both, sets and disks go before the edge-link table is cleared.
 */
#include "engine/simulation/collision2d/detail/COL_Module.h"

#include <initializer_list>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/simulation/collision2d/detail/COL_Contact2D.h"
#include "engine/simulation/collision2d/detail/COL_Disk2D.h"
#include "engine/simulation/collision2d/detail/COL_EdgeLink.h"
#include "engine/simulation/collision2d/detail/COL_Set2D.h"
#include "engine/simulation/collision2d/detail/COL_SweepAndPrune.h"
#include "engine/simulation/collision2d/detail/WOR_KeyedItemList.h"

namespace {

void ModuleFreeSet(void* pv, void*) { COL_fn_vDestroySetRecord(static_cast<COL_st_Set*>(pv)); }
void ModuleFreeDisk(void* pv, void*) {
    // The context counts the disks that report; a freed one is no longer one.
    if (static_cast<COL_st_Disk*>(pv)->ucFlags & (COL_k_DiskReportDisks | COL_k_DiskReportEdges))
        COL_fn_vCountReportingDisk(false);
    MEM_fn_vFree(pv);
}
void ModuleRelocateSet(void* pv, void*) { COL_fn_vRelocateSet(static_cast<COL_st_Set*>(pv)); }
void ModuleRelocateDisk(void* pv, void*) { COL_fn_vRelocateDisk(static_cast<COL_st_Disk*>(pv)); }

// Every live set and disk freed; the tables kept, empty.
void ModuleEmptyTables() {
    // Sets first: each takes its links with it.
    COL_fn_vForEachSlot(COL_g_poSetTable, ModuleFreeSet, nullptr);
    // The sets are gone by now, so a disk is freed without being taken out of their lists;
    // ModuleFreeDisk reads only its flags.
    COL_fn_vForEachSlot(COL_g_poDiskTable, ModuleFreeDisk, nullptr);
    for (COL_st_SlotTable* t : {COL_g_poSetTable, COL_g_poDiskTable}) {
        if (!t) continue;
        BAS_fn_vClearArray(&t->m_stElements);
        // Used count and free head both at 0 is the state of a new table. Slot numbers start from
        // 0 again, so one kept from before can later name another disk or set.
        t->m_uwUsed = 0;
        t->m_ulFreeHead = 0;
        t->m_ulLiveCount = 0;
        t->m_ucReportIndexesCurrent = 1;
    }
}

}  // namespace

void COL_fn_vStartModule() {
    if (LOA_g_pstLoader && !LOA_fn_pfnFindLoader(LOA_g_pstLoader, WOR_k_KeyedItemListType))
        LOA_fn_lRegisterLoader(WOR_k_KeyedItemListType, WOR_fn_pstLoadKeyedItemList);
    if (!COL_g_poSweepAndPrune) COL_g_poSweepAndPrune = COL_fn_poCreateSweepAndPrune();
    COL_fn_vInitModule();
}

void COL_fn_vInitModule() {
    if (!COL_g_poDiskTable) COL_g_poDiskTable = COL_fn_pstNewSlotTable(100);
    if (!COL_g_poSetTable) COL_g_poSetTable = COL_fn_pstNewSlotTable(5);
    if (!COL_g_poContactContext) COL_g_poContactContext = COL_fn_poInitContactContext();
    COL_fn_vCreateEdgeLinkTable();
}

void COL_fn_vResetForWorld() {
    ModuleEmptyTables();
    COL_fn_vClearEdgeLinkTable();
    COL_fn_vResetContactContext();
}

void COL_fn_vStopModule() {
    COL_fn_vDeleteSweepAndPrune(COL_g_poSweepAndPrune);
    COL_g_poSweepAndPrune = nullptr;
    if (COL_g_poContactContext) {
        COL_fn_vFreeContactContext(COL_g_poContactContext);
        COL_g_poContactContext = nullptr;
    }
    ModuleEmptyTables();
    COL_fn_vFreeSlotTable(COL_g_poSetTable);
    COL_g_poSetTable = nullptr;
    COL_fn_vFreeSlotTable(COL_g_poDiskTable);
    COL_g_poDiskTable = nullptr;
    // Comes after the sets, because a set being freed still takes its links out of this table.
    COL_fn_vDeleteEdgeLinkTable();
}

void COL_fn_vRelocateModule2D() {
    // The globals come first, since everything below reads through them. The cells of the slot
    // tables follow, so that the walks hand out translated pointers.
    MEM_fn_vRelocate(COL_g_poDiskTable);
    MEM_fn_vRelocate(COL_g_poSetTable);
    MEM_fn_vRelocate(COL_g_pstEdgeLinkTable);
    COL_fn_vRelocateSlotTable(COL_g_poDiskTable);
    COL_fn_vRelocateSlotTable(COL_g_poSetTable);
    COL_fn_vForEachSlot(COL_g_poDiskTable, ModuleRelocateDisk, nullptr);
    COL_fn_vForEachSlot(COL_g_poSetTable, ModuleRelocateSet, nullptr);
    COL_fn_vRelocateEdgeLinkTable(COL_g_pstEdgeLinkTable);
    if (COL_g_poContactContext) {
        MEM_fn_vRelocate(COL_g_poContactContext);
        COL_fn_vRelocateContactContext(COL_g_poContactContext);
    }
}
