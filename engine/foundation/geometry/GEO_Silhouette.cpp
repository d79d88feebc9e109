// Silhouette vertices of an outline as seen from a point, and their visibility.
#include "engine/foundation/geometry/detail/GEO_Outline.h"
#include "engine/foundation/geometry/detail/GEO_OutlineWalk.h"

namespace {

// side(Q) of the edge a -> b: positive when Q lies on its left.
inline float side(const MATH_st_Vector& a, const MATH_st_Vector& b, const MATH_st_Vector& Q) {
    // The size is twice the area of triangle a, b, Q: a = (0,0), b = (1,0), Q = (0,1) gives 1. Q
    // on the line gives 0.
    return (b.x - a.x) * (Q.y - a.y) - (b.y - a.y) * (Q.x - a.x);
}

// Silhouette test of one contour in walk order; writes at most `capacity`
// records. withChosen: fill the chosen neighbour by `sign`.
uint32_t contourTangents(const GEO_st_Outline& o, uint32_t f, uint32_t n, const MATH_st_Vector& P, float sign,
                         bool withChosen, GEO_st_Silhouette* records, uint32_t count, uint32_t capacity) {
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t i = k == 0 ? n - 1 : k - 1;  // the start of the closing edge first
        // Both neighbours wrap inside the contour: with n = 4 and i = 0, prev is f + 3 and next is
        // f + 1.
        const uint32_t v = f + i, prev = f + (i == 0 ? n - 1 : i - 1), next = f + (i + 1 == n ? 0 : i + 1);
        const MATH_st_Vector* p = o.pstPoints;
        const float s1 = side(p[prev], p[v], P), s2 = side(p[v], p[next], P);
        // P on opposite sides of the two edges makes v a silhouette vertex, and P on the line of
        // either edge counts too. The negated form drops a NaN product.
        if (!(s1 * s2 <= 0.0f)) continue;
        if (count >= capacity) return count;
        GEO_st_Silhouette& r = records[count++];
        r.lVertex = static_cast<int32_t>(v);
        // For sign = 1, s2 = 2 picks next and s2 = -2 picks prev; sign = -1 swaps them. A zero
        // product picks next.
        if (withChosen) r.lChosen = static_cast<int32_t>(s2 * sign >= 0.0f ? next : prev);
        r.lPrevious = static_cast<int32_t>(prev);
        r.lNext = static_cast<int32_t>(next);
    }
    return count;
}

}  // namespace

uint32_t GEO_fn_ulTangentVertices2D(const GEO_st_Outline* outline, float sign, const MATH_st_Vector* point,
                                    GEO_st_Silhouette* records, uint32_t capacity) {
    if (!outline->pstPoints || !outline->puwContourCounts) return 0;
    uint32_t count = 0, first = 0;
    for (uint32_t c = 0; c < outline->uwContourCount; ++c) {
        const uint32_t n = outline->puwContourCounts[c];
        count = contourTangents(*outline, first, n, *point, sign, true, records, count, capacity);
        // Contours lie back to back in pstPoints, so counts of 4 and 3 put the second contour at
        // index 4.
        first += n;
    }
    return count;
}

// Drops the records whose vertex is hidden behind an edge and returns how many remain. Survivors
// are packed at the front, but their order can change.
uint32_t GEO_fn_ulFilterVisibleVerticesSimple2D(const GEO_st_Outline* outline, const MATH_st_Vector* point,
                                                GEO_st_Silhouette* records, uint32_t count) {
    const MATH_st_Vector& P = *point;
    geo::walkEdges(*outline, false, [&](uint32_t, uint32_t, uint32_t ia, uint32_t ib) {
        if (count == 0) return false;
        const MATH_st_Vector& a = outline->pstPoints[ia];
        const MATH_st_Vector& b = outline->pstPoints[ib];
        if (!(side(a, b, P) > 0.0f)) return true;  // not an occluder (also a zero-length edge)
        const float ax = a.x - P.x, ay = a.y - P.y, bx = b.x - P.x, by = b.y - P.y;
        // Going backwards lets the last record fill a gap: it has already been tested against this
        // edge, so none is skipped.
        for (uint32_t k = count; k-- > 0;) {
            const int32_t v = records[k].lVertex;
            // The ends of the edge lie on its own line and would otherwise count as hidden by it.
            if (v == static_cast<int32_t>(ia) || v == static_cast<int32_t>(ib)) continue;
            const MATH_st_Vector& q = outline->pstPoints[v];
            const float qx = q.x - P.x, qy = q.y - P.y;
            // Hidden means on or behind the edge's line and between the rays from P through a and
            // b. With P = (0,0), a = (1,-1), b = (1,1), the vertex (2,0) gives -2, 2 and 2 and is
            // removed.
            if (side(a, b, q) <= 0.0f && ax * qy - ay * qx >= 0.0f && qx * by - qy * bx >= 0.0f) {
                records[k] = records[--count];
                if (count == 0) return false;
            }
        }
        return true;
    });
    return count;
}

uint32_t GEO_fn_ulFilterVisibleVertices2D(const GEO_st_Outline* outline, const MATH_st_Vector* point,
                                          GEO_st_Silhouette* records, uint32_t count) {
    return GEO_fn_ulFilterVisibleVerticesSimple2D(outline, point, records, count);
}

uint32_t GEO_fn_ulVisibleContourTangents2D(const GEO_st_Outline* outline, const MATH_st_Vector* point, uint32_t contour,
                                           uint32_t firstPoint, GEO_st_Silhouette* records) {
    if (!outline->pstPoints || !outline->puwContourCounts || contour >= outline->uwContourCount) return 0;
    const uint32_t n = outline->puwContourCounts[contour];
    // lChosen is left unwritten here. The capacity is n, so records needs room for the whole
    // contour, and firstPoint must be the contour's first index in pstPoints.
    const uint32_t count = contourTangents(*outline, firstPoint, n, *point, 0.0f, false, records, 0, n);
    return GEO_fn_ulFilterVisibleVerticesSimple2D(outline, point, records, count);
}

bool GEO_fn_bSameSideOfLine2D(const MATH_st_Vector* a, const MATH_st_Vector* c, const MATH_st_Vector* b,
                              const MATH_st_Vector* d) {
    // A point on the line makes the product 0 and counts as being on the same side as the other.
    return side(*a, *c, *b) * side(*a, *c, *d) >= 0.0f;
}
