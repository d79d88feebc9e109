/*
 * Copies an object's collision shapes into one shared scratch area and places them there, and
 * reduces lists of hits to the few facts an object records. COL_fn_ulSelectWorkspaceShapes gathers
 * pointers to the flagged shapes and COL_fn_ulCopyWorkspaceShapes turns them into placed copies,
 * so selecting has to come first; the source shapes are not changed. The hit functions at the end
 * need no workspace. They work on the caller's array, where ucValid marks the entries that still
 * count, so merge before counting if near duplicates should count once.
 */
#include "engine/simulation/physics/detail/COL_ShapeWorkspace.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/detail/PHY_ObjectDynamics.h"

COL_st_ShapeWorkspace* COL_g_pstShapeWorkspace;

void COL_fn_vCreateShapeWorkspace() {
    // A second call keeps the existing workspace; replacing it would lose the only pointer to the
    // old buffers.
    if (COL_g_pstShapeWorkspace) return;
    auto* w = static_cast<COL_st_ShapeWorkspace*>(MEM_fn_pvAlloc(sizeof(COL_st_ShapeWorkspace)));
    std::memset(static_cast<void*>(w), 0, sizeof(*w));
    w->pstPrimitives =
        static_cast<COL_st_Primitive*>(MEM_fn_pvAlloc(COL_k_WorkspaceShapes * uint32_t(sizeof(COL_st_Primitive))));
    std::memset(static_cast<void*>(w->pstPrimitives), 0, COL_k_WorkspaceShapes * sizeof(COL_st_Primitive));
    w->pucSecond = static_cast<uint8_t*>(MEM_fn_pvAlloc(COL_k_WorkspaceSecondBytes));
    std::memset(w->pucSecond, 0, COL_k_WorkspaceSecondBytes);
    MATH_fn_vSetIdentity(&w->stMatrix);
    COL_g_pstShapeWorkspace = w;
}

void COL_fn_vDeleteShapeWorkspace() {
    COL_st_ShapeWorkspace* w = COL_g_pstShapeWorkspace;
    if (!w) return;
    MEM_fn_vFree(w->pstPrimitives);
    MEM_fn_vFree(w->pucSecond);
    MEM_fn_vFree(w);
    COL_g_pstShapeWorkspace = nullptr;
}

void COL_fn_vRelocateShapeWorkspace() {
    MEM_fn_vRelocate(COL_g_pstShapeWorkspace);
    // Read again from the global, because the call above may have given it a new address.
    COL_st_ShapeWorkspace* w = COL_g_pstShapeWorkspace;
    if (!MEM_fn_bShouldFollow(w) || !MEM_fn_bBeginRelocation(w)) return;
    MEM_fn_vRelocate(w->pstPrimitives);
    MEM_fn_vRelocate(w->pucSecond);
    // The selection points at the shapes of an object, which are not moved
    // by this step: it is only valid until the next heap compaction.
    w->ulSelectedCount = 0;
}

uint32_t COL_fn_ulSelectWorkspaceShapes(COL_st_ShapeWorkspace* w, const PHY_st_ShapeSet* set) {
    // Zeroed before the null test, so a null set also drops the previous object's selection.
    w->ulSelectedCount = 0;
    if (!set) return 0;
    for (uint32_t slot = 0; slot < set->m_ucShapeCount && w->ulSelectedCount < COL_k_WorkspaceShapes; ++slot) {
        COL_st_Primitive* shape = PHY_fn_pstGetShape(set, slot);
        // Pointers are stored, not copies, so the shapes must stay where they are until the copy
        // step has run.
        if (shape && (shape->m_uwFlags & COL_k_PrimInWorkspace)) w->apstSelected[w->ulSelectedCount++] = shape;
    }
    return w->ulSelectedCount;
}

void COL_fn_vGetUnscaledInverse(OBJ_cl_GameObject* o, MATH_st_Matrix* out) {
    MATH_fn_vSetIdentity(out);
    if (!o || !o->m_pvTransform) return;
    if (!(o->m_ulIdentity & OBJ_k_Id_Matrix)) {
        const MATH_st_Vector* p = OBJ_fn_pstPositionVector(o);
        // With no rotation the inverse is the negated position: an object at (2, 0, -5) gives (-2,
        // 0, 5).
        out->T = {-p->x, -p->y, -p->z};
        return;
    }
    // Works on a copy so that the object's own matrix keeps its scale. Dividing each axis row by
    // its length removes the scale: (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8). The
    // translation is not divided.
    MATH_st_Matrix m = *OBJ_fn_pstMatrix(o);
    for (MATH_st_Vector* row : {&m.X, &m.Y, &m.Z}) {
        const float length = std::sqrt(row->x * row->x + row->y * row->y + row->z * row->z);
        // A null row stays null: the inverse of such a matrix is the identity.
        if (length > 0.0f) *row = {row->x / length, row->y / length, row->z / length};
    }
    MATH_fn_vInvertMatrix(out, &m);
}

namespace {

MATH_st_Vector wsPlace(const MATH_st_Matrix* m, const float* p) {
    MATH_st_Vector in{p[0], p[1], p[2]}, out;
    MATH_fn_vTransformPoint(&out, m, &in);
    return out;
}

void wsStore(float* p, const MATH_st_Vector& v) {
    p[0] = v.x;
    p[1] = v.y;
    p[2] = v.z;
}

}  // namespace

uint32_t COL_fn_ulCopyWorkspaceShapes(COL_st_ShapeWorkspace* w, const MATH_st_Matrix* placement, float radiusScale) {
    const MATH_st_Matrix* m = placement ? placement : &MATH_g_stIdentityMatrix;
    // Separate write positions: a sphere adds one centre, a segment or capsule two ends, both
    // packed without gaps. For sphere, capsule, sphere the centres 0 and 1 belong to shapes 0 and
    // 2, and the ends 0 and 1 to shape 1.
    uint32_t ends = 0, centres = 0;
    for (uint32_t i = 0; i < w->ulSelectedCount && i < COL_k_WorkspaceShapes; ++i) {
        COL_st_Primitive* p = &w->pstPrimitives[i];
        *p = *w->apstSelected[i];
        p->m_uwReferenceCount = 0;   // a scratch copy: nobody holds it
        float* g = p->m_afGeometry;
        const bool ends2 = p->m_ucKind == COL_k_PrimSegment || p->m_ucKind == COL_k_PrimCapsule;
        // Must precede the switch, which places whatever end points the primitive then holds.
        if (ends2 && (p->m_uwFlags & COL_k_PrimOnBone)) {
            COL_fn_vResetPrimitive(p);
            p->m_ucSecondBone = p->m_ucBone;
        }
        switch (p->m_ucKind) {
            case COL_k_PrimPoint:
                wsStore(g, wsPlace(m, g));
                break;
            case COL_k_PrimSphere:
                wsStore(g, wsPlace(m, g));
                g[3] *= radiusScale;
                w->astSphereCentres[centres++] = {g[0], g[1], g[2]};
                break;
            case COL_k_PrimSegment:
            case COL_k_PrimCapsule: {
                const MATH_st_Vector a = wsPlace(m, g), b = wsPlace(m, g + 3);
                wsStore(g, a);
                wsStore(g + 3, b);
                w->astSegmentEnds[ends++] = a;
                w->astSegmentEnds[ends++] = b;
                break;
            }
            case COL_k_PrimOrientedBox: {
                MATH_st_Matrix local;
                std::memcpy(&local, g + 3, sizeof(local));
                MATH_st_Matrix world;
                // Moves only the box's matrix, which starts at g[3]; the three floats before it
                // stay as copied.
                MATH_fn_vMulMatrix(&world, &local, m);
                std::memcpy(g + 3, &world, sizeof(world));
                break;
            }
            default:
                break;
        }
    }
    return w->ulSelectedCount < COL_k_WorkspaceShapes ? w->ulSelectedCount : COL_k_WorkspaceShapes;
}

// ---- Hits and impacts ----------------------------------------------------------------------------

uint32_t COL_fn_ulMergeHits(COL_st_Hit* hits, uint32_t count) {
    // Two hits count as one when the dot product of their directions exceeds 0.95, about 18
    // degrees for unit vectors. The lower ucPriority survives and a tie keeps the earlier hit:
    // priorities 2 then 1 clear the first. Cleared entries stay in the array, so later readers
    // must test ucValid.
    for (uint32_t i = 0; i < count; ++i) {
        for (uint32_t j = i + 1; j < count && hits[i].ucValid; ++j) {
            if (!hits[j].ucValid) continue;
            const MATH_st_Vector& a = hits[i].stDirection;
            const MATH_st_Vector& b = hits[j].stDirection;
            if (a.x * b.x + a.y * b.y + a.z * b.z <= 0.95f) continue;
            if (hits[j].ucPriority < hits[i].ucPriority) hits[i].ucValid = 0;
            else hits[j].ucValid = 0;
        }
    }
    uint32_t valid = 0;
    for (uint32_t i = 0; i < count; ++i) valid += hits[i].ucValid ? 1 : 0;
    return valid;
}

void COL_fn_vCountImpacts(OBJ_cl_GameObject* o, const COL_st_Hit* hits, uint32_t count) {
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_CollisionInfo) || !o->m_pstExtended) return;
    OBJ_st_CollisionInfo* info = o->m_pstExtended->pstCollisionInfo;
    if (!info) return;
    for (uint32_t i = 0; i < count; ++i) {
        const COL_st_Hit& h = hits[i];
        if (!h.ucValid) continue;
        if (info->ucFlagB & 0x02) {
            // Finds the first threshold the strength exceeds, so they need descending order. With
            // 100, 50, 20, 5 a strength of 30 lands in counter 2, while 3 exceeds none and lands
            // in counter 4.
            uint32_t counter = 0;
            while (counter < 4 && !(h.fStrength > info->afImpactThresholds[counter])) ++counter;
            // Stops at the 16-bit maximum instead of wrapping to zero.
            if (info->auwCounters[counter] != 0xFFFF) ++info->auwCounters[counter];
        }
        if (info->ucFlagB & 0x20) {
            bool held = false;
            for (uint32_t k = 0; k < info->ucImpactKindCount && k < 3; ++k) held |= info->aucImpactKinds[k] == h.ucKind;
            if (!held && info->ucImpactKindCount < 3) info->aucImpactKinds[info->ucImpactKindCount++] = h.ucKind;
        }
    }
}

float COL_fn_fLargestHitValue(const COL_st_Hit* hits, uint32_t count) {
    bool any = false;
    float largest = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        if (!hits[i].ucValid) continue;
        // The first valid hit is taken whatever its sign, so -4 and -2 give -2 and not the
        // starting 0.
        if (!any || hits[i].fSecond > largest) largest = hits[i].fSecond;
        any = true;
    }
    return largest;
}

bool COL_fn_bHitsMixKinds(const COL_st_Hit* hits, uint32_t count) {
    // -1 marks that no valid hit has been seen yet; with one valid hit or none the answer is
    // false.
    int first = -1;
    for (uint32_t i = 0; i < count; ++i) {
        if (!hits[i].ucValid) continue;
        if (first < 0) first = hits[i].ucKind;
        else if (hits[i].ucKind != first) return true;
    }
    return false;
}
