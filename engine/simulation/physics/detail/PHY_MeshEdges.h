#pragma once
// The edges of a cooked triangle mesh, for walks that step from a triangle
// into the one across an edge (impact marks crossing their hit triangle).
//
// Two triangles share an edge when two of their corners lie at the same
// positions, whatever the vertex indices: a cooked mesh may repeat a point
// under several indices. The table answers, for an edge, the first triangle
// in index order holding it, which is what a scan of every triangle finds,
// without the scan.
#include <cstdint>

class NxTriangleMesh;

struct PHY_st_MeshEdge {
    uint64_t m_ullKey;        // the two corners' position ids, the lower first
    uint32_t m_ulTriangle;
    uint32_t m_ulEdge;        // 0-2: the edge from corner k to corner k + 1
};

struct PHY_st_MeshEdges {
    uint32_t m_ulVertexCount;
    uint32_t m_ulTriangleCount;   // every triangle was checked to name vertices below the count
    uint32_t m_ulEdgeCount;
    uint32_t* m_pulPositionIds;   // per vertex: the first vertex at the same position; ~0u for a NaN
    PHY_st_MeshEdge* m_pstEdges;  // by key, then triangle, then edge
    // The cooked mesh the table was built over (PHY_fn_pstBuildMeshEdgesOfMesh)
    // and its two arrays as the mesh gave them; null for a table built over
    // arrays alone. A cooked mesh never changes, so while an element's mesh
    // is this one its arrays are these.
    const NxTriangleMesh* m_poMesh;
    const float* m_pfVertices;
    const uint32_t* m_pulTriangles;
};

// The table of a mesh of `ulTriangleCount` triangles over `ulVertexCount`
// points (three floats each); null for an empty mesh or one whose triangles
// name vertices past the count. Free it with PHY_fn_vFreeMeshEdges.
PHY_st_MeshEdges* PHY_fn_pstBuildMeshEdges(const float* pfVertices, uint32_t ulVertexCount,
                                           const uint32_t* pulTriangles, uint32_t ulTriangleCount);
// The table of a cooked triangle mesh, over its own arrays, remembering the
// mesh and its arrays; null as above.
PHY_st_MeshEdges* PHY_fn_pstBuildMeshEdgesOfMesh(const NxTriangleMesh* poMesh);
void PHY_fn_vFreeMeshEdges(PHY_st_MeshEdges* pstEdges);
// The first triangle in index order other than `ulExclude` with an edge
// between the positions of vertices `ulA` and `ulB` (either order), and in
// `pulEdge` its first such edge; -1 when none.
int32_t PHY_fn_lFindEdgeNeighbour(const PHY_st_MeshEdges* pstEdges, uint32_t ulA, uint32_t ulB, uint32_t ulExclude,
                                  uint32_t* pulEdge);
