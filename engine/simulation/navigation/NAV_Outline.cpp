/*
 * Builds, compares and splits polygon outlines held as two parallel arrays, one entry per point. A
 * navshape's corners are shifted by its margin into an offset outline; an outline that crosses
 * itself can be traced into separate pieces, and the clean-up then drops pieces that have too few
 * points or run clockwise. Other functions find where one outline crosses or contains another.
 * Crossing and containment are judged in x and y, and counter-clockwise order counts as positive.
 */
#include "engine/simulation/navigation/detail/NAV_Outline.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/geometry/GEO.h"
#include "engine/simulation/navigation/detail/NAV_Containers.h"
#include "engine/simulation/navigation/detail/NAV_Navshape.h"

namespace {

uint32_t Count(const NAV_st_Outline* o) { return o->stPoints.m_ulCount; }
const MATH_st_Vector& P(const NAV_st_Outline* o, uint32_t i) { return *BAS_fn_pGetElement(&o->stPoints, i); }

// Stays squared, so the limits it is compared with are squared distances too.
float Sq2D(const MATH_st_Vector& a, const MATH_st_Vector& b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

void Append(NAV_st_Outline* o, const MATH_st_Vector& p, const NAV_st_OutlineEntry& e) {
    NAV_fn_pPushValue<NAV_k_Bytes12>(&o->stPoints, p);
    NAV_fn_pPushValue<NAV_k_Bytes8>(&o->stEntries, e);
}

// Crossing of the lines through a-b and c-d; false when (nearly) parallel.
bool LineCrossing(const MATH_st_Vector& a, const MATH_st_Vector& b, const MATH_st_Vector& c, const MATH_st_Vector& d,
                  MATH_st_Vector* out) {
    const float rx = b.x - a.x, ry = b.y - a.y, sx = d.x - c.x, sy = d.y - c.y;
    const float den = rx * sy - ry * sx;
    if (std::fabs(den) <= NAV_k_ParallelLimit) return false;
    // t may fall outside 0..1, as lines and not segments are meant: (0, 0)-(2, 0) with (1, 1)-(1,
    // 2) gives den 2, t = 0.5 and the point (1, 0).
    const float t = ((c.x - a.x) * sy - (c.y - a.y) * sx) / den;
    *out = {a.x + t * rx, a.y + t * ry, a.z + t * (b.z - a.z)};
    return true;
}

}  // namespace

// Positive for counter-clockwise order: the unit square (0, 0), (1, 0), (1, 1), (0, 1) sums to 2
// and gives 1.
float NAV_fn_fOutlineArea(const NAV_st_Outline* o) {
    const uint32_t n = Count(o);
    if (n < 3) return 0.0f;
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i) sum += P(o, i).x * (P(o, (i + 1) % n).y - P(o, (i + n - 1) % n).y);
    return 0.5f * sum;
}

// Compares bits, z included, so even 0.0 and -0.0 differ.
int32_t NAV_fn_lFindOutlinePoint(const NAV_st_Outline* o, const MATH_st_Vector* p) {
    for (uint32_t i = 0; i < Count(o); ++i)
        if (std::memcmp(&P(o, i), p, sizeof(MATH_st_Vector)) == 0) return int32_t(i);
    return -1;
}

// Returns the first point within the limit, which need not be the nearest.
int32_t NAV_fn_lFindNearOutlinePoint(const NAV_st_Outline* o, const MATH_st_Vector* p) {
    for (uint32_t i = 0; i < Count(o); ++i)
        if (Sq2D(P(o, i), *p) < NAV_k_PointMergeDistance) return int32_t(i);
    return -1;
}

float NAV_fn_fCross2D(const MATH_st_Vector* a, const MATH_st_Vector* b, const MATH_st_Vector* c) {
    return (b->x - a->x) * (c->y - a->y) - (b->y - a->y) * (c->x - a->x);
}

// Counts the edges to the right of p that pass its height, +1 going up and -1 going down. An edge
// includes its lower end but not its upper, so a corner level with p is not counted twice. For
// (0.5, 0.5) in the counter-clockwise unit square only the edge at x = 1 counts, giving 1.
int32_t NAV_fn_lWindingNumber(const MATH_st_Vector* p, const NAV_st_Outline* o) {
    const uint32_t n = Count(o);
    int32_t w = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const MATH_st_Vector& a = P(o, i);
        const MATH_st_Vector& b = P(o, (i + 1) % n);
        const float side = NAV_fn_fCross2D(&a, &b, p);
        if (a.y <= p->y && p->y < b.y && side > 0.0f) ++w;
        else if (b.y <= p->y && p->y < a.y && side < 0.0f) --w;
    }
    return w;
}

// Tests only the corners of a, not its edges. The near test is needed because a point on b's
// border can have winding number 0. An empty a counts as inside.
bool NAV_fn_bOutlineInside(const NAV_st_Outline* a, const NAV_st_Outline* b) {
    for (uint32_t i = 0; i < Count(a); ++i)
        if (NAV_fn_lFindNearOutlinePoint(b, &P(a, i)) < 0 && NAV_fn_lWindingNumber(&P(a, i), b) == 0) return false;
    return true;
}

bool NAV_fn_bSegmentCrossesOutline(const NAV_st_Outline* o, const MATH_st_Vector* from, const MATH_st_Vector* to) {
    const uint32_t n = Count(o);
    MATH_st_Vector x;
    for (uint32_t i = 0; i < n; ++i)
        if (GEO_fn_bSegmentsIntersect2D(&P(o, i), &P(o, (i + 1) % n), from, to, &x)) return true;
    return false;
}

// Returns the edge crossed first on the way from the start, or -1 with crossing left untouched. A
// given start replaces the edge's first point, so only the rest of the edge is searched.
int32_t NAV_fn_lFindSelfCrossing(const NAV_st_Outline* o, int32_t edge, const MATH_st_Vector* start,
                                 MATH_st_Vector* crossing) {
    const uint32_t n = Count(o);
    if (n < 4 || edge < 0 || uint32_t(edge) >= n) return -1;
    const uint32_t i = uint32_t(edge);
    const MATH_st_Vector from = start ? *start : P(o, i);
    const MATH_st_Vector& to = P(o, (i + 1) % n);
    int32_t best = -1;
    float bestDistance = -1.0f;
    for (uint32_t j = 0; j < n; ++j) {
        // Neighbouring edges share an end point, which is no real crossing.
        if (j == i || j == (i + 1) % n || j == (i + n - 1) % n) continue;
        MATH_st_Vector x;
        if (!GEO_fn_bSegmentsIntersect2D(&P(o, j), &P(o, (j + 1) % n), &from, &to, &x)) continue;
        // Lets a walk that resumes at a crossing get past it instead of finding it again.
        if (Sq2D(x, from) <= NAV_k_CrossingEndDistance) continue;
        const float d = Sq2D(x, to);
        // The crossings lie on one segment, so the farthest from its end is the nearest to its
        // start.
        if (d > bestDistance) {
            bestDistance = d;
            best = int32_t(j);
            *crossing = x;
        }
    }
    return best;
}

// Returns the first fitting edge in walking order from startIndex, not the one nearest to from.
// Crossings close to an end of either segment are ignored.
int32_t NAV_fn_lFindCrossingOnOutline(const NAV_st_Outline* b, const MATH_st_Vector* from, const MATH_st_Vector* to,
                                      int32_t startIndex, bool backwards, bool sense, MATH_st_Vector* crossing) {
    const uint32_t n = Count(b);
    if (n < 2) return -1;
    const float dx = to->x - from->x, dy = to->y - from->y;
    uint32_t k = startIndex < 0 ? 0u : uint32_t(startIndex) % n;
    for (uint32_t visited = 0; visited < n; ++visited, k = backwards ? (k + n - 1) % n : (k + 1) % n) {
        const MATH_st_Vector& p = P(b, k);
        const MATH_st_Vector& q = P(b, (k + 1) % n);
        // Positive when from-to passes the edge from right to left, which enters a
        // counter-clockwise outline: edge (0, 0)-(1, 0) and a step of 1 straight up give 1.
        const float c = (q.x - p.x) * dy - (q.y - p.y) * dx;
        if (std::fabs(c) <= NAV_k_ParallelLimit) continue;
        MATH_st_Vector x;
        if (!GEO_fn_bSegmentsIntersect2D(&p, &q, from, to, &x)) continue;
        if (Sq2D(x, p) <= NAV_k_CrossingEndDistance || Sq2D(x, q) <= NAV_k_CrossingEndDistance ||
            Sq2D(x, *from) <= NAV_k_CrossingEndDistance || Sq2D(x, *to) <= NAV_k_CrossingEndDistance)
            continue;
        // Walking backwards reverses the wanted direction: sense true asks for c > 0 forwards but
        // c < 0 backwards.
        const bool fits = sense ? (backwards ? c < 0.0f : c > 0.0f) : (backwards ? c > 0.0f : c < 0.0f);
        if (!fits) continue;
        *crossing = x;
        return int32_t(k);
    }
    return -1;
}

// Goes round a edge by edge and returns the edge that hits, while bIndex receives the edge of b.
// bIndex is also read as the place where the search on b begins, so it must be set beforehand.
int32_t NAV_fn_lFindEdgeIntersection(const NAV_st_Outline* a, int32_t startEdge, const NAV_st_Outline* b,
                                     bool backwards, int32_t* bIndex, MATH_st_Vector* crossing,
                                     const MATH_st_Vector* startOverride) {
    const uint32_t n = Count(a);
    if (n < 2 || Count(b) < 2) return -1;
    const uint32_t first = startEdge < 0 ? 0u : uint32_t(startEdge) % n;
    for (uint32_t visited = 0; visited < n; ++visited) {
        const uint32_t e = (first + visited) % n;
        const MATH_st_Vector& from = (visited == 0 && startOverride) ? *startOverride : P(a, e);
        const int32_t hit = NAV_fn_lFindCrossingOnOutline(b, &from, &P(a, (e + 1) % n), *bIndex, backwards, true, crossing);
        if (hit < 0) continue;
        *bIndex = hit;
        return int32_t(e);
    }
    // The first edge was searched only from the override on; its earlier part comes last, after
    // the full round.
    if (startOverride) {
        const int32_t hit = NAV_fn_lFindCrossingOnOutline(b, &P(a, first), startOverride, *bIndex, backwards, true, crossing);
        if (hit >= 0) {
            *bIndex = hit;
            return int32_t(first);
        }
    }
    return -1;
}

// Inserts at position and advances it. Returns false with nothing changed when position is past
// the end or the point would double its predecessor or the first point.
bool NAV_fn_vAddPolygonPoint(NAV_st_Outline* o, uint32_t* position, const MATH_st_Vector* p,
                             const NAV_st_OutlineEntry* e) {
    const uint32_t at = *position;
    if (at > Count(o)) return false;
    if (at != 0 && Sq2D(P(o, at - 1), *p) < NAV_k_PointMergeDistance) return false;
    if (at != 0 && at != 1 && Sq2D(P(o, 0), *p) < NAV_k_PointMergeDistance) return false;
    if (at == Count(o)) {
        Append(o, *p, *e);
    } else {
        Append(o, P(o, Count(o) - 1), *BAS_fn_pGetElement(&o->stEntries, Count(o) - 1));
        // The last element already has its copy at the end, so the shift leaves it out: inserting
        // at 1 into four points moves 5 - 1 - 2 = 2 elements.
        BAS_fn_vMoveElements(&o->stPoints, at + 1, at, Count(o) - at - 2);
        BAS_fn_vMoveElements(&o->stEntries, at + 1, at, o->stEntries.m_ulCount - at - 2);
        *BAS_fn_pGetElement(&o->stPoints, at) = *p;
        *BAS_fn_pGetElement(&o->stEntries, at) = *e;
    }
    ++*position;
    return true;
}

// Points of corner 0 are added unconditionally; from corner 1 the previous point is checked, and
// from corner 2 also the first, where the outline closes.
void NAV_fn_vAddCornerPoint(NAV_st_Outline* o, const MATH_st_Vector* p, uint32_t cornerIndex, uint8_t kind,
                            NAV_st_Navshape* navshape) {
    const uint32_t n = Count(o);
    if (cornerIndex >= 1 && n && Sq2D(P(o, n - 1), *p) < NAV_k_PointMergeDistance) return;
    if (cornerIndex >= 2 && n && Sq2D(P(o, 0), *p) < NAV_k_PointMergeDistance) return;
    Append(o, *p, {reinterpret_cast<uintptr_t>(NAV_fn_pstGetCorner(navshape, cornerIndex)), kind});
}

// Shifts a corner by m to the left of the walking direction, which is inwards on a
// counter-clockwise outline. A corner that coincides with a neighbour has no direction and adds no
// point.
void NAV_fn_vOffsetCorner(NAV_st_Outline* o, uint32_t i, const MATH_st_Vector* prev, const MATH_st_Vector* c,
                          const MATH_st_Vector* next, float m, NAV_st_Navshape* navshape) {
    float ux = prev->x - c->x, uy = prev->y - c->y, vx = next->x - c->x, vy = next->y - c->y;
    const float lu = std::sqrt(ux * ux + uy * uy), lv = std::sqrt(vx * vx + vy * vy);
    if (lu == 0.0f || lv == 0.0f) return;
    ux /= lu;
    uy /= lu;
    vx /= lv;
    vy /= lv;
    const MATH_st_Vector a{m * uy, -m * ux, 0}, b{-m * vy, m * vx, 0};
    auto at = [c](float x, float y) { return MATH_st_Vector{c->x + x, c->y + y, c->z}; };
    // A left turn takes the point at distance m on the bisector: arriving along +x at (1, 0) and
    // leaving along +y, m = 0.5 gives about (0.646, 0.354).
    if (vx * uy - ux * vy > 0.0f) {
        // Cosine of the angle between the edges, near 1 when they almost fold back; such a corner
        // offers three points, of kinds 0, 1 and 2.
        const float s = ux * vx + uy * vy;
        const bool sharp = s > NAV_k_SharpCornerLimit;
        if (sharp) {
            const MATH_st_Vector p = at(a.x, a.y);
            NAV_fn_vAddCornerPoint(o, &p, i, 0, navshape);
        }
        float wx = a.x + b.x, wy = a.y + b.y;
        const float lw = std::sqrt(wx * wx + wy * wy);
        if (lw > 0.0f) {
            wx *= m / lw;
            wy *= m / lw;
        }
        const MATH_st_Vector w = at(wx, wy);
        NAV_fn_vAddCornerPoint(o, &w, i, 1, navshape);
        if (sharp) {
            const MATH_st_Vector p = at(b.x, b.y);
            NAV_fn_vAddCornerPoint(o, &p, i, 2, navshape);
        }
        return;
    }
    // A right turn: where the two offset edges meet (their lines, a miter);
    // straight on: along the common normal.
    const MATH_st_Vector pa{prev->x + a.x, prev->y + a.y, c->z}, ca = at(a.x, a.y), cb = at(b.x, b.y),
        nb{next->x + b.x, next->y + b.y, c->z};
    MATH_st_Vector x;
    // Arriving along +x at (1, 0) and leaving along -y with m = 0.5, the lines y = 0.5 and x = 1.5
    // meet at (1.5, 0.5).
    if (LineCrossing(pa, ca, cb, nb, &x)) {
        x.z = c->z;
        NAV_fn_vAddCornerPoint(o, &x, i, 1, navshape);
        return;
    }
    float wx = a.x + b.x, wy = a.y + b.y;
    // Straight on, both offsets are equal and their sum is cut back to length m. On a full
    // reversal they cancel, and the guard avoids a division by zero.
    if (std::fabs(wx) >= 1e-9f || std::fabs(wy) >= 1e-9f) {
        const float lw = std::sqrt(wx * wx + wy * wy);
        wx *= m / lw;
        wy *= m / lw;
    }
    const MATH_st_Vector w = at(wx, wy);
    NAV_fn_vAddCornerPoint(o, &w, i, 1, navshape);
}

void NAV_fn_vBuildOffsetOutline(NAV_st_Outline* o, NAV_st_Navshape* navshape) {
    const uint32_t n = navshape->m_stElements.m_ulCount & 0xFFFF;
    if (n == 0) return;
    const float m = NAV_fn_fGetTypeMargin(navshape);
    for (uint32_t i = 0; i < n; ++i) {
        const MATH_st_Vector p = NAV_fn_stCornerPosition(NAV_fn_pstGetCorner(navshape, (i + n - 1) % n));
        const MATH_st_Vector c = NAV_fn_stCornerPosition(NAV_fn_pstGetCorner(navshape, i));
        const MATH_st_Vector x = NAV_fn_stCornerPosition(NAV_fn_pstGetCorner(navshape, (i + 1) % n));
        NAV_fn_vOffsetCorner(o, i, &p, &c, &x, m, navshape);
    }
    // Two points enclose no area, so a third is set to the left of the second, making a
    // counter-clockwise triangle: (0, 0) and (2, 0) give (2, NAV_k_DegenerateOffset).
    if (Count(o) == 2) {
        const MATH_st_Vector p0 = P(o, 0), p1 = P(o, 1);
        const MATH_st_Vector d{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
        const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        const float k = l > 0.0f ? NAV_k_DegenerateOffset / l : 0.0f;
        const MATH_st_Vector third{p1.x - k * d.y, p1.y + k * d.x, p1.z + k * d.z};
        Append(o, third, {BAS_fn_pGetElement(&o->stEntries, 1)->ulValue, NAV_k_EntryCrossing});
    }
}

// Follows src from edge start into a new piece. If edge 1 crosses edge 4 at x, the recursive call
// collects the loop x, 2, 3, 4, while this one records 0, 1, x, 5 and so on.
void NAV_fn_lTracePolygonPiece(BAS_st_Array<NAV_st_Outline>* pieces, uint32_t start, const NAV_st_Outline* src,
                               const MATH_st_Vector* crossing) {
    const uint32_t piece = pieces->m_ulCount;
    NAV_st_Outline* fresh = NAV_fn_pPushRecord<NAV_k_Bytes24>(pieces);
    *fresh = NAV_st_Outline{};
    NAV_fn_vReserveArray<NAV_k_Bytes12>(&fresh->stPoints, Count(src));
    NAV_fn_vReserveArray<NAV_k_Bytes8>(&fresh->stEntries, Count(src));
    const uint32_t n = Count(src);
    const bool startedAtCrossing = crossing != nullptr;
    bool have = crossing != nullptr;
    MATH_st_Vector inHand = crossing ? *crossing : MATH_st_Vector{0, 0, 0};
    // Each step either moves to a later edge or closes the piece, so the walk ends.
    for (uint32_t i = start; i < n;) {
        // The piece is addressed by index: the recursive calls may move the list.
        NAV_st_Outline* out = BAS_fn_pGetElement(pieces, piece);
        // A crossing has no entry of its own and borrows that of the corner its edge starts from,
        // with the kind changed.
        NAV_st_OutlineEntry e = *BAS_fn_pGetElement(&src->stEntries, i);
        if (have) e.ucKind = NAV_k_EntryCrossing;
        Append(out, have ? inHand : P(src, i), e);
        MATH_st_Vector x;
        const int32_t j = NAV_fn_lFindSelfCrossing(src, int32_t(i), have ? &inHand : nullptr, &x);
        if (j < 0) {
            have = false;
            ++i;
        } else if (uint32_t(j) > i && (!have || std::memcmp(&x, &inHand, sizeof x) != 0)) {
            NAV_fn_lTracePolygonPiece(pieces, i, src, &x);
            i = uint32_t(j);
            inHand = x;
            have = true;
        } else {
            // Back on the edge where this loop began, or an earlier one, so the loop is closed.
            if (startedAtCrossing && uint32_t(j) <= start) return;
            have = false;
            ++i;
        }
    }
}

// Frees the two arrays but not o itself.
void NAV_fn_vFreeOutline(NAV_st_Outline* o) {
    BAS_fn_vFreeArray(&o->stPoints);
    BAS_fn_vFreeArray(&o->stEntries);
}

void NAV_fn_vFreeOutlineList(BAS_st_Array<NAV_st_Outline>* pieces) {
    for (uint32_t i = 0; i < pieces->m_ulCount; ++i) NAV_fn_vFreeOutline(BAS_fn_pGetElement(pieces, i));
    BAS_fn_vFreeArray(pieces);
}

// Goes from the back, so that erasing does not shift pieces still to be visited.
void NAV_fn_vCleanNavshapePieces(BAS_st_Array<NAV_st_Outline>* pieces) {
    for (uint32_t i = pieces->m_ulCount; i-- > 0;) {
        NAV_st_Outline* o = BAS_fn_pGetElement(pieces, i);
        // A clockwise piece has negative area and is dropped; an area of exactly 0 is kept.
        if (Count(o) >= 3 && NAV_fn_fOutlineArea(o) >= 0.0f) continue;
        // Has to come before the erase, while slot i still holds this piece.
        NAV_fn_vFreeOutline(o);
        NAV_fn_vEraseElement(pieces, i);
    }
}
