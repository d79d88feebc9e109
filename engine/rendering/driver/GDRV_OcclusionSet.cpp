/*
 * Keeps a unit box in a vertex and an index buffer together with a pool of free occlusion query
 * indices. GDRV_fn_lTakeQueryIndex and GDRV_fn_vGiveBackQueryIndex work on the global set and use
 * the pool as a stack, which is refilled in batches when it runs empty. Creation takes a reference
 * on both buffers; release drops them, along with the queries that are in the pool at that time.
 */
#include "engine/rendering/driver/detail/GDRV_OcclusionSet.h"

#include <cstring>

#include "engine/rendering/driver/detail/GDRV_Buffer.h"
#include "engine/rendering/driver/detail/GDRV_Driver.h"
#include "engine/rendering/driver/detail/GDRV_ResourceHolders.h"
#include "engine/foundation/memory/MEM.h"

GDRV_st_OcclusionSet* GDRV_g_pstOcclusionSet = nullptr;

// Corners 0 to 3 lie at y = -0.5, and corner i + 4 is straight above corner i.
const float GDRV_k_afUnitBoxVertices[GDRV_C_OcclusionBoxVertices * 3] = {
    -0.5f, -0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f,
    -0.5f, 0.5f,  -0.5f, 0.5f, 0.5f,  -0.5f, 0.5f, 0.5f,  0.5f, -0.5f, 0.5f,  0.5f,
};
// Two triangles for each of the six faces, 36 indices, which depend on the corner order above.
const uint16_t GDRV_k_auwUnitBoxIndices[GDRV_C_OcclusionBoxIndices] = {
    0, 1, 2, 0, 2, 3, 0, 3, 7, 0, 7, 4, 7, 6, 5, 7, 5, 4, 2, 1, 5, 2, 5, 6, 3, 2, 6, 3, 6, 7, 1, 0, 4, 1, 4, 5,
};

GDRV_st_OcclusionSet* GDRV_fn_poCreateOcclusionSet(GDRV_st_OcclusionSet* pstSet) {
    pstSet->m_pstBoxVertices = GDRV_fn_pstCreateVertexBuffer(sizeof GDRV_k_afUnitBoxVertices, 0);
    GDRV_fn_vAddBufferRef(pstSet->m_pstBoxVertices);
    void* data = nullptr;
    if (GDRV_fn_bLockVertexBufferHolder(pstSet->m_pstBoxVertices, &data, 0, 0, 0)) {
        std::memcpy(data, GDRV_k_afUnitBoxVertices, sizeof GDRV_k_afUnitBoxVertices);
        GDRV_fn_vUnlockVertexBufferHolder(pstSet->m_pstBoxVertices);
    }
    pstSet->m_pstBoxIndices = GDRV_fn_poCreateIndexBuffer(GDRV_C_OcclusionBoxIndices, 0);
    GDRV_fn_vAddBufferRef(pstSet->m_pstBoxIndices);
    if (GDRV_fn_bLockIndexBufferHolder(pstSet->m_pstBoxIndices, GDRV_C_OcclusionBoxIndices, &data, 0)) {
        std::memcpy(data, GDRV_k_auwUnitBoxIndices, sizeof GDRV_k_auwUnitBoxIndices);
        GDRV_fn_vUnlockIndexBufferHolder(pstSet->m_pstBoxIndices);
    }
    return pstSet;
}

void GDRV_fn_vAddOcclusionQueries(GDRV_st_OcclusionSet* pstSet, uint32_t ulCount) {
    // Room for the whole batch comes first, so the pushes below need not grow the array step by
    // step.
    BAS_fn_vReserveAtLeast(&pstSet->m_stFreeQueries, BAS_fn_ulGetCount(&pstSet->m_stFreeQueries) + ulCount);
    for (uint32_t i = 0; i < ulCount; ++i) {
        const auto index = static_cast<uint32_t>(GDRV_fn_lNewQueryIndex());
        BAS_fn_ulPushValue(&pstSet->m_stFreeQueries, &index);
    }
}

int32_t GDRV_fn_lTakeQueryIndex() {
    GDRV_st_OcclusionSet* set = GDRV_g_pstOcclusionSet;
    if (!set) return -1;
    BAS_st_Array<uint32_t>* free = &set->m_stFreeQueries;
    if (!BAS_fn_ulGetCount(free)) GDRV_fn_vAddOcclusionQueries(set, GDRV_C_OcclusionQueriesAdded);
    // The last index in the list is taken, so one just given back is the next to be used.
    return static_cast<int32_t>(*BAS_fn_pGetElement(free, --free->m_ulCount));
}

void GDRV_fn_vGiveBackQueryIndex(int32_t lIndex) {
    // The -1 that GDRV_fn_lTakeQueryIndex returns without a set can be handed back here without
    // effect.
    if (!GDRV_g_pstOcclusionSet || lIndex < 0) return;
    const auto index = static_cast<uint32_t>(lIndex);
    BAS_fn_ulPushValue(&GDRV_g_pstOcclusionSet->m_stFreeQueries, &index);
}

void GDRV_fn_vReleaseOcclusionSet(GDRV_st_OcclusionSet* pstSet) {
    GDRV_fn_vReleaseVertexBuffer(pstSet->m_pstBoxVertices);
    pstSet->m_pstBoxVertices = nullptr;
    GDRV_fn_vReleaseIndexBuffer(pstSet->m_pstBoxIndices);
    pstSet->m_pstBoxIndices = nullptr;
    // Indices still handed out are not in the list and are not freed here, so they need to be
    // given back first.
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(&pstSet->m_stFreeQueries); ++i)
        GDRV_fn_vFreeOcclusionQuery(*BAS_fn_pGetElement(&pstSet->m_stFreeQueries, i));
    BAS_fn_vFreeArray(&pstSet->m_stFreeQueries);
}

void GDRV_fn_vRelocateOcclusionSet(GDRV_st_OcclusionSet* pstSet) {
    if (!pstSet || !MEM_fn_bBeginRelocation(pstSet)) return;
    GDRV_fn_vRelocateBufferRef(&pstSet->m_pstBoxVertices);
    GDRV_fn_vRelocateBufferRef(&pstSet->m_pstBoxIndices);
    BAS_fn_vRelocateArrayData(&pstSet->m_stFreeQueries);
}
