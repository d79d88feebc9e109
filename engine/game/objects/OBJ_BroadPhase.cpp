/*
 * Enters objects in the sweep-and-prune broad phase and turns its overlapping pairs into
 * per-object overlap lists, through which lights reach the visuals and effect sets of lit objects.
 * An added link hands over the partner's light, and removing the link takes it back. An object can
 * also be attached to a light directly: it then stands in the light's own object array, which the
 * overlap code checks before it adds that light. Shared state is the global sweep-and-prune, whose
 * pair states must be up to date before lists are rebuilt from them. The rest binds effect sets to
 * their object's transform, restarts them and fades their particles by distance.
 */
#include "engine/game/objects/detail/OBJ_BroadPhase.h"

#include <cmath>

#include "engine/simulation/collision2d/COL.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/simulation/navigation/NAV.h"
#include "engine/game/objects/detail/OBJ_Transform.h"
#include "engine/game/objects/detail/OBJ_Services.h"

namespace {

// The identity bit decides whether m_pstVisual counts. The result may still be null with the bit
// set, so callers test the pointer and not the bit.
GFX_st_Visual* VisualOf(const OBJ_cl_GameObject* o) {
    return (o->m_ulIdentity & OBJ_k_Id_Visual) ? o->m_pstVisual : nullptr;
}

// The set lives in the extended record, so the bit, the record and the pointer must all be there
// before a caller gets something to work on.
GFX_st_EffectSet* EffectSetOf(const OBJ_cl_GameObject* o) {
    if (!(o->m_ulIdentity & OBJ_k_Id_EffectSet) || !o->m_pstExtended) return nullptr;
    return o->m_pstExtended->pstEffectSet;
}

// The object's overlap-list storage, or null without identity 0x00080000.
OBJ_st_Extended* OverlapOwner(const OBJ_cl_GameObject* o) {
    if (!(o->m_ulIdentity & OBJ_k_Id_OverlapList) || !o->m_pstExtended) return nullptr;
    return o->m_pstExtended;
}

// Tests the bit alone; the light record may still be missing, so OBJ_fn_pstGetLight is the way to
// reach the light itself.
bool HasLight(const OBJ_cl_GameObject* o) { return (o->m_ulIdentity & OBJ_k_Id_Light) != 0; }
bool IsLit(const OBJ_cl_GameObject* o) { return (o->m_ulIdentity & OBJ_k_Id_LitByLights) != 0; }
// Only the upper four bits are compared: 0xE3 counts as shown, 0xF3 does not.
bool IsShown(const OBJ_cl_GameObject* o) { return (o->m_ucTableStates >> 4) == 0xE; }
// Both flags are required, so a light with just one of them is refused here. Restarting an effect
// set is less strict and asks for LIG_k_FlagFxKeyAtReset alone.
bool TakesLightAsKey(const LIG_st_Light* l) {
    return (l->m_uwFlags & (LIG_k_FlagFxKey | LIG_k_FlagFxKeyAtReset)) == (LIG_k_FlagFxKey | LIG_k_FlagFxKeyAtReset);
}

// The acceptance rule: which objects A's overlap list may hold.
bool AcceptsLink(const OBJ_cl_GameObject* a, const OBJ_cl_GameObject* b) {
    // A lit object takes a light's object only if it has an effect set or a visual to receive the
    // light; without either the link would serve nothing.
    if (IsLit(a) && (a->m_ulIdentity & OBJ_k_Id_EffectSet) && HasLight(b)) return true;
    if (IsLit(a) && (a->m_ulIdentity & OBJ_k_Id_Visual) && HasLight(b)) return true;
    // A navigation object links a network element only if the element's navshape owns the network
    // and B is the object returned as its first. Other element objects are refused, so one network
    // does not fill the list with its parts.
    if ((a->m_ulIdentity & OBJ_k_Id_NavObject) && b->m_ucKind == OBJ_k_Kind_NetworkElement && b->m_pstExtended) {
        const NAV_st_Navshape* element = b->m_pstExtended->pstNetworkElement;
        if (element && (element->m_uwFlags & NAV_k_NavshapeOwnsNetwork) && NAV_fn_poFirstElementObject(element) == b)
            return true;
    }
    // The rule has a direction: A may list B while B refuses A, so callers must ask for both sides
    // separately.
    return false;
}

// Drops L from A's visual and effect set, as a removed overlap does.
void DropOverlapLight(OBJ_cl_GameObject* a, OBJ_cl_GameObject* b) {
    if (!IsLit(a) || !HasLight(b)) return;
    LIG_st_Light* light = b->m_pstExtended ? b->m_pstExtended->pstLight : nullptr;
    if (GFX_st_Visual* visual = VisualOf(a)) GFX_fn_vRemoveVisualLight(visual, light, 1);
    if (GFX_st_EffectSet* set = EffectSetOf(a)) GFX_fn_lRemoveFxSetKey(set, light);
}

// Fills the gap with the last entry, so the cost is constant but the order changes. With four
// entries and at = 1, entry 3 moves to 1, slot 3 becomes null and the count is 3. The caller must
// ensure that at lies below the count, since an empty list would make last wrap to 65535.
void RemoveEntryAt(OBJ_st_Extended* ext, uint16_t at) {
    const uint16_t last = uint16_t(ext->uwOverlapCount - 1);
    ext->ppoOverlaps[at] = ext->ppoOverlaps[last];
    ext->ppoOverlaps[last] = nullptr;
    ext->uwOverlapCount = last;
}

}  // namespace

// ---- Broad-phase membership -----------------------------------------------------------

// The world names this insertion, but objects insert themselves on identity
// changes too, so it stays beside the other membership calls.
void WOR_fn_vAddToSweepAndPrune(OBJ_cl_GameObject* poObject) {
    COL_st_SweepAndPrune* sap = COL_g_poSweepAndPrune;
    if (!sap) return;
    // While adds are deferred, this call leaves the sweep entries alone and just queues the
    // object's pointer.
    if (sap->m_ucAddsDeferred) {
        BAS_fn_ulPushValue(&sap->m_stPendingAdds, &poObject);
        return;
    }
    COL_fn_vAddToSweepAndPrune(sap, poObject);
}

// True means that the removal was carried out or queued, so a caller must not take it as proof
// that the entry is gone already.
bool OBJ_fn_bRemoveFromSweepAndPrune(OBJ_cl_GameObject* poObject) {
    COL_st_SweepAndPrune* sap = COL_g_poSweepAndPrune;
    // Entries are used below m_ulHighWater, so zero means there is nothing to remove. The status
    // bit marks objects kept out of the broad phase.
    if (!sap || sap->m_ulHighWater == 0 || (poObject->m_uwStatus & OBJ_k_St_OutOfBroadPhase)) return false;
    if (sap->m_ucRemovalsDeferred) {
        BAS_fn_ulPushValue(&sap->m_stPendingRemovals, &poObject);
        return true;
    }
    return COL_fn_bRemoveFromSweepAndPrune(sap, poObject);
}

void OBJ_fn_vRemoveFromSweepAndPrune(OBJ_cl_GameObject* poObject) { OBJ_fn_bRemoveFromSweepAndPrune(poObject); }

void OBJ_fn_vUpdateSweepEntry(OBJ_cl_GameObject* poObject) {
    const OBJ_st_BoundingVolume* volume = poObject->m_pstBoundingVolume;
    // A negative index means that the volume has no entry. It must be caught before the cast
    // below, where -1 would become 4294967295.
    if (!COL_g_poSweepAndPrune || !volume || (poObject->m_uwStatus & OBJ_k_St_OutOfBroadPhase) ||
        volume->lBroadPhaseIndex < 0)
        return;
    COL_fn_vUpdateSweepBox(uint32_t(volume->lBroadPhaseIndex), poObject);
}

OBJ_cl_GameObject* OBJ_fn_poGetSweepEntryObject(uint32_t ulEntry, const COL_st_SweepEntry* pstEntries) {
    // An entry stores the object's table slot and not its pointer, so the object is looked up
    // afresh on each call.
    return OBJ_fn_poGetObjectBySlot(pstEntries[ulEntry].uwSlot);
}

bool OBJ_fn_bSweepPairOverlaps(uint32_t ulJ, const uint8_t* pucPairStates, uint32_t ulI) {
    return COL_fn_ucGetSweepPairMask(pucPairStates, COL_fn_ulSweepPairNumber(ulJ, ulI)) == COL_k_SweepPairOverlapping;
}

// Builds the object's list anew from the pair states. Only this object's list changes; the
// partners' lists are left as they are.
void OBJ_fn_vRecomputeOverlaps(OBJ_cl_GameObject* poObject) {
    COL_st_SweepAndPrune* sap = COL_g_poSweepAndPrune;
    const OBJ_st_BoundingVolume* volume = poObject->m_pstBoundingVolume;
    if (!sap || sap->m_ulHighWater == 0 || !volume || volume->lBroadPhaseIndex < 0) return;
    // Changes not yet worked in would leave the pair states out of date, so the step runs before
    // they are read.
    if (sap->m_ulDirty) COL_fn_vSweepAndPruneStep(sap);
    // The index is tested again and read only after the step, so that no value from before it is
    // used.
    if (volume->lBroadPhaseIndex < 0) return;
    const uint32_t k = uint32_t(volume->lBroadPhaseIndex);
    // Clearing comes first: adding never drops partners that no longer overlap, and clearing also
    // takes back the lights they gave.
    OBJ_fn_vClearOverlapLinks(poObject);
    for (uint32_t e = 0; e < sap->m_ulHighWater; ++e)
        if (e != k && sap->m_astEntries[e].ucInUse &&
            COL_fn_ucSweepPairMask(sap, k, e) == COL_k_SweepPairOverlapping)
            OBJ_fn_vAddOverlapLink(poObject, OBJ_fn_poGetSweepEntryObject(e, sap->m_astEntries));
}

void OBJ_fn_vRefreshOverlaps(OBJ_cl_GameObject* poObject) {
    if (COL_g_poSweepAndPrune) OBJ_fn_vRecomputeOverlaps(poObject);
}

// ---- Overlap lists -------------------------------------------------------------------

void OBJ_fn_vCreateOverlapList(OBJ_cl_GameObject* poObject) {
    // Leaves an existing list alone and does not touch the identity. The storage comes into use
    // once OBJ_k_Id_OverlapList is set, because OverlapOwner demands that bit.
    OBJ_st_Extended* ext = poObject->m_pstExtended;
    if (!ext || ext->ppoOverlaps) return;
    ext->ppoOverlaps =
        static_cast<OBJ_cl_GameObject**>(MEM_fn_pvAlloc(sizeof(OBJ_cl_GameObject*) * OBJ_k_OverlapFirstCapacity));
    for (uint16_t i = 0; i < OBJ_k_OverlapFirstCapacity; ++i) ext->ppoOverlaps[i] = nullptr;
    ext->uwOverlapCapacity = OBJ_k_OverlapFirstCapacity;
    ext->uwOverlapCount = 0;
}

// Gives -1 both for an object without a list and for a partner not found. The index holds only
// until the next removal, which may move the last entry.
int32_t OBJ_fn_lFindOverlapLink(const OBJ_cl_GameObject* poA, const OBJ_cl_GameObject* poB) {
    const OBJ_st_Extended* ext = OverlapOwner(poA);
    if (!ext) return -1;
    for (uint16_t i = 0; i < ext->uwOverlapCount; ++i)
        if (ext->ppoOverlaps[i] == poB) return i;
    return -1;
}

// Refuses silently when A has no list, the rule rejects B, B is already listed or the list is
// full. The list takes no reference to B, so B must be unlinked before it goes away.
void OBJ_fn_vAddOverlapLink(OBJ_cl_GameObject* poA, OBJ_cl_GameObject* poB) {
    OBJ_st_Extended* ext = OverlapOwner(poA);
    if (!ext || !poB || !AcceptsLink(poA, poB)) return;
    // Keeps each partner unique, which is why removal may stop at its first match.
    if (OBJ_fn_lFindOverlapLink(poA, poB) >= 0) return;
    const bool large = (poA->m_ucStateFlags & OBJ_k_Sf_LargeOverlapList) != 0;
    const uint16_t limit = large ? OBJ_k_OverlapLargeLimit : OBJ_k_OverlapLimit;
    const uint16_t growth = large ? OBJ_k_OverlapLargeGrowth : OBJ_k_OverlapGrowth;
    // A full list refuses before the light is handed over; otherwise A would keep a light with no
    // link whose removal takes it back.
    if (ext->uwOverlapCount >= limit) return;
    // An object attached to the light is skipped here. The link is stored below even if A cannot
    // take the light now, so OBJ_fn_vCollectOverlapLights can still find it later.
    if ((VisualOf(poA) || EffectSetOf(poA)) && HasLight(poB)) {
        LIG_st_Light* light = OBJ_fn_pstGetLight(poB);
        if (light && !LIG_fn_bIsLitObject(light, poA)) OBJ_fn_vAddObjectLight(poA, light);
    }
    if (ext->uwOverlapCount >= ext->uwOverlapCapacity) {
        // The sum is made in 32 bits so that it cannot wrap, then cut to the limit: a capacity of
        // 14 with a growth of 4 and a limit of 16 gives 16, not 18.
        uint32_t capacity = uint32_t(ext->uwOverlapCapacity) + growth;
        if (capacity > limit) capacity = limit;
        ext->ppoOverlaps = static_cast<OBJ_cl_GameObject**>(
            MEM_fn_pvRealloc(ext->ppoOverlaps, uint32_t(sizeof(OBJ_cl_GameObject*) * capacity)));
        for (uint32_t i = ext->uwOverlapCapacity; i < capacity; ++i) ext->ppoOverlaps[i] = nullptr;
        ext->uwOverlapCapacity = uint16_t(capacity);
    }
    ext->ppoOverlaps[ext->uwOverlapCount++] = poB;
}

void OBJ_fn_vRemoveOverlapLink(OBJ_cl_GameObject* poA, OBJ_cl_GameObject* poB) {
    OBJ_st_Extended* ext = OverlapOwner(poA);
    if (!ext) return;
    for (int32_t i = int32_t(ext->uwOverlapCount) - 1; i >= 0; --i) {
        if (ext->ppoOverlaps[i] != poB) continue;
        DropOverlapLight(poA, poB);
        RemoveEntryAt(ext, uint16_t(i));
        return;
    }
}

// The last entry moves into uwIndex, so a caller that removes while walking upwards must look at
// the same index again. A null entry is removed without any light work.
void OBJ_fn_vRemoveOverlapLinkAt(OBJ_cl_GameObject* poA, uint16_t uwIndex) {
    OBJ_st_Extended* ext = OverlapOwner(poA);
    if (!ext || uwIndex >= ext->uwOverlapCount) return;
    if (OBJ_cl_GameObject* b = ext->ppoOverlaps[uwIndex]) DropOverlapLight(poA, b);
    RemoveEntryAt(ext, uwIndex);
}

void OBJ_fn_vClearOverlapLinks(OBJ_cl_GameObject* poA) {
    GFX_st_Visual* visual = VisualOf(poA);
    if (visual && (visual->m_ulFlags & GFX_k_VisualLitByLights)) {
        // Lights of kind LIG_k_KindLightsAll survive, and the others go. With the kinds other,
        // all, other, the index passes only the middle one, and the loop ends with a light count
        // of 1.
        for (uint32_t i = 0; i < visual->m_ucLightCount;) {
            LIG_st_Light* light = visual->m_pstLights[i].pstLight;
            if (light && light->m_ucKind == LIG_k_KindLightsAll)
                ++i;
            else
                GFX_fn_vRemoveVisualLight(visual, light, 1);   // the list closes up: same index again
        }
    }
    if (IsLit(poA))
        if (GFX_st_EffectSet* set = EffectSetOf(poA)) GFX_fn_vPruneEffectLinks(set);
    // Only the count is reset. The storage stays for the next links, and pointers left above the
    // count are not read.
    if (OBJ_st_Extended* ext = OverlapOwner(poA)) ext->uwOverlapCount = 0;
}

// Goes to the extended record directly, so storage is freed even when the identity bit is already
// off. The reset fields let OBJ_fn_vCreateOverlapList start again; the listed objects themselves
// are not touched.
void OBJ_fn_vFreeOverlapList(OBJ_cl_GameObject* poA) {
    OBJ_st_Extended* ext = poA->m_pstExtended;
    if (!ext) return;
    if (ext->uwOverlapCapacity != 0 && ext->ppoOverlaps) MEM_fn_vFree(ext->ppoOverlaps);
    ext->ppoOverlaps = nullptr;
    ext->uwOverlapCapacity = 0;
    ext->uwOverlapCount = 0;
}

// ---- Light links ---------------------------------------------------------------------

LIG_st_Light* OBJ_fn_pstGetLight(const OBJ_cl_GameObject* poObject) {
    if (!HasLight(poObject) || !poObject->m_pstExtended) return nullptr;
    return poObject->m_pstExtended->pstLight;
}

// Does nothing unless the object is shown and lit. The visual gets any such light, the effect set
// only one that carries both key flags.
void OBJ_fn_vAddObjectLight(OBJ_cl_GameObject* poObject, LIG_st_Light* pstLight) {
    if (!pstLight || !IsShown(poObject) || !IsLit(poObject)) return;
    if (GFX_st_Visual* visual = VisualOf(poObject)) GFX_fn_vAddVisualLight(visual, pstLight, poObject);
    if (TakesLightAsKey(pstLight))
        if (GFX_st_EffectSet* set = EffectSetOf(poObject)) GFX_fn_vAddEffectLink(set, pstLight);
}

// The light's flags are not asked here, so a key is removed even if they changed since it was
// added. The object must still be shown and lit, so call this before changing either.
void OBJ_fn_vRemoveObjectLight(OBJ_cl_GameObject* poObject, LIG_st_Light* pstLight) {
    if (!IsShown(poObject) || !IsLit(poObject)) return;
    if (GFX_st_Visual* visual = VisualOf(poObject)) GFX_fn_vRemoveVisualLight(visual, pstLight, 1);
    if (GFX_st_EffectSet* set = EffectSetOf(poObject)) GFX_fn_lRemoveFxSetKey(set, pstLight);
}

// A light that already has the object in its own array is not added a second time.
void OBJ_fn_vAddLightOfLightObject(OBJ_cl_GameObject* poObject, OBJ_cl_GameObject* poLightObject) {
    LIG_st_Light* light = OBJ_fn_pstGetLight(poLightObject);
    if (!light || LIG_fn_bIsLitObject(light, poObject)) return;
    OBJ_fn_vAddObjectLight(poObject, light);
}

// The light object comes first here, the other way round from OBJ_fn_vAddLightOfLightObject. Both
// parameters have the same type, so the compiler will not notice a swap.
void OBJ_fn_vRemoveLightOfLightObject(OBJ_cl_GameObject* poLightObject, OBJ_cl_GameObject* poObject) {
    LIG_st_Light* light = poLightObject->m_pstExtended ? poLightObject->m_pstExtended->pstLight : nullptr;
    OBJ_fn_vRemoveObjectLight(poObject, light);
}

// Hands the lights of the existing links to the object again without changing the list. It calls
// the graphics side directly and so does not ask whether the object is shown.
void OBJ_fn_vCollectOverlapLights(OBJ_cl_GameObject* poObject) {
    OBJ_st_Extended* ext = OverlapOwner(poObject);
    if (!IsLit(poObject) || !ext) return;
    const uint16_t count = ext->uwOverlapCount;
    // The count is fixed at the start, so later additions are not visited, and the live count is
    // tested too in case the list shrinks during the loop.
    for (uint16_t i = 0; i < count && i < ext->uwOverlapCount; ++i) {
        OBJ_cl_GameObject* entry = ext->ppoOverlaps[i];
        if (!entry) continue;
        LIG_st_Light* light = OBJ_fn_pstGetLight(entry);
        if (!light || light->m_ucKind == LIG_k_KindLightsAll || LIG_fn_bIsLitObject(light, poObject)) continue;
        if (GFX_st_Visual* visual = VisualOf(poObject)) GFX_fn_vAddVisualLight(visual, light, poObject);
        if (TakesLightAsKey(light))
            if (GFX_st_EffectSet* set = EffectSetOf(poObject)) GFX_fn_vAddEffectLink(set, light);
    }
}

namespace {

// The common refusals of attaching and detaching.
bool CanAttach(const OBJ_cl_GameObject* x, const OBJ_cl_GameObject* y) {
    if (!x || !y) return false;
    // Both bits must be set. A plain non-zero test would also accept an object with only one of
    // them.
    if ((y->m_ulIdentity & (OBJ_k_Id_Light | OBJ_k_Id_Extended)) != (OBJ_k_Id_Light | OBJ_k_Id_Extended)) return false;
    return VisualOf(x) || EffectSetOf(x);
}

}  // namespace

// Moves the object from the overlap route to the light's own array. The attached marks are set
// before the later checks, so an object outside the world or already listed carries them as well.
void OBJ_fn_vAddLitObject(OBJ_cl_GameObject* poObject, OBJ_cl_GameObject* poLightObject) {
    if (!CanAttach(poObject, poLightObject)) return;
    if (GFX_st_EffectSet* set = EffectSetOf(poObject)) set->m_ulFlags |= GFX_k_FxAttachedToLight;
    if (GFX_st_Visual* visual = VisualOf(poObject)) visual->m_uwState |= GFX_k_VisualStateAttachedToLight;
    LIG_st_Light* light = OBJ_fn_pstGetLight(poLightObject);
    if (!light || LIG_fn_bIsLitObject(light, poObject) || poObject->m_ucWorldMember == 0) return;
    LIG_fn_vAddLitObject(light, poObject);
    // The array now stands for this light, so the copy given by an overlap is withdrawn. The
    // overlap link itself stays, and OBJ_fn_lRemoveLitObject relies on it.
    OBJ_fn_vRemoveObjectLight(poObject, light);
    // The service is told of the light object, not of the attached one. Detaching makes the
    // matching call, so the two must stay paired.
    if (poObject->m_uwStatus & OBJ_k_St_CreatedForAI)
        OBJ_g_stWorldServices.m_pfnAddLightObject(poLightObject);
}

// Returns the index that the object had in the light's array, or -1 if it was not attached. The
// index is looked up before the removal because it cannot be found afterwards.
int32_t OBJ_fn_lRemoveLitObject(OBJ_cl_GameObject* poObject, OBJ_cl_GameObject* poLightObject) {
    if (!CanAttach(poObject, poLightObject)) return -1;
    if (GFX_st_EffectSet* set = EffectSetOf(poObject)) set->m_ulFlags &= ~GFX_k_FxAttachedToLight;
    if (GFX_st_Visual* visual = VisualOf(poObject)) visual->m_uwState &= uint16_t(~GFX_k_VisualStateAttachedToLight);
    LIG_st_Light* light = OBJ_fn_pstGetLight(poLightObject);
    const int32_t at = light ? OBJ_fn_lFindLitObject(light, poObject) : -1;
    if (at < 0) return -1;
    LIG_fn_vForgetLitObject(light, poObject);
    if (poObject->m_uwStatus & OBJ_k_St_CreatedForAI)
        OBJ_g_stWorldServices.m_pfnRemoveLightObject(poLightObject);
    // An object that still overlaps the light gets it back by the overlap route; without this it
    // would go dark until its lights were collected again.
    if (OBJ_fn_lFindOverlapLink(poObject, poLightObject) >= 0) OBJ_fn_vAddObjectLight(poObject, light);
    return at;
}

// The short form of detaching: it gives no light back for a remaining overlap and does not call
// the world services.
void OBJ_fn_vForgetAttachedObject(OBJ_cl_GameObject* poLightObject, OBJ_cl_GameObject* poObject) {
    LIG_st_Light* light = OBJ_fn_pstGetLight(poLightObject);
    if (!light) return;
    LIG_fn_vForgetLitObject(light, poObject);
    if (GFX_st_EffectSet* set = EffectSetOf(poObject)) set->m_ulFlags &= ~GFX_k_FxAttachedToLight;
    if (GFX_st_Visual* visual = VisualOf(poObject)) visual->m_uwState &= uint16_t(~GFX_k_VisualStateAttachedToLight);
}

int32_t OBJ_fn_lFindLitObject(const LIG_st_Light* pstLight, const OBJ_cl_GameObject* poObject) {
    // The array holds non-const pointers, so the key needs the same type. Only the pointer value
    // is compared.
    OBJ_cl_GameObject* const key = const_cast<OBJ_cl_GameObject*>(poObject);
    uint32_t index;
    return BAS_fn_bFindValue(&pstLight->m_stObjects, &key, &index) ? int32_t(index) : -1;
}

uint32_t OBJ_fn_ulGetLitObjectCount(const LIG_st_Light* pstLight) { return pstLight->m_stObjects.m_ulCount; }

// Changes the array only; the object's attached marks stay. An index past the end is ignored.
void OBJ_fn_vRemoveLitObjectAt(LIG_st_Light* pstLight, uint32_t ulIndex) {
    if (ulIndex < pstLight->m_stObjects.m_ulCount) BAS_fn_vSwapRemoveAt(&pstLight->m_stObjects, ulIndex);
}

uint32_t OBJ_fn_ulCountAttachedObjects(OBJ_cl_GameObject* poLightObject) {
    const LIG_st_Light* light = OBJ_fn_pstGetLight(poLightObject);
    return light ? light->m_stObjects.m_ulCount : 0;
}

bool OBJ_fn_bIsAttachedToLight(OBJ_cl_GameObject* poLightObject, const OBJ_cl_GameObject* poObject) {
    const LIG_st_Light* light = OBJ_fn_pstGetLight(poLightObject);
    return light && LIG_fn_bIsLitObject(light, poObject);
}

void OBJ_fn_vFreeLitObjectList(OBJ_cl_GameObject* poLightObject) {
    if (LIG_st_Light* light = OBJ_fn_pstGetLight(poLightObject)) BAS_fn_vFreeArray(&light->m_stObjects);
}

// ---- Effect sets -----------------------------------------------------------------------

namespace {

// The matrix bit tells what m_pvTransform points to: a whole matrix or just a position vector. The
// set is bound to whichever it is, so a change of that bit calls for OBJ_fn_vRebindEffectSet.
void BindToTransform(OBJ_cl_GameObject* o, GFX_st_EffectSet* set) {
    if (!(o->m_ulIdentity & OBJ_k_Id_Position) || !o->m_pvTransform) return;
    if (o->m_ulIdentity & OBJ_k_Id_Matrix)
        GFX_fn_vBindFxSetGlobal(set, OBJ_fn_pstMatrix(o));
    else
        GFX_fn_vBindFxSetLocal(set, OBJ_fn_pstPositionVector(o));
}

}  // namespace

// The object takes over the set: a different set held before is destroyed, while passing the same
// one again keeps it. With null the identity bit is still set, but EffectSetOf then returns null.
void OBJ_fn_vAttachEffectSet(OBJ_cl_GameObject* poObject, GFX_st_EffectSet* pstSet) {
    if (OBJ_st_Extended* ext = poObject->m_pstExtended) {
        if (ext->pstEffectSet && ext->pstEffectSet != pstSet) GFX_fn_vDestroyEffectSet(ext->pstEffectSet);
        ext->pstEffectSet = nullptr;
    } else {
        poObject->m_pstExtended = OBJ_fn_pstNewExtended();
        poObject->m_ulIdentity |= OBJ_k_Id_Extended;
    }
    poObject->m_pstExtended->pstEffectSet = pstSet;
    if (pstSet) {
        // The volume pointer is copied as it is now, so the object's volume should be in place
        // before the set is attached.
        pstSet->m_pvBoundingVolume = poObject->m_pstBoundingVolume;
        BindToTransform(poObject, pstSet);
    }
    poObject->m_ulIdentity |= OBJ_k_Id_EffectSet;
}

void OBJ_fn_vRebindEffectSet(OBJ_cl_GameObject* poObject) {
    GFX_st_EffectSet* set = EffectSetOf(poObject);
    if (!set) return;
    // Binding goes first so that the restart already finds the current transform.
    BindToTransform(poObject, set);
    GFX_fn_vRestartEffectSet(set);
}

// Restarts the set and then links the lights of the current overlaps to it again. A set on an
// unlit object, or on one without a list, is just restarted.
void OBJ_fn_vRestartEffectSetWithLights(OBJ_cl_GameObject* poObject) {
    GFX_st_EffectSet* set = EffectSetOf(poObject);
    if (!set) return;
    GFX_fn_vRestartEffectSet(set);
    const OBJ_st_Extended* ext = OverlapOwner(poObject);
    if (!IsLit(poObject) || !ext) return;
    for (uint16_t i = 0; i < ext->uwOverlapCount; ++i) {
        const OBJ_cl_GameObject* entry = ext->ppoOverlaps[i];
        LIG_st_Light* light = entry ? OBJ_fn_pstGetLight(entry) : nullptr;
        if (light && (light->m_uwFlags & LIG_k_FlagFxKeyAtReset)) GFX_fn_vAddEffectLink(set, light);
    }
}

void OBJ_fn_vReleaseEffectComponents(OBJ_cl_GameObject* poObject) {
    if (GFX_st_EffectSet* set = EffectSetOf(poObject)) GFX_fn_vReleaseEffectComponents(set);
}

void OBJ_fn_vFadeEffectByDistance(OBJ_cl_GameObject* poObject, const MATH_st_Vector* pstPoint,
                                  GFX_st_EffectSet* pstSet) {
    const MATH_st_Vector* p = OBJ_fn_pGetPosition(poObject);
    const float dx = p->x - pstPoint->x, dy = p->y - pstPoint->y, dz = p->z - pstPoint->z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    constexpr float k_Near = 5.0f, k_Far = 40.0f;
    // Full strength up to 5 units, nothing from 40 on, and a straight line between: at a distance
    // of 12 the value is 1 - 7 / 35 = 0.8.
    float value;
    if (d <= k_Near)
        value = 1.0f;
    else if (d >= k_Far)
        value = 0.0f;
    else
        value = 1.0f - (d - k_Near) / (k_Far - k_Near);
    OBJ_fn_vSetEffectFade(pstSet, value);
}

void OBJ_fn_vSetEffectFade(GFX_st_EffectSet* pstSet, float fValue) {
    if (!pstSet) return;
    // A set without the distance flag gets 1.0 whatever the caller passes, which also undoes an
    // earlier fade. Only particle components are written.
    const float fade = (pstSet->m_ulFlags & GFX_k_FxFadeByDistance) ? fValue : 1.0f;
    for (uint8_t i = 0; i < pstSet->m_ucComponentCount; ++i)
        if (pstSet->m_pstComponents[i].m_ulKind == GFX_k_FxKindParticles) pstSet->m_pstComponents[i].m_fFadeFactor = fade;
}
