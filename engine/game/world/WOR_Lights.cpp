// Lights of a world, its object values and the queries on its tables.
#include "engine/game/world/detail/WOR_Include.h"

#include "ai/runtime/AI_RuntimeObjects.h"
#include "engine/simulation/collision2d/COL.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/simulation/navigation/NAV.h"
#include "engine/game/objects/OBJ_Components.h"
#include "engine/game/objects/OBJ.h"
#include "engine/game/world/detail/WOR_Components.h"
#include "engine/game/world/detail/WOR_SlotRecord.h"
#include "engine/game/world/detail/WOR_Tables.h"

namespace {

// Either bit alone is enough: the mask is tested for overlap, not for both bits at once.
constexpr uint32_t k_LitKinds = OBJ_k_Id_Visual | OBJ_k_Id_EffectSet;   // 0x10000008

// An object must carry the lit bit as well as one of the kind bits, so a visual without
// OBJ_k_Id_LitByLights is turned away. Linking and unlinking ask the same question here and must
// keep agreeing.
bool ReceivesWorldLights(const OBJ_cl_GameObject* o) {
    return (o->m_ulIdentity & OBJ_k_Id_LitByLights) && (o->m_ulIdentity & k_LitKinds);
}

// Skips holes and null entries, and hands on the slot index beside the object. The count and the
// pair array are fetched again on each pass, so pairs that f appends are visited too.
template <class F> void ForEachLivePair(WOR_st_ObjectTable* t, F f) {
    for (uint32_t i = 0; i < t->m_ulCount; ++i) {
        OBJ_cl_GameObject* o = WOR_fn_pstPairs(t)[i].poObject;
        if (!WOR_fn_bIsHole(o) && o) f(o, i);
    }
}

}  // namespace

// ---- Lights --------------------------------------------------------------------------------------
void WOR_fn_vRegisterLightObject(WOR_cl_World* world, OBJ_cl_GameObject* lightObject) {
    LIG_st_Light* light = OBJ_fn_pstGetLight(lightObject);
    if (!light) return;
    LIG_fn_vRegisterLight(light);
    // A light of another kind is only registered; it is not handed out to the world's objects
    // here.
    if (light->m_ucKind != LIG_k_KindLightsAll) return;
    ForEachLivePair(&world->mo_AllGameObjectTable, [light](OBJ_cl_GameObject* o, uint32_t) {
        // The test keeps a light that already lists the object from being added to it a second
        // time.
        if (!LIG_fn_bIsLitObject(light, o)) OBJ_fn_vAddObjectLight(o, light);
    });
}

// The order matters: objects drop the light, the physics links forget the light object, and the
// light itself goes last. An object without a light still passes through the physics step.
void WOR_fn_vUnregisterLightObject(WOR_cl_World* world, OBJ_cl_GameObject* lightObject) {
    LIG_st_Light* light = OBJ_fn_pstGetLight(lightObject);
    if (light && light->m_ucKind == LIG_k_KindLightsAll)
        ForEachLivePair(&world->mo_VisibleGameObjectTable, [lightObject](OBJ_cl_GameObject* o, uint32_t) {
            if (ReceivesWorldLights(o)) OBJ_fn_vRemoveLightOfLightObject(lightObject, o);
        });
    if (world->m_pvPhysicsLinks)
        COL_fn_vForgetPhysicsLinkObject(static_cast<COL_st_PhysicsLinks*>(world->m_pvPhysicsLinks), lightObject);
    // Released only now because the loop above still works through the light object that owns it.
    if (light) LIG_fn_vReleaseLight(light);
}

// The counterpart of registering a light: there a new light goes to the existing objects, here one
// object is given the existing lights.
void WOR_fn_vLinkObjectToLights(WOR_cl_World* world, OBJ_cl_GameObject* object) {
    if (!world || !object || !ReceivesWorldLights(object)) return;
    WOR_st_Buckets* b = &world->m_stCategoryBuckets;
    const uint32_t k = 2;   // the light objects of the active table
    // Only a world of kind 0 rebuilds an empty bucket; in other kinds an empty bucket links
    // nothing. If the scan finds no light objects the bucket stays empty, and the next call scans
    // again.
    if (b->aulCount[k] == 0 && world->m_ulKind == 0) {
        // The bucket is rebuilt from the active table, in place at its start.
        WOR_st_ObjectTable* t = &world->mo_ActiveGameObjectTable;
        for (uint32_t i = 0; i < t->m_ulCount; ++i) {
            const WOR_st_TablePair& e = WOR_fn_pstPairs(t)[i];
            // The light bit is read from the identity copy in the pair, not from the object.
            if (WOR_fn_bIsHole(e.poObject) || !e.poObject || !(e.ulIdentity & OBJ_k_Id_Light)) continue;
            // The buckets share one block, so the limit applies to start plus count. With start 10
            // and count 3, the next light goes to index 13, which must be below the capacity.
            if (b->aulStart[k] + b->aulCount[k] >= b->ulCapacity) break;
            b->ppoBlock[b->aulStart[k] + b->aulCount[k]++] = e.poObject;
            // The bucket takes light objects of whatever kind, but only those of the LightsAll
            // kind are linked, as in the loop further down.
            const LIG_st_Light* light = OBJ_fn_pstGetLight(e.poObject);
            if (light && light->m_ucKind == LIG_k_KindLightsAll) OBJ_fn_vAddLightOfLightObject(object, e.poObject);
        }
        // The rebuild has already linked this object; going on to the loop below would link it to
        // the same lights again.
        return;
    }
    for (uint32_t i = 0; i < b->aulCount[k]; ++i) {
        OBJ_cl_GameObject* l = b->ppoBlock[b->aulStart[k] + i];
        const LIG_st_Light* light = OBJ_fn_pstGetLight(l);
        if (light && light->m_ucKind == LIG_k_KindLightsAll) OBJ_fn_vAddLightOfLightObject(object, l);
    }
}

// Objects that take no light drop out in the called method. In a kind 0 world the first one that
// does fills an empty bucket for those after it.
void WOR_fn_vLinkAllObjectsToLights(WOR_cl_World* world) {
    ForEachLivePair(&world->mo_AllGameObjectTable,
                    [world](OBJ_cl_GameObject* o, uint32_t) { WOR_fn_vLinkObjectToLights(world, o); });
}

// The list owns one reference per entry. Duplicates are not filtered, so adding an object twice
// takes two references and needs two removals.
void WOR_fn_vAddLightObject(OBJ_cl_GameObject* lightObject) {
    WOR_cl_World* w = WOR_g_pstCurrentWorld;
    if (!w || !lightObject) return;
    BAS_fn_ulPushValue(&w->m_stLightObjects, &lightObject);
    OBJ_fn_vAddReference(lightObject);
}

void WOR_fn_vRemoveLightObject(OBJ_cl_GameObject* lightObject) {
    WOR_cl_World* w = WOR_g_pstCurrentWorld;
    if (!w || !lightObject) return;
    uint32_t i;
    // Only a listed object gives back the reference the list held.
    if (!BAS_fn_bFindValue(&w->m_stLightObjects, &lightObject, &i)) return;
    BAS_fn_vSwapRemoveAt(&w->m_stLightObjects, i);
    // The entry leaves the list first, so the list does not point to an object whose last
    // reference may go here.
    OBJ_fn_vReleaseGameObject(lightObject, 0);
}

// Reaches only lights whose objects are in m_stLightObjects. The attached marks are cleared inside
// the loop, so with an empty list they stay as they were.
void WOR_fn_vUnlinkLightsOfRemovedObject(WOR_cl_World* world, OBJ_cl_GameObject* object) {
    for (uint32_t i = 0; i < world->m_stLightObjects.m_ulCount; ++i) {
        OBJ_cl_GameObject* l = *BAS_fn_pGetElement(&world->m_stLightObjects, i);
        if (LIG_st_Light* light = OBJ_fn_pstGetLight(l)) LIG_fn_vForgetLitObject(light, object);
        if (GFX_st_EffectSet* fx = WOR_fn_pstEffectSetOf(object)) fx->m_ulFlags &= ~GFX_k_FxAttachedToLight;
        if (GFX_st_Visual* v = WOR_fn_pstVisualOf(object)) v->m_uwState &= uint16_t(~GFX_k_VisualStateAttachedToLight);
    }
}

// Searches linearly and compares light pointers; the identity bit is checked first, so only light
// objects are asked for their light.
OBJ_cl_GameObject* WOR_fn_poFindLightObject(WOR_cl_World* world, const LIG_st_Light* light) {
    WOR_st_ObjectTable* t = &world->mo_AllGameObjectTable;
    for (uint32_t i = 0; i < t->m_ulCount; ++i) {
        OBJ_cl_GameObject* o = WOR_fn_pstPairs(t)[i].poObject;
        if (!o || WOR_fn_bIsHole(o)) continue;
        if ((o->m_ulIdentity & OBJ_k_Id_Light) && OBJ_fn_pstGetLight(o) == light) return o;
    }
    return nullptr;
}

// ---- Object values -------------------------------------------------------------------------------
void WOR_fn_vAddActivator(OBJ_cl_GameObject* object) {
    WOR_cl_World* w = WOR_g_pstCurrentWorld;
    if (!w) return;
    // An object already listed keeps its present value; it is not set back to 100.
    for (uint32_t i = 0; i < w->m_stObjectValuesA.m_ulCount; ++i)
        if (BAS_fn_pGetElement(&w->m_stObjectValuesA, i)->poObject == object) return;
    const WOR_st_ObjectValue v{object, 100.0f};
    BAS_fn_ulPushValue(&w->m_stObjectValuesA, &v);
}

// Overwrites entry 0 whichever object it held, and does not look for the same object in later
// entries.
void WOR_fn_vSetFirstObjectValue(OBJ_cl_GameObject* object, float value) {
    WOR_cl_World* w = WOR_g_pstCurrentWorld;
    if (!w) return;
    if (w->m_stObjectValuesA.m_ulCount == 0) BAS_fn_vSetCount(&w->m_stObjectValuesA, 1);
    *BAS_fn_pGetElement(&w->m_stObjectValuesA, 0) = {object, value};
}

// Grows the array to reach n: with 2 entries and n = 5 the count becomes 6, and entries 2 to 4 are
// not written here.
void WOR_fn_vSetObjectValueB(WOR_cl_World* world, uint32_t n, OBJ_cl_GameObject* object, float value) {
    if (n >= world->m_stObjectValuesB.m_ulCount) BAS_fn_vSetCount(&world->m_stObjectValuesB, n + 1);
    *BAS_fn_pGetElement(&world->m_stObjectValuesB, n) = {object, value};
}

// Removes the first match from list A only; list B is left alone. The result tells whether the
// object was listed.
bool WOR_fn_bRemoveObjectValue(WOR_cl_World* world, OBJ_cl_GameObject* object) {
    BAS_st_Array<WOR_st_ObjectValue>* a = &world->m_stObjectValuesA;
    for (uint32_t i = 0; i < a->m_ulCount; ++i) {
        if (BAS_fn_pGetElement(a, i)->poObject != object) continue;
        BAS_fn_vSwapRemoveAt(a, i);
        return true;
    }
    return false;
}

// ---- Queries ---------------------------------------------------------------------------------------
bool WOR_fn_bHasObject(const WOR_cl_World* world, const OBJ_cl_GameObject* object) {
    return WOR_fn_lFindPair(&world->mo_AllGameObjectTable, object) >= 0;
}

bool WOR_fn_bHasNavshape(const WOR_cl_World* world, const NAV_st_Navshape* navshape) {
    const WOR_st_ObjectTable* t = &world->mo_NavshapeTable;
    for (uint32_t i = 0; i < t->m_ulCount; ++i)
        if (t->m_ppvData[i] == navshape) return true;
    return false;
}

// Looks first in the current world's navshape table, then through the objects of its slot records,
// where a navshape can be the network element or a linked entry.
bool WOR_fn_bIsNavshapeReferenced(const NAV_st_Navshape* navshape) {
    const WOR_cl_World* w = WOR_g_pstCurrentWorld;
    if (!w) return false;
    if (WOR_fn_bHasNavshape(w, navshape)) return true;
    for (const void* slot : w->m_apvSlotRecords) {
        const auto* record = static_cast<const WOR_st_SlotRecord*>(slot);
        if (!record) continue;
        for (uint32_t i = 0; i < record->m_uwObjectCount; ++i) {
            OBJ_cl_GameObject* o = record->m_apoObjects[i];
            OBJ_st_Extended* e = o ? WOR_fn_pstExtendedOf(o) : nullptr;
            if (!e) continue;
            if (e->pstNetworkElement && e->pstNetworkElement == navshape) return true;
            const OBJ_st_LinkedObjects* l = (o->m_ulIdentity & OBJ_k_Id_LinkedObjects) ? e->pstLinkedObjects : nullptr;
            if (!l) continue;
            // The entries hold the objects first and the navshapes behind them: with 3 objects and
            // 2 navshapes, the navshapes are entries 3 and 4.
            for (uint32_t k = 0; k < l->ucNavshapeCount; ++k)
                if (l->apvEntries[l->uwObjectCount + k] == navshape) return true;
        }
    }
    return false;
}

bool WOR_fn_bIsNotNeverActive(const OBJ_cl_GameObject* object) {
    return !(object->m_uwStatus & OBJ_k_St_Inactive);
}

// Without a current world, or with a bucket number out of range, the callback is not called. The
// count is read again on each pass, so a callback that changes the bucket changes the walk.
void WOR_fn_vForEachObjectInTable(uint32_t bucket, void (*fn)(OBJ_cl_GameObject*, void*), void* argument) {
    WOR_cl_World* w = WOR_g_pstCurrentWorld;
    if (!w || bucket >= WOR_k_BucketCount) return;
    const WOR_st_Buckets& b = w->m_stCategoryBuckets;
    for (uint32_t i = 0; i < b.aulCount[bucket]; ++i) fn(b.ppoBlock[b.aulStart[bucket] + i], argument);
}

// Appends to the global AI list without clearing it, so entries from earlier calls remain.
void WOR_fn_vCollectAIObjects(WOR_cl_World* world) {
    if (!world) return;
    WOR_st_ObjectTable* all = &world->mo_AllGameObjectTable;
    // An upper bound, since each live pair is offered at most once: 50 slots with 8 holes reserve
    // room for 42 more.
    const uint32_t live = all->m_ulCount - all->m_ulHoleCount;
    BAS_fn_vReserveAtLeast(&AI_g_stObjectList, AI_g_stObjectList.m_ulCount + live);
    // Both walks below pass through this one filter, so the bucket and the full table are held to
    // the same conditions.
    auto offer = [](OBJ_cl_GameObject* o) {
        if (!(o->m_ulIdentity & OBJ_k_Id_AIInstance) || o->m_ucWorldMember > 1) return;
        // An instance runs while one of its tracks does.
        const AI_st_Instance* ai = o->m_pstAIInstance;
        if (ai && ai->m_uwTrackCount2 != 0) AI_fn_vAppendObject(&AI_g_stObjectList, &o);
    };
    // Only a world of kind 0 is read through its bucket; the others walk the whole object table.
    if (world->m_ulKind != 0) {
        ForEachLivePair(all, [&](OBJ_cl_GameObject* o, uint32_t) { offer(o); });
        return;
    }
    const WOR_st_Buckets& b = world->m_stCategoryBuckets;
    const uint32_t k = 7;   // the objects with an AI instance
    for (uint32_t i = 0; i < b.aulCount[k]; ++i) offer(b.ppoBlock[b.aulStart[k] + i]);
}
