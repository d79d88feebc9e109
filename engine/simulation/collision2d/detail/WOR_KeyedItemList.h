#pragma once
// Keyed item lists (bigfile type 0xDF4): a reference-counted list of items,
// each a record loaded by its key. Objects with a collision object hold one
// and select an entry of it; the list is the collision model's record.
#include <cstdint>

#include "engine/foundation/bigfile/BIG.h"
#include "engine/simulation/collision2d/detail/COL_CollisionModel.h"

constexpr uint16_t WOR_k_KeyedItemListType = 0xDF4;
// Value passed with each item's request.
constexpr uintptr_t WOR_k_KeyedItemRequestUser = 2;

// Same record: {reference count, item count, second count, item array}.
using WOR_st_KeyedItemList = COL_st_CollisionModel;

// Loader of type 0xDF4. The payload (after the entry's key list) is u16 item
// count, u16 second count, then one 32-bit key per item. A list whose item
// keys do not fit in the payload is refused (null). Each item is requested
// into its slot of the array; an item that cannot be asked for stays null.
void* WOR_fn_pstLoadKeyedItemList(int32_t lEntry, const LOA_st_LoadContext& roContext);
// Reads a list from an opened entry; with bRequest false nothing is asked of
// the loader. Null when refused (or the record did not open).
WOR_st_KeyedItemList* WOR_fn_pstReadKeyedItemList(LOA_cl_Record& roRecord, bool bRequest);
