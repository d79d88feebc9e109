// The texture streamer: its life, the slot list, the deferred releases that
// keep textures alive for the frames still drawing with them, and its
// relocation step.
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/materials/detail/MAT_Texture.h"
#include "engine/rendering/materials/detail/MAT_TextureTable.h"
#include "engine/foundation/memory/MEM.h"

// The streamer that the release, slot-list and state-list functions work on. Neither create nor
// destroy below sets it, so the owner has to; while it is null those functions do nothing or
// report failure.
MAT_st_TextureStreamer* MAT_g_pstDeferredRelease = nullptr;

MAT_st_TextureStreamer* MAT_fn_pCreateTextureStreamer() {
    auto* s = static_cast<MAT_st_TextureStreamer*>(MEM_fn_pvAlloc(sizeof(MAT_st_TextureStreamer)));
    std::memset(s, 0, sizeof *s);
    // MAT_fn_vReleaseUnusedTextures idles a loaded entry once its age exceeds this many frames:
    // with 4, one last used in frame 10 stays through frame 14 and goes in 15.
    s->m_ulReleaseDelay = 4;
    s->m_ulThirdSetting = 16;
    s->m_ulMode = 1;
    s->m_ucUseSharedTable = 1;
    // After the memset, head and tail would be 0, a valid table index, so an empty list needs the
    // explicit end mark. Each list's state equals its index; push and unlink compare it with an
    // entry's state to tell membership.
    for (uint8_t i = 0; i < MAT_C_StateListCount; ++i)
        s->m_astStateLists[i] = MAT_st_StreamStateList{MAT_C_NoTextureEntry, MAT_C_NoTextureEntry, 0, i};
    s->m_ppstSlotList =
        static_cast<MAT_st_TextureSlot**>(MEM_fn_pvAlloc(MAT_C_SlotListSize * sizeof(MAT_st_TextureSlot*)));
    std::memset(s->m_ppstSlotList, 0, MAT_C_SlotListSize * sizeof(MAT_st_TextureSlot*));
    return s;
}

void MAT_fn_vDestroyTextureStreamer(MAT_st_TextureStreamer* s) {
    if (!s) return;
    // The lists' entries go with their textures. The lists are walked through
    // this streamer (which need not be the global one), bounded by the table.
    if (MAT_st_TextureTable* t = MAT_g_pstTextureSlots) {
        for (MAT_st_StreamStateList& list : s->m_astStateLists) {
            uint32_t steps = 0;
            uint16_t i = list.m_uwHead;
            while (i < MAT_C_TextureTableSize && steps++ < MAT_C_TextureTableSize) {
                MAT_st_TextureTableEntry& e = t->m_astEntries[i];
                // Read before the links are reset, or the way to the following entry would be
                // lost.
                const uint16_t next = e.m_uwNext;
                e.m_uwPrevious = e.m_uwNext = MAT_C_NoTextureEntry;
                e.m_ucState = MAT_C_StateNone;
                MAT_fn_vFreeSharedTexture(i);
                i = next;
            }
            list = MAT_st_StreamStateList{MAT_C_NoTextureEntry, MAT_C_NoTextureEntry, 0, list.m_ucState};
        }
    }
    for (uint32_t i = 0; i < s->m_ulDeferredCount && i < MAT_C_DeferredReleaseSize; ++i)
        MAT_fn_vReleaseTexture(s->m_astDeferred[i].m_pstTexture);
    s->m_ulDeferredCount = 0;
    // Only the pointer array goes; the listed slots are not freed here.
    MEM_fn_vFree(s->m_ppstSlotList);
    MEM_fn_vFree(s);
}

// Stamps the texture with the current frame, from which MAT_fn_vProcessDeferredReleases measures
// its wait. On false nothing was stored, so no release will follow from here.
bool MAT_fn_bDeferTextureRelease(MAT_cl_Texture* pstTexture) {
    MAT_st_TextureStreamer* s = MAT_g_pstDeferredRelease;
    if (!s || s->m_ulDeferredCount >= MAT_C_DeferredReleaseSize) {
        DBG_fn_vError("texture streamer: the deferred releases are full (%u); the texture stays in use\n",
                      MAT_C_DeferredReleaseSize);
        return false;
    }
    s->m_astDeferred[s->m_ulDeferredCount++] = MAT_st_DeferredTexture{pstTexture, s->m_ulFrame};
    return true;
}

void MAT_fn_vProcessDeferredReleases() {
    MAT_st_TextureStreamer* s = MAT_g_pstDeferredRelease;
    if (!s) return;
    if (s->m_ulDeferredCount > MAT_C_DeferredReleaseSize) s->m_ulDeferredCount = MAT_C_DeferredReleaseSize;
    // Runs backwards because a released entry is overwritten by the last one. With three entries,
    // releasing index 1 moves index 2 into it; that one was already checked, and the walk goes on
    // at 0.
    for (uint32_t i = s->m_ulDeferredCount; i-- > 0;) {
        // Compared as frame + 3 < current, without the wrap of the sum.
        const uint32_t frame = s->m_astDeferred[i].m_ulFrame;
        // The first test keeps the subtraction from wrapping: a stamp of 10 at frame 9 would
        // otherwise give a huge age and release at once.
        if (s->m_ulFrame <= frame || s->m_ulFrame - frame <= MAT_C_DeferredFrames) continue;
        MAT_fn_vReleaseTexture(s->m_astDeferred[i].m_pstTexture);
        s->m_astDeferred[i] = s->m_astDeferred[--s->m_ulDeferredCount];
    }
}

// ---- Slot list --------------------------------------------------------------------------------

void MAT_fn_vAddSlotToList(MAT_st_TextureSlot* pstSlot) {
    MAT_st_TextureStreamer* s = MAT_g_pstDeferredRelease;
    if (!s || !pstSlot) return;
    if (s->m_ulSlotCount >= MAT_C_SlotListSize) {
        DBG_fn_vError("texture streamer: the slot list is full (%u); a slot goes unlisted\n", MAT_C_SlotListSize);
        return;
    }
    s->m_ppstSlotList[s->m_ulSlotCount++] = pstSlot;
}

// Not found is MAT_C_SlotListSize, which MAT_fn_vAddSlotToList keeps from ever being a listed
// index.
uint32_t MAT_fn_ulFindSlotInList(const MAT_st_TextureSlot* pstSlot) {
    const MAT_st_TextureStreamer* s = MAT_g_pstDeferredRelease;
    if (!s) return MAT_C_SlotListSize;
    for (uint32_t i = 0; i < s->m_ulSlotCount; ++i)
        if (s->m_ppstSlotList[i] == pstSlot) return i;
    return MAT_C_SlotListSize;
}

// Goes by slot, so an entry shared by two listed slots is visited twice. The visitor must not
// remove slots: the last one would move into the current place and be skipped.
void MAT_fn_vVisitSlotEntries(MAT_tdpfn_EntryVisitor pfnVisit, void* pvUser) {
    const MAT_st_TextureStreamer* s = MAT_g_pstDeferredRelease;
    if (!pfnVisit || !s) return;
    for (uint32_t i = 0; i < s->m_ulSlotCount; ++i) {
        const MAT_st_TextureSlot* slot = s->m_ppstSlotList[i];
        if (!slot || slot->m_uwEntryIndex == MAT_C_NoTextureEntry) continue;
        if (MAT_st_TextureTableEntry* entry = MAT_fn_pstSharedTextureEntry(slot->m_uwEntryIndex)) pfnVisit(entry, pvUser);
    }
}

// Returns the index the slot had, or the unchanged count if it is not listed. To tell these apart,
// compare with the count from before the call: removing the last of five returns 4, a miss returns
// 5.
uint32_t MAT_fn_ulRemoveLayerFromList(MAT_st_TextureSlot* pstSlot) {
    MAT_st_TextureStreamer* s = MAT_g_pstDeferredRelease;
    if (!s) return 0;
    const uint32_t i = MAT_fn_ulFindSlotInList(pstSlot);
    if (i >= s->m_ulSlotCount) return s->m_ulSlotCount;
    // The last slot fills the gap, so the list keeps no order.
    s->m_ppstSlotList[i] = s->m_ppstSlotList[--s->m_ulSlotCount];
    s->m_ppstSlotList[s->m_ulSlotCount] = nullptr;
    return i;
}

// ---- Relocation ---------------------------------------------------------------------------------

void MAT_fn_vRelocateTextureStreamer(MAT_st_TextureStreamer* s) {
    if (!s || !MEM_fn_bBeginRelocation(s)) return;
    // The array pointer has to be translated first, since the loop below reads through it.
    MEM_fn_vRelocate(s->m_ppstSlotList);
    // The slots lie inside their layers' stage arrays: their pointers here
    // are translated, their fields are the layers' relocation.
    for (uint32_t i = 0; i < s->m_ulSlotCount && i < MAT_C_SlotListSize; ++i) MEM_fn_vRelocate(s->m_ppstSlotList[i]);
    MEM_fn_vRelocate(s->m_pvSettings);
    for (uint32_t i = 0; i < s->m_ulDeferredCount && i < MAT_C_DeferredReleaseSize; ++i)
        MAT_fn_vRelocateTextureRef(&s->m_astDeferred[i].m_pstTexture);
}
