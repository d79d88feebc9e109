/*
 * Reads triangle and vertex data out of PhysX meshes and answers small questions about collision
 * elements, bodies and shapes. The mesh getters read submesh 0, and the counts are 0 when the
 * array is absent, so a loop up to the count never touches a null pointer. The box query is built
 * on those getters. The shape functions answer a null shape with an identity pose or with false.
 */
#include "engine/simulation/physics/detail/PHY_MeshQueries.h"

#include "engine/simulation/collision2d/COL.h"
#include "engine/simulation/physics/detail/COL_CollisionMesh.h"
#include "engine/simulation/physics/detail/PHY_Actor.h"
#include "engine/simulation/physics/detail/PHY_DynamicsOps.h"
#include "engine/simulation/physics/detail/PHY_MeshEdges.h"
#include "engine/simulation/physics/detail/PHY_TriList.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "platform/physx/physx_api.h"

uint32_t PHY_fn_ulGetElementFlags(const COL_st_CollisionMesh* pstElement) {
    // The loader's first flag byte carries the area-impact bit.
    return pstElement ? pstElement->m_ucFlagA : 0;
}

uint32_t PHY_fn_ulGetMeshTriangleCount(const NxTriangleMesh* m) {
    return m && m->getBase(0, NX_ARRAY_TRIANGLES) ? m->getCount(0, NX_ARRAY_TRIANGLES) : 0;
}

uint32_t PHY_fn_ulGetMeshVertexCount(const NxTriangleMesh* m) {
    return m && m->getBase(0, NX_ARRAY_VERTICES) ? m->getCount(0, NX_ARRAY_VERTICES) : 0;
}

const uint32_t* PHY_fn_pGetMeshTriangles(const NxTriangleMesh* m) {
    return m ? static_cast<const uint32_t*>(m->getBase(0, NX_ARRAY_TRIANGLES)) : nullptr;
}

const float* PHY_fn_pGetMeshVertices(const NxTriangleMesh* m) {
    return m ? static_cast<const float*>(m->getBase(0, NX_ARRAY_VERTICES)) : nullptr;
}

// Fetches each base pointer once and asks for a count only where the array exists. The pointers
// are the mesh's own storage, not copies.
PHY_st_MeshArrays PHY_fn_stGetMeshArrays(const NxTriangleMesh* m) {
    if (!m) return {nullptr, 0, nullptr, 0};
    const auto* vertices = static_cast<const float*>(m->getBase(0, NX_ARRAY_VERTICES));
    const auto* triangles = static_cast<const uint32_t*>(m->getBase(0, NX_ARRAY_TRIANGLES));
    return {vertices, vertices ? m->getCount(0, NX_ARRAY_VERTICES) : 0, triangles,
            triangles ? m->getCount(0, NX_ARRAY_TRIANGLES) : 0};
}

// Compares bounding boxes only, so a slanted triangle can be reported although it misses the box
// itself. The scan stops at ulMax, so a result equal to ulMax may be incomplete.
uint32_t PHY_fn_ulQueryMeshTriangles(const NxTriangleMesh* m, const GEO_st_Box* box, uint32_t* out, uint32_t ulMax) {
    const uint32_t* tris = PHY_fn_pGetMeshTriangles(m);
    const float* verts = PHY_fn_pGetMeshVertices(m);
    if (!tris || !verts || !box || !out) return 0;
    const uint32_t triangles = PHY_fn_ulGetMeshTriangleCount(m), vertices = PHY_fn_ulGetMeshVertexCount(m);
    uint32_t n = 0;
    for (uint32_t t = 0; t < triangles && n < ulMax; ++t) {
        // The bounds start inverted so that the first corner replaces both: x values 1, 4 and 2
        // end as lo 1 and hi 4.
        float lo[3] = {3.4e38f, 3.4e38f, 3.4e38f}, hi[3] = {-3.4e38f, -3.4e38f, -3.4e38f};
        bool valid = true;
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t v = tris[3 * t + k];
            // One index out of range drops the whole triangle before its vertex is read.
            if (v >= vertices) {
                valid = false;
                break;
            }
            for (uint32_t a = 0; a < 3; ++a) {
                lo[a] = verts[3 * v + a] < lo[a] ? verts[3 * v + a] : lo[a];
                hi[a] = verts[3 * v + a] > hi[a] ? verts[3 * v + a] : hi[a];
            }
        }
        if (!valid) continue;
        // The comparisons are strict, so touching counts as overlap: a triangle whose lowest x is
        // 2 is kept for a box that ends at 2.
        if (lo[0] > box->stMax.x || hi[0] < box->stMin.x || lo[1] > box->stMax.y || hi[1] < box->stMin.y ||
            lo[2] > box->stMax.z || hi[2] < box->stMin.z)
            continue;
        out[n++] = t;
    }
    return n;
}

PHY_st_ActorRecord* PHY_fn_poGetCurrentBody(const PHY_st_DynamicsObject* d, uint32_t ulBody) {
    // The range test has to come before the narrowing, which would turn index 256 into body 0.
    return ulBody < PHY_fn_ucGetCurrentBodyCount(d) ? PHY_fn_pGetBodyInstance(d, uint8_t(ulBody)) : nullptr;
}

uint8_t PHY_fn_ucCurrentBodyCount(const PHY_st_DynamicsObject* d) { return d ? PHY_fn_ucGetCurrentBodyCount(d) : 0; }

void PHY_fn_vGetShapePose(const PHY_st_ActorRecord* pstShape, MATH_st_Matrix* pstOut) {
    if (!pstShape) {
        *pstOut = MATH_g_stIdentityMatrix;
        return;
    }
    PHY_fn_vGetActorPosition(pstShape, pstOut);
}

// Looks only at the actor's first shape and gives half lengths, as PhysX stores them. pstOut is
// left untouched when the result is false.
bool PHY_fn_bGetShapeBoxExtents(const PHY_st_ActorRecord* pstShape, MATH_st_Vector* pstOut) {
    const NxActor* actor = pstShape ? pstShape->m_poActor : nullptr;
    if (!actor || actor->getNbShapes() == 0) return false;
    NxBoxShape* box = actor->getShapes()[0]->isBox();
    if (!box) return false;
    const NxVec3 d = box->getDimensions();
    *pstOut = MATH_st_Vector{d.x, d.y, d.z};
    return true;
}
