// Axis-aligned boxes.
#include "engine/foundation/geometry/detail/GEO_Box.h"

#include <cfloat>
#include <cmath>

#include "engine/foundation/geometry/detail/GEO_Local.h"

using namespace geo;

// Builds, grows, tests and transforms axis-aligned boxes held as a minimum and a maximum corner.
// An empty box is stored inside out, with stMin at FLT_MAX and stMax at -FLT_MAX, so the first
// finite point added replaces both corners without a special case. Code that gathers points must
// therefore reset the box first, as GEO_fn_vBoxOfScaledTransformedBox does before adding its
// corners.
void GEO_fn_vResetBox(GEO_st_Box* box) {
    box->stMin = {FLT_MAX, FLT_MAX, FLT_MAX};
    box->stMax = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
}

void GEO_fn_vAddPointToBox(const MATH_st_Vector* point, GEO_st_Box* box) {
    for (int i = 0; i < 3; ++i) {
        float v = comp(*point, i);
        if (v < comp(box->stMin, i)) comp(box->stMin, i) = v;
        if (v > comp(box->stMax, i)) comp(box->stMax, i) = v;
    }
}

void GEO_fn_vMergeBox(GEO_st_Box* pstBox, const GEO_st_Box* pstOther) {
    if (pstOther->stMin.x < pstBox->stMin.x) pstBox->stMin.x = pstOther->stMin.x;
    if (pstOther->stMin.y < pstBox->stMin.y) pstBox->stMin.y = pstOther->stMin.y;
    if (pstOther->stMin.z < pstBox->stMin.z) pstBox->stMin.z = pstOther->stMin.z;
    if (pstOther->stMax.x > pstBox->stMax.x) pstBox->stMax.x = pstOther->stMax.x;
    if (pstOther->stMax.y > pstBox->stMax.y) pstBox->stMax.y = pstOther->stMax.y;
    if (pstOther->stMax.z > pstBox->stMax.z) pstBox->stMax.z = pstOther->stMax.z;
}

// Points on a face count as inside, and a freshly reset box contains no point.
bool GEO_fn_bPointInBox(const MATH_st_Vector* p, const GEO_st_Box* box) {
    return box->stMin.x <= p->x && p->x <= box->stMax.x && box->stMin.y <= p->y && p->y <= box->stMax.y &&
           box->stMin.z <= p->z && p->z <= box->stMax.z;
}

float GEO_fn_fBoxHalfExtent(int32_t axis, const GEO_st_Box* box) {
    return (comp(box->stMax, axis) - comp(box->stMin, axis)) * 0.5f;
}

void GEO_fn_vBoxFromSegment(const GEO_st_Segment* segment, GEO_st_Box* out) {
    for (int i = 0; i < 3; ++i) {
        float a = comp(segment->stStart, i), b = comp(segment->stEnd, i);
        comp(out->stMin, i) = a < b ? a : b;
        comp(out->stMax, i) = a < b ? b : a;
    }
}

void GEO_fn_vBoxFromCapsule(const GEO_st_Capsule* capsule, GEO_st_Box* out) {
    const GEO_st_Segment s = {capsule->stA, capsule->stB};
    GEO_fn_vBoxFromSegment(&s, out);
    const float r = capsule->fRadius;
    out->stMin = sub(out->stMin, {r, r, r});
    out->stMax = add(out->stMax, {r, r, r});
}

void GEO_fn_vTransformBox(GEO_st_Box* out, const MATH_st_Matrix* M, const GEO_st_Box* box) {
    // Arvo's interval method: each output axis sums, per input axis, the
    // smaller and the larger of the two scaled extents.
    const GEO_st_Box in = *box;  // out may be box
    const MATH_st_Vector* rows[3] = {&M->X, &M->Y, &M->Z};
    GEO_st_Box r = {M->T, M->T};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // This is how much input axis j adds to output axis i. With m = -2 and an input range
            // of 1 to 3, a = -2 and b = -6, so the minimum gains -6 and the maximum -2.
            float m = comp(*rows[j], i);
            float a = m * comp(in.stMin, j), b = m * comp(in.stMax, j);
            if (a < b) {
                comp(r.stMin, i) += a;
                comp(r.stMax, i) += b;
            } else {
                comp(r.stMin, i) += b;
                comp(r.stMax, i) += a;
            }
        }
    }
    *out = r;
}

// The factor s stretches the box about its own centre before M is applied: an x range of 0 to 4
// with s = 1.5 has centre 2 and half extent 3, so it becomes -1 to 5.
void GEO_fn_vBoxOfScaledTransformedBox(const MATH_st_Matrix* M, const GEO_st_Box* box, GEO_st_Box* out, float s) {
    const MATH_st_Vector c = scale(add(box->stMin, box->stMax), 0.5f);
    const MATH_st_Vector h = scale(sub(box->stMax, box->stMin), 0.5f * s);
    GEO_st_Box r;
    GEO_fn_vResetBox(&r);
    for (int k = 0; k < 8; ++k) {
        // The three low bits of k choose the signs on x, y and z, so the loop visits all eight
        // corners.
        MATH_st_Vector p = {c.x + ((k & 1) ? h.x : -h.x), c.y + ((k & 2) ? h.y : -h.y), c.z + ((k & 4) ? h.z : -h.z)};
        MATH_fn_vTransformPoint(&p, M, &p);
        GEO_fn_vAddPointToBox(&p, &r);
    }
    *out = r;
}

float GEO_fn_fMaxPlaneDistanceBox(const GEO_st_Plane* plane, const GEO_st_Box* box) {
    float d = plane->fD;
    for (int i = 0; i < 3; ++i) {
        float n = comp(plane->stNormal, i);
        float a = n * comp(box->stMin, i), b = n * comp(box->stMax, i);
        // The larger product per axis belongs to the corner farthest along the normal, so a
        // negative total means the whole box lies behind the plane.
        d += a > b ? a : b;
    }
    return d;
}

bool GEO_fn_bIsBoxValid(const GEO_st_Box* box) {
    for (int i = 0; i < 3; ++i) {
        float lo = comp(box->stMin, i), hi = comp(box->stMax, i);
        // A flat box with lo equal to hi is valid; a reset box is finite but fails lo <= hi.
        if (!std::isfinite(lo) || !std::isfinite(hi) || !(lo <= hi)) return false;
    }
    return true;
}

int32_t GEO_fn_lBoxFaceOfPoint(const MATH_st_Vector* p, const GEO_st_Box* box) {
    if (!GEO_fn_bPointInBox(p, box)) return GEO_k_FaceNone;
    const MATH_st_Vector c = scale(add(box->stMin, box->stMax), 0.5f);
    int axis = 0;
    float best = std::fabs(p->x - c.x);
    for (int i = 1; i < 3; ++i) {
        float o = std::fabs(comp(*p, i) - comp(c, i));
        if (o < best) {
            best = o;
            axis = i;
        }
    }
    // Face codes run in pairs, positive side first, so axis 1 gives offsets 2 and 3.
    // GEO_fn_vBoxFaceNormal relies on the same order.
    const int32_t positive = GEO_k_FacePosX + 2 * axis;
    return comp(*p, axis) >= comp(c, axis) ? positive : positive + 1;
}

void GEO_fn_vBoxFaceNormal(int32_t code, MATH_st_Vector* out) {
    *out = {0.0f, 0.0f, 0.0f};
    if (code < GEO_k_FacePosX || code > GEO_k_FaceNegZ) return;
    const int axis = (code - GEO_k_FacePosX) / 2;
    // An odd offset is a negative side: offset 3 gives axis 1 and the normal (0, -1, 0).
    comp(*out, axis) = ((code - GEO_k_FacePosX) & 1) ? -1.0f : 1.0f;
}
