/*
 * Sizes raw arrays of 12-byte elements; trimming is the same capacity request made with the
 * current element count.
 */
#include "engine/game/world/detail/WOR_Array12.h"

namespace {
constexpr uint32_t kArray12ElementSize = 12;
}  // namespace

void WOR_fn_vReserveArray12(BAS_st_ArrayBase* pstArray, uint32_t n) {
    BAS_fn_vSetCapacityRaw(pstArray, kArray12ElementSize, n);
}

void WOR_fn_vTrimArray12(BAS_st_ArrayBase* pstArray) { WOR_fn_vReserveArray12(pstArray, pstArray->m_ulCount); }
