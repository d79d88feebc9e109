// The classic path on the in-memory device, with the classic variants
// compiled from the two files the build put beside the program: the
// shadowed sun's share between its pixel slot and vertex slot 0, and the
// keys that fail.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/shaders/SHD.h"
#include "tests/engine/rendering/graphics/drawsetup/DrawSetupKit.h"

namespace {

using drawsetupkit::Vec4;

// Prepares classic draws with real variant sets and reads the light colours back from the device's
// pixel and vertex registers. SetUp works in the test's folder: the sources are copied there and
// the device started before the sets are loaded, and TearDown undoes this in reverse. The register
// caches are process-wide, so they are cleared before a test relies on a register being written.
class ClassicDraw : public drawsetupkit::DrawSetupTest {
protected:
    void SetUp() override {
        DrawSetupTest::SetUp();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        classickit::CopySources(folder, KOLM_CLASSIC_BIN_DIR);
        start();
        classickit::LoadSets();
        GDRV_fn_vClearPixelRegisterCache();
        GDRV_fn_vClearVertexRegisterCache();
    }
    void TearDown() override {
        classickit::ReleaseSets();
        std::filesystem::current_path(previous);
        DrawSetupTest::TearDown();
    }
    // The table entry holds the first register of the light colours, and each slot takes one
    // register from there.
    static uint32_t pixelLightColour(uint32_t slot) { return static_cast<uint32_t>(GDRV_g_alPixelRegisters[9]) + slot; }
    static uint32_t vertexLightColour(uint32_t slot) { return static_cast<uint32_t>(GDRV_g_alVertexRegisters[23]) + slot; }

    std::filesystem::path previous;
    MAT_st_Layer layer{};
    GDRV_st_Environment environment{};
};

TEST_F(ClassicDraw, TheShadowedSunFadesFromItsPixelSlotToVertexSlot0) {
    ASSERT_GT(GDRV_g_ulPixelRegisterCacheCount, 0u);
    // The fade runs over squared distances from 10000 to 15625, a span of 5625. At 12000 it is
    // 3625 / 5625, about 0.644, for the pixel slot, and the remaining 0.356 goes to the vertex
    // slot, so the light's sum stays whole. Red 0.5 thus splits into about 0.322 and 0.178.
    constexpr float kFade = (15625.0f - 12000.0f) / 5625.0f;
    struct Case {
        const char* what;
        float squaredDistance;
        float pixelPart;    // < 0: the pixel slot is not written
        float vertexPart;   // < 0: vertex slot 0 is not written
    } cases[] = {
        {"fading at 12000", 12000.0f, kFade, 1.0f - kFade},
        {"near, all per pixel", 5000.0f, 1.0f, -1.0f},
        {"beyond F1, dropped to the vertex lighting", 20000.0f, -1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        LIG_st_Light* sun = light(LIG_k_KindDirectional, MAT_k_LightShadowed, {0.5f, 1.0f, 0.25f, 1.0f});
        GFX_st_DrawState draw{};
        draw.m_ulKeyWord = 1u << 8;   // one directional light
        draw.m_ulDrawFlags = MAT_k_DrawShadowed;
        draw.m_pstEnvironment = &environment;
        draw.m_ppstLights = &sun;
        draw.m_ucLightCount = 1;
        const float poison[4] = {9.0f, 9.0f, 9.0f, 9.0f};
        // The marker values go straight to the device, past the register caches. The caches are
        // then cleared, or a colour they took as already set could be skipped and the marker would
        // stay.
        dev()->SetPixelShaderConstantF(pixelLightColour(0), poison, 1);
        dev()->SetVertexShaderConstantF(vertexLightColour(0), poison, 1);
        GDRV_fn_vClearPixelRegisterCache();
        GDRV_fn_vClearVertexRegisterCache();
        ASSERT_TRUE(MAT_fn_bPrepareDraw(&layer, visual(c.squaredDistance), &draw, 0.0f)) << c.what;
        const Vec4 p = pixel(pixelLightColour(0)), v = vertex(vertexLightColour(0));
        const float colour[3] = {0.5f, 1.0f, 0.25f};
        for (int i = 0; i < 3; ++i) {
            // A negative part in the table means that the 9.0 put there before must still stand.
            EXPECT_NEAR(p[i], c.pixelPart < 0 ? 9.0f : colour[i] * c.pixelPart, 1e-5f) << c.what << " pixel " << i;
            EXPECT_NEAR(v[i], c.vertexPart < 0 ? 9.0f : colour[i] * c.vertexPart, 1e-5f) << c.what << " vertex " << i;
        }
    }
}

TEST_F(ClassicDraw, MissingVariantSetsRefuseTheDraw) {
    GFX_st_DrawState draw{};
    draw.m_pstEnvironment = &environment;
    // This draw without lights or visual succeeds, so each refusal below comes from the one thing
    // changed before it.
    ASSERT_TRUE(MAT_fn_bPrepareDraw(&layer, nullptr, &draw, 0.0f));
    // Lights without a visual cannot be placed.
    LIG_st_Light* point = light(LIG_k_KindPoint, 0);
    draw.m_ppstLights = &point;
    draw.m_ucLightCount = 1;
    EXPECT_FALSE(MAT_fn_bPrepareDraw(&layer, nullptr, &draw, 0.0f));
    // The light is taken out again, so that the next refusal is due to the vertex set alone.
    draw.m_ucLightCount = 0;
    SHD_fn_vReleaseVertexVariantSet();
    EXPECT_FALSE(MAT_fn_bPrepareDraw(&layer, nullptr, &draw, 0.0f));
    // A screen-space draw needs no vertex variant.
    draw.m_ulKeyWord = 0x80000000u;
    EXPECT_TRUE(MAT_fn_bPrepareDraw(&layer, nullptr, &draw, 0.0f));
    // The pixel set is needed even by the screen-space draw that just passed without a vertex set.
    SHD_fn_vReleasePixelVariantSet();
    EXPECT_FALSE(MAT_fn_bPrepareDraw(&layer, nullptr, &draw, 0.0f));
}

}  // namespace
