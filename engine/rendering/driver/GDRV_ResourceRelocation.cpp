// Relocation steps of the driver's records: every pointer into the engine
// heap is translated after a compaction, and every record reached is marked
// so that a record shared by several owners is visited once.
#include "engine/rendering/driver/detail/GDRV_Driver.h"
#include "engine/rendering/driver/detail/GDRV_Resources.h"
#include "engine/rendering/driver/detail/GDRV_ShaderHandle.h"
#include "engine/rendering/driver/detail/GDRV_SwapChain.h"
#include "engine/foundation/memory/MEM.h"

namespace {

// Moves the owner's field to the new address first, because the follow check and the mark must
// look at the record's new place. The result of the mark is dropped: nothing behind these records
// is walked here, so a second owner only needs its own field translated.
template <class T> void RelocateAndMark(T** field) {
    MEM_fn_vRelocate(*field);
    if (MEM_fn_bShouldFollow(*field)) MEM_fn_bBeginRelocation(*field);
}

}  // namespace

void GDRV_fn_vRelocateSurfaceRef(GDRV_st_Handle** ppstField) { RelocateAndMark(ppstField); }
void GDRV_fn_vRelocateVertexBufferRef(GDRV_st_Handle** ppstField) { RelocateAndMark(ppstField); }
void GDRV_fn_vRelocatePixelShaderRef(GDRV_st_ShaderHandle** ppstField) { RelocateAndMark(ppstField); }
void GDRV_fn_vRelocateVertexShaderRef(GDRV_st_ShaderHandle** ppstField) { RelocateAndMark(ppstField); }

void GDRV_fn_vRelocateSurfacePair(GDRV_st_RenderTargetEntry* pstPair) {
    GDRV_fn_vRelocateSurfaceRef(&pstPair->m_pstColour);
    GDRV_fn_vRelocateSurfaceRef(&pstPair->m_pstDepth);
}

void GDRV_fn_vRelocateDriver(GDRV_cl_Driver* pstDriver) {
    // A driver that is already marked is left alone, since a second walk would translate fields
    // that already hold new addresses.
    if (!MEM_fn_bBeginRelocation(pstDriver)) return;
    // Only the table block is translated. Its entries are Direct3D interfaces, which do not live
    // in the engine heap.
    RelocateAndMark(&pstDriver->m_ppstVertexDeclarations);
    for (uint32_t i = 0; i < pstDriver->m_ulRenderTargetCount && i < GDRV_C_RenderTargetStackSize; ++i) {
        GDRV_fn_vRelocateSurfacePair(&pstDriver->m_astRenderTargets[i]);
    }
    GDRV_fn_vRelocatePixelShaderRef(&pstDriver->m_pstPassThroughPixelShader);
    BAS_fn_vRelocateArrayData(&pstDriver->m_stResetCallbacks);
    // Read the data pointer only after BAS_fn_vRelocateArrayData has run; the loop writes into the
    // elements through it.
    auto* callbacks = static_cast<GDRV_st_ResetCallback*>(pstDriver->m_stResetCallbacks.m_pvData);
    for (uint32_t i = 0; i < pstDriver->m_stResetCallbacks.m_ulCount; ++i) {
        MEM_fn_vRelocate(callbacks[i].m_pvFirst);
        MEM_fn_vRelocate(callbacks[i].m_pvSecond);
    }
    BAS_fn_vRelocateArrayData(&pstDriver->m_stFreeQueryIndices);
    BAS_fn_vRelocateArray(&pstDriver->m_stOcclusionQueries);
    GDRV_fn_vRelocateVideoSettings(&pstDriver->m_stVideoSettings);
    GDRV_fn_vRelocateSwapChains(pstDriver);
    RelocateAndMark(&pstDriver->m_pstCaps);
    RelocateAndMark(&pstDriver->m_pstPresentParameters);
}

void GDRV_fn_vRelocateDriverOnce() {
    // The global is translated before it is tested and passed on, so the walk starts from the new
    // address.
    MEM_fn_vRelocate(GDRV_g_pstDriver);
    if (GDRV_g_pstDriver != nullptr) GDRV_fn_vRelocateDriver(GDRV_g_pstDriver);
}
