// The rebuild of a network around its dynamic obstacles, run by the
// PathfindSynchro task for the networks queued since the last one.
#include <cmath>
#include <cstring>

#include "engine/foundation/memory/MEM.h"
#include "engine/simulation/navigation/detail/NAV_Containers.h"
#include "engine/simulation/navigation/detail/NAV_LinkJobs.h"
#include "engine/simulation/navigation/detail/NAV_NavObject.h"
#include "engine/simulation/navigation/detail/NAV_Navshape.h"
#include "engine/simulation/navigation/detail/NAV_NetworkPasses.h"
#include "engine/simulation/navigation/detail/NAV_Obstacles.h"
#include "engine/foundation/records/object/OBJ_Records.h"

namespace {

// Length of the small shift that NAV_fn_vNearestContourPoint and NAV_fn_vComputeCornerWayPoints
// apply to the points they work out, so that a way point does not sit exactly on its corner.
constexpr float k_RebuildInward = 0.01f;

// Left-hand unit normal of the edge a to b in x and y: (0,0) to (2,0) gives (0,1). On a
// counter-clockwise contour this points into the area, on a clockwise hole away from the hole.
// Coincident points give a zero vector, which adds nothing when blended.
MATH_st_Vector RebuildPerp(const MATH_st_Vector& a, const MATH_st_Vector& b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float l = std::sqrt(dx * dx + dy * dy);
    return l > 0.0f ? MATH_st_Vector{-dy / l, dx / l, 0.0f} : MATH_st_Vector{0.0f, 0.0f, 0.0f};
}

// Appends to what the target already holds, so it makes a true copy only into an empty array.
void RebuildCopyArray(BAS_st_Array<MATH_st_Vector>* to, const BAS_st_Array<MATH_st_Vector>& from) {
    for (uint32_t i = 0; i < from.m_ulCount; ++i) NAV_fn_pPushValue<NAV_k_Bytes12>(to, *BAS_fn_pGetElement(&from, i));
}
void RebuildCopyArray(BAS_st_Array<uint16_t>* to, const BAS_st_Array<uint16_t>& from) {
    for (uint32_t i = 0; i < from.m_ulCount; ++i) NAV_fn_pPushValue<NAV_k_Bytes2>(to, *BAS_fn_pGetElement(&from, i));
}

// Deep copy on the heap. The caller owns it and gives it back in two steps,
// NAV_fn_vReleaseContourSet for the arrays and then MEM_fn_vFree for the set itself. The obstacle
// view and kinds are not copied; NAV_fn_vRebuildNetwork fills them once the obstacles are settled.
NAV_st_ContourSet* RebuildCopySet(const NAV_st_ContourSet& own) {
    auto* s = static_cast<NAV_st_ContourSet*>(MEM_fn_pvAlloc(sizeof(NAV_st_ContourSet)));
    NAV_fn_vInitContourSet(s, own.stPoints.m_ulCount, own.stContourSizes.m_ulCount);
    s->fBandLow = own.fBandLow;
    s->fBandHigh = own.fBandHigh;
    RebuildCopyArray(&s->stPoints, own.stPoints);
    RebuildCopyArray(&s->stContourSizes, own.stContourSizes);
    RebuildCopyArray(&s->stContourTags, own.stContourTags);
    RebuildCopyArray(&s->stNormals, own.stNormals);
    RebuildCopyArray(&s->stPointTags, own.stPointTags);
    for (uint32_t i = 0; i < own.stEntries.m_ulCount; ++i)
        NAV_fn_pPushValue<NAV_k_Bytes8>(&s->stEntries, *BAS_fn_pGetElement(&own.stEntries, i));
    // The bounds are worked out from the copied points, so this has to follow the copying.
    NAV_fn_vComputeContourBounds(s);
    return s;
}

// Removes contour c (its points, normals, tags and entries; later contours move up).
void RebuildRemoveContour(NAV_st_ContourSet* s, uint32_t c) {
    if (c >= s->stContourSizes.m_ulCount) return;
    uint32_t first = 0;
    // Contours lie end to end in the point arrays: with sizes 4, 3 and 5, contour 2 starts at
    // point 7.
    for (uint32_t i = 0; i < c; ++i) first += *BAS_fn_pGetElement(&s->stContourSizes, i);
    const uint32_t size = *BAS_fn_pGetElement(&s->stContourSizes, c);
    // The index stays at first because each erase brings the contour's next point there. The
    // arrays are checked one by one, as a parallel array may be shorter than the points.
    for (uint32_t k = 0; k < size; ++k) {
        if (first < s->stPoints.m_ulCount) NAV_fn_vEraseElement(&s->stPoints, first);
        if (first < s->stNormals.m_ulCount) NAV_fn_vEraseElement(&s->stNormals, first);
        if (first < s->stPointTags.m_ulCount) NAV_fn_vEraseElement(&s->stPointTags, first);
        if (first < s->stEntries.m_ulCount) NAV_fn_vEraseElement(&s->stEntries, first);
    }
    NAV_fn_vEraseElement(&s->stContourSizes, c);
}

// Normals again from the contours (the blend of each point's two edge
// normals); tags are kept where the set has them, 0 for new points.
void RebuildNormals(NAV_st_ContourSet* s) {
    const uint32_t points = s->stPoints.m_ulCount;
    BAS_fn_vClearArray(&s->stNormals);
    while (s->stPointTags.m_ulCount < points) NAV_fn_pPushValue<NAV_k_Bytes2>(&s->stPointTags, uint16_t{0});
    uint32_t first = 0;
    for (uint32_t c = 0; c < s->stContourSizes.m_ulCount; ++c) {
        const uint32_t size = *BAS_fn_pGetElement(&s->stContourSizes, c);
        // Neighbours wrap round within the contour: for size 4, point 0 has point 3 before it and
        // point 1 after it. Adding size before subtracting 1 keeps the unsigned index from going
        // below zero.
        for (uint32_t i = 0; i < size && first + i < points; ++i) {
            const MATH_st_Vector& p = *BAS_fn_pGetElement(&s->stPoints, first + (i + size - 1) % size);
            const MATH_st_Vector& q = *BAS_fn_pGetElement(&s->stPoints, first + i);
            const MATH_st_Vector& r = *BAS_fn_pGetElement(&s->stPoints, first + (i + 1) % size);
            const MATH_st_Vector a = RebuildPerp(p, q), b = RebuildPerp(q, r);
            // For (0,0), (1,0), (1,1) the edge normals are (0,1) and (-1,0), and the blend is
            // about (-0.71, 0.71). Where the contour folds straight back the two cancel, and the
            // zero vector is stored without a division.
            MATH_st_Vector m{a.x + b.x, a.y + b.y, 0.0f};
            const float l = std::sqrt(m.x * m.x + m.y * m.y);
            if (l > 0.0f) m = {m.x / l, m.y / l, 0.0f};
            NAV_fn_pPushValue<NAV_k_Bytes12>(&s->stNormals, m);
        }
        first += size;
    }
    NAV_fn_vComputeContourBounds(s);
}

// Frees the outlines and then the list header, so the list must come from MEM_fn_pvAlloc. A
// navshape's embedded m_stPieces must not be passed here.
void RebuildFreePieceList(BAS_st_Array<NAV_st_Outline>* list) {
    NAV_fn_vFreeOutlineList(list);
    MEM_fn_vFree(list);
}

// The navshape's pieces in use go back to its own list.
void RebuildRestorePieces(NAV_st_Navshape* s) {
    // The pointer may be null, the embedded list or a heap list from RebuildFreshPieces. Only the
    // last is freed.
    if (s->m_pstPiecesInUse && s->m_pstPiecesInUse != &s->m_stPieces) RebuildFreePieceList(s->m_pstPiecesInUse);
    s->m_pstPiecesInUse = &s->m_stPieces;
    s->m_ucChanged = 0;
}

// A fresh piece list in use, copied from the navshape's own pieces.
BAS_st_Array<NAV_st_Outline>* RebuildFreshPieces(NAV_st_Navshape* s) {
    // Frees the list of an earlier rebuild first; overwriting the pointer below would otherwise
    // lose it.
    RebuildRestorePieces(s);
    auto* list = static_cast<BAS_st_Array<NAV_st_Outline>*>(MEM_fn_pvAlloc(sizeof(BAS_st_Array<NAV_st_Outline>)));
    *list = BAS_st_Array<NAV_st_Outline>{};
    NAV_fn_vReserveArray<NAV_k_Bytes24>(list, s->m_stPieces.m_ulCount);
    for (uint32_t i = 0; i < s->m_stPieces.m_ulCount; ++i) {
        const NAV_st_Outline* from = BAS_fn_pGetElement(&s->m_stPieces, i);
        // The points and entries are copied into arrays of their own, because the list in use is
        // later changed and freed while m_stPieces must stay whole for RebuildRestorePieces.
        NAV_st_Outline copy{};
        NAV_fn_vReserveArray<NAV_k_Bytes12>(&copy.stPoints, from->stPoints.m_ulCount);
        NAV_fn_vReserveArray<NAV_k_Bytes8>(&copy.stEntries, from->stEntries.m_ulCount);
        for (uint32_t k = 0; k < from->stPoints.m_ulCount; ++k)
            NAV_fn_pPushValue<NAV_k_Bytes12>(&copy.stPoints, *BAS_fn_pGetElement(&from->stPoints, k));
        for (uint32_t k = 0; k < from->stEntries.m_ulCount; ++k)
            NAV_fn_pPushValue<NAV_k_Bytes8>(&copy.stEntries, *BAS_fn_pGetElement(&from->stEntries, k));
        // The outline goes in by value and its arrays now belong to the list, so copy is not freed
        // here.
        NAV_fn_pPushValue<NAV_k_Bytes24>(list, copy);
    }
    s->m_pstPiecesInUse = list;
    return list;
}

// One element set per counter-clockwise piece, with the clockwise pieces
// that lie inside it as holes.
void RebuildElementSets(NAV_st_Network* n, NAV_st_Navshape* first) {
    // Reads the pieces in use, so the obstacle holes must already be merged into them, and the
    // network must already be on its separate set list.
    BAS_st_Array<NAV_st_ContourSet>* sets = NAV_fn_pstElementSets(n);
    const BAS_st_Array<NAV_st_Outline>* pieces = NAV_fn_pstPieces(first);
    for (uint32_t i = 0; i < pieces->m_ulCount; ++i) {
        const NAV_st_Outline* outer = BAS_fn_pGetElement(pieces, i);
        // Written as a negated test so that zero and not-a-number areas are skipped along with the
        // clockwise pieces.
        if (!(NAV_fn_fOutlineArea(outer) > 0.0f)) continue;
        NAV_st_ContourSet* set = NAV_fn_pPushRecord<NAV_k_Bytes100>(sets);
        NAV_fn_vInitContourSet(set, outer->stPoints.m_ulCount, 1);
        set->fBandLow = n->m_pstMergedSet->fBandLow;
        set->fBandHigh = n->m_pstMergedSet->fBandHigh;
        // The outer contour goes in first, ahead of its holes.
        NAV_fn_vAddContour(set, BAS_fn_pGetData(&outer->stPoints), BAS_fn_pGetData(&outer->stEntries),
                           outer->stPoints.m_ulCount);
        for (uint32_t k = 0; k < pieces->m_ulCount; ++k) {
            const NAV_st_Outline* hole = BAS_fn_pGetElement(pieces, k);
            // A hole is added to each outer piece that contains it, so with one outer piece nested
            // in another, a hole in the inner one lands in both sets.
            if (NAV_fn_fOutlineArea(hole) < 0.0f && NAV_fn_bOutlineInside(hole, outer))
                NAV_fn_vAddContour(set, BAS_fn_pGetData(&hole->stPoints), BAS_fn_pGetData(&hole->stEntries),
                                   hole->stPoints.m_ulCount);
        }
    }
}

// The obstacle's footprint as an extra navshape of the first listed
// navshape's type (its corners extra corners of the network), its outline
// grown by the margin and merged into the first navshape's pieces in use.
void RebuildObstacleOutline(NAV_st_Network* n, NAV_st_Navshape* first, const NAV_st_ContourSet* footprint,
                            const MATH_st_Matrix& m) {
    // Only the footprint's first contour is used. With fewer than three corners, or a size beyond
    // the stored points, the function returns before it has added anything to the network.
    const uint32_t count = footprint->stContourSizes.m_ulCount ? *BAS_fn_pGetElement(&footprint->stContourSizes, 0) : 0;
    if (count < 3 || count > footprint->stPoints.m_ulCount) return;
    // Index at which this obstacle's corners begin in the network's extra corners; the entry
    // translation below depends on it.
    const uint32_t base = n->m_stExtraCorners.m_ulCount;
    NAV_st_Navshape blank;
    // Starts from all zero bytes, so the element and piece arrays of the new navshape begin empty.
    std::memset(static_cast<void*>(&blank), 0, sizeof blank);
    BAS_fn_ulPushValue(&n->m_stExtraNavshapes, &blank);
    NAV_st_Navshape* extra = BAS_fn_pGetElement(&n->m_stExtraNavshapes, n->m_stExtraNavshapes.m_ulCount - 1);
    extra->m_uwReferenceCount = 1;
    extra->m_uwFlags = 0x0280 | NAV_k_NavshapeClosed | NAV_k_NavshapeRefersToOther;
    extra->m_uwTypeMask = first->m_uwTypeMask;
    extra->m_ulWorkTypeMask = extra->m_ulLoadedTypeMask = 0xFFFFFF;
    extra->m_fMargin = NAV_fn_fGetTypeMargin(extra);
    extra->m_pvNetworkOrNavshape = first;
    extra->m_pstPiecesInUse = nullptr;   // its own list
    for (uint32_t i = 0; i < count; ++i) {
        NAV_st_NavshapeCorner c{};
        const MATH_st_Vector& q = *BAS_fn_pGetElement(&footprint->stPoints, i);
        // Moves the corner from footprint to world space: the coordinates scale the rows X, Y and
        // Z, and T is added. With X = (0,1,0) and T = (10,5,0), the corner (1,0,0) becomes
        // (10,6,0).
        c.stPosition = {q.x * m.X.x + q.y * m.Y.x + q.z * m.Z.x + m.T.x, q.x * m.X.y + q.y * m.Y.y + q.z * m.Z.y + m.T.y,
                        q.x * m.X.z + q.y * m.Y.z + q.z * m.Z.z + m.T.z};
        // Both arrays receive the corners in the same order, so corner i of the navshape is extra
        // corner base + i of the network.
        BAS_fn_ulPushValue(&extra->m_stElements, &c);
        BAS_fn_ulPushValue(&n->m_stExtraCorners, &c);
    }
    NAV_st_Outline offset{};
    NAV_fn_vReserveArray<NAV_k_Bytes12>(&offset.stPoints, 3 * count);
    NAV_fn_vReserveArray<NAV_k_Bytes8>(&offset.stEntries, 3 * count);
    NAV_fn_vBuildOffsetOutline(&offset, extra);
    // The outline's entries name the network's extra corners, which the
    // running corner indices reach.
    const NAV_st_NavshapeCorner* own = BAS_fn_pGetData(&extra->m_stElements);
    for (uint32_t i = 0; i < offset.stEntries.m_ulCount; ++i) {
        NAV_st_OutlineEntry* e = BAS_fn_pGetElement(&offset.stEntries, i);
        const auto* c = reinterpret_cast<const NAV_st_NavshapeCorner*>(e->ulValue);
        // Swaps the address of a navshape corner for that of its twin: with base 8, the navshape's
        // corner 2 becomes extra corner 10. Values outside the navshape's own corners stay as they
        // are. This must come before the tracing, which takes the entries over into the pieces.
        if (c >= own && c < own + count)
            e->ulValue = reinterpret_cast<uintptr_t>(BAS_fn_pGetElement(&n->m_stExtraCorners, base + uint32_t(c - own)));
    }
    if (offset.stPoints.m_ulCount) NAV_fn_lTracePolygonPiece(&extra->m_stPieces, 0, &offset, nullptr);
    NAV_fn_vFreeOutline(&offset);
    NAV_fn_vCleanSubnavshapePieces(&extra->m_stPieces);
    NAV_fn_vComputeNavshapeEdges(extra);
    // Cut lines that crossed nothing stand inside a piece: they are holes.
    BAS_st_Array<NAV_st_Outline>* to = NAV_fn_pstPieces(first);
    // The index advances only when a piece stays; after an erase the next piece already stands at
    // i.
    for (uint32_t i = 0; i < extra->m_stPieces.m_ulCount;) {
        // Taken by value, since the element it comes from is erased below.
        const NAV_st_Outline hole = *BAS_fn_pGetElement(&extra->m_stPieces, i);
        bool inside = false;
        for (uint32_t k = 0; k < to->m_ulCount && !inside; ++k) {
            // Fetched anew on every pass, because the push below may move the list's storage.
            const NAV_st_Outline* piece = BAS_fn_pGetElement(to, k);
            inside = NAV_fn_fOutlineArea(piece) > 0.0f && NAV_fn_bOutlineInside(&hole, piece);
        }
        if (!inside) {
            ++i;
            continue;
        }
        NAV_fn_pPushValue<NAV_k_Bytes24>(to, hole);   // the arrays move with it
        // Drops the element but must not free its arrays, which the first navshape's list now
        // owns.
        NAV_fn_vEraseElement(&extra->m_stPieces, i);
    }
}

}  // namespace

// Returns p unchanged when it already lies in the network within the height range. Otherwise it
// searches the edges of all element sets for the one nearest in x and y and returns a point there
// with the edge's height. Without any edge to measure, p comes back as it was.
MATH_st_Vector NAV_fn_vNearestContourPoint(const NAV_st_Network* n, const MATH_st_Vector* p, float low, float high) {
    if (low <= p->z && NAV_fn_bPointInNetworkContours(n, p, high)) return *p;
    const BAS_st_Array<NAV_st_ContourSet>* sets = NAV_fn_pstElementSets(n);
    // A squared distance, so an edge 1e8 units away or farther is not taken.
    float best = 1e16f;
    MATH_st_Vector result = *p;
    for (uint32_t si = 0; sets && si < sets->m_ulCount; ++si) {
        const NAV_st_ContourSet* s = BAS_fn_pGetElement(sets, si);
        uint32_t first = 0;
        for (uint32_t c = 0; c < s->stContourSizes.m_ulCount; ++c) {
            const uint32_t size = *BAS_fn_pGetElement(&s->stContourSizes, c);
            // Sizes that run past the stored points end the search of this set.
            if (first + size > s->stPoints.m_ulCount) break;
            for (uint32_t i = 0; i < size; ++i) {
                const MATH_st_Vector& prev = *BAS_fn_pGetElement(&s->stPoints, first + (i + size - 1) % size);
                const MATH_st_Vector& a = *BAS_fn_pGetElement(&s->stPoints, first + i);
                const MATH_st_Vector& b = *BAS_fn_pGetElement(&s->stPoints, first + (i + 1) % size);
                const MATH_st_Vector& next = *BAS_fn_pGetElement(&s->stPoints, first + (i + 2) % size);
                const float dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
                // Share of the way from a to b at which p projects, held within the edge. For a =
                // (0,0), b = (4,0) and p = (1,-2), t is 4 / 16 = 0.25, q is (1,0) and d is 4. An
                // edge without length uses its start.
                float t = len2 > 0.0f ? ((p->x - a.x) * dx + (p->y - a.y) * dy) / len2 : 0.0f;
                t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
                const MATH_st_Vector q{a.x + t * dx, a.y + t * dy, a.z + t * (b.z - a.z)};
                const float d = (q.x - p->x) * (q.x - p->x) + (q.y - p->y) * (q.y - p->y);
                // On a tie the edge found first is kept.
                if (d >= best) continue;
                best = d;
                const MATH_st_Vector na = RebuildPerp(prev, a), nb = RebuildPerp(b, next);
                MATH_st_Vector normal{na.x * (1.0f - t) + nb.x * t, na.y * (1.0f - t) + nb.y * t, 0.0f};
                const float l = std::sqrt(normal.x * normal.x + normal.y * normal.y);
                if (l > 0.0f) normal = {normal.x / l, normal.y / l, 0.0f};
                result = {q.x + k_RebuildInward * normal.x, q.y + k_RebuildInward * normal.y, q.z};
            }
            first += size;
        }
    }
    return result;
}

// Gives the navshape corners that a path can bend around their way point and queues a link job for
// each. The element sets must be complete beforehand, as they are both walked here and searched by
// NAV_fn_vNearestContourPoint. The jobs are queued under jobNetwork, which may differ from n.
void NAV_fn_vComputeCornerWayPoints(NAV_st_Network* n, float low, float high, NAV_st_Network* jobNetwork) {
    const BAS_st_Array<NAV_st_ContourSet>* sets = NAV_fn_pstElementSets(n);
    for (uint32_t si = 0; sets && si < sets->m_ulCount; ++si) {
        const NAV_st_ContourSet* s = BAS_fn_pGetElement(sets, si);
        // Entry i describes point i, so a set whose two counts differ cannot be matched and is
        // passed over.
        if (s->stEntries.m_ulCount != s->stPoints.m_ulCount) continue;
        for (uint32_t i = 0; i < s->stPoints.m_ulCount; ++i) {
            const NAV_st_OutlineEntry e = *BAS_fn_pGetElement(&s->stEntries, i);
            auto* corner = reinterpret_cast<NAV_st_NavshapeCorner*>(e.ulValue);
            // The kind is the index into astWayPoints, which has places for 0 to 2.
            if (!corner || corner->poAnchor || e.ucKind > 2) continue;
            const uint32_t ip = NAV_fn_ulPreviousInContour(s, i), in = NAV_fn_ulNextInContour(s, i);
            // 0xFFFF stands for no neighbour in the contour.
            if (ip == 0xFFFF || in == 0xFFFF) continue;
            const MATH_st_Vector& p = *BAS_fn_pGetElement(&s->stPoints, i);
            const MATH_st_Vector& q = *BAS_fn_pGetElement(&s->stPoints, ip);
            const MATH_st_Vector& r = *BAS_fn_pGetElement(&s->stPoints, in);
            MATH_st_Vector u{q.x - p.x, q.y - p.y, 0}, v{r.x - p.x, r.y - p.y, 0};
            const float lu = std::sqrt(u.x * u.x + u.y * u.y), lv = std::sqrt(v.x * v.x + v.y * v.y);
            if (lu <= 0.0f || lv <= 0.0f) continue;
            u = {u.x / lu, u.y / lu, 0};
            v = {v.x / lv, v.y / lv, 0};
            // Keeps corners where the blocked side is the narrow one. A clockwise hole's corner
            // (0,0) with previous (4,0) and next (0,4) has u = (1,0), v = (0,1) and a product of
            // 1, so it stays. The same corner on a counter-clockwise outer contour gives -1 and is
            // skipped, as are straight runs.
            if (!(u.x * v.y - u.y * v.x > 0.0f)) continue;
            MATH_st_Vector w{u.x + v.x, u.y + v.y, 0};
            const float lw = std::sqrt(w.x * w.x + w.y * w.y);
            if (lw > 0.0f) w = {w.x / lw, w.y / lw, 0};
            // Steps away from the bisector of the two edges: for the hole corner at (0,0) the
            // candidate is about (-0.007, -0.007), just outside the hole.
            const MATH_st_Vector candidate{p.x - k_RebuildInward * w.x, p.y - k_RebuildInward * w.y, p.z};
            // The step may end in another obstacle or beyond the network, so the candidate is
            // checked and moved to a contour if needed.
            const MATH_st_Vector way = NAV_fn_vNearestContourPoint(n, &candidate, low, high);
            corner->astWayPoints[e.ucKind] = way;
            // The job names the element set and its points by index, so queued jobs have to be
            // dropped before the sets are replaced, as NAV_fn_vRebuildNetwork does.
            NAV_fn_vQueueLinkJob({jobNetwork, corner, si, way, ip, i, in});
        }
    }
}

// Brings the merged set, pieces, way points and links in line with the obstacle list. An entry's
// ulState is 0 when it is cut in, 1 when it waits to be cut in and 2 when it waits to be taken
// out. Once no obstacle remains, the network returns to its own set and pieces; otherwise the
// separate ones are built anew.
void NAV_fn_vRebuildNetwork(NAV_st_Network* n) {
    if (!n) return;
    n->m_ulRebuildQueued = 0;
    // Undoes what earlier obstacles did to the links: all are enabled again and temporary ones
    // removed. NAV_fn_vCullBlockedLinks works from this state at the end.
    for (uint32_t i = 0; i < n->m_stListedNavshapes.m_ulCount; ++i) {
        NAV_st_Navshape* s = *BAS_fn_pGetElement(&n->m_stListedNavshapes, i);
        for (uint32_t c = 0; s && c < s->m_stElements.m_ulCount; ++c)
            for (BAS_st_Array<NAV_st_NavshapeLink>& list : BAS_fn_pGetElement(&s->m_stElements, c)->astLinks)
                for (uint32_t k = list.m_ulCount; k-- > 0;) {
                    NAV_st_NavshapeLink* l = BAS_fn_pGetElement(&list, k);
                    l->ucEnabled = 1;
                    if (l->ucTemporary) NAV_fn_vEraseElement(&list, k);
                }
    }
    // Stays true for an empty list too, which then takes the way back to the own set.
    bool allOut = true;
    for (uint32_t i = 0; i < n->m_stObstacles.m_ulCount; ++i)
        if (BAS_fn_pGetElement(&n->m_stObstacles, i)->ulState != 2) allOut = false;
    if (allOut) {
        BAS_fn_vClearArray(&n->m_stObstacles);
        if (n->m_ucSeparate) NAV_fn_vDropLinkJobsOf(n);
        // The merged set is on the heap only when it is not the embedded own set, which must not
        // be freed.
        if (n->m_pstMergedSet != &n->m_stOwnSet) {
            NAV_fn_vReleaseContourSet(n->m_pstMergedSet);
            MEM_fn_vFree(n->m_pstMergedSet);
            n->m_pstMergedSet = &n->m_stOwnSet;
        }
        // The extras go after the sets, since set entries can hold addresses of extra corners.
        if (NAV_fn_vDropSeparateContourSets(n)) {
            NAV_fn_vFreeNetworkExtras(n);
            for (uint32_t i = 0; i < n->m_stListedNavshapes.m_ulCount; ++i)
                if (NAV_st_Navshape* s = *BAS_fn_pGetElement(&n->m_stListedNavshapes, i)) RebuildRestorePieces(s);
        }
        return;
    }
    // The merged set: a copy of the own set, or the rebuilt one without the
    // contours of the obstacles taken out.
    const uint32_t ownContours = n->m_stOwnSet.stContourSizes.m_ulCount;
    if (n->m_pstMergedSet == &n->m_stOwnSet) {
        n->m_pstMergedSet = RebuildCopySet(n->m_stOwnSet);
        // Nothing was cut into the own set: an entry waiting to be taken out
        // has no contour to lose.
        for (uint32_t i = n->m_stObstacles.m_ulCount; i-- > 0;)
            if (BAS_fn_pGetElement(&n->m_stObstacles, i)->ulState == 2) NAV_fn_vEraseElement(&n->m_stObstacles, i);
    } else {
        // The merged set holds the own contours first, then one per cut-in obstacle in list order.
        // With two own contours and states 0, 2, 0, 1, contour 2 stays, contour 3 is removed, the
        // third obstacle's contour becomes 3, and the walk stops at the entry that has no contour
        // yet.
        uint32_t contour = ownContours;
        for (uint32_t i = 0; i < n->m_stObstacles.m_ulCount; ++i) {
            const NAV_st_ObstacleEntry* e = BAS_fn_pGetElement(&n->m_stObstacles, i);
            if (e->ulState == 1) break;
            if (e->ulState == 2) RebuildRemoveContour(n->m_pstMergedSet, contour);
            else ++contour;
        }
        // Entries leave in a second pass, because the walk above matches them to contours by their
        // order. The erase keeps that order for the next rebuild.
        for (uint32_t i = n->m_stObstacles.m_ulCount; i-- > 0;)
            if (BAS_fn_pGetElement(&n->m_stObstacles, i)->ulState == 2) NAV_fn_vEraseElement(&n->m_stObstacles, i);
    }
    // Cut-in, in list order; a footprint that will not go in leaves the list.
    for (uint32_t i = 0; i < n->m_stObstacles.m_ulCount;) {
        NAV_st_ObstacleEntry* e = BAS_fn_pGetElement(&n->m_stObstacles, i);
        if (e->ulState != 1) {
            ++i;
            continue;
        }
        NAV_st_NavObject* nav = NAV_fn_pstNavObjectOf(e->poObject);
        const MATH_st_Matrix m = NAV_fn_stFootprintTransform(e->poObject);
        if (nav && nav->m_pstFootprint && NAV_fn_bCutFootprint(n->m_pstMergedSet, nav->m_pstFootprint, &m)) {
            ++i;
            continue;
        }
        if (nav) {
            uint32_t at;
            // The object also lists the networks it stands in, so n is taken out there to keep
            // both sides in step.
            if (BAS_fn_bFindValue(&nav->m_stObstacleNetworks, &n, &at)) BAS_fn_vSwapRemoveAt(&nav->m_stObstacleNetworks, at);
        }
        // The last entry moves into place i and is tried next, so the index does not advance and
        // the list still follows the order of the cuts.
        BAS_fn_vSwapRemoveAt(&n->m_stObstacles, i);
    }
    // The obstacle view: every obstacle contour counts until its entry is
    // marked for removal.
    NAV_st_ContourSet* merged = n->m_pstMergedSet;
    // Points straight into the obstacle list's storage, so it is set after the last removal; a
    // later change that moves the storage would leave it stale.
    merged->pstObstacleView = BAS_fn_pGetData(&n->m_stObstacles);
    merged->ulObstacleViewCount = ownContours;
    BAS_fn_vClearArray(&merged->stObstacleKinds);
    for (uint32_t i = 0; i < n->m_stObstacles.m_ulCount; ++i)
        NAV_fn_pPushValue<NAV_k_Bytes8>(&merged->stObstacleKinds, GEO_st_ContourKind{0, int32_t(i)});
    // Cutting changes the contours, so the normals and bounds taken over from the copy no longer
    // fit.
    RebuildNormals(n->m_pstMergedSet);

    // Element sets, way points and links, made again around the obstacles
    // on a separate list (the own one comes back when they are all gone).
    NAV_fn_vDropLinkJobsOf(n);
    NAV_fn_vDropSeparateContourSets(n);
    NAV_fn_vFreeNetworkExtras(n);
    NAV_st_Navshape* first = NAV_fn_poFirstListedNavshape(n);
    uint32_t footprintPoints = 0;
    for (uint32_t i = 0; i < n->m_stObstacles.m_ulCount; ++i) {
        const NAV_st_NavObject* nav = NAV_fn_pstNavObjectOf(BAS_fn_pGetElement(&n->m_stObstacles, i)->poObject);
        // Counts the points of all contours, an upper bound, as RebuildObstacleOutline uses just
        // the first one.
        if (nav && nav->m_pstFootprint) footprintPoints += nav->m_pstFootprint->stPoints.m_ulCount;
    }
    // The outline entries point at the extra corners: they must not move.
    if (footprintPoints) BAS_fn_vSetCapacity(&n->m_stExtraCorners, footprintPoints);
    if (n->m_stObstacles.m_ulCount) BAS_fn_vSetCapacity(&n->m_stExtraNavshapes, n->m_stObstacles.m_ulCount);
    // Must come before the outlines, which add their holes to the pieces in use; without a fresh
    // list the holes would end up in the navshape's own pieces.
    if (first) RebuildFreshPieces(first);
    for (uint32_t i = 0; i < n->m_stObstacles.m_ulCount; ++i) {
        NAV_st_ObstacleEntry* e = BAS_fn_pGetElement(&n->m_stObstacles, i);
        const NAV_st_NavObject* nav = NAV_fn_pstNavObjectOf(e->poObject);
        if (first && nav && nav->m_pstFootprint)
            RebuildObstacleOutline(n, first, nav->m_pstFootprint, NAV_fn_stFootprintTransform(e->poObject));
        // From here on the entry counts as cut in, which the contour walk of the next rebuild
        // relies on.
        e->ulState = 0;
    }
    // Begins at 1, since a new list for the first navshape would throw away the holes just merged
    // into it.
    for (uint32_t i = 1; i < n->m_stListedNavshapes.m_ulCount; ++i)
        if (NAV_st_Navshape* s = *BAS_fn_pGetElement(&n->m_stListedNavshapes, i)) RebuildFreshPieces(s);
    // The piece count includes the holes, so it is at least the number of element sets that
    // RebuildElementSets makes.
    NAV_fn_vUseSeparateContourSets(n, first ? NAV_fn_pstPieces(first)->m_ulCount : 0);
    if (!first) return;
    RebuildElementSets(n, first);
    NAV_fn_vCullBlockedLinks(n, BAS_fn_pGetData(&n->m_stExtraNavshapes), n->m_stExtraNavshapes.m_ulCount);
    NAV_fn_vComputeCornerWayPoints(n, n->m_pstMergedSet->fBandLow, n->m_pstMergedSet->fBandHigh, n);
}
