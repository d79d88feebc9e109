/*
 * Holds the upkeep of a loaded zone: tearing it down, repairing its data, finding parts by id,
 * following the links to the zones above and below, and writing text dumps. Surfaces and openings
 * point straight into the zone's node array, so RemInvNode, which replaces that array, has to set
 * those pointers anew. ValidDataIntegrity likewise replaces the opening array, and also shifts
 * nodes in place. Pointers into either array taken before such a call must not be used after it.
 */
#include "sound/zones/SNDzone.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/kernel/kernel_api.h"
#include "sound/include/SNDinclude.h"

namespace {

// Each kind of dump numbers its files on its own.
int32_t g_lZoneTest3DDumps = 0;
int32_t g_lZoneMemoryDumps = 0;

}  // namespace

void SNDSurface::ComputeBoundingBox() {
    // Without nodes the box keeps its former values.
    if (!m_pFirstNode || m_ulNodeCount == 0) return;
    m_oBoxMin.m_fX = m_oBoxMax.m_fX = m_pFirstNode->m_fX;
    m_oBoxMin.m_fY = m_oBoxMax.m_fY = m_pFirstNode->m_fY;
    for (uint32_t k = 1; k < m_ulNodeCount; ++k) {
        const SNDNode* p = GetNode(k);
        if (p->m_fX < m_oBoxMin.m_fX) m_oBoxMin.m_fX = p->m_fX;
        if (p->m_fY < m_oBoxMin.m_fY) m_oBoxMin.m_fY = p->m_fY;
        if (p->m_fX > m_oBoxMax.m_fX) m_oBoxMax.m_fX = p->m_fX;
        if (p->m_fY > m_oBoxMax.m_fY) m_oBoxMax.m_fY = p->m_fY;
    }
}

SNDZone::SNDZone() = default;

SNDZone::~SNDZone() {
    m_oSurfaces.DestroyItems([](SNDSurface* p) {
        p->~SNDSurface();
        SND_fn_vFreeSnd(p);
    });
    SND_fn_vDestroyCountedArray(m_pNodes);
    SND_fn_vDestroyCountedArray(m_pOpenings);
    // The sweep has only a pointer to its walls and does not free them, so the wall array is
    // released separately, after the sweep.
    ReleaseSweep();
    CSegment::FreeArray(m_pWalls);
    m_oLoadedCells.RemoveAll();
    ReleaseDescription();
    m_oShortestPaths.Release();
    m_oPortals.Release();
    m_oSurfaces.Release();
}

// ---- Integrity -------------------------------------------------------------------

int32_t SNDZone::ValidDataIntegrity() {
    uint32_t ulValid = 0;
    for (uint32_t i = 0; i < m_ulOpeningCount; ++i) ulValid += m_pOpenings[i].IsValid() ? 1u : 0u;
    // The array is rebuilt only if something has to go; the remaining openings keep their order.
    // If the new array cannot be had, the old one stays as it is and the call returns 0.
    if (ulValid != m_ulOpeningCount) {
        SNDDynamicOpening* pNew = SND_fn_pAllocCountedArray<SNDDynamicOpening>(ulValid);
        if (ulValid && !pNew) {
            SND_fn_vDisplayError(0, "<SNDZone::ValidDataIntegrity> Was not able to remove invalid Dynamic Opening (doors).");
            return 0;
        }
        uint32_t j = 0;
        for (uint32_t i = 0; i < m_ulOpeningCount; ++i)
            if (m_pOpenings[i].IsValid()) pNew[j++] = m_pOpenings[i];
        const uint32_t ulRemoved = m_ulOpeningCount - ulValid;
        SND_fn_vDestroyCountedArray(m_pOpenings);
        m_pOpenings = pNew;
        m_ulOpeningCount = ulValid;
        char sz[200];
        std::snprintf(sz, sizeof sz,
                      "<SNDZone::ValidDataIntegrity> There is %d invalid Dynamic Opening (doors). We removed them! "
                      "Please update your data.",
                      static_cast<int>(ulRemoved));
        SND_fn_vDisplayError(8, sz);
    }

    for (uint32_t s = 0; s < m_oSurfaces.GetCount(); ++s) {
        SNDSurface* pSurface = m_oSurfaces[s];
        const uint32_t n = pSurface->m_ulNodeCount;
        if (n == 0 || !pSurface->m_pFirstNode) continue;
        // A closed surface visits its first segment twice, so that the corner at node 0 is
        // compared too. With 4 nodes the segments are 0-1, 1-2, 2-3, 3-0 and 0-1 again; an open
        // surface stops at 2-3 and leaves its two end nodes alone.
        const uint32_t ulSegments = pSurface->m_bClosed ? n + 1 : n - 1;
        float fPrevX1 = 0.f, fPrevY1 = 0.f, fPrevX2 = 0.f, fPrevY2 = 0.f;
        for (uint32_t k = 0; k < ulSegments; ++k) {
            SNDNode* pA = pSurface->GetNode(k % n);
            const SNDNode* pB = pSurface->GetNode((k + 1) % n);
            const float x1 = pA->m_fX, y1 = pA->m_fY, x2 = pB->m_fX, y2 = pB->m_fY;
            if (k > 0) {
                const bool bConnected = fPrevX2 == x1 && fPrevY2 == y1;
                const float pdx = fPrevX2 - fPrevX1, pdy = fPrevY2 - fPrevY1;
                const float cdx = x2 - x1, cdy = y2 - y1;
                // The cross product of the two directions is near zero when they are parallel,
                // which includes a wall that folds straight back. The value grows with the lengths
                // of the segments, so the tolerance is not a fixed angle.
                const bool bCollinear = (pdx == 0.f && cdx == 0.f) || std::fabs(pdy * cdx - cdy * pdx) <= 0.00001f;
                if (bConnected && bCollinear) {
                    // Move the shared node a little off the line, so that the
                    // wall keeps a corner there.
                    pA->m_fX = x1 + (y1 < y2 ? -0.005f : 0.005f);
                    // Uses the coordinates read before the move. For nodes (0,0), (1,0), (2,0) the
                    // middle one goes to (1.005, 0.005).
                    pA->m_fY = y1 + (x1 > x2 ? -0.005f : 0.005f);
                }
            }
            // The start is read again from the node, so the next comparison uses its moved
            // position.
            fPrevX1 = pA->m_fX, fPrevY1 = pA->m_fY, fPrevX2 = x2, fPrevY2 = y2;
        }
    }
    return 1;
}

// Copies the valid nodes into a new array and gives each its new position as id. Returns 1 on
// success, also when there was nothing to remove, and 0 if memory is short or a node to be removed
// belongs to an opening. In both failures the zone is unchanged and *pulRemoved is 0.
int32_t SNDZone::RemInvNode(uint32_t* pulRemoved) {
    if (pulRemoved) *pulRemoved = 0;
    uint32_t ulRemoved = 0;
    for (uint32_t i = 0; i < m_ulNodeCount; ++i) ulRemoved += m_pNodes[i].m_lNodeId == SND_k_lInvalidNodeId;
    if (ulRemoved == 0) return 1;
    const uint32_t ulKept = m_ulNodeCount - ulRemoved;
    SNDNode* pNew = SND_fn_pAllocCountedArray<SNDNode>(ulKept);
    if (ulKept && !pNew) {
        SND_fn_vDisplayError(0, "Not enought memory to remove invalid node array");
        return 0;
    }
    // New first-node positions of the surfaces, applied only on success.
    CPointerVector<intptr_t> oFirst;
    // Positions are kept instead of pointers because the old array will be freed; -1 marks a
    // surface without a first node.
    for (uint32_t s = 0; s < m_oSurfaces.GetCount(); ++s) {
        const SNDSurface* p = m_oSurfaces[s];
        oFirst.Append(p->m_pFirstNode ? static_cast<intptr_t>(p->m_pFirstNode - m_pNodes) : -1);
    }
    uint32_t j = 0;
    for (uint32_t i = 0; i < m_ulNodeCount; ++i) {
        const SNDNode& o = m_pNodes[i];
        if (o.m_lNodeId != SND_k_lInvalidNodeId) {
            SNDNode& d = pNew[j];
            d.Assign(o);
            d.m_ulKeptWord1 = o.m_ulKeptWord1;
            d.m_fKeptWord2 = o.m_fKeptWord2;
            d.m_lCellIndex = o.m_lCellIndex;
            d.m_lNodeId = static_cast<int32_t>(j++);
            continue;
        }
        if (o.m_lOpeningId != SND_k_lNoId) {
            SND_fn_vDisplayError(0, "SNDZone::RemInvNode_GetNewNodeList> A usefull node is linked to a door !! "
                                    "Cannot remove it and cannot continue.");
            // Nothing in the zone has been changed so far, so dropping the new array is enough to
            // undo the work.
            SND_fn_vDestroyCountedArray(pNew);
            return 0;
        }
        // Surfaces that start after the removed node move down by one: with node 2 removed, a
        // first node at 3 becomes 2. A surface that starts at the removed node keeps its position,
        // into which the next kept node moves. The comparison needs the old pointers, so these are
        // replaced only after the loop.
        for (uint32_t s = 0; s < oFirst.GetCount(); ++s)
            if (m_oSurfaces[s]->m_pFirstNode && m_oSurfaces[s]->m_pFirstNode > m_pNodes + i) --oFirst[s];
    }
    for (uint32_t s = 0; s < oFirst.GetCount(); ++s)
        m_oSurfaces[s]->m_pFirstNode = oFirst[s] >= 0 && pNew ? pNew + oFirst[s] : nullptr;
    SND_fn_vDestroyCountedArray(m_pNodes);
    m_pNodes = pNew;
    m_ulNodeCount = ulKept;
    // These pointers still refer to the freed array. They are found again through the opening ids
    // stored in the nodes: the first match in array order becomes pNodeA, a later one pNodeB.
    for (uint32_t o = 0; o < m_ulOpeningCount; ++o) m_pOpenings[o].pNodeA = m_pOpenings[o].pNodeB = nullptr;
    for (uint32_t i = 0; i < m_ulNodeCount; ++i) {
        if (m_pNodes[i].m_lOpeningId == SND_k_lNoId) continue;
        for (uint32_t o = 0; o < m_ulOpeningCount; ++o) {
            SNDDynamicOpening& d = m_pOpenings[o];
            if (d.lId != m_pNodes[i].m_lOpeningId) continue;
            if (!d.pNodeA)
                d.pNodeA = m_pNodes + i;
            else
                d.pNodeB = m_pNodes + i;
        }
    }
    if (pulRemoved) *pulRemoved = ulRemoved;
    return 1;
}

// ---- Lookups -----------------------------------------------------------------------

SNDNode* SNDZone::GetNodeById(int32_t lId) const {
    // The ids are searched, not used as an index; the first match wins, and an unknown id gives
    // null.
    for (uint32_t i = 0; i < m_ulNodeCount; ++i)
        if (m_pNodes[i].m_lNodeId == lId) return m_pNodes + i;
    return nullptr;
}

SNDDynamicOpening* SNDZone::GetOpeningById(int32_t lId) const {
    for (uint32_t i = 0; i < m_ulOpeningCount; ++i)
        if (m_pOpenings[i].lId == lId) return m_pOpenings + i;
    return nullptr;
}

SNDSurface* SNDZone::GetSurfaceById(int32_t lId) const {
    for (uint32_t i = 0; i < m_oSurfaces.GetCount(); ++i)
        if (m_oSurfaces[i]->m_lId == lId) return m_oSurfaces[i];
    return nullptr;
}

// ---- Stacking ------------------------------------------------------------------------

bool SNDZone::IsStackedWith(const SNDZone* pZone) const {
    // The links are data: a loop of links must not loop here.
    uint32_t ulGuard = 0;
    // The whole chain is followed in both directions, so a zone several levels away counts as well
    // as a direct neighbour.
    for (const SNDZone* p = m_pTopZone; p && ulGuard < 1u << 20; p = p->m_pTopZone, ++ulGuard)
        if (p == pZone) return true;
    ulGuard = 0;
    for (const SNDZone* p = m_pBottomZone; p && ulGuard < 1u << 20; p = p->m_pBottomZone, ++ulGuard)
        if (p == pZone) return true;
    return false;
}

// Distance to the nearer of bottom and top, negative outside the zone. With bottom 0 and top 10, a
// height of 7 gives 3 and a height of 12 gives -2.
float SNDZone::GetBoundaryDistance(float fHeight) const {
    const float a = fHeight - m_fBottom;
    const float b = m_fTop - fHeight;
    return a < b ? a : b;
}

SNDZone* SNDZone::GetAdjacentStackedZone(float fHeight) const {
    // The bottom is tested first, so in a zone thinner than 2 units a height close to both gives
    // the zone below. The result is null if there is no zone linked on that side.
    if (std::fabs(fHeight - m_fBottom) < 1.f) return m_pBottomZone;
    if (std::fabs(fHeight - m_fTop) < 1.f) return m_pTopZone;
    return nullptr;
}

// Appends to the set without clearing it and leaves out this zone's own portals. A loop of links
// that comes back to this zone ends at p != this; one that does not is cut off by the step limit.
void SNDZone::CollectStackedPortals(CPointerVector<SNDPortal*>* pSet) const {
    uint32_t ulGuard = 0;
    for (const SNDZone* p = m_pBottomZone; p && p != this && ulGuard < 1u << 20; p = p->m_pBottomZone, ++ulGuard)
        for (uint32_t i = 0; i < p->m_oPortals.GetCount(); ++i) pSet->Append(p->m_oPortals[i]);
    ulGuard = 0;
    for (const SNDZone* p = m_pTopZone; p && p != this && ulGuard < 1u << 20; p = p->m_pTopZone, ++ulGuard)
        for (uint32_t i = 0; i < p->m_oPortals.GetCount(); ++i) pSet->Append(p->m_oPortals[i]);
}

// ---- Dumps -------------------------------------------------------------------------------

bool SNDZone::dumpPath(const char* szName, int32_t lNumber, char* szOut, size_t ulOutSize) const {
    char szFolder[MAX_PATH];
    if (SHGetFolderPathA(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, szFolder) < 0)
        return false;
    const int n = std::snprintf(szOut, ulOutSize, "%s\\%s%d.txt", szFolder, szName, static_cast<int>(lNumber));
    // snprintf returns the length the full text needs, so a value of ulOutSize or more means the
    // path was cut short and must not be opened.
    return n > 0 && static_cast<size_t>(n) < ulOutSize;
}

bool SNDZone::DumpTest3D() const {
    char szPath[MAX_PATH + 64];
    // The number is used up even if the dump fails, so the numbers of the files can have gaps.
    if (!dumpPath("Test3D_Zone", g_lZoneTest3DDumps++, szPath, sizeof szPath)) return false;
    std::FILE* f = CRT_fopen(szPath, "w");
    if (!f) return false;
    const bool bLinks = m_bIsExtern != 0;
    // Links are written for extern zones only; -1 stands for no link.
    const int32_t lBottom = bLinks && m_pBottomZone ? m_pBottomZone->m_lZoneId : -1;
    const int32_t lTop = bLinks && m_pTopZone ? m_pTopZone->m_lZoneId : -1;
    std::fprintf(f, "#FORMAT\n#ID:IS_EXTERN:BOTTOM:TOP:BOTTOMZONEID:TOPZONEID\n");
    std::fprintf(f, "%d:%d:%f:%f:%d:%d\n", m_lZoneId, static_cast<int>(m_bIsExtern), m_fBottom, m_fTop, lBottom, lTop);
    uint32_t ulNodes = 0;
    // Counts nodes by surface, so the total can differ from m_ulNodeCount, for example when a node
    // belongs to no surface.
    for (uint32_t s = 0; s < m_oSurfaces.GetCount(); ++s) ulNodes += m_oSurfaces[s]->m_ulNodeCount;
    std::fprintf(f, "#NUMBER_OF_NODES_IN_ZONE:NUMBER_OF_SURFACES,NB_DYNOP\n");
    std::fprintf(f, "%d:%d,0\n", static_cast<int>(ulNodes), static_cast<int>(m_oSurfaces.GetCount()));
    std::fprintf(f, "#SURFACE\n#NUMBER_OF_NODES_IN_SURFACE:IS_SURFACE_CLOSED(node1)(node2)...\n");
    for (uint32_t s = 0; s < m_oSurfaces.GetCount(); ++s) {
        const SNDSurface* p = m_oSurfaces[s];
        std::fprintf(f, "%d:%d", static_cast<int>(p->m_ulNodeCount), p->m_bClosed ? 1 : 0);
        if (p->m_pFirstNode)
            for (uint32_t k = 0; k < p->m_ulNodeCount; ++k) {
                const SNDNode* q = p->GetNode(k);
                std::fprintf(f, "(%f,%f,%f)", q->m_fX, q->m_fY, static_cast<double>(q->m_ulKeptWord1));
            }
        std::fprintf(f, "\n");
    }
    // Output is buffered, so a failed write may show only when the file is closed.
    return std::fclose(f) == 0;
}

bool SNDZone::DumpMemory() const {
    char szPath[MAX_PATH + 64];
    if (!dumpPath("MemZone", g_lZoneMemoryDumps++, szPath, sizeof szPath)) return false;
    std::FILE* f = CRT_fopen(szPath, "w");
    if (!f) return false;
    const int lNodes = static_cast<int>(m_ulNodeCount * sizeof(SNDNode));
    const int lSurfaces = static_cast<int>(m_oSurfaces.GetCount() * sizeof(SNDSurface));
    const int lOpenings = static_cast<int>(m_ulOpeningCount * sizeof(SNDDynamicOpening));
    const int lWalls = static_cast<int>(m_ulWallCount * sizeof(CSegment));
    // Counts 16 bytes per entry, the four 32-bit values that WriteRecords stores, without the
    // chain pointers or the bucket array.
    const int lTable = static_cast<int>(m_oShortestPaths.GetCount() * 16u);
    std::fprintf(f, "Zone Id     : %d\n", m_lZoneId);
    std::fprintf(f, "Nb Nodes    : %d\n", static_cast<int>(m_ulNodeCount));
    std::fprintf(f, "Nb Surfaces : %d\n\n", static_cast<int>(m_oSurfaces.GetCount()));
    std::fprintf(f, "NodeList           : %d Bytes\n", lNodes);
    std::fprintf(f, "SurfaceList        : %d Bytes\n", lSurfaces);
    std::fprintf(f, "DynamicOpeningList : %d Bytes\n", lOpenings);
    std::fprintf(f, "BentleyOttmanData  : %d Bytes\n", lWalls);
    std::fprintf(f, "ShortestPathTable  : %d Bytes\n", lTable);
    std::fprintf(f, "=============================\n");
    // Dividing by 1024.0 keeps the fraction: 1536 bytes are written as 1.500000.
    std::fprintf(f, "   Total = %f Ko", (lNodes + lSurfaces + lOpenings + lWalls + lTable) / 1024.0);
    std::fprintf(f, "\n");
    return std::fclose(f) == 0;
}
