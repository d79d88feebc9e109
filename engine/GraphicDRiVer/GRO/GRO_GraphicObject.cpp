/*
 * Builds, shares and frees the graphic objects, their per-layer elements and the lists that hold
 * them, all by reference count. A release frees the block when the count is 1 or 0, so an object
 * that never gained a reference goes with its first release. Freeing an object releases its
 * elements, which in turn release their models. The relocation steps take the same path down after
 * the heap has moved blocks, translating each pointer before looking behind it.
 */
#include "engine/GraphicDRiVer/GRO/GRO_GraphicObject.h"

#include <cstring>

#include "engine/GraphicDRiVer/GRO/GRO_Model.h"
#include "engine/MEMory/MEM.h"
#include "engine/geometry/GEO_Box.h"

// Objects and elements share this counter: one object with three elements counts as 4 until they
// are freed.
uint32_t GRO_g_ulLiveGraphicObjects;

GRO_st_GraphicObject* GRO_fn_poInitGraphicObject(GRO_st_GraphicObject* pstObject) {
    std::memset(pstObject, 0, sizeof(*pstObject));
    // The box is reset after the memset because an all-zero box is a point at the origin, not an
    // empty one.
    GEO_fn_vResetBox(&pstObject->m_stBounds);
    return pstObject;
}

GRO_st_GraphicObject* GRO_fn_poNewGraphicObject() {
    auto* o = static_cast<GRO_st_GraphicObject*>(MEM_fn_pvAlloc(sizeof(GRO_st_GraphicObject)));
    ++GRO_g_ulLiveGraphicObjects;
    return GRO_fn_poInitGraphicObject(o);
}

void GRO_fn_vAddGraphicObjectRef(GRO_st_GraphicObject* pstObject) {
    if (pstObject) ++pstObject->m_uwReferenceCount;
}

void GRO_fn_vReleaseGraphicObject(GRO_st_GraphicObject* pstObject) {
    if (!pstObject) return;
    // With a count of 2 the first release leaves 1 and the second one frees. Counts 0 and 1 both
    // fall through to freeing.
    if (pstObject->m_uwReferenceCount > 1) {
        --pstObject->m_uwReferenceCount;
        return;
    }
    // This gives back only the object's own reference, so an element whose creator still holds the
    // second one outlives the object.
    for (uint32_t i = 0; i < pstObject->m_stElements.m_ulCount; ++i)
        GRO_fn_vReleaseGraphicElement(*BAS_fn_pGetElement(&pstObject->m_stElements, i));
    BAS_fn_vFreeArray(&pstObject->m_stElements);
    // Only the array of cell pointers goes; the cells are not owned.
    BAS_fn_vFreeArray(&pstObject->m_stCells);
    MEM_fn_vFree(pstObject);
    --GRO_g_ulLiveGraphicObjects;
}

void GRO_fn_vSwapDynamicBuffers(GRO_st_GraphicObject* pstObject) {
    // The exclusive or flips between 0 and 1, so two calls restore the first buffer.
    if (pstObject) pstObject->m_ulBufferIndex ^= 1u;
}

GRO_st_GraphicElement* GRO_fn_pstAddGraphicElement(GRO_st_GraphicObject* pstObject, GRO_st_Model* pstGraphicData) {
    auto* e = static_cast<GRO_st_GraphicElement*>(MEM_fn_pvAlloc(sizeof(GRO_st_GraphicElement)));
    ++GRO_g_ulLiveGraphicObjects;
    std::memset(static_cast<void*>(e), 0, sizeof(*e));
    // One reference is for the object's element list and one for the caller, who must give it back
    // with GRO_fn_vReleaseGraphicElement or the element is never freed.
    e->m_uwReferenceCount = 2;
    e->m_pstGraphicData = pstGraphicData;
    if (pstGraphicData) GRO_fn_vAddModelRef(pstGraphicData);
    BAS_fn_ulPushValue(&pstObject->m_stElements, &e);
    return e;
}

void GRO_fn_vReleaseGraphicElement(GRO_st_GraphicElement* pstElement) {
    if (!pstElement) return;
    if (pstElement->m_uwReferenceCount > 1) {
        --pstElement->m_uwReferenceCount;
        return;
    }
    if (pstElement->m_pstGraphicData) GRO_fn_vReleaseModel(pstElement->m_pstGraphicData);
    BAS_fn_vFreeArray(&pstElement->m_stLights);
    MEM_fn_vFree(pstElement);
    --GRO_g_ulLiveGraphicObjects;
}

void GRO_fn_vRegisterCell(GRO_st_GraphicObject* pstObject, void* pvCell) {
    if (pstObject && pvCell) BAS_fn_ulAddUnique(&pstObject->m_stCells, &pvCell);
}

void GRO_fn_vClearCells(GRO_st_GraphicObject* pstObject) {
    if (pstObject) BAS_fn_vClearArray(&pstObject->m_stCells);
}

// ---- Graphic lists --------------------------------------------------------------------

void GRO_fn_vAddToGraphicList(GRO_st_GraphicList* pstList, GRO_st_GraphicObject* pstObject) {
    if (!pstList || !pstObject) return;
    uint32_t index = 0;
    if (BAS_fn_bFindValue(pstList, &pstObject, &index)) return;
    GRO_fn_vAddGraphicObjectRef(pstObject);
    BAS_fn_ulPushValue(pstList, &pstObject);
}

void GRO_fn_vRemoveFromGraphicList(GRO_st_GraphicList* pstList, GRO_st_GraphicObject* pstObject) {
    if (!pstList || !pstObject) return;
    uint32_t index = 0;
    if (!BAS_fn_bFindValue(pstList, &pstObject, &index)) return;
    // The entry leaves the list before the release, since that release may free the object.
    // Swapping in the last entry means list order is not kept.
    BAS_fn_vSwapRemoveAt(pstList, index);
    GRO_fn_vReleaseGraphicObject(pstObject);
}

// GRO_fn_vReleaseGraphicList later releases this entry like the others, so the caller hands over a
// reference it already holds.
uint32_t GRO_fn_ulPushGraphicList(GRO_st_GraphicList* pstList, GRO_st_GraphicObject* pstObject) {
    return BAS_fn_ulPushValue(pstList, &pstObject);
}

GRO_st_GraphicList* GRO_fn_pstNewGraphicList() {
    auto* l = static_cast<GRO_st_GraphicList*>(MEM_fn_pvAlloc(sizeof(GRO_st_GraphicList)));
    std::memset(static_cast<void*>(l), 0, sizeof(*l));
    return l;
}

void GRO_fn_vReleaseGraphicList(GRO_st_GraphicList* pstList) {
    if (!pstList) return;
    // An object pushed twice is released twice, once per entry.
    for (uint32_t i = 0; i < pstList->m_ulCount; ++i) GRO_fn_vReleaseGraphicObject(*BAS_fn_pGetElement(pstList, i));
    BAS_fn_vFreeArray(pstList);
    MEM_fn_vFree(pstList);
}

// ---- Relocation steps ----------------------------------------------------------------------

void GRO_fn_vRelocateGraphicObject(GRO_st_GraphicObject* pstObject) {
    // The begin check ends the walk when this block's step has already been done, so an object
    // reached through several lists is not translated twice.
    if (!pstObject || !MEM_fn_bBeginRelocation(pstObject)) return;
    BAS_fn_vRelocateArray(&pstObject->m_stElements);
    for (uint32_t i = 0; i < pstObject->m_stElements.m_ulCount; ++i) {
        GRO_st_GraphicElement* e = *BAS_fn_pGetElement(&pstObject->m_stElements, i);
        if (MEM_fn_bShouldFollow(e)) GRO_fn_vRelocateGraphicElement(e);
    }
    // The cells belong to their field, which translates them itself.
    BAS_fn_vRelocateArray(&pstObject->m_stCells);
}

void GRO_fn_vRelocateGraphicElement(GRO_st_GraphicElement* pstElement) {
    if (!pstElement || !MEM_fn_bBeginRelocation(pstElement)) return;
    GRO_fn_vRelocateModelRef(&pstElement->m_pstGraphicData);
    BAS_fn_vRelocateArray(&pstElement->m_stLights);
}

void GRO_fn_vRelocateGraphicObjectRef(GRO_st_GraphicObject** ppstField) {
    // The field is translated first because the follow test and the walk need the object's new
    // address.
    MEM_fn_vRelocate(*ppstField);
    if (MEM_fn_bShouldFollow(*ppstField)) GRO_fn_vRelocateGraphicObject(*ppstField);
}

void GRO_fn_vRelocateGraphicListRef(GRO_st_GraphicList** ppstField) {
    MEM_fn_vRelocate(*ppstField);
    GRO_st_GraphicList* list = *ppstField;
    if (!MEM_fn_bShouldFollow(list) || !MEM_fn_bBeginRelocation(list)) return;
    // Only the data pointer is moved here; the loop then translates each entry through its own
    // field, so no entry is translated twice.
    BAS_fn_vRelocateArrayData(list);
    for (uint32_t i = 0; i < list->m_ulCount; ++i) GRO_fn_vRelocateGraphicObjectRef(BAS_fn_pGetElement(list, i));
}
