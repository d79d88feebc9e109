// Slot tables and disks of the 2D collision.
#include "engine/simulation/collision2d/detail/COL_Disk2D.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/simulation/collision2d/detail/COL_Contact2D.h"
#include "engine/simulation/collision2d/detail/COL_EdgeLink.h"
#include "engine/simulation/collision2d/detail/COL_Set2D.h"

// Hands out small integer slots for disks and sets, and keeps each disk's state behind its slot. A
// slot table reuses its lowest free slot first, through a list of free indexes stored in the
// unused cells themselves. Callers name a disk by slot; the setters look it up, log a dead slot
// and return, and refuse positions, moves, radii and masses that are out of range. A disk's
// position is relative to its set's offset, so functions that take or return world positions
// convert, and a change of set re-expresses it. The disk table must exist before a disk can be
// created.
COL_st_SlotTable* COL_g_poDiskTable = nullptr;
COL_st_SlotTable* COL_g_poSetTable = nullptr;

namespace {

// Outside input is refused beyond this: squares and products of such values
// stay finite in the tests.
constexpr float kDiskCoordinateLimit = 1e9f;

// A free slot's cell holds no element but the index of the next free slot, cast to a pointer. The
// list runs in ascending order and ends at a value that is not below m_uwUsed.
uint32_t DiskNextFree(const COL_st_SlotTable* t, uint32_t s) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(*BAS_fn_pGetElement(&t->m_stElements, s)));
}
void DiskSetNextFree(COL_st_SlotTable* t, uint32_t s, uint32_t next) {
    *BAS_fn_pGetElement(&t->m_stElements, s) = reinterpret_cast<void*>(static_cast<uintptr_t>(next));
}
bool DiskSlotIsFree(const COL_st_SlotTable* t, uint32_t s) {
    // Because the list ascends, the walk can stop once f passes s. With slots 1 and 4 free, a
    // query for 2 looks at 1, reaches 4 and ends. The cost grows with the number of free slots up
    // to s.
    for (uint32_t f = t->m_ulFreeHead; f < t->m_uwUsed && f <= s; f = DiskNextFree(t, f))
        if (f == s) return true;
    return false;
}

// A magnitude of exactly 1e9 passes, NaN and the infinities fail. The sign is not looked at, so a
// caller that needs at least 0 tests that itself.
bool DiskValueOk(float f) { return std::isfinite(f) && std::fabs(f) <= kDiskCoordinateLimit; }
bool DiskVectorOk(const MATH_st_Vector* v) { return v && DiskValueOk(v->x) && DiskValueOk(v->y) && DiskValueOk(v->z); }

void DiskRaiseLargest(COL_st_Disk* d) {
    // The set's largest radius is raised here and not lowered: after a disk shrinks or leaves, it
    // may exceed what the present members have.
    if (d->pstSet && d->fOuterRadius > d->pstSet->fLargestOuterRadius) d->pstSet->fLargestOuterRadius = d->fOuterRadius;
}

void DiskApplyRequest(COL_st_Disk* d) {
    const MATH_st_Vector& r = d->stRequest;
    // Only x and y decide, but z moves as well. A request over the limit becomes a jump at once
    // and is cleared so that it cannot be applied twice; a shorter one stays in stRequest.
    if (r.x * r.x + r.y * r.y > COL_k_TeleportSquared) {
        d->stPosition.x += r.x;
        d->stPosition.y += r.y;
        d->stPosition.z += r.z;
        d->stRequest = {0.0f, 0.0f, 0.0f};
    }
}

void DiskRemoveFromMembers(COL_st_Disk* d) {
    if (!d->pstSet) return;
    // d->pstSet keeps its value here, because COL_fn_vChangeDiskSet still needs the old set's
    // offset afterwards.
    BAS_fn_ulFindAndSwapRemove(&d->pstSet->stDisks, &d);
    // Near-disk lists of the set's links keep no disk that left it.
    for (uint32_t i = 0; i < d->pstSet->stLinks.m_ulCount; ++i) {
        COL_st_EdgeLink* l = *BAS_fn_pGetElement(&d->pstSet->stLinks, i);
        BAS_fn_ulFindAndSwapRemove(&l->stNearA, &d);
        BAS_fn_ulFindAndSwapRemove(&l->stNearB, &d);
    }
}

}  // namespace

// ---- Slot tables ----

COL_st_SlotTable* COL_fn_pstNewSlotTable(uint16_t uwReserve) {
    auto* t = static_cast<COL_st_SlotTable*>(MEM_fn_pvAlloc(sizeof(COL_st_SlotTable)));
    // All zero is the empty state: the free head equals the used count, which means no free slot,
    // so the first take appends.
    std::memset(static_cast<void*>(t), 0, sizeof(*t));
    if (uwReserve) BAS_fn_vSetCapacity(&t->m_stElements, uwReserve);
    // Held at 0xFFFF because the cast would wrap: a capacity of 0x10000 would otherwise be stored
    // as 0.
    t->m_uwCapacity = static_cast<uint16_t>(t->m_stElements.m_ulCapacity > 0xFFFF ? 0xFFFF : t->m_stElements.m_ulCapacity);
    t->m_ucReportIndexesCurrent = 1;
    return t;
}

int32_t COL_fn_lTakeSlot(COL_st_SlotTable* t, void* pvElement) {
    uint32_t slot;
    if (t->m_ulFreeHead < t->m_uwUsed) {
        slot = t->m_ulFreeHead;
        // The next index has to be read before pvElement overwrites the cell that holds it.
        t->m_ulFreeHead = DiskNextFree(t, slot);
        *BAS_fn_pGetElement(&t->m_stElements, slot) = pvElement;
    } else {
        if (t->m_uwUsed >= COL_k_SlotTable_Max) {
            DBG_fn_vError("2D collision: no slot left (a table holds at most %u)\n", COL_k_SlotTable_Max);
            return -1;
        }
        slot = t->m_uwUsed;
        BAS_fn_ulPushValue(&t->m_stElements, &pvElement);
        ++t->m_uwUsed;
        // This branch runs only while the free list is empty, with the head equal to the used
        // count. Both rise together to keep that; with the head left behind, the slot just filled
        // would read as free.
        ++t->m_ulFreeHead;
        t->m_uwCapacity =
            static_cast<uint16_t>(t->m_stElements.m_ulCapacity > 0xFFFF ? 0xFFFF : t->m_stElements.m_ulCapacity);
    }
    ++t->m_ulLiveCount;
    return static_cast<int32_t>(slot);
}

void COL_fn_vGiveSlot(COL_st_SlotTable* t, uint32_t s) {
    // Giving a slot twice is ignored. It would lower the live count a second time and link the
    // slot to itself, and a walk along the list would then not end.
    if (s >= t->m_uwUsed || DiskSlotIsFree(t, s)) return;
    if (t->m_ulFreeHead > s) {
        DiskSetNextFree(t, s, t->m_ulFreeHead);
        t->m_ulFreeHead = s;
    } else {
        // Finds the last free slot below s, so that the list stays ascending. With 6 slots used
        // and 1 and 4 free, giving 2 stops at f = 1; 2 is then linked to 4, and 1 to 2. Giving 5
        // stops at 4, whose link is the end value 6.
        uint32_t f = t->m_ulFreeHead;
        while (DiskNextFree(t, f) <= s) f = DiskNextFree(t, f);
        // The new slot takes over f's link before f is pointed at it; the other way round, the
        // rest of the list would be lost.
        DiskSetNextFree(t, s, DiskNextFree(t, f));
        DiskSetNextFree(t, f, s);
    }
    --t->m_ulLiveCount;
}

void* COL_fn_pvGetSlot(const COL_st_SlotTable* t, uint32_t s) {
    // A free slot's cell must not be handed out: it holds an index, which the caller would follow
    // as a pointer.
    if (!t || s >= t->m_uwUsed || DiskSlotIsFree(t, s)) return nullptr;
    return *BAS_fn_pGetElement(&t->m_stElements, s);
}

void COL_fn_vForEachSlot(const COL_st_SlotTable* t, void (*pfn)(void*, void*), void* pvUser) {
    if (!t) return;
    // Cells and free list are walked side by side, so telling a free slot costs one comparison
    // instead of a search. The next free index is kept across callbacks, so pfn must not give back
    // a slot further on: the walk would pass that slot's index as an element.
    uint32_t nextFree = t->m_ulFreeHead;
    for (uint32_t s = 0; s < t->m_uwUsed; ++s) {
        if (s == nextFree) {
            nextFree = DiskNextFree(t, s);
            continue;
        }
        pfn(*BAS_fn_pGetElement(&t->m_stElements, s), pvUser);
    }
}

void COL_fn_vFreeSlotTable(COL_st_SlotTable* t) {
    if (!t) return;
    // Only the array and the table go. The elements are not freed here, so the caller has to deal
    // with them first, as ModuleEmptyTables does.
    BAS_fn_vFreeArray(&t->m_stElements);
    MEM_fn_vFree(t);
}

COL_st_Disk* COL_fn_pstFindDisk(int32_t lSlot) {
    // Turns away the -1 that a failed create returns. This lookup is silent; the Get variants add
    // the log line.
    if (lSlot < 0) return nullptr;
    return static_cast<COL_st_Disk*>(COL_fn_pvGetSlot(COL_g_poDiskTable, static_cast<uint32_t>(lSlot)));
}
COL_st_Set* COL_fn_pstFindSet(int32_t lSlot) {
    if (lSlot < 0) return nullptr;
    return static_cast<COL_st_Set*>(COL_fn_pvGetSlot(COL_g_poSetTable, static_cast<uint32_t>(lSlot)));
}
COL_st_Disk* COL_fn_pstGetDisk(int32_t lSlot, const char* szCaller) {
    COL_st_Disk* d = COL_fn_pstFindDisk(lSlot);
    if (!d) DBG_fn_vError("2D collision: %s: disk slot %d is not a live disk\n", szCaller, lSlot);
    return d;
}
COL_st_Set* COL_fn_pstGetSet(int32_t lSlot, const char* szCaller) {
    COL_st_Set* s = COL_fn_pstFindSet(lSlot);
    if (!s) DBG_fn_vError("2D collision: %s: set slot %d is not a live set\n", szCaller, lSlot);
    return s;
}

// ---- Disks ----

int32_t COL_fn_ulCreateDisk() {
    if (!COL_g_poDiskTable) {
        DBG_fn_vError("2D collision: create disk: the module is not started\n");
        return -1;
    }
    auto* d = static_cast<COL_st_Disk*>(MEM_fn_pvAlloc(sizeof(COL_st_Disk)));
    std::memset(static_cast<void*>(d), 0, sizeof(*d));
    d->fRadius = 1.0f;
    d->fOuterRadius = 1.0f;
    d->fMass = 1.0f;
    d->fPushOutSpeed = 1.0f;
    d->fAiParameter = 1.0f;
    d->lReportIndex = -1;
    d->uwEdgeMask = 0xFFFF;
    const int32_t slot = COL_fn_lTakeSlot(COL_g_poDiskTable, d);
    if (slot < 0) {
        // The table took no reference, so the record is still owned here and would leak.
        MEM_fn_vFree(d);
        return -1;
    }
    d->lSlot = slot;
    COL_g_poDiskTable->m_ucReportIndexesCurrent = 0;
    return slot;
}

void COL_fn_vDestroyDisk(int32_t lSlot) {
    COL_st_Disk* d = COL_fn_pstGetDisk(lSlot, "destroy disk");
    if (!d) return;
    COL_fn_vGiveSlot(COL_g_poDiskTable, static_cast<uint32_t>(lSlot));
    // Reads d->pstSet and compares d, so it has to come before the free. Without it the set's disk
    // list and its links' near lists would keep a dangling pointer.
    DiskRemoveFromMembers(d);
    COL_g_poDiskTable->m_ucReportIndexesCurrent = 0;
    // A reporting disk that goes is no longer counted.
    if (d->ucFlags & (COL_k_DiskReportDisks | COL_k_DiskReportEdges)) COL_fn_vCountReportingDisk(false);
    MEM_fn_vFree(d);
}

void COL_fn_vChangeDiskSet(COL_st_Disk* d, COL_st_Set* pstSet) {
    if (d->pstSet == pstSet) return;
    // Goes through world coordinates so that the disk stays where it is. At x 2 in a set with
    // offset 10 it is at 12 in the world; in a set with offset 4 it is stored as 8. No set counts
    // as offset zero. The sets' disk lists are left to the caller.
    MATH_st_Vector world = d->stPosition;
    if (d->pstSet) {
        world.x += d->pstSet->stOffset.x;
        world.y += d->pstSet->stOffset.y;
        world.z += d->pstSet->stOffset.z;
    }
    if (pstSet) {
        world.x -= pstSet->stOffset.x;
        world.y -= pstSet->stOffset.y;
        world.z -= pstSet->stOffset.z;
    }
    d->stPosition = world;
    d->pstSet = pstSet;
}

void COL_fn_vPutDiskInSet(int32_t lSlot, COL_st_Set* pstSet) {
    COL_st_Disk* d = COL_fn_pstGetDisk(lSlot, "put disk in set");
    if (!d) return;
    // The removal reads the old pstSet, which the next call replaces, so the order matters. A disk
    // put into its own set again is taken out and appended once, not listed twice. A null set
    // leaves the disk in no set, its position then in world coordinates.
    DiskRemoveFromMembers(d);
    COL_fn_vChangeDiskSet(d, pstSet);
    if (pstSet) {
        BAS_fn_ulPushValue(&pstSet->stDisks, &d);
        DiskRaiseLargest(d);
    }
}

MATH_st_Vector COL_fn_stDiskWorldPosition(const COL_st_Disk* d) {
    MATH_st_Vector p = d->stPosition;
    if (d->pstSet) {
        p.x += d->pstSet->stOffset.x;
        p.y += d->pstSet->stOffset.y;
        p.z += d->pstSet->stOffset.z;
    }
    return p;
}

void COL_fn_vSetDiskPosition(int32_t lSlot, const MATH_st_Vector* pstWorld) {
    COL_st_Disk* d = COL_fn_pstGetDisk(lSlot, "set disk position");
    if (!d) return;
    if (!DiskVectorOk(pstWorld)) {
        DBG_fn_vError("2D collision: set disk position: disk %d refused a position that is not a finite coordinate\n", lSlot);
        return;
    }
    d->stPosition = *pstWorld;
    if (d->pstSet) {
        d->stPosition.x -= d->pstSet->stOffset.x;
        d->stPosition.y -= d->pstSet->stOffset.y;
        d->stPosition.z -= d->pstSet->stOffset.z;
    }
}

MATH_st_Vector COL_fn_stGetDiskPosition(int32_t lSlot) {
    const COL_st_Disk* d = COL_fn_pstGetDisk(lSlot, "get disk position");
    return d ? COL_fn_stDiskWorldPosition(d) : MATH_st_Vector{0.0f, 0.0f, 0.0f};
}

void COL_fn_vSetDiskMove(int32_t lSlot, const MATH_st_Vector* pstMove) {
    COL_st_Disk* d = COL_fn_pstGetDisk(lSlot, "set disk move");
    if (!d) return;
    if (!DiskVectorOk(pstMove)) {
        DBG_fn_vError("2D collision: set disk move: disk %d refused a move that is not a finite coordinate\n", lSlot);
        return;
    }
    d->stRequest = *pstMove;
    DiskApplyRequest(d);
}

void COL_fn_vAddDiskMove(int32_t lSlot, const MATH_st_Vector* pstMove) {
    COL_st_Disk* d = COL_fn_pstGetDisk(lSlot, "add disk move");
    if (!d) return;
    // A null move becomes NaN so that the one check below refuses it. Testing the sum keeps the
    // accumulated request inside the limit: a pending z of 9e8 plus 2e8 is refused, and the 9e8
    // stays.
    const MATH_st_Vector sum = pstMove ? MATH_st_Vector{d->stRequest.x + pstMove->x, d->stRequest.y + pstMove->y,
                                                        d->stRequest.z + pstMove->z}
                                       : MATH_st_Vector{NAN, NAN, NAN};
    if (!DiskVectorOk(&sum)) {
        DBG_fn_vError("2D collision: add disk move: disk %d refused a move that is not a finite coordinate\n", lSlot);
        return;
    }
    d->stRequest = sum;
    DiskApplyRequest(d);
}

void COL_fn_vSetDiskRadii(int32_t lSlot, float fRadius, float fOuter) {
    COL_st_Disk* d = COL_fn_pstGetDisk(lSlot, "set disk radii");
    if (!d) return;
    // Both radii are checked before either is stored, so a refused call changes nothing.
    if (!DiskValueOk(fRadius) || !DiskValueOk(fOuter) || fRadius < 0.0f || fOuter < 0.0f) {
        DBG_fn_vError("2D collision: set disk radii: disk %d refused radii that are not finite and at least 0\n", lSlot);
        return;
    }
    d->fRadius = fRadius;
    d->fOuterRadius = fOuter;
    DiskRaiseLargest(d);
}

void COL_fn_vSetDiskMass(int32_t lSlot, float fMass) {
    COL_st_Disk* d = COL_fn_pstGetDisk(lSlot, "set disk mass");
    if (!d) return;
    if (!DiskValueOk(fMass)) {
        DBG_fn_vError("2D collision: set disk mass: disk %d refused a mass that is not finite\n", lSlot);
        return;
    }
    d->fMass = fMass;
}

void COL_fn_vSetDiskPushOutSpeed(int32_t lSlot, float fSpeed) {
    COL_st_Disk* d = COL_fn_pstGetDisk(lSlot, "set disk push-out speed");
    // A value that fails the check is dropped without a log line, and the old speed stays.
    if (d && DiskValueOk(fSpeed)) d->fPushOutSpeed = fSpeed;
}

void COL_fn_vSetDiskAiParameter(int32_t lSlot, float fValue) {
    if (COL_st_Disk* d = COL_fn_pstGetDisk(lSlot, "set disk AI parameter")) d->fAiParameter = fValue;
}

void COL_fn_vSetDiskUserValue(int32_t lSlot, int32_t lValue) {
    if (COL_st_Disk* d = COL_fn_pstGetDisk(lSlot, "set disk user value")) d->lUserValue = lValue;
}
int32_t COL_fn_lGetDiskUserValue(int32_t lSlot) {
    const COL_st_Disk* d = COL_fn_pstGetDisk(lSlot, "get disk user value");
    return d ? d->lUserValue : 0;
}
void COL_fn_vSetDiskCategory(int32_t lSlot, int32_t lCategory) {
    if (COL_st_Disk* d = COL_fn_pstGetDisk(lSlot, "set disk category")) d->lCategory = lCategory;
}
int32_t COL_fn_lGetDiskCategory(int32_t lSlot) {
    const COL_st_Disk* d = COL_fn_pstGetDisk(lSlot, "get disk category");
    return d ? d->lCategory : 0;
}
void COL_fn_vSetDiskEdgeMask(int32_t lSlot, uint16_t uwMask) {
    if (COL_st_Disk* d = COL_fn_pstGetDisk(lSlot, "set disk edge mask")) d->uwEdgeMask = uwMask;
}
uint16_t COL_fn_uwGetDiskEdgeMask(int32_t lSlot) {
    const COL_st_Disk* d = COL_fn_pstGetDisk(lSlot, "get disk edge mask");
    return d ? d->uwEdgeMask : 0;
}
void COL_fn_vSetDiskFixed(int32_t lSlot, bool bFixed) {
    COL_st_Disk* d = COL_fn_pstGetDisk(lSlot, "set disk fixed");
    if (!d) return;
    d->ucFlags = static_cast<uint8_t>(bFixed ? (d->ucFlags | COL_k_DiskFixed) : (d->ucFlags & ~COL_k_DiskFixed));
}

void COL_fn_vSetDiskReports(int32_t lSlot, bool bDisks, bool bEdges) {
    COL_st_Disk* d = COL_fn_pstGetDisk(lSlot, "set disk reports");
    if (!d) return;
    // Disks are counted, not flags: going from disk reports to both kinds leaves the count alone.
    // Only a change between none and some is passed on, which keeps it in step with the decrement
    // in COL_fn_vDestroyDisk.
    const bool before = (d->ucFlags & (COL_k_DiskReportDisks | COL_k_DiskReportEdges)) != 0;
    uint8_t f = static_cast<uint8_t>(d->ucFlags & ~(COL_k_DiskReportDisks | COL_k_DiskReportEdges));
    if (bDisks) f |= COL_k_DiskReportDisks;
    if (bEdges) f |= COL_k_DiskReportEdges;
    d->ucFlags = f;
    const bool after = bDisks || bEdges;
    if (before != after) COL_fn_vCountReportingDisk(after);
}

COL_st_DiskState COL_fn_stGetDiskState(int32_t lSlot) {
    COL_st_DiskState s;
    std::memset(&s, 0, sizeof(s));
    // A dead slot returns this state, zeros and set -1. Zero would not do for "no set", since 0 is
    // a slot a real set can have.
    s.lSetSlot = -1;
    const COL_st_Disk* d = COL_fn_pstGetDisk(lSlot, "get disk state");
    if (!d) return s;
    s.stPosition = COL_fn_stDiskWorldPosition(d);
    s.stRequest = d->stRequest;
    s.fRadius = d->fRadius;
    s.fOuterRadius = d->fOuterRadius;
    s.fMass = d->fMass;
    s.lCategory = d->lCategory;
    s.fPushOutSpeed = d->fPushOutSpeed;
    s.fAiParameter = d->fAiParameter;
    s.lSetSlot = d->pstSet ? d->pstSet->lSlot : -1;
    s.ucReportsDisks = (d->ucFlags & COL_k_DiskReportDisks) ? 1 : 0;
    s.ucMoved = (d->ucFlags & COL_k_DiskMoved) ? 1 : 0;
    s.stShortfall = d->stShortfall;
    return s;
}

// ---- Relocation ----

void COL_fn_vRelocateDisk(COL_st_Disk* d) {
    if (!d || !MEM_fn_bBeginRelocation(d)) return;
    MEM_fn_vRelocate(d->pstSet);
}

void COL_fn_vRelocateSlotTable(COL_st_SlotTable* t) {
    if (!t || !MEM_fn_bBeginRelocation(t)) return;
    // The array's data comes first, because the free indexes and elements below are read from it.
    BAS_fn_vRelocateArrayData(&t->m_stElements);
    uint32_t nextFree = t->m_ulFreeHead;
    for (uint32_t s = 0; s < t->m_uwUsed; ++s) {
        // A free cell holds an index; translating it like a pointer would break the free list.
        if (s == nextFree) {
            nextFree = DiskNextFree(t, s);
            continue;
        }
        MEM_fn_vRelocate(*BAS_fn_pGetElement(&t->m_stElements, s));
    }
}
