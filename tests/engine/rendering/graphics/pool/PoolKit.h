#pragma once
// A driver on the in-memory device, a renderer context of the test's own and
// the render-target pool, all gone (with nothing of the device left alive)
// at the end.
#include <gtest/gtest.h>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/graphics/detail/GFX_RenderTargetPool.h"
#include "engine/foundation/memory/MEM.h"
#include "tests/engine/rendering/driver/DriverKit.h"

namespace poolkit {

class PoolTest : public driverkit::DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        m_savedContext = GDRV_g_pstRenderer;
        GDRV_g_pstRenderer = &m_context;
    }
    void TearDown() override {
        closePool();
        GDRV_g_pstRenderer = m_savedContext;
        DriverTest::TearDown();
    }
    // The driver at that size, without anti-aliasing modes (plain targets),
    // and a new pool.
    void open(uint32_t width = 800, uint32_t height = 600) {
        ASSERT_TRUE(create(true, width, height));
        setAntiAliasingModes(1);
        GFX_g_pstRenderTargetPool = GFX_fn_pstCreateRenderTargetPool();
    }
    void closePool() {
        if (!GFX_g_pstRenderTargetPool) return;
        GFX_fn_vDestroyRenderTargetPool(GFX_g_pstRenderTargetPool);
        MEM_fn_vFree(GFX_g_pstRenderTargetPool);
        GFX_g_pstRenderTargetPool = nullptr;
    }
    // The table of modes the device offers: 0 (none), then 4-sample modes.
    static void setAntiAliasingModes(uint32_t count) {
        BAS_st_Array<uint32_t>* modes = &GDRV_g_pstDriver->m_stVideoSettings.m_stMultisampleTypes;
        BAS_fn_vClearArray(modes);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t type = i == 0 ? 0u : 4u;
            BAS_fn_ulPushValue(modes, &type);
        }
    }
    static GFX_st_RenderTargetPool* pool() { return GFX_g_pstRenderTargetPool; }
    static bool inList(const BAS_st_Array<uint8_t>& list, uint8_t index) {
        for (uint32_t i = 0; i < list.m_ulCount; ++i)
            if (*BAS_fn_pGetElement(&list, i) == index) return true;
        return false;
    }
    static IDirect3DSurface9* levelZero(const GDRV_st_RenderTexture* rt) {
        IDirect3DSurface9* s = nullptr;
        if (rt->m_stTexture.m_pstTexture) rt->m_stTexture.m_pstTexture->GetSurfaceLevel(0, &s);
        if (s) s->Release();  // compared only
        return s;
    }
    static IDirect3DSurface9* deviceDepth() {
        IDirect3DSurface9* s = nullptr;
        GDRV_fn_pGetDevice()->GetDepthStencilSurface(&s);
        if (s) s->Release();
        return s;
    }
    static IDirect3DSurface9* depthOf(const GDRV_st_RenderTexture* rt) {
        return rt->m_pstSurfaces->m_pstDepth ? GDRV_fn_pHandleSurface(rt->m_pstSurfaces->m_pstDepth) : nullptr;
    }

    GDRV_st_RendererContext m_context{};
    GDRV_st_RendererContext* m_savedContext = nullptr;
};

}  // namespace poolkit
