// The per-frame device check: loss, the wait in the background, and the
// reset that releases every default-pool object first and re-creates them
// after. Also the occlusion-query pool, whose queries the reset re-creates.
#include <cstring>

#include "engine/rendering/driver/detail/GDRV_Driver.h"
#include "engine/rendering/driver/detail/GDRV_DriverInternal.h"
#include "engine/rendering/driver/detail/GDRV_SwapChain.h"
#include "platform/kernel/kernel_api.h"
#include "platform/window/window.h"

namespace {

bool SameEntry(const GDRV_st_ResetCallback& e, GDRV_tdpfn_ResetFunction before, GDRV_tdpfn_ResetFunction after,
               void* first, void* second) {
    return e.m_pfnBeforeReset == before && e.m_pfnAfterReset == after && e.m_pvFirst == first &&
           e.m_pvSecond == second;
}

GDRV_st_ResetCallback* FindEntry(GDRV_cl_Driver* driver, GDRV_tdpfn_ResetFunction before,
                                 GDRV_tdpfn_ResetFunction after, void* first, void* second) {
    BAS_st_Array<GDRV_st_ResetCallback>* a = &driver->m_stResetCallbacks;
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(a); ++i) {
        GDRV_st_ResetCallback* e = BAS_fn_pGetElement(a, i);
        if (SameEntry(*e, before, after, first, second)) return e;
    }
    return nullptr;
}

IDirect3DQuery9* QueryAt(uint32_t index) {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (!driver || index >= BAS_fn_ulGetCount(&driver->m_stOcclusionQueries)) return nullptr;
    return *BAS_fn_pGetElement(&driver->m_stOcclusionQueries, index);
}

void CreateQueryInto(IDirect3DDevice9* device, IDirect3DQuery9** slot) {
    *slot = nullptr;
    if (device && device->CreateQuery(D3DQUERYTYPE_OCCLUSION, slot) != D3D_OK) *slot = nullptr;
}

}  // namespace

// ---- Reset callbacks ----------------------------------------------------------------------

GDRV_st_ResetCallback* GDRV_fn_pRegisterResetCallbacks(GDRV_tdpfn_ResetFunction before,
                                                       GDRV_tdpfn_ResetFunction after, void* first, void* second) {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (!driver) return nullptr;
    if (GDRV_st_ResetCallback* existing = FindEntry(driver, before, after, first, second)) return existing;
    const GDRV_st_ResetCallback entry{before, after, first, second};
    const uint32_t index = BAS_fn_ulPushValue(&driver->m_stResetCallbacks, &entry);
    return BAS_fn_pGetElement(&driver->m_stResetCallbacks, index);
}

bool GDRV_fn_bUnregisterResetCallbacks(GDRV_tdpfn_ResetFunction before, GDRV_tdpfn_ResetFunction after,
                                       void* first, void* second) {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (!driver) return false;
    GDRV_st_ResetCallback* e = FindEntry(driver, before, after, first, second);
    if (!e) return false;
    BAS_fn_vSwapRemoveAt(&driver->m_stResetCallbacks,
                         static_cast<uint32_t>(e - BAS_fn_pGetData(&driver->m_stResetCallbacks)));
    return true;
}

// ---- Occlusion queries ------------------------------------------------------------------------

int32_t GDRV_fn_lNewQueryIndex() {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (!driver) return 0;
    BAS_st_Array<uint32_t>* free = &driver->m_stFreeQueryIndices;
    if (BAS_fn_ulGetCount(free)) return static_cast<int32_t>(*BAS_fn_pGetElement(free, --free->m_ulCount));
    IDirect3DQuery9* query = nullptr;
    if (!driver->m_pstDevice || driver->m_pstDevice->CreateQuery(D3DQUERYTYPE_OCCLUSION, &query) != D3D_OK || !query)
        return 0;
    return static_cast<int32_t>(BAS_fn_ulPushValue(&driver->m_stOcclusionQueries, &query));
}

void GDRV_fn_vFreeOcclusionQuery(uint32_t index) {
    if (GDRV_g_pstDriver) BAS_fn_ulPushValue(&GDRV_g_pstDriver->m_stFreeQueryIndices, &index);
}

void GDRV_fn_vBeginOcclusionQuery(uint32_t index) {
    if (IDirect3DQuery9* query = QueryAt(index)) query->Issue(D3DISSUE_BEGIN);
}

void GDRV_fn_vEndOcclusionQuery(uint32_t index) {
    if (IDirect3DQuery9* query = QueryAt(index)) query->Issue(D3DISSUE_END);
}

bool GDRV_fn_bGetQueryResult(uint32_t index, uint32_t* result) {
    IDirect3DQuery9* query = QueryAt(index);
    DWORD pixels = 0;
    // A slot left empty by a failed re-creation answers like a failed query.
    const HRESULT hr = query ? query->GetData(&pixels, sizeof pixels, D3DGETDATA_FLUSH) : E_FAIL;
    if (hr == S_OK) {
        if (result) *result = pixels;
        return true;
    }
    if (hr != S_FALSE && result) *result = 0xFFFFFFFFu;  // all pixels visible
    return false;
}

void GDRV_fn_vReleasePendingObjects(GDRV_cl_Driver* driver) {
    BAS_st_Array<IDirect3DQuery9*>* queries = &driver->m_stOcclusionQueries;
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(queries); ++i) {
        IDirect3DQuery9** slot = BAS_fn_pGetElement(queries, i);
        if (*slot) (*slot)->Release();
        *slot = nullptr;
    }
}

// ---- Reset --------------------------------------------------------------------------------------

bool GDRV_fn_bResetDevice(GDRV_cl_Driver* driver) {
    // Errors other than the two that end the attempt at once are tried again
    // 500 ms later, but only a few times: a device that never comes back must
    // not hang the main loop. The lost byte stays set and the next frame runs
    // the whole check again.
    for (uint32_t tries = 1;; ++tries) {
        const HRESULT hr = driver->m_pstDevice->Reset(driver->m_pstPresentParameters);
        if (hr == D3D_OK) {
            driver->m_ucDeviceLost = 0;
            return true;
        }
        if (hr == D3DERR_DRIVERINTERNALERROR || hr == D3DERR_OUTOFVIDEOMEMORY) return false;
        if (tries >= GDRV_C_MaxResetTries) return false;
        Sleep(500);
    }
}

void GDRV_fn_vCheckDevice(bool bReset) {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (!driver || !driver->m_pstDevice) return;
    IDirect3DDevice9* device = driver->m_pstDevice;
    const HRESULT level = device->TestCooperativeLevel();
    if (level == D3DERR_DEVICELOST || level == D3DERR_DEVICENOTRESET) driver->m_ucDeviceLost = 1;
    if (!driver->m_ucDeviceLost && !bReset) return;

    // A full-screen application in the background waits for the focus.
    const D3DPRESENT_PARAMETERS* pp = driver->m_pstPresentParameters;
    if (GetActiveWindow() != pp->hDeviceWindow && !pp->Windowed) {
        Sleep(500);
        return;
    }

    GDRV_fn_vReleaseAllSwapChainObjects(driver);
    if (driver->m_pfnPostProcessBeforeReset) driver->m_pfnPostProcessBeforeReset();
    GDRV_fn_vPopAllRenderTargets(driver);
    GDRV_fn_vReleasePendingObjects(driver);
    BAS_st_Array<GDRV_st_ResetCallback>* callbacks = &driver->m_stResetCallbacks;
    // Callbacks may register or unregister while they run: read the array
    // afresh at each step.
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(callbacks); ++i) {
        const GDRV_st_ResetCallback e = *BAS_fn_pGetElement(callbacks, i);
        if (e.m_pfnBeforeReset) e.m_pfnBeforeReset(e.m_pvFirst, e.m_pvSecond);
    }

    GDRV_fn_bResetDevice(driver);

    for (uint32_t i = 0; i < BAS_fn_ulGetCount(&driver->m_stOcclusionQueries); ++i)
        CreateQueryInto(device, BAS_fn_pGetElement(&driver->m_stOcclusionQueries, i));
    // A swap chain that cannot be made again marks the device lost: the next
    // check then starts over from the releases.
    GDRV_fn_vCreateAllSwapChainObjects(driver);
    GDRV_fn_vMakeBackBufferEntry(driver);

    for (uint32_t i = 0; i < BAS_fn_ulGetCount(callbacks); ++i) {
        const GDRV_st_ResetCallback e = *BAS_fn_pGetElement(callbacks, i);
        if (e.m_pfnAfterReset) e.m_pfnAfterReset(e.m_pvFirst, e.m_pvSecond);
    }
    const GDRV_st_RenderTargetEntry* top = &driver->m_astRenderTargets[driver->m_ulRenderTargetCount - 1];
    if (GDRV_g_bUseHDR && driver->m_pfnPostProcessAfterReset && top->m_pstColour)
        driver->m_pfnPostProcessAfterReset(top->m_uwWidth, top->m_uwHeight);
    GDRV_fn_vSetUtilitySamplerDefaults(driver);
}
