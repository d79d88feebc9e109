/*
 * Works out which path nodes and portals a sound or listener position can reach, and how far a
 * sound carries. The descriptors cache two results, the nodes in reach with their distances and
 * the visible portals; recomputing the first marks the second as stale. The UpdateRange methods
 * drop the cache when the range grows. The ranges that SoundObjectDesc derives from its mappings
 * are squares, which SoundMicroDesc then takes the largest of.
 */
#include "sound/zones/detail/SNDnode.h"

#include <cmath>
#include <cstdio>

#include "sound/events/SND_Engine.h"
#include "sound/include/SNDinclude.h"
#include "sound/zones/detail/SNDportal.h"
#include "sound/zones/SNDzone.h"

// The owner is not copied here; Assign copies it as well.
SNDNode::SNDNode(const SNDNode& o)
    : m_fX(o.m_fX), m_fY(o.m_fY), m_pZone(o.m_pZone), m_lNodeId(o.m_lNodeId), m_lOpeningId(o.m_lOpeningId) {}

void SNDNode::Assign(const SNDNode& o) {
    m_fX = o.m_fX;
    m_fY = o.m_fY;
    m_lNodeId = o.m_lNodeId;
    m_lOpeningId = o.m_lOpeningId;
    m_pZone = o.m_pZone;
    m_pOwner = o.m_pOwner;
}

// A node without a zone matches any zone at the same coordinates, so equality is not transitive:
// such a node can equal two nodes whose zones differ. The coordinates are compared exactly.
bool SNDNode::operator==(const SNDNode& o) const {
    return m_fX == o.m_fX && m_fY == o.m_fY && (m_pZone == o.m_pZone || !m_pZone || !o.m_pZone);
}

float SNDNode::SquaredDistance(const SNDNode& o) const {
    const float dx = m_fX - o.m_fX;
    const float dy = m_fY - o.m_fY;
    return dx * dx + dy * dy;
}

float SNDNode::Distance(const SNDNode& o) const { return std::sqrt(SquaredDistance(o)); }

SNDReachRecord* CInfoDesc::GetAttributes(SNDZone* pZone) {
    if (!pZone) return nullptr;
    const CSndList<SNDBinaryCell*>& oCells = pZone->m_oLoadedCells;
    // The cache is keyed by the zone and its loaded cells in list order. The node's position and
    // the range are not part of the key, so a change of those needs the cache invalidated. Equal
    // counts keep the index below within the copy.
    if (m_bCacheValid && m_pCachedZone == pZone && m_oCellCopy.GetCount() == oCells.GetCount()) {
        bool bSame = true;
        uint32_t i = 0;
        for (auto* p = oCells.GetHead(); p && bSame; p = p->pNext, ++i) bSame = m_oCellCopy[i] == p->data;
        if (bSame) return &m_oReach;
    }
    m_oReach.oNodes.Clear();
    m_oReach.oDistances.Clear();
    pZone->GetNodesInReach(m_oNode, m_fRange, &m_oReach.oNodes);
    // The two lists run in parallel, distance i belonging to node i; without room for the
    // distances the nodes are dropped too.
    if (!m_oReach.oDistances.Reserve(m_oReach.oNodes.GetCount())) {
        m_oReach.oNodes.Clear();
        return &m_oReach;
    }
    for (uint32_t i = 0; i < m_oReach.oNodes.GetCount(); ++i) {
        const SNDNode* p = m_oReach.oNodes[i];
        const float dx = p->m_fX - m_oNode.m_fX;
        const float dy = p->m_fY - m_oNode.m_fY;
        m_oReach.oDistances.Append(std::sqrt(dx * dx + dy * dy));
    }
    m_bCacheValid = 1;
    // The zone's cells changed or the cache was cleared: the walls the
    // portal list was seen through may have too.
    m_bPortalsValid = 0;
    m_pCachedZone = pZone;
    m_oCellCopy.Clear();
    for (auto* p = oCells.GetHead(); p; p = p->pNext) m_oCellCopy.Append(p->data);
    return &m_oReach;
}

const CPointerVector<SNDPortal*>& CInfoDesc::GetVisiblePortals() {
    // Staleness is noticed in GetAttributes, not here: after the zone's cells change, that call
    // has to come first.
    if (m_bPortalsValid) return m_oVisiblePortals;
    m_oVisiblePortals.Clear();
    SNDZone* pZone = m_oNode.m_pZone;
    // A node on a portal carries a marker in place of a zone, which has no portal list to walk.
    if (pZone && pZone != SNDNode::OnPortalZone()) {
        for (uint32_t i = 0; i < pZone->m_oPortals.GetCount(); ++i) {
            SNDPortal* pPortal = pZone->m_oPortals[i];
            // The range is compared with a squared distance, so it has to be a square itself.
            if (pPortal && m_oNode.SquaredDistance(pPortal->m_oCentre) <= m_fRange &&
                pZone->IsVisible(m_oNode, pPortal->m_oCentre))
                m_oVisiblePortals.Append(pPortal);
        }
    }
    m_bPortalsValid = 1;
    return m_oVisiblePortals;
}

void SoundMicroDesc::UpdateRange() {
    if (!m_pObjects || m_pObjects->GetCount() == 0) return;
    float fLargest = 0.f;
    for (uint32_t i = 0; i < m_pObjects->GetCount(); ++i)
        if ((*m_pObjects)[i]->m_fRange > fLargest) fLargest = (*m_pObjects)[i]->m_fRange;
    if (std::fabs(fLargest - m_fRange) > 0.001f) {
        // Only growth drops the cache: after a shrink the cached nodes still include those within
        // the smaller range.
        if (m_fRange < fLargest) InvalidateCache();
        m_fRange = fLargest;
    }
}

SoundObjectDesc::~SoundObjectDesc() {
    // The descriptor owns its mappings, which must come from the sound allocator.
    for (auto* p = m_oMappings.GetHead(); p; p = p->pNext) SND_fn_vFreeSnd(p->data);
}

void SoundObjectDesc::UpdateRange() {
    float fLargest = -1.f;
    for (auto* p = m_oMappings.GetHead(); p; p = p->pNext) {
        const SNDRequestMapping* m = p->data;
        const float f = SND_fn_bGetInaudibleDistance(m->lSoundObject, m->lTypeId, m->hEvent);
        if (f > fLargest) fLargest = f;
    }
    // The largest distance decides, squared: 5 and 20 give 400. With no mappings, or with -1 from
    // all of them, the range is unlimited.
    const float fNew = fLargest == -1.f ? SND_k_fPropagationInfinity : fLargest * fLargest;
    if (std::fabs(fNew - m_fRange) <= 0.001f) return;
    if (fNew > m_fRange) InvalidateCache();
    m_fRange = fNew;
    const float fReception = m_pZone ? m_pZone->m_fReceptionDistance : SND_k_fPropagationInfinity;
    // Both sides are squares. The early return above limits this report to calls that really
    // change the range.
    if (fNew > fReception * fReception) {
        char sz[320];
        std::snprintf(sz, sizeof sz,
                      "The Sound Object with the handle (0x%llx) in zone with the zone handle (0x%llx) has an "
                      "inaudibility distance more than the listener reception distance.\n The propagation path "
                      "will be incorrect.",
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(m_pGameObject)),
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(m_pZone)));
        SND_fn_vDisplayError(0, sz);
    }
}
