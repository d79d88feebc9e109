/*
 * Keeps one shared dynamic vertex stream and a set of spare vertex buffers in globals, and carries
 * them through creation, device reset, relocation and release. Creation and the after-reset
 * callback both make the stream first and then fill the empty spare slots. The before-reset
 * callback is a full release.
 */
#include "engine/rendering/particles/effects/detail/TRL_TrailBuffers.h"

#include "engine/rendering/driver/GDRV_DeviceResources.h"

GDRV_st_DynamicStream TRL_g_stSharedStream{};
GDRV_st_BufferHandle* TRL_g_apstSpareBuffers[TRL_k_SpareBufferCount] = {};
uint32_t TRL_g_ulSpareIndex = 0;

namespace {

void MakeSpareBuffers() {
    for (GDRV_st_BufferHandle*& buffer : TRL_g_apstSpareBuffers) {
        // Filled slots are kept, so a repeated call adds no second reference and only retries
        // slots whose creation failed.
        if (buffer) continue;
        buffer = GDRV_fn_pstCreateVertexBuffer(TRL_k_SharedStreamBytes, GDRV_C_BufferDynamic | GDRV_C_BufferWriteOnly);
        if (buffer) GDRV_fn_vAddBufferRef(buffer);
    }
    TRL_g_ulSpareIndex = 0;
}

void ReleaseSpareBuffers() {
    for (GDRV_st_BufferHandle*& buffer : TRL_g_apstSpareBuffers) {
        GDRV_fn_vReleaseVertexBuffer(buffer);
        // Without the null, MakeSpareBuffers would take the slot as filled and keep the released
        // handle.
        buffer = nullptr;
    }
}

}  // namespace

void TRL_fn_vCreateTrailBuffers() {
    if (TRL_g_stSharedStream.m_pstBuffer) return;
    GDRV_fn_vCreateDynamicStream(&TRL_g_stSharedStream, TRL_k_SharedStreamBytes);
    MakeSpareBuffers();
}

void TRL_fn_vReleaseTrailBuffers() {
    GDRV_fn_vReleaseDynamicStream(&TRL_g_stSharedStream);
    ReleaseSpareBuffers();
}

void TRL_fn_vTrailBuffersBeforeReset(void*, void*) { TRL_fn_vReleaseTrailBuffers(); }

void TRL_fn_vTrailBuffersAfterReset(void*, void*) {
    // Only a stream that existed before the reset is made again.
    if (TRL_g_stSharedStream.m_ulBufferSize && !TRL_g_stSharedStream.m_pstBuffer) {
        // The size comes from the stream's own record, while the spares use the constant.
        GDRV_fn_vCreateDynamicStream(&TRL_g_stSharedStream, TRL_g_stSharedStream.m_ulBufferSize);
        MakeSpareBuffers();
    }
}

void TRL_fn_vRelocateTrailBuffers() {
    GDRV_fn_vRelocateDynamicStream(&TRL_g_stSharedStream);
    // The loop variable is a reference, so &buffer is the address of the array slot itself, not of
    // a copy.
    for (GDRV_st_BufferHandle*& buffer : TRL_g_apstSpareBuffers) GDRV_fn_vRelocateBufferRef(&buffer);
}
