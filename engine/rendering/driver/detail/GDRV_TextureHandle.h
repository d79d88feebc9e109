#pragma once
// The texture record, which is at the same time the driver's texture
// handle: the driver creates, fills, locks and releases the Direct3D texture
// in it; the material layer owns its life cycle and loading.
#include <cstdint>

#include "platform/d3d9/d3d9_api.h"

struct GDRV_st_Handle;

// Record flags.
constexpr uint8_t MAT_C_TextureNotRegistered = 0x02;  // release does not tell the loader
constexpr uint8_t MAT_C_TextureRenderTexture = 0x10;  // begins a larger render-texture record
// Fill flags.
constexpr uint8_t MAT_C_FillNotPow2 = 0x01;
constexpr uint8_t MAT_C_FillReducedResolution = 0x02;
constexpr uint8_t MAT_C_FillZlib = 0x04;
constexpr uint8_t MAT_C_FillChunks = 0x08;

struct MAT_cl_Texture {
    uint16_t m_uwRefCount;
    uint8_t m_ucRecordFlags;
    IDirect3DTexture9* m_pstTexture;  // null when no device texture exists
    uint32_t m_ulByteSize;            // bytes of all levels, as computed at creation
    uint32_t m_ulCreationFlags;       // low byte: GDRV_C_Texture* flags
    uint32_t m_ulPaletteNumber;       // palettised textures only
    PALETTEENTRY* m_pstPalette;       // heap copy of 256 entries, palettised textures only
    uint16_t m_uwWidth;               // level 0 of the device texture
    uint16_t m_uwHeight;
    uint8_t m_ucFillFlags;
    uint8_t m_ucFilterCode;           // bits 0 and 1: mip filter of image-file textures
    uint8_t m_ucLevelCount;
    uint8_t m_ucFormatClass;          // class of the device texture's actual format

    // Turns every level upside down (row i with row n-1-i); nothing for DXT
    // classes, whose rows lie inside their blocks.
    void FlipLines();
};

// Palette numbers handed out so far; numbers are never reused.
extern uint32_t GDRV_g_ulPaletteCounter;

// Lock flags of surfaces and texture levels.
constexpr uint8_t GDRV_C_LockReadOnly = 0x1;
constexpr uint8_t GDRV_C_LockNoOverwrite = 0x2;
constexpr uint8_t GDRV_C_LockDiscard = 0x4;
DWORD GDRV_fn_ulD3DLockFlags(uint8_t ucFlags);

// ---- Surface handles ---------------------------------------------------------------------
uint16_t GDRV_fn_uwSurfaceWidth(const GDRV_st_Handle* pstHandle);
uint16_t GDRV_fn_uwSurfaceHeight(const GDRV_st_Handle* pstHandle);
uint32_t GDRV_fn_ulSurfaceFormatClass(const GDRV_st_Handle* pstHandle);
// False with bits and pitch zeroed when the lock fails.
bool GDRV_fn_bLockSurface(GDRV_st_Handle* pstHandle, uint8_t ucFlags, void** ppvBits, uint16_t* puwPitch);
void GDRV_fn_vUnlockSurface(GDRV_st_Handle* pstHandle);
void GDRV_fn_vInitSurfaceHandle(GDRV_st_Handle* pstHandle, IDirect3DSurface9* pstSurface, uint32_t ulSize,
                                uint8_t ucFlag);

// ---- Texture records -----------------------------------------------------------------------
// Every field zero.
MAT_cl_Texture* GDRV_fn_pstNewTextureHandle();
// Creates the device texture (none for class 0) and describes it.
void GDRV_fn_vCreateTextureHandle(MAT_cl_Texture* pstRecord, uint32_t ulFormatClass, uint32_t ulLevelCount,
                                  uint32_t ulWidth, uint32_t ulHeight, uint8_t ucCreationFlags);
// Takes an existing device texture (may be null) with its 1024-byte palette
// (used for D3DFMT_P8) into the record; the reference count is kept.
void GDRV_fn_vSetTextureHandleTexture(MAT_cl_Texture* pstRecord, IDirect3DTexture9* pstTexture,
                                      const PALETTEENTRY* pstPalette, uint32_t ulByteSize);
void GDRV_fn_vReleaseTextureHandleContents(MAT_cl_Texture* pstRecord);
// Count - 1; at 0 the contents are released and the record freed.
void GDRV_fn_vReleaseTextureHandle(MAT_cl_Texture* pstRecord);
bool GDRV_fn_bLockTextureLevel(MAT_cl_Texture* pstRecord, uint32_t ulLevel, uint8_t ucFlags, void** ppvBits,
                               uint16_t* puwPitch);
void GDRV_fn_vUnlockTextureLevel(MAT_cl_Texture* pstRecord, uint32_t ulLevel);
// Level 0 in a new handle with one reference; null when there is no surface.
void GDRV_fn_pGetTextureSurfaceHandle(MAT_cl_Texture* pstRecord, GDRV_st_Handle** ppstHandle);
bool GDRV_fn_bTextureHasAlpha(const MAT_cl_Texture* pstRecord);
// Replaces the device texture by one made from an image file in memory
// (DDS or TGA) in the class's format, with the record's mip filter code;
// true when the texture was made. A record already holding a DXT texture
// keeps its smallest level at least 4 texels wide.
bool GDRV_fn_bCreateTextureFromFileInMemory(MAT_cl_Texture* pstRecord, const void* pvData, uint32_t ulSize,
                                            uint32_t ulLevelCount, uint32_t ulFormatClass, uint32_t ulColourKey);
// Re-creates the texture in another class, level by level; false (record
// unchanged) when the new texture or a level copy fails.
bool GDRV_fn_bConvertTextureFormat(MAT_cl_Texture* pstRecord, uint32_t ulFormatClass);
// Rebuilds levels 1 to n-1 from level 0 (box filter); false when a level
// surface could not be obtained.
bool GDRV_fn_bRegenerateMipLevels(MAT_cl_Texture* pstRecord);
// Level 0 as D3DFMT_A8R8G8B8 rows in a new C run-time heap block (the
// caller frees it with free()) and its pitch; false without a texture or
// when the copy cannot be read.
bool GDRV_fn_bReadBackTexture(MAT_cl_Texture* pstRecord, uint16_t* puwPitch, void** ppvBuffer);
bool GDRV_fn_bIsRenderTargetTexture(const MAT_cl_Texture* pstRecord);
uint32_t GDRV_fn_ulTextureHandleByteSize(const MAT_cl_Texture* pstRecord);
// Byte size of level 0 divided by its height.
uint32_t GDRV_fn_ulTextureRowBytes(const MAT_cl_Texture* pstRecord);
// Writes level 0 as a PPM file (P6: "P6\n", "W H\n", "255\n", then red,
// green, blue per texel, rows top to bottom). Classes 4 and 5 give their
// colours, class 26 its value x 255 three times, class 28 its second and
// first channels x 255 and 0; texels of other classes are written black, so
// the file always holds W x H x 3 bytes after its header. False when the
// record has no texture or levels, is a render target, level 0 cannot be
// locked or the file cannot be written.
bool GDRV_fn_bWriteScreenshotPPM(MAT_cl_Texture* pstRecord, const char* szPath);

inline uint32_t GDRV_fn_ulTextureCreationFlags(const MAT_cl_Texture* r) { return r->m_ulCreationFlags; }
inline uint32_t GDRV_fn_ulTextureLevelCount(const MAT_cl_Texture* r) { return r->m_ucLevelCount; }
inline uint32_t GDRV_fn_ulTextureFormatClass(const MAT_cl_Texture* r) { return r->m_ucFormatClass; }
inline bool GDRV_fn_bTextureZlibPacked(const MAT_cl_Texture* r) { return (r->m_ucFillFlags & MAT_C_FillZlib) != 0; }
inline bool GDRV_fn_bTextureChunkPacked(const MAT_cl_Texture* r) { return (r->m_ucFillFlags & MAT_C_FillChunks) != 0; }
