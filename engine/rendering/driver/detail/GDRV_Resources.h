#pragma once
// Device resource creation and the reference-counted handle of shared
// Direct3D objects. Usage, pool and format of every buffer and texture are
// decided here from the engine's own creation flags and the device's
// capabilities.
#include <cstdint>

#include "platform/d3d9/d3d9_api.h"

struct GDRV_cl_Driver;
struct MAT_cl_Texture;

// A surface, vertex buffer or index buffer shared by several owners.
struct GDRV_st_Handle {
    uint16_t m_uwRefCount;  // owners of the handle
    uint8_t m_ucFlag;       // 1 when the creator asked for it and the object exists
    IUnknown* m_poObject;   // null after release
    uint32_t m_ulSize;      // byte size of the object, or 0
    uint32_t m_ulOwner;     // a word given by the creator, 0 when none
};

// Creation flags of vertex and index buffers.
constexpr uint8_t GDRV_C_BufferDynamic = 0x1;
constexpr uint8_t GDRV_C_BufferWriteOnly = 0x2;
constexpr uint8_t GDRV_C_BufferPoints = 0x4;
constexpr uint8_t GDRV_C_BufferPatches = 0x8;
constexpr uint8_t GDRV_C_BufferSystemMemory = 0x10;

// Creation flags of textures (the texture record keeps them).
constexpr uint8_t GDRV_C_TextureDynamic = 0x1;
constexpr uint8_t GDRV_C_TextureRenderTarget = 0x2;
constexpr uint8_t GDRV_C_TextureAutoMipmaps = 0x4;
constexpr uint8_t GDRV_C_TextureDepthStencil = 0x8;

// ---- Handles ------------------------------------------------------------------------
// Null for a null object; otherwise a new handle with count 0 (the creator
// adds the first reference), flag 1 when ucFlag is non-zero, owner 0.
GDRV_st_Handle* GDRV_fn_pstWrapResource(IUnknown* poObject, uint32_t ulSize, uint8_t ucFlag);
void GDRV_fn_vInitHandle(GDRV_st_Handle* pstHandle, IUnknown* poObject, uint32_t ulOwner, uint32_t ulSize);
// Forgets the object without releasing it.
void GDRV_fn_vClearHandleObject(GDRV_st_Handle* pstHandle);
void GDRV_fn_vAddResourceRef(GDRV_st_Handle* pstHandle);
IUnknown* GDRV_fn_pHandleObject(const GDRV_st_Handle* pstHandle);
inline IDirect3DSurface9* GDRV_fn_pHandleSurface(const GDRV_st_Handle* pstHandle) {
    return pstHandle ? static_cast<IDirect3DSurface9*>(pstHandle->m_poObject) : nullptr;
}
// Count - 1; at 0 the object is released and the handle freed. A release of a
// handle nobody holds is refused (reported), so that it is not freed twice.
void GDRV_fn_vReleaseResourceRef(GDRV_st_Handle* pstHandle);

// ---- Buffers, textures, shaders -------------------------------------------------------
IDirect3DVertexBuffer9* GDRV_fn_pCreateVertexBuffer(uint32_t ulByteLength, uint8_t ucFlags);
// 16-bit indices: ulIndexCount x 2 bytes.
IDirect3DIndexBuffer9* GDRV_fn_pCreateIndexBuffer(uint32_t ulIndexCount, uint8_t ucFlags);
// Null (and 0 bytes) when the device refuses; sizes and format may differ
// from the request (powers of two, format fall-backs).
IDirect3DTexture9* GDRV_fn_pCreateTexture(uint32_t ulFormatClass, uint32_t* pulByteSize, uint32_t ulWidth,
                                          uint32_t ulHeight, uint32_t ulLevelCount, uint8_t ucFlags);
// Always class 32 (D3DFMT_A16B16G16R16F).
IDirect3DCubeTexture9* GDRV_fn_pCreateCubeTexture(uint32_t* pulByteSize, uint32_t ulEdgeLength, uint32_t ulLevelCount,
                                                  uint8_t ucFlags);
// A managed texture from an image file in memory (D3DX), in the class's
// format, with the mip filter and colour key; the file's palette (256
// entries) goes to pstPalette when given. Null on failure (size 0).
IDirect3DTexture9* GDRV_fn_pCreateTextureFromFileInMemory(const void* pvData, uint32_t ulSize, uint32_t ulLevelCount,
                                                          uint32_t ulFormatClass, uint32_t ulMipFilter,
                                                          D3DCOLOR ulColourKey, PALETTEENTRY* pstPalette,
                                                          uint32_t* pulByteSize);
IDirect3DVertexShader9* GDRV_fn_pCreateVertexShader(const DWORD* pulFunction, uint32_t* pulSize);
IDirect3DPixelShader9* GDRV_fn_pCreatePixelShader(const DWORD* pulFunction, uint32_t* pulSize);
IDirect3DVertexDeclaration9* GDRV_fn_pCreateVertexDeclaration(const D3DVERTEXELEMENT9* pstElements);
// 16 x 16 render-target texture, one level, D3DFMT_A8R8G8B8, default pool.
IDirect3DTexture9* GDRV_fn_pCreateSmallRenderTexture();
// 256 x 1 dynamic texture, one level, D3DFMT_A8R8G8B8, default pool.
IDirect3DTexture9* GDRV_fn_pCreateRampTexture();
// Releases the object of a pointer field and clears the field.
template <class T> inline void GDRV_fn_vReleaseComPointer(T** ppField) {
    if (*ppField != nullptr) {
        (*ppField)->Release();
        *ppField = nullptr;
    }
}
bool GDRV_fn_bCheckSurfaceFormat(GDRV_cl_Driver* pstDriver, uint32_t ulFormat, uint32_t ulUsage);
bool GDRV_fn_bCanRenderToFormatClass(uint32_t ulFormatClass, GDRV_cl_Driver* pstDriver);
// Whether the device makes depth textures (depth-stencil usage on a texture)
// of that class, which shaders can sample.
bool GDRV_fn_bCanSampleDepthFormatClass(uint32_t ulFormatClass, GDRV_cl_Driver* pstDriver);
// Smallest power of two not below the value; 0 gives 0.
uint32_t GDRV_fn_ulNextPowerOfTwo(uint32_t ulValue);

// ---- Vertex declaration table ---------------------------------------------------------------
// Releases every declaration and frees the table; a non-zero count then
// allocates a zeroed table of that many slots.
void GDRV_fn_vResizeVertexDeclarationTable(uint32_t ulCount);
// A slot outside the table does nothing.
void GDRV_fn_vCreateVertexDeclarationAt(uint32_t ulSlot, const D3DVERTEXELEMENT9* pstElements);

// ---- Texture-record palettes (256 entries red, green, blue, flags) -------------------------------
void GDRV_fn_vInitTextureRecordHead(MAT_cl_Texture* pstRecord, IDirect3DTexture9* pstTexture, uint32_t ulCreationFlags,
                                    uint32_t ulByteSize);
// Frees the palette copy; clears texture and byte size without releasing the texture.
void GDRV_fn_vDropTextureRecordContents(MAT_cl_Texture* pstRecord);
void GDRV_fn_vSetTexturePalette(MAT_cl_Texture* pstRecord, const PALETTEENTRY* pstEntries);
void GDRV_fn_vSetPaletteEntries(uint32_t ulPaletteNumber, const PALETTEENTRY* pstEntries);
uint32_t GDRV_fn_ulPaletteEntryARGB(const MAT_cl_Texture* pstRecord, uint32_t ulIndex);
// False when the record has no palette copy.
bool GDRV_fn_bReadPaletteARGB(const MAT_cl_Texture* pstRecord, uint32_t* pulOut);
bool GDRV_fn_bWritePaletteARGB(MAT_cl_Texture* pstRecord, const uint32_t* pulIn);

// ---- Relocation steps (after a heap compaction) ---------------------------------------------------------
struct GDRV_st_ShaderHandle;
struct GDRV_st_RenderTargetEntry;
// Translates a handle pointer field and marks the handle it points to.
void GDRV_fn_vRelocateSurfaceRef(GDRV_st_Handle** ppstField);
void GDRV_fn_vRelocateVertexBufferRef(GDRV_st_Handle** ppstField);
void GDRV_fn_vRelocatePixelShaderRef(GDRV_st_ShaderHandle** ppstField);
void GDRV_fn_vRelocateVertexShaderRef(GDRV_st_ShaderHandle** ppstField);
void GDRV_fn_vRelocateSurfacePair(GDRV_st_RenderTargetEntry* pstPair);
// Marks the driver record, then translates every heap pointer it holds.
void GDRV_fn_vRelocateDriver(GDRV_cl_Driver* pstDriver);
// Translates GDRV_g_pstDriver and relocates the record unless already done.
void GDRV_fn_vRelocateDriverOnce();
