/*
 * Allocates and frees a table of random floats kept by a holder, where a null pointer means that
 * there is no table.
 */
#include "engine/GraphicDRiVer/GDRV/GDRV_NoiseTable.h"

#include "engine/MEMory/MEM.h"
#include "platform/kernel/kernel.h"

void GDRV_fn_vCreateNoiseTable(GDRV_st_NoiseTable* pstHolder) {
    // A holder that has a table keeps it rather than losing it.
    if (!pstHolder || pstHolder->m_pfValues) return;
    auto* values = static_cast<float*>(MEM_fn_pvAlloc(GDRV_k_NoiseValueCount * sizeof(float)));
    // A random number of 0 gives -5 and 32767 gives 5.
    for (uint32_t i = 0; i < GDRV_k_NoiseValueCount; ++i)
        values[i] = static_cast<float>(CRT_rand()) * 10.0f / 32767.0f - 5.0f;
    pstHolder->m_pfValues = values;
    pstHolder->m_ulCount = GDRV_k_NoiseValueCount;
}

void GDRV_fn_vFreeNoiseTable(GDRV_st_NoiseTable* pstHolder) {
    if (!pstHolder || !pstHolder->m_pfValues) return;
    MEM_fn_vFree(pstHolder->m_pfValues);
    // Clearing the pointer lets the holder be filled again and makes a second free do nothing.
    pstHolder->m_pfValues = nullptr;
    pstHolder->m_ulCount = 0;
}
