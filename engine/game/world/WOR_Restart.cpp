#include "engine/game/world/detail/WOR_Restart.h"

#include "ai/runtime/AI_Runtime.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/game/animation/ACT.h"
#include "engine/game/animation/ACT_Playback.h"
#include "engine/game/animation/joints/JOC.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/simulation/collision2d/COL.h"
#include "engine/game/world/detail/COL_QuadTree.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/game/impacts/IMP_Impacts.h"
#include "engine/rendering/video/VID_Manager.h"
#include "engine/interface/input/INP.h"
#include "engine/foundation/math/CRV.h"
#include "engine/simulation/navigation/NAV.h"
#include "engine/game/objects/OBJ.h"
#include "engine/game/objects/OBJ_Components.h"
#include "engine/simulation/physics/PHY.h"
#include "engine/game/sequences/SEQ.h"
#include "engine/audio/gamesound/SND.h"
#include "engine/rendering/vegetation/VGT_Field.h"
#include "engine/game/world/detail/WOR_Activation.h"
#include "engine/game/world/detail/WOR_Include.h"
#include "engine/game/world/detail/WOR_Loaders.h"
#include "engine/game/world/detail/WOR_MaskedLists.h"
#include "engine/game/world/detail/WOR_Release.h"
#include "engine/game/world/detail/WOR_SlotRecord.h"
#include "engine/game/world/detail/WOR_Tables.h"
#include "engine/game/world/detail/WOR_Viewports.h"
#include "engine/game/world/detail/WOR_World.h"
#include "engine/game/world/detail/GFX_WorldDrawLists.h"
#include "engine/rendering/renderer/GDRV_Renderer.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/game/world/detail/WOR_WorldManager.h"
#include "engine/game/world/detail/WOR_WorldDynamics.h"
#include "ui/binding/GUI.h"

namespace {

constexpr uint32_t kRstNoKey = 0xFFFFFFFFu;

bool RstIsLive(const void* p) { return p && !WOR_fn_bIsHole(p); }

// The key of the world the manager runs now; none without one.
uint32_t RstCurrentKey() { return WOR_g_pstCurrentWorld ? WOR_g_pstCurrentWorld->m_ulKey : kRstNoKey; }

bool RstHasKey(const BAS_st_Array<uint32_t>* keys, uint32_t key) {
    uint32_t at;
    return key != kRstNoKey && BAS_fn_bFindValue(keys, &key, &at);
}

// The loaded world of a key: the address the loader keeps for its entry.
WOR_cl_World* RstLoadedWorld(uint32_t key) {
    if (key == kRstNoKey || !BIG_g_pstReader) return nullptr;
    const int32_t entry = BIG_fn_lFindKey(BIG_g_pstReader, key);
    return entry >= 0 ? static_cast<WOR_cl_World*>(BIG_g_pstReader->m_pstEntries[entry].m_pvAddress) : nullptr;
}

// An object that came with the world goes back to its loaded state and its
// tables follow its restored status.
void RstResetObject(WOR_cl_World* world, OBJ_cl_GameObject* object, uint32_t argument) {
    const OBJ_fl_Status previous = object->m_uwStatus;
    OBJ_fn_vResetGameObject(object, argument);
    WOR_fn_vChangeObjectTableState(world, object, previous, 0);
}

// An object created at run time leaves the world: it is marked for removal
// first, so that nothing that sees it on the way out keeps it.
void RstRemoveRuntimeObject(WOR_cl_World* world, OBJ_cl_GameObject* object) {
    object->m_ucRuntimeFlags |= OBJ_k_Rt_DeleteRequested | OBJ_k_Rt_DeleteDeferred;
    WOR_fn_vRemoveGameObject(object, world);
}

// The run-time objects a table holds: they entered the activation and
// visibility tables only, never the world's table of loaded objects.
void RstRemoveRuntimeObjects(WOR_cl_World* world, WOR_st_ObjectTable* table, bool pairs) {
    for (uint32_t i = 0; i < table->m_ulCount; ++i) {
        void* first = pairs ? WOR_fn_pstPairs(table)[i].poObject : table->m_ppvData[i];
        if (!RstIsLive(first)) continue;
        auto* object = static_cast<OBJ_cl_GameObject*>(first);
        if ((object->m_uwStatus & OBJ_k_St_CreatedForAI) && object->m_ucWorldMember) RstRemoveRuntimeObject(world, object);
    }
}

bool RstKeep(WOR_cl_World*, OBJ_cl_GameObject*, void*) { return true; }

// One full pass over a table from its start: the holes go, the survivors move
// down in order and each moved object's index for the table follows.
void RstCompact(WOR_cl_World* world, WOR_st_ObjectTable* table, bool pairs, bool visibility) {
    table->m_ulReadCursor = 0;
    table->m_ulHoleThreshold = 0;
    table->m_ulHolesBelowThreshold = 0;
    WOR_fn_vRunTablePass(world, table, pairs, visibility, 100, RstKeep, nullptr);
    table->m_ulHoleCount = 0;
}

// The world's table of loaded objects has no index in the objects.
void RstCompactPairs(WOR_st_ObjectTable* table) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < table->m_ulCount; ++i) {
        const WOR_st_TablePair pair = WOR_fn_pstPairs(table)[i];
        if (!RstIsLive(pair.poObject)) continue;
        WOR_fn_pstPairs(table)[kept++] = pair;
    }
    WOR_fn_vEmptyTable(table);
    table->m_ulCount = kept;
}

void RstCompactPointers(WOR_st_ObjectTable* table) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < table->m_ulCount; ++i)
        if (RstIsLive(table->m_ppvData[i])) table->m_ppvData[kept++] = table->m_ppvData[i];
    WOR_fn_vEmptyTable(table);
    table->m_ulCount = kept;
}

void RstClearBuckets(WOR_st_Buckets* buckets) {
    for (uint32_t k = 0; k < WOR_k_BucketCount; ++k) buckets->aulStart[k] = buckets->aulCount[k] = 0;
}


void RstObjects(WOR_cl_World* world, uint32_t argument) {
    // The loaded objects: back to their initial state; a run-time one found
    // there (an included world's) leaves with the reference the table held.
    WOR_st_ObjectTable* all = &world->mo_AllGameObjectTable;
    for (uint32_t i = 0; i < all->m_ulCount; ++i) {
        WOR_st_TablePair& entry = WOR_fn_pstPairs(all)[i];
        OBJ_cl_GameObject* object = entry.poObject;
        if (!RstIsLive(object)) continue;
        if (object->m_uwStatus & OBJ_k_St_CreatedForAI) {
            // Only a member of the world's tables holds their references.
            if (object->m_ucWorldMember) RstRemoveRuntimeObject(world, object);
            WOR_fn_vMarkPairFree(all, i);
            OBJ_fn_vReleaseGameObject(object, 0);
            continue;
        }
        RstResetObject(world, object, argument);
        entry.ulIdentity = object->m_ulIdentity;
    }
    // The objects of the world's object sets.
    for (void* slot : world->m_apvSlotRecords) {
        auto* record = static_cast<WOR_st_SlotRecord*>(slot);
        if (!record) continue;
        for (uint32_t i = 0; i < record->m_uwObjectCount; ++i)
            if (OBJ_cl_GameObject* object = record->m_apoObjects[i]) OBJ_fn_vResetGameObject(object, argument);
    }
    // The objects made at run time leave every table they are in.
    RstRemoveRuntimeObjects(world, &world->mo_ActiveGameObjectTable, true);
    RstRemoveRuntimeObjects(world, &world->mao_InactiveGameObjectTable, false);
    RstRemoveRuntimeObjects(world, &world->mo_NeverActiveGameObjectTable, false);
    RstRemoveRuntimeObjects(world, &world->mo_VisibleGameObjectTable, true);
    for (WOR_st_ObjectTable& table : world->mao_InvisibleGameObjectTable) RstRemoveRuntimeObjects(world, &table, false);
    RstRemoveRuntimeObjects(world, &world->mo_NeverVisibleGameObjectTable, false);
}

void RstNavshapes(WOR_cl_World* world) {
    WOR_st_ObjectTable* navshapes = &world->mo_NavshapeTable;
    for (uint32_t i = 0; i < navshapes->m_ulCount; ++i) {
        void* entry = navshapes->m_ppvData[i];
        if (!entry) {
            WOR_fn_vMarkFree(navshapes, i);
            continue;
        }
        if (!WOR_fn_bIsHole(entry)) NAV_fn_vResetNavshapeState(static_cast<NAV_st_Navshape*>(entry));
    }
}

void RstCompactTables(WOR_cl_World* world) {
    RstCompactPairs(&world->mo_AllGameObjectTable);
    RstCompact(world, &world->mo_ActiveGameObjectTable, true, false);
    RstCompact(world, &world->mao_InactiveGameObjectTable, false, false);
    RstCompact(world, &world->mo_NeverActiveGameObjectTable, false, false);
    RstCompact(world, &world->mo_VisibleGameObjectTable, true, true);
    for (WOR_st_ObjectTable& table : world->mao_InvisibleGameObjectTable) RstCompact(world, &table, false, true);
    RstCompact(world, &world->mo_NeverVisibleGameObjectTable, false, true);
    RstCompactPointers(&world->mo_NavshapeTable);
}

// Loaded sub-worlds whose key is kept are taken into the included worlds;
// the walk stays at an index whose entry moved out.
void RstIncludeKeptSubWorlds(WOR_cl_World* world) {
    BAS_st_Array<WOR_cl_World*>* loaded = &world->m_stKeptSubWorlds;
    uint32_t i = 0;
    while (i < loaded->m_ulCount) {
        WOR_cl_World* sub = *BAS_fn_pGetElement(loaded, i);
        const uint32_t before = loaded->m_ulCount;
        if (sub && RstHasKey(&world->m_stIncludeKeys, sub->m_ulKey)) WOR_fn_vIncludeWorld(world, sub, 1, 0);
        if (loaded->m_ulCount == before) ++i;
    }
}

}  // namespace

// ---- Key arrays ----------------------------------------------------------------------------------
void WOR_fn_vAppendKeyArray(BAS_st_Array<uint32_t>* array, const BAS_st_Array<uint32_t>* other) {
    if (!other || other->m_ulCount == 0) return;
    const uint32_t at = array->m_ulCount;
    const uint32_t n = other->m_ulCount;
    if (array->m_ulCapacity < at + n) WOR_fn_vReserveKeyArray(array, at + n);
    WOR_fn_vWriteKeysAt(array, at, n, BAS_fn_pGetData(other));
}

void WOR_fn_vWriteKeysAt(BAS_st_Array<uint32_t>* array, uint32_t position, uint32_t count, const uint32_t* source) {
    if (count == 0) return;
    if (position + count > array->m_ulCount) WOR_fn_vSetKeyCount(array, position + count);
    uint32_t* keys = BAS_fn_pGetData(array);
    for (uint32_t i = 0; i < count; ++i) keys[position + i] = source[i];
}

void WOR_fn_vSetKeyCount(BAS_st_Array<uint32_t>* array, uint32_t count) {
    const uint32_t before = array->m_ulCount;
    BAS_fn_vSetCount(array, count);
    for (uint32_t i = before; i < count; ++i) *BAS_fn_pGetElement(array, i) = kRstNoKey;
}

// ---- The modules ---------------------------------------------------------------------------------
void WOR_fn_vResetModulesForRestart(uint32_t argument) {
    if (TIM_st_Timer* timer = TIM_g_pstTimer) {
        TIM_fn_vReadTSC(&timer->m_ullFrameStartTick);
        timer->m_dGameTime = 0.0;
        timer->m_fAppliedTimeScale = 1.0f;
        timer->m_fTimeScale = 1.0f;
    }
    SAF_fn_vDiscardMaterialSlotChanges();
    WOR_fn_vFreeGlobalLists();
    PHY_fn_vResetForRestart();
    // A deletion put off and a bucket overlap found belong to the old state.
    WOR_g_bObjectDeletionPending = 0;
    WOR_g_ucBucketOverlapFound = 0;
    if (ACT_g_pstFrameManager) ACT_fn_vClearFrameBatches(ACT_g_pstFrameManager);
    // Every channel block back to its layout with all values 1.0, the graph
    // tables emptied as at the module's start (the manager's graph made
    // again), the queued animation requests forgotten, and the set
    // references the last frame left pending applied (which frees their
    // arrays: dropping them unapplied would leave the sets' counts wrong).
    if (ACT_g_pstChannelPool) ACT_fn_vInitChannelBlocks(ACT_g_pstChannelPool);
    ACT_fn_vClearNodeTables(ACT_g_pstResourceTable, true, false);
    ACT_fn_vClearRequestCounts(ACT_g_pstRequestManager);
    ACT_fn_vFlushPendingSetChanges();
    if (SEQ_g_poSequenceManager) SEQ_g_poSequenceManager->Clear();
    // The animation groups go with the state they grouped: each one is
    // dissolved and freed, so no owner keeps its group bits and no component
    // points at a group record that is gone.
    ACT_fn_vClearAnimGroups();
    COL_fn_vResetForWorld();
    // The rendering layer's reset, with the videos stopped before the pending
    // materials go and the impact marks last.
    GFX_fn_vResetRender();
    if (VID_g_pManager) VID_fn_vStopAll(VID_g_pManager);
    GFX_fn_vReleasePendingMaterials();
    IMP_fn_vResetManager(IMP_g_pstManager);
    GEO_fn_vResetOutlineBuilder();
    INP_fn_vStopAllForceFeedback();
    if (CRV_g_pstCurveTable) CRV_fn_vReleaseCurveTable(CRV_g_pstCurveTable);
    NAV_fn_vReset();
    NAV_fn_vResetNavObjects();
    JOC_fn_vDeleteAllControllerSets();
    if (SND_g_poInterface && SND_fn_bInterfaceReady()) SND_fn_vResetInterface(SND_g_poInterface);
    AI_fn_vReinit(argument);
}

// ---- Sub-worlds ----------------------------------------------------------------------------------
void WOR_fn_vRestoreIncludedWorlds(WOR_cl_World* world) {
    if (!world || world->m_ulKind != 0) return;
    GDRV_fn_vResetSlotObjectLists();

    // The world's initial sub-worlds: those it includes, then those it only loads.
    BAS_st_Array<uint32_t> keys;
    BAS_fn_vInitArray(&keys);
    WOR_fn_vReserveKeyArray(&keys, world->m_stIncludeKeys.m_ulCount + world->m_stPreloadKeys.m_ulCount);
    WOR_fn_vAppendKeyArray(&keys, &world->m_stIncludeKeys);
    WOR_fn_vAppendKeyArray(&keys, &world->m_stPreloadKeys);

    // A missing sub-world is loaded again into a new place of the loaded
    // list (which holds room for all of them before the first request).
    BAS_st_Array<WOR_cl_World*>* loaded = &world->m_stKeptSubWorlds;
    BAS_fn_vReserveAtLeast(loaded, loaded->m_ulCount + keys.m_ulCount);
    bool requested = false;
    for (uint32_t i = 0; i < keys.m_ulCount; ++i) {
        const uint32_t key = *BAS_fn_pGetElement(&keys, i);
        if (key == kRstNoKey || RstLoadedWorld(key)) continue;
        WOR_cl_World* none = nullptr;
        const uint32_t slot = BAS_fn_ulPushValue(loaded, &none);
        // Asked for as a world: the kind travels as the loader's context,
        // which the loader of another type would take for its own.
        if (LOA_fn_bRequestLoadAs(key, WOR_k_WorldType, LOA_k_AddReference, 2,
                                  reinterpret_cast<void**>(BAS_fn_pGetElement(loaded, slot))))
            requested = true;
        else
            loaded->m_ulCount = slot;   // not retried
    }
    if (requested && LOA_g_pstLoader) LOA_fn_vFlush();
    // A place whose load gave nothing is dropped.
    for (uint32_t i = loaded->m_ulCount; i-- > 0;)
        if (!*BAS_fn_pGetElement(loaded, i)) BAS_fn_vSwapRemoveAt(loaded, i);

    // The included keys are included (a world included already stays so).
    for (uint32_t i = 0; i < world->m_stIncludeKeys.m_ulCount; ++i) {
        WOR_cl_World* sub = RstLoadedWorld(*BAS_fn_pGetElement(&world->m_stIncludeKeys, i));
        if (!sub || sub == world) continue;
        uint32_t at;
        if (!BAS_fn_bFindValue(&world->m_stIncludedWorlds, &sub, &at)) WOR_fn_vIncludeWorld(world, sub, 0, 1);
    }

    // Included worlds that are not the world's own includes go back to the
    // loaded list; kind 3 is never touched.
    uint32_t i = 0;
    while (i < world->m_stIncludedWorlds.m_ulCount) {
        WOR_cl_World* sub = *BAS_fn_pGetElement(&world->m_stIncludedWorlds, i);
        const uint32_t before = world->m_stIncludedWorlds.m_ulCount;
        if (sub && sub->m_ulKind != 3 && !RstHasKey(&world->m_stIncludeKeys, sub->m_ulKey))
            WOR_fn_vExcludeWorld(world, sub, 0);
        if (world->m_stIncludedWorlds.m_ulCount == before) ++i;
    }

    // Loaded sub-worlds that are none of its initial ones are unloaded now.
    i = 0;
    while (i < loaded->m_ulCount) {
        WOR_cl_World* sub = *BAS_fn_pGetElement(loaded, i);
        if (!sub || sub->m_ulKind == 3 || RstHasKey(&keys, sub->m_ulKey)) {
            ++i;
            continue;
        }
        BAS_fn_vSwapRemoveAt(loaded, i);
        sub->m_ulState = WOR_k_StateUnloading;
        WOR_fn_vReleaseWorldAtOnce(sub, 0);
    }
    BAS_fn_vFreeArray(&keys);
}

// ---- The restart ---------------------------------------------------------------------------------
void WOR_fn_vRestartWorld(WOR_cl_World* world, uint32_t argument, uint8_t restoreIncludes) {
    if (!world) return;
    const bool mainWorld = world->m_ulKind == 0;
    if (restoreIncludes) WOR_fn_vRestoreIncludedWorlds(world);
    if (mainWorld) WOR_fn_vResetModulesForRestart(argument);
    world->m_ulRestartWord = 0;
    // The screen starts covered, as at a world's first start.
    if (mainWorld && GDRV_g_pstDriver) GDRV_fn_vInitScreenFade(&GDRV_g_pstDriver->m_stScreenFade);

    RstObjects(world, argument);
    // The world's masked lists keep it: their objects follow the world mask.
    WOR_fn_vUpdateMaskedObjectLists(world);
    WOR_fn_vResetCurrentEnvironment(world);
    // What the AI asked of the UI before the restart is not carried out.
    quarn::AIRequestQueue::Reset();
    quarn::ResetPageStacks(quarn::EngineZQV::Get());
    RstClearBuckets(&world->m_stCategoryBuckets);
    RstClearBuckets(&world->m_stVisibleBuckets);
    RstNavshapes(world);
    for (uint32_t& counter : world->m_aulRestartCounters) counter = 0;
    RstCompactTables(world);

    // The dynamics of the world's objects back to their start, and the
    // physics scene with them when there is one.
    WOR_fn_vResetWorldDynamics(world, PHY_g_pstScene ? 1 : 0);
    // The views: those not active go; the first active one shows the whole
    // screen again and the world is drawable; its draw lists follow.
    WOR_fn_vDeleteInactiveViewports(world);
    WOR_fn_vResetFirstActiveView(world);
    world->m_ucStatus = 0;
    GFX_fn_vBuildWorldDrawLists(world);
    if (mainWorld) {
        // Post-processing back to its defaults, and no motion history kept.
        WOR_fn_vResetViewPostProcess(world);
        for (uint32_t i = 0; i < world->mst_Viewports.m_ulCount; ++i)
            if (GFX_st_View* view = BAS_fn_pGetElement(&world->mst_Viewports, i)->pstView; view && view->m_pstPostProcess)
                GFX_fn_vClearPostProcessEntries(view->m_pstPostProcess);
        GDRV_fn_vDropRenderList();
    }
    // Each registration for drawing is removed once.
    for (uint32_t n = world->m_stRenderTargetViewports.m_ulCount; n > 0; --n)
        GFX_fn_vUnregisterViewport(world, BAS_fn_pGetElement(&world->m_stRenderTargetViewports, 0));
    if (restoreIncludes) RstIncludeKeptSubWorlds(world);

    // A frozen world other than the current one is thawed at its next
    // activation pass, every object with it, and the suspension its freeze
    // put on every video is lifted after whatever is already queued.
    if (world->m_ucFreezeMode && world->m_ulKey != RstCurrentKey()) {
        world->m_ulFreezeRequest = 2;
        VID_fn_vResumeAll(1);
        world->m_ulFreezeMask = kRstNoKey;
    }

    if (mainWorld) {
        if (COL_g_poSweepAndPrune) COL_fn_vSweepAndPruneStep(COL_g_poSweepAndPrune);
        GDRV_fn_vClearFrameLists();
    }
    // Reset objects are placed in the quadtree anew.
    COL_fn_vRequestQuadTreeBounds(world);

    // The vegetation forgets its interactors and the camera cell it saw.
    if (VGT_st_FieldSet* vegetation = world->m_pstVegetationSet)
        for (uint32_t i = 0; i < vegetation->m_stFields.m_ulCount; ++i)
            VGT_fn_vResetInteractors(*BAS_fn_pGetElement(&vegetation->m_stFields, i));
}
