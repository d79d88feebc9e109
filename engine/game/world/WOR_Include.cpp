// Objects of an excluded sub-world leaving the host, and the inclusion and
// exclusion of sub-worlds.
#include "engine/game/world/detail/WOR_Include.h"

#include "ai/runtime/AI_MenuContext.h"
#include "ai/runtime/AI_RuntimeObjects.h"
#include "ai/runtime/AI_Runtime.h"
#include "engine/game/animation/ACT.h"
#include "engine/simulation/collision2d/COL.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/simulation/navigation/NAV.h"
#include "engine/game/objects/OBJ_Components.h"
#include "engine/game/objects/OBJ.h"
#include "engine/game/world/detail/WOR_Activation.h"
#include "engine/game/world/detail/WOR_Components.h"
#include "engine/game/world/detail/WOR_Loaders.h"
#include "engine/game/world/detail/WOR_Refresh.h"
#include "engine/game/world/detail/WOR_Release.h"
#include "engine/game/world/detail/WOR_SlotRecord.h"
#include "engine/game/world/detail/WOR_Tables.h"
#include "engine/game/world/detail/WOR_Viewports.h"

namespace {

// Actions reset: the current and next action forgotten.
void ResetActions(OBJ_cl_GameObject* o) {
    if (ACT_st_AnimComponent* a = WOR_fn_pstAnimationOf(o)) a->m_uwRequestHead = a->m_uwRequestTail = 0xFFFF;
}

// m_ulCount includes the holes, so a table with 10 entries and 10 holes has nothing live.
bool HasLiveEntries(const WOR_st_ObjectTable* t) { return t->m_ulCount > t->m_ulHoleCount; }

// Makes entry i a hole when it still holds the object.
void HoleAt(WOR_st_ObjectTable* t, bool pairs, uint32_t i, const OBJ_cl_GameObject* o) {
    // The index comes from the object and may no longer fit the table. Comparing the entry with
    // the object keeps another object's entry from being freed.
    if (i >= t->m_ulCount) return;
    if (pairs) {
        if (WOR_fn_pstPairs(t)[i].poObject == o) WOR_fn_vMarkPairFree(t, i);
    } else if (t->m_ppvData[i] == o) {
        WOR_fn_vMarkFree(t, i);
    }
}

// A visible object leaving the visible table: hidden, lights cleared (or its
// effect's particle buffers freed), visible bits cleared.
void HideLeaving(OBJ_cl_GameObject* o) {
    if (GFX_st_Visual* v = WOR_fn_pstVisualOf(o)) WOR_fn_vHideVisual(v);
    else if (GFX_st_EffectSet* fx = WOR_fn_pstEffectSetOf(o)) GFX_fn_vFreeFxParticleBuffers(fx);
    o->m_ucRuntimeFlags &= static_cast<uint8_t>(~(OBJ_k_Rt_Visible | OBJ_k_Rt_Visible2));
}

template <class F> void ForEachLivePair(WOR_st_ObjectTable* t, F f) {
    // Entries are reached by index and the count is read anew on each turn, so the callback may
    // turn the entry it was given into a hole.
    for (uint32_t i = 0; i < t->m_ulCount; ++i) {
        OBJ_cl_GameObject* o = WOR_fn_pstPairs(t)[i].poObject;
        if (!WOR_fn_bIsHole(o) && o) f(o, i);
    }
}

template <class F> void ForEachNavshape(WOR_st_ObjectTable* t, F f) {
    for (uint32_t i = 0; i < t->m_ulCount; ++i) {
        void* n = t->m_ppvData[i];
        if (n && !WOR_fn_bIsHole(n)) f(static_cast<NAV_st_Navshape*>(n), i);
    }
}

}  // namespace

// ---- Objects leaving an excluded sub-world ----------------------------------------------------
void WOR_fn_vDetachGameObject(OBJ_cl_GameObject* o, WOR_cl_World* host) {
    // Undoes what the host holds on the object: its places in the visibility, activation and
    // all-objects tables, with one reference given back for each. The sub-world's own tables are
    // not changed here.
    if (!o) return;
    // An object held by reference only never counted a membership: it leaves
    // as well instead of wrapping its count.
    if (o->m_ucWorldMember > 0 && --o->m_ucWorldMember != 0) return;

    // Reached when the last membership has gone: a count of 2 drops to 1 and returns above, while
    // 1 or 0 continues.
    if ((o->m_ulIdentity & OBJ_k_Id_AIInstance) && o->m_pstAIInstance) AI_fn_vResetTracks(o->m_pstAIInstance);
    if (o->m_ulIdentity & OBJ_k_Id_Light) WOR_fn_vUnregisterLightObject(host, o);
    if (GFX_st_Visual* v = WOR_fn_pstVisualOf(o)) {
        GFX_fn_vClearVisualLights(v);
        // A visual that must stay drawn keeps the object in the host's tables.
        if (v->m_ulFlags & 0x80) return;
    }

    // Viewports are cut loose from the object's transform before the references are given back
    // below.
    if (o->m_ulIdentity & OBJ_k_Id_Matrix) WOR_fn_vDetachCameraFromViewports(host, o->m_pvTransform);
    WOR_fn_bRemoveObjectValue(host, o);
    ResetActions(o);

    // 0xFFFF marks an object that is in no visibility table.
    if ((o->m_ulIdentity & WOR_k_VisibleKinds) && o->m_uwVisibilityIndex != 0xFFFF) {
        // The high four bits hold the visibility slot and the low four the activation slot, so
        // 0x21 means visibility slot 2 and activation slot 1. Slots other than active and never
        // pick one of the invisible tables, with table 0 for a number out of range.
        const uint8_t slot = o->m_ucTableStates >> 4;
        WOR_st_ObjectTable* t = slot == WOR_k_SlotActive  ? &host->mo_VisibleGameObjectTable
                                : slot == WOR_k_SlotNever ? &host->mo_NeverVisibleGameObjectTable
                                                          : &host->mao_InvisibleGameObjectTable[slot < 3 ? slot : 0];
        if (HasLiveEntries(t)) {
            // Hiding comes before the entry is freed and the reference returned, because it still
            // works on the object's visual or effect set. Only the visible table stores pairs,
            // hence the flag passed to HoleAt.
            if (slot == WOR_k_SlotActive && (o->m_ucRuntimeFlags & OBJ_k_Rt_Visible2)) HideLeaving(o);
            HoleAt(t, slot == WOR_k_SlotActive, o->m_uwVisibilityIndex, o);
        }
        // The index is cleared and the reference given back even if no matching entry was found;
        // the index alone counts as proof of the host's reference.
        o->m_uwVisibilityIndex = 0xFFFF;
        ResetActions(o);
        OBJ_fn_vReleaseGameObject(o, 0);
    }

    if (o->m_uwActivationIndex != 0xFFFF) {
        // The runtime flag, not the slot, decides whether the active table is meant. It is read
        // once, before the object is deactivated, so the same table is used throughout.
        const bool active = (o->m_ucRuntimeFlags & OBJ_k_Rt_Active) != 0;
        WOR_st_ObjectTable* t = active ? &host->mo_ActiveGameObjectTable
                                : (o->m_ucTableStates & 0x0F) == WOR_k_SlotNever ? &host->mo_NeverActiveGameObjectTable
                                                                                 : &host->mao_InactiveGameObjectTable;
        if (HasLiveEntries(t)) {
            if (active) WOR_fn_vDeactivateObject(o, host);
            HoleAt(t, t == &host->mo_ActiveGameObjectTable, o->m_uwActivationIndex, o);
        }
        o->m_uwActivationIndex = 0xFFFF;
        ResetActions(o);
        OBJ_fn_vReleaseGameObject(o, 0);
    }

    // No index into this table is used, so the object is searched for, and here the reference goes
    // back only if an entry is found.
    const long i = WOR_fn_lFindPair(&host->mo_AllGameObjectTable, o);
    if (i >= 0) {
        WOR_fn_vMarkPairFree(&host->mo_AllGameObjectTable, uint32_t(i));
        OBJ_fn_vReleaseGameObject(o, 0);
    }
    // Objects that returned early, with memberships left or a visual that must stay drawn, do not
    // get this mark.
    o->m_ucRuntimeFlags |= OBJ_k_Rt_Detached;
}

// ---- Sub-worlds ----------------------------------------------------------------------------------
void WOR_fn_vIncludeWorld(WOR_cl_World* host, WOR_cl_World* world, uint8_t activate, uint8_t referencesOnly) {
    // Adds the sub-world's objects, navshapes, object values and slot records to the host, which
    // takes its own references while the sub-world keeps its tables. With referencesOnly the
    // objects are merely held, and navshape ends and physics links are not activated.
    if (!host || !world || host == world) return;
    BAS_fn_ulFindAndSwapRemove(&host->m_stKeptSubWorlds, &world);
    uint32_t index;
    // A world already included is left as it is, so nothing is referenced or pushed twice.
    if (BAS_fn_bFindValue(&host->m_stIncludedWorlds, &world, &index)) return;
    BAS_fn_ulPushValue(&host->m_stIncludedWorlds, &world);
    world->m_ulState = WOR_k_StateIncluding;

    const uint8_t slot = activate ? WOR_k_SlotActive : WOR_k_SlotInactive;
    WOR_st_ObjectTable* all = &world->mo_AllGameObjectTable;
    for (uint32_t i = 0; i < all->m_ulCount; ++i) {
        OBJ_cl_GameObject* o = WOR_fn_pstPairs(all)[i].poObject;
        // Holes are tested before null, since a hole is a marker and not an object. Null entries
        // become holes, so the table's hole count covers them as well.
        if (WOR_fn_bIsHole(o)) continue;
        if (!o) {
            WOR_fn_vMarkPairFree(all, i);
            continue;
        }
        WOR_fn_vPrepareObject(host, o, 1);
        OBJ_fn_ucGetKeyId(o, world->m_ulKey);
        OBJ_fn_vResetGameObject(o, 0);
        WOR_fn_vApplyLoadedOffset(o);
        // Here the object enters the all-objects table alone, with one reference, which is what
        // the detach gives back when it finds the pair.
        if (referencesOnly) {
            OBJ_fn_vAddReference(o);
            WOR_fn_vPushPair(&host->mo_AllGameObjectTable, o, o->m_ulIdentity);
        } else {
            WOR_fn_vAddGameObject(host, o, slot, slot);
        }
    }

    ForEachNavshape(&world->mo_NavshapeTable, [&](NAV_st_Navshape* n, uint32_t) {
        n->m_uwFlags |= NAV_k_NavshapeJoinedHost;
        // This reference belongs to the host's table; the exclusion gives it back through
        // NAV_fn_vReleaseNavshape.
        ++n->m_uwReferenceCount;
        WOR_fn_ulPushPointer(&host->mo_NavshapeTable, n);
        if (!referencesOnly && (n->m_uwFlags & NAV_k_NavshapeEndPoint)) NAV_fn_vActivateElementEndObjects(n);
    });
    if (!referencesOnly)
        ForEachNavshape(&host->mo_NavshapeTable, [](NAV_st_Navshape* n, uint32_t) {
            if (n->m_uwFlags & NAV_k_NavshapeEndPoint) NAV_fn_vActivateElementEndObjects(n);
        });

    // The sub-world's B values join the host's A values; the exclusion takes them out again by
    // object.
    for (uint32_t i = 0; i < world->m_stObjectValuesB.m_ulCount; ++i)
        BAS_fn_ulPushValue(&host->m_stObjectValuesA, BAS_fn_pGetElement(&world->m_stObjectValuesB, i));

    for (uint32_t i = 0; i < WOR_k_SlotRecordCount; ++i) {
        void* record = world->m_apvSlotRecords[i];
        if (!record) continue;
        void* held = host->m_apvSlotRecords[i];
        if (held && held != record) {
            WOR_fn_vReleaseSlotRecord(held);
            host->m_aucSlotUsed[i] = 0;
        }
        // The sub-world's record takes the slot. Reference and use count rise together: a second
        // world bringing the same record takes the use count from 1 to 2.
        host->m_apvSlotRecords[i] = record;
        ++static_cast<WOR_st_SlotRecord*>(record)->m_uwReferenceCount;
        ++host->m_aucSlotUsed[i];
    }

    if (world->m_pvPhysicsLinks && !referencesOnly) COL_fn_vEnablePhysicsLinks(world->m_pvPhysicsLinks);
    if (AI_fn_bDLLLoaded()) AI_fn_vBootDLL();
    WOR_fn_vForceFullRefresh(host);
    // Set last, so the state reads as including for as long as the tables are being filled.
    world->m_ulState = WOR_k_StateIncluded;
}

// Reverses the inclusion, then either unloads the sub-world or puts it on the host's kept list,
// from which a later inclusion removes it. The host's activation, boxes and refresh are redone at
// the end.
void WOR_fn_vExcludeWorld(WOR_cl_World* host, WOR_cl_World* world, uint8_t releaseNow) {
    if (!host || !world) return;
    uint32_t included;
    // A world that is not included has nothing to take out of the host; it is only unloaded, and
    // only on request.
    if (!BAS_fn_bFindValue(&host->m_stIncludedWorlds, &world, &included)) {
        if (releaseNow) {
            world->m_ulState = WOR_k_StateUnloading;
            WOR_fn_vReleaseWorldAtOnce(world, 0);
        }
        return;
    }
    world->m_ulState = WOR_k_StateExcluding;
    // The host forgets its first sub-world key only if that key is no longer among the include
    // keys.
    if (world->m_ulKey == host->m_ulFirstSubWorldKey) {
        uint32_t at;
        if (!BAS_fn_bFindValue(&host->m_stIncludeKeys, &world->m_ulKey, &at)) host->m_ulFirstSubWorldKey = 0xFFFFFFFFu;
    }

    // The broad phase queues the removals while the objects leave and
    // removes them in one pass afterwards (an enclosing batch flushes them).
    WOR_st_ObjectTable* all = &world->mo_AllGameObjectTable;
    COL_st_SweepAndPrune* sap = COL_g_poSweepAndPrune;
    uint8_t wasDeferred = 0;
    if (sap) {
        wasDeferred = sap->m_ucRemovalsDeferred;
        sap->m_ucRemovalsDeferred = 1;
        // Holes do not leave, so they are not counted. With 300 live objects and a high-water mark
        // of 120, room for 120 removals is reserved.
        const uint32_t live = all->m_ulCount - all->m_ulHoleCount;
        BAS_fn_vReserveAtLeast(&sap->m_stPendingRemovals, live < sap->m_ulHighWater ? live : sap->m_ulHighWater);
    }
    // The walk goes over the sub-world's table while the entries freed are the host's, so a world
    // that is kept can be included again later.
    ForEachLivePair(all, [host](OBJ_cl_GameObject* o, uint32_t) { WOR_fn_vDetachGameObject(o, host); });
    if (sap && !wasDeferred) COL_fn_vFlushSweepRemovals(sap);
    // The detach marked every leaving object: their AI watches go with them.
    AI_fn_vPurgeMenuEntriesOfLeavingObjects();

    WOR_st_ObjectTable* navshapes = &host->mo_NavshapeTable;
    ForEachNavshape(navshapes, [&](NAV_st_Navshape* n, uint32_t i) {
        // The host's table mixes navshapes from several sources, so only those the leaving world
        // also has are removed. The release comes last because the steps before it still use the
        // navshape.
        if (!WOR_fn_bHasNavshape(world, n)) return;
        WOR_fn_vMarkFree(navshapes, i);
        COL_fn_vRemoveElementShapes(n);
        NAV_fn_vReleaseNavshape(n);
    });

    for (uint32_t i = 0; i < world->m_stObjectValuesB.m_ulCount; ++i) {
        OBJ_cl_GameObject* o = BAS_fn_pGetElement(&world->m_stObjectValuesB, i)->poObject;
        BAS_st_Array<WOR_st_ObjectValue>* a = &host->m_stObjectValuesA;
        for (uint32_t k = 0; k < a->m_ulCount; ++k) {
            // One entry is removed for each value of the sub-world, so an equal entry added by
            // another included world stays.
            if (BAS_fn_pGetElement(a, k)->poObject != o) continue;
            BAS_fn_vSwapRemoveAt(a, k);
            break;
        }
    }

    for (uint32_t i = 0; i < WOR_k_SlotRecordCount; ++i) {
        void* record = world->m_apvSlotRecords[i];
        // Another sub-world may have replaced the record in this slot since; then the host's entry
        // is not this world's to release.
        if (!record || host->m_apvSlotRecords[i] != record) continue;
        WOR_fn_vReleaseSlotRecord(record);
        if (host->m_aucSlotUsed[i] > 0) --host->m_aucSlotUsed[i];
        // The pointer stays while another included world still uses the record.
        if (host->m_aucSlotUsed[i] == 0) host->m_apvSlotRecords[i] = nullptr;
    }

    auto* links = static_cast<COL_st_PhysicsLinks*>(world->m_pvPhysicsLinks);
    auto* current = WOR_g_pstCurrentWorld ? static_cast<COL_st_PhysicsLinks*>(WOR_g_pstCurrentWorld->m_pvPhysicsLinks)
                                          : nullptr;
    // The current world's physics links drop the leaving world's objects, unless both worlds share
    // the same links.
    if (links && current && links != current)
        for (uint32_t i = 0; i < links->m_stObjects.m_ulCount; ++i)
            COL_fn_vForgetPhysicsLinkObject(current, *BAS_fn_pGetElement(&links->m_stObjects, i));

    // This uses the index found at the start, so nothing in between may reorder the included list.
    BAS_fn_vSwapRemoveAt(&host->m_stIncludedWorlds, included);
    if (releaseNow) {
        world->m_ulState = WOR_k_StateUnloading;
        WOR_fn_vReleaseWorldAtOnce(world, 0);
    } else {
        world->m_ulState = WOR_k_StateLoaded;
        BAS_fn_ulAddUnique(&host->m_stKeptSubWorlds, &world);
    }

    BAS_fn_vClearArray(&host->m_stFreezeList);
    // Deletion runs on both sides of the activation pass: objects already due go before it, and
    // those it may add go after it.
    WOR_fn_vDeleteGameObjects(host);
    WOR_fn_vComputeActivation(host);
    WOR_fn_vDeleteGameObjects(host);
    WOR_fn_vUpdateAABoxes(host);
    // The refresh is requested last, once tables and boxes have settled.
    WOR_fn_vForceFullRefresh(host);
}
