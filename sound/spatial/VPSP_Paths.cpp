// Path search between a propagated object and the micro.
#include "sound/spatial/detail/VPSP_Paths.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "sound/include/SNDinclude.h"
#include "sound/spatial/detail/VPSP_Manager.h"
#include "sound/spatial/detail/VPSP_Obstruction.h"

namespace {

using VppathNodes = std::vector<SNDNode*>;

// Positive when b lies counter-clockwise from a. Placing a crossing uses its sign to tell sides
// and its ratios to find where lines meet.
float vppathCross(const CPoint2D& a, const CPoint2D& b) { return a.x * b.y - a.y * b.x; }
CPoint2D vppathPoint(const SNDNode& n) { return {n.m_fX, n.m_fY}; }
int vppathZoneId(const SNDZone* z) { return z ? z->GetZoneId() : -1; }
// Narrowed to int to suit the %d in the messages. It can lose the upper half of a 64-bit pointer,
// so it serves for display, not for lookup.
int vppathHandle(const void* p) { return static_cast<int>(reinterpret_cast<intptr_t>(p)); }
int vppathObjectId(const SoundObjectDesc* p) { return vppathHandle(p->m_pGameObject); }

// Negative values, NaN and the infinity constant all count as not found.
bool vppathFound(float f) { return f >= 0.f && f < SND_k_fPropagationInfinity; }

void vppathReport(const char* sz) { SND_fn_vDisplayErrorEx(SND_k_ulErrWarning, sz, 8); }

// A path owns its nodes: every node it lists is a copy.
SNDNode* vppathCopy(const SNDNode* p) {
    auto* n = new SNDNode(*p);
    // Set by hand so that the copy names the same owner whatever the copy constructor does with
    // that field.
    n->m_pOwner = p->m_pOwner;
    return n;
}

// Path [object, inner nodes..., micro] with its length.
void vppathSet(SNDPropagationPath* pPath, SNDNode* pObject, const CPointerVector<SNDNode*>* pInner, SNDNode* pMicro,
               float fLength) {
    // The old nodes go first, so the arguments must not be nodes of this same path.
    VPSP_fn_vClearPath(pPath);
    pPath->oNodes.Append(vppathCopy(pObject));
    if (pInner)
        for (uint32_t i = 0; i < pInner->GetCount(); ++i) pPath->oNodes.Append(vppathCopy((*pInner)[i]));
    pPath->oNodes.Append(vppathCopy(pMicro));
    pPath->fLength = fLength;
}

// The zone path between the two descriptors as a path; false (length 1e30)
// when the zone has none.
bool vppathThroughZone(SNDZone* pZone, SoundObjectDesc* pObject, SoundMicroDesc* pMicro, SNDPropagationPath* pPath) {
    CPointerVector<SNDNode*> oInner;
    const float f = pZone->FindPathBetweenDescs(pObject, pMicro, &oInner, nullptr, nullptr);
    if (!vppathFound(f)) {
        // A failed search still leaves a two-node path. Later steps tell failure by the infinite
        // length, not by an empty node list.
        vppathSet(pPath, &pObject->m_oNode, nullptr, &pMicro->m_oNode, SND_k_fPropagationInfinity);
        return false;
    }
    vppathSet(pPath, &pObject->m_oNode, &oInner, &pMicro->m_oNode, f);
    return true;
}

void vppathReportStacked(SoundObjectDesc* o, SoundMicroDesc* m) {
    char sz[512];
    // snprintf cuts longer text to the buffer and still ends it with a zero.
    std::snprintf(sz, sizeof sz,
                  "No path has been found between the following two points:\n\n    - "
                  "SoundObject(Id=%d,x=%f,y=%f,z=%f,ZoneId=%d,ZoneHandle=%d)\n    - "
                  "Micro(x=%f,y=%f,z=%f,ZoneId=%d,ZoneHandle=%d)\n\nThe sound object or the micro may be enclosed "
                  "inside a closed surface.",
                  vppathObjectId(o), double(o->m_oNode.m_fX), double(o->m_oNode.m_fY), double(o->m_fHeight),
                  vppathZoneId(o->m_pZone), vppathHandle(o->m_pZone), double(m->m_oNode.m_fX),
                  double(m->m_oNode.m_fY), double(m->m_fHeight), vppathZoneId(m->m_pZone), vppathHandle(m->m_pZone));
    vppathReport(sz);
}

bool vppathOutOfRange(const SoundObjectDesc* o, const SoundMicroDesc* m) {
    // m_fRange is compared with the squared distance directly, without squaring it here.
    return o->m_oNode.SquaredDistance(m->m_oNode) > o->m_fRange;
}

// ---- Same zone ---------------------------------------------------------------------------------------

void vppathSameZone(SoundMicroDesc* m, SoundObjectDesc* o) {
    // The first path runs in the shared zone. For an extern zone near its boundary in height, a
    // second path is sought in the adjacent stacked zone and blended in, so the sound does not
    // switch abruptly when the micro changes level.
    SNDZone* z = o->m_pZone;
    if (!vppathThroughZone(z, o, m, &o->m_oFirst)) {
        char sz[512];
        std::snprintf(sz, sizeof sz,
                      "No path has been found between the following two points:\n\n    - "
                      "SoundObject(Id=%d,x=%f,y=%f,z=%f,ZoneId=%d)\n    - Micro(x=%f,y=%f,z=%f,ZoneId=%d)\n\nThe sound "
                      "object or the micro may be enclosed inside a closed surface.",
                      vppathObjectId(o), double(o->m_oNode.m_fX), double(o->m_oNode.m_fY), double(o->m_fHeight),
                      vppathZoneId(z), double(m->m_oNode.m_fX), double(m->m_oNode.m_fY), double(m->m_fHeight),
                      vppathZoneId(m->m_pZone));
        vppathReport(sz);
    }
    if (!z->m_bIsExtern) {
        o->m_fSecondWeight = 0.f;
        return;
    }
    const float h = m->m_fHeight;
    const float fO = z->GetBoundaryDistance(h);
    // From a distance of 1 on there is no blending. The second path and weight keep the cleared
    // state set by VPSP_fn_lSearchObjectPaths, on which this early return depends.
    if (!(fO < 1.f)) return;
    SNDZone* t = z->GetAdjacentStackedZone(h);
    if (!t) return;
    // Both descriptors are about to be searched in t instead of their own zone, so what they
    // cached must not carry over.
    o->InvalidateCache();
    m->InvalidateCache();
    // Out of range, a straight line stands in and the zone search is spared.
    if (vppathOutOfRange(o, m) || t->IsVisible(o->m_oNode, m->m_oNode)) {
        vppathSet(&o->m_oSecond, &o->m_oNode, nullptr, &m->m_oNode, o->m_oNode.Distance(m->m_oNode));
    } else if (!vppathThroughZone(t, o, m, &o->m_oSecond)) {
        vppathReportStacked(o, m);
    }
    // Rises from 0 at distance 1 to a half at the boundary itself: fO = 0.2 gives 0.8 * 0.5 = 0.4.
    o->m_fSecondWeight = (1.f - fO) * 0.5f;
}

// ---- Stacked extern zones ----------------------------------------------------------------------------

void vppathStacked(SoundMicroDesc* m, SoundObjectDesc* o) {
    SNDZone* zo = o->m_pZone;
    SNDZone* zm = m->m_pZone;
    // Both ends are searched in one reference zone: the micro's when the object's zone is not
    // above it, else the object's. The height used further down belongs to the descriptor standing
    // in that zone.
    const bool bMicroRef = zo->IsNotAbove(zm);
    SNDZone* r = bMicroRef ? zm : zo;
    const float h = bMicroRef ? m->m_fHeight : o->m_fHeight;
    // Only the descriptor from the other zone is searched away from home, so only its cache is
    // dropped.
    if (bMicroRef)
        o->InvalidateCache();
    else
        m->InvalidateCache();
    const bool bOut = vppathOutOfRange(o, m);
    const bool bStraight = bOut || r->IsVisible(o->m_oNode, m->m_oNode);
    const float fStraight = o->m_oNode.Distance(m->m_oNode);
    if (bStraight)
        vppathSet(&o->m_oFirst, &o->m_oNode, nullptr, &m->m_oNode, fStraight);
    else if (!vppathThroughZone(r, o, m, &o->m_oFirst))
        vppathReportStacked(o, m);

    const float fO = r->GetBoundaryDistance(h);
    // As in the same-zone case, no second path is made away from the boundary, and the weight
    // stays at the 0 set before the search.
    if (!(fO < 1.f)) return;
    SNDZone* t = r->GetAdjacentStackedZone(h);
    if (!t) return;
    o->InvalidateCache();
    m->InvalidateCache();
    if (bOut || t->IsVisible(o->m_oNode, m->m_oNode)) {
        // Both zones would give the same straight line, so a second path would add nothing.
        if (bStraight) {
            o->m_fSecondWeight = 0.f;
            return;
        }
        vppathSet(&o->m_oSecond, &o->m_oNode, nullptr, &m->m_oNode, fStraight);
        // The second path is straight and usable here. If the first one failed, the second takes
        // the full weight of 1 instead of sharing.
        o->m_fSecondWeight = o->m_oFirst.fLength < SND_k_fPropagationInfinity ? (1.f - fO) * 0.5f : 1.f;
        return;
    }
    if (!vppathThroughZone(t, o, m, &o->m_oSecond)) vppathReportStacked(o, m);
    // A failed second path gets weight 0, so that its infinite length cannot enter a blend.
    o->m_fSecondWeight = o->m_oSecond.fLength < SND_k_fPropagationInfinity ? (1.f - fO) * 0.5f : 0.f;
}

// ---- Through portals ---------------------------------------------------------------------------------

// The portals of a zone and, for an extern zone, of the zones stacked with it.
void vppathGatherPortals(const SNDZone* z, CPointerVector<SNDPortal*>* pOut) {
    for (uint32_t i = 0; i < z->m_oPortals.GetCount(); ++i) pOut->Append(z->m_oPortals[i]);
    if (z->m_bIsExtern) z->CollectStackedPortals(pOut);
    // A portal listed twice would be searched, reported and paired twice.
    SNDPortal::RemoveDuplicates(pOut);
}

// A descriptor's way to a portal in its zone: length and in-zone nodes.
struct VppathLeg {
    // Infinity means the portal was not reached. The nodes are borrowed from the zone search; a
    // path that uses them makes its own copies.
    float fLength = SND_k_fPropagationInfinity;
    VppathNodes oNodes;
};

VppathLeg vppathLeg(SNDZone* z, CInfoDesc* pDesc, SNDPortal* p) {
    VppathLeg r;
    // A portal in plain view needs no inner nodes: the leg is the straight distance to its centre.
    if (z->IsVisible(pDesc->m_oNode, p->m_oCentre)) {
        r.fLength = pDesc->m_oNode.Distance(p->m_oCentre);
        return r;
    }
    CPointerVector<SNDNode*> o;
    const float f = z->FindPathBetweenDescs(pDesc, p, &o, nullptr, nullptr);
    if (vppathFound(f)) {
        r.fLength = f;
        // The nodes run from the descriptor towards the portal, which is why the micro's are later
        // walked backwards.
        r.oNodes.assign(o.GetItems(), o.GetItems() + o.GetCount());
    }
    return r;
}

struct VppathPair {
    // Positions in the two portal lists of the search, with -1 while no pair has been accepted.
    int32_t lFrom = -1, lTo = -1;
    float fTotal = SND_k_fPropagationInfinity;
};

// A route through the portal sequence from C to D.
struct VppathRoute {
    // The parts of a path before assembly. oObjectNodes runs from the object to its portal,
    // oMicroNodes from the micro to its portal, and oNodes holds what lies between the portals;
    // all are borrowed pointers.
    float fLength = SND_k_fPropagationInfinity;
    VppathNodes oObjectNodes, oMicroNodes, oNodes;
    std::vector<SNDPortal*> oPortals;
};

// Follows the table from C to D; false when the table does not lead there.
bool vppathBuildRoute(const SNDPortalPathTable& oTable, SNDPortal* c, SNDPortal* d, VppathRoute* pOut) {
    // Two passes: the first lists the portals by asking the table for the next one towards d, the
    // second collects the nodes between neighbours. When c is d no hop is made and the list holds
    // that one portal. After a false result pOut may be half filled and must not be used.
    pOut->oPortals.push_back(c);
    SNDPortal* p = c;
    // A route never visits a portal twice: the table size bounds the walk.
    for (uint32_t ulGuard = 0; p != d; ++ulGuard) {
        const SNDRoute* r = oTable.GetRoute(p, d);
        // Besides a missing entry, this stops a portal that leads to itself and a table whose
        // entries go in circles.
        if (!r || !r->pNextPortal || r->pNextPortal == p || ulGuard > oTable.GetCount()) return false;
        p = r->pNextPortal;
        pOut->oPortals.push_back(p);
    }
    for (size_t k = 0; k + 1 < pOut->oPortals.size(); ++k) {
        const SNDRoute* r = oTable.GetRoute(pOut->oPortals[k], pOut->oPortals[k + 1]);
        if (!r) return false;
        // Each hop leaves out its last node. The final portal is added by the callers as the
        // crossing.
        for (uint32_t i = 0; i + 1 < r->oNodes.GetCount(); ++i) pOut->oNodes.push_back(r->oNodes[i]);
    }
    return true;
}

// Assembles a path from a route: object, its in-zone nodes, the route's nodes,
// the crossing of the last portal, the micro's in-zone nodes back, the micro.
// Returns the index of the crossing node.
uint32_t vppathAssemble(SoundObjectDesc* o, SoundMicroDesc* m, const VppathRoute& r, SNDPropagationPath* pPath,
                        SNDNode* pSecondCrossing) {
    // The order matters: the full node list is laid out first with the crossing at the portal's
    // centre, then the crossing is moved, which needs both neighbours, and last the leg after it
    // is checked against walls.
    SNDPortal* pLast = r.oPortals.back();
    SNDNode& rCross = pPath->oCrossing;
    rCross = pLast->m_oCentre;
    rCross.m_pZone = SNDNode::OnPortalZone();
    rCross.m_pOwner = pLast;
    rCross.m_lOpeningId = pLast->m_lOpeningId;
    VPSP_fn_vClearPath(pPath);
    pPath->oNodes.Append(vppathCopy(&o->m_oNode));
    for (SNDNode* p : r.oObjectNodes) pPath->oNodes.Append(vppathCopy(p));
    for (SNDNode* p : r.oNodes) pPath->oNodes.Append(vppathCopy(p));
    const uint32_t k = pPath->oNodes.GetCount();
    SNDNode* pCrossNode = vppathCopy(&rCross);
    pPath->oNodes.Append(pCrossNode);
    // Backwards, because the micro's leg was searched from the micro to the portal while the path
    // runs towards the micro.
    for (size_t i = r.oMicroNodes.size(); i-- > 0;) pPath->oNodes.Append(vppathCopy(r.oMicroNodes[i]));
    pPath->oNodes.Append(vppathCopy(&m->m_oNode));
    // The total found by the search. Moving the crossings or going round a wall below does not
    // change it.
    pPath->fLength = r.fLength;
    // Both neighbours exist: the object's node comes before index k and the micro's node after it.
    VPSP_fn_vPlaceCrossing(pLast->m_oEnd1, pLast->m_oEnd2, *pPath->oNodes[k - 1], *pPath->oNodes[k + 1], &rCross);
    rCross.m_lOpeningId = pLast->m_lOpeningId;
    *pCrossNode = rCross;
    pCrossNode->m_pOwner = pLast;

    // Done after the last crossing has moved, because that crossing may be the neighbour used to
    // place this one.
    if (pSecondCrossing && r.oPortals.size() >= 2) {
        SNDPortal* q = r.oPortals[r.oPortals.size() - 2];
        for (uint32_t i = 1; i < k; ++i) {
            SNDNode* pAt = pPath->oNodes[i];
            // The portal's node is recognised by having exactly its centre's coordinates, so it
            // must not have been moved before.
            if (pAt->m_fX != q->m_oCentre.m_fX || pAt->m_fY != q->m_oCentre.m_fY) continue;
            *pSecondCrossing = q->m_oCentre;
            VPSP_fn_vPlaceCrossing(q->m_oEnd1, q->m_oEnd2, *pPath->oNodes[i - 1], *pPath->oNodes[i + 1],
                                   pSecondCrossing);
            pSecondCrossing->m_lOpeningId = q->m_lOpeningId;
            pSecondCrossing->m_pOwner = q;
            *pAt = *pSecondCrossing;
            pAt->m_pOwner = q;
            break;
        }
    }

    // The crossing may have moved behind a wall of the micro's zone: go round.
    SNDZone* zm = m->m_pZone;
    SNDNode* pNext = pPath->oNodes[k + 1];
    CPointerVector<SNDNode*> oHits;
    zm->CollectWallCrossings(rCross, *pNext, &oHits);
    bool bBlocked = false;
    // A hit at the next node itself is no obstacle, since a path may well bend at a wall's corner.
    for (uint32_t i = 0; i < oHits.GetCount(); ++i)
        if (!(oHits[i]->m_fX == pNext->m_fX && oHits[i]->m_fY == pNext->m_fY)) bBlocked = true;
    SNDZone::FreeCollectedNodes(&oHits);
    if (bBlocked) {
        CPointerVector<SNDNode*> oAround;
        if (vppathFound(zm->FindPathBetweenPoints(rCross, *pNext, &oAround, nullptr, nullptr))) {
            VppathNodes oAll(pPath->oNodes.GetItems(), pPath->oNodes.GetItems() + pPath->oNodes.GetCount());
            VppathNodes oCopies;
            for (uint32_t i = 0; i < oAround.GetCount(); ++i) oCopies.push_back(vppathCopy(oAround[i]));
            // Inserted after the crossing, so the index k returned to the caller stays right.
            oAll.insert(oAll.begin() + k + 1, oCopies.begin(), oCopies.end());
            // Relies on Clear() dropping the pointers without deleting the nodes, as the same
            // nodes go straight back in.
            pPath->oNodes.Clear();
            for (SNDNode* p : oAll) pPath->oNodes.Append(p);
        }
    }
    return k;
}

// bObject picks the wording; lObjectId is printed only in the object's message, so the micro's
// call passes 0.
void vppathReportPortalLeg(CInfoDesc* pDesc, float fHeight, SNDZone* z, SNDPortal* p,
                           int32_t lObjectId, bool bObject) {
    char sz[512];
    if (bObject)
        std::snprintf(sz, sizeof sz,
                      "No path has been found between the following two points:\n\n    - "
                      "SoundObject(Id=%d,x=%f,y=%f,z=%f,ZoneId=%d, ZoneHandle=%d)\n    - Portal(Id=%d)\n\nThe sound "
                      "object or the portal may be enclosed inside a closed surface.",
                      lObjectId, double(pDesc->m_oNode.m_fX), double(pDesc->m_oNode.m_fY), double(fHeight),
                      vppathZoneId(z), vppathHandle(z), p->m_lOpeningId);
    else
        std::snprintf(sz, sizeof sz,
                      "No path has been found between the following two points:\n\n    - "
                      "Micro(x=%f,y=%f,z=%f,ZoneId=%d,ZoneHandle=%d)\n    - Portal(Id=%d)\n\nThe micro or the portal "
                      "may be enclosed inside a closed surface.",
                      double(pDesc->m_oNode.m_fX), double(pDesc->m_oNode.m_fY), double(fHeight), vppathZoneId(z),
                      vppathHandle(z), p->m_lOpeningId);
    vppathReport(sz);
}

// Tries each pair of a portal near the object and one near the micro, adding leg, table route and
// leg. The shortest pair becomes the first path; a second of nearly the same length may become the
// second path. Returns false before touching the object's paths when no route exists.
bool vppathPortalSearch(const VPSP_tdstSearchContext& c, SoundObjectDesc* o) {
    SoundMicroDesc* m = c.pMicro;
    SNDZone* zo = o->m_pZone;
    SNDZone* zm = m->m_pZone;
    if (!c.pTable) return false;
    CPointerVector<SNDPortal*> oFrom, oTo;
    vppathGatherPortals(zo, &oFrom);
    vppathGatherPortals(zm, &oTo);
    std::vector<VppathLeg> oObjectLegs, oMicroLegs;
    for (uint32_t i = 0; i < oFrom.GetCount(); ++i) {
        // One leg per portal, kept even when unreachable, so that a leg and its portal share the
        // same index.
        oObjectLegs.push_back(vppathLeg(zo, o, oFrom[i]));
        if (!vppathFound(oObjectLegs.back().fLength))
            vppathReportPortalLeg(o, o->m_fHeight, zo, oFrom[i], vppathObjectId(o), true);
    }
    for (uint32_t j = 0; j < oTo.GetCount(); ++j) {
        oMicroLegs.push_back(vppathLeg(zm, m, oTo[j]));
        if (!vppathFound(oMicroLegs.back().fLength))
            vppathReportPortalLeg(m, m->m_fHeight, zm, oTo[j], 0, false);
    }
    VppathPair oBest, oSecond;
    for (uint32_t i = 0; i < oFrom.GetCount(); ++i) {
        for (uint32_t j = 0; j < oTo.GetCount(); ++j) {
            const SNDRoute* r = c.pTable->GetRoute(oFrom[i], oTo[j]);
            if (!r) continue;
            const float fTotal = oMicroLegs[j].fLength + oObjectLegs[i].fLength + r->fLength;
            // An unreachable leg brings the total to infinity or more, so it fails here without a
            // test of its own. On equal totals the first pair found stays.
            if (!(fTotal < oBest.fTotal)) continue;
            // Two different portals that share the object's zone would lead the path out of that
            // zone and back in; going straight to the second portal covers that case.
            if (oFrom[i] != oTo[j] && oFrom[i]->GetCommonZone(oTo[j]) == zo) continue;
            // Keeps the pair just beaten, so the order of the pairs matters: totals 10, 8, 9 leave
            // 8 as best and 10 as second.
            if (oBest.lFrom >= 0) oSecond = oBest;
            oBest = {int32_t(i), int32_t(j), fTotal};
        }
    }
    if (oBest.lFrom < 0 || !(oBest.fTotal < SND_k_fPropagationInfinity)) return false;

    VppathRoute oFirst;
    if (!vppathBuildRoute(*c.pTable, oFrom[uint32_t(oBest.lFrom)], oTo[uint32_t(oBest.lTo)], &oFirst)) return false;
    oFirst.fLength = oBest.fTotal;
    oFirst.oObjectNodes = oObjectLegs[uint32_t(oBest.lFrom)].oNodes;
    oFirst.oMicroNodes = oMicroLegs[uint32_t(oBest.lTo)].oNodes;

    VppathRoute oSecondRoute;
    // The route is built last, after the cheap tests have shown that a second pair exists, is
    // reachable and is close enough in length to be heard.
    bool bSecond = oSecond.lFrom >= 0 && oSecond.fTotal < SND_k_fPropagationInfinity &&
                   oBest.fTotal > oSecond.fTotal * VPSP_k_fSecondRouteRatio &&
                   vppathBuildRoute(*c.pTable, oFrom[uint32_t(oSecond.lFrom)], oTo[uint32_t(oSecond.lTo)],
                                    &oSecondRoute);
    if (bSecond) {
        // A second route that turns back through either end's zone is the
        // first one again seen differently.
        for (size_t k = 0; k + 1 < oSecondRoute.oPortals.size() && bSecond; ++k) {
            // The zone between two successive portals is one the route passes through.
            const SNDZone* z = oSecondRoute.oPortals[k]->GetCommonZone(oSecondRoute.oPortals[k + 1]);
            if (z == zo || z == zm) bSecond = false;
        }
        const VppathNodes& n = oSecondRoute.oNodes;
        if (bSecond && n.size() >= 2 && n[n.size() - 2]->m_pZone == zm) bSecond = false;
    }

    o->m_bThroughPortals = 1;
    o->m_pLastPortal = oFirst.oPortals.back();
    // Only the first route records the crossing of the portal before its last; the second passes
    // null for it.
    const uint32_t k = vppathAssemble(o, m, oFirst, &o->m_oFirst, &o->m_oFirstBeforeLast);
    // Must follow the assembly: the height depends on the final node list and on the crossing's
    // index in it.
    o->m_oFirst.fApparentHeight =
        VPSP_fn_fApparentHeight(*o->m_pLastPortal, o->m_oFirst.oNodes.GetItems(), o->m_oFirst.oNodes.GetCount(), k,
                                o->m_fHeight, o->m_oFirst.fLength, m->m_fHeight);
    if (bSecond) {
        oSecondRoute.fLength = oSecond.fTotal;
        oSecondRoute.oObjectNodes = oObjectLegs[uint32_t(oSecond.lFrom)].oNodes;
        oSecondRoute.oMicroNodes = oMicroLegs[uint32_t(oSecond.lTo)].oNodes;
        const uint32_t k2 = vppathAssemble(o, m, oSecondRoute, &o->m_oSecond, nullptr);
        o->m_oSecond.fApparentHeight = VPSP_fn_fApparentHeight(
            *oSecondRoute.oPortals.back(), o->m_oSecond.oNodes.GetItems(), o->m_oSecond.oNodes.GetCount(), k2,
            o->m_fHeight, o->m_oSecond.fLength, m->m_fHeight);
        // Left at 0 when there is no second route, as set before the search.
        o->m_fSecondWeight = VPSP_fn_fSecondRouteWeight(o->m_oFirst.fLength, o->m_oSecond.fLength);
    }
    return true;
}

}  // namespace

float VPSP_fn_fSecondRouteWeight(float fFirst, float fSecond) {
    // The same ratio test that lets a second route in, so the weight starts from 0 at the
    // threshold and does not jump.
    if (!(fSecond < SND_k_fPropagationInfinity) || !(fFirst > VPSP_k_fSecondRouteRatio * fSecond)) return 0.f;
    // Grows with the ratio of the lengths: 90 against 100 gives (0.9 - ratio) * scale, and equal
    // lengths give the largest share, (1 - ratio) * scale.
    return (fFirst / fSecond - VPSP_k_fSecondRouteRatio) * VPSP_k_fSecondRouteScale;
}

// Puts the node where the line from a to b passes the portal, or at the nearer end if it misses.
// Portal (0,0)-(0,2), a (-1,1), b (1,1): t = 2/4 = 0.5, u = 0.5, and the crossing is (0,1).
void VPSP_fn_vPlaceCrossing(const SNDNode& e1, const SNDNode& e2, const SNDNode& a, const SNDNode& b, SNDNode* pNode) {
    const CPoint2D p1 = vppathPoint(e1), p2 = vppathPoint(e2);
    const CPoint2D dir = p2 - p1;
    CPoint2D pa = vppathPoint(a);
    const CPoint2D pb = vppathPoint(b);
    const bool bSideA = vppathCross(dir, pa - p1) >= 0.f;
    const bool bSideB = vppathCross(dir, pb - p1) >= 0.f;
    if (bSideA == bSideB) {
        // Both on one side: the way in bounces off the portal's line.
        const float fLen2 = dir.SquaredLength();
        // a is mirrored in the portal's line so that the segment to b crosses it: for a portal
        // along x = 0, a (1,1) becomes (-1,1). A portal of no length has no direction, so its
        // first end serves as the mirror point.
        const CPoint2D oProj = fLen2 > 0.f ? p1 + dir * ((pa - p1).Dot(dir) / fLen2) : p1;
        pa = oProj * 2.f - pa;
    }
    const CPoint2D r = pb - pa;
    const float fDen = vppathCross(r, dir);
    // The answer when the line runs parallel to the portal or the portal has no length.
    CPoint2D oOut = p1;
    if (fDen != 0.f) {
        const float t = vppathCross(p1 - pa, dir) / fDen;  // along a-b
        const float u = vppathCross(p1 - pa, r) / fDen;    // along the portal
        if (t >= 0.f && t <= 1.f && u >= 0.f && u <= 1.f) {
            oOut = pa + r * t;
        } else {
            // u tells how far along the portal the lines meet. For a portal (0,0)-(0,2), u = 1.5
            // means (0,3), and the nearer end (0,2) is taken.
            const CPoint2D oMeet = p1 + dir * u;
            oOut = (oMeet - p1).SquaredLength() <= (oMeet - p2).SquaredLength() ? p1 : p2;
        }
    }
    pNode->m_fX = oOut.x;
    pNode->m_fY = oOut.y;
    // VPSP_fn_fCornerObstruction reads this mark: a door at such a node is treated as passed,
    // never as skirted.
    pNode->m_pZone = SNDNode::OnPortalZone();
}

// If the straight line from object to micro goes through the opening in height, the object's own
// height stands. Otherwise the sound is aimed through the nearer edge of the opening and carried
// on to the full path length.
float VPSP_fn_fApparentHeight(const SNDPortal& oPortal, SNDNode* const* ppNodes, uint32_t ulCount, uint32_t ulCrossing,
                              float fObjectHeight, float fLength, float fMicroHeight) {
    if (ulCrossing >= ulCount) return fObjectHeight;
    // Length from the opening to the micro, starting with the crossing's offset from the portal's
    // centre.
    float d = oPortal.m_oCentre.Distance(*ppNodes[ulCrossing]);
    for (uint32_t i = ulCrossing; i + 1 < ulCount; ++i) d += ppNodes[i]->Distance(*ppNodes[i + 1]);
    // The vertical section unfolded along the path: the opening stands at 0,
    // the micro at d and the object at d - L.
    const float fTop = oPortal.m_fTop, fBottom = oPortal.m_fBottom;
    const float x0 = d - fLength;
    float y0 = fObjectHeight;  // where the object-micro line meets the opening's line
    bool bMeets = false;
    if (fLength != 0.f) {
        // Height of the object-micro line at the opening. Object 0, micro 1, length 10, d = 4: x0
        // = -6 and y0 = 0 + 1 * 6 / 10 = 0.6.
        y0 = fObjectHeight + (fMicroHeight - fObjectHeight) * (0.f - x0) / fLength;
        bMeets = x0 <= 0.f && d >= 0.f;
    }
    // Sorted here, so top and bottom may be given in either order.
    const float fLow = fBottom < fTop ? fBottom : fTop, fHigh = fBottom < fTop ? fTop : fBottom;
    if (bMeets && y0 >= fLow && y0 <= fHigh) return fObjectHeight;
    const float fLimit = std::fabs(y0 - fTop) <= std::fabs(y0 - fBottom) ? fTop : fBottom;
    const float fRatio = d == 0.f ? 1.f : fLength / d;
    // Extends the line from the micro over the edge. With y0 = 0.6 and an opening from 2 to 3 the
    // edge is 2, the ratio 10 / 4 = 2.5, and the result 1 + (2 - 1) * 2.5 = 3.5.
    return fMicroHeight + (fLimit - fMicroHeight) * fRatio;
}

// Resets the object, then chooses by zones: the same one, two stacked extern ones, or a search
// through portals. Returns 1 when the first path has a finite length.
int32_t VPSP_fn_lSearchObjectPaths(const VPSP_tdstSearchContext& oContext, SoundObjectDesc* pObject) {
    SoundMicroDesc* m = oContext.pMicro;
    // Returns before anything is reset, so the object keeps the paths of its last search.
    if (!m || !pObject->m_pZone || !m->m_pZone) {
        vppathReport("An invalid zone was given");
        return 0;
    }
    VPSP_fn_vClearPath(&pObject->m_oFirst);
    VPSP_fn_vClearPath(&pObject->m_oSecond);
    // The branches below return early in several places and count on this 0 standing for "no
    // second path".
    pObject->m_fSecondWeight = 0.f;
    pObject->m_bThroughPortals = 0;
    SNDZone* zo = pObject->m_pZone;
    SNDZone* zm = m->m_pZone;
    if (zo == zm) {
        vppathSameZone(m, pObject);
    } else if (zo->m_bIsExtern && zm->m_bIsExtern && zm->IsStackedWith(zo)) {
        vppathStacked(m, pObject);
    } else if (!vppathPortalSearch(oContext, pObject)) {
        char sz[512];
        std::snprintf(sz, sizeof sz,
                      "There is no path connecting the micro (x=%f,y=%f,Height=%f,ZoneId=%d,ZoneHandle=%d) and a "
                      "sound object (Id=%d,x=%f,y=%f,Height=%f,ZoneId=%d,ZoneHandle=%d).",
                      double(m->m_oNode.m_fX), double(m->m_oNode.m_fY), double(m->m_fHeight), vppathZoneId(zm),
                      vppathHandle(zm), vppathObjectId(pObject), double(pObject->m_oNode.m_fX),
                      double(pObject->m_oNode.m_fY), double(pObject->m_fHeight), vppathZoneId(zo), vppathHandle(zo));
        vppathReport(sz);
        pObject->m_bThroughPortals = 0;
        // The infinite length is what the result and mute steps look at to silence the object.
        vppathSet(&pObject->m_oFirst, &pObject->m_oNode, nullptr, &m->m_oNode, SND_k_fPropagationInfinity);
        VPSP_fn_vClearPath(&pObject->m_oSecond);
        pObject->m_fSecondWeight = 0.f;
    }
    return pObject->m_oFirst.fLength < SND_k_fPropagationInfinity ? 1 : 0;
}

bool VPSP_fn_bSeesMicroInItsZone(VPSP_Manager* pManager, SoundObjectDesc* pObject) {
    const SoundMicroDesc& m = pManager->m_oSnapshot;
    return pObject->m_pZone && pObject->m_pZone == m.m_pZone && pObject->m_pZone->IsVisible(pObject->m_oNode, m.m_oNode);
}

void VPSP_fn_vComputeRoutes(VPSP_Manager* pManager, SoundObjectDesc* pObject) {
    VPSP_tdstSearchContext oContext;
    oContext.pMicro = &pManager->m_oSnapshot;
    oContext.pTable = &pManager->m_oPortalTable;
    // The return value is not needed, as the first path's length carries the outcome on to the
    // result step.
    VPSP_fn_lSearchObjectPaths(oContext, pObject);
}

namespace {

// A point's way to a portal in its zone, without messages: the straight
// segment when the zone sees it, else the zone's node path.
VppathLeg vppathPointLeg(SNDZone* z, const SNDNode& oPoint, const SNDPortal* p) {
    VppathLeg r;
    if (z->IsVisible(oPoint, p->m_oCentre)) {
        r.fLength = oPoint.Distance(p->m_oCentre);
        return r;
    }
    CPointerVector<SNDNode*> o;
    // The nodes run from the point to the portal, so the caller reverses those of the second
    // point.
    const float f = z->FindPathBetweenPoints(oPoint, p->m_oCentre, &o, nullptr, nullptr);
    if (vppathFound(f)) {
        r.fLength = f;
        r.oNodes.assign(o.GetItems(), o.GetItems() + o.GetCount());
    }
    return r;
}

}  // namespace

// Answers a query between two bare points, with no object or messages involved. It uses the same
// leg, pair and route steps as the object search, but leaves the last portal's node at its centre
// instead of moving it.
int32_t VPSP_fn_lFindPointToPointPath(const VPSP_tdstSearchContext& oContext, const CPointerVector<SNDZone*>& oZones,
                                      float fScale, float fX1, float fY1, SNDZone* pZone1, float fX2, float fY2,
                                      SNDZone* pZone2, float* pfLength, float* pfObstruction,
                                      VPSP_tdstPointOpening* pOpenings, uint32_t ulCapacity) {
    *pfLength = SND_k_fPropagationInfinity;
    *pfObstruction = 0.f;
    // Outputs get their defaults before any test, so a call that returns 0 still leaves defined
    // values. pOpenings may be null.
    for (uint32_t i = 0; pOpenings && i < ulCapacity; ++i) pOpenings[i] = {0, 0.f};
    if (!pZone1 || !pZone2) return 0;
    // Both points live on the stack and oPath only borrows pointers, to them and to the zones' and
    // table's nodes, so nothing in it may be deleted or kept after the return.
    SNDNode a(fX1, fY1), b(fX2, fY2);
    a.m_pZone = pZone1;
    b.m_pZone = pZone2;
    VppathNodes oPath;
    float fLength = SND_k_fPropagationInfinity;
    if (pZone1 == pZone2) {
        oPath.push_back(&a);
        if (pZone1->IsVisible(a, b)) {
            fLength = a.Distance(b);
        } else {
            CPointerVector<SNDNode*> o;
            fLength = pZone1->FindPathBetweenPoints(a, b, &o, nullptr, nullptr);
            // Appended without looking at the result; a failed length is turned away by the check
            // further down.
            oPath.insert(oPath.end(), o.GetItems(), o.GetItems() + o.GetCount());
        }
        oPath.push_back(&b);
    } else if (oContext.pTable) {
        CPointerVector<SNDPortal*> oFrom, oTo;
        vppathGatherPortals(pZone1, &oFrom);
        vppathGatherPortals(pZone2, &oTo);
        std::vector<VppathLeg> oLegs1, oLegs2;
        for (uint32_t i = 0; i < oFrom.GetCount(); ++i) oLegs1.push_back(vppathPointLeg(pZone1, a, oFrom[i]));
        for (uint32_t j = 0; j < oTo.GetCount(); ++j) oLegs2.push_back(vppathPointLeg(pZone2, b, oTo[j]));
        // Only the best route is returned: the second best the search may
        // keep has no say in what the query answers.
        VppathPair oBest;
        for (uint32_t i = 0; i < oFrom.GetCount(); ++i)
            for (uint32_t j = 0; j < oTo.GetCount(); ++j) {
                const SNDRoute* r = oContext.pTable->GetRoute(oFrom[i], oTo[j]);
                if (!r) continue;
                const float fTotal = oLegs1[i].fLength + oLegs2[j].fLength + r->fLength;
                if (!(fTotal < oBest.fTotal)) continue;
                // As in the object search, skips pairs that leave the first zone only to enter it
                // again.
                if (oFrom[i] != oTo[j] && oFrom[i]->GetCommonZone(oTo[j]) == pZone1) continue;
                oBest = {int32_t(i), int32_t(j), fTotal};
            }
        VppathRoute oRoute;
        if (oBest.lFrom >= 0 && oBest.fTotal < SND_k_fPropagationInfinity &&
            vppathBuildRoute(*oContext.pTable, oFrom[uint32_t(oBest.lFrom)], oTo[uint32_t(oBest.lTo)], &oRoute)) {
            fLength = oBest.fTotal;
            oPath.push_back(&a);
            const VppathNodes& r1 = oLegs1[uint32_t(oBest.lFrom)].oNodes;
            oPath.insert(oPath.end(), r1.begin(), r1.end());
            oPath.insert(oPath.end(), oRoute.oNodes.begin(), oRoute.oNodes.end());
            oPath.push_back(&oRoute.oPortals.back()->m_oCentre);
            // The last portal's in-zone nodes lead from it to the point.
            const VppathNodes& r2 = oLegs2[uint32_t(oBest.lTo)].oNodes;
            oPath.insert(oPath.end(), r2.rbegin(), r2.rend());
            oPath.push_back(&b);
        }
    }
    if (!vppathFound(fLength)) return 0;
    *pfLength = fLength;
    CSndList<void*> oMet;
    // A path of two nodes has no corner, so a straight view reports no obstruction and lists no
    // doors.
    if (oPath.size() >= 3)
        *pfObstruction = VPSP_fn_fCornerObstruction(oPath.data(), uint32_t(oPath.size()), oZones, fScale, &oMet);
    uint32_t k = 0;
    // Doors beyond the capacity are dropped, and unused entries keep their zeros.
    for (auto* n = oMet.GetHead(); n && pOpenings && k < ulCapacity; n = n->pNext, ++k) {
        const auto* pO = static_cast<const SNDDynamicOpening*>(n->data);
        pOpenings[k] = {pO->ulUserWord, pO->fState};
    }
    oMet.RemoveAll();
    return 1;
}
