/*
 * Resets the window and Direct3D test state, opens a 320 by 200 popup window and leaves device
 * creation to the test. Open makes the Direct3D object on first use and then the device, and
 * TearDown releases what the members still hold before it asks for the leak report.
 */
#pragma once
// A window, a Direct3D object and a windowed device, released again at the
// end of each test with a leak check over everything the test created.
#include <gtest/gtest.h>

#include "platform/d3d9/detail/d3d9.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/window/window.h"
#include "platform/window/window_testing.h"

namespace d3d9kit {

class D3D9Test : public ::testing::Test {
protected:
    void SetUp() override {
        window_testing::Reset();
        d3d9_testing::Reset();
        window = window_testing::CreatePlainWindow("D3D9 Test", "Device", WS_POPUP | WS_VISIBLE, 0, 0, 320, 200);
        ASSERT_NE(window, nullptr);
    }

    void TearDown() override {
        // A test that releases the device or d3d itself must null the member, or it is released
        // twice here.
        if (device) device->Release();
        if (d3d) d3d->Release();
        device = nullptr;
        d3d = nullptr;
        EXPECT_EQ(d3d9_testing::LeakReport(), "");
        d3d9_testing::Reset();
        window_testing::Reset();
    }

    D3DPRESENT_PARAMETERS Windowed(UINT width = 64, UINT height = 48) const {
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = width;
        pp.BackBufferHeight = height;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = window;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        return pp;
    }

    // Creates d3d (when needed) and the device; answers CreateDevice's result.
    HRESULT Open(D3DPRESENT_PARAMETERS pp, DWORD behavior = D3DCREATE_HARDWARE_VERTEXPROCESSING) {
        // An existing d3d is reused, but device is overwritten, so a test that reopens must
        // release its device first.
        if (!d3d) d3d = Direct3DCreate9(D3D_SDK_VERSION);
        if (!d3d) return E_FAIL;
        // CreateDevice writes the completed values back, so tests read them from this member and
        // not from the argument they passed.
        params = pp;
        return d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, behavior, &params, &device);
    }
    void OpenDefault(UINT width = 64, UINT height = 48) { ASSERT_EQ(Open(Windowed(width, height)), D3D_OK); }

    HWND window = nullptr;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    D3DPRESENT_PARAMETERS params{};
};

}  // namespace d3d9kit
