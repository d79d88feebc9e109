#pragma once
// The text-buffer pool of the text context: vertex and index buffer pairs
// sized for a number of glyphs, handed to the world-text builder and taken
// back once they have been left alone for a few frames.
#include <cstdint>

struct GDRV_st_TextContext;
struct GDRV_st_TextBufferEntry;

constexpr uint32_t GDRV_C_TextGlyphVertexBytes = 256;   // four 64-byte vertices
constexpr uint32_t GDRV_C_TextGlyphIndices = 6;

// An entry for G glyphs: a free entry of exactly G, else the first free one
// above G, else a new one (buffers of G glyphs, static, one reference each:
// the pool's). The entry is marked in use and stamped with the frame
// counter; the caller holds the two buffers by references of its own for as
// long as it draws from them. Null for 0 glyphs or more than 16-bit vertex
// numbers can reach (16383 glyphs).
GDRV_st_TextBufferEntry* GDRV_fn_pstFindTextBuffer(GDRV_st_TextContext* pstContext, uint32_t ulGlyphs);
// Once a frame: entries stamped more than five frames back whose vertex
// buffer only the pool holds become free (their buffers stay for reuse);
// then the frame counter advances, and after 0xFFFF wraps to 0 with every
// stamp cleared but its in-use bit.
void GDRV_fn_vUpdateTextBufferPool(GDRV_st_TextContext* pstContext);
// Releases the pool's reference to both buffers of every entry and frees
// the array (the text context's release).
void GDRV_fn_vReleaseTextBufferPool(GDRV_st_TextContext* pstContext);
// Relocation step of the pool: its array and each entry's buffer references.
void GDRV_fn_vRelocateTextBuffers(GDRV_st_TextContext* pstContext);
