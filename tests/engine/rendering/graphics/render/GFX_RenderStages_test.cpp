// The rendering layer's own steps of its two start stages and two stop
// stages on the in-memory device: the default texture and material released
// once whichever stage runs first, and the render options the first stage
// sets. The program's list of stages, with the subsystems that start and
// close among them, is tested with the program (tests/engine/program/exe).
#include <gtest/gtest.h>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/graphics/detail/GFX_Render.h"
#include "engine/rendering/materials/MAT.h"
#include "tests/engine/rendering/graphics/render/RenderStagesKit.h"

namespace {

// A loader for the particle-system row, which the program fills with the
// effects' loader.
void* RenderNoParticleLoader(int32_t, const LOA_st_LoadContext&) { return nullptr; }

class RenderStagesTest : public renderstageskit::StagesTest {
protected:
    bool start() override {
        if (!GFX_fn_bInitRenderManagers(window, true, 800, 600)) return false;
        GFX_fn_vRegisterLoaders(4724, RenderNoParticleLoader);
        GFX_fn_vCreateNoiseTable();
        GFX_fn_vInitRender();
        return true;
    }
    void stop() override {
        GFX_fn_vCloseRender();
        closeManagers();
    }
    static void closeManagers() {
        GFX_fn_vReleaseNoiseAndPostProcess();
        GFX_fn_vCloseRenderManagers();
    }
};

// Whichever stage runs first releases the default texture and material;
// the other finds them gone. A second release would free them twice.
TEST_F(RenderStagesTest, TheDefaultTextureAndMaterialAreReleasedOnce) {
    struct Case {
        const char* name;
        bool bFirstStage;
    };
    for (const Case c : {Case{"first stage, then second", true}, Case{"second stage alone", false}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(start());
        ASSERT_NE(MAT_g_pstDefaultTexture, nullptr);
        ASSERT_NE(MAT_g_pstDefaultMaterial, nullptr);
        EXPECT_EQ(MAT_g_pstDefaultTexture->m_uwRefCount, 1);
        EXPECT_EQ(MAT_g_pstDefaultMaterial->m_uwRefCount, 1);
        if (c.bFirstStage) {
            GFX_fn_vCloseRender();
            EXPECT_EQ(MAT_g_pstDefaultTexture, nullptr);
            EXPECT_EQ(MAT_g_pstDefaultMaterial, nullptr);
            EXPECT_NE(GDRV_g_pstDriver, nullptr) << "the managers stay for the second stage";
        }
        closeManagers();
        if (!c.bFirstStage) GFX_fn_vCloseRender();
        expectNoLayerLeft();
    }
}

TEST_F(RenderStagesTest, TheFirstStageSetsTheShadowBitFromTheDriverAndBit22) {
    const struct {
        const char* settings;
        uint32_t shadowBit;
    } cases[] = {{"[VideoSettings]\r\nDisplayShadow=1\r\n", 1}, {"[VideoSettings]\r\nDisplayShadow=0\r\n", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        writeSettings(c.settings);
        GFX_g_ulRenderOptions = GFX_k_RenderOptionsAtStart;
        ASSERT_TRUE(GFX_fn_bInitRenderManagers(window, true, 800, 600));
        EXPECT_EQ(GFX_g_ulRenderOptions & 1u, c.shadowBit);
        EXPECT_EQ(GFX_g_ulRenderOptions & ~1u, (GFX_k_RenderOptionsAtStart & ~1u) | 0x400000u);
        stop();
    }
    GFX_g_ulRenderOptions = GFX_k_RenderOptionsAtStart;
}

}  // namespace
