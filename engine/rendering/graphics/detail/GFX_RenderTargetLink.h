#pragma once
// Render-target links: what ties an object that shows a rendered picture to
// one target of the render-target pool. The world's render-to-texture lists
// create a link when the device is made or reset, acquire its target, and
// release it when the device is lost, when the object leaves the list and
// when the world goes; the last release gives the target back to the pool.
#include <cstdint>

#include "engine/foundation/math/MATH.h"

struct GDRV_st_RenderTexture;
struct GFX_st_Camera;

struct GFX_st_RenderTargetLink {
    uint16_t m_uwRefCount;                  // holders; 0 at creation
    uint8_t m_ucTarget;                     // pool index; GFX_k_PoolNoTarget when none
    GDRV_st_RenderTexture* m_pstRenderTexture;  // a reference of its own, or null
};

// A render-to-texture link: a picture of the world seen by a camera of its
// own, mirrored in the link's plane, that a world draws through one of its
// views. The world's render-to-texture list holds the link (it does not own
// it): at most two per world.
struct GFX_st_RenderToTextureLink {
    uint8_t m_ucValue;                    // drawn while 225 or more
    GFX_st_Camera* m_pstCamera;           // the mirrored camera; the link's own
    float m_afPlane[4];                   // unit normal n and distance d: n.p + d = 0
    MATH_st_Matrix m_stViewProjection;    // inverse link camera x the view's projection, at the last draw
};
constexpr uint8_t GFX_k_RenderToTextureDrawn = 225;

// Around the drawing of a link's view: its plane becomes clip plane 0 (in
// world space) and its camera the renderer's special camera; the end
// restores the clip-plane state and the special camera the begin returned.
GFX_st_Camera* GFX_fn_pstBeginLinkDraw(const GFX_st_RenderToTextureLink* pstLink);
void GFX_fn_vEndLinkDraw(GFX_st_Camera* pstPreviousSpecialCamera);

// Count 0, no target, no render texture.
GFX_st_RenderTargetLink* GFX_fn_pstNewTargetLink();
// Count - 1; at 0 the render texture reference goes, the pool target (when
// its slot holds one) returns to the free targets and the link is freed.
void GFX_fn_vReleaseTargetLink(GFX_st_RenderTargetLink* pstLink);
// The same two steps without the count and without freeing the link.
void GFX_fn_vDetachTargetLink(GFX_st_RenderTargetLink* pstLink);
// The pool's render texture of the link's index into *ppstOut (null for an
// index outside the pool), with one more reference when not null; true then.
bool GFX_fn_bGetLinkRenderTarget(const GFX_st_RenderTargetLink* pstLink, GDRV_st_RenderTexture** ppstOut);
// The link's own render texture with one more reference; false without one
// or without an out pointer.
bool GFX_fn_bGetLinkRenderTexture(const GFX_st_RenderTargetLink* pstLink, GDRV_st_RenderTexture** ppstOut);
// A pool target of half the display size (rounded up), A8R8G8B8 with a
// D24S8 depth surface, quality 1, kept at world restarts.
void GFX_fn_vAcquireHalfScreenTarget(GFX_st_RenderTargetLink* pstLink);
// The same acquisition at the given size.
void GFX_fn_vAcquireLinkTarget(GFX_st_RenderTargetLink* pstLink, uint16_t uwWidth, uint16_t uwHeight);
// Relocation step: marks the link (once) and fixes up its render texture.
void GFX_fn_vRelocateTargetLink(GFX_st_RenderTargetLink* pstLink);
