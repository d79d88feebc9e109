// 2D outlines: containment and measures.
#include "engine/foundation/geometry/detail/GEO_Outline.h"

#include <cmath>

#include "engine/foundation/geometry/detail/GEO_OutlineWalk.h"

namespace {

enum class Where { Outside, Inside, Boundary };

// Exact classification of P against one contour: the differences of floats
// and their products are exact in double precision for coordinates of
// ordinary range, so the sign of each cross product is decided exactly.
Where classify(const MATH_st_Vector* pts, uint32_t n, const MATH_st_Vector& P) {
    const double px = P.x, py = P.y;
    bool odd = false;
    for (uint32_t i = 0; i < n; ++i) {
        const MATH_st_Vector& a = pts[i == 0 ? n - 1 : i - 1];
        const MATH_st_Vector& b = pts[i];
        // An edge wholly above or below P can neither hold it nor cross
        // the ray (an end point at P's height is looked at below).
        if ((a.y > P.y) == (b.y > P.y) && a.y != P.y && b.y != P.y) continue;
        const double ax = a.x, ay = a.y, bx = b.x, by = b.y;
        const double cr = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
        if (cr == 0.0 && std::fmin(ax, bx) <= px && px <= std::fmax(ax, bx) && std::fmin(ay, by) <= py &&
            py <= std::fmax(ay, by))
            return Where::Boundary;
        // Half-open crossing rule for the ray towards +x.
        if ((ay > py) != (by > py)) {
            if (by > ay ? cr > 0.0 : cr < 0.0) odd = !odd;
        }
    }
    return odd ? Where::Inside : Where::Outside;
}

// Counter-clockwise when the sum of (x_b - x_a)(y_b + y_a) over the edges is negative.
bool isCounterClockwise(const MATH_st_Vector* pts, uint32_t n) {
    double s = 0.0;
    for (uint32_t i = 0; i < n; ++i) {
        const MATH_st_Vector& a = pts[i == 0 ? n - 1 : i - 1];
        const MATH_st_Vector& b = pts[i];
        s += (static_cast<double>(b.x) - a.x) * (static_cast<double>(b.y) + a.y);
    }
    return s < 0.0;
}

}  // namespace

bool GEO_fn_bPointInOutline2D(const GEO_st_Outline* outline, const MATH_st_Vector* point) {
    if (!outline->pstPoints || !outline->puwContourCounts) return false;
    uint32_t first = 0, solid = 0, holes = 0;
    for (uint32_t c = 0; c < outline->uwContourCount; ++c) {
        const uint32_t n = outline->puwContourCounts[c];
        const MATH_st_Vector* pts = outline->pstPoints + first;
        first += n;
        if (n == 0) continue;
        const Where w = classify(pts, n, *point);
        if (w == Where::Boundary)
            ++solid;  // the boundary of a hole still counts as inside
        else if (w == Where::Inside)
            isCounterClockwise(pts, n) ? ++solid : ++holes;
    }
    return solid >= 1 && holes == 0;
}

float GEO_fn_fPointInOutline2D(const GEO_st_Outline* outline, const MATH_st_Vector* point) {
    return GEO_fn_bPointInOutline2D(outline, point) ? 1.0f : 0.0f;
}

bool GEO_fn_bRayCrossesEdge2D(const MATH_st_Vector* a, const MATH_st_Vector* b, const MATH_st_Vector* P) {
    if (P->x > a->x && P->x > b->x) return false;
    if (P->y > a->y && P->y > b->y) return false;
    if (P->y < a->y && P->y < b->y) return false;
    if (a->y == b->y) return P->y == a->y;
    const float t = (P->y - a->y) / (b->y - a->y);
    if (t > 1.0f || t < 0.0f) return false;
    return P->x <= a->x + (b->x - a->x) * t;
}

bool GEO_fn_bPointInOutlineParity2D(const GEO_st_Outline* outline, const MATH_st_Vector* point) {
    uint32_t count = 0;
    geo::walkEdges(*outline, false, [&](uint32_t, uint32_t, uint32_t ia, uint32_t ib) {
        if (GEO_fn_bRayCrossesEdge2D(&outline->pstPoints[ia], &outline->pstPoints[ib], point)) ++count;
        return true;
    });
    return (count & 1u) != 0;
}

float GEO_fn_fOutlineArea2D(const GEO_st_Outline* outline) {
    if (!outline->pstPoints || !outline->puwContourCounts) return 0.0f;
    double sum = 0.0;
    uint32_t first = 0;
    for (uint32_t c = 0; c < outline->uwContourCount; ++c) {
        const uint32_t n = outline->puwContourCounts[c];
        const MATH_st_Vector* p = outline->pstPoints + first;
        first += n;
        if (n < 3) continue;
        for (uint32_t i = 0; i < n; ++i) {
            const MATH_st_Vector& next = p[i + 1 == n ? 0 : i + 1];
            const MATH_st_Vector& prev = p[i == 0 ? n - 1 : i - 1];
            sum += static_cast<double>(p[i].x) * (static_cast<double>(next.y) - prev.y);
        }
    }
    return static_cast<float>(0.5 * sum);
}

bool GEO_fn_bIsOutlineClockwise2D(const GEO_st_Outline* outline) {
    return GEO_fn_fOutlineArea2D(outline) < 0.0f;
}

uint32_t GEO_fn_ulFirstPointOfContour(const GEO_st_Outline* outline, uint32_t contour) {
    uint32_t first = 0;
    for (uint32_t c = 0; c < contour && c < outline->uwContourCount; ++c) first += outline->puwContourCounts[c];
    return first;
}

float GEO_fn_fContourEdgeLengths(const GEO_st_Outline* outline, uint32_t contour, uint32_t f, float* buffer) {
    if (contour >= outline->uwContourCount || !outline->pstPoints) return 0.0f;
    const uint32_t n = outline->puwContourCounts[contour];
    if (n == 0) return 0.0f;
    const MATH_st_Vector* p = outline->pstPoints;
    float total = MATH_fn_fDistance(&p[f + n - 1], &p[f]);
    buffer[n - 1] = total;
    for (uint32_t k = 0; k + 1 < n; ++k) {
        buffer[k] = MATH_fn_fDistance(&p[f + k], &p[f + k + 1]);
        total += buffer[k];
    }
    return total;
}
