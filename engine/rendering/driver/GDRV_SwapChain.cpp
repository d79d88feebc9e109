/*
 * Keeps a table of output windows, where a slot number stands for a reference-counted record with
 * present parameters, a Direct3D 9 swap chain, a depth surface and a viewport. Opening fills a
 * record and has the device objects made from its parameters; resizing and the release-all and
 * create-all pair remake those objects while record and slot stay. Lookup by slot checks the count
 * and the table, so a record must be entered and counted before its objects can be made. A closed
 * slot stays behind as a null hole, which keeps the other slot numbers valid until an open reuses
 * it.
 */
#include "engine/rendering/driver/detail/GDRV_SwapChain.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/detail/GDRV_Driver.h"
#include "engine/rendering/driver/detail/GDRV_FormatClass.h"
#include "engine/rendering/driver/detail/GDRV_Resources.h"
#include "engine/rendering/driver/detail/GDRV_ScreenFade.h"
#include "engine/foundation/memory/MEM.h"

namespace {

// Gives null for a null driver, a slot past the count and an empty slot alike, so one null test
// covers all three in the callers.
GDRV_st_SwapChain* SwapRecord(const GDRV_cl_Driver* driver, uint8_t slot) {
    if (!driver || slot >= driver->m_ucSwapChainCount || slot >= GDRV_C_MaxSwapChains) return nullptr;
    return driver->m_apstSwapChains[slot];
}

// The objects go first, because releasing them needs the record. The null left in the table marks
// the slot as reusable; the count is left to the caller.
void SwapFreeSlot(GDRV_cl_Driver* driver, uint8_t slot) {
    GDRV_fn_vReleaseSwapChainObjects(driver, slot);
    MEM_fn_vFree(driver->m_apstSwapChains[slot]);
    driver->m_apstSwapChains[slot] = nullptr;
}

}  // namespace

void GDRV_fn_vSetWordPair(uint16_t* puwPair, uint16_t uwFirst, uint16_t uwSecond) {
    puwPair[0] = uwFirst;
    puwPair[1] = uwSecond;
}

void GDRV_fn_vAddSwapChainRef(GDRV_st_SwapChain* pstRecord) { ++pstRecord->m_ucRefCount; }

uint8_t GDRV_fn_ucOpenSwapChain(GDRV_cl_Driver* driver, HWND hWnd, uint16_t uwWidth, uint16_t uwHeight,
                                uint16_t uwViewportX, uint16_t uwViewportY, uint8_t ucLockable) {
    if (!driver || !driver->m_pstDevice || !driver->m_pstPresentParameters) return GDRV_C_NoSwapChain;
    // A second open of the same window adds a reference and returns the slot it already has. The
    // size, viewport and lockable flag of that second call are not applied.
    for (uint8_t i = 0; i < driver->m_ucSwapChainCount; ++i) {
        GDRV_st_SwapChain* r = driver->m_apstSwapChains[i];
        if (r && r->m_stParameters.hDeviceWindow == hWnd) {
            GDRV_fn_vAddSwapChainRef(r);
            return i;
        }
    }
    // The first hole is taken before the table grows. With slots {A, null, C} and a count of 3 the
    // new record goes to slot 1; with all three taken, slot ends at 3 and the count becomes 4.
    uint8_t slot = 0;
    while (slot < driver->m_ucSwapChainCount && driver->m_apstSwapChains[slot]) ++slot;
    if (slot == driver->m_ucSwapChainCount) {
        if (driver->m_ucSwapChainCount >= GDRV_C_MaxSwapChains) {
            DBG_fn_vError("swap chains: all %u slots are open\n", GDRV_C_MaxSwapChains);
            return GDRV_C_NoSwapChain;
        }
        ++driver->m_ucSwapChainCount;
    }
    auto* r = static_cast<GDRV_st_SwapChain*>(MEM_fn_pvAlloc(sizeof(GDRV_st_SwapChain)));
    std::memset(r, 0, sizeof *r);
    // Apart from size, window and lockable flag the driver's own present parameters are inherited,
    // among them the depth format and multisampling that the depth surface is made with.
    r->m_stParameters = *driver->m_pstPresentParameters;
    r->m_stParameters.BackBufferWidth = uwWidth;
    r->m_stParameters.BackBufferHeight = uwHeight;
    r->m_stParameters.hDeviceWindow = hWnd;
    if (ucLockable) r->m_stParameters.Flags |= D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    r->m_ucRefCount = 1;
    // The creation call below finds the record through the table, so it has to be entered first.
    driver->m_apstSwapChains[slot] = r;
    if (GDRV_fn_ucCreateSwapChainObjects(driver, slot) != GDRV_C_NoSwapChain) {
        // Replaces the viewport that creation has just set to the whole back buffer at 0, 0.
        r->m_stViewport = GDRV_st_Viewport{uwViewportX, uwViewportY, uwWidth, uwHeight};
        return slot;
    }
    // The half that was made is given back with the record.
    SwapFreeSlot(driver, slot);
    // A slot at the end is uncounted again: if slot 3 fails with a count of 4, the count returns
    // to 3. A reused hole at slot 1 stays counted, since later slots are still open.
    if (slot + 1 == driver->m_ucSwapChainCount) --driver->m_ucSwapChainCount;
    return GDRV_C_NoSwapChain;
}

// Tries the second object even if the first fails. Both pointers are overwritten, so earlier
// objects have to be released before the call. On failure the half that was made stays in the
// record: opening frees it with the record, while the other callers here keep the record.
uint8_t GDRV_fn_ucCreateSwapChainObjects(GDRV_cl_Driver* driver, uint8_t ucSlot) {
    GDRV_st_SwapChain* r = SwapRecord(driver, ucSlot);
    if (!r || !driver->m_pstDevice) return GDRV_C_NoSwapChain;
    IDirect3DDevice9* device = driver->m_pstDevice;
    // The device completes the parameters (a size of 0 takes the window's),
    // and the depth surface follows what it chose.
    if (device->CreateAdditionalSwapChain(&r->m_stParameters, &r->m_pstSwapChain) != D3D_OK)
        r->m_pstSwapChain = nullptr;
    const D3DPRESENT_PARAMETERS& p = r->m_stParameters;
    if (device->CreateDepthStencilSurface(p.BackBufferWidth, p.BackBufferHeight, p.AutoDepthStencilFormat,
                                          p.MultiSampleType, p.MultiSampleQuality, FALSE, &r->m_pstDepthSurface,
                                          nullptr) != D3D_OK)
        r->m_pstDepthSurface = nullptr;
    // Open and resize put their own viewport in afterwards; the create-all loop leaves this one.
    r->m_stViewport = GDRV_st_Viewport{0, 0, static_cast<uint16_t>(p.BackBufferWidth),
                                       static_cast<uint16_t>(p.BackBufferHeight)};
    if (r->m_pstSwapChain && r->m_pstDepthSurface) return ucSlot;
    // A reset cannot succeed while default-pool objects of the owners live:
    // mark the device lost so that the next device check releases everything
    // before it resets.
    DBG_fn_vError("swap chain %u: the swap chain or its depth surface (%u x %u) cannot be created\n", ucSlot,
                  p.BackBufferWidth, p.BackBufferHeight);
    driver->m_ucDeviceLost = 1;
    return GDRV_C_NoSwapChain;
}

// The record, its parameters and its reference count survive, so the objects can be made again in
// the same slot.
void GDRV_fn_vReleaseSwapChainObjects(GDRV_cl_Driver* driver, uint8_t ucSlot) {
    GDRV_st_SwapChain* r = SwapRecord(driver, ucSlot);
    if (!r) return;
    GDRV_fn_vReleaseComPointer(&r->m_pstSwapChain);
    GDRV_fn_vReleaseComPointer(&r->m_pstDepthSurface);
}

void GDRV_fn_vResizeSwapChain(GDRV_cl_Driver* driver, uint8_t ucSlot, uint16_t uwWidth, uint16_t uwHeight,
                              uint16_t uwViewportX, uint16_t uwViewportY) {
    GDRV_st_SwapChain* r = SwapRecord(driver, ucSlot);
    if (!r) return;
    // With 0 the device would take the window's size and the viewport set below would not match
    // it; 1 keeps both equal.
    if (uwWidth == 0) uwWidth = 1;
    if (uwHeight == 0) uwHeight = 1;
    if (r->m_stParameters.BackBufferWidth == uwWidth && r->m_stParameters.BackBufferHeight == uwHeight) return;
    if (GDRV_g_bUseHDR && driver->m_pfnPostProcessBeforeReset) driver->m_pfnPostProcessBeforeReset();
    GDRV_fn_vReleaseSwapChainObjects(driver, ucSlot);
    // Creation reads the size from the parameters, so they change between the release and the
    // create.
    r->m_stParameters.BackBufferWidth = uwWidth;
    r->m_stParameters.BackBufferHeight = uwHeight;
    GDRV_fn_ucCreateSwapChainObjects(driver, ucSlot);
    // Set last because creation resets the viewport. It is set even if an object could not be
    // made; the record then already carries the new size for the next attempt.
    r->m_stViewport = GDRV_st_Viewport{uwViewportX, uwViewportY, uwWidth, uwHeight};
}

// Pays back one open: after two opens of a window the first close lowers the references from 2 to
// 1 and the second frees the slot. The table's count is not lowered.
void GDRV_fn_vCloseSwapChain(GDRV_cl_Driver* driver, uint8_t ucSlot) {
    GDRV_st_SwapChain* r = SwapRecord(driver, ucSlot);
    if (!r) return;
    if (r->m_ucRefCount > 1) {
        --r->m_ucRefCount;
        return;
    }
    SwapFreeSlot(driver, ucSlot);
}

// Null rectangles present the whole back buffer, and the null window means the one in the
// parameters. A null record, or a chain that could not be made, is passed over.
void GDRV_fn_vPresentSwapChainRecord(GDRV_st_SwapChain* pstRecord) {
    if (pstRecord && pstRecord->m_pstSwapChain) pstRecord->m_pstSwapChain->Present(nullptr, nullptr, nullptr, nullptr, 0);
}

void GDRV_fn_vPresentSwapChain(GDRV_cl_Driver* driver, uint8_t ucSlot) {
    if (!driver) return;
    GDRV_st_SwapChain* r = SwapRecord(driver, ucSlot);
    // The fade is drawn for slot 0 alone, and before the present, or it would miss the image being
    // shown.
    if ((driver->m_ulCapabilities & GDRV_C_CapDrawingCommands) && ucSlot == 0 &&
        GDRV_fn_bScreenFadeActive(&driver->m_stScreenFade) && r)
        GDRV_fn_vDrawScreenFade(driver, static_cast<float>(r->m_stParameters.BackBufferWidth),
                                static_cast<float>(r->m_stParameters.BackBufferHeight));
    GDRV_fn_vPresentSwapChainRecord(r);
}

uint16_t GDRV_fn_uwSwapChainWidth(const GDRV_cl_Driver* driver, uint8_t ucSlot) {
    const GDRV_st_SwapChain* r = SwapRecord(driver, ucSlot);
    return r ? static_cast<uint16_t>(r->m_stParameters.BackBufferWidth) : 0;
}

uint16_t GDRV_fn_uwSwapChainHeight(const GDRV_cl_Driver* driver, uint8_t ucSlot) {
    const GDRV_st_SwapChain* r = SwapRecord(driver, ucSlot);
    return r ? static_cast<uint16_t>(r->m_stParameters.BackBufferHeight) : 0;
}

// Without a record the device's current viewport is given, and without a device an all-zero one.
void GDRV_fn_vGetSwapChainViewport(GDRV_cl_Driver* driver, uint8_t ucSlot, GDRV_st_Viewport* pstOut) {
    if (const GDRV_st_SwapChain* r = SwapRecord(driver, ucSlot)) {
        *pstOut = r->m_stViewport;
        return;
    }
    if (driver && driver->m_pstDevice)
        GDRV_fn_vGetDeviceViewport(pstOut);
    else
        *pstOut = GDRV_st_Viewport{};
}

bool GDRV_fn_bGetSwapChainTargets(uint8_t ucSlot, GDRV_st_Handle** ppstColour, GDRV_st_Handle** ppstDepth,
                                  GDRV_st_Viewport* pstViewport) {
    GDRV_st_SwapChain* r = SwapRecord(GDRV_g_pstDriver, ucSlot);
    // On this return the output pointers are left untouched.
    if (!r || !r->m_pstSwapChain) return false;
    IDirect3DSurface9* back = nullptr;
    if (r->m_pstSwapChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back) != D3D_OK) back = nullptr;
    // GetBackBuffer has already added a COM reference for its caller, which is why AddRef is
    // called for the depth surface below and not here.
    GDRV_st_Handle* colour = GDRV_fn_pstWrapResource(back, back ? GDRV_fn_ulSurfaceObjectByteSize(back) : 0, 0);
    if (colour) GDRV_fn_vAddResourceRef(colour);
    GDRV_st_Handle* depth = nullptr;
    if (r->m_pstDepthSurface) {
        r->m_pstDepthSurface->AddRef();
        depth = GDRV_fn_pstWrapResource(r->m_pstDepthSurface, GDRV_fn_ulSurfaceObjectByteSize(r->m_pstDepthSurface), 0);
        GDRV_fn_vAddResourceRef(depth);
    }
    *ppstColour = colour;
    *ppstDepth = depth;
    if (pstViewport) *pstViewport = r->m_stViewport;
    return true;
}

// Direct3D locks a back buffer only if its chain was made with the lockable flag, so a chain
// without it gives false here. The colour is written on success only.
bool GDRV_fn_bReadSwapChainPixel(GDRV_cl_Driver* driver, uint8_t ucSlot, uint32_t* pulColour, uint32_t ulX,
                                 uint32_t ulY) {
    GDRV_st_SwapChain* r = SwapRecord(driver, ucSlot);
    if (!r || !r->m_pstSwapChain) return false;
    IDirect3DSurface9* back = nullptr;
    if (r->m_pstSwapChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back) != D3D_OK || !back) return false;
    D3DSURFACE_DESC desc{};
    back->GetDesc(&desc);
    D3DLOCKED_RECT locked{};
    bool ok = false;
    // Only 32-bit back buffers are read, and only inside them.
    if (ulX < desc.Width && ulY < desc.Height && GDRV_fn_ulSurfaceByteSize(&desc) == desc.Width * desc.Height * 4 &&
        back->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
        // Turns ARGB into a word with red in the low byte and drops alpha: 0xFF112233 becomes
        // 0x00332211.
        uint32_t argb;
        std::memcpy(&argb, static_cast<const uint8_t*>(locked.pBits) + size_t(ulY) * locked.Pitch + 4 * size_t(ulX), 4);
        *pulColour = ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16);
        back->UnlockRect();
        ok = true;
    }
    back->Release();
    return ok;
}

// The records stay, which lets the create-all loop rebuild the open slots.
void GDRV_fn_vReleaseAllSwapChainObjects(GDRV_cl_Driver* driver) {
    for (uint32_t i = 0; i < driver->m_ucSwapChainCount; ++i)
        GDRV_fn_vReleaseSwapChainObjects(driver, static_cast<uint8_t>(i));
}

// Expects the objects to be released already. A slot that fails does not stop the loop.
void GDRV_fn_vCreateAllSwapChainObjects(GDRV_cl_Driver* driver) {
    for (uint32_t i = 0; i < driver->m_ucSwapChainCount; ++i)
        if (driver->m_apstSwapChains[i]) GDRV_fn_ucCreateSwapChainObjects(driver, static_cast<uint8_t>(i));
}

// Frees the records whatever their reference counts, so slot numbers still held elsewhere no
// longer lead to a record.
void GDRV_fn_vFreeSwapChains(GDRV_cl_Driver* driver) {
    for (uint32_t i = 0; i < driver->m_ucSwapChainCount; ++i)
        if (driver->m_apstSwapChains[i]) SwapFreeSlot(driver, static_cast<uint8_t>(i));
    driver->m_ucSwapChainCount = 0;
}

void GDRV_fn_vRelocateSwapChains(GDRV_cl_Driver* driver) {
    for (uint32_t i = 0; i < driver->m_ucSwapChainCount && i < GDRV_C_MaxSwapChains; ++i) {
        MEM_fn_vRelocate(driver->m_apstSwapChains[i]);
        if (MEM_fn_bShouldFollow(driver->m_apstSwapChains[i])) MEM_fn_bBeginRelocation(driver->m_apstSwapChains[i]);
    }
}
