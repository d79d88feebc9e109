/*
 * Builds one shared index buffer that lets quads of four consecutive vertices be drawn as triangle
 * pairs, and releases or relocates it through the global pointer.
 */
#include "engine/rendering/driver/detail/GDRV_QuadIndexBuffer.h"

#include "engine/rendering/driver/detail/GDRV_Buffer.h"

GDRV_st_BufferHandle* GDRV_g_pstQuadIndexBuffer = nullptr;

void GDRV_fn_vCreateQuadIndexBuffer() {
    if (GDRV_g_pstQuadIndexBuffer) return;
    GDRV_st_BufferHandle* holder = GDRV_fn_poCreateIndexBuffer(GDRV_C_QuadIndexBufferIndices, 0);
    GDRV_fn_vAddBufferRef(holder);
    GDRV_g_pstQuadIndexBuffer = holder;
    IDirect3DIndexBuffer9* buffer = GDRV_fn_pIndexBuffer(holder);
    void* data = nullptr;
    if (!buffer || FAILED(buffer->Lock(0, 0, &data, GDRV_fn_ulBufferLockFlags(holder, false)))) return;
    auto* indices = static_cast<uint16_t*>(data);
    for (uint32_t q = 0; q < GDRV_C_QuadIndexBufferQuads; ++q) {
        // Indices are 16 bits wide, so 4 * q + 3 must not pass 65535: at most 16384 quads.
        const auto v = static_cast<uint16_t>(4 * q);
        // Quad 1 gives 4, 5, 6, 7, 4, 6: two triangles with the same winding that share the
        // diagonal from 4 to 6.
        const uint16_t quad[6] = {v, static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 2),
                                  static_cast<uint16_t>(v + 3), v, static_cast<uint16_t>(v + 2)};
        for (uint32_t i = 0; i < 6; ++i) indices[6 * q + i] = quad[i];
    }
    buffer->Unlock();
}

void GDRV_fn_vReleaseQuadIndexBuffer() {
    GDRV_st_BufferHandle* holder = GDRV_g_pstQuadIndexBuffer;
    GDRV_g_pstQuadIndexBuffer = nullptr;
    GDRV_fn_vReleaseIndexBuffer(holder);
}

void GDRV_fn_vRelocateQuadIndexBuffer() { GDRV_fn_vRelocateBufferRef(&GDRV_g_pstQuadIndexBuffer); }
