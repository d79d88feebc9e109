/*
 * Queues path requests and network rebuilds until the synchro step carries them out, and shares
 * each frame's search work among the nav objects whose path search is unfinished.
 * NAV_fn_vPathfindSynchro empties both queues and then lowers the synchro flag; the run over the
 * objects polls that flag after each search and ends early once it is up. Objects left without a
 * turn gain rank for the next run.
 */
#include "engine/simulation/navigation/detail/NAV_Synchro.h"

#include <algorithm>
#include <atomic>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/simulation/navigation/detail/NAV_LinkJobs.h"
#include "engine/simulation/navigation/detail/NAV_NavObject.h"
#include "engine/simulation/navigation/detail/NAV_Network.h"
#include "engine/simulation/navigation/detail/NAV_NetworkPasses.h"
#include "engine/simulation/navigation/detail/NAV_PathSearch.h"
#include "engine/simulation/navigation/detail/NAV_Services.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/foundation/records/world/WOR_Record.h"

NAV_st_SynchroQueue NAV_g_stSynchroQueue;

namespace {
// Written by the AI task, read by Pathfind on another worker in the same frame.
std::atomic<uint8_t> g_ucSynchroFlag{0};
}  // namespace

// The two vectors are copied, so they may die after the call; the nav object is kept by pointer
// and must live until the queue is run. A full queue refuses the request and returns false.
bool NAV_fn_bQueuePathRequest(NAV_st_NavObject* n, const MATH_st_Vector* start, const MATH_st_Vector* target) {
    if (!n || !start || !target) return false;
    NAV_st_SynchroQueue& q = NAV_g_stSynchroQueue;
    if (q.ulRequestCount >= NAV_k_MaxQueuedRequests) {
        DBG_fn_vError("Navigation: %u path requests wait already; this one is refused\n", NAV_k_MaxQueuedRequests);
        return false;
    }
    q.astRequests[q.ulRequestCount++] = {n, *start, *target};
    return true;
}

// m_ulRebuildQueued keeps a network from taking two slots. False therefore also comes back for a
// network that already waits, not just for a refused one.
bool NAV_fn_bQueueNetworkRebuild(NAV_st_Network* network) {
    if (!network || network->m_ulRebuildQueued) return false;
    NAV_st_SynchroQueue& q = NAV_g_stSynchroQueue;
    if (q.ulRebuildCount >= NAV_k_MaxQueuedRebuilds) {
        DBG_fn_vError("Navigation: %u network rebuilds wait already; this one is refused\n", NAV_k_MaxQueuedRebuilds);
        return false;
    }
    q.apstRebuilds[q.ulRebuildCount++] = network;
    network->m_ulRebuildQueued = 1;
    return true;
}

// The release store pairs with the acquire load below: a worker that sees the flag also sees what
// was written before it was set.
void NAV_fn_vSetSynchroFlag() { g_ucSynchroFlag.store(1, std::memory_order_release); }
bool NAV_fn_bSynchroFlag() { return g_ucSynchroFlag.load(std::memory_order_acquire) != 0; }

void NAV_fn_vPathfindSynchro() {
    NAV_st_SynchroQueue& q = NAV_g_stSynchroQueue;
    for (uint32_t i = 0; i < q.ulRequestCount; ++i) {
        const NAV_st_PathRequest r = q.astRequests[i];
        NAV_fn_vRequestPath(r.pstNavObject, &r.stStart, &r.stTarget);
    }
    // Reset only after the loop, which rereads the count at each step.
    q.ulRequestCount = 0;
    for (uint32_t i = 0; i < q.ulRebuildCount; ++i) NAV_fn_vRebuildNetwork(q.apstRebuilds[i]);
    q.ulRebuildCount = 0;
    g_ucSynchroFlag.store(0, std::memory_order_release);
}

namespace {

// A node still being expanded counts as work even when the open list is empty; without that test a
// search paused on its last node would look finished.
bool Waiting(const NAV_st_NavObject* n) {
    const NAV_st_PathSearch* s = n->m_pstPathSearch;
    return s && s->uwFoundNode == NAV_k_NoNode && (s->stOpen.m_ulCount || s->uwExpandingNode != NAV_k_NoNode);
}

bool Interrupted(const NAV_st_NavObject* n) { return n->m_pstPathSearch && n->m_pstPathSearch->ucInterrupted; }

// Waiting makes up for a small budget: budget 2 after 3 frames gives 5 and goes before budget 4
// after none.
uint32_t Priority(const NAV_st_NavObject* n) { return n->m_ucStepBudget + n->m_ulFramesWaited; }

}  // namespace

void NAV_fn_vRunPathfindOver(NAV_st_NavObject* const* objects, uint32_t count) {
    // Comes before the early return, so that link jobs advance even when there is no object to
    // search for.
    NAV_fn_vRunNextLinkJob();
    if (count == 0) return;
    auto** waiting = static_cast<NAV_st_NavObject**>(MEM_fn_pvAlloc(count * uint32_t(sizeof(NAV_st_NavObject*))));
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (objects[i] && Waiting(objects[i])) waiting[n++] = objects[i];
    // An interrupted search goes after one that was not; then the larger
    // step budget plus frames waited first.
    std::sort(waiting, waiting + n, [](const NAV_st_NavObject* a, const NAV_st_NavObject* b) {
        if (Interrupted(a) != Interrupted(b)) return !Interrupted(a);
        return Priority(a) > Priority(b);
    });
    uint32_t total = 0;
    uint32_t i = 0;
    bool stopped = false;
    for (; i < n; ++i) {
        NAV_st_NavObject* o = waiting[i];
        total += NAV_fn_ulRunPathSearch(o);
        NAV_fn_vStoreSearchState(o);
        // The total ends the run only at an object of budget 1 or less: at 12, one of budget 3
        // lets the loop go on, and a following one of budget 1 stops it after its own search.
        if (o->m_ucStepBudget <= 1 && total >= 10) {
            stopped = true;
            break;
        }
        if (Waiting(o)) o->m_ulFramesWaited = 0;
        if (NAV_fn_bSynchroFlag()) {
            stopped = true;
            break;
        }
    }
    // Objects after i had no turn. With five waiting and a stop at i = 1, numbers 2 to 4 gain a
    // frame.
    if (stopped)
        for (uint32_t k = i + 1; k < n; ++k) ++waiting[k]->m_ulFramesWaited;
    MEM_fn_vFree(waiting);
}

void NAV_fn_vRunPathfind() {
    WOR_cl_World* world = NAV_g_stWorldServices.m_pfnCurrentWorld();
    // The navigating group is filled by the object-table update, which runs
    // before this task in every frame.
    if (!world || !world->m_stCategoryBuckets.ppoBlock) {
        NAV_fn_vRunPathfindOver(nullptr, 0);
        return;
    }
    const WOR_st_Buckets& b = world->m_stCategoryBuckets;
    const uint32_t count = b.aulCount[WOR_k_CatNavigation];
    auto** list = static_cast<NAV_st_NavObject**>(MEM_fn_pvAlloc((count ? count : 1) * uint32_t(sizeof(void*))));
    for (uint32_t i = 0; i < count; ++i) list[i] = NAV_fn_pstNavObjectOf(b.ppoBlock[b.aulStart[WOR_k_CatNavigation] + i]);
    NAV_fn_vRunPathfindOver(list, count);
    MEM_fn_vFree(list);
}

void NAV_fn_vReset() {
    NAV_g_stSynchroQueue.ulRequestCount = 0;
    NAV_g_stSynchroQueue.ulRebuildCount = 0;
    BAS_fn_vClearArray(&NAV_g_stLinkJobs);
}

// Each pointer is moved first, since the record behind it is then reached through the new address.
void NAV_fn_vRelocateSynchroQueue() {
    NAV_st_SynchroQueue& q = NAV_g_stSynchroQueue;
    for (uint32_t i = 0; i < q.ulRequestCount; ++i) {
        MEM_fn_vRelocate(q.astRequests[i].pstNavObject);
        NAV_fn_vRelocateNavObject(q.astRequests[i].pstNavObject);
    }
    for (uint32_t i = 0; i < q.ulRebuildCount; ++i) {
        MEM_fn_vRelocate(q.apstRebuilds[i]);
        NAV_fn_vRelocateNetworkRecord(q.apstRebuilds[i]);
    }
}
