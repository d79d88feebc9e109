/*
 * Lends vertex and index buffers for text and takes them back by age. A find hands out a free
 * entry that is large enough, or adds one, and stamps it with the pool's frame; the update, which
 * also advances that frame, frees entries that are old and that nobody else references. Buffers
 * stay alive in the pool until it is released as a whole.
 */
#include "engine/rendering/driver/detail/GDRV_TextBufferPool.h"

#include "engine/rendering/driver/detail/GDRV_Buffer.h"
#include "engine/rendering/driver/detail/GDRV_TextContext.h"

namespace {

// Bit 0 of a stamp; the frame number sits in the bits above, so an entry handed out in frame 7 is
// stamped 15.
constexpr uint16_t kTextInUse = 0x1;

bool textpool_bFree(const GDRV_st_TextBufferEntry* e) { return !(e->m_uwStamp & kTextInUse); }

}  // namespace

// The limit is 16,383 glyphs, or 65,532 vertices. The result points into the pool's array, which a
// later call may grow, so it should not be kept.
GDRV_st_TextBufferEntry* GDRV_fn_pstFindTextBuffer(GDRV_st_TextContext* pstContext, uint32_t ulGlyphs) {
    // Four vertices a glyph are numbered by 16-bit indices.
    if (!pstContext || ulGlyphs == 0 || ulGlyphs > 0xFFFFu / 4) return nullptr;
    BAS_st_Array<GDRV_st_TextBufferEntry>* pool = &pstContext->m_stPool;
    const uint32_t count = BAS_fn_ulGetCount(pool);
    GDRV_st_TextBufferEntry* found = nullptr;
    // An exact capacity is preferred; failing that, the first larger entry is taken, not the
    // smallest that fits.
    for (uint32_t i = 0; i < count && !found; ++i) {
        GDRV_st_TextBufferEntry* e = BAS_fn_pGetElement(pool, i);
        if (textpool_bFree(e) && e->m_uwCapacity == ulGlyphs) found = e;
    }
    for (uint32_t i = 0; i < count && !found; ++i) {
        GDRV_st_TextBufferEntry* e = BAS_fn_pGetElement(pool, i);
        if (textpool_bFree(e) && e->m_uwCapacity > ulGlyphs) found = e;
    }
    if (!found) {
        BAS_fn_vReserveAtLeast(pool, count + 16);
        GDRV_st_TextBufferEntry fresh{};
        fresh.m_pstVertices = GDRV_fn_pstCreateVertexBuffer(ulGlyphs * GDRV_C_TextGlyphVertexBytes, 0);
        fresh.m_pstIndices = GDRV_fn_poCreateIndexBuffer(ulGlyphs * GDRV_C_TextGlyphIndices, 0);
        // These references belong to the pool. The update reads a count of 1 as held by the pool
        // alone.
        GDRV_fn_vAddBufferRef(fresh.m_pstVertices);
        GDRV_fn_vAddBufferRef(fresh.m_pstIndices);
        fresh.m_uwCapacity = static_cast<uint16_t>(ulGlyphs);
        found = BAS_fn_pGetElement(pool, BAS_fn_ulPushValue(pool, &fresh));
    }
    found->m_uwStamp = static_cast<uint16_t>(pstContext->m_uwPoolFrame << 1) | kTextInUse;
    return found;
}

void GDRV_fn_vUpdateTextBufferPool(GDRV_st_TextContext* pstContext) {
    if (!pstContext) return;
    BAS_st_Array<GDRV_st_TextBufferEntry>* pool = &pstContext->m_stPool;
    const uint32_t frame = pstContext->m_uwPoolFrame;
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(pool); ++i) {
        // An entry stamped in frame 10 can be freed in frame 16 at the earliest, as 10 + 5 must be
        // below the current frame.
        GDRV_st_TextBufferEntry* e = BAS_fn_pGetElement(pool, i);
        // A text that still holds the buffers keeps the entry, however old.
        if (uint32_t(e->m_uwStamp >> 1) + 5 < frame && e->m_pstVertices->m_uwRefCount == 1)
            e->m_uwStamp &= static_cast<uint16_t>(~kTextInUse);
    }
    // Before the counter restarts, the stamps drop to frame 0 but keep their in-use bit. Otherwise
    // they would lie ahead of the new frames and not age.
    if (frame == 0xFFFFu) {
        for (uint32_t i = 0; i < BAS_fn_ulGetCount(pool); ++i) BAS_fn_pGetElement(pool, i)->m_uwStamp &= kTextInUse;
        pstContext->m_uwPoolFrame = 0;
    } else {
        pstContext->m_uwPoolFrame = static_cast<uint16_t>(frame + 1);
    }
}

void GDRV_fn_vReleaseTextBufferPool(GDRV_st_TextContext* pstContext) {
    BAS_st_Array<GDRV_st_TextBufferEntry>* pool = &pstContext->m_stPool;
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(pool); ++i) {
        GDRV_st_TextBufferEntry* e = BAS_fn_pGetElement(pool, i);
        GDRV_fn_vReleaseVertexBuffer(e->m_pstVertices);
        GDRV_fn_vReleaseIndexBuffer(e->m_pstIndices);
    }
    BAS_fn_vFreeArray(pool);
}

void GDRV_fn_vRelocateTextBuffers(GDRV_st_TextContext* pstContext) {
    BAS_st_Array<GDRV_st_TextBufferEntry>* pool = &pstContext->m_stPool;
    // The array moves first, since the entries are reached through it.
    BAS_fn_vRelocateArrayData(pool);
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(pool); ++i) {
        GDRV_st_TextBufferEntry* e = BAS_fn_pGetElement(pool, i);
        GDRV_fn_vRelocateBufferRef(&e->m_pstVertices);
        GDRV_fn_vRelocateBufferRef(&e->m_pstIndices);
    }
}
