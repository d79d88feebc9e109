/*
 * Implements the opening that joins two zones: its end points and centre, the zone nodes in reach
 * of it, and its distance to other portals. Init has to succeed before the other queries mean
 * anything, since it sets the zones, the points and the reach records. GetCommonZone,
 * GetDistanceTo and CollectNeighbours then supply what a search from portal to portal needs.
 * Serial and dump numbers come from two counters shared by the whole process.
 */
#include "sound/zones/detail/SNDportal.h"

#include <cmath>
#include <cstdio>

#include "platform/kernel/kernel_api.h"
#include "sound/include/SNDinclude.h"
#include "sound/zones/SNDzone.h"

namespace {

int32_t g_lPortalSerials = 0;
int32_t g_lPortalDumps = 0;

bool portalIsZoneOf(const SNDZone* pZone, const SNDPortal* p) { return pZone == p->m_pZoneA || pZone == p->m_pZoneB; }

// Looks for either zone among the zones stacked above, then below, the start.
const SNDZone* portalFindStacked(const SNDZone* pStart, const SNDZone* a, const SNDZone* b) {
    // The guard ends the walk after 1048576 steps, in case the chain loops without coming back to
    // the start.
    uint32_t ulGuard = 0;
    for (const SNDZone* p = pStart->m_pTopZone; p && p != pStart && ulGuard < 1u << 20; p = p->m_pTopZone, ++ulGuard)
        if (p == a || p == b) return p;
    ulGuard = 0;
    for (const SNDZone* p = pStart->m_pBottomZone; p && p != pStart && ulGuard < 1u << 20;
         p = p->m_pBottomZone, ++ulGuard)
        if (p == a || p == b) return p;
    return nullptr;
}

// The zone becomes the on-portal marker, because the point belongs to two zones at once; the node
// id is left alone.
void portalSetPoint(SNDNode* p, float fX, float fY, SNDPortal* pOwner, int32_t lOpeningId) {
    p->m_fX = fX;
    p->m_fY = fY;
    p->m_pZone = SNDNode::OnPortalZone();
    p->m_pOwner = pOwner;
    p->m_lOpeningId = lOpeningId;
}

}  // namespace

// Gives the number the next portal will get, without using it up.
int32_t SNDPortal::GetNextSerial() { return g_lPortalSerials; }

SNDPortal::SNDPortal() : m_lSerial(g_lPortalSerials++) {}

// Fills both lists in step, distance i for node i; without a zone they stay empty.
void SNDPortal::fillReach(SNDZone* pZone, SNDReachRecord* pRecord) {
    pRecord->oNodes.Clear();
    pRecord->oDistances.Clear();
    if (!pZone) return;
    pZone->GetNodesInReach(m_oCentre, m_fRange, &pRecord->oNodes);
    for (uint32_t i = 0; i < pRecord->oNodes.GetCount(); ++i)
        pRecord->oDistances.Append(m_oCentre.Distance(*pRecord->oNodes[i]));
}

int32_t SNDPortal::Init(SNDZone* pZoneA, SNDZone* pZoneB, float fX1, float fY1, float fX2, float fY2, float fTop,
                        float fBottom, int32_t lOpeningId) {
    m_pZoneA = pZoneA;
    m_pZoneB = pZoneB;
    if (!pZoneA || !pZoneB) {
        SND_fn_vDisplayError(10, "The portal references an invalid zone.");
        return 0;
    }
    // The ids are compared, not the pointers, so two zone objects with one id are refused too. On
    // either failure the zones are already stored but the points and reach records are not yet
    // set.
    if (pZoneA->m_lZoneId == pZoneB->m_lZoneId) {
        SND_fn_vDisplayError(10, "The portal references two times the same zone id.");
        return 0;
    }
    portalSetPoint(&m_oEnd1, fX1, fY1, this, lOpeningId);
    portalSetPoint(&m_oEnd2, fX2, fY2, this, lOpeningId);
    portalSetPoint(&m_oCentre, (fX1 + fX2) / 2.f, (fY1 + fY2) / 2.f, this, lOpeningId);
    m_lOpeningId = lOpeningId;
    m_fTop = fTop;
    m_fBottom = fBottom;
    // Assign is used because it also carries over the owner. The centre must be set before this
    // line and before the reach is filled, since both read it.
    m_oNode.Assign(m_oCentre);
    // The reach is taken from the nodes the zones have now; GetAttributes returns these two
    // records without refreshing them.
    fillReach(pZoneA, &m_oReachA);
    fillReach(pZoneB, &m_oReachB);
    m_oReachOther.oNodes.Clear();
    m_oReachOther.oDistances.Clear();
    m_pOtherZone = nullptr;
    return 1;
}

SNDReachRecord* SNDPortal::GetAttributes(SNDZone* pZone) {
    if (pZone == m_pZoneA) return &m_oReachA;
    if (pZone == m_pZoneB) return &m_oReachB;
    // A third zone shares a single record: asking for another one overwrites what an earlier
    // returned pointer shows. The portal's own zones never touch it.
    if (pZone != m_pOtherZone) {
        fillReach(pZone, &m_oReachOther);
        m_pOtherZone = pZone;
    }
    return &m_oReachOther;
}

SNDZone* SNDPortal::GetCommonZone(const SNDPortal* pOther) const {
    if (!pOther) return nullptr;
    if (portalIsZoneOf(m_pZoneA, pOther)) return m_pZoneA;
    if (portalIsZoneOf(m_pZoneB, pOther)) return m_pZoneB;
    for (SNDZone* pStart : {m_pZoneA, m_pZoneB}) {
        if (!pStart || !pStart->m_bIsExtern) continue;
        const SNDZone* pFound = portalFindStacked(pStart, pOther->m_pZoneA, pOther->m_pZoneB);
        if (!pFound) return nullptr;
        // Of the two stacked zones the one with the higher top is answered, and the start on a
        // tie: with the start's top at 10, a found zone at 4 gives the start and one at 12 gives
        // the found zone.
        return pFound->m_fTop <= pStart->m_fTop ? pStart : const_cast<SNDZone*>(pFound);
    }
    return nullptr;
}

float SNDPortal::GetDistanceTo(SNDPortal* pOther) {
    // m_pZoneA wins when both portals touch it; otherwise m_pZoneB is taken without a test. pOther
    // must not be null.
    SNDZone* pZone = portalIsZoneOf(m_pZoneA, pOther) ? m_pZoneA : m_pZoneB;
    if (!pZone) return SND_k_fPropagationInfinity;
    CPointerVector<SNDNode*> oCrossings;
    pZone->CollectWallCrossings(m_oCentre, pOther->m_oCentre, &oCrossings);
    // Only the number of crossings matters. With none the straight line between the centres is the
    // distance; otherwise the path around the walls is measured.
    const bool bClear = oCrossings.GetCount() == 0;
    // The collected nodes have to be handed back before the list goes out of scope.
    SNDZone::FreeCollectedNodes(&oCrossings);
    if (bClear) return m_oCentre.Distance(pOther->m_oCentre);
    CPointerVector<SNDNode*> oPath;
    const float fLength = pZone->FindPathBetweenDescs(this, pOther, &oPath, nullptr, nullptr);
    // A length of -1 means no path; it is turned into the infinite distance so that callers adding
    // up lengths never see a negative one.
    if (fLength == -1.f) {
        char sz[256];
        std::snprintf(sz, sizeof sz,
                      "No path has been found between the following two points:\n\n    - Portal(Id=%d)\n    - "
                      "Portal(Id=%d)\n\nOne of the portal may be enclosed inside a closed surface.",
                      static_cast<int>(m_lSerial), static_cast<int>(pOther->m_lSerial));
        SND_fn_vDisplayErrorEx(SND_k_ulErrWarning, sz, 8);
        return SND_k_fPropagationInfinity;
    }
    return fLength;
}

// The first occurrence stays and the order is kept: A, B, A, C becomes A, B, C. The work grows
// with the square of the count.
void SNDPortal::RemoveDuplicates(CPointerVector<SNDPortal*>* pSet) {
    // Compacts in place, then drops the tail by re-appending the kept items.
    uint32_t ulKept = 0;
    for (uint32_t i = 0; i < pSet->GetCount(); ++i) {
        SNDPortal* p = (*pSet)[i];
        bool bSeen = false;
        for (uint32_t j = 0; j < ulKept && !bSeen; ++j) bSeen = (*pSet)[j] == p;
        if (!bSeen) (*pSet)[ulKept++] = p;
    }
    const uint32_t ulCount = pSet->GetCount();
    pSet->Clear();
    for (uint32_t i = 0; i < ulKept && i < ulCount; ++i) pSet->Append(pSet->GetItems()[i]);
}

void SNDPortal::CollectNeighbours(CPointerVector<SNDPortal*>* pSet, const SNDPortal* pOther) const {
    // Without pOther both zones contribute. With it the shared zone is skipped, which leaves the
    // portals on the far side. The set is added to, not cleared first.
    const SNDZone* pShared = pOther ? GetCommonZone(pOther) : nullptr;
    for (SNDZone* pZone : {m_pZoneA, m_pZoneB}) {
        if (!pZone || pZone == pShared) continue;
        for (uint32_t i = 0; i < pZone->m_oPortals.GetCount(); ++i) pSet->Append(pZone->m_oPortals[i]);
        if (pZone->m_bIsExtern) pZone->CollectStackedPortals(pSet);
    }
    // The zones' lists can hold this portal too, and a portal joining the same two zones would
    // appear twice; both are taken out over the whole set, including what the caller had put in.
    pSet->SwapRemoveAll(const_cast<SNDPortal*>(this));
    RemoveDuplicates(pSet);
}

bool SNDPortal::DumpToFile() const {
    char szFolder[MAX_PATH];
    if (SHGetFolderPathA(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, szFolder) < 0)
        return false;
    char szPath[MAX_PATH + 32];
    // The counter moves on with every attempt that gets this far, so dumps of one run get
    // different names: Portal0.txt, Portal1.txt. A new run starts at 0 and overwrites them.
    const int n = std::snprintf(szPath, sizeof szPath, "%s\\Portal%d.txt", szFolder, static_cast<int>(g_lPortalDumps++));
    // snprintf returns the length it needed, so a value at or above the buffer size means a cut
    // path.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof szPath) return false;
    std::FILE* f = CRT_fopen(szPath, "w");
    if (!f) return false;
    std::fprintf(f, "#zone1:zone2:DO:(Bottom,Top)(firstPointX,firstPointY)(LastPointX,LastPointY)\n");
    std::fprintf(f, "%d:%d:%d:(%f,%f):(%f,%f):(%f,%f)\n", m_pZoneA ? static_cast<int>(m_pZoneA->m_lZoneId) : -1,
                 m_pZoneB ? static_cast<int>(m_pZoneB->m_lZoneId) : -1, static_cast<int>(m_lOpeningId), m_fBottom,
                 m_fTop, m_oEnd1.m_fX, m_oEnd1.m_fY, m_oEnd2.m_fX, m_oEnd2.m_fY);
    // Buffered text may reach the disk only on closing, so the result of fclose decides success.
    return std::fclose(f) == 0;
}
