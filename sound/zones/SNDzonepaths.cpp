// Inside one zone sound goes around walls by way of wall nodes: line of sight,
// the node graph, the nodes a point reaches, crossing points, and the paths
// read from the zone's shortest-path table.
#include <cmath>
#include <new>

#include "sound/include/SNDinclude.h"
#include "sound/zones/SNDzone.h"

namespace {

// Positive when v lies counter-clockwise of u, negative when clockwise, 0 when parallel; (1,0)
// with (0,1) gives 1.
float zpathCross(float ux, float uy, float vx, float vy) { return ux * vy - uy * vx; }
// Zero counts as positive, so a straight run of wall compares equal to a counter-clockwise bend.
int zpathSign(float f) { return f < 0.f ? -1 : 1; }

bool zpathBetween(float f, float fD) { return fD >= 0.f ? (f >= 0.f && f <= fD) : (f <= 0.f && f >= fD); }

// A node coincides with an end of a query segment: same position, and the
// same zone or either zone null.
bool zpathSameNode(const SNDNode& a, const SNDNode& b) { return a == b; }

// Whether node segment p0-p1 meets q0-q1 (shared ends count).
bool zpathSegmentsIntersect(const SNDNode& p0, const SNDNode& p1, const SNDNode& q0, const SNDNode& q1) {
    // Touching ends are settled before the parallel test below, which would otherwise reject
    // collinear segments that share an end.
    if (zpathSameNode(p0, q0) || zpathSameNode(p0, q1) || zpathSameNode(p1, q1) || zpathSameNode(p1, q0)) return true;
    const float dx = p1.m_fX - p0.m_fX, dy = p1.m_fY - p0.m_fY;
    const float ex = q1.m_fX - q0.m_fX, ey = q1.m_fY - q0.m_fY;
    const float wx = p0.m_fX - q0.m_fX, wy = p0.m_fY - q0.m_fY;
    // fT/fD is the position along p0-p1 and fS/fD the position along q0-q1. For p (0,0)-(4,0) and
    // q (1,-1)-(1,1), fD = 8, fT = 2 and fS = 4: a quarter along p, halfway along q.
    const float fD = zpathCross(dx, dy, ex, ey);
    const float fS = zpathCross(dx, dy, wx, wy);
    const float fT = zpathCross(ex, ey, wx, wy);
    const float fAbsD = std::fabs(fD);
    // Parallel or nearly parallel segments do not meet here, even when they overlap on one line.
    if (fAbsD < 0.00001f) return false;
    if (fS == 0.f && !(fAbsD > 0.00001f)) return false;
    return zpathBetween(fS, fD) && zpathBetween(fT, fD);
}

// The crossing point of surface segment p0-p1 with query q0-q1, with the
// surface node's zone; false when there is none.
bool zpathCrossingPoint(const SNDNode& p0, const SNDNode& p1, const SNDNode& q0, const SNDNode& q1, SNDNode* pOut) {
    // A shared end yields the surface's own node position and zone, with no rounding from the
    // division further down.
    if (zpathSameNode(p0, q0) || zpathSameNode(p0, q1)) {
        *pOut = SNDNode(p0.m_fX, p0.m_fY);
        pOut->m_pZone = p0.m_pZone;
        return true;
    }
    if (zpathSameNode(p1, q1) || zpathSameNode(p1, q0)) {
        *pOut = SNDNode(p1.m_fX, p1.m_fY);
        pOut->m_pZone = p1.m_pZone;
        return true;
    }
    const float dx = p1.m_fX - p0.m_fX, dy = p1.m_fY - p0.m_fY;
    const float ex = q1.m_fX - q0.m_fX, ey = q1.m_fY - q0.m_fY;
    const float wx = p0.m_fX - q0.m_fX, wy = p0.m_fY - q0.m_fY;
    const float fD = zpathCross(dx, dy, ex, ey);
    if (std::fabs(fD) < 0.00001f) return false;
    const float fS = zpathCross(dx, dy, wx, wy);
    // The position along the surface segment, from 0 at p0 to 1 at p1; dividing has to wait until
    // the near-zero fD is ruled out.
    const float fU = zpathCross(ex, ey, wx, wy) / fD;
    if (!zpathBetween(fS, fD) || fU < 0.f || fU > 1.f) return false;
    *pOut = SNDNode(p0.m_fX + fU * dx, p0.m_fY + fU * dy);
    pOut->m_pZone = p0.m_pZone;
    return true;
}

// The copy lives in sound memory, so whoever holds it must run the destructor and then
// SND_fn_vFreeSnd, as FreeCollectedNodes does; plain delete does not fit.
SNDNode* zpathNewNode(const SNDNode& o) {
    void* pv = SND_fn_pvMallocSnd(sizeof(SNDNode), 8, 0, 0, 0, "SNDzonepaths", 0, __FILE__, __LINE__);
    SNDNode* p = new (pv) SNDNode(o);
    p->m_pOwner = o.m_pOwner;
    return p;
}

// Keeps the best and the second best total; a total is looked at only when
// it is below the second best.
struct ZpathBest {
    // Both totals start at infinity, so a total that is not below it is never taken, and a null
    // pBestA or pSecondA means that no such pair was found.
    float fBest = SND_k_fPropagationInfinity;
    float fSecond = SND_k_fPropagationInfinity;
    SNDNode* pBestA = nullptr;
    SNDNode* pBestB = nullptr;
    SNDNode* pSecondA = nullptr;
    SNDNode* pSecondB = nullptr;

    void Offer(float fTotal, SNDNode* a, SNDNode* b) {
        // Written as a negation so that a NaN total is turned away too.
        if (!(fTotal < fSecond)) return;
        // A new best pushes the old one down to second. Offers of 5, 3 and 4 leave best 3 and
        // second 4; on a tie the pair offered first stays best.
        if (fTotal < fBest) {
            fSecond = fBest, pSecondA = pBestA, pSecondB = pBestB;
            fBest = fTotal, pBestA = a, pBestB = b;
        } else {
            fSecond = fTotal, pSecondA = a, pSecondB = b;
        }
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// Surface tests

bool SNDSurface::IsCandidateCorner(uint32_t k, const SNDNode& x) const {
    const uint32_t n = m_ulNodeCount;
    if (!m_pFirstNode || k >= n) return false;
    // The free ends of an open wall have a neighbour on one side only, so they qualify without the
    // bend test, whose wrapped index would pick the far end.
    if (!m_bClosed && (k == 0 || k == n - 1)) return true;
    const SNDNode& a = *GetNode(k);
    const SNDNode& p = *GetNode(k == 0 ? n - 1 : k - 1);
    const SNDNode& nx = *GetNode(k + 1 == n ? 0 : k + 1);
    const float axX = a.m_fX - x.m_fX, axY = a.m_fY - x.m_fY;
    const float apX = a.m_fX - p.m_fX, apY = a.m_fY - p.m_fY;
    const float naX = nx.m_fX - a.m_fX, naY = nx.m_fY - a.m_fY;
    // h1 and h2 compare the wall edges before and after the corner with the sight line from x.
    // Opposite signs mean that both neighbours lie on one side of that line, so sound can bend
    // round the corner.
    const float h1 = zpathCross(axX, axY, apX, apY);
    const float h2 = zpathCross(axX, axY, naX, naY);
    const float h3 = zpathCross(apX, apY, naX, naY);
    // Refused is only a corner with its neighbours on opposite sides of the sight line and the
    // wall folding towards x. From x (0,0), corner (1,0) between (1,-1) and (0,1) gives 1, 1, 1
    // and fails; with (2,1) as next node h3 is -1 and it passes. Zero products pass.
    return h1 * h2 <= 0.f || h1 * h3 <= 0.f;
}

// A quick rejection by bounding box: false is certain as long as the box encloses the nodes, while
// true only means that the segments must be tested, since a diagonal can still miss the box.
bool SNDSurface::MayCross(const SNDNode& a, const SNDNode& b) const {
    if (a.m_fX < m_oBoxMin.m_fX && b.m_fX < m_oBoxMin.m_fX) return false;
    if (a.m_fX > m_oBoxMax.m_fX && b.m_fX > m_oBoxMax.m_fX) return false;
    if (a.m_fY < m_oBoxMin.m_fY && b.m_fY < m_oBoxMin.m_fY) return false;
    if (a.m_fY > m_oBoxMax.m_fY && b.m_fY > m_oBoxMax.m_fY) return false;
    return true;
}

bool SNDSurface::IsCrossedBy(const SNDNode& a, const SNDNode& b) const {
    const uint32_t n = m_ulNodeCount;
    // The empty test must come first: n - 1 would wrap around and % n would divide by zero.
    if (!m_pFirstNode || n == 0 || !MayCross(a, b)) return false;
    const uint32_t ulSegments = m_bClosed ? n : n - 1;
    for (uint32_t k = 0; k < ulSegments; ++k) {
        const SNDNode& p0 = *GetNode(k);
        const SNDNode& p1 = *GetNode((k + 1) % n);
        // Wall segments that end at a or b are skipped; otherwise a query that starts or stops on
        // a wall node would be blocked by that node's own edges.
        if (zpathSameNode(p0, a) || zpathSameNode(p0, b) || zpathSameNode(p1, a) || zpathSameNode(p1, b)) continue;
        if (zpathSegmentsIntersect(p0, p1, a, b)) return true;
    }
    return false;
}

// Unlike IsCrossedBy, this counts touching ends, so a query through a corner can deliver that
// point twice, once for each adjoining segment.
void SNDSurface::CollectCrossings(const SNDNode& a, const SNDNode& b, CPointerVector<SNDNode*>* pOut) const {
    const uint32_t n = m_ulNodeCount;
    if (!m_pFirstNode || n == 0 || !MayCross(a, b)) return;
    const uint32_t ulSegments = m_bClosed ? n : n - 1;
    for (uint32_t k = 0; k < ulSegments; ++k) {
        SNDNode oPoint;
        if (!zpathCrossingPoint(*GetNode(k), *GetNode((k + 1) % n), a, b, &oPoint)) continue;
        SNDNode* p = zpathNewNode(oPoint);
        // On success the caller owns the node through pOut; a node that could not be stored is
        // destroyed here and the loop goes on.
        if (!pOut->Append(p)) {
            p->~SNDNode();
            SND_fn_vFreeSnd(p);
        }
    }
}

// ---------------------------------------------------------------------------
// Zone queries

bool SNDZone::IsVisible(const SNDNode& a, const SNDNode& b) const {
    if (m_ulNodeCount == 0) return true;
    return !Intersects(CSegment(a.m_fX, a.m_fY, b.m_fX, b.m_fY));
}

// Appends pointers to the surfaces' own nodes, not copies, so the result must not go to
// FreeCollectedNodes.
void SNDZone::GetNodesInReach(const SNDNode& x, float fSquaredRange, CPointerVector<SNDNode*>* pOut) const {
    for (uint32_t s = 0; s < m_oSurfaces.GetCount(); ++s) {
        const SNDSurface* pSurface = m_oSurfaces[s];
        if (!pSurface->m_pFirstNode) continue;
        for (uint32_t j = 0; j < pSurface->m_ulNodeCount; ++j) {
            SNDNode* pNode = pSurface->GetNode(j);
            // The range is squared and exclusive: with 9, a node at distance 3 is left out.
            if (!(pNode->SquaredDistance(x) < fSquaredRange)) continue;
            if (!pSurface->IsCandidateCorner(j, x)) continue;
            if (!IsVisible(x, *pNode)) continue;
            pOut->Append(pNode);
        }
    }
}

void SNDZone::GetLinkedNodes(const SNDNode& x, CPointerVector<SNDNode*>* pOut) const {
    // The surface and index that hold X's id, for the reverse corner test.
    const SNDSurface* pHome = nullptr;
    uint32_t ulHome = 0;
    // A point without an id belongs to no wall, so only the corner test seen from x applies to it.
    const bool bHasId = x.m_lNodeId != SND_k_lNoId;
    if (bHasId) {
        for (uint32_t s = 0; s < m_oSurfaces.GetCount() && !pHome; ++s) {
            const SNDSurface* p = m_oSurfaces[s];
            if (!p->m_pFirstNode) continue;
            for (uint32_t j = 0; j < p->m_ulNodeCount; ++j) {
                if (p->GetNode(j)->m_lNodeId == x.m_lNodeId) {
                    pHome = p, ulHome = j;
                    break;
                }
            }
        }
    }
    for (uint32_t s = 0; s < m_oSurfaces.GetCount(); ++s) {
        const SNDSurface* pSurface = m_oSurfaces[s];
        if (!pSurface->m_pFirstNode) continue;
        const uint32_t n = pSurface->m_ulNodeCount;
        for (uint32_t j = 0; j < n; ++j) {
            SNDNode* pNode = pSurface->GetNode(j);
            const SNDNode& N = *pNode;
            if (!pSurface->IsCandidateCorner(j, x)) continue;
            // A link has to work from both ends: N must be a corner seen from x, and x a corner
            // seen from N. An id that no surface holds yields no links.
            if (bHasId && (!pHome || !pHome->IsCandidateCorner(ulHome, N))) continue;
            // Wall edges stay in the graph only where the wall bends the same
            // way at both of its ends (node ids along a surface are consecutive).
            if (int64_t(x.m_lNodeId) == int64_t(N.m_lNodeId) - 1 && j >= 2 && j + 2 <= n) {
                // Here x is node j - 1, and the index limits keep j - 2 and j + 1 on the surface.
                // They do not wrap, so edges next to the first or last index skip the bend test.
                const SNDNode& m2 = *pSurface->GetNode(j - 2);
                const SNDNode& p1 = *pSurface->GetNode(j + 1);
                // a is the turn at x, b the turn at N. For (0,0), x (1,0), N (1,1), a next node
                // (0,1) gives 1 and 1 and the edge stays; (2,1) gives 1 and -1 and it is dropped.
                const int a = zpathSign(zpathCross(x.m_fX - m2.m_fX, x.m_fY - m2.m_fY, N.m_fX - x.m_fX, N.m_fY - x.m_fY));
                const int b = zpathSign(zpathCross(N.m_fX - x.m_fX, N.m_fY - x.m_fY, p1.m_fX - N.m_fX, p1.m_fY - N.m_fY));
                if (a != b) continue;
            }
            // The same edge seen from its other end. The turns are still taken in index order, so
            // both directions reach the same verdict.
            if (int64_t(x.m_lNodeId) == int64_t(N.m_lNodeId) + 1 && j >= 1 && j + 3 <= n) {
                const SNDNode& m1 = *pSurface->GetNode(j - 1);
                const SNDNode& p2 = *pSurface->GetNode(j + 2);
                const int a = zpathSign(zpathCross(N.m_fX - m1.m_fX, N.m_fY - m1.m_fY, x.m_fX - N.m_fX, x.m_fY - N.m_fY));
                const int b = zpathSign(zpathCross(x.m_fX - N.m_fX, x.m_fY - N.m_fY, p2.m_fX - x.m_fX, p2.m_fY - x.m_fY));
                if (a != b) continue;
            }
            if (!IsVisible(x, N)) continue;
            pOut->Append(pNode);
        }
    }
}

// Points arrive surface by surface, not sorted by distance from a, and the caller must release
// them with FreeCollectedNodes.
void SNDZone::CollectWallCrossings(const SNDNode& a, const SNDNode& b, CPointerVector<SNDNode*>* pOut) const {
    for (uint32_t s = 0; s < m_oSurfaces.GetCount(); ++s) m_oSurfaces[s]->CollectCrossings(a, b, pOut);
}

// Meant for the copies made by CollectWallCrossings; the vector is left empty but keeps its
// storage.
void SNDZone::FreeCollectedNodes(CPointerVector<SNDNode*>* pNodes) {
    pNodes->DestroyItems([](SNDNode* p) {
        p->~SNDNode();
        SND_fn_vFreeSnd(p);
    });
}

bool SNDZone::WalkShortestPath(const SNDNode* a, const SNDNode* b, CPointerVector<SNDNode*>* pOut) const {
    // Equal ids give a path of one node, not the same node twice.
    if (a->m_lNodeId == b->m_lNodeId) return pOut->Append(const_cast<SNDNode*>(a));
    // The hops are read from data: a hop to no node of the zone, or more hops
    // than the zone has nodes (a cycle), gives no path.
    CPointerVector<SNDNode*> oHops;
    int32_t lCurrent = a->m_lNodeId;
    for (uint32_t ulHops = 0;; ++ulHops) {
        const int32_t lNext = m_oShortestPaths.GetNextHop(lCurrent, b->m_lNodeId);
        // A missing next hop ends the walk like an arrival does, and b is then joined directly to
        // the last node reached.
        if (lNext == b->m_lNodeId || lNext == SND_k_lNoId) break;
        SNDNode* pNode = ulHops < m_ulNodeCount ? GetNodeById(lNext) : nullptr;
        if (!pNode || !oHops.Append(pNode)) return false;
        lCurrent = lNext;
    }
    // Room for the hops and both ends is secured first, so a failed allocation leaves pOut as it
    // was instead of half filled.
    if (!pOut->Reserve(pOut->GetCount() + oHops.GetCount() + 2)) return false;
    pOut->Append(const_cast<SNDNode*>(a));
    for (uint32_t i = 0; i < oHops.GetCount(); ++i) pOut->Append(oHops[i]);
    pOut->Append(const_cast<SNDNode*>(b));
    return true;
}

// Returns the path length, infinity when the best total exceeds the reception distance, or -1 when
// no path is given; callers must tell these apart before using the number.
float SNDZone::FindPathBetweenDescs(CInfoDesc* pA, CInfoDesc* pB, CPointerVector<SNDNode*>* pOut,
                                    CPointerVector<SNDNode*>* pSecond, float* pfSecondLength) {
    const SNDReachRecord* pRa = pA->GetAttributes(this);
    const SNDReachRecord* pRb = pB->GetAttributes(this);
    ZpathBest oBest;
    if (pRa && pRb) {
        for (uint32_t i = 0; i < pRa->oNodes.GetCount(); ++i) {
            SNDNode* pI = pRa->oNodes[i];
            for (uint32_t j = 0; j < pRb->oNodes.GetCount(); ++j) {
                SNDNode* pJ = pRb->oNodes[j];
                float fLength = 0.f;
                // Both points may reach the same node; the table is not asked then and the middle
                // part is 0.
                if (pI->m_lNodeId != pJ->m_lNodeId) {
                    const SNDShortestPathEntry* e = m_oShortestPaths.Find(pI->m_lNodeId, pJ->m_lNodeId);
                    if (!e) continue;
                    fLength = e->fLength;
                }
                // The total runs from point to point: 2 to reach pI, 5 from the table and 1 from
                // pJ make 8.
                oBest.Offer(fLength + pRa->oDistances[i] + pRb->oDistances[j], pI, pJ);
            }
        }
    }
    const bool bNoBest = oBest.pBestA == nullptr;
    const float R = m_fReceptionDistance;
    if (R < SND_k_fPropagationInfinity) {
        // With a finite reception distance and no node pair, the straight distance decides: within
        // R gives -1, beyond it the next test gives infinity, as fBest is still infinite.
        if (bNoBest && pA->m_oNode.Distance(pB->m_oNode) <= R) return -1.f;
        if (R < oBest.fBest) return SND_k_fPropagationInfinity;
    } else if (bNoBest) {
        return -1.f;
    }
    if (!WalkShortestPath(oBest.pBestA, oBest.pBestB, pOut)) return -1.f;
    // The second path is optional and its failure does not affect the result. pfSecondLength is
    // written only when that path was walked, so callers must preset it.
    if (pSecond && oBest.pSecondA && WalkShortestPath(oBest.pSecondA, oBest.pSecondB, pSecond) && pfSecondLength)
        *pfSecondLength = oBest.fSecond;
    return oBest.fBest;
}

// Works like FindPathBetweenDescs but gathers the reached nodes anew on each call, ignores the
// reception distance and reports no path as infinity, never -1.
float SNDZone::FindPathBetweenPoints(const SNDNode& a, const SNDNode& b, CPointerVector<SNDNode*>* pOut,
                                     CPointerVector<SNDNode*>* pSecond, float* pfSecondLength) const {
    CPointerVector<SNDNode*> oNearA, oNearB;
    GetNodesInReach(a, SND_k_fPropagationInfinity, &oNearA);
    GetNodesInReach(b, SND_k_fPropagationInfinity, &oNearB);
    ZpathBest oBest;
    for (uint32_t i = 0; i < oNearA.GetCount(); ++i) {
        SNDNode* pI = oNearA[i];
        for (uint32_t j = 0; j < oNearB.GetCount(); ++j) {
            SNDNode* pJ = oNearB[j];
            const SNDShortestPathEntry* e =
                pI->m_lNodeId == pJ->m_lNodeId ? nullptr : m_oShortestPaths.Find(pI->m_lNodeId, pJ->m_lNodeId);
            // Pairs with the same node are skipped here, so a path always joins two different
            // nodes.
            if (!e) continue;
            oBest.Offer(e->fLength + a.Distance(*pI) + b.Distance(*pJ), pI, pJ);
        }
    }
    if (!oBest.pBestA) return SND_k_fPropagationInfinity;
    if (!WalkShortestPath(oBest.pBestA, oBest.pBestB, pOut)) return SND_k_fPropagationInfinity;
    if (pSecond && oBest.pSecondA && oBest.fSecond < SND_k_fPropagationInfinity &&
        WalkShortestPath(oBest.pSecondA, oBest.pSecondB, pSecond) && pfSecondLength)
        *pfSecondLength = oBest.fSecond;
    return oBest.fBest;
}
