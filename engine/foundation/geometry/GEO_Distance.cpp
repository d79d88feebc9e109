// Distances and closest points between points, lines, segments, planes,
// triangles and axis-aligned boxes.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/foundation/geometry/detail/GEO_Local.h"
#include "engine/foundation/geometry/detail/GEO_Shapes.h"
#include "engine/foundation/math/CRV.h"

using namespace geo;

// ---- Point, line and segment ------------------------------------------------------

void GEO_fn_vProjectPointOnLine(const MATH_st_Vector* L0, const MATH_st_Vector* L1, const MATH_st_Vector* P,
                                MATH_st_Vector* out) {
    MATH_st_Vector d = sub(*L1, *L0);
    float sq = len2(d);
    // Written as a negated test so that a NaN length also ends here, with the line's first point
    // as the answer.
    if (!(sq > 0.0f)) {
        *out = *L0;
        return;
    }
    // With a unit direction, the dot product below is the signed distance along the line. It is
    // not clamped, so the result may lie outside L0 to L1.
    MATH_st_Vector u = scale(d, std::sqrt(1.0f / sq));
    *out = madd(*L0, u, dot(sub(*P, *L0), u));
}

float GEO_fn_fSqDistPointLine(const MATH_st_Vector* L0, const MATH_st_Vector* L1, const MATH_st_Vector* P) {
    MATH_st_Vector q;
    GEO_fn_vProjectPointOnLine(L0, L1, P, &q);
    return len2(sub(*P, q));
}

// Ignores z. It removes from P - L0 the part along the line and measures the rest: for a line from
// (0, 0) to (4, 0) and P = (1, 3), t = 1, the rest is (0, 3) and the result is 9.
float GEO_fn_fSqDistPointLine2D(const MATH_st_Vector* L0, const MATH_st_Vector* L1, const MATH_st_Vector* P) {
    float dx = L1->x - L0->x, dy = L1->y - L0->y;
    float wx = P->x - L0->x, wy = P->y - L0->y;
    float sq = dx * dx + dy * dy;
    if (!(sq > 0.0f)) return wx * wx + wy * wy;
    float inv = std::sqrt(1.0f / sq);
    float ux = dx * inv, uy = dy * inv;
    float t = wx * ux + wy * uy;
    float ex = wx - ux * t, ey = wy - uy * t;
    return ex * ex + ey * ey;
}

// Uses Pythagoras instead of building the closest point. For A = (0, 0, 0), B = (4, 0, 0) and P =
// (1, 3, 0), e = 4 and f = 16, so the result is 10 - 4 * 0.25 = 9.
float GEO_fn_fSqDistPointSegment(const MATH_st_Vector* A, const MATH_st_Vector* B, const MATH_st_Vector* P) {
    MATH_st_Vector ab = sub(*B, *A), ap = sub(*P, *A);
    float e = dot(ab, ap);
    if (e <= 1e-6f) return len2(ap);  // the start is nearest; also a degenerate segment
    float f = len2(ab);
    if (e >= f) return len2(sub(*P, *B));
    float r = len2(ap) - e * (e / f);
    // Rounding can leave a tiny negative value for a point on the segment, and
    // GEO_fn_fDistPointSegment takes the root of this.
    return r < 0.0f ? 0.0f : r;
}

float GEO_fn_fDistPointSegment(const MATH_st_Vector* A, const MATH_st_Vector* B, const MATH_st_Vector* P) {
    return std::sqrt(GEO_fn_fSqDistPointSegment(A, B, P));
}

float GEO_fn_fSqDistPointSegment2D(const MATH_st_Vector* A, const MATH_st_Vector* B, const MATH_st_Vector* P) {
    float dx = B->x - A->x, dy = B->y - A->y;
    float sq = dx * dx + dy * dy;
    float wx = P->x - A->x, wy = P->y - A->y;
    if (sq < 1e-6f) return wx * wx + wy * wy;
    float inv = std::sqrt(1.0f / sq);
    float t = (wx * dx + wy * dy) * inv;
    float utx = dx * inv * t, uty = dy * inv * t;  // Q - A
    float qx = A->x + utx, qy = A->y + uty;
    float nx, ny;
    // Q lies between A and B when Q - A and B - Q do not point in opposite directions. With A at 0
    // and B at 4 on one axis, Q = 6 gives -2 * 6, which is negative, and the next test then picks
    // B because Q lies forwards from A.
    if ((B->x - qx) * utx + (B->y - qy) * uty >= 0.0f) {
        nx = qx;
        ny = qy;
    } else if (utx * dx + uty * dy < 0.0f) {
        nx = A->x;
        ny = A->y;
    } else {
        nx = B->x;
        ny = B->y;
    }
    float ex = P->x - nx, ey = P->y - ny;
    return ex * ex + ey * ey;
}

float GEO_fn_fDistPointSegment2D(const MATH_st_Vector* A, const MATH_st_Vector* B, const MATH_st_Vector* P) {
    return std::sqrt(GEO_fn_fSqDistPointSegment2D(A, B, P));
}

// Projects onto the line first and moves to an end point only if the projection falls outside the
// segment. A segment without length returns A.
void GEO_fn_vClosestPointOnSegment(const MATH_st_Vector* A, const MATH_st_Vector* B, const MATH_st_Vector* P,
                                   MATH_st_Vector* out) {
    MATH_st_Vector d = sub(*B, *A);
    float sq = len2(d);
    if (!(sq > 0.0f)) {
        *out = *A;
        return;
    }
    MATH_st_Vector u = scale(d, std::sqrt(1.0f / sq));
    MATH_st_Vector q = madd(*A, u, dot(sub(*P, *A), u));
    MATH_st_Vector qa = sub(q, *A);
    // The first product is negative when q is outside the segment; the second tells whether it
    // lies behind A or past B.
    if (dot(sub(*B, q), qa) < 0.0f) q = dot(qa, d) < 0.0f ? *A : *B;
    *out = q;
}

// Writes the closest point and returns the plain distance, not its square. Here the position is a
// fraction of the segment, so no unit direction is needed, and segments with a squared length up
// to 1e-6 count as the point A.
float GEO_fn_fClosestPointOnSegmentClamped(const MATH_st_Vector* A, const MATH_st_Vector* B, const MATH_st_Vector* P,
                                           MATH_st_Vector* out) {
    MATH_st_Vector d = sub(*B, *A);
    float sq = len2(d);
    if (sq > 1e-6f) {
        float t = dot(sub(*P, *A), d) / sq;
        if (t >= 1.0f)
            *out = *B;
        else if (t <= 0.0f)
            *out = *A;
        else
            *out = madd(*A, d, t);
    } else {
        *out = *A;
    }
    return std::sqrt(len2(sub(*P, *out)));
}

// Positive on the side n points to. It is a true distance only if n has length 1.
float GEO_fn_fPlaneDistance(const MATH_st_Vector* Q, const MATH_st_Vector* n, const MATH_st_Vector* P) {
    return dot(sub(*P, *Q), *n);
}

float GEO_fn_fAbsPlaneDistance(const MATH_st_Vector* Q, const MATH_st_Vector* n, const MATH_st_Vector* P) {
    return std::fabs(GEO_fn_fPlaneDistance(Q, n, P));
}

// ---- Segment to segment ---------------------------------------------------------------

namespace {

// Region-based closest points of P(s) = p0 + s d0 and Q(t) = q0 + t d1 over
// the unit square; the parallel test compares the determinant (computed in
// double or in single precision) with the tolerance.
float fSqDistSegSeg(const MATH_st_Vector& p0, const MATH_st_Vector& d0, const MATH_st_Vector& q0,
                    const MATH_st_Vector& d1, bool bDoubleDet, double tolerance) {
    const float a00 = len2(d0), a11 = len2(d1);
    // A point against a segment: the quadratic below has no usable
    // parallel rule for an empty direction, so measure it directly.
    if (a00 <= 0.0f || a11 <= 0.0f) {
        MATH_st_Vector q1 = add(q0, d1), p1 = add(p0, d0);
        if (a00 <= 0.0f) return GEO_fn_fSqDistPointSegment(&q0, &q1, &p0);
        return GEO_fn_fSqDistPointSegment(&p0, &p1, &q0);
    }
    const MATH_st_Vector diff = sub(p0, q0);
    // The sign is reversed from the plain dot product, so a01 > 0 means that the directions oppose
    // each other. The parallel cases below depend on this.
    const float a01 = -dot(d0, d1);
    const float b0 = dot(diff, d0);
    const float c = len2(diff);
    // The determinant equals the squared length of the cross product of the directions and falls
    // to zero as they become parallel. The two products then nearly cancel, which is where double
    // precision helps.
    const double detd = bDoubleDet ? std::fabs(static_cast<double>(a00) * a11 - static_cast<double>(a01) * a01)
                                   : static_cast<double>(std::fabs(a00 * a11 - a01 * a01));
    const float det = static_cast<float>(detd);
    float s, t, sq;

    // The squared distance at (ss, tt). The shorter forms below are this sum with one parameter
    // fixed and the other at its minimum.
    auto full = [&](float ss, float tt, float b1) {
        return ss * (a00 * ss + a01 * tt + 2.0f * b0) + tt * (a01 * ss + a11 * tt + 2.0f * b1) + c;
    };
    // t fixed at 0: minimise over s.
    auto edgeT0 = [&]() {
        // b0 is half the slope at s = 0. If the distance does not fall there, s = 0 is best; if it
        // still falls at s = 1, that end is best. With a00 = 4, b0 = -2 and c = 5, s = 0.5 and the
        // result is 4.
        if (b0 >= 0.0f) return c;
        if (-b0 >= a00) return a00 + 2.0f * b0 + c;
        s = -b0 / a00;
        return b0 * s + c;
    };
    // s fixed at 0: minimise over t.
    auto edgeS0 = [&](float b1) {
        if (b1 >= 0.0f) return c;
        if (-b1 >= a11) return a11 + 2.0f * b1 + c;
        t = -b1 / a11;
        return b1 * t + c;
    };
    // t fixed at 1.
    auto edgeT1 = [&](float b1) {
        // Half the slope along s at s = 0 when t is 1; it takes the place of b0 in the same
        // three-way choice.
        float tmp = a01 + b0;
        if (tmp >= 0.0f) return a11 + 2.0f * b1 + c;
        if (-tmp >= a00) return a00 + a11 + c + 2.0f * (b1 + tmp);
        s = -tmp / a00;
        return tmp * s + a11 + 2.0f * b1 + c;
    };
    // s fixed at 1.
    auto edgeS1 = [&](float b1) {
        float tmp = a01 + b1;
        if (tmp >= 0.0f) return a00 + 2.0f * b0 + c;
        if (-tmp >= a11) return a00 + a11 + c + 2.0f * (b0 + tmp);
        t = -tmp / a11;
        return tmp * t + a00 + 2.0f * b0 + c;
    };

    if (detd >= tolerance) {
        const float b1 = -dot(diff, d1);
        // These are the free minimum's s and t multiplied by det. Comparing them with 0 and det
        // finds the region without dividing, so only the interior case needs the inverse.
        s = a01 * b1 - a11 * b0;
        t = a01 * b0 - a00 * b1;
        if (s >= 0.0f) {
            if (s <= det) {
                if (t >= 0.0f) {
                    if (t <= det) {  // interior
                        float inv = 1.0f / det;
                        s *= inv;
                        t *= inv;
                        sq = full(s, t, b1);
                    } else {
                        sq = edgeT1(b1);
                    }
                } else {
                    sq = edgeT0();
                }
            } else {
                if (t >= 0.0f) {
                    if (t <= det) {
                        sq = edgeS1(b1);
                    } else {  // corner s = 1, t = 1
                        // Beyond a corner the closest point lies on one of the two edges that meet
                        // there. The slope along t = 1, taken at s = 1, shows whether that edge
                        // holds the minimum or the other one must be searched.
                        float tmp = a01 + b0;
                        sq = (-tmp <= a00) ? edgeT1(b1) : edgeS1(b1);
                    }
                } else {  // corner s = 1, t = 0
                    // If the distance along t = 0 reaches its minimum before s = 1, that edge is
                    // right; otherwise the search goes along s = 1.
                    sq = (-b0 < a00) ? edgeT0() : edgeS1(b1);
                }
            }
        } else {
            if (t >= 0.0f) {
                if (t <= det) {
                    sq = edgeS0(b1);
                } else {  // corner s = 0, t = 1
                    float tmp = a01 + b0;
                    sq = (tmp < 0.0f) ? edgeT1(b1) : edgeS0(b1);
                }
            } else {  // corner s = 0, t = 0
                sq = (b0 < 0.0f) ? edgeT0() : edgeS0(b1);
            }
        }
    } else if (a01 > 0.0f) {
        // Parallel, opposite directions.
        if (b0 >= 0.0f) {
            // q0 lies level with or behind p0, and the segments lead away from each other, so the
            // two starts are closest.
            sq = c;
        } else if (-b0 <= a00) {
            s = -b0 / a00;
            sq = b0 * s + c;
        } else {
            const float b1 = -dot(diff, d1);
            // q0 lies past the end of the first segment, so s = 1 and t must lead back to it. On
            // one axis, with p0 = 0, d0 = 2, q0 = 5 and d1 = -4, tmp = -6 and a01 = 8, so t = 0.75
            // and the point is 2, the first segment's end.
            float tmp = a00 + b0;
            if (-tmp >= a01) {
                sq = a00 + a11 + c + 2.0f * (a01 + b0 + b1);
            } else {
                t = -tmp / a01;
                sq = a00 + 2.0f * b0 + c + t * (a11 * t + 2.0f * (a01 + b1));
            }
        }
    } else {
        // Parallel, same direction.
        if (-b0 >= a00) {
            // The second segment starts at or past the end of the first and leads further away, so
            // s = 1 and t = 0.
            sq = a00 + 2.0f * b0 + c;
        } else if (b0 <= 0.0f) {
            s = -b0 / a00;
            sq = b0 * s + c;
        } else {
            const float b1 = -dot(diff, d1);
            // Here p0 is ahead of q0. If the second segment ends before drawing level with p0, its
            // end is closest. Otherwise b0 is positive and below -a01, so the division cannot be
            // by zero.
            if (b0 >= -a01) {
                sq = a11 + 2.0f * b1 + c;
            } else {
                t = -b0 / a01;
                sq = c + t * (2.0f * b1 + a11 * t);
            }
        }
    }
    // Rounding may carry a distance near zero slightly below it.
    return std::fabs(sq);
}

}  // namespace

float GEO_fn_fSqDistSegmentSegment(const MATH_st_Vector* A0, const MATH_st_Vector* A1, const MATH_st_Vector* B0,
                                   const MATH_st_Vector* B1) {
    return fSqDistSegSeg(*A0, sub(*A1, *A0), *B0, sub(*B1, *B0), true, 1e-5);
}

float GEO_fn_fSqDistSegments(const GEO_st_Segment* a, const GEO_st_Segment* b) {
    // Uses a single-precision determinant and a smaller tolerance than
    // GEO_fn_fSqDistSegmentSegment, so the two may treat nearly parallel segments differently.
    return fSqDistSegSeg(a->stStart, sub(a->stEnd, a->stStart), b->stStart, sub(b->stEnd, b->stStart), false,
                         1e-6f);
}

int32_t GEO_fn_lSegmentSegmentTest(const GEO_st_Segment* a, const GEO_st_Segment* b) {
    // The limit applies to the squared distance, so segments up to 0.001 apart count as meeting.
    return GEO_fn_fSqDistSegments(a, b) <= 1e-6f ? 1 : 0;
}

// ---- Point and segment to triangle ------------------------------------------------------

float GEO_fn_fSqDistPointTriangle(const MATH_st_Vector* P, const MATH_st_Vector* V0, const MATH_st_Vector* V1,
                                  const MATH_st_Vector* V2) {
    // Triangle points are V0 + s e0 + t e1 with s and t at least 0 and s + t at most 1. The code
    // minimises the squared distance to P over that area, choosing a region from the signs of s
    // and t.
    const MATH_st_Vector diff = sub(*V0, *P), e0 = sub(*V1, *V0), e1 = sub(*V2, *V0);
    const float a00 = len2(e0), a01 = dot(e0, e1), a11 = len2(e1);
    const float b0 = dot(diff, e0), b1 = dot(diff, e1), c = len2(diff);
    const float det = std::fabs(a00 * a11 - a01 * a01);
    // s and t are still multiplied by det, which is why their sum is compared with det and not
    // with 1.
    float s = a01 * b1 - a11 * b0;
    float t = a01 * b0 - a00 * b1;
    float sq;

    auto full = [&](float ss, float tt) {
        return ss * (a00 * ss + a01 * tt + 2.0f * b0) + tt * (a01 * ss + a11 * tt + 2.0f * b1) + c;
    };
    auto edgeS0 = [&]() {  // s = 0, t in [0, 1]
        if (b1 >= 0.0f) return c;
        if (-b1 >= a11) return a11 + 2.0f * b1 + c;
        return b1 * (-b1 / a11) + c;
    };
    auto edgeT0 = [&]() {  // t = 0, s in [0, 1]
        if (b0 >= 0.0f) return c;
        if (-b0 >= a00) return a00 + 2.0f * b0 + c;
        return b0 * (-b0 / a00) + c;
    };

    if (s + t <= det) {
        if (s < 0.0f) {
            if (t < 0.0f)
                sq = (b0 < 0.0f) ? edgeT0() : edgeS0();
            else
                sq = edgeS0();
        } else if (t < 0.0f) {
            sq = edgeT0();
        } else if (det == 0.0f) {
            // A collinear or collapsed triangle whose unconstrained minimum
            // has no unique position: its nearest point lies on an edge.
            float d0 = GEO_fn_fSqDistPointSegment(V0, V1, P);
            float d1 = GEO_fn_fSqDistPointSegment(V1, V2, P);
            float d2 = GEO_fn_fSqDistPointSegment(V2, V0, P);
            sq = std::min(d0, std::min(d1, d2));
        } else {
            float inv = 1.0f / det;
            sq = full(s * inv, t * inv);
        }
    } else {
        // The squared length of the edge from V1 to V2. In the branches below, a division by it is
        // reached only when numer lies strictly between 0 and denom, so a collapsed edge never
        // divides by zero.
        const float denom = a00 - 2.0f * a01 + a11;
        if (s < 0.0f) {
            // The region beyond corner V2. The two slopes there tell whether the closest point
            // lies on the edge V1 to V2, where s grows from 0 at V2 to 1 at V1, at V2 itself, or
            // on the edge s = 0.
            float tmp0 = a01 + b0, tmp1 = a11 + b1;
            if (tmp1 > tmp0) {
                float numer = tmp1 - tmp0;
                if (numer >= denom) {
                    sq = a00 + 2.0f * b0 + c;
                } else {
                    s = numer / denom;
                    sq = full(s, 1.0f - s);
                }
            } else if (tmp1 <= 0.0f) {
                sq = a11 + 2.0f * b1 + c;
            } else {
                sq = edgeS0();
            }
        } else if (t < 0.0f) {
            // The same choice beyond corner V1 with s and t exchanged, so t now measures the way
            // from V1 to V2.
            float tmp0 = a01 + b1, tmp1 = a00 + b0;
            if (tmp1 > tmp0) {
                float numer = tmp1 - tmp0;
                if (numer >= denom) {
                    sq = a11 + 2.0f * b1 + c;
                } else {
                    t = numer / denom;
                    sq = full(1.0f - t, t);
                }
            } else if (tmp1 <= 0.0f) {
                sq = a00 + 2.0f * b0 + c;
            } else {
                sq = edgeT0();
            }
        } else {
            // The region facing the edge V1 to V2: numer at or below 0 means V2, at or above denom
            // means V1, and anything between is a point on the edge.
            float numer = a11 + b1 - a01 - b0;
            if (numer <= 0.0f) {
                sq = a11 + 2.0f * b1 + c;
            } else if (numer >= denom) {
                sq = a00 + 2.0f * b0 + c;
            } else {
                s = numer / denom;
                sq = full(s, 1.0f - s);
            }
        }
    }
    return std::fabs(sq);
}

namespace {

// True when the segment S -> E meets the triangle (faces and edges included);
// used to settle the interior region of the segment-triangle distance.
bool bSegmentThroughTriangle(const MATH_st_Vector& S, const MATH_st_Vector& E, const MATH_st_Vector& V0,
                             const MATH_st_Vector& V1, const MATH_st_Vector& V2) {
    const MATH_st_Vector n = cross(sub(V1, V0), sub(V2, V0));
    const float ds = dot(n, sub(S, V0)), de = dot(n, sub(E, V0));
    // Both ends lie strictly on one side. An end exactly on the plane goes on to the tests below.
    if ((ds > 0.0f && de > 0.0f) || (ds < 0.0f && de < 0.0f)) return false;
    const float den = ds - de;
    if (den == 0.0f) return false;  // in the plane: the edge distances decide
    // The signed heights give the crossing: with ds = 3 and de = -1, it lies 3 / 4 of the way from
    // S to E.
    const MATH_st_Vector X = madd(S, sub(E, S), ds / den);
    const MATH_st_Vector c0 = cross(sub(V1, V0), sub(X, V0));
    const MATH_st_Vector c1 = cross(sub(V2, V1), sub(X, V1));
    const MATH_st_Vector c2 = cross(sub(V0, V2), sub(X, V2));
    // X is inside if it lies on the inner side of all three edges. n comes from the same corner
    // order, so the winding of the triangle does not matter.
    return dot(c0, n) >= 0.0f && dot(c1, n) >= 0.0f && dot(c2, n) >= 0.0f;
}

}  // namespace

float GEO_fn_fSqDistSegmentTriangle(const GEO_st_Segment* s, const MATH_st_Vector* V0, const MATH_st_Vector* V1,
                                    const MATH_st_Vector* V2) {
    // Interior region: the segment passes through the triangle.
    if (bSegmentThroughTriangle(s->stStart, s->stEnd, *V0, *V1, *V2)) return 0.0f;
    // Boundary regions: an end of the segment against the face, or the
    // segment against one of the three edges.
    float best = GEO_fn_fSqDistPointTriangle(&s->stStart, V0, V1, V2);
    best = std::min(best, GEO_fn_fSqDistPointTriangle(&s->stEnd, V0, V1, V2));
    // When the segment misses the triangle, some closest pair includes a segment end or a point on
    // a triangle edge, so the two end tests and these three edges cover all cases.
    const GEO_st_Segment edges[3] = {{*V0, *V1}, {*V1, *V2}, {*V2, *V0}};
    for (const GEO_st_Segment& e : edges) best = std::min(best, GEO_fn_fSqDistSegments(s, &e));
    return std::fabs(best);
}

void GEO_fn_vBarycentricCoordinates(const MATH_st_Vector* A, const MATH_st_Vector* B, const MATH_st_Vector* C,
                                    const MATH_st_Vector* P, MATH_st_Vector* out) {
    // Twice the signed area of (p, q, r) projected onto the plane of axes i, j.
    auto area = [](const MATH_st_Vector& p, const MATH_st_Vector& q, const MATH_st_Vector& r, int i, int j) {
        return (comp(q, i) - comp(p, i)) * (comp(r, j) - comp(p, j)) -
               (comp(r, i) - comp(p, i)) * (comp(q, j) - comp(p, j));
    };
    // The weights are worked out in the coordinate plane where the triangle's projection is
    // largest, which keeps the divisor away from zero for triangles seen edge-on in another plane.
    const float axy = area(*A, *B, *C, 0, 1), axz = area(*A, *B, *C, 0, 2), ayz = area(*A, *B, *C, 1, 2);
    int i = 0, j = 1;
    float a = axy;
    if (std::fabs(axz) > std::fabs(a)) {
        i = 0;
        j = 2;
        a = axz;
    }
    if (std::fabs(ayz) > std::fabs(a)) {
        i = 1;
        j = 2;
        a = ayz;
    }
    // The triangle has almost no area in any of the three projections, so all the weight goes to
    // A.
    if (std::fabs(a) < 1e-6f) {
        *out = {1.0f, 0.0f, 0.0f};
        return;
    }
    // A corner's weight is the area left when P replaces that corner, divided by the whole. For A
    // = (0, 0), B = (4, 0), C = (0, 4) and P = (1, 2), a = 16, wB = 4 / 16 and wC = 8 / 16, which
    // leaves 0.25 for A. The sign of a cancels, and a P outside gets a negative weight.
    const float wB = area(*A, *P, *C, i, j) / a;
    const float wC = area(*A, *B, *P, i, j) / a;
    *out = {1.0f - wB - wC, wB, wC};
}

// ---- Boxes -----------------------------------------------------------------------------

float GEO_fn_fSqDistanceToBox(const MATH_st_Vector* P, const GEO_st_Box* box) {
    // Adds the squared overshoot per axis and gives 0 inside. A box from 0 to 2 on all axes and P
    // = (3, 1, -2) give 1 + 0 + 4 = 5.
    float sq = 0.0f;
    for (int i = 0; i < 3; ++i) {
        float v = comp(*P, i), lo = comp(box->stMin, i), hi = comp(box->stMax, i);
        if (v < lo)
            sq += (lo - v) * (lo - v);
        else if (v > hi)
            sq += (v - hi) * (v - hi);
    }
    return sq;
}

float GEO_fn_fSqDistPointBoxClamped(const MATH_st_Vector* P, const GEO_st_Box* box) {
    MATH_st_Vector q;
    // std::clamp requires the low bound not to exceed the high one, so the box must not be empty
    // or inside out.
    for (int i = 0; i < 3; ++i) comp(q, i) = std::clamp(comp(*P, i), comp(box->stMin, i), comp(box->stMax, i));
    return len2(sub(*P, q));
}

namespace {

// The box as an oriented box with the world axes for axes.
struct CentredBox {
    MATH_st_Vector centre;
    MATH_st_Vector half;
};

CentredBox centred(const GEO_st_Box& box) {
    return {scale(add(box.stMin, box.stMax), 0.5f), scale(sub(box.stMax, box.stMin), 0.5f)};
}

// Squared distance of a centre-relative point to the box of half extents h.
float sqDistLocal(const MATH_st_Vector& p, const MATH_st_Vector& h) {
    float sq = 0.0f;
    for (int i = 0; i < 3; ++i) {
        float v = comp(p, i), e = comp(h, i);
        if (v < -e)
            sq += (v + e) * (v + e);
        else if (v > e)
            sq += (v - e) * (v - e);
    }
    return sq;
}

}  // namespace

// Measures in the same centred form as the line test, so GEO_fn_fSqDistSegmentBox can mix the two.
float GEO_fn_fSqDistPointBox(const MATH_st_Vector* P, const GEO_st_Box* box) {
    const CentredBox b = centred(*box);
    return sqDistLocal(sub(*P, b.centre), b.half);
}

// Measures to the whole line, not to a segment. dir need not have length 1, and the parameter,
// which may be left out with a null pointer, counts in multiples of dir.
float GEO_fn_fSqDistLineBox(const MATH_st_Vector* P, const MATH_st_Vector* dir, const GEO_st_Box* box,
                            float* pfParameter) {
    // The squared distance along the line is a convex, piecewise quadratic
    // function of t whose pieces change where the line crosses a slab plane.
    // Each piece is minimised in closed form; the least piece minimum is the
    // distance. An axis whose direction component is 0 contributes a constant.
    const CentredBox b = centred(*box);
    const MATH_st_Vector p = sub(*P, b.centre);
    const MATH_st_Vector& d = *dir;
    if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) {
        if (pfParameter) *pfParameter = 0.0f;
        return sqDistLocal(p, b.half);
    }
    float breaks[6];
    int nb = 0;
    for (int i = 0; i < 3; ++i) {
        float di = comp(d, i);
        if (di == 0.0f) continue;
        float e = comp(b.half, i), pi = comp(p, i);
        // Where the line crosses the two slab planes of this axis. With e = 1, pi = -3 and di = 2
        // these are 1 and 2; a negative di reverses them, hence the min and max.
        float t0 = (-e - pi) / di, t1 = (e - pi) / di;
        breaks[nb++] = std::min(t0, t1);
        breaks[nb++] = std::max(t0, t1);
    }
    for (int i = 1; i < nb; ++i)  // at most six values: insertion sort
        for (int j = i; j > 0 && breaks[j] < breaks[j - 1]; --j) std::swap(breaks[j], breaks[j - 1]);

    float bestSq = FLT_MAX, bestT = 0.0f;
    // Piece k spans [breaks[k - 1], breaks[k]] (open at the ends of the list).
    for (int k = 0; k <= nb; ++k) {
        const bool openLo = (k == 0), openHi = (k == nb);
        const float lo = openLo ? -FLT_MAX : breaks[k - 1];
        const float hi = openHi ? FLT_MAX : breaks[k];
        if (!openLo && !openHi && hi < lo) continue;
        // A sample inside the piece tells each axis's state there.
        float mid;
        // The sample need only lie strictly within the piece. An open piece steps outwards from
        // its one bound by more than 1, so hi = 3 gives -1.
        if (openLo && openHi)
            mid = 0.0f;
        else if (openLo)
            mid = hi - (1.0f + std::fabs(hi));
        else if (openHi)
            mid = lo + (1.0f + std::fabs(lo));
        else
            mid = lo + (hi - lo) * 0.5f;
        // Quadratic sum over outside axes of (q_i + d_i t)^2.
        float sdd = 0.0f, sdq = 0.0f;
        for (int i = 0; i < 3; ++i) {
            float di = comp(d, i), pi = comp(p, i), e = comp(b.half, i);
            float x = pi + di * mid;
            float q;
            // Only axes on which the line is outside the slab at the sample add to the distance; q
            // is the offset from the nearer slab plane at t = 0.
            if (x > e)
                q = pi - e;
            else if (x < -e)
                q = pi + e;
            else
                continue;
            sdd += di * di;
            sdq += di * q;
        }
        // The point where the derivative sdd * t + sdq is zero. With sdd = 0 the distance is
        // constant in this piece, so the sample serves as well as any other point.
        float t = sdd > 0.0f ? -sdq / sdd : mid;
        // The quadratic holds only within its piece, so a minimum outside moves to the nearest
        // bound.
        if (t < lo) t = lo;
        if (t > hi) t = hi;
        float sq = sqDistLocal(madd(p, d, t), b.half);
        if (sq < bestSq) {
            bestSq = sq;
            bestT = t;
        }
    }
    if (pfParameter) *pfParameter = bestT;
    return bestSq;
}

// The distance along the line is convex, so if its minimum lies before the start or past the end,
// that end is the segment's closest point. A segment without length gets t = 0 and its point
// distance.
float GEO_fn_fSqDistSegmentBox(const MATH_st_Vector* start, const MATH_st_Vector* end, const GEO_st_Box* box) {
    const MATH_st_Vector d = sub(*end, *start);
    float t = 0.0f;
    float sq = GEO_fn_fSqDistLineBox(start, &d, box, &t);
    if (t < 0.0f) return GEO_fn_fSqDistPointBox(start, box);
    if (t > 1.0f) return GEO_fn_fSqDistPointBox(end, box);
    return sq;
}

// Gives the scale the matrix applies along each of its axes. A mirrored axis cannot be told apart,
// because lengths carry no sign.
void GEO_fn_vGetAxisLengths(const MATH_st_Matrix* M, MATH_st_Vector* out) {
    *out = {std::sqrt(len2(M->X)), std::sqrt(len2(M->Y)), std::sqrt(len2(M->Z))};
}

// ---- Point tests --------------------------------------------------------------------------

bool GEO_fn_bPointStrictlyInBox(const GEO_st_Box* box, const MATH_st_Vector* p) {
    // Unlike GEO_fn_bPointInBox, points on a face are outside, so a box that is flat on any axis
    // contains nothing.
    return box->stMin.x < p->x && p->x < box->stMax.x && box->stMin.y < p->y && p->y < box->stMax.y &&
           box->stMin.z < p->z && p->z < box->stMax.z;
}

bool GEO_fn_bPointInFramedBox(const GEO_st_FramedBox* box, const MATH_st_Vector* p) {
    MATH_st_Matrix inv;
    // Moves the point into the box's own frame instead of moving the box. The rigid inverse holds
    // only if the matrix is a rotation and a translation without scale.
    MATH_fn_vInvertRigidMatrix(&inv, &box->stMatrix);
    MATH_st_Vector l;
    MATH_fn_vTransformPoint(&l, &inv, p);
    // stExtents holds full edge lengths: an extent of 4 accepts local values strictly between -2
    // and 2.
    const MATH_st_Vector h = scale(box->stExtents, 0.5f);
    return -h.x < l.x && l.x < h.x && -h.y < l.y && l.y < h.y && -h.z < l.z && l.z < h.z;
}

int32_t GEO_fn_lGetPointCount(const CRV_st_KeyCurve* curve) { return static_cast<int32_t>(CRV_fn_ulGetKeyCount(curve)); }
