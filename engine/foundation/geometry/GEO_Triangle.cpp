// Triangles, polygons and triangle-list queries.
#include "engine/foundation/geometry/detail/GEO_Triangle.h"

#include <cmath>

#include "engine/foundation/geometry/detail/GEO_Local.h"
#include "engine/foundation/geometry/detail/GEO_Overlap.h"
#include "engine/foundation/geometry/detail/GEO_Volume.h"

using namespace geo;

namespace {

// The unit normal handed to every triangle callback; a degenerate triangle
// gets the null vector.
inline MATH_st_Vector geotri_Normal(const MATH_st_Vector* A, const MATH_st_Vector* B, const MATH_st_Vector* C) {
    MATH_st_Vector n = cross(sub(*B, *A), sub(*C, *A));
    // Tested before the scaling, which would otherwise divide by a zero length.
    if (MATH_fn_bIsNullVector(&n)) return {0.0f, 0.0f, 0.0f};
    return scale(n, std::sqrt(1.0f / len2(n)));
}

// Hands out pointers into the list's own vertex array, not copies, so they are valid only as long
// as that array is. Neither i nor the stored indices are range-checked.
inline void geotri_Fetch(const GEO_st_TriangleList* list, int32_t i, const MATH_st_Vector*& A,
                         const MATH_st_Vector*& B, const MATH_st_Vector*& C) {
    if (list->plIndices) {
        A = &list->pstVertices[list->plIndices[3 * i]];
        B = &list->pstVertices[list->plIndices[3 * i + 1]];
        C = &list->pstVertices[list->plIndices[3 * i + 2]];
    } else {
        // Without indices each three consecutive vertices form a triangle: i = 2 uses vertices 6,
        // 7 and 8.
        A = &list->pstVertices[3 * i];
        B = A + 1;
        C = A + 2;
    }
}

}  // namespace

// A callback that returns true ends the walk and makes the result true; an empty list gives false.
// The normal is a local of the loop, so a callback that wants to keep it must copy it.
bool GEO_fn_bForEachTriangle(const GEO_st_TriangleList* list, void* pvContext, GEO_tdpfn_TriangleCallback pfnCallback) {
    for (int32_t i = 0; i < list->lCount; ++i) {
        const MATH_st_Vector *A, *B, *C;
        geotri_Fetch(list, i, A, B, C);
        const MATH_st_Vector n = geotri_Normal(A, B, C);
        if (pfnCallback(pvContext, A, B, C, &n)) return true;
    }
    return false;
}

// Sorts a triangle into proper, segment or point, so that callers can replace a collapsed one by a
// simpler shape. A proper triangle leaves both outputs unwritten, a point writes only pstFirst,
// and a segment writes its two ends.
int32_t GEO_fn_lClassifyTriangle(const MATH_st_Vector* A, const MATH_st_Vector* B, const MATH_st_Vector* C,
                                 MATH_st_Vector* pstFirst, MATH_st_Vector* pstSecond) {
    const MATH_st_Vector ab = sub(*B, *A), ac = sub(*C, *A);
    // The cross product is as long as twice the area, so the squared limit 1e-4 corresponds to an
    // area of 0.005. The limit is absolute and does not scale with the triangle.
    if (len2(cross(ac, ab)) > 1e-4f) return GEO_k_TriangleProper;
    // The vertices are nearly collinear from here on. Opposite directions from A to B and C put A
    // in the middle: with A at 0, B at -1 and C at 2 on the x axis the dot product is -2, and the
    // segment runs from C to B.
    if (dot(ab, ac) < -1e-4f) {
        // A lies between B and C.
        *pstFirst = *C;
        *pstSecond = *B;
        return GEO_k_TriangleSegment;
    }
    *pstFirst = *A;
    // A is now an end of the segment, and the vertex farther from it is the other end. With A at
    // 0, B at 1 and C at 3, m = 9 beats o = 1 and the result is A to C.
    const float m = len2(ac), o = len2(ab);
    if (m >= o) {
        // Even the longer of the two edges is under 0.01 here, so all three vertices are treated
        // as the single point A.
        if (m < 1e-4f) return GEO_k_TrianglePoint;
        *pstSecond = *C;
        return GEO_k_TriangleSegment;
    }
    if (o < 1e-4f) return GEO_k_TrianglePoint;
    *pstSecond = *B;
    return GEO_k_TriangleSegment;
}

// ---- Shapes against a triangle list ----------------------------------------------------

namespace {

// The triangle lies wholly on one side of the box [lo, hi] on some axis
// (touching does not separate; a NaN coordinate never separates). Written
// without short-circuits so that the compiler keeps it branch-free: list
// queries reject nearly every triangle here.
inline bool bTriangleOutsideBox(const MATH_st_Vector* A, const MATH_st_Vector* B, const MATH_st_Vector* C,
                                const MATH_st_Vector& lo, const MATH_st_Vector& hi) {
    const bool above = ((A->x > hi.x) & (B->x > hi.x) & (C->x > hi.x)) |
                       ((A->y > hi.y) & (B->y > hi.y) & (C->y > hi.y)) |
                       ((A->z > hi.z) & (B->z > hi.z) & (C->z > hi.z));
    const bool below = ((A->x < lo.x) & (B->x < lo.x) & (C->x < lo.x)) |
                       ((A->y < lo.y) & (B->y < lo.y) & (C->y < lo.y)) |
                       ((A->z < lo.z) & (B->z < lo.z) & (C->z < lo.z));
    return above | below;
}

// GEO_fn_bForEachTriangle for a shape inside the box [lo, hi]: a triangle
// wholly outside it is skipped before its normal (a square root and a
// division) is paid for. What reaches `test` is exactly what the callback
// walk would have handed it.
template <class Test>
bool bAnyTriangleInBox(const GEO_st_TriangleList* list, const MATH_st_Vector& lo, const MATH_st_Vector& hi,
                       Test test) {
    // The box must enclose the whole shape that the test stands for, or real hits are skipped. The
    // first test that returns true ends the loop.
    for (int32_t i = 0; i < list->lCount; ++i) {
        const MATH_st_Vector *A, *B, *C;
        geotri_Fetch(list, i, A, B, C);
        if (bTriangleOutsideBox(A, B, C, lo, hi)) continue;
        const MATH_st_Vector n = geotri_Normal(A, B, C);
        if (test(A, B, C, &n)) return true;
    }
    return false;
}

// The triangle is not wholly outside the sphere's box (no kind of triangle
// that is can touch it).
bool bSphereTriangle(const GEO_st_Sphere* s, const MATH_st_Vector* A, const MATH_st_Vector* B,
                     const MATH_st_Vector* C, const MATH_st_Vector* n) {
    // The kind picks the query: point, segment or full contact test. Only the last uses n, so a
    // null normal from a collapsed triangle does no harm in the other two.
    MATH_st_Vector p, q;
    switch (GEO_fn_lClassifyTriangle(A, B, C, &p, &q)) {
        case GEO_k_TrianglePoint:
            return GEO_fn_bPointInSphere(s, &p);
        case GEO_k_TriangleSegment: {
            // The segment query takes a start and an offset, not a second end point.
            const MATH_st_Vector d = sub(q, p);
            return GEO_fn_bSegmentCrossesSphere(s, &p, &d);
        }
        default:
            return GEO_fn_bSphereTriangleContact(&s->stCentre, s->fRadius, A, B, C, n, nullptr, nullptr);
    }
}

// Matches the callback type of GEO_fn_bForEachTriangle, so ctx must point to a GEO_st_FramedBox.
// The normal is ignored because the overlap test computes its own.
bool bFramedBoxTriangle(void* ctx, const MATH_st_Vector* A, const MATH_st_Vector* B, const MATH_st_Vector* C,
                        const MATH_st_Vector*) {
    const GEO_st_FramedBox* fb = static_cast<const GEO_st_FramedBox*>(ctx);
    MATH_st_Vector p, q;
    switch (GEO_fn_lClassifyTriangle(A, B, C, &p, &q)) {
        case GEO_k_TrianglePoint:
            return GEO_fn_bPointInFramedBox(fb, &p);
        case GEO_k_TriangleSegment: {
            // stExtents holds full side lengths and the local box is centred on the frame: extents
            // (2,4,6) give a box from (-1,-2,-3) to (1,2,3).
            const MATH_st_Vector d = sub(q, p), h = scale(fb->stExtents, 0.5f);
            const GEO_st_Box box = {{-h.x, -h.y, -h.z}, h};
            return GEO_fn_bSegmentHitsFramedBox(&fb->stMatrix, &p, &d, &box);
        }
        default:
            return GEO_fn_bFramedBoxTriangleOverlap(fb, A, B, C);
    }
}

// The triangle is not wholly outside the capsule's box.
bool bCapsuleTriangle(const GEO_st_Capsule* c, const MATH_st_Vector* A, const MATH_st_Vector* B,
                      const MATH_st_Vector* C) {
    MATH_st_Vector p, q;
    switch (GEO_fn_lClassifyTriangle(A, B, C, &p, &q)) {
        case GEO_k_TrianglePoint:
            return GEO_fn_bPointWithinCapsule(c, &p);
        case GEO_k_TriangleSegment: {
            // The crossings are distances from p along the unit direction;
            // the segment spans 0 .. |q - p| of them.
            const GEO_st_Segment s = {p, q};
            const float len = std::sqrt(len2(sub(q, p)));
            float d[2];
            // Only the first n entries of d are written, so the loop below must not read beyond
            // them. The crossings belong to the infinite line, which is why each is checked
            // against the segment's length.
            const int32_t n = GEO_fn_lLineCapsuleCrossings(&s, c, &d[0], &d[1]);
            for (int32_t i = 0; i < n; ++i)
                if (d[i] >= 0.0f && d[i] <= len) return true;
            return false;
        }
        default:
            return GEO_fn_bCapsuleTriangleOverlap(c, A, B, C);
    }
}

// The triangle is not wholly outside the segment's box.
bool bSegmentTriangle(const GEO_st_Segment* s, const MATH_st_Vector* A, const MATH_st_Vector* B,
                      const MATH_st_Vector* C, const MATH_st_Vector* n) {
    MATH_st_Vector p, q;
    // A triangle collapsed to a segment or a point is never hit by a segment. For a proper one p
    // has not been written, so it can serve below as the required output for the hit point.
    if (GEO_fn_lClassifyTriangle(A, B, C, &p, &q) != GEO_k_TriangleProper) return false;
    return GEO_fn_bSegmentHitsTriangle(&s->stStart, &s->stEnd, A, B, C, n, &p, nullptr);
}

}  // namespace

bool GEO_fn_bSphereHitsTriangleList(const GEO_st_TriangleList* list, const GEO_st_Sphere* sphere) {
    const float r = sphere->fRadius;
    // The box is the centre plus and minus the radius on each axis, which is the tightest one
    // around the sphere.
    return bAnyTriangleInBox(list, sub(sphere->stCentre, {r, r, r}), add(sphere->stCentre, {r, r, r}),
                             [sphere](const MATH_st_Vector* A, const MATH_st_Vector* B, const MATH_st_Vector* C,
                                      const MATH_st_Vector* n) { return bSphereTriangle(sphere, A, B, C, n); });
}

bool GEO_fn_bFramedBoxHitsTriangleList(const GEO_st_TriangleList* list, const GEO_st_FramedBox* box) {
    // The callback context is a plain void pointer, hence the cast; bFramedBoxTriangle turns it
    // back into a const pointer and does not write through it.
    return GEO_fn_bForEachTriangle(list, const_cast<GEO_st_FramedBox*>(box), bFramedBoxTriangle);
}

bool GEO_fn_bCapsuleHitsTriangleList(const GEO_st_TriangleList* list, const GEO_st_Capsule* capsule) {
    const GEO_st_Capsule* c = capsule;
    const float r = c->fRadius;
    // The box around both axis ends, grown by the radius, holds the whole capsule. For ends at x =
    // 1 and x = 5 with radius 2 it spans -1 to 7 in x.
    const MATH_st_Vector lo = {std::fmin(c->stA.x, c->stB.x) - r, std::fmin(c->stA.y, c->stB.y) - r,
                               std::fmin(c->stA.z, c->stB.z) - r};
    const MATH_st_Vector hi = {std::fmax(c->stA.x, c->stB.x) + r, std::fmax(c->stA.y, c->stB.y) + r,
                               std::fmax(c->stA.z, c->stB.z) + r};
    return bAnyTriangleInBox(list, lo, hi,
                             [c](const MATH_st_Vector* A, const MATH_st_Vector* B, const MATH_st_Vector* C,
                                 const MATH_st_Vector*) { return bCapsuleTriangle(c, A, B, C); });
}

bool GEO_fn_bSegmentHitsTriangleList(const GEO_st_TriangleList* list, const GEO_st_Segment* segment) {
    const GEO_st_Segment* s = segment;
    // The box is flat on an axis where both ends share a coordinate. That still works because the
    // box rejection needs a strict gap, so a triangle through that plane is kept.
    const MATH_st_Vector lo = {std::fmin(s->stStart.x, s->stEnd.x), std::fmin(s->stStart.y, s->stEnd.y),
                               std::fmin(s->stStart.z, s->stEnd.z)};
    const MATH_st_Vector hi = {std::fmax(s->stStart.x, s->stEnd.x), std::fmax(s->stStart.y, s->stEnd.y),
                               std::fmax(s->stStart.z, s->stEnd.z)};
    return bAnyTriangleInBox(list, lo, hi,
                             [s](const MATH_st_Vector* A, const MATH_st_Vector* B, const MATH_st_Vector* C,
                                 const MATH_st_Vector* n) { return bSegmentTriangle(s, A, B, C, n); });
}

// ---- Single triangles -----------------------------------------------------------------------

bool GEO_fn_bSphereTriangleContact(const MATH_st_Vector* centre, float radius, const MATH_st_Vector* A,
                                   const MATH_st_Vector* B, const MATH_st_Vector* C, const MATH_st_Vector* n,
                                   MATH_st_Vector* pstContact, int32_t* plKind) {
    const MATH_st_Vector& c = *centre;
    const float r = radius;
    // Cheap rejection axis by axis. Here mere touching already separates, unlike in
    // bTriangleOutsideBox.
    for (int i = 0; i < 3; ++i) {
        const float a = comp(*A, i), b = comp(*B, i), d = comp(*C, i);
        const float lo = std::fmin(a, std::fmin(b, d)), hi = std::fmax(a, std::fmax(b, d));
        if (lo >= comp(c, i) + r || comp(c, i) - r >= hi) return false;
    }
    // Signed distance from the centre to the plane along n, which must have unit length. With the
    // centre at z = 2, the plane at z = 0 and n = (0,0,1), s is -2 and the contact becomes the
    // centre moved by -2 along n.
    const float s = dot(sub(*A, c), *n);
    if (std::fabs(s) > r) return false;
    MATH_st_Vector contact = madd(c, *n, s);
    int32_t kind = -1;
    const MATH_st_Vector* v[3] = {A, B, C};
    bool insideAll = true;
    for (int e = 0; e < 3; ++e) {
        const MATH_st_Vector edge = sub(*v[(e + 1) % 3], *v[e]);
        // The plane point is inside when it lies strictly to the inner side of every edge. The
        // sign relies on n following the winding A, B, C. A point exactly on an edge, or a null
        // normal, goes on to the edge and vertex tests.
        if (!(dot(cross(edge, sub(contact, *v[e])), *n) > 0.0f)) {
            insideAll = false;
            break;
        }
    }
    const float r2 = r * r;
    if (insideAll) {
        kind = GEO_k_ContactFace;
    } else {
        // The first edge within reach wins, in the order AB, BC, CA; it need not be the nearest
        // one.
        for (int e = 0; e < 3 && kind < 0; ++e) {
            const MATH_st_Vector edge = sub(*v[(e + 1) % 3], *v[e]);
            const float el2 = len2(edge);
            if (!(el2 > 0.0f)) continue;  // a collapsed edge is its vertex
            // t is the projection scaled by the edge's squared length, so it is compared with 0
            // and el2 before any division. On an edge of length 4, el2 is 16 and t = 8 means the
            // midpoint.
            const float t = dot(sub(c, *v[e]), edge);
            if (t < 0.0f || t > el2) continue;
            const MATH_st_Vector q = madd(*v[e], edge, t / el2);
            if (len2(sub(q, c)) <= r2) {
                contact = q;
                kind = GEO_k_ContactEdge;
            }
        }
        // Vertices are tried only when no edge gave a contact, so a kind already found is not
        // replaced.
        for (int k = 0; k < 3 && kind < 0; ++k) {
            if (len2(sub(*v[k], c)) <= r2) {
                contact = *v[k];
                kind = GEO_k_ContactVertex;
            }
        }
        // On this and every earlier miss the outputs are left unwritten.
        if (kind < 0) return false;
    }
    if (pstContact) *pstContact = contact;
    if (plKind) *plKind = kind;
    return true;
}

// Yes-or-no form of the contact test: the null outputs discard the contact point and its kind.
bool GEO_fn_bSphereTriangleTouch(const GEO_st_Sphere* sphere, const MATH_st_Vector* A, const MATH_st_Vector* B,
                                 const MATH_st_Vector* C, const MATH_st_Vector* n) {
    return GEO_fn_bSphereTriangleContact(&sphere->stCentre, sphere->fRadius, A, B, C, n, nullptr, nullptr);
}

// Finds where the segment meets the triangle's plane and then checks that point against the three
// edges. Both crossing directions count, since the sign of dn is not used to reject.
bool GEO_fn_bSegmentHitsTriangle(const MATH_st_Vector* S, const MATH_st_Vector* E, const MATH_st_Vector* A,
                                 const MATH_st_Vector* B, const MATH_st_Vector* C, const MATH_st_Vector* n,
                                 MATH_st_Vector* pstPoint, float* pfSqDist) {
    for (int i = 0; i < 3; ++i) {
        const float s = comp(*S, i), e = comp(*E, i);
        const float a = comp(*A, i), b = comp(*B, i), c = comp(*C, i);
        // Strict comparisons let touching boxes through, which matters for triangles and segments
        // that are flat on an axis.
        if (std::fmax(s, e) < std::fmin(a, std::fmin(b, c)) || std::fmin(s, e) > std::fmax(a, std::fmax(b, c)))
            return false;
    }
    const MATH_st_Vector d = sub(*E, *S);
    const float dn = dot(d, *n);
    // Rejects a segment parallel to the plane before the division. A null normal also gives 0, so
    // a degenerate triangle is a miss. d is not normalised, so dn grows with the segment's length.
    if (std::fabs(dn) < 1e-6f) return false;
    // t is a fraction of the segment: from z = 2 to z = -2 through the plane z = 0 with n =
    // (0,0,1), dn is -4 and t is -2 / -4 = 0.5.
    const float t = dot(*n, sub(*A, *S)) / dn;
    if (t <= -1e-6f) return false;
    // The point and the distance are written before the far end and the edges are checked, so they
    // can change even when the result is false. pstPoint must not be null, while pfSqDist may be.
    const MATH_st_Vector X = madd(*S, d, t);
    *pstPoint = X;
    if (pfSqDist) *pfSqDist = len2(sub(X, *S));
    if (t >= 1.000001f) return false;
    const MATH_st_Vector* v[3] = {A, B, C};
    for (int e = 0; e < 3; ++e) {
        const MATH_st_Vector edge = sub(*v[(e + 1) % 3], *v[e]);
        // A point exactly on an edge gives 0 and counts as a hit, so a segment through the shared
        // edge of two triangles does not slip between them because of this test.
        if (dot(cross(edge, sub(X, *v[e])), *n) < 0.0f) return false;
    }
    return true;
}

bool GEO_fn_bCapsuleTriangleOverlap(const GEO_st_Capsule* capsule, const MATH_st_Vector* A, const MATH_st_Vector* B,
                                    const MATH_st_Vector* C) {
    const GEO_st_Segment axis = {capsule->stA, capsule->stB};
    // A capsule is all points within the radius of its axis, so the squared distance to the axis
    // decides. A distance equal to the radius does not count as overlap.
    return GEO_fn_fSqDistSegmentTriangle(&axis, A, B, C) < capsule->fRadius * capsule->fRadius;
}

bool GEO_fn_bBoxTriangleOverlap(const GEO_st_Box* box, const MATH_st_Vector* A, const MATH_st_Vector* B,
                                const MATH_st_Vector* C) {
    // Separating axes with the vertices relative to the box centre.
    const MATH_st_Vector c = scale(add(box->stMin, box->stMax), 0.5f);
    // Once everything is relative to the centre the box is symmetric and its half sizes alone
    // describe it. The final overlap verdict needs all three groups of axes to fail to separate.
    const MATH_st_Vector h = scale(sub(box->stMax, box->stMin), 0.5f);
    const MATH_st_Vector v[3] = {sub(*A, c), sub(*B, c), sub(*C, c)};
    const MATH_st_Vector e[3] = {sub(v[1], v[0]), sub(v[2], v[1]), sub(v[0], v[2])};
    // 1. The nine axes: box axis i crossed with edge k.
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < 3; ++i) {
            MATH_st_Vector unit = {0.0f, 0.0f, 0.0f};
            comp(unit, i) = 1.0f;
            // An edge parallel to the box axis gives a null vector. All projections and the radius
            // are then 0, so that axis cannot separate by mistake.
            const MATH_st_Vector axis = cross(unit, e[k]);
            const float p0 = dot(v[0], axis), p1 = dot(v[1], axis), p2 = dot(v[2], axis);
            const float lo = std::fmin(p0, std::fmin(p1, p2)), hi = std::fmax(p0, std::fmax(p1, p2));
            // Half the box's projected width on the axis: h = (1,2,3) and axis (0,-1,1) give 2 + 3
            // = 5. Both sides scale with the axis, so it need not be normalised.
            const float rad = h.x * std::fabs(axis.x) + h.y * std::fabs(axis.y) + h.z * std::fabs(axis.z);
            if (lo > rad || hi < -rad) return false;
        }
    }
    // 2. The three box axes.
    for (int i = 0; i < 3; ++i) {
        const float a = comp(v[0], i), b = comp(v[1], i), d = comp(v[2], i);
        // Strict comparisons make a triangle that only touches a face count as overlapping.
        if (std::fmin(a, std::fmin(b, d)) > comp(h, i) || std::fmax(a, std::fmax(b, d)) < -comp(h, i)) return false;
    }
    // 3. The triangle's plane.
    const MATH_st_Vector normal = cross(e[0], e[1]);
    const GEO_st_Box centred = {{-h.x, -h.y, -h.z}, h};
    // Any vertex can stand for the plane, and the box is passed centred on the origin because v[0]
    // is already relative to its centre.
    return GEO_fn_bPlaneCutsBox(&v[0], &normal, &centred);
}

bool GEO_fn_bFramedBoxTriangleOverlap(const GEO_st_FramedBox* box, const MATH_st_Vector* A, const MATH_st_Vector* B,
                                      const MATH_st_Vector* C) {
    MATH_st_Matrix inv;
    // The triangle is moved into the box's frame, where the box is axis-aligned. This inverse
    // assumes a rigid matrix, so scale belongs in stExtents and not in stMatrix.
    MATH_fn_vInvertRigidMatrix(&inv, &box->stMatrix);
    MATH_st_Vector a, b, c;
    MATH_fn_vTransformPoint(&a, &inv, A);
    MATH_fn_vTransformPoint(&b, &inv, B);
    MATH_fn_vTransformPoint(&c, &inv, C);
    const MATH_st_Vector h = scale(box->stExtents, 0.5f);
    const GEO_st_Box local = {{-h.x, -h.y, -h.z}, h};
    return GEO_fn_bBoxTriangleOverlap(&local, &a, &b, &c);
}

// ---- Polygons and lines -----------------------------------------------------------------------

bool GEO_fn_bSegmentHitsPolygon(uint16_t uwCount, const MATH_st_Vector* S, const MATH_st_Vector* E,
                                const MATH_st_Vector* P, MATH_st_Vector* pstPoint) {
    // The vertex count picks the test: none is a miss, one is a point, two a segment and three or
    // more a convex planar polygon. On a miss pstPoint is left unwritten.
    if (uwCount == 0) return false;
    MATH_st_Vector hit;
    if (uwCount == 1) {
        MATH_st_Vector q;
        if (!(GEO_fn_fClosestPointOnSegmentClamped(S, E, &P[0], &q) < 1e-4f)) return false;
        hit = P[0];
    } else if (uwCount == 2) {
        if (!(GEO_fn_fSqDistSegmentSegment(S, E, &P[0], &P[1]) < 1e-4f)) return false;
        // The reported point is the first vertex, not the place where the two segments come
        // closest.
        hit = P[0];
    } else {
        // The plane comes from the first three vertices, which must therefore not be collinear.
        // The normal stays unnormalised because only signs and ratios of ds and de are used.
        const MATH_st_Vector n = cross(sub(P[1], P[0]), sub(P[2], P[0]));
        const float ds = dot(n, sub(*S, P[0])), de = dot(n, sub(*E, P[0]));
        if (ds * de > 0.0f) return false;
        // A segment lying in the plane is tested by its start.
        const float den = ds - de;
        // The signed distances give the crossing fraction: ds = 3 and de = -1 put it at 3 / 4 of
        // the way from S to E.
        hit = den != 0.0f ? madd(*S, sub(*E, *S), ds / den) : *S;
        for (uint16_t i = 0; i < uwCount; ++i) {
            const MATH_st_Vector& a = P[i == 0 ? uwCount - 1 : i - 1];
            const MATH_st_Vector& b = P[i];
            // The factors are in the opposite order to the other edge tests here, so a positive
            // value means outside. Points on the border are accepted.
            if (dot(cross(sub(hit, a), sub(b, a)), n) > 0.0f) return false;
        }
    }
    if (pstPoint) *pstPoint = hit;
    return true;
}

bool GEO_fn_bLineLineParameters(const MATH_st_Vector* d0, const MATH_st_Vector* d1, const MATH_st_Vector* P0,
                                const MATH_st_Vector* P1, float* pfS, float* pfT) {
    const MATH_st_Vector c = cross(*d0, *d1);
    const float c2 = len2(c);
    // Parallel or null directions have no unique solution; the outputs are then left unwritten.
    // The limit depends on the lengths of d0 and d1.
    if (c2 <= 1e-6f) return false;
    // Solves for the nearest points P0 + s d0 and P1 + t d1, which coincide if the lines meet.
    // With d0 = (1,0,0), d1 = (0,1,0), P0 at the origin and P1 = (3,-2,0), s is 3 and t is 2.
    const MATH_st_Vector w = sub(*P1, *P0);
    *pfS = dot(cross(w, *d1), c) / c2;
    *pfT = dot(cross(w, *d0), c) / c2;
    return true;
}

// Barycentric weights of p for a, b and c, in that order. They are not clamped, so a point outside
// the triangle gets a negative weight.
void GEO_fn_vTriangleWeights(const MATH_st_Vector* p, const MATH_st_Vector* a, const MATH_st_Vector* b,
                             const MATH_st_Vector* c, float out[3]) {
    const MATH_st_Vector e1{b->x - a->x, b->y - a->y, b->z - a->z};
    const MATH_st_Vector e2{c->x - a->x, c->y - a->y, c->z - a->z};
    const MATH_st_Vector n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    // Drop the axis of the normal's largest component: the remaining two span
    // the plane of the largest projection.
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    // All four points must lose the same axis, so the choice depends on n alone.
    auto pick = [&](const MATH_st_Vector& v, float* u, float* w) {
        if (ax >= ay && ax >= az) *u = v.y, *w = v.z;
        else if (ay >= az) *u = v.x, *w = v.z;
        else *u = v.x, *w = v.y;
    };
    float pu, pw, au, aw, bu, bw, cu, cw;
    pick(*p, &pu, &pw);
    pick(*a, &au, &aw);
    pick(*b, &bu, &bw);
    pick(*c, &cu, &cw);
    // Twice the signed area of the projected triangle. The numerators below carry the same sign,
    // so the winding cancels out.
    const float area = (bu - au) * (cw - aw) - (cu - au) * (bw - aw);
    // A collapsed triangle gives all the weight to a instead of dividing by almost nothing.
    if (std::fabs(area) < 1e-6f) {
        out[0] = 1.0f;
        out[1] = out[2] = 0.0f;
        return;
    }
    // With a = (0,0), b = (4,0), c = (0,4) and p = (1,2) the area term is 16, so out[1] is 4 / 16
    // = 0.25 and out[2] is 8 / 16 = 0.5.
    out[1] = ((pu - au) * (cw - aw) - (cu - au) * (pw - aw)) / area;
    out[2] = ((bu - au) * (pw - aw) - (pu - au) * (bw - aw)) / area;
    // Taken as the remainder, so the weights add up to 1 apart from rounding.
    out[0] = 1.0f - out[1] - out[2];
}
