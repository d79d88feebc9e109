// Overlap, containment and hit tests.
#include "engine/foundation/geometry/detail/GEO_Overlap.h"

#include <cmath>

#include "engine/foundation/geometry/detail/GEO_Local.h"

using namespace geo;

// Compares squares to save the root; spheres that just touch overlap.
bool GEO_fn_bSpheresOverlap(const GEO_st_Sphere* a, const GEO_st_Sphere* b) {
    const float r = a->fRadius + b->fRadius;
    return len2(sub(b->stCentre, a->stCentre)) <= r * r;
}

bool GEO_fn_bSphereBoxOverlap(const GEO_st_Sphere* sphere, const GEO_st_Box* box) {
    return GEO_fn_fSqDistanceToBox(&sphere->stCentre, box) <= sphere->fRadius * sphere->fRadius;
}

// Adding the sphere's radius to the capsule's leaves a test of a point against the capsule's axis.
bool GEO_fn_bCapsuleSphereOverlap(const GEO_st_Capsule* capsule, const GEO_st_Sphere* sphere) {
    const float r = capsule->fRadius + sphere->fRadius;
    return GEO_fn_fSqDistPointSegment(&capsule->stA, &capsule->stB, &sphere->stCentre) <= r * r;
}

// The same reduction: two axes as segments, with both radii added together.
bool GEO_fn_bCapsulesOverlap(const GEO_st_Capsule* a, const GEO_st_Capsule* b) {
    const float r = a->fRadius + b->fRadius;
    return GEO_fn_fSqDistSegmentSegment(&a->stA, &a->stB, &b->stA, &b->stB) <= r * r;
}

bool GEO_fn_bCapsuleBoxOverlap(const GEO_st_Capsule* capsule, const GEO_st_Box* box) {
    return GEO_fn_fSqDistSegmentBox(&capsule->stA, &capsule->stB, box) <= capsule->fRadius * capsule->fRadius;
}

// A point on the surface counts as inside, unlike in GEO_fn_bPointInSphereShape.
bool GEO_fn_bPointInSphere(const GEO_st_Sphere* sphere, const MATH_st_Vector* point) {
    return len2(sub(sphere->stCentre, *point)) <= sphere->fRadius * sphere->fRadius;
}

bool GEO_fn_bPointWithinCapsule(const GEO_st_Capsule* capsule, const MATH_st_Vector* point) {
    return GEO_fn_fSqDistPointSegment(&capsule->stA, &capsule->stB, point) <= capsule->fRadius * capsule->fRadius;
}

// Moves the centre into the box's frame and tests against a box centred there. stExtents is the
// full size, so an extent of 4 becomes -2 to 2. The radius is not rescaled, so the matrix should
// carry no scale.
bool GEO_fn_bSphereFramedBoxOverlap(const MATH_st_Vector* centre, float radius, const GEO_st_FramedBox* box) {
    MATH_st_Matrix inv;
    MATH_fn_vInvertMatrix(&inv, &box->stMatrix);
    GEO_st_Sphere local;
    MATH_fn_vTransformPoint(&local.stCentre, &inv, centre);
    local.fRadius = radius;
    const MATH_st_Vector h = scale(box->stExtents, 0.5f);
    const GEO_st_Box b = {{-h.x, -h.y, -h.z}, h};
    return GEO_fn_bSphereBoxOverlap(&local, &b);
}

// ---- Boxes ----------------------------------------------------------------------------

namespace {
// Compares twice the distance of the centres with the sum of the full sizes, which saves the
// halving. For 0 to 2 and 2 to 6: |2 - 8| = 6 <= 2 + 4, so touching counts as overlap.
bool bAxisOverlap(const GEO_st_Box& a, const GEO_st_Box& b, int i) {
    const float lhs = std::fabs((comp(a.stMin, i) + comp(a.stMax, i)) - (comp(b.stMin, i) + comp(b.stMax, i)));
    return lhs <= (comp(a.stMax, i) - comp(a.stMin, i)) + (comp(b.stMax, i) - comp(b.stMin, i));
}
}  // namespace

bool GEO_fn_bBoxesOverlap(const GEO_st_Box* a, const GEO_st_Box* b) {
    return bAxisOverlap(*a, *b, 0) && bAxisOverlap(*a, *b, 1) && bAxisOverlap(*a, *b, 2);
}

bool GEO_fn_bBoxesOverlapXY(const GEO_st_Box* a, const GEO_st_Box* b) {
    return bAxisOverlap(*a, *b, 0) && bAxisOverlap(*a, *b, 1);
}

// Looks for a direction that separates the boxes: the three axes of a, the three of b, and the
// nine cross products of one from each. If none does, they overlap. The matrix rows must be unit
// length and at right angles, because R is used as a pure rotation.
bool GEO_fn_bFramedBoxesOverlap(const MATH_st_Matrix* MA, const GEO_st_Box* a, const GEO_st_Box* b,
                                const MATH_st_Matrix* MB) {
    MATH_st_Vector ca = scale(add(a->stMin, a->stMax), 0.5f), cb = scale(add(b->stMin, b->stMax), 0.5f);
    const MATH_st_Vector ea = scale(sub(a->stMax, a->stMin), 0.5f), eb = scale(sub(b->stMax, b->stMin), 0.5f);
    MATH_fn_vTransformPoint(&ca, MA, &ca);
    MATH_fn_vTransformPoint(&cb, MB, &cb);
    const MATH_st_Vector Tw = sub(cb, ca);
    const MATH_st_Vector* rowsA[3] = {&MA->X, &MA->Y, &MA->Z};
    const MATH_st_Vector* rowsB[3] = {&MB->X, &MB->Y, &MB->Z};
    float R[3][3], AR[3][3], t[3], A[3] = {ea.x, ea.y, ea.z}, B[3] = {eb.x, eb.y, eb.z};
    for (int i = 0; i < 3; ++i) {
        // t is the offset between the centres along a's axes; R[i][j] is the cosine between axis i
        // of a and axis j of b.
        t[i] = dot(Tw, *rowsA[i]);
        for (int j = 0; j < 3; ++j) {
            R[i][j] = dot(*rowsA[i], *rowsB[j]);
            AR[i][j] = std::fabs(R[i][j]);
        }
    }
    // On an axis of a, a reaches A[i], and b reaches its half sizes weighted by the absolute
    // cosines. A larger centre offset means a gap.
    for (int i = 0; i < 3; ++i) {
        float rb = B[0] * AR[i][0] + B[1] * AR[i][1] + B[2] * AR[i][2];
        if (std::fabs(t[i]) > A[i] + rb) return false;
    }
    for (int j = 0; j < 3; ++j) {
        float ra = A[0] * AR[0][j] + A[1] * AR[1][j] + A[2] * AR[2][j];
        // The offset turned from a's axes to axis j of b, so Tw is not needed again.
        float tj = t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j];
        if (std::fabs(tj) > ra + B[j]) return false;
    }
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            float ra = A[i1] * AR[i2][j] + A[i2] * AR[i1][j];
            float rb = B[j1] * AR[i][j2] + B[j2] * AR[i][j1];
            // Offset along the cross product of axis i of a and axis j of b. If the two are
            // exactly parallel, both sides are 0 and the strict comparison leaves the decision to
            // the face axes.
            float tl = t[i2] * R[i1][j] - t[i1] * R[i2][j];
            if (std::fabs(tl) > ra + rb) return false;
        }
    }
    return true;
}

// Takes the corners furthest back and furthest forward along n; the plane cuts when they are not
// on the same side, touching included. Only the box's half size is used, so P has to be relative
// to the box's centre. With half size 1, n = (0, 0, 1) and P.z = 0.5, the corners give -1.5 and
// 0.5: cut.
bool GEO_fn_bPlaneCutsBox(const MATH_st_Vector* P, const MATH_st_Vector* n, const GEO_st_Box* box) {
    const MATH_st_Vector h = scale(sub(box->stMax, box->stMin), 0.5f);
    MATH_st_Vector nearC, farC;
    for (int i = 0; i < 3; ++i) {
        const bool pos = comp(*n, i) > 0.0f;
        comp(nearC, i) = pos ? -comp(h, i) : comp(h, i);
        comp(farC, i) = pos ? comp(h, i) : -comp(h, i);
    }
    if (dot(sub(nearC, *P), *n) > 0.0f) return false;
    return dot(sub(farC, *P), *n) >= 0.0f;
}

// ---- Segments and rays -------------------------------------------------------------------

bool GEO_fn_bSegmentHitsBox(const MATH_st_Vector* S, const GEO_st_Box* box, const MATH_st_Vector* E) {
    // For each axis on which S is outside, the face plane that the segment has to pass to get in.
    // A start inside or on the box is a hit at once.
    float plane[3];
    bool candidate[3] = {false, false, false};
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        const float lo = comp(box->stMin, i), hi = comp(box->stMax, i), s = comp(*S, i), e = comp(*E, i);
        if (lo > s) {
            // Both ends lie beyond the same face, so the segment cannot reach the box.
            if (lo > e) return false;
            plane[i] = lo;
            candidate[i] = true;
            inside = false;
        } else if (hi < s) {
            if (hi < e) return false;
            plane[i] = hi;
            candidate[i] = true;
            inside = false;
        }
    }
    if (inside) return true;
    const MATH_st_Vector d = sub(*E, *S);
    for (int i = 0; i < 3; ++i) {
        // Skips axes along which the segment hardly moves, where the division below would blow up.
        if (!candidate[i] || !(std::fabs(comp(d, i)) > 1e-6f)) continue;
        // The ends lie on different sides of this plane, so t falls between 0 and 1. For a box
        // from 0 to 1, S.x = -1 and E.x = 1: t = (0 + 1) / 2 = 0.5.
        const float t = (plane[i] - comp(*S, i)) / comp(d, i);
        const MATH_st_Vector p = madd(*S, d, t);
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        // Only the other two axes are checked: p is on the plane by construction, and rounding
        // could put it just outside.
        if (comp(box->stMin, j) <= comp(p, j) && comp(p, j) <= comp(box->stMax, j) &&
            comp(box->stMin, k) <= comp(p, k) && comp(p, k) <= comp(box->stMax, k))
            return true;
    }
    return false;
}

// Tests in the box's frame. The rigid inverse needs M to be a rotation and translation without
// scale; delta is the offset to the end, not the end point.
bool GEO_fn_bSegmentHitsFramedBox(const MATH_st_Matrix* M, const MATH_st_Vector* start, const MATH_st_Vector* delta,
                                  const GEO_st_Box* box) {
    MATH_st_Matrix inv;
    MATH_fn_vInvertRigidMatrix(&inv, M);
    const MATH_st_Vector end = add(*start, *delta);
    MATH_st_Vector s, e;
    MATH_fn_vTransformPoint(&s, &inv, start);
    MATH_fn_vTransformPoint(&e, &inv, &end);
    return GEO_fn_bSegmentHitsBox(&s, box, &e);
}

// D must be unit length, since t is used as a distance along the ray. A start outside gives the
// entry point, a start inside the exit point. With the centre 5 ahead and radius 3: h = 3, param =
// 5 - 3 = 2.
bool GEO_fn_bRaySphereHit(const GEO_st_Sphere* sphere, const MATH_st_Vector* O, const MATH_st_Vector* D,
                          MATH_st_Vector* out) {
    const MATH_st_Vector L = sub(sphere->stCentre, *O);
    const float t = dot(L, *D), e = len2(L), r2 = sphere->fRadius * sphere->fRadius;
    // The centre is behind a start that lies outside, so the ray leads away.
    if (t < 0.0f && e > r2) return false;
    const float m2 = e - t * t;
    // The line passes the centre too far off; this also keeps the root below from going negative.
    if (m2 > r2) return false;
    const float h = std::sqrt(r2 - m2);
    const float param = e > r2 ? t - h : t + h;
    *out = madd(*O, *D, param);
    return true;
}

bool GEO_fn_bRayPlaneHit(const MATH_st_Vector* dir, const MATH_st_Vector* normal, const MATH_st_Vector* origin,
                         const MATH_st_Vector* planePoint, MATH_st_Vector* out, float* pfParameter) {
    const float dn = dot(*dir, *normal);
    // A nearly parallel ray is no hit, even one lying in the plane. dn grows with the lengths of
    // dir and normal, so the limit does too.
    if (std::fabs(dn) < 1e-6f) return false;
    const float t = dot(sub(*planePoint, *origin), *normal) / dn;
    if (t < 0.0f) return false;
    *out = madd(*origin, *dir, t);
    if (pfParameter) *pfParameter = t;
    return true;
}

// Tests S to S + D against the surface: unless it is very short, a segment wholly inside gives
// false, and so does one that only grazes. For radius 1, the start 2 before the centre and D 4
// long through it: a = 16, b = -16, c = 3, disc = 64, t1 = 8 / 32 = 0.25.
bool GEO_fn_bSegmentCrossesSphere(const GEO_st_Sphere* sphere, const MATH_st_Vector* S, const MATH_st_Vector* D) {
    const MATH_st_Vector m = sub(*S, sphere->stCentre);
    const float r2 = sphere->fRadius * sphere->fRadius;
    const float a = len2(*D);
    // Too short to solve for: decide by the start point.
    if (a < 1e-6f) return len2(m) <= r2;
    const float b = 2.0f * dot(*D, m), c = len2(m) - r2;
    const float disc = b * b - 4.0f * a * c;
    if (disc <= 0.0f) return false;
    const float sq = std::sqrt(disc);
    const float t1 = (-b - sq) / (2.0f * a);
    if (t1 >= 0.0f && t1 <= 1.0f) return true;
    // The far root matters when the segment starts inside and leaves, where t1 is negative.
    const float t2 = (-b + sq) / (2.0f * a);
    return t2 >= 0.0f && t2 <= 1.0f;
}
