// A world's draw list and its table of viewports registered for drawing.
#include "engine/world/GFX_WorldDrawLists.h"

#include "engine/GraphicDRiVer/GDRV/GDRV_Driver.h"
#include "engine/GraphicDRiVer/GFX/GFX_DrawCommand.h"
#include "engine/GraphicDRiVer/GFX/GFX_RenderTargetLink.h"
#include "engine/GraphicDRiVer/GFX/GFX_View.h"
#include "engine/GraphicDRiVer/MAT/MAT_Material.h"
#include "engine/base/BAS_Sort.h"
#include "engine/world/WOR_Viewports.h"

namespace {

constexpr uint16_t kViewDisplay = 0x0001;
constexpr uint16_t kViewTargetOnly = 0x0002;   // drawn through a render-to-texture link only
// The non-HDR branch of the build skips a view carrying this bit, so such a view gets none of the
// five per-view commands.
constexpr uint16_t kViewFirstOfBuildClear = 0x0004;
constexpr uint16_t kViewFirstOfBuildSet = 0x0008;
constexpr uint16_t kViewHdrDisplay = 0x0080;
// Cannot collide with a real position, because the viewport table holds at most 15 entries.
constexpr uint8_t kNoIndex = 0xFF;

// The sorted elements are view pointers, so the record is a pointer to a pointer. Subtracting from
// 255 reverses the order: a low nibble of 15 gives key 240 and 0 gives 255, so a larger nibble
// means a smaller key.
uint32_t PriorityKey(const void* record) {
    const GFX_st_View* view = *static_cast<GFX_st_View* const*>(record);
    return 255u - (view->m_ucProperty & 0xFu);
}

void Push(WOR_cl_World* w, GFX_tdpfn_DrawCommand callback, const void* a1 = nullptr, const void* a2 = nullptr,
          uint32_t a3 = 0, uint32_t a4 = 0) {
    GFX_st_DrawCommand* c = GFX_fn_pstPushDrawRecord(&w->m_stDrawCommands);
    c->pfnCallback = callback;
    c->aulArguments[0] = reinterpret_cast<uintptr_t>(a1);
    c->aulArguments[1] = reinterpret_cast<uintptr_t>(a2);
    c->aulArguments[2] = a3;
    c->aulArguments[3] = a4;
}

}  // namespace

// Rebuilds the list only when the viewports have changed. Every early return comes before the old
// records are freed and leaves the changed flag set, so the previous list stays intact and a later
// call tries again.
void GFX_fn_vBuildWorldDrawLists(WOR_cl_World* world) {
    if (!world || world->m_ucStatus == 1 || !world->m_ucViewportsChanged || world->mst_Viewports.m_ulCount == 0)
        return;
    GFX_st_View* display = WOR_fn_pGetScreenView(world);
    if (!display) return;

    // The display view first, then every view that is not a display view;
    // the table holds at most 15 viewports.
    GFX_st_View* views[WOR_k_MaxViewports + 1];
    uint32_t count = 0;
    display->m_uwFlags = static_cast<uint16_t>((display->m_uwFlags & ~kViewFirstOfBuildClear) | kViewFirstOfBuildSet);
    views[count++] = display;
    uint8_t lastDisplay = kNoIndex;
    const uint32_t n = world->mst_Viewports.m_ulCount;
    // The display view already fills slot 0, so count starts at 1 and the last slot that can be
    // written is views[WOR_k_MaxViewports], the extra element of the array.
    for (uint32_t i = 0; i < n && count <= WOR_k_MaxViewports; ++i) {
        GFX_st_View* v = BAS_fn_pGetElement(&world->mst_Viewports, i)->pstView;
        if (!v) continue;
        if (v->m_uwFlags & kViewDisplay) lastDisplay = static_cast<uint8_t>(i);
        else views[count++] = v;
    }
    if (count >= 2) {
        if (count <= BAS_k_SortSmallMax) BAS_fn_vSortSmall(views, sizeof views[0], count, PriorityKey);
        else BAS_fn_vRadixSort(views, count, sizeof views[0], PriorityKey);
    }

    // Must run before the first Push: it resets the count to 0, so anything pushed earlier would
    // be lost.
    GFX_fn_vFreeStaleDrawRecords(world);
    Push(world, GFX_fn_bRenderTargetViewsCommand, nullptr, nullptr, 1, GFX_k_PassSetTargetView);
    // Without HDR each drawn view adds five records. Three views with one target-only give 1 + 2 *
    // 5 + 1 = 12 records, counting the opening target pass and the closing end-of-frame command.
    if (!GDRV_g_bUseHDR) {
        for (uint32_t i = 0; i < count; ++i) {
            GFX_st_View* v = views[i];
            if (v->m_uwFlags & kViewTargetOnly) continue;
            Push(world, GFX_fn_bBeginViewCommand, v);
            Push(world, GFX_fn_bGatherViewCommand, v, nullptr, 1, GFX_k_GatherFromSnapshot);
            Push(world, GFX_fn_bRequestVegetationCommand);
            Push(world, GFX_fn_bRequestUICommand);
            Push(world, GFX_fn_bRenderViewCommand, v, nullptr, GFX_k_PassSetView, 0);
        }
    } else {
        // The HDR path ignores the sorted array and draws one view, the last display view met in
        // the table scan. Its list is always ten records long.
        GFX_st_View* v =
            lastDisplay == kNoIndex ? nullptr : BAS_fn_pGetElement(&world->mst_Viewports, lastDisplay)->pstView;
        if (v) v->m_uwFlags |= kViewHdrDisplay;
        Push(world, GFX_fn_bBeginViewCommand, v);
        Push(world, GFX_fn_bGatherViewCommand, v, nullptr, 1, GFX_k_GatherFromSnapshot);
        Push(world, GFX_fn_bRequestVegetationCommand);
        Push(world, GFX_fn_bRenderViewCommand, v, nullptr, GFX_k_PassSetView, 0);
        Push(world, GFX_fn_bDrawViewCommand, v, v);
        Push(world, GFX_fn_bBeginViewCommandB, v);
        // The UI is requested only here, after the view has been drawn and begun a second time, so
        // the request precedes the second render command and not the first.
        Push(world, GFX_fn_bRequestUICommand);
        Push(world, GFX_fn_bRenderViewCommandB, v, nullptr, 0, 0);
    }
    Push(world, GFX_fn_bEndFrameCommand);
    world->m_ucViewportsChanged = 0;
}

void GFX_fn_vFreeStaleDrawRecords(WOR_cl_World* world) {
    if (!world) return;
    BAS_st_Array<GFX_st_DrawCommand>* list = &world->m_stDrawCommands;
    for (uint32_t i = 0; i < list->m_ulCount; ++i) {
        GFX_st_DrawCommand* c = BAS_fn_pGetElement(list, i);
        if (c->pfnCallback != GFX_fn_bObjectCallCommand) continue;
        // Only object-call records own a heap block. Its first field is the material pointer, so
        // the material has to be released before the block that holds the pointer is freed.
        auto* block = static_cast<MAT_st_Material**>(GFX_fn_pGetDrawCommandObject(c));
        if (!block) continue;
        if (*block) MAT_fn_vReleaseMaterial(*block);
        MEM_fn_vFree(block);
        c->aulArguments[1] = 0;
    }
    list->m_ulCount = 0;
}

// The record must point into this world's table; a pointer outside its current range is ignored.
// Treat the pointer as invalid after the call, since its slot is removed.
void GFX_fn_vUnregisterViewport(WOR_cl_World* world, WOR_st_RenderTargetViewport* record) {
    if (!world || !record) return;
    BAS_st_Array<WOR_st_RenderTargetViewport>* table = &world->m_stRenderTargetViewports;
    WOR_st_RenderTargetViewport* first = BAS_fn_pGetData(table);
    if (!first || record < first || record >= first + table->m_ulCount) return;
    // Pointer subtraction counts records, not bytes: a record at first + 2 gives index 2.
    const uint32_t index = static_cast<uint32_t>(record - first);
    if (record->pstTargetLink) GFX_fn_vReleaseTargetLink(record->pstTargetLink);
    record->pstTargetLink = nullptr;
    // The viewport index is read from the record, so this has to happen before the slot is
    // removed.
    WOR_fn_vDeleteViewport(world, record->ucViewportIndex);
    BAS_fn_vSwapRemoveAt(table, index);
}
