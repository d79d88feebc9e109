// Outline distance and crossing queries.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "engine/foundation/geometry/detail/GEO_EdgeFan.h"
#include "engine/foundation/geometry/detail/GEO_Outline.h"
#include "engine/foundation/geometry/detail/GEO_OutlineWalk.h"

using geo::walkEdges;

namespace {

// den x the squared distance from P to the edge a -> b, and den = |b - a|^2:
// kept as a fraction so that no division or square root is spent on a
// comparison. Double precision keeps the cross-multiplied comparisons exact
// for coordinates of ordinary range.
struct Fraction {
    // num / den is the squared distance. A den of 0 comes from a zero-length edge, or from the
    // seed 1 / 0 that stands for infinity, so check it before dividing.
    double num, den;
};

// Projects P on the edge and picks the line, a or b as the nearest place. For a = (0, 0), b = (4,
// 0), P = (2, 3): den = 16, dot = 8, ww = 13, num = 16 * 13 - 64 = 144, and 144 / 16 = 9, the
// square of 3. Without in3D the z values are left out entirely.
Fraction edgeDistance(const MATH_st_Vector& a, const MATH_st_Vector& b, const MATH_st_Vector& P, bool in3D) {
    const double ex = static_cast<double>(b.x) - a.x, ey = static_cast<double>(b.y) - a.y,
                 ez = in3D ? static_cast<double>(b.z) - a.z : 0.0;
    const double wx = static_cast<double>(P.x) - a.x, wy = static_cast<double>(P.y) - a.y,
                 wz = in3D ? static_cast<double>(P.z) - a.z : 0.0;
    const double den = ex * ex + ey * ey + ez * ez;
    const double dot = ex * wx + ey * wy + ez * wz;
    const double ww = wx * wx + wy * wy + wz * wz;
    double num = den * ww - dot * dot;
    // P projects at or before a, so a is the nearest point. A zero-length edge also lands here and
    // yields 0 / 0, which nearestEdge rejects by its den.
    if (dot <= 0.0) {
        num = den * ww;
    } else {
        const double vx = static_cast<double>(P.x) - b.x, vy = static_cast<double>(P.y) - b.y,
                     vz = in3D ? static_cast<double>(P.z) - b.z : 0.0;
        // Seen from b, P lies further along the edge direction, so b is the nearest point.
        if (vx * ex + vy * ey + vz * ez > 0.0) num = den * (vx * vx + vy * vy + vz * vz);
    }
    return {num, den};
}

// The search state. The caller must seed best with the limit to beat; the indices mean something
// only once changed is true.
struct Nearest {
    Fraction best;
    uint32_t start = 0, end = 0, contour = 0, first = 0;
    bool changed = false;
};

// Nearest edge of the outline; ties keep the earlier edge, and a zero-length
// edge never replaces the best.
void nearestEdge(const GEO_st_Outline& o, const MATH_st_Vector& P, bool in3D, Nearest& n) {
    walkEdges(o, false, [&](uint32_t c, uint32_t first, uint32_t ia, uint32_t ib) {
        const Fraction f = edgeDistance(o.pstPoints[ia], o.pstPoints[ib], P, in3D);
        // Tests f.num / f.den < best.num / best.den without dividing, which is valid because
        // neither den is negative. Against the seed 1 / 0 the left side is -f.den, so the first
        // edge with length wins. The strict comparison is what keeps the earlier edge on a tie.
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

// Lowers the record only when this outline has a nearer edge, so one record can be passed over
// several outlines and ends with the identifier of the nearest. Its fSqDistance is read here and
// must hold a starting limit before the first call.
void updateRecord(const GEO_st_Outline& o, const MATH_st_Vector& P, GEO_st_NearestEdge* record, uintptr_t id,
                  bool in3D) {
    Nearest n;
    n.best = {1.0, 0.0};
    nearestEdge(o, P, in3D, n);
    if (!n.changed) return;
    // Same comparison with the record's distance as the fraction fSqDistance / 1; an equal
    // distance leaves the earlier record in place.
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
    // Direction from A to B, not normalised, so that parameter 1 is B itself.
    double rx, ry;
    float minX, maxX, minY, maxY;

    Segment(const MATH_st_Vector& a, const MATH_st_Vector& b)
        : A(a),
          rx(static_cast<double>(b.x) - a.x),
          ry(static_cast<double>(b.y) - a.y),
          minX(std::fmin(a.x, b.x)),
          maxX(std::fmax(a.x, b.x)),
          minY(std::fmin(a.y, b.y)),
          maxY(std::fmax(a.y, b.y)) {}
    // For end points known to be finite: plain comparisons give the same box.
    struct Finite {};
    // The Finite tag only selects this constructor. Both ends must have been checked beforehand:
    // with a NaN these comparisons would give another box than fmin and fmax do.
    Segment(const MATH_st_Vector& a, const MATH_st_Vector& b, Finite)
        : A(a),
          rx(static_cast<double>(b.x) - a.x),
          ry(static_cast<double>(b.y) - a.y),
          minX(a.x < b.x ? a.x : b.x),
          maxX(a.x < b.x ? b.x : a.x),
          minY(a.y < b.y ? a.y : b.y),
          maxY(a.y < b.y ? b.y : a.y) {}

    // Solves A + t * r = e0 + u * s in x and y, with s the edge direction and q = e0 - A, so t =
    // (q x s) / (r x s) and u = (q x r) / (r x s). For A = (0, 0), B = (4, 0) and the edge (1, -1)
    // to (1, 1): den = 8, tn = 2, un = 4, so t = 0.25 and u = 0.5. The outputs are written only on
    // a crossing.
    bool Crosses(const MATH_st_Vector& e0, const MATH_st_Vector& e1, double* tnOut, double* denOut) const {
        // Boxes apart: no crossing (inclusive, so touching goes on to the exact test).
        if ((e0.x < minX && e1.x < minX) || (e0.x > maxX && e1.x > maxX) || (e0.y < minY && e1.y < minY) ||
            (e0.y > maxY && e1.y > maxY))
            return false;
        const double sx = static_cast<double>(e1.x) - e0.x, sy = static_cast<double>(e1.y) - e0.y;
        double den = rx * sy - ry * sx;
        // This also covers edges lying along the segment, zero-length edges and a zero-length
        // segment: none of them counts as crossed.
        if (den == 0.0) return false;  // parallel
        const double qx = static_cast<double>(e0.x) - A.x, qy = static_cast<double>(e0.y) - A.y;
        double tn = qx * sy - qy * sx;  // segment parameter x den
        double un = qx * ry - qy * rx;  // edge parameter x den
        // A positive den lets the range test below, and the cross-multiplied comparison in
        // firstCrossing, work without turning their inequalities round.
        if (den < 0.0) {
            den = -den;
            tn = -tn;
            un = -un;
        }
        // Both ends of the edge count, so a segment through a shared vertex crosses both edges
        // that meet there.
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
    // Keeps the crossing with the smallest t. The three outputs may be null, and they stay
    // untouched when nothing is crossed.
    const Segment segment(A, B);
    bool found = false;
    double bestT = 0.0, bestDen = 1.0;
    uint32_t bestStart = 0, bestEnd = 0;
    walkEdges(o, true, [&](uint32_t, uint32_t, uint32_t ia, uint32_t ib) {
        if (skip(ia, ib)) return true;
        double tn, den;
        if (!segment.Crosses(o.pstPoints[ia], o.pstPoints[ib], &tn, &den)) return true;
        // Compares tn / den with bestT / bestDen; both denominators are positive. A new 2 / 8
        // against a best of 1 / 2 gives 2 * 2 < 1 * 8, so it is nearer. On a tie the edge visited
        // first stays.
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
    if (pstPoint) {
        // The one division, done after the search. The point is taken on A -> B, so its z comes
        // from the segment and not from the edge, although z plays no part in the test.
        const float t = static_cast<float>(bestT / bestDen);
        *pstPoint = {A.x + (B.x - A.x) * t, A.y + (B.y - A.y) * t, A.z + (B.z - A.z) * t};
    }
    if (plStart) *plStart = static_cast<int32_t>(bestStart);
    if (plEnd) *plEnd = static_cast<int32_t>(bestEnd);
    return true;
}

}  // namespace

// Takes the square root once, for the winning edge. An outline without any edge of non-zero length
// gives infinity.
float GEO_fn_fDistanceToOutline2D(const GEO_st_Outline* outline, const MATH_st_Vector* point) {
    Nearest n;
    n.best = {1.0, 0.0};
    nearestEdge(*outline, *point, false, n);
    if (!n.changed) return std::numeric_limits<float>::infinity();
    return static_cast<float>(std::sqrt(n.best.num / n.best.den));
}

// Measures in x and y only; the distance already in the record is the limit to beat.
void GEO_fn_vNearestOutlineEdge2D(const GEO_st_Outline* outline, const MATH_st_Vector* point,
                                  GEO_st_NearestEdge* record, uintptr_t identifier) {
    updateRecord(*outline, *point, record, identifier, false);
}

// Works like the 2D call but counts z as well, so the two kinds of distance should not be mixed in
// one record.
void GEO_fn_vNearestOutlineEdge3D(const GEO_st_Outline* outline, const MATH_st_Vector* point,
                                  GEO_st_NearestEdge* record, uintptr_t identifier) {
    updateRecord(*outline, *point, record, identifier, true);
}

// Seeds the search with radius^2 / 1 instead of infinity, so only an edge strictly closer than the
// radius can win. With radius 3, an edge at 144 / 16 gives 144 * 1 - 16 * 9 = 0 and is refused. On
// failure the four record fields are set to -1.
bool GEO_fn_bNearestEdgeWithin2D(const GEO_st_Outline* outline, const MATH_st_Vector* point, GEO_st_EdgeWithin* record,
                                 float radius) {
    Nearest n;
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

// The excluded edge is named by its start index alone. Widening to 64 bits keeps a negative value
// such as -1 from matching a large unsigned index, so -1 excludes nothing.
bool GEO_fn_bSegmentHitsOutlineExceptEdge2D(const GEO_st_Outline* outline, const MATH_st_Vector* start,
                                            const MATH_st_Vector* end, int32_t excludedEdgeStart,
                                            MATH_st_Vector* pstPoint, int32_t* plEdgeStart, int32_t* plEdgeEnd) {
    return firstCrossing(
        *outline, *start, *end, [=](uint32_t ia, uint32_t) { return static_cast<int64_t>(ia) == excludedEdgeStart; },
        pstPoint, plEdgeStart, plEdgeEnd);
}

// Leaves out the edges that have the vertex at either end. A segment starting on that vertex would
// otherwise report one of them at t = 0, since an edge met at the start counts as crossed.
bool GEO_fn_bSegmentHitsOutlineExceptVertex2D(const GEO_st_Outline* outline, const MATH_st_Vector* start,
                                              const MATH_st_Vector* end, int32_t excludedVertex,
                                              MATH_st_Vector* pstPoint, int32_t* plEdgeStart, int32_t* plEdgeEnd) {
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

bool GEO_fn_bSegmentCrossesEdge2D(const MATH_st_Vector* start, const MATH_st_Vector* end, const MATH_st_Vector* e0,
                                  const MATH_st_Vector* e1) {
    double tn, den;
    return Segment(*start, *end).Crosses(*e0, *e1, &tn, &den);
}

// Finds, among the vertices within the width of the path P0 -> P1, the one nearest to P0 where the
// outline reaches or turns towards the path. The return value is true on every route; success
// shows in the record, whose second field is 1 when a vertex was found and 0 otherwise.
bool GEO_fn_bFirstVertexNearPath2D(const GEO_st_Outline* outline, const MATH_st_Vector* P0, const MATH_st_Vector* P1,
                                   const int32_t* plExcludedVertex, GEO_st_PathVertex* record, float width) {
    *record = {0, 0, 0, 0};
    float r = width;
    // Shrinks the width slightly, so that a vertex lying right at the full width is not reported.
    if (r > 0.0001f) r -= 0.0001f;
    const float dx = P1->x - P0->x, dy = P1->y - P0->y;
    const float dd = dx * dx + dy * dy;
    // A path this short has no usable direction, and the division for invLen must not see 0. The
    // record stays zeroed.
    if (dd <= 1e-6f || !outline->pstPoints || !outline->puwContourCounts) return true;
    const float invLen = 1.0f / std::sqrt(dd);
    const float nx = -dy * invLen, ny = dx * invLen;
    // Positive to the left of the path, negative to the right, 0 on its line; the size is the
    // distance from the line times the path length.
    auto side = [&](const MATH_st_Vector& x) { return dx * (x.y - P0->y) - dy * (x.x - P0->x); };

    bool found = false;
    float bestSq = 0.0f;
    uint32_t first = 0;
    for (uint32_t c = 0; c < outline->uwContourCount; ++c) {
        const uint32_t n = outline->puwContourCounts[c];
        // Contours lie one after another in the point array. The running start has to advance
        // before any continue, or a skipped contour would shift the indices of the later ones.
        const uint32_t f = first;
        first += n;
        if (n == 0 || geo::contourKind(*outline, c) == GEO_k_ContourKindIgnored) continue;
        // Drops a whole contour whose bounding circle stays clear of the path's line: with the
        // centre 10 away, radius 4 and r = 5, 10 - 4 > 5 skips it. Contour 0 is not culled this
        // way.
        if (c > 0 && outline->pstContourCircles) {
            const GEO_st_ContourCircle& cc = outline->pstContourCircles[c];
            if (std::fabs((cc.fCentreX - P0->x) * nx + (cc.fCentreY - P0->y) * ny) - cc.fRadius > r) continue;
        }
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t v = f + i;
            if (plExcludedVertex && static_cast<int64_t>(v) == *plExcludedVertex) continue;
            const MATH_st_Vector& p = outline->pstPoints[v];
            const float wx = p.x - P0->x, wy = p.y - P0->y;
            const float along = wx * dx + wy * dy;
            // Only vertices strictly between the two ends of the path count. The negated form also
            // throws out NaN.
            if (!(along > 0.0f && along < dd)) continue;
            const float ww = wx * wx + wy * wy;
            // ww * dd - along^2 is the squared distance from the line times dd. For a path (0, 0)
            // to (10, 0), p = (4, 1) and r = 2: 17 * 100 - 40^2 = 100, and 100 - 400 < 0 keeps the
            // vertex.
            if (!(ww * dd - r * r * dd - along * along < 0.0f)) continue;
            // Neighbours wrap inside the contour: with f = 8 and n = 4, vertex 8 has 11 before it
            // and vertex 11 has 8 after it.
            const uint32_t prev = f + (i == 0 ? n - 1 : i - 1), next = f + (i + 1 == n ? 0 : i + 1);
            const float sv = side(p);
            // A product of 0 or less means that the neighbour is on the other side of the path's
            // line, or that one of the two is on it, so the outline meets the line there.
            bool towards = sv * side(outline->pstPoints[prev]) <= 0.0f || sv * side(outline->pstPoints[next]) <= 0.0f;
            if (!towards && outline->pstVertexDirections) {
                const MATH_st_Vector& dir = outline->pstVertexDirections[v];
                // The cross product tells to which side the vertex direction points; a sign
                // opposite to the vertex's own side means it points back to the path.
                towards = (dx * dir.y - dy * dir.x) * sv < 0.0f;
            }
            if (!towards) continue;
            // Ranked by straight distance from P0, not by distance along the path; the earlier
            // vertex wins a tie.
            if (!found || ww < bestSq) {
                found = true;
                bestSq = ww;
                *record = {static_cast<int32_t>(v), 1, static_cast<int32_t>(prev), static_cast<int32_t>(next)};
            }
        }
    }
    return true;
}

// Accepts only a proper crossing: segments that merely touch, or lie on one line, do not count,
// unlike in Segment::Crosses. The output is written only on success.
bool GEO_fn_bSegmentsIntersect2D(const MATH_st_Vector* P, const MATH_st_Vector* Q, const MATH_st_Vector* R,
                                 const MATH_st_Vector* S, MATH_st_Vector* out) {
    // Twice the signed area of the triangle X, Y, Z: its sign tells on which side of X -> Y the
    // point Z lies.
    auto o = [](const MATH_st_Vector& X, const MATH_st_Vector& Y, const MATH_st_Vector& Z) {
        return (Y.x - X.x) * (Z.y - X.y) - (Y.y - X.y) * (Z.x - X.x);
    };
    const float oR = o(*P, *Q, *R), oS = o(*P, *Q, *S);
    if (!(oR * oS < 0.0f)) return false;
    if (!(o(*R, *S, *P) * o(*R, *S, *Q) < 0.0f)) return false;
    // oR and oS have opposite signs here, so the divisor cannot be 0. With oR = 2 and oS = -6, t =
    // 2 / 8 = 0.25 of the way from R to S; z is also taken from R -> S.
    const float t = oR / (oR - oS);
    *out = {R->x + (S->x - R->x) * t, R->y + (S->y - R->y) * t, R->z + (S->z - R->z) * t};
    return true;
}

// ---- The edge fan -----------------------------------------------------------------------------

namespace {

// z is not checked, because the crossing tests do not use it.
bool Finite(const MATH_st_Vector& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// FanBin divides this by 4 as an integer, so it has to be a multiple of 4 for the bins to share
// out the full turn.
constexpr int32_t kFanBins = GEO_cl_EdgeFan::kBins;

// A monotonic stand-in for the direction's angle, in [0, 4): no trigonometry.
double PseudoAngle(double x, double y) {
    // The directions +x, +y, -x and -y give 0, 1, 2 and 3. A zero direction would divide 0 by 0,
    // so callers have to rule it out first.
    const double p = y / (std::fabs(x) + std::fabs(y));
    if (x < 0.0) return 2.0 - p;
    return y < 0.0 ? 4.0 + p : p;
}

int32_t FanBin(double x, double y) {
    const int32_t bin = static_cast<int32_t>(PseudoAngle(x, y) * (kFanBins / 4));
    // For a y just below 0, 4 + p can round up to 4.0, which would index one bin past the end.
    return bin < 0 ? 0 : (bin >= kFanBins ? kFanBins - 1 : bin);
}

}  // namespace

// Sorts the edges by direction as seen from the origin, with a counting sort: count per bin, sum,
// then fill. Afterwards bin b is the range m_aulBinStart[b] to m_aulBinStart[b + 1] of m_astEdges.
// SegmentCrosses reads the outline's points again, so they must outlive the fan and stay
// unchanged.
GEO_cl_EdgeFan::GEO_cl_EdgeFan(const GEO_st_Outline& outline, const MATH_st_Vector& origin)
    : m_stOutline(outline), m_stOrigin(origin) {
    if (!Finite(origin)) {
        m_bFallBack = true;
        return;
    }
    // Each edge goes to the bins of the directions its points lie in as seen
    // from the origin (one bin more on either side, for rounding), or to
    // every bin when the origin lies on it or nearly so; with the squared
    // distance from the origin to its nearest point.
    struct Placed {
        uint32_t ulStart, ulEnd;
        int32_t lFirstBin, lBins;  // lBins 0: every bin
        double dSqDistance;
    };
    std::vector<Placed> placed;
    placed.reserve(m_stOutline.uwPointCount);
    walkEdges(m_stOutline, true, [&](uint32_t, uint32_t, uint32_t ia, uint32_t ib) {
        const MATH_st_Vector& a = m_stOutline.pstPoints[ia];
        const MATH_st_Vector& b = m_stOutline.pstPoints[ib];
        // No bin can be worked out for such a point, so the fan is given up and SegmentCrosses
        // uses the plain search.
        if (!Finite(a) || !Finite(b)) {
            m_bFallBack = true;
            return false;
        }
        const double ax = double(a.x) - origin.x, ay = double(a.y) - origin.y;
        const double bx = double(b.x) - origin.x, by = double(b.y) - origin.y;
        const double la = ax * ax + ay * ay, lb = bx * bx + by * by;  // squared
        const double cross = ax * by - ay * bx, dot = ax * bx + ay * by;
        // The squared distance to the edge, a little short for rounding.
        const double ex = bx - ax, ey = by - ay, ee = ex * ex + ey * ey;
        // Parameter of the point nearest to the origin, clamped to the edge; a zero-length edge
        // uses its point a.
        double t = ee > 0.0 ? -(ax * ex + ay * ey) / ee : 0.0;
        t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
        const double nx = ax + t * ex, ny = ay + t * ey;
        const double sq = (nx * nx + ny * ny) * (1.0 - 1e-6);
        // The origin is at an end of the edge, or sees its ends in opposite directions (sine of
        // the angle at most 1e-6), so there is no short way round. Distance 0 lets the edge pass
        // every reach test.
        if (la == 0.0 || lb == 0.0 || (cross * cross <= 1e-12 * la * lb && dot <= 0.0)) {
            placed.push_back({ia, ib, 0, 0, 0.0});
            return true;
        }
        // The short way round from a's direction to b's (counter-clockwise
        // when the cross product is positive).
        int32_t from = FanBin(ax, ay), to = FanBin(bx, by);
        // After the swap the edge runs counter-clockwise from `from` to `to`.
        if (cross < 0.0) std::swap(from, to);
        int32_t bins = to - from;
        if (bins < 0) bins += kFanBins;
        // to - from leaves out the last bin, hence one more, plus one on either side. From bin 2
        // to bin 5 gives 3 + 3 = 6 bins, 1 to 6.
        bins += 3;
        from = (from - 1 + kFanBins) % kFanBins;
        // A span of the full turn or more would list the edge twice in one bin, so it goes to the
        // everywhere list, keeping its real distance.
        placed.push_back({ia, ib, from, bins >= kFanBins ? 0 : bins, sq});
        return true;
    });
    if (m_bFallBack) return;
    m_aulBinStart.fill(0);
    for (const Placed& p : placed) {
        if (p.lBins == 0) {
            m_astEverywhere.push_back({p.ulStart, p.ulEnd, p.dSqDistance});
            continue;
        }
        int32_t bin = p.lFirstBin;
        for (int32_t k = 0; k < p.lBins; ++k) {
            // Counts go one slot up so that the running sum turns them into starts: counts 2, 0, 3
            // are stored as 0, 2, 0, 3 and become 0, 2, 2, 5.
            ++m_aulBinStart[size_t(bin) + 1];
            if (++bin == kFanBins) bin = 0;
        }
    }
    for (size_t i = 1; i < m_aulBinStart.size(); ++i) m_aulBinStart[i] += m_aulBinStart[i - 1];
    m_astEdges.resize(m_aulBinStart.back());
    std::array<uint32_t, kFanBins> fill;
    // Separate write positions, because filling must not move the bin starts. Edges with lBins 0
    // skip the loop below.
    std::copy(m_aulBinStart.begin(), m_aulBinStart.end() - 1, fill.begin());
    for (const Placed& p : placed) {
        int32_t bin = p.lFirstBin;
        for (int32_t k = 0; k < p.lBins; ++k) {
            m_astEdges[fill[size_t(bin)]++] = {p.ulStart, p.ulEnd, p.dSqDistance};
            if (++bin == kFanBins) bin = 0;
        }
    }
}

// Answers only yes or no, so it can stop at the first edge crossed. An edge crossed by the segment
// is seen from the origin in the segment's own direction, so one bin and the everywhere list are
// enough.
bool GEO_cl_EdgeFan::SegmentCrosses(const MATH_st_Vector* end) const {
    if (m_bFallBack || !Finite(*end)) return GEO_fn_bSegmentCrossesOutline2D(&m_stOutline, &m_stOrigin, end);
    const double dx = double(end->x) - m_stOrigin.x, dy = double(end->y) - m_stOrigin.y;
    // Squared length made a little larger, matching the edge distances made a little smaller, so
    // that rounding does not drop an edge the segment just reaches.
    const double reach = (dx * dx + dy * dy) * (1.0 + 1e-6) + 1e-12;
    const Segment segment(m_stOrigin, *end, Segment::Finite{});
    const MATH_st_Vector* points = m_stOutline.pstPoints;
    double tn, den;
    auto crosses = [&](const Edge& e) {
        if (!(e.dSqDistance <= reach && segment.Crosses(points[e.ulStart], points[e.ulEnd], &tn, &den))) return false;
        // Written from a const method: threads must not query the same fan at the same time.
        m_stLastBlocker = e;
        return true;
    };
    // Segments tested one after another mostly end near each other, behind
    // the same edge: the edge that blocked the last one is tried first.
    if (m_stLastBlocker.ulStart != m_stLastBlocker.ulEnd && crosses(m_stLastBlocker)) return true;
    for (const Edge& e : m_astEverywhere)
        if (crosses(e)) return true;
    // Has to come before FanBin, which cannot take a zero direction.
    if (dx == 0.0 && dy == 0.0) {
        // No direction: every edge (an edge through the origin is above).
        for (const Edge& e : m_astEdges)
            if (crosses(e)) return true;
        return false;
    }
    const size_t bin = size_t(FanBin(dx, dy));
    for (uint32_t i = m_aulBinStart[bin]; i < m_aulBinStart[bin + 1]; ++i)
        if (crosses(m_astEdges[i])) return true;
    return false;
}
