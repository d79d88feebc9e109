// Start-up steps that reach outside the device: the installed DirectX
// version read from the registry, the assembled pixel shader of the fade,
// and the window taking the chosen size.
#include <gtest/gtest.h>

#include <vector>

#include "engine/rendering/driver/detail/GDRV_Driver.h"
#include "engine/rendering/driver/detail/GDRV_ScreenFade.h"
#include "engine/rendering/driver/detail/GDRV_ShaderHandle.h"
#include "platform/kernel/kernel_testing.h"
#include "tests/engine/rendering/driver/DriverKit.h"

namespace {

using driverkit::DriverTest;

// Checks the parts of a driver start that depend on the registry, on shader creation and on the
// window. Each test prepares the outside condition first, a version value, a failing device call
// or a framed window, and then starts the driver and looks at what it left in its globals, its
// device and the recorded draws. The order matters, because these conditions are consulted during
// the start itself.
class StartupTest : public DriverTest {
protected:
    void TearDown() override {
        // The override hides the base version, so it has to call it. The registry reset keeps a
        // version set by one test from deciding the start in the next.
        DriverTest::TearDown();
        registry_testing::Reset();
    }
    static void Installed(const std::string& version) {
        registry_testing::SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\DirectX", "Version", version);
    }
};

TEST_F(StartupTest, InstalledDirectXVersionDecidesTheStart) {
    // A missing value, one with only three parts and one that is no version at all let the start
    // go on. The pair 0904 and 0903 marks the boundary in the last part.
    const struct {
        const char* version;  // null: no value
        int32_t code;
    } cases[] = {
        {nullptr, GDRV_C_InitOk},
        {"4.09.00.0904", GDRV_C_InitOk},
        {"4.09.00.0903", GDRV_C_InitDirectXTooOld},
        {"5.00.00.0000", GDRV_C_InitDirectXTooOld},
        {"4.09.00", GDRV_C_InitOk},
        {"not a version", GDRV_C_InitOk},
        // Longer than the 64 bytes read: the value cannot be read and the test passes.
        {"4.08.00.0904                                                            ", GDRV_C_InitOk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version ? c.version : "(none)");
        registry_testing::Reset();
        if (c.version) Installed(c.version);
        // The driver is made and opened by hand because create() gives only a yes or no, while
        // this test needs the exact code.
        GDRV_g_pstDriver = GDRV_fn_pstNewDriver();
        EXPECT_EQ(GDRV_fn_lOpenDriver(window, 800, 600, 1), c.code);
        EXPECT_EQ(GDRV_fn_pGetDevice() != nullptr, c.code == GDRV_C_InitOk);
        // Needed after a refused start as well: the driver record exists either way, and the leak
        // check below covers both outcomes.
        GDRV_fn_vFreeDriver();
        EXPECT_EQ(registry_testing::OpenKeyCount(), 0u) << "the key is closed again";
        EXPECT_EQ(d3d9_testing::LeakReport(), "");
    }
    Installed("4.08.00.0904");
    // Through the usual path a refusal also leaves no driver behind, so here there is nothing to
    // free.
    EXPECT_FALSE(create(true));
    EXPECT_EQ(GDRV_g_pstDriver, nullptr);
}

TEST_F(StartupTest, FadeUsesTheAssembledPassThroughShader) {
    ASSERT_TRUE(create(true));
    GDRV_st_ShaderHandle* shader = GDRV_g_pstDriver->m_pstPassThroughPixelShader;
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->m_uwRefCount, 1);
    // The size counts bytes: five DWORD tokens of 4 bytes each make 20, which is also the size
    // passed to GetFunction below.
    ASSERT_EQ(GDRV_fn_ulPixelShaderFunctionSize(shader), 20u);
    std::vector<DWORD> tokens(5);
    UINT size = 20;
    ASSERT_EQ(static_cast<IDirect3DPixelShader9*>(shader->m_poShader)->GetFunction(tokens.data(), &size), D3D_OK);
    EXPECT_EQ(tokens, (std::vector<DWORD>{0xFFFF0101, 0x00000001, 0x800F0000, 0x90E40000, 0x0000FFFF}));

    // The start-up fade draws with it.
    IDirect3DDevice9* device = GDRV_fn_pGetDevice();
    // Drops draws recorded during the start, so the single draw counted below comes from this one
    // present.
    d3d9_testing::ClearDraws(device);
    GDRV_fn_bPresent();
    const auto draws = d3d9_testing::Draws(device);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].pixelShader, shader->m_poShader);
}

TEST_F(StartupTest, WithoutTheShaderTheFadeDrawsWithNone) {
    d3d9_testing::FailCall("CreatePixelShader", D3DERR_INVALIDCALL);
    // The failing call was arranged before the start, which succeeds all the same: the shader is
    // optional and its handle just stays null.
    ASSERT_TRUE(create(true));
    EXPECT_EQ(GDRV_g_pstDriver->m_pstPassThroughPixelShader, nullptr);
    IDirect3DDevice9* device = GDRV_fn_pGetDevice();
    d3d9_testing::ClearDraws(device);
    GDRV_fn_bPresent();
    const auto draws = d3d9_testing::Draws(device);
    // The fade is still drawn once, with no pixel shader bound.
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].pixelShader, nullptr);
}

TEST_F(StartupTest, WindowedStartSizesTheWindowAndUsesItsClientArea) {
    // The initial 500 by 400 differs from the 1280 by 720 asked for, so the sizes checked below
    // can only come from the start.
    HWND framed = CreateWindowExA(0, "GDRV Test", "Framed", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 30, 40, 500, 400,
                                  nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(framed, nullptr);
    ASSERT_TRUE(GDRV_fn_bCreateDriver(framed, 1, 1280, 720));
    RECT outer{};
    GetWindowRect(framed, &outer);
    EXPECT_EQ(outer.left, 30) << "the window keeps its place";
    EXPECT_EQ(outer.top, 40);
    EXPECT_EQ(outer.right - outer.left, 1280);
    EXPECT_EQ(outer.bottom - outer.top, 720);
    // The chosen mode becomes the outer size of the window, so the back buffer is smaller than the
    // mode by the frame.
    EXPECT_EQ(GDRV_fn_uwBackBufferWidth(), 1280 - window_testing::kFrameWidth);
    EXPECT_EQ(GDRV_fn_uwBackBufferHeight(), 720 - window_testing::kFrameHeight);
    EXPECT_EQ(GDRV_g_pstDriver->m_stVideoSettings.m_uwWidth, 1280) << "the settings keep the chosen mode";
}

}  // namespace
