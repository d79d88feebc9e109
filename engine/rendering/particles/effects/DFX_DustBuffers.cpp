/*
 * Creates, fills, releases and relocates the Direct3D buffers that dust particles are drawn from,
 * all of them held in the renderer context. Creation first releases what the context held, then
 * makes the vertex buffers and one index buffer whose contents are written once. A buffer the
 * device refuses leaves a null pointer in the context.
 */
#include "engine/rendering/particles/effects/detail/DFX_DustBuffers.h"

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV.h"

namespace {

// A held buffer, or null (and nothing held) when the device refused it.
GDRV_st_BufferHandle* DustKeep(GDRV_st_BufferHandle* holder, void (*pfnRelease)(GDRV_st_BufferHandle*)) {
    if (!holder->m_poBuffer) {
        pfnRelease(holder);
        return nullptr;
    }
    // This is the context's own reference; DFX_fn_vReleaseDustBuffers gives it up.
    GDRV_fn_vAddBufferRef(holder);
    return holder;
}

void DustFillIndices(GDRV_st_BufferHandle* holder) {
    IDirect3DIndexBuffer9* buffer = GDRV_fn_pIndexBuffer(holder);
    void* data = nullptr;
    if (!buffer || FAILED(buffer->Lock(0, 0, &data, GDRV_fn_ulBufferLockFlags(holder, false)))) return;
    auto* indices = static_cast<uint16_t*>(data);
    // Each quad has four vertices and two triangles that share the edge v + 1, v + 2 and wind the
    // same way: quad 1 gives 4, 5, 6 and 6, 5, 7. Indices are 16-bit, so PAR_C_DustQuads may be at
    // most 16384, whose last index is 65535.
    for (uint32_t q = 0; q < PAR_C_DustQuads; ++q) {
        const uint32_t v = 4 * q;
        const uint32_t quad[6] = {v, v + 1, v + 2, v + 2, v + 1, v + 3};
        for (uint32_t i = 0; i < 6; ++i) indices[6 * q + i] = static_cast<uint16_t>(quad[i]);
    }
    buffer->Unlock();
}

}  // namespace

void DFX_fn_vCreateDustBuffers(GDRV_st_RendererContext* pstContext) {
    if (!pstContext) return;
    // Releasing first keeps a repeated call from losing the old buffers. It also sets the capacity
    // to 0, so it has to come before the capacity is set below.
    DFX_fn_vReleaseDustBuffers(pstContext);
    // The vertex buffers are rewritten every draw (dynamic, default pool);
    // the indices never change (managed pool).
    constexpr uint32_t kVertexFlags = GDRV_C_BufferDynamic | GDRV_C_BufferWriteOnly;
    constexpr uint32_t kIndexFlags = 0;
    pstContext->m_ulDustVertexCapacity = PAR_C_DustVertexRecords;
    pstContext->m_ulDustBufferIndex = 0;
    for (GDRV_st_BufferHandle*& buffer : pstContext->m_apstDustVertexBuffers)
        buffer = DustKeep(GDRV_fn_pstCreateVertexBuffer(PAR_C_DustVertexBufferBytes, kVertexFlags),
                          GDRV_fn_vReleaseVertexBuffer);
    pstContext->m_pstDustIndexBuffer =
        DustKeep(GDRV_fn_poCreateIndexBuffer(PAR_C_DustIndices, kIndexFlags), GDRV_fn_vReleaseIndexBuffer);
    if (pstContext->m_pstDustIndexBuffer) DustFillIndices(pstContext->m_pstDustIndexBuffer);
}

void DFX_fn_vReleaseDustBuffers(GDRV_st_RendererContext* pstContext) {
    if (!pstContext) return;
    for (GDRV_st_BufferHandle*& buffer : pstContext->m_apstDustVertexBuffers) {
        GDRV_fn_vReleaseVertexBuffer(buffer);
        buffer = nullptr;
    }
    GDRV_fn_vReleaseIndexBuffer(pstContext->m_pstDustIndexBuffer);
    pstContext->m_pstDustIndexBuffer = nullptr;
    // Nothing is drawn into the dust buffers until they are made again.
    pstContext->m_ulDustVertexCapacity = 0;
}

// Goes further than a release: the gathered and drawn record arrays are freed too.
void DFX_fn_vForgetDustRecords(GDRV_st_RendererContext* pstContext) {
    if (!pstContext) return;
    DFX_fn_vReleaseDustBuffers(pstContext);
    BAS_fn_vFreeArray(&pstContext->m_stDustGathered);
    BAS_fn_vFreeArray(&pstContext->m_stDustDrawn);
}

void DFX_fn_vRelocateDustBuffers(GDRV_st_RendererContext* pstContext) {
    GDRV_fn_vRelocatePointerArray(&pstContext->m_stDustGathered);
    GDRV_fn_vRelocatePointerArray(&pstContext->m_stDustDrawn);
    for (GDRV_st_BufferHandle*& buffer : pstContext->m_apstDustVertexBuffers) GDRV_fn_vRelocateBufferRef(&buffer);
    GDRV_fn_vRelocateBufferRef(&pstContext->m_pstDustIndexBuffer);
}
