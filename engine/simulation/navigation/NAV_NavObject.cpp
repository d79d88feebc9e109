/*
 * Creates, copies, resets, deletes and relocates navigation objects, and keeps the live ones in a
 * fixed-size registry. An object enters the registry when it is made and leaves it when it is
 * deleted, so the module-wide reset and the restart of path requests reach it by walking that
 * table. Clearing and detaching look up the network through the navshape, so they make their
 * network calls before they forget the navshape. Loaded settings are stored beside the live ones,
 * and a reset goes back to them.
 */
#include "engine/simulation/navigation/detail/NAV_NavObject.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/simulation/navigation/detail/NAV_Containers.h"
#include "engine/simulation/navigation/detail/NAV_Network.h"
#include "engine/simulation/navigation/detail/NAV_PathSearch.h"
#include "engine/foundation/records/object/OBJ_Records.h"

namespace {
// Entries 0 to g_ulNavObjectCount - 1 are in use without gaps; their order changes when one is
// removed.
NAV_st_NavObject* g_apstRegistry[NAV_k_MaxNavObjects];
uint32_t g_ulNavObjectCount;

void Unregister(NAV_st_NavObject* n) {
    for (uint32_t i = 0; i < g_ulNavObjectCount; ++i)
        if (g_apstRegistry[i] == n) {
            // The last entry fills the hole: with five objects, removing entry 1 moves entry 4
            // there, clears slot 4 and leaves a count of 4. If the last entry itself goes, it is
            // copied onto itself and then cleared.
            g_apstRegistry[i] = g_apstRegistry[--g_ulNavObjectCount];
            g_apstRegistry[g_ulNavObjectCount] = nullptr;
            return;
        }
}
}  // namespace

void NAV_fn_vInitNavObject(NAV_st_NavObject* n) {
    // Expects raw memory: whatever the fields held is overwritten, not released.
    std::memset(static_cast<void*>(n), 0, sizeof(*n));
    n->m_ulFlags = 0x00FFFFFFu;
    n->m_ulLoadedFlags = 0x00FFFFFFu;
    n->m_uwTypeMask = 1;
    n->m_ucStepBudget = 1;
    n->m_uwExitEdge = 0xFFFF;
    n->m_ucPathChanged = 1;
    n->m_ulPathState = NAV_fn_ulGetSearchState(n);
}

NAV_st_NavObject* NAV_fn_poNewNavObject() {
    if (g_ulNavObjectCount >= NAV_k_MaxNavObjects) {
        DBG_fn_vError("Navigation: %u navigation objects exist already; the object gets none\n", NAV_k_MaxNavObjects);
        return nullptr;
    }
    auto* n = static_cast<NAV_st_NavObject*>(MEM_fn_pvAlloc(sizeof(NAV_st_NavObject)));
    NAV_fn_vInitNavObject(n);
    g_apstRegistry[g_ulNavObjectCount++] = n;
    return n;
}

NAV_st_NavObject* NAV_fn_pstNewNavObject() { return NAV_fn_poNewNavObject(); }

// Releases path, footprint and obstacle data but leaves settings, slots, owner and pvWork alone,
// which reset and delete handle as they need. With a null object the network calls are skipped.
void NAV_fn_vClearNavObject(NAV_st_NavObject* n, OBJ_cl_GameObject* object) {
    if (!n) return;
    if (object) {
        NAV_fn_vEnterNetwork(NAV_fn_pstGetNavshapeNetwork(n->m_pstCurrentNavshape), object, false);
        NAV_fn_vEnterPreviousNetwork(NAV_fn_pstGetNavshapeNetwork(n->m_pstPreviousNavshape), object, false);
    }
    n->m_pstCurrentNavshape = nullptr;
    n->m_pstPreviousNavshape = nullptr;
    BAS_fn_vFreeArray(&n->m_stWayPoints);
    NAV_fn_vClearPath(n);
    NAV_fn_vStoreSearchState(n);
    if (n->m_pstFootprint) {
        NAV_fn_vReleaseContourSet(n->m_pstFootprint);
        MEM_fn_vFree(n->m_pstFootprint);
        n->m_pstFootprint = nullptr;
    }
    n->m_ucNoFootprint = 0;
    n->m_ucObstacleActive = 0;
    BAS_fn_vFreeArray(&n->m_stObstacleNetworks);
    BAS_fn_vFreeArray(&n->m_stObstacleCircles);
}

// Parts the navigation object from its owner while it stays in the registry with its settings and
// footprint.
void NAV_fn_vDetachNavObject(NAV_st_NavObject* n) {
    if (!n) return;
    n->m_ulFlags |= NAV_k_NavUpdatePending;
    auto* object = static_cast<OBJ_cl_GameObject*>(n->pvOwner);
    // Shared navshapes stay with objects that travel with the world.
    auto keep = [object](const NAV_st_Navshape* s) {
        // Keeping takes both the joined-host bit on the navshape and runtime bit 0x20 on an
        // existing owner.
        return s && (s->m_uwFlags & NAV_k_NavshapeJoinedHost) && object && (object->m_ucRuntimeFlags & 0x20);
    };
    if (!keep(n->m_pstCurrentNavshape)) {
        NAV_fn_vEnterNetwork(NAV_fn_pstGetNavshapeNetwork(n->m_pstCurrentNavshape), object, false);
        n->m_pstCurrentNavshape = nullptr;
    }
    if (!keep(n->m_pstPreviousNavshape)) {
        NAV_fn_vEnterPreviousNetwork(NAV_fn_pstGetNavshapeNetwork(n->m_pstPreviousNavshape), object, false);
        n->m_pstPreviousNavshape = nullptr;
    }
    BAS_fn_vFreeArray(&n->m_stWayPoints);
    NAV_fn_vClearPath(n);
    NAV_fn_vStoreSearchState(n);
    BAS_fn_vFreeArray(&n->m_stObstacleNetworks);
    BAS_fn_vFreeArray(&n->m_stObstacleCircles);
    // The slots follow a simpler rule than the two navshapes above: the joined-host bit alone
    // keeps them, whatever the owner's runtime flags say.
    for (NAV_st_Navshape*& slot : n->m_apstSlots)
        if (slot && !(slot->m_uwFlags & NAV_k_NavshapeJoinedHost)) slot = nullptr;
    n->pvOwner = nullptr;
    if (n->pvWork) MEM_fn_vFree(n->pvWork);
    n->pvWork = nullptr;
}

void NAV_fn_vCopyNavObjectSettings(NAV_st_NavObject* d, const NAV_st_NavObject* s) {
    if (!d || !s) return;
    // Both pending bits are forced on, so the copy waits for its updates even if the source has
    // finished its own.
    d->m_ulFlags = s->m_ulFlags | NAV_k_NavUpdatePending | NAV_k_NavFirstUpdatePending;
    d->m_ulLoadedFlags = s->m_ulLoadedFlags;
    d->m_fValue = s->m_fValue;
    d->m_fLoadedValue = s->m_fLoadedValue;
    d->m_ucByte = s->m_ucByte;
    d->m_ucLoadedByte = s->m_ucLoadedByte;
    d->m_uwTypeMask = s->m_uwTypeMask;
    d->m_uwSlotMask = s->m_uwSlotMask;
}

NAV_st_NavObject* NAV_fn_poCloneNavObject(const NAV_st_NavObject* s) {
    if (!s) return nullptr;
    NAV_st_NavObject* n = NAV_fn_poNewNavObject();
    if (!n) return nullptr;
    NAV_fn_vCopyNavObjectSettings(n, s);
    // The clone points to the same navshapes as the source, and no reference is counted here.
    // Owner, path and footprint stay empty from initialisation.
    std::memcpy(n->m_apstSlots, s->m_apstSlots, sizeof n->m_apstSlots);
    return n;
}

void NAV_fn_vResetNavObject(NAV_st_NavObject* n) {
    if (!n) return;
    NAV_fn_vClearNavObject(n, static_cast<OBJ_cl_GameObject*>(n->pvOwner));
    n->m_fValue = n->m_fLoadedValue;
    n->m_ulFlags = n->m_ulLoadedFlags | NAV_k_NavUpdatePending | NAV_k_NavFirstUpdatePending;
    n->m_ucByte = n->m_ucLoadedByte;
    for (NAV_st_Navshape*& slot : n->m_apstSlots) slot = nullptr;
}

void NAV_fn_vResetNavObjects() {
    for (uint32_t i = 0; i < g_ulNavObjectCount; ++i) NAV_fn_vResetNavObject(g_apstRegistry[i]);
}

void NAV_fn_vDeleteNavObject(NAV_st_NavObject* n, OBJ_cl_GameObject* object) {
    if (!n) return;
    // Leaves the registry first, so no walk over it can reach the object once its parts are being
    // freed.
    Unregister(n);
    NAV_fn_vClearNavObject(n, object);
    if (n->pvWork) MEM_fn_vFree(n->pvWork);
    MEM_fn_vFree(n);
}

uint32_t NAV_fn_ulGetNavObjectCount() { return g_ulNavObjectCount; }

// An index holds only until the next deletion, which may move the last entry to another place.
NAV_st_NavObject* NAV_fn_pstGetNavObject(uint32_t index) {
    return index < g_ulNavObjectCount ? g_apstRegistry[index] : nullptr;
}

NAV_st_NavObject* NAV_fn_pstNavObjectOf(OBJ_cl_GameObject* o) {
    const uint32_t both = OBJ_k_Id_NavObject | OBJ_k_Id_Extended;
    // Both identity bits are compared together, so having just one of them counts as having no
    // navigation object.
    if (!o || (o->m_ulIdentity & both) != both || !o->m_pstExtended) return nullptr;
    return o->m_pstExtended->pstNavObject;
}

void NAV_fn_vRelocateNavObject(NAV_st_NavObject* n) {
    if (!n || !MEM_fn_bBeginRelocation(n)) return;
    MEM_fn_vRelocate(n->pvOwner);
    MEM_fn_vRelocate(n->pvWork);
    BAS_fn_vRelocateArrayData(&n->m_stObstacleCircles);
    for (NAV_st_Navshape*& slot : n->m_apstSlots) MEM_fn_vRelocate(slot);
    MEM_fn_vRelocate(n->m_pstFootprint);
    if (MEM_fn_bShouldFollow(n->m_pstFootprint) && MEM_fn_bBeginRelocation(n->m_pstFootprint))
        NAV_fn_vRelocateContourSet(n->m_pstFootprint);
    BAS_fn_vRelocateArray(&n->m_stObstacleNetworks);
    MEM_fn_vRelocate(n->m_pstCurrentNavshape);
    MEM_fn_vRelocate(n->m_pstBandOnlyNavshape);
    MEM_fn_vRelocate(n->m_pstPreviousNavshape);
    MEM_fn_vRelocate(n->m_pstPathSearch);
    if (MEM_fn_bShouldFollow(n->m_pstPathSearch)) NAV_fn_vRelocatePathSearch(n->m_pstPathSearch);
    // The data pointer is corrected before the loop, which reads the elements through it.
    BAS_fn_vRelocateArrayData(&n->m_stWayPoints);
    for (uint32_t i = 0; i < n->m_stWayPoints.m_ulCount; ++i) {
        NAV_st_WayPoint* w = BAS_fn_pGetElement(&n->m_stWayPoints, i);
        MEM_fn_vRelocate(w->pstNavshape);
        // For kind 2, ulCorner can hold an address instead of a small number: 12 is left as it is,
        // while a value above 8192 is relocated through a temporary pointer and stored back.
        if (w->ulKind == 2 && w->ulCorner > 8192u) {
            void* p = reinterpret_cast<void*>(w->ulCorner);
            MEM_fn_vRelocatePointer(&p);
            w->ulCorner = reinterpret_cast<uintptr_t>(p);
        }
    }
}

void NAV_fn_vRelocateNavObjectRegistry() {
    for (uint32_t i = 0; i < g_ulNavObjectCount; ++i) MEM_fn_vRelocate(g_apstRegistry[i]);
}

void NAV_fn_vRepeatPathRequest(NAV_st_NavObject* n) {
    if (!n) return;
    if (n->m_ulPathState == NAV_k_PathSearching) {
        // Copied to locals because the request also receives n and may write these fields while it
        // still reads its arguments.
        const MATH_st_Vector start = n->m_stStart, target = n->m_stTarget;
        NAV_fn_vRequestPath(n, &start, &target);
    } else {
        // In any other state the path is dropped instead of being asked for again.
        NAV_fn_vClearPath(n);
        NAV_fn_vStoreSearchState(n);
    }
}

void NAV_fn_vRestartPathRequests() {
    for (uint32_t i = 0; i < g_ulNavObjectCount; ++i) NAV_fn_vRepeatPathRequest(g_apstRegistry[i]);
}
