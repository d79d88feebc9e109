/*
 * Turns an uncompressed 24-bit or 32-bit TGA file into a one-level texture with four-byte texels.
 * The header is read and checked against the file size before a texture is made, so a bad file
 * costs no device resource and gives null. Once the texture exists it is returned even if its
 * pixels prove unusable; they are then cleared and a message is logged. The pixels go through a
 * temporary heap buffer and are copied row by row into the locked level.
 */
#include "engine/rendering/materials/detail/MAT_Tga.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/materials/detail/MAT_Texture.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS.h"
#include "engine/foundation/base/ByteStream.h"
#include "platform/kernel/kernel_api.h"

namespace {

constexpr uint32_t kTgaHeaderBytes = 18;

struct TgaFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    // Closes the file on every way out of the loader, the early returns included.
    ~TgaFile() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

}  // namespace

MAT_cl_Texture* MAT_fn_pstLoadTga(const char* szPath) {
    TgaFile file;
    file.handle = CreateFileA(szPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file.handle == INVALID_HANDLE_VALUE) {
        DBG_fn_vError("TGA \"%s\" cannot be opened\n", szPath ? szPath : "");
        return nullptr;
    }
    DWORD sizeHigh = 0;
    const DWORD size = GetFileSize(file.handle, &sizeHigh);
    uint8_t header[kTgaHeaderBytes] = {};
    uint32_t done = 0;
    // A nonzero high word means 4 GB or more, which the 32-bit sizes below cannot express.
    if (sizeHigh != 0 || size == INVALID_FILE_SIZE || size < kTgaHeaderBytes ||
        !FIL_fn_bReadFile(file.handle, header, kTgaHeaderBytes, &done) || done != kTgaHeaderBytes) {
        DBG_fn_vError("TGA \"%s\" is shorter than its %u-byte header\n", szPath, unsigned(kTgaHeaderBytes));
        return nullptr;
    }
    ByteReader in(header, sizeof header);
    // The origin fields start at byte 8; the reads that follow must keep the header's order,
    // ending with the descriptor at byte 17.
    in.skip(8);
    const uint32_t xOrigin = in.u16();
    const uint32_t yOrigin = in.u16();
    const uint32_t width = in.u16();
    const uint32_t height = in.u16();
    const uint32_t depth = in.u8();
    const uint32_t descriptor = in.u8();
    if (depth != 24 && depth != 32) {
        DBG_fn_vError("TGA \"%s\": a depth of %u bits is not read (24 or 32)\n", szPath, unsigned(depth));
        return nullptr;
    }
    if (width == 0 || height == 0) {
        DBG_fn_vError("TGA \"%s\" gives a size of %ux%u\n", szPath, unsigned(width), unsigned(height));
        return nullptr;
    }
    const uint32_t pixelBytes = depth / 8;
    const uint32_t rowBytes = width * pixelBytes;
    const uint32_t rest = size - kTgaHeaderBytes;
    // Widened first because 65,535 x 4 x 65,535 overflows 32 bits. Bytes after the pixels are
    // allowed.
    if (uint64_t(rowBytes) * height > rest) {
        DBG_fn_vError("TGA \"%s\": %ux%u pixels need %llu bytes, the file holds %u\n", szPath, unsigned(width),
                      unsigned(height), static_cast<unsigned long long>(uint64_t(rowBytes) * height), unsigned(rest));
        return nullptr;
    }
    // The descriptor's low four bits count the alpha bits; 32-bit pixels without eight of them get
    // the class that ignores the fourth byte.
    const uint32_t formatClass =
        depth == 32 && (descriptor & 0x0F) == 8 ? uint32_t(GDRV_k_FormatA8R8G8B8) : uint32_t(GDRV_k_FormatX8R8G8B8);
    MAT_cl_Texture* texture = MAT_fn_pstAllocTexture();
    GDRV_fn_vCreateTextureHandle(texture, formatClass, 1, width, height, 0);
    void* bits = nullptr;
    uint16_t pitch16 = 0;
    if (!GDRV_fn_bLockTextureLevel(texture, 0, 0, &bits, &pitch16)) return texture;
    // The lock's 16-bit pitch is enough here: the texels are 4 bytes and the
    // width at most 65,535 / 4 for any device that takes the texture.
    const uint32_t pitch = pitch16;
    uint8_t* pixels = static_cast<uint8_t*>(MEM_fn_pvAlloc(rest ? rest : 1));
    const bool read = FIL_fn_bReadFile(file.handle, pixels, rest, &done) && done == rest;
    const bool bottomUp = yOrigin == 0;
    const bool topDown = yOrigin == height - 1;
    auto* rows = static_cast<uint8_t*>(bits);
    if (read && xOrigin == 0 && (bottomUp || topDown) && pitch >= width * 4) {
        for (uint32_t y = 0; y < height; ++y) {
            // Texture row 0 is the top one. With height 4 and y origin 0, row 0 comes from file
            // row 3; with y origin 3 it comes from file row 0.
            const uint8_t* from = pixels + size_t(bottomUp ? height - 1 - y : y) * rowBytes;
            uint8_t* to = rows + size_t(y) * pitch;
            if (pixelBytes == 4) {
                std::memcpy(to, from, rowBytes);
            } else {
                for (uint32_t x = 0; x < width; ++x) {
                    // Both sides store blue, green, red, so no swap is needed: pixel 2 moves from
                    // bytes 6-8 to 8-10, and byte 11 becomes 0xFF.
                    std::memcpy(to + 4 * x, from + 3 * x, 3);
                    to[4 * x + 3] = 0xFF;
                }
            }
        }
    } else {
        std::memset(rows, 0, size_t(pitch) * texture->m_uwHeight);
        DBG_fn_vError("TGA \"%s\": %s; its texels are left black\n", szPath,
                      read ? "an origin other than the two row orders" : "its pixels cannot be read");
    }
    MEM_fn_vFree(pixels);
    GDRV_fn_vUnlockTextureLevel(texture, 0);
    return texture;
}
