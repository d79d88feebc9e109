#pragma once
// Render textures. The anti-aliased kind pairs the texture that materials
// and post-processing sample with a multisampled colour surface and depth
// surface of the same size: the scene is drawn into the surfaces and
// resolved into the texture, since a Direct3D 9 texture cannot be
// multisampled. The anti-aliasing mode comes from the video settings; a
// change of mode rebuilds the surfaces at the next begin.
#include <cstdint>

#include "engine/rendering/driver/detail/GDRV_TextureHandle.h"
#include "platform/d3d9/d3d9_api.h"

struct GDRV_st_RenderTargetEntry;

// The anti-aliasing type of the video settings: the table entry chosen by
// the settings, 0 (none) when the table is empty.
uint32_t GDRV_fn_ulMultisampleTypeInForce();

// Release of any texture record flagged MAT_C_TextureRenderTexture (it
// begins a GDRV_st_RenderTexture): count - 1; at 0 the loader forgets the
// record (unless it never knew it), the device objects are released and the
// record freed.
void GDRV_fn_vReleaseRenderTexture(MAT_cl_Texture* pstRenderTexture);

// ---- Render textures ------------------------------------------------------------------------
// A texture the renderer draws into and samples later: the render-target
// pool's targets, and through them views and target links, the renderer's
// shadow maps and screen texture, and the support passes. The texture part
// comes first so that the record is a texture wherever one is expected; its
// record flags carry MAT_C_TextureRenderTexture, and MAT_C_TextureNotRegistered
// when the loader never knew the record. The record's own flag byte holds the
// anti-aliased mark and the pool's marks.
constexpr uint8_t GDRV_C_RenderTextureViewportSet = 0x04;
constexpr uint8_t GDRV_C_RenderTextureAntiAliased = 0x08;     // drawn through multisampled surfaces
constexpr uint8_t GDRV_C_RenderTextureReleaseAtReset = 0x20;  // in use by the pool, emptied by a world restart
// Made at the back buffer's size: follows the display size across device resets.
constexpr uint8_t GDRV_C_RenderTextureBackBufferSized = 0x40;

struct GDRV_st_RenderTexture {
    MAT_cl_Texture m_stTexture;              // the colour texture; its count counts the holders
    uint16_t m_uwWidth;                      // as asked (0 taken as 1)
    uint16_t m_uwHeight;
    uint8_t m_ucDepthFormat;                 // depth format class; 0 none
    uint8_t m_bAntiAliased;                  // drawn through the multisampled surfaces
    uint8_t m_bDepthIsTexture;               // the depth buffer is a texture that can be sampled
    uint8_t m_ucFlags;                       // GDRV_C_RenderTexture*
    GDRV_st_Handle* m_pstSavedDepth;         // own depth surface, set aside while a shared one is attached
    GDRV_st_RenderTargetEntry* m_pstSurfaces;  // colour handle (only while made target), depth handle, viewport
    MAT_cl_Texture* m_pstDepthTexture;       // the depth buffer when it is a texture (level 0 is the depth surface)
    // The anti-aliased kind draws into these and resolves into the colour
    // texture itself, so it needs no texture of its own to resolve into.
    IDirect3DSurface9* m_pstMultisampledColour;
    IDirect3DSurface9* m_pstMultisampledDepth;
    MAT_cl_Texture* m_pstCopyTexture;        // A8R8G8B8 render target of the same size
    uint32_t m_ulFormatClass;                // colour format class
    uint32_t m_ulQuality;                    // multisample quality of the anti-aliased kind
    uint32_t m_ulMultisampleType;            // what the multisampled surfaces were made with
};

// A record with count 0, no device objects and a zeroed surface block; the
// anti-aliased kind draws through multisampled surfaces when the video
// settings ask for anti-aliasing.
GDRV_st_RenderTexture* GDRV_fn_pstNewRenderTexture();
GDRV_st_RenderTexture* GDRV_fn_pstNewAntiAliasedRenderTexture();
// (Re)makes the colour texture (render-target usage), the A8R8G8B8 copy
// texture and, for a depth class other than 0, the depth buffer of that
// class and size: a texture whose level 0 is the depth surface with
// bDepthIsTexture, else a depth surface. The viewport becomes (0, 0, width,
// height), the count and the loader flag are kept. False when the texture or
// the asked depth could not be made.
bool GDRV_fn_bCreateRenderTexture(GDRV_st_RenderTexture* pstRecord, uint16_t uwWidth, uint16_t uwHeight,
                                  uint32_t ulFormatClass, uint32_t ulDepthClass, uint8_t bDepthIsTexture);
// The same, with the multisampled surfaces of the anti-aliasing type in
// force at that quality (none while anti-aliasing is off; a refused surface
// leaves the drawing to the texture itself).
bool GDRV_fn_bCreateAntiAliasedRenderTexture(GDRV_st_RenderTexture* pstRecord, uint16_t uwWidth, uint16_t uwHeight,
                                             uint32_t ulFormatClass, uint32_t ulDepthClass, uint32_t ulQuality);
// After a device reset: the device objects again from the stored size,
// classes and kind; the count, flags and viewport are kept.
void GDRV_fn_vRecreateRenderTexture(GDRV_st_RenderTexture* pstRecord);
// Every device object of the record (the record stays); clears the pool's
// in-use mark. A released depth texture is made again by the re-creation.
void GDRV_fn_vReleaseRenderTextureSurfaces(GDRV_st_RenderTexture* pstRecord);
// Makes the record the device render target: pushed on the driver's stack
// with bPush, else applied with its viewport. The anti-aliased kind goes
// through GDRV_fn_vBeginRenderTexture.
void GDRV_fn_vSetRenderTextureTarget(GDRV_st_RenderTexture* pstRecord, uint8_t ucPush);
// The anti-aliased kind: when the anti-aliasing type in force is not the
// one the surfaces were made with, they are made again (once, see below);
// the texture's surface is pushed with ucPush, then the multisampled
// surfaces (when there are) become the target.
void GDRV_fn_vBeginRenderTexture(GDRV_st_RenderTexture* pstRecord, uint8_t ucPush);
// The multisampled surfaces again for the type in force, after a change of
// anti-aliasing mode: the renderer's slot lists are emptied and its dynamic
// vertex buffers rebuilt around it, since their contents were drawn for the
// old surfaces.
void GDRV_fn_vRecreateMultisampledSurfaces(GDRV_st_RenderTexture* pstRecord);
// Copies the multisampled colour surface into the texture (nothing without one).
void GDRV_fn_vResolveRenderTexture(GDRV_st_RenderTexture* pstRecord);
// Whether the depth surface is at least as wide and as high as the texture.
bool GDRV_fn_bDepthCovers(const GDRV_st_RenderTexture* pstRecord, const GDRV_st_Handle* pstDepth);
// Attaches another depth surface (one more reference on it); the one
// attached already is true with no count changed. The record's own depth
// surface is set aside as the saved one the first time, so that it can be
// put back; false, nothing changed, when the surface does not cover the
// texture.
bool GDRV_fn_bShareRenderTextureDepth(GDRV_st_RenderTexture* pstRecord, GDRV_st_Handle* pstDepth);
// Puts the saved depth surface back in place of a shared one.
void GDRV_fn_vRestoreSavedDepthSurface(GDRV_st_RenderTexture* pstRecord);
// Relocation step of a field holding a render texture: the field is
// translated, and the record (once per compaction) translates its block and
// handles.
void GDRV_fn_vFixUpRenderTexture(GDRV_st_RenderTexture** ppstField);

// ---- The renderer's own render textures -------------------------------------------------------
// Shadow maps and the screen texture: no copy texture, and the kind of
// depth buffer is chosen at each creation (the record's depth-as-texture
// byte is left to the releases, which set it so that a reset makes the
// depth texture again).
GDRV_st_RenderTexture* GDRV_fn_pstNewRendererTexture();
bool GDRV_fn_bCreateRendererTexture(GDRV_st_RenderTexture* pstRecord, uint16_t uwWidth, uint16_t uwHeight,
                                    uint32_t ulFormatClass, uint32_t ulDepthClass, uint8_t bDepthIsTexture);
// Count - 1; at 0 the loader forgets the record (unless flag 0x02), the
// device objects are released and the record freed.
void GDRV_fn_vReleaseRendererTexture(GDRV_st_RenderTexture* pstRecord);
void GDRV_fn_vReleaseRendererTextureSurfaces(GDRV_st_RenderTexture* pstRecord);
void GDRV_fn_vRecreateRendererTexture(GDRV_st_RenderTexture* pstRecord);
// Pushes the record on the driver's render-target stack.
void GDRV_fn_vPushRendererTexture(GDRV_st_RenderTexture* pstRecord);
