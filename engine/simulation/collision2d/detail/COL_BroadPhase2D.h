#pragma once
// The broad phase of a 2D collision set: a sweep over x intervals, with the
// y intervals beside them. Edges are the static part, sorted once and kept
// until the set's walls change; disks are the dynamic part, rebuilt and
// sorted on every call.
#include <cstdint>

#include "engine/simulation/collision2d/detail/COL_Set2D.h"

struct COL_st_DiskWork;

// Starts (x and y minima) are lowered by this so that touching boxes pair.
constexpr float COL_k_IntervalMargin = 1e-6f;
// Lists at or above this length use the radix sort, below it the exchange sort.
constexpr uint32_t COL_k_RadixSortMin = 60;

// Finds the candidate pairs of the set: disk pairs and disk-edge pairs, with
// disk indexes counted in the member list. The disks' boxes are those of
// their work records (one per member, in member order). A set whose entries
// would not fit the 16-bit entry numbers gets no pairs, with a message.
void COL_fn_vFindPairs(COL_st_Set* pstSet, const COL_st_DiskWork* pstWork);
// The same from bare x-y boxes (one min and max per member disk).
void COL_fn_vFindPairsFromBoxes(COL_st_Set* pstSet, const MATH_st_Vector* pstMin, const MATH_st_Vector* pstMax);
// The sweep over the sorted lists (part of COL_fn_vFindPairs).
void COL_fn_vSweepIntervals(COL_st_Set* pstSet);

// Float bits to their unsigned-sortable form, and back.
uint32_t COL_fn_ulSortableKey(float f);
float COL_fn_fFromSortableKey(uint32_t ulKey);
// Sorts endpoints by key: exchange sort below COL_k_RadixSortMin elements,
// stable least-significant-digit radix sort from there.
void COL_fn_vSortEndpoints(COL_st_Endpoint* pstEndpoints, uint32_t ulCount);
void COL_fn_vExchangeSortEndpoints(COL_st_Endpoint* pstEndpoints, uint32_t ulCount);
void COL_fn_vRadixSortEndpoints(COL_st_Endpoint* pstEndpoints, uint32_t ulCount);

// Prints the lists and pairs on the debug trace (kept for debugging).
void COL_fn_vDumpIntervals(const COL_st_Set* pstSet);
