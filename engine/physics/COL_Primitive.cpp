/*
 * Stores a simple shape as up to 19 floats whose meaning depends on its kind, and derives a centre
 * or an enclosing axis-aligned box from them. Setting the geometry fills two copies; the queries
 * read the current one, and a reset brings back the reference one. Box queries place the shape's
 * points first and add any radius afterwards, so a radius follows the scale argument and not the
 * matrix. Primitives are shared by reference count, and a new one starts at zero, so an owner must
 * add its reference before it can release it.
 */
#include "engine/physics/COL_Primitive.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/MEMory/MEM.h"

namespace {

MATH_st_Vector V(const float* w) { return {w[0], w[1], w[2]}; }

MATH_st_Vector Place(const MATH_st_Matrix* m, const MATH_st_Vector& p) {
    if (!m) return p;
    MATH_st_Vector out;
    MATH_fn_vTransformPoint(&out, m, &p);
    return out;
}

// Can only widen the box, so At must first set both corners to a real point; a fresh box holds no
// usable values.
void Around(GEO_st_Box* box, const MATH_st_Vector& p) {
    box->stMin = {std::min(box->stMin.x, p.x), std::min(box->stMin.y, p.y), std::min(box->stMin.z, p.z)};
    box->stMax = {std::max(box->stMax.x, p.x), std::max(box->stMax.y, p.y), std::max(box->stMax.z, p.z)};
}

void At(GEO_st_Box* box, const MATH_st_Vector& p) { box->stMin = box->stMax = p; }

void Grow(GEO_st_Box* box, float r) {
    box->stMin = {box->stMin.x - r, box->stMin.y - r, box->stMin.z - r};
    box->stMax = {box->stMax.x + r, box->stMax.y + r, box->stMax.z + r};
}

}  // namespace

COL_st_Primitive* COL_fn_poNewPrimitive() {
    auto* p = static_cast<COL_st_Primitive*>(MEM_fn_pvAlloc(sizeof(COL_st_Primitive)));
    std::memset(p, 0, sizeof(COL_st_Primitive));
    p->m_ucKind = COL_k_PrimNone;
    p->m_ucByte = 0xFF;
    p->m_ucBone = p->m_ucSecondBone = COL_k_NoBone;
    p->m_uwMassHalf = 0xBC00;      // -1.0
    p->m_uwDensityHalf = 0x3C00;   // 1.0
    std::memset(p->m_auwSurfaceIds, 0xFF, sizeof(p->m_auwSurfaceIds));
    return p;
}

void COL_fn_vReleasePrimitive(COL_st_Primitive* primitive) {
    if (!primitive) return;
    // The count must be at least 1 here: 1 drops to 0 and frees the record, while 0 would wrap to
    // 65535 and keep it.
    if (--primitive->m_uwReferenceCount == 0) MEM_fn_vFree(primitive);
}

void COL_fn_vSetPrimitiveGeometry(COL_st_Primitive* p, uint8_t kind, const float* words, uint32_t count) {
    if (count > COL_k_PrimGeometryWords) count = COL_k_PrimGeometryWords;
    p->m_ucKind = kind;
    // Words the caller does not supply read as zero, so a sphere given only 3 words has radius 0.
    std::memset(p->m_afGeometry, 0, sizeof(p->m_afGeometry));
    std::memcpy(p->m_afGeometry, words, count * sizeof(float));
    std::memcpy(p->m_afReferenceGeometry, p->m_afGeometry, sizeof(p->m_afGeometry));
}

void COL_fn_vResetPrimitive(COL_st_Primitive* p) {
    std::memcpy(p->m_afGeometry, p->m_afReferenceGeometry, sizeof(p->m_afGeometry));
}

// Uses the current geometry in the primitive's own space; no bone or object matrix is applied.
bool COL_fn_bGetShapeCenter(const COL_st_Primitive* p, MATH_st_Vector* out) {
    const float* g = p->m_afGeometry;
    switch (p->m_ucKind) {
        case COL_k_PrimPoint:
        case COL_k_PrimSphere:
            *out = V(g);
            return true;
        // The half extents take words 0 to 2 and the matrix words 3 to 18, so its fourth row
        // starts at word 15.
        case COL_k_PrimOrientedBox:
            *out = V(g + 3 + 12);   // the placement's translation row
            return true;
        case COL_k_PrimSegment:
        case COL_k_PrimBox:
        case COL_k_PrimCapsule:
            *out = {(g[0] + g[3]) * 0.5f, (g[1] + g[4]) * 0.5f, (g[2] + g[5]) * 0.5f};
            return true;
        default:
            *out = {0.0f, 0.0f, 0.0f};
            return false;
    }
}

bool COL_fn_bGetPrimitiveWorldBox(const COL_st_Primitive* p, const MATH_st_Matrix* m, float scale, GEO_st_Box* out) {
    const float* g = p->m_afGeometry;
    GEO_st_Box box;
    switch (p->m_ucKind) {
        case COL_k_PrimPoint:
            At(&box, Place(m, V(g)));
            break;
        case COL_k_PrimSegment:
            At(&box, Place(m, V(g)));
            Around(&box, Place(m, V(g + 3)));
            break;
        case COL_k_PrimSphere:
            At(&box, Place(m, V(g)));
            // A sphere at (1, 2, 3) with radius 2, scale 0.5 and no matrix gives the box (0, 1, 2)
            // to (2, 3, 4).
            Grow(&box, g[3] * scale);
            break;
        case COL_k_PrimCapsule:
            At(&box, Place(m, V(g)));
            Around(&box, Place(m, V(g + 3)));
            Grow(&box, g[6] * scale);
            break;
        case COL_k_PrimBox: {
            // The box of its eight placed corners.
            const MATH_st_Vector lo = V(g), hi = V(g + 3);
            At(&box, Place(m, lo));
            // Bits 0, 1 and 2 of c pick hi for x, y and z, so c = 5 is (hi.x, lo.y, hi.z); corner
            // 0 is already in the box. All eight are needed because a rotation can make any of
            // them the outermost.
            for (int c = 1; c < 8; ++c)
                Around(&box, Place(m, {(c & 1) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y, (c & 4) ? hi.z : lo.z}));
            break;
        }
        case COL_k_PrimOrientedBox: {
            MATH_st_Matrix placement;
            std::memcpy(&placement, g + 3, sizeof(placement));
            MATH_st_Matrix world = placement;
            if (m) MATH_fn_vMulMatrixAffine(&world, &placement, m);
            // Centre +/- the absolute axis contributions of the half extents.
            const MATH_st_Vector h = V(g);
            // Absolute values keep axes of opposite sign from cancelling. With half extents (2, 1,
            // 1) and a quarter turn about z, X is (0, 1, 0) and Y is (-1, 0, 0), so e becomes (1,
            // 2, 1).
            const MATH_st_Vector e = {
                std::fabs(world.X.x) * h.x + std::fabs(world.Y.x) * h.y + std::fabs(world.Z.x) * h.z,
                std::fabs(world.X.y) * h.x + std::fabs(world.Y.y) * h.y + std::fabs(world.Z.y) * h.z,
                std::fabs(world.X.z) * h.x + std::fabs(world.Y.z) * h.y + std::fabs(world.Z.z) * h.z};
            box.stMin = {world.T.x - e.x, world.T.y - e.y, world.T.z - e.z};
            box.stMax = {world.T.x + e.x, world.T.y + e.y, world.T.z + e.z};
            break;
        }
        default:
            return false;
    }
    *out = box;
    return true;
}

bool COL_fn_bGetPrimitiveTwoBoneBox(const COL_st_Primitive* p, const MATH_st_Matrix* first,
                                    const MATH_st_Matrix* second, float scale, GEO_st_Box* out) {
    if (p->m_ucKind != COL_k_PrimSegment && p->m_ucKind != COL_k_PrimCapsule)
        return COL_fn_bGetPrimitiveWorldBox(p, first, scale, out);
    GEO_st_Box box;
    // The bone translations replace the stored end points, and only the capsule's radius is still
    // read from the geometry. Both matrices must be non-null here, whereas the fallback above
    // accepts a null first matrix.
    At(&box, first->T);
    Around(&box, second->T);
    if (p->m_ucKind == COL_k_PrimCapsule) Grow(&box, p->m_afGeometry[6] * scale);
    *out = box;
    return true;
}
