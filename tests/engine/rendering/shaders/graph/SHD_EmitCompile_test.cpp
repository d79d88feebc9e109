// Node emitters through the compiler: each node type, alone in a small
// graph under an output node, generates a shader pair that compiles with the
// profiles and macros a tree compilation uses.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/shaders/detail/SHD_Emit.h"
#include "engine/rendering/shaders/detail/SHD_GenerateHlsl.h"
#include "engine/rendering/shaders/detail/SHD_ShaderTree.h"
#include "platform/d3d9/d3d9_api.h"
#include "tests/engine/rendering/shaders/graph/SHD_NodeKit.h"

namespace {

using nodekit::Nodes;

// Where the tested node sits in its graph.
enum class EmitCompilePlace {
    Pixel,        // output colour <- node
    Vertex,       // output colour <- vertex-to-pixel <- node
    Deformation,  // root input 15 <- node, with UV channels 0 and 1 read by the pixel shader
    PostTransform,  // root input 22 <- node
    Curve,          // the diffuse and specular light curve
    PreNode,        // emitted before the start node (the depth offset)
    Condition,      // the output's non-zero condition
    AfterDiffuse,   // output colour <- ADD(diffuse lighting, node)
    AfterShadow,    // output colour <- ADD(sun shadow term, node)
    AfterWave,      // output colour <- vertex-to-pixel <- node <- the four outputs of a water wave
    Start,          // the node is the start of the generation (the shadow-map passes)
};

// One generation to try. The pixel level changes only the text that is generated: the compilation
// uses the 3.0 profiles whatever it says.
struct EmitCompileCase {
    uint32_t typeId;
    EmitCompilePlace place;
    uint32_t passWord;   // light counts, cube maps
    uint32_t pixelLevel;  // 0: shader model 3
    const char* macro;    // PCF_TYPE value or null
    uint32_t drawFlags;   // a draw state with these flags; 0: none
};

// Empty errors mean success only when generated is true, since nothing is compiled otherwise.
struct EmitCompileResult {
    bool generated = false;
    std::string vs, ps, vsError, psError;
};

// Takes over the buffer and releases it; null gives an empty text. Returning through c_str() cuts
// the string at its first zero byte, so a terminator counted in the buffer's size does not end up
// in the message.
std::string EmitCompileMessage(ID3DXBuffer* buffer) {
    if (!buffer) return {};
    std::string text(static_cast<const char*>(buffer->GetBufferPointer()), buffer->GetBufferSize());
    buffer->Release();
    return text.c_str();
}

// Returns an empty string when the text compiles and a message when it does not, so a caller only
// compares with "".
std::string EmitCompileOne(const std::string& text, const char* entry, const char* profile, const char* pcf) {
    // The list ends at an entry without a name. The second always is one, and without a PCF type
    // so is the first.
    D3DXMACRO macros[2] = {{nullptr, nullptr}, {nullptr, nullptr}};
    if (pcf) macros[0] = {"PCF_TYPE", pcf};
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    HRESULT hr = D3DXCompileShader(text.c_str(), static_cast<UINT>(text.size()), macros, nullptr, entry, profile,
                                   0x10010, &code, &errors, nullptr);
    // Only the outcome counts, so the code is dropped at once.
    if (code) code->Release();
    std::string message = EmitCompileMessage(errors);
    // The messages were already read and released above, so warnings on a successful compilation
    // are neither leaked nor reported.
    if (SUCCEEDED(hr)) return {};
    // A failure without a message must not look like success, hence the fixed word.
    return message.empty() ? "failed" : message;
}

// Builds the smallest graph that puts the node in its place, generates both texts from it and
// compiles them. Every place starts from the same root and output node; the switch only decides
// how the tested node is attached, by a link, as a separate argument to the generator, or as the
// start itself.
EmitCompileResult EmitCompileGenerate(const EmitCompileCase& k) {
    EmitCompileResult result;
    Nodes nodes;
    SHD_st_ShaderTree tree;
    // Whatever is not set below is null or zero for the generator.
    std::memset(static_cast<void*>(&tree), 0, sizeof tree);
    SHD_cl_ShaderNode* root = nodes.make(eSID_MainOutput);
    tree.m_poRoot = root;
    SHD_cl_ShaderNode* out = nodes.make(eSID_Output);
    SHD_cl_ShaderNode* node = nodes.make(k.typeId);
    // A type that cannot be made comes back as not generated, which the caller reports as a
    // failure.
    if (!node) return result;
    SHD_cl_ShaderNode* curve = nullptr;
    SHD_cl_ShaderNode* preNode = nullptr;
    // A float output is read through its x, as the graph editor links it.
    auto value = [&](SHD_cl_ShaderNode* to, uint32_t input, SHD_cl_ShaderNode* from) {
        const uint32_t type = from->ulGetOutputType(0, false);
        nodekit::link(to, input, from, type == SHD_e_TypeFloat ? SHD_e_SelX : SHD_e_SelXYZW);
    };
    // A vertex value cannot be linked to the output colour directly, so it goes through a node
    // that carries it to the pixel shader.
    auto throughVertex = [&](SHD_cl_ShaderNode* from) {
        SHD_cl_ShaderNode* pass = nodes.make(eSID_VertexColorToPixel);
        value(pass, 0, from);
        nodekit::link(out, 1, pass);
    };
    // The first type takes input 0 and the tested node input 1, the order that AfterDiffuse and
    // AfterShadow stand for.
    auto afterNode = [&](uint32_t firstType) {
        SHD_cl_ShaderNode* add = nodes.make(eSID_ADD);
        value(add, 0, nodes.make(firstType));
        value(add, 1, node);
        nodekit::link(out, 1, add);
    };
    switch (k.place) {
        case EmitCompilePlace::Pixel:
            value(out, 1, node);
            break;
        case EmitCompilePlace::Vertex:
            throughVertex(node);
            break;
        case EmitCompilePlace::Deformation: {
            // The node hangs on the root and not on the output, so the output colour gets a sum of
            // both UV channels to give the pixel shader something to read.
            nodekit::link(root, 15, node);
            SHD_cl_ShaderNode* add = nodes.make(eSID_ADD);
            nodekit::link(add, 0, nodes.make(eSID_UVChannel0));
            nodekit::link(add, 1, nodes.make(eSID_UVChannel1));
            nodekit::link(out, 1, add);
            break;
        }
        case EmitCompilePlace::PostTransform:
            nodekit::link(root, 22, node);
            break;
        case EmitCompilePlace::Curve:
            if (auto* c = dynamic_cast<SHD_cl_SN_LightCurveBase*>(node)) c->m_ulCurveFlags = 3;
            // No link is made here. The curve is handed to the generator below, once for diffuse
            // and once for specular light.
            curve = node;
            break;
        case EmitCompilePlace::PreNode:
            preNode = node;
            break;
        case EmitCompilePlace::Condition:
            nodekit::link(out, 0, node);
            break;
        case EmitCompilePlace::AfterDiffuse:
            afterNode(eSID_DiffuseLighting);
            break;
        case EmitCompilePlace::AfterShadow:
            afterNode(eSID_ShadowTermSunLight);
            break;
        case EmitCompilePlace::Start:
            // Replaces the output node as the start, which then takes no part in the generation.
            out = node;
            break;
        case EmitCompilePlace::AfterWave: {
            SHD_cl_ShaderNode* wave = nodes.make(eSID_VertexWave);
            // Output i of the wave goes to input i of the node, for all four.
            for (uint32_t i = 0; i < 4; ++i) nodekit::link(node, i, wave, SHD_e_SelXYZW, i);
            throughVertex(node);
            break;
        }
    }
    // The count comes first, then the kinds: two inputs, of kinds 1 and 2. This is the layout of a
    // vertex input list read from its count.
    const uint32_t inputs[] = {2, 1, 2};
    const uint32_t passWords[2] = {k.passWord, 0};
    // Each text gets a buffer of the full section size.
    std::unique_ptr<char[]> vs(new char[SHD_k_HlslSectionSize]);
    std::unique_ptr<char[]> ps(new char[SHD_k_HlslSectionSize]);
    // The generator reads the pixel level from a driver global. It is put back right after the
    // call, before any return, so that one case does not change the next.
    const uint32_t savedLevel = GDRV_g_ulPixelShaderProfile;
    GDRV_g_ulPixelShaderProfile = k.pixelLevel;
    GFX_st_DrawState draw{};
    draw.m_ulDrawFlags = k.drawFlags;
    // Flags of 0 mean no draw state at all, which is not the same as a state whose flags are zero.
    result.generated = SHD_fn_bGenerateTreeHlsl(&tree, k.drawFlags ? &draw : nullptr, out, inputs, vs.get(), ps.get(),
                                                curve, curve, preNode, passWords);
    GDRV_g_ulPixelShaderProfile = savedLevel;
    result.vs = vs.get();
    result.ps = ps.get();
    if (!result.generated) return result;
    // The entry names must match the functions that the generator writes.
    result.vsError = EmitCompileOne(result.vs, "VertexShader_Main", "vs_3_0", k.macro);
    result.psError = EmitCompileOne(result.ps, "PixelShader_Main", "ps_3_0", k.macro);
    return result;
}

// Types that need a special surrounding are named one by one. All others are placed by the domain
// of their first output: vertex values and vertex UVs go through the vertex shader, the rest
// straight to the colour.
EmitCompilePlace EmitCompilePlaceOf(uint32_t typeId) {
    switch (typeId) {
        case eSID_SinusFX:
        case eSID_SinusFXNoNormal:
        case eSID_SinusFX_UV2:
        case eSID_Wind_UV1:
        case eSID_EasyMorph:
        case eSID_InflateForFur:
        case eSID_InflateForFurDirection:
        case eSID_InflateForOutline:
        case eSID_ParticleSinusFXNoNormal:
            return EmitCompilePlace::Deformation;
        case eSID_VertexUVToPostTransform:
            return EmitCompilePlace::PostTransform;
        case eSID_LightCurve_Linear:
        case eSID_LightCurve_Back:
        case eSID_LightCurve_Ramp:
        case eSID_LightCurve_OverLap:
            return EmitCompilePlace::Curve;
        case eSID_ZOffset:
            return EmitCompilePlace::PreNode;
        case eSID_PreNZCondition:
            return EmitCompilePlace::Condition;
        case eSID_SpecularLighting:
            return EmitCompilePlace::AfterDiffuse;
        case eSID_DiffuseSunLighting:
        case eSID_SpecularSunLighting:
            return EmitCompilePlace::AfterShadow;
        case eSID_VertexWaveEnd:
            return EmitCompilePlace::AfterWave;
        case eSID_ComputeParallelShadowMap:
        case eSID_ComputeLocalShadowMap:
            return EmitCompilePlace::Start;
        default:
            break;
    }
    const SHD_st_NodeShape* shape = SHD_fn_pstGetNodeShape(typeId);
    // A type without a shape or without outputs counts as domain 0.
    const uint32_t domain = shape && shape->ucOutputCount ? shape->aucOutputDomains[0] : 0;
    return domain == SHD_e_DomainVertexValue || domain == SHD_e_DomainVertexUV ? EmitCompilePlace::Vertex
                                                                              : EmitCompilePlace::Pixel;
}

// Two point lights, one spot light and two environment cube maps.
constexpr uint32_t kEmitCompilePass = (2u << 8) | (1u << 16) | 2u;
// Skinned: the precalculated lighting projects through the bone matrices.
constexpr uint32_t kEmitCompileSkinned = 1u << 4;

// Stops when nothing was generated, since there is no text to judge. On a compile error the whole
// text is printed with the message.
void EmitCompileExpect(const EmitCompileCase& k, const std::string& label) {
    EmitCompileResult r = EmitCompileGenerate(k);
    ASSERT_TRUE(r.generated) << label;
    EXPECT_EQ(r.vsError, "") << label << "\n" << r.vs;
    EXPECT_EQ(r.psError, "") << label << "\n" << r.ps;
}

TEST(ShaderEmitCompile, EveryEmittedTypeCompilesInItsPlace) {
    // Goes through all type numbers, so a new type with an emitter is tried without being added
    // here. If it needs a special graph, EmitCompilePlaceOf must name it.
    for (uint32_t id = 0; id < SHD_k_NodeTypeCount; ++id) {
        // The output node is every graph's start; the condition's closing
        // node writes only its header.
        if (!SHD_fn_pfnFindEmitter(id) || id == eSID_Output || id == eSID_PostNZCondition) continue;
        const uint32_t flags = id == eSID_UsePrecalcLighting ? kEmitCompileSkinned : 0;
        EmitCompileExpect({id, EmitCompilePlaceOf(id), kEmitCompilePass, 0, nullptr, flags}, SHD_fn_szNodeName(id));
    }
}

TEST(ShaderEmitCompile, ShadowTermsCompileAtBothPixelLevelsAndEveryFilter) {
    // Four terms, two levels and three filters make 24 shader pairs. The filters are the PCF_TYPE
    // values that a tree compilation can define, and null for the case without the macro.
    const uint32_t terms[] = {eSID_ShadowTermSunLight, eSID_ShadowTermSunLightOneSM, eSID_ShadowTermParallel,
                              eSID_ShadowTermLocal};
    const char* const filters[] = {nullptr, "1", "3"};
    for (uint32_t term : terms)
        for (uint32_t level : {12u, 13u})
            for (const char* pcf : filters)
                EmitCompileExpect({term, EmitCompilePlace::Pixel, 0, level, pcf, 0},
                                  std::string(SHD_fn_szNodeName(term)) + " level " + std::to_string(level) + " PCF " +
                                      (pcf ? pcf : "none"));
}

TEST(ShaderEmitCompile, LightingCompilesWithAndWithoutPixelLights) {
    const uint32_t nodes[] = {eSID_DiffuseLighting, eSID_DiffuseAndSpecularLighting};
    // Bits from 8 up count point lights and bits from 16 up spot lights: 3u << 8 is three point
    // lights, 2u << 16 two spot lights, and the fourth word has one of each. The first has no
    // pixel lights.
    const uint32_t passes[] = {0, 3u << 8, 2u << 16, (1u << 8) | (1u << 16), 0x40};
    for (uint32_t id : nodes)
        for (uint32_t pass : passes)
            EmitCompileExpect({id, EmitCompilePlace::Pixel, pass, 0, nullptr, 0},
                              std::string(SHD_fn_szNodeName(id)) + " pass " + std::to_string(pass));
}

}  // namespace
