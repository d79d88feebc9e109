// The device is used from several threads at once: loader threads create,
// fill and release resources while the main thread sets states and draws.
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/platform/d3d9/D3D9Kit.h"

using d3d9kit::D3D9Test;

namespace {

// Four loader threads each create, fill and release fifty textures and buffers on the shared
// device while the main thread draws and presents fifty frames from a bound quad. Loader failures
// go into an atomic counter, which the threads use by reference, so they are joined before it is
// read. The quad is unbound before its last release.
TEST_F(D3D9Test, ResourcesAreCreatedAndFilledOnOtherThreadsWhileTheMainThreadDraws) {
    OpenDefault();
    std::atomic<int> failures{0};
    std::vector<std::thread> loaders;
    for (int t = 0; t < 4; ++t) {
        loaders.emplace_back([this, t, &failures] {
            for (int i = 0; i < 50; ++i) {
                IDirect3DTexture9* texture = nullptr;
                IDirect3DVertexBuffer9* buffer = nullptr;
                if (device->CreateTexture(16, 16, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture, nullptr) != D3D_OK ||
                    device->CreateVertexBuffer(256, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &buffer, nullptr) !=
                        D3D_OK) {
                    ++failures;
                    // Only the texture can exist here: either its own creation failed, or the
                    // buffer's did after it.
                    if (texture) texture->Release();
                    continue;
                }
                D3DLOCKED_RECT locked{};
                void* data = nullptr;
                if (texture->LockRect(0, &locked, nullptr, 0) == D3D_OK) {
                    // DXT1 stores 4 x 4 blocks and Pitch covers one row of blocks, so a level 16
                    // pixels high takes Pitch * 4 bytes.
                    std::memset(locked.pBits, t, static_cast<size_t>(locked.Pitch) * 4);
                    texture->UnlockRect(0);
                } else {
                    ++failures;
                }
                // A size of 0 locks the whole buffer, all 256 bytes written below.
                if (buffer->Lock(0, 0, &data, D3DLOCK_NOSYSLOCK) == D3D_OK) {
                    std::memset(data, t, 256);
                    buffer->Unlock();
                } else {
                    ++failures;
                }
                texture->Release();
                buffer->Release();
            }
        });
    }
    IDirect3DVertexBuffer9* quad = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(4 * 20, 0, 0, D3DPOOL_MANAGED, &quad, nullptr), D3D_OK);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    device->SetStreamSource(0, quad, 0, 20);
    for (int frame = 0; frame < 50; ++frame) {
        device->BeginScene();
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, frame & 1);
        EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    for (std::thread& loader : loaders) loader.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(d3d9_testing::PresentCount(device), 50u);
    device->SetStreamSource(0, nullptr, 0, 0);
    quad->Release();
}

}  // namespace
