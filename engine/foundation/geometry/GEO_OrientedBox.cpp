// Oriented boxes: construction, the stored form, the separating-axis overlap
// test, the enclosing axis-aligned box and the point test.
#include "engine/foundation/geometry/detail/GEO_OrientedBox.h"

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/base/ByteStream.h"

// Handles boxes stored as a matrix, whose X, Y and Z rows are the box axes and whose T is the
// centre, plus extents that are full edge lengths. Tests that need half sizes multiply the extents
// by 0.5 at the point of use. The overlap query moves one box into the other's frame and passes
// the result to the separating-axis test, so that test only handles one rotated box against one
// axis-aligned box. The radius sums rely on the axes being unit length and mutually perpendicular.
void GEO_fn_vResetOrientedBox(GEO_st_OrientedBox* box) {
    MATH_fn_vSetIdentity(&box->stMatrix);
    MATH_fn_vSetNull(&box->stExtents);
}

void GEO_fn_vCopyOrientedBox(GEO_st_OrientedBox* dst, const GEO_st_OrientedBox* src) { *dst = *src; }

void GEO_fn_vSetOrientedBox(GEO_st_OrientedBox* box, const MATH_st_Matrix* matrix, const MATH_st_Vector* extents) {
    MATH_fn_vCopyAffine(&box->stMatrix, matrix);
    box->stExtents = *extents;
}

void GEO_fn_vOrientedBoxFromBox(GEO_st_OrientedBox* box, const GEO_st_Box* aabb) {
    MATH_fn_vSetIdentity(&box->stMatrix);
    MATH_fn_vMiddle(&box->stMatrix.T, &aabb->stMin, &aabb->stMax);
    // Max minus min gives the full edge length: min.x = -1 and max.x = 3 store centre 1 and extent
    // 4.
    MATH_fn_vSubVectors(&box->stExtents, &aabb->stMax, &aabb->stMin);
}

void GEO_fn_vReadOrientedBox(GEO_st_OrientedBox* box, ByteReader& reader) {
    // The size is checked before anything is read, so a short record leaves a reset box with the
    // reader marked failed, not a half-filled one.
    if (!reader.has(GEO_k_OrientedBoxStoredSize)) {
        DBG_fn_vError("Oriented box: record truncated (%zu bytes left, %zu needed)\n", reader.remaining(),
                      GEO_k_OrientedBoxStoredSize);
        reader.fail();
        GEO_fn_vResetOrientedBox(box);
        return;
    }
    float* m = MATH_fn_pfMatrix(&box->stMatrix);
    // The stored order is sixteen matrix floats, then the x, y and z extents.
    for (int i = 0; i < 16; ++i) m[i] = reader.f32();
    box->stExtents.x = reader.f32();
    box->stExtents.y = reader.f32();
    box->stExtents.z = reader.f32();
}

bool GEO_fn_bOrientedBoxesOverlap(const GEO_st_OrientedBox* a, const GEO_st_OrientedBox* b) {
    // a in b's frame.
    MATH_st_Matrix inverse, relative;
    MATH_fn_vInvertRigidMatrix(&inverse, &b->stMatrix);
    // The product applies a's matrix first and b's inverse second, taking a's local space through
    // world space into b's.
    MATH_fn_vMulMatrixAffine(&relative, &a->stMatrix, &inverse);
    GEO_st_OrientedBox local;
    MATH_fn_vCopyAffine(&local.stMatrix, &relative);
    local.stExtents = a->stExtents;
    GEO_st_Box frame;
    // In its own frame b is centred on the origin, so its corners are plus and minus half its
    // extents.
    MATH_fn_vScaleVector(&frame.stMax, &b->stExtents, 0.5f);
    MATH_fn_vNegateVector(&frame.stMin, &frame.stMax);
    return GEO_fn_bOrientedBoxesOverlapSAT(&local, &frame);
}

// Looks for a separating axis among fifteen candidates and returns at the first one found. The
// matrix of a must already be expressed in the frame of frameBox. Comparisons are strict, so boxes
// that merely touch overlap.
bool GEO_fn_bOrientedBoxesOverlapSAT(const GEO_st_OrientedBox* a, const GEO_st_Box* frameBox) {
    const MATH_st_Matrix& R = a->stMatrix;
    const float ha[3] = {a->stExtents.x * 0.5f, a->stExtents.y * 0.5f, a->stExtents.z * 0.5f};
    const float hb[3] = {(frameBox->stMax.x - frameBox->stMin.x) * 0.5f, (frameBox->stMax.y - frameBox->stMin.y) * 0.5f,
                         (frameBox->stMax.z - frameBox->stMin.z) * 0.5f};
    MATH_st_Vector centre;
    MATH_fn_vMiddle(&centre, &frameBox->stMin, &frameBox->stMax);
    MATH_st_Vector tv;
    MATH_fn_vSubVectors(&tv, &centre, &R.T);
    const float T[3] = {tv.x, tv.y, tv.z};
    // axes[J][i]: component i of a's axis J; abs the same in absolute value.
    const float axes[3][3] = {{R.X.x, R.X.y, R.X.z}, {R.Y.x, R.Y.y, R.Y.z}, {R.Z.x, R.Z.y, R.Z.z}};
    float abs[3][3];
    for (int J = 0; J < 3; ++J)
        for (int i = 0; i < 3; ++i) abs[J][i] = std::fabs(axes[J][i]);

    // The frame's axes.
    for (int i = 0; i < 3; ++i) {
        // Projecting a onto frame axis i takes component i of each of its axes, weighted by the
        // half sizes; absolute values pick the furthest corner.
        float ra = abs[0][i] * ha[0] + abs[1][i] * ha[1] + abs[2][i] * ha[2];
        if (std::fabs(T[i]) > ra + hb[i]) return false;
    }
    // a's axes.
    for (int J = 0; J < 3; ++J) {
        float proj = axes[J][0] * T[0] + axes[J][1] * T[1] + axes[J][2] * T[2];
        float rb = abs[J][0] * hb[0] + abs[J][1] * hb[1] + abs[J][2] * hb[2];
        // On its own axis J, a reaches exactly ha[J], since its other two axes are perpendicular
        // to it.
        if (std::fabs(proj) > rb + ha[J]) return false;
    }
    // The nine cross products e_i x J.
    for (int i = 0; i < 3; ++i) {
        int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int J = 0; J < 3; ++J) {
            int J1 = (J + 1) % 3, J2 = (J + 2) % 3;
            // This is T dotted with e_i x J, written out without the component that is zero.
            float proj = T[i2] * axes[J][i1] - T[i1] * axes[J][i2];
            float rb = hb[i1] * abs[J][i2] + hb[i2] * abs[J][i1];
            // Axis J adds nothing, being perpendicular to the cross product, and J1 and J2 swap
            // places in the weights. For parallel edges the product vanishes: with an identity
            // rotation and i = J = 0, all terms are 0 and 0 > 0 does not separate.
            float ra = ha[J1] * abs[J2][i] + ha[J2] * abs[J1][i];
            if (std::fabs(proj) > rb + ra) return false;
        }
    }
    return true;
}

void GEO_fn_vOrientedBoxToAABB(const GEO_st_OrientedBox* box, GEO_st_Box* out) {
    const MATH_st_Matrix& M = box->stMatrix;
    float hx = box->stExtents.x * 0.5f, hy = box->stExtents.y * 0.5f, hz = box->stExtents.z * 0.5f;
    // Each world half size sums the reach of all three axes: a cube of extent 2 turned 45 degrees
    // about Z gets about 0.707 + 0.707 = 1.414 in x.
    MATH_st_Vector r = {std::fabs(M.X.x) * hx + std::fabs(M.Y.x) * hy + std::fabs(M.Z.x) * hz,
                        std::fabs(M.X.y) * hx + std::fabs(M.Y.y) * hy + std::fabs(M.Z.y) * hz,
                        std::fabs(M.X.z) * hx + std::fabs(M.Y.z) * hy + std::fabs(M.Z.z) * hz};
    MATH_fn_vSubVectors(&out->stMin, &M.T, &r);
    MATH_fn_vAddVectors(&out->stMax, &M.T, &r);
}

bool GEO_fn_bPointInOrientedBox(const GEO_st_OrientedBox* box, const MATH_st_Vector* point) {
    // Rows scaled by 1/extent: the orthonormal inverse then yields local
    // coordinates divided by the extents.
    MATH_st_Matrix M = box->stMatrix;
    auto divide = [](MATH_st_Vector* v, float e) { *v = {v->x / e, v->y / e, v->z / e}; };
    divide(&M.X, box->stExtents.x);
    divide(&M.Y, box->stExtents.y);
    divide(&M.Z, box->stExtents.z);
    MATH_fn_vInvertOrthonormalMatrix(&M);
    MATH_st_Vector local;
    MATH_fn_vTransformPoint(&local, &M, point);
    // Faces count as inside: with extent 4, a point 2 along X from the centre maps to 0.5 and
    // passes.
    return local.x >= -0.5f && local.x <= 0.5f && local.y >= -0.5f && local.y <= 0.5f && local.z >= -0.5f &&
           local.z <= 0.5f;
}
