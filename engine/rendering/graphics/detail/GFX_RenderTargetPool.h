#pragma once
// The render-target pool: off-screen render targets handed out by a one-byte
// index, reused when released with the same size and format, able to share
// the depth surface of another target or of the device, with a stack of the
// targets being drawn into. It survives device resets (its reset callbacks
// make the device objects again and push the stack again) and world
// restarts (targets acquired to be released at reset become empty slots).
//
// An index is in use (held by its acquirer), free (surfaces kept, in the
// free list) or empty (no surfaces, in the empty list; its record may stay
// in its slot and is made again on reuse). Main thread only.
#include <cstdint>

#include "engine/foundation/base/BAS.h"

struct GDRV_st_RenderTexture;
struct GDRV_st_Handle;
struct GDRV_st_Viewport;

// Index values with a meaning of their own: no target (a failed acquisition
// or an invalid index), and the back buffer (as a depth source, the device's
// depth-stencil surface). Indexes 0 to 253 name targets.
constexpr uint8_t GFX_k_PoolNoTarget = 0xFE;
constexpr uint8_t GFX_k_PoolBackBuffer = 0xFF;
constexpr uint32_t GFX_k_PoolMaxTargets = 254;
// Width or height of an acquisition that stands for the back buffer's.
constexpr uint16_t GFX_k_PoolBackBufferSize = 0xFFFF;

// The depth surface a target uses when it is not its own: that of another
// pool target (the owner), or the device's (owner null).
struct GFX_st_DepthPairing {
    GDRV_st_RenderTexture* m_pstOwner;
    GDRV_st_RenderTexture* m_pstTarget;
    uint8_t m_ucSwapChain;  // 255: none
};

struct GFX_st_RenderTargetPool {
    BAS_st_Array<GDRV_st_RenderTexture*> m_stTargets;  // slot n: the target of index n, or null
    BAS_st_Array<uint8_t> m_stEmptySlots;
    BAS_st_Array<uint8_t> m_stFreeTargets;
    BAS_st_Array<GDRV_st_RenderTexture*> m_stStack;    // pushed targets, last pushed last
    BAS_st_Array<GFX_st_DepthPairing> m_stPairings;
};

// The pool of the render managers; null before and after them.
extern GFX_st_RenderTargetPool* GFX_g_pstRenderTargetPool;

// An empty pool with its reset callbacks registered (when a driver exists).
GFX_st_RenderTargetPool* GFX_fn_pstCreateRenderTargetPool();
// Releases every target and frees the arrays; unregisters the callbacks. The
// record itself is freed by its owner.
void GFX_fn_vDestroyRenderTargetPool(GFX_st_RenderTargetPool* pstPool);

// A target of that size (GFX_k_PoolBackBufferSize: the back buffer's), colour
// class and depth class (0: no depth surface); the quality is used by
// multisampled targets only. A free target of the same size and classes is
// reused (class 0x21 also takes one of 0x20). GFX_k_PoolNoTarget when the
// target cannot be made or all 254 indexes are taken.
uint8_t GFX_fn_ucAcquireRenderTarget(uint16_t uwWidth, uint16_t uwHeight, uint32_t ulFormatClass,
                                     uint32_t ulDepthClass, uint32_t ulQuality, bool bReleaseAtReset);
// The same with engine kinds: colour 0 X8R8G8B8, 1 A8R8G8B8, 2 A4R4G4B4,
// 3 R5G6B5, 4 A16B16G16R16, 5 A16B16G16R16F; depth 6 none, 8 R16F, 9 D16,
// 10 D24S8, anything else the class of the device's depth surface
// (GFX_k_PoolBackBuffer, nothing acquired, when the device has none).
uint8_t GFX_fn_ucAcquireRenderTargetByKind(uint16_t uwWidth, uint16_t uwHeight, uint32_t ulColourKind,
                                           uint32_t ulDepthKind, uint32_t ulQuality, bool bReleaseAtReset);
// Puts an index in use back in the free list; false for an invalid index, a
// slot without a target, and an index already free or empty.
bool GFX_fn_bReleaseRenderTarget(uint8_t ucIndex);
// Free targets lose their surfaces and become empty slots.
void GFX_fn_vTrimRenderTargetPool();
// Target a draws with the depth surface of target b (GFX_k_PoolBackBuffer:
// the device's). (a, a) is true and changes nothing; false for a without a
// device texture, for a depth source without a depth surface, and for one
// that does not cover a's size (a's depth surface then stays).
bool GFX_fn_bShareDepthSurface(uint8_t ucTarget, uint8_t ucDepth);
// The target's own depth surface again; false for an invalid index.
bool GFX_fn_bRestoreDepthSurface(uint8_t ucIndex);
// A depth index a view may keep: the device's, or a target with a device
// texture; anything else becomes GFX_k_PoolNoTarget.
uint8_t GFX_fn_ucViewDepthArgument(uint8_t ucIndex);
GDRV_st_RenderTexture* GFX_fn_pGetPoolRenderTexture(uint8_t ucIndex);
bool GFX_fn_bGetRenderTargetRect(uint8_t ucIndex, uint16_t* puwX, uint16_t* puwY, uint16_t* puwWidth,
                                 uint16_t* puwHeight);
// True when the target has a depth surface at least as large as itself.
bool GFX_fn_bDepthCoversRenderTarget(uint8_t ucIndex);

// Makes the target the device render target, pushed on the driver's stack
// and on the pool's; the renderer's viewport becomes its size.
void GFX_fn_vPushPoolRenderTarget(GFX_st_RenderTargetPool* pstPool, GDRV_st_RenderTexture* pstTarget);
bool GFX_fn_bPushPoolRenderTargetByIndex(uint8_t ucIndex);
// Pops the last pushed target (resolving a multisampled one); the renderer's
// viewport becomes the driver's new top entry's. A pop of an empty pool
// stack is refused with a message and leaves the driver's stack alone.
void GFX_fn_vPopRenderTarget();
// Makes the target the device render target without pushing it.
void GFX_fn_vSetPoolRenderTarget(GDRV_st_RenderTexture* pstTarget);

// The back buffer: its size, the rectangle over it, and a referenced handle
// of its surface (null without a device).
uint16_t GFX_fn_uwBackBufferWidth();
uint16_t GFX_fn_uwBackBufferHeight();
void GFX_fn_vInitBackBufferRect(GDRV_st_Viewport* pstRect);
GDRV_st_Handle* GFX_fn_pGetBackBufferHandle();

// Device-reset callbacks (argument: the pool).
void GFX_fn_vPoolBeforeReset(void* pvPool, void* pvUnused);
void GFX_fn_vPoolAfterReset(void* pvPool, void* pvUnused);
// World restart: targets acquired to be released at reset become empty
// slots, and their depth pairings go.
void GFX_fn_vResetRenderTargetPool();
void GFX_fn_vRelocateRenderTargetPool(GFX_st_RenderTargetPool* pstPool);

// Once per frame before the device check: applies a change of the HDR video
// setting and a pending change of display mode. The current view then takes
// the back buffer's area; a main view (flag GFX_k_ViewScreen) with HDR on
// draws into a pool target of the back buffer's size (class A8R8G8B8) that
// shares the view's depth, and with HDR off draws into the back buffer again
// (its target stays in the pool). True when something changed (the device
// must then be reset).
bool GFX_fn_bApplyDisplaySettings();
