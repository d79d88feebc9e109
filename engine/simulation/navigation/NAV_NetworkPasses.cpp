/*
 * Builds the contour sets of a navigation network from navshape outlines, links their corners
 * through way points, and tracks which navshape a game object stands in. The network's list of
 * navshapes ties the first part together: subnavshapes must be listed and outlines set before the
 * sets are computed, since the holes are taken from that list. Way points have to be written
 * before the link passes read them, and the pruning of one-way links belongs after those passes.
 * The update of a navigation object then tests positions against the network's band and outline
 * and reports changes as events.
 */
#include "engine/simulation/navigation/detail/NAV_NetworkPasses.h"

#include <cmath>

#include "engine/foundation/memory/MEM.h"
#include "engine/simulation/navigation/detail/NAV_Containers.h"
#include "engine/simulation/navigation/detail/NAV_NavObject.h"
#include "engine/simulation/navigation/detail/NAV_Navshape.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/foundation/records/object/OBJ_Records.h"

namespace {

// A list slot is a hole when it is null or has its lowest bit set. Such a value must not be
// dereferenced, so this test comes before the cast to a navshape.
bool IsHoleEntry(const void* entry) { return !entry || (reinterpret_cast<uintptr_t>(entry) & 1u); }

void CleanByKind(NAV_st_Navshape* n) {
    if (n->m_uwFlags & NAV_k_NavshapeRefersToOther) NAV_fn_vCleanSubnavshapePieces(NAV_fn_pstPieces(n));
    else NAV_fn_vCleanNavshapePieces(NAV_fn_pstPieces(n));
}

}  // namespace

// Cuts the list down to the navshape itself, so subnavshapes have to be assigned again through
// NAV_fn_vTryToAssignSubnavshape before their holes count. A navshape without corners leaves the
// old list as it was.
void NAV_fn_vBeginNavshapeUpdate(NAV_st_Navshape* n) {
    NAV_st_Network* network = NAV_fn_pstGetNavshapeNetwork(n);
    if (!network || n->m_stElements.m_ulCount == 0) return;
    BAS_fn_vClearArray(&network->m_stListedNavshapes);
    NAV_fn_pPushValue<NAV_k_Bytes4>(&network->m_stListedNavshapes, n);
}

// Tests the object's position against the navshape's outline, not only against its band. A null
// object counts as not inside, which lets a candidate replace a parent that has no anchor object.
bool NAV_fn_bAnchorInsideNavshape(OBJ_cl_GameObject* o, const NAV_st_Navshape* n) {
    if (!o) return false;
    const MATH_st_Vector p = NAV_fn_stObjectPosition(o);
    return NAV_fn_bIsPointInShape(NAV_fn_pstGetNavshapeNetwork(n), &p);
}

// Picks the innermost network owner that holds at least one corner of the subnavshape. Say A
// encloses B and both hold a corner: if A is the parent so far, A's anchor is normally not inside
// B, so B takes over; if B came first, its anchor is inside A and B stays. The result therefore
// does not hang on the list order in such a nesting.
void NAV_fn_vTryToAssignSubnavshape(GEO_st_PointerList* list, NAV_st_Navshape* sub) {
    if (!sub) return;
    // The old parent is dropped first, so a subnavshape that no candidate holds ends with a null
    // parent.
    sub->m_pvNetworkOrNavshape = nullptr;
    NAV_st_Navshape* parent = nullptr;
    for (uint32_t i = 0; list && i < list->m_ulCount; ++i) {
        if (IsHoleEntry(list->m_ppvData[i])) continue;
        auto* candidate = static_cast<NAV_st_Navshape*>(list->m_ppvData[i]);
        // Only navshapes with a network of their own can be parents, and they must share a type
        // bit with the low byte of the subnavshape's type mask.
        if (!(candidate->m_uwFlags & NAV_k_NavshapeOwnsNetwork) || !(candidate->m_uwTypeMask & (sub->m_uwTypeMask & 0xFF)))
            continue;
        const NAV_st_Network* network = NAV_fn_pstGetNavshapeNetwork(candidate);
        const uint32_t corners = sub->m_stElements.m_ulCount & 0xFFFF;
        for (uint32_t k = 0; k < corners; ++k) {
            const NAV_st_NavshapeCorner* c = BAS_fn_pGetElement(&sub->m_stElements, k);
            // A corner without an anchor object has no position to test here and is passed over.
            if (!c->poAnchor) continue;
            const MATH_st_Vector p = NAV_fn_stObjectPosition(c->poAnchor);
            if (!NAV_fn_bIsPointInShape(network, &p)) continue;
            // The first corner inside decides; an outer candidate keeps the
            // parent it holds.
            if (!parent || !NAV_fn_bAnchorInsideNavshape(NAV_fn_poGetAnchorObject(parent), candidate)) parent = candidate;
            break;
        }
    }
    if (!parent) return;
    sub->m_pvNetworkOrNavshape = parent;
    NAV_st_Network* network = NAV_fn_pstGetNavshapeNetwork(parent);
    uint32_t index;
    // The search comes before the push so that a second assignment does not list the subnavshape
    // twice, which would add its holes twice in AddHoles.
    if (network && !BAS_fn_bFindValue(&network->m_stListedNavshapes, &sub, &index))
        NAV_fn_pPushValue<NAV_k_Bytes4>(&network->m_stListedNavshapes, sub);
}

// Replaces all pieces by those traced from the outline, then cleans them by the rule for the
// navshape's kind. An outline without points leaves the navshape with no pieces. The outline
// pointer is read without a test and must not be null.
void NAV_fn_vSetNavshapeOutline(NAV_st_Navshape* n, const NAV_st_Outline* outline) {
    if (!n || n->m_uwTypeMask == 8) return;
    BAS_st_Array<NAV_st_Outline>* pieces = NAV_fn_pstPieces(n);
    // Each outline's own storage is released before the array is cleared, because afterwards the
    // elements can no longer be reached through it.
    for (uint32_t i = 0; i < pieces->m_ulCount; ++i) NAV_fn_vFreeOutline(BAS_fn_pGetElement(pieces, i));
    BAS_fn_vClearArray(pieces);
    NAV_fn_vReserveArray<NAV_k_Bytes24>(pieces, outline->stPoints.m_ulCount);
    if (outline->stPoints.m_ulCount) NAV_fn_lTracePolygonPiece(pieces, 0, outline, nullptr);
    CleanByKind(n);
}

// Drops pieces with fewer than three points and clockwise pieces lying inside another clockwise
// piece, which would cut the same area twice. Each removal ends the current scan, so the loop
// stops after at most one scan per piece plus a last one that removes nothing.
void NAV_fn_vCleanSubnavshapePieces(BAS_st_Array<NAV_st_Outline>* pieces) {
    for (bool again = true; again;) {
        again = false;
        for (uint32_t i = 0; i < pieces->m_ulCount && !again; ++i) {
            NAV_st_Outline* a = BAS_fn_pGetElement(pieces, i);
            bool drop = a->stPoints.m_ulCount < 3;
            for (uint32_t k = 0; !drop && k < pieces->m_ulCount; ++k) {
                const NAV_st_Outline* b = BAS_fn_pGetElement(pieces, k);
                // The test k != i keeps a piece from being compared with itself. Both areas must
                // be negative, so a counter-clockwise piece is dropped here only for having too
                // few points.
                drop = k != i && NAV_fn_fOutlineArea(a) < 0.0f && NAV_fn_fOutlineArea(b) < 0.0f && NAV_fn_bOutlineInside(a, b);
            }
            if (!drop) continue;
            // Free first, then erase: the erase takes the element out of the array, and the
            // pointer to it must not be used after that.
            NAV_fn_vFreeOutline(a);
            NAV_fn_vEraseElement(pieces, i);
            again = true;   // the scan starts again from the first piece
        }
    }
}

namespace {

// Twice the signed area of a navshape's corner chain: below 0 the chain
// runs clockwise, a cut-out.
float ChainArea2(const NAV_st_Navshape* s) {
    // The shoelace sum over the corner positions, heights ignored. For the corners (0,0), (0,1),
    // (1,1), (1,0) the terms are 0, -1, -1 and 0, giving -2: a clockwise square of area 1. No
    // corners give 0, which does not count as clockwise.
    const uint32_t count = s->m_stElements.m_ulCount & 0xFFFF;
    float sum = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        const MATH_st_Vector a = NAV_fn_stCornerPosition(BAS_fn_pGetElement(&s->m_stElements, i));
        // The modulo closes the chain from the last corner back to the first.
        const MATH_st_Vector b = NAV_fn_stCornerPosition(BAS_fn_pGetElement(&s->m_stElements, (i + 1) % count));
        sum += a.x * b.y - b.x * a.y;
    }
    return sum;
}

// The clockwise pieces of the network's clockwise subnavshapes that lie
// wholly inside the piece: the holes the piece's element set carries. (A
// counter-clockwise subnavshape's clockwise pieces are the small loops its
// corners leave: no holes.)
void AddHoles(NAV_st_ContourSet* set, const NAV_st_Network* network, const NAV_st_Navshape* owner,
              const NAV_st_Outline* piece) {
    for (uint32_t i = 0; i < network->m_stListedNavshapes.m_ulCount; ++i) {
        NAV_st_Navshape* sub = *BAS_fn_pGetElement(&network->m_stListedNavshapes, i);
        // The direction is judged on the subnavshape's corner chain first, and on each single
        // piece further down; both must be clockwise for a hole.
        if (!sub || sub == owner || !(sub->m_uwFlags & NAV_k_NavshapeRefersToOther) || !(ChainArea2(sub) < 0.0f)) continue;
        const BAS_st_Array<NAV_st_Outline>* holes = NAV_fn_pstPieces(sub);
        for (uint32_t k = 0; k < holes->m_ulCount; ++k) {
            const NAV_st_Outline* hole = BAS_fn_pGetElement(holes, k);
            if (hole->stPoints.m_ulCount < 3 || !(NAV_fn_fOutlineArea(hole) < 0.0f) || !NAV_fn_bOutlineInside(hole, piece))
                continue;
            // The entries go along with the points, so a hole's vertices can still be traced back
            // to the subnavshape's corners when the way points are built.
            NAV_fn_vAddContour(set, BAS_fn_pGetData(&hole->stPoints), BAS_fn_pGetData(&hole->stEntries),
                               hole->stPoints.m_ulCount);
        }
    }
}

}  // namespace

// Rebuilds every element set of the owning network from the owner's pieces. Called on a
// subnavshape it works on the parent, since a changed hole alters the parent's sets and the
// subnavshape has none of its own here.
void NAV_fn_vComputeNavshapeData(NAV_st_Navshape* n) {
    if (!n) return;
    NAV_st_Navshape* owner = (n->m_uwFlags & NAV_k_NavshapeRefersToOther) ? static_cast<NAV_st_Navshape*>(n->m_pvNetworkOrNavshape) : n;
    NAV_st_Network* network = NAV_fn_pstGetNavshapeNetwork(owner);
    if (!network || owner->m_stElements.m_ulCount == 0) return;
    BAS_st_Array<NAV_st_ContourSet>& sets = network->m_stElementSets;
    // The contents of the old sets are released before the array is cleared, or their storage
    // would be lost.
    for (uint32_t i = 0; i < sets.m_ulCount; ++i) NAV_fn_vReleaseContourSet(BAS_fn_pGetElement(&sets, i));
    BAS_fn_vClearArray(&sets);
    const BAS_st_Array<NAV_st_Outline>* pieces = NAV_fn_pstPieces(owner);
    for (uint32_t i = 0; i < pieces->m_ulCount; ++i) {
        const NAV_st_Outline* piece = BAS_fn_pGetElement(pieces, i);
        // The set is added before the test for an empty piece, so an empty piece still yields a
        // set, though one without contours.
        NAV_st_ContourSet* set = NAV_fn_pstAddElementSet(network);
        const uint32_t count = piece->stPoints.m_ulCount;
        if (count == 0) continue;
        NAV_fn_vAddContour(set, BAS_fn_pGetData(&piece->stPoints), BAS_fn_pGetData(&piece->stEntries), count);
        // The piece's own contour goes in first and the holes follow it. The heights below are
        // taken from the piece alone, so holes do not widen the band.
        AddHoles(set, network, owner, piece);
        // The band widened to the heights of the points.
        float low = set->fBandLow, highest = -1e30f;
        for (uint32_t k = 0; k < count; ++k) {
            const float z = BAS_fn_pGetElement(&piece->stPoints, k)->z;
            if (z < low) low = z;
            if (z > highest) highest = z;
        }
        set->fBandLow = low;
        float high = set->fBandHigh;
        // With this flag the top of the band is raised only to the highest point. Without it the
        // top ends at least 0.1 above the highest point and at least 2.5 above the bottom. With a
        // bottom of 0, an old top of 0 and a highest point of 1, the flag gives 1; otherwise 1.1
        // is raised to 2.5.
        if (owner->m_uwFlags & 0x10) {
            if (highest > high) high = highest;
        } else {
            if (highest + 0.1f > high) high = highest + 0.1f;
            if (low + 2.5f > high) high = low + 2.5f;
        }
        set->fBandHigh = high;
    }
    // The network is pointed at the sets only after the last one has its contours and band.
    network->m_pstElementSetsInUse = &network->m_stElementSets;
}

// A network without element sets counts as 0, so loops over the sets need no test of their own.
uint32_t NAV_fn_ulElementSetCount(const NAV_st_Network* n) {
    const BAS_st_Array<NAV_st_ContourSet>* sets = NAV_fn_pstElementSets(n);
    return sets ? sets->m_ulCount : 0;
}

namespace {

MATH_st_Vector Unit2D(float x, float y) {
    const float sq = x * x + y * y;
    // A zero length returns the zero vector instead of dividing by zero; two neighbouring points
    // at the same place lead here.
    if (sq <= 0.0f) return {0.0f, 0.0f, 0.0f};
    const float k = 1.0f / std::sqrt(sq);
    return {x * k, y * k, 0.0f};
}

// Points and entries are read with the same index, so the passes check this before they take a
// corner from an entry.
bool EntriesMatch(const NAV_st_ContourSet* s) { return s->stEntries.m_ulCount == s->stPoints.m_ulCount; }

// The entry keeps the corner's address as an integer; 0 comes back as null and callers test for
// it. The address points into a navshape's corner array, so the sets must not outlive a move of
// that array.
NAV_st_NavshapeCorner* EntryCorner(const NAV_st_ContourSet* s, uint32_t i) {
    return reinterpret_cast<NAV_st_NavshapeCorner*>(BAS_fn_pGetElement(&s->stEntries, i)->ulValue);
}

// The navshape whose corner list holds the corner: a listed navshape or an
// extra navshape of the network.
NAV_st_Navshape* OwnerOf(const NAV_st_Network* n, const NAV_st_NavshapeCorner* c) {
    for (uint32_t i = 0; i < n->m_stListedNavshapes.m_ulCount; ++i) {
        NAV_st_Navshape* s = *BAS_fn_pGetElement(&n->m_stListedNavshapes, i);
        // Ownership is found by address: the corner belongs to the navshape whose contiguous
        // corner array spans it. If no listed navshape matches, the first listed one stands in.
        if (s && s->m_stElements.m_ulCount && c >= BAS_fn_pGetData(&s->m_stElements) &&
            c < BAS_fn_pGetData(&s->m_stElements) + s->m_stElements.m_ulCount)
            return s;
    }
    return NAV_fn_poFirstListedNavshape(n);
}

bool HasLink(const NAV_st_NavshapeCorner* c, uint32_t list, uint32_t targetCorner, const NAV_st_Navshape* target,
             uint8_t kind) {
    // The link's position is not compared. A link that is already there is therefore found even
    // after its target's way point has moved, and it keeps the old position.
    for (uint32_t i = 0; i < c->astLinks[list].m_ulCount; ++i) {
        const NAV_st_NavshapeLink* l = BAS_fn_pGetElement(&c->astLinks[list], i);
        if (l->ulTargetCorner == targetCorner && l->pstTarget == target && l->ucListKind == kind) return true;
    }
    return false;
}

// The connector ends inside the network with their corners.
template <class Fn> void ForEachConnectorEnd(NAV_st_Network* n, Fn fn) {
    for (uint32_t i = 0; i < n->m_stObjectsInside.m_ulCount; ++i) {
        OBJ_cl_GameObject* o = *BAS_fn_pGetElement(&n->m_stObjectsInside, i);
        // Other objects inside the network are common, so the kind is tested before the navshape
        // is asked for.
        if (o->m_ucKind != OBJ_k_Kind_NetworkElement) continue;
        NAV_st_Navshape* c = NAV_fn_poGetObjectNavshape(o);
        if (!c || !(c->m_uwFlags & NAV_k_NavshapeEndPoint)) continue;
        for (uint32_t k = 0; k < c->m_stElements.m_ulCount; ++k)
            if (BAS_fn_pGetElement(&c->m_stElements, k)->poAnchor == o) {
                // Only the first corner anchored by the object is reported, so one object gives at
                // most one end.
                fn(o, c, k, BAS_fn_pGetElement(&c->m_stElements, k));
                break;
            }
    }
}

// The points of the set visible from a position, as running indices.
uint32_t VisiblePoints(const NAV_st_ContourSet* s, const MATH_st_Vector* from, GEO_st_Silhouette* records) {
    // The tangent vertices are gathered first and then filtered within the same buffer. The caller
    // must supply room for as many records as the set has points.
    const GEO_st_Outline view = NAV_fn_stContourSetView(s);
    if (!view.uwContourCount) return 0;
    const uint32_t count = GEO_fn_ulTangentVertices2D(&view, 1.0f, from, records, view.uwPointCount);
    return GEO_fn_ulFilterVisibleVertices2D(&view, from, records, count);
}

}  // namespace

// Gives each connector end its way point and links every two ends that see each other. All way
// points are written before the pairs are tested, because a pair reads those of both ends.
// Connector ends use way point and link list 1.
void NAV_fn_vBuildConnectorWays(NAV_st_Network* n) {
    if (!n) return;
    ForEachConnectorEnd(n, [n](OBJ_cl_GameObject* o, NAV_st_Navshape*, uint32_t, NAV_st_NavshapeCorner* corner) {
        const MATH_st_Vector at = NAV_fn_stObjectPosition(o);
        corner->astWayPoints[1] = NAV_fn_stProjectPointOnShape(n, &at);
    });
    struct End {
        NAV_st_Navshape* pstConnector;
        uint32_t ulIndex;
        NAV_st_NavshapeCorner* pstCorner;
    };
    BAS_st_Array<End> ends{};
    ForEachConnectorEnd(n, [&ends](OBJ_cl_GameObject*, NAV_st_Navshape* c, uint32_t k, NAV_st_NavshapeCorner* corner) {
        NAV_fn_pPushValue<12>(&ends, End{c, k, corner});
    });
    // Each pair is visited once and linked in both directions: three ends with clear sight make
    // three pairs and up to six links.
    for (uint32_t i = 0; i < ends.m_ulCount; ++i)
        for (uint32_t j = i + 1; j < ends.m_ulCount; ++j) {
            End a = *BAS_fn_pGetElement(&ends, i), b = *BAS_fn_pGetElement(&ends, j);
            const MATH_st_Vector& pa = a.pstCorner->astWayPoints[1];
            const MATH_st_Vector& pb = b.pstCorner->astWayPoints[1];
            if (NAV_fn_bSegmentBlockedByContours(n, &pa, &pb)) continue;
            if (!HasLink(a.pstCorner, 1, b.ulIndex, b.pstConnector, NAV_k_ConnectorLinkKind))
                NAV_fn_pstAddCornerLink(a.pstCorner, 1,
                                        {b.pstConnector, -1, b.ulIndex, pb, NAV_k_ConnectorLinkKind, 1, 0});
            if (!HasLink(b.pstCorner, 1, a.ulIndex, a.pstConnector, NAV_k_ConnectorLinkKind))
                NAV_fn_pstAddCornerLink(b.pstCorner, 1,
                                        {a.pstConnector, -1, a.ulIndex, pa, NAV_k_ConnectorLinkKind, 1, 0});
        }
    BAS_fn_vFreeArray(&ends);
}

// Places a way point for each contour point by stepping away from its two neighbours and
// projecting the result onto the shape. Returns true if some set has unequal numbers of points and
// entries; that set is skipped and the others are still done.
bool NAV_fn_bLoopWaypoints(NAV_st_Network* n) {
    bool mismatch = false;
    for (uint32_t si = 0; si < NAV_fn_ulElementSetCount(n); ++si) {
        const NAV_st_ContourSet* s = NAV_fn_pstElementSet(n, si);
        if (!EntriesMatch(s)) {
            mismatch = true;
            continue;
        }
        for (uint32_t i = 0; i < s->stPoints.m_ulCount; ++i) {
            const uint32_t ia = NAV_fn_ulPreviousInContour(s, i), ib = NAV_fn_ulNextInContour(s, i);
            // This index means the point has no neighbours in its contour, so there is no
            // direction to step in.
            if (ia == 0xFFFF) continue;
            const MATH_st_Vector p = *BAS_fn_pGetElement(&s->stPoints, i);
            const MATH_st_Vector a = *BAS_fn_pGetElement(&s->stPoints, ia);
            const MATH_st_Vector b = *BAS_fn_pGetElement(&s->stPoints, ib);
            const MATH_st_Vector ua = Unit2D(a.x - p.x, a.y - p.y), v = Unit2D(b.x - p.x, b.y - p.y);
            // The sum of the two unit directions points between the edges. With p at (0,0) and
            // neighbours at (0,2) and (3,0) it is (1,1), and the candidate below becomes (-1,-1),
            // on the far side of the corner.
            MATH_st_Vector u{ua.x + v.x, ua.y + v.y, 0.0f};
            // A straight corner: beside the line, along the next edge's perpendicular.
            if (std::fabs(u.x) < 1e-9f && std::fabs(u.y) < 1e-9f) u = {-v.y, v.x, 0.0f};
            // For a straight corner with the next edge along (1,0), u is (0,1) and the candidate
            // lies one unit to the right of the edge, at p + (0,-1).
            const MATH_st_Vector candidate{p.x - u.x, p.y - u.y, p.z};
            const MATH_st_Vector wp = NAV_fn_stProjectPointOnShape(n, &candidate);
            const NAV_st_OutlineEntry* e = BAS_fn_pGetElement(&s->stEntries, i);
            NAV_st_NavshapeCorner* corner = EntryCorner(s, i);
            if (!corner) continue;
            // A corner holds three way points, chosen by the entry's kind 0 to 2; a higher kind
            // falls back to slot 1 and so stays within the array.
            corner->astWayPoints[e->ucKind < 3 ? e->ucKind : 1] = wp;
        }
    }
    return mismatch;
}

// Links each corner way point of one set to the corners visible from it. It needs the way points
// from NAV_fn_bLoopWaypoints. True reports unequal points and entries; a missing or empty set
// returns false.
bool NAV_fn_bLoopWaypoints2(NAV_st_Network* n, uint32_t si) {
    const NAV_st_ContourSet* s = NAV_fn_pstElementSet(n, si);
    if (!s) return false;
    if (!EntriesMatch(s)) return true;
    const uint32_t points = s->stPoints.m_ulCount;
    if (!points) return false;
    // One buffer with a record per point serves all the visibility queries of this set and is
    // freed after the loop.
    auto* records = static_cast<GEO_st_Silhouette*>(MEM_fn_pvAlloc(points * uint32_t(sizeof(GEO_st_Silhouette))));
    for (uint32_t i = 0; i < points; ++i) {
        const NAV_st_OutlineEntry self = *BAS_fn_pGetElement(&s->stEntries, i);
        NAV_st_NavshapeCorner* corner = EntryCorner(s, i);
        // The kind indexes both the way points and the link lists, which have three slots each.
        if (!corner || self.ucKind >= 3) continue;
        const MATH_st_Vector from = corner->astWayPoints[self.ucKind];
        const uint32_t count = VisiblePoints(s, &from, records);
        for (uint32_t k = 0; k < count; ++k) {
            const int32_t v = records[k].lVertex;
            if (v < 0 || static_cast<uint32_t>(v) >= points || static_cast<uint32_t>(v) == i) continue;
            const NAV_st_OutlineEntry e = *BAS_fn_pGetElement(&s->stEntries, static_cast<uint32_t>(v));
            NAV_st_NavshapeCorner* other = EntryCorner(s, static_cast<uint32_t>(v));
            if (e.ucKind >= 3 || !other || other == corner) continue;
            NAV_st_Navshape* target = OwnerOf(n, other);
            const uint32_t index = NAV_fn_uwGetIndexOfElement(n, other);
            // Links are made in one direction only; the reverse one arises when the loop reaches
            // the other corner and sees this one. This test keeps repeated runs from adding the
            // same link again.
            if (HasLink(corner, self.ucKind, index, target, e.ucKind)) continue;
            const MATH_st_Vector& normal = *BAS_fn_pGetElement(&s->stNormals, static_cast<uint32_t>(v));
            // The target's way point is shifted by 0.01 along the vertex normal, then projected
            // back onto the shape: (2,3) with the normal (0,1) becomes (2,3.01) before the
            // projection.
            const MATH_st_Vector moved{other->astWayPoints[e.ucKind].x + 0.01f * normal.x,
                                       other->astWayPoints[e.ucKind].y + 0.01f * normal.y,
                                       other->astWayPoints[e.ucKind].z};
            NAV_fn_pstAddCornerLink(corner, self.ucKind,
                                    {target, -1, index, NAV_fn_stProjectPointOnShape(n, &moved), e.ucKind, 1, 0});
        }
    }
    MEM_fn_vFree(records);
    return false;
}

// Links the connector ends lying in this set with the corners they see, in both directions at
// once. The way points of both the ends and the corners must already be set. The return value
// follows NAV_fn_bLoopWaypoints2.
bool NAV_fn_bAddConnectorWay(NAV_st_Network* n, uint32_t si) {
    const NAV_st_ContourSet* s = NAV_fn_pstElementSet(n, si);
    if (!s) return false;
    if (!EntriesMatch(s)) return true;
    const uint32_t points = s->stPoints.m_ulCount;
    if (!points) return false;
    auto* records = static_cast<GEO_st_Silhouette*>(MEM_fn_pvAlloc(points * uint32_t(sizeof(GEO_st_Silhouette))));
    const GEO_st_Outline view = NAV_fn_stContourSetView(s);
    ForEachConnectorEnd(n, [&](OBJ_cl_GameObject*, NAV_st_Navshape* c, uint32_t k, NAV_st_NavshapeCorner* end) {
        const MATH_st_Vector from = end->astWayPoints[1];
        // An end belongs to this set only if its projected way point lies in the set's outline;
        // the ends of other sets are left to their own calls.
        if (!view.uwContourCount || !GEO_fn_bPointInOutline2D(&view, &from)) return;
        const uint32_t count = VisiblePoints(s, &from, records);
        for (uint32_t r = 0; r < count; ++r) {
            const int32_t v = records[r].lVertex;
            if (v < 0 || static_cast<uint32_t>(v) >= points) continue;
            const NAV_st_OutlineEntry e = *BAS_fn_pGetElement(&s->stEntries, static_cast<uint32_t>(v));
            NAV_st_NavshapeCorner* other = EntryCorner(s, static_cast<uint32_t>(v));
            if (e.ucKind >= 3 || !other) continue;
            NAV_st_Navshape* target = OwnerOf(n, other);
            const uint32_t index = NAV_fn_uwGetIndexOfElement(n, other);
            // For a connector the target index is k, the place in the connector's own corner list,
            // while the opposite link below uses the index the network gives the corner.
            if (!HasLink(other, e.ucKind, k, c, NAV_k_ConnectorLinkKind))
                NAV_fn_pstAddCornerLink(other, e.ucKind, {c, -1, k, from, NAV_k_ConnectorLinkKind, 1, 0});
            if (!HasLink(end, 1, index, target, e.ucKind))
                NAV_fn_pstAddCornerLink(end, 1, {target, -1, index, other->astWayPoints[e.ucKind], e.ucKind, 1, 0});
        }
    });
    MEM_fn_vFree(records);
    return false;
}

// Removes corner links that have no counterpart, so that a way found in one direction can also be
// taken back. Links within one navshape, judged by the corners' anchor objects, stay even without
// a counterpart.
void NAV_fn_vRemoveUnidirectional(NAV_st_Navshape* navshape) {
    if (!navshape || !(navshape->m_uwFlags & NAV_k_NavshapeOwnsNetwork)) return;
    NAV_st_Network* n = NAV_fn_pstGetNavshapeNetwork(navshape);
    if (!n) return;
    for (uint32_t si = 0; si < NAV_fn_ulElementSetCount(n); ++si) {
        const NAV_st_ContourSet* s = NAV_fn_pstElementSet(n, si);
        for (uint32_t i = 0; i < s->stEntries.m_ulCount; ++i) {
            NAV_st_NavshapeCorner* corner = EntryCorner(s, i);
            if (!corner) continue;
            const uint32_t index = NAV_fn_uwGetIndexOfElement(n, corner);
            for (uint32_t list = 0; list < 3; ++list)
                for (uint32_t k = corner->astLinks[list].m_ulCount; k-- > 0;) {
                    const NAV_st_NavshapeLink l = *BAS_fn_pGetElement(&corner->astLinks[list], k);
                    // Connector links count their target in the connector's own corner list, so
                    // the lookup by network index below does not apply to them.
                    if (l.ucListKind == NAV_k_ConnectorLinkKind) continue;
                    const NAV_st_NavshapeCorner* other =
                        NAV_fn_pGetElementByIndex(NAV_fn_pstGetNavshapeNetwork(l.pstTarget), l.ulTargetCorner);
                    bool keep = false;
                    if (other) {
                        const NAV_st_Navshape* na = NAV_fn_poGetObjectNavshape(corner->poAnchor);
                        keep = na && na == NAV_fn_poGetObjectNavshape(other->poAnchor);
                        // The counterpart has list and kind swapped: a link in list 0 with kind 2
                        // needs one in the other corner's list 2 with kind 0, leading back to this
                        // corner's index and to the given navshape. The range test protects the
                        // list index.
                        if (!keep && l.ucListKind < 3)
                            keep = HasLink(other, l.ucListKind, index, navshape, static_cast<uint8_t>(list));
                    }
                    if (!keep) NAV_fn_vEraseElement(&corner->astLinks[list], k);
                }
        }
    }
}

// ---- Navigation objects -------------------------------------------------------------------

namespace {

bool InAnchorBox(const NAV_st_Navshape* s, const MATH_st_Vector& p) {
    OBJ_cl_GameObject* anchor = NAV_fn_poGetAnchorObject(s);
    if (!anchor) return false;
    // Without a world box there is nothing to limit the position, so the test passes; without an
    // anchor object it fails. The box limits themselves count as inside.
    if (!(anchor->m_ulIdentity & OBJ_k_Id_WorldBox) || !anchor->m_pstBoundingVolume) return true;
    const GEO_st_Box& b = anchor->m_pstBoundingVolume->stWorldBox;
    return p.x >= b.stMin.x && p.y >= b.stMin.y && p.z >= b.stMin.z && p.x <= b.stMax.x && p.y <= b.stMax.y &&
           p.z <= b.stMax.z;
}

// Exit edge and point of the segment from -> to leaving a network.
uint16_t ExitOf(const NAV_st_Network* n, const MATH_st_Vector& from, const MATH_st_Vector& to, MATH_st_Vector* point) {
    if (!n || !n->m_pstMergedSet) {
        *point = to;
        // Without a merged set no edge can be named, and the target itself serves as the exit
        // point.
        return 0xFFFF;
    }
    const GEO_st_Outline view = NAV_fn_stContourSetView(n->m_pstMergedSet);
    MATH_st_Vector at;
    int32_t start = -1, end = -1;
    if (view.uwContourCount && GEO_fn_bSegmentHitsOutline2D(&view, &from, &to, &at, &start, &end)) {
        *point = at;
        // The edge is named by the index of its start vertex.
        return static_cast<uint16_t>(start);
    }
    // No edge was crossed, so the segment is taken to leave through the top or bottom of the band.
    // From height 1 to 3 with the top at 2, t is (2 - 1) / (3 - 1) = 0.5, halfway along. A level
    // segment gives t = 0 and so the start point.
    const bool up = to.z > n->m_pstMergedSet->fBandHigh;
    const float h = up ? n->m_pstMergedSet->fBandHigh : n->m_pstMergedSet->fBandLow;
    const float dz = to.z - from.z;
    const float t = dz != 0.0f ? (h - from.z) / dz : 0.0f;
    *point = {from.x + t * (to.x - from.x), from.y + t * (to.y - from.y), from.z + t * dz};
    // 0xFFFE stands for the top and 0xFFFD for the bottom, apart from 0xFFFF for no merged set.
    return up ? 0xFFFE : 0xFFFD;
}

void ComputeExit(NAV_st_NavObject* nav, const NAV_st_Network* n, const MATH_st_Vector& from, const MATH_st_Vector& to) {
    // Without a merged set the exit edge and point stored earlier stay as they are.
    if (!n || !n->m_pstMergedSet) return;
    nav->m_uwExitEdge = ExitOf(n, from, to, &nav->m_stExitPoint);
}

// The object is signed off from the old network while the field still names the old navshape, and
// signed on to the new one after the change. Writing the field directly would leave the networks'
// records out of step.
void SetCurrent(NAV_st_NavObject* nav, OBJ_cl_GameObject* o, NAV_st_Navshape* s) {
    NAV_fn_vEnterNetwork(NAV_fn_pstGetNavshapeNetwork(nav->m_pstCurrentNavshape), o, false);
    nav->m_pstCurrentNavshape = s;
    NAV_fn_vEnterNetwork(NAV_fn_pstGetNavshapeNetwork(s), o, true);
}

// Keeps the same order as SetCurrent, for the record of objects that were in the network before.
void SetPrevious(NAV_st_NavObject* nav, OBJ_cl_GameObject* o, NAV_st_Navshape* s) {
    NAV_fn_vEnterPreviousNetwork(NAV_fn_pstGetNavshapeNetwork(nav->m_pstPreviousNavshape), o, false);
    nav->m_pstPreviousNavshape = s;
    NAV_fn_vEnterPreviousNetwork(NAV_fn_pstGetNavshapeNetwork(s), o, true);
}

// The navshapes anchored by the objects of the game object's overlap list
// whose network holds the position in its band and whose anchor box holds
// it; fn(navshape, inOutline).
template <class Fn> void ForEachCandidate(OBJ_cl_GameObject* o, const MATH_st_Vector& p, Fn fn) {
    const OBJ_st_Extended* e = (o->m_ulIdentity & OBJ_k_Id_Extended) ? o->m_pstExtended : nullptr;
    const uint32_t overlaps = e && e->ppoOverlaps ? e->uwOverlapCount : 0;
    for (uint32_t i = 0; i < overlaps; ++i) {
        NAV_st_Navshape* s = NAV_fn_poGetObjectNavshape(e->ppoOverlaps[i]);
        // A navshape is taken only through its anchor object, so overlapping several objects tied
        // to it does not offer it several times.
        if (!s || NAV_fn_poGetAnchorObject(s) != e->ppoOverlaps[i]) continue;
        const NAV_st_Network* n = NAV_fn_pstGetNavshapeNetwork(s);
        if (!n || !n->m_pstMergedSet || !InAnchorBox(s, p)) continue;
        if (p.z < n->m_pstMergedSet->fBandLow || p.z > n->m_pstMergedSet->fBandHigh) continue;
        // The callback ends the search by returning false.
        if (!fn(s, NAV_fn_bIsPointInShape(n, &p))) return;
    }
}

// The bit number of a single-bit type; -1 for any other value.
int32_t SlotOfType(uint16_t type) {
    // Type 4 gives 2; type 6 has two bits set and gives -1, as does 0.
    for (int32_t b = 0; b < 16; ++b)
        if (type == (1u << b)) return b;
    return -1;
}

}  // namespace

// Brings the object's current and previous navshape, its slots and its exit data up to date with
// its position. The last position is overwritten only at the end, because exit edges and the leave
// position are worked out from it.
void NAV_fn_vUpdateNavObject(NAV_st_NavObject* nav, OBJ_cl_GameObject* o, float frameTime) {
    if (!nav || !o) return;
    const MATH_st_Vector p = NAV_fn_stObjectPosition(o);
    bool recompute = (nav->m_ulFlags & NAV_k_NavUpdatePending) != 0;
    const bool activeObstacle = nav->m_pstFootprint && nav->m_ucObstacleActive == 1;
    // An object with an active obstacle is updated only on request. Others are updated on request,
    // when they moved by more than 1e-6 on some axis, or while they have no current navshape; the
    // last case keeps the time outside running for an object at rest.
    if (!recompute && !activeObstacle)
        recompute = std::fabs(p.x - nav->m_stLastPosition.x) > 1e-6f || std::fabs(p.y - nav->m_stLastPosition.y) > 1e-6f ||
                    std::fabs(p.z - nav->m_stLastPosition.z) > 1e-6f || !nav->m_pstCurrentNavshape;
    if (!recompute) return;
    nav->m_pstBandOnlyNavshape = nullptr;
    NAV_st_Navshape* current = nav->m_pstCurrentNavshape;
    // The current navshape is kept as long as it still holds the position, so an object in
    // overlapping navshapes does not switch between them.
    const bool still = current && InAnchorBox(current, p) && NAV_fn_bIsPointInShape(NAV_fn_pstGetNavshapeNetwork(current), &p);
    NAV_st_Navshape* next = current;
    NAV_st_Navshape* found = nullptr;
    bool outside = false;
    // Slots follow one navshape per type bit besides the current one. The same search also fills
    // found and outside for the choice further down, where the last candidate of a matching type
    // decides.
    if (nav->m_uwSlotMask) {
        NAV_st_Navshape* slots[16] = {};
        ForEachCandidate(o, p, [&](NAV_st_Navshape* s, bool in) {
            if (s->m_uwTypeMask & nav->m_uwTypeMask) {
                found = s;
                outside = !in;
            }
            const int32_t slot = SlotOfType(s->m_uwTypeMask);
            // A slot takes only a navshape whose type is a single bit and whose outline holds the
            // position; being in the band alone is not enough.
            if ((s->m_uwTypeMask & nav->m_uwSlotMask) && slot >= 0 && in) slots[slot] = s;
            return true;
        });
        for (uint32_t b = 0; b < 16; ++b) {
            NAV_st_Navshape* old = nav->m_apstSlots[b];
            if (old == slots[b]) continue;
            if (nav->m_ulFlags & NAV_k_NavFirstUpdatePending) {
                NAV_fn_vAddObjectEvent(NAV_fn_pstGetNavshapeNetwork(slots[b]), NAV_k_EventPresent, o, 0);
            } else if (!slots[b]) {
                // The slot has become empty, so the old network is told, together with the edge
                // crossed between the last position and this one.
                const NAV_st_Network* left = NAV_fn_pstGetNavshapeNetwork(old);
                MATH_st_Vector at;
                NAV_fn_vAddObjectEvent(const_cast<NAV_st_Network*>(left), NAV_k_EventLeft, o,
                                       ExitOf(left, nav->m_stLastPosition, p, &at));
            } else {
                NAV_fn_vAddObjectEvent(NAV_fn_pstGetNavshapeNetwork(slots[b]), NAV_k_EventEntered, o, 0);
            }
            nav->m_apstSlots[b] = slots[b];
        }
    }
    if (!still) {
        // The exit is computed while the last position is still the old one.
        if (current) ComputeExit(nav, NAV_fn_pstGetNavshapeNetwork(current), nav->m_stLastPosition, p);
        if (!nav->m_uwSlotMask) {
            // The first candidate whose outline holds the position wins; else
            // the last one whose band held it, outside.
            ForEachCandidate(o, p, [&](NAV_st_Navshape* s, bool in) {
                if (!(s->m_uwTypeMask & nav->m_uwTypeMask)) return true;
                found = s;
                outside = !in;
                return !in;
            });
        }
        // A candidate that holds the position only in its band does not become current; it is
        // remembered apart as the band-only navshape.
        next = outside ? nullptr : found;
        if (outside) nav->m_pstBandOnlyNavshape = found;
    }
    nav->m_ulFlags &= ~NAV_k_NavUpdatePending;
    if (next == nav->m_pstCurrentNavshape) {
        // Time counts only for an object that has left a navshape and is in none. With frames of
        // 0.1, the leaving update sets 0.1 and two more updates outside bring it to 0.3.
        if (nav->m_pstPreviousNavshape && !nav->m_pstCurrentNavshape) nav->m_fTimeOutside += frameTime;
    } else {
        if (nav->m_pstCurrentNavshape) {
            // The previous navshape is recorded before SetCurrent replaces the current one. An
            // object coming in from outside skips this block and keeps its earlier previous
            // navshape.
            SetPrevious(nav, o, nav->m_pstCurrentNavshape);
            nav->m_fTimeOutside = frameTime;
            nav->m_stLeavePosition = nav->m_stLastPosition;
        }
        SetCurrent(nav, o, next);
    }
    nav->m_stLastPosition = p;
    nav->m_ulFlags &= ~NAV_k_NavFirstUpdatePending;
}

// ---- Tests and queries -------------------------------------------------------------------------

bool NAV_fn_bInShape(const NAV_st_Navshape* navshape, const MATH_st_Vector* position) {
    return NAV_fn_bIsPointInBand(NAV_fn_pstGetNavshapeNetwork(navshape), position);
}

// The exact test, which asks the outline as well.
bool NAV_fn_bInShapeExact(const NAV_st_Navshape* navshape, const MATH_st_Vector* position, uint8_t) {
    return NAV_fn_bIsPointInShape(NAV_fn_pstGetNavshapeNetwork(navshape), position);
}

// Appends the indices of the merged set's points within the query radius and returns how many were
// added. The array is not cleared, so results of several calls can be gathered in it. A network
// without a merged set adds nothing.
uint32_t NAV_fn_ulRangeQuery(const NAV_st_Network* network, const MATH_st_Vector* position,
                             BAS_st_Array<uint32_t>* indices) {
    if (!network || !network->m_pstMergedSet) return 0;
    const BAS_st_Array<MATH_st_Vector>& points = network->m_pstMergedSet->stPoints;
    uint32_t added = 0;
    for (uint32_t i = 0; i < points.m_ulCount; ++i) {
        const MATH_st_Vector* q = BAS_fn_pGetElement(&points, i);
        const float dx = q->x - position->x, dy = q->y - position->y;
        // Squares are compared to save the root. Heights are ignored, and a point exactly on the
        // radius is included.
        if (dx * dx + dy * dy > NAV_k_RangeQueryRadius * NAV_k_RangeQueryRadius) continue;
        BAS_fn_ulPushValue(indices, &i);
        ++added;
    }
    return added;
}
