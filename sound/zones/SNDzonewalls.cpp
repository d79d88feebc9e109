/*
 * Flattens the nodes of all surfaces into one wall array and passes it to Build, replacing the
 * previous array.
 */
#include "sound/zones/SNDzone.h"

int32_t SNDZone::BuildWalls() {
    // The sweep goes first, before the walls it was built from are freed.
    ReleaseSweep();
    CSegment::FreeArray(m_pWalls);
    m_pWalls = nullptr;
    m_ulWallCount = 0;
    if (m_oSurfaces.GetCount() == 0) return 1;
    CSegmentArrayBuilder oBuilder;
    for (uint32_t s = 0; s < m_oSurfaces.GetCount(); ++s) {
        SNDSurface* p = m_oSurfaces[s];
        const uint32_t n = p->m_ulNodeCount;
        if (n == 0 || !p->m_pFirstNode) continue;
        const uint32_t ulSegments = p->m_bClosed ? n : n - 1;
        for (uint32_t k = 0; k < ulSegments; ++k) {
            const SNDNode* a = p->GetNode(k);
            // The index wraps for closed surfaces: with 4 nodes, the last wall runs from 3 to 0.
            const SNDNode* b = p->GetNode((k + 1) % n);
            oBuilder.Add(CSegment(a->m_fX, a->m_fY, b->m_fX, b->m_fY, p, static_cast<int32_t>(k),
                                  static_cast<int32_t>((k + 1) % n)));
        }
    }
    m_pWalls = oBuilder.Build(&m_ulWallCount, true);
    return Build(m_pWalls, m_ulWallCount);
}
