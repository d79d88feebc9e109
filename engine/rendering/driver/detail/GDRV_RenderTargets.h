#pragma once
// The render-target stack (a colour surface, a depth surface and a viewport
// per entry; entry 0 is the back buffer with the device depth surface),
// viewports, surface getters that wrap device surfaces in handles, depth
// formats and surfaces, clearing and the nesting of scenes.
#include <cstdint>

#include "platform/d3d9/d3d9_api.h"

struct GDRV_cl_Driver;
struct GDRV_st_Handle;
struct GDRV_st_RenderTargetEntry;

// Four 16-bit values x, y, width, height.
struct GDRV_st_Viewport {
    uint16_t m_uwX;
    uint16_t m_uwY;
    uint16_t m_uwWidth;
    uint16_t m_uwHeight;
};

// ---- The stack ------------------------------------------------------------------------------
// Copies the entry onto the top with one more reference on each handle and
// makes it current. A push onto a full stack is refused (reported).
void GDRV_fn_vPushRenderTarget(const GDRV_st_RenderTargetEntry* pstEntry);
// Drops the top entry's references and makes the entry below current. A pop
// of an empty stack is refused (reported).
void GDRV_fn_vPopRenderTarget();
// The entry replaces the top one and takes over the caller's references.
void GDRV_fn_vReplaceRenderTarget(GDRV_cl_Driver* pstDriver, const GDRV_st_RenderTargetEntry* pstEntry,
                                  uint32_t ulIndex);
void GDRV_fn_vApplyRenderTargetEntry(GDRV_cl_Driver* pstDriver, const GDRV_st_RenderTargetEntry* pstEntry);
void GDRV_fn_vApplyRenderTargetEntryAt(uint32_t ulIndex, GDRV_cl_Driver* pstDriver,
                                       const GDRV_st_RenderTargetEntry* pstEntry);
// SetRenderTarget with the colour surface, then SetDepthStencilSurface with
// the depth surface (null for a null handle).
void GDRV_fn_vApplyRenderTarget(GDRV_cl_Driver* pstDriver, uint32_t ulIndex, GDRV_st_Handle* pstColour,
                                GDRV_st_Handle* pstDepth);
void GDRV_fn_vSetRenderTargetOnly(uint32_t ulIndex, GDRV_st_Handle* pstColour);
void GDRV_fn_vSetDepthSurfaceOnly(GDRV_st_Handle* pstDepth);
void GDRV_fn_vGetTopViewport(GDRV_st_Viewport* pstOut);
void GDRV_fn_vSetTopViewport(uint16_t uwX, uint16_t uwY, uint16_t uwWidth, uint16_t uwHeight);
void GDRV_fn_vSetTopViewportFrom(const GDRV_st_Viewport* pstViewport);

// Pair operations on the colour and depth handles of an entry.
void GDRV_fn_vInitSurfacePair(GDRV_st_RenderTargetEntry* pstPair, GDRV_st_Handle* pstColour, GDRV_st_Handle* pstDepth);
void GDRV_fn_vReplaceSurfacePair(GDRV_st_RenderTargetEntry* pstPair, GDRV_st_Handle* pstColour,
                                 GDRV_st_Handle* pstDepth);
void GDRV_fn_vReleaseSurfacePair(GDRV_st_RenderTargetEntry* pstPair);

// ---- Viewports -------------------------------------------------------------------------------
// Depth range 0 to 1; nothing happens when width or height is 0.
void GDRV_fn_vSetViewport(GDRV_cl_Driver* pstDriver, uint32_t ulX, uint32_t ulY, uint32_t ulWidth, uint32_t ulHeight);
void GDRV_fn_vSetViewportFrom(GDRV_cl_Driver* pstDriver, const GDRV_st_Viewport* pstViewport);
void GDRV_fn_vGetDeviceViewport(GDRV_st_Viewport* pstOut);

// ---- Surfaces ------------------------------------------------------------------------------------
// A new handle with one reference and the surface's byte size, also written
// through ppstHandle when given; null when the device gives no surface.
GDRV_st_Handle* GDRV_fn_pGetBackBuffer(GDRV_cl_Driver* pstDriver, GDRV_st_Handle** ppstHandle);
GDRV_st_Handle* GDRV_fn_pGetDepthStencilSurface(GDRV_cl_Driver* pstDriver, GDRV_st_Handle** ppstHandle);
GDRV_st_Handle* GDRV_fn_pGetRenderTarget(GDRV_cl_Driver* pstDriver, GDRV_st_Handle** ppstHandle, uint32_t ulIndex);
// The back buffer, the depth-stencil surface and the viewport over the back buffer.
void GDRV_fn_vGetBackBufferEntry(GDRV_cl_Driver* pstDriver, GDRV_st_RenderTargetEntry* pstEntry);
// The depth format class for render targets of that class; 0 when none fits.
uint32_t GDRV_fn_ulFindDepthStencilFormat(GDRV_cl_Driver* pstDriver, uint32_t ulColourFormatClass);
// Class 0 means the back buffer's format. Null on failure (the size is then
// not written).
IDirect3DSurface9* GDRV_fn_pCreateDepthStencilSurface(uint32_t ulColourFormatClass, uint32_t* pulByteSize,
                                                      uint32_t ulWidth, uint32_t ulHeight);

// ---- Clearing and scenes ------------------------------------------------------------------------
// Flag bits: 1 colour, 2 depth, 4 stencil; z 1.0, stencil 0.
void GDRV_fn_vClear(GDRV_cl_Driver* pstDriver, uint8_t ucFlags, uint32_t ulColour);
void GDRV_fn_vBeginScene(GDRV_cl_Driver* pstDriver);
void GDRV_fn_vEndScene(GDRV_cl_Driver* pstDriver);
// The device's scene and present calls over the run (the run report's),
// and the vertex declaration table as the last finished frame found it:
// its slots and those left without a handle (refused by the device).
struct GDRV_st_FrameCallCounts {
    uint32_t m_ulBeginScene;
    uint32_t m_ulEndScene;
    uint32_t m_ulPresent;
    uint32_t m_ulDeclarations;
    uint32_t m_ulDeclarationsRefused;
};
extern GDRV_st_FrameCallCounts GDRV_g_stFrameCallCounts;
// Takes the declaration table's two figures into the counts.
void GDRV_fn_vCountVertexDeclarations();
