// The forced refresh of a world and the navshape assignment, and the network
// queries of the current world.
#include "engine/world/WOR_Refresh.h"

#include <algorithm>
#include <cmath>

#include "engine/DBG/DBG.h"
#include "engine/MEMory/MEM.h"
#include "engine/base/PRF_Profiler.h"
#include "engine/base/TIM_Timer.h"
#include "engine/bigfile/BIG_Bigfile.h"
#include "engine/collision2d/COL_NavshapeEntries.h"
#include "engine/geometry/GEO_Outline.h"
#include "engine/geometry/GEO_PointerList.h"
#include "engine/geometry/GEO_Shapes.h"
#include "engine/navigation/NAV_Navshape.h"
#include "engine/navigation/NAV_NetworkPasses.h"
#include "engine/objects/OBJ_GameObject.h"
#include "engine/objects/OBJ_Transform.h"
#include "engine/world/WOR_Activation.h"
#include "engine/world/WOR_Tables.h"
#include "engine/world/WOR_World.h"

// Moves on by one in each forced refresh, before the network passes; a network whose m_ucPassStamp
// equals it was already handled in that refresh. As a byte it goes from 255 back to 0, and the
// passes compare it for equality, not order.
uint8_t WOR_g_ucRefreshStamp = 0;

namespace {

// Scope names: the profiler tells scopes apart by the address of the name.
const char kDeadAngles[] = "PrecomputeDeadAngles_Engine";
const char kActivation[] = "Full_ForceComputeActivation";
const char kObjectTable[] = "Full_UpdateGameObjectTable";
const char kNavObjects[] = "NAV_RunOneFrameNavObject";
const char kDeinit[] = "Deinit";
const char kTheRest[] = "The rest";
const char kConnectorWay[] = "ConnectorWay";
const char kNoBorderlink[] = "NoBorderlink";
const char kLoopWaypoints[] = "LoopWaypoints";
const char kLoopWaypoints2[] = "LoopWaypoints2";
const char kAddConnectorWay[] = "AddConnectorWay";
const char kRemoveUnidirectional[] = "Remove unidirectional";
const char kAssign[] = "AutoAssignAllSubnavshapesToNavshapes";
const char kAssignReinit[] = "AutoAssignAllSubnavshapesToNavshapes:Reinit";
const char kAssignFirstUpdate[] = "AutoAssignAllSubnavshapesToNavshapes:First update";
const char kAssignTryToAssign[] = "AutoAssignAllSubnavshapesToNavshapes:TryToAssign";
const char kAssignExtend[] = "AutoAssignAllSubnavshapesToNavshapes:Extend area";
const char kAssignData[] = "AutoAssignAllSubnavshapesToNavshapes:ComputeNavshapeData";

// Caps the step taken after a long frame: a frame delta of 0.5 moves the navigation objects by
// 0.2.
constexpr float kMaxNavTimeStep = 0.2f;

// Profiler calls that accept a missing table.
void Begin(PRF_st_ScopeTable* t, const char* k) { if (t) PRF_fn_vBeginScope(t, k); }
void End(PRF_st_ScopeTable* t, const char* k) { if (t) PRF_fn_vEndScope(t, k); }
void BeginNested(PRF_st_ScopeTable* t, const char* k) { if (t) PRF_fn_vBeginNestedScope(t, k); }
void EndNested(PRF_st_ScopeTable* t, const char* k) { if (t) PRF_fn_vEndNestedScope(t, k); }

// A table slot can be null or a hole left by a removed entry, so an entry must pass this test
// before it is cast to a navshape.
bool IsLive(const void* entry) { return entry && !WOR_fn_bIsHole(entry); }

// Calls fn on the live entries in table order. A return inside fn ends the turn of that one
// navshape, not the walk.
template <class Fn> void ForEachNavshape(WOR_cl_World* world, Fn fn) {
    WOR_st_ObjectTable* t = &world->mo_NavshapeTable;
    for (uint32_t i = 0; i < t->m_ulCount; ++i)
        if (IsLive(t->m_ppvData[i])) fn(static_cast<NAV_st_Navshape*>(t->m_ppvData[i]));
}

// The position lives in the matrix or in a plain vector depending on the identity flag, so the
// flag must be tested before either is read. Null for an object without a transform.
const MATH_st_Vector* ObjectPosition(OBJ_cl_GameObject* o) {
    if (!o->m_pvTransform) return nullptr;
    if (o->m_ulIdentity & OBJ_k_Id_Matrix) return &OBJ_fn_pstMatrix(o)->T;
    return OBJ_fn_pstPositionVector(o);
}

// One shared bit is enough: mask 0x6 accepts a type mask of 0x4, while mask 0 accepts no navshape.
bool NetworkOwner(const NAV_st_Navshape* n, uint16_t mask) {
    return (n->m_uwFlags & NAV_k_NavshapeOwnsNetwork) && !(n->m_uwFlags & NAV_k_NavshapeRefersToOther) &&
           (n->m_uwTypeMask & mask) != 0;
}

// The element whose anchor is the same as the given one's, first in element order.
NAV_st_Element* FirstElementLike(NAV_st_Navshape* n, const NAV_st_Element* like) {
    // Anchors are compared by pointer. With anchors A, B, C, A, asking for the last element gives
    // element 0.
    for (uint32_t i = 0; i < n->m_stElements.m_ulCount; ++i) {
        NAV_st_Element* e = BAS_fn_pGetElement(&n->m_stElements, i);
        if (e->poAnchor == like->poAnchor) return e;
    }
    return nullptr;
}

// Sort rank of a navshape table entry: loaded navshapes by key, then the
// ones the bigfile does not know, then the holes.
struct Ranked {
    void* entry;
    uint32_t group;   // 0 loaded, 1 not found, 2 hole
    uint32_t key;
};

// The order set here is the one later walks follow, so it decides which navshape is assigned first
// and which one a first-match query returns.
void SortNavshapes(WOR_cl_World* world) {
    WOR_st_ObjectTable* t = &world->mo_NavshapeTable;
    if (t->m_ulCount < 2) return;
    Ranked* ranked = static_cast<Ranked*>(MEM_fn_pvAlloc(t->m_ulCount * uint32_t(sizeof(Ranked))));
    for (uint32_t i = 0; i < t->m_ulCount; ++i) {
        void* e = t->m_ppvData[i];
        Ranked& r = ranked[i];
        r.entry = e;
        r.key = 0;
        // Null slots count as holes here, so the cast and the address lookup only concern live
        // navshapes.
        if (!IsLive(e)) {
            r.group = 2;
            continue;
        }
        // Without a bigfile reader each live entry gets -1 and lands in group 1 with key 0.
        const int32_t index = BIG_g_pstReader ? BIG_fn_lFindAddress(BIG_g_pstReader, e) : -1;
        r.group = index >= 0 ? 0 : 1;
        if (index >= 0) r.key = BIG_g_pstReader->m_pstEntries[index].m_ulKey;
    }
    // Group goes before key: (1,0), (0,50), (2,0), (0,7) becomes (0,7), (0,50), (1,0), (2,0).
    // std::sort is not stable, so entries equal in both, such as two holes, may change places.
    std::sort(ranked, ranked + t->m_ulCount, [](const Ranked& a, const Ranked& b) {
        return a.group != b.group ? a.group < b.group : a.key < b.key;
    });
    // The table keeps its count: holes are moved to the end, not dropped.
    for (uint32_t i = 0; i < t->m_ulCount; ++i) t->m_ppvData[i] = ranked[i].entry;
    MEM_fn_vFree(ranked);
}

// The outline work arrays grow, when smaller, to three entries per element
// of the list's first shape; then each shape of the list is handled.
void ExtendAreas(GEO_st_PointerList* list, BAS_st_Array<MATH_st_Vector>* points, BAS_st_Array<uint64_t>* records) {
    // The next line reads entry 0, which an empty list does not have.
    if (list->m_ulCount == 0) return;
    const uint32_t wanted = 3 * static_cast<NAV_st_Navshape*>(list->m_ppvData[0])->m_stElements.m_ulCount;
    BAS_fn_vReserveAtLeast(points, wanted);
    BAS_fn_vReserveAtLeast(records, wanted);
    for (uint32_t i = 0; i < list->m_ulCount; ++i) {
        NAV_st_Navshape* n = static_cast<NAV_st_Navshape*>(list->m_ppvData[i]);
        // Both counts go back to 0 for each shape, so its outline does not follow the previous
        // shape's points; the storage is kept and reused.
        points->m_ulCount = 0;
        records->m_ulCount = 0;
        NAV_fn_vBuildOffsetOutline(points, records, n);
        NAV_fn_vGrowArea(n, points, records);
    }
}

}  // namespace

// ---- Forced refresh -------------------------------------------------------------------------

void WOR_fn_vForceFullRefresh(WOR_cl_World* world) {
    if (!world) return;
    // The scope table lives for this one refresh and is freed on the last line, so an early return
    // added in between would leak it.
    auto* scopes = static_cast<PRF_st_ScopeTable*>(MEM_fn_pvAlloc(sizeof(PRF_st_ScopeTable)));
    PRF_fn_vInitScopeTable(scopes);
    BeginNested(scopes, kDeadAngles);

    Begin(scopes, kActivation);
    WOR_fn_vComputeActivation(world);
    WOR_fn_vDeleteGameObjects(world);
    WOR_fn_vUpdateAABoxes(world);
    End(scopes, kActivation);

    Begin(scopes, kObjectTable);
    WOR_fn_vUpdateGameObjectTable(world);
    WOR_fn_vUpdateAIObjectTable(world);
    End(scopes, kObjectTable);

    // With auto-assignment off this only sets the pending byte, and the steps below still run on
    // the navshapes as they are.
    AutoAssignAllSubnavshapesToNavshapes(world, scopes);

    Begin(scopes, kNavObjects);
    NAV_fn_vUpdateNavObjects(world);
    End(scopes, kNavObjects);

    // Must come before the connector pass: networks handled in the previous refresh still carry
    // the old stamp and would otherwise be skipped.
    ++WOR_g_ucRefreshStamp;

    Begin(scopes, kDeinit);
    ForEachNavshape(world, [](NAV_st_Navshape* n) {
        if (!(n->m_uwFlags & (NAV_k_NavshapeOwnsNetwork | NAV_k_NavshapeRefersToOther))) return;
        const uint32_t count = n->m_stElements.m_ulCount;
        // The second argument is the processed byte as earlier refreshes left it, since this
        // refresh sets it only at its end.
        for (uint32_t i = 0; i < count; ++i)
            COL_fn_vPurgeFlaggedSweepEntries(BAS_fn_pGetElement(&n->m_stElements, i), n->m_ucProcessed);
        if (!(n->m_uwFlags & NAV_k_NavshapeEndPoint)) return;
        // The ends are looked up by anchor, so in a closed shape, whose last element has the first
        // one's anchor, both searches give element 0. Without elements both are null, which also
        // keeps count - 1 from wrapping.
        NAV_st_Element* first = count ? FirstElementLike(n, BAS_fn_pGetElement(&n->m_stElements, 0)) : nullptr;
        NAV_st_Element* last = count ? FirstElementLike(n, BAS_fn_pGetElement(&n->m_stElements, count - 1)) : nullptr;
        COL_fn_vPurgeFlaggedSweepEntries(first, 0);
        COL_fn_vPurgeFlaggedSweepEntries(last, 0);
    });
    End(scopes, kDeinit);

    BeginNested(scopes, kTheRest);
    ForEachNavshape(world, [scopes](NAV_st_Navshape* n) {
        NAV_st_Network* network = NAV_fn_pstGetNavshapeNetwork(n);
        // A network shared by several navshapes is handled once per pass.
        if (!network || network->m_ucPassStamp == WOR_g_ucRefreshStamp) return;
        // Stamped before the work, so the next navshape that shares this network leaves at the
        // test above.
        network->m_ucPassStamp = WOR_g_ucRefreshStamp;
        Begin(scopes, kConnectorWay);
        NAV_fn_vBuildConnectorWays(network);
        End(scopes, kConnectorWay);
        // A network with border links needs only its connector ways here. Leaving at this point
        // keeps the profiler scopes balanced, because the nested one is not open yet.
        if (network->m_ulBorderLinks) return;
        BeginNested(scopes, kNoBorderlink);
        // Set by the first attempt that succeeds, after which the others are skipped. If
        // LoopWaypoints2 succeeds at j = 1 of three waypoints, j = 0 has tried both calls, j = 1
        // only that one, and j = 2 merely opens and closes its scopes.
        bool done = false;
        Begin(scopes, kLoopWaypoints);
        if (network->m_ucConnectorsDone == 0) done = NAV_fn_bLoopWaypoints(network);
        End(scopes, kLoopWaypoints);
        for (uint32_t j = 0; j < network->m_ulWaypointCount; ++j) {
            Begin(scopes, kLoopWaypoints2);
            // A nonzero m_ucConnectorsDone, set at the end of an earlier refresh, rules out both
            // loop searches but not the AddConnectorWay attempt below.
            if (network->m_ucConnectorsDone == 0 && !done) done = NAV_fn_bLoopWaypoints2(network, j);
            End(scopes, kLoopWaypoints2);
            Begin(scopes, kAddConnectorWay);
            if (!done) done = NAV_fn_bAddConnectorWay(network, j);
            End(scopes, kAddConnectorWay);
        }
        EndNested(scopes, kNoBorderlink);
    });
    EndNested(scopes, kTheRest);

    Begin(scopes, kRemoveUnidirectional);
    // A separate walk, so it starts only once the connector pass has been through all the
    // networks.
    ForEachNavshape(world, [](NAV_st_Navshape* n) { NAV_fn_vRemoveUnidirectional(n); });
    End(scopes, kRemoveUnidirectional);

    ForEachNavshape(world, [](NAV_st_Navshape* n) {
        // Both bytes are set last because the steps above read them as the state before this
        // refresh. From the next refresh on, the assignment passes over this navshape and the loop
        // searches pass over its network.
        n->m_ucProcessed = 1;
        if (NAV_st_Network* network = NAV_fn_pstGetNavshapeNetwork(n)) network->m_ucConnectorsDone = 1;
    });
    EndNested(scopes, kDeadAngles);
    MEM_fn_vFree(scopes);
}

// ---- Navshape assignment ----------------------------------------------------------------------

void AutoAssignAllSubnavshapesToNavshapes(WOR_cl_World* world, PRF_st_ScopeTable* scopes) {
    if (!world) return;
    // The pending byte is a flag, not a count, so several calls made while assignment is off lead
    // to one later run.
    if (world->m_ucNavshapeAutoAssign == 0) {
        world->m_ucAssignmentPending = 1;
        return;
    }
    // The scope table may be null, as when WOR_fn_vSetNavshapeAutoAssign calls; the local wrappers
    // then do nothing.
    BeginNested(scopes, kAssign);
    SortNavshapes(world);

    Begin(scopes, kAssignReinit);
    // The lists borrow the world's navshapes; only their own pointer storage is released at the
    // end.
    GEO_st_PointerList navshapes, subnavshapes;
    GEO_fn_vInitPointerList(&navshapes);
    GEO_fn_vInitPointerList(&subnavshapes);
    // The owner flag is tested first, so a navshape with both flags goes into the first list only,
    // and one with neither flag into no list.
    ForEachNavshape(world, [&](NAV_st_Navshape* n) {
        if (n->m_ucProcessed) return;
        if (n->m_uwFlags & NAV_k_NavshapeOwnsNetwork)
            WOR_fn_ulPushPointer(&navshapes, n);
        else if (n->m_uwFlags & NAV_k_NavshapeRefersToOther)
            WOR_fn_ulPushPointer(&subnavshapes, n);
    });
    End(scopes, kAssignReinit);

    if (navshapes.m_ulCount || subnavshapes.m_ulCount) {
        Begin(scopes, kAssignFirstUpdate);
        for (uint32_t i = 0; i < navshapes.m_ulCount; ++i)
            NAV_fn_vFirstUpdate(static_cast<NAV_st_Navshape*>(navshapes.m_ppvData[i]));
        End(scopes, kAssignFirstUpdate);

        Begin(scopes, kAssignTryToAssign);
        // Each subnavshape is tried against the whole list of navshapes, so the first update of
        // all of them has to be over by now.
        for (uint32_t i = 0; i < subnavshapes.m_ulCount; ++i)
            NAV_fn_vTryToAssign(static_cast<NAV_st_Navshape*>(subnavshapes.m_ppvData[i]), &navshapes);
        End(scopes, kAssignTryToAssign);

        Begin(scopes, kAssignExtend);
        BAS_st_Array<MATH_st_Vector> points;
        BAS_st_Array<uint64_t> records;
        BAS_fn_vInitArray(&points);
        BAS_fn_vInitArray(&records);
        BAS_fn_vSetCapacity(&points, 1);
        BAS_fn_vSetCapacity(&records, 1);
        // The same two work arrays serve both lists; ExtendAreas enlarges them if needed and
        // empties them before each shape.
        ExtendAreas(&navshapes, &points, &records);
        ExtendAreas(&subnavshapes, &points, &records);
        BAS_fn_vFreeArray(&points);
        BAS_fn_vFreeArray(&records);
        // Takes the whole list of subnavshapes, whose areas were all extended just above; the
        // edges are computed in a loop of their own once this one has ended.
        for (uint32_t i = 0; i < subnavshapes.m_ulCount; ++i)
            NAV_fn_vAssignSubnavshapesToNavshape(static_cast<NAV_st_Navshape*>(subnavshapes.m_ppvData[i]),
                                                 &subnavshapes);
        for (uint32_t i = 0; i < subnavshapes.m_ulCount; ++i)
            NAV_fn_vComputeNavshapeEdges(static_cast<NAV_st_Navshape*>(subnavshapes.m_ppvData[i]));
        End(scopes, kAssignExtend);

        Begin(scopes, kAssignData);
        for (uint32_t i = 0; i < navshapes.m_ulCount; ++i)
            NAV_fn_vComputeNavshapeData(static_cast<NAV_st_Navshape*>(navshapes.m_ppvData[i]));
        // A second loop, so no network is rebuilt before the data of all the collected navshapes
        // is computed.
        for (uint32_t i = 0; i < navshapes.m_ulCount; ++i) {
            NAV_st_Navshape* n = static_cast<NAV_st_Navshape*>(navshapes.m_ppvData[i]);
            // The field holds either a network or another navshape, so the cast to a network is
            // valid only under the owner flag.
            if ((n->m_uwFlags & NAV_k_NavshapeOwnsNetwork) && n->m_pvNetworkOrNavshape)
                NAV_fn_vRebuildNetwork(static_cast<NAV_st_Network*>(n->m_pvNetworkOrNavshape), n);
        }
        End(scopes, kAssignData);
    }
    EndNested(scopes, kAssign);
    // A list that received no navshape has no storage to free.
    if (navshapes.m_ulCapacity) GEO_fn_vFreeArrayData(&navshapes);
    if (subnavshapes.m_ulCapacity) GEO_fn_vFreeArrayData(&subnavshapes);
}

void WOR_fn_vSetNavshapeAutoAssign(WOR_cl_World* world, uint8_t enable) {
    if (!world) return;
    // Stored before the call below, which reads this byte and would only defer again if it were
    // still 0.
    world->m_ucNavshapeAutoAssign = enable;
    if (enable && world->m_ucAssignmentPending) AutoAssignAllSubnavshapesToNavshapes(world, nullptr);
    // Cleared whatever enable is, so a deferred request does not outlive this call.
    world->m_ucAssignmentPending = 0;
}

// ---- Navigation steps on objects -----------------------------------------------------------------

void NAV_fn_vActivateElementEndObjects(NAV_st_Navshape* navshape) {
    // The empty case has to leave here, since count - 1 would wrap below.
    if (!navshape || (navshape->m_uwFlags & 0x1) || navshape->m_stElements.m_ulCount == 0) return;
    const uint32_t count = navshape->m_stElements.m_ulCount;
    OBJ_cl_GameObject* ends[2] = {BAS_fn_pGetElement(&navshape->m_stElements, 0)->poAnchor,
                                  BAS_fn_pGetElement(&navshape->m_stElements, count - 1)->poAnchor};
    for (uint32_t i = 0; i < 2; ++i) {
        OBJ_cl_GameObject* o = ends[i];
        // A navshape with one element, or a closed one, has the same anchor at both ends; it is
        // handled once.
        if (!o || (i == 1 && o == ends[0])) continue;
        // Taken before the flags change, because the table move below needs the status the object
        // was filed under.
        const uint16_t previous = o->m_uwStatus;
        OBJ_fn_vChangeIdentityFlags(o, o->m_ulIdentity | OBJ_k_Id_NavObject);
        // Clears bits 3, 5, 6 and 7 and keeps the rest: 0x01FF becomes 0x0117.
        OBJ_fn_vChangeStatusFlags(o, static_cast<OBJ_fl_Status>(o->m_uwStatus & ~0x00E8));
        if (WOR_g_pstCurrentWorld) WOR_fn_vChangeObjectTableState(WOR_g_pstCurrentWorld, o, previous, 0);
        OBJ_fn_vSetAutoDistanceClasses(o);
    }
}

void NAV_fn_vUpdateNavObjects(WOR_cl_World* world) {
    if (!world || !world->m_ucBucketsReady) return;
    const WOR_st_Buckets& b = world->m_stCategoryBuckets;
    // Without a timer the step is 0, and the objects are still updated.
    float step = TIM_g_pstTimer ? TIM_g_pstTimer->m_fFrameDelta : 0.0f;
    if (step > kMaxNavTimeStep) step = kMaxNavTimeStep;
    for (uint32_t i = 0; i < b.aulCount[WOR_k_CatNavigation]; ++i) {
        // The categories share one block, each with a start and a count: start 12 and count 3
        // cover entries 12 to 14.
        OBJ_cl_GameObject* o = b.ppoBlock[b.aulStart[WOR_k_CatNavigation] + i];
        const OBJ_fl_Identity both = OBJ_k_Id_NavObject | OBJ_k_Id_Extended;
        // Both identity bits are required, not just one, and they are tested before the extended
        // block is followed.
        if ((o->m_ulIdentity & both) != both || !o->m_pstExtended || !o->m_pstExtended->pstNavObject) continue;
        NAV_fn_vUpdateNavObject(o->m_pstExtended->pstNavObject, step);
    }
}

// ---- Queries ---------------------------------------------------------------------------------------

namespace {

// Runs the cheap tests first: flags, then the anchor's box, then the shape itself. Among several
// navshapes that contain the point, a later one replaces the current result when its anchor lies
// in the result's band, so an area nested in another wins if it comes later in the table.
NAV_st_Navshape* FindAt(const MATH_st_Vector* p, uint16_t mask, bool exact, uint8_t firstMatch) {
    WOR_cl_World* world = WOR_g_pstCurrentWorld;
    if (!world || !p) return nullptr;
    NAV_st_Navshape* result = nullptr;
    WOR_st_ObjectTable* t = &world->mo_NavshapeTable;
    for (uint32_t i = 0; i < t->m_ulCount; ++i) {
        if (!IsLive(t->m_ppvData[i])) continue;
        NAV_st_Navshape* n = static_cast<NAV_st_Navshape*>(t->m_ppvData[i]);
        if (!NetworkOwner(n, mask)) continue;
        OBJ_cl_GameObject* anchor = NAV_fn_poFirstElementObject(n);
        if (!anchor) continue;
        const GEO_st_Box* box = WOR_fn_pGetObjectBox(anchor, false);
        // The faces belong to the box: a point exactly on a minimum or maximum goes on to the
        // shape test.
        if (!box || p->x < box->stMin.x || p->y < box->stMin.y || p->z < box->stMin.z || p->x > box->stMax.x ||
            p->y > box->stMax.y || p->z > box->stMax.z)
            continue;
        const bool in = exact ? NAV_fn_bInShapeExact(n, p, firstMatch) : NAV_fn_bInShape(n, p);
        if (!in) continue;
        // Ends at the first hit in table order, without the nesting comparison below.
        if (exact && firstMatch) return n;
        if (!result) {
            result = n;
            continue;
        }
        const MATH_st_Vector* at = ObjectPosition(anchor);
        // The comparison is with the latest result, not the first: once B has replaced A, C's
        // anchor is tested against B's network.
        if (at && NAV_fn_bIsPointInBand(NAV_fn_pstGetNavshapeNetwork(result), at)) result = n;
    }
    return result;
}

}  // namespace

// Uses the exact shape test. A nonzero firstMatch takes the first hit; 0 lets nested networks
// compete.
NAV_st_Navshape* NAV_fn_poFindNetworkAtPosition(const MATH_st_Vector* position, uint16_t mask, uint8_t firstMatch) {
    return FindAt(position, mask, true, firstMatch);
}

// Uses the plain shape test and always compares nested networks.
NAV_st_Navshape* NAV_fn_poFindNetworkContaining(const MATH_st_Vector* position, uint16_t mask) {
    return FindAt(position, mask, false, 0);
}

// Finds the navshape with the nearest outline edge, then tries to move the projected point off
// that edge by the clearance. outFlag ends at 0 only when that move succeeded; otherwise it is 1
// and projected, once an edge was found, holds the closest point on the edge. Without a result
// projected is left untouched.
NAV_st_Navshape* NAV_fn_poFindNearestNetwork(const MATH_st_Vector* position, MATH_st_Vector* projected, uint16_t mask,
                                             float clearance, uint8_t* outFlag) {
    WOR_cl_World* world = WOR_g_pstCurrentWorld;
    if (outFlag) *outFlag = 1;
    if (!world || !position) return nullptr;
    GEO_st_NearestEdge nearest{};
    nearest.ulIdentifier = 0;
    // A squared distance, so it stands for 1e8 units. The record is shared by all the calls below,
    // which lets the best edge carry over from one network to the next.
    nearest.fSqDistance = 1e16f;
    nearest.lEdgeStart = -1;
    nearest.lEdgeEnd = -1;
    ForEachNavshape(world, [&](NAV_st_Navshape* n) {
        if (!NetworkOwner(n, mask)) return;
        NAV_st_Network* network = NAV_fn_pstGetNavshapeNetwork(n);
        if (!network) return;
        const GEO_st_Outline view = network->m_stOutline.stOutline;
        if (view.uwContourCount == 0 || !view.pstPoints) return;
        // The navshape's address serves as identifier, so the winner is cast straight back below
        // and 0 means none was found.
        GEO_fn_vNearestOutlineEdge2D(&view, position, &nearest, reinterpret_cast<uintptr_t>(n));
    });
    NAV_st_Navshape* result = reinterpret_cast<NAV_st_Navshape*>(nearest.ulIdentifier);
    if (!projected || !result || nearest.lEdgeStart < 0 || nearest.lEdgeEnd < 0) return result;

    const NAV_st_Network* network = NAV_fn_pstGetNavshapeNetwork(result);
    const GEO_st_Outline& outline = network->m_stOutline.stOutline;
    const MATH_st_Vector a = outline.pstPoints[nearest.lEdgeStart];
    const MATH_st_Vector b = outline.pstPoints[nearest.lEdgeEnd];
    MATH_st_Vector q;
    GEO_fn_vClosestPointOnSegment(&a, &b, position, &q);
    *projected = q;
    if (!outline.pstVertexDirections) return result;
    // Distances in the xy plane only. With a = (0,0), b = (4,0) and q = (1,0), qa is 1, ba is 16
    // and t is 0.25; an edge without planar length takes t = 0.
    const float qa = (q.x - a.x) * (q.x - a.x) + (q.y - a.y) * (q.y - a.y);
    const float ba = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
    const float t = ba > 0.0f ? std::sqrt(qa / ba) : 0.0f;
    const MATH_st_Vector& da = outline.pstVertexDirections[nearest.lEdgeStart];
    const MATH_st_Vector& db = outline.pstVertexDirections[nearest.lEdgeEnd];
    float nx = da.x + t * (db.x - da.x);
    float ny = da.y + t * (db.y - da.y);
    // Blending shortens the vector: halfway between (1,0) and (0,1) it is (0.5,0.5), about 0.707
    // long. Opposite directions can cancel to 0, which must not be divided by.
    const float length = std::sqrt(nx * nx + ny * ny);
    if (length <= 0.0f) return result;
    nx /= length;
    ny /= length;
    // Starts 0.01 off the edge, so the segment does not begin on the very outline it is tested
    // against.
    const MATH_st_Vector from{q.x + 0.01f * nx, q.y + 0.01f * ny, q.z};
    const MATH_st_Vector to{q.x + clearance * nx, q.y + clearance * ny, q.z};
    MATH_st_Vector hit;
    int32_t s = 0, e = 0;
    // Another edge lies within the clearance, so projected stays on the outline and outFlag stays
    // 1.
    if (GEO_fn_bSegmentHitsOutline2D(&outline, &from, &to, &hit, &s, &e)) return result;
    // The moved point takes the caller's height, not the edge's, limited to the network's range: 5
    // in a range of 0 to 3 gives 3.
    float z = position->z;
    if (z < network->m_stOutline.fMinHeight) z = network->m_stOutline.fMinHeight;
    if (z > network->m_stOutline.fMaxHeight) z = network->m_stOutline.fMaxHeight;
    *projected = {to.x, to.y, z};
    if (outFlag) *outFlag = 0;
    return result;
}

// Points are appended: out is neither emptied nor initialised here, so results of several calls
// can add up.
void NAV_fn_vCollectNetworkPoints(const MATH_st_Vector* position, BAS_st_Array<NAV_st_NetworkPoint>* out,
                                  uint16_t mask) {
    WOR_cl_World* world = WOR_g_pstCurrentWorld;
    if (!world || !position || !out) return;
    BAS_st_Array<uint32_t> indices;
    BAS_fn_vInitArray(&indices);
    ForEachNavshape(world, [&](NAV_st_Navshape* n) {
        if (!NetworkOwner(n, mask)) return;
        NAV_st_Network* network = NAV_fn_pstGetNavshapeNetwork(n);
        if (!network) return;
        // The index array is reused, so the previous network's indices must go first.
        indices.m_ulCount = 0;
        NAV_fn_ulRangeQuery(network, position, &indices);
        const GEO_st_Outline& outline = network->m_stOutline.stOutline;
        for (uint32_t i = 0; i < indices.m_ulCount; ++i) {
            const uint32_t index = *BAS_fn_pGetElement(&indices, i);
            if (!outline.pstPoints || index >= outline.uwPointCount) continue;
            uint32_t group = 0, base = 0;
            NAV_fn_vLocateIndexInGroups(network, index, &group, &base);
            // Group 0 and groups below the first mapped one keep their own number. With the first
            // mapped group at 3, group 5 reads map entry 2; an entry beyond the map gives 0.
            uint32_t value = group;
            if (group != 0 && group >= network->m_ulFirstMappedGroup) {
                const uint32_t m = group - network->m_ulFirstMappedGroup;
                value = m < network->m_ulGroupMapCount && network->m_pstGroupMap ? network->m_pstGroupMap[m].ulGroupValue
                                                                                : 0;
            }
            // index - base counts from the start of the group: index 17 in a group based at 12
            // gives 5.
            NAV_st_NetworkPoint point{n, value, index - base, outline.pstPoints[index]};
            BAS_fn_ulPushValue(out, &point);
        }
    });
    BAS_fn_vFreeArray(&indices);
}

GEO_st_PointerList* NAV_fn_poCollectNetworksByType(uint16_t mask0, uint16_t value0, uint16_t mask1, uint16_t value1,
                                                   uint16_t mask2, uint16_t value2) {
    WOR_cl_World* world = WOR_g_pstCurrentWorld;
    if (!world) return nullptr;
    GEO_st_PointerList* list = nullptr;
    ForEachNavshape(world, [&](NAV_st_Navshape* n) {
        if (!(n->m_uwFlags & NAV_k_NavshapeOwnsNetwork) || (n->m_uwFlags & NAV_k_NavshapeRefersToOther)) return;
        NAV_st_Network* network = NAV_fn_pstGetNavshapeNetwork(n);
        if (!network) return;
        const uint16_t t = network->m_uwType;
        // One matching pair is enough: type 0x12 passes mask 0x0F with value 0x02. A pair of mask
        // 0 and value 0 matches any type, so an unused pair needs mask 0 and a nonzero value.
        if ((t & mask0) != value0 && (t & mask1) != value1 && (t & mask2) != value2) return;
        // Created at the first match, so the result is null rather than an empty list.
        if (!list) list = GEO_fn_pNewPointerList();
        WOR_fn_ulPushPointer(list, n);
    });
    return list;
}
