/*
 * Binds index buffers, vertex streams, vertex declarations and vertex shaders on the Direct3D 9
 * device, and creates three fixed vertex layouts for 2D drawing. Calls do nothing while there is
 * no driver or device; most use the global driver, while the shader call takes one from its
 * caller. The layouts are stored in the driver's declaration table and later bound by index, so
 * they must be created before they are selected.
 */
#include "engine/GraphicDRiVer/GDRV/GDRV_DeviceBinding.h"

#include "engine/GraphicDRiVer/GDRV/GDRV_Buffer.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_Driver.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_MeshFormats.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_Resources.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_ShaderHandle.h"
#include "platform/d3d9/d3d9.h"

namespace {

IDirect3DDevice9* devbindDevice() { return GDRV_g_pstDriver ? GDRV_g_pstDriver->m_pstDevice : nullptr; }

// Every element reads stream 0 with usage index 0, so a layout can hold only one element of each
// usage.
constexpr D3DVERTEXELEMENT9 devbindElement(WORD offset, BYTE type, BYTE usage) {
    return D3DVERTEXELEMENT9{0, offset, type, D3DDECLMETHOD_DEFAULT, usage, 0};
}
// POSITIONT marks positions already in screen space, which skip vertex processing. Four floats
// take 16 bytes, so the texture coordinates start at 16 and a vertex is 24 bytes.
constexpr D3DVERTEXELEMENT9 devbindScreenText[] = {devbindElement(0, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT),
                                                devbindElement(16, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD),
                                                D3DDECL_END()};
// Uses POSITION, so these vertices do go through vertex processing. The packed colour takes 4
// bytes at 16, which puts the coordinates at 20 and the vertex size at 28.
constexpr D3DVERTEXELEMENT9 devbindPicture[] = {devbindElement(0, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION),
                                             devbindElement(16, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR),
                                             devbindElement(20, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD),
                                             D3DDECL_END()};
constexpr D3DVERTEXELEMENT9 devbindShape2D[] = {devbindElement(0, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT),
                                             devbindElement(16, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR),
                                             D3DDECL_END()};

}  // namespace

void GDRV_fn_vSetIndexBuffer(const GDRV_st_BufferHandle* pstIndices) {
    IDirect3DDevice9* device = devbindDevice();
    if (device) device->SetIndices(GDRV_fn_pIndexBuffer(pstIndices));
}

void GDRV_fn_vSetVertexStream(uint32_t ulStream, const GDRV_st_BufferHandle* pstVertices, uint32_t ulOffset,
                              uint32_t ulStride) {
    IDirect3DDevice9* device = devbindDevice();
    if (!device) return;
    // A null handle unbinds the stream, and the offset and stride are ignored.
    if (!pstVertices) {
        device->SetStreamSource(ulStream, nullptr, 0, 0);
        return;
    }
    device->SetStreamSource(ulStream, GDRV_fn_pVertexBuffer(pstVertices), ulOffset, ulStride);
}

void GDRV_fn_vSetVertexDeclarationByIndex(uint32_t ulIndex) {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (!driver || !driver->m_pstDevice) return;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    // A missing table or an index past its end leaves the declaration null, and that null is still
    // passed to the device.
    if (driver->m_ppstVertexDeclarations && ulIndex < driver->m_uwVertexDeclarationCount)
        declaration = driver->m_ppstVertexDeclarations[ulIndex];
    driver->m_pstDevice->SetVertexDeclaration(declaration);
}

// A null handle unbinds the current vertex shader. The cast is unchecked, so the handle must hold
// a vertex shader.
void GDRV_fn_vSetVertexShader(GDRV_cl_Driver* pstDriver, const GDRV_st_ShaderHandle* pstHandle) {
    if (!pstDriver || !pstDriver->m_pstDevice) return;
    pstDriver->m_pstDevice->SetVertexShader(
        pstHandle ? static_cast<IDirect3DVertexShader9*>(pstHandle->m_poShader) : nullptr);
}

void GDRV_fn_vCreateScreenDeclarations() {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (!driver || !driver->m_pstDevice) return;
    // Only ever grows the table, and does so before the slots below are filled.
    if (driver->m_uwVertexDeclarationCount < GDRV_C_VertexDeclarationCount)
        GDRV_fn_vResizeVertexDeclarationTable(GDRV_C_VertexDeclarationCount);
    GDRV_fn_vCreateVertexDeclarationAt(GDRV_C_ScreenTextDeclaration, devbindScreenText);
    GDRV_fn_vCreateVertexDeclarationAt(GDRV_C_PictureDeclaration, devbindPicture);
    GDRV_fn_vCreateVertexDeclarationAt(GDRV_C_Shape2DDeclaration, devbindShape2D);
}
