// Circle view of an outline.
#include "engine/foundation/geometry/detail/GEO_CircleView.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/geometry/detail/GEO_OutlineWalk.h"

namespace {

// Works out which wall pieces of an outline are nearest to a circle's centre in each direction,
// and turns that view back into an outline. GEO_fn_vIntersectCircleOutline2D starts the view,
// clips and merges the outline's edges one at a time, then finishes it. While edges are being
// added, the entries form start and end pairs sorted by angle, with coordinates relative to the
// centre. Finishing merges shared end points and so breaks the pairing, which means that no edge
// may be added afterwards. GEO_fn_vBuildCircleOutline2D reads the finished view and its flags.
GEO_st_CircleViewEntry makeEntry(const MATH_st_Vector& p, uint8_t ends, uint8_t starts) {
    GEO_st_CircleViewEntry e;
    e.fX = p.x;
    e.fY = p.y;
    e.fZ = p.z;
    e.fAngle = std::atan2(p.y, p.x);
    e.fDistance = std::sqrt(p.x * p.x + p.y * p.y);
    e.ubEndsWall = ends;
    e.ubStartsWall = starts;
    return e;
}

}  // namespace

void GEO_fn_vInitCircleView(GEO_st_CircleView* view, const MATH_st_Vector* centre, float radius) {
    view->stCentre = *centre;
    view->fRadius = radius;
    view->fRadiusSq = radius * radius;
    view->lCount = 0;
}

// Solves |s + d t| = radius in x and y and keeps the part of the edge between the two roots, with
// z following along. Both points come back relative to the centre, even when the result is false.
// With radius 5 and an edge from (-10, 3) to (10, 3) about the origin, the roots are 0.3 and 0.7,
// which leaves (-4, 3) to (4, 3).
bool GEO_fn_bClipEdgeToCircle(const GEO_st_CircleView* view, MATH_st_Vector* start, MATH_st_Vector* end) {
    const MATH_st_Vector s = {start->x - view->stCentre.x, start->y - view->stCentre.y, start->z - view->stCentre.z};
    const MATH_st_Vector e = {end->x - view->stCentre.x, end->y - view->stCentre.y, end->z - view->stCentre.z};
    *start = s;
    *end = e;
    const MATH_st_Vector d = {e.x - s.x, e.y - s.y, e.z - s.z};
    const float a = d.x * d.x + d.y * d.y;
    const float b = 2.0f * (d.x * s.x + d.y * s.y);
    const float c = s.x * s.x + s.y * s.y - view->fRadiusSq;
    const float disc = b * b - 4.0f * a * c;
    if (disc < 1e-6f) return false;  // also a zero-length edge (a = b = 0)
    const float root = std::sqrt(disc);
    float t1 = (-b - root) / (2.0f * a), t2 = (-b + root) / (2.0f * a);
    if (t1 > t2) std::swap(t1, t2);
    // The line meets the circle, but only beyond the end or before the start of the edge.
    if (t1 >= 1.0f || t2 <= 0.0f) return false;
    if (t2 < 1.0f) *end = {s.x + d.x * t2, s.y + d.y * t2, s.z + d.z * t2};
    if (t1 > 0.0f) *start = {s.x + d.x * t1, s.y + d.y * t1, s.z + d.z * t1};
    return true;
}

// Expects a counter-clockwise edge, so an end angle below the start angle can only mean a crossing
// of the negative x axis. From (-1, 1) to (-1, -1) the cut is at t = 0.5, point (-1, 0), and the
// two pairs run from -pi to -135 degrees and from 135 degrees to pi.
void GEO_fn_vEdgeToViewEntries(GEO_st_CircleViewPieces* pieces, const MATH_st_Vector* s, const MATH_st_Vector* e) {
    const GEO_st_CircleViewEntry es = makeEntry(*s, 0, 1), ee = makeEntry(*e, 1, 0);
    if (ee.fAngle >= es.fAngle) {
        pieces->astEntries[0] = es;
        pieces->astEntries[1] = ee;
        pieces->lCount = 2;
        return;
    }
    // The edge crosses the direction -pi/pi: split it there.
    const float dy = s->y - e->y;
    float t = dy != 0.0f ? s->y / dy : 0.0f;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const MATH_st_Vector c = {s->x + (e->x - s->x) * t, s->y + (e->y - s->y) * t, s->z + (e->z - s->z) * t};
    GEO_st_CircleViewEntry lo = makeEntry(c, 0, 1), hi = makeEntry(c, 1, 0);
    // The angles are set by hand because atan2 could give either sign of pi at the cut, and
    // GEO_fn_vFinishCircleView looks for these exact values when it rejoins the wall.
    lo.fAngle = -MATH_k_Pi;
    hi.fAngle = MATH_k_Pi;
    // The pair that starts at -pi goes first, to keep the pairs in rising angle order for the
    // merge.
    pieces->astEntries[0] = lo;
    pieces->astEntries[1] = ee;
    pieces->astEntries[2] = es;
    pieces->astEntries[3] = hi;
    pieces->lCount = 4;
}

// Finds where the direction of ray meets the line through ps and pe. The result takes over the
// angle of ray unchanged, so later comparisons of cut points are exact. Nothing limits the point
// to the piece; callers pass a ray whose angle lies within it.
void GEO_fn_vPointOnEdgeAlongRay(GEO_st_CircleViewEntry* out, const GEO_st_CircleViewEntry* ray,
                                 const GEO_st_CircleViewEntry* ps, const GEO_st_CircleViewEntry* pe) {
    // centre + t r = ps + u (pe - ps), all relative to the centre.
    const float rx = ray->fX, ry = ray->fY;
    const float ex = pe->fX - ps->fX, ey = pe->fY - ps->fY;
    const float den = rx * ey - ry * ex;
    GEO_st_CircleViewEntry r;
    r.fAngle = ray->fAngle;
    r.ubEndsWall = 0;
    r.ubStartsWall = 0;
    if (den != 0.0f) {
        // Crossing both sides of the equation with e removes u, and crossing with r removes t. For
        // ray (2, 1) and a piece from (4, -4) to (4, 4), den = 16, t = 2 and u = 0.75, giving the
        // point (4, 2).
        const float t = (ps->fX * ey - ps->fY * ex) / den;
        const float u = (ps->fX * ry - ps->fY * rx) / den;
        r.fX = rx * t;
        r.fY = ry * t;
        r.fZ = ps->fZ + (pe->fZ - ps->fZ) * u;
    } else {
        // The ray runs along the piece's line (a wall through the centre):
        // take the nearer end's distance in the ray's direction.
        const float d = ps->fDistance < pe->fDistance ? ps->fDistance : pe->fDistance;
        const float len = std::sqrt(rx * rx + ry * ry);
        const float k = len > 0.0f ? d / len : 0.0f;
        r.fX = rx * k;
        r.fY = ry * k;
        r.fZ = ps->fZ;
    }
    r.fDistance = std::sqrt(r.fX * r.fX + r.fY * r.fY);
    *out = r;
}

namespace {

// The insertion, telling whether it was made.
bool bInsertPair(GEO_st_CircleView* view, int32_t index, const GEO_st_CircleViewEntry* first,
                 const GEO_st_CircleViewEntry* second) {
    // Without room for both entries nothing changes and false is returned, so callers do not step
    // over a pair that was not stored. An index equal to lCount appends.
    if (view->lCount + 2 > GEO_k_CircleViewCapacity || index < 0 || index > view->lCount) return false;
    const GEO_st_CircleViewEntry a = *first, b = *second;  // they may live in the array
    std::memmove(&view->astEntries[index + 2], &view->astEntries[index],
                 static_cast<size_t>(view->lCount - index) * sizeof(GEO_st_CircleViewEntry));
    view->astEntries[index] = a;
    view->astEntries[index + 1] = b;
    view->lCount += 2;
    return true;
}

}  // namespace

void GEO_fn_vInsertViewPair(GEO_st_CircleView* view, int32_t index, const GEO_st_CircleViewEntry* first,
                            const GEO_st_CircleViewEntry* second) {
    bInsertPair(view, index, first, second);
}

void GEO_fn_vRemoveViewPair(GEO_st_CircleView* view, int32_t index) {
    if (index < 0 || index + 2 > view->lCount) return;
    std::memmove(&view->astEntries[index], &view->astEntries[index + 2],
                 static_cast<size_t>(view->lCount - index - 2) * sizeof(GEO_st_CircleViewEntry));
    view->lCount -= 2;
}

// Removing a single entry breaks the start and end pairing, so this suits only the finishing step.
void GEO_fn_vRemoveViewEntry(GEO_st_CircleView* view, int32_t index) {
    if (index < 0 || index >= view->lCount) return;
    std::memmove(&view->astEntries[index], &view->astEntries[index + 1],
                 static_cast<size_t>(view->lCount - index - 1) * sizeof(GEO_st_CircleViewEntry));
    view->lCount -= 1;
}

// Merges one edge into the sorted view in a single sweep, comparing angles to find overlaps and
// distances to keep the nearer wall. On equal distances the piece already in the view stays.
void GEO_fn_vAddEdgeToCircleView(GEO_st_CircleView* view, const MATH_st_Vector* start, const MATH_st_Vector* end) {
    MATH_st_Vector s = *start, e = *end;
    if (!GEO_fn_bClipEdgeToCircle(view, &s, &e)) return;
    // Only walls that run counter-clockwise around the centre take part.
    if (s.x * e.y - s.y * e.x < 0.0f) return;
    GEO_st_CircleViewPieces pieces;
    GEO_fn_vEdgeToViewEntries(&pieces, &s, &e);
    GEO_st_CircleViewEntry* N = pieces.astEntries;
    const int32_t nNew = pieces.lCount / 2;
    GEO_st_CircleViewEntry* E = view->astEntries;

    int32_t i = 0, j = 0;
    while (j < nNew && i < view->lCount) {
        GEO_st_CircleViewEntry& ns = N[2 * j];
        const GEO_st_CircleViewEntry& ne = N[2 * j + 1];
        // These are copies, because insertions and removals below shift the array while the old
        // end points are still needed. ns and ne stay references, since ns is moved forward as
        // parts of the new piece are settled.
        const GEO_st_CircleViewEntry es = E[i], ee = E[i + 1];
        GEO_st_CircleViewEntry X, Y;
        if (ns.fAngle >= ne.fAngle) {  // 1. nothing left of the new piece
            ++j;
        } else if (ne.fAngle <= es.fAngle) {  // 2. wholly before the view piece
            if (bInsertPair(view, i, &ns, &ne)) i += 2;
            ++j;
        } else if (ee.fAngle <= ns.fAngle) {  // 3. wholly after it
            i += 2;
        } else if (es.fAngle >= ns.fAngle && ee.fAngle <= ne.fAngle) {  // 4. the new piece covers it
            GEO_fn_vPointOnEdgeAlongRay(&X, &es, &ns, &ne);
            // The view piece lies behind, so it goes, and i stays because the next pair has slid
            // into its place.
            if (es.fDistance > X.fDistance) {
                GEO_fn_vRemoveViewPair(view, i);
            } else {
                // The view piece is in front and splits the new one. With a new piece of 10 to 50
                // degrees and a view piece of 20 to 30, the part from 10 to 20 is inserted and ns
                // moves to 30 for the following steps.
                GEO_fn_vPointOnEdgeAlongRay(&Y, &ee, &ns, &ne);
                if (bInsertPair(view, i, &ns, &X)) i += 2;
                ns = Y;
                i += 2;
            }
        } else if (es.fAngle <= ns.fAngle && ee.fAngle >= ne.fAngle) {  // 5. the view piece covers it
            GEO_fn_vPointOnEdgeAlongRay(&X, &ns, &es, &ee);
            // A nearer new piece cuts the view piece in three: a view of 0 to 90 degrees and a new
            // piece of 30 to 60 leave 0 to 30, 30 to 60 and 60 to 90.
            if (!(ns.fDistance >= X.fDistance)) {
                GEO_fn_vPointOnEdgeAlongRay(&Y, &ne, &es, &ee);
                E[i + 1] = X;
                int32_t k = i + 2;
                if (bInsertPair(view, k, &ns, &ne)) {
                    k += 2;
                    bInsertPair(view, k, &Y, &ee);
                }
                i = k;
            }
            ++j;
        } else if (ns.fAngle < es.fAngle) {  // 6. starts first, ends inside the view piece
            GEO_fn_vPointOnEdgeAlongRay(&X, &ne, &es, &ee);
            if (ne.fDistance < X.fDistance) {
                // The view piece must be shortened before the insertion, which moves it to i + 2.
                E[i] = X;
                if (bInsertPair(view, i, &ns, &ne)) i += 2;
            } else {
                GEO_fn_vPointOnEdgeAlongRay(&Y, &es, &ns, &ne);
                if (bInsertPair(view, i, &ns, &Y)) i += 2;
            }
            ++j;
        } else {  // 7. the view piece starts first and ends inside the new one
            GEO_fn_vPointOnEdgeAlongRay(&X, &ns, &es, &ee);
            // Either the view piece now ends where the new one starts, or the new one starts where
            // the view piece ends. In both cases this view pair is settled and the sweep moves on.
            if (ns.fDistance < X.fDistance) {
                E[i + 1] = X;
            } else {
                GEO_fn_vPointOnEdgeAlongRay(&Y, &ee, &ns, &ne);
                ns = Y;
            }
            i += 2;
        }
    }
    // New pieces left over lie beyond the last view pair, so appending them keeps the order.
    for (; j < nNew; ++j) bInsertPair(view, view->lCount, &N[2 * j], &N[2 * j + 1]);
}

void GEO_fn_vFinishCircleView(GEO_st_CircleView* view) {
    GEO_st_CircleViewEntry* E = view->astEntries;
    // 1. Drop empty pieces; flag starts and ends.
    for (int32_t i = 0; i + 1 < view->lCount;) {
        // Cuts at equal angles leave pairs without width; i stays, because the removal brings the
        // next pair to it.
        if (E[i + 1].fAngle <= E[i].fAngle) {
            GEO_fn_vRemoveViewPair(view, i);
            continue;
        }
        E[i].ubEndsWall = 0;
        E[i].ubStartsWall = 1;
        E[i + 1].ubEndsWall = 1;
        E[i + 1].ubStartsWall = 0;
        i += 2;
    }
    // 2. One entry where a piece ends and the next begins at the same point.
    for (int32_t i = 1; i < view->lCount;) {
        // Exact comparison is enough for cut points, as they copy their angle. The surviving entry
        // collects both flags, so a corner between two walls both ends and starts one.
        if (E[i].fAngle == E[i - 1].fAngle && E[i].fDistance == E[i - 1].fDistance) {
            E[i - 1].ubEndsWall |= E[i].ubEndsWall;
            E[i - 1].ubStartsWall |= E[i].ubStartsWall;
            GEO_fn_vRemoveViewEntry(view, i);
        } else {
            ++i;
        }
    }
    // 3. Join a wall split by the direction -pi/pi.
    const int32_t n = view->lCount;
    if (n > 2 && E[n - 1].fAngle == MATH_k_Pi && E[0].fAngle == -MATH_k_Pi && E[n - 1].fDistance == E[0].fDistance) {
        E[0].ubEndsWall |= E[n - 1].ubEndsWall;
        E[0].ubStartsWall |= E[n - 1].ubStartsWall;
        view->lCount = n - 1;
    }
}

void GEO_fn_vIntersectCircleOutline2D(GEO_st_CircleView* view, const GEO_st_Outline* outline, float radius,
                                      const MATH_st_Vector* centre) {
    GEO_fn_vInitCircleView(view, centre, radius);
    geo::walkEdges(*outline, false, [&](uint32_t, uint32_t, uint32_t ia, uint32_t ib) {
        GEO_fn_vAddEdgeToCircleView(view, &outline->pstPoints[ia], &outline->pstPoints[ib]);
        return true;
    });
    GEO_fn_vFinishCircleView(view);
}

// Writes one contour in world coordinates at the centre's height. Points beyond capacity are
// dropped, and the count is stored in 16 bits, so capacity must not exceed 65535.
void GEO_fn_vBuildCircleOutline2D(const GEO_st_CircleView* view, GEO_st_Outline* outline, uint32_t capacity) {
    const MATH_st_Vector& c = view->stCentre;
    const float r = view->fRadius;
    MATH_st_Vector* out = outline->pstPoints;
    if (!out) capacity = 0;
    uint32_t n = 0;
    auto emit = [&](float x, float y) {
        if (n < capacity) out[n++] = {c.x + x, c.y + y, c.z};
    };
    auto circle = [&](float a) { emit(r * std::cos(a), r * std::sin(a)); };
    // One fortieth of a full turn; the factor 6.3661976 below is its reciprocal.
    const float step = 0.15707964f;
    if (view->lCount == 0) {
        for (float a = -MATH_k_Pi; a < MATH_k_Pi; a += step) circle(a);
    } else {
        const GEO_st_CircleViewEntry* E = view->astEntries;
        for (int32_t i = 0; i < view->lCount; ++i) {
            const GEO_st_CircleViewEntry& e = E[i];
            emit(e.fX, e.fY);
            const bool last = i + 1 == view->lCount;
            // After an entry that starts a wall, the next point lies on that wall; at an equal
            // angle the contour jumps straight to the next wall. Neither case needs an arc.
            if (e.ubStartsWall != 0 || (!last && E[i + 1].fAngle == e.fAngle)) continue;
            // Fill the gap to the next wall along the circle.
            const float targetAngle = last ? E[0].fAngle + 6.2831855f : E[i + 1].fAngle;
            // After the last entry the gap wraps round to the first one. From 170 degrees to -170
            // the target is 190, which makes the gap 20.
            const float targetDistance = last ? E[0].fDistance : E[i + 1].fDistance;
            // A wall that ends inside the circle is first joined outwards to the rim; the test
            // after the arc likewise leads back in to a wall that starts inside.
            if (e.fDistance < r) circle(e.fAngle);
            const float gap = targetAngle - e.fAngle;
            // A gap of 0.8 gives k = 5 and so four points between its ends. With k below 2 the
            // loop adds none and never divides by zero.
            const int32_t k = MATH_fn_lTruncate(gap * 6.3661976f);
            for (int32_t m = 1; m < k; ++m) circle(e.fAngle + static_cast<float>(m) * gap / static_cast<float>(k));
            if (targetDistance < r) circle(targetAngle);
        }
    }
    if (outline->puwContourCounts) outline->puwContourCounts[0] = static_cast<uint16_t>(n);
    outline->uwContourCount = 1;
    outline->uwPointCount = static_cast<uint16_t>(n);
}
