// The two clipping steps of the subnavshape assignment: overlapping pieces
// of subnavshapes that share a parent are merged into the later one, and a
// subnavshape's clockwise pieces cut the parent's pieces they cross in two,
// so that the parent's outline carries the cut line as inner edges.
#include <cstring>

#include "engine/foundation/geometry/GEO.h"
#include "engine/simulation/navigation/detail/NAV_Containers.h"
#include "engine/simulation/navigation/detail/NAV_Navshape.h"
#include "engine/simulation/navigation/detail/NAV_NetworkPasses.h"
#include "engine/simulation/navigation/detail/NAV_Outline.h"

namespace {

// Geometry that never settles (a merged piece that does not take the earlier
// one in, a cut whose pieces are crossed again) must not hang the world's
// pass: past these many changes the step leaves the pieces as they are.
constexpr uint32_t k_ClipMaxMergesPerPair = 64;
constexpr uint32_t k_ClipMaxCutsPerSubnavshape = 1024;

uint32_t ClipCount(const NAV_st_Outline* o) { return o->stPoints.m_ulCount; }
const MATH_st_Vector& ClipPoint(const NAV_st_Outline* o, uint32_t i) { return *BAS_fn_pGetElement(&o->stPoints, i); }
NAV_st_OutlineEntry ClipEntry(const NAV_st_Outline* o, uint32_t i) { return *BAS_fn_pGetElement(&o->stEntries, i); }
NAV_st_OutlineEntry ClipCrossingEntry(const NAV_st_Outline* o, uint32_t i) {
    NAV_st_OutlineEntry e = ClipEntry(o, i);
    e.ucKind = NAV_k_EntryCrossing;
    return e;
}
float ClipSq2D(const MATH_st_Vector& a, const MATH_st_Vector& b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

void ClipReserve(NAV_st_Outline* o, uint32_t n) {
    NAV_fn_vReserveArray<NAV_k_Bytes12>(&o->stPoints, n);
    NAV_fn_vReserveArray<NAV_k_Bytes8>(&o->stEntries, n);
}

// Appends unless the point repeats the last one exactly (the cut names a
// corner again where the piece closes on it).
void ClipAppend(NAV_st_Outline* o, const MATH_st_Vector& p, const NAV_st_OutlineEntry& e) {
    const uint32_t n = ClipCount(o);
    if (n && std::memcmp(&ClipPoint(o, n - 1), &p, sizeof p) == 0) return;
    NAV_fn_pPushValue<NAV_k_Bytes12>(&o->stPoints, p);
    NAV_fn_pPushValue<NAV_k_Bytes8>(&o->stEntries, e);
}

void ClipAddPolygonPoint(NAV_st_Outline* o, const MATH_st_Vector& p, const NAV_st_OutlineEntry& e) {
    uint32_t position = ClipCount(o);
    NAV_fn_vAddPolygonPoint(o, &position, &p, &e);
}

void ClipRemovePiece(BAS_st_Array<NAV_st_Outline>* list, uint32_t i) {
    NAV_fn_vFreeOutline(BAS_fn_pGetElement(list, i));
    NAV_fn_vEraseElement(list, i);
}

NAV_st_Navshape* ClipParentOf(const NAV_st_Navshape* s) {
    return (s->m_uwFlags & NAV_k_NavshapeRefersToOther) ? static_cast<NAV_st_Navshape*>(s->m_pvNetworkOrNavshape)
                                                         : nullptr;
}

void ClipCleanByKind(NAV_st_Navshape* n) {
    if (n->m_uwFlags & NAV_k_NavshapeRefersToOther) NAV_fn_vCleanSubnavshapePieces(NAV_fn_pstPieces(n));
    else NAV_fn_vCleanNavshapePieces(NAV_fn_pstPieces(n));
}

// The number of points from `from` + 1 on to `to` (wrapping) when the walk
// leaves a point that lies on edge `from` and arrives at one on edge `to`:
// on one edge, none when the arrival lies farther along it, all otherwise.
uint32_t ClipPointsBetween(const NAV_st_Outline* o, uint32_t from, const MATH_st_Vector& leave, uint32_t to,
                           const MATH_st_Vector& arrive) {
    const uint32_t n = ClipCount(o);
    const uint32_t count = (to + n - from) % n;
    if (count) return count;
    const MATH_st_Vector& start = ClipPoint(o, from);
    return ClipSq2D(arrive, start) < ClipSq2D(leave, start) ? n : 0;
}

// The union of a and b. X is where b enters a (on a's edge ea and b's edge
// eb); b is followed from X until it leaves a at Y, and the piece runs from
// Y along b's outside part back to X, then along a's outside part to Y.
// False when b never leaves a.
bool ClipBuildUnion(const NAV_st_Outline* a, const NAV_st_Outline* b, uint32_t ea, uint32_t eb,
                    const MATH_st_Vector& x, NAV_st_Outline* out) {
    const uint32_t na = ClipCount(a), nb = ClipCount(b);
    MATH_st_Vector y;
    int32_t m = -1;
    uint32_t t = 0, i = eb;
    for (; t <= nb; ++t) {
        i = (eb + t) % nb;
        const MATH_st_Vector& from = t == 0 ? x : ClipPoint(b, i);
        m = NAV_fn_lFindCrossingOnOutline(a, &from, &ClipPoint(b, (i + 1) % nb), int32_t(ea), true, true, &y);
        if (m >= 0) break;
    }
    if (m < 0) return false;
    ClipReserve(out, na + nb);
    ClipAddPolygonPoint(out, y, ClipCrossingEntry(b, i));
    for (uint32_t k = 0, at = (i + 1) % nb; k < nb - t; ++k, at = (at + 1) % nb)
        ClipAddPolygonPoint(out, ClipPoint(b, at), ClipEntry(b, at));
    ClipAddPolygonPoint(out, x, ClipCrossingEntry(a, ea));
    const uint32_t along = ClipPointsBetween(a, ea, x, uint32_t(m), y);
    for (uint32_t k = 0, at = (ea + 1) % na; k < along; ++k, at = (at + 1) % na)
        ClipAddPolygonPoint(out, ClipPoint(a, at), ClipEntry(a, at));
    return true;
}

// Merges the pieces of n into those of s, which share a parent.
void ClipMergeInto(NAV_st_Navshape* n, NAV_st_Navshape* s) {
    BAS_st_Array<NAV_st_Outline>* na = NAV_fn_pstPieces(n);
    BAS_st_Array<NAV_st_Outline>* sa = NAV_fn_pstPieces(s);
    uint32_t merges = 0;
    for (uint32_t ia = 0; ia < na->m_ulCount;) {
        bool removed = false;
        for (uint32_t ib = 0; ib < sa->m_ulCount && !removed;) {
            const NAV_st_Outline* a = BAS_fn_pGetElement(na, ia);
            const NAV_st_Outline* b = BAS_fn_pGetElement(sa, ib);
            if (NAV_fn_bOutlineInside(a, b)) {
                ClipRemovePiece(na, ia);
                removed = true;
                break;
            }
            MATH_st_Vector x1, x2;
            int32_t edgeB = 0;
            const int32_t e1 = NAV_fn_lFindEdgeIntersection(a, 0, b, true, &edgeB, &x1, nullptr);
            const int32_t s1 = edgeB;
            const int32_t e2 = e1 < 0 ? -1 : NAV_fn_lFindEdgeIntersection(a, e1, b, false, &edgeB, &x2, &x1);
            if (e2 < 0 || merges >= k_ClipMaxMergesPerPair) {
                ++ib;
                continue;
            }
            // The first crossing is where a leaves b, so where b enters a:
            // the union is traced from there.
            NAV_st_Outline merged{};
            if (!ClipBuildUnion(a, b, uint32_t(e1), uint32_t(s1), x1, &merged)) {
                NAV_fn_vFreeOutline(&merged);
                ClipRemovePiece(na, ia);
                removed = true;
                break;
            }
            ++merges;
            ClipRemovePiece(sa, ib);
            if (merged.stPoints.m_ulCount) NAV_fn_lTracePolygonPiece(sa, 0, &merged, nullptr);
            NAV_fn_vFreeOutline(&merged);
            ClipCleanByKind(s);
            s->m_ucChanged = 1;
            ib = 0;   // the lists changed: every index is read again
        }
        if (!removed) ++ia;
    }
}

// Cuts the parent's piece a along the cut line h, which enters a at x (on
// a's edge e2 and h's edge h2). Appends the piece on one side of the cut and,
// when h leaves a again, the piece on the other; false (nothing appended)
// when the first one has no positive area.
bool ClipCutPiece(BAS_st_Array<NAV_st_Outline>* to, const NAV_st_Outline* a, const NAV_st_Outline* h, uint32_t e2,
                  uint32_t h2, const MATH_st_Vector& x) {
    const uint32_t na = ClipCount(a), nh = ClipCount(h);
    NAV_st_Outline r{}, r2{};
    ClipReserve(&r, na + nh);
    ClipAppend(&r, x, ClipCrossingEntry(a, e2));
    MATH_st_Vector y;
    int32_t e3 = -1;
    uint32_t exitEdge = h2, passed = 0;
    for (uint32_t t = 0; t <= nh; ++t) {
        const uint32_t k = (h2 + t) % nh;
        const MATH_st_Vector& from = t == 0 ? x : ClipPoint(h, k);
        e3 = NAV_fn_lFindCrossingOnOutline(a, &from, &ClipPoint(h, (k + 1) % nh), int32_t(e2), false, false, &y);
        if (e3 >= 0) {
            exitEdge = k;
            break;
        }
        if (t == nh) break;
        ClipAppend(&r, ClipPoint(h, (k + 1) % nh), ClipEntry(h, (k + 1) % nh));
        ++passed;
    }
    if (e3 >= 0) {
        ClipAppend(&r, y, ClipCrossingEntry(h, exitEdge));
        const bool closes = uint32_t(e3) == e2 && ClipSq2D(y, ClipPoint(a, e2)) < ClipSq2D(x, ClipPoint(a, e2));
        if (!closes) {
            const uint32_t along = ClipPointsBetween(a, uint32_t(e3), y, e2, x);
            for (uint32_t k = 0, at = (uint32_t(e3) + 1) % na; k < along; ++k, at = (at + 1) % na)
                ClipAppend(&r, ClipPoint(a, at), ClipEntry(a, at));
        }
        // The other side: along a from x to y, then back along the cut.
        ClipReserve(&r2, na + nh);
        ClipAppend(&r2, x, ClipCrossingEntry(a, e2));
        const uint32_t along = ClipPointsBetween(a, e2, x, uint32_t(e3), y);
        for (uint32_t k = 0, at = (e2 + 1) % na; k < along; ++k, at = (at + 1) % na)
            ClipAppend(&r2, ClipPoint(a, at), ClipEntry(a, at));
        ClipAppend(&r2, y, ClipCrossingEntry(h, exitEdge));
        for (uint32_t k = 0, at = exitEdge; k < passed; ++k, at = (at + nh - 1) % nh)
            ClipAppend(&r2, ClipPoint(h, at), ClipEntry(h, at));
    } else {
        // The cut never leaves a: one piece along the cut and then round a.
        ClipAppend(&r, x, ClipCrossingEntry(a, e2));
        for (uint32_t k = 0, at = (e2 + 1) % na; k < na; ++k, at = (at + 1) % na)
            ClipAppend(&r, ClipPoint(a, at), ClipEntry(a, at));
    }
    if (!(NAV_fn_fOutlineArea(&r) > 0.0f)) {
        NAV_fn_vFreeOutline(&r);
        NAV_fn_vFreeOutline(&r2);
        return false;
    }
    NAV_fn_pPushValue<NAV_k_Bytes24>(to, r);   // the arrays move with the records
    if (r2.stPoints.m_ulCount) NAV_fn_pPushValue<NAV_k_Bytes24>(to, r2);
    else NAV_fn_vFreeOutline(&r2);
    return true;
}

}  // namespace

void NAV_fn_vAssignSubnavshapesToNavshape(GEO_st_PointerList* list, uint32_t position) {
    if (!list || position >= list->m_ulCount || GEO_fn_bIsPointerListHole(list->m_ppvData[position])) return;
    auto* n = static_cast<NAV_st_Navshape*>(list->m_ppvData[position]);
    if (!n || n->m_uwTypeMask == 8) return;
    const NAV_st_Navshape* parent = ClipParentOf(n);
    for (uint32_t j = position + 1; j < list->m_ulCount; ++j) {
        if (!list->m_ppvData[j] || GEO_fn_bIsPointerListHole(list->m_ppvData[j])) continue;
        auto* s = static_cast<NAV_st_Navshape*>(list->m_ppvData[j]);
        if (s == n || ClipParentOf(s) != parent) continue;
        ClipMergeInto(n, s);
    }
}

void NAV_fn_vComputeNavshapeEdges(NAV_st_Navshape* sub) {
    if (!sub || sub->m_uwTypeMask == 8 || !(sub->m_uwFlags & NAV_k_NavshapeRefersToOther)) return;
    auto* parent = static_cast<NAV_st_Navshape*>(sub->m_pvNetworkOrNavshape);
    if (!parent || parent == sub) return;
    BAS_st_Array<NAV_st_Outline>* from = NAV_fn_pstPieces(sub);
    BAS_st_Array<NAV_st_Outline>* to = NAV_fn_pstPieces(parent);
    for (uint32_t i = 0; i < from->m_ulCount;) {
        const NAV_st_Outline piece = *BAS_fn_pGetElement(from, i);
        if (NAV_fn_fOutlineArea(&piece) > 0.0f) {
            NAV_fn_pPushValue<NAV_k_Bytes24>(to, piece);   // the arrays move with it
            NAV_fn_vEraseElement(from, i);
        } else {
            ++i;
        }
    }
    uint32_t cuts = 0;
    for (uint32_t ia = 0; ia < to->m_ulCount;) {
        const NAV_st_Outline a = *BAS_fn_pGetElement(to, ia);
        if (!(NAV_fn_fOutlineArea(&a) > 0.0f)) {
            ClipRemovePiece(to, ia);
            continue;
        }
        bool cut = false;
        for (uint32_t ih = 0; ih < from->m_ulCount && !cut;) {
            const NAV_st_Outline* h = BAS_fn_pGetElement(from, ih);
            if (!(NAV_fn_fOutlineArea(h) < 0.0f)) {
                ClipRemovePiece(from, ih);
                ih = 0;
                continue;
            }
            MATH_st_Vector x1, x2;
            int32_t edgeH = 0;
            const int32_t e1 = NAV_fn_lFindEdgeIntersection(&a, 0, h, false, &edgeH, &x1, nullptr);
            const int32_t e2 = e1 < 0 ? -1 : NAV_fn_lFindEdgeIntersection(&a, e1, h, true, &edgeH, &x2, &x1);
            if (e2 < 0) {
                ++ih;
                continue;
            }
            if (cuts >= k_ClipMaxCutsPerSubnavshape || !ClipCutPiece(to, &a, h, uint32_t(e2), uint32_t(edgeH), x2))
                return;
            ++cuts;
            ClipRemovePiece(to, ia);
            cut = true;
        }
        ia = cut ? 0 : ia + 1;
    }
}
