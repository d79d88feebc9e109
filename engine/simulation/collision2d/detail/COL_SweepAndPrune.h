#pragma once
// The Sweep and Prune broad phase: for every game object with a bounding box,
// the other such objects whose axis-aligned boxes overlap it.
//
// One engine-wide record, created at the collision module's start. Each entered
// object has an entry (its broadphase index) and two endpoints in each of the
// three axis lists, kept sorted by an insertion sort that turns every swap of
// two endpoints into an update of that pair's axis mask. The per-pair state is
// a packed table of 4-bit masks (bit k: the boxes overlap on axis k; 7: they
// overlap) indexed by the triangular pair number. Removals leave holes that are
// squeezed out of the lists and compacted out of the entries only from time to
// time, on the frame and change counters.
//
// The broad phase tells the game objects when an overlap begins and ends
// through COL_st_SweepServices, which the program fills at start-up: the
// object module owns the overlap links and the object table.
//
// No lock: every operation runs on the frame task that calls it; heap work
// takes the allocation mutex as every engine allocation does.
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "engine/foundation/geometry/GEO.h"

struct OBJ_cl_GameObject;

constexpr uint32_t COL_k_SweepEntryCount = 4096;
constexpr uint32_t COL_k_SweepEndpointCount = 2 * COL_k_SweepEntryCount;
// Endpoint code of an empty slot of an axis list.
constexpr uint16_t COL_k_SweepEmptySlot = 0xFFFF;
// Pair mask of two boxes that overlap on all three axes.
constexpr uint8_t COL_k_SweepPairOverlapping = 7;

// One object slot of the broad phase.
struct COL_st_SweepEntry {
    GEO_st_Box stBox;         // the copy of the object's box the lists are sorted on
    uint8_t ucInUse;
    uint8_t ucWantsLinks;     // the object's identity bit 0x80000, at entry and at each box update
    uint16_t uwSlot;          // the object's slot in the object table
};

// One endpoint of an axis list: code = entry * 2, + 1 for the end (maximum).
struct COL_st_SweepEndpoint {
    uint16_t uwCode;
    float fValue;
};

struct COL_st_SweepAndPrune {
    COL_st_SweepEntry m_astEntries[COL_k_SweepEntryCount];
    COL_st_SweepEndpoint m_aastAxes[3][COL_k_SweepEndpointCount];
    uint32_t m_ulHighWater;       // one past the highest entry in use
    uint32_t m_ulFreeIndex;       // no entry below it is free
    uint32_t m_ulDirty;           // some entry's box changed since the last re-sort
    uint32_t m_ulEndpointCount;   // slots in use in each list, empty ones included until squeezed
    uint32_t m_ulMarkCapacity;    // length of the mark array; entries the pair table is sized for
    uint32_t m_ulFrameCounter;    // steps since the last squeeze
    uint32_t m_ulRebuildCounter;  // squeezes since the last compaction; 3 at creation
    float m_fGrowthFactor;        // 2.0
    uint8_t* m_pucMarks;          // one scratch flag per entry, used while an object is entered
    uint8_t* m_pucPairTable;
    uint32_t m_ulPairTableSize;   // bytes
    int32_t m_lChangeCounter;     // entries removed since the last squeeze
    BAS_st_Array<OBJ_cl_GameObject*> m_stPendingAdds;
    BAS_st_Array<OBJ_cl_GameObject*> m_stPendingRemovals;
    uint8_t m_ucAddsDeferred;
    uint8_t m_ucRemovalsDeferred;
};

// What the broad phase calls in the object module. The program fills every
// entry at start-up and clears them at shutdown.
// The table's fields, each declared once as X(T, return type, field,
// parameters); the struct below and the program's fill list
// (engine/program/exe/ENG_Services.cpp) are both made from this list.
#define COL_SWEEP_SERVICES(X, T)                                                                                      \
    /* The object records that other overlaps it (the object module decides from                                      \
       both objects' identity flags whether it keeps the link). */                                                    \
    X(T, void, m_pfnAddOverlapLink, (OBJ_cl_GameObject* poObject, OBJ_cl_GameObject* poOther))                        \
    /* The object drops its link to other. */                                                                         \
    X(T, void, m_pfnRemoveOverlapLink, (OBJ_cl_GameObject* poObject, OBJ_cl_GameObject* poOther))                     \
    X(T, void, m_pfnClearOverlapLinks, (OBJ_cl_GameObject* poObject))                                                 \
    /* Gives back the reference the broad phase took when the object entered. */                                      \
    X(T, void, m_pfnReleaseGameObject, (OBJ_cl_GameObject* poObject, uint8_t ucFlag))                                 \
    /* The object table: slot number to object and back. */                                                           \
    X(T, OBJ_cl_GameObject*, m_pfnObjectBySlot, (long lSlot))                                                         \
    X(T, long, m_pfnSlotOfObject, (const OBJ_cl_GameObject* poObject))

struct COL_st_SweepServices {
#define COL_SWEEP_SERVICE_FIELD(T, type, field, params) type(*field) params;
    COL_SWEEP_SERVICES(COL_SWEEP_SERVICE_FIELD, COL_st_SweepServices)
#undef COL_SWEEP_SERVICE_FIELD
};
extern COL_st_SweepServices COL_g_stSweepServices;
// The table before start-up fills it and after shutdown clears it: every
// entry does nothing (engine/foundation/debug/ENG_ServiceDefaults.h).
extern const COL_st_SweepServices COL_k_stDefaultSweepServices;

// The engine's broad phase; null outside the collision module's life.
extern COL_st_SweepAndPrune* COL_g_poSweepAndPrune;

// ---- Life -----------------------------------------------------------------------------
// A zeroed record (rebuild counter 3, growth factor 2.0) on the engine heap.
COL_st_SweepAndPrune* COL_fn_poCreateSweepAndPrune();
// Frees the pair table, the mark array, both pending lists and the record.
void COL_fn_vDeleteSweepAndPrune(COL_st_SweepAndPrune* poSap);
// Relocation step: the pair table, the mark array, both pending lists and the
// object pointers in them.
void COL_fn_vRelocateSweepAndPrune(COL_st_SweepAndPrune* poSap);

// ---- Objects --------------------------------------------------------------------------
// Enters an object with a box (identity 0x200), status 0x8 clear and index -1;
// anything else is ignored, and so is an object offered to a full broad phase
// (4096 entries: it stays out, index -1, no reference taken).
void COL_fn_vAddToSweepAndPrune(COL_st_SweepAndPrune* poSap, OBJ_cl_GameObject* poObject);
// Removes one object at once; true when it was entered. An object that was not
// entered is taken off the pending-add list when it is there.
bool COL_fn_bRemoveFromSweepAndPrune(COL_st_SweepAndPrune* poSap, OBJ_cl_GameObject* poObject);
// Removes every object of the pending-removal list in one pass.
void COL_fn_vFlushSweepRemovals(COL_st_SweepAndPrune* poSap);
// Clears the adds-deferred flag, flushes the removals when they were deferred,
// then enters every object of the pending-add list and frees that list.
void COL_fn_vFlushSweepDeferred(COL_st_SweepAndPrune* poSap);
// Copies the object's current box into the entry, refreshes its wants-links
// byte and marks the broad phase dirty (COL_g_poSweepAndPrune).
void COL_fn_vUpdateSweepBox(uint32_t ulIndex, OBJ_cl_GameObject* poObject);
// Sets every entered object's index to -1 and empties the broad phase, without
// giving back references.
void COL_fn_vClearSweepAndPrune(COL_st_SweepAndPrune* poSap);

// ---- The step and its parts -------------------------------------------------------------
// Squeezes and compacts when the counters say so, then re-sorts the three
// lists when some box changed.
void COL_fn_vSweepAndPruneStep(COL_st_SweepAndPrune* poSap);
// Pair update for two endpoints (codes) that changed order on the axis of the
// given bit (1, 2 or 4).
void COL_fn_vSweepSwapUpdate(COL_st_SweepAndPrune* poSap, uint16_t uwCodeA, uint16_t uwCodeB, uint8_t ucAxisBit);
void COL_fn_vResortSweepAxis(COL_st_SweepAndPrune* poSap, uint32_t ulAxis);
void COL_fn_vSqueezeSweepAxes(COL_st_SweepAndPrune* poSap);
void COL_fn_vCompactSweepEntries(COL_st_SweepAndPrune* poSap);
// Grows the mark array and the pair table (256 at first, then by the growth
// factor), zero-filling the new part of the table.
void COL_fn_vGrowSweepPairTable(COL_st_SweepAndPrune* poSap);
// Slot of the endpoint with this code on the axis, -1 when it is absent. The
// value is the entry's box value of that endpoint (the search starts there).
int32_t COL_fn_lFindSweepEndpoint(const COL_st_SweepAndPrune* poSap, uint32_t ulAxis, uint16_t uwCode, float fValue);

// ---- Pair masks -----------------------------------------------------------------------------
// Pair number of entries a and b (a != b).
inline uint32_t COL_fn_ulSweepPairNumber(uint32_t ulA, uint32_t ulB) {
    const uint32_t i = ulA > ulB ? ulA : ulB;
    const uint32_t j = ulA > ulB ? ulB : ulA;
    return i * (i - 1) / 2 + j;
}
inline uint8_t COL_fn_ucGetSweepPairMask(const uint8_t* pucTable, uint32_t ulPair) {
    const uint8_t b = pucTable[ulPair >> 1];
    return (ulPair & 1) ? uint8_t(b >> 4) : uint8_t(b & 0x0F);
}
// Mask of entries a and b of the broad phase; 0 beyond the table.
uint8_t COL_fn_ucSweepPairMask(const COL_st_SweepAndPrune* poSap, uint32_t ulA, uint32_t ulB);
