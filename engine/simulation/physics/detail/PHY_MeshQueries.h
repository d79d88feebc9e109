#pragma once
// What the impact marks read of collision geometry: the cooked triangle mesh
// of an object's collision element (its triangles and vertex positions),
// the element's flags, the bodies of an object's current physics
// configuration and their poses, and a mesh's triangles near a box. Every
// accessor answers null or 0 for what is missing, never reads past a count.
#include <cstdint>

#include "engine/simulation/collision2d/COL.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/foundation/math/MATH.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/detail/COL_CollisionMesh.h"
#include "engine/simulation/physics/detail/PHY_MeshEdges.h"
#include "engine/simulation/physics/detail/PHY_TriList.h"
#include "platform/physx/physx_api.h"

class NxTriangleMesh;
struct COL_st_CollisionMesh;
struct OBJ_cl_GameObject;
struct PHY_st_ActorRecord;
struct PHY_st_DynamicsObject;

// The element of the object's collision model at that number; null without
// a collision object, a model or such an element. Inline, as the mesh look-up
// below: the impact adder asks for a mesh with every mark.
inline COL_st_CollisionMesh* PHY_fn_pstGetCollisionElement(const OBJ_cl_GameObject* o, uint32_t ulElement) {
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_CollisionObject) || !o->m_pstCollisionObject) return nullptr;
    const COL_st_CollisionModel* model = o->m_pstCollisionObject->pstModel;
    if (!model || !model->m_ppvEntries || ulElement >= model->m_uwEntryCount) return nullptr;
    return static_cast<COL_st_CollisionMesh*>(model->m_ppvEntries[ulElement]);
}
// The element's flags word: bit 0 when it receives area impacts.
uint32_t PHY_fn_ulGetElementFlags(const COL_st_CollisionMesh* pstElement);
// The element's cooked triangle mesh; null while it has none.
inline const NxTriangleMesh* PHY_fn_poGetElementMesh(const COL_st_CollisionMesh* pstElement) {
    if (!pstElement || !pstElement->m_poTriList || !pstElement->m_poTriList->po_ShapeDesc) return nullptr;
    const NxShapeDesc* desc = pstElement->m_poTriList->po_ShapeDesc;
    if (desc->getType() != NX_SHAPE_MESH) return nullptr;
    return static_cast<const NxTriangleMeshShapeDesc*>(desc)->meshData;
}
uint32_t PHY_fn_ulGetMeshTriangleCount(const NxTriangleMesh* poMesh);
uint32_t PHY_fn_ulGetMeshVertexCount(const NxTriangleMesh* poMesh);
// Three 32-bit vertex indices a triangle.
const uint32_t* PHY_fn_pGetMeshTriangles(const NxTriangleMesh* poMesh);
// Three floats a vertex.
const float* PHY_fn_pGetMeshVertices(const NxTriangleMesh* poMesh);
// The four above in one step, for callers that take a mesh per query.
struct PHY_st_MeshArrays {
    const float* m_pfVertices;
    uint32_t m_ulVertexCount;
    const uint32_t* m_pulTriangles;
    uint32_t m_ulTriangleCount;
};
PHY_st_MeshArrays PHY_fn_stGetMeshArrays(const NxTriangleMesh* poMesh);
// The cooked mesh of the object's collision element in one step: its arrays
// (as PHY_fn_stGetMeshArrays gives them for PHY_fn_poGetElementMesh of
// PHY_fn_pstGetCollisionElement) and the cooked list's edge table; all null
// and 0 when the element or its mesh is missing.
struct PHY_st_ElementMesh {
    PHY_st_MeshArrays m_stArrays;
    const PHY_st_MeshEdges* m_pstEdges;
};
inline PHY_st_ElementMesh PHY_fn_stGetElementMesh(const OBJ_cl_GameObject* o, uint32_t ulElement) {
    const COL_st_CollisionMesh* element = PHY_fn_pstGetCollisionElement(o, ulElement);
    const NxTriangleMesh* mesh = PHY_fn_poGetElementMesh(element);
    if (!mesh) return {{nullptr, 0, nullptr, 0}, nullptr};
    const PHY_st_MeshEdges* edges = element->m_poTriList->pst_Edges;
    // A table built over this very mesh holds the arrays the mesh would give.
    if (edges && edges->m_poMesh == mesh)
        return {{edges->m_pfVertices, edges->m_ulVertexCount, edges->m_pulTriangles, edges->m_ulTriangleCount}, edges};
    return {PHY_fn_stGetMeshArrays(mesh), edges};
}
// The indices of the mesh's triangles whose box overlaps the box, at most
// ulMax of them, in index order; their count.
uint32_t PHY_fn_ulQueryMeshTriangles(const NxTriangleMesh* poMesh, const GEO_st_Box* pstBox, uint32_t* pulOut,
                                     uint32_t ulMax);

// Body n of the current configuration; null when n is out of range.
PHY_st_ActorRecord* PHY_fn_poGetCurrentBody(const PHY_st_DynamicsObject* pstDynamics, uint32_t ulBody);
uint8_t PHY_fn_ucCurrentBodyCount(const PHY_st_DynamicsObject* pstDynamics);
// A body's rotation and global position; the identity without one.
void PHY_fn_vGetShapePose(const PHY_st_ActorRecord* pstShape, MATH_st_Matrix* pstOut);
// When the body's (first) shape is a box: true, with its half extents.
// False for any other shape or without an actor.
bool PHY_fn_bGetShapeBoxExtents(const PHY_st_ActorRecord* pstShape, MATH_st_Vector* pstOut);
