#pragma once
// Texture format classes: the small numbers by which the engine (and its
// bigfile resources, in one byte) names every texture, surface and render
// target format. Direct3D format codes appear only at the device boundary.
#include <cstdint>

#include "platform/d3d9/d3d9_api.h"

enum GDRV_en_FormatClass : uint8_t {
    GDRV_k_FormatNone = 0,
    GDRV_k_FormatR8G8B8 = 1,
    GDRV_k_FormatR5G6B5 = 2,
    GDRV_k_FormatX1R5G5B5 = 3,
    GDRV_k_FormatX8R8G8B8 = 4,
    GDRV_k_FormatA8R8G8B8 = 5,
    GDRV_k_FormatA4R4G4B4 = 6,
    GDRV_k_FormatA1R5G5B5 = 7,
    GDRV_k_FormatDXT1 = 8,
    GDRV_k_FormatDXT2 = 9,
    GDRV_k_FormatDXT3 = 10,
    GDRV_k_FormatDXT4 = 11,
    GDRV_k_FormatDXT5 = 12,
    GDRV_k_FormatP8 = 13,
    GDRV_k_FormatA8 = 14,
    GDRV_k_FormatL8 = 15,
    GDRV_k_FormatYUY2 = 16,
    GDRV_k_FormatD16 = 17,
    GDRV_k_FormatD24X8 = 18,
    GDRV_k_FormatD24S8 = 19,
    GDRV_k_FormatV8U8 = 21,
    GDRV_k_FormatX8L8V8U8 = 22,
    GDRV_k_FormatQ8W8V8U8 = 23,
    GDRV_k_FormatA2W10V10U10 = 24,
    GDRV_k_FormatR16F = 26,
    GDRV_k_FormatR32F = 27,
    GDRV_k_FormatG16R16F = 28,
    GDRV_k_FormatA8L8 = 29,
    GDRV_k_FormatA2R10G10B10 = 30,
    GDRV_k_FormatA16B16G16R16F = 32,
    GDRV_k_FormatA16B16G16R16 = 33,
    GDRV_k_FormatG16R16 = 35,
    GDRV_k_FormatCompressed8 = 39,  // block format of the texture-compression library, 8 bits
    GDRV_k_FormatCompressed4 = 40,  // block format of the texture-compression library, 4 bits
    GDRV_k_FormatDF16 = 45,         // depth texture
    GDRV_k_FormatDF24 = 46,         // depth texture
    GDRV_k_FormatClassLast = 46,
};

constexpr D3DFORMAT GDRV_k_D3DFormatDF16 = static_cast<D3DFORMAT>(MAKEFOURCC('D', 'F', '1', '6'));
constexpr D3DFORMAT GDRV_k_D3DFormatDF24 = static_cast<D3DFORMAT>(MAKEFOURCC('D', 'F', '2', '4'));

// D3DFMT_UNKNOWN for classes outside the table (0, 20, 25, 31, 34, 36 to 38,
// 39 and 40, 41 to 44, above 46).
uint32_t GDRV_fn_ulD3DFormatFromFormatClass(uint32_t formatClass);
// 0 for formats outside the table.
uint32_t GDRV_fn_ulFormatClassFromD3DFormat(uint32_t d3dFormat);
// Bits per texel used for row sizes of resource data; 0 outside the table.
uint32_t GDRV_fn_ulFormatClassBits(uint32_t formatClass);
// Texel rows copied together: 4 for block formats, else 1.
uint32_t GDRV_fn_ulFormatClassBlockHeight(uint32_t formatClass);
// Bytes of one copied row (a row of blocks for block formats) of a level
// `width` texels wide: width x bits / 8 x block height.
uint32_t GDRV_fn_ulFormatClassRowBytes(uint32_t formatClass, uint32_t width);
// D3DX filter of a 2-bit mip filter code: 1 linear (3), 2 point (2), 3 box
// (5), anything else triangle (4).
uint32_t GDRV_fn_ulD3DXFilterFromCode(uint32_t code);

// Bytes of a surface of that format and size (unsigned 32-bit arithmetic).
uint32_t GDRV_fn_ulSurfaceByteSize(const D3DSURFACE_DESC* desc);
struct IDirect3DSurface9;
struct IDirect3DTexture9;
struct IDirect3DCubeTexture9;
uint32_t GDRV_fn_ulSurfaceObjectByteSize(IDirect3DSurface9* surface);
// Sum over all levels; 0 for null.
uint32_t GDRV_fn_ulTextureByteSize(IDirect3DTexture9* texture);
// Six times the sum over all levels; 0 for null.
uint32_t GDRV_fn_ulCubeTextureByteSize(IDirect3DCubeTexture9* texture);
