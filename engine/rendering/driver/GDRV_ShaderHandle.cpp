/*
 * Wraps Direct3D vertex and pixel shaders in small counted handles. Source text goes through the
 * compiler, the resulting tokens through a creating function, and the shader object with its size
 * into a handle, which is freed when its last holder releases it. The second half picks the
 * constant register tables that fit the current vertex and pixel profiles, and how many register
 * cache entries are live. A layout is set first and its cache cleared afterwards, because clearing
 * goes by the count the layout sets.
 */
#include "engine/rendering/driver/detail/GDRV_ShaderHandle.h"

#include <cstring>

#include "engine/rendering/driver/detail/GDRV_Driver.h"
#include "engine/rendering/driver/detail/GDRV_Resources.h"
#include "engine/rendering/driver/detail/GDRV_ShaderCompile.h"
#include "engine/foundation/memory/MEM.h"
#include "platform/d3d9/d3d9_api.h"

namespace {

// Vertex and pixel handles differ only in the device call that makes the
// shader; everything else is shared.
typedef IUnknown* (*CreateShader)(const DWORD* function, uint32_t* size);
IUnknown* CreateVertex(const DWORD* function, uint32_t* size) { return GDRV_fn_pCreateVertexShader(function, size); }
IUnknown* CreatePixel(const DWORD* function, uint32_t* size) { return GDRV_fn_pCreatePixelShader(function, size); }

// Zeroing gives a handle with no shader, size 0 and a count of 0, so the first release already
// frees it.
GDRV_st_ShaderHandle* NewHandle() {
    auto* handle = static_cast<GDRV_st_ShaderHandle*>(MEM_fn_pvAlloc(sizeof(GDRV_st_ShaderHandle)));
    std::memset(handle, 0, sizeof *handle);
    return handle;
}

// Overwrites the shader pointer without releasing it, so a handle that still holds a shader has to
// go through ReleaseObject first. Null tokens or a failed creation leave an empty handle with size
// 0.
void Fill(GDRV_st_ShaderHandle* handle, const DWORD* function, CreateShader create) {
    uint32_t size = 0;
    IUnknown* shader = function ? create(function, &size) : nullptr;
    handle->m_uwRefCount = 0;
    handle->m_poShader = shader;
    handle->m_ulFunctionSize = shader ? size : 0;
}

// The shader is created before the handle is allocated, so a failure has nothing to undo and
// returns null, where Fill would leave an empty handle.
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
    // The buffer is consumed whether or not creation worked. It is released only now because the
    // tokens are read straight from its memory.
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

// Counts 0 and 1 both mean the last holder. With a count of 2 the first call lowers it to 1 and
// the second frees the handle.
void ReleaseHandle(GDRV_st_ShaderHandle* handle) {
    if (!handle) return;
    if (handle->m_uwRefCount > 1) {
        --handle->m_uwRefCount;
        return;
    }
    ReleaseObject(handle);
    MEM_fn_vFree(handle);
}

uint32_t FunctionSize(const GDRV_st_ShaderHandle* handle) {
    return handle && handle->m_poShader ? handle->m_ulFunctionSize : 0;
}

// A null result means the text did not compile. If it compiled but no shader could be created, the
// handle is still returned, with a null m_poShader and size 0.
GDRV_st_ShaderHandle* Compile(const char* text, uint32_t length, const char* entry, uint32_t profile,
                              CreateShader create) {
    ID3DXBuffer* code = GDRV_fn_pCompileShader(text, length, nullptr, entry, profile, nullptr, nullptr);
    if (!code) return nullptr;
    GDRV_st_ShaderHandle* handle = NewHandle();
    FillFromBuffer(handle, code, create);
    return handle;
}

// Shader must match the kind the handle was made with, as the cast from IUnknown is not checked.
// If *buffer is null, memory is allocated and passes to the caller; a buffer handed in must
// already be large enough, because *size is written but not read.
template <typename Shader>
bool GetFunction(const GDRV_st_ShaderHandle* handle, void** buffer, uint32_t* size) {
    if (!handle || !handle->m_poShader || !buffer || !size) return false;
    auto* shader = static_cast<Shader*>(handle->m_poShader);
    UINT bytes = 0;
    // With a null buffer GetFunction only reports the size, which is needed before anything can be
    // allocated.
    if (FAILED(shader->GetFunction(nullptr, &bytes)) || bytes == 0) return false;
    const bool allocated = *buffer == nullptr;
    if (allocated) *buffer = MEM_fn_pvAlloc(bytes);
    if (FAILED(shader->GetFunction(*buffer, &bytes))) {
        if (allocated) {
            MEM_fn_vFree(*buffer);
            *buffer = nullptr;
        }
        return false;
    }
    *size = bytes;
    return true;
}

}  // namespace

GDRV_st_ShaderHandle* GDRV_fn_pCompileVertexShaderHandle(const char* szText, uint32_t ulLength) {
    return Compile(szText, ulLength, "VertexShader_Main", GDRV_g_ulVertexShaderProfile, CreateVertex);
}
GDRV_st_ShaderHandle* GDRV_fn_pCompilePixelShaderHandle(const char* szText, uint32_t ulLength) {
    return Compile(szText, ulLength, "PixelShader_Main", GDRV_g_ulPixelShaderProfile, CreatePixel);
}
bool GDRV_fn_bGetVertexShaderFunction(const GDRV_st_ShaderHandle* h, void** ppvBuffer, uint32_t* pulSize) {
    return GetFunction<IDirect3DVertexShader9>(h, ppvBuffer, pulSize);
}
bool GDRV_fn_bGetPixelShaderFunction(const GDRV_st_ShaderHandle* h, void** ppvBuffer, uint32_t* pulSize) {
    return GetFunction<IDirect3DPixelShader9>(h, ppvBuffer, pulSize);
}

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
// Empties the handle but keeps it and its count, so that it can be filled again; the handle must
// not be null.
void GDRV_fn_vReleaseVertexShaderObject(GDRV_st_ShaderHandle* h) { ReleaseObject(h); }
void GDRV_fn_vReleasePixelShaderObject(GDRV_st_ShaderHandle* h) { ReleaseObject(h); }
uint32_t GDRV_fn_ulVertexShaderFunctionSize(const GDRV_st_ShaderHandle* h) { return FunctionSize(h); }
uint32_t GDRV_fn_ulPixelShaderFunctionSize(const GDRV_st_ShaderHandle* h) { return FunctionSize(h); }

// ---- Constant-register layouts ------------------------------------------------------------------------
uint32_t GDRV_g_ulVertexRegisterCacheCount = 0;
uint16_t GDRV_g_auwVertexRegisterCache[6];
int32_t GDRV_g_alVertexRegisters[GDRV_C_VertexRegisterCount];
uint32_t GDRV_g_ulPixelRegisterCacheCount = 0;
uint16_t GDRV_g_auwPixelRegisterCache[4];
int32_t GDRV_g_alPixelRegisters[GDRV_C_PixelRegisterCount];
int32_t GDRV_g_lObjectParamsVertexRegister = -1;

namespace {

// Shader model 2.0 and later, then 1.x.
constexpr int32_t kVertexModel2[GDRV_C_VertexRegisterCount] = {
    5,   0,  0, 84, 104, 106, 103, 119, 119, 54, 52, 15, 113, 114, 48,
    110, 56, 4, 0,  0,   36,  30,  24,  18,  12, 11, 10, 9,   8,   118};
// A position means the same constant in both vertex tables: entry 3 is register 84 in one and 12
// in the other. -1 is no register number and stands where this layout has none. Each position
// needs a value, since one left out at the end would become 0, a real register.
constexpr int32_t kVertexModel1[GDRV_C_VertexRegisterCount] = {
    0,  0,  0, 12, -1, 12, 16, 51, 51, 49, 47, 46, -1, 45, 43,
    -1, 49, 4, 0,  0,  33, 28, 23, 18, 12, 11, 10, 9,  8,  -1};
constexpr int32_t kObjectParamsModel2 = 101;
constexpr int32_t kPixelModel2[GDRV_C_PixelRegisterCount] = {31, 28, 27, 14, 15, 13, 9, 7, 5, 3, 2, 1, 0};
constexpr int32_t kPixelModel1[GDRV_C_PixelRegisterCount] = {-1, -1, -1, -1, -1, 6, -1, -1, -1, 5, 2, 1, 0};

}  // namespace

// A profile outside the range, 0 included, gets the 1.x table. The cache contents are left as they
// are, so going from 5 to 6 live entries calls for a clear afterwards.
void GDRV_fn_vSetVertexRegisterLayout() {
    // Profiles 3 to 6 are vertex shader models 2.0 to 3.0.
    const bool model2 = GDRV_g_ulVertexShaderProfile >= 3 && GDRV_g_ulVertexShaderProfile <= 6;
    std::memcpy(GDRV_g_alVertexRegisters, model2 ? kVertexModel2 : kVertexModel1, sizeof GDRV_g_alVertexRegisters);
    GDRV_g_lObjectParamsVertexRegister = model2 ? kObjectParamsModel2 : -1;
    GDRV_g_ulVertexRegisterCacheCount = model2 ? 6 : 5;
}

void GDRV_fn_vSetPixelRegisterLayout() {
    // Profiles 10 to 14 are pixel shader models 2.0 to 3.0.
    const bool model2 = GDRV_g_ulPixelShaderProfile >= 10 && GDRV_g_ulPixelShaderProfile <= 14;
    std::memcpy(GDRV_g_alPixelRegisters, model2 ? kPixelModel2 : kPixelModel1, sizeof GDRV_g_alPixelRegisters);
    // With 0 live entries, clearing the pixel cache does nothing under the 1.x layout.
    GDRV_g_ulPixelRegisterCacheCount = model2 ? 2 : 0;
}

void GDRV_fn_vClearVertexRegisterCache() {
    for (uint32_t i = 0; i < GDRV_g_ulVertexRegisterCacheCount && i < 6; ++i) GDRV_g_auwVertexRegisterCache[i] = 0xFFFF;
}

void GDRV_fn_vClearPixelRegisterCache() {
    for (uint32_t i = 0; i < GDRV_g_ulPixelRegisterCacheCount && i < 4; ++i) GDRV_g_auwPixelRegisterCache[i] = 0xFFFF;
}
