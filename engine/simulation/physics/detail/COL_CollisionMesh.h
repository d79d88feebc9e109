#pragma once
// Collision meshes: triangle soups for static collision. The physics layer
// cooks a mesh's vertices and triangles into a layer mesh, after which only
// one material index per triangle is kept. A material index selects an
// entry of the mesh's material table, eight 16-bit parameter ids, so that a
// hit triangle names the parameters of its surface. Two 64-bit masks say
// which groups the mesh belongs to and which it collides with.
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/foundation/math/MATH.h"

class PHY_cl_TriList;
struct PRM_st_Record;

// A triangle before cooking: three vertex indexes, then its material index
// (the tag).
struct COL_st_MeshTriangle {
    uint16_t m_auwVertices[3];
    uint16_t m_uwMaterial;
};

// A material entry: eight parameter ids (0xFFFF none).
struct COL_st_MeshMaterial {
    uint16_t m_auwValues[8];
};

constexpr uint16_t COL_k_NoMaterialValue = 0xFFFF;

struct COL_st_CollisionMesh {
    uint16_t m_uwReferenceCount;
    uint8_t m_ucByteB;                 // the loader's; 0 after a reset
    uint8_t m_ucByteC;                 // the loader's; 0xFF after a reset
    uint16_t m_uwVertexCount;
    uint16_t m_uwTriangleCount;
    uint8_t m_ucFlagA;                 // bit 2 of the record's flag byte
    uint8_t m_ucFlagB;                 // bit 3 of the record's flag byte
    float* m_pfVertices;               // 3 per vertex; null after stripping
    // Before stripping COL_st_MeshTriangle[count]; after, uint16_t[count]
    // material indexes.
    void* m_pvTriangles;
    float* m_pfNormals;                // 3 per triangle; null after stripping
    BAS_st_Array<COL_st_MeshMaterial>* m_pstMaterials;   // engine heap
    PHY_cl_TriList* m_poTriList;       // the cooked layer mesh, the loader's resource
    void* m_pvLoaderData;              // kept by the loader
    uint64_t m_ullMembership;          // words W0, W1; 0 after a reset
    uint64_t m_ullCollision;           // words W2, W3; all ones after a reset
    // Ours, after the fields above: whether the triangles are the stripped
    // material indexes.
    uint8_t m_ucStripped;
};

// A mesh on the engine heap, reset, reference count 0.
COL_st_CollisionMesh* COL_fn_pstNewCollisionMesh();
// Frees the arrays and the material table and then the record.
void COL_fn_vFreeCollisionMesh(COL_st_CollisionMesh* mesh);
// Counts and flag bytes 0, byte C 0xFF, the arrays freed and their pointers
// null, a new empty material table, no layer mesh (the list is the loader's
// and is not released here), membership 0 and collision all ones.
void COL_fn_vResetCollisionMesh(COL_st_CollisionMesh* mesh);
// After cooking: the triangles become their material indexes; the old
// triangles, the normals and the vertices are freed.
void COL_fn_vStripCookedMesh(COL_st_CollisionMesh* mesh);
// The box of the layer mesh's vertices when the mesh has one, else of its
// own vertices; left empty (min 3.4028235e38, max -3.4028235e38) when it
// has neither.
void COL_fn_vGetCollisionMeshBox(const COL_st_CollisionMesh* mesh, GEO_st_Box* out);

// Material lookups. An index at or past the table's count takes the last
// entry; an empty table, a triangle past the count or a mesh in the other
// state (stripped or not) gives no entry (null, value 0xFFFF).
uint16_t COL_fn_uwGetTriangleMaterialIndex(const COL_st_CollisionMesh* mesh, uint32_t triangle);
const COL_st_MeshMaterial* COL_fn_pGetMaterialEntry(const COL_st_CollisionMesh* mesh, uint32_t material);
const COL_st_MeshMaterial* COL_fn_pGetTriangleMaterial(const COL_st_CollisionMesh* mesh, uint32_t triangle);
// Value k of the triangle's entry; k above 7 reads value 7.
uint16_t COL_fn_uwGetTriangleMaterialValue(const COL_st_CollisionMesh* mesh, uint32_t triangle, uint32_t value);
// Before stripping: value 0 of the entry of the triangle's tag.
uint16_t COL_fn_uwGetRawTriangleMaterialValue(const COL_st_CollisionMesh* mesh, uint32_t triangle);
// The world's parameter record named by value k of the triangle's entry;
// null without a world manager or such a record.
PRM_st_Record* COL_fn_pGetTriangleParameters(const COL_st_CollisionMesh* mesh, uint32_t triangle, uint32_t value);

// Masks: both words at once; the bits under a mask (value | old & ~mask);
// read; whether any bit of a value is set. And the two ORs of masks.
void COL_fn_vSetMembershipMask(COL_st_CollisionMesh* mesh, uint32_t low, uint32_t high);
void COL_fn_vSetCollisionMask(COL_st_CollisionMesh* mesh, uint32_t low, uint32_t high);
void COL_fn_vSetMembershipBits(COL_st_CollisionMesh* mesh, uint64_t value, uint64_t mask);
void COL_fn_vSetCollisionBits(COL_st_CollisionMesh* mesh, uint64_t value, uint64_t mask);
void COL_fn_vGetMembershipMask(const COL_st_CollisionMesh* mesh, uint32_t* low, uint32_t* high);
void COL_fn_vGetCollisionMask(const COL_st_CollisionMesh* mesh, uint32_t* low, uint32_t* high);
bool COL_fn_bTestMembership(const COL_st_CollisionMesh* mesh, uint64_t bits);
bool COL_fn_bTestCollision(const COL_st_CollisionMesh* mesh, uint64_t bits);
inline uint64_t COL_fn_ullOrMasks(uint64_t a, uint64_t b) { return a | b; }
inline void COL_fn_vOrMaskInPlace(uint64_t* mask, uint64_t bits) { *mask |= bits; }

// Relocation step: the three arrays, the material table with its data and
// the layer-mesh handle.
void COL_fn_vRelocateCollisionMesh(COL_st_CollisionMesh* mesh);
