#pragma once
// A device, a shader cache in the test's own documents folder and the
// renderer's context, with lights registered in the light table, a visual
// standing in a box, and read-back of the device's constants.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/graphics/detail/GFX_Visual.h"
#include "engine/rendering/graphics/detail/MAT_DrawSetup.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/rendering/graphics/GFX_Services.h"
#include "engine/rendering/renderer/GDRV_Renderer.h"
#include "engine/rendering/shaders/SHD.h"
#include "tests/kit/ClassicSetsKit.h"
#include "engine/foundation/memory/MEM.h"
#include "tests/engine/rendering/driver/DriverKit.h"
#include "tests/kit/ServiceKit.h"

namespace drawsetupkit {

using Vec4 = std::array<float, 4>;

// The rendering layer's entries into the scene renderer, as the program
// fills them.
inline GFX_st_Services RendererEntries() {
    GFX_st_Services entries = GFX_g_stServices;
    entries.m_pfnCreateRenderer = &GDRV_fn_pstCreateRenderer;
    entries.m_pfnDestroyRenderer = &GDRV_fn_vDestroyRenderer;
    entries.m_pfnRelocateRenderer = &GDRV_fn_vRelocateRenderer;
    entries.m_pfnRenderView = &GDRV_fn_vRenderView;
    entries.m_pfnRenderPass = &GDRV_fn_vRenderPass;
    entries.m_pfnRenderFrame = &GDRV_fn_vRenderFrame;
    entries.m_pfnDrawScreenOverlays = &GDRV_fn_bDrawScreenOverlays;
    entries.m_pfnDrawElement = &GDRV_fn_vDrawElement;
    entries.m_pfnInitPostProcess = &GDRV_fn_vInitPostProcess;
    entries.m_pfnReleasePostShaders = &GDRV_fn_vReleasePostShaders;
    entries.m_pfnReleasePostRenderTargets = &GDRV_fn_vReleasePostRenderTargets;
    entries.m_pfnCreatePostRenderTargets = &GDRV_fn_vPostAfterReset;
    return entries;
}

class DrawSetupTest : public driverkit::DriverTest {
protected:
    servicekit::Scoped<GFX_st_Services> rendererServices{GFX_g_stServices, GFX_k_stDefaultServices, RendererEntries()};
    void SetUp() override {
        DriverTest::SetUp();
        std::filesystem::create_directories(folder / "Documents" / "Morvane" / "Valdren" / "Shaders");
        setenv("KOLM_DOCUMENTS", (folder / "Documents").string().c_str(), 1);
        GDRV_fn_vResetRenderGlobals();
        box = {{-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}};
    }
    void TearDown() override {
        for (LIG_st_Light* l : lights) LIG_fn_vDestroyLight(l);
        lights.clear();
        LIG_fn_vFreeLightTable();
        for (GFX_st_Visual* v : visuals) GFX_fn_vDestroyVisual(v);
        visuals.clear();
        GDRV_fn_vDestroyRenderer();
        if (SHD_g_pstShaderManager) {
            SHD_fn_vDestroyShaderManager(SHD_g_pstShaderManager);
            MEM_fn_vFree(SHD_g_pstShaderManager);
            SHD_g_pstShaderManager = nullptr;
        }
        GDRV_fn_vResetRenderGlobals();
        unsetenv("KOLM_DOCUMENTS");
        DriverTest::TearDown();
    }
    // The device, the cache and the renderer context.
    void start() {
        ASSERT_TRUE(create());
        SHD_g_pstShaderManager = SHD_fn_pstCreateShaderManager();
        ASSERT_NE(GDRV_fn_pstCreateRenderer(), nullptr);
    }
    // The classic variant sets, compiled from the two files the build put
    // beside the program, copied into the test's folder (the working folder
    // until releaseClassicSets).
    void loadClassicSets() {
        previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        classickit::CopySources(folder, KOLM_CLASSIC_BIN_DIR);
        classickit::LoadSets();
    }
    void releaseClassicSets() {
        classickit::ReleaseSets();
        if (!previousFolder.empty()) std::filesystem::current_path(previousFolder);
        previousFolder.clear();
    }
    static IDirect3DDevice9* dev() { return GDRV_g_pstDriver->m_pstDevice; }
    static Vec4 pixel(uint32_t reg) {
        Vec4 v{};
        dev()->GetPixelShaderConstantF(reg, v.data(), 1);
        return v;
    }
    static Vec4 vertex(uint32_t reg) {
        Vec4 v{};
        dev()->GetVertexShaderConstantF(reg, v.data(), 1);
        return v;
    }
    static std::array<int, 4> vertexInt(uint32_t reg) {
        std::array<int, 4> v{};
        dev()->GetVertexShaderConstantI(reg, v.data(), 1);
        return v;
    }
    // A registered light of the kind with its colour; its table record
    // gets the direction and the position.
    LIG_st_Light* light(uint8_t kind, uint16_t flags, Vec4 colour = {1.0f, 1.0f, 1.0f, 1.0f}, float intensity = 1.0f,
                        MATH_st_Vector direction = {0.0f, 0.0f, -1.0f}, MATH_st_Vector position = {0.0f, 0.0f, 10.0f}) {
        LIG_st_Light* l = LIG_fn_pstCreateLight();
        lights.push_back(l);
        l->m_ucKind = kind;
        l->m_uwFlags = flags;
        for (int i = 0; i < 4; ++i) l->m_afColor[i] = colour[i];
        l->m_fIntensity = intensity;
        l->m_fNear = 1.0f;
        l->m_fFar = 3.0f;
        LIG_fn_vRegisterLight(l);
        // The view begin makes the light's view-space record.
        LIG_fn_vComputeViewSpaceLights(&MATH_g_stIdentityMatrix);
        MATH_st_Matrix* record = LIG_fn_pstLightRecord(l->m_uwSlotId);
        record->Y = direction;
        record->T = position;
        return l;
    }
    // A visual in the test's box at the squared camera distance.
    GFX_st_Visual* visual(float squaredDistance = 0.0f) {
        GFX_st_Visual* v = GFX_fn_pstCreateVisual();
        visuals.push_back(v);
        v->m_pvBoundingVolume = &box;
        v->m_uwLightMask = 0xFFFF;
        v->m_fLodMetric = squaredDistance;
        return v;
    }

    std::filesystem::path previousFolder;
    GEO_st_Box box{};
    std::vector<LIG_st_Light*> lights;
    std::vector<GFX_st_Visual*> visuals;
};

}  // namespace drawsetupkit
