// Closed forms on the layer's shapes: rays and distances in a shape's local
// frame, computed in double precision so that answers stay within 1e-5 of the
// analytic ones.
#include <algorithm>
#include <cmath>

#include "platform/physx/detail/physx_internal.h"

namespace physx_layer {

namespace {

// Double-precision working vector. Float inputs widen to it exactly; precision is lost only on the
// way back through ToF or a cast to float.
struct D3 {
    double x, y, z;
};
D3 ToD(const NxVec3& v) { return {v.x, v.y, v.z}; }
NxVec3 ToF(const D3& v) { return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)}; }
D3 Add(const D3& a, const D3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
D3 Sub(const D3& a, const D3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 Mul(const D3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(const D3& a, const D3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The shared answer for a ray that starts in or on a shape: a hit at distance 0, at the origin
// itself, with the normal facing back along the ray because no surface was crossed.
void Inside(const NxVec3& origin, const NxVec3& dir, Hit& hit) {
    hit.distance = 0;
    hit.point = origin;
    hit.normal = -dir;
}

// A grazing ray's discriminant is 0; float poses leave it a rounding error
// either side, which must not turn a touch into a miss.
double Graze(double disc, double scale) { return disc < 0 && disc > -1e-6 * std::max(1.0, scale) ? 0.0 : disc; }

// Projects p onto the line through a and b, then clamps the parameter so that a point beyond an
// end is measured to that end. When a and b coincide len2 is 0, and t stays 0 instead of dividing
// by it.
double PointSegmentDistanceSquaredD(const D3& p, const D3& a, const D3& b) {
    const D3 ab = Sub(b, a);
    const double len2 = Dot(ab, ab);
    double t = len2 > 0 ? Dot(Sub(p, a), ab) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const D3 d = Sub(p, Add(a, Mul(ab, t)));
    return Dot(d, d);
}

// Adds the squared excess over the half extent on each axis, so a point inside or on the box gives
// 0. With half extents (1, 1, 1) the point (3, 2, 0) has excesses 2 and 1, which gives 5.
double PointBoxD(const D3& p, const NxVec3& half) {
    double sum = 0;
    const double c[3] = {p.x, p.y, p.z};
    const double h[3] = {half.x, half.y, half.z};
    for (int i = 0; i < 3; ++i) {
        const double excess = std::fabs(c[i]) - h[i];
        if (excess > 0) sum += excess * excess;
    }
    return sum;
}

}  // namespace

// Solves the quadratic with its leading coefficient taken as 1, so dir must be a unit vector. From
// (-5, 0, 0) along +x with radius 1: b = -5, c = 24, disc = 1, and the nearer root is t = 4.
bool RaySphere(const NxVec3& origin, const NxVec3& dir, NxReal radius, NxReal maxDist, Hit& hit) {
    const D3 o = ToD(origin), d = ToD(dir);
    const double r = radius;
    const double c = Dot(o, o) - r * r;
    if (c <= 0) {
        Inside(origin, dir, hit);
        return true;
    }
    const double b = Dot(o, d);
    const double disc = Graze(b * b - c, b * b);
    // The origin is outside by now, so b > 0 means the centre lies behind it and the ray is moving
    // away.
    if (b > 0 || disc < 0) return false;
    const double t = -b - std::sqrt(disc);
    if (t < 0 || t > maxDist) return false;
    const D3 p = Add(o, Mul(d, t));
    hit.distance = static_cast<float>(t);
    hit.point = ToF(p);
    hit.normal = ToF(Mul(p, 1.0 / r));
    return true;
}

// Slab method: the ray is in the box while it is between all three pairs of faces, so it enters at
// the latest entry and leaves at the earliest exit. From (-3, 0, 0) along +x with half extents of
// 1, the x slab gives 2 and 4, so the hit is at 2 with normal (-1, 0, 0).
bool RayBox(const NxVec3& origin, const NxVec3& dir, const NxVec3& half, NxReal maxDist, Hit& hit) {
    const double o[3] = {origin.x, origin.y, origin.z};
    const double d[3] = {dir.x, dir.y, dir.z};
    const double h[3] = {half.x, half.y, half.z};
    double tNear = -1e300, tFar = 1e300;
    int axis = -1;
    double sign = 0;
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(o[i]) > h[i]) inside = false;
        // A ray parallel to this pair of faces never crosses them; dividing by the zero component
        // would give infinities, or NaN for an origin on a face.
        if (d[i] == 0) {
            if (std::fabs(o[i]) > h[i]) return false;  // parallel and outside the slab
            continue;
        }
        double t0 = (-h[i] - o[i]) / d[i];
        double t1 = (h[i] - o[i]) / d[i];
        double s = -1;  // the face entered at t0 is the -h face
        // Travelling toward negative coordinates, the ray meets the +h face first, so the normal's
        // sign flips along with the order of the two crossings.
        if (t0 > t1) {
            std::swap(t0, t1);
            s = 1;
        }
        // The comparison is strict, so a ray that enters exactly at an edge or corner takes its
        // normal from the lower-numbered axis.
        if (t0 > tNear) {
            tNear = t0;
            axis = i;
            sign = s;
        }
        tFar = std::min(tFar, t1);
    }
    if (inside) {
        Inside(origin, dir, hit);
        return true;
    }
    // tNear past tFar means that the slabs are never all entered at once. A negative tNear for an
    // origin outside means that the box lies behind.
    if (axis < 0 || tNear > tFar || tNear < 0 || tNear > maxDist) return false;
    const D3 p = Add(ToD(origin), Mul(ToD(dir), tNear));
    hit.distance = static_cast<float>(tNear);
    hit.point = ToF(p);
    hit.normal = NxVec3();
    hit.normal[axis] = static_cast<float>(sign);
    return true;
}

// The capsule stands along local y with its sphere centres at -halfHeight and +halfHeight. The ray
// is tried against the side and both end spheres, and the smallest distance wins. The sphere
// formula needs a unit dir.
bool RayCapsule(const NxVec3& origin, const NxVec3& dir, NxReal radius, NxReal halfHeight, NxReal maxDist,
                Hit& hit) {
    const D3 o = ToD(origin), d = ToD(dir);
    const double r = radius, hh = halfHeight;
    if (PointSegmentDistanceSquaredD(o, {0, -hh, 0}, {0, hh, 0}) <= r * r) {
        Inside(origin, dir, hit);
        return true;
    }
    bool found = false;
    double best = 1e300;
    D3 bestNormal{0, 0, 0};
    // The cylinder between the two sphere centres.
    const double a = d.x * d.x + d.z * d.z;
    // Here a is the squared length of dir across the axis. It is 0 for a ray parallel to the axis,
    // which can only enter through an end sphere and would otherwise divide by zero below.
    if (a > 0) {
        const double b = o.x * d.x + o.z * d.z;
        const double c = o.x * o.x + o.z * o.z - r * r;
        const double disc = Graze(b * b - a * c, b * b);
        if (disc >= 0) {
            const double t = (-b - std::sqrt(disc)) / a;
            const double y = o.y + t * d.y;
            // The quadratic treats the cylinder as endless; a crossing above or below the sphere
            // centres is no part of the capsule's side.
            if (t >= 0 && std::fabs(y) <= hh) {
                found = true;
                best = t;
                const D3 p = Add(o, Mul(d, t));
                bestNormal = {p.x / r, 0, p.z / r};
            }
        }
    }
    // The two end spheres.
    for (double end : {-hh, hh}) {
        // Taking the origin relative to the sphere's centre reduces this to the same quadratic as
        // in RaySphere.
        const D3 oc = {o.x, o.y - end, o.z};
        const double b = Dot(oc, d);
        const double c = Dot(oc, oc) - r * r;
        const double disc = Graze(b * b - c, b * b);
        if (disc < 0) continue;
        const double t = -b - std::sqrt(disc);
        // No check is needed for sphere hits within the cylindrical part: that part of the sphere
        // is inside the capsule, so a ray from outside has met the side no later. Being strict,
        // the test keeps the side's normal on a tie.
        if (t >= 0 && t < best) {
            found = true;
            best = t;
            bestNormal = Mul(Add(oc, Mul(d, t)), 1.0 / r);
        }
    }
    if (!found || best > maxDist) return false;
    hit.distance = static_cast<float>(best);
    hit.point = ToF(Add(o, Mul(d, best)));
    hit.normal = ToF(bestNormal);
    return true;
}

// The plane is the set of points x with normal . x = d, and everything below it counts as solid,
// so an origin there is an inside hit. From height 4 over y = 0, straight down: s = 4, denom = -1,
// t = 4.
bool RayPlane(const NxVec3& origin, const NxVec3& dir, const NxVec3& normal, NxReal d, NxReal maxDist, Hit& hit) {
    const D3 o = ToD(origin), n = ToD(normal);
    const double s = Dot(n, o) - d;
    if (s <= 0) {
        Inside(origin, dir, hit);
        return true;
    }
    const double denom = Dot(n, ToD(dir));
    // Parallel to the plane or climbing away from it; this also keeps the division below from
    // meeting a zero.
    if (denom >= 0) return false;
    const double t = -s / denom;
    if (t > maxDist) return false;
    hit.distance = static_cast<float>(t);
    hit.point = ToF(Add(o, Mul(ToD(dir), t)));
    hit.normal = normal;
    return true;
}

// The same clamped projection as PointSegmentDistanceSquaredD, giving the point instead of the
// distance. Coinciding ends give a.
NxVec3 ClosestPointOnSegment(const NxVec3& p, const NxVec3& a, const NxVec3& b) {
    const D3 ab = Sub(ToD(b), ToD(a));
    const double len2 = Dot(ab, ab);
    double t = len2 > 0 ? Dot(Sub(ToD(p), ToD(a)), ab) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return ToF(Add(ToD(a), Mul(ab, t)));
}

void SegmentSegmentClosest(const NxVec3& p0, const NxVec3& p1, const NxVec3& q0, const NxVec3& q1, NxVec3& onP,
                           NxVec3& onQ) {
    // The closest points of two segments (clamped parameters on each).
    const D3 d1 = Sub(ToD(p1), ToD(p0)), d2 = Sub(ToD(q1), ToD(q0)), r = Sub(ToD(p0), ToD(q0));
    const double a = Dot(d1, d1), e = Dot(d2, d2), f = Dot(d2, r);
    double s = 0, t = 0;
    // A segment of practically no length is treated as a point: its parameter stays 0, and the
    // divisions by a or e are avoided.
    if (a <= 1e-30 && e <= 1e-30) {
        s = t = 0;
    } else if (a <= 1e-30) {
        t = std::clamp(f / e, 0.0, 1.0);
    } else {
        const double c = Dot(d1, r);
        if (e <= 1e-30) {
            s = std::clamp(-c / a, 0.0, 1.0);
        } else {
            const double b = Dot(d1, d2);
            const double denom = a * e - b * b;
            // This s minimises the distance between the endless lines. For parallel lines denom
            // vanishes and no single s is best, so 0 is taken and t is worked out from it.
            s = denom > 1e-30 ? std::clamp((b * f - c * e) / denom, 0.0, 1.0) : 0.0;
            t = (b * s + f) / e;
            // Once t is clamped to an end of q the earlier s no longer fits, so that end is
            // projected onto p afresh. For p from (0, 0, 0) to (4, 0, 0) and q from (1, 1, 0) to
            // (1, 3, 0), t comes out as -0.5 and becomes 0, and s = 4 / 16 = 0.25, the point (1,
            // 0, 0).
            if (t < 0) {
                t = 0;
                s = std::clamp(-c / a, 0.0, 1.0);
            } else if (t > 1) {
                t = 1;
                s = std::clamp((b - c) / a, 0.0, 1.0);
            }
        }
    }
    onP = ToF(Add(ToD(p0), Mul(d1, s)));
    onQ = ToF(Add(ToD(q0), Mul(d2, t)));
}

// The closest points pass through float on their way here, so the result is only as fine as float
// coordinates allow, though the subtraction itself is in double.
NxReal SegmentSegmentDistanceSquared(const NxVec3& p0, const NxVec3& p1, const NxVec3& q0, const NxVec3& q1) {
    NxVec3 a, b;
    SegmentSegmentClosest(p0, p1, q0, q1, a, b);
    const D3 diff = Sub(ToD(a), ToD(b));
    return static_cast<float>(Dot(diff, diff));
}

NxReal PointBoxDistanceSquared(const NxVec3& p, const NxVec3& half) {
    return static_cast<float>(PointBoxD(ToD(p), half));
}

// Returns the parameter from 0 at a to 1 at b, not a distance; SegmentBoxDistanceSquared turns it
// into one. The box is centred on the origin of the frame that a and b are given in.
double SegmentBoxClosest(const NxVec3& a, const NxVec3& b, const NxVec3& half) {
    // The squared distance to a box is convex along the segment: a golden
    // section search finds its minimum to double precision.
    const D3 pa = ToD(a), ab = Sub(ToD(b), pa);
    auto f = [&](double t) { return PointBoxD(Add(pa, Mul(ab, t)), half); };
    double lo = 0, hi = 1;
    // The golden ratio's inverse, about 0.618. Since g * g = 1 - g, the probe kept from one round
    // lands where the next round needs it, and each round costs one new evaluation.
    const double g = (std::sqrt(5.0) - 1) / 2;
    double x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo);
    double f1 = f(x1), f2 = f(x2);
    // Each round keeps about 0.618 of the interval, so 1e-15 is reached after some 72 rounds. The
    // cap ends the loop even if rounding stops the interval from shrinking.
    for (int i = 0; i < 120 && hi - lo > 1e-15; ++i) {
        if (f1 <= f2) {
            hi = x2; x2 = x1; f2 = f1;
            x1 = hi - g * (hi - lo); f1 = f(x1);
        } else {
            lo = x1; x1 = x2; f1 = f2;
            x2 = lo + g * (hi - lo); f2 = f(x2);
        }
    }
    double best = f1 <= f2 ? x1 : x2;
    // The search only approaches the ends without probing them, so both are tried exactly. On a
    // tie the start wins: a segment wholly inside the box has distance 0 throughout and returns 0.
    if (f(0) <= f(best)) best = 0;
    if (f(1) < f(best)) best = 1;
    return best;
}

NxReal SegmentBoxDistanceSquared(const NxVec3& a, const NxVec3& b, const NxVec3& half) {
    const double t = SegmentBoxClosest(a, b, half);
    return static_cast<float>(PointBoxD(Add(ToD(a), Mul(Sub(ToD(b), ToD(a)), t)), half));
}

// ---- Triangles ------------------------------------------------------------------------------------------
bool RayTriangle(const NxVec3& origin, const NxVec3& dir, const NxVec3& a, const NxVec3& b, const NxVec3& c,
                 bool doubleSided, NxReal maxDist, NxReal& t, NxReal& u, NxReal& v) {
    // Moller and Trumbore, in double precision.
    const D3 o = ToD(origin), d = ToD(dir), pa = ToD(a);
    const D3 e1 = Sub(ToD(b), pa), e2 = Sub(ToD(c), pa);
    const D3 p = {d.y * e2.z - d.z * e2.y, d.z * e2.x - d.x * e2.z, d.x * e2.y - d.y * e2.x};
    // Equals minus dir . (e1 x e2), so it is positive when the ray runs against the winding's
    // normal and 0 when it is parallel to the face or the triangle has no area.
    const double det = Dot(e1, p);
    // Front faces are those the winding's normal turns toward the ray's origin.
    if (!doubleSided && det <= 0) return false;
    if (std::fabs(det) < 1e-300) return false;
    const double inv = 1.0 / det;
    const D3 s = Sub(o, pa);
    const double bu = Dot(s, p) * inv;
    // bu and bv are the weights of corners b and c at the crossing; corner a has the rest. The
    // small slack keeps rounding from letting a ray slip between two triangles that share an edge.
    if (bu < -1e-9 || bu > 1 + 1e-9) return false;
    const D3 q = {s.y * e1.z - s.z * e1.y, s.z * e1.x - s.x * e1.z, s.x * e1.y - s.y * e1.x};
    const double bv = Dot(d, q) * inv;
    if (bv < -1e-9 || bu + bv > 1 + 1e-9) return false;
    const double dist = Dot(e2, q) * inv;
    if (dist < 0 || dist > maxDist) return false;
    // The outputs are written only on a hit; after a miss they hold whatever the caller had there.
    t = static_cast<float>(dist);
    u = static_cast<float>(bu);
    v = static_cast<float>(bv);
    return true;
}

NxVec3 ClosestPointOnTriangle(const NxVec3& point, const NxVec3& a, const NxVec3& b, const NxVec3& c) {
    // By the Voronoi regions of the triangle's corners, edges and face.
    const D3 p = ToD(point), A = ToD(a), B = ToD(b), C = ToD(c);
    const D3 ab = Sub(B, A), ac = Sub(C, A), ap = Sub(p, A);
    const double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    // The point is behind the start of both edges that leave a, so the corner itself is nearest.
    // The tests for b and c follow the same pattern.
    if (d1 <= 0 && d2 <= 0) return a;
    const D3 bp = Sub(p, B);
    const double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return b;
    // vc, vb and va are the unscaled weights of corners c, b and a. One that is not positive puts
    // the projected point on or beyond the edge opposite that corner.
    const double vc = d1 * d4 - d3 * d2;
    // With a = (0, 0, 0), b = (4, 0, 0), c = (0, 4, 0) and the point (1, -2, 0): d1 = 4, d3 = -12
    // and vc = -128, so the fraction along ab is 4 / 16 and the answer is (1, 0, 0).
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return ToF(Add(A, Mul(ab, d1 / (d1 - d3))));
    const D3 cp = Sub(p, C);
    const double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return c;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return ToF(Add(A, Mul(ac, d2 / (d2 - d6))));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return ToF(Add(B, Mul(Sub(C, B), (d4 - d3) / ((d4 - d3) + (d5 - d6)))));
    // No corner or edge claimed the point, so its projection lies within the face; dividing by the
    // sum makes the three weights add up to 1.
    const double denom = 1.0 / (va + vb + vc);
    return ToF(Add(A, Add(Mul(ab, vb * denom), Mul(ac, vc * denom))));
}

void SegmentTriangleClosest(const NxVec3& p0, const NxVec3& p1, const NxVec3& a, const NxVec3& b, const NxVec3& c,
                            NxVec3& onSegment, NxVec3& onTriangle) {
    // Through the triangle: the crossing point on both.
    NxVec3 dir = p1 - p0;
    // normalize returns the former length, which serves as the ray's reach. A segment of zero
    // length has no direction and goes straight to the candidates below.
    const NxReal length = dir.normalize();
    NxReal t, u, v;
    if (length > 0 && RayTriangle(p0, dir, a, b, c, true, length, t, u, v)) {
        onSegment = onTriangle = p0 + dir * t;
        return;
    }
    // Else the nearest of: each end to the face, the segment to each edge.
    double best = 1e300;
    // Keeps the nearest pair so far and writes it to the outputs. The first candidate sets them,
    // and later ones replace them only when strictly nearer.
    auto consider = [&](const NxVec3& s, const NxVec3& q) {
        const double d = (s - q).magnitudeSquared();
        if (d < best) {
            best = d;
            onSegment = s;
            onTriangle = q;
        }
    };
    consider(p0, ClosestPointOnTriangle(p0, a, b, c));
    consider(p1, ClosestPointOnTriangle(p1, a, b, c));
    const NxVec3* corners[3] = {&a, &b, &c};
    // The modulo closes the loop, giving edges ab, bc and ca. When the segment does not pass
    // through the face, a nearest pair involves an end of the segment or an edge of the triangle,
    // so these candidates are enough.
    for (int e = 0; e < 3; ++e) {
        NxVec3 s, q;
        SegmentSegmentClosest(p0, p1, *corners[e], *corners[(e + 1) % 3], s, q);
        consider(s, q);
    }
}

// ---- Separating axes ---------------------------------------------------------------------------------------
namespace {

D3 Cross(const D3& a, const D3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

struct OrientedBox {
    D3 centre;
    D3 axis[3];  // unit, the columns of the pose's rotation
    double half[3];
};

OrientedBox Oriented(const NxMat34& pose, const NxVec3& half) {
    OrientedBox box{ToD(pose.t), {}, {half.x, half.y, half.z}};
    for (int i = 0; i < 3; ++i) box.axis[i] = ToD(pose.M.getColumn(i));
    return box;
}

// Half the length of the box's shadow on the axis. For an axis that is not of unit length the
// result is scaled by that length, which Apart allows for.
double Reach(const OrientedBox& box, const D3& axis) {
    double r = 0;
    for (int i = 0; i < 3; ++i) r += std::fabs(Dot(box.axis[i], axis)) * box.half[i];
    return r;
}

// Whether two intervals along an axis of any length lie more than
// `tolerance` (in length) apart. A vanishing axis (parallel edges) separates
// nothing: the face axes already cover that case.
bool Apart(double loA, double hiA, double loB, double hiB, const D3& axis, double tolerance) {
    const double length2 = Dot(axis, axis);
    if (length2 < 1e-24) return false;
    return std::max(loB - hiA, loA - hiB) > tolerance * std::sqrt(length2);
}

}  // namespace

// Two boxes are disjoint exactly when one of 15 axes separates them: 3 face normals of each and 9
// cross products of edges. A gap up to tolerance still counts as overlap: half extents of 1 with
// centres 2.05 apart along x leave 0.05, which overlaps at tolerance 0.1.
bool BoxesOverlap(const NxMat34& poseA, const NxVec3& halfA, const NxMat34& poseB, const NxVec3& halfB,
                  NxReal tolerance) {
    const OrientedBox a = Oriented(poseA, halfA), b = Oriented(poseB, halfB);
    const D3 between = Sub(b.centre, a.centre);
    auto separates = [&](const D3& axis) {
        // Everything is measured from a's centre, so a's interval is symmetric about 0 and b's is
        // centred on d.
        const double d = Dot(between, axis), ra = Reach(a, axis), rb = Reach(b, axis);
        return Apart(-ra, ra, d - rb, d + rb, axis, tolerance);
    };
    for (int i = 0; i < 3; ++i)
        if (separates(a.axis[i]) || separates(b.axis[i])) return false;
    // Boxes that pass each other edge to edge can be apart although no face normal shows it.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (separates(Cross(a.axis[i], b.axis[j]))) return false;
    return true;
}

// The triangle must be given in the box's own frame, centred on it. There are 13 axes: 3 box
// faces, the triangle's normal and 9 edge pairs.
bool BoxTriangleOverlap(const NxVec3& half, const NxVec3& a, const NxVec3& b, const NxVec3& c, NxReal tolerance) {
    const D3 v[3] = {ToD(a), ToD(b), ToD(c)};
    const D3 edge[3] = {Sub(v[1], v[0]), Sub(v[2], v[1]), Sub(v[0], v[2])};
    const D3 unit[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const double h[3] = {half.x, half.y, half.z};
    auto separates = [&](const D3& axis) {
        const double p0 = Dot(v[0], axis), p1 = Dot(v[1], axis), p2 = Dot(v[2], axis);
        const double r = std::fabs(axis.x) * h[0] + std::fabs(axis.y) * h[1] + std::fabs(axis.z) * h[2];
        return Apart(-r, r, std::min({p0, p1, p2}), std::max({p0, p1, p2}), axis, tolerance);
    };
    for (const D3& axis : unit)
        if (separates(axis)) return false;
    if (separates(Cross(edge[0], edge[1]))) return false;
    for (const D3& axis : unit)
        for (const D3& e : edge)
            if (separates(Cross(axis, e))) return false;
    return true;
}

// ---- Filtering --------------------------------------------------------------------------------------------
NxGroupsMask Combine(const NxGroupsMask& a, const NxGroupsMask& b, NxFilterOp op) {
    auto word = [op](NxU32 x, NxU32 y) -> NxU32 {
        switch (op) {
            case NX_FILTEROP_AND: return x & y;
            case NX_FILTEROP_OR: return x | y;
            case NX_FILTEROP_XOR: return x ^ y;
            case NX_FILTEROP_NAND: return ~(x & y);
            case NX_FILTEROP_NOR: return ~(x | y);
            case NX_FILTEROP_NXOR: return ~(x ^ y);
            case NX_FILTEROP_SWAP_AND: return x & y;  // the words are paired below
        }
        return x & y;
    };
    NxGroupsMask r;
    // Swapping pairs word 0 with word 2 and word 1 with word 3 across the two masks, which a
    // function of two equal-numbered words cannot express.
    if (op == NX_FILTEROP_SWAP_AND) {
        r.bits0 = a.bits0 & b.bits2;
        r.bits1 = a.bits1 & b.bits3;
        r.bits2 = a.bits2 & b.bits0;
        r.bits3 = a.bits3 & b.bits1;
    } else {
        r.bits0 = word(a.bits0, b.bits0);
        r.bits1 = word(a.bits1, b.bits1);
        r.bits2 = word(a.bits2, b.bits2);
        r.bits3 = word(a.bits3, b.bits3);
    }
    return r;
}

// Each mask is first combined with its own constant, then the two results with each other; the
// pair passes if "some bit is set" equals filter.value. With AND throughout and all constant bits
// set, masks 1 and 3 leave 1 and pass when value is true, while masks 1 and 2 leave 0 and pass
// when it is false.
bool FilterPasses(const FilterSettings& filter, const NxGroupsMask& a, const NxGroupsMask& b) {
    const NxGroupsMask r = Combine(Combine(a, filter.k0, filter.op0), Combine(b, filter.k1, filter.op1), filter.op2);
    const bool any = (r.bits0 | r.bits1 | r.bits2 | r.bits3) != 0;
    return any == filter.value;
}

}  // namespace physx_layer
