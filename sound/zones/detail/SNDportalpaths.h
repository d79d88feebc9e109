#pragma once
// Shortest routes between portals, and the single-source search over the
// nodes of one zone that fills the zone's shortest-path table. Both are
// Dijkstra searches over small graphs built from lists.
#include <cstdint>
#include <vector>

#include "sound/zones/detail/SNDgeometry.h"
#include "sound/zones/detail/SNDnode.h"

class SNDPortal;
class SNDZone;

// One route between two portals (a table entry), or a search result.
struct SNDRoute {
    float fLength = SND_k_fPropagationInfinity;
    uint32_t ulWord = 0;
    CSndList<void*> oOpenings;
    CPointerVector<SNDNode*> oMicroNodes;
    CPointerVector<SNDNode*> oObjectNodes;
    CPointerVector<SNDNode*> oNodes;
    CPointerVector<SNDPortal*> oPortals;
    SNDPortal* pNextPortal = nullptr;
};

// For every ordered pair of portals: the shortest distance, the first portal
// to go to and the points of the first hop.
class SNDPortalPathTable {
public:
    SNDPortalPathTable() = default;
    ~SNDPortalPathTable() { Release(); }
    SNDPortalPathTable(const SNDPortalPathTable&) = delete;
    SNDPortalPathTable& operator=(const SNDPortalPathTable&) = delete;

    // Numbers the portals in vector order and rebuilds every row.
    void Build(const CPointerVector<SNDPortal*>& oPortals);
    void Release();

    uint32_t GetCount() const { return m_ulCount; }
    // The route from portal row to portal column (indexes below the count).
    SNDRoute* GetRoute(uint32_t ulFrom, uint32_t ulTo) const;
    SNDRoute* GetRoute(const SNDPortal* pFrom, const SNDPortal* pTo) const;

private:
    void searchFrom(SNDPortal* pStart, const CPointerVector<SNDPortal*>& oPortals);
    // The distance from portal i to portal j and each portal's neighbours,
    // computed once per build.
    float distance(SNDPortal* pFrom, SNDPortal* pTo);
    const std::vector<SNDPortal*>& neighbours(SNDPortal* p);

    SNDRoute** m_ppRows = nullptr;  // counted array of counted rows
    uint32_t m_ulCount = 0;
    float* m_pfDistances = nullptr;  // n x n while building, NaN not yet computed
    std::vector<std::vector<SNDPortal*>> m_oNeighbours;  // while building
};

// Fills the zone's shortest-path table with one entry per node reached from
// the start node within the distance limit.
void SND_fn_vSearchZonePaths(const SNDNode* pStart, SNDZone* pZone, float fLimit);
// Runs that search from every node of every surface, in surface order, with
// the zone's listener reception distance as the limit.
void SND_fn_vComputeZonePaths(SNDZone* pZone);
