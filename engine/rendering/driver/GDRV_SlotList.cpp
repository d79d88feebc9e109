/*
 * Keeps, for each slot of the renderer context, a list of game objects together with a query index
 * for each. The two are parallel arrays: entry i of one belongs to entry i of the other, so
 * pushing, dropping and clearing touch both. Resetting a slot releases its objects and gives back
 * its query indices, while dropping and freeing only remove the entries.
 */
#include "engine/rendering/driver/detail/GDRV_SlotList.h"

#include "engine/rendering/driver/detail/GDRV_OcclusionSet.h"
#include "engine/rendering/driver/detail/GDRV_RendererContext.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/debug/ENG_ServiceDefaults.h"

uint32_t GDRV_g_aulSlotReappearCount[GDRV_C_SlotListCount];
extern constexpr GDRV_st_SlotServices GDRV_k_stDefaultSlotServices = {GDRV_SLOT_SERVICES(ENG_SERVICE_DEFAULT, GDRV_st_SlotServices)};
// constinit fills the table before any start-up code runs, so a service call made that early finds
// the defaults.
constinit GDRV_st_SlotServices GDRV_g_stSlotServices = GDRV_k_stDefaultSlotServices;

namespace {

// The arrays are parallel; should their counts ever differ, neither is read
// past its own count.
template <class T>
void SlotDropFront(BAS_st_Array<T>* a, uint32_t n) {
    const uint32_t count = BAS_fn_ulGetCount(a);
    // The clamp keeps count - n from wrapping below zero. With 5 entries and n = 2, the last 3
    // move to the front and the count becomes 3.
    if (n > count) n = count;
    if (n == 0) return;
    if (count > n) BAS_fn_vMoveElements(a, 0, n, count - n);
    a->m_ulCount = count - n;
}

}  // namespace

void GDRV_fn_vPushSlotEntry(GDRV_st_SlotList* pstList, OBJ_cl_GameObject* poObject, int32_t lQueryIndex) {
    BAS_fn_ulPushValue(&pstList->m_stObjects, &poObject);
    BAS_fn_ulPushValue(&pstList->m_stQueryIndices, &lQueryIndex);
}

void GDRV_fn_vDropLeadingEntries(GDRV_st_SlotList* pstList, uint32_t ulCount) {
    if (!pstList) return;
    SlotDropFront(&pstList->m_stObjects, ulCount);
    SlotDropFront(&pstList->m_stQueryIndices, ulCount);
}

void GDRV_fn_vResetSlotObjectList(GDRV_st_RendererContext* pstContext, uint32_t ulSlot) {
    if (!pstContext || ulSlot >= GDRV_C_SlotListCount) return;
    GDRV_st_SlotList* list = &pstContext->m_astSlotLists[ulSlot];
    const uint32_t objects = BAS_fn_ulGetCount(&list->m_stObjects);
    for (uint32_t i = 0; i < objects; ++i) {
        OBJ_cl_GameObject* object = *BAS_fn_pGetElement(&list->m_stObjects, i);
        if (object) GDRV_g_stSlotServices.m_pfnReleaseSlotObject(object, ulSlot);
    }
    // An index given back here may still be answering: the next Issue with
    // D3DISSUE_BEGIN starts it afresh.
    const uint32_t indices = BAS_fn_ulGetCount(&list->m_stQueryIndices);
    for (uint32_t i = 0; i < indices; ++i) {
        const int32_t index = *BAS_fn_pGetElement(&list->m_stQueryIndices, i);
        // A negative index stands for an entry without a query.
        if (index >= 0) GDRV_fn_vGiveBackQueryIndex(index);
    }
    // Only the counts are cleared, so the storage is kept for the next entries.
    list->m_stObjects.m_ulCount = 0;
    list->m_stQueryIndices.m_ulCount = 0;
}

// With no renderer, each call returns at its null test.
void GDRV_fn_vResetSlotObjectLists() {
    GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    for (uint32_t slot = 0; slot < GDRV_C_SlotListCount; ++slot) GDRV_fn_vResetSlotObjectList(context, slot);
}

void GDRV_fn_vFreeSlotList(GDRV_st_SlotList* pstList) {
    if (!pstList) return;
    BAS_fn_vFreeArray(&pstList->m_stObjects);
    BAS_fn_vFreeArray(&pstList->m_stQueryIndices);
}

void GDRV_fn_vRelocateSlotList(GDRV_st_SlotList* pstList) {
    if (!pstList) return;
    BAS_fn_vRelocateArray(&pstList->m_stObjects);
    BAS_fn_vRelocateArray(&pstList->m_stQueryIndices);
}
