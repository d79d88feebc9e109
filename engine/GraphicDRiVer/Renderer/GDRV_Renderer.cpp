/*
 * Builds, tears down and relocates the one renderer context together with what hangs on it: the
 * default shader tree sets, the pending and object lists, the render list, the occlusion set and
 * the scratch data. Creation publishes the context through GDRV_g_pstRenderer, and the other
 * functions reach it from there. Destruction and relocation walk the same members, so a new owned
 * pointer or list in the context needs a step in both. Pointers the context merely refers to are
 * translated during relocation but not released at destruction.
 */
#include "engine/GraphicDRiVer/Renderer/GDRV_Renderer.h"

#include <cstring>

#include "engine/GraphicDRiVer/GDRV/GDRV_DeviceBinding.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_Environment.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_MeshFormats.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_OcclusionSet.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_RendererScratch.h"
#include "engine/GraphicDRiVer/Renderer/GDRV_RenderList.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_RenderServices.h"
#include "engine/GraphicDRiVer/SHD/SHD_BuiltinTrees.h"
#include "engine/GraphicDRiVer/SHD/SHD_TreeSet.h"
#include "engine/MEMory/MEM.h"

GDRV_st_RendererContext* GDRV_fn_pstCreateRenderer() {
    // Makes creation repeatable: a second call allocates nothing and resets no field of the
    // existing context.
    if (GDRV_g_pstRenderer) return GDRV_g_pstRenderer;
    auto* context = static_cast<GDRV_st_RendererContext*>(MEM_fn_pvAlloc(sizeof(GDRV_st_RendererContext)));
    // The block comes from a raw allocation and no constructor runs, so zeroing is what gives the
    // pointers and lists their empty state before anything is filled in.
    memset(static_cast<void*>(context), 0, sizeof *context);
    // The meshes' vertex declarations, in the driver's table (freed with the driver).
    GDRV_fn_vCreateMeshDeclarations();
    // And those of screen-space drawing (2D shapes, pictures, screen text).
    GDRV_fn_vCreateScreenDeclarations();
    // The graph builder counts slots from 1 and the array from 0, so slot 1 lands in element 0.
    for (uint32_t slot = 1; slot <= GDRV_C_DefaultTreeSetSlots; ++slot) {
        SHD_st_ShaderTreeSet* set = SHD_fn_pstNewShaderTreeSet();
        // This is the context's own reference, given back in GDRV_fn_vDestroyRenderer.
        SHD_fn_vAddRefShaderTreeSet(set);
        // Held by no bigfile entry: key 0, the slot number tells the trees apart.
        set->m_ulKey = 0;
        SHD_fn_bBuildBuiltinTree(slot, &set->m_astTrees[0]);
        context->m_apstDefaultTreeSets[slot - 1] = set;
    }
    context->m_ucShadowFilter = 1;
    // Comes before the quadtree and pass settings below, so those values stand whatever this call
    // writes to the same fields.
    GDRV_fn_vInitRendererContextFields(context);
    // The quadtree's classes serve every pass until the renderer says otherwise.
    context->m_ucQuadTreeSwitch = 1;
    context->m_ucQuadTreeAgingPeriod = 1;
    context->m_fPassSizeFactor = 100.0f;
    context->m_fPassTimeFactor = 5.0f;
    // The renderer's own environment starts from its creation values.
    std::memset(static_cast<void*>(&GDRV_g_stEnvironment), 0, sizeof GDRV_g_stEnvironment);
    GDRV_fn_vInitEnvironmentDefaults(&GDRV_g_stEnvironment);
    // The occlusion pass's unit box and its first stock of queries.
    auto* occlusion = static_cast<GDRV_st_OcclusionSet*>(MEM_fn_pvAlloc(sizeof(GDRV_st_OcclusionSet)));
    // Zeroed before the set is created in it, for the same reason as the context: the memory
    // arrives uninitialised.
    std::memset(static_cast<void*>(occlusion), 0, sizeof *occlusion);
    GDRV_fn_poCreateOcclusionSet(occlusion);
    GDRV_fn_vAddOcclusionQueries(occlusion, GDRV_C_OcclusionQueriesAtStart);
    GDRV_g_pstOcclusionSet = occlusion;
    GDRV_fn_vCreateRendererScratchA();
    // Published last, once the tree sets, the occlusion set and the scratch data are in place.
    GDRV_g_pstRenderer = context;
    return context;
}

void GDRV_fn_vDestroyRenderer() {
    GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    if (!context) return;
    // The loop variable is a reference to the slot itself, so setting it to null clears the
    // context's entry and no released set stays reachable.
    for (SHD_st_ShaderTreeSet*& set : context->m_apstDefaultTreeSets) {
        if (set) SHD_fn_vReleaseShaderTreeSet(set);
        set = nullptr;
    }
    // The lists live inside the context, so their storage has to go before the context's own block
    // is freed at the end.
    for (GDRV_st_PendingList& list : context->m_astSlotLists) GDRV_fn_vFreePendingList(&list);
    for (BAS_st_Array<void*>& list : context->m_astObjectLists) BAS_fn_vFreeArray(&list);
    BAS_fn_vFreeArray(&context->m_stEntries);
    GDRV_fn_vFreeRenderList(context);
    if (GDRV_st_OcclusionSet* occlusion = GDRV_g_pstOcclusionSet) {
        // Releases what the set holds first; the block around it was allocated separately in
        // GDRV_fn_pstCreateRenderer and is freed next.
        GDRV_fn_vReleaseOcclusionSet(occlusion);
        MEM_fn_vFree(occlusion);
        GDRV_g_pstOcclusionSet = nullptr;
    }
    GDRV_fn_vFreeRendererScratchA();
    GDRV_g_pstRenderer = nullptr;
    MEM_fn_vFree(context);
}

void GDRV_fn_vRelocateRenderer() {
    // Each pointer is translated before it is followed, so that the nested step works on the set
    // at its new address. The occlusion set and the scratch data come ahead of the context because
    // the early return further down concerns the context alone.
    MEM_fn_vRelocate(GDRV_g_pstOcclusionSet);
    if (MEM_fn_bShouldFollow(GDRV_g_pstOcclusionSet)) GDRV_fn_vRelocateOcclusionSet(GDRV_g_pstOcclusionSet);
    GDRV_fn_vRelocateRendererScratchA();
    MEM_fn_vRelocate(GDRV_g_pstRenderer);
    // Read only after the global has been translated; a copy taken earlier would still hold the
    // old address.
    GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    // Once per compaction, whoever asks.
    if (!context || !MEM_fn_bShouldFollow(context) || !MEM_fn_bBeginRelocation(context)) return;
    for (SHD_st_ShaderTreeSet*& set : context->m_apstDefaultTreeSets) {
        // The slot is translated first, and the set behind it is then fixed up through the new
        // pointer.
        MEM_fn_vRelocate(set);
        if (set) SHD_fn_vFixUpShaderTreeSet(set);
    }
    for (GDRV_st_PendingList& list : context->m_astSlotLists) GDRV_fn_vRelocatePendingList(&list);
    for (BAS_st_Array<void*>& list : context->m_astObjectLists) BAS_fn_vRelocateArray(&list);
    // The member pointer names the field inside each entry that holds an address, besides the
    // array's own storage.
    BAS_fn_vRelocateArray(&context->m_stEntries, &GDRV_st_RendererEntry::m_pvPointer);
    GDRV_fn_vRelocateRenderList(context);
    // Records the context names without holding them: translated only.
    for (LIG_st_Light*& light : context->m_apstCubeLights) MEM_fn_vRelocate(light);
    for (LIG_st_Light*& light : context->m_apstProbeSlot) MEM_fn_vRelocate(light);
    MEM_fn_vRelocate(context->m_pstTimeEnvironment);
    MEM_fn_vRelocate(context->m_pstEnvironment);
    MEM_fn_vRelocate(context->m_pstZones);
    MEM_fn_vRelocate(context->m_pstCurrentZone);
    MEM_fn_vRelocate(context->m_pstDefaultSet);
    MEM_fn_vRelocate(context->m_pstForcedSet);
    MEM_fn_vRelocate(context->m_pstSpecialSet);
    MEM_fn_vRelocate(context->m_pstAlphaSpecialSet);
    MEM_fn_vRelocate(context->m_pstFrustum);
}

uint32_t GDRV_fn_ulProcessPendingEntries(uint32_t) {
    const GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    // The index is checked against the list count before it selects a list, so an index out of
    // range answers 0.
    if (!context || context->m_ulPendingListIndex >= GDRV_C_PendingListCount) return 0;
    const GDRV_st_PendingList& list = context->m_astSlotLists[context->m_ulPendingListIndex];
    const uint32_t visuals = BAS_fn_ulGetCount(&list.m_stVisuals);
    const uint32_t links = BAS_fn_ulGetCount(&list.m_stLinks);
    // An entry counts only when it has both a visual and a link: 5 visuals and 3 links give 3.
    // Nothing is removed from the list, so a repeated call gives the same answer.
    return visuals < links ? visuals : links;
}
