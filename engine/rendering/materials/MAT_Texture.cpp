/*
 * Creates, loads and releases material textures on top of the driver's texture handles. Loading
 * parses a header at the bigfile reader's cursor, caps the level count, creates and fills the
 * device texture, then moves the cursor past what was used. Textures are reference counted, and
 * the last release makes the loader forget the address before the handle goes. A shared 2 x 2
 * default texture stands in for entries without a payload.
 */
#include "engine/rendering/materials/detail/MAT_Texture.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/materials/detail/MAT_FormatClass.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"

// Null until MAT_fn_vCreateDefaultTexture has run and again after its release, so users have to
// allow for null.
MAT_cl_Texture* MAT_g_pstDefaultTexture = nullptr;

// The shorter side sets the cap. For 300 x 100, log2 of 100 is 6.64, cut to 6, which allows 5
// levels for a DXT class and 4 for others.
uint32_t MAT_fn_ulCapLevelCount(uint32_t ulWidth, uint32_t ulHeight, uint32_t ulFormatClass, uint32_t ulLevelCount) {
    const uint32_t side = ulWidth < ulHeight ? ulWidth : ulHeight;
    int32_t cap = 1;
    if (side > 0) {
        // ln m / ln 2 truncated toward zero, as the stored data were cut.
        const int32_t log2 = static_cast<int32_t>(std::log(static_cast<double>(side)) / std::log(2.0));
        cap = log2 - (MAT_fn_bIsDXTClass(ulFormatClass) ? 1 : 2);
    }
    // Small sides can bring the cap to 0 or below; a side of 5 gives 2 - 2 = 0. At least one level
    // is kept.
    const uint32_t limit = cap > 1 ? static_cast<uint32_t>(cap) : 1u;
    // 0 would ask the device for every level down to 1 x 1, smaller than any
    // stored level: it gets the cap too.
    return ulLevelCount == 0 || ulLevelCount > limit ? limit : ulLevelCount;
}

// Returns a handle set up with zero sizes; callers create the real texture by a second call on the
// same handle.
MAT_cl_Texture* MAT_fn_pstAllocTexture() {
    MAT_cl_Texture* texture = GDRV_fn_pstNewTextureHandle();
    GDRV_fn_vCreateTextureHandle(texture, 0, 0, 0, 0, 0);
    return texture;
}

MAT_cl_Texture* MAT_fn_pstCreateTexture(uint32_t ulWidth, uint32_t ulHeight, uint32_t ulFormatClass,
                                        uint8_t ucCreationFlags) {
    MAT_cl_Texture* texture = MAT_fn_pstAllocTexture();
    GDRV_fn_vCreateTextureHandle(texture, ulFormatClass, 1, ulWidth, ulHeight, ucCreationFlags);
    return texture;
}

// The order here is width, levels, class, height, while the driver takes class, levels, width,
// height. All are 32-bit integers, so the compiler does not notice a mix-up.
void MAT_fn_vRecreateTexture(MAT_cl_Texture* pstTexture, uint32_t ulWidth, uint32_t ulLevelCount,
                             uint32_t ulFormatClass, uint32_t ulHeight, uint8_t ucCreationFlags) {
    GDRV_fn_vCreateTextureHandle(pstTexture, ulFormatClass, ulLevelCount, ulWidth, ulHeight, ucCreationFlags);
}

MAT_cl_Texture* MAT_fn_pstTextureFromStream(uint32_t ulPayloadSize) {
    BIG_st_Reader* reader = BIG_g_pstReader;
    if (!reader || !reader->m_pucDataCursor || !reader->m_pucPayloadStart ||
        reader->m_pucDataCursor < reader->m_pucPayloadStart) {
        DBG_fn_vError("texture: no entry is being read\n");
        return nullptr;
    }
    // The payload may not reach past the entry the cursor is in.
    const size_t read = static_cast<size_t>(reader->m_pucDataCursor - reader->m_pucPayloadStart);
    // With 1000 bytes in the entry and the cursor 100 into it, 900 are left. A cursor past the end
    // leaves 0, and the header read then fails.
    const size_t left = read <= reader->m_ulRemaining ? reader->m_ulRemaining - read : 0;
    const size_t size = ulPayloadSize < left ? ulPayloadSize : left;
    ByteReader in(reader->m_pucDataCursor, size);
    // The header is 4 + 3 + 2 + 2 + 1 + 1 + 1 + 1 = 15 bytes in this order, and
    // MAT_C_TextureHeaderSize has to match for the cursor to end up right. Each refusal below
    // leaves the reader's cursor where it was.
    const uint32_t packing = in.u32();
    in.skip(3);
    const uint32_t width = in.u16();
    const uint32_t height = in.u16();
    const uint32_t levels = in.u8();
    const uint32_t formatClass = in.u8();
    const uint8_t recordFlags = in.u8();
    const uint8_t creationFlags = in.u8();
    if (!in.ok()) {
        DBG_fn_vError("texture: a payload of %u bytes cannot hold its %u-byte header\n", unsigned(size),
                      unsigned(MAT_C_TextureHeaderSize));
        return nullptr;
    }
    if (width == 0 || height == 0) {
        DBG_fn_vError("texture: the header gives a size of %ux%u\n", unsigned(width), unsigned(height));
        return nullptr;
    }
    if (formatClass == GDRV_k_FormatCompressed8 || formatClass == GDRV_k_FormatCompressed4) {
        DBG_fn_vError("texture: class %u is not loaded from a texture resource\n", unsigned(formatClass));
        return nullptr;
    }
    const uint32_t capped = MAT_fn_ulCapLevelCount(width, height, formatClass, levels);
    MAT_cl_Texture* texture = MAT_fn_pstAllocTexture();
    // Palette indices are expanded into 32-bit texels.
    const uint32_t deviceClass = formatClass == GDRV_k_FormatP8 ? uint32_t(GDRV_k_FormatA8R8G8B8) : formatClass;
    GDRV_fn_vCreateTextureHandle(texture, deviceClass, capped, width, height, creationFlags);
    // A loaded record is a plain 32-byte record: the render-texture flag
    // would send its release to a larger record it does not begin.
    if (recordFlags & MAT_C_TextureRenderTexture)
        DBG_fn_vError("texture: the header's render-texture flag is dropped from a loaded texture\n");
    texture->m_ucRecordFlags = static_cast<uint8_t>(recordFlags & ~MAT_C_TextureRenderTexture);
    // The packing is not an argument of the fill call below, so these flags on the handle have to
    // be set before it.
    texture->m_ucFillFlags = static_cast<uint8_t>(texture->m_ucFillFlags & ~(MAT_C_FillZlib | MAT_C_FillChunks));
    if (packing & MAT_C_PackZlib) texture->m_ucFillFlags |= MAT_C_FillZlib;
    if (packing & MAT_C_PackChunks) texture->m_ucFillFlags |= MAT_C_FillChunks;
    // Reported but not fatal: the caller still gets the handle, with no device texture in it.
    if (!texture->m_pstTexture)
        DBG_fn_vError("texture: the device texture %ux%u of class %u could not be created\n", unsigned(width),
                      unsigned(height), unsigned(deviceClass));
    uint32_t consumed = 0;
    // Gets the class of the stored data, not the device class, because palette indices still have
    // to be expanded.
    GDRV_fn_bFillTextureFromStream(texture, in.cursor(), formatClass, static_cast<uint32_t>(in.remaining()),
                                   &consumed);
    reader->m_pucDataCursor += MAT_C_TextureHeaderSize + consumed;
    return texture;
}

void* MAT_fn_lLoadTexture(int32_t lEntry, const LOA_st_LoadContext&) {
    if (!LOA_fn_oOpenRecord(lEntry, LOA_k_TypeTexture, "texture", LOA_k_RecordCursors).ok()) return nullptr;
    const uint32_t payload = BIG_g_pstReader->m_ulRemaining;
    if (payload == 0) return MAT_g_pstDefaultTexture;  // no reference taken
    MAT_cl_Texture* texture = MAT_fn_pstTextureFromStream(payload);
    // The loader records it, whatever the file's flags say: a texture that
    // did not tell the loader it went would leave its key naming freed memory.
    if (texture) texture->m_ucRecordFlags = static_cast<uint8_t>(texture->m_ucRecordFlags & ~MAT_C_TextureNotRegistered);
    return texture;
}

void MAT_fn_vReleaseTexture(MAT_cl_Texture* texture) {
    if (!texture) return;
    // A render texture's record begins a larger record of its own.
    if (texture->m_ucRecordFlags & MAT_C_TextureRenderTexture) {
        GDRV_fn_vReleaseRenderTexture(texture);
        return;
    }
    // Counts of 0 and 1 both go on to the real release, so a texture whose count was never raised
    // goes at the first call.
    if (texture->m_uwRefCount > 1) {
        --texture->m_uwRefCount;
        return;
    }
    // The loader has to drop the address while it is still valid, or a later request for the key
    // could return freed memory.
    if (!(texture->m_ucRecordFlags & MAT_C_TextureNotRegistered) && BIG_g_pstReader)
        LOA_fn_bForgetAddress(texture, BIG_g_pstReader);
    texture->m_uwRefCount = 1;   // the handle's own release takes the last reference
    GDRV_fn_vReleaseTextureHandle(texture);
}

void MAT_fn_vCreateDefaultTexture() {
    if (MAT_g_pstDefaultTexture) return;
    MAT_cl_Texture* texture = MAT_fn_pstAllocTexture();
    GDRV_fn_vCreateTextureHandle(texture, GDRV_k_FormatR5G6B5, 1, 2, 2, 0);
    MAT_g_pstDefaultTexture = texture;
    // The reference held by the global pointer, which MAT_fn_vReleaseDefaultTexture gives back.
    ++texture->m_uwRefCount;
    void* bits = nullptr;
    uint16_t pitch = 0;
    if (GDRV_fn_bLockTextureLevel(texture, 0, 0, &bits, &pitch)) {
        auto* rows = static_cast<uint8_t*>(bits);
        // A row is two 16-bit texels, 4 bytes, but the next row starts a pitch further on, so each
        // is cleared separately.
        std::memset(rows, 0, 4);
        std::memset(rows + pitch, 0, 4);
        GDRV_fn_vUnlockTextureLevel(texture, 0);
    }
}

void MAT_fn_vReleaseDefaultTexture() {
    MAT_cl_Texture* texture = MAT_g_pstDefaultTexture;
    // Cleared first, so the global never names a released texture. Others that hold references
    // keep the texture alive.
    MAT_g_pstDefaultTexture = nullptr;
    MAT_fn_vReleaseTexture(texture);
}
