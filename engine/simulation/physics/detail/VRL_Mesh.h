#pragma once
// Building and drawing Verlet soft objects: the sheet and rope builders that
// place the particles and write their flags and constraints, and the meshes
// (a grid of two-sided cells, or a tube around the rope) rebuilt after each
// step into the mesh's vertex buffer.
#include <cstdint>

#include "engine/simulation/physics/detail/VRL_Pool.h"

// The meshes belong to the rendering side: physics writes the vertices and
// indices into the buffers it locks through this table and holds the model
// and the mesh only as handles. The program fills it at start-up
// (engine/program/exe); an empty entry answers "no mesh" and does nothing.
// The table's fields, each declared once as X(T, return type, field,
// parameters).
#define VRL_MESH_SERVICES(X, T)                                                                                       \
    /* A one-element triangle-list mesh of `vertices` vertices of                                                     \
       `vertexSize` bytes and `indices` 16-bit indices in dynamic buffers,                                            \
       and a model over it (through `model`), each counted once. */                                                   \
    X(T, GRO_cl_Mesh*, m_pfnCreateMesh,                                                                               \
      (uint32_t vertices, uint32_t vertexSize, uint32_t indices, GRO_st_Model** model))                               \
    /* The mesh's vertex count; 0 for no mesh. */                                                                     \
    X(T, uint32_t, m_pfnVertexCount, (const GRO_cl_Mesh* mesh))                                                       \
    /* The vertex (or index) buffer locked for writing, or null (no mesh,                                             \
       buffer or device, a refused lock); unlocked after a lock that answered. */                                     \
    X(T, void*, m_pfnLock, (GRO_cl_Mesh* mesh, bool indices))                                                         \
    X(T, void, m_pfnUnlock, (GRO_cl_Mesh* mesh, bool indices))                                                        \
    /* Counted references and the relocation steps of models and meshes. */                                           \
    X(T, void, m_pfnAddModelRef, (GRO_st_Model* model))                                                               \
    X(T, void, m_pfnReleaseModel, (GRO_st_Model* model))                                                              \
    X(T, void, m_pfnReleaseMesh, (GRO_cl_Mesh* mesh))                                                                 \
    X(T, void, m_pfnRelocateModel, (GRO_st_Model* model))                                                             \
    X(T, void, m_pfnRelocateMesh, (GRO_cl_Mesh* mesh))                                                                \
    /* The driver's device loss and reset callbacks (false without a                                                  \
       driver); on loss the vertex buffer goes, after the reset a new one                                             \
       comes (true when the mesh had none, so its vertices are written again). */                                     \
    X(T, bool, m_pfnRegisterReset, (void (*lost)(void*, void*), void (*reset)(void*, void*), void* first))            \
    X(T, void, m_pfnUnregisterReset, (void (*lost)(void*, void*), void (*reset)(void*, void*), void* first))          \
    X(T, void, m_pfnDropVertices, (GRO_cl_Mesh* mesh))                                                                \
    X(T, bool, m_pfnRestoreVertices, (GRO_cl_Mesh* mesh))

struct VRL_st_MeshServices {
#define VRL_MESH_SERVICE_FIELD(T, type, field, params) type(*field) params;
    VRL_MESH_SERVICES(VRL_MESH_SERVICE_FIELD, VRL_st_MeshServices)
#undef VRL_MESH_SERVICE_FIELD
};
extern const VRL_st_MeshServices VRL_k_stDefaultMeshServices;
extern VRL_st_MeshServices VRL_g_stMeshServices;

// The vertex the soft objects write: position, normal, colour, two texture
// coordinate pairs and a tangent (56 bytes).
struct VRL_st_Vertex {
    float m_afPosition[3];
    float m_afNormal[3];
    uint32_t m_ulColour;
    float m_afTexCoord0[2];
    float m_afTexCoord1[2];
    float m_afTangent[3];
};
static_assert(sizeof(VRL_st_Vertex) == 56, "the rendering layer's 56-byte vertex");

constexpr uint32_t VRL_k_RingVertices = 10;
constexpr float VRL_k_RingStep = 0.62831855f;

void VRL_fn_vBuildSheet(VRL_st_SoftObject* pstObject);
void VRL_fn_vBuildRope(VRL_st_SoftObject* pstObject);

// Mesh, buffers and model of the object, attached to the owner's visual;
// nothing for an object without particles.
void VRL_fn_vCreateMesh(VRL_st_SoftObject* pstObject);
void VRL_fn_vCreateRopeMesh(VRL_st_SoftObject* pstObject);
// The vertices from the current positions, and the bounding box.
void VRL_fn_vUpdateSheetMesh(VRL_st_SoftObject* pstObject);
void VRL_fn_vUpdateRopeMesh(VRL_st_SoftObject* pstObject);
// Whichever of the two the object is (one row: a rope).
void VRL_fn_vUpdateMesh(VRL_st_SoftObject* pstObject);
// The segment frame from p to q: cross axes scaled by the thickness, the
// third by the length, translation at p.
void VRL_fn_vSetSegmentFrame(MATH_st_Matrix* pstOut, const MATH_st_Vector* pstFrom, const MATH_st_Vector* pstTo,
                             float fThickness);
// Mesh, model and owner released (the owner draws what it drew before).
void VRL_fn_vReleaseMesh(VRL_st_SoftObject* pstObject);

// The driver's reset callbacks. Their first argument is the object's index
// in VRL_g_pstPool (not its address, which a compaction changes).
void VRL_fn_vOnDeviceLost(void* pvObject, void* pvUnused);
void VRL_fn_vOnDeviceReset(void* pvObject, void* pvUnused);
