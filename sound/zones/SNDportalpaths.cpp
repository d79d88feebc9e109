/*
 * Finds shortest paths by Dijkstra's method at two levels: between the portals of a table, and
 * between the nodes inside one zone. Both use PpathSearch, which holds the open and closed
 * records, and both store for a reached item the total length and the first hop.
 * SNDPortalPathTable::Build numbers the portals, sizes the table and runs one search for each
 * portal, sharing neighbour lists and distances that live only during the build. The zone
 * functions run the node search and write into the zone's own shortest path table.
 */
#include "sound/zones/detail/SNDportalpaths.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

#include "sound/include/SNDinclude.h"
#include "sound/zones/detail/SNDportal.h"
#include "sound/zones/SNDzone.h"

namespace {

// A search record: its predecessor, the portal or node it reached and the
// distance from the start.
struct PpathRecord {
    // Null for the start record. The chain is followed backwards to find the first hop, so records
    // have to live as long as the search.
    PpathRecord* pPrevious;
    void* pItem;
    float fDistance;
};

// The open and closed sets of one search, in list order, with each item's
// open record and closed flag found by its index.
class PpathSearch {
public:
    explicit PpathSearch(uint32_t ulItems) : m_oOpenOf(ulItems, nullptr), m_oClosed(ulItems, false) {}
    ~PpathSearch() {
        for (PpathRecord* p : m_oAll) delete p;
    }
    PpathSearch(const PpathSearch&) = delete;
    PpathSearch& operator=(const PpathSearch&) = delete;

    // Does not look for an earlier open record of the item: Relaxes has to be asked first, or the
    // item would stand in the open list twice.
    PpathRecord* Open(PpathRecord* pPrevious, void* pItem, uint32_t ulIndex, float fDistance) {
        auto* p = new PpathRecord{pPrevious, pItem, fDistance};
        m_oAll.push_back(p);
        m_oOpen.push_back(p);
        m_oOpenOf[ulIndex] = p;
        return p;
    }
    // Skip when closed or open at no greater distance; a worse open record
    // is dropped. True when the item should be opened at this distance.
    bool Relaxes(uint32_t ulIndex, float fDistance) {
        // A closed item is final: records close in order of distance and hops are not negative, so
        // no later way to it can be shorter.
        if (m_oClosed[ulIndex]) return false;
        PpathRecord* pOpen = m_oOpenOf[ulIndex];
        if (pOpen) {
            // An equal distance does not replace the record, so the first way found wins a tie.
            // With an item open at 7, an offer of 7 is refused and one of 5 drops the old record.
            if (!(pOpen->fDistance > fDistance)) return false;
            for (size_t i = 0; i < m_oOpen.size(); ++i)
                if (m_oOpen[i] == pOpen) {
                    // The record leaves the open list only; m_oAll still holds it and the
                    // destructor frees it.
                    m_oOpen.erase(m_oOpen.begin() + long(i));
                    break;
                }
            m_oOpenOf[ulIndex] = nullptr;
        }
        return true;
    }
    bool HasOpen() const { return !m_oOpen.empty(); }
    // The open record with the smallest distance below the limit (ties to the
    // first in list order); the first record when none is below it.
    PpathRecord* CloseBest(uint32_t (*pfnIndex)(const void*, const void*), const void* pContext, float fLimit,
                           bool* pbFound) {
        // The open list must not be empty. Starting at index 0 means a record is closed even when
        // none is below the limit, so a loop on HasOpen always gets nearer its end.
        size_t ulBest = 0;
        float fBest = fLimit;
        *pbFound = false;
        for (size_t i = 0; i < m_oOpen.size(); ++i) {
            if (m_oOpen[i]->fDistance < fBest) {
                fBest = m_oOpen[i]->fDistance;
                ulBest = i;
                *pbFound = true;
            }
        }
        PpathRecord* p = m_oOpen[ulBest];
        m_oOpen.erase(m_oOpen.begin() + long(ulBest));
        // Portals and nodes keep their index in different ways, so the caller supplies the
        // function that finds it.
        const uint32_t ulIndex = pfnIndex(p->pItem, pContext);
        m_oOpenOf[ulIndex] = nullptr;
        m_oClosed[ulIndex] = true;
        m_oClosedList.push_back(p);
        return p;
    }
    const std::vector<PpathRecord*>& Closed() const { return m_oClosedList; }

private:
    // Owns the records; the other lists only point to them.
    std::vector<PpathRecord*> m_oAll;
    std::vector<PpathRecord*> m_oOpen;
    std::vector<PpathRecord*> m_oClosedList;
    std::vector<PpathRecord*> m_oOpenOf;
    std::vector<bool> m_oClosed;
};

// The record whose predecessor is the start record: the first hop.
const PpathRecord* ppathFirstHop(const PpathRecord* p) {
    while (p->pPrevious && p->pPrevious->pPrevious) p = p->pPrevious;
    // For the chain start, A, B, C the answer is A, and A for A itself. The start record, which
    // has no predecessor, is returned as it is.
    return p;
}

uint32_t ppathPortalIndex(const void* pItem, const void*) {
    return uint32_t(static_cast<const SNDPortal*>(pItem)->m_lTableIndex);
}

uint32_t ppathNodeIndex(const void* pItem, const void* pZone) {
    // The index is the node's place in the zone's array, so the pointer must lie inside it;
    // ppathSearchZone checks this before it asks.
    return uint32_t(static_cast<const SNDNode*>(pItem) - static_cast<const SNDZone*>(pZone)->m_pNodes);
}

void ppathReportEnclosed(const SNDPortal* a, const SNDPortal* b) {
    char sz[256];
    std::snprintf(sz, sizeof sz,
                  "No path has been found between the following two points:\n\n    - Portal(Id=%d)\n    - "
                  "Portal(Id=%d)\n\nOne of the portal may be enclosed inside a closed surface.",
                  static_cast<int>(a->m_lSerial), static_cast<int>(b->m_lSerial));
    SND_fn_vDisplayErrorEx(SND_k_ulErrWarning, sz, 8);
}

void ppathClearRoute(SNDRoute* p) {
    p->oOpenings.RemoveAll();
    p->oMicroNodes.Release();
    p->oObjectNodes.Release();
    p->oNodes.Release();
    p->oPortals.Release();
}

}  // namespace

// ---------------------------------------------------------------------------
// Portal path table

void SNDPortalPathTable::Release() {
    // m_ulCount is the length of the rows and of the row list, so it may be reset only after both
    // loops.
    if (m_ppRows) {
        for (uint32_t i = 0; i < m_ulCount; ++i) {
            for (uint32_t j = 0; j < m_ulCount; ++j) ppathClearRoute(&m_ppRows[i][j]);
            SND_fn_vDestroyCountedArray(m_ppRows[i]);
        }
        SND_fn_vDestroyCountedArray(m_ppRows);
    }
    m_ppRows = nullptr;
    m_ulCount = 0;
}

SNDRoute* SNDPortalPathTable::GetRoute(uint32_t ulFrom, uint32_t ulTo) const {
    if (ulFrom >= m_ulCount || ulTo >= m_ulCount) return nullptr;
    return &m_ppRows[ulFrom][ulTo];
}

SNDRoute* SNDPortalPathTable::GetRoute(const SNDPortal* pFrom, const SNDPortal* pTo) const {
    // A negative index marks a portal without a row. A portal's index is the one given by the
    // latest Build that listed it, so it should be used with that table.
    if (!pFrom || !pTo || pFrom->m_lTableIndex < 0 || pTo->m_lTableIndex < 0) return nullptr;
    return GetRoute(uint32_t(pFrom->m_lTableIndex), uint32_t(pTo->m_lTableIndex));
}

void SNDPortalPathTable::Build(const CPointerVector<SNDPortal*>& oPortals) {
    const uint32_t n = oPortals.GetCount();
    // The indexes come first because the searches, the neighbour lists and the distance cells all
    // use them.
    for (uint32_t i = 0; i < n; ++i) oPortals[i]->m_lTableIndex = int32_t(i);
    Release();
    if (n == 0) return;
    m_ppRows = SND_fn_pAllocCountedArray<SNDRoute*>(n);
    for (uint32_t i = 0; i < n; ++i) {
        m_ppRows[i] = SND_fn_pAllocCountedArray<SNDRoute>(n);
        // Pairs that no search reaches keep the infinite length; a portal's distance to itself
        // starts at 0.
        for (uint32_t j = 0; j < n; ++j) m_ppRows[i][j].fLength = i == j ? 0.f : SND_k_fPropagationInfinity;
    }
    // Has to be set before the searches, which read it for the row length and the index check.
    m_ulCount = n;
    // Every search asks the same portal-to-portal distances: each is
    // computed (and any failure reported) once per build.
    const size_t ulCells = size_t(n) * n;
    m_pfDistances = static_cast<float*>(SND_fn_pvMallocSnd(ulCells * sizeof(float), 4, 0, 0, 0, "SNDportalpaths", 0,
                                                           __FILE__, __LINE__));
    // NaN marks a cell not yet computed. Infinity could not serve, as it is a valid answer for
    // portals with no path between them.
    for (size_t i = 0; i < ulCells; ++i) m_pfDistances[i] = std::numeric_limits<float>::quiet_NaN();
    m_oNeighbours.assign(n, {});
    for (uint32_t i = 0; i < n; ++i) searchFrom(oPortals[i], oPortals);
    // The neighbour lists and distances describe the zones at this moment and are dropped; only
    // the routes remain.
    m_oNeighbours.clear();
    SND_fn_vFreeSnd(m_pfDistances);
    m_pfDistances = nullptr;
}

const std::vector<SNDPortal*>& SNDPortalPathTable::neighbours(SNDPortal* p) {
    std::vector<SNDPortal*>& r = m_oNeighbours[size_t(p->m_lTableIndex)];
    // An empty list means not asked yet, and a single null means asked and none found, so portals
    // without neighbours are not collected again in every search.
    if (r.empty()) {
        CPointerVector<SNDPortal*> o;
        p->CollectNeighbours(&o, nullptr);
        r.assign(o.GetItems(), o.GetItems() + o.GetCount());
        if (r.empty()) r.push_back(nullptr);  // known to have none
    }
    if (r.size() == 1 && !r[0]) {
        static const std::vector<SNDPortal*> s_oNone;
        return s_oNone;
    }
    return r;
}

float SNDPortalPathTable::distance(SNDPortal* pFrom, SNDPortal* pTo) {
    // One cell for each direction: with 3 portals, from 2 to 1 is cell 7 and from 1 to 2 is cell
    // 5, and the two are computed separately.
    float& rCell = m_pfDistances[size_t(pFrom->m_lTableIndex) * m_ulCount + size_t(pTo->m_lTableIndex)];
    if (std::isnan(rCell)) rCell = pFrom->GetDistanceTo(pTo);
    return rCell;
}

void SNDPortalPathTable::searchFrom(SNDPortal* pStart, const CPointerVector<SNDPortal*>& oPortals) {
    const uint32_t n = m_ulCount;
    // Only portals of the table take part: a neighbour outside it has no row.
    auto inTable = [&](const SNDPortal* p) {
        // The index alone is not enough, since it may stem from another table; the portal at that
        // index must be this very one.
        return p->m_lTableIndex >= 0 && uint32_t(p->m_lTableIndex) < n && oPortals[uint32_t(p->m_lTableIndex)] == p;
    };
    PpathSearch oSearch(n);
    auto relax = [&](PpathRecord* pRecord) {
        auto* pPortal = static_cast<SNDPortal*>(pRecord->pItem);
        for (SNDPortal* q : neighbours(pPortal)) {
            if (!inTable(q)) continue;
            const float a = distance(pPortal, q);
            const float b = pRecord->fDistance + a;
            // A hop of length 0 opens nothing.
            if (a == 0.f || b == 0.f) continue;
            if (!oSearch.Relaxes(uint32_t(q->m_lTableIndex), b)) continue;
            oSearch.Open(pRecord, q, uint32_t(q->m_lTableIndex), b);
        }
    };
    // The start is relaxed while still open. The loop then closes it first, at distance 0, and
    // relaxes it again without effect, because equal distances are refused.
    relax(oSearch.Open(nullptr, pStart, uint32_t(pStart->m_lTableIndex), 0.f));
    while (oSearch.HasOpen()) {
        bool bFound = false;
        PpathRecord* p = oSearch.CloseBest(ppathPortalIndex, nullptr, SND_k_fPropagationInfinity, &bFound);
        // Only records at infinite distance are left. The record is closed all the same, so the
        // loop ends, and its route below gets that infinite length.
        if (!bFound) {
            char sz[96];
            std::snprintf(sz, sizeof sz, "There is no path found between portal %p and %p", static_cast<void*>(pStart),
                          p->pItem);
            SND_fn_vDisplayError(SND_k_ulErrWarning, sz);
        }
        // With hops S to A of 4, S to B of 10 and A to B of 3, B is first open at 10; closing A
        // offers 4 + 3 = 7 and replaces it. The route from S to B then has length 7 and A as next
        // portal.
        relax(p);
    }

    SNDRoute* pRow = m_ppRows[pStart->m_lTableIndex];
    // The nodes of the hop to each first portal, found once per first portal.
    std::vector<std::pair<SNDPortal*, std::vector<SNDNode*>>> oHops;
    auto hopNodes = [&](SNDPortal* pFirst) -> const std::vector<SNDNode*>& {
        // Many targets share a first portal, so its nodes are looked up before they are searched
        // for. The returned reference holds only until the next call, which may move the entries.
        for (const auto& h : oHops)
            if (h.first == pFirst) return h.second;
        oHops.emplace_back(pFirst, std::vector<SNDNode*>());
        std::vector<SNDNode*>& rNodes = oHops.back().second;
        if (SNDZone* pZone = pStart->GetCommonZone(pFirst)) {
            CPointerVector<SNDNode*> oCrossings;
            pZone->CollectWallCrossings(pStart->m_oCentre, pFirst->m_oCentre, &oCrossings);
            const bool bClear = oCrossings.GetCount() == 0;
            SNDZone::FreeCollectedNodes(&oCrossings);
            CPointerVector<SNDNode*> oHop;
            // A path is searched only when a wall stands between the centres; with a clear line,
            // or without a common zone, the hop has no nodes of its own.
            if (!bClear && pZone->FindPathBetweenDescs(pStart, pFirst, &oHop, nullptr, nullptr) == -1.f)
                ppathReportEnclosed(pStart, pFirst);
            rNodes.assign(oHop.GetItems(), oHop.GetItems() + oHop.GetCount());
        }
        return rNodes;
    };
    for (const PpathRecord* x : oSearch.Closed()) {
        auto* pX = static_cast<SNDPortal*>(x->pItem);
        SNDRoute& r = pRow[pX->m_lTableIndex];
        // The start's own entry has length 0 and names itself as next portal; its node list is not
        // filled.
        if (!x->pPrevious || pX == pStart) {
            r.fLength = 0.f;
            r.pNextPortal = pStart;
            continue;
        }
        auto* pFirst = static_cast<SNDPortal*>(ppathFirstHop(x)->pItem);
        r.pNextPortal = pFirst;
        r.fLength = x->fDistance;
        r.oNodes.Clear();
        const std::vector<SNDNode*>& rHop = hopNodes(pFirst);
        r.oNodes.Reserve(uint32_t(rHop.size()) + 2);
        // The list holds the start's centre, the nodes of the first hop and the centre of the
        // target, but not the nodes of later hops. It points into the portals, so they have to
        // outlive the route.
        r.oNodes.Append(&pStart->m_oCentre);
        for (SNDNode* p : rHop) r.oNodes.Append(p);
        r.oNodes.Append(&pX->m_oCentre);
    }
}

// ---------------------------------------------------------------------------
// Zone search

namespace {

// The nodes each node links to, computed once for all the searches of a zone.
struct PpathLinks {
    std::vector<std::vector<SNDNode*>> oLinked;
    // Tells a node without links from one not asked yet, as both have an empty list.
    std::vector<bool> oKnown;
};

void ppathSearchZone(const SNDNode* pStart, SNDZone* pZone, float fLimit, PpathLinks* pLinks) {
    const uint32_t n = pZone->m_ulNodeCount;
    auto inZone = [&](const SNDNode* p) { return n && p >= pZone->m_pNodes && p < pZone->m_pNodes + n; };
    // A null start or one outside the zone's array has no index, so the search ends without
    // writing anything.
    if (!pStart || !inZone(pStart)) return;
    PpathSearch oSearch(n);
    auto relax = [&](PpathRecord* pRecord) {
        const auto* pNode = static_cast<const SNDNode*>(pRecord->pItem);
        const uint32_t ulNode = ppathNodeIndex(pNode, pZone);
        if (!pLinks->oKnown[ulNode]) {
            CPointerVector<SNDNode*> oLinked;
            pZone->GetLinkedNodes(*pNode, &oLinked);
            pLinks->oLinked[ulNode].assign(oLinked.GetItems(), oLinked.GetItems() + oLinked.GetCount());
            pLinks->oKnown[ulNode] = true;
        }
        for (SNDNode* k : pLinks->oLinked[ulNode]) {
            if (!inZone(k)) continue;
            const float a = pNode->Distance(*k);
            const float b = a + pRecord->fDistance;
            // A path may be exactly as long as the limit: with a limit of 50 and a node at 30, a
            // link of 20 is followed and one of 21 is not. Links of length 0 are skipped.
            if (b == 0.f || a == 0.f || b > fLimit) continue;
            if (!oSearch.Relaxes(ppathNodeIndex(k, pZone), b)) continue;
            oSearch.Open(pRecord, k, ppathNodeIndex(k, pZone), b);
        }
    };
    oSearch.Open(nullptr, const_cast<SNDNode*>(pStart), ppathNodeIndex(pStart, pZone), 0.f);
    while (oSearch.HasOpen()) {
        bool bFound = false;
        // Ties go to the first record; with no limit every distance counts.
        relax(oSearch.CloseBest(ppathNodeIndex, pZone, SND_k_fPropagationInfinity * 2.f, &bFound));
    }
    for (const PpathRecord* x : oSearch.Closed()) {
        // The start has no predecessor and gets no entry.
        if (!x->pPrevious) continue;
        const auto* pX = static_cast<const SNDNode*>(x->pItem);
        const auto* pFirst = static_cast<const SNDNode*>(ppathFirstHop(x)->pItem);
        // Nodes are told apart by place in the search but by id in the table, so another node with
        // the start's id gets length 0.
        const float fLength = pStart->m_lNodeId == pX->m_lNodeId ? 0.f : x->fDistance;
        pZone->m_oShortestPaths.SetNextHop(pStart->m_lNodeId, pX->m_lNodeId, pFirst->m_lNodeId, fLength);
    }
}

// Sized for the zone's present node count, so the nodes must not change while the links are in
// use.
PpathLinks ppathNewLinks(const SNDZone* pZone) {
    PpathLinks o;
    o.oLinked.resize(pZone->m_ulNodeCount);
    o.oKnown.assign(pZone->m_ulNodeCount, false);
    return o;
}

}  // namespace

void SND_fn_vSearchZonePaths(const SNDNode* pStart, SNDZone* pZone, float fLimit) {
    // The links are built for this one search and thrown away; for many starts
    // SND_fn_vComputeZonePaths shares them.
    PpathLinks oLinks = ppathNewLinks(pZone);
    ppathSearchZone(pStart, pZone, fLimit, &oLinks);
}

void SND_fn_vComputeZonePaths(SNDZone* pZone) {
    // One set of links serves all starts, so a node's links are worked out at most once.
    PpathLinks oLinks = ppathNewLinks(pZone);
    for (uint32_t s = 0; s < pZone->m_oSurfaces.GetCount(); ++s) {
        const SNDSurface* pSurface = pZone->m_oSurfaces[s];
        if (!pSurface->m_pFirstNode) continue;
        // The nodes of the surfaces are the starts, with the zone's reception distance as the
        // limit: pairs farther apart get no entry from here.
        for (uint32_t k = 0; k < pSurface->m_ulNodeCount; ++k)
            ppathSearchZone(pSurface->GetNode(k), pZone, pZone->m_fReceptionDistance, &oLinks);
    }
}
