/*
 * Creates, reshapes and measures collision primitives, whose geometry is a flat array of floats
 * laid out according to their kind. Each primitive holds two such arrays: a working one, which the
 * measuring functions read, and a reference one, from which the working one can be restored. The
 * kind is shared by both, so changing it changes how both are read. Box queries go through one
 * world box routine, while conversions compute new words from the working array and then overwrite
 * both arrays.
 */
#include "engine/simulation/physics/detail/COL_Primitive.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"

namespace {

MATH_st_Vector V(const float* w) { return {w[0], w[1], w[2]}; }

// A null matrix stands for no transform, which lets local and world queries share the same code.
MATH_st_Vector Place(const MATH_st_Matrix* m, const MATH_st_Vector& p) {
    if (!m) return p;
    MATH_st_Vector out;
    MATH_fn_vTransformPoint(&out, m, &p);
    return out;
}

// Only widens, so the box must first have been seeded by At or its bounds would be undefined.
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

// The reference count starts at zero. A holder must add its reference before calling
// COL_fn_vReleasePrimitive, because a decrement from zero doesn't reach zero and frees nothing.
COL_st_Primitive* COL_fn_poNewPrimitive() {
    auto* p = static_cast<COL_st_Primitive*>(MEM_fn_pvAlloc(sizeof(COL_st_Primitive)));
    std::memset(p, 0, sizeof(COL_st_Primitive));
    p->m_ucKind = COL_k_PrimNone;
    p->m_ucByte = 0xFF;
    p->m_ucBone = p->m_ucSecondBone = COL_k_NoBone;
    p->m_uwMassHalf = 0xBC00;      // -1.0
    p->m_uwDensityHalf = 0x3C00;   // 1.0
    // Filling with 0xFF bytes makes each 16-bit id 0xFFFF.
    std::memset(p->m_auwSurfaceIds, 0xFF, sizeof(p->m_auwSurfaceIds));
    return p;
}

// A null source gives a default primitive. The bones, the parameter words and the reference count
// are not carried over; they keep the values of a new primitive.
COL_st_Primitive* COL_fn_poCopyPrimitive(const COL_st_Primitive* source) {
    COL_st_Primitive* p = COL_fn_poNewPrimitive();
    if (!source) return p;
    p->m_uwFlags = source->m_uwFlags;
    p->m_ucKind = source->m_ucKind;
    p->m_ucByte = source->m_ucByte;
    p->m_uwMassHalf = source->m_uwMassHalf;
    p->m_uwDensityHalf = source->m_uwDensityHalf;
    std::memcpy(p->m_auwSurfaceIds, source->m_auwSurfaceIds, sizeof(p->m_auwSurfaceIds));
    std::memcpy(p->m_afGeometry, source->m_afGeometry, sizeof(p->m_afGeometry));
    std::memcpy(p->m_afReferenceGeometry, source->m_afReferenceGeometry, sizeof(p->m_afReferenceGeometry));
    return p;
}

// Only the release that brings the count to exactly zero frees the block.
void COL_fn_vReleasePrimitive(COL_st_Primitive* primitive) {
    if (!primitive) return;
    if (--primitive->m_uwReferenceCount != 0) return;
    // A loaded shape is the loader's entry address: a later request must not
    // answer the freed block.
    if (BIG_g_pstReader) LOA_fn_bForgetAddress(primitive, BIG_g_pstReader);
    MEM_fn_vFree(primitive);
}

// Replaces both geometries and clears the words beyond count. The input must not point into the
// primitive's working geometry, since that is cleared before the copy.
void COL_fn_vSetPrimitiveGeometry(COL_st_Primitive* p, uint8_t kind, const float* words, uint32_t count) {
    // A larger count is cut to the array's size, so the copy can't run past it.
    if (count > COL_k_PrimGeometryWords) count = COL_k_PrimGeometryWords;
    p->m_ucKind = kind;
    std::memset(p->m_afGeometry, 0, sizeof(p->m_afGeometry));
    std::memcpy(p->m_afGeometry, words, count * sizeof(float));
    std::memcpy(p->m_afReferenceGeometry, p->m_afGeometry, sizeof(p->m_afGeometry));
}

// Undoes changes to the working geometry only; the kind, flags and bones stay as they are.
void COL_fn_vResetPrimitive(COL_st_Primitive* p) {
    std::memcpy(p->m_afGeometry, p->m_afReferenceGeometry, sizeof(p->m_afGeometry));
}

// Gives the centre in the primitive's own space. Unknown kinds return false but still write a zero
// vector, so the output is defined either way.
bool COL_fn_bGetShapeCenter(const COL_st_Primitive* p, MATH_st_Vector* out) {
    const float* g = p->m_afGeometry;
    switch (p->m_ucKind) {
        case COL_k_PrimPoint:
        case COL_k_PrimSphere:
            *out = V(g);
            return true;
        case COL_k_PrimOrientedBox:
            *out = V(g + 3 + 12);   // the placement's translation row
            return true;
        case COL_k_PrimSegment:
        // These three kinds share a layout of two points in words 0 to 5, whether end points or
        // opposite corners, so the midpoint serves them all.
        case COL_k_PrimBox:
        case COL_k_PrimCapsule:
            *out = {(g[0] + g[3]) * 0.5f, (g[1] + g[4]) * 0.5f, (g[2] + g[5]) * 0.5f};
            return true;
        default:
            *out = {0.0f, 0.0f, 0.0f};
            return false;
    }
}

// Seeds a box with one placed point, widens it by the others and then grows it by any radius. The
// scale applies to radii alone, as these don't pass through the matrix. The output is left
// untouched when the kind has no box.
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
            // Each bit of c picks the high or low side of one axis: c = 5 takes high x, low y and
            // high z. Corner 0 has already seeded the box.
            for (int c = 1; c < 8; ++c)
                Around(&box, Place(m, {(c & 1) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y, (c & 4) ? hi.z : lo.z}));
            break;
        }
        case COL_k_PrimOrientedBox: {
            MATH_st_Matrix placement;
            // The placement sits behind the three half extents, in words 3 to 18.
            std::memcpy(&placement, g + 3, sizeof(placement));
            MATH_st_Matrix world = placement;
            if (m) MATH_fn_vMulMatrixAffine(&world, &placement, m);
            // Centre +/- the absolute axis contributions of the half extents.
            const MATH_st_Vector h = V(g);
            // Half extents (2, 1, 1) turned a quarter about z give (1, 2, 1). The absolute values
            // keep contributions of opposite sign from cancelling out.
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

// For segments and capsules the ends are the two bones' positions, and the stored points are not
// read; both matrices must then be non-null. Other kinds ignore the second matrix and use the
// ordinary world box.
bool COL_fn_bGetPrimitiveTwoBoneBox(const COL_st_Primitive* p, const MATH_st_Matrix* first,
                                    const MATH_st_Matrix* second, float scale, GEO_st_Box* out) {
    if (p->m_ucKind != COL_k_PrimSegment && p->m_ucKind != COL_k_PrimCapsule)
        return COL_fn_bGetPrimitiveWorldBox(p, first, scale, out);
    GEO_st_Box box;
    At(&box, first->T);
    Around(&box, second->T);
    if (p->m_ucKind == COL_k_PrimCapsule) Grow(&box, p->m_afGeometry[6] * scale);
    *out = box;
    return true;
}

// ---- Geometry setters and shapes ---------------------------------------------------------------
namespace {

// Writes just one of the two geometries and leaves its remaining words as they were, unlike
// COL_fn_vSetPrimitiveGeometry. As the kind covers both, a caller changing it has to set the other
// geometry too. The count is not clamped here.
void colpSetKind(COL_st_Primitive* p, uint8_t kind, COL_en_Geometry which, const float* words, uint32_t count) {
    p->m_ucKind = kind;
    float* g = which == COL_k_Reference ? p->m_afReferenceGeometry : p->m_afGeometry;
    std::memcpy(g, words, count * sizeof(float));
}

// Both geometries hold `words` (the rest of each cleared).
void colpWriteBoth(COL_st_Primitive* p, uint8_t kind, const float* words, uint32_t count) {
    COL_fn_vSetPrimitiveGeometry(p, kind, words, count);
}

float colpMean3(float a, float b, float c) { return (a + b + c) / 3.0f; }

// The axis-aligned box of a capsule: its two points grown by the radius.
void colpCapsuleBox(const float* g, GEO_st_Box* box) {
    At(box, V(g));
    Around(box, V(g + 3));
    Grow(box, g[6]);
}

// Oriented-box words: half extents, then the identity placement.
void colpOrientedWords(float* w, const MATH_st_Vector& h) {
    std::memset(w, 0, COL_k_PrimGeometryWords * sizeof(float));
    w[0] = h.x;
    w[1] = h.y;
    w[2] = h.z;
    // The identity fills words 3 to 18, so the box is unrotated and centred on the origin.
    std::memcpy(w + 3, &MATH_g_stIdentityMatrix, sizeof(MATH_st_Matrix));
}

// A capsule along the largest of the half sizes h about c (z wins ties
// over y, y over x), its radius the mean of the two others.
void colpCapsuleFromBox(float* w, const MATH_st_Vector& c, const MATH_st_Vector& h) {
    // Starting from z and replacing it only on a strictly greater size is what settles the ties.
    int axis = 2;
    float m = h.z;
    if (h.y > m) { axis = 1; m = h.y; }
    if (h.x > m) { axis = 0; m = h.x; }
    const float hs[3] = {h.x, h.y, h.z};
    // The modulo picks the two axes other than the chosen one. Half sizes (4, 1, 2) choose x and
    // give a radius of (1 + 2) / 2 = 1.5.
    const float r = (hs[(axis + 1) % 3] + hs[(axis + 2) % 3]) * 0.5f;
    const float cs[3] = {c.x, c.y, c.z};
    for (int i = 0; i < 3; ++i) w[i] = w[3 + i] = cs[i];
    // The ends stop one radius short of the box's faces, so that the round caps reach them. In the
    // example above they lie 4 - 1.5 = 2.5 from the centre. For a cube the offset is zero and both
    // ends coincide.
    w[axis] -= m - r;
    w[3 + axis] += m - r;
    w[6] = r;
}

}  // namespace

// This setter and the five after it differ only in kind and word count. The caller's array must
// hold at least as many floats as the count passed on.
void COL_fn_vSetPrimitivePoint(COL_st_Primitive* p, COL_en_Geometry which, const float* words) {
    colpSetKind(p, COL_k_PrimPoint, which, words, 3);
}
void COL_fn_vSetPrimitiveSegment(COL_st_Primitive* p, COL_en_Geometry which, const float* words) {
    colpSetKind(p, COL_k_PrimSegment, which, words, 6);
}
// Three words of centre come first, then the radius.
void COL_fn_vSetPrimitiveSphere(COL_st_Primitive* p, COL_en_Geometry which, const float* words) {
    colpSetKind(p, COL_k_PrimSphere, which, words, 4);
}
// The minimum corner comes first, then the maximum corner.
void COL_fn_vSetPrimitiveBox(COL_st_Primitive* p, COL_en_Geometry which, const float* words) {
    colpSetKind(p, COL_k_PrimBox, which, words, 6);
}
// Three half extents come first, then the sixteen floats of the placement matrix.
void COL_fn_vSetPrimitiveOrientedBox(COL_st_Primitive* p, COL_en_Geometry which, const float* words) {
    colpSetKind(p, COL_k_PrimOrientedBox, which, words, 19);
}
// Two end points come first, with the radius in word 6.
void COL_fn_vSetPrimitiveCapsule(COL_st_Primitive* p, COL_en_Geometry which, const float* words) {
    colpSetKind(p, COL_k_PrimCapsule, which, words, 7);
}

// Gives both geometries a unit shape for the current kind. The radius of a sphere or capsule is
// kept, so it must be set separately, and unknown kinds are left alone.
void COL_fn_vSetPrimitiveDefaultShape(COL_st_Primitive* p) {
    for (float* g : {p->m_afGeometry, p->m_afReferenceGeometry}) {
        switch (p->m_ucKind) {
            case COL_k_PrimPoint:
            case COL_k_PrimSphere:
                g[0] = g[1] = g[2] = 0.0f;
                break;
            case COL_k_PrimSegment:
            case COL_k_PrimCapsule:
                g[0] = g[1] = g[2] = g[3] = g[4] = 0.0f;
                // The default segment or capsule axis runs from the origin to (0, 0, 1).
                g[5] = 1.0f;
                break;
            case COL_k_PrimBox:
                g[0] = g[1] = g[2] = -1.0f;
                g[3] = g[4] = g[5] = 1.0f;
                break;
            case COL_k_PrimOrientedBox:
                colpOrientedWords(g, {1.0f, 1.0f, 1.0f});
                break;
            default:
                break;
        }
    }
}

// Keeps the rule that a primitive on two bones is also on a bone: setting the two-bone flag sets
// the other, and clearing the bone flag clears both. For other flags named in both arguments,
// clearing wins.
void COL_fn_vChangePrimitiveFlags(COL_st_Primitive* p, uint16_t set, uint16_t clear) {
    if (clear & COL_k_PrimOnBone) clear |= COL_k_PrimTwoBones;
    if (set & COL_k_PrimTwoBones) {
        set |= COL_k_PrimOnBone;
        // Setting two bones outranks a request to clear either flag. This has to come after the
        // line that widens clear, or that line would bring the two-bone bit back.
        clear &= static_cast<uint16_t>(~(COL_k_PrimTwoBones | COL_k_PrimOnBone));
    }
    p->m_uwFlags = static_cast<uint16_t>((p->m_uwFlags | set) & ~clear);
    if (set & COL_k_PrimTwoBones) {
        // Both ends follow bones: the stored points are offsets, and the
        // second bone starts as the first.
        if (p->m_ucKind == COL_k_PrimSegment || p->m_ucKind == COL_k_PrimCapsule) {
            // Only the six words of the two points are zeroed; a capsule's radius in word 6
            // survives. This happens on each call that sets the flag, even if it was set already.
            std::memset(p->m_afGeometry, 0, 6 * sizeof(float));
            std::memset(p->m_afReferenceGeometry, 0, 6 * sizeof(float));
            p->m_ucSecondBone = p->m_ucBone;
        }
    } else if (clear & COL_k_PrimTwoBones) {
        p->m_ucSecondBone = COL_k_NoBone;
    }
}

// Tests the working geometry for a usable size. Points and segments pass without a test, and
// unknown kinds fail.
bool COL_fn_bIsPrimitiveValid(const COL_st_Primitive* p) {
    const float* g = p->m_afGeometry;
    switch (p->m_ucKind) {
        case COL_k_PrimPoint:
        case COL_k_PrimSegment:
            return true;
        case COL_k_PrimSphere:
            return g[3] != 0.0f;   // a NaN radius passes
        case COL_k_PrimBox: {
            const MATH_st_Vector size{g[3] - g[0], g[4] - g[1], g[5] - g[2]};
            return !MATH_fn_bIsNullVector(&size);
        }
        case COL_k_PrimOrientedBox: {
            const MATH_st_Vector h = V(g);
            return !MATH_fn_bIsNullVector(&h);
        }
        case COL_k_PrimCapsule: {
            if (g[6] == 0.0f) return false;
            // The points of a two-bone capsule are zeroed offsets, so a length test would refuse
            // it; distinct bones are required instead. Straight after COL_fn_vChangePrimitiveFlags
            // both bones are equal, and the capsule stays invalid until the second one is changed.
            if (p->m_uwFlags & COL_k_PrimTwoBones) return p->m_ucBone != p->m_ucSecondBone;
            const MATH_st_Vector d{g[3] - g[0], g[4] - g[1], g[5] - g[2]};
            return !MATH_fn_bIsNullVector(&d);
        }
        default:
            return false;
    }
}

// ---- Boxes, placement and volume ------------------------------------------------------------------
bool COL_fn_bGetPrimitiveBox(const COL_st_Primitive* p, const MATH_st_Vector* offset, GEO_st_Box* out) {
    GEO_st_Box box;
    // A null matrix and a scale of 1 give the box in the primitive's own space. The optional
    // offset then only shifts it.
    if (!COL_fn_bGetPrimitiveWorldBox(p, nullptr, 1.0f, &box)) return false;
    if (offset) {
        box.stMin = {box.stMin.x + offset->x, box.stMin.y + offset->y, box.stMin.z + offset->z};
        box.stMax = {box.stMax.x + offset->x, box.stMax.y + offset->y, box.stMax.z + offset->z};
    }
    *out = box;
    return true;
}

// Refuses all kinds but capsules. Note that scale and matrix come in the opposite order to the
// routine it forwards to.
bool COL_fn_bGetCapsuleWorldBox(const COL_st_Primitive* p, float scale, const MATH_st_Matrix* m, GEO_st_Box* out) {
    if (p->m_ucKind != COL_k_PrimCapsule) return false;
    return COL_fn_bGetPrimitiveWorldBox(p, m, scale, out);
}

// Builds a matrix that places the primitive in its own space. It starts from identity, so kinds
// without a rotation get only a translation, and kinds without a centre keep the identity.
void COL_fn_vGetPrimitiveLocalMatrix(const COL_st_Primitive* p, MATH_st_Matrix* out) {
    const float* g = p->m_afGeometry;
    *out = MATH_g_stIdentityMatrix;
    switch (p->m_ucKind) {
        case COL_k_PrimOrientedBox:
            std::memcpy(out, g + 3, sizeof(MATH_st_Matrix));
            break;
        case COL_k_PrimCapsule: {
            const MATH_st_Vector d{g[3] - g[0], g[4] - g[1], g[5] - g[2]};
            MATH_st_Vector y;
            MATH_fn_vNormalize(&y, &d);
            // Coinciding ends leave no direction to normalise, so y is used instead.
            if (MATH_fn_bIsNullVector(&y)) y = {0.0f, 1.0f, 0.0f};
            // The reference axis is z unless the capsule runs along it.
            const MATH_st_Vector ref = std::fabs(y.z) > 1.0f - 1e-6f ? MATH_st_Vector{1.0f, 0.0f, 0.0f}
                                                                    : MATH_st_Vector{0.0f, 0.0f, 1.0f};
            MATH_fn_vRotationFromDirection(out, &y, &ref);
            // The centre goes in after the rotation call, which also writes to this matrix.
            COL_fn_bGetShapeCenter(p, &out->T);
            break;
        }
        default: {
            MATH_st_Vector c;
            if (COL_fn_bGetShapeCenter(p, &c)) out->T = c;
            break;
        }
    }
    MATH_fn_vSetMatrixLastColumn(out);
}

float COL_fn_fGetPrimitiveVolume(const COL_st_Primitive* p) {
    const float* g = p->m_afGeometry;
    switch (p->m_ucKind) {
        case COL_k_PrimSphere:
            // The constant is 4/3 of pi, so a radius of 2 gives about 33.5.
            return 4.1887903f * g[3] * g[3] * g[3];
        case COL_k_PrimBox:
            return (g[3] - g[0]) * (g[4] - g[1]) * (g[5] - g[2]);
        case COL_k_PrimOrientedBox:
            return g[0] * g[1] * g[2];
        case COL_k_PrimCapsule: {
            const MATH_st_Vector a = V(g), b = V(g + 3);
            const float r = g[6];
            // This is a cylinder plus the two half spheres, with pi and the squared radius
            // factored out. Radius 1 and ends 2 apart give 3.1416 * (1.3333 + 2), about 10.47.
            return r * (1.3333334f * r + MATH_fn_fDistance(&a, &b)) * r * 3.1415927f;
        }
        default:
            // Points, segments and unknown kinds have no volume.
            return 0.0f;
    }
}

// Rewrites the primitive as another kind, approximating where the shapes differ. Pairs without a
// conversion, including a kind to itself, return false and leave the primitive unchanged. On
// success the old reference geometry is lost as well.
bool COL_fn_bConvertPrimitive(COL_st_Primitive* p, uint8_t kind) {
    const float* g = p->m_afGeometry;
    // Results are collected here because g points into the working geometry, which colpWriteBoth
    // clears before it copies.
    float w[COL_k_PrimGeometryWords] = {};
    const uint8_t from = p->m_ucKind;
    switch (kind) {
        case COL_k_PrimSphere:
            if (from == COL_k_PrimBox) {
                // The radius is half the mean edge: edges of 2, 4 and 6 give 2.
                w[3] = colpMean3(g[3] - g[0], g[4] - g[1], g[5] - g[2]) * 0.5f;
            } else if (from == COL_k_PrimOrientedBox) {
                w[3] = colpMean3(g[0], g[1], g[2]);
            } else if (from == COL_k_PrimCapsule) {
                const MATH_st_Vector a = V(g), b = V(g + 3);
                // The radius lies halfway between the capsule's own radius and half its full
                // length. Radius 1 with ends 4 apart gives 2, midway between 1 and 3.
                w[3] = g[6] + 0.25f * MATH_fn_fDistance(&a, &b);
            } else {
                return false;
            }
            colpWriteBoth(p, kind, w, 4);
            return true;
        case COL_k_PrimBox: {
            GEO_st_Box box;
            if (from == COL_k_PrimSphere) {
                At(&box, V(g));
                Grow(&box, g[3]);
            } else if (from == COL_k_PrimOrientedBox) {
                // The rotation is not applied.
                const MATH_st_Vector t = V(g + 15);
                box.stMin = {t.x - g[0], t.y - g[1], t.z - g[2]};
                box.stMax = {t.x + g[0], t.y + g[1], t.z + g[2]};
            } else if (from == COL_k_PrimCapsule) {
                colpCapsuleBox(g, &box);
            } else {
                return false;
            }
            // Relies on GEO_st_Box being six packed floats with the minimum first, which is also
            // the word order of the box kind.
            std::memcpy(w, &box, sizeof(box));
            colpWriteBoth(p, kind, w, 6);
            return true;
        }
        case COL_k_PrimOrientedBox: {
            MATH_st_Vector h;
            if (from == COL_k_PrimSphere) {
                h = {g[3], g[3], g[3]};
            } else if (from == COL_k_PrimBox) {
                h = {(g[3] - g[0]) * 0.5f, (g[4] - g[1]) * 0.5f, (g[5] - g[2]) * 0.5f};
            } else if (from == COL_k_PrimCapsule) {
                GEO_st_Box box;
                colpCapsuleBox(g, &box);
                // A capsule from (0, 0, 0) to (0, 0, 4) with radius 1 gives half extents (1, 1,
                // 3).
                h = {(box.stMax.x - box.stMin.x) * 0.5f, (box.stMax.y - box.stMin.y) * 0.5f,
                     (box.stMax.z - box.stMin.z) * 0.5f};
            } else {
                return false;
            }
            colpOrientedWords(w, h);
            colpWriteBoth(p, kind, w, COL_k_PrimGeometryWords);
            return true;
        }
        case COL_k_PrimCapsule:
            if (from == COL_k_PrimSphere) {
                // The axis is placed along z, with the ends one radius below and above the centre.
                w[0] = w[3] = g[0];
                w[1] = w[4] = g[1];
                w[2] = g[2] - g[3];
                w[5] = g[2] + g[3];
                w[6] = g[3];
            } else if (from == COL_k_PrimBox) {
                const MATH_st_Vector c{(g[0] + g[3]) * 0.5f, (g[1] + g[4]) * 0.5f, (g[2] + g[5]) * 0.5f};
                // The absolute values keep the half sizes positive even if the corners are swapped
                // on an axis.
                const MATH_st_Vector h{std::fabs(g[3] - g[0]) * 0.5f, std::fabs(g[4] - g[1]) * 0.5f,
                                       std::fabs(g[5] - g[2]) * 0.5f};
                colpCapsuleFromBox(w, c, h);
            } else if (from == COL_k_PrimOrientedBox) {
                // Only the placement's translation is used, so the capsule follows one of the
                // primitive's own axes whatever the box's rotation.
                colpCapsuleFromBox(w, V(g + 15), {std::fabs(g[0]), std::fabs(g[1]), std::fabs(g[2])});
            } else {
                return false;
            }
            colpWriteBoth(p, kind, w, 7);
            return true;
        default:
            return false;
    }
}

bool COL_fn_bIsSmallRotation(const MATH_st_Matrix* m) {
    for (const MATH_st_Vector* r : {&m->X, &m->Y, &m->Z})
        if (std::fabs(r->x) > 0.1f || std::fabs(r->y) > 0.1f || std::fabs(r->z) > 0.1f) return false;
    return true;
}

// Both points are computed before the first write, so out and in may be the same array. A null
// matrix copies the points unchanged.
void COL_fn_vTransformSegment(float* out, const float* in, const MATH_st_Matrix* m) {
    const MATH_st_Vector a = Place(m, V(in)), b = Place(m, V(in + 3));
    out[0] = a.x; out[1] = a.y; out[2] = a.z;
    out[3] = b.x; out[4] = b.y; out[5] = b.z;
}

// Also works in place, as the radius is read before anything is written. The matrix moves only the
// points; the radius follows scale alone.
void COL_fn_vTransformCapsule(float* out, const float* in, const MATH_st_Matrix* m, float scale) {
    const float r = in[6];
    COL_fn_vTransformSegment(out, in, m);
    out[6] = r * scale;
}
