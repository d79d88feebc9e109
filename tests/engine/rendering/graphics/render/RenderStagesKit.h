#pragma once
// The rendering layer's stages on the in-memory device, for the tests of the
// layer's own steps and of the program's list of stages: a folder of the
// test's own with a loader context, the error channel captured, and the
// check that nothing of the layer is left. The shader cache keeps its files
// in one documents folder for the whole program, so that the simple shaders
// are compiled once and then come from the cache.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/graphics/detail/GFX_Render.h"
#include "engine/rendering/graphics/detail/GFX_RenderTargetPool.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/shaders/SHD.h"
#include "engine/rendering/fonts/GDRV_Font.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "platform/kernel/kernel_api.h"
#include "tests/engine/rendering/driver/DriverKit.h"

namespace renderstageskit {

inline std::vector<std::string>& Errors() {
    static std::vector<std::string> errors;
    return errors;
}

inline void ErrorSink(DBG_en_Channel channel, const char* line, void*) {
    if (channel == DBG_k_Error) Errors().emplace_back(line);
}

class StagesTest : public driverkit::DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        previous = std::filesystem::current_path();
        ASSERT_TRUE(SetCurrentDirectoryA(folder.string().c_str()));
        documents = std::filesystem::temp_directory_path() / ("kolm_gfx_render_documents_" + std::to_string(getpid()));
        std::filesystem::create_directories(documents);
        setenv("KOLM_DOCUMENTS", documents.string().c_str(), 1);
        BAS_fn_vInitScratchArea();
        LOA_fn_vCreateContext();
        Errors().clear();
        DBG_fn_pSetSink(ErrorSink, nullptr);
        DBG_fn_vSetErrorsQuiet(true);
        liveMaterials = MAT_g_ulLiveMaterials;
        liveFonts = GDRV_g_ulLiveFonts;
        liveModels = GRO_g_ulLiveModels;
    }
    void TearDown() override {
        stop();
        DBG_fn_vSetErrorsQuiet(false);
        DBG_fn_pSetSink(nullptr, nullptr);
        LOA_fn_vDestroyContext();
        BAS_fn_vFreeScratchArea();
        if (!bigfilePath.empty()) std::remove(bigfilePath.c_str());
        unsetenv("KOLM_DOCUMENTS");
        std::error_code ignored;
        std::filesystem::remove_all(documents, ignored);
        std::filesystem::current_path(previous);
        DriverTest::TearDown();
    }
    // Both start stages and both stop stages, as the test's subject runs them.
    virtual bool start() = 0;
    virtual void stop() = 0;
    // Nothing of the rendering layer is left, and every record it made is gone.
    void expectNoLayerLeft() const {
        EXPECT_EQ(GDRV_g_pstDriver, nullptr);
        EXPECT_EQ(GDRV_g_pstRenderer, nullptr);
        EXPECT_EQ(GFX_g_pstRenderTargetPool, nullptr);
        EXPECT_EQ(SHD_g_pstShaderManager, nullptr);
        EXPECT_EQ(SHD_g_pstClassicVertexSet, nullptr);
        EXPECT_EQ(SHD_g_pstClassicPixelSet, nullptr);
        EXPECT_EQ(GDRV_g_pstNoiseTable, nullptr);
        EXPECT_EQ(GDRV_g_pstTextContext, nullptr);
        EXPECT_EQ(MAT_g_pstTextureSlots, nullptr);
        EXPECT_EQ(MAT_g_pstDeferredRelease, nullptr);
        EXPECT_EQ(MAT_g_pstDefaultTexture, nullptr);
        EXPECT_EQ(MAT_g_pstDefaultMaterial, nullptr);
        for (MAT_st_Material* m : GDRV_g_apstRendererMaterials) EXPECT_EQ(m, nullptr);
        EXPECT_EQ(MAT_g_ulLiveMaterials, liveMaterials);
        EXPECT_EQ(GDRV_g_ulLiveFonts, liveFonts);
        EXPECT_EQ(GRO_g_ulLiveModels, liveModels);
        EXPECT_EQ(d3d9_testing::LeakReport(), "");
    }
    std::filesystem::path previous;
    std::filesystem::path documents;  // KOLM_DOCUMENTS, removed after each test
    std::string bigfilePath;
    uint32_t liveMaterials = 0, liveFonts = 0, liveModels = 0;
};

}  // namespace renderstageskit
