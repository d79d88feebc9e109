#pragma once
// The dust effects' device buffers, held by the renderer context: a ring of
// four dynamic vertex buffers of 50 billboard quads each (4 vertices of 56
// bytes a quad) with the ring's current index, and one index buffer of 50
// quads. The vertex buffers live in the device's default pool, so all five
// are released before a device reset and made again after it (the
// renderer's reset callbacks).
#include <cstdint>

struct GDRV_st_RendererContext;

constexpr uint32_t PAR_C_DustQuads = 50;
constexpr uint32_t PAR_C_DustVertexBytes = 56;
constexpr uint32_t PAR_C_DustVertexRecords = 4 * PAR_C_DustQuads;                            // 200
constexpr uint32_t PAR_C_DustVertexBufferBytes = PAR_C_DustVertexRecords * PAR_C_DustVertexBytes;   // 11200
constexpr uint32_t PAR_C_DustIndices = 6 * PAR_C_DustQuads;                                  // 300

// Makes the four dynamic vertex buffers and the managed index buffer (quad
// q: 4q, 4q+1, 4q+2, 4q+2, 4q+1, 4q+3), each held once, sets the vertex
// capacity (200) and starts the ring at 0. A buffer the device refuses
// stays null; the indices are written only when the lock succeeds.
void DFX_fn_vCreateDustBuffers(GDRV_st_RendererContext* pstContext);
// Releases the five buffers and sets the vertex capacity to 0.
void DFX_fn_vReleaseDustBuffers(GDRV_st_RendererContext* pstContext);
// The destruction: the buffers and the two dust lists go.
void DFX_fn_vForgetDustRecords(GDRV_st_RendererContext* pstContext);
// Relocation step of the five buffer references and the two lists.
void DFX_fn_vRelocateDustBuffers(GDRV_st_RendererContext* pstContext);
