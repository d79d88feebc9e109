/*
 * Builds a sorted edge table for a triangle mesh and finds the triangle across an edge by binary
 * search. Vertices are first reduced to position ids, so triangles that hold separate copies of a
 * corner still count as joined. Each triangle then adds up to three records keyed by two ids
 * regardless of direction, and sorting brings the records of one edge together. The lookup maps
 * its vertex indices through the same ids and depends on that order.
 */
#include "engine/simulation/physics/detail/PHY_MeshEdges.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_map>

#include "engine/simulation/physics/detail/PHY_MeshQueries.h"

namespace {

constexpr uint32_t kNoPosition = ~0u;

struct PositionKey {
    uint32_t bits[3];
    bool operator==(const PositionKey& o) const { return std::memcmp(bits, o.bits, sizeof bits) == 0; }
};
struct PositionHash {
    size_t operator()(const PositionKey& k) const {
        uint64_t h = 1469598103934665603ull;
        for (uint32_t b : k.bits) h = (h ^ b) * 1099511628211ull;
        return size_t(h);
    }
};

// Positions compare as floats: -0 and +0 are one point, and a NaN matches
// nothing, itself included.
bool KeyOf(const float* p, PositionKey* key) {
    for (uint32_t a = 0; a < 3; ++a) {
        if (std::isnan(p[a])) return false;
        // Keys are compared and hashed by their bits, so -0 has to be rewritten as +0 or the two
        // would become different points.
        const float f = p[a] == 0.0f ? 0.0f : p[a];
        std::memcpy(&key->bits[a], &f, 4);
    }
    return true;
}

// The smaller id goes in the high half, so neighbours that walk an edge in opposite directions
// agree: (7, 2) and (2, 7) both give 2 << 32 | 7.
uint64_t EdgeKey(uint32_t a, uint32_t b) {
    return a < b ? (uint64_t(a) << 32) | b : (uint64_t(b) << 32) | a;
}

// Triangle and edge number break ties, which makes the order independent of how std::sort treats
// equal keys.
bool Before(const PHY_st_MeshEdge& x, const PHY_st_MeshEdge& y) {
    if (x.m_ullKey != y.m_ullKey) return x.m_ullKey < y.m_ullKey;
    if (x.m_ulTriangle != y.m_ulTriangle) return x.m_ulTriangle < y.m_ulTriangle;
    return x.m_ulEdge < y.m_ulEdge;
}

}  // namespace

PHY_st_MeshEdges* PHY_fn_pstBuildMeshEdges(const float* pfVertices, uint32_t ulVertexCount,
                                           const uint32_t* pulTriangles, uint32_t ulTriangleCount) {
    if (!pfVertices || !pulTriangles || ulTriangleCount == 0) return nullptr;
    for (uint32_t i = 0; i < 3 * ulTriangleCount; ++i)
        if (pulTriangles[i] >= ulVertexCount) return nullptr;
    auto* edges = new (std::nothrow) PHY_st_MeshEdges{};
    if (!edges) return nullptr;
    edges->m_ulVertexCount = ulVertexCount;
    edges->m_ulTriangleCount = ulTriangleCount;
    edges->m_pulPositionIds = new (std::nothrow) uint32_t[ulVertexCount];
    edges->m_pstEdges = new (std::nothrow) PHY_st_MeshEdge[size_t(ulTriangleCount) * 3];
    if (!edges->m_pulPositionIds || !edges->m_pstEdges) {
        // Either array may be null here, which delete[] accepts.
        PHY_fn_vFreeMeshEdges(edges);
        return nullptr;
    }
    std::unordered_map<PositionKey, uint32_t, PositionHash> first;
    first.reserve(ulVertexCount);
    for (uint32_t v = 0; v < ulVertexCount; ++v) {
        PositionKey key;
        // emplace keeps an existing entry, so the id is the lowest vertex index at that position:
        // if vertices 0 and 3 coincide, both get 0.
        edges->m_pulPositionIds[v] =
            KeyOf(pfVertices + 3 * size_t(v), &key) ? first.emplace(key, v).first->second : kNoPosition;
    }
    uint32_t n = 0;
    for (uint32_t t = 0; t < ulTriangleCount; ++t) {
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t a = edges->m_pulPositionIds[pulTriangles[3 * t + k]];
            const uint32_t b = edges->m_pulPositionIds[pulTriangles[3 * t + (k + 1) % 3]];
            // Edges with a NaN end are left out, so the final count can be below three per
            // triangle.
            if (a == kNoPosition || b == kNoPosition) continue;
            edges->m_pstEdges[n++] = {EdgeKey(a, b), t, k};
        }
    }
    edges->m_ulEdgeCount = n;
    std::sort(edges->m_pstEdges, edges->m_pstEdges + n, Before);
    return edges;
}

PHY_st_MeshEdges* PHY_fn_pstBuildMeshEdgesOfMesh(const NxTriangleMesh* poMesh) {
    const PHY_st_MeshArrays arrays = PHY_fn_stGetMeshArrays(poMesh);
    PHY_st_MeshEdges* edges = PHY_fn_pstBuildMeshEdges(arrays.m_pfVertices, arrays.m_ulVertexCount,
                                                       arrays.m_pulTriangles, arrays.m_ulTriangleCount);
    if (edges) {
        // These pointers are borrowed from the mesh, and freeing the table leaves them alone.
        edges->m_poMesh = poMesh;
        edges->m_pfVertices = arrays.m_pfVertices;
        edges->m_pulTriangles = arrays.m_pulTriangles;
    }
    return edges;
}

void PHY_fn_vFreeMeshEdges(PHY_st_MeshEdges* pstEdges) {
    if (!pstEdges) return;
    delete[] pstEdges->m_pulPositionIds;
    delete[] pstEdges->m_pstEdges;
    delete pstEdges;
}

// Returns the lowest-numbered triangle on the edge other than ulExclude, or -1. If triangles 2, 5
// and 9 share it, excluding 2 gives 5. pulEdge is written only on success.
int32_t PHY_fn_lFindEdgeNeighbour(const PHY_st_MeshEdges* e, uint32_t ulA, uint32_t ulB, uint32_t ulExclude,
                                  uint32_t* pulEdge) {
    if (!e || ulA >= e->m_ulVertexCount || ulB >= e->m_ulVertexCount) return -1;
    const uint32_t a = e->m_pulPositionIds[ulA], b = e->m_pulPositionIds[ulB];
    if (a == kNoPosition || b == kNoPosition) return -1;
    const uint64_t key = EdgeKey(a, b);
    const PHY_st_MeshEdge* begin = e->m_pstEdges;
    const PHY_st_MeshEdge* end = begin + e->m_ulEdgeCount;
    const PHY_st_MeshEdge* it = std::lower_bound(begin, end, key,
                                                 [](const PHY_st_MeshEdge& x, uint64_t k) { return x.m_ullKey < k; });
    for (; it != end && it->m_ullKey == key; ++it) {
        if (it->m_ulTriangle == ulExclude) continue;
        if (pulEdge) *pulEdge = it->m_ulEdge;
        return int32_t(it->m_ulTriangle);
    }
    return -1;
}
