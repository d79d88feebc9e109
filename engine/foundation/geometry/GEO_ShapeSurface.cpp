/*
 * Tests whether a point is inside a sphere, box, oriented box or capsule, and finds the closest
 * point on the surface of these shapes. An oriented box is handled as a centred box in its own
 * frame, and the result is transformed back. A capsule is reduced to the nearest point of its axis
 * and then handled like a sphere. The inside tests are strict, so a point on the surface is
 * outside.
 */
#include "engine/foundation/geometry/detail/GEO_ShapeSurface.h"

#include <cmath>

#include "engine/foundation/math/MATH.h"

namespace {

// Below this length a direction is taken as none.
constexpr float gss_k_NullLength = 1e-9f;

MATH_st_Vector GssSub(const MATH_st_Vector& a, const MATH_st_Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
MATH_st_Vector GssAddScaled(const MATH_st_Vector& a, const MATH_st_Vector& d, float s) {
    return {a.x + d.x * s, a.y + d.y * s, a.z + d.z * s};
}
float GssDot(const MATH_st_Vector& a, const MATH_st_Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// False for a box that is flat or inverted on any axis.
bool GssHasVolume(const GEO_st_Box& b) {
    return b.stMin.x < b.stMax.x && b.stMin.y < b.stMax.y && b.stMin.z < b.stMax.z;
}

bool GssInBox(const GEO_st_Box& b, const MATH_st_Vector& p) {
    return GssHasVolume(b) && p.x > b.stMin.x && p.x < b.stMax.x && p.y > b.stMin.y && p.y < b.stMax.y &&
           p.z > b.stMin.z && p.z < b.stMax.z;
}

// Inside: out through the nearest face (the first of equals in the order
// -x, +x, -y, +y, -z, +z). Outside or on the surface: clamped to the box.
MATH_st_Vector GssClosestOnBox(const GEO_st_Box& b, const MATH_st_Vector& p) {
    if (!GssInBox(b, p)) {
        return {std::fmin(std::fmax(p.x, b.stMin.x), b.stMax.x), std::fmin(std::fmax(p.y, b.stMin.y), b.stMax.y),
                std::fmin(std::fmax(p.z, b.stMin.z), b.stMax.z)};
    }
    // Index / 2 is the axis and an odd index the max side, which the face choice and the switch
    // below rely on. In a box from 0 to 10, p = (9, 5, 5) has the smallest gap, 1, at index 1, so
    // x moves to 10.
    const float gaps[6] = {p.x - b.stMin.x, b.stMax.x - p.x, p.y - b.stMin.y,
                           b.stMax.y - p.y, p.z - b.stMin.z, b.stMax.z - p.z};
    int best = 0;
    for (int i = 1; i < 6; ++i)
        if (gaps[i] < gaps[best]) best = i;
    MATH_st_Vector out = p;
    const MATH_st_Vector& face = best & 1 ? b.stMax : b.stMin;
    switch (best / 2) {
        case 0: out.x = face.x; break;
        case 1: out.y = face.y; break;
        default: out.z = face.z; break;
    }
    return out;
}

// stExtents is the full size; the box is centred on the origin of its matrix.
GEO_st_Box GssHalfBox(const GEO_st_OrientedBox& b) {
    const MATH_st_Vector h = {b.stExtents.x * 0.5f, b.stExtents.y * 0.5f, b.stExtents.z * 0.5f};
    return {{-h.x, -h.y, -h.z}, h};
}

// Uses the general inverse, so a scale in the matrix is undone too.
MATH_st_Vector GssIntoBoxFrame(const GEO_st_OrientedBox& b, const MATH_st_Vector& p) {
    MATH_st_Matrix inverse;
    MATH_fn_vInvertMatrix(&inverse, &b.stMatrix);
    MATH_st_Vector local;
    MATH_fn_vTransformPoint(&local, &inverse, &p);
    return local;
}

// The point of the capsule's axis nearest to p.
MATH_st_Vector GssNearestOnAxis(const GEO_st_Capsule& c, const MATH_st_Vector& p) {
    const MATH_st_Vector axis = GssSub(c.stB, c.stA);
    const float length2 = GssDot(axis, axis);
    // Without length the capsule acts as a sphere around stA, and the division by 0 is avoided.
    if (length2 <= 0.0f) return c.stA;
    float t = GssDot(GssSub(p, c.stA), axis) / length2;
    // Beyond either end the nearest point is that end, which gives the round caps.
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return GssAddScaled(c.stA, axis, t);
}

}  // namespace

bool GEO_fn_bPointInSphereShape(const GEO_st_Sphere* pstShape, const MATH_st_Vector* pstPoint) {
    const MATH_st_Vector d = GssSub(*pstPoint, pstShape->stCentre);
    // The sign has to be tested separately, because squaring would make a negative radius look
    // valid.
    return pstShape->fRadius > 0.0f && GssDot(d, d) < pstShape->fRadius * pstShape->fRadius;
}

bool GEO_fn_bPointInBoxShape(const GEO_st_Box* pstShape, const MATH_st_Vector* pstPoint) {
    return GssInBox(*pstShape, *pstPoint);
}

bool GEO_fn_bPointInOrientedBoxShape(const GEO_st_OrientedBox* pstShape, const MATH_st_Vector* pstPoint) {
    return GssInBox(GssHalfBox(*pstShape), GssIntoBoxFrame(*pstShape, *pstPoint));
}

// Measures from the nearest point of the axis, then applies the sphere's rule.
bool GEO_fn_bPointInCapsuleShape(const GEO_st_Capsule* pstShape, const MATH_st_Vector* pstPoint) {
    const MATH_st_Vector d = GssSub(*pstPoint, GssNearestOnAxis(*pstShape, *pstPoint));
    return pstShape->fRadius > 0.0f && GssDot(d, d) < pstShape->fRadius * pstShape->fRadius;
}

// Scales the offset from the centre to the length of the radius, which serves points inside and
// outside alike. For radius 2 and an offset of (4, 0, 0), the factor 0.5 gives (2, 0, 0).
void GEO_fn_vClosestOnSphereShape(const GEO_st_Sphere* pstShape, const MATH_st_Vector* pstPoint, MATH_st_Vector* pstOut) {
    const MATH_st_Vector d = GssSub(*pstPoint, pstShape->stCentre);
    const float length = std::sqrt(GssDot(d, d));
    // At the centre there is no direction to follow, so the point straight along +z is chosen.
    if (length < gss_k_NullLength) {
        *pstOut = {pstShape->stCentre.x, pstShape->stCentre.y, pstShape->stCentre.z + pstShape->fRadius};
        return;
    }
    *pstOut = GssAddScaled(pstShape->stCentre, d, pstShape->fRadius / length);
}

void GEO_fn_vClosestOnBoxShape(const GEO_st_Box* pstShape, const MATH_st_Vector* pstPoint, MATH_st_Vector* pstOut) {
    *pstOut = GssClosestOnBox(*pstShape, *pstPoint);
}

// The nearest point is chosen in the box's frame, so it is also nearest in the outer frame only if
// the matrix does not scale its axes unequally.
void GEO_fn_vClosestOnOrientedBoxShape(const GEO_st_OrientedBox* pstShape, const MATH_st_Vector* pstPoint,
                                       MATH_st_Vector* pstOut) {
    const MATH_st_Vector local = GssClosestOnBox(GssHalfBox(*pstShape), GssIntoBoxFrame(*pstShape, *pstPoint));
    MATH_fn_vTransformPoint(pstOut, &pstShape->stMatrix, &local);
}

void GEO_fn_vClosestOnCapsuleShape(const GEO_st_Capsule* pstShape, const MATH_st_Vector* pstPoint, MATH_st_Vector* pstOut) {
    const GEO_st_Capsule& c = *pstShape;
    // From here the capsule is a sphere around q, the nearest point of its axis.
    const MATH_st_Vector q = GssNearestOnAxis(c, *pstPoint);
    MATH_st_Vector d = GssSub(*pstPoint, q);
    float length = std::sqrt(GssDot(d, d));
    if (length < gss_k_NullLength) {
        // On the axis: across it, along what +z (or +x) has across the axis.
        const MATH_st_Vector axis = GssSub(c.stB, c.stA);
        const float axis2 = GssDot(axis, axis);
        const MATH_st_Vector tries[2] = {{0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}};
        for (const MATH_st_Vector& t : tries) {
            // Takes away the part of t that runs along the axis. For an axis along z the first try
            // leaves 0 and the second gives +x; the axis cannot be parallel to both, so length is
            // usable in the division below. Without an axis, +z is taken as it is.
            d = axis2 > 0.0f ? GssAddScaled(t, axis, -GssDot(t, axis) / axis2) : t;
            length = std::sqrt(GssDot(d, d));
            if (length >= 1e-3f) break;
        }
    }
    *pstOut = GssAddScaled(q, d, c.fRadius / length);
}
