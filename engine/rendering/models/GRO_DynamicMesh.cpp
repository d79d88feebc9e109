/*
 * Builds one-element triangle meshes, each wrapped in a one-entry model, whose buffers are filled
 * through lock and unlock. Creation records the vertex count and size in the mesh, and a restore
 * sizes the new vertex buffer from those fields. Around a device reset the vertices are dropped
 * first, then restored, then written again, since a new buffer holds none of the old contents.
 */
#include "engine/rendering/models/detail/GRO_DynamicMesh.h"

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/models/detail/GRO_Model.h"
#include "engine/rendering/models/detail/GRO_ModelElement.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"

namespace {

constexpr uint8_t kDynamicMeshTriangleList = 4;   // D3DPT_TRIANGLELIST

// The reference added here is the one GRO_fn_vDropDynamicMeshVertices gives back.
GDRV_st_BufferHandle* DynamicMeshVertexBuffer(uint32_t vertices, uint32_t vertexSize) {
    GDRV_st_BufferHandle* h =
        GDRV_fn_pstCreateVertexBuffer(vertices * vertexSize, GDRV_C_BufferDynamic | GDRV_C_BufferWriteOnly);
    if (h) GDRV_fn_vAddBufferRef(h);
    return h;
}

}  // namespace

GRO_cl_Mesh* GRO_fn_pstCreateDynamicMesh(uint32_t vertices, uint32_t vertexSize, uint32_t indices,
                                         GRO_st_Model** model) {
    GRO_cl_Mesh* mesh = GRO_fn_pstCreateMesh(1);
    GRO_fn_vAddMeshRef(mesh);
    // The mesh keeps the size in 8 bits and the count in 16, so a vertex may take at most 255
    // bytes and a mesh 65535 vertices.
    mesh->m_ucVertexSize = uint8_t(vertexSize);
    mesh->m_uwVertexCount = uint16_t(vertices);
    mesh->m_pstVertexBuffer = DynamicMeshVertexBuffer(vertices, vertexSize);
    mesh->m_pstIndexBuffer = GDRV_fn_poCreateIndexBuffer(indices, 0);
    if (mesh->m_pstIndexBuffer) GDRV_fn_vAddBufferRef(mesh->m_pstIndexBuffer);
    GRO_st_MeshElement& e = mesh->element(0);
    e.m_uwFirstVertex = 0;
    e.m_uwVertexCount = uint16_t(vertices);
    e.m_uwStartIndex = 0;
    // Three indices make a triangle: 36 indices give 12 primitives.
    e.m_uwPrimitiveCount = uint16_t(indices / 3);
    e.m_ucPrimitiveType = kDynamicMeshTriangleList;
    e.m_ucMaterialSlot = 0;

    GRO_st_Model* m = GRO_fn_pstCreateModel(1);
    GRO_fn_vAddModelRef(m);
    GRO_fn_vInitModelElement(&m->pstElements()[0], mesh, 1);
    m->m_pstMesh = mesh;
    *model = m;
    return mesh;
}

uint32_t GRO_fn_ulDynamicMeshVertexCount(const GRO_cl_Mesh* mesh) { return mesh ? mesh->m_uwVertexCount : 0; }

// Offset and size of 0 lock the whole buffer. Null means that nothing is locked, so
// GRO_fn_vUnlockDynamicMesh may follow only a non-null result, with the same indices value.
void* GRO_fn_pvLockDynamicMesh(GRO_cl_Mesh* mesh, bool indices) {
    if (!mesh) return nullptr;
    GDRV_st_BufferHandle* h = indices ? mesh->m_pstIndexBuffer : mesh->m_pstVertexBuffer;
    void* data = nullptr;
    if (indices) {
        IDirect3DIndexBuffer9* ib = GDRV_fn_pIndexBuffer(h);
        if (!ib || FAILED(ib->Lock(0, 0, &data, GDRV_fn_ulBufferLockFlags(h, false)))) return nullptr;
    } else {
        IDirect3DVertexBuffer9* vb = GDRV_fn_pVertexBuffer(h);
        if (!vb || FAILED(vb->Lock(0, 0, &data, GDRV_fn_ulBufferLockFlags(h, false)))) return nullptr;
    }
    return data;
}

void GRO_fn_vUnlockDynamicMesh(GRO_cl_Mesh* mesh, bool indices) {
    if (indices) GDRV_fn_pIndexBuffer(mesh->m_pstIndexBuffer)->Unlock();
    else GDRV_fn_pVertexBuffer(mesh->m_pstVertexBuffer)->Unlock();
}

bool GRO_fn_bRegisterDynamicMeshReset(void (*lost)(void*, void*), void (*reset)(void*, void*), void* first) {
    // Without a driver nothing is registered and the result is false.
    return GDRV_g_pstDriver && GDRV_fn_pRegisterResetCallbacks(lost, reset, first, nullptr);
}

void GRO_fn_vUnregisterDynamicMeshReset(void (*lost)(void*, void*), void (*reset)(void*, void*), void* first) {
    GDRV_fn_bUnregisterResetCallbacks(lost, reset, first, nullptr);
}

void GRO_fn_vDropDynamicMeshVertices(GRO_cl_Mesh* mesh) {
    if (!mesh) return;
    GDRV_fn_vReleaseVertexBuffer(mesh->m_pstVertexBuffer);
    // The null field is what lets GRO_fn_bRestoreDynamicMeshVertices create a new buffer.
    mesh->m_pstVertexBuffer = nullptr;
}

bool GRO_fn_bRestoreDynamicMeshVertices(GRO_cl_Mesh* mesh) {
    if (!mesh || mesh->m_pstVertexBuffer) return false;
    mesh->m_pstVertexBuffer = DynamicMeshVertexBuffer(mesh->m_uwVertexCount, mesh->m_ucVertexSize);
    return true;
}
