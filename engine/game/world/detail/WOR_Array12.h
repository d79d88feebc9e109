#pragma once
// Capacity steps of the world code's growable arrays of 12-byte elements.
#include <cstdint>

#include "engine/foundation/base/BAS.h"

// The capacity of an array of 12-byte elements: the block's byte size
// rounded up to a multiple of 16; 0 frees the array. Never below the count.
void WOR_fn_vReserveArray12(BAS_st_ArrayBase* pstArray, uint32_t n);
// The capacity brought down to the count (as rounded above), the elements kept.
void WOR_fn_vTrimArray12(BAS_st_ArrayBase* pstArray);
