// The UI quad batch's write path against writing the same vertices straight
// into the buffer: each frame 1,000 glyph quads of one state go through
// SetTexturedBatchState, WriteTexturedQuad and CommitTexturedQuads (with the
// frame's Begin and End: states saved and put back, the buffer locked, one
// draw), against a lock of the same buffer, a copy of the 4,000 precomputed
// vertices quad by quad, the unlock and one draw. Both take the batch's
// three buffers in turn, so that both write the same memory.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/kit/RatioReporter.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/foundation/base/BAS.h"
#include "platform/d3d9/d3d9_api.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/window/window_testing.h"
#include "ui/binding/GUI.h"

namespace {

constexpr int kQuads = 1000;

struct Device {
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    D3DPRESENT_PARAMETERS present{};
    GDRV_cl_Driver driver{};
    MAT_cl_Texture page{};
    std::vector<quarn::QuadDesc> glyphs;
    std::vector<quarn::UIVertex> vertices;
    uint32_t frames = 0;

    Device() {
        HWND window = window_testing::CreatePlainWindow("Bench", "Quads", WS_POPUP | WS_VISIBLE, 0, 0, 64, 48);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        present.BackBufferWidth = 64;
        present.BackBufferHeight = 48;
        present.BackBufferFormat = D3DFMT_X8R8G8B8;
        present.BackBufferCount = 1;
        present.SwapEffect = D3DSWAPEFFECT_DISCARD;
        present.hDeviceWindow = window;
        present.Windowed = TRUE;
        d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &present,
                          &device);
        driver.m_pstDevice = device;
        driver.m_pstPresentParameters = &present;
        GDRV_g_pstDriver = &driver;
        BAS_fn_vInitScratchArea();
        GDRV_fn_vCreateVertexDeclarations();
        GDRV_fn_vCreateQuadIndexBuffer();
        GUI_fn_vInitEngineBinding(false);
        page.m_uwWidth = 256;
        page.m_uwHeight = 128;
        // A line of glyphs of a 16 by 8 grid on a 256 x 128 page.
        for (int i = 0; i < kQuads; ++i) {
            const float x = static_cast<float>((i % 100) * 12);
            const float y = static_cast<float>((i / 100) * 16);
            const float u = static_cast<float>(i % 16) / 16.0f;
            const float v = static_cast<float>((i / 16) % 8) / 8.0f;
            glyphs.push_back({x, x + 12, y, y + 16, 3, 4, 0.25f, 0, u, v, u + 1.0f / 16, v + 1.0f / 8, 0xFF80C0E0u});
        }
        vertices.resize(4 * kQuads);
        for (int i = 0; i < kQuads; ++i) quarn::WriteTexturedQuad(glyphs[i], &vertices[4 * i]);
        device->BeginScene();
    }
};

Device& GetDevice() {
    static Device s_Device;
    return s_Device;
}

void BM_QuadBatch(benchmark::State& state) {
    Device& d = GetDevice();
    quarn::QuadBatchState glyphState{};
    quarn::MakeBlendState(&glyphState, 0, false);
    quarn::MakeAddressingState(&glyphState, 2, 2);
    glyphState.m_cMaskMode = 0;
    glyphState.m_pTexture = &d.page;
    for (auto _ : state) {
        quarn::BeginQuadBatch();
        for (const quarn::QuadDesc& glyph : d.glyphs) {
            quarn::UIVertex* v = quarn::SetTexturedBatchState(0, glyphState);
            quarn::WriteTexturedQuad(glyph, v);
            quarn::CommitTexturedQuads(0, 1);
        }
        quarn::EndQuadBatch();
        // The device's draw log would grow for the whole run.
        if ((++d.frames & 255) == 0) d3d9_testing::ClearDraws(d.device);
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
}

void BM_QuadWriteStraight(benchmark::State& state) {
    Device& d = GetDevice();
    d.device->SetIndices(GDRV_fn_pIndexBuffer(GDRV_g_pstQuadIndexBuffer));
    uint32_t current = 0;
    for (auto _ : state) {
        current = (current + 1) % quarn::kQuadBufferCount;
        IDirect3DVertexBuffer9* buffer = GDRV_fn_pVertexBuffer(quarn::g_QuadBatch.m_apBuffers[current]);
        d.device->SetStreamSource(0, buffer, 0, sizeof(quarn::UIVertex));
        void* bytes = nullptr;
        buffer->Lock(0, quarn::kQuadBufferBytes, &bytes, D3DLOCK_NOSYSLOCK);
        auto* out = static_cast<quarn::UIVertex*>(bytes);
        for (int i = 0; i < kQuads; ++i) std::memcpy(out + 4 * i, &d.vertices[4 * i], 4 * sizeof(quarn::UIVertex));
        benchmark::ClobberMemory();
        buffer->Unlock();
        d.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4 * kQuads, 0, 2 * kQuads);
        if ((++d.frames & 255) == 0) d3d9_testing::ClearDraws(d.device);
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
}

BENCHMARK(BM_QuadBatch);
BENCHMARK(BM_QuadWriteStraight);

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarksWithRatios(argc, argv,
                                   {{"UI quad batch, 1,000 glyph quads a frame", "BM_QuadBatch", "BM_QuadWriteStraight"}});
}
