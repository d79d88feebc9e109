// The forced refresh of a world and the navshape assignment, and the network
// queries of the current world.
#include "engine/game/world/detail/WOR_Refresh.h"

#include <algorithm>
#include <cmath>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/simulation/navigation/NAV_Building.h"
#include "engine/simulation/navigation/NAV.h"
#include "engine/game/objects/OBJ.h"
#include "engine/game/world/detail/WOR_Activation.h"
#include "engine/game/world/detail/WOR_Tables.h"
#include "engine/game/world/detail/WOR_World.h"

// Number of the current refresh pass. Networks keep a copy and are compared with it for equality,
// so raising it once makes them due again without a loop to clear their marks.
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

// Profiler calls that accept a missing table.
void Begin(PRF_st_ScopeTable* t, const char* k) { if (t) PRF_fn_vBeginScope(t, k); }
void End(PRF_st_ScopeTable* t, const char* k) { if (t) PRF_fn_vEndScope(t, k); }
void BeginNested(PRF_st_ScopeTable* t, const char* k) { if (t) PRF_fn_vBeginNestedScope(t, k); }
void EndNested(PRF_st_ScopeTable* t, const char* k) { if (t) PRF_fn_vEndNestedScope(t, k); }

// Null is ruled out first, so the hole test only gets a real entry value.
bool IsLive(const void* entry) { return entry && !WOR_fn_bIsHole(entry); }

template <class Fn> void ForEachNavshape(WOR_cl_World* world, Fn fn) {
    WOR_st_ObjectTable* t = &world->mo_NavshapeTable;
    for (uint32_t i = 0; i < t->m_ulCount; ++i)
        if (IsLive(t->m_ppvData[i])) fn(static_cast<NAV_st_Navshape*>(t->m_ppvData[i]));
}

// The element whose anchor is the same as the given one's, first in element order.
NAV_st_Element* FirstElementLike(NAV_st_Navshape* n, const NAV_st_Element* like) {
    // Anchors are compared by address, not by position. When the given element belongs to this
    // navshape the search cannot fail, since it meets that element at the latest.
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

// Rewrites the table in place, so an index into it taken before the call may name another navshape
// afterwards. Entries such as hole, key 7, unknown, key 3 become key 3, key 7, unknown, hole. Null
// entries rank with the holes.
void SortNavshapes(WOR_cl_World* world) {
    WOR_st_ObjectTable* t = &world->mo_NavshapeTable;
    if (t->m_ulCount < 2) return;
    Ranked* ranked = static_cast<Ranked*>(MEM_fn_pvAlloc(t->m_ulCount * uint32_t(sizeof(Ranked))));
    for (uint32_t i = 0; i < t->m_ulCount; ++i) {
        void* e = t->m_ppvData[i];
        Ranked& r = ranked[i];
        r.entry = e;
        r.key = 0;
        if (!IsLive(e)) {
            r.group = 2;
            continue;
        }
        // Without a reader every live entry counts as not found. Such entries all have key 0, and
        // std::sort does not promise to keep equal entries in their earlier order.
        const int32_t index = BIG_g_pstReader ? BIG_fn_lFindAddress(BIG_g_pstReader, e) : -1;
        r.group = index >= 0 ? 0 : 1;
        if (index >= 0) r.key = BIG_g_pstReader->m_pstEntries[index].m_ulKey;
    }
    std::sort(ranked, ranked + t->m_ulCount, [](const Ranked& a, const Ranked& b) {
        return a.group != b.group ? a.group < b.group : a.key < b.key;
    });
    for (uint32_t i = 0; i < t->m_ulCount; ++i) t->m_ppvData[i] = ranked[i].entry;
    MEM_fn_vFree(ranked);
}

// The work outline grows, when smaller, to three points per corner of the
// list's first shape (doubling); then each shape of the list gets its pieces.
void ExtendAreas(GEO_st_PointerList* list, NAV_st_Outline* work) {
    // The next step reads entry 0, which an empty list does not have.
    if (list->m_ulCount == 0) return;
    // Only the low 16 bits of the corner count are used, so the product stays at or below 3 *
    // 65535 = 196605. A first shape with 8 corners asks for 24 points and 24 entries.
    const uint32_t wanted = 3 * (static_cast<NAV_st_Navshape*>(list->m_ppvData[0])->m_stElements.m_ulCount & 0xFFFF);
    NAV_fn_vEnsureArray<NAV_k_Bytes12>(&work->stPoints, wanted);
    NAV_fn_vEnsureArray<NAV_k_Bytes8>(&work->stEntries, wanted);
    for (uint32_t i = 0; i < list->m_ulCount; ++i) {
        NAV_st_Navshape* n = static_cast<NAV_st_Navshape*>(list->m_ppvData[i]);
        // Only the counts go back to zero; the storage stays and is used again for the next shape.
        work->stPoints.m_ulCount = 0;
        work->stEntries.m_ulCount = 0;
        NAV_fn_vBuildOffsetOutline(work, n);
        NAV_fn_vSetNavshapeOutline(n, work);
    }
}

}  // namespace

// ---- Forced refresh -------------------------------------------------------------------------

void WOR_fn_vForceFullActivation() {
    // Read once, so the forced refresh below works on the world that was current before
    // WOR_fn_vFullRefresh ran.
    WOR_cl_World* world = WOR_g_pstCurrentWorld;
    if (!world) return;
    WOR_fn_vFullRefresh();
    WOR_fn_vForceFullRefresh(world);
}

// Runs the stages in a fixed order: activation and deletion, object tables, navshape assignment,
// nav objects, and then the network links. The links are dropped, rebuilt and trimmed in separate
// passes over the navshape table, because networks can be shared: dropping and rebuilding navshape
// by navshape could remove links just built for an earlier one.
void WOR_fn_vForceFullRefresh(WOR_cl_World* world) {
    if (!world) return;
    // Raw memory, so it must be initialised before the first scope opens. Nothing below returns
    // from this function before the free at the end; the returns inside the lambdas only leave one
    // navshape.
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

    AutoAssignAllSubnavshapesToNavshapes(world, scopes);

    Begin(scopes, kNavObjects);
    NAV_fn_vUpdateNavObjects(world);
    End(scopes, kNavObjects);

    // Raised before the passes below, so that networks stamped by the previous refresh no longer
    // match and get handled again.
    ++WOR_g_ucRefreshStamp;

    Begin(scopes, kDeinit);
    ForEachNavshape(world, [](NAV_st_Navshape* n) {
        const uint32_t count = n->m_stElements.m_ulCount;
        // Areas: every corner drops its links (only those to connectors once
        // processed); connectors: their two end corners drop all of theirs.
        if (n->m_uwFlags & (NAV_k_NavshapeOwnsNetwork | NAV_k_NavshapeRefersToOther))
            for (uint32_t i = 0; i < count; ++i)
                NAV_fn_vDropCornerLinks(BAS_fn_pGetElement(&n->m_stElements, i), n->m_ucProcessed);
        if (!(n->m_uwFlags & NAV_k_NavshapeEndPoint)) return;
        // The search can give an earlier element than the end itself. With anchors A, B, C, A the
        // last element is number 3, but its anchor is first met at number 0, so both ends resolve
        // to element 0.
        NAV_st_Element* first = count ? FirstElementLike(n, BAS_fn_pGetElement(&n->m_stElements, 0)) : nullptr;
        NAV_st_Element* last = count ? FirstElementLike(n, BAS_fn_pGetElement(&n->m_stElements, count - 1)) : nullptr;
        NAV_fn_vDropCornerLinks(first, 0);
        NAV_fn_vDropCornerLinks(last, 0);
    });
    End(scopes, kDeinit);

    BeginNested(scopes, kTheRest);
    ForEachNavshape(world, [scopes](NAV_st_Navshape* n) {
        NAV_st_Network* network = NAV_fn_pstGetNavshapeNetwork(n);
        // A network shared by several navshapes is handled once per pass.
        if (!network || network->m_ucPassStamp == WOR_g_ucRefreshStamp) return;
        // Stamped before the work, so the early return below also leaves the network marked. If
        // three navshapes share it, the first does the work and the other two stop at the test
        // above.
        network->m_ucPassStamp = WOR_g_ucRefreshStamp;
        Begin(scopes, kConnectorWay);
        NAV_fn_vBuildConnectorWays(network);
        End(scopes, kConnectorWay);
        // A network that has subnavshape edges needs only the connector ways; the attempts below
        // are for networks without such edges.
        if (network->m_stSubnavshapeEdges.m_ulCount) return;
        BeginNested(scopes, kNoBorderlink);
        // The first attempt that succeeds ends the search, though the loop still runs on, opening
        // and closing its scopes. With three element sets and a success of NAV_fn_bLoopWaypoints2
        // at j = 1, NAV_fn_bAddConnectorWay is tried for j = 0 only, and j = 2 tries nothing.
        bool done = false;
        Begin(scopes, kLoopWaypoints);
        if (network->m_ucConnectorsDone == 0) done = NAV_fn_bLoopWaypoints(network);
        End(scopes, kLoopWaypoints);
        for (uint32_t j = 0; j < NAV_fn_ulElementSetCount(network); ++j) {
            Begin(scopes, kLoopWaypoints2);
            // While m_ucConnectorsDone is set, both waypoint loops are skipped and
            // NAV_fn_bAddConnectorWay is the only attempt left.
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
    // A pass of its own, so it starts only when every network has been through the rebuilding
    // above.
    ForEachNavshape(world, [](NAV_st_Navshape* n) { NAV_fn_vRemoveUnidirectional(n); });
    End(scopes, kRemoveUnidirectional);

    // These flags are set last because the stages above read them: the assignment skips processed
    // navshapes, the corner links are dropped differently for them, and the waypoint loops look at
    // m_ucConnectorsDone. Set any earlier, they would make a first refresh act like a later one.
    ForEachNavshape(world, [](NAV_st_Navshape* n) {
        n->m_ucProcessed = 1;
        if (NAV_st_Network* network = NAV_fn_pstGetNavshapeNetwork(n)) network->m_ucConnectorsDone = 1;
    });
    EndNested(scopes, kDeadAngles);
    MEM_fn_vFree(scopes);
}

// ---- Navshape assignment ----------------------------------------------------------------------

void AutoAssignAllSubnavshapesToNavshapes(WOR_cl_World* world, PRF_st_ScopeTable* scopes) {
    if (!world) return;
    // While assignment is switched off the request is only noted. Several requests leave the same
    // single mark, and WOR_fn_vSetNavshapeAutoAssign runs them as one when it switches assignment
    // on.
    if (world->m_ucNavshapeAutoAssign == 0) {
        world->m_ucAssignmentPending = 1;
        return;
    }
    BeginNested(scopes, kAssign);
    // Sorted before the lists are gathered, so both lists, and the steps that walk them, follow
    // key order for the loaded navshapes.
    SortNavshapes(world);

    Begin(scopes, kAssignReinit);
    GEO_st_PointerList navshapes, subnavshapes;
    GEO_fn_vInitPointerList(&navshapes);
    GEO_fn_vInitPointerList(&subnavshapes);
    ForEachNavshape(world, [&](NAV_st_Navshape* n) {
        // Processed and edited navshapes keep what they have.
        if (n->m_ucProcessed || n->m_ucEdited) return;
        // The owning flag is tested first, so a navshape with both flags goes into the first list
        // only; one with neither flag is left out of the assignment.
        if (n->m_uwFlags & NAV_k_NavshapeOwnsNetwork)
            WOR_fn_ulPushPointer(&navshapes, n);
        else if (n->m_uwFlags & NAV_k_NavshapeRefersToOther)
            WOR_fn_ulPushPointer(&subnavshapes, n);
    });
    End(scopes, kAssignReinit);

    // Both lists are empty when, for instance, every navshape was already processed by an earlier
    // refresh.
    if (navshapes.m_ulCount || subnavshapes.m_ulCount) {
        Begin(scopes, kAssignFirstUpdate);
        // Every navshape is begun before any subnavshape is tried, because each try is given the
        // whole navshape list.
        for (uint32_t i = 0; i < navshapes.m_ulCount; ++i)
            NAV_fn_vBeginNavshapeUpdate(static_cast<NAV_st_Navshape*>(navshapes.m_ppvData[i]));
        End(scopes, kAssignFirstUpdate);

        Begin(scopes, kAssignTryToAssign);
        for (uint32_t i = 0; i < subnavshapes.m_ulCount; ++i)
            NAV_fn_vTryToAssignSubnavshape(&navshapes, static_cast<NAV_st_Navshape*>(subnavshapes.m_ppvData[i]));
        End(scopes, kAssignTryToAssign);

        Begin(scopes, kAssignExtend);
        // One outline serves both lists: what the first call grows, the second can use again. It
        // is freed only after both.
        NAV_st_Outline work{};
        ExtendAreas(&navshapes, &work);
        ExtendAreas(&subnavshapes, &work);
        NAV_fn_vFreeOutline(&work);
        // Starts once both lists have been given their outlines. The edges wait for a second loop,
        // so that none are computed until every subnavshape has had its turn here.
        for (uint32_t i = 0; i < subnavshapes.m_ulCount; ++i)
            NAV_fn_vAssignSubnavshapesToNavshape(&subnavshapes, i);
        for (uint32_t i = 0; i < subnavshapes.m_ulCount; ++i)
            NAV_fn_vComputeNavshapeEdges(static_cast<NAV_st_Navshape*>(subnavshapes.m_ppvData[i]));
        End(scopes, kAssignExtend);

        Begin(scopes, kAssignData);
        // Two loops again: the data of all the navshapes is computed before the routes of any
        // network.
        for (uint32_t i = 0; i < navshapes.m_ulCount; ++i)
            NAV_fn_vComputeNavshapeData(static_cast<NAV_st_Navshape*>(navshapes.m_ppvData[i]));
        for (uint32_t i = 0; i < navshapes.m_ulCount; ++i) {
            NAV_st_Navshape* n = static_cast<NAV_st_Navshape*>(navshapes.m_ppvData[i]);
            // The field can hold something other than a network, so the owning flag is checked
            // before the cast, and a null pointer is skipped.
            if ((n->m_uwFlags & NAV_k_NavshapeOwnsNetwork) && n->m_pvNetworkOrNavshape)
                NAV_fn_vComputeNetworkRoutes(static_cast<NAV_st_Network*>(n->m_pvNetworkOrNavshape));
        }
        End(scopes, kAssignData);
    }
    EndNested(scopes, kAssign);
    // The capacity, not the count, tells whether the list ever got storage to give back.
    if (navshapes.m_ulCapacity) GEO_fn_vFreeArrayData(&navshapes);
    if (subnavshapes.m_ulCapacity) GEO_fn_vFreeArrayData(&subnavshapes);
}

void WOR_fn_vSetNavshapeAutoAssign(WOR_cl_World* world, uint8_t enable) {
    if (!world) return;
    // Must be stored before the call below, which reads it and would otherwise just note the
    // request again. That call passes no scope table, which the profiler helpers accept.
    world->m_ucNavshapeAutoAssign = enable;
    if (enable && world->m_ucAssignmentPending) AutoAssignAllSubnavshapesToNavshapes(world, nullptr);
    world->m_ucAssignmentPending = 0;
}
