// The texture steps that go through the D3DX layer: textures from image
// files, format conversion, mip-level rebuilds and read-back.
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/detail/GDRV_Driver.h"
#include "engine/rendering/driver/detail/GDRV_FormatClass.h"
#include "engine/rendering/driver/detail/GDRV_Resources.h"
#include "engine/rendering/driver/detail/GDRV_TextureHandle.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS.h"
#include "platform/kernel/kernel_api.h"
#include "platform/d3d9/d3d9_api.h"

namespace {

// An inclusive range over the engine's own class codes, not D3DFORMAT values, so codes 8 to 12
// must stay together for this test to hold.
bool IsDxtClass(uint32_t formatClass) { return formatClass >= 8 && formatClass <= 12; }

// Levels down to a smallest level at least 4 texels wide:
// max(1, (int)log2(min(width, height)) - 1).
uint32_t CappedLevels(uint32_t levels, uint32_t width, uint32_t height) {
    // The smaller side decides. For 256 x 64 it is 64, log2 is 6 and the limit is 5: the small
    // side runs 64, 32, 16, 8, 4. Sides below 4 would give a limit under 1, so they still get one
    // level, and a zero side skips the logarithm.
    const uint32_t side = width < height ? width : height;
    const int32_t cap = side ? static_cast<int32_t>(std::log(static_cast<double>(side)) / std::log(2.0)) - 1 : 1;
    const uint32_t limit = cap > 1 ? static_cast<uint32_t>(cap) : 1u;
    return levels == 0 || levels > limit ? limit : levels;  // 0 asks for every level
}

}  // namespace

// The image is decoded by D3DX, which takes the size from the file. If a palette buffer is passed
// it must have room for 256 entries. The caller owns the returned texture, and a null result
// leaves the byte size at 0.
IDirect3DTexture9* GDRV_fn_pCreateTextureFromFileInMemory(const void* pvData, uint32_t ulSize, uint32_t ulLevelCount,
                                                          uint32_t ulFormatClass, uint32_t ulMipFilter,
                                                          D3DCOLOR ulColourKey, PALETTEENTRY* pstPalette,
                                                          uint32_t* pulByteSize) {
    if (pulByteSize) *pulByteSize = 0;
    IDirect3DDevice9* device = GDRV_fn_pGetDevice();
    if (!device || !pvData) return nullptr;
    IDirect3DTexture9* texture = nullptr;
    const auto format = static_cast<D3DFORMAT>(GDRV_fn_ulD3DFormatFromFormatClass(ulFormatClass));
    // The managed pool keeps a system-memory copy, so the texture survives a device reset without
    // being loaded again. A colour key of 0 turns keying off.
    if (FAILED(D3DXCreateTextureFromFileInMemoryEx(device, pvData, ulSize, D3DX_DEFAULT, D3DX_DEFAULT, ulLevelCount, 0,
                                                   format, D3DPOOL_MANAGED, D3DX_DEFAULT, ulMipFilter, ulColourKey,
                                                   nullptr, pstPalette, &texture)))
        return nullptr;
    if (pulByteSize) *pulByteSize = GDRV_fn_ulTextureByteSize(texture);
    return texture;
}

// Replaces the record's texture with one decoded from the image. A failed load still releases the
// old contents and leaves the record without a texture, so false does not mean that the record is
// unchanged.
bool GDRV_fn_bCreateTextureFromFileInMemory(MAT_cl_Texture* pstRecord, const void* pvData, uint32_t ulSize,
                                            uint32_t ulLevelCount, uint32_t ulFormatClass, uint32_t ulColourKey) {
    // A scratch palette for the decoder to fill, freed again before returning. Zeroing it gives
    // defined entries when the image has no palette.
    auto* palette = static_cast<PALETTEENTRY*>(MEM_fn_pvAlloc(256 * sizeof(PALETTEENTRY)));
    std::memset(palette, 0, 256 * sizeof(PALETTEENTRY));
    // The cap goes by the texture the record holds now, not the one about to be loaded, so this
    // has to run before the release below. An empty record passes the requested count through as
    // it is.
    if (pstRecord->m_pstTexture && IsDxtClass(pstRecord->m_ucFormatClass))
        ulLevelCount = CappedLevels(ulLevelCount, pstRecord->m_uwWidth, pstRecord->m_uwHeight);
    // Only the low two bits of the record's filter code choose the mip filter.
    const uint32_t filter = GDRV_fn_ulD3DXFilterFromCode(pstRecord->m_ucFilterCode & 3);
    uint32_t byteSize = 0;
    IDirect3DTexture9* texture = GDRV_fn_pCreateTextureFromFileInMemory(pvData, ulSize, ulLevelCount, ulFormatClass,
                                                                        filter, ulColourKey, palette, &byteSize);
    // The record's old texture and palette go first: taking the new one
    // overwrites both pointers, and nothing else could release them.
    GDRV_fn_vReleaseTextureHandleContents(pstRecord);
    GDRV_fn_vSetTextureHandleTexture(pstRecord, texture, palette, byteSize);
    MEM_fn_vFree(palette);
    return texture != nullptr;
}

// Builds a complete converted texture beside the old one and swaps it in at the end, so each
// failure return leaves the record as it was.
bool GDRV_fn_bConvertTextureFormat(MAT_cl_Texture* pstRecord, uint32_t ulFormatClass) {
    IDirect3DTexture9* old = pstRecord->m_pstTexture;
    if (!old) return false;
    D3DSURFACE_DESC desc{};
    old->GetLevelDesc(0, &desc);
    // The cap applies here whatever the class. A 64 x 64 texture with its full 7 levels comes out
    // with 5, ending at 4 x 4.
    const uint32_t levels = CappedLevels(pstRecord->m_ucLevelCount, desc.Width, desc.Height);
    IDirect3DTexture9* fresh = GDRV_fn_pCreateTexture(ulFormatClass, nullptr, desc.Width, desc.Height, levels,
                                                      static_cast<uint8_t>(pstRecord->m_ulCreationFlags));
    if (!fresh) return false;
    // The smaller of the two counts bounds the loop, so neither texture is asked for a level it
    // lacks.
    const DWORD freshLevels =
        fresh->GetLevelCount() < old->GetLevelCount() ? fresh->GetLevelCount() : old->GetLevelCount();
    for (DWORD level = 0; level < freshLevels; ++level) {
        IDirect3DSurface9* from = nullptr;
        IDirect3DSurface9* to = nullptr;
        old->GetSurfaceLevel(level, &from);
        fresh->GetSurfaceLevel(level, &to);
        // A missing surface is turned into an error code, so it takes the same cleanup path as a
        // failed conversion. The record's palette serves both sides, because either format may be
        // indexed.
        const HRESULT hr = (from && to)
                               ? D3DXLoadSurfaceFromSurface(to, pstRecord->m_pstPalette, nullptr, from,
                                                            pstRecord->m_pstPalette, nullptr, D3DX_FILTER_TRIANGLE, 0)
                               : D3DERR_INVALIDCALL;
        // Each surface holds a reference that keeps its texture alive, so both go back on success
        // and failure alike, before the texture itself may be released.
        if (from) from->Release();
        if (to) to->Release();
        if (FAILED(hr)) {
            fresh->Release();
            return false;
        }
    }
    // Safe to give up only now that each level has been copied out of it.
    old->Release();
    D3DSURFACE_DESC freshDesc{};
    fresh->GetLevelDesc(0, &freshDesc);
    pstRecord->m_pstTexture = fresh;
    // Class and level count are read from the new texture instead of from the request, so they
    // describe what was really created.
    pstRecord->m_ucFormatClass = static_cast<uint8_t>(GDRV_fn_ulFormatClassFromD3DFormat(freshDesc.Format));
    pstRecord->m_ucLevelCount = static_cast<uint8_t>(fresh->GetLevelCount());
    return true;
}

// Rebuilds each lower level from the one above it. Having no texture or a single level counts as
// success, because there is nothing to rebuild.
bool GDRV_fn_bRegenerateMipLevels(MAT_cl_Texture* pstRecord) {
    IDirect3DTexture9* texture = pstRecord->m_pstTexture;
    if (!texture) return true;
    const DWORD levels = texture->GetLevelCount();
    if (levels < 2) return true;
    IDirect3DSurface9* surfaces[32] = {};
    // Bounded by the array. A 4096-texel side has only 13 levels, so real chains fit easily.
    const DWORD count = levels < 32 ? levels : 32;
    for (DWORD i = 0; i < count; ++i)
        if (FAILED(texture->GetSurfaceLevel(i, &surfaces[i]))) surfaces[i] = nullptr;
    bool complete = true;
    // The ascending order is essential: level 2 is filtered from the level 1 just written, so
    // going the other way would spread stale texels down the chain. A missing surface spoils the
    // result but does not stop the remaining pairs.
    for (DWORD i = 1; i < count; ++i) {
        if (surfaces[i - 1] && surfaces[i])
            D3DXLoadSurfaceFromSurface(surfaces[i], pstRecord->m_pstPalette, nullptr, surfaces[i - 1],
                                       pstRecord->m_pstPalette, nullptr, D3DX_FILTER_BOX, 0);
        else
            complete = false;
    }
    for (DWORD i = 0; i < count; ++i)
        if (surfaces[i]) surfaces[i]->Release();
    return complete;
}

// Returns level 0 as 32-bit texels in a malloc buffer, which the caller must release with free,
// not with the engine's allocator. Rows are one pitch apart, padding included.
bool GDRV_fn_bReadBackTexture(MAT_cl_Texture* pstRecord, uint16_t* puwPitch, void** ppvBuffer) {
    *puwPitch = 0;
    *ppvBuffer = nullptr;
    IDirect3DTexture9* texture = pstRecord->m_pstTexture;
    if (!texture) return false;
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    // Converting into a one-level A8R8G8B8 copy spares the caller from handling compressed,
    // indexed or other source formats.
    IDirect3DTexture9* copy = GDRV_fn_pCreateTexture(GDRV_k_FormatA8R8G8B8, nullptr, desc.Width, desc.Height, 1,
                                                     static_cast<uint8_t>(pstRecord->m_ulCreationFlags));
    if (!copy) return false;
    IDirect3DSurface9* from = nullptr;
    IDirect3DSurface9* to = nullptr;
    texture->GetSurfaceLevel(0, &from);
    copy->GetSurfaceLevel(0, &to);
    // Both surfaces have the same size, so no filter is needed. Only the source gets a palette,
    // since the copy is not indexed.
    HRESULT hr = (from && to) ? D3DXLoadSurfaceFromSurface(to, nullptr, nullptr, from, pstRecord->m_pstPalette, nullptr,
                                                           D3DX_FILTER_NONE, 0)
                              : D3DERR_INVALIDCALL;
    if (from) from->Release();
    if (to) to->Release();
    D3DLOCKED_RECT locked{};
    if (SUCCEEDED(hr)) hr = copy->LockRect(0, &locked, nullptr, D3DLOCK_READONLY | D3DLOCK_NO_DIRTY_UPDATE);
    if (FAILED(hr)) {
        copy->Release();
        return false;
    }
    D3DSURFACE_DESC copyDesc{};
    copy->GetLevelDesc(0, &copyDesc);
    const size_t bytes = static_cast<size_t>(locked.Pitch) * copyDesc.Height;
    // A request for 0 bytes may return null from malloc, which would look like running out of
    // memory, so at least 1 is asked for.
    void* buffer = std::malloc(bytes ? bytes : 1);
    if (!buffer) DBG_fn_vFatal("Out of memory reading back a texture (%zu bytes)\n", bytes);
    std::memcpy(buffer, locked.pBits, bytes);
    *puwPitch = static_cast<uint16_t>(locked.Pitch);
    *ppvBuffer = buffer;
    // The locked pointer is valid only until here, so the memcpy has to come before the unlock.
    copy->UnlockRect(0);
    copy->Release();
    return true;
}

namespace {

// A half float as a byte: x 255, truncated toward zero, kept within 0..255.
uint8_t ImageHalfToByte(const uint8_t* at) {
    D3DXFLOAT16 half{};
    // Copied bytewise, so the texel address needs no particular alignment.
    std::memcpy(&half, at, 2);
    float value = 0.0f;
    D3DXFloat16To32Array(&value, &half, 1);
    const float scaled = value * 255.0f;
    if (!(scaled > 0.0f)) return 0;  // negative or not a number
    // The bound is tested before the cast, because converting a float outside the byte range is
    // undefined. 0.5 becomes 127.5 and then 127; 1.0 and infinity give 255.
    return scaled >= 255.0f ? 255 : static_cast<uint8_t>(scaled);
}

}  // namespace

// Writes level 0 as a binary PPM, three bytes per texel without row padding, replacing an existing
// file of that name. A failed write returns false but leaves the file in place.
bool GDRV_fn_bWriteScreenshotPPM(MAT_cl_Texture* pstRecord, const char* szPath) {
    if (!pstRecord || !pstRecord->m_pstTexture || pstRecord->m_pstTexture->GetLevelCount() == 0 ||
        GDRV_fn_bIsRenderTargetTexture(pstRecord))
        return false;
    void* bits = nullptr;
    uint16_t pitch = 0;
    if (!GDRV_fn_bLockTextureLevel(pstRecord, 0, GDRV_C_LockReadOnly, &bits, &pitch)) return false;
    HANDLE file = CreateFileA(szPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // The texture is already locked at this point, so this early return has to undo it.
        GDRV_fn_vUnlockTextureLevel(pstRecord, 0);
        return false;
    }
    const uint32_t width = pstRecord->m_uwWidth, height = pstRecord->m_uwHeight;
    const uint32_t formatClass = pstRecord->m_ucFormatClass;
    char header[32];
    // At most 19 characters for 16-bit sizes, so 32 is enough. The returned length leaves out the
    // terminating zero, which must not end up in the file.
    const int headerBytes = std::snprintf(header, sizeof header, "P6\n%u %u\n255\n", unsigned(width), unsigned(height));
    std::vector<uint8_t> out(header, header + headerBytes);
    out.reserve(out.size() + size_t(width) * height * 3);
    const auto* rows = static_cast<const uint8_t*>(bits);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = rows + size_t(y) * pitch;
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t rgb[3] = {0, 0, 0};  // classes without a conversion stay black
            if (formatClass == GDRV_k_FormatX8R8G8B8 || formatClass == GDRV_k_FormatA8R8G8B8) {
                // These 32-bit formats lie in memory as blue, green, red, then alpha or filler,
                // while PPM wants red first.
                const uint8_t* t = row + 4 * x;
                rgb[0] = t[2];
                rgb[1] = t[1];
                rgb[2] = t[0];
            } else if (formatClass == GDRV_k_FormatR16F) {
                rgb[0] = rgb[1] = rgb[2] = ImageHalfToByte(row + 2 * x);
            } else if (formatClass == GDRV_k_FormatG16R16F) {
                rgb[0] = ImageHalfToByte(row + 4 * x + 2);
                rgb[1] = ImageHalfToByte(row + 4 * x);
            }
            out.insert(out.end(), rgb, rgb + 3);
        }
    }
    // The pixels are all in the output buffer by now, so the texture is not kept locked during the
    // disk write.
    GDRV_fn_vUnlockTextureLevel(pstRecord, 0);
    uint32_t done = 0;
    // A write that reports success but stores fewer bytes than asked still counts as failure.
    const bool written = FIL_fn_bWriteFile(file, out.data(), static_cast<uint32_t>(out.size()), &done) &&
                         done == out.size();
    CloseHandle(file);
    return written;
}
