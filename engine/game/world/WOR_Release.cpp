// Release of a world: the reference-count release, the release of its objects
// under a time budget, and the final freeing of its tables and record.
#include "engine/game/world/detail/WOR_Release.h"

#include "engine/game/animation/ACT.h"
#include "engine/game/animation/joints/JOC.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/simulation/collision2d/COL.h"
#include "engine/rendering/streaming/STX.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/fonts/GDRV_Font.h"
#include "engine/rendering/models/static/GRO_StaticGroup.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/simulation/navigation/NAV.h"
#include "engine/game/objects/OBJ.h"
#include "engine/simulation/physics/PHY.h"
#include "engine/audio/gamesound/SND.h"
#include "engine/game/world/detail/WOR_WorldDynamics.h"
#include "engine/game/sequences/SEQ.h"
#include "engine/game/world/detail/WOR_Activation.h"
#include "engine/game/world/detail/WOR_Components.h"
#include "engine/game/world/detail/WOR_Include.h"
#include "engine/game/world/detail/WOR_MaskedLists.h"
#include "engine/game/world/detail/WOR_SlotRecord.h"
#include "engine/game/world/detail/WOR_Tables.h"
#include "engine/game/world/detail/WOR_Vegetation.h"
#include "engine/game/world/detail/WOR_Viewports.h"
#include "engine/game/world/detail/WOR_WorldManager.h"
#include "engine/game/world/detail/GFX_WorldDrawLists.h"
#include "ui/binding/GUI.h"

namespace {

// An object leaving for good: its action bank unbound and its joint-controller
// set dropped.
void UnbindActions(OBJ_cl_GameObject* o) {
    ACT_st_AnimComponent* a = WOR_fn_pstAnimationOf(o);
    if (!a) return;
    ACT_fn_vResetObjectActions(a);
}

void ReleaseAll(WOR_st_ObjectTable* t, bool pairs, void (*before)(OBJ_cl_GameObject*)) {
    for (uint32_t i = 0; i < t->m_ulCount; ++i) {
        auto* o = static_cast<OBJ_cl_GameObject*>(pairs ? static_cast<void*>(WOR_fn_pstPairs(t)[i].poObject)
                                                        : t->m_ppvData[i]);
        if (!o || WOR_fn_bIsHole(o)) continue;
        if (before) before(o);
        UnbindActions(o);
        OBJ_fn_vReleaseGameObject(o, 0);
    }
    WOR_fn_vEmptyTable(t);
}

// The font a settings key names gives back the world's reference (its own
// release gives its material back too). A key of another type took none.
void ReleaseSharedRecord(uint32_t key) {
    if (key == 0xFFFFFFFFu || BIG_fn_uwGetEntryType(key) != GDRV_C_FontType) return;
    if (void* record = WOR_fn_pFindLoadedRecord(key)) GDRV_fn_vReleaseFont(static_cast<GDRV_st_Font*>(record));
}

void ReleaseHolder(WOR_st_EnvironmentHolder** holder) {
    if (*holder) GDRV_fn_vReleaseLocalEnvironment(*holder);
    *holder = nullptr;
}

bool IsCurrentMainWorld(const WOR_cl_World* w) { return w->m_ulKind == 0 && w == WOR_g_pstCurrentWorld; }

}  // namespace

// ---- The reference-count release ----------------------------------------------------------------
bool WOR_fn_vReleaseWorld(WOR_cl_World* w, uint8_t resetAnimation) {
    if (!w) return false;
    if (w->m_uwReferenceCount > 0 && --w->m_uwReferenceCount > 0) return false;

    WOR_fn_vRemoveActiveWorld(w);
    if (IsCurrentMainWorld(w)) {
        // The UI commands the world's AI queued run before its UI packages
        // go: they name objects of those packages.
        quarn::AIRequestQueue::ExecuteAll();
        GFX_fn_vResetDeviceBindings();
    }
    quarn::ReleasePackages(static_cast<int32_t>(w->m_ulUIPackageCount), quarn::EngineZQV::Get(),
                           w->m_aulUIPackageKeys);
    // The renderer's occlusion slot lists name objects: they are emptied, and
    // their queries given back, while the world's objects are still there.
    GDRV_fn_vResetSlotObjectLists();

    for (uint32_t i = 0; i < w->m_stRenderTargetViewports.m_ulCount; ++i) {
        WOR_st_RenderTargetViewport* entry = BAS_fn_pGetElement(&w->m_stRenderTargetViewports, i);
        GFX_fn_vForgetRenderTargetLink(w, entry);
        GFX_fn_vReleaseTargetLink(entry->pstTargetLink);
        entry->pstTargetLink = nullptr;
        WOR_fn_vDeleteViewport(w, entry->ucViewportIndex);
    }
    BAS_fn_vFreeArray(&w->m_stRenderTargetViewports);
    if (w->m_ulKind == 0) WOR_fn_vDeleteWorldViews(w);
    BAS_fn_vFreeArray(&w->mst_Viewports);
    BAS_fn_vFreeArray(&w->m_stFreeViewports);
    // The list's quads and sprites hold material references: they go back
    // with the list, and with the copy of it the last frame drew.
    GFX_fn_vFreeStaleDrawRecords(w);
    if (IsCurrentMainWorld(w)) GFX_fn_vReleaseDrawListCopy();
    BAS_fn_vFreeArray(&w->m_stDrawCommands);

    WOR_st_ObjectTable* active = &w->mo_ActiveGameObjectTable;
    for (uint32_t i = 0; i < active->m_ulCount; ++i) {
        OBJ_cl_GameObject* o = WOR_fn_pstPairs(active)[i].poObject;
        if (!o || WOR_fn_bIsHole(o) || !(o->m_ulIdentity & OBJ_k_Id_Sound)) continue;
        if (SND_fn_bEngineStarted()) SND_fn_vStopObjectSounds(o, 0.0f, 0);
    }

    BAS_fn_vFreeArray(&w->m_stObjectValuesA);
    BAS_fn_vFreeArray(&w->m_stObjectValuesB);
    BAS_fn_vFreeArray(&w->m_stActivators);

    if (resetAnimation) ACT_fn_vClearRequestCounts(ACT_g_pstRequestManager);
    WOR_fn_vReleaseObjectTables(w);
    WOR_fn_vReleaseMaskedObjectLists(w);

    while (w->m_stIncludedWorlds.m_ulCount > 0) {
        const uint32_t before = w->m_stIncludedWorlds.m_ulCount;
        WOR_cl_World* last = *BAS_fn_pGetElement(&w->m_stIncludedWorlds, before - 1);
        WOR_fn_vExcludeWorld(w, last, 1);
        // A world that was not taken out would be excluded for ever.
        if (w->m_stIncludedWorlds.m_ulCount == before) BAS_fn_vSwapRemoveAt(&w->m_stIncludedWorlds, before - 1);
    }
    BAS_fn_vFreeArray(&w->m_stIncludedWorlds);

    while (w->m_stKeptSubWorlds.m_ulCount > 0) {
        const uint32_t last = w->m_stKeptSubWorlds.m_ulCount - 1;
        WOR_cl_World* sub = *BAS_fn_pGetElement(&w->m_stKeptSubWorlds, last);
        BAS_fn_vSwapRemoveAt(&w->m_stKeptSubWorlds, last);
        WOR_fn_vReleaseWorldAtOnce(sub, 0);
    }
    BAS_fn_vFreeArray(&w->m_stKeptSubWorlds);

    if (w->m_ulKind != 0 && WOR_g_pstCurrentWorld && WOR_g_pstCurrentWorld != w) WOR_fn_vRemoveLoadedSubWorld(w);

    BAS_fn_vFreeArray(&w->m_stIncludeKeys);
    BAS_fn_vFreeArray(&w->m_stPreloadKeys);

    for (uint32_t i = 0; i < w->m_stLightObjects.m_ulCount; ++i)
        OBJ_fn_vReleaseGameObject(*BAS_fn_pGetElement(&w->m_stLightObjects, i), 0);
    BAS_fn_vFreeArray(&w->m_stLightObjects);

    for (uint32_t i = 0; i < WOR_k_SlotRecordCount; ++i) {
        for (; w->m_aucSlotUsed[i] != 0; --w->m_aucSlotUsed[i])
            if (w->m_apvSlotRecords[i]) WOR_fn_vReleaseSlotRecord(w->m_apvSlotRecords[i]);
        w->m_apvSlotRecords[i] = nullptr;
    }

    if (w->m_pvPhysicsScene) MEM_fn_vFree(w->m_pvPhysicsScene);
    w->m_pvPhysicsScene = nullptr;
    if (IsCurrentMainWorld(w)) WOR_fn_vResetWorldDynamics(w, 0);

    ReleaseSharedRecord(w->m_stSettings.ulDefaultKey);
    for (const WOR_st_SettingsPair& p : w->m_stSettings.astPairs) ReleaseSharedRecord(p.ulKey);

    if (w->m_ucOwnsBlock && w->m_pvOwnedBlock) MEM_fn_vFree(w->m_pvOwnedBlock);
    w->m_pvOwnedBlock = nullptr;
    w->m_ucOwnsBlock = 0;

    ReleaseHolder(&w->m_stSettings.pstCurrentHolder);
    ReleaseHolder(&w->m_stSettings.pstDefaultHolder);

    BAS_fn_vFreeArray(&w->m_stVisualList);
    BAS_fn_vFreeArray(&w->m_stGraphicsRecords);

    // The world's hold on its RevudOdoruva grid; the last holder's release
    // unloads the loaded cells and deletes it.
    STX_fn_vRelease(static_cast<STX_st_RevudOdoruva*>(w->m_pvSuperTexture));
    w->m_pvSuperTexture = nullptr;

    // The merged vegetation set goes with its world.
    WOR_fn_vReleaseVegetation(w);

    WOR_fn_vForgetWorldAddresses(w);
    return true;
}

// ---- Objects under a time budget ------------------------------------------------------------------
bool WOR_fn_vReleaseObjectsTimed(WOR_cl_World* w, float budgetMs) {
    uint64_t start = 0;
    TIM_fn_vReadTSC(&start);
    WOR_st_ObjectTable* t = &w->mo_AllGameObjectTable;
    if (!(budgetMs > 0.0f)) return t->m_ulCount > 0;
    if (t->m_ulCount == 0) return false;

    const TIM_st_Calibration* c = TIM_g_pstCalibration;
    const float ticksPerMs = c && c->m_ulTicksPerMicrosecond ? float(c->m_ulTicksPerMicrosecond) * 1000.0f : 0.0f;
    uint32_t remaining = t->m_ulCount;   // entries not yet processed
    uint32_t batches = 0;
    for (;;) {
        const uint32_t first = remaining > WOR_k_ReleaseBatch ? remaining - WOR_k_ReleaseBatch : 0;
        for (uint32_t i = remaining; i-- > first;) {
            OBJ_cl_GameObject* o = WOR_fn_pstPairs(t)[i].poObject;
            if (!o || WOR_fn_bIsHole(o)) continue;
            UnbindActions(o);
            OBJ_fn_vReleaseGameObject(o, 0);
        }
        remaining = first;
        ++batches;
        if (remaining == 0) return false;
        uint64_t now = 0;
        TIM_fn_vReadTSC(&now);
        // Without a calibrated counter no time is seen to pass. In fixed
        // steps each batch counts as a set time, so that the frame a world's
        // objects are gone in does not depend on the machine.
        const float elapsed = TIM_fn_bFixedStep() ? float(batches) * WOR_k_FixedStepBatchMs
                              : ticksPerMs > 0.0f ? float(uint32_t(now - start)) / ticksPerMs
                                                  : 0.0f;
        if (!(elapsed + elapsed / float(batches) < budgetMs)) break;
    }
    t->m_ulCount = remaining;
    return true;
}

// ---- The final freeing --------------------------------------------------------------------------
void WOR_fn_vClearObjectLists(WOR_cl_World* w) {
    WOR_fn_vEmptyTable(&w->mo_AllGameObjectTable);
    WOR_fn_vFreeTable(&w->mo_AllGameObjectTable);
    WOR_st_ObjectTable* tables[] = {&w->mao_InactiveGameObjectTable,     &w->mao_InvisibleGameObjectTable[0],
                                    &w->mao_InvisibleGameObjectTable[1], &w->mao_InvisibleGameObjectTable[2],
                                    &w->mo_DeleteGameObjectTable,        &w->mo_UpdateAABoxGameObjectTable,
                                    &w->mo_ActiveGameObjectTable,        &w->mo_NeverActiveGameObjectTable,
                                    &w->mo_VisibleGameObjectTable,       &w->mo_NeverVisibleGameObjectTable};
    for (WOR_st_ObjectTable* t : tables) WOR_fn_vFreeTable(t);
    MEM_fn_vFree(w->m_stCategoryBuckets.ppoBlock);
    MEM_fn_vFree(w->m_stVisibleBuckets.ppoBlock);
    w->m_stCategoryBuckets.ppoBlock = w->m_stVisibleBuckets.ppoBlock = nullptr;
    w->m_stCategoryBuckets.ulCapacity = w->m_stVisibleBuckets.ulCapacity = 0;

    WOR_st_ObjectTable* navshapes = &w->mo_NavshapeTable;
    // Every navshape's shapes leave the 2D collision before any navshape is
    // released: a subnavshape names its parent without a reference, and the
    // removal reads the parent, which may come earlier in the table.
    for (uint32_t i = 0; i < navshapes->m_ulCount; ++i) {
        void* n = navshapes->m_ppvData[i];
        if (n && !WOR_fn_bIsHole(n)) COL_fn_vRemoveElementShapes(static_cast<NAV_st_Navshape*>(n));
    }
    for (uint32_t i = 0; i < navshapes->m_ulCount; ++i) {
        void* n = navshapes->m_ppvData[i];
        if (!n || WOR_fn_bIsHole(n)) continue;
        NAV_fn_vReleaseNavshape(static_cast<NAV_st_Navshape*>(n));
        WOR_fn_vMarkFree(navshapes, i);
    }
    WOR_fn_vFreeTable(navshapes);

    BAS_fn_vFreeArray(&w->m_stFreezeList);
    COL_fn_vReleasePhysicsLinks(static_cast<COL_st_PhysicsLinks*>(w->m_pvPhysicsLinks));
    w->m_pvPhysicsLinks = nullptr;
    if (auto* groups = static_cast<GRO_st_StaticGroupSet*>(w->m_pvStaticGroupSet)) {
        GRO_fn_vClearStaticGroupSet(groups);
        MEM_fn_vFree(groups);
        w->m_pvStaticGroupSet = nullptr;
    }
    if (OBJ_cl_GameObject* o = w->m_poWorldObject) {
        w->m_poWorldObject = nullptr;
        OBJ_fn_vReleaseGameObject(o, 0);
    }
    if (IsCurrentMainWorld(w)) WOR_fn_vResetWorldModules();
    WOR_fn_vFreeWorldRecord(w);
}

void WOR_fn_vReleaseWorldAtOnce(WOR_cl_World* w, uint8_t resetAnimation) {
    if (!w) return;
    w->m_ucReleasing = 1;
    if (WOR_fn_vReleaseWorld(w, resetAnimation)) {
        WOR_fn_vReleaseObjectsTimed(w, WOR_k_ReleaseAtOnceBudget);
        WOR_fn_vClearObjectLists(w);
        return;   // the record is gone
    }
    w->m_ucReleasing = 0;
}

// ---- Emptying the object tables ------------------------------------------------------------------
void WOR_fn_vReleaseObjectTables(WOR_cl_World* w) {
    w->m_ucStarted = 0;
    ReleaseAll(&w->mo_VisibleGameObjectTable, true, [](OBJ_cl_GameObject* o) {
        if (GFX_st_Visual* v = WOR_fn_pstVisualOf(o)) {
            WOR_fn_vHideVisual(v);
        } else if (o->m_ulIdentity & OBJ_k_Id_EffectSet) {
            OBJ_st_Extended* e = WOR_fn_pstExtendedOf(o);
            if (e && e->pstEffectSet) GFX_fn_vFreeFxParticleBuffers(e->pstEffectSet);
        }
        o->m_ucRuntimeFlags &= static_cast<uint8_t>(~(OBJ_k_Rt_Visible | OBJ_k_Rt_Visible2));
        o->m_uwVisibilityIndex = 0xFFFF;
    });
    if (w->mo_ActiveGameObjectTable.m_ulCapacity != 0) {
        // The deactivation needs the world; the table is walked here.
        WOR_st_ObjectTable* t = &w->mo_ActiveGameObjectTable;
        for (uint32_t i = 0; i < t->m_ulCount; ++i) {
            OBJ_cl_GameObject* o = WOR_fn_pstPairs(t)[i].poObject;
            if (!o || WOR_fn_bIsHole(o)) continue;
            WOR_fn_vDeactivateObject(o, w);
            o->m_uwActivationIndex = 0xFFFF;
            UnbindActions(o);
            OBJ_fn_vReleaseGameObject(o, 0);
        }
        WOR_fn_vEmptyTable(t);
    }
    auto leaveActivity = [](OBJ_cl_GameObject* o) { o->m_uwActivationIndex = 0xFFFF; };
    auto leaveVisibility = [](OBJ_cl_GameObject* o) { o->m_uwVisibilityIndex = 0xFFFF; };
    ReleaseAll(&w->mao_InactiveGameObjectTable, false, leaveActivity);
    for (WOR_st_ObjectTable& t : w->mao_InvisibleGameObjectTable) ReleaseAll(&t, false, leaveVisibility);
    ReleaseAll(&w->mo_NeverActiveGameObjectTable, false, [](OBJ_cl_GameObject* o) {
        o->m_uwActivationIndex = 0xFFFF;
        OBJ_fn_vChangeStatusFlags(o, static_cast<OBJ_fl_Status>(o->m_uwStatus & ~OBJ_k_St_Inactive));
    });
    ReleaseAll(&w->mo_NeverVisibleGameObjectTable, false, [](OBJ_cl_GameObject* o) {
        o->m_uwVisibilityIndex = 0xFFFF;
        OBJ_fn_vChangeStatusFlags(o, static_cast<OBJ_fl_Status>(o->m_uwStatus & ~OBJ_k_St_NeverVisible));
    });
    for (WOR_st_Buckets* b : {&w->m_stCategoryBuckets, &w->m_stVisibleBuckets})
        for (uint32_t k = 0; k < WOR_k_BucketCount; ++k) b->aulStart[k] = b->aulCount[k] = 0;
}

void WOR_fn_vForgetWorldAddresses(WOR_cl_World* w) {
    if (!BIG_g_pstReader) return;
    // The world record and its settings block both load to the world's
    // address; the object and navshape lists to their tables' records. Each
    // forgotten entry loads again when the world is asked for next time.
    while (LOA_fn_bForgetAddress(w, BIG_g_pstReader)) {
    }
    LOA_fn_bForgetAddress(&w->mo_AllGameObjectTable, BIG_g_pstReader);
    LOA_fn_bForgetAddress(&w->mo_NavshapeTable, BIG_g_pstReader);
}

void WOR_fn_vResetWorldModules() {
    if (SEQ_g_poSequenceManager) SEQ_g_poSequenceManager->Clear();
    // Commands queued for the world that goes are dropped, never run; the
    // scene is rebuilt with commands running at once.
    if (PHY_st_CommandQueue* q = PHY_g_pstCommandQueue) {
        PHY_fn_vRewindCommandQueue(q);
        const uint8_t record = q->m_ucRecord;
        q->m_ucRecord = 0;
        PHY_fn_vResetPhysics();
        q->m_ucRecord = record;
    }
    COL_fn_vResetForWorld();
}
