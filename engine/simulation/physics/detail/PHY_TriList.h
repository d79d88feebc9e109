#pragma once
// Triangle lists: collision geometry that is not a primitive, loaded from
// records of type 3181 with the physics layer's cooked mesh beside them, and
// turned into a triangle or convex mesh wrapped in the shape description
// that shapes are made from.
//
// Stored form of a record (the entry's data after its key head: u32 count n,
// n u32 keys), little-endian, offsets counted from the start of the body:
//   u32 cooked offset, u16 vertex count, u16 triangle count, u8 convex,
//   u8 double-sided, 2 spare bytes, u32 vertices offset, u32 triangles
//   offset, u32 cooked size, u32 material-list offset, u32 0 (the list slot);
//   vertices: three f32 each; triangles: three u16 vertex indexes and the u16
//   slot in the material list; material list: u32 entries offset, u32 spare,
//   u32 entry count; entries: 16 bytes, the first u16 the id of a
//   physics-material parameter record; the cooked stream: cooked size bytes.
// Every offset and count is checked against the body, every vertex index
// against the vertex count and every material slot against the entry count.
#include <cstdint>

#include "engine/simulation/physics/detail/PHY_ReadStream.h"
#include "platform/physx/physx_api.h"
#include "engine/foundation/bigfile/BIG.h"

constexpr uint16_t PHY_k_TriListType = 3181;
constexpr uint32_t PHY_k_TriListHeaderSize = 32;
constexpr uint32_t PHY_k_TriListEntrySize = 16;
constexpr uint32_t PHY_k_TriListMaterialListSize = 12;
constexpr uint16_t PHY_k_MaterialCacheSize = 512;

class PHY_cl_TriList;
class LOA_cl_Record;
struct PHY_st_MeshEdges;

// The record as the reader builds it: one engine-heap block.
struct PHY_st_TriListRecord {
    uint16_t m_uwVertexCount;
    uint16_t m_uwTriangleCount;
    uint8_t m_ucConvex;
    uint8_t m_ucDoubleSided;
    float* m_pfVertices;             // 3 per vertex
    uint16_t* m_puwTriangles;        // 4 per triangle: three vertices, material slot
    uint16_t* m_puwMaterialIds;      // one per material-list entry
    uint32_t m_ulMaterialCount;
    const uint8_t* m_pucCooked;      // the cooked stream, inside the entry's data; null once loaded
    uint32_t m_ulCookedSize;
    PHY_cl_TriList* m_poTriList;
};

class PHY_cl_TriList {
public:
    // Null while no mesh could be made.
    NxShapeDesc* po_ShapeDesc;
    void* pv_TriangleData;
    void* pv_VertexData;
    uint32_t ul_IndexCount;          // three times the triangle count
    uint32_t ul_VertexCount;
    uint8_t uc_Kind;                 // 1 convex, 0 triangle mesh
    uint8_t auc_Spare[3];
    // Ours, after the fields above: the record the list was made from.
    PHY_st_TriListRecord* pst_Record;
    // A triangle mesh's edge table (PHY_MeshEdges.h), built with the mesh.
    PHY_st_MeshEdges* pst_Edges;
};

// The two tests of a single material: every list entry has the first one's
// id; every triangle's entry has triangle 0's id.
extern bool PHY_g_bTriListTestMaterialList;
extern bool PHY_g_bTriListTestTriangles;

// The record of an opened entry; null with a message when it is damaged.
// Its cooked pointer points into the entry's bytes.
PHY_st_TriListRecord* PHY_fn_pReadTriListRecord(const LOA_cl_Record& roRecord);
// The loader of type 3181: reads, checks and builds the record, then the list.
void* PHY_fn_pLoadTriList(int32_t entry, const LOA_st_LoadContext& roContext);
// A list with a mesh made from the record's cooked stream.
PHY_cl_TriList* PHY_fn_pCreateTriList(int32_t entry, PHY_st_TriListRecord* record);
// Releases the mesh and description, forgets the list's loaded address and
// frees the list with its record.
void PHY_fn_vReleaseTriList(PHY_cl_TriList* list, PHY_st_TriListRecord* record);
// Collision bookkeeping of a new list (the collision-mesh side's).
void PHY_fn_vRegisterTriList(PHY_cl_TriList* list);

// The mesh description's data: the single-triangle rule applied, indexes
// widened, per-triangle materials only when the record uses several.
struct PHY_st_TriMeshData {
    uint32_t m_ulVertexCount;
    uint32_t m_ulTriangleCount;
    float* m_pfPoints;                // scratch stack
    uint32_t* m_pulIndexes;           // scratch stack
    uint16_t* m_puwMaterials;         // scratch stack; null for a single material
};
void PHY_fn_vBuildTriMeshData(const PHY_st_TriListRecord* record, PHY_st_TriMeshData* out);
void PHY_fn_vFreeTriMeshData(PHY_st_TriMeshData* data);

bool PHY_fn_bTriListSingleMaterial(const PHY_st_TriListRecord* record);
uint16_t PHY_fn_usTriListMaterial(const PHY_st_TriListRecord* record);
uint16_t PHY_fn_usMaterialIndexOfId(uint16_t id);
void PHY_fn_vClearMaterialIndexCache();
// Lookups of the id the cache answered without computing (for tests).
uint32_t PHY_fn_ulMaterialIndexComputations();
