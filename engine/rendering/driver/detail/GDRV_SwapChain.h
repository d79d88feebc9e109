#pragma once
// Additional swap chains: windows besides the device window (tool and
// preview views) that the engine draws into. Each window gets a swap chain
// and a depth-stencil surface of its own in a slot of the driver's 64-slot
// table, shared by reference count when the same window is opened twice.
// Both live in the device's default pool: the device check releases them
// before a reset and creates them again after it. Main thread only.
#include <cstdint>

#include "engine/rendering/driver/detail/GDRV_RenderTargets.h"
#include "platform/d3d9/d3d9_api.h"

struct GDRV_cl_Driver;
struct GDRV_st_Handle;

struct GDRV_st_SwapChain {
    D3DPRESENT_PARAMETERS m_stParameters;  // the driver's, with this window, size and flags
    IDirect3DSwapChain9* m_pstSwapChain;   // null while released
    IDirect3DSurface9* m_pstDepthSurface;  // null while released
    GDRV_st_Viewport m_stViewport;         // where the owner draws in this window
    uint8_t m_ucRefCount;                  // opens of the window not yet closed
};

constexpr uint8_t GDRV_C_NoSwapChain = 0xFF;

// The slot of the window's swap chain (a second open of a window adds a
// reference to its slot), or 0xFF when the table is full or the objects
// cannot be created.
uint8_t GDRV_fn_ucOpenSwapChain(GDRV_cl_Driver* pstDriver, HWND hWnd, uint16_t uwWidth, uint16_t uwHeight,
                                uint16_t uwViewportX, uint16_t uwViewportY, uint8_t ucLockable);
// A width or height of 0 counts as 1; the current size changes nothing.
void GDRV_fn_vResizeSwapChain(GDRV_cl_Driver* pstDriver, uint8_t ucSlot, uint16_t uwWidth, uint16_t uwHeight,
                              uint16_t uwViewportX, uint16_t uwViewportY);
// One reference less; the last frees the record and the slot (the slot count
// does not shrink).
void GDRV_fn_vCloseSwapChain(GDRV_cl_Driver* pstDriver, uint8_t ucSlot);
void GDRV_fn_vAddSwapChainRef(GDRV_st_SwapChain* pstRecord);
// Releases a slot's swap chain and depth surface; slots out of range or
// empty are ignored.
void GDRV_fn_vReleaseSwapChainObjects(GDRV_cl_Driver* pstDriver, uint8_t ucSlot);
// Creates a slot's swap chain and depth surface; the slot, or 0xFF when
// either creation fails. A failure marks the device lost, so that the next
// device check releases everything and resets the device before trying again.
uint8_t GDRV_fn_ucCreateSwapChainObjects(GDRV_cl_Driver* pstDriver, uint8_t ucSlot);
// Draws a running screen fade first on slot 0 while the rendering layer runs
// its draw commands, then presents the slot's swap chain.
void GDRV_fn_vPresentSwapChain(GDRV_cl_Driver* pstDriver, uint8_t ucSlot);
void GDRV_fn_vPresentSwapChainRecord(GDRV_st_SwapChain* pstRecord);
uint16_t GDRV_fn_uwSwapChainWidth(const GDRV_cl_Driver* pstDriver, uint8_t ucSlot);
uint16_t GDRV_fn_uwSwapChainHeight(const GDRV_cl_Driver* pstDriver, uint8_t ucSlot);
// The slot's viewport, or the device's current viewport for a slot at or
// above the count (or empty).
void GDRV_fn_vGetSwapChainViewport(GDRV_cl_Driver* pstDriver, uint8_t ucSlot, GDRV_st_Viewport* pstOut);
// The slot's back buffer and depth surface in new handles with one reference
// each, and its viewport when asked; false when the slot has no swap chain.
bool GDRV_fn_bGetSwapChainTargets(uint8_t ucSlot, GDRV_st_Handle** ppstColour, GDRV_st_Handle** ppstDepth,
                                  GDRV_st_Viewport* pstViewport);
// The back-buffer pixel at (x, y): red in the low byte, then green, then
// blue; the top byte 0.
bool GDRV_fn_bReadSwapChainPixel(GDRV_cl_Driver* pstDriver, uint8_t ucSlot, uint32_t* pulColour, uint32_t ulX,
                                 uint32_t ulY);
void GDRV_fn_vSetWordPair(uint16_t* puwPair, uint16_t uwFirst, uint16_t uwSecond);

// The device check's steps around a reset: every slot's objects released,
// then created again.
void GDRV_fn_vReleaseAllSwapChainObjects(GDRV_cl_Driver* pstDriver);
void GDRV_fn_vCreateAllSwapChainObjects(GDRV_cl_Driver* pstDriver);
// At the driver's close: every record released and freed, the count 0.
void GDRV_fn_vFreeSwapChains(GDRV_cl_Driver* pstDriver);
// Relocation step of the driver's slots.
void GDRV_fn_vRelocateSwapChains(GDRV_cl_Driver* pstDriver);
