/*
 * Binds index buffers, vertex streams, vertex declarations and vertex shaders on the Direct3D 9
 * device. Each call first checks that a driver and its device exist and does nothing otherwise.
 * The vertex shader call takes its driver as an argument; the others go through the global one.
 */
#include "engine/rendering/driver/detail/GDRV_DeviceBinding.h"

#include "engine/rendering/driver/detail/GDRV_Buffer.h"
#include "engine/rendering/driver/detail/GDRV_Driver.h"
#include "engine/rendering/driver/detail/GDRV_MeshFormats.h"
#include "engine/rendering/driver/detail/GDRV_Resources.h"
#include "engine/rendering/driver/detail/GDRV_ShaderHandle.h"
#include "platform/d3d9/d3d9_api.h"

namespace {

IDirect3DDevice9* devbindDevice() { return GDRV_g_pstDriver ? GDRV_g_pstDriver->m_pstDevice : nullptr; }

}  // namespace

void GDRV_fn_vSetIndexBuffer(const GDRV_st_BufferHandle* pstIndices) {
    IDirect3DDevice9* device = devbindDevice();
    if (device) device->SetIndices(GDRV_fn_pIndexBuffer(pstIndices));
}

void GDRV_fn_vSetVertexStream(uint32_t ulStream, const GDRV_st_BufferHandle* pstVertices, uint32_t ulOffset,
                              uint32_t ulStride) {
    IDirect3DDevice9* device = devbindDevice();
    if (!device) return;
    // A null handle unbinds the stream; offset and stride then go in as 0, whatever the caller
    // passed.
    if (!pstVertices) {
        device->SetStreamSource(ulStream, nullptr, 0, 0);
        return;
    }
    device->SetStreamSource(ulStream, GDRV_fn_pVertexBuffer(pstVertices), ulOffset, ulStride);
}

void GDRV_fn_vSetVertexDeclarationByIndex(uint32_t ulIndex) {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (!driver || !driver->m_pstDevice) return;
    // With no table, an index past its end or an empty entry, the declaration set before stays in
    // force.
    if (!driver->m_ppstVertexDeclarations || ulIndex >= driver->m_uwVertexDeclarationCount) return;
    IDirect3DVertexDeclaration9* declaration = driver->m_ppstVertexDeclarations[ulIndex];
    if (declaration) driver->m_pstDevice->SetVertexDeclaration(declaration);
}

void GDRV_fn_vSetVertexShader(GDRV_cl_Driver* pstDriver, const GDRV_st_ShaderHandle* pstHandle) {
    if (!pstDriver || !pstDriver->m_pstDevice) return;
    pstDriver->m_pstDevice->SetVertexShader(
        pstHandle ? static_cast<IDirect3DVertexShader9*>(pstHandle->m_poShader) : nullptr);
}
