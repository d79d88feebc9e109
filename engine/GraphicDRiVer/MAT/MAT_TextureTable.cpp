/*
 * Creates, hands out and tears down the shared texture entries, and keeps the streamer whose list
 * holds textures until they may be released. A bitmap beside the entries records which are taken:
 * allocation sets a bit and resets the entry, freeing releases the texture and clears the bit. The
 * create functions only return their object, so the caller must store it in the matching global
 * before entries can be allocated or releases deferred.
 */
#include "engine/GraphicDRiVer/MAT/MAT_TextureTable.h"

#include <cstring>

#include "engine/DBG/DBG.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_TextureHandle.h"
#include "engine/GraphicDRiVer/MAT/MAT_Texture.h"
#include "engine/MEMory/MEM.h"

MAT_st_TextureTable* MAT_g_pstTextureSlots = nullptr;
MAT_st_TextureStreamer* MAT_g_pstDeferredRelease = nullptr;

void MAT_fn_vInitTextureTableEntry(MAT_st_TextureTableEntry* e) {
    e->m_pstTexture = nullptr;
    e->m_pstFirstSlot = nullptr;
    // Zero is not the empty value for keys, indices, priority and state, so clearing the memory
    // alone does not make an entry free.
    e->m_ulKey = 0xFFFFFFFFu;
    e->m_uwPrevious = e->m_uwNext = MAT_C_NoTextureEntry;
    e->m_ulLastUse = 0;
    e->m_uwSlotCount = 0;
    e->m_ucPriority = 0xFF;
    e->m_ucState = 0xFF;
}

MAT_st_TextureTable* MAT_fn_pstCreateTextureTable() {
    auto* t = static_cast<MAT_st_TextureTable*>(MEM_fn_pvAlloc(sizeof(MAT_st_TextureTable)));
    std::memset(t, 0, sizeof *t);
    for (MAT_st_TextureTableEntry& e : t->m_astEntries) MAT_fn_vInitTextureTableEntry(&e);
    return t;
}

void MAT_fn_vDestroyTextureTable(MAT_st_TextureTable* t) {
    if (!t) return;
    for (uint32_t i = MAT_C_TextureTableSize; i-- > 0;) {
        // Entries that were never allocated hold null, which the release ignores, so the bitmap
        // need not be consulted.
        MAT_fn_vReleaseTexture(t->m_astEntries[i].m_pstTexture);
        t->m_astEntries[i].m_pstTexture = nullptr;
    }
    MEM_fn_vFree(t);
}

uint16_t MAT_fn_uwAllocSharedTexture() {
    MAT_st_TextureTable* t = MAT_g_pstTextureSlots;
    if (!t) return MAT_C_NoTextureEntry;
    for (uint32_t w = 0; w < MAT_C_TextureTableWords; ++w) {
        const uint64_t bits = t->m_aullAllocated[w];
        // A full word has to be skipped: its inverse is zero, for which the count of trailing
        // zeros is undefined.
        if (bits == ~0ull) continue;
        // The lowest clear bit is the lowest free entry. With word 0 full and word 1 holding
        // binary 1011, bit 2 is found and the index is 1 * 64 + 2 = 66.
        const uint32_t bit = static_cast<uint32_t>(__builtin_ctzll(~bits));
        t->m_aullAllocated[w] |= 1ull << bit;
        const uint32_t index = w * 64 + bit;
        ++t->m_ulUsedCount;
        if (t->m_ulUsedCount > t->m_ulHighWater) t->m_ulHighWater = t->m_ulUsedCount;
        MAT_fn_vInitTextureTableEntry(&t->m_astEntries[index]);
        return static_cast<uint16_t>(index);
    }
    DBG_fn_vError("texture table: all %u shared entries are taken\n", MAT_C_TextureTableSize);
    return MAT_C_NoTextureEntry;
}

void MAT_fn_vFreeSharedTexture(uint16_t uwIndex) {
    MAT_st_TextureTable* t = MAT_g_pstTextureSlots;
    if (!t || uwIndex >= MAT_C_TextureTableSize) return;
    const uint64_t bit = 1ull << (uwIndex & 63);
    // Without this test a second free would lower the used count again.
    if (!(t->m_aullAllocated[uwIndex >> 6] & bit)) return;  // freed already
    MAT_st_TextureTableEntry* e = &t->m_astEntries[uwIndex];
    MAT_fn_vReleaseTexture(e->m_pstTexture);
    e->m_pstTexture = nullptr;
    // The slots are not visited: any still chained would keep this index, so they must be unlinked
    // before the entry is freed.
    e->m_pstFirstSlot = nullptr;
    e->m_ulKey = 0xFFFFFFFFu;
    t->m_aullAllocated[uwIndex >> 6] &= ~bit;
    t->m_aullLoaded[uwIndex >> 6] &= ~bit;
    --t->m_ulUsedCount;
}

MAT_st_TextureStreamer* MAT_fn_pCreateTextureStreamer() {
    auto* s = static_cast<MAT_st_TextureStreamer*>(MEM_fn_pvAlloc(sizeof(MAT_st_TextureStreamer)));
    std::memset(s, 0, sizeof *s);
    s->m_ulReleaseDelay = 4;
    s->m_ulThirdSetting = 16;
    s->m_ulMode = 1;
    s->m_ucUseSharedTable = 1;
    // Each list starts empty, with no head or tail, and carries its own position as its state
    // number, 0 to 4.
    for (uint8_t i = 0; i < 5; ++i)
        s->m_astStateLists[i] = MAT_st_StreamStateList{MAT_C_NoTextureEntry, MAT_C_NoTextureEntry, 0, i};
    s->m_ppstSlotList =
        static_cast<MAT_st_TextureSlot**>(MEM_fn_pvAlloc(MAT_C_SlotListSize * sizeof(MAT_st_TextureSlot*)));
    std::memset(s->m_ppstSlotList, 0, MAT_C_SlotListSize * sizeof(MAT_st_TextureSlot*));
    return s;
}

void MAT_fn_vDestroyTextureStreamer(MAT_st_TextureStreamer* s) {
    if (!s) return;
    // The waiting textures are released without regard to their frame, so nothing may still be
    // drawing with them when the streamer is destroyed.
    for (uint32_t i = 0; i < s->m_ulDeferredCount && i < MAT_C_DeferredReleaseSize; ++i)
        MAT_fn_vReleaseTexture(s->m_astDeferred[i].m_pstTexture);
    s->m_ulDeferredCount = 0;
    MEM_fn_vFree(s->m_ppstSlotList);
    MEM_fn_vFree(s);
}

bool MAT_fn_bDeferTextureRelease(MAT_cl_Texture* pstTexture) {
    MAT_st_TextureStreamer* s = MAT_g_pstDeferredRelease;
    if (!s || s->m_ulDeferredCount >= MAT_C_DeferredReleaseSize) {
        DBG_fn_vError("texture streamer: the deferred releases are full (%u); the texture stays in use\n",
                      MAT_C_DeferredReleaseSize);
        return false;
    }
    // No reference is added: on true the caller's reference belongs to the list, on false the
    // caller still has it. The frame is stored to tell how long the texture has waited.
    s->m_astDeferred[s->m_ulDeferredCount++] = MAT_st_DeferredTexture{pstTexture, s->m_ulFrame};
    return true;
}

// ---- Relocation ---------------------------------------------------------------------------------

void MAT_fn_vRelocateTextureRef(MAT_cl_Texture** ppstField) {
    MEM_fn_vRelocate(*ppstField);
    // The field already holds the new address here, so the texture can be read. Several slots may
    // share one texture, and its palette pointer must be translated only once.
    if (MEM_fn_bShouldFollow(*ppstField) && MEM_fn_bBeginRelocation(*ppstField))
        MEM_fn_vRelocate((*ppstField)->m_pstPalette);
}

void MAT_fn_vRelocateTextureSlot(MAT_st_TextureSlot* s) {
    MAT_fn_vRelocateTextureRef(&s->m_pstLowResTexture);
    MAT_fn_vRelocateTextureRef(&s->m_pstBoundTexture);
    MAT_fn_vRelocateTextureRef(&s->m_pstOverride);
    // Only the link is translated; the next slot's own fields are not followed from here.
    MEM_fn_vRelocate(s->m_pstNext);
}

void MAT_fn_vRelocateTextureTable(MAT_st_TextureTable* t) {
    if (!t) return;
    for (uint32_t i = 0; i < MAT_C_TextureTableSize; ++i) {
        // Free entries hold neither a texture nor a chain, so they are passed over.
        if (!(t->m_aullAllocated[i >> 6] & (1ull << (i & 63)))) continue;
        MAT_fn_vRelocateTextureRef(&t->m_astEntries[i].m_pstTexture);
        MEM_fn_vRelocate(t->m_astEntries[i].m_pstFirstSlot);
    }
}
