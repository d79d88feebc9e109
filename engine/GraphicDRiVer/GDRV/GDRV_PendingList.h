#pragma once
// The renderer's pending lists: the objects drawn in a view's last pass whose
// results the renderer has still to take in. A list is a pair of parallel
// growable arrays: entry i names a visual (null once the renderer has dropped
// it) and the quadtree link word of that visual's object. The renderer appends
// to the back and takes entries from the front.
#include <cstdint>

#include "engine/base/BAS_Array.h"

struct GFX_st_Visual;

struct GDRV_st_PendingList {
    BAS_st_Array<GFX_st_Visual*> m_stVisuals;
    BAS_st_Array<uint32_t> m_stLinks;
};

// Removes the first n entries of both arrays; the entries behind them move to
// the front in order. n is limited to the entries there are.
void GDRV_fn_vDropLeadingEntries(GDRV_st_PendingList* pstList, uint32_t ulCount);
// Frees both arrays (the visuals are not the list's).
void GDRV_fn_vFreePendingList(GDRV_st_PendingList* pstList);
// Relocation step of the two arrays and of the visual pointers they hold.
void GDRV_fn_vRelocatePendingList(GDRV_st_PendingList* pstList);
