#pragma once
// The dust effects' device buffers, held by the renderer context: a ring of
// four dynamic vertex buffers of 50 billboard quads each (4 vertices of 56
// bytes a quad) with the ring's current index, and one index buffer of 50
// quads. They live in the device's default pool, so they are released
// before a device reset and made again after it.
#include <cstdint>

struct GDRV_st_RendererContext;

constexpr uint32_t PAR_C_DustQuads = 50;
constexpr uint32_t PAR_C_DustVertexBytes = 56;
constexpr uint32_t PAR_C_DustVertexRecords = 4 * PAR_C_DustQuads;                            // 200
constexpr uint32_t PAR_C_DustVertexBufferBytes = PAR_C_DustVertexRecords * PAR_C_DustVertexBytes;   // 11200
constexpr uint32_t PAR_C_DustIndices = 6 * PAR_C_DustQuads;                                  // 300

// Makes the four vertex buffers and the index buffer (quad q: 4q, 4q+1,
// 4q+2, 4q+2, 4q+1, 4q+3), sets the vertex capacity and starts the ring at
// 0. A buffer the device refuses stays null.
void PAR_fn_vCreateDustBuffers(GDRV_st_RendererContext* pstContext);
// Releases the five buffers; the capacity and the ring index stay.
void PAR_fn_vReleaseDustBuffers(GDRV_st_RendererContext* pstContext);
// The destruction: the buffers and the two dust lists go.
void PAR_fn_vForgetDustRecords(GDRV_st_RendererContext* pstContext);
// Relocation step of the five buffer references and the two lists.
void PAR_fn_vRelocateDustBuffers(GDRV_st_RendererContext* pstContext);
