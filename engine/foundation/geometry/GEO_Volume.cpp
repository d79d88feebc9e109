// Collision-volume routines.
#include "engine/foundation/geometry/detail/GEO_Volume.h"

#include <cmath>

#include "engine/foundation/geometry/detail/GEO_Box.h"
#include "engine/foundation/geometry/detail/GEO_Local.h"
#include "engine/foundation/geometry/detail/GEO_Overlap.h"
#include "engine/foundation/math/MATH.h"

using namespace geo;

// ---- Bounding boxes and moved boxes ----------------------------------------------------

void GEO_fn_vBoxOfSphere(const GEO_st_Sphere* sphere, GEO_st_Box* out) {
    const float r = sphere->fRadius;
    out->stMin = sub(sphere->stCentre, {r, r, r});
    out->stMax = add(sphere->stCentre, {r, r, r});
}

void GEO_fn_vBoxOfBoxShape(const GEO_st_BoxShape* box, GEO_st_Box* out) {
    const MATH_st_Vector& h = box->stHalfExtents;
    GEO_st_Box r;
    GEO_fn_vResetBox(&r);
    for (int k = 0; k < 8; ++k) {
        // The three low bits of k choose the signs: k = 5 is the corner (+x, -y, +z). All eight
        // are needed because the frame may be rotated.
        MATH_st_Vector p = {(k & 1) ? h.x : -h.x, (k & 2) ? h.y : -h.y, (k & 4) ? h.z : -h.z};
        MATH_fn_vTransformPoint(&p, &box->stMatrix, &p);
        GEO_fn_vAddPointToBox(&p, &r);
    }
    *out = r;
}

void GEO_fn_vTransformBoxShape(GEO_st_BoxShape* out, const GEO_st_BoxShape* in, const MATH_st_Matrix* M, float s) {
    // The product goes into a local first, so out and in may be the same shape. s scales only the
    // half extents; the matrix takes nothing from it.
    MATH_st_Matrix m;
    MATH_fn_vMulMatrixAffine(&m, &in->stMatrix, M);
    out->stHalfExtents = scale(in->stHalfExtents, s);
    out->stMatrix = m;
}

// ---- Classification and contact normals -------------------------------------------------

int32_t GEO_fn_lClassifyPointSphere(const GEO_st_Sphere* sphere, const MATH_st_Vector* point) {
    // Squared lengths avoid a root, and a point exactly on the surface counts as inside.
    return len2(sub(*point, sphere->stCentre)) <= sphere->fRadius * sphere->fRadius ? GEO_k_InSphere : GEO_k_Outside;
}

int32_t GEO_fn_lClassifyPointCapsule(const GEO_st_Capsule* capsule, const MATH_st_Vector* point) {
    const MATH_st_Vector d = sub(capsule->stB, capsule->stA), w = sub(*point, capsule->stA);
    const float wd = dot(w, d), dd = len2(d), ww = len2(w), r2 = capsule->fRadius * capsule->fRadius;
    // ww * dd - wd * wd is the squared distance to the axis times dd, which saves a division. For
    // an axis from the origin to (4,0,0), radius 1 and the point (2,0.5,0) it is 68 - 64 = 4,
    // within 1 * 16. Because this comes first, a point in both the body and a cap is reported as
    // body.
    if (wd >= 0.0f && wd <= dd && ww * dd - wd * wd <= r2 * dd) return GEO_k_InCapsuleBody;
    if (ww <= r2) return GEO_k_InStartCap;
    if (len2(sub(*point, capsule->stB)) <= r2) return GEO_k_InEndCap;
    return GEO_k_Outside;
}

int32_t GEO_fn_lClassifyPointBoxShape(const GEO_st_BoxShape* box, const MATH_st_Vector* point) {
    MATH_st_Matrix inv;
    // In the box's own frame each coordinate can be compared with its half extent. The inverse
    // assumes a rigid matrix.
    MATH_fn_vInvertRigidMatrix(&inv, &box->stMatrix);
    MATH_st_Vector l;
    MATH_fn_vTransformPoint(&l, &inv, point);
    int axis = -1;
    float best = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float h = std::fabs(comp(box->stHalfExtents, i)), a = std::fabs(comp(l, i));
        // The negated comparison also sends a NaN coordinate to the outside.
        if (!(a <= h)) return GEO_k_Outside;
        const float margin = h - a;
        // Keeps the axis whose face is nearest to the point; on a tie the earlier axis stays.
        if (axis < 0 || margin < best) {
            best = margin;
            axis = i;
        }
    }
    // Relies on the face codes running PosX, NegX, PosY, NegY, PosZ, NegZ without gaps. Half
    // extents (1,1,1) and the local point (0.2,-0.9,0) give margins 0.8, 0.1 and 1, so axis 1 and
    // its negative face: PosX + 3, which is NegY.
    const int32_t positive = GEO_k_FacePosX + 2 * axis;
    return comp(l, axis) >= 0.0f ? positive : positive + 1;
}

namespace {
void normaliseUnlessNull(MATH_st_Vector* v) {
    // A null vector has no direction, so it is left as it is and callers receive it as "no
    // normal".
    if (!MATH_fn_bIsNullVector(v)) MATH_fn_vNormalizeInPlace(v);
}
}  // namespace

// Expects the code that GEO_fn_lClassifyPointSphere returned for the same point. Any other code,
// or a point at the centre, gives the null vector.
void GEO_fn_vSphereContactNormal(int32_t code, const MATH_st_Vector* point, const MATH_st_Vector* centre,
                                 MATH_st_Vector* out) {
    *out = code == GEO_k_InSphere ? sub(*point, *centre) : MATH_st_Vector{0.0f, 0.0f, 0.0f};
    normaliseUnlessNull(out);
}

// The code must come from GEO_fn_lClassifyPointCapsule for the same point and capsule. It decides
// whether the normal points away from a cap centre or from the axis.
void GEO_fn_vCapsuleContactNormal(int32_t code, const MATH_st_Vector* point, const GEO_st_Capsule* capsule,
                                  MATH_st_Vector* out) {
    MATH_st_Vector n = {0.0f, 0.0f, 0.0f};
    if (code == GEO_k_InStartCap) {
        n = sub(*point, capsule->stA);
    } else if (code == GEO_k_InEndCap) {
        n = sub(*point, capsule->stB);
    } else if (code == GEO_k_InCapsuleBody) {
        const MATH_st_Vector d = sub(capsule->stB, capsule->stA), w = sub(*point, capsule->stA);
        // The part of w across the axis, multiplied by |d|^2 to avoid a division. With d = (4,0,0)
        // and w = (2,0.5,0) this is (32,8,0) - (32,0,0) = (0,8,0), which normalises to (0,1,0). A
        // point on the axis gives null.
        n = sub(scale(w, len2(d)), scale(d, dot(w, d)));
    }
    *out = n;
    normaliseUnlessNull(out);
}

void GEO_fn_vBoxShapeContactNormal(int32_t code, const GEO_st_BoxShape* box, MATH_st_Vector* out) {
    // The rows of the frame serve directly as face normals, so they have unit length only if the
    // matrix does not scale.
    const MATH_st_Matrix& m = box->stMatrix;
    switch (code) {
        case GEO_k_FacePosX:
            *out = m.X;
            break;
        case GEO_k_FaceNegX:
            *out = scale(m.X, -1.0f);
            break;
        case GEO_k_FacePosY:
            *out = m.Y;
            break;
        case GEO_k_FaceNegY:
            *out = scale(m.Y, -1.0f);
            break;
        case GEO_k_FacePosZ:
            *out = m.Z;
            break;
        case GEO_k_FaceNegZ:
            *out = scale(m.Z, -1.0f);
            break;
        // Covers GEO_k_Outside and every other code that is not a face.
        default:
            *out = {0.0f, 0.0f, 0.0f};
            break;
    }
}

// ---- Sweeps and contacts ---------------------------------------------------------------------

float GEO_fn_fSpherePenetration(const GEO_st_Sphere* a, const GEO_st_Sphere* b) {
    const float r = a->fRadius + b->fRadius, d2 = len2(sub(a->stCentre, b->stCentre));
    // Separate spheres return -1, while spheres that just touch return 0, so callers must test the
    // sign and not for zero.
    if (r * r < d2) return -1.0f;
    return r - std::sqrt(d2);
}

int32_t GEO_fn_lMovingSpheresContact(const GEO_st_Sphere* a, const MATH_st_Vector* motionA, const GEO_st_Sphere* b,
                                     const MATH_st_Vector* motionB, float* pfTime0, float* pfTime1) {
    // Only relative motion matters, so b is treated as fixed and a moves by dv. Contact is where
    // |dp + t dv| equals the sum of the radii.
    const MATH_st_Vector dp = sub(a->stCentre, b->stCentre), dv = sub(*motionA, *motionB);
    const float R = a->fRadius + b->fRadius;
    const float c = len2(dp) - R * R;
    // Spheres that already touch or overlap report one contact at time 0, and pfTime1 stays
    // unwritten.
    if (c <= 0.0f) {
        *pfTime0 = 0.0f;
        return 1;
    }
    const float qa = len2(dv);
    // Equal motions keep the distance: no contact, rather than a non-finite root.
    if (qa == 0.0f) return 0;
    return MATH_fn_lSolveQuadratic(qa, 2.0f * dot(dv, dp), c, pfTime0, pfTime1);
}

bool GEO_fn_bSegmentHitsCylinder(const GEO_st_Segment* segment, const GEO_st_Capsule* cylinder, float* pfT) {
    const MATH_st_Vector d = sub(cylinder->stB, cylinder->stA), m = sub(segment->stStart, cylinder->stA),
                         n = sub(segment->stEnd, segment->stStart);
    // These are positions along the axis scaled by dd: 0 is the plane at stA and dd the plane at
    // stB, which avoids dividing by the axis length.
    const float md = dot(m, d), nd = dot(n, d), dd = dot(d, d);
    // A cylinder of zero length has no volume.
    if (!(dd > 0.0f)) return false;
    // Both ends of the segment lie beyond the same end plane, so it cannot reach the cylinder. The
    // parallel case below relies on this: a point segment outside the planes never gets to its
    // divisions by nn.
    if (md < 0.0f && md + nd < 0.0f) return false;
    if (md > dd && md + nd > dd) return false;
    const float nn = dot(n, n), mn = dot(m, n), r = cylinder->fRadius;
    // Coefficients of a t^2 + 2 b t + c = 0 for the infinite cylinder, multiplied by dd. c is
    // positive when the start lies outside the radius, and a goes to 0 as the segment turns
    // parallel to the axis.
    const float a = dd * nn - nd * nd, k = dot(m, m) - r * r, c = dd * k - md * md;
    float t;
    if (std::fabs(a) < 1e-6f) {
        // Parallel to the axis (or a point): inside the radius or not.
        if (c > 0.0f) return false;
        if (md < 0.0f)
            t = -mn / nn;
        else if (md > dd)
            t = (nd - mn) / nn;
        else
            t = 0.0f;
        *pfT = t;
        return true;
    }
    const float b = dd * mn - nd * md, disc = b * b - a * c;
    if (disc < 0.0f) return false;
    t = (-b - std::sqrt(disc)) / a;
    if (t < 0.0f || t > 1.0f) return false;
    if (md + t * nd < 0.0f) {
        // Beyond the start cap's plane: the contact, if any, is on that cap.
        if (nd <= 0.0f) return false;
        t = -md / nd;
        if (k + 2.0f * t * (mn + t * nn) > 0.0f) return false;
    } else if (md + t * nd > dd) {
        if (nd >= 0.0f) return false;
        t = (dd - md) / nd;
        if (k + dd - 2.0f * md + t * (2.0f * (mn - nd) + t * nn) > 0.0f) return false;
    }
    *pfT = t;
    return true;
}

// Reports the entry point as a length along the segment, not as a fraction. From (-5,0,0) to
// (5,0,0) against a unit sphere at the origin, b = -5 and c = 24, so t = 5 - 1 = 4.
bool GEO_fn_bSegmentHitsSphere(const GEO_st_Segment* segment, const GEO_st_Sphere* sphere, float* pfT) {
    const MATH_st_Vector s = sub(segment->stEnd, segment->stStart);
    const float L = std::sqrt(len2(s));
    // A segment without length has no direction to scale and counts as a miss.
    if (!(L > 0.0f)) return false;
    const MATH_st_Vector u = scale(s, 1.0f / L), m = sub(segment->stStart, sphere->stCentre);
    const float b = dot(m, u), c = dot(m, m) - sphere->fRadius * sphere->fRadius;
    // The start is outside and the segment leads away from the centre.
    if (c > 0.0f && b > 0.0f) return false;
    const float disc = b * b - c;
    if (disc < 0.0f) return false;
    const float t = -b - std::sqrt(disc);
    *pfT = t;
    // Starting inside the sphere makes t negative, which is a miss. pfT has been written by then,
    // so it has a meaning only when the result is true.
    return t >= 0.0f && t < L;
}

int32_t GEO_fn_lSegmentHitsCapsule(const GEO_st_Segment* segment, const GEO_st_Capsule* capsule, float* pfT) {
    const GEO_st_Sphere startCap = {capsule->stA, capsule->fRadius}, endCap = {capsule->stB, capsule->fRadius};
    float tc = 0.0f, ts = 0.0f, te = 0.0f;
    const bool hitCylinder = GEO_fn_bSegmentHitsCylinder(segment, capsule, &tc);
    const bool hitStart = GEO_fn_bSegmentHitsSphere(segment, &startCap, &ts);
    const bool hitEnd = GEO_fn_bSegmentHitsSphere(segment, &endCap, &te);
    if (hitCylinder) {
        // The cylinder's parameter is a fraction of the segment and the caps'
        // are lengths: compare them as lengths.
        const float tcLength = tc * std::sqrt(len2(sub(segment->stEnd, segment->stStart)));
        // A cap replaces the body only when it is met earlier. pfT keeps the unit of the test that
        // won: a length for a cap, a fraction of the segment for the body.
        if (hitStart && ts < tcLength) {
            *pfT = ts;
            return GEO_k_CapsuleHitStartCap;
        }
        if (hitEnd && te < tcLength) {
            *pfT = te;
            return GEO_k_CapsuleHitEndCap;
        }
        *pfT = tc;
        return GEO_k_CapsuleHitBody;
    }
    if (hitStart) {
        *pfT = ts;
        return GEO_k_CapsuleHitStartCap;
    }
    if (hitEnd) {
        *pfT = te;
        return GEO_k_CapsuleHitEndCap;
    }
    return GEO_k_CapsuleMiss;
}

namespace {

// Roots s of |p + s u - centre|^2 = r^2 for a unit u, nearer first; the count.
int sphereRoots(const MATH_st_Vector& p, const MATH_st_Vector& u, const MATH_st_Vector& centre, float r, float s[2]) {
    const MATH_st_Vector m = sub(p, centre);
    const float b = dot(m, u), c = dot(m, m) - r * r, disc = b * b - c;
    if (disc < 0.0f) return 0;
    // A tangent line touches once; s[1] is then left unwritten and must not be read.
    if (disc == 0.0f) {
        s[0] = -b;
        return 1;
    }
    const float q = std::sqrt(disc);
    s[0] = -b - q;
    s[1] = -b + q;
    return 2;
}

}  // namespace

int32_t GEO_fn_lLineCapsuleCrossings(const GEO_st_Segment* segment, const GEO_st_Capsule* capsule, float* pfDist0,
                                     float* pfDist1) {
    float out[2];
    int count = 0;
    // There is room for two crossings. Later ones are dropped, so the order of the pushes decides
    // which are kept.
    auto push = [&](float v) {
        if (count < 2) out[count++] = v;
    };
    // The segment supplies only a start and a direction: crossings before the start or past its
    // end are reported too, and callers must limit the range themselves. A segment without length
    // gives none.
    const MATH_st_Vector dir = sub(segment->stEnd, segment->stStart);
    const float dirLen2 = len2(dir);
    const MATH_st_Vector& S0 = segment->stStart;
    const float r = capsule->fRadius;
    if (dirLen2 > 0.0f) {
        const MATH_st_Vector u = scale(dir, std::sqrt(1.0f / dirLen2));
        const MATH_st_Vector axis = sub(capsule->stB, capsule->stA);
        const float L = std::sqrt(len2(axis));
        float roots[2];
        if (L <= 1e-6f) {
            // The two caps coincide: a sphere.
            const int n = sphereRoots(S0, u, capsule->stA, r, roots);
            for (int i = 0; i < n; ++i) push(roots[i]);
        } else {
            const MATH_st_Vector w = scale(axis, 1.0f / L);
            const MATH_st_Vector p = sub(S0, capsule->stA);
            // pz is the start's position along the axis and dz its change per unit of distance, so
            // zAt tells where a crossing lies between the caps, from 0 to L.
            const float pz = dot(p, w), dz = dot(u, w);
            auto zAt = [&](float s) { return pz + s * dz; };
            // Handled separately because the quadratic below divides by 1 - dz^2, which gets close
            // to 0 here.
            if (std::fabs(dz) >= 0.999999f) {
                // Along the axis: within the radius the line meets both caps.
                const float radial2 = dot(p, p) - pz * pz;
                if (radial2 <= r * r) {
                    int n = sphereRoots(S0, u, capsule->stA, r, roots);
                    // Only a root on the outer side of a cap is on the surface. With an axis from
                    // 0 to 4 on x, radius 1 and a line from x = -5 along +x, the start cap gives 4
                    // and the end cap 10. Along -x the farther crossing comes first, so results
                    // are not sorted.
                    for (int i = 0; i < n; ++i)
                        if (zAt(roots[i]) <= 0.0f) {
                            push(roots[i]);
                            break;
                        }
                    n = sphereRoots(S0, u, capsule->stB, r, roots);
                    for (int i = 0; i < n; ++i)
                        if (zAt(roots[i]) >= L) {
                            push(roots[i]);
                            break;
                        }
                }
            } else {
                // Across the axis: the infinite cylinder first, then the caps.
                const MATH_st_Vector px = sub(p, scale(w, pz)), ux = sub(u, scale(w, dz));
                const float a = dot(ux, ux), b = dot(px, ux), c = dot(px, px) - r * r;
                const float disc = b * b - a * c;
                if (disc >= 0.0f) {
                    if (disc == 0.0f) {
                        const float s = -b / a;
                        if (zAt(s) > 0.0f && zAt(s) <= L) push(s);
                    } else {
                        const float q = std::sqrt(disc);
                        const float s1 = (-b - q) / a, s2 = (-b + q) / a;
                        if (zAt(s1) > 0.0f && zAt(s1) <= L) push(s1);
                        if (zAt(s2) >= 0.0f && zAt(s2) < L) push(s2);
                    }
                }
                // Each cap sphere counts only beyond its own end plane, since the half inside the
                // body is not part of the surface.
                int n = sphereRoots(S0, u, capsule->stA, r, roots);
                for (int i = 0; i < n; ++i)
                    if (zAt(roots[i]) <= 0.0f) push(roots[i]);
                n = sphereRoots(S0, u, capsule->stB, r, roots);
                for (int i = 0; i < n; ++i)
                    if (zAt(roots[i]) >= L) push(roots[i]);
            }
        }
    }
    // Outputs beyond the count are left unwritten.
    if (count > 0) *pfDist0 = out[0];
    if (count > 1) *pfDist1 = out[1];
    return count;
}

bool GEO_fn_bCapsuleFramedBoxOverlap(const GEO_st_Capsule* capsule, const MATH_st_Matrix* frame,
                                     const GEO_st_Box* box) {
    MATH_st_Matrix inv;
    MATH_fn_vInvertRigidMatrix(&inv, frame);
    // The copy keeps the radius while the two ends move into the frame. That is valid because a
    // rigid inverse preserves lengths, and it leaves the caller's capsule untouched.
    GEO_st_Capsule local = *capsule;
    MATH_fn_vTransformPoint(&local.stA, &inv, &capsule->stA);
    MATH_fn_vTransformPoint(&local.stB, &inv, &capsule->stB);
    return GEO_fn_bCapsuleBoxOverlap(&local, box);
}
