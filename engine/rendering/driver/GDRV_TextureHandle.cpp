/*
 * Keeps the engine's texture and surface wrappers in step with their Direct3D 9 objects. A texture
 * record is allocated zeroed, then filled either by creating a device texture or by taking over a
 * finished one. Both ways end in the same step, which reads size, format class and level count
 * back from level 0. Locking hands out a pointer and pitch, and each successful lock needs its
 * matching unlock. Records are reference counted, and the last release defers destruction until
 * the frame's drawing no longer needs the texture.
 */
#include "engine/rendering/driver/detail/GDRV_TextureHandle.h"

#include <cmath>
#include <cstring>

#include "engine/rendering/driver/detail/GDRV_Driver.h"
#include "engine/rendering/driver/detail/GDRV_FormatClass.h"
#include "engine/rendering/driver/detail/GDRV_Resources.h"
#include "engine/foundation/memory/MEM.h"

uint32_t GDRV_g_ulPaletteCounter = 0;

namespace {

// Whether ln(x) / ln(2) has a fractional part, in extended precision.
bool NotPowerOfTwo(uint32_t x) {
    // Zero is answered here because its logarithm is minus infinity.
    if (x == 0) return true;
    const long double l = std::log(static_cast<long double>(x)) * (1.0L / std::log(2.0L));
    return l - std::floor(l) != 0.0L;
}

// Width, height, class and level count of the device texture, and fill flag
// bit 0 when a size is not a power of two.
void DescribeTexture(MAT_cl_Texture* record) {
    // The fill flag is only ever set below, so callers must clear that bit first or a record
    // reused for a 256 x 256 texture would keep the mark of an earlier 100 x 60 one.
    D3DSURFACE_DESC desc{};
    record->m_pstTexture->GetLevelDesc(0, &desc);
    record->m_uwWidth = static_cast<uint16_t>(desc.Width);
    record->m_uwHeight = static_cast<uint16_t>(desc.Height);
    record->m_ucFormatClass = static_cast<uint8_t>(GDRV_fn_ulFormatClassFromD3DFormat(desc.Format));
    record->m_ucLevelCount = static_cast<uint8_t>(record->m_pstTexture->GetLevelCount());
    if (NotPowerOfTwo(record->m_uwWidth) || NotPowerOfTwo(record->m_uwHeight)) {
        record->m_ucFillFlags |= MAT_C_FillNotPow2;
    }
}

}  // namespace

DWORD GDRV_fn_ulD3DLockFlags(uint8_t ucFlags) {
    // Discard wins outright: combined with read-only or no-overwrite, those two are dropped.
    // Without it they add up, so read-only plus no-overwrite gives three Direct3D flags.
    if (ucFlags & GDRV_C_LockDiscard) return D3DLOCK_DISCARD;
    DWORD flags = 0;
    if (ucFlags & GDRV_C_LockReadOnly) flags = D3DLOCK_READONLY | D3DLOCK_NO_DIRTY_UPDATE;
    if (ucFlags & GDRV_C_LockNoOverwrite) flags |= D3DLOCK_NOOVERWRITE;
    return flags;
}

// ---- Surface handles ---------------------------------------------------------------------------

namespace {
D3DSURFACE_DESC HandleDesc(const GDRV_st_Handle* handle) {
    // Stays zeroed when the handle has no surface, so the width and height queries answer 0 and
    // the class query converts format 0, which is D3DFMT_UNKNOWN.
    D3DSURFACE_DESC desc{};
    if (IDirect3DSurface9* surface = GDRV_fn_pHandleSurface(handle)) surface->GetDesc(&desc);
    return desc;
}
}  // namespace

uint16_t GDRV_fn_uwSurfaceWidth(const GDRV_st_Handle* pstHandle) {
    return static_cast<uint16_t>(HandleDesc(pstHandle).Width);
}

uint16_t GDRV_fn_uwSurfaceHeight(const GDRV_st_Handle* pstHandle) {
    return static_cast<uint16_t>(HandleDesc(pstHandle).Height);
}

uint32_t GDRV_fn_ulSurfaceFormatClass(const GDRV_st_Handle* pstHandle) {
    return GDRV_fn_ulFormatClassFromD3DFormat(HandleDesc(pstHandle).Format);
}

bool GDRV_fn_bLockSurface(GDRV_st_Handle* pstHandle, uint8_t ucFlags, void** ppvBits, uint16_t* puwPitch) {
    *ppvBits = nullptr;
    *puwPitch = 0;
    IDirect3DSurface9* surface = GDRV_fn_pHandleSurface(pstHandle);
    D3DLOCKED_RECT locked{};
    // The null rectangle locks the whole surface. On failure the caller sees the null pointer and
    // zero pitch set above and must not unlock.
    if (surface == nullptr || FAILED(surface->LockRect(&locked, nullptr, GDRV_fn_ulD3DLockFlags(ucFlags)))) {
        return false;
    }
    *ppvBits = locked.pBits;
    *puwPitch = static_cast<uint16_t>(locked.Pitch);
    return true;
}

void GDRV_fn_vUnlockSurface(GDRV_st_Handle* pstHandle) {
    if (IDirect3DSurface9* surface = GDRV_fn_pHandleSurface(pstHandle)) surface->UnlockRect();
}

void GDRV_fn_vInitSurfaceHandle(GDRV_st_Handle* pstHandle, IDirect3DSurface9* pstSurface, uint32_t ulSize,
                                uint8_t ucFlag) {
    GDRV_fn_vInitHandle(pstHandle, pstSurface, 0, ulSize);
    // Any nonzero flag is stored as 1, and a handle without a surface gets 0 whatever was asked.
    pstHandle->m_ucFlag = (ucFlag != 0 && pstSurface != nullptr) ? 1 : 0;
}

// ---- Texture records ---------------------------------------------------------------------------------

MAT_cl_Texture* GDRV_fn_pstNewTextureHandle() {
    auto* record = static_cast<MAT_cl_Texture*>(MEM_fn_pvAlloc(sizeof(MAT_cl_Texture)));
    // Zeroing matters: the release code tests the palette pointer, and taking over a texture keeps
    // the other fill flag bits, so both must start from known values.
    std::memset(record, 0, sizeof(MAT_cl_Texture));
    return record;
}

// Overwrites the texture and palette pointers without releasing them, so a record already holding
// either must have its contents released first. Class 0 makes an empty record. If no texture
// results, size, class and level count keep their former values.
void GDRV_fn_vCreateTextureHandle(MAT_cl_Texture* pstRecord, uint32_t ulFormatClass, uint32_t ulLevelCount,
                                  uint32_t ulWidth, uint32_t ulHeight, uint8_t ucCreationFlags) {
    pstRecord->m_ucFillFlags = 0;
    IDirect3DTexture9* texture = nullptr;
    uint32_t byteSize = 0;
    if (ulFormatClass != 0) {
        texture = GDRV_fn_pCreateTexture(ulFormatClass, &byteSize, ulWidth, ulHeight, ulLevelCount, ucCreationFlags);
    }
    pstRecord->m_pstTexture = texture;
    pstRecord->m_ulCreationFlags = ucCreationFlags;
    pstRecord->m_ulByteSize = byteSize;
    pstRecord->m_uwRefCount = 0;
    pstRecord->m_ucRecordFlags = 0;
    pstRecord->m_ulPaletteNumber = 0;
    pstRecord->m_pstPalette = nullptr;
    if (texture != nullptr) DescribeTexture(pstRecord);
}

// Takes over the caller's texture reference without adding one, and like the create function does
// not release what the record held. Creation flags become 0, so the texture counts as no render
// target. The reference count is left alone, which lets a record change its texture while others
// still refer to it.
void GDRV_fn_vSetTextureHandleTexture(MAT_cl_Texture* pstRecord, IDirect3DTexture9* pstTexture,
                                      const PALETTEENTRY* pstPalette, uint32_t ulByteSize) {
    pstRecord->m_pstTexture = pstTexture;
    pstRecord->m_ulCreationFlags = 0;
    pstRecord->m_ucRecordFlags = 0;
    pstRecord->m_ulPaletteNumber = 0;
    pstRecord->m_pstPalette = nullptr;
    pstRecord->m_ulByteSize = ulByteSize;
    if (pstTexture == nullptr) {
        pstRecord->m_ucFillFlags = 0;
        return;
    }
    pstRecord->m_ucFillFlags &= static_cast<uint8_t>(~MAT_C_FillNotPow2);
    DescribeTexture(pstRecord);
    D3DSURFACE_DESC desc{};
    pstTexture->GetLevelDesc(0, &desc);
    // The palette matters only to 8-bit indexed textures; for other formats the record's palette
    // stays null.
    if (desc.Format == D3DFMT_P8 && pstPalette != nullptr) GDRV_fn_vSetTexturePalette(pstRecord, pstPalette);
}

void GDRV_fn_vReleaseTextureHandleContents(MAT_cl_Texture* pstRecord) {
    GDRV_fn_vReleaseComPointer(&pstRecord->m_pstTexture);
    if (pstRecord->m_pstPalette != nullptr) MEM_fn_vFree(pstRecord->m_pstPalette);
    // Cleared so that a second release does not free the palette twice.
    pstRecord->m_pstPalette = nullptr;
    pstRecord->m_ulByteSize = 0;
}

namespace {
void TexDestroyHandle(void* record) {
    auto* texture = static_cast<MAT_cl_Texture*>(record);
    GDRV_fn_vReleaseTextureHandleContents(texture);
    MEM_fn_vFree(texture);
}
}  // namespace

void GDRV_fn_vReleaseTextureHandle(MAT_cl_Texture* pstRecord) {
    // A count of 2 drops to 1 and the record lives on. A count of 1 drops to 0, and a count
    // already at 0, as in a new record, skips the decrement so it cannot wrap to 65535; both go on
    // to destruction.
    if (pstRecord->m_uwRefCount != 0 && --pstRecord->m_uwRefCount != 0) return;
    // A copy the frame's drawing reads may still name the texture: its
    // device object goes when the drawing is over.
    MEM_fn_vCallAfterHold(TexDestroyHandle, pstRecord);
}

bool GDRV_fn_bLockTextureLevel(MAT_cl_Texture* pstRecord, uint32_t ulLevel, uint8_t ucFlags, void** ppvBits,
                               uint16_t* puwPitch) {
    *ppvBits = nullptr;
    *puwPitch = 0;
    IDirect3DTexture9* texture = pstRecord->m_pstTexture;
    // The null test must come first, since the level count is asked of the texture itself. Render
    // targets are turned away before Direct3D is asked.
    if (texture == nullptr || ulLevel >= texture->GetLevelCount() || GDRV_fn_bIsRenderTargetTexture(pstRecord)) {
        return false;
    }
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->LockRect(ulLevel, &locked, nullptr, GDRV_fn_ulD3DLockFlags(ucFlags)))) return false;
    *ppvBits = locked.pBits;
    *puwPitch = static_cast<uint16_t>(locked.Pitch);
    return true;
}

void GDRV_fn_vUnlockTextureLevel(MAT_cl_Texture* pstRecord, uint32_t ulLevel) {
    if (pstRecord->m_pstTexture != nullptr) pstRecord->m_pstTexture->UnlockRect(ulLevel);
}

void GDRV_fn_pGetTextureSurfaceHandle(MAT_cl_Texture* pstRecord, GDRV_st_Handle** ppstHandle) {
    *ppstHandle = nullptr;
    IDirect3DSurface9* surface = nullptr;
    if (pstRecord->m_pstTexture == nullptr || FAILED(pstRecord->m_pstTexture->GetSurfaceLevel(0, &surface)) ||
        surface == nullptr) {
        return;
    }
    // GetSurfaceLevel returned the surface with a reference of its own, which goes into the
    // wrapper. The caller receives a counted handle to level 0 and has to give it back; failure
    // shows only as a null handle.
    GDRV_st_Handle* handle = GDRV_fn_pstWrapResource(surface, 0, 0);
    GDRV_fn_vAddResourceRef(handle);
    *ppstHandle = handle;
}

// Answers from the format alone, except for palettes. DXT1 falls to the default and counts as
// opaque, although it can encode one-bit transparency.
bool GDRV_fn_bTextureHasAlpha(const MAT_cl_Texture* pstRecord) {
    if (pstRecord->m_pstTexture == nullptr) return false;
    D3DSURFACE_DESC desc{};
    pstRecord->m_pstTexture->GetLevelDesc(0, &desc);
    switch (desc.Format) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_A1R5G5B5:
        case D3DFMT_A4R4G4B4:
        case D3DFMT_A8:
        case D3DFMT_DXT3:
        case D3DFMT_DXT5:
            return true;
        case D3DFMT_P8:
            if (pstRecord->m_pstPalette == nullptr) return false;
            // Direct3D 9 keeps a palette entry's alpha in peFlags, so one entry below 255 is
            // enough to make the texture count as having alpha.
            for (uint32_t i = 0; i < 256; ++i) {
                if (pstRecord->m_pstPalette[i].peFlags != 255) return true;
            }
            return false;
        default:
            return false;
    }
}

bool GDRV_fn_bIsRenderTargetTexture(const MAT_cl_Texture* pstRecord) {
    return (pstRecord->m_ulCreationFlags & GDRV_C_TextureRenderTarget) != 0;
}

// Measured from the device texture, not read from the record's stored byte size.
uint32_t GDRV_fn_ulTextureHandleByteSize(const MAT_cl_Texture* pstRecord) {
    return GDRV_fn_ulTextureByteSize(pstRecord->m_pstTexture);
}

uint32_t GDRV_fn_ulTextureRowBytes(const MAT_cl_Texture* pstRecord) {
    if (pstRecord->m_pstTexture == nullptr) return 0;
    D3DSURFACE_DESC desc{};
    pstRecord->m_pstTexture->GetLevelDesc(0, &desc);
    // An average over level 0: 16384 bytes over 64 rows gives 256. It is not the lock pitch, which
    // the driver may pad.
    return desc.Height != 0 ? GDRV_fn_ulSurfaceByteSize(&desc) / desc.Height : 0;
}
