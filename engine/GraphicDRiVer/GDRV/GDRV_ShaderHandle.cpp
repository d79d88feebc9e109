/*
 * Makes, fills and releases the handles that own one Direct3D vertex or pixel shader. The exported
 * functions are thin pairs over shared helpers, and those that make a shader pass CreateVertex or
 * CreatePixel to choose the device call. Code arrives as function tokens or in a D3DX buffer,
 * which the call uses up. Handles start at count 0 and nothing here raises it, so that is left to
 * their holders.
 */
#include "engine/GraphicDRiVer/GDRV/GDRV_ShaderHandle.h"

#include <cstring>

#include "engine/GraphicDRiVer/GDRV/GDRV_Resources.h"
#include "engine/MEMory/MEM.h"
#include "platform/d3d9/d3dx.h"

namespace {

// Vertex and pixel handles differ only in the device call that makes the
// shader; everything else is shared.
typedef IUnknown* (*CreateShader)(const DWORD* function, uint32_t* size);
IUnknown* CreateVertex(const DWORD* function, uint32_t* size) { return GDRV_fn_pCreateVertexShader(function, size); }
IUnknown* CreatePixel(const DWORD* function, uint32_t* size) { return GDRV_fn_pCreatePixelShader(function, size); }

GDRV_st_ShaderHandle* NewHandle() {
    auto* handle = static_cast<GDRV_st_ShaderHandle*>(MEM_fn_pvAlloc(sizeof(GDRV_st_ShaderHandle)));
    std::memset(handle, 0, sizeof *handle);
    return handle;
}

// Overwrites the shader pointer without releasing it, so the handle must hold no shader on entry.
// Null tokens or a failed creation still leave a valid handle, with a null shader and size 0.
void Fill(GDRV_st_ShaderHandle* handle, const DWORD* function, CreateShader create) {
    uint32_t size = 0;
    IUnknown* shader = function ? create(function, &size) : nullptr;
    handle->m_uwRefCount = 0;
    handle->m_poShader = shader;
    handle->m_ulFunctionSize = shader ? size : 0;
}

// The shader is made before the handle is allocated, so a failed creation has nothing to free.
GDRV_st_ShaderHandle* FromTokens(const DWORD* function, CreateShader create) {
    if (!function) return nullptr;
    uint32_t size = 0;
    IUnknown* shader = create(function, &size);
    if (!shader) return nullptr;
    GDRV_st_ShaderHandle* handle = NewHandle();
    handle->m_poShader = shader;
    handle->m_ulFunctionSize = size;
    return handle;
}

GDRV_st_ShaderHandle* FromBuffer(ID3DXBuffer* buffer, CreateShader create) {
    if (!buffer) return nullptr;
    GDRV_st_ShaderHandle* handle = FromTokens(static_cast<const DWORD*>(buffer->GetBufferPointer()), create);
    // The tokens lie inside the buffer, so it can go only after the shader is made. It is released
    // even when creation failed, and the caller must not use it again.
    buffer->Release();
    return handle;
}

void FillFromBuffer(GDRV_st_ShaderHandle* handle, ID3DXBuffer* buffer, CreateShader create) {
    Fill(handle, buffer ? static_cast<const DWORD*>(buffer->GetBufferPointer()) : nullptr, create);
    if (buffer) buffer->Release();
}

void ReleaseObject(GDRV_st_ShaderHandle* handle) {
    GDRV_fn_vReleaseComPointer(&handle->m_poShader);
    handle->m_ulFunctionSize = 0;
}

void ReleaseHandle(GDRV_st_ShaderHandle* handle) {
    if (!handle) return;
    // Counts 0 and 1 both end the handle, so one that was never counted is freed by its first
    // release. From 3, two releases leave 2 and then 1, and the third frees it.
    if (handle->m_uwRefCount > 1) {
        --handle->m_uwRefCount;
        return;
    }
    ReleaseObject(handle);
    MEM_fn_vFree(handle);
}

// Accepts a null handle, unlike ReleaseObject, which reads through its argument unchecked.
uint32_t FunctionSize(const GDRV_st_ShaderHandle* handle) {
    return handle && handle->m_poShader ? handle->m_ulFunctionSize : 0;
}

}  // namespace

GDRV_st_ShaderHandle* GDRV_fn_pstNewVertexShaderHandle() { return NewHandle(); }
GDRV_st_ShaderHandle* GDRV_fn_pstNewPixelShaderHandle() { return NewHandle(); }
GDRV_st_ShaderHandle* GDRV_fn_pCreateVertexShaderHandle(const DWORD* f) { return FromTokens(f, CreateVertex); }
GDRV_st_ShaderHandle* GDRV_fn_pCreatePixelShaderHandle(const DWORD* f) { return FromTokens(f, CreatePixel); }
GDRV_st_ShaderHandle* GDRV_fn_pVertexShaderHandleFromBuffer(ID3DXBuffer* b) { return FromBuffer(b, CreateVertex); }
GDRV_st_ShaderHandle* GDRV_fn_pPixelShaderHandleFromBuffer(ID3DXBuffer* b) { return FromBuffer(b, CreatePixel); }
void GDRV_fn_vFillVertexShaderHandle(GDRV_st_ShaderHandle* h, ID3DXBuffer* b) { FillFromBuffer(h, b, CreateVertex); }
void GDRV_fn_vFillPixelShaderHandle(GDRV_st_ShaderHandle* h, ID3DXBuffer* b) { FillFromBuffer(h, b, CreatePixel); }
void GDRV_fn_vReleaseVertexShaderHandle(GDRV_st_ShaderHandle* h) { ReleaseHandle(h); }
void GDRV_fn_vReleasePixelShaderHandle(GDRV_st_ShaderHandle* h) { ReleaseHandle(h); }
void GDRV_fn_vReleaseVertexShaderObject(GDRV_st_ShaderHandle* h) { ReleaseObject(h); }
void GDRV_fn_vReleasePixelShaderObject(GDRV_st_ShaderHandle* h) { ReleaseObject(h); }
uint32_t GDRV_fn_ulVertexShaderFunctionSize(const GDRV_st_ShaderHandle* h) { return FunctionSize(h); }
uint32_t GDRV_fn_ulPixelShaderFunctionSize(const GDRV_st_ShaderHandle* h) { return FunctionSize(h); }
