#pragma once
// 2D disk collision: the slot tables that name disks and sets, and the disks.
//
// Disks move in the x-y plane; z is carried along. A disk and a set are named
// by their slot index in their table. Slot indexes that reach us from outside
// (the AI natives) are checked: a free, stale or out-of-range slot is refused
// with a message, and the getters answer 0 (or -1 where an index is read).
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "engine/foundation/math/MATH.h"

struct COL_st_Set;

// Slots are numbered with 16 bits.
constexpr uint32_t COL_k_SlotTable_Max = 0xFFFF;

// A table of slots. A free slot keeps, in its pointer cell, the index of the
// next free slot; the free list runs in ascending order and ends with a value
// at or above the used count.
struct COL_st_SlotTable {
    BAS_st_Array<void*> m_stElements;   // used-slot pointer cells
    uint16_t m_uwCapacity;
    uint16_t m_uwUsed;                  // slots 0 to used-1 exist, live or free
    uint32_t m_ulFreeHead;
    uint32_t m_ulLiveCount;
    uint8_t m_ucReportIndexesCurrent;   // disk table only: 0 after a create or destroy
};

// Disk flags.
constexpr uint8_t COL_k_DiskFixed = 0x1;          // never moved by responses or separation
constexpr uint8_t COL_k_DiskMoved = 0x2;          // moved by the last step
constexpr uint8_t COL_k_DiskReportDisks = 0x4;    // report contacts with disks
constexpr uint8_t COL_k_DiskReportEdges = 0x8;    // report contacts with edges

// A teleport: a request longer than this in x-y (squared) moves the disk at once.
constexpr float COL_k_TeleportSquared = 2500.0f;

struct COL_st_Disk {
    MATH_st_Vector stPosition;       // relative to the set's offset while in a set, else world
    MATH_st_Vector stStepStart;      // copied at the start of every step
    MATH_st_Vector stRequest;        // displacement wanted for the next step
    MATH_st_Vector stShortfall;      // requested end minus the end reached (x, y)
    float fRadius;                   // hard radius used by sweeps
    float fOuterRadius;              // soft radius: overlaps, broad phase, reports
    float fMass;
    float fPushOutSpeed;             // metres per second
    float fAiParameter;              // kept for the AI module
    COL_st_Set* pstSet;
    int32_t lReportIndex;            // dense among live disks; -1
    int32_t lSlot;
    int32_t lUserValue;
    int32_t lCategory;
    uint16_t uwEdgeMask;             // edges sharing a bit with it are passable
    uint8_t ucFlags;
};

// The state record handed to the AI module (68 bytes as stored).
struct COL_st_DiskState {
    MATH_st_Vector stPosition;       // world
    MATH_st_Vector stRequest;
    float fRadius;
    float fOuterRadius;
    float fMass;
    int32_t lCategory;
    float fPushOutSpeed;
    float fAiParameter;
    int32_t lSetSlot;                // -1 for a disk in no set
    uint8_t ucReportsDisks;
    uint8_t ucMoved;
    uint8_t aucPadding[2];
    MATH_st_Vector stShortfall;
};
static_assert(sizeof(COL_st_DiskState) == 68, "the AI module reads 68 bytes");

// The module's tables; null outside module start and stop.
extern COL_st_SlotTable* COL_g_poDiskTable;
extern COL_st_SlotTable* COL_g_poSetTable;

// ---- Slot tables ----
COL_st_SlotTable* COL_fn_pstNewSlotTable(uint16_t uwReserve);
// Takes the lowest free slot for the pointer; -1 (with a message) when the
// table already holds COL_k_SlotTable_Max slots.
int32_t COL_fn_lTakeSlot(COL_st_SlotTable* pstTable, void* pvElement);
void COL_fn_vGiveSlot(COL_st_SlotTable* pstTable, uint32_t ulSlot);
// The live element in a slot; null for a free slot or one past the used count.
void* COL_fn_pvGetSlot(const COL_st_SlotTable* pstTable, uint32_t ulSlot);
// Calls the function on every live element in slot order.
void COL_fn_vForEachSlot(const COL_st_SlotTable* pstTable, void (*pfn)(void* pvElement, void* pvUser), void* pvUser);
// Frees the table's pointer array and the table (not its elements).
void COL_fn_vFreeSlotTable(COL_st_SlotTable* pstTable);

// Checked lookups: null with a message (naming the caller) for a slot that is
// free, stale or out of range, or when the module is not started.
COL_st_Disk* COL_fn_pstGetDisk(int32_t lSlot, const char* szCaller);
COL_st_Set* COL_fn_pstGetSet(int32_t lSlot, const char* szCaller);
// The same without a message: null for anything that is not a live slot.
COL_st_Disk* COL_fn_pstFindDisk(int32_t lSlot);
COL_st_Set* COL_fn_pstFindSet(int32_t lSlot);

// ---- Disks ----
// A new disk with the defaults; its slot, or -1 when no slot could be had.
int32_t COL_fn_ulCreateDisk();
void COL_fn_vDestroyDisk(int32_t lSlot);
// Moves the disk out of its set's member list and into the given set (null:
// none), keeping its world position.
void COL_fn_vPutDiskInSet(int32_t lSlot, COL_st_Set* pstSet);
// Re-expresses the disk's position relative to another set (null: world).
void COL_fn_vChangeDiskSet(COL_st_Disk* pstDisk, COL_st_Set* pstSet);
void COL_fn_vSetDiskPosition(int32_t lSlot, const MATH_st_Vector* pstWorld);
// World position; 0 for a refused slot.
MATH_st_Vector COL_fn_stGetDiskPosition(int32_t lSlot);
MATH_st_Vector COL_fn_stDiskWorldPosition(const COL_st_Disk* pstDisk);
// Replace or add to the displacement request; past 50 m in x-y the disk
// teleports by it at once and the request becomes 0.
void COL_fn_vSetDiskMove(int32_t lSlot, const MATH_st_Vector* pstMove);
void COL_fn_vAddDiskMove(int32_t lSlot, const MATH_st_Vector* pstMove);
void COL_fn_vSetDiskRadii(int32_t lSlot, float fRadius, float fOuter);
void COL_fn_vSetDiskMass(int32_t lSlot, float fMass);
// Stored only when finite.
void COL_fn_vSetDiskPushOutSpeed(int32_t lSlot, float fSpeed);
void COL_fn_vSetDiskAiParameter(int32_t lSlot, float fValue);
void COL_fn_vSetDiskUserValue(int32_t lSlot, int32_t lValue);
int32_t COL_fn_lGetDiskUserValue(int32_t lSlot);
void COL_fn_vSetDiskCategory(int32_t lSlot, int32_t lCategory);
int32_t COL_fn_lGetDiskCategory(int32_t lSlot);
void COL_fn_vSetDiskEdgeMask(int32_t lSlot, uint16_t uwMask);
uint16_t COL_fn_uwGetDiskEdgeMask(int32_t lSlot);
void COL_fn_vSetDiskFixed(int32_t lSlot, bool bFixed);
// Report bits 2 (disks) and 3 (edges); the contact context counts the disks
// that report anything (COL_fn_vCountReportingDisk).
void COL_fn_vSetDiskReports(int32_t lSlot, bool bDisks, bool bEdges);
// The state record; all zero with set slot -1 for a refused slot.
COL_st_DiskState COL_fn_stGetDiskState(int32_t lSlot);

// ---- Relocation ----
void COL_fn_vRelocateDisk(COL_st_Disk* pstDisk);
// The table's pointer array and every live element pointer (not the elements).
void COL_fn_vRelocateSlotTable(COL_st_SlotTable* pstTable);
