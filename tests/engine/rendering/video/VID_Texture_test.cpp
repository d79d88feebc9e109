// The video texture on a real device: black from its creation, then each
// "Video" frame task copies the current frame into it.
#include "tests/engine/rendering/video/VidTestKit.h"

#include <filesystem>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/materials/MAT.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/window/window.h"
#include "platform/window/window_testing.h"

namespace {

// Adds a window and a driver to the base fixture. The base set-up runs first because it makes the
// working folder that the settings path is built from.
class VidTextureTest : public vidtest::VidTest {
protected:
    void SetUp() override {
        VidTest::SetUp();
        window_testing::Reset();
        d3d9_testing::Reset();
        window_ = window_testing::CreatePlainWindow("VID Test", "Video", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480);
        ASSERT_NE(window_, nullptr);
        SetFocus(window_);
        settings_ = (std::filesystem::current_path() / "Settings.ini").string();
        GDRV_fn_vSetSettingsPath(settings_.c_str());
        ASSERT_TRUE(GDRV_fn_bCreateDriver(window_, 1, 640, 480));
    }
    void TearDown() override {
        manager_.reset();   // the players and their textures go before the device
        GDRV_fn_vDestroyDriver();
        // The leaks have to be read after the driver is destroyed and before the reset below.
        EXPECT_EQ(d3d9_testing::LeakReport(), "");
        GDRV_fn_vSetSettingsPath(nullptr);
        d3d9_testing::Reset();
        window_testing::Reset();
        VidTest::TearDown();
    }
    // The first texel of level 0 (B, G, R, X as one word).
    static uint32_t firstTexel(MAT_cl_Texture* texture) {
        D3DLOCKED_RECT locked{};
        // A failed lock returns a value that is not black, so the check for black cannot pass by
        // accident.
        if (FAILED(texture->m_pstTexture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) return 0xDEADBEEF;
        const uint32_t texel = *static_cast<const uint32_t*>(locked.pBits);
        texture->m_pstTexture->UnlockRect(0);
        return texel;
    }

    HWND window_ = nullptr;
    std::string settings_;
};

TEST_F(VidTextureTest, TheFrameTaskCopiesTheCurrentFrameIntoTheMaterialsTexture) {
    writeVideo("c.bik", 5);
    MAT_st_Material* material = MAT_fn_pCreateMaterial(1);
    ++material->m_uwRefCount;
    // The texture is put in the first stage of the layer, so the layer needs one.
    MAT_fn_vSetTextureStageCount(MAT_fn_pstGetLayer(material, 0), 1);
    const uint32_t h = open("c.bik");
    MAT_cl_Texture* texture = player(h)->GetTexture();
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(texture->m_pstTexture, nullptr);
    EXPECT_EQ(texture->m_uwWidth, 4);
    EXPECT_EQ(texture->m_uwHeight, 2);
    // Here the whole word is compared. The later checks mask off the top byte, which is X and
    // carries no colour.
    EXPECT_EQ(firstTexel(texture), 0u) << "black from its creation";

    VID_fn_vSetMaterial(h, material, 0, 0);
    VID_fn_vPlayPlayer(h, 0);
    pass();
    // The pass only moves the video on; this call does the copy into the texture.
    VID_fn_vUpdateVideoTextures();
    EXPECT_EQ(MAT_fn_pstGetLayer(material, 0)->m_pstStages[0].m_stSlot.m_pstOverride, texture);
    EXPECT_EQ(firstTexel(texture) & 0xFFFFFF, videowriter::FrameColour(0) & 0xFFFFFF);
    nextFrameDue();
    pass();
    nextFrameDue();
    pass();
    // Two frames were stepped since the last copy, and one call brings the texture to the current
    // one. Frame colours count from 0, so frame 3 has colour 2.
    VID_fn_vUpdateVideoTextures();
    EXPECT_EQ(firstTexel(texture) & 0xFFFFFF, videowriter::FrameColour(2) & 0xFFFFFF) << "frame 3";
    VID_fn_vStopAll(m());
    // Stopping the videos has given back the references taken for the material, leaving the test's
    // own, which the next line releases.
    EXPECT_EQ(material->m_uwRefCount, 1);
    MAT_fn_vReleaseMaterial(material);
}

}  // namespace
