/*
 * Computes, in a thread of its own, the route from each sound object to the micro, and follows the
 * game's movements. Update runs in the game's calls under the interface lock: it asks for
 * positions and marks objects stale. The thread repeats RunCycle, whose steps each copy one stale
 * object to a private descriptor, compute it under the manager lock alone and copy the results
 * back. The object list is guarded by the interface lock, while zones and portals change under
 * both locks, so that either one is enough to read them.
 */
#include "sound/spatial/detail/VPSP_Manager.h"

#include <cmath>

#include "sound/include/SNDinclude.h"
#include "sound/spatial/detail/VPSP_Cells.h"

namespace {

// A sleep shorter than this is not worth a wait.
constexpr float vpmgr_k_fMinSleepMs = 0.5f;

// Copies addresses, not nodes. For paths the caller has to see that each node ends up with a
// single owner, as VPSP_fn_vSwapPaths does.
void vpmgrCopyNodes(CPointerVector<SNDNode*>* pTo, const CPointerVector<SNDNode*>& oFrom) {
    pTo->Clear();
    for (uint32_t i = 0; i < oFrom.GetCount(); ++i) pTo->Append(oFrom[i]);
}

template <class T>
void vpmgrCopyWords(CPointerVector<T>* pTo, const CPointerVector<T>& oFrom) {
    pTo->Clear();
    for (uint32_t i = 0; i < oFrom.GetCount(); ++i) pTo->Append(oFrom[i]);
}

// The attribute cache of a descriptor (nodes in reach, their distances, the
// cells seen, the visible portals).
void vpmgrCopyCache(CInfoDesc* pTo, const CInfoDesc& oFrom) {
    pTo->m_bCacheValid = oFrom.m_bCacheValid;
    pTo->m_pCachedZone = oFrom.m_pCachedZone;
    vpmgrCopyNodes(&pTo->m_oReach.oNodes, oFrom.m_oReach.oNodes);
    vpmgrCopyWords(&pTo->m_oReach.oDistances, oFrom.m_oReach.oDistances);
    vpmgrCopyWords(&pTo->m_oCellCopy, oFrom.m_oCellCopy);
    vpmgrCopyWords(&pTo->m_oVisiblePortals, oFrom.m_oVisiblePortals);
    pTo->m_bPortalsValid = oFrom.m_bPortalsValid;
    pTo->m_fRange = oFrom.m_fRange;
}

void vpmgrFreeMappings(SoundObjectDesc* p) {
    while (p->m_oMappings.GetCount()) SND_fn_vFreeSnd(p->m_oMappings.RemoveHead());
}

void vpmgrDeleteObject(SoundObjectDesc* p) {
    VPSP_fn_vClearPath(&p->m_oFirst);
    VPSP_fn_vClearPath(&p->m_oSecond);
    delete p;
}

}  // namespace

// ---- Paths and the thread's copies -----------------------------------------------------------------

void VPSP_fn_vClearPath(SNDPropagationPath* pPath) {
    // The path owns its nodes and deletes them, whereas the openings are untyped pointers whose
    // list is only emptied.
    for (uint32_t i = 0; i < pPath->oNodes.GetCount(); ++i) delete pPath->oNodes[i];
    pPath->oNodes.Clear();
    pPath->oOpenings.RemoveAll();
    // An empty path has an infinite length, so it cannot pass for a short route.
    pPath->fLength = SND_k_fPropagationInfinity;
    pPath->fObstruction = 0.f;
    pPath->fApparentHeight = 0.f;
}

// Exchanges two paths without creating or deleting any of their nodes: each ends up owning the
// other's. The lists go through a temporary, as copying B over A first would lose the only
// addresses of A's nodes.
void VPSP_fn_vSwapPaths(SNDPropagationPath* pA, SNDPropagationPath* pB) {
    CPointerVector<SNDNode*> oNodes;
    vpmgrCopyNodes(&oNodes, pA->oNodes);
    vpmgrCopyNodes(&pA->oNodes, pB->oNodes);
    vpmgrCopyNodes(&pB->oNodes, oNodes);
    CSndList<void*> oOpenings;
    while (pA->oOpenings.GetCount()) oOpenings.AddTail(pA->oOpenings.RemoveHead());
    while (pB->oOpenings.GetCount()) pA->oOpenings.AddTail(pB->oOpenings.RemoveHead());
    while (oOpenings.GetCount()) pB->oOpenings.AddTail(oOpenings.RemoveHead());
    std::swap(pA->fObstruction, pB->fObstruction);
    std::swap(pA->fLength, pB->fLength);
    std::swap(pA->fApparentHeight, pB->fApparentHeight);
    const SNDNode oCrossing(pA->oCrossing);
    pA->oCrossing.Assign(pB->oCrossing);
    pB->oCrossing.Assign(oCrossing);
}

// Called under the interface lock, so the copy shows one moment. Afterwards the thread works on
// the private object while the game may move or delete the shared one.
void VPSP_fn_vCopyObjectIn(SoundObjectDesc* pPrivate, const SoundObjectDesc& oShared) {
    SoundObjectDesc* p = pPrivate;
    p->m_pGameObject = oShared.m_pGameObject;
    p->m_pType = oShared.m_pType;
    p->m_oNode.Assign(oShared.m_oNode);
    p->m_pZone = oShared.m_pZone;
    p->m_fHeight = oShared.m_fHeight;
    p->m_bProcessed = oShared.m_bProcessed;
    p->m_bPropagated = oShared.m_bPropagated;
    p->m_bUpToDate = oShared.m_bUpToDate;
    p->m_fSavedVolume = oShared.m_fSavedVolume;
    p->m_bMuted = oShared.m_bMuted;
    p->m_fSecondWeight = oShared.m_fSecondWeight;
    p->m_bThroughPortals = oShared.m_bThroughPortals;
    p->m_pLastPortal = oShared.m_pLastPortal;
    p->m_oFirstBeforeLast.Assign(oShared.m_oFirstBeforeLast);
    p->m_oFirstApparent = oShared.m_oFirstApparent;
    p->m_oSecondApparent = oShared.m_oSecondApparent;
    // The private descriptor serves one object after another, so the previous object's mappings
    // are freed first. The new ones are duplicated, not shared, because the interface lock is not
    // held during the computation. If memory runs out, the object goes on with those copied so
    // far.
    vpmgrFreeMappings(p);
    for (auto* n = oShared.m_oMappings.GetHead(); n; n = n->pNext) {
        auto* pCopy = static_cast<SNDRequestMapping*>(SND_fn_pvMallocSnd(sizeof(SNDRequestMapping)));
        if (!pCopy) {
            SND_fn_vDisplayError(0, "Not enough memory to copy a propagated sound object.");
            break;
        }
        *pCopy = *n->data;
        p->m_oMappings.AddTail(pCopy);
    }
    vpmgrCopyCache(p, oShared);
    // The paths the previous copy back left here are the old paths of
    // another object.
    VPSP_fn_vClearPath(&p->m_oFirst);
    VPSP_fn_vClearPath(&p->m_oSecond);
}

// Called under the interface lock. The swap hands the new paths to the shared object and leaves
// its old ones in the private descriptor, where the next copy in or the end of the thread frees
// them. Mappings are not copied back: the shared object keeps its own list.
void VPSP_fn_vCopyResultsBack(SoundObjectDesc* pShared, SoundObjectDesc* pPrivate) {
    VPSP_fn_vSwapPaths(&pShared->m_oFirst, &pPrivate->m_oFirst);
    VPSP_fn_vSwapPaths(&pShared->m_oSecond, &pPrivate->m_oSecond);
    pShared->m_fSecondWeight = pPrivate->m_fSecondWeight;
    pShared->m_oFirstBeforeLast.Assign(pPrivate->m_oFirstBeforeLast);
    pShared->m_oFirstApparent = pPrivate->m_oFirstApparent;
    pShared->m_oSecondApparent = pPrivate->m_oSecondApparent;
    pShared->m_bThroughPortals = pPrivate->m_bThroughPortals;
    pShared->m_pLastPortal = pPrivate->m_pLastPortal;
    pShared->m_bProcessed = pPrivate->m_bProcessed;
    pShared->m_bPropagated = pPrivate->m_bPropagated;
    // An object the game moved while it was computed stays stale, so that
    // the next step computes it where it is now.
    const bool bMovedMeanwhile = pShared->m_pZone != pPrivate->m_pZone ||
                                 pShared->m_oNode.m_fX != pPrivate->m_oNode.m_fX ||
                                 pShared->m_oNode.m_fY != pPrivate->m_oNode.m_fY ||
                                 pShared->m_fHeight != pPrivate->m_fHeight;
    pShared->m_bUpToDate = bMovedMeanwhile ? 0 : pPrivate->m_bUpToDate;
    pShared->m_fSavedVolume = pPrivate->m_fSavedVolume;
    pShared->m_bMuted = pPrivate->m_bMuted;
    // The cache the computation filled is the one the debugging view checks;
    // it is kept unless the object moved meanwhile.
    if (!bMovedMeanwhile) vpmgrCopyCache(pShared, *pPrivate);
}

// Gives a straight path of two nodes, object first and micro last. The nodes are new copies owned
// by the path, so later changes of the snapshot do not reach them. The second path stays empty,
// with weight 0.
void VPSP_fn_vSetDirectPath(VPSP_Manager* pManager, SoundObjectDesc* p) {
    VPSP_fn_vClearPath(&p->m_oFirst);
    VPSP_fn_vClearPath(&p->m_oSecond);
    auto* pFrom = new SNDNode(p->m_oNode);
    auto* pTo = new SNDNode(pManager->m_oSnapshot.m_oNode);
    p->m_oFirst.oNodes.Append(pFrom);
    p->m_oFirst.oNodes.Append(pTo);
    p->m_oFirst.fLength = pFrom->Distance(*pTo);
    p->m_fSecondWeight = 0.f;
    p->m_bThroughPortals = 0;
    p->m_pLastPortal = nullptr;
}

// ---- The manager -----------------------------------------------------------------------------------

VPSP_Manager::VPSP_Manager(CRITICAL_SECTION* pInterfaceLock)
    : SoundMicroDesc(&m_oObjects), m_oSnapshot(&m_oObjects), m_pInterfaceLock(pInterfaceLock) {
    // The base class is built before m_oObjects, so it receives the address of a list not yet
    // constructed and must not use it in its constructor.
    InitializeCriticalSection(&m_stLock);
    m_oStopEvent.Create();
}

VPSP_Manager::~VPSP_Manager() {
    // The thread has to be gone first, because everything below is freed without a lock.
    StopThread();
    destroyTimers();
    if (m_oObjects.GetCount()) {
        SND_fn_vDisplayError(0, "Some sound are still active you should kill theme before calling "
                                "VPSP_DesinitSoundPropagation()");
        for (uint32_t i = 0; i < m_oObjects.GetCount(); ++i) vpmgrDeleteObject(m_oObjects[i]);
        m_oObjects.Clear();
    }
    if (m_oTypes.GetCount()) VPSP_fn_vFreeTypes(this);
    // The table refers to portals and the portals to zones, so they are taken down in that order.
    m_oPortalTable.Release();
    // After desinit no entry reaches a zone or a portal any more: what the
    // game left loaded would only leak.
    for (uint32_t i = 0; i < m_oPortals.GetCount(); ++i) delete m_oPortals[i];
    m_oPortals.Release();
    for (uint32_t i = 0; i < m_oZones.GetCount(); ++i) {
        SND_fn_vReleaseZoneCells(m_oZones[i]);
        delete m_oZones[i];
    }
    m_oZones.Release();
    DeleteCriticalSection(&m_stLock);
}

// Returns true at once if the thread was already started. On failure m_bThreadStarted stays 0, so
// StopThread does not wait for a thread that does not exist.
bool VPSP_Manager::StartThread() {
    if (m_bThreadStarted) return true;
    m_bStop = 0;
    if (!m_oThread.Start(VPSP_k_ulThreadStackSize, &VPSP_Manager::threadMain, this)) {
        SND_fn_vDisplayError(0, "The sound propagation thread could not be created.");
        return false;
    }
    m_bThreadStarted = 1;
    m_oThread.Resume();
    return true;
}

// The caller must not hold the interface lock: the thread takes it to read m_bStop, so the join
// would never end. A thread in the middle of a step finishes it and then sees the flag.
void VPSP_Manager::StopThread() {
    if (!m_bThreadStarted) return;
    EnterInterfaceLock();
    m_bStop = 1;
    LeaveInterfaceLock();
    m_oStopEvent.Set();
    // The stop event ends every sleep at once and a step is short, so the
    // join cannot outlast one object's computation: wait for it whole rather
    // than destroy what the thread still uses.
    m_oThread.Join(INFINITE);
    m_bThreadStarted = 0;
}

DWORD VPSP_Manager::threadMain(void* pvManager) {
    static_cast<VPSP_Manager*>(pvManager)->runThread();
    return 0;
}

bool VPSP_Manager::isStopping() {
    EnterInterfaceLock();
    const bool b = m_bStop != 0;
    LeaveInterfaceLock();
    return b;
}

void VPSP_Manager::runThread() {
    // One private descriptor, used by this thread alone, serves all objects in turn.
    auto* pPrivate = new SoundObjectDesc();
    while (!isStopping()) RunCycle(pPrivate);
    VPSP_fn_vClearPath(&pPrivate->m_oFirst);
    VPSP_fn_vClearPath(&pPrivate->m_oSecond);
    delete pPrivate;
    destroyTimers();
}

// Runs at the end of the thread and again in the destructor. The handles are cleared so that the
// second call does not pass on destroyed ones.
void VPSP_Manager::destroyTimers() {
    SND_fn_vDestroyTimer(m_hCycleTimer);
    SND_fn_vDestroyTimer(m_hOutsideTimer);
    m_hCycleTimer = m_hOutsideTimer = nullptr;
}

void VPSP_Manager::sleepOrStop(float fMilliseconds) {
    // The negated test also turns NaN away. The cast below drops the fraction: 12.7 ms waits for
    // 12.
    if (!(fMilliseconds >= vpmgr_k_fMinSleepMs)) return;
    m_oStopEvent.Wait(static_cast<DWORD>(fMilliseconds));
}

// Computes each stale object at most once, spreads the work over the period, records the load and
// sleeps for the time that is left.
void VPSP_Manager::RunCycle(SoundObjectDesc* pPrivate) {
    if (!m_hCycleTimer) m_hCycleTimer = SND_fn_hCreateTimer();
    if (!m_hOutsideTimer) m_hOutsideTimer = SND_fn_hCreateTimer();
    EnterInterfaceLock();
    // The period is kept in units of 1/65536 second: 16384 gives 0.25 s.
    const float fPeriod = static_cast<float>(m_lPeriod) / 65536.f;
    LeaveInterfaceLock();
    // The outside timer starts first and is read last, so that a cycle that
    // computed nothing measures no compute time at all (the clamp below takes
    // the few ticks between the two timers).
    SND_fn_vResetTimer(m_hOutsideTimer);
    SND_fn_vResetTimer(m_hCycleTimer);
    while (!isStopping() && Step(pPrivate)) {
        EnterInterfaceLock();
        const uint32_t n = m_oObjects.GetCount();
        LeaveInterfaceLock();
        const float fElapsed = SND_fn_fGetCurrentTime(m_hCycleTimer);
        // The time left is divided by the count of all objects, not only the stale ones. With a
        // period of 50 ms, 10 ms elapsed and 4 objects, the pause is (50 - 10) / 4 = 10 ms. The
        // count may have dropped to 0 since the step, hence the test before the division.
        if (n > 0 && fPeriod > fElapsed) sleepOrStop((fPeriod - fElapsed) * 1000.f / static_cast<float>(n));
    }
    const float fTotal = SND_fn_fGetCurrentTime(m_hCycleTimer);
    const float fOutside = SND_fn_fGetCurrentTime(m_hOutsideTimer);
    EnterInterfaceLock();
    m_oSnapshot.m_bMoved = 0;
    // The outside timer is paused during computations, so the difference is the compute time.
    // Pauses between objects count in neither term of the load: with a period of 50 ms, a total of
    // 30 and 25 outside, the compute time is 5, the denominator 5 + 20 = 25 and the load 20
    // percent.
    m_fComputeTime = fTotal - fOutside;
    if (m_fComputeTime < 0.f) m_fComputeTime = 0.f;
    m_fLoadDenominator = m_fComputeTime + (fPeriod - fTotal);
    LeaveInterfaceLock();
    if (fPeriod - fTotal > 0.f && !isStopping()) sleepOrStop((fPeriod - fTotal) * 1000.f);
}

// Computes one object and returns true, or ends the cycle with false when none is left to pick. An
// object that goes stale again after its turn waits for the next cycle, because m_bProcessed is
// still set; one that moves all the time thus cannot starve the others.
bool VPSP_Manager::Step(SoundObjectDesc* pPrivate) {
    EnterInterfaceLock();
    SoundObjectDesc* pPick = nullptr;
    for (uint32_t i = 0; i < m_oObjects.GetCount() && !pPick; ++i) {
        SoundObjectDesc* p = m_oObjects[i];
        if (!p->m_bProcessed && !p->m_bUpToDate) pPick = p;
    }
    if (!pPick) {
        for (uint32_t i = m_oObjects.GetCount(); i-- > 0;) m_oObjects[i]->m_bProcessed = 0;
        LeaveInterfaceLock();
        return false;
    }
    VPSP_fn_vCopyObjectIn(pPrivate, *pPick);
    LeaveInterfaceLock();

    // The callbacks run the game's code, so no propagation lock is held here. A zone update
    // invalidates the shared objects' caches but cannot reach this private copy, which may still
    // point to replaced nodes.
    if (RunZoneCallbacks()) pPrivate->InvalidateCache();

    EnterInterfaceLock();
    // The snapshot is refreshed before the computation, so that an object is computed against a
    // micro that stands still while the game moves the live one. Moves below the threshold keep
    // its position and cache, but the height is taken at each step.
    m_oSnapshot.m_bMoved =
        HasMoved(m_oNode, m_pZone, m_fHeight, m_oSnapshot.m_oNode, m_oSnapshot.m_pZone, m_oSnapshot.m_fHeight) ? 1
                                                                                                                : 0;
    if (m_oSnapshot.m_bMoved) {
        m_oSnapshot.m_oNode.Assign(m_oNode);
        m_oSnapshot.m_pZone = m_pZone;
        m_oSnapshot.InvalidateCache();
    }
    m_oSnapshot.m_fHeight = m_fHeight;
    LeaveInterfaceLock();

    if (m_hOutsideTimer) SND_fn_vPauseTimer(m_hOutsideTimer);
    // The interface lock has been left by now, so calls of the game that need only that lock are
    // not held up by the computation.
    EnterLock();
    ComputeObject(pPrivate);
    LeaveLock();
    if (m_hOutsideTimer) SND_fn_vResumeTimer(m_hOutsideTimer);
    // The sound engine is called with no propagation lock held: its entries
    // take the thread lock, which comes before both.
    VPSP_fn_vApplyMute(this, pPrivate);

    EnterInterfaceLock();
    // Searched again by its key, because the object may have been deleted meanwhile and pPick
    // would then dangle. Without a match the results are dropped.
    if (SoundObjectDesc* pShared = FindObject(pPrivate->m_pGameObject,
                                              static_cast<const VPSP_tdstSoundType*>(pPrivate->m_pType)))
        VPSP_fn_vCopyResultsBack(pShared, pPrivate);
    LeaveInterfaceLock();
    return true;
}

void VPSP_Manager::ComputeObject(SoundObjectDesc* p) {
    if (!m_bPropagationEnabled) {
        // With the propagation off, the object counts as up to date without a route, so it is not
        // picked again until something marks it stale.
        p->m_bProcessed = 1;
        p->m_bPropagated = 0;
        p->m_bUpToDate = 1;
        return;
    }
    p->m_bPropagated = 1;
    // A zone removed since the object or the micro was placed is never read.
    if (!IsLoadedZone(p->m_pZone) || !IsLoadedZone(m_oSnapshot.m_pZone)) {
        SND_fn_vDisplayError(0, "An invalid zone was given\n");
        // m_bUpToDate stays 0, so the object is tried again in the next cycle, while m_bProcessed
        // lets this one go on to the others.
        p->m_bProcessed = 1;
        return;
    }
    const float fSquared = m_oSnapshot.m_oNode.SquaredDistance(p->m_oNode);
    // m_fRange is compared with a squared distance, so it must hold a squared range: 2500 stands
    // for 50 units. Testing it first spares far objects the sight test.
    if (fSquared >= p->m_fRange || VPSP_fn_bSeesMicroInItsZone(this, p))
        VPSP_fn_vSetDirectPath(this, p);
    else
        VPSP_fn_vComputeRoutes(this, p);
    p->m_bProcessed = 1;
    p->m_bUpToDate = 1;
    VPSP_fn_vApplyResult(this, p);
}

bool VPSP_Manager::RunZoneCallbacks() {
    EnterInterfaceLock();
    // Copied because the callbacks run without the lock, and the game may set another mode
    // meanwhile.
    const VPSP_tdstDynamicLoadingMode stMode = m_stDynamicLoading;
    LeaveInterfaceLock();
    bool bAnyUpdate = false;
    if (!stMode.pfnZoneUpdate) return false;
    // The list is read again under the lock at each index, since it may change while a callback
    // runs.
    for (uint32_t i = 0;; ++i) {
        EnterInterfaceLock();
        SNDZone* pZone = i < m_oZones.GetCount() ? m_oZones[i] : nullptr;
        LeaveInterfaceLock();
        if (!pZone) return bAnyUpdate;
        uint32_t bUpdate = 0;
        uintptr_t aWords[5] = {0, 0, 0, 0, 0};
        stMode.pfnZoneUpdate(pZone, &bUpdate, aWords);
        if (!bUpdate) continue;
        EnterInterfaceLock();
        // The zone may have been removed while the game's callback ran.
        const bool bLoaded = IsLoadedZone(pZone);
        if (bLoaded) {
            // The manager lock is taken inside the interface lock, as in an entry. Both are
            // needed: this changes the shared objects' caches and the zone data a computation
            // reads.
            EnterLock();
            SND_fn_lApplyZoneCellUpdate(pZone, aWords, stMode.ulUserWord);
            // Cached nodes in reach pointed into the zone's old node array.
            for (uint32_t k = 0; k < m_oObjects.GetCount(); ++k) m_oObjects[k]->InvalidateCache();
            for (uint32_t k = 0; k < m_oPortals.GetCount(); ++k) m_oPortals[k]->InvalidateCache();
            InvalidateCache();
            m_oSnapshot.InvalidateCache();
            LeaveLock();
            bAnyUpdate = true;
        }
        LeaveInterfaceLock();
        // Both locks are left first: a callback that makes an entry would otherwise take the
        // thread lock after them, against the order.
        if (bLoaded && stMode.pfnZoneUpdated) stMode.pfnZoneUpdated(pZone);
    }
}

// ---- Per-frame update -------------------------------------------------------------------------------

bool VPSP_Manager::HasMoved(const SNDNode& oNode, const SNDZone* pZone, float fHeight, const SNDNode& oStored,
                            const SNDZone* pStoredZone, float fStoredHeight) {
    // Each axis is tested alone, and a move must exceed the limit. A shift of 0.4 in both X and Y,
    // about 0.57 in all, does not count, while 0.3 in height or a change of zone does.
    return pZone != pStoredZone || std::fabs(oNode.m_fX - oStored.m_fX) > 0.5f ||
           std::fabs(oNode.m_fY - oStored.m_fY) > 0.5f || std::fabs(fHeight - fStoredHeight) > 0.2f;
}

void VPSP_Manager::UpdateMicro() {
    if (m_oObjects.GetCount() == 0 || !m_pfnMicro) return;
    float aXY[2] = {m_oNode.m_fX, m_oNode.m_fY};
    float fHeight = m_fHeight;
    SNDZone* pZone = m_pZone;
    // The callback receives the current values, so whatever it does not write stays as it was.
    m_pfnMicro(aXY, &fHeight, &pZone);
    m_oNode.m_fX = aXY[0];
    m_oNode.m_fY = aXY[1];
    m_fHeight = fHeight;
    m_pZone = pZone;
    m_oNode.m_pZone = pZone;
    // Compared with the snapshot, not with the previous frame, so slow steps add up: 0.2 a frame
    // along X counts at the third frame, with 0.6. The flag can stay set over several frames,
    // until the thread has taken the new position.
    m_bMoved = HasMoved(m_oNode, m_pZone, m_fHeight, m_oSnapshot.m_oNode, m_oSnapshot.m_pZone,
                        m_oSnapshot.m_fHeight)
                   ? 1
                   : 0;
    if (!pZone) SND_fn_vDisplayError(0, "An invalid zone was given in micro CallBack\n");
}

void VPSP_Manager::UpdateSoundObject(SoundObjectDesc* p) {
    float aXY[2] = {p->m_oNode.m_fX, p->m_oNode.m_fY};
    float fHeight = p->m_fHeight;
    // Unlike for the micro, the zone starts as null, so a position without a zone is refused and
    // the object keeps its last place.
    SNDZone* pZone = nullptr;
    VPSP_fn_vGetObjectPosition(this, p, aXY, &fHeight, &pZone);
    if (!pZone) {
        SND_fn_vDisplayError(0, "An invalid zone was given in Object CallBack\n");
        return;
    }
    SNDNode oNew(aXY[0], aXY[1]);
    const bool bMoved = HasMoved(oNew, pZone, fHeight, p->m_oNode, p->m_pZone, p->m_fHeight);
    // Small moves are not stored, so they add up until they pass the threshold. A move of the
    // micro alone also makes the route stale, but the object keeps its own cache, which belongs to
    // where it stands.
    if (!bMoved && !m_bMoved) return;
    if (bMoved) {
        p->InvalidateCache();
        p->m_oNode.m_fX = aXY[0];
        p->m_oNode.m_fY = aXY[1];
        p->m_oNode.m_pZone = pZone;
        p->m_pZone = pZone;
        p->m_fHeight = fHeight;
    }
    p->m_bUpToDate = 0;
}

void VPSP_Manager::Update() {
    // The micro comes first, because UpdateSoundObject reads its m_bMoved.
    UpdateMicro();
    for (uint32_t i = 0; i < m_oObjects.GetCount(); ++i) {
        SoundObjectDesc* p = m_oObjects[i];
        UpdateSoundObject(p);
        // Commands wait until the thread has delivered a first path.
        if (p->m_oFirst.oNodes.GetCount() && p->m_oCommands.GetCount()) VPSP_fn_vReplayCommands(this, p);
        if (p->m_oMappings.GetCount() > 10) VPSP_fn_vDropEndedMappings(this, p);
        p->UpdateRange();
    }
    // The snapshot's range is read by the computation, under the manager lock.
    EnterLock();
    m_oSnapshot.UpdateRange();
    LeaveLock();
    // Comes after the loop, because deleting objects would shift the list under the index.
    VPSP_fn_vDeleteEndedObjects(this);
}

float VPSP_Manager::GetLoad(uint32_t* pulCount) {
    if (pulCount) *pulCount = m_oObjects.GetCount();
    if (m_fLoadDenominator == 0.f) return -1.f;
    return 100.f * m_fComputeTime / m_fLoadDenominator;
}

int32_t VPSP_Manager::GetPeriod() const { return m_lPeriod; }

bool VPSP_Manager::SetUpdateRate(float fRate, float* pfPrevious) {
    if (pfPrevious) *pfPrevious = 65536.f / static_cast<float>(m_lPeriod);
    // A period below one unit would be 0 (the thread would spin) and a rate
    // that is not a positive number has no period at all.
    const double dPeriod = std::isfinite(fRate) && fRate > 0.f ? 65536.0 / fRate : 0.0;
    if (!(dPeriod >= 1.0) || dPeriod > 2147483647.0) {
        SND_fn_vDisplayError(0, "The update rate of the sound propagation is not valid; the previous one is kept.");
        return false;
    }
    // The cast drops the fraction: a rate of 20 gives 3276.8, kept as 3276, which the next call
    // reports as about 20.005.
    m_lPeriod = static_cast<int32_t>(dPeriod);
    return true;
}

// ---- Lists ------------------------------------------------------------------------------------------

bool VPSP_Manager::IsLoadedZone(const SNDZone* pZone) const {
    // Reads nothing through pZone, so the handle of a freed zone can be tested. Being in the list
    // is not the same as m_bLoaded, which callers check separately.
    if (!pZone) return false;
    for (uint32_t i = 0; i < m_oZones.GetCount(); ++i)
        if (m_oZones[i] == pZone) return true;
    return false;
}

SNDZone* VPSP_Manager::FindZoneById(int32_t lZoneId) const {
    for (uint32_t i = 0; i < m_oZones.GetCount(); ++i)
        if (m_oZones[i]->GetZoneId() == lZoneId) return m_oZones[i];
    return nullptr;
}

SoundObjectDesc* VPSP_Manager::FindObject(const void* pGameObject, const VPSP_tdstSoundType* pType) const {
    for (uint32_t i = 0; i < m_oObjects.GetCount(); ++i) {
        SoundObjectDesc* p = m_oObjects[i];
        // Both pointers must match, since one game object may have a descriptor for each of
        // several sound types.
        if (p->m_pGameObject == pGameObject && p->m_pType == pType) return p;
    }
    return nullptr;
}
