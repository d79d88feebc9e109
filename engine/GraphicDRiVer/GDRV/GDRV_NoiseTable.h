#pragma once
// The renderer's noise table: 2,052 floats in [-5, 5] drawn from the C
// run-time generator, which the renderer's wave and flicker effects read.
#include <cstdint>

constexpr uint32_t GDRV_k_NoiseValueCount = 2052;

// The holder the rendering layer keeps: the table and its count.
struct GDRV_st_NoiseTable {
    float* m_pfValues;   // engine heap, or null
    uint32_t m_ulCount;
};

// Fills the holder with a new table: each value rand() x 10 / 32767 - 5.
void GDRV_fn_vCreateNoiseTable(GDRV_st_NoiseTable* pstHolder);
// Frees the table; the holder stays, empty.
void GDRV_fn_vFreeNoiseTable(GDRV_st_NoiseTable* pstHolder);
