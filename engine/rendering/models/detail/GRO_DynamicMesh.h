#pragma once
// Meshes whose vertices the CPU writes again every frame (the soft objects
// of physics): a one-element triangle list in a dynamic vertex buffer, with
// its index buffer and a one-element model over it. Physics reaches these
// through its mesh table (VRL_st_MeshServices), filled at start-up, and keeps
// the model and mesh only as handles.
#include <cstdint>

class GRO_cl_Mesh;
struct GRO_st_Model;

// The mesh (`vertices` vertices of `vertexSize` bytes, `indices` 16-bit
// indices, one element drawing them all) and its model, each with one
// reference; the model through pstModel. A buffer the driver refuses stays
// null, and the mesh draws nothing.
GRO_cl_Mesh* GRO_fn_pstCreateDynamicMesh(uint32_t ulVertices, uint32_t ulVertexSize, uint32_t ulIndices,
                                         GRO_st_Model** ppstModel);
// 0 for no mesh.
uint32_t GRO_fn_ulDynamicMeshVertexCount(const GRO_cl_Mesh* pstMesh);
// The vertex (or index) buffer locked whole for writing; null without a mesh,
// a buffer or a device, or when the lock is refused. Unlock only after a
// lock that answered an address.
void* GRO_fn_pvLockDynamicMesh(GRO_cl_Mesh* pstMesh, bool bIndices);
void GRO_fn_vUnlockDynamicMesh(GRO_cl_Mesh* pstMesh, bool bIndices);
// The driver's device loss and reset callbacks; false without a driver.
bool GRO_fn_bRegisterDynamicMeshReset(void (*pfnLost)(void*, void*), void (*pfnReset)(void*, void*), void* pvFirst);
void GRO_fn_vUnregisterDynamicMeshReset(void (*pfnLost)(void*, void*), void (*pfnReset)(void*, void*), void* pvFirst);
// A lost device takes the vertex buffer; after the reset a new one is made.
// True when the mesh had none (its vertices are to be written again).
void GRO_fn_vDropDynamicMeshVertices(GRO_cl_Mesh* pstMesh);
bool GRO_fn_bRestoreDynamicMeshVertices(GRO_cl_Mesh* pstMesh);
