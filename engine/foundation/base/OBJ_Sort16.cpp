// The object module's sorts of 16-bit values (kept low for the sound interface).
#include "engine/foundation/base/detail/OBJ_Sort16.h"

#include <cstring>

#include "engine/foundation/base/detail/BAS_Sort.h"

namespace {

// Each value is its own sort key, widened without a sign, so 0xFFFF becomes 65535 and not -1.
uint32_t Sort16Key(const void* record) {
    uint16_t v;
    std::memcpy(&v, record, sizeof v);
    return v;
}

}  // namespace

void OBJ_fn_vSortKeys16(uint16_t* puwValues, uint32_t ulCount) {
    // Zero or one value is already in order, so neither sort is called.
    if (ulCount <= 1) return;
    // A count equal to OBJ_k_SortByKeyMax still takes the small sort.
    if (ulCount <= OBJ_k_SortByKeyMax)
        OBJ_fn_vSortByKey16(puwValues, ulCount);
    else
        OBJ_fn_vRadixSort16(puwValues, ulCount);
}

void OBJ_fn_vSortByKey16(uint16_t* puwValues, uint32_t ulCount) {
    BAS_fn_vSortSmall(puwValues, sizeof(uint16_t), ulCount, Sort16Key);
}

void OBJ_fn_vRadixSort16(uint16_t* puwValues, uint32_t ulCount) {
    BAS_fn_vRadixSortKey16(puwValues, sizeof(uint16_t), ulCount, Sort16Key);
}
