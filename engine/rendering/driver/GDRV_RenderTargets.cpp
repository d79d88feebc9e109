/*
 * Keeps the driver's stack of render targets and matches the device to its top entry. An entry
 * holds a colour handle, a depth handle and a viewport; push, pop and replace change the stack,
 * then apply the top one through a shared path that binds the surfaces first and sets the viewport
 * after. Handles are reference counted, so ownership must balance between these calls. The rest
 * wraps device surfaces in handles, picks and creates depth formats, clears, and nests scenes so
 * that only the outermost pair reaches the device.
 */
#include "engine/rendering/driver/detail/GDRV_RenderTargets.h"

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/detail/GDRV_Driver.h"
#include "engine/rendering/driver/detail/GDRV_DriverInternal.h"
#include "engine/rendering/driver/detail/GDRV_FormatClass.h"
#include "engine/rendering/driver/detail/GDRV_Resources.h"

namespace {

// Colour or depth may be missing from an entry, so null is skipped here and in Release.
void AddRef(GDRV_st_Handle* handle) {
    if (handle != nullptr) GDRV_fn_vAddResourceRef(handle);
}
void Release(GDRV_st_Handle* handle) {
    if (handle != nullptr) GDRV_fn_vReleaseResourceRef(handle);
}

GDRV_st_Viewport ViewportOf(const GDRV_st_RenderTargetEntry* entry) {
    return GDRV_st_Viewport{entry->m_uwX, entry->m_uwY, entry->m_uwWidth, entry->m_uwHeight};
}

// Adds a reference to the new handle, which the caller then has to release. For a null surface the
// result is null, and it is written to out too, so out does not keep an old pointer.
GDRV_st_Handle* WrapSurface(IDirect3DSurface9* surface, GDRV_st_Handle** out) {
    GDRV_st_Handle* handle = nullptr;
    if (surface != nullptr) {
        handle = GDRV_fn_pstWrapResource(surface, GDRV_fn_ulSurfaceObjectByteSize(surface), 0);
        GDRV_fn_vAddResourceRef(handle);
    }
    if (out != nullptr) *out = handle;
    return handle;
}

}  // namespace

// ---- The stack ----------------------------------------------------------------------------------------

void GDRV_fn_vPushRenderTarget(const GDRV_st_RenderTargetEntry* pstEntry) {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    // Tested before the count goes up, so a refused push changes neither the stack nor the device.
    if (driver->m_ulRenderTargetCount >= GDRV_C_RenderTargetStackSize) {
        DBG_fn_vError("GDRV: render-target stack full (%u entries); push refused\n", GDRV_C_RenderTargetStackSize);
        return;
    }
    GDRV_st_RenderTargetEntry& top = driver->m_astRenderTargets[driver->m_ulRenderTargetCount++];
    top = *pstEntry;
    // The copied entry takes its own references, which keep both handles alive until the pop even
    // if the caller releases its own.
    AddRef(top.m_pstColour);
    AddRef(top.m_pstDepth);
    GDRV_fn_vApplyRenderTargetEntry(driver, &top);
}

void GDRV_fn_vPopRenderTarget() {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (driver->m_ulRenderTargetCount == 0) {
        DBG_fn_vError("GDRV: pop of an empty render-target stack refused\n");
        return;
    }
    GDRV_st_RenderTargetEntry& old = driver->m_astRenderTargets[--driver->m_ulRenderTargetCount];
    Release(old.m_pstColour);
    Release(old.m_pstDepth);
    // Clears the slot above the new top, so it no longer points to handles the stack has given up.
    old.m_pstColour = nullptr;
    old.m_pstDepth = nullptr;
    // Once the last entry is gone there is nothing to apply, and the device stays on the targets
    // it had.
    if (driver->m_ulRenderTargetCount != 0) {
        GDRV_fn_vApplyRenderTargetEntry(driver, &driver->m_astRenderTargets[driver->m_ulRenderTargetCount - 1]);
    }
}

// Swaps the top entry in place. Unlike a push it adds no references, though a later pop releases
// these handles, so the stack takes over the ones the caller holds. ulIndex picks the device's
// target slot; the stack entry is the top one in any case.
void GDRV_fn_vReplaceRenderTarget(GDRV_cl_Driver* pstDriver, const GDRV_st_RenderTargetEntry* pstEntry,
                                  uint32_t ulIndex) {
    if (pstDriver->m_ulRenderTargetCount == 0) {
        DBG_fn_vError("GDRV: replace on an empty render-target stack refused\n");
        return;
    }
    GDRV_st_RenderTargetEntry& top = pstDriver->m_astRenderTargets[pstDriver->m_ulRenderTargetCount - 1];
    Release(top.m_pstColour);
    Release(top.m_pstDepth);
    top = *pstEntry;
    GDRV_fn_vApplyRenderTargetEntryAt(ulIndex, pstDriver, &top);
}

void GDRV_fn_vApplyRenderTargetEntry(GDRV_cl_Driver* pstDriver, const GDRV_st_RenderTargetEntry* pstEntry) {
    GDRV_fn_vApplyRenderTargetEntryAt(0, pstDriver, pstEntry);
}

void GDRV_fn_vApplyRenderTargetEntryAt(uint32_t ulIndex, GDRV_cl_Driver* pstDriver,
                                       const GDRV_st_RenderTargetEntry* pstEntry) {
    // The surfaces must go first: Direct3D resets the viewport to the whole target when a render
    // target is set, which would undo a viewport set earlier.
    GDRV_fn_vApplyRenderTarget(pstDriver, ulIndex, pstEntry->m_pstColour, pstEntry->m_pstDepth);
    const GDRV_st_Viewport viewport = ViewportOf(pstEntry);
    GDRV_fn_vSetViewportFrom(pstDriver, &viewport);
}

void GDRV_fn_vApplyRenderTarget(GDRV_cl_Driver* pstDriver, uint32_t ulIndex, GDRV_st_Handle* pstColour,
                                GDRV_st_Handle* pstDepth) {
    pstDriver->m_pstDevice->SetRenderTarget(ulIndex, GDRV_fn_pHandleSurface(pstColour));
    pstDriver->m_pstDevice->SetDepthStencilSurface(GDRV_fn_pHandleSurface(pstDepth));
}

// Goes past the stack: the top entry is not changed, and the next apply at the same index binds
// the entry's surface again.
void GDRV_fn_vSetRenderTargetOnly(uint32_t ulIndex, GDRV_st_Handle* pstColour) {
    GDRV_g_pstDriver->m_pstDevice->SetRenderTarget(ulIndex, GDRV_fn_pHandleSurface(pstColour));
}

void GDRV_fn_vSetDepthSurfaceOnly(GDRV_st_Handle* pstDepth) {
    GDRV_g_pstDriver->m_pstDevice->SetDepthStencilSurface(GDRV_fn_pHandleSurface(pstDepth));
}

// Reads the stored entry and not the device. With an empty stack pstOut is left untouched, so the
// caller should fill it beforehand.
void GDRV_fn_vGetTopViewport(GDRV_st_Viewport* pstOut) {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (pstOut == nullptr || driver->m_ulRenderTargetCount == 0) return;
    *pstOut = ViewportOf(&driver->m_astRenderTargets[driver->m_ulRenderTargetCount - 1]);
}

void GDRV_fn_vSetTopViewport(uint16_t uwX, uint16_t uwY, uint16_t uwWidth, uint16_t uwHeight) {
    const GDRV_st_Viewport viewport{uwX, uwY, uwWidth, uwHeight};
    GDRV_fn_vSetTopViewportFrom(&viewport);
}

// Stores the rectangle in the top entry as well as on the device. Without that, a push followed by
// a pop would bring back the older viewport when the entry is applied again.
void GDRV_fn_vSetTopViewportFrom(const GDRV_st_Viewport* pstViewport) {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (driver->m_ulRenderTargetCount == 0) return;
    GDRV_st_RenderTargetEntry& top = driver->m_astRenderTargets[driver->m_ulRenderTargetCount - 1];
    top.m_uwX = pstViewport->m_uwX;
    top.m_uwY = pstViewport->m_uwY;
    top.m_uwWidth = pstViewport->m_uwWidth;
    top.m_uwHeight = pstViewport->m_uwHeight;
    GDRV_fn_vSetViewportFrom(driver, pstViewport);
}

// For a pair with no handles yet: the old pointers are overwritten without a release. A pair in
// use goes through GDRV_fn_vReplaceSurfacePair. The viewport fields are not set here.
void GDRV_fn_vInitSurfacePair(GDRV_st_RenderTargetEntry* pstPair, GDRV_st_Handle* pstColour, GDRV_st_Handle* pstDepth) {
    pstPair->m_pstColour = pstColour;
    pstPair->m_pstDepth = pstDepth;
    AddRef(pstColour);
    AddRef(pstDepth);
}

void GDRV_fn_vReplaceSurfacePair(GDRV_st_RenderTargetEntry* pstPair, GDRV_st_Handle* pstColour,
                                 GDRV_st_Handle* pstDepth) {
    // References are taken before the old ones go, so that replacing a pair
    // by itself keeps its handles alive.
    AddRef(pstColour);
    // With a pair whose only reference is its own, a replace by the same handle counts 1, 2, 1;
    // releasing first would reach 0.
    AddRef(pstDepth);
    Release(pstPair->m_pstColour);
    Release(pstPair->m_pstDepth);
    pstPair->m_pstColour = pstColour;
    pstPair->m_pstDepth = pstDepth;
}

// The pointers are cleared, so a second call on the same pair does nothing.
void GDRV_fn_vReleaseSurfacePair(GDRV_st_RenderTargetEntry* pstPair) {
    Release(pstPair->m_pstColour);
    Release(pstPair->m_pstDepth);
    pstPair->m_pstColour = nullptr;
    pstPair->m_pstDepth = nullptr;
}

// ---- Viewports ------------------------------------------------------------------------------------------

void GDRV_fn_vSetViewport(GDRV_cl_Driver* pstDriver, uint32_t ulX, uint32_t ulY, uint32_t ulWidth, uint32_t ulHeight) {
    // An empty rectangle is ignored and the device keeps its viewport. After a new target was
    // bound, that is the full size of the target.
    if (ulWidth == 0 || ulHeight == 0) return;
    // The depth range is fixed at 0 to 1, as the stored viewports carry no depth limits.
    const D3DVIEWPORT9 viewport{ulX, ulY, ulWidth, ulHeight, 0.0f, 1.0f};
    pstDriver->m_pstDevice->SetViewport(&viewport);
}

void GDRV_fn_vSetViewportFrom(GDRV_cl_Driver* pstDriver, const GDRV_st_Viewport* pstViewport) {
    GDRV_fn_vSetViewport(pstDriver, pstViewport->m_uwX, pstViewport->m_uwY, pstViewport->m_uwWidth,
                         pstViewport->m_uwHeight);
}

// Asks the device and not the stack, so it also shows viewports set past the stack. The structure
// starts zeroed, and sizes are cut to 16 bits.
void GDRV_fn_vGetDeviceViewport(GDRV_st_Viewport* pstOut) {
    D3DVIEWPORT9 viewport{};
    GDRV_g_pstDriver->m_pstDevice->GetViewport(&viewport);
    *pstOut = GDRV_st_Viewport{static_cast<uint16_t>(viewport.X), static_cast<uint16_t>(viewport.Y),
                               static_cast<uint16_t>(viewport.Width), static_cast<uint16_t>(viewport.Height)};
}

// ---- Surfaces ----------------------------------------------------------------------------------------------

GDRV_st_Handle* GDRV_fn_pGetBackBuffer(GDRV_cl_Driver* pstDriver, GDRV_st_Handle** ppstHandle) {
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(pstDriver->m_pstDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface))) surface = nullptr;
    return WrapSurface(surface, ppstHandle);
}

GDRV_st_Handle* GDRV_fn_pGetDepthStencilSurface(GDRV_cl_Driver* pstDriver, GDRV_st_Handle** ppstHandle) {
    IDirect3DSurface9* surface = nullptr;
    // Direct3D reports an error when no depth surface is bound; that ends as a null handle, not as
    // a message.
    if (FAILED(pstDriver->m_pstDevice->GetDepthStencilSurface(&surface))) surface = nullptr;
    return WrapSurface(surface, ppstHandle);
}

GDRV_st_Handle* GDRV_fn_pGetRenderTarget(GDRV_cl_Driver* pstDriver, GDRV_st_Handle** ppstHandle, uint32_t ulIndex) {
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(pstDriver->m_pstDevice->GetRenderTarget(ulIndex, &surface))) surface = nullptr;
    return WrapSurface(surface, ppstHandle);
}

// Fills a whole entry from the device. Both handles come with references for the caller, and
// handles already in the entry are overwritten without a release.
void GDRV_fn_vGetBackBufferEntry(GDRV_cl_Driver* pstDriver, GDRV_st_RenderTargetEntry* pstEntry) {
    GDRV_fn_pGetBackBuffer(pstDriver, &pstEntry->m_pstColour);
    GDRV_fn_pGetDepthStencilSurface(pstDriver, &pstEntry->m_pstDepth);
    // Zeroed, so a missing back buffer gives a size of 0 by 0, which GDRV_fn_vSetViewport later
    // ignores.
    D3DSURFACE_DESC desc{};
    if (IDirect3DSurface9* surface = GDRV_fn_pHandleSurface(pstEntry->m_pstColour)) surface->GetDesc(&desc);
    pstEntry->m_uwX = 0;
    pstEntry->m_uwY = 0;
    pstEntry->m_uwWidth = static_cast<uint16_t>(desc.Width);
    pstEntry->m_uwHeight = static_cast<uint16_t>(desc.Height);
}

// Returns the first format that the device supports as a depth surface and that also works with
// the given target format. The three formats with stencil bits come first: if only D3DFMT_D24X8
// and D3DFMT_D16 pass, the answer is D3DFMT_D24X8, without stencil.
D3DFORMAT GDRV_fn_ulSearchDepthStencilFormat(IDirect3D9* pstD3D, D3DFORMAT ulAdapterFormat, D3DFORMAT ulTargetFormat) {
    static constexpr D3DFORMAT kDepthFormats[] = {D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D15S1,
                                                  D3DFMT_D24X8, D3DFMT_D32,     D3DFMT_D16};
    for (D3DFORMAT format : kDepthFormats) {
        if (pstD3D->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, ulAdapterFormat, D3DUSAGE_DEPTHSTENCIL,
                                      D3DRTYPE_SURFACE, format) == D3D_OK &&
            pstD3D->CheckDepthStencilMatch(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, ulAdapterFormat, ulTargetFormat,
                                           format) == D3D_OK)
            return format;
    }
    return D3DFMT_UNKNOWN;
}

uint32_t GDRV_fn_ulFindDepthStencilFormat(GDRV_cl_Driver* pstDriver, uint32_t ulColourFormatClass) {
    IDirect3D9* d3d = nullptr;
    if (pstDriver->m_pstDevice == nullptr || FAILED(pstDriver->m_pstDevice->GetDirect3D(&d3d)) || d3d == nullptr) {
        return 0;
    }
    const D3DFORMAT backBuffer =
        pstDriver->m_pstPresentParameters ? pstDriver->m_pstPresentParameters->BackBufferFormat : D3DFMT_UNKNOWN;
    const auto target = static_cast<D3DFORMAT>(GDRV_fn_ulD3DFormatFromFormatClass(ulColourFormatClass));
    // D24X4S4, D15S1 and D32 have no class of their own: they give 0.
    const uint32_t result =
        GDRV_fn_ulFormatClassFromD3DFormat(GDRV_fn_ulSearchDepthStencilFormat(d3d, backBuffer, target));
    // GetDirect3D added a reference, which has to be given back once the search is done with the
    // interface.
    d3d->Release();
    return result;
}

// Returns a bare surface and not a handle, so the caller owns the COM reference. A failure gives
// null and leaves pulByteSize unwritten.
IDirect3DSurface9* GDRV_fn_pCreateDepthStencilSurface(uint32_t ulColourFormatClass, uint32_t* pulByteSize,
                                                      uint32_t ulWidth, uint32_t ulHeight) {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    // Class 0 stands for the back buffer's format, so the depth format is chosen to match it.
    if (ulColourFormatClass == 0 && driver->m_pstPresentParameters != nullptr) {
        ulColourFormatClass = GDRV_fn_ulFormatClassFromD3DFormat(driver->m_pstPresentParameters->BackBufferFormat);
    }
    const auto format = static_cast<D3DFORMAT>(
        GDRV_fn_ulD3DFormatFromFormatClass(GDRV_fn_ulFindDepthStencilFormat(driver, ulColourFormatClass)));
    IDirect3DSurface9* surface = nullptr;
    // Created without multisampling, so it fits only colour targets without multisampling.
    if (FAILED(driver->m_pstDevice->CreateDepthStencilSurface(ulWidth, ulHeight, format, D3DMULTISAMPLE_NONE, 0,
                                                              FALSE, &surface, nullptr)) ||
        surface == nullptr) {
        return nullptr;
    }
    if (pulByteSize) *pulByteSize = GDRV_fn_ulSurfaceObjectByteSize(surface);
    return surface;
}

// ---- Clearing and scenes ---------------------------------------------------------------------------------------

void GDRV_fn_vClear(GDRV_cl_Driver* pstDriver, uint8_t ucFlags, uint32_t ulColour) {
    // Bits 1, 2 and 4 select colour, depth and stencil; 3 clears colour and depth. Depth is
    // cleared to 1.0, the far end of the viewport range, and stencil to 0. With no rectangles
    // given, the clear covers the current viewport.
    DWORD flags = 0;
    if (ucFlags & 1) flags |= D3DCLEAR_TARGET;
    if (ucFlags & 2) flags |= D3DCLEAR_ZBUFFER;
    if (ucFlags & 4) flags |= D3DCLEAR_STENCIL;
    pstDriver->m_pstDevice->Clear(0, nullptr, flags, ulColour, 1.0f, 0);
}

// The scene counters add up from call to call, while the declaration counters are overwritten.
GDRV_st_FrameCallCounts GDRV_g_stFrameCallCounts = {};

// Scenes may nest, though Direct3D allows just one at a time. Two begins and two ends take the
// depth through 1, 2, 1, 0, and the device sees one BeginScene and one EndScene.
void GDRV_fn_vBeginScene(GDRV_cl_Driver* pstDriver) {
    if (pstDriver->m_lSceneDepth == 0) {
        pstDriver->m_pstDevice->BeginScene();
        ++GDRV_g_stFrameCallCounts.m_ulBeginScene;
    }
    ++pstDriver->m_lSceneDepth;
}

void GDRV_fn_vEndScene(GDRV_cl_Driver* pstDriver) {
    // An end without a begin is ignored and leaves the depth at 0, so the next begin still opens a
    // scene.
    if (pstDriver->m_lSceneDepth <= 0) {
        pstDriver->m_lSceneDepth = 0;
        return;
    }
    if (--pstDriver->m_lSceneDepth == 0) {
        pstDriver->m_pstDevice->EndScene();
        ++GDRV_g_stFrameCallCounts.m_ulEndScene;
    }
}

// A null slot in the declaration table counts as refused: five slots with two null give 5 and 2.
// Without a driver or table the earlier counts stay.
void GDRV_fn_vCountVertexDeclarations() {
    const GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (!driver || !driver->m_ppstVertexDeclarations) return;
    uint32_t refused = 0;
    for (uint32_t i = 0; i < driver->m_uwVertexDeclarationCount; ++i)
        if (!driver->m_ppstVertexDeclarations[i]) ++refused;
    GDRV_g_stFrameCallCounts.m_ulDeclarations = driver->m_uwVertexDeclarationCount;
    GDRV_g_stFrameCallCounts.m_ulDeclarationsRefused = refused;
}
