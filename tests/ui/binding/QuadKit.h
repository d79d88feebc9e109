#pragma once
// The binding engine over the in-memory device: a driver record holding the
// device, the renderer's quad index buffer, and the binding started as the
// renderer starts it (which makes the UI's three vertex buffers). Draws are
// read back from the device's draw log, vertices from the current buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/foundation/base/BAS.h"
#include "platform/d3d9/d3d9_api.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/window/window_testing.h"
#include "ui/binding/detail/GUI_Commands.h"
#include "ui/binding/detail/GUI_EngineBinding.h"
#include "ui/binding/detail/GUI_QuadBatch.h"

namespace quadkit {

class QuadDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_testing::Reset();
        d3d9_testing::Reset();
        HWND window = window_testing::CreatePlainWindow("UI", "Quads", WS_POPUP | WS_VISIBLE, 0, 0, 64, 48);
        m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(m_pD3D, nullptr);
        m_stPresent.BackBufferWidth = 64;
        m_stPresent.BackBufferHeight = 48;
        m_stPresent.BackBufferFormat = D3DFMT_X8R8G8B8;
        m_stPresent.BackBufferCount = 1;
        m_stPresent.SwapEffect = D3DSWAPEFFECT_DISCARD;
        m_stPresent.hDeviceWindow = window;
        m_stPresent.Windowed = TRUE;
        m_stPresent.EnableAutoDepthStencil = TRUE;
        m_stPresent.AutoDepthStencilFormat = D3DFMT_D24S8;
        ASSERT_EQ(m_pD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                       &m_stPresent, &m_pDevice),
                  D3D_OK);
        m_stDriver.m_pstDevice = m_pDevice;
        m_stDriver.m_pstPresentParameters = &m_stPresent;
        GDRV_g_pstDriver = &m_stDriver;
        BAS_fn_vInitScratchArea();
        GDRV_fn_vCreateVertexDeclarations();
        GDRV_fn_vCreateQuadIndexBuffer();
        GUI_fn_vInitEngineBinding(false);
        GUI_g_stRunCounts = {};
        d3d9_testing::ClearDraws(m_pDevice);
        // The UI draws inside the renderer's scene.
        m_pDevice->BeginScene();
    }
    void TearDown() override {
        if (m_pDevice && d3d9_testing::SceneDepth(m_pDevice)) m_pDevice->EndScene();
        GUI_fn_vDeleteEngineObject();
        quarn::AIRequestQueue::Free();
        GDRV_fn_vReleaseQuadIndexBuffer();
        GDRV_fn_vResizeVertexDeclarationTable(0);
        BAS_fn_vFreeArray(&m_stDriver.m_stResetCallbacks);
        // A device reset made the back-buffer entry of the target stack.
        for (GDRV_st_RenderTargetEntry& entry : m_stDriver.m_astRenderTargets) {
            if (entry.m_pstColour) GDRV_fn_vReleaseResourceRef(entry.m_pstColour);
            if (entry.m_pstDepth) GDRV_fn_vReleaseResourceRef(entry.m_pstDepth);
            entry = {};
        }
        GDRV_g_pstDriver = nullptr;
        if (m_pDevice) m_pDevice->Release();
        if (m_pD3D) m_pD3D->Release();
        EXPECT_EQ(d3d9_testing::LeakReport(), "");
        d3d9_testing::Reset();
        window_testing::Reset();
    }

    std::vector<d3d9_testing::DrawRecord> draws() const { return d3d9_testing::Draws(m_pDevice); }

    // Vertices of the buffer the last frame wrote, from vertex `first` on.
    std::vector<quarn::UIVertex> vertices(uint32_t first, uint32_t count) const {
        const quarn::QuadBatch& batch = quarn::g_QuadBatch;
        IDirect3DVertexBuffer9* buffer = GDRV_fn_pVertexBuffer(batch.m_apBuffers[batch.m_ulCurrent]);
        std::vector<quarn::UIVertex> out(count);
        void* bytes = nullptr;
        if (!buffer || FAILED(buffer->Lock(0, 0, &bytes, D3DLOCK_READONLY))) return {};
        std::memcpy(out.data(), static_cast<uint8_t*>(bytes) + first * sizeof(quarn::UIVertex),
                    count * sizeof(quarn::UIVertex));
        buffer->Unlock();
        return out;
    }

    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
    D3DPRESENT_PARAMETERS m_stPresent{};
    GDRV_cl_Driver m_stDriver{};
};

// A textured batch state of blending mode 0 with that texture.
inline quarn::QuadBatchState TexturedState(MAT_cl_Texture* texture) {
    quarn::QuadBatchState state{};
    quarn::MakeBlendState(&state, 0, false);
    quarn::MakeAddressingState(&state, 0, 0);
    state.m_cMaskMode = 0;
    state.m_pTexture = texture;
    return state;
}

// A quad from (x, y), w by h, with the whole texture.
inline quarn::QuadDesc Quad(float x, float y, float w, float h, uint32_t color = 0xFF808080u) {
    return quarn::QuadDesc{x, x + w, y, y + h, 0, 0, 0, 0, 0, 0, 1, 1, color};
}

}  // namespace quadkit
