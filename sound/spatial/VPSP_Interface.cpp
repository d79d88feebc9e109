/*
 * Carries the game's calls into the sound propagation: start and stop, settings, zones, portals,
 * dynamic openings and debugging queries. A call normally opens a vpifEntry, which takes the
 * thread lock, then the interface lock, and hands over the single manager, null before init and
 * after desinit. Calls that change what a computation reads take the manager lock last. Zones and
 * portals are handed out as raw pointers, so a handle is looked up in the manager's lists before
 * it is read. A two-row table sends the same request to the sound engine or to the propagation.
 */
#include "sound/spatial/detail/VPSP_Interface.h"

#include <atomic>
#include <cmath>

#include "sound/events/SND_Engine.h"
#include "sound/include/SNDinclude.h"
#include "sound/spatial/detail/VPSP_Cells.h"

namespace {

// Written only under the thread lock by init and desinit; atomic because the
// debugging view reads them without that lock.
std::atomic<VPSP_Manager*> vpif_g_pManager{nullptr};
std::atomic<CRITICAL_SECTION*> vpif_g_pLock{nullptr};

const char* const vpif_k_szInvalidPortalZone = "An invalid zone was given in the Portal description.\n";
const char* const vpif_k_szInvalidZoneHandle = "The zone handle is invalid";

// Holds the manager lock for a change of what the thread's computation reads
// (zones, portals, their table, doors, settings).
class vpifManagerLock {
public:
    // The manager must not be null, so callers test their vpifEntry before they declare this
    // guard. Declared after the entry, it is destroyed before it, which leaves the locks in the
    // reverse order of taking them.
    explicit vpifManagerLock(VPSP_Manager* p) : m_p(p) { m_p->EnterLock(); }
    ~vpifManagerLock() { m_p->LeaveLock(); }
    vpifManagerLock(const vpifManagerLock&) = delete;
    vpifManagerLock& operator=(const vpifManagerLock&) = delete;

private:
    VPSP_Manager* m_p;
};

// One entry's frame: thread lock, interface lock, the manager.
class vpifEntry {
public:
    // The manager may be null, yet the thread lock is held even then, so the destructor leaves the
    // entry in both cases.
    vpifEntry() : m_p(VPSP_fn_pEnterEntry()) {}
    ~vpifEntry() { VPSP_fn_vLeaveEntry(); }
    vpifEntry(const vpifEntry&) = delete;
    vpifEntry& operator=(const vpifEntry&) = delete;
    VPSP_Manager* operator->() const { return m_p; }
    // Has to be tested first in an entry: the arrow operator makes no check and would hand out a
    // null manager.
    explicit operator bool() const { return m_p != nullptr; }
    VPSP_Manager* Get() const { return m_p; }

private:
    VPSP_Manager* m_p;
};

// Portals whose two zones are loaded take part in the table; the others keep
// no row (index -1), so that neither the table nor a path reaches them.
void vpifRebuildPortalTable(VPSP_Manager* m) {
    CPointerVector<SNDPortal*> oActive;
    for (uint32_t i = 0; i < m->m_oPortals.GetCount(); ++i) {
        SNDPortal* p = m->m_oPortals[i];
        // Each portal loses its row before the test, so one whose zone has gone since the last
        // build does not keep an old index.
        p->m_lTableIndex = -1;
        // IsLoadedZone only compares addresses, so it has to come before m_bLoaded is read through
        // the pointer, which VPSP_RemoveZone may have set to null.
        if (m->IsLoadedZone(p->m_pZoneA) && m->IsLoadedZone(p->m_pZoneB) && p->m_pZoneA->m_bLoaded &&
            p->m_pZoneB->m_bLoaded)
            oActive.Append(p);
    }
    m->m_oPortalTable.Build(oActive);
}

// Takes a portal out of the manager's list, its zones and the objects, then frees it. The handle
// is searched in the list before it is read, so null or an unknown handle gives 0. The result is
// also 0 when a loaded zone did not list the portal, but the portal is freed all the same.
int32_t vpifRemovePortal(VPSP_Manager* m, SNDPortal* hPortal) {
    if (!hPortal || !m->m_oPortals.Find(hPortal)) return 0;
    vpifManagerLock oLock(m);
    m->m_oPortals.Remove(hPortal);
    bool bOk = true;
    // VPSP_AddPortal enters a portal in its zones only when both are loaded. A missing entry
    // changes the result but does not stop the removal.
    for (SNDZone* pZone : {hPortal->m_pZoneA, hPortal->m_pZoneB})
        if (m->IsLoadedZone(pZone) && pZone->m_bLoaded && !pZone->m_oPortals.Remove(hPortal)) bOk = false;
    // An object may remember this portal as the last one on its route and hold it among its cached
    // visible portals, so both are dropped before the delete.
    for (uint32_t i = 0; i < m->m_oObjects.GetCount(); ++i) {
        SoundObjectDesc* p = m->m_oObjects[i];
        if (p->m_pLastPortal == hPortal) p->m_pLastPortal = nullptr;
        p->InvalidateCache();
    }
    m->m_oSnapshot.InvalidateCache();
    m->InvalidateCache();
    // The table holds routes through the portal: it is rebuilt at once
    // rather than leave the thread on a freed portal.
    if (m->m_oPortalTable.GetCount()) vpifRebuildPortalTable(m);
    delete hPortal;
    return bOk ? 1 : 0;
}

// Common end of VPSP_AddZone and VPSP_AddBinaryZone; the caller holds the entry. pPaths is null
// for a zone made from a plain description and otherwise carries the path records read from the
// buffer. A refusal returns null and adds nothing to the list.
SNDZone* vpifAddZone(VPSP_Manager* m, const SNDZoneDescription& oDesc, float fReceptionDistance,
                     const SNDShortestPathRecords* pPaths) {
    // A set pfnZoneUpdate is what marks the dynamic loading mode. VPSP_SetDynamicLoadingMode puts
    // similar conditions on the zones already present, so the two checks have to stay in step.
    if (m->m_stDynamicLoading.pfnZoneUpdate) {
        if (!oDesc.bIsExtern) {
            SND_fn_vDisplayError(0, "Only Extern zones supported in dynamic loading mode.");
            return nullptr;
        }
        if (oDesc.ulNodeCount || oDesc.ulSurfaceCount || oDesc.ulOpeningCount) {
            SND_fn_vDisplayError(0, "In Dynamic loading mode, the new zones must contain no walls or dynamic opening.");
            return nullptr;
        }
    }
    // Ids must stay unique because the lookup returns the first match: a second zone with the same
    // id could not be found by it.
    if (m->FindZoneById(oDesc.lZoneId)) {
        SND_fn_vDisplayError(0, "The zone Id is already used.");
        return nullptr;
    }
    auto* pZone = new SNDZone();
    vpifManagerLock oLock(m);
    if (!pZone->InitFromDescription(oDesc, &m->m_oZones, fReceptionDistance, pPaths)) {
        delete pZone;
        return nullptr;
    }
    // Until Append succeeds the zone belongs to this function. Afterwards the manager's list owns
    // it, and VPSP_RemoveZone or the manager's destructor deletes it.
    if (!m->m_oZones.Append(pZone)) {
        SND_fn_vDisplayError(0, "Not enough memory to add a zone.");
        delete pZone;
        return nullptr;
    }
    return pZone;
}

// Returns an address inside the zone's own array, or null for an unknown id. It is good only while
// the zone lives, so callers use it at once, under the manager lock.
SNDDynamicOpening* vpifFindOpening(SNDZone* pZone, int32_t lId) {
    for (uint32_t i = 0; i < pZone->m_ulOpeningCount; ++i)
        if (pZone->m_pOpenings[i].lId == lId) return &pZone->m_pOpenings[i];
    return nullptr;
}

// ---- Row 0: the sound engine itself, with the type word as a type id ----
int32_t vpifSend0(SND_tdhSoundObject h, intptr_t t, const SND_tdhEventRef& e, uint32_t r, float f, uint32_t c,
                  uint32_t p) {
    // The cast narrows the word to 32 bits, which suits an id but would cut a pointer on a 64-bit
    // platform: this row must not be given a propagated type.
    return SND_fn_lSendSoundRequest(h, static_cast<int32_t>(t), e, r, f, c, p);
}
bool vpifPlaying0(SND_tdhSoundObject h, intptr_t t) { return SND_fn_bIsSoundObjectPlaying(h, static_cast<int32_t>(t)); }
void vpifPause0(SND_tdhSoundObject h, intptr_t t, float f, uint32_t c) {
    SND_fn_vPauseSoundObjectWithFade(h, static_cast<int32_t>(t), f, c);
}
void vpifResume0(SND_tdhSoundObject h, intptr_t t, float f, uint32_t c) {
    SND_fn_vResumeSoundObjectWithFade(h, static_cast<int32_t>(t), f, c);
}
void vpifKill0(SND_tdhSoundObject h, intptr_t t, float f, uint32_t c, const int32_t* x, uint32_t n) {
    SND_fn_vKillObjectWithFade(h, static_cast<int32_t>(t), f, c, x, n);
}
void vpifVolume0(SND_tdhSoundObject h, intptr_t t, float l, float f, uint32_t c) {
    SND_fn_vChangeVolumeObjectWithFade(h, static_cast<int32_t>(t), l, f, c);
}

// ---- Row 1: the propagation, with the type word as a propagated type ----
VPSP_tdstSoundType* vpifType(intptr_t t) { return reinterpret_cast<VPSP_tdstSoundType*>(t); }
int32_t vpifSend1(SND_tdhSoundObject h, intptr_t t, const SND_tdhEventRef& e, uint32_t r, float f, uint32_t c,
                  uint32_t p) {
    // The word must hold the address of a VPSP_tdstSoundType; a type id passed here would be taken
    // for an address.
    return VPSP_SendSoundRequest(h, vpifType(t), e, r, f, c, p);
}
bool vpifPlaying1(SND_tdhSoundObject h, intptr_t t) { return VPSP_IsSoundObjectPlaying(h, vpifType(t)); }
void vpifPause1(SND_tdhSoundObject h, intptr_t t, float f, uint32_t c) {
    VPSP_PauseSoundObjectWithFade(h, vpifType(t), f, c);
}
void vpifResume1(SND_tdhSoundObject h, intptr_t t, float f, uint32_t c) {
    VPSP_ResumeSoundObjectWithFade(h, vpifType(t), f, c);
}
void vpifKill1(SND_tdhSoundObject h, intptr_t t, float f, uint32_t c, const int32_t* x, uint32_t n) {
    VPSP_KillObjectWithFade(h, vpifType(t), f, c, x, n);
}
void vpifVolume1(SND_tdhSoundObject h, intptr_t t, float l, float f, uint32_t c) {
    VPSP_ChangeVolumeObjectWithFade(h, vpifType(t), l, f, c);
}

}  // namespace

// Both rows have the same signatures, so a caller can pick a row by index and pass the type word
// that belongs to it. The stop functions fit their slot as they are and need no wrapper.
const SND_tdstSoundApiTable SND_a_stSoundApiTable[2] = {
    {vpifSend0, SND_fn_vStopRequestWithFade, vpifPlaying0, vpifPause0, vpifResume0, vpifKill0, vpifVolume0},
    {vpifSend1, VPSP_StopRequestWithFade, vpifPlaying1, vpifPause1, vpifResume1, vpifKill1, vpifVolume1},
};

// ---- Frame ------------------------------------------------------------------------------------------

VPSP_Manager* VPSP_fn_pEnterEntry() {
    // The thread lock comes before the interface lock; the opposite order could deadlock against
    // another entry. It also keeps init and desinit out, so the lock pointer read next cannot
    // change until the entry is left.
    SND_fn_vEnterCriticalSectionThreadSnd_();
    if (CRITICAL_SECTION* pLock = vpif_g_pLock.load()) EnterCriticalSection(pLock);
    return vpif_g_pManager.load();
}

void VPSP_fn_vLeaveEntry() {
    // Init and desinit change the lock only under the thread lock, which the
    // entry holds: it is the one entered.
    if (CRITICAL_SECTION* pLock = vpif_g_pLock.load()) LeaveCriticalSection(pLock);
    SND_fn_vQuitCriticalSectionThreadSnd();
}

// Takes no lock, so the pointer stays good only as long as the caller holds an entry or otherwise
// keeps desinit away.
VPSP_Manager* VPSP_fn_pGetManager() { return vpif_g_pManager.load(); }

// ---- Lifecycle and configuration -------------------------------------------------------------------

bool VPSP_InitSoundPropagation() {
    SND_fn_vEnterCriticalSectionThreadSnd_();
    // A second init without a desinit in between returns false and leaves the running manager as
    // it is.
    if (vpif_g_pManager.load()) {
        SND_fn_vQuitCriticalSectionThreadSnd();
        return false;
    }
    auto* pLock = static_cast<CRITICAL_SECTION*>(SND_fn_pvMallocSnd(sizeof(CRITICAL_SECTION)));
    if (!pLock) {
        SND_fn_vDisplayError(0, "Not enough memory to start the sound propagation.");
        SND_fn_vQuitCriticalSectionThreadSnd();
        return false;
    }
    // The memory is raw, so the structure is constructed in place before it is initialised. It is
    // released with DeleteCriticalSection and SND_fn_vFreeSnd, not with delete.
    new (pLock) CRITICAL_SECTION();
    InitializeCriticalSection(pLock);
    EnterCriticalSection(pLock);
    auto* pManager = new VPSP_Manager(pLock);
    // The thread starts on the interface lock and waits until it is left.
    const bool bStarted = pManager->StartThread();
    // Both pointers are published while the interface lock is held, and only for a manager whose
    // thread was started, so an entry does not meet one that failed to start.
    if (bStarted) {
        vpif_g_pManager.store(pManager);
        vpif_g_pLock.store(pLock);
    }
    LeaveCriticalSection(pLock);
    // The lock is left before it is destroyed, and the manager goes before the lock whose address
    // it keeps. Its destructor does not wait for a thread, as m_bThreadStarted is still 0.
    if (!bStarted) {
        delete pManager;
        DeleteCriticalSection(pLock);
        SND_fn_vFreeSnd(pLock);
    }
    SND_fn_vQuitCriticalSectionThreadSnd();
    return bStarted;
}

void VPSP_DesinitSoundPropagation() {
    SND_fn_vEnterCriticalSectionThreadSnd_();
    VPSP_Manager* pManager = vpif_g_pManager.load();
    CRITICAL_SECTION* pLock = vpif_g_pLock.load();
    if (!pManager) {
        SND_fn_vQuitCriticalSectionThreadSnd();
        return;
    }
    EnterCriticalSection(pLock);
    VPSP_fn_vKillAllObjectsNow(pManager);
    LeaveCriticalSection(pLock);
    // The interface lets the manager go first, so no later call finds it.
    // Then the thread is joined before anything it uses is destroyed; its
    // sleeps end on the stop event, so this returns after at most one
    // object's computation. A step reads object volumes under the sound lock,
    // so the join runs without it: holding it here would leave the thread
    // waiting for the lock while this waits for the thread.
    vpif_g_pManager.store(nullptr);
    vpif_g_pLock.store(nullptr);
    SND_fn_vQuitCriticalSectionThreadSnd();
    pManager->StopThread();
    SND_fn_vEnterCriticalSectionThreadSnd_();
    delete pManager;
    DeleteCriticalSection(pLock);
    SND_fn_vFreeSnd(pLock);
    SND_fn_vQuitCriticalSectionThreadSnd();
}

int32_t VPSP_SetListenerReceptionDistance(float fDistance) {
    vpifEntry m;
    if (!m) return 0;
    // Each zone is built with the distance in force when it is added, so a later change would
    // leave zones made for different distances side by side.
    if (m->m_oZones.GetCount()) {
        SND_fn_vDisplayError(0, "The Listener reception distance shall be set before creating zones.");
        return 0;
    }
    vpifManagerLock oLock(m.Get());
    m->m_fReceptionDistance = fDistance;
    return 1;
}

void VPSP_EnablePropagation() {
    vpifEntry m;
    if (!m) return;
    vpifManagerLock oLock(m.Get());
    m->m_bPropagationEnabled = 1;
}

// The flag takes effect object by object: ComputeObject reads it under the manager lock, so an
// object changes over when it is next computed.
void VPSP_DisablePropagation() {
    vpifEntry m;
    if (!m) return;
    vpifManagerLock oLock(m.Get());
    m->m_bPropagationEnabled = 0;
}

// Keeps the angle as a fraction of 180 and returns the previous one as an angle. A value of 90 is
// stored as 0.5, and the next call returns 0.5 * 180 = 90. Without a manager the result is 0, the
// same as for a previous angle of 0.
float VPSP_SetObstructionAngle(float fValue) {
    vpifEntry m;
    if (!m) return 0.f;
    vpifManagerLock oLock(m.Get());
    const float fPrevious = m->m_fObstructionScale * 180.f;
    m->m_fObstructionScale = fValue / 180.f;
    return fPrevious;
}

float VPSP_SetUpdateRate(float fRate) {
    vpifEntry m;
    if (!m) return 0.f;
    float fPrevious = 0.f;
    // Needs no manager lock, because the thread reads the period under the interface lock, which
    // the entry holds. The previous rate comes back even when the new one is refused.
    m->SetUpdateRate(fRate, &fPrevious);
    return fPrevious;
}

void VPSP_UpdateSoundPropagation() {
    vpifEntry m;
    if (m) m->Update();
}

// Adding a portal does not rebuild the table, so the game calls this once its zones and portals
// are in place. Removing a portal rebuilds a table that already has rows.
int32_t VPSP_ComputePortalPaths() {
    vpifEntry m;
    if (!m) return 0;
    vpifManagerLock oLock(m.Get());
    vpifRebuildPortalTable(m.Get());
    return 1;
}

// The entry is enough for the three callback setters, since the pointers are used in calls that
// hold an entry themselves.
void VPSP_SetMicroCallback(VPSP_tdfnMicroCallback pfnCallback) {
    vpifEntry m;
    if (m) m->m_pfnMicro = pfnCallback;
}

void VPSP_SetMicroOrientationCallback(VPSP_tdfnMicroOrientationCallback pfnCallback) {
    vpifEntry m;
    if (m) m->m_pfnMicroOrientation = pfnCallback;
}

void VPSP_SetZaver3OConvertCallback(VPSP_tdfnConvertCallback pfnCallback) {
    vpifEntry m;
    if (m) m->m_pfnConvert = pfnCallback;
}

int32_t VPSP_SetDynamicLoadingMode(const VPSP_tdstDynamicLoadingMode* pMode) {
    vpifEntry m;
    if (!m || !pMode) return 0;
    // All zones are checked before anything is stored, so a refusal leaves the previous mode in
    // force.
    for (uint32_t i = 0; i < m->m_oZones.GetCount(); ++i) {
        const SNDZone* pZone = m->m_oZones[i];
        if (pZone->m_oSurfaces.GetCount() || pZone->m_ulWallCount || pZone->m_ulOpeningCount) {
            SND_fn_vDisplayError(0, "Failed to set the dynamic loading mode: you can't use the dynamic loading mode "
                                    "with zones already loaded containing walls or dynamic openings.");
            return 0;
        }
        if (!pZone->m_bIsExtern) {
            SND_fn_vDisplayError(0, "Only Extern zones supported in dynamic loading mode.");
            return 0;
        }
    }
    // The structure is copied, so the caller need not keep it. RunZoneCallbacks takes its own copy
    // under the same interface lock and thus sees either the old or the new mode whole.
    m->m_stDynamicLoading = *pMode;
    return 1;
}

// ---- Zones, portals --------------------------------------------------------------------------------

SNDZone* VPSP_AddZone(const SNDZoneDescription* pDescription) {
    vpifEntry m;
    if (!m || !pDescription) return nullptr;
    return vpifAddZone(m.Get(), *pDescription, m->m_fReceptionDistance, nullptr);
}

SNDZone* VPSP_AddBinaryZone(const void* pBuffer, uint64_t ullSize) {
    vpifEntry m;
    if (!m) return nullptr;
    SNDZoneDescription stDesc{};
    SNDShortestPathRecords stPaths{0, nullptr};
    float fDistance = SND_k_fPropagationInfinity;
    if (!SNDZone::ReadBinaryDescription(static_cast<const uint8_t*>(pBuffer), ullSize, &stDesc, &stPaths, &fDistance,
                                        nullptr))
        return nullptr;
    // Taken before the zone is added, since the list is no longer empty afterwards. The comparison
    // below is exact: with 50 set by the first zone, a buffer that carries 40 is refused. A first
    // zone replaces even a distance set by VPSP_SetListenerReceptionDistance.
    const bool bFirst = m->m_oZones.GetCount() == 0;
    if (!bFirst && fDistance != m->m_fReceptionDistance) {
        SND_fn_vDisplayError(0, "The zone does not have the same listener reception distance value as the other "
                                "zones.");
        return nullptr;
    }
    SNDZone* pZone = vpifAddZone(m.Get(), stDesc, fDistance, &stPaths);
    // Only a zone that was kept sets the distance of those to come.
    if (pZone && bFirst) {
        vpifManagerLock oLock(m.Get());
        m->m_fReceptionDistance = fDistance;
    }
    return pZone;
}

int32_t VPSP_RemoveZone(SNDZone* hZone) {
    vpifEntry m;
    if (!m || !m->IsLoadedZone(hZone)) return 0;
    // vpifRemovePortal takes the portal out of this list, so the first element is a new one on
    // each pass. A failure ends the call with the zone still in place, but the portals handled so
    // far are already gone.
    while (hZone->m_oPortals.GetCount())
        if (!vpifRemovePortal(m.Get(), hZone->m_oPortals[0])) return 0;
    vpifManagerLock oLock(m.Get());
    // Nothing may keep the zone's address: portals kept without it, stacked
    // zones, the micro and the objects that stood in it.
    for (uint32_t i = 0; i < m->m_oPortals.GetCount(); ++i) {
        SNDPortal* p = m->m_oPortals[i];
        if (p->m_pZoneA == hZone) p->m_pZoneA = nullptr;
        if (p->m_pZoneB == hZone) p->m_pZoneB = nullptr;
        if (p->m_pOtherZone == hZone) p->m_pOtherZone = nullptr;
    }
    for (uint32_t i = 0; i < m->m_oZones.GetCount(); ++i) {
        SNDZone* z = m->m_oZones[i];
        if (z->m_pTopZone == hZone) z->m_pTopZone = nullptr;
        if (z->m_pBottomZone == hZone) z->m_pBottomZone = nullptr;
    }
    for (uint32_t i = 0; i < m->m_oObjects.GetCount(); ++i) {
        SoundObjectDesc* p = m->m_oObjects[i];
        p->InvalidateCache();
        if (p->m_pZone == hZone) {
            // The object and its node both name the zone and are cleared together. The
            // IsLoadedZone test in ComputeObject then keeps the object away from the route
            // computation until an update gives it a zone again.
            p->m_pZone = nullptr;
            p->m_oNode.m_pZone = nullptr;
        }
    }
    // The manager is itself the live micro, and m_oSnapshot is the copy the thread computes with;
    // either may stand in the zone.
    for (SoundMicroDesc* pMicro : {static_cast<SoundMicroDesc*>(m.Get()), &m->m_oSnapshot}) {
        pMicro->InvalidateCache();
        if (pMicro->m_pZone == hZone) {
            pMicro->m_pZone = nullptr;
            pMicro->m_oNode.m_pZone = nullptr;
        }
    }
    m->m_oZones.Remove(hZone);
    SND_fn_vReleaseZoneCells(hZone);
    delete hZone;
    return 1;
}

int32_t VPSP_RemoveAllZones() {
    // Each pass closes its entry before VPSP_RemoveZone opens its own, so the locks are free
    // between zones and the first zone is looked up anew. The loop ends with 1 on an empty list,
    // and with 0 when there is no manager or a removal fails.
    for (;;) {
        SNDZone* pFirst = nullptr;
        {
            vpifEntry m;
            if (!m) return 0;
            if (m->m_oZones.GetCount() == 0) return 1;
            pFirst = m->m_oZones[0];
        }
        if (!VPSP_RemoveZone(pFirst)) return 0;
    }
}

SNDPortal* VPSP_AddPortal(const VPSP_tdstPortalDescription* pDescription) {
    vpifEntry m;
    if (!m || !pDescription) return nullptr;
    const VPSP_tdstPortalDescription& d = *pDescription;
    // A handle that is not a zone of the manager may have been freed: it is
    // never read.
    if ((d.hZoneA && !m->IsLoadedZone(d.hZoneA)) || (d.hZoneB && !m->IsLoadedZone(d.hZoneB))) {
        SND_fn_vDisplayError(0, vpif_k_szInvalidPortalZone);
        return nullptr;
    }
    auto* pPortal = new SNDPortal();
    if (!pPortal->Init(d.hZoneA, d.hZoneB, d.fX1, d.fY1, d.fX2, d.fY2, d.fTop, d.fBottom, d.lOpeningId)) {
        delete pPortal;
        return nullptr;
    }
    vpifManagerLock oLock(m.Get());
    // From here on the manager's list owns the portal; the zones only hold its address.
    if (!m->m_oPortals.Append(pPortal)) {
        SND_fn_vDisplayError(0, "Not enough memory to add a portal.");
        delete pPortal;
        return nullptr;
    }
    // A portal with a zone that is not loaded stays in the manager's list, and its handle is
    // returned despite the message. Neither zone lists it, and the table gives it no row.
    if (d.hZoneA->m_bLoaded && d.hZoneB->m_bLoaded) {
        d.hZoneA->m_oPortals.Append(pPortal);
        d.hZoneB->m_oPortals.Append(pPortal);
    } else {
        SND_fn_vDisplayError(0, vpif_k_szInvalidPortalZone);
    }
    return pPortal;
}

int32_t VPSP_RemovePortal(SNDPortal* hPortal) {
    vpifEntry m;
    if (!m) return 0;
    return vpifRemovePortal(m.Get(), hPortal);
}

uint64_t VPSP_GetZoneBinarySize(SNDZone* hZone) {
    vpifEntry m;
    if (!m || !m->IsLoadedZone(hZone)) return 0;
    return hZone->GetBinarySize();
}

// Needs a buffer of exactly the size VPSP_GetZoneBinarySize returns: a larger one is refused as
// well.
int32_t VPSP_WriteZoneBinary(SNDZone* hZone, void* pBuffer, uint64_t ullSize) {
    vpifEntry m;
    if (!m) return 0;
    if (!m->IsLoadedZone(hZone)) {
        SND_fn_vDisplayError(0, vpif_k_szInvalidZoneHandle);
        return 0;
    }
    if (!pBuffer) {
        SND_fn_vDisplayError(0, "This is an invalid buffer to write to");
        return 0;
    }
    if (ullSize != hZone->GetBinarySize()) {
        SND_fn_vDisplayError(0, "The size of the given buffer is not valid");
        return 0;
    }
    return hZone->WriteBinaryDescription(static_cast<uint8_t*>(pBuffer), ullSize);
}

// ---- Dynamic openings ------------------------------------------------------------------------------

void VPSP_SetDynamicOpeningState(SNDZone* hZone, int32_t lOpeningId, float fState) {
    vpifEntry m;
    if (!m || !m->IsLoadedZone(hZone)) return;
    // The negated test also catches NaN, for which both comparisons are false. The state is then
    // clamped: 1.5 becomes 1, while -0.2 and NaN become 0.
    if (!(fState >= 0.f && fState <= 1.f)) {
        SND_fn_vDisplayError(0, "The state of a dynamic opening should be between 0 and 1");
        fState = fState > 1.f ? 1.f : 0.f;
    }
    vpifManagerLock oLock(m.Get());
    if (SNDDynamicOpening* p = vpifFindOpening(hZone, lOpeningId)) p->fState = fState;
}

int32_t VPSP_SetDynamicOccluderId(int32_t lOpeningId, int32_t lNewId) {
    vpifEntry m;
    if (!m) return 0;
    if (m->m_oObjects.GetCount())
        SND_fn_vDisplayError(0, "There is some sound playing, changing the dynamic occluder id can give unexpected "
                                "result");
    if (lNewId == VPSP_INVALID_DYN_OCC_ID)
        SND_fn_vDisplayError(0, "-1 (VPSP_INVALID_DYN_OCC_ID) is a reserved Handle for dynamic occluder Id");
    vpifManagerLock oLock(m.Get());
    // Only the first opening with this id, in the order of the zone list, is renamed; the same id
    // in a later zone stays.
    for (uint32_t i = 0; i < m->m_oZones.GetCount(); ++i) {
        if (SNDDynamicOpening* p = vpifFindOpening(m->m_oZones[i], lOpeningId)) {
            p->lId = lNewId;
            return 1;
        }
    }
    return 0;
}

// ---- Debugging view --------------------------------------------------------------------------------

uint32_t VPSP_GetSoundObjectPath(const void* pGameObject, const VPSP_tdstSoundType* pType, float* pPoints,
                                 uint32_t ulCapacity) {
    // No thread lock: the debugging view reads from a thread of its own.
    CRITICAL_SECTION* pLock = vpif_g_pLock.load();
    if (!pLock) return 0;
    EnterCriticalSection(pLock);
    VPSP_Manager* m = vpif_g_pManager.load();
    uint32_t ulResult = 0;
    if (m) {
        m->EnterLock();
        const SoundObjectDesc* p = m->FindObject(pGameObject, pType);
        // A path is given out only while the object's cache is valid and was filled for the zone
        // it stands in. Otherwise the result is 0, the same as for an unknown object.
        if (p && p->m_bCacheValid && p->m_pCachedZone == p->m_pZone) {
            const CPointerVector<SNDNode*>& oNodes = p->m_oFirst.oNodes;
            // Without a buffer the call returns the number of nodes, so that the caller can size
            // one. ulCapacity counts points, not floats: a path of 3 nodes with a capacity of 2
            // writes 4 floats and returns 2.
            if (!pPoints || ulCapacity == 0) {
                ulResult = oNodes.GetCount();
            } else {
                for (; ulResult < oNodes.GetCount() && ulResult < ulCapacity; ++ulResult) {
                    pPoints[2 * ulResult] = oNodes[ulResult]->m_fX;
                    pPoints[2 * ulResult + 1] = oNodes[ulResult]->m_fY;
                }
            }
        }
        m->LeaveLock();
    }
    LeaveCriticalSection(pLock);
    return ulResult;
}

// Returns an allocated array that the caller gives back through VPSP_FreeBuffer. Once the manager
// and ppOut have been checked, a result of 0 comes with a null *ppOut.
uint32_t VPSP_GetPortalList(VPSP_tdstPortalListEntry** ppOut) {
    vpifEntry m;
    if (!m || !ppOut) return 0;
    *ppOut = nullptr;
    if (!m->m_pfnConvert) {
        SND_fn_vDisplayError(0, "VPSP_SetZaver3OConvertCallback has not been called.");
        return 0;
    }
    const uint32_t n = m->m_oPortals.GetCount();
    if (n == 0) return 0;
    auto* pOut = static_cast<VPSP_tdstPortalListEntry*>(SND_fn_pvMallocSnd(sizeof(VPSP_tdstPortalListEntry) * n));
    if (!pOut) {
        SND_fn_vDisplayError(0, "Not enough memory for the portal list.");
        return 0;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const SNDPortal* p = m->m_oPortals[i];
        VPSP_tdstPortalListEntry& e = pOut[i];
        e.hZoneA = p->m_pZoneA;
        e.hZoneB = p->m_pZoneB;
        e.lOpeningId = p->m_lOpeningId;
        e.hPortal = const_cast<SNDPortal*>(p);
        // Zone A supplies the id for both ends. It may be null or not loaded, so it is tested
        // before GetZoneId reads it, and the callback then receives -1.
        const int32_t lZoneId = m->IsLoadedZone(p->m_pZoneA) ? p->m_pZoneA->GetZoneId() : -1;
        // The first end carries the top height and the second the bottom, so the two converted
        // points are opposite corners of the upright opening.
        const float a1[3] = {p->m_oEnd1.m_fX, p->m_oEnd1.m_fY, p->m_fTop};
        const float a2[3] = {p->m_oEnd2.m_fX, p->m_oEnd2.m_fY, p->m_fBottom};
        float o1[3] = {0.f, 0.f, 0.f}, o2[3] = {0.f, 0.f, 0.f};
        m->m_pfnConvert(a1, lZoneId, o1);
        m->m_pfnConvert(a2, lZoneId, o2);
        e.fX1 = o1[0];
        e.fY1 = o1[1];
        e.fX2 = o2[0];
        e.fY2 = o2[1];
        e.fZ1 = o1[2];
        e.fZ2 = o2[2];
    }
    *ppOut = pOut;
    return n;
}

void VPSP_FreeBuffer(void* pBuffer, uintptr_t /*ulIgnored*/) {
    if (pBuffer) SND_fn_vFreeSnd(pBuffer);
}

// Gives the live micro as the game last reported it, not the snapshot used by the thread. Either
// output may be null. The zone id is written only while the zone is loaded, so a caller should
// preset it.
void VPSP_GetMicroPosition(float* pPosition, int32_t* plZoneId) {
    vpifEntry m;
    if (!m) return;
    if (pPosition) {
        pPosition[0] = m->m_oNode.m_fX;
        pPosition[1] = m->m_oNode.m_fY;
        pPosition[2] = m->m_fHeight;
    }
    if (plZoneId && m->IsLoadedZone(m->m_pZone)) *plZoneId = m->m_pZone->GetZoneId();
}

void VPSP_GetMicroOrientation(float* pFront, float* pRight) {
    vpifEntry m;
    if (!m || !pFront || !pRight) return;
    if (m->m_pfnMicroOrientation) {
        m->m_pfnMicroOrientation(pFront, pRight);
        return;
    }
    SND_fn_vDisplayError(0, "No callback has been registered for Micro's orientation. Orientation in VeskSpy's "
                            "Propagation view will be wrong.");
    // Without a callback, front points along +Y and right along +X. Only two components of each
    // vector are written here.
    pFront[0] = 0.f;
    pFront[1] = 1.f;
    pRight[0] = 1.f;
    pRight[1] = 0.f;
}

uint32_t VPSP_GetNbSoundObjects() {
    vpifEntry m;
    return m ? m->m_oObjects.GetCount() : 0;
}

float VPSP_GetPropagationLoad(uint32_t* pulCount) {
    vpifEntry m;
    // GetLoad may return -1 as well, when it has no usable measure, but it still fills in the
    // count; without a manager the count is left untouched.
    if (!m) return -1.f;
    return m->GetLoad(pulCount);
}
