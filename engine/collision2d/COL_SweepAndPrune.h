#pragma once
// The Sweep and Prune broad phase as the object module uses it: a table of
// entries with their boxes, the packed table of per-pair overlap states, the
// dirty flag with its step, and the busy flags with their pending lists.
//
// The structure knows its entries, not the objects behind them: each entry
// keeps the table slot of its object, and the object module, which owns the
// overlap lists, installs the two calls made back to it (a pair starts or
// stops overlapping; the pending lists may be applied).
#include <cstdint>

#include "engine/base/BAS_Array.h"
#include "engine/geometry/GEO_Shapes.h"

struct OBJ_cl_GameObject;

constexpr uint32_t COL_k_SweepEntry_Max = 4096;
// Pair state: one bit per axis on which the two boxes overlap.
constexpr uint8_t COL_k_SweepPairOverlapping = 7;

struct COL_st_SweepEntry {
    MATH_st_Vector stMin;
    MATH_st_Vector stMax;
    uint8_t ucUsed;
    uint8_t ucOverlapList;   // the object keeps an overlap list
    uint16_t uwSlot;         // the object's slot in the object table
};

struct COL_st_SweepAndPrune;
// A pair of used entries (j > i) starts (bOverlap) or stops overlapping.
using COL_tdpfn_SweepPairChanged = void (*)(COL_st_SweepAndPrune* pstSap, uint32_t ulJ, uint32_t ulI, bool bOverlap);
// Called at the end of a step, once the busy flags are down.
using COL_tdpfn_SweepApplyPending = void (*)(COL_st_SweepAndPrune* pstSap);

struct COL_st_SweepAndPrune {
    COL_st_SweepEntry* m_pstEntries;   // room for m_ulCapacity entries
    uint32_t m_ulCapacity;
    uint32_t m_ulEntryCount;           // one past the highest entry ever used
    uint32_t m_ulFreeCursor;           // lowest entry that is not used
    uint8_t m_ucDirty;
    uint8_t m_ucInsertionBusy;
    uint8_t m_ucRemovalBusy;
    uint8_t* m_pucPairStates;          // 3-bit states, two to a byte
    BAS_st_Array<OBJ_cl_GameObject*> m_stPendingInsertions;
    BAS_st_Array<OBJ_cl_GameObject*> m_stPendingRemovals;
    COL_tdpfn_SweepPairChanged m_pfnPairChanged;
    COL_tdpfn_SweepApplyPending m_pfnApplyPending;
};

// The structure of the running world; null when there is none.
extern COL_st_SweepAndPrune* COL_g_pstSweepAndPrune;

// A structure for at most ulCapacity entries (COL_k_SweepEntry_Max when 0 or
// above it), on the engine heap.
COL_st_SweepAndPrune* COL_fn_pstNewSweepAndPrune(uint32_t ulCapacity);
void COL_fn_vDeleteSweepAndPrune(COL_st_SweepAndPrune* pstSap);

// Position of pair (j, i), j > i, in the pair-state table.
inline uint32_t COL_fn_ulSweepPairIndex(uint32_t ulJ, uint32_t ulI) { return ulI + ulJ * (ulJ - 1) / 2; }
uint8_t COL_fn_ucGetPairState(const uint8_t* pucStates, uint32_t ulPosition);
void COL_fn_vSetPairState(uint8_t* pucStates, uint32_t ulPosition, uint8_t ucState);

// Takes the entry at the free cursor; -1 when every entry is used. The pair
// states of the new entry start at 0 (no overlap) and the structure is dirty.
int32_t COL_fn_lTakeSweepEntry(COL_st_SweepAndPrune* pstSap, const GEO_st_Box* pstBox, uint8_t ucOverlapList,
                               uint16_t uwSlot);
// Gives an entry back; its pair states become 0 without any call back.
void COL_fn_vFreeSweepEntry(COL_st_SweepAndPrune* pstSap, uint32_t ulEntry);
// New box and overlap-list byte of an entry; the structure becomes dirty.
void COL_fn_vSetSweepEntryBox(COL_st_SweepAndPrune* pstSap, uint32_t ulEntry, const GEO_st_Box* pstBox,
                              uint8_t ucOverlapList);
// One update: the pair states of all used entries are brought up to date and
// every pair whose full overlap starts or ends is reported. Then the pending
// lists may be applied.
void COL_fn_vSweepAndPruneStep(COL_st_SweepAndPrune* pstSap);
void COL_fn_vRelocateSweepAndPrune(COL_st_SweepAndPrune* pstSap);
