// The HLSL library built into the program: every entry has its text, the
// library's own includes resolve to it, and its shader bodies compile for
// each shader model the device may choose, with the switches the shader
// graph and the particles set.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/rendering/driver/detail/GDRV_ShaderCompile.h"
#include "platform/d3d9/d3d9_api.h"
#include "platform/kernel/kernel_api.h"

namespace {

// Runs in an empty folder, so that no shader source is on disk and every
// include comes from the library.
class GDRVHLSLLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() / ("kolm-gdrv-lib-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(root);
        previous = std::filesystem::current_path();
        ASSERT_TRUE(SetCurrentDirectoryA(root.string().c_str()));
    }
    void TearDown() override {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(root);
        EXPECT_EQ(D3DX_LiveBufferCount(), 0u);
    }
    // Compiles the file through the driver; on failure the compiler's messages.
    static std::string Compile(const char* file, const std::vector<D3DXMACRO>& macros, const char* entry,
                               uint32_t profile) {
        std::vector<D3DXMACRO> list = macros;
        list.push_back({nullptr, nullptr});
        ID3DXBuffer* errors = nullptr;
        ID3DXBuffer* code = nullptr;
        const HRESULT hr = D3DXCompileShaderFromFileA(file, list.data(), &includer, entry, GDRV_k_ProfileNames[profile],
                                                      0x10010, &code, &errors, nullptr);
        std::string result;
        if (FAILED(hr)) result = errors ? static_cast<const char*>(errors->GetBufferPointer()) : "failed";
        if (code) code->Release();
        if (errors) errors->Release();
        return result;
    }
    static inline nD3d9::GDRV_cl_IncluderHandlerExtern includer;
    std::filesystem::path root, previous;
};

// Vertex profiles the start-up chooses with their VS_VERSION, then pixel.
struct Model {
    uint32_t profile;
    const char* version;
};
const Model kVertexModels[] = {{1, "1"}, {3, "3"}, {4, "4"}, {5, "5"}};
const Model kPixelModels[] = {{7, "1"}, {9, "3"}, {10, "4"}, {11, "5"}, {12, "6"}, {13, "7"}};

TEST_F(GDRVHLSLLibrary, EveryEntryHasItsTextAndTheLibraryIncludesResolve) {
    for (const GDRV_st_EmbeddedInclude& entry : GDRV_g_astEmbeddedIncludes) {
        SCOPED_TRACE(entry.m_szName);
        ASSERT_NE(entry.m_szText, nullptr);
        EXPECT_EQ(std::strlen(entry.m_szText), entry.m_ulLength);
    }
    // The names the library's texts include, as they write them.
    struct Case {
        const char* name;
        uint32_t entry;
    };
    const Case cases[] = {
        {"..\\IO\\ShaderIO.vsh", 6},        {"..\\IO\\ShaderIO_1_1.vsh", 7},  {"..\\IO\\ShaderIO_2_0.vsh", 8},
        {"..\\IO\\VsGlobal.vsh", 3},        {"..\\IO\\VsGlobal_1_1.vsh", 4},  {"..\\IO\\VsGlobal_2_0.vsh", 5},
        {"../IO/PsGlobal.vsh", 0},          {"..\\IO\\PsGlobal_1_1.vsh", 1},  {"..\\IO\\PsGlobal_2_0.vsh", 2},
        {"..\\VS\\Transform.vsh", 9},       {"..\\Lighting\\BasicLighting.vsh", 10},
        {"..\\Lighting\\PsLighting.vsh", 11}, {"..\\Lighting\\VsLighting.vsh", 12},
        {"VS/main_vs.vsh", 13},             {"PS/main_ps.vsh", 14},           {"Particles/Particles.hlsl", 15},
        {"SimpleShaders/SimpleShaders.hlsl", 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const void* data = nullptr;
        UINT bytes = 0;
        ASSERT_EQ(includer.Open(D3DXINC_LOCAL, c.name, nullptr, &data, &bytes), S_OK);
        EXPECT_EQ(data, GDRV_g_astEmbeddedIncludes[c.entry].m_szText);
        EXPECT_EQ(bytes, GDRV_g_astEmbeddedIncludes[c.entry].m_ulLength);
        EXPECT_EQ(includer.Close(data), S_OK);
        EXPECT_EQ(includer.Close(data), S_OK);  // an embedded text closed twice
    }
}

TEST_F(GDRVHLSLLibrary, TheMainBodiesCompileForEveryShaderModel) {
    const std::vector<std::vector<D3DXMACRO>> vertexSwitches = {
        {},
        {{"VS_BONES", "4"}, {"VS_LIGHTS", "3"}, {"VS_FOG", "1"}},
        {{"VS_MORPH", "1"}, {"VS_ENVMAP", "1"}, {"VS_SHADOW", "1"}, {"VS_LIGHTS", "0"}},
        {{"VS_VEGETATION", "1"}, {"VS_PIXEL_LIGHTING", "1"}, {"VS_BONES", "2"}},
    };
    for (const Model& m : kVertexModels)
        for (const std::vector<D3DXMACRO>& switches : vertexSwitches) {
            std::vector<D3DXMACRO> macros = switches;
            macros.push_back({"VS_VERSION", m.version});
            SCOPED_TRACE(std::string(GDRV_k_ProfileNames[m.profile]) + " with " + std::to_string(switches.size()));
            EXPECT_EQ(Compile("VS/main_vs.vsh", macros, "VertexShader_Main", m.profile), "");
        }
    const std::vector<std::vector<D3DXMACRO>> pixelSwitches = {
        {},
        {{"PS_TEXTURES", "2"}, {"PS_LIGHTMAP", "1"}, {"PS_ENVMAP", "1"}},
        {{"PS_PIXEL_LIGHTING", "2"}, {"PS_NORMALMAP", "1"}, {"PS_SHADOW_FILTER", "2"}, {"PS_FOG", "1"}},
        {{"PS_PIXEL_LIGHTING", "1"}, {"PS_SHADOW_FILTER", "3"}, {"PS_TEXTURES", "0"}},
    };
    for (const Model& m : kPixelModels)
        for (const std::vector<D3DXMACRO>& switches : pixelSwitches) {
            std::vector<D3DXMACRO> macros = switches;
            macros.push_back({"PS_VERSION", m.version});
            SCOPED_TRACE(std::string(GDRV_k_ProfileNames[m.profile]) + " with " + std::to_string(switches.size()));
            EXPECT_EQ(Compile("PS/main_ps.vsh", macros, "PixelShader_Main", m.profile), "");
        }
}

// The particle variants are made for shader model 3 only (their pixel
// constants lie beyond ps_2_0's 32 registers): every switch at once, for
// each of the three vertex layouts, with either fog.
TEST_F(GDRVHLSLLibrary, TheParticleVariantsWithEverySwitchCompile) {
    const std::vector<D3DXMACRO> all = {{"KOLM_PC", "1"},           {"PAR_USE_BLACKFOG", "1"},   {"PAR_RECEIVE_AMBIENT", "1"},
                                        {"PAR_RECEIVE_CUBEMAPS", "3"}, {"PAR_RECEIVE_LIGHTING", "1"}, {"PAR_USE_LIGHTMASK", "1"},
                                        {"PAR_USE_UVANIMATION", "1"}, {"PAR_USE_UVBLEND", "1"},    {"PAR_USE_DEPTH_ALPHA", "1"},
                                        {"PAR_USE_WIREFRAME", "1"}};
    for (const char* layout : {"", "PAR_USE_ROTATION", "PAR_USE_POINT_SPRITE"})
        for (const char* fog : {"PAR_RECEIVE_LINEARFOG", "PAR_RECEIVE_EXP2FOG"}) {
            std::vector<D3DXMACRO> variant = all;
            variant.push_back({fog, "1"});
            if (*layout) variant.push_back({layout, "1"});
            SCOPED_TRACE(std::string(layout) + " " + fog);
            EXPECT_EQ(Compile("Particles/Particles.hlsl", variant, "VertexShader_Main", 5), "");
            EXPECT_EQ(Compile("Particles/Particles.hlsl", variant, "PixelShader_Main", 13), "");
        }
}

}  // namespace
