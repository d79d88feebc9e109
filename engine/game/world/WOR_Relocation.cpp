// Relocation step of the world record: after a heap compaction every pointer
// the world holds is translated, and the records it owns run their own steps,
// in a fixed order.
#include <cstdint>

#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/static/GRO_StaticGroup.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/simulation/collision2d/COL.h"
#include "engine/simulation/navigation/NAV.h"
#include "engine/rendering/streaming/STX.h"
#include "engine/rendering/vegetation/VGT_Field.h"
#include "engine/game/world/detail/WOR_MaskedLists.h"
#include "engine/game/world/detail/WOR_RelocationSteps.h"
#include "engine/game/world/detail/WOR_SlotRecord.h"
#include "engine/game/world/detail/WOR_Tables.h"
#include "engine/game/world/detail/WOR_World.h"

namespace {

// Translate p, then run its own step when it is followed.
template <class T> void StepOn(T*& p, void (*step)(T*)) {
    // The pointer is passed by reference and translated in place first, so the null test, the
    // follow test and the step below all work on the new address.
    MEM_fn_vRelocate(p);
    if (p && MEM_fn_bShouldFollow(p)) step(p);
}

// Data pointer, then the first word of every entry that is not a hole.
void RelocateTable(WOR_st_ObjectTable* t, bool pairs) {
    // This must come before the loop, which reads the count's worth of entries through the
    // translated data pointer.
    MEM_fn_vRelocate(t->m_ppvData);
    for (uint32_t i = 0; i < t->m_ulCount; ++i) {
        // The reference binds to the slot itself, so the translation is written back into the
        // table. For i = 2, pairs picks the poObject field of the third pair; otherwise it is the
        // third plain pointer.
        void*& word = pairs ? *reinterpret_cast<void**>(&WOR_fn_pstPairs(t)[i].poObject) : t->m_ppvData[i];
        // A hole marks an empty slot and not an object, so its word must keep its value and is
        // never handed to the translation.
        if (!WOR_fn_bIsHole(word)) MEM_fn_vRelocate(word);
    }
}

void RelocateEnvironment(WOR_st_EnvironmentHolder* h) { MEM_fn_vRelocate(h->m_pstEnvironment); }

// Data pointer, then every element translated and stepped on.
template <class T> void StepOnEvery(BAS_st_Array<T*>* a, void (*step)(T*)) {
    // The elements are reached through the data pointer, so it is translated before the first one
    // is fetched. With a count of zero only this line has work to do.
    BAS_fn_vRelocateArrayData(a);
    for (uint32_t i = 0; i < a->m_ulCount; ++i) StepOn(*BAS_fn_pGetElement(a, i), step);
}

void StepOnSlotRecord(void*& r) {
    MEM_fn_vRelocate(r);
    // The record's own step gets the translated address, and only when the record is present and
    // is to be followed.
    if (r && MEM_fn_bShouldFollow(r)) WOR_fn_vRelocateSlotRecord(r);
}

}  // namespace

void WOR_fn_vRelocateDrawCommands(BAS_st_Array<GFX_st_DrawCommand>* a) {
    BAS_fn_vRelocateArrayData(a);
    // Draw commands lie in the array by value, so each is fixed in place with no pointer to
    // translate or follow first.
    for (uint32_t i = 0; i < a->m_ulCount; ++i) GFX_fn_vRelocateDrawCommand(BAS_fn_pGetElement(a, i));
}

void WOR_fn_vRelocateNavshapeArray(BAS_st_Array<NAV_st_Navshape*>* a) { StepOnEvery(a, NAV_fn_vRelocateNavshape); }

void WOR_fn_vRelocateSlotRecordArray(BAS_st_Array<void*>* a) {
    BAS_fn_vRelocateArrayData(a);
    for (uint32_t i = 0; i < a->m_ulCount; ++i) StepOnSlotRecord(*BAS_fn_pGetElement(a, i));
}

void WOR_fn_vRelocatePhysicsLinkArray(BAS_st_Array<COL_st_PhysicsLinks*>* a) {
    StepOnEvery(a, COL_fn_vRelocatePhysicsLinks);
}

void WOR_fn_vRelocateRevudOdoruvaArray(BAS_st_Array<STX_st_RevudOdoruva*>* a) {
    StepOnEvery(a, STX_fn_vRelocate);
}

// Each entry holds two pointers that are treated differently: the view is translated and its own
// step may run, while the camera is translated only.
void WOR_fn_vRelocateViewports(BAS_st_Array<WOR_st_ViewportEntry>* a) {
    BAS_fn_vRelocateArrayData(a);
    for (uint32_t i = 0; i < a->m_ulCount; ++i) {
        WOR_st_ViewportEntry& e = *BAS_fn_pGetElement(a, i);
        StepOn(e.pstView, GFX_fn_vRelocateView);
        MEM_fn_vRelocate(e.poCamera);
    }
}

void WOR_fn_vRelocateObjectValues(BAS_st_Array<WOR_st_ObjectValue>* a) {
    // The member pointer tells the array helper which field of each entry holds the address to
    // translate.
    BAS_fn_vRelocateArray(a, &WOR_st_ObjectValue::poObject);
}

void WOR_fn_vRelocateRecords8(BAS_st_Array<WOR_st_FreezeEntry>* a) {
    BAS_fn_vRelocateArray(a, &WOR_st_FreezeEntry::poObject);
}

// The objects pointed to are not followed here, so this suits lists that merely refer to records.
// Callers below skip it when the list has no data block.
void WOR_fn_vRelocatePointerArray(BAS_st_ArrayBase* a) {
    BAS_fn_vRelocateArrayData(a);
    void** data = static_cast<void**>(a->m_pvData);
    for (uint32_t i = 0; i < a->m_ulCount; ++i) MEM_fn_vRelocatePointer(&data[i]);
}

// Takes the address of the holder field, so that the caller's own pointer is updated and not a
// copy.
void WOR_fn_vRelocateEnvironmentHolder(WOR_st_EnvironmentHolder** holder) {
    MEM_fn_vRelocate(*holder);
    // The record pointer is translated even when the holder itself stayed.
    if (*holder && MEM_fn_bShouldFollow(*holder)) RelocateEnvironment(*holder);
}

void WOR_fn_vRelocateSettingsBlock(WOR_st_SettingsBlock* block) {
    WOR_fn_vRelocateEnvironmentHolder(&block->pstDefaultHolder);
    WOR_fn_vRelocateEnvironmentHolder(&block->pstCurrentHolder);
}

// Nothing is touched when the world is null or MEM_fn_bBeginRelocation declines it. Otherwise each
// container's data pointer is translated before its elements are read, an order to keep when
// adding a field.
void WOR_fn_vRelocateWorld(WOR_cl_World* w) {
    if (!w || !MEM_fn_bBeginRelocation(w)) return;
    WOR_fn_vRelocateObjectValues(&w->m_stObjectValuesA);
    WOR_fn_vRelocateObjectValues(&w->m_stObjectValuesB);
    // Only the block pointer is translated; the entries are left as they are.
    BAS_fn_vRelocateArrayData(&w->m_stActivators);
    WOR_fn_vRelocateViewports(&w->mst_Viewports);
    BAS_fn_vRelocateArrayData(&w->m_stFreeViewports);
    WOR_fn_vRelocateDrawCommands(&w->m_stDrawCommands);
    // The second bound keeps the loop inside the fixed array: should the count exceed
    // WOR_k_WorldLightCount, the surplus is ignored.
    for (uint32_t i = 0; i < w->m_ulLightCount && i < WOR_k_WorldLightCount; ++i)
        StepOn(w->m_apstLights[i], LIG_fn_vRelocateLight);
    WOR_fn_vRelocateRecords8(&w->m_stFreezeList);
    {
        // The field is untyped while StepOn needs a typed reference, so a local copy is translated
        // and then stored back. Without the store the world would keep the old address.
        auto* superTexture = static_cast<STX_st_RevudOdoruva*>(w->m_pvSuperTexture);
        StepOn(superTexture, STX_fn_vRelocate);
        w->m_pvSuperTexture = superTexture;
    }
    RelocateTable(&w->mo_NavshapeTable, false);
    // A second pass over the same table, now that its words are translated: RelocateTable only
    // updates pointers, and the navshapes' own steps run here.
    for (uint32_t i = 0; i < w->mo_NavshapeTable.m_ulCount; ++i) {
        void* n = w->mo_NavshapeTable.m_ppvData[i];
        // The hole test comes first because a hole's word must not be passed on as a navshape
        // address.
        if (!WOR_fn_bIsHole(n) && n && MEM_fn_bShouldFollow(n)) NAV_fn_vRelocateNavshape(static_cast<NAV_st_Navshape*>(n));
    }
    // The flag must match the table's layout: true for tables of pairs, false for tables of plain
    // pointers. A wrong flag would translate the wrong words.
    RelocateTable(&w->mo_AllGameObjectTable, true);
    RelocateTable(&w->mo_DeleteGameObjectTable, false);
    RelocateTable(&w->mo_UpdateAABoxGameObjectTable, false);
    RelocateTable(&w->mao_InactiveGameObjectTable, false);
    RelocateTable(&w->mo_ActiveGameObjectTable, true);
    RelocateTable(&w->mo_NeverActiveGameObjectTable, false);
    for (WOR_st_ObjectTable& t : w->mao_InvisibleGameObjectTable) GEO_fn_vRelocatePointerList(&t);
    RelocateTable(&w->mo_VisibleGameObjectTable, true);
    GEO_fn_vRelocatePointerList(&w->mo_NeverVisibleGameObjectTable);
    // The bucket blocks only: their contents are rebuilt every frame.
    MEM_fn_vRelocate(w->m_stCategoryBuckets.ppoBlock);
    MEM_fn_vRelocate(w->m_stVisibleBuckets.ppoBlock);
    BAS_fn_vRelocateArrayData(&w->m_stGraphicsRecords);
    for (uint32_t i = 0; i < w->m_stGraphicsRecords.m_ulCount; ++i) {
        WOR_st_GraphicsRecord& r = *BAS_fn_pGetElement(&w->m_stGraphicsRecords, i);
        // Both pointers of the record are translated, but what they point to is not stepped into
        // from here.
        MEM_fn_vRelocatePointer(&r.apvPointers[0]);
        MEM_fn_vRelocatePointer(&r.apvPointers[1]);
    }
    BAS_fn_vRelocateArrayData(&w->m_stRenderTargetViewports);
    for (uint32_t i = 0; i < w->m_stRenderTargetViewports.m_ulCount; ++i) {
        WOR_st_RenderTargetViewport& r = *BAS_fn_pGetElement(&w->m_stRenderTargetViewports, i);
        // The link is translated and relocated here; it fixes up its render texture.
        MEM_fn_vRelocate(r.pstTargetLink);
        if (MEM_fn_bShouldFollow(r.pstTargetLink)) GFX_fn_vRelocateTargetLink(r.pstTargetLink);
        // The view is translated without running its step, unlike the views in the viewport list
        // above.
        MEM_fn_vRelocate(r.pstView);
        MEM_fn_vRelocate(r.pstLink);   // held, not owned: its holder relocates it
    }
    // The whole block is skipped when the list has no data.
    if (w->m_stVisualList.m_pvData) {
        BAS_fn_vRelocateArrayData(&w->m_stVisualList);
        for (uint32_t i = 0; i < w->m_stVisualList.m_ulCount; ++i) {
            // The slot is viewed as a visual pointer by reference, so StepOn updates the array
            // element itself.
            auto*& v = *reinterpret_cast<GFX_st_Visual**>(BAS_fn_pGetElement(&w->m_stVisualList, i));
            StepOn(v, GFX_fn_vRelocateVisual);
        }
    }
    MEM_fn_vRelocate(w->m_pvLoadedRecord);
    // These slots are a fixed array inside the world, so there is no data pointer to translate,
    // and the objects are not followed.
    for (OBJ_cl_GameObject*& o : w->m_apoAIObjectSlots) MEM_fn_vRelocate(o);
    if (w->m_stKeptSubWorlds.m_pvData) WOR_fn_vRelocatePointerArray(&w->m_stKeptSubWorlds);
    if (w->m_stIncludedWorlds.m_pvData) WOR_fn_vRelocatePointerArray(&w->m_stIncludedWorlds);
    BAS_fn_vRelocateArrayData(&w->m_stIncludeKeys);
    BAS_fn_vRelocateArrayData(&w->m_stPreloadKeys);
    if (w->m_stLightObjects.m_pvData) WOR_fn_vRelocatePointerArray(&w->m_stLightObjects);
    for (void*& r : w->m_apvSlotRecords) StepOnSlotRecord(r);
    WOR_fn_vRelocateMaskedObjectLists(w);
    MEM_fn_vRelocate(w->m_pvPhysicsScene);
    WOR_fn_vRelocateSettingsBlock(&w->m_stSettings);
    MEM_fn_vRelocate(w->m_pvOwnedBlock);
    MEM_fn_vRelocate(w->m_pvStaticGroupSet);
    // The fix-up receives the set's new address, so it has to follow the translation just above.
    GRO_fn_vFixUpStaticGroupSet(static_cast<GRO_st_StaticGroupSet*>(w->m_pvStaticGroupSet));
    VGT_fn_vRelocateFieldSetRef(&w->m_pstVegetationSet);
    // The tree holds no pointer of its own.
    MEM_fn_vRelocate(w->m_pstQuadTree);
    {
        // Same pattern as the super texture: typed copy, step, then store back into the untyped
        // field.
        auto* links = static_cast<COL_st_PhysicsLinks*>(w->m_pvPhysicsLinks);
        StepOn(links, COL_fn_vRelocatePhysicsLinks);
        w->m_pvPhysicsLinks = links;
    }
    MEM_fn_vRelocate(w->m_poWorldObject);
    BAS_fn_vRelocateArrayData(&w->m_stPendingBroadPhase);
}
