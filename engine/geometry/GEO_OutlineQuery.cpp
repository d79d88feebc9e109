// Outline distance and crossing queries.
#include <cmath>
#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

#include "engine/geometry/GEO_EdgeGrid.h"
#include "engine/geometry/GEO_Outline.h"
#include "engine/geometry/GEO_OutlineWalk.h"

using geo::walkEdges;

namespace {

// den x the squared distance from P to the edge a -> b, and den = |b - a|^2:
// kept as a fraction so that no division or square root is spent on a
// comparison. Double precision keeps the cross-multiplied comparisons exact
// for coordinates of ordinary range.
struct Fraction {
    // The value is num / den, and two fractions compare by cross-multiplying, which needs
    // denominators that are not negative. A fraction of 1 / 0 then acts as infinity, since any
    // edge with a length compares as less than it.
    double num, den;
};

// Works out which part of the edge is nearest to P: the start a, the end b or the line between
// them. For a = (0,0), b = (4,0), P = (1,3), den is 16, dot is 4 and ww is 10, so num is 160 - 16
// = 144, and 144 / 16 = 9 is the squared distance. An edge of no length gives 0 / 0, which
// nearestEdge leaves out by its test of den.
Fraction edgeDistance(const MATH_st_Vector& a, const MATH_st_Vector& b, const MATH_st_Vector& P, bool in3D) {
    const double ex = static_cast<double>(b.x) - a.x, ey = static_cast<double>(b.y) - a.y,
                 ez = in3D ? static_cast<double>(b.z) - a.z : 0.0;
    const double wx = static_cast<double>(P.x) - a.x, wy = static_cast<double>(P.y) - a.y,
                 wz = in3D ? static_cast<double>(P.z) - a.z : 0.0;
    const double den = ex * ex + ey * ey + ez * ez;
    const double dot = ex * wx + ey * wy + ez * wz;
    const double ww = wx * wx + wy * wy + wz * wz;
    double num = den * ww - dot * dot;
    // P lies behind a, so the distance is to a itself. ww is multiplied by den to keep the result
    // in the same fraction form.
    if (dot <= 0.0) {
        num = den * ww;
    } else {
        const double vx = static_cast<double>(P.x) - b.x, vy = static_cast<double>(P.y) - b.y,
                     vz = in3D ? static_cast<double>(P.z) - b.z : 0.0;
        // P lies past b, so the distance to b counts. With the edge (0,0) to (4,0) and P = (6,0),
        // num is 16 * 4 = 64, which stands for 64 / 16 = 4.
        if (vx * ex + vy * ey + vz * ez > 0.0) num = den * (vx * vx + vy * vy + vz * vz);
    }
    return {num, den};
}

struct Nearest {
    // The caller must set this before the search: 1 / 0 for no limit, or a squared radius over 1
    // to accept nearer edges only. The other fields mean something only once changed is true.
    Fraction best;
    uint32_t start = 0, end = 0, contour = 0, first = 0;
    bool changed = false;
};

// Nearest edge of the outline; ties keep the earlier edge, and a zero-length
// edge never replaces the best.
void nearestEdge(const GEO_st_Outline& o, const MATH_st_Vector& P, bool in3D, Nearest& n) {
    walkEdges(o, false, [&](uint32_t c, uint32_t first, uint32_t ia, uint32_t ib) {
        const Fraction f = edgeDistance(o.pstPoints[ia], o.pstPoints[ib], P, in3D);
        // This is f < best without a division. The strict comparison keeps the earlier edge on a
        // tie, and also refuses an edge that lies exactly at the caller's starting limit.
        if (f.den > 0.0 && f.num * n.best.den - f.den * n.best.num < 0.0) {
            n.best = f;
            n.start = ia;
            n.end = ib;
            n.contour = c;
            n.first = first;
            n.changed = true;
        }
        return true;
    });
}

// Improves the record only when this outline has a nearer edge than the one already in it, so one
// record can be passed over several outlines, with id telling which one won. The caller must
// therefore set fSqDistance before the first call.
void updateRecord(const GEO_st_Outline& o, const MATH_st_Vector& P, GEO_st_NearestEdge* record, uintptr_t id,
                  bool in3D) {
    Nearest n;
    n.best = {1.0, 0.0};
    nearestEdge(o, P, in3D, n);
    if (!n.changed) return;
    // Compares with the stored squared distance, multiplied by den instead of dividing. On a tie
    // the record keeps its earlier edge and identifier.
    if (n.best.num - static_cast<double>(record->fSqDistance) * n.best.den < 0.0) {
        record->ulIdentifier = id;
        record->fSqDistance = static_cast<float>(n.best.num / n.best.den);
        record->lEdgeStart = static_cast<int32_t>(n.start);
        record->lEdgeEnd = static_cast<int32_t>(n.end);
    }
}

// A segment A -> B and the exact test of one edge against it: the edge is
// crossed at parameter tn / den of the segment (0 <= t < 1; an edge met at
// the segment's end is not crossed, one met at its start is).
struct Segment {
    MATH_st_Vector A;
    double rx, ry;
    float minX, maxX, minY, maxY;

    // The differences are taken in double, so the products in Crosses do not lose precision to a
    // float subtraction. The box stays in float, as it is compared directly with the points' own
    // coordinates.
    Segment(const MATH_st_Vector& a, const MATH_st_Vector& b)
        : A(a),
          rx(static_cast<double>(b.x) - a.x),
          ry(static_cast<double>(b.y) - a.y),
          minX(std::fmin(a.x, b.x)),
          maxX(std::fmax(a.x, b.x)),
          minY(std::fmin(a.y, b.y)),
          maxY(std::fmax(a.y, b.y)) {}

    // Solves A + t * r = e0 + u * s with cross products, leaving t and u multiplied by den. For A
    // = (0,0), B = (4,0) and the edge (1,-1) to (1,1), den is 8, tn is 2 and un is 4: met at a
    // quarter of the segment and the middle of the edge. The outputs are written only when the
    // result is true.
    bool Crosses(const MATH_st_Vector& e0, const MATH_st_Vector& e1, double* tnOut, double* denOut) const {
        // Boxes apart: no crossing (inclusive, so touching goes on to the exact test).
        if ((e0.x < minX && e1.x < minX) || (e0.x > maxX && e1.x > maxX) || (e0.y < minY && e1.y < minY) ||
            (e0.y > maxY && e1.y > maxY))
            return false;
        const double sx = static_cast<double>(e1.x) - e0.x, sy = static_cast<double>(e1.y) - e0.y;
        double den = rx * sy - ry * sx;
        // This also covers a segment or an edge of no length, and an edge lying along the segment:
        // none of them counts as crossed.
        if (den == 0.0) return false;  // parallel
        const double qx = static_cast<double>(e0.x) - A.x, qy = static_cast<double>(e0.y) - A.y;
        double tn = qx * sy - qy * sx;  // segment parameter x den
        double un = qx * ry - qy * rx;  // edge parameter x den
        // Flipping all three signs leaves the parameters unchanged and makes den positive. The
        // range test below and the comparison in firstCrossing both depend on that.
        if (den < 0.0) {
            den = -den;
            tn = -tn;
            un = -un;
        }
        // The edge counts with both its ends, so a segment through a shared vertex meets both
        // edges there. The segment counts its start but not its end.
        if (tn < 0.0 || tn >= den || un < 0.0 || un > den) return false;
        *tnOut = tn;
        *denOut = den;
        return true;
    }
};

// The first edge crossed along A -> B; `skip` names edges to leave out.
template <class Skip>
bool firstCrossing(const GEO_st_Outline& o, const MATH_st_Vector& A, const MATH_st_Vector& B, Skip skip,
                   MATH_st_Vector* pstPoint, int32_t* plStart, int32_t* plEnd) {
    const Segment segment(A, B);
    bool found = false;
    double bestT = 0.0, bestDen = 1.0;
    uint32_t bestStart = 0, bestEnd = 0;
    walkEdges(o, true, [&](uint32_t, uint32_t, uint32_t ia, uint32_t ib) {
        if (skip(ia, ib)) return true;
        double tn, den;
        if (!segment.Crosses(o.pstPoints[ia], o.pstPoints[ib], &tn, &den)) return true;
        // Compares tn / den with bestT / bestDen by cross-multiplying, which holds because Crosses
        // gives positive denominators. For 2 / 8 against 3 / 9, 2 * 9 = 18 is less than 3 * 8 =
        // 24, so the first is nearer. A tie keeps the edge visited first.
        if (!found || tn * bestDen < bestT * den) {
            found = true;
            bestT = tn;
            bestDen = den;
            bestStart = ia;
            bestEnd = ib;
        }
        return true;
    });
    if (!found) return false;
    // Each output may be null, and none is written when nothing is crossed. The point is taken
    // along the segment, so its z comes from A and B and not from the edge.
    if (pstPoint) {
        const float t = static_cast<float>(bestT / bestDen);
        *pstPoint = {A.x + (B.x - A.x) * t, A.y + (B.y - A.y) * t, A.z + (B.z - A.z) * t};
    }
    if (plStart) *plStart = static_cast<int32_t>(bestStart);
    if (plEnd) *plEnd = static_cast<int32_t>(bestEnd);
    return true;
}

}  // namespace

// Gives infinity when the outline has no edge with a length. The square root is taken once, for
// the winning edge.
float GEO_fn_fDistanceToOutline2D(const GEO_st_Outline* outline, const MATH_st_Vector* point) {
    Nearest n;
    n.best = {1.0, 0.0};
    nearestEdge(*outline, *point, false, n);
    if (!n.changed) return std::numeric_limits<float>::infinity();
    return static_cast<float>(std::sqrt(n.best.num / n.best.den));
}

void GEO_fn_vNearestOutlineEdge2D(const GEO_st_Outline* outline, const MATH_st_Vector* point,
                                  GEO_st_NearestEdge* record, uintptr_t identifier) {
    updateRecord(*outline, *point, record, identifier, false);
}

void GEO_fn_vNearestOutlineEdge3D(const GEO_st_Outline* outline, const MATH_st_Vector* point,
                                  GEO_st_NearestEdge* record, uintptr_t identifier) {
    updateRecord(*outline, *point, record, identifier, true);
}

bool GEO_fn_bNearestEdgeWithin2D(const GEO_st_Outline* outline, const MATH_st_Vector* point, GEO_st_EdgeWithin* record,
                                 float radius) {
    Nearest n;
    // The search starts from the squared radius as the distance to beat, so changed stays false
    // unless an edge is strictly nearer. With radius 2 the start is 4 / 1; an edge at exactly
    // distance 2 is not within.
    n.best = {static_cast<double>(radius) * radius, 1.0};
    nearestEdge(*outline, *point, false, n);
    if (!n.changed) {
        *record = {-1, -1, -1, -1};
        return false;
    }
    *record = {static_cast<int32_t>(n.start), static_cast<int32_t>(n.end), static_cast<int32_t>(n.contour),
               static_cast<int32_t>(n.first)};
    return true;
}

bool GEO_fn_bSegmentHitsOutline2D(const GEO_st_Outline* outline, const MATH_st_Vector* start, const MATH_st_Vector* end,
                                  MATH_st_Vector* pstPoint, int32_t* plEdgeStart, int32_t* plEdgeEnd) {
    return firstCrossing(
        *outline, *start, *end, [](uint32_t, uint32_t) { return false; }, pstPoint, plEdgeStart, plEdgeEnd);
}

bool GEO_fn_bSegmentHitsOutlineExceptEdge2D(const GEO_st_Outline* outline, const MATH_st_Vector* start,
                                            const MATH_st_Vector* end, int32_t excludedEdgeStart,
                                            MATH_st_Vector* pstPoint, int32_t* plEdgeStart, int32_t* plEdgeEnd) {
    // The edge is named by its start vertex alone. Both sides are compared as 64-bit signed
    // values, so a negative index matches no edge and excludes nothing.
    return firstCrossing(
        *outline, *start, *end, [=](uint32_t ia, uint32_t) { return static_cast<int64_t>(ia) == excludedEdgeStart; },
        pstPoint, plEdgeStart, plEdgeEnd);
}

bool GEO_fn_bSegmentHitsOutlineExceptVertex2D(const GEO_st_Outline* outline, const MATH_st_Vector* start,
                                              const MATH_st_Vector* end, int32_t excludedVertex,
                                              MATH_st_Vector* pstPoint, int32_t* plEdgeStart, int32_t* plEdgeEnd) {
    // Leaves out the edges that touch the vertex at either end. This lets a segment start at an
    // outline vertex without being stopped at once by that vertex's own edges, as a crossing at
    // the segment's start counts.
    return firstCrossing(
        *outline, *start, *end,
        [=](uint32_t ia, uint32_t ib) {
            return static_cast<int64_t>(ia) == excludedVertex || static_cast<int64_t>(ib) == excludedVertex;
        },
        pstPoint, plEdgeStart, plEdgeEnd);
}

bool GEO_fn_bSegmentCrossesOutline2D(const GEO_st_Outline* outline, const MATH_st_Vector* start,
                                     const MATH_st_Vector* end) {
    return GEO_fn_bSegmentHitsOutline2D(outline, start, end, nullptr, nullptr, nullptr);
}

// Finds the vertex nearest to P0 among those beside the path, closer to it than width, where the
// outline comes towards the path. The return value is true on every way out, so the answer is in
// the record: its second value is 1 when a vertex was found, and all four are 0 otherwise, which
// tells vertex 0 from no vertex.
bool GEO_fn_bFirstVertexNearPath2D(const GEO_st_Outline* outline, const MATH_st_Vector* P0, const MATH_st_Vector* P1,
                                   const int32_t* plExcludedVertex, GEO_st_PathVertex* record, float width) {
    *record = {0, 0, 0, 0};
    float r = width;
    // Narrows the corridor a little, so that a vertex lying just at the given width does not count
    // as near.
    if (r > 0.0001f) r -= 0.0001f;
    const float dx = P1->x - P0->x, dy = P1->y - P0->y;
    const float dd = dx * dx + dy * dy;
    // A path no longer than 0.001 has no usable direction, and this test also keeps the division
    // by its length below away from zero.
    if (dd <= 1e-6f || !outline->pstPoints || !outline->puwContourCounts) return true;
    const float invLen = 1.0f / std::sqrt(dd);
    const float nx = -dy * invLen, ny = dx * invLen;
    // Positive to the left of the path, negative to the right and 0 on its line. The value is
    // scaled by the path's length, which does not matter because only its sign is used.
    auto side = [&](const MATH_st_Vector& x) { return dx * (x.y - P0->y) - dy * (x.x - P0->x); };

    bool found = false;
    float bestSq = 0.0f;
    uint32_t first = 0;
    for (uint32_t c = 0; c < outline->uwContourCount; ++c) {
        const uint32_t n = outline->puwContourCounts[c];
        const uint32_t f = first;
        // Advanced before the skips below, so the vertex numbers of later contours stay right when
        // a contour is left out.
        first += n;
        if (n == 0 || geo::contourKind(*outline, c) == GEO_k_ContourKindIgnored) continue;
        if (c > 0 && outline->pstContourCircles) {
            const GEO_st_ContourCircle& cc = outline->pstContourCircles[c];
            // Skips the contour when its circle stays farther than r from the path's line. With
            // the centre 10 away, a radius of 3 and r = 5, the gap is 7 and no vertex is looked
            // at. This relies on the circle enclosing the contour's vertices.
            if (std::fabs((cc.fCentreX - P0->x) * nx + (cc.fCentreY - P0->y) * ny) - cc.fRadius > r) continue;
        }
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t v = f + i;
            if (plExcludedVertex && static_cast<int64_t>(v) == *plExcludedVertex) continue;
            const MATH_st_Vector& p = outline->pstPoints[v];
            const float wx = p.x - P0->x, wy = p.y - P0->y;
            const float along = wx * dx + wy * dy;
            // Keeps vertices strictly between the path's two ends; along is the distance along the
            // path times its length, hence the comparison with dd.
            if (!(along > 0.0f && along < dd)) continue;
            const float ww = wx * wx + wy * wy;
            // Tests the squared distance to the path's line against r squared, both multiplied by
            // dd. For the path (0,0) to (10,0), the vertex (4,1) and r = 2: 17 * 100 - 40 * 40 =
            // 100, less than 4 * 100, so it is near.
            if (!(ww * dd - r * r * dd - along * along < 0.0f)) continue;
            const uint32_t prev = f + (i == 0 ? n - 1 : i - 1), next = f + (i + 1 == n ? 0 : i + 1);
            const float sv = side(p);
            // The vertex counts when a neighbour lies on the path's line or across it, or when the
            // vertex itself is on the line, where the product is 0.
            bool towards = sv * side(outline->pstPoints[prev]) <= 0.0f || sv * side(outline->pstPoints[next]) <= 0.0f;
            if (!towards && outline->pstVertexDirections) {
                const MATH_st_Vector& dir = outline->pstVertexDirections[v];
                // Otherwise the vertex's direction decides: moving along it must bring the side
                // value closer to 0, so its change has the opposite sign to sv.
                towards = (dx * dir.y - dy * dir.x) * sv < 0.0f;
            }
            if (!towards) continue;
            // Nearest is measured straight from P0, not along the path. Equal distances keep the
            // lower vertex number.
            if (!found || ww < bestSq) {
                found = true;
                bestSq = ww;
                *record = {static_cast<int32_t>(v), 1, static_cast<int32_t>(prev), static_cast<int32_t>(next)};
            }
        }
    }
    return true;
}

// True only for a proper crossing: the ends of each segment must lie strictly on opposite sides of
// the other. Segments that just touch or are parallel give false and leave out unwritten, unlike
// Segment::Crosses, which accepts touching at some ends.
bool GEO_fn_bSegmentsIntersect2D(const MATH_st_Vector* P, const MATH_st_Vector* Q, const MATH_st_Vector* R,
                                 const MATH_st_Vector* S, MATH_st_Vector* out) {
    auto o = [](const MATH_st_Vector& X, const MATH_st_Vector& Y, const MATH_st_Vector& Z) {
        return (Y.x - X.x) * (Z.y - X.y) - (Y.y - X.y) * (Z.x - X.x);
    };
    const float oR = o(*P, *Q, *R), oS = o(*P, *Q, *S);
    if (!(oR * oS < 0.0f)) return false;
    if (!(o(*R, *S, *P) * o(*R, *S, *Q) < 0.0f)) return false;
    // oR and oS have opposite signs here, so the divisor cannot be 0 and t lies between 0 and 1.
    // With oR = 2 and oS = -6, t is 0.25. The point, z included, is taken along R to S.
    const float t = oR / (oR - oS);
    *out = {R->x + (S->x - R->x) * t, R->y + (S->y - R->y) * t, R->z + (S->z - R->z) * t};
    return true;
}

// ---- The edge grid ----------------------------------------------------------------------------

namespace {

// Values outside the grid go to its border cells. The limits are applied before the conversion to
// an integer, so a huge value cannot overflow it. With origin 0 and size 2, 7.5 falls in cell 3.
int32_t CellOf(float v, float origin, float size, int32_t count) {
    const float at = std::floor((v - origin) / size);
    if (!(at > 0.0f)) return 0;
    return at >= float(count - 1) ? count - 1 : static_cast<int32_t>(at);
}

bool Finite(const MATH_st_Vector& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

// Builds the grid in three walks over the edges: the first finds the box and the edge count, the
// second counts the entries of each cell, the third writes them. An outline without edges leaves
// the edge list empty, and coordinates that are not finite leave every query to the exact test.
GEO_cl_EdgeGrid::GEO_cl_EdgeGrid(const GEO_st_Outline& outline) : m_stOutline(outline) {
    uint32_t edges = 0;
    bool first = true;
    walkEdges(m_stOutline, true, [&](uint32_t, uint32_t, uint32_t ia, uint32_t ib) {
        for (const MATH_st_Vector& p : {m_stOutline.pstPoints[ia], m_stOutline.pstPoints[ib]}) {
            if (!Finite(p)) m_bFallBack = true;
            if (first || p.x < m_fMinX) m_fMinX = p.x;
            if (first || p.x > m_fMaxX) m_fMaxX = p.x;
            if (first || p.y < m_fMinY) m_fMinY = p.y;
            if (first || p.y > m_fMaxY) m_fMaxY = p.y;
            first = false;
        }
        ++edges;
        return true;
    });
    if (edges == 0 || m_bFallBack) return;
    // About one edge per cell, the cells as square as the box allows.
    const float width = m_fMaxX - m_fMinX > 0.0f ? m_fMaxX - m_fMinX : 1.0f;
    const float height = m_fMaxY - m_fMinY > 0.0f ? m_fMaxY - m_fMinY : 1.0f;
    // Rows times columns comes to about the number of edges. For 100 edges in a box of 40 by 10,
    // this gives 20 columns and then 5 rows, so cells of 2 by 2. The limit of 1024 each way bounds
    // the memory.
    const double columns = std::sqrt(double(edges) * width / height);
    m_lColumns = static_cast<int32_t>(std::fmin(std::fmax(std::round(columns), 1.0), 1024.0));
    m_lRows = static_cast<int32_t>(std::fmin(std::fmax(std::round(double(edges) / m_lColumns), 1.0), 1024.0));
    m_fCellWidth = width / float(m_lColumns);
    m_fCellHeight = height / float(m_lRows);
    // Cells are widened by a little on every side, for both the edges and
    // the segments, so that rounding never loses an edge the exact test meets.
    m_fPad = 1e-3f * std::fmax(m_fCellWidth, m_fCellHeight);
    m_aulCellStart.assign(size_t(m_lColumns) * size_t(m_lRows) + 1, 0);
    // Visits all cells under the edge's widened box, including some that a slanting edge does not
    // touch. An edge may thus be listed in several cells, which is harmless for a yes or no
    // answer. Counting and filling must share this function: different cells would make one list
    // run into the next.
    auto forCells = [this](const MATH_st_Vector& a, const MATH_st_Vector& b, auto&& fn) {
        const int32_t c0 = CellOf(std::fmin(a.x, b.x) - m_fPad, m_fMinX, m_fCellWidth, m_lColumns);
        const int32_t c1 = CellOf(std::fmax(a.x, b.x) + m_fPad, m_fMinX, m_fCellWidth, m_lColumns);
        const int32_t r0 = CellOf(std::fmin(a.y, b.y) - m_fPad, m_fMinY, m_fCellHeight, m_lRows);
        const int32_t r1 = CellOf(std::fmax(a.y, b.y) + m_fPad, m_fMinY, m_fCellHeight, m_lRows);
        for (int32_t r = r0; r <= r1; ++r)
            for (int32_t c = c0; c <= c1; ++c) fn(size_t(r) * size_t(m_lColumns) + size_t(c));
    };
    walkEdges(m_stOutline, true, [&](uint32_t, uint32_t, uint32_t ia, uint32_t ib) {
        forCells(m_stOutline.pstPoints[ia], m_stOutline.pstPoints[ib], [this](size_t cell) { ++m_aulCellStart[cell + 1]; });
        return true;
    });
    // The counts were stored one place late, so the running sum turns them into start positions.
    // Counts of 2, 0, 3 are held as 0, 2, 0, 3 and become 0, 2, 2, 5: the middle cell is empty and
    // the last value is the total.
    for (size_t i = 1; i < m_aulCellStart.size(); ++i) m_aulCellStart[i] += m_aulCellStart[i - 1];
    m_astEdges.resize(m_aulCellStart.back());
    // A separate write position for each cell, so that the start positions themselves stay
    // unchanged for the queries.
    std::vector<uint32_t> fill(m_aulCellStart.begin(), m_aulCellStart.end() - 1);
    walkEdges(m_stOutline, true, [&](uint32_t, uint32_t, uint32_t ia, uint32_t ib) {
        forCells(m_stOutline.pstPoints[ia], m_stOutline.pstPoints[ib],
                 [&](size_t cell) { m_astEdges[fill[cell]++] = {ia, ib}; });
        return true;
    });
}

bool GEO_cl_EdgeGrid::SegmentCrosses(const MATH_st_Vector* start, const MATH_st_Vector* end) const {
    if (m_bFallBack || !Finite(*start) || !Finite(*end))
        return GEO_fn_bSegmentCrossesOutline2D(&m_stOutline, start, end);
    if (m_astEdges.empty()) return false;
    const Segment segment(*start, *end);
    // A segment clear of the outline's box ends here. Without this, CellOf would put it in the
    // border cells and their edges would be tested for nothing.
    if (segment.maxX + m_fPad < m_fMinX || segment.minX - m_fPad > m_fMaxX || segment.maxY + m_fPad < m_fMinY ||
        segment.minY - m_fPad > m_fMaxY)
        return false;
    const MATH_st_Vector* points = m_stOutline.pstPoints;
    double tn, den;
    auto crossesIn = [&](size_t cell) {
        for (uint32_t i = m_aulCellStart[cell]; i < m_aulCellStart[cell + 1]; ++i) {
            const Edge& e = m_astEdges[i];
            if (segment.Crosses(points[e.ulStart], points[e.ulEnd], &tn, &den)) return true;
        }
        return false;
    };
    // Row by row, from the start's row towards the end's: the part of the
    // segment within the row's band of y (widened by the pad), and the cells
    // of that part's x range, from the start's side. An edge that blocks the
    // way is most often one near its start, so a blocked segment ends early.
    const int32_t r0 = CellOf(segment.minY - m_fPad, m_fMinY, m_fCellHeight, m_lRows);
    const int32_t r1 = CellOf(segment.maxY + m_fPad, m_fMinY, m_fCellHeight, m_lRows);
    const bool upwards = start->y <= end->y, rightwards = start->x <= end->x;
    // Change of x per unit of y. A level segment has none; the 0 is not used, because such a
    // segment keeps its full x range in the loop.
    const double slope = segment.ry != 0.0 ? segment.rx / segment.ry : 0.0;
    for (int32_t k = 0; k <= r1 - r0; ++k) {
        const int32_t r = upwards ? r0 + k : r1 - k;
        double xLow = segment.minX, xHigh = segment.maxX;
        if (segment.ry != 0.0 && r0 != r1) {
            // Every value here is finite: plain comparisons serve for min and max.
            const double bandLow = double(m_fMinY) + double(r) * m_fCellHeight;
            const double bandHigh = double(m_fMinY) + double(r + 1) * m_fCellHeight;
            // The band is cut to the segment's own y range, then widened. Leaving the pad aside, a
            // segment from (0,0) to (10,5) has slope 2, and a row covering y 2 to 4 needs only x 4
            // to 8.
            const double yLow = (bandLow > segment.minY ? bandLow : double(segment.minY)) - m_fPad;
            const double yHigh = (bandHigh < segment.maxY ? bandHigh : double(segment.maxY)) + m_fPad;
            double xa = segment.A.x + slope * (yLow - segment.A.y);
            double xb = segment.A.x + slope * (yHigh - segment.A.y);
            // With a negative slope the higher y has the smaller x, so the two are put in order
            // before being cut to the segment's range.
            if (xb < xa) std::swap(xa, xb);
            xLow = xa > segment.minX ? xa : double(segment.minX);
            xHigh = xb < segment.maxX ? xb : double(segment.maxX);
        }
        const int32_t c0 = CellOf(float(xLow) - m_fPad, m_fMinX, m_fCellWidth, m_lColumns);
        const int32_t c1 = CellOf(float(xHigh) + m_fPad, m_fMinX, m_fCellWidth, m_lColumns);
        const size_t row = size_t(r) * size_t(m_lColumns);
        // The direction of travel changes only how soon a crossing is found, never the answer,
        // since all cells of the range are tried before giving up.
        for (int32_t j = 0; j <= c1 - c0; ++j)
            if (crossesIn(row + size_t(rightwards ? c0 + j : c1 - j))) return true;
    }
    return false;
}
