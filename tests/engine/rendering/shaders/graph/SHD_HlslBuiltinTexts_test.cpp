// The texts of the built-in graphs (the renderer's twelve default slots and
// the three other builders) in the eight variants, for a draw with one light
// on a shader model 3 adapter, against the reviewed files in builtin_hlsl/;
// every pair compiles through the compile layer.
//
// After a deliberate change of the generated text, run the test program with
// KOLM_UPDATE_HLSL_TEXTS=1 to write the files again, and review their diff.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <cctype>
#include <iterator>
#include <map>
#include <string>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/shaders/detail/SHD_BuiltinTrees.h"
#include "engine/rendering/shaders/detail/SHD_CompileTree.h"
#include "engine/rendering/shaders/detail/SHD_GenerateVariants.h"
#include "engine/rendering/shaders/detail/SHD_TreeSet.h"
#include "platform/d3d9/d3d9_api.h"
#include "tests/kit/Kit.h"

namespace {

std::filesystem::path btextTextsFolder() { return kit::SourcePath("tests/engine/rendering/shaders/graph/builtin_hlsl"); }

std::string btextReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Node variables carry a number counted over every node the process made
// ("var_ADD_6169_00"): the files hold them renumbered by first appearance in
// each graph's text ("var_ADD_1_00"), so that they do not depend on what ran
// before.
std::string btextRenumbered(const std::string& text) {
    std::map<std::string, int> numbers;
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    auto ident = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    while (i < text.size()) {
        // Also inside a longer name ("TMP_var_...").
        const bool start = text.compare(i, 4, "var_") == 0;
        if (!start) {
            out += text[i++];
            continue;
        }
        size_t end = i;
        while (end < text.size() && ident(text[end])) ++end;
        const std::string token = text.substr(i, end - i);
        // The class name, then _<count>_<two digits>.
        size_t digits = std::string::npos;
        for (size_t k = 4; k + 4 <= token.size(); ++k) {
            if (token[k] != '_' || !std::isdigit(static_cast<unsigned char>(token[k + 1]))) continue;
            size_t d = k + 1;
            while (d < token.size() && std::isdigit(static_cast<unsigned char>(token[d]))) ++d;
            if (d + 3 <= token.size() && token[d] == '_' && std::isdigit(static_cast<unsigned char>(token[d + 1])) &&
                std::isdigit(static_cast<unsigned char>(token[d + 2])) &&
                (d + 3 == token.size() || !std::isdigit(static_cast<unsigned char>(token[d + 3])))) {
                digits = k + 1;
                const std::string key = token.substr(0, d);
                auto found = numbers.emplace(key, static_cast<int>(numbers.size()) + 1).first;
                out += token.substr(0, digits) + std::to_string(found->second) + token.substr(d);
                break;
            }
        }
        if (digits == std::string::npos) out += token;
        i = end;
    }
    return out;
}

std::string btextCompileError(const char* text, const char* entry, const char* profile, const D3DXMACRO* macros) {
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    const HRESULT hr = D3DXCompileShader(text, static_cast<UINT>(std::strlen(text)), macros, nullptr, entry, profile,
                                         D3DXSHADER_PACKMATRIX_COLUMNMAJOR | D3DXSHADER_USE_LEGACY_D3DX9_31_DLL, &code,
                                         &errors, nullptr);
    std::string message;
    if (FAILED(hr)) message = errors ? static_cast<const char*>(errors->GetBufferPointer()) : "failed";
    if (code) code->Release();
    if (errors) errors->Release();
    return message;
}

class BuiltinTextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedVertex = GDRV_g_ulVertexShaderProfile;
        savedPixel = GDRV_g_ulPixelShaderProfile;
        GDRV_g_ulVertexShaderProfile = 5;
        GDRV_g_ulPixelShaderProfile = 13;
        texts = SHD_fn_pstAllocTreeTexts();
    }
    void TearDown() override {
        SHD_fn_vFreeTreeTexts(texts);
        GDRV_g_ulVertexShaderProfile = savedVertex;
        GDRV_g_ulPixelShaderProfile = savedPixel;
    }
    // The eight variants of graph n, in one text.
    std::string generate(uint32_t n) {
        SHD_st_ShaderTreeSet* set = SHD_fn_pstNewShaderTreeSet();
        SHD_fn_vAddRefShaderTreeSet(set);
        set->m_ulKey = 0;
        EXPECT_TRUE(SHD_fn_bBuildBuiltinTree(n, &set->m_astTrees[0]));
        GFX_st_DrawState draw{};
        draw.m_ucLightCount = 1;
        SHD_st_VertexInputList inputs;
        SHD_fn_vTreeVertexInputs(&draw, &inputs);
        uint32_t pass[2] = {0, 0};
        EXPECT_TRUE(SHD_fn_bGenerateTreeVariants(&set->m_astTrees[0], texts, &inputs.m_ulCount, &draw, pass)) << n;
        SHD_fn_vReleaseShaderTreeSet(set);
        std::string all;
        for (uint32_t v = 0; v < SHD_k_VariantCount; ++v) {
            all += "// ==== variant " + std::to_string(v) + ", vertex shader ====\n";
            all += texts->m_aszVs[v];
            all += "// ==== variant " + std::to_string(v) + ", pixel shader ====\n";
            all += texts->m_aszPs[v];
        }
        return all;
    }
    uint32_t savedVertex = 0, savedPixel = 0;
    SHD_st_TreeTexts* texts = nullptr;
};

TEST_F(BuiltinTextsTest, EveryGraphMatchesItsReviewedTextsAndEveryPairCompiles) {
    const bool update = std::getenv("KOLM_UPDATE_HLSL_TEXTS") != nullptr;
    if (update) std::filesystem::create_directories(btextTextsFolder());
    GFX_st_DrawState draw{};
    SHD_st_TreeMacros macros;
    SHD_fn_vTreeMacros(&draw, &macros);
    for (uint32_t n = 1; n <= SHD_k_BuiltinTreeCount; ++n) {
        SCOPED_TRACE("built-in graph " + std::to_string(n));
        const std::string text = btextRenumbered(generate(n));
        char name[32];
        std::snprintf(name, sizeof name, "graph%02u.hlsl", n);
        const std::filesystem::path path = btextTextsFolder() / name;
        if (update) std::ofstream(path, std::ios::binary) << text;
        EXPECT_EQ(text, btextReadFile(path)) << path;
        for (uint32_t v = 0; v < SHD_k_VariantCount; ++v) {
            SCOPED_TRACE("variant " + std::to_string(v));
            const std::string vs = texts->m_aszVs[v], ps = texts->m_aszPs[v];
            EXPECT_NE(vs.find("void VertexShader_Main(out VertexOutput Output,"), std::string::npos);
            EXPECT_NE(ps.find("PS_OUTPUT PixelShader_Main("), std::string::npos);
            // Parameter lists end without a comma.
            EXPECT_EQ(vs.find(",\n\t)"), std::string::npos);
            EXPECT_EQ(ps.find(",\n\t)"), std::string::npos);
            EXPECT_NE(vs.find("register(c0);"), std::string::npos);
            EXPECT_EQ(btextCompileError(vs.c_str(), "VertexShader_Main", "vs_3_0", macros.m_astMacros), "");
            EXPECT_EQ(btextCompileError(ps.c_str(), "PixelShader_Main", "ps_3_0", macros.m_astMacros), "");
        }
    }
}

}  // namespace
