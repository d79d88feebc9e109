#pragma once
// The shared quad index buffer: 5120 quads, quad q (vertices 4q to 4q+3)
// the triangles (4q, 4q+1, 4q+2) and (4q+3, 4q, 4q+2). Driver data: the
// renderer context's creation makes it, the interface and screen drawing
// below the renderer draw with it.
#include <cstdint>

struct GDRV_st_BufferHandle;

constexpr uint32_t GDRV_C_QuadIndexBufferQuads = 5120;
constexpr uint32_t GDRV_C_QuadIndexBufferIndices = 6 * GDRV_C_QuadIndexBufferQuads;   // 30720, 61440 bytes

// Null while no renderer context exists.
extern GDRV_st_BufferHandle* GDRV_g_pstQuadIndexBuffer;

// Makes the buffer when there is none (managed pool, one reference) and
// writes the quads. A buffer the device refuses leaves a holder without
// index count; a failed lock leaves it unfilled.
void GDRV_fn_vCreateQuadIndexBuffer();
// Drops the reference (the buffer goes at count 0) and clears the global.
void GDRV_fn_vReleaseQuadIndexBuffer();
void GDRV_fn_vRelocateQuadIndexBuffer();
