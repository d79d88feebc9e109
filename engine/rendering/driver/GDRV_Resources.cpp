/*
 * Creates Direct3D 9 buffers, textures, shaders and vertex declarations, and manages the engine
 * records that refer to them. The creation functions take the device from the global driver, turn
 * engine flags into a usage and a pool, and return a raw interface pointer, or null on failure.
 * Such a pointer can be wrapped in a counted handle that starts with no references, so an owner
 * has to add one before it releases one. The vertex declaration table belongs to the driver and
 * must be sized before its slots are filled. A texture record keeps its own copy of its palette,
 * which reaches the device under a palette number.
 */
#include "engine/rendering/driver/detail/GDRV_Resources.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/detail/GDRV_Driver.h"
#include "engine/rendering/driver/detail/GDRV_FormatClass.h"
#include "engine/rendering/driver/detail/GDRV_TextureHandle.h"
#include "engine/foundation/memory/MEM.h"

namespace {

// Gives null both without a driver and without a device, so a caller needs only one test.
IDirect3DDevice9* Device() { return GDRV_g_pstDriver ? GDRV_g_pstDriver->m_pstDevice : nullptr; }

// Reads the global driver without a test; both buffer creators have already returned if Device()
// gave null.
bool SoftwareVertexProcessing() {
    return (GDRV_fn_ulLoadCapabilities(GDRV_g_pstDriver) & GDRV_C_CapShaderPath) == 0;
}

D3DFORMAT BackBufferFormat(const GDRV_cl_Driver* driver) {
    return driver->m_pstPresentParameters ? driver->m_pstPresentParameters->BackBufferFormat : D3DFMT_UNKNOWN;
}

// CheckDeviceFormat on the default adapter against the back-buffer format.
HRESULT CheckFormat(GDRV_cl_Driver* driver, DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format) {
    IDirect3D9* d3d = nullptr;
    // GetDirect3D hands out a counted reference, which the Release below balances. When it cannot
    // be had, the error code makes callers treat the format as unsupported.
    if (driver->m_pstDevice == nullptr || FAILED(driver->m_pstDevice->GetDirect3D(&d3d)) || d3d == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    const HRESULT hr = d3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, BackBufferFormat(driver), usage,
                                              type, format);
    d3d->Release();
    return hr;
}

// Starts from the managed pool and lets flags move the buffer out of it. For example, dynamic plus
// write-only gives D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY in the default pool. Default-pool
// resources have to be released before the device is reset, so a changed pool also changes what a
// reset must handle.
void BufferUsageAndPool(uint8_t flags, bool vertex, DWORD* usage, D3DPOOL* pool) {
    *usage = 0;
    *pool = D3DPOOL_MANAGED;
    // Dynamic wins when the system-memory flag is set too. It has to leave the managed pool,
    // because Direct3D 9 rejects dynamic usage there.
    if (flags & GDRV_C_BufferDynamic) {
        *usage |= D3DUSAGE_DYNAMIC;
        *pool = D3DPOOL_DEFAULT;
    } else if (flags & GDRV_C_BufferSystemMemory) {
        *pool = D3DPOOL_SYSTEMMEM;
    }
    if (flags & GDRV_C_BufferWriteOnly) *usage |= D3DUSAGE_WRITEONLY;
    // Point and patch usage make sense for vertex data only, so an index buffer ignores both
    // flags. If both are set, points win.
    if (vertex) {
        if (flags & GDRV_C_BufferPoints) {
            *usage |= D3DUSAGE_POINTS;
        } else if (flags & GDRV_C_BufferPatches) {
            *usage |= D3DUSAGE_RTPATCHES;
        }
    }
    if (SoftwareVertexProcessing()) *usage |= D3DUSAGE_SOFTWAREPROCESSING;
}

// Dynamic, render-target and depth-stencil flags each force the default pool, since Direct3D 9
// does not accept these usages in the managed pool. Automatic mipmaps add a usage bit but leave
// the pool alone.
void TextureUsageAndPool(uint8_t flags, DWORD* usage, D3DPOOL* pool) {
    *usage = 0;
    *pool = D3DPOOL_MANAGED;
    if (flags & GDRV_C_TextureDynamic) {
        *usage |= D3DUSAGE_DYNAMIC;
        *pool = D3DPOOL_DEFAULT;
    }
    if (flags & GDRV_C_TextureRenderTarget) {
        *usage |= D3DUSAGE_RENDERTARGET;
        *pool = D3DPOOL_DEFAULT;
    }
    if (flags & GDRV_C_TextureAutoMipmaps) *usage |= D3DUSAGE_AUTOGENMIPMAP;
    if (flags & GDRV_C_TextureDepthStencil) {
        *usage |= D3DUSAGE_DEPTHSTENCIL;
        *pool = D3DPOOL_DEFAULT;
    }
}

// Gives one substitute and is meant to be applied once. G16R16 and G16R16F map to each other, as
// do the two A16B16G16R16 formats, so repeating it until a format passes could loop forever.
// Formats not listed come back unchanged.
D3DFORMAT FallbackFormat(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_A8: return D3DFMT_A8R8G8B8;
        case D3DFMT_G16R16: return D3DFMT_G16R16F;
        case D3DFMT_A16B16G16R16: return D3DFMT_A16B16G16R16F;
        case D3DFMT_L8:
        case D3DFMT_V8U8:
        case D3DFMT_L16: return D3DFMT_X8R8G8B8;
        case D3DFMT_R16F: return D3DFMT_R32F;
        case D3DFMT_G16R16F: return D3DFMT_G16R16;
        case D3DFMT_A16B16G16R16F: return D3DFMT_A16B16G16R16;
        default: return format;
    }
}

// Has the void* signature that MEM_fn_vCallAfterHold takes. The object may already be null if
// GDRV_fn_vClearHandleObject ran first; then only the record is freed.
void ResDestroyHandle(void* record) {
    auto* handle = static_cast<GDRV_st_Handle*>(record);
    if (handle->m_poObject != nullptr) handle->m_poObject->Release();
    handle->m_poObject = nullptr;
    handle->m_ulSize = 0;
    MEM_fn_vFree(handle);
}

}  // namespace

// ---- Handles ------------------------------------------------------------------------------

GDRV_st_Handle* GDRV_fn_pstWrapResource(IUnknown* poObject, uint32_t ulSize, uint8_t ucFlag) {
    // A null object gives a null handle, so the result of a failed creation can be passed straight
    // in.
    if (poObject == nullptr) return nullptr;
    auto* handle = static_cast<GDRV_st_Handle*>(MEM_fn_pvAlloc(sizeof(GDRV_st_Handle)));
    GDRV_fn_vInitHandle(handle, poObject, 0, ulSize);
    // Any non-zero flag is stored as 1. This must follow GDRV_fn_vInitHandle, which sets the field
    // to 0.
    handle->m_ucFlag = ucFlag != 0 ? 1 : 0;
    return handle;
}

// Overwrites every field without releasing an earlier object, so use it on fresh records only. The
// count starts at 0: the creator holds no reference until it calls GDRV_fn_vAddResourceRef.
void GDRV_fn_vInitHandle(GDRV_st_Handle* pstHandle, IUnknown* poObject, uint32_t ulOwner, uint32_t ulSize) {
    pstHandle->m_uwRefCount = 0;
    pstHandle->m_ucFlag = 0;
    pstHandle->m_poObject = poObject;
    pstHandle->m_ulSize = ulSize;
    pstHandle->m_ulOwner = ulOwner;
}

// Forgets the object without calling Release; whoever calls this must deal with that reference
// separately.
void GDRV_fn_vClearHandleObject(GDRV_st_Handle* pstHandle) {
    pstHandle->m_poObject = nullptr;
    pstHandle->m_ulSize = 0;
}

void GDRV_fn_vAddResourceRef(GDRV_st_Handle* pstHandle) { ++pstHandle->m_uwRefCount; }

IUnknown* GDRV_fn_pHandleObject(const GDRV_st_Handle* pstHandle) { return pstHandle->m_poObject; }

// Counts down and destroys at zero. After two added references, the first release leaves 1 and
// returns, and the second reaches 0 and queues ResDestroyHandle. The caller must not use the
// handle after its own release.
void GDRV_fn_vReleaseResourceRef(GDRV_st_Handle* pstHandle) {
    if (pstHandle->m_uwRefCount == 0) {
        // Nobody holds it: counting down would wrap and the handle would be
        // freed again by whoever still points at it.
        DBG_fn_vError("GDRV: release of a resource handle that holds no reference\n");
        return;
    }
    if (--pstHandle->m_uwRefCount != 0) return;
    // A copy the frame's drawing reads may still name the object: it goes
    // when the drawing is over.
    MEM_fn_vCallAfterHold(ResDestroyHandle, pstHandle);
}

// ---- Buffers, textures, shaders ---------------------------------------------------------------

IDirect3DVertexBuffer9* GDRV_fn_pCreateVertexBuffer(uint32_t ulByteLength, uint8_t ucFlags) {
    IDirect3DDevice9* device = Device();
    if (device == nullptr) return nullptr;
    DWORD usage;
    D3DPOOL pool;
    BufferUsageAndPool(ucFlags, true, &usage, &pool);
    IDirect3DVertexBuffer9* buffer = nullptr;
    if (FAILED(device->CreateVertexBuffer(ulByteLength, usage, 0, pool, &buffer, nullptr))) return nullptr;
    return buffer;
}

IDirect3DIndexBuffer9* GDRV_fn_pCreateIndexBuffer(uint32_t ulIndexCount, uint8_t ucFlags) {
    IDirect3DDevice9* device = Device();
    if (device == nullptr) return nullptr;
    DWORD usage;
    D3DPOOL pool;
    BufferUsageAndPool(ucFlags, false, &usage, &pool);
    IDirect3DIndexBuffer9* buffer = nullptr;
    // Indices are 16 bits wide, so the count is doubled to get bytes: 300 indices need 600 bytes.
    if (FAILED(device->CreateIndexBuffer(ulIndexCount * 2, usage, D3DFMT_INDEX16, pool, &buffer, nullptr))) {
        return nullptr;
    }
    return buffer;
}

IDirect3DTexture9* GDRV_fn_pCreateTexture(uint32_t ulFormatClass, uint32_t* pulByteSize, uint32_t ulWidth,
                                          uint32_t ulHeight, uint32_t ulLevelCount, uint8_t ucFlags) {
    // Cleared before anything can fail, so each early return reports a size of 0.
    if (pulByteSize) *pulByteSize = 0;
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (driver == nullptr || driver->m_pstDevice == nullptr) return nullptr;
    DWORD usage;
    D3DPOOL pool;
    TextureUsageAndPool(ucFlags, &usage, &pool);
    // Runs before the class is turned into a Direct3D format. A render target of one of these
    // classes becomes A8R8G8B8 when the capability bit is missing, so the caller may get a
    // different format from the one it asked for.
    if ((ucFlags & GDRV_C_TextureRenderTarget) &&
        (ulFormatClass == GDRV_k_FormatA16B16G16R16F || ulFormatClass == GDRV_k_FormatA16B16G16R16 ||
         ulFormatClass == 34) &&
        (GDRV_fn_ulLoadCapabilities(driver) & GDRV_C_Cap64BitTargets) == 0) {
        ulFormatClass = GDRV_k_FormatA8R8G8B8;
    }
    auto format = static_cast<D3DFORMAT>(GDRV_fn_ulD3DFormatFromFormatClass(ulFormatClass));
    // The integer format is swapped for the float one whenever the device can render to the float
    // one. The creation flags are not consulted, so this also applies to textures that are not
    // render targets.
    if (format == D3DFMT_A16B16G16R16 &&
        GDRV_fn_bCheckSurfaceFormat(driver, D3DFMT_A16B16G16R16F, D3DUSAGE_RENDERTARGET)) {
        format = D3DFMT_A16B16G16R16F;
    }
    // Tests the format with the same usage the texture will be created with, and takes one
    // fallback step if it is refused.
    if (FAILED(CheckFormat(driver, usage, D3DRTYPE_TEXTURE, format))) {
        format = FallbackFormat(format);
        CheckFormat(driver, usage, D3DRTYPE_TEXTURE, format);  // the answer does not change the choice
    }
    // Without the capability both sides are rounded up separately: 640 by 480 becomes 1024 by 512.
    // The texture can therefore be larger than requested, and coordinates based on the requested
    // size would then be off.
    if ((GDRV_fn_ulLoadCapabilities(driver) & GDRV_C_CapNonPow2) == 0) {
        ulWidth = GDRV_fn_ulNextPowerOfTwo(ulWidth);
        ulHeight = GDRV_fn_ulNextPowerOfTwo(ulHeight);
    }
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(driver->m_pstDevice->CreateTexture(ulWidth, ulHeight, ulLevelCount, usage, format, pool, &texture,
                                                  nullptr))) {
        return nullptr;
    }
    // Measured on the finished texture, so it reflects the rounding and the format changes above.
    if (pulByteSize) *pulByteSize = GDRV_fn_ulTextureByteSize(texture);
    return texture;
}

// The format is fixed at A16B16G16R16F and is neither checked nor replaced; a device that refuses
// it makes the creation fail and the result null.
IDirect3DCubeTexture9* GDRV_fn_pCreateCubeTexture(uint32_t* pulByteSize, uint32_t ulEdgeLength, uint32_t ulLevelCount,
                                                  uint8_t ucFlags) {
    if (pulByteSize) *pulByteSize = 0;
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (driver == nullptr || driver->m_pstDevice == nullptr) return nullptr;
    DWORD usage = 0;
    D3DPOOL pool = D3DPOOL_MANAGED;
    if (ucFlags & GDRV_C_TextureRenderTarget) {
        usage |= D3DUSAGE_RENDERTARGET;
        pool = D3DPOOL_DEFAULT;
    }
    if (ucFlags & GDRV_C_TextureDynamic) {
        usage |= D3DUSAGE_DYNAMIC;
        pool = D3DPOOL_DEFAULT;
    }
    // Without loaded caps the edge length is passed on unrounded.
    if (driver->m_pstCaps && (driver->m_pstCaps->TextureCaps & D3DPTEXTURECAPS_CUBEMAP_POW2)) {
        ulEdgeLength = GDRV_fn_ulNextPowerOfTwo(ulEdgeLength);
    }
    IDirect3DCubeTexture9* texture = nullptr;
    if (FAILED(driver->m_pstDevice->CreateCubeTexture(ulEdgeLength, ulLevelCount, usage, D3DFMT_A16B16G16R16F, pool,
                                                      &texture, nullptr))) {
        return nullptr;
    }
    if (pulByteSize) *pulByteSize = GDRV_fn_ulCubeTextureByteSize(texture);
    return texture;
}

IDirect3DVertexShader9* GDRV_fn_pCreateVertexShader(const DWORD* pulFunction, uint32_t* pulSize) {
    IDirect3DDevice9* device = Device();
    IDirect3DVertexShader9* shader = nullptr;
    if (device == nullptr || FAILED(device->CreateVertexShader(pulFunction, &shader)) || shader == nullptr) {
        return nullptr;
    }
    // The size is written only on success; on failure *pulSize keeps its old value, unlike the
    // size reported by the texture creators.
    if (pulSize) {
        UINT size = 0;
        // A null buffer makes GetFunction report the byte size without copying any code.
        shader->GetFunction(nullptr, &size);
        *pulSize = size;
    }
    return shader;
}

IDirect3DPixelShader9* GDRV_fn_pCreatePixelShader(const DWORD* pulFunction, uint32_t* pulSize) {
    IDirect3DDevice9* device = Device();
    IDirect3DPixelShader9* shader = nullptr;
    if (device == nullptr || FAILED(device->CreatePixelShader(pulFunction, &shader)) || shader == nullptr) {
        return nullptr;
    }
    // Same rule as for vertex shaders: no size is written when creation fails.
    if (pulSize) {
        UINT size = 0;
        shader->GetFunction(nullptr, &size);
        *pulSize = size;
    }
    return shader;
}

// The element array has no length argument, so it must end with the D3DDECL_END entry.
IDirect3DVertexDeclaration9* GDRV_fn_pCreateVertexDeclaration(const D3DVERTEXELEMENT9* pstElements) {
    IDirect3DDevice9* device = Device();
    IDirect3DVertexDeclaration9* declaration = nullptr;
    if (device == nullptr || FAILED(device->CreateVertexDeclaration(pstElements, &declaration))) return nullptr;
    return declaration;
}

IDirect3DTexture9* GDRV_fn_pCreateSmallRenderTexture() {
    IDirect3DDevice9* device = Device();
    IDirect3DTexture9* texture = nullptr;
    // A render target has to be in the default pool, so this texture must be released and created
    // again around a device reset.
    if (device == nullptr || FAILED(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                                          D3DPOOL_DEFAULT, &texture, nullptr))) {
        return nullptr;
    }
    return texture;
}

IDirect3DTexture9* GDRV_fn_pCreateRampTexture() {
    IDirect3DDevice9* device = Device();
    IDirect3DTexture9* texture = nullptr;
    // One row of 256 texels with a single level. Dynamic usage lets it be locked and rewritten
    // although it is in the default pool.
    if (device == nullptr || FAILED(device->CreateTexture(256, 1, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8,
                                                          D3DPOOL_DEFAULT, &texture, nullptr))) {
        return nullptr;
    }
    return texture;
}

// Needs a valid driver, because CheckFormat reads it at once. The comparison is with D3D_OK
// exactly, so other success codes count as a refusal.
bool GDRV_fn_bCheckSurfaceFormat(GDRV_cl_Driver* pstDriver, uint32_t ulFormat, uint32_t ulUsage) {
    return CheckFormat(pstDriver, ulUsage, D3DRTYPE_SURFACE, static_cast<D3DFORMAT>(ulFormat)) == D3D_OK;
}

bool GDRV_fn_bCanRenderToFormatClass(uint32_t ulFormatClass, GDRV_cl_Driver* pstDriver) {
    return GDRV_fn_bCheckSurfaceFormat(pstDriver, GDRV_fn_ulD3DFormatFromFormatClass(ulFormatClass),
                                       D3DUSAGE_RENDERTARGET);
}

// Accepts a null driver and answers false, unlike the two checks above.
bool GDRV_fn_bCanSampleDepthFormatClass(uint32_t ulFormatClass, GDRV_cl_Driver* pstDriver) {
    return pstDriver && CheckFormat(pstDriver, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE,
                                    static_cast<D3DFORMAT>(GDRV_fn_ulD3DFormatFromFormatClass(ulFormatClass))) == D3D_OK;
}

// Rounds up and keeps exact powers: 1 gives 1, 640 gives 1024, and 0 stays 0. Above 0x80000000 it
// stops at that value, since one more shift would give 0 and the loop would never end.
uint32_t GDRV_fn_ulNextPowerOfTwo(uint32_t ulValue) {
    if (ulValue == 0) return 0;
    uint32_t p = 1;
    while (p < ulValue && p != 0x80000000u) p <<= 1;
    return p;
}

// ---- Vertex declaration table -------------------------------------------------------------------

void GDRV_fn_vResizeVertexDeclarationTable(uint32_t ulCount) {
    // Resizing does not carry anything over: the old declarations are released and the new table
    // starts empty, so each slot must be filled again through GDRV_fn_vCreateVertexDeclarationAt.
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (driver == nullptr) return;
    if (driver->m_ppstVertexDeclarations != nullptr) {
        for (uint32_t i = 0; i < driver->m_uwVertexDeclarationCount; ++i) {
            GDRV_fn_vReleaseComPointer(&driver->m_ppstVertexDeclarations[i]);
        }
        MEM_fn_vFree(driver->m_ppstVertexDeclarations);
        driver->m_ppstVertexDeclarations = nullptr;
    }
    driver->m_uwVertexDeclarationCount = 0;
    if (ulCount == 0) return;
    const uint32_t bytes = ulCount * static_cast<uint32_t>(sizeof(IDirect3DVertexDeclaration9*));
    driver->m_ppstVertexDeclarations = static_cast<IDirect3DVertexDeclaration9**>(MEM_fn_pvAlloc(bytes));
    // The slots must start as null, because filling one first releases whatever pointer it holds.
    std::memset(driver->m_ppstVertexDeclarations, 0, bytes);
    // The count is kept in 16 bits, so ulCount must not exceed 65535.
    driver->m_uwVertexDeclarationCount = static_cast<uint16_t>(ulCount);
}

void GDRV_fn_vCreateVertexDeclarationAt(uint32_t ulSlot, const D3DVERTEXELEMENT9* pstElements) {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (driver == nullptr || driver->m_ppstVertexDeclarations == nullptr ||
        ulSlot >= driver->m_uwVertexDeclarationCount) {
        return;
    }
    // The old declaration goes first. If the new one cannot be created, the slot ends up null.
    GDRV_fn_vReleaseComPointer(&driver->m_ppstVertexDeclarations[ulSlot]);
    driver->m_ppstVertexDeclarations[ulSlot] = GDRV_fn_pCreateVertexDeclaration(pstElements);
}

// ---- Texture-record palettes ----------------------------------------------------------------------

void GDRV_fn_vInitTextureRecordHead(MAT_cl_Texture* pstRecord, IDirect3DTexture9* pstTexture, uint32_t ulCreationFlags,
                                    uint32_t ulByteSize) {
    // Plain overwrite for a fresh record: no earlier palette is freed, and the texture pointer is
    // stored without adding a reference.
    pstRecord->m_uwRefCount = 0;
    pstRecord->m_ucRecordFlags = 0;
    pstRecord->m_pstTexture = pstTexture;
    pstRecord->m_ulByteSize = ulByteSize;
    pstRecord->m_ulCreationFlags = ulCreationFlags;
    pstRecord->m_ulPaletteNumber = 0;
    pstRecord->m_pstPalette = nullptr;
}

// Frees the palette, which the record owns, but only forgets the texture; its Release is left to
// the caller.
void GDRV_fn_vDropTextureRecordContents(MAT_cl_Texture* pstRecord) {
    if (pstRecord->m_pstPalette != nullptr) MEM_fn_vFree(pstRecord->m_pstPalette);
    pstRecord->m_pstPalette = nullptr;
    pstRecord->m_pstTexture = nullptr;
    pstRecord->m_ulByteSize = 0;
}

void GDRV_fn_vSetTexturePalette(MAT_cl_Texture* pstRecord, const PALETTEENTRY* pstEntries) {
    // Each call takes a new number, even when the record already has a palette, while the
    // 256-entry block is reused. The texture must be bound again through GDRV_fn_vSetTexture for
    // the new number to become current.
    pstRecord->m_ulPaletteNumber = GDRV_g_ulPaletteCounter++;
    if (pstRecord->m_pstPalette == nullptr) {
        pstRecord->m_pstPalette = static_cast<PALETTEENTRY*>(MEM_fn_pvAlloc(256 * sizeof(PALETTEENTRY)));
    }
    std::memcpy(pstRecord->m_pstPalette, pstEntries, 256 * sizeof(PALETTEENTRY));
    GDRV_fn_vSetPaletteEntries(pstRecord->m_ulPaletteNumber, pstRecord->m_pstPalette);
}

void GDRV_fn_vSetPaletteEntries(uint32_t ulPaletteNumber, const PALETTEENTRY* pstEntries) {
    // Without a device the entries are not sent anywhere; the record's copy still holds them.
    if (IDirect3DDevice9* device = Device()) device->SetPaletteEntries(ulPaletteNumber, pstEntries);
}

// The peFlags byte serves as alpha. Flags 0xFF, red 0x12, green 0x34 and blue 0x56 give
// 0xFF123456. A missing palette or an index above 255 gives 0, which looks the same as a fully
// transparent black entry.
uint32_t GDRV_fn_ulPaletteEntryARGB(const MAT_cl_Texture* pstRecord, uint32_t ulIndex) {
    if (pstRecord->m_pstPalette == nullptr || ulIndex > 255) return 0;
    const PALETTEENTRY& e = pstRecord->m_pstPalette[ulIndex];
    return (static_cast<uint32_t>(e.peFlags) << 24) | (static_cast<uint32_t>(e.peRed) << 16) |
           (static_cast<uint32_t>(e.peGreen) << 8) | e.peBlue;
}

// pulOut must have room for 256 values; it is left untouched when there is no palette.
bool GDRV_fn_bReadPaletteARGB(const MAT_cl_Texture* pstRecord, uint32_t* pulOut) {
    if (pstRecord->m_pstPalette == nullptr) return false;
    for (uint32_t i = 0; i < 256; ++i) pulOut[i] = GDRV_fn_ulPaletteEntryARGB(pstRecord, i);
    return true;
}

// Reverses the packing of GDRV_fn_ulPaletteEntryARGB. Only the record's copy changes: the device
// keeps its old entries until GDRV_fn_vSetPaletteEntries is called with this record's number.
bool GDRV_fn_bWritePaletteARGB(MAT_cl_Texture* pstRecord, const uint32_t* pulIn) {
    if (pstRecord->m_pstPalette == nullptr) return false;
    for (uint32_t i = 0; i < 256; ++i) {
        PALETTEENTRY& e = pstRecord->m_pstPalette[i];
        e.peFlags = static_cast<BYTE>(pulIn[i] >> 24);
        e.peRed = static_cast<BYTE>(pulIn[i] >> 16);
        e.peGreen = static_cast<BYTE>(pulIn[i] >> 8);
        e.peBlue = static_cast<BYTE>(pulIn[i]);
    }
    return true;
}
