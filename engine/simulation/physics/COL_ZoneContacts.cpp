/*
 * Finds which zones of an object touch zones of the objects in its overlap list, one contact per
 * call. COL_fn_ulNextZoneContact keeps the whole state of the walk in a 32-bit cursor that the
 * caller passes back in: the list index, the two shape slots and some flags. For each candidate
 * pair COL_fn_bPlaceZone brings both zones into world space and COL_fn_bZonesTouch picks the
 * overlap test for their kinds. Because only indexes are remembered, the overlap list and the
 * shape sets must keep their order between calls.
 */
#include "engine/simulation/physics/detail/COL_ZoneContacts.h"

#include <algorithm>

#include "engine/foundation/geometry/GEO.h"
#include "engine/foundation/math/MATH.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/detail/COL_Primitive.h"
#include "engine/simulation/physics/detail/PHY_ObjectDynamics.h"
#include "engine/simulation/physics/detail/PHY_Scene.h"

namespace {

const PHY_st_ShapeSet* ZoneShapes(const OBJ_cl_GameObject* o) {
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_ShapeSet) || !(o->m_ulIdentity & OBJ_k_Id_Extended) || !o->m_pstExtended)
        return nullptr;
    return o->m_pstExtended->pstShapeSet;
}

bool IsZone(const COL_st_Primitive* s) {
    return s && (s->m_uwFlags & COL_k_PrimZone) &&
           (s->m_ucKind == COL_k_PrimSphere || s->m_ucKind == COL_k_PrimBox || s->m_ucKind == COL_k_PrimCapsule);
}

// A point of a zone on node `node` of the object's visual when asked, then
// by the object's transform.
MATH_st_Vector PlacePoint(OBJ_cl_GameObject* o, const float* p, bool onNode, uint8_t node) {
    MATH_st_Vector v{p[0], p[1], p[2]};
    MATH_st_Matrix m;
    // Without posed node matrices the point stays in the object's space.
    if (onNode && o->m_pstVisual && PHY_g_stWorldServices.m_pfnObjectNodeMatrix(o->m_pstVisual, node, &m))
        MATH_fn_vTransformPointInPlace(&m, &v);
    if (!o->m_pvTransform) return v;
    if (o->m_ulIdentity & OBJ_k_Id_Matrix) {
        MATH_fn_vTransformPointInPlace(OBJ_fn_pstMatrix(o), &v);
    } else {
        const MATH_st_Vector& at = *OBJ_fn_pstPositionVector(o);
        v = {v.x + at.x, v.y + at.y, v.z + at.z};
    }
    return v;
}

// The largest axis scale of a scaled matrix, else 1.
float RadiusScale(OBJ_cl_GameObject* o) {
    if (!(o->m_ulIdentity & OBJ_k_Id_Matrix) || !o->m_pvTransform || !MATH_fn_bMatrixHasScale(OBJ_fn_pstMatrix(o)))
        return 1.0f;
    MATH_st_Vector s;
    MATH_fn_vGetMatrixScale(OBJ_fn_pstMatrix(o), &s);
    // A sphere or capsule has a single radius, so the largest axis wins: scale (1, 2, 1.5) doubles
    // it.
    return std::max(s.x, std::max(s.y, s.z));
}

void Put(float* out, const MATH_st_Vector& v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// These three read the layouts that COL_fn_bPlaceZone writes: centre and radius for a sphere, low
// and high corner for a box, two ends and a radius for a capsule.
GEO_st_Sphere AsSphere(const COL_st_WorldZone& z) { return {{z.afGeometry[0], z.afGeometry[1], z.afGeometry[2]}, z.afGeometry[3]}; }
GEO_st_Box AsBox(const COL_st_WorldZone& z) {
    return {{z.afGeometry[0], z.afGeometry[1], z.afGeometry[2]}, {z.afGeometry[3], z.afGeometry[4], z.afGeometry[5]}};
}
GEO_st_Capsule AsCapsule(const COL_st_WorldZone& z) {
    return {{z.afGeometry[0], z.afGeometry[1], z.afGeometry[2]},
            {z.afGeometry[3], z.afGeometry[4], z.afGeometry[5]},
            z.afGeometry[6]};
}

// The other object's first zone slot from `from` on (PHY_k_NoShape: none).
uint8_t NextSlot(const PHY_st_ShapeSet* set, uint8_t from, bool first) {
    return first ? PHY_fn_cFirstShape(set, nullptr) : PHY_fn_cNextShape(from, set, nullptr);
}

}  // namespace

bool COL_fn_bGetOverlapList(OBJ_cl_GameObject* o, OBJ_cl_GameObject* const** list, uint32_t* count) {
    *list = nullptr;
    *count = 0;
    // Both outputs are already cleared, so a false result leaves a null list and a count of 0. The
    // list handed out is the object's own array, not a copy.
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_OverlapList) || !(o->m_ulIdentity & OBJ_k_Id_Extended) ||
        !o->m_pstExtended || !o->m_pstExtended->ppoOverlaps)
        return false;
    *list = o->m_pstExtended->ppoOverlaps;
    *count = o->m_pstExtended->uwOverlapCount;
    return true;
}

bool COL_fn_bPlaceZone(OBJ_cl_GameObject* o, const COL_st_Primitive* s, COL_st_WorldZone* out) {
    // On false `out` is left unwritten, so callers must test the result before using it.
    if (!o || !IsZone(s)) return false;
    const float* g = s->m_afGeometry;
    const bool onNode = (s->m_uwFlags & COL_k_PrimOnBone) != 0;
    out->ucKind = s->m_ucKind;
    switch (s->m_ucKind) {
        case COL_k_PrimSphere:
            Put(out->afGeometry, PlacePoint(o, g, onNode, s->m_ucBone));
            out->afGeometry[3] = g[3] * RadiusScale(o);
            return true;
        case COL_k_PrimBox: {
            // Only the centre moves: the half extents stay as loaded, along the world axes.
            MATH_st_Vector lo{g[0], g[1], g[2]}, hi{g[3], g[4], g[5]}, centre;
            MATH_fn_vBoxCenter(&lo, &hi, &centre);
            const float c[3] = {centre.x, centre.y, centre.z};
            const MATH_st_Vector placed = PlacePoint(o, c, onNode, s->m_ucBone);
            // Corners (0, 0, 0) and (2, 4, 6) give a centre and half extents of (1, 2, 3). With
            // the centre placed at (11, 2, 3) the result runs from (10, 0, 0) to (12, 4, 6).
            const MATH_st_Vector half{hi.x - centre.x, hi.y - centre.y, hi.z - centre.z};
            Put(out->afGeometry, {placed.x - half.x, placed.y - half.y, placed.z - half.z});
            Put(out->afGeometry + 3, {placed.x + half.x, placed.y + half.y, placed.z + half.z});
            return true;
        }
        default: {
            // Only capsules get here, as IsZone has turned the other kinds away. With two bones
            // each end follows its own node, so the capsule's length can change with the pose.
            const bool twoNodes = (s->m_uwFlags & COL_k_PrimTwoBones) != 0;
            Put(out->afGeometry, PlacePoint(o, g, onNode || twoNodes, s->m_ucBone));
            Put(out->afGeometry + 3, PlacePoint(o, g + 3, twoNodes, s->m_ucSecondBone));
            out->afGeometry[6] = g[6] * RadiusScale(o);
            return true;
        }
    }
}

bool COL_fn_bZonesTouch(const COL_st_WorldZone* a, const COL_st_WorldZone* b) {
    const uint8_t ka = a->ucKind, kb = b->ucKind;
    if (ka == COL_k_PrimSphere && kb == COL_k_PrimSphere) {
        const GEO_st_Sphere sa = AsSphere(*a), sb = AsSphere(*b);
        return GEO_fn_bSpheresOverlap(&sa, &sb);
    }
    if (ka == COL_k_PrimBox && kb == COL_k_PrimBox) {
        const GEO_st_Box ba = AsBox(*a), bb = AsBox(*b);
        return GEO_fn_bBoxesOverlap(&ba, &bb);
    }
    if (ka == COL_k_PrimCapsule && kb == COL_k_PrimCapsule) {
        const GEO_st_Capsule ca = AsCapsule(*a), cb = AsCapsule(*b);
        return GEO_fn_bCapsulesOverlap(&ca, &cb);
    }
    // The mixed pairs are symmetric: test them one way round.
    const COL_st_WorldZone& first = ka < kb ? *a : *b;
    // The tests below rely on the kind values rising from sphere through box to capsule. With
    // another order of those constants, mixed pairs would fall through to false.
    const COL_st_WorldZone& second = ka < kb ? *b : *a;
    if (first.ucKind == COL_k_PrimSphere && second.ucKind == COL_k_PrimBox) {
        const GEO_st_Sphere s = AsSphere(first);
        const GEO_st_Box box = AsBox(second);
        return GEO_fn_bSphereBoxOverlap(&s, &box);
    }
    if (first.ucKind == COL_k_PrimSphere && second.ucKind == COL_k_PrimCapsule) {
        const GEO_st_Sphere s = AsSphere(first);
        const GEO_st_Capsule c = AsCapsule(second);
        return GEO_fn_bCapsuleSphereOverlap(&c, &s);
    }
    if (first.ucKind == COL_k_PrimBox && second.ucKind == COL_k_PrimCapsule) {
        const GEO_st_Box box = AsBox(first);
        const GEO_st_Capsule c = AsCapsule(second);
        return GEO_fn_bCapsuleBoxOverlap(&c, &box);
    }
    return false;
}

uint32_t COL_fn_ulNextZoneContact(uint32_t c, OBJ_cl_GameObject* C, uint32_t mask) {
    // A finished cursor comes back unchanged, so an extra call after the end has no effect.
    if (c & COL_k_CursorDone) return c;
    const PHY_st_ShapeSet* own = ZoneShapes(C);
    if (c & COL_k_CursorStart) {
        uint8_t k = PHY_k_NoShape;
        COL_st_Primitive* s = nullptr;
        for (uint8_t i = PHY_fn_cFirstShape(own, &s); i != PHY_k_NoShape; i = PHY_fn_cNextShape(i, own, &s))
            if (s && (s->m_uwFlags & COL_k_PrimZone)) {
                k = i;
                break;
            }
        if (k == PHY_k_NoShape || k >= COL_k_CursorZoneLimit) return c | COL_k_CursorDone;
        // The own slot and the first-zone field both start at the zone just found. The second
        // stays put, so the walk can return to it for each new object. Fresh means that no slot of
        // the other object has been tried yet.
        c = (c & ~(COL_k_CursorStart | COL_k_CursorOtherZone | COL_k_CursorOwnZone | COL_k_CursorFirstZone)) |
            (uint32_t(k) << 14) | (uint32_t(k) << 20) | COL_k_CursorFresh;
    }
    OBJ_cl_GameObject* const* list = nullptr;
    uint32_t n = 0;
    if (!COL_fn_bGetOverlapList(C, &list, &n))
        return (c | COL_k_CursorDone) & ~(COL_k_CursorHold | COL_k_CursorIndex);
    // The cursor's index holds 8 bits: objects past it are out of the walk's reach.
    n = std::min<uint32_t>(n, COL_k_CursorIndex + 1);
    // Hold means the object at the index may have more touching pairs and is visited again;
    // without it the walk steps on. A starting cursor therefore needs hold as well to reach entry
    // 0.
    uint32_t i = (c & COL_k_CursorIndex) + ((c & COL_k_CursorHold) ? 0 : 1);
    for (; i < n; ++i) {
        OBJ_cl_GameObject* O = list[i];
        if (!O || !(O->m_ulIdentity & OBJ_k_Id_ShapeSet)) continue;
        // An object needs all bits of the mask, not just one of them.
        if (mask != COL_k_AnyIdentity && (O->m_ulIdentity & mask) != mask) continue;
        const PHY_st_ShapeSet* other = ZoneShapes(O);
        const uint8_t u = uint8_t((c & COL_k_CursorOwnZone) >> 14), v = uint8_t((c & COL_k_CursorOtherZone) >> 8);
        c &= ~(COL_k_CursorOtherZone | COL_k_CursorOwnZone);
        const bool fresh = (c & COL_k_CursorFresh) != 0;
        c &= ~COL_k_CursorFresh;
        uint8_t from = NextSlot(other, v, fresh);
        for (uint8_t a = u; a != PHY_k_NoShape && a < COL_k_CursorZoneLimit; a = PHY_fn_cNextShape(a, own, nullptr)) {
            COL_st_WorldZone mine;
            const bool placed = COL_fn_bPlaceZone(C, PHY_fn_pstGetShape(own, a), &mine);
            for (uint8_t b = from; placed && b != PHY_k_NoShape && b < COL_k_CursorZoneLimit;
                 b = PHY_fn_cNextShape(b, other, nullptr)) {
                COL_st_WorldZone theirs;
                if (!COL_fn_bPlaceZone(O, PHY_fn_pstGetShape(other, b), &theirs) || !COL_fn_bZonesTouch(&mine, &theirs))
                    continue;
                // The index takes the low 8 bits, the other slot starts at bit 8 and the own slot
                // at bit 14: index 3, other slot 2 and own slot 1 pack to 0x4203. Fresh is dropped
                // and hold set, so the next call goes on after this pair.
                return (c & COL_k_CursorFirstZone) | i | (uint32_t(b) << 8) | (uint32_t(a) << 14) | COL_k_CursorHold;
            }
            // The resumed slot applied to the first own zone only; the next own zone meets the
            // other object's shapes from the start.
            from = NextSlot(other, 0, true);
        }
        // For the next object the own slot returns to the first zone and the other side starts
        // over.
        c = (c & ~COL_k_CursorOwnZone) | (((c & COL_k_CursorFirstZone) >> 20) << 14) | COL_k_CursorFresh;
    }
    // A count of 256 does not fit the 8-bit index, so it is capped at 255 and cannot spill into
    // the slot fields.
    return ((c | COL_k_CursorDone) & ~(COL_k_CursorHold | COL_k_CursorIndex)) | std::min<uint32_t>(n, COL_k_CursorIndex);
}
