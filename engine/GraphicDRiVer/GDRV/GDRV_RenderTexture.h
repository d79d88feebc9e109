#pragma once
// Render textures. A multisampled render texture pairs the texture that
// materials and post-processing sample with a multisampled colour surface
// and depth surface of the same size: the scene is drawn into the surfaces
// and resolved into the texture, since a Direct3D 9 texture cannot be
// multisampled. The anti-aliasing mode comes from the video settings; a
// change of mode rebuilds the surfaces at the next begin.
#include <cstdint>

#include "engine/GraphicDRiVer/GDRV/GDRV_TextureHandle.h"
#include "platform/d3d9/d3d9.h"

struct GDRV_st_RenderTargetEntry;

// Record flag of a multisampled render texture's head (with MAT_C_TextureRenderTexture).
constexpr uint8_t GDRV_C_TextureMultisampled = 0x08;

struct GDRV_st_MSRenderTexture {
    MAT_cl_Texture m_stHead;               // the resolved texture: one level, render target
    uint16_t m_uwWidth;                    // as asked, 0 taken as 1
    uint16_t m_uwHeight;
    uint8_t m_ucUserByte;                  // low byte of the creation word
    uint8_t m_ucCreated;                   // 1 from allocation on
    uint32_t m_ulReserved;                 // 0
    GDRV_st_RenderTargetEntry* m_pstDescription;  // colour handle, depth handle, x, y, width, height
    MAT_cl_Texture* m_apstUserTextures[2]; // released whenever the device objects are rebuilt
    MAT_cl_Texture* m_pstCompanion;        // class 5, same size, render target, one reference
    uint32_t m_ulMultisampleType;          // what the surfaces were made with
    uint32_t m_ulLastSeenType;             // found at the last begin
    uint32_t m_ulFormatClass;              // of the head
    uint32_t m_ulCreationWord;
    uint8_t m_aucBytes[3];                 // 1, the level byte, 0
    IDirect3DSurface9* m_pstColourSurface; // multisampled D3DFMT_A8R8G8B8
    IDirect3DSurface9* m_pstDepthSurface;  // multisampled D3DFMT_D24S8
};

// The anti-aliasing type of the video settings: the table entry chosen by
// the settings, 0 (none) when the table is empty.
uint32_t GDRV_fn_ulMultisampleTypeInForce();

// 100 zero bytes' worth: a head without device texture, created byte 1 and a
// new zeroed description.
GDRV_st_MSRenderTexture* GDRV_fn_pstNewMSRenderTexture();
// Creates the head, the companion and the multisampled surfaces (a size of
// 0 is taken as 1); the reference count is kept.
void GDRV_fn_vCreateMSRenderTexture(GDRV_st_MSRenderTexture* pstRecord, uint32_t ulFormatClass, uint8_t ucLevelByte,
                                    uint16_t uwWidth, uint16_t uwHeight, uint32_t ulCreationWord);
// Rebuilds the surfaces when the anti-aliasing mode changed; pushes the
// texture's surface on the render-target stack when asked; then draws into
// the multisampled surfaces when there are any (else into the texture).
void GDRV_fn_vBeginRenderTexture(GDRV_st_MSRenderTexture* pstRecord, uint8_t ucPush);
// Copies the multisampled colour surface into the texture.
void GDRV_fn_vResolveRenderTexture(GDRV_st_MSRenderTexture* pstRecord);
// Every device object of the record (at a device loss); the record stays.
void GDRV_fn_vReleaseMSRenderTextureObjects(GDRV_st_MSRenderTexture* pstRecord);
// The surfaces again with the stored size and type; the renderer's slot
// lists are emptied and its dynamic vertex buffers rebuilt.
void GDRV_fn_vRecreateMSRenderTexture(GDRV_st_MSRenderTexture* pstRecord);
// Count - 1; at 0 the loader forgets the record (unless flag 0x02), the
// device objects are released and the record freed.
void GDRV_fn_vReleaseMSRenderTexture(GDRV_st_MSRenderTexture* pstRecord);

// Release of any texture record flagged MAT_C_TextureRenderTexture.
void GDRV_fn_vReleaseRenderTexture(MAT_cl_Texture* pstRenderTexture);
// The device texture held by a render texture's head.
void GDRV_fn_vReleaseRenderTextureSurfaces(MAT_cl_Texture* pstRenderTexture);
// Relocation step: marks the record, translates the description and the
// texture pointers.
void GDRV_fn_vRelocateMSRenderTexture(GDRV_st_MSRenderTexture* pstRecord);
