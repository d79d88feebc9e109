/*
 * Translates between format class numbers and Direct3D 9 formats, and works out the bytes taken by
 * rows, surfaces and whole textures. One table indexed by class serves the lookups in both
 * directions and the row size. Surface and texture sizes go by the Direct3D format through a
 * separate switch, so a format added to the table may need a case there as well. A class number
 * outside the table is answered with the unknown format, 0 bits and a block height of 1.
 */
#include "engine/rendering/driver/detail/GDRV_FormatClass.h"

#include "platform/d3d9/d3d9_api.h"

namespace {

// Bits are per texel, and blockHeight is the number of texel rows stored together, 4 for the DXT
// formats. An entry with 0 bits yields a row size of 0.
struct ClassEntry {
    uint32_t d3dFormat;
    uint8_t bits;
    uint8_t blockHeight;
};

// Indexed by class; a zero format marks the numbers that are not classes.
constexpr uint32_t kClassCount = GDRV_k_FormatClassLast + 1;
// The position of an entry is its class number, so inserting or removing one would renumber all
// that follow.
constexpr ClassEntry kClasses[kClassCount] = {
    {D3DFMT_UNKNOWN, 0, 1},        // 0
    {D3DFMT_R8G8B8, 0, 1},         // 1
    {D3DFMT_R5G6B5, 16, 1},        // 2
    {D3DFMT_X1R5G5B5, 16, 1},      // 3
    {D3DFMT_X8R8G8B8, 32, 1},      // 4
    {D3DFMT_A8R8G8B8, 32, 1},      // 5
    {D3DFMT_A4R4G4B4, 16, 1},      // 6
    {D3DFMT_A1R5G5B5, 16, 1},      // 7
    {D3DFMT_DXT1, 4, 4},           // 8
    {D3DFMT_DXT2, 8, 4},           // 9
    {D3DFMT_DXT3, 8, 4},           // 10
    {D3DFMT_DXT4, 8, 4},           // 11
    {D3DFMT_DXT5, 8, 4},           // 12
    {D3DFMT_P8, 8, 1},             // 13
    {D3DFMT_A8, 8, 1},             // 14
    {D3DFMT_L8, 8, 1},             // 15
    {D3DFMT_YUY2, 16, 1},          // 16
    {D3DFMT_D16, 16, 1},           // 17
    {D3DFMT_D24X8, 32, 1},         // 18
    {D3DFMT_D24S8, 32, 1},         // 19
    {D3DFMT_UNKNOWN, 0, 1},        // 20
    {D3DFMT_V8U8, 16, 1},          // 21
    {D3DFMT_X8L8V8U8, 32, 1},      // 22
    {D3DFMT_Q8W8V8U8, 32, 1},      // 23
    {D3DFMT_A2W10V10U10, 32, 1},   // 24
    {D3DFMT_UNKNOWN, 0, 1},        // 25
    {D3DFMT_R16F, 16, 1},          // 26
    {D3DFMT_R32F, 32, 1},          // 27
    {D3DFMT_G16R16F, 32, 1},       // 28
    {D3DFMT_A8L8, 16, 1},          // 29
    {D3DFMT_A2R10G10B10, 32, 1},   // 30
    {D3DFMT_UNKNOWN, 0, 1},        // 31
    {D3DFMT_A16B16G16R16F, 64, 1}, // 32
    {D3DFMT_A16B16G16R16, 64, 1},  // 33
    {D3DFMT_UNKNOWN, 0, 1},        // 34
    {D3DFMT_G16R16, 32, 1},        // 35
    {D3DFMT_UNKNOWN, 0, 1},        // 36
    {D3DFMT_UNKNOWN, 0, 1},        // 37
    {D3DFMT_UNKNOWN, 0, 1},        // 38
    {D3DFMT_UNKNOWN, 8, 4},        // 39: no Direct3D format of its own
    {D3DFMT_UNKNOWN, 4, 4},        // 40: no Direct3D format of its own
    {D3DFMT_UNKNOWN, 0, 1},        // 41
    {D3DFMT_UNKNOWN, 0, 1},        // 42
    {D3DFMT_UNKNOWN, 0, 1},        // 43
    {D3DFMT_UNKNOWN, 0, 1},        // 44
    {GDRV_k_D3DFormatDF16, 0, 1},  // 45
    {GDRV_k_D3DFormatDF24, 0, 1},  // 46
};

}  // namespace

uint32_t GDRV_fn_ulD3DFormatFromFormatClass(uint32_t formatClass) {
    return formatClass < kClassCount ? kClasses[formatClass].d3dFormat : static_cast<uint32_t>(D3DFMT_UNKNOWN);
}

uint32_t GDRV_fn_ulFormatClassFromD3DFormat(uint32_t d3dFormat) {
    // Without this test an unknown format would match the first empty entry after 0 and return
    // class 20.
    if (d3dFormat == D3DFMT_UNKNOWN) return 0;
    for (uint32_t c = 1; c < kClassCount; ++c) {
        // Each known format appears once in the table, so a class with a format survives the round
        // trip. Classes 39 and 40 do not, as they translate to the unknown format.
        if (kClasses[c].d3dFormat == d3dFormat) return c;
    }
    return 0;
}

uint32_t GDRV_fn_ulFormatClassBits(uint32_t formatClass) {
    return formatClass < kClassCount ? kClasses[formatClass].bits : 0;
}

uint32_t GDRV_fn_ulFormatClassBlockHeight(uint32_t formatClass) {
    return formatClass < kClassCount ? kClasses[formatClass].blockHeight : 1;
}

uint32_t GDRV_fn_ulFormatClassRowBytes(uint32_t formatClass, uint32_t width) {
    // For block formats this is a whole row of blocks: DXT1 at width 64 gives 64 x 4 / 8 = 32,
    // times 4 = 128 bytes, which is 16 blocks of 8 bytes. A 32-bit format of that width gives 256.
    return width * GDRV_fn_ulFormatClassBits(formatClass) / 8 * GDRV_fn_ulFormatClassBlockHeight(formatClass);
}

// The results are D3DX_FILTER_ values; a code outside 1 to 3, such as 0, selects the triangle
// filter.
uint32_t GDRV_fn_ulD3DXFilterFromCode(uint32_t code) {
    switch (code) {
        case 1: return 3;  // linear
        case 2: return 2;  // point
        case 3: return 5;  // box
        default: return 4; // triangle
    }
}

uint32_t GDRV_fn_ulSurfaceByteSize(const D3DSURFACE_DESC* desc) {
    // Sizes come from the texel count alone, so any padding the driver adds to rows is not
    // included. A 256 x 256 DXT1 surface counts 65536 / 2 = 32768 bytes.
    const uint32_t texels = desc->Width * desc->Height;
    switch (static_cast<uint32_t>(desc->Format)) {
        case D3DFMT_R8G8B8:
        case GDRV_k_D3DFormatDF24:
            return texels * 3;
        case D3DFMT_A16B16G16R16:
        case D3DFMT_A16B16G16R16F:
            return texels * 8;
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
        case D3DFMT_A4R4G4B4:
        case D3DFMT_A8L8:
        case D3DFMT_V8U8:
        case D3DFMT_D16:
        case D3DFMT_R16F:
        case D3DFMT_YUY2:
        case GDRV_k_D3DFormatDF16:
            return texels * 2;
        case D3DFMT_A8:
        case D3DFMT_P8:
        case D3DFMT_L8:
        case D3DFMT_DXT2:
        case D3DFMT_DXT3:
        case D3DFMT_DXT4:
        case D3DFMT_DXT5:
            return texels;
        case D3DFMT_DXT1:
            return texels / 2;
        default:
            // Covers the 32-bit formats and also every format not listed above.
            return texels * 4;
    }
}

uint32_t GDRV_fn_ulSurfaceObjectByteSize(IDirect3DSurface9* surface) {
    if (surface == nullptr) return 0;
    // Zeroed first, so a failing GetDesc leaves no width or height and the size comes out as 0.
    D3DSURFACE_DESC desc{};
    surface->GetDesc(&desc);
    return GDRV_fn_ulSurfaceByteSize(&desc);
}

uint32_t GDRV_fn_ulTextureByteSize(IDirect3DTexture9* texture) {
    if (texture == nullptr) return 0;
    uint32_t total = 0;
    const DWORD levels = texture->GetLevelCount();
    for (DWORD level = 0; level < levels; ++level) {
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(level, &desc);
        // Adds up the mip chain: a 32-bit texture with levels of 256 x 256 and 128 x 128 counts
        // 262144 + 65536 = 327680 bytes.
        total += GDRV_fn_ulSurfaceByteSize(&desc);
    }
    return total;
}

uint32_t GDRV_fn_ulCubeTextureByteSize(IDirect3DCubeTexture9* texture) {
    if (texture == nullptr) return 0;
    uint32_t total = 0;
    const DWORD levels = texture->GetLevelCount();
    for (DWORD level = 0; level < levels; ++level) {
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(level, &desc);
        total += GDRV_fn_ulSurfaceByteSize(&desc);
    }
    // GetLevelDesc describes a single face, and the six faces of a cube are equally large.
    return total * 6;
}
