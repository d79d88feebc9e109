/*
 * Hands out vertex and index buffer pairs for text from a pool kept in the text context. The
 * buffers' reference counts are the only record of use: a pair counts as free once no one but the
 * pool refers to it, so nothing has to be returned to the pool explicitly. The pool grows when no
 * free pair is large enough.
 */
#include "engine/GraphicDRiVer/GRO/mesh/GRO_TextBuffers.h"

#include "engine/GraphicDRiVer/GDRV/GDRV_Buffer.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_TextContext.h"
#include "engine/MEMory/MEM.h"

namespace {

// Only the pool holds the pair: nobody draws from it.
bool grotext_bPairIsFree(const GDRV_st_GlyphBuffers& p) {
    return p.m_pstVertices->m_uwRefCount <= 1 && p.m_pstIndices->m_uwRefCount <= 1;
}

}  // namespace

GDRV_st_GlyphBuffers* GRO_fn_poFindElementByMaterial(GDRV_st_TextContext* pstContext, uint32_t ulCharacters) {
    if (ulCharacters == 0) ulCharacters = 1;
    // The limit is 65535 / 4 = 16383 characters, which gives 65532 vertices.
    if (ulCharacters > 0xFFFFu / 4) return nullptr;   // four vertices a character in 16-bit counts
    BAS_st_Array<GDRV_st_GlyphBuffers>* pool = &pstContext->m_stPool;
    GDRV_st_GlyphBuffers* best = nullptr;
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(pool); ++i) {
        GDRV_st_GlyphBuffers* p = BAS_fn_pGetElement(pool, i);
        if (!grotext_bPairIsFree(*p) || p->m_uwCapacity < ulCharacters) continue;
        if (p->m_uwCapacity == ulCharacters) {
            best = p;
            break;
        }
        // With free capacities 40, 12 and 20, a request for 10 takes the 12. An exact match ends
        // the search at once.
        if (!best || p->m_uwCapacity < best->m_uwCapacity) best = p;
    }
    if (!best) {
        GDRV_st_GlyphBuffers fresh{};
        fresh.m_pstVertices = GDRV_fn_pstCreateVertexBuffer(ulCharacters * 4 * GRO_C_GlyphVertexSize, 2);
        fresh.m_pstIndices = GDRV_fn_poCreateIndexBuffer(ulCharacters * 6, 2);
        if (!fresh.m_pstVertices || !fresh.m_pstIndices) {
            GDRV_fn_vReleaseVertexBuffer(fresh.m_pstVertices);
            GDRV_fn_vReleaseIndexBuffer(fresh.m_pstIndices);
            return nullptr;
        }
        // These references are the pool's own; the two taken before returning are the caller's.
        GDRV_fn_vAddBufferRef(fresh.m_pstVertices);
        GDRV_fn_vAddBufferRef(fresh.m_pstIndices);
        fresh.m_uwCapacity = static_cast<uint16_t>(ulCharacters);
        BAS_fn_ulPushValue(pool, &fresh);
        // The caller gets the pool's entry, not the local copy, so the stamp below lands in the
        // pool.
        best = BAS_fn_pGetElement(pool, BAS_fn_ulGetCount(pool) - 1);
    }
    best->m_uwStamp = pstContext->m_uwPoolStamp;
    GDRV_fn_vAddBufferRef(best->m_pstVertices);
    GDRV_fn_vAddBufferRef(best->m_pstIndices);
    return best;
}

// Drops one reference per buffer and leaves the entry's pointers in place, so a pooled pair can be
// found again.
void GRO_fn_vReleaseGlyphBuffers(GDRV_st_GlyphBuffers* pstPair) {
    if (!pstPair) return;
    GDRV_fn_vReleaseVertexBuffer(pstPair->m_pstVertices);
    GDRV_fn_vReleaseIndexBuffer(pstPair->m_pstIndices);
}

void GRO_fn_vReleaseGlyphBufferPool(GDRV_st_TextContext* pstContext) {
    BAS_st_Array<GDRV_st_GlyphBuffers>* pool = &pstContext->m_stPool;
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(pool); ++i) GRO_fn_vReleaseGlyphBuffers(BAS_fn_pGetElement(pool, i));
    BAS_fn_vFreeArray(pool);
}

void GRO_fn_vRelocateGlyphBufferPool(GDRV_st_TextContext* pstContext) {
    BAS_st_Array<GDRV_st_GlyphBuffers>* pool = &pstContext->m_stPool;
    // Moves just the array's data; the buffer pointers inside each pair are translated one by one
    // below.
    BAS_fn_vRelocateArrayData(pool);
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(pool); ++i) {
        GDRV_st_GlyphBuffers* p = BAS_fn_pGetElement(pool, i);
        GDRV_fn_vRelocateBufferRef(&p->m_pstVertices);
        GDRV_fn_vRelocateBufferRef(&p->m_pstIndices);
    }
}
