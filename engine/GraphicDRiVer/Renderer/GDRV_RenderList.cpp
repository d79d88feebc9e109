// The renderer's render list: lookup, keep bytes, compaction.
#include "engine/GraphicDRiVer/Renderer/GDRV_RenderList.h"

#include "engine/MEMory/MEM.h"

// An entry that still owns a bone array has to be freed first, or the array is lost. The owner id
// is left as it was.
void GDRV_fn_vClearRenderListEntry(GDRV_st_RenderListEntry* pstEntry) {
    pstEntry->m_stPreviousBones = {};
    pstEntry->m_pstElementOverride = nullptr;
    pstEntry->m_ucValid = 0;
    pstEntry->m_ucKeep = 0;
}

void GDRV_fn_vFreeRenderListEntry(GDRV_st_RenderListEntry* pstEntry) {
    BAS_fn_vFreeArray(&pstEntry->m_stPreviousBones);
}

void GDRV_fn_vRelocateRenderListEntry(GDRV_st_RenderListEntry* pstEntry) {
    BAS_fn_vRelocateArrayData(&pstEntry->m_stPreviousBones);
    MEM_fn_vRelocate(pstEntry->m_pstElementOverride);
}

void GDRV_fn_vAssignRenderListEntry(GDRV_st_RenderListEntry* pstTarget, const GDRV_st_RenderListEntry* pstSource) {
    // Source and target must be different entries, or the array just freed would stay in use.
    // Afterwards both name the same array, so the caller has to drop the source without freeing
    // it.
    GDRV_fn_vFreeRenderListEntry(pstTarget);
    *pstTarget = *pstSource;
}

int32_t GDRV_fn_lFindRenderListEntry(const GDRV_st_RendererContext* context, const void* visual, uint32_t ulKey,
                                     uint16_t uwKey2) {
    if (!context) return -1;
    // The visual is compared by address only and never read.
    const uintptr_t owner = reinterpret_cast<uintptr_t>(visual);
    const uint32_t n = context->m_stRenderList.m_ulCount;
    for (uint32_t i = 0; i < n; ++i) {
        const GDRV_st_RenderListEntry* e = BAS_fn_pGetElement(&context->m_stRenderList, i);
        // Twin i holds the keys of entry i. The loop is bounded by the list's count alone, so the
        // two arrays have to stay in step.
        const GDRV_st_RenderListTwin* t = BAS_fn_pGetElement(&context->m_stRenderTwins, i);
        if (e->m_ulOwnerId == owner && !e->m_pstElementOverride && t->m_ulKey == ulKey && t->m_uwKey2 == uwKey2)
            return int32_t(i);
    }
    return -1;
}

// Entries whose keep byte is not set again after this go at the next compaction.
void GDRV_fn_vResetRenderListKeep(GDRV_st_RendererContext* context) {
    if (!context) return;
    for (uint32_t i = 0; i < context->m_stRenderList.m_ulCount; ++i)
        BAS_fn_pGetElement(&context->m_stRenderList, i)->m_ucKeep = 0;
}

// Removal by swapping: from A, B, C, D with only B unkept, D moves to index 1, the count falls to
// 3 and index 1 is examined again, which leaves A, D, C.
void GDRV_fn_vCompactRenderList(GDRV_st_RendererContext* context) {
    if (!context) return;
    BAS_st_Array<GDRV_st_RenderListEntry>* list = &context->m_stRenderList;
    BAS_st_Array<GDRV_st_RenderListTwin>* twins = &context->m_stRenderTwins;
    uint32_t i = 0;
    while (i < list->m_ulCount) {
        GDRV_st_RenderListEntry* e = BAS_fn_pGetElement(list, i);
        if (e->m_ucKeep) {
            ++i;
            continue;
        }
        const uint32_t last = list->m_ulCount - 1;
        if (i != last) {
            // The moved entry takes its bone array along.
            GDRV_fn_vAssignRenderListEntry(e, BAS_fn_pGetElement(list, last));
            // The twin array may be shorter than the list, so the last twin is copied only when
            // there is one.
            if (last < twins->m_ulCount) *BAS_fn_pGetElement(twins, i) = *BAS_fn_pGetElement(twins, last);
        } else {
            GDRV_fn_vFreeRenderListEntry(e);
        }
        // The old last slot is dropped without a free: its bone array has either moved to index i
        // or was freed just above.
        list->m_ulCount = last;
        if (twins->m_ulCount > last) twins->m_ulCount = last;
        // The same index again: it holds the moved entry now.
    }
}

void GDRV_fn_vDropRenderList() {
    GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    // With every keep byte at 0 the compaction lets nothing survive. Both calls return at once for
    // a null context.
    GDRV_fn_vResetRenderListKeep(context);
    GDRV_fn_vCompactRenderList(context);
}

void GDRV_fn_vFreeRenderList(GDRV_st_RendererContext* context) {
    if (!context) return;
    // The bone arrays go first, since they can be reached only through the entries that the list's
    // own array holds.
    for (uint32_t i = 0; i < context->m_stRenderList.m_ulCount; ++i)
        GDRV_fn_vFreeRenderListEntry(BAS_fn_pGetElement(&context->m_stRenderList, i));
    BAS_fn_vFreeArray(&context->m_stRenderList);
    BAS_fn_vFreeArray(&context->m_stRenderTwins);
}

void GDRV_fn_vRelocateRenderList(GDRV_st_RendererContext* context) {
    if (!context) return;
    // The array data comes first, because the loops below reach the entries and twins through
    // these pointers.
    BAS_fn_vRelocateArrayData(&context->m_stRenderList);
    BAS_fn_vRelocateArrayData(&context->m_stRenderTwins);
    for (uint32_t i = 0; i < context->m_stRenderList.m_ulCount; ++i) {
        GDRV_st_RenderListEntry* e = BAS_fn_pGetElement(&context->m_stRenderList, i);
        GDRV_fn_vRelocateRenderListEntry(e);
        // The owner id is the visual's address: it moves with the visual.
        void* owner = reinterpret_cast<void*>(e->m_ulOwnerId);
        // The id is stored as an integer, so it passes through a pointer variable that can be
        // translated and is then written back; lookups by the visual's new address still match.
        MEM_fn_vRelocate(owner);
        e->m_ulOwnerId = reinterpret_cast<uintptr_t>(owner);
    }
    // The twins are walked by their own count, which need not equal the list's.
    for (uint32_t i = 0; i < context->m_stRenderTwins.m_ulCount; ++i)
        MEM_fn_vRelocate(BAS_fn_pGetElement(&context->m_stRenderTwins, i)->m_pstVisual);
}
