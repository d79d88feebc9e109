#pragma once
// The text context's glyph buffer pool: vertex and index buffer pairs reused
// by the world-text builder, by character capacity (four 64-byte vertices and
// six indices a character).
#include <cstdint>

struct GDRV_st_TextContext;
struct GDRV_st_GlyphBuffers;

constexpr uint32_t GRO_C_GlyphVertexSize = 64;

// A free pair of exactly that capacity, else the smallest larger one, else a
// new one; marked with the context's stamp and returned with one temporary
// reference to each buffer, which GRO_fn_vReleaseGlyphBuffers gives back.
// Null when the buffers cannot be made.
GDRV_st_GlyphBuffers* GRO_fn_poFindElementByMaterial(GDRV_st_TextContext* pstContext, uint32_t ulCharacters);
void GRO_fn_vReleaseGlyphBuffers(GDRV_st_GlyphBuffers* pstPair);
// Releases every pair and the pool's array.
void GRO_fn_vReleaseGlyphBufferPool(GDRV_st_TextContext* pstContext);
// Relocation step of the pool: its array and each pair's buffer references.
void GRO_fn_vRelocateGlyphBufferPool(GDRV_st_TextContext* pstContext);
