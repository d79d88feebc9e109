// Device loss and reset, injected failures and the leak report.
#include "tests/platform/d3d9/D3D9Kit.h"

using d3d9kit::D3D9Test;

namespace {

// Drives a Direct3D 9 device through loss, refused and successful resets, injected call failures
// and leak reporting, checking the HRESULT or count at the steps that matter. The tests work on
// the fixture's shared device, d3d and params, while the d3d9_testing hooks lose the device, arm
// failures and read counters. A reset goes through only once the device has left the lost state
// and the caller has released its default-pool objects. A test that releases device or d3d itself
// also nulls the member, because the fixture still holds that pointer.
TEST_F(D3D9Test, LossThenResetRefusedWhileDefaultPoolResourcesLive) {
    OpenDefault();
    IDirect3DTexture9* target = nullptr;
    IDirect3DTexture9* managed = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target,
                                    nullptr), D3D_OK);
    ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
    // The bound texture and the non-default cull mode are there to be undone, since without them
    // the checks after the reset could not tell restored defaults from untouched state.
    device->SetTexture(0, managed);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);

    // The 2 is the number of TestCooperativeLevel polls that still answer D3DERR_DEVICELOST. The
    // polls before and after the early Reset use them up, and the third answers
    // D3DERR_DEVICENOTRESET. The Present and Reset calls in between do not shorten the wait.
    d3d9_testing::LoseDevice(device, 2);
    EXPECT_TRUE(d3d9_testing::IsDeviceLost(device));
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    // Reset takes a non-const pointer and may write to the structure, so a copy keeps the
    // fixture's params intact.
    D3DPRESENT_PARAMETERS pp = params;
    EXPECT_EQ(device->Reset(&pp), D3DERR_DEVICELOST);  // too early: the device cannot be reset yet
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // While lost, drawing and clearing do nothing and report success.
    device->BeginScene();
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    device->EndScene();

    // The device is now ready to be reset, so the refusal comes from target alone. The same pp
    // succeeds as soon as target is released.
    EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);  // the render-target texture still lives
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    target->Release();
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    EXPECT_FALSE(d3d9_testing::IsDeviceLost(device));
    // Reset has been called three times by now, but the two refusals do not count.
    EXPECT_EQ(d3d9_testing::SuccessfulResets(device), 1u);

    // Every state is back at its default; the managed texture survives, unbound.
    DWORD cull = 0;
    device->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_EQ(cull, static_cast<DWORD>(D3DCULL_CCW));
    // The dummy non-null value is never dereferenced. It makes the null check prove that
    // GetTexture wrote to the pointer.
    IDirect3DBaseTexture9* bound = reinterpret_cast<IDirect3DBaseTexture9*>(1);
    device->GetTexture(0, &bound);
    EXPECT_EQ(bound, nullptr);
    D3DLOCKED_RECT locked{};
    // Locking level 0 shows that the managed texture is still usable after the reset, not merely
    // that its pointer is still held.
    ASSERT_EQ(managed->LockRect(0, &locked, nullptr, 0), D3D_OK);
    managed->UnlockRect(0);
    managed->Release();
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

// Runs one cycle per table row: make an object, see Reset refused, release the object, see Reset
// succeed. Objects from the managed and system-memory pools are then held across a Reset that must
// succeed.
TEST_F(D3D9Test, EveryKindOfDefaultPoolObjectBlocksTheReset) {
    OpenDefault();
    struct Kind {
        const char* what;
        // The lambdas capture nothing, so they convert to plain function pointers. Returning
        // IUnknown lets one loop release surfaces, buffers, queries and swap chains alike.
        IUnknown* (*make)(IDirect3DDevice9*, D3DPRESENT_PARAMETERS*);
    };
    const Kind kinds[] = {
        {"back buffer reference",
         [](IDirect3DDevice9* d, D3DPRESENT_PARAMETERS*) -> IUnknown* {
             // The back buffer already exists with the device. What blocks the reset is the
             // reference that GetBackBuffer hands to the caller.
             IDirect3DSurface9* s = nullptr;
             d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &s);
             return s;
         }},
        {"depth surface reference",
         [](IDirect3DDevice9* d, D3DPRESENT_PARAMETERS*) -> IUnknown* {
             IDirect3DSurface9* s = nullptr;
             d->GetDepthStencilSurface(&s);
             return s;
         }},
        {"render target",
         [](IDirect3DDevice9* d, D3DPRESENT_PARAMETERS*) -> IUnknown* {
             IDirect3DSurface9* s = nullptr;
             d->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &s, nullptr);
             return s;
         }},
        {"dynamic vertex buffer",
         [](IDirect3DDevice9* d, D3DPRESENT_PARAMETERS*) -> IUnknown* {
             IDirect3DVertexBuffer9* b = nullptr;
             d->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &b, nullptr);
             return b;
         }},
        {"default-pool index buffer",
         [](IDirect3DDevice9* d, D3DPRESENT_PARAMETERS*) -> IUnknown* {
             IDirect3DIndexBuffer9* b = nullptr;
             d->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &b, nullptr);
             return b;
         }},
        {"render-target cube texture",
         [](IDirect3DDevice9* d, D3DPRESENT_PARAMETERS*) -> IUnknown* {
             IDirect3DCubeTexture9* c = nullptr;
             d->CreateCubeTexture(8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A16B16G16R16F, D3DPOOL_DEFAULT, &c, nullptr);
             return c;
         }},
        {"occlusion query",
         [](IDirect3DDevice9* d, D3DPRESENT_PARAMETERS*) -> IUnknown* {
             IDirect3DQuery9* q = nullptr;
             d->CreateQuery(D3DQUERYTYPE_OCCLUSION, &q);
             return q;
         }},
        {"additional swap chain",
         [](IDirect3DDevice9* d, D3DPRESENT_PARAMETERS* pp) -> IUnknown* {
             // The 32x32 size goes into a copy because the loop passes the same pp to Reset
             // afterwards.
             D3DPRESENT_PARAMETERS chain = *pp;
             chain.BackBufferWidth = 32;
             chain.BackBufferHeight = 32;
             IDirect3DSwapChain9* s = nullptr;
             d->CreateAdditionalSwapChain(&chain, &s);
             return s;
         }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        D3DPRESENT_PARAMETERS pp = params;
        IUnknown* object = kind.make(device, &pp);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
        // The device was never lost here, yet a refused Reset still leaves it waiting for one. The
        // successful Reset that ends the pass brings it back for the next row.
        EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
        object->Release();
        EXPECT_EQ(device->Reset(&pp), D3D_OK);
    }
    // Managed and system-memory objects do not block it.
    IDirect3DVertexBuffer9* managed = nullptr;
    IDirect3DSurface9* system = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &system, nullptr), D3D_OK);
    D3DPRESENT_PARAMETERS pp = params;
    EXPECT_EQ(device->Reset(&pp), D3D_OK);
    managed->Release();
    system->Release();
}

// Opens at 64x48 and resets to 128x96 with a D16 depth buffer, then reads the size and format back
// from the new surfaces. The viewport must follow the new size too, hence the height of 96.
TEST_F(D3D9Test, ResetTakesNewParametersAndRemakesTheBackBuffer) {
    OpenDefault(64, 48);
    D3DPRESENT_PARAMETERS pp = Windowed(128, 96);
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);
    D3DSURFACE_DESC desc{};
    back->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 128u);
    depth->GetDesc(&desc);
    EXPECT_EQ(desc.Format, D3DFMT_D16);
    D3DVIEWPORT9 vp{};
    device->GetViewport(&vp);
    EXPECT_EQ(vp.Height, 96u);
    // Both references have to go before the next Reset, since either would block it and hide the
    // refusal caused by the format.
    back->Release();
    depth->Release();
    pp.BackBufferFormat = D3DFMT_P8;  // not a render-target format
    EXPECT_EQ(device->Reset(&pp), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
}

// Arms failures by call name and checks which calls they hit, how long they last and what state
// they leave behind. The steps build on one another, because the Lock counters run on from block
// to block.
TEST_F(D3D9Test, InjectedFailuresHitTheNamedCallsInTurn) {
    OpenDefault();
    // Without further arguments the failure hits one call, so the second CreateTexture below
    // succeeds. The failed call must also overwrite the dummy pointer with null.
    d3d9_testing::FailCall("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
    IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(1);
    EXPECT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(texture, nullptr);
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    texture->Release();

    // One name covers both buffer kinds; skip lets calls through first.
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(16, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateIndexBuffer(16, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
    // The last two arguments are the number of failures and the number of calls to let through
    // first. With 2 and 1, the four locks below give success, failure, failure, success, counted
    // across both buffers together.
    d3d9_testing::FailCall("Lock", E_OUTOFMEMORY, 2, 1);
    void* data = nullptr;
    EXPECT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    EXPECT_EQ(ib->Lock(0, 0, &data, 0), E_OUTOFMEMORY);
    EXPECT_EQ(vb->Lock(0, 0, &data, 0), E_OUTOFMEMORY);
    EXPECT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
    // Each buffer was locked successfully once, so each needs one Unlock; the failed locks leave
    // nothing to undo.
    vb->Unlock();
    ib->Unlock();
    // A full name hits one interface only.
    d3d9_testing::FailCall("IDirect3DIndexBuffer9::Lock", D3DERR_WASSTILLDRAWING);
    // The vertex buffer's lock passes without using up the failure, which stays armed for the
    // index buffer.
    EXPECT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    EXPECT_EQ(ib->Lock(0, 0, &data, 0), D3DERR_WASSTILLDRAWING);
    vb->Unlock();
    // Failed calls are counted as well: four locks in the first round and two in the second make
    // 6, and three of those went to the vertex buffer.
    EXPECT_EQ(d3d9_testing::CallCount("Lock"), 6u);
    EXPECT_EQ(d3d9_testing::CallCount("IDirect3DVertexBuffer9::Lock"), 3u);
    vb->Release();
    ib->Release();

    // A failed reset leaves the device needing one.
    d3d9_testing::FailCall("Reset", D3DERR_OUTOFVIDEOMEMORY);
    D3DPRESENT_PARAMETERS pp = params;
    EXPECT_EQ(device->Reset(&pp), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->Reset(&pp), D3D_OK);

    // Creation itself can fail.
    device->Release();
    device = nullptr;
    d3d9_testing::FailCall("CreateDevice", D3DERR_NOTAVAILABLE);
    EXPECT_EQ(Open(Windowed()), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(device, nullptr);
    d3d9_testing::FailCall("GetDeviceCaps", D3DERR_INVALIDCALL);
    D3DCAPS9 caps{};
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3DERR_INVALIDCALL);
    d3d9_testing::ClearFailures();
    // This failure is armed and cleared before any Present, so the successful Present at the end
    // shows that ClearFailures drops failures still pending.
    d3d9_testing::FailCall("Present", D3DERR_DRIVERINTERNALERROR);
    d3d9_testing::ClearFailures();
    EXPECT_EQ(Open(Windowed()), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(D3D9Test, TheLeakReportNamesEveryObjectStillHeld) {
    OpenDefault();
    IDirect3DTexture9* texture = nullptr;
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(device->CreateTexture(32, 16, 1, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateVertexBuffer(256, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &buffer, nullptr), D3D_OK);
    // The extra reference makes the report show a count of 2 and has to be matched by a second
    // Release at the end.
    texture->AddRef();
    const auto live = d3d9_testing::LiveObjects();
    // The four are Direct3D, the device, the texture and the vertex buffer, listed in order of
    // creation, which the indexed checks below rely on. The device's own back buffer gets no
    // entry.
    ASSERT_EQ(live.size(), 4u);
    EXPECT_EQ(live[0].kind, "IDirect3D9");
    EXPECT_EQ(live[1].kind, "IDirect3DDevice9");
    EXPECT_EQ(live[2].kind, "IDirect3DTexture9");
    EXPECT_EQ(live[2].references, 2u);
    EXPECT_EQ(live[2].description, "32x16 D3DFMT_DXT5, managed pool, 1 level");
    EXPECT_EQ(live[3].description, "256 bytes, default pool, dynamic");
    const std::string report = d3d9_testing::LeakReport();
    EXPECT_NE(report.find("IDirect3DTexture9 (32x16 D3DFMT_DXT5, managed pool, 1 level), 2 references"),
              std::string::npos) << report;

    // The caller lets the device go first: it lives on for its resources but
    // is no longer reported; the resources still are.
    device->Release();
    device = nullptr;
    d3d->Release();
    d3d = nullptr;
    // Only the texture and the buffer are left in the count.
    EXPECT_EQ(d3d9_testing::LiveObjectCount(), 2u);
    IDirect3DDevice9* owner = nullptr;
    // GetDevice hands out a new reference, so the device is reported again and the count rises
    // from 2 to 3 until owner is released.
    ASSERT_EQ(texture->GetDevice(&owner), D3D_OK);
    EXPECT_EQ(d3d9_testing::LiveObjectCount(), 3u);
    owner->Release();
    texture->Release();
    texture->Release();
    buffer->Release();
    EXPECT_EQ(d3d9_testing::LeakReport(), "");
}

TEST_F(D3D9Test, AdditionalSwapChainsPresentOnTheirOwn) {
    OpenDefault();
    D3DPRESENT_PARAMETERS pp = Windowed(40, 30);
    // The back buffer is locked for reading further down, which needs this flag.
    pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    IDirect3DSwapChain9* chain = nullptr;
    ASSERT_EQ(device->CreateAdditionalSwapChain(&pp, &chain), D3D_OK);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    EXPECT_EQ(chain->Release(), 1u);  // its back buffer shares the chain's count
    // The chain pointer stays valid after its Release, because the reference held through back
    // keeps the chain alive for the Present below.
    device->SetRenderTarget(0, back);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_ARGB(255, 16, 32, 48), 1.0f, 0);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Alpha 255, red 16, green 32 and blue 48 are FF, 10, 20 and 30 in hexadecimal, packed as
    // ARGB.
    EXPECT_EQ(static_cast<const DWORD*>(locked.pBits)[0], 0xFF102030u);
    back->UnlockRect();
    ASSERT_EQ(chain->Present(nullptr, nullptr, nullptr, nullptr, 0), D3D_OK);
    EXPECT_EQ(d3d9_testing::PresentCount(chain), 1u);
    EXPECT_EQ(d3d9_testing::PresentCount(device), 0u);
    IDirect3DSurface9* original = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &original), D3D_OK);
    // The device's own back buffer is bound again first, so the chain's surface is no longer the
    // render target when its last reference goes.
    device->SetRenderTarget(0, original);
    original->Release();
    EXPECT_EQ(back->Release(), 0u);
}

}  // namespace
