#pragma once
// The object module's sorts of 16-bit values. They lie in the base module
// because the game sound interface, below the object module, sorts with them too.
#include <cstdint>

// Above this count the radix sort is used.
constexpr uint32_t OBJ_k_SortByKeyMax = 59;
// Ascending: nothing for n <= 1, the exchange sort up to 59, the radix sort above.
void OBJ_fn_vSortKeys16(uint16_t* puwValues, uint32_t ulCount);
void OBJ_fn_vSortByKey16(uint16_t* puwValues, uint32_t ulCount);
// Two stable byte passes; scratch on the stack up to 2,048 values.
void OBJ_fn_vRadixSort16(uint16_t* puwValues, uint32_t ulCount);
