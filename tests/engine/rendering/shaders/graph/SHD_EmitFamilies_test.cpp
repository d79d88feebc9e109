// Node emitters one graph at a time: the line each family writes and the
// section it goes to, the emitter contract (header first, pool chunks given
// back, declared-once marks) and the refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/shaders/detail/SHD_Emit.h"
#include "engine/rendering/shaders/detail/SHD_ShaderTree.h"
#include "engine/foundation/memory/MEM.h"
#include "tests/engine/rendering/shaders/graph/SHD_NodeKit.h"

namespace {

using nodekit::Nodes;

// Counts overlapping matches as well, because the search resumes one character after the last hit:
// "aa" is found twice in "aaa". The tests use it to show that a declaration appears exactly once,
// which a plain find() cannot tell.
size_t EmitCount(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// "@" stands for the tested node's output 0 as it reads after emission.
std::string EmitExpand(const std::string& pattern, const std::string& name) {
    std::string text;
    // Each "@" in the pattern is replaced, so a pattern cannot hold a literal one. With the name
    // "n1", "float @_tmp = @;" becomes "float n1_tmp = n1;".
    for (char c : pattern) {
        if (c == '@')
            text += name;
        else
            text += c;
    }
    return text;
}

// Sets a parameter by its key, so that the cases do not depend on parameter order. The row's
// family decides the storage: a float parameter keeps the float, any other kind gets an integer
// word, so 255.0f is stored as 255. A failed ASSERT here leaves only this helper; the calling test
// goes on with the parameter unset, and the key in the message tells which one it was.
void EmitSetParam(SHD_cl_ShaderNode* node, const char* key, float value) {
    auto* row = dynamic_cast<SHD_cl_SN_Row*>(node);
    ASSERT_NE(row, nullptr);
    const int32_t index = row->lParamIndex(key);
    ASSERT_GE(index, 0) << key;
    const SHD_st_ParamFamily* family = row->m_pstClass->pstParams;
    if (family->astParams[index].eKind == SHD_e_ParamFloat)
        row->vSetParam(static_cast<uint32_t>(index), value);
    else
        row->vSetParamWord(static_cast<uint32_t>(index), static_cast<uint32_t>(static_cast<int32_t>(value)));
}

// Gives each test an empty HLSL context and a new text pool. A test makes nodes, links them, sets
// context fields, runs emit() on the top node and then reads the sections back as strings. Tests
// that loop over cases call TearDown() and SetUp() themselves to start each case clean, so the two
// must stay a balanced pair that can run many times on one fixture object.
class EmitTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved because tests overwrite this global. It has to be read before a test changes it,
        // otherwise TearDown() would put back the test's own level.
        m_savedLevel = GDRV_g_ulPixelShaderProfile;
        ctx = static_cast<SHD_st_HlslContext*>(MEM_fn_pvAlloc(sizeof(SHD_st_HlslContext)));
        // The context is raw memory without a constructor run, so the zero bytes are its starting
        // state: pass word 0, flags 0, no tree, UV masks 0 and curve marks 0. Tests that need
        // other values set them after SetUp().
        std::memset(static_cast<void*>(ctx), 0, sizeof(SHD_st_HlslContext));
        SHD_fn_vCreateTextPool();
        SHD_fn_vClearTextOverflow();
        SHD_fn_vClearInterpolators(ctx);
    }
    // Undoes SetUp(), including the shader level. Anything a test wrote into the context or the
    // pool is gone after this call, so results must have been copied into strings before it.
    void TearDown() override {
        SHD_fn_vDestroyTextPool();
        MEM_fn_vFree(ctx);
        GDRV_g_ulPixelShaderProfile = m_savedLevel;
    }
    // Runs an emission in two steps: the early pass over the graph, then the pass that emits
    // inputs before the node that reads them. Visited marks are cleared first so that marks left
    // on the nodes by earlier work cannot make a pass skip them. A refusal in the early pass ends
    // the emission, and the second pass does not run.
    bool emit(SHD_cl_ShaderNode* top) {
        top->vClearVisited();
        if (!top->bEmitEarly(ctx)) return false;
        return top->bEmitInputsFirst(ctx, false);
    }
    // Returns a copy, so a test can keep a section's text and search it several times without
    // reading the context again.
    std::string section(uint32_t s) const { return SHD_fn_szSection(ctx, s); }
    // The number of pool chunks in use. Tests take it before and after an emission; equal values
    // mean that each chunk taken was given back.
    uint32_t used() const { return SHD_fn_ulGetTextUsed(SHD_fn_pstGetTextPool()); }

    SHD_st_HlslContext* ctx = nullptr;
    // SetUp() and TearDown() leave this member alone, so one object makes the nodes of all cases
    // in a looping test.
    Nodes nodes;

private:
    uint32_t m_savedLevel = 0;
};

// One expectation about a section: a piece of text it must hold or, with absent set, must not
// hold. The text is searched for as a substring, so it may be just the start or the middle of a
// line.
struct EmitLine {
    uint32_t section;
    const char* text;  // "@": out0 of the tested node
    bool absent = false;  // the section must not hold the text
};

// One graph of a single node with no inputs linked, the context state it is emitted under, and the
// text expected from it. flagsA comes last with a default of 0, so a case that needs no flags can
// leave it out.
struct EmitCase {
    const char* name;
    uint32_t typeId;
    // May be null, in which case the node keeps the parameter values it was made with.
    std::function<void(SHD_cl_ShaderNode*)> setUp;
    // The light case passes 2u << 8, which is 0x200, and expects NUMBER_OF_LIGHTS 2: the number of
    // pixel lights starts at bit 8.
    uint32_t passWord;
    uint32_t pixelLevel;
    std::vector<EmitLine> lines;
    uint32_t flagsA = 0;
};

TEST_F(EmitTest, EachFamilyWritesItsLineInItsSection) {
    // The expected numbers are worked out from the parameters. For the box animation with 16
    // frames on 4 columns, frame 6 gives line floor(6 / 4) = 1 and column 6 - 1 * 4 = 2, so the
    // offset is 2 / 4 = 0.5 in x and (4 - 1 - 1) / 4 = 0.5 in y. For the day time blend, 12 of 24
    // hours gives the threshold 0.5.
    const std::vector<EmitCase> cases = {
        {"MUL with both inputs unconnected multiplies the two defaults of 1",
         eSID_MUL,
         nullptr,
         0,
         0,
         {{SHD_e_PsBody,
           "\tfloat4 @ = (float4(1.000000,1.000000,1.000000,1.000000))*(float4(1.000000,1.000000,1.000000,1.000000));"
           "\n"}}},
        {"ColorSelector over the whole range",
         eSID_ColorSelector,
         [](SHD_cl_ShaderNode* n) {
             // The limits are divided by 255 and widened by 0.1 / 255, about 0.000392, so 0 and
             // 255 become -0.000392 and 1.000392. The margin matters at the top: step(1.0, 1.0) is
             // 1, so without it 1.0f - step would shut out a value of exactly 1.0.
             EmitSetParam(n, "m_Range0", 0);
             EmitSetParam(n, "m_Range1", 255);
         },
         0,
         0,
         {{SHD_e_PsBody, "\tfloat @_tmp1 = step(-0.000392,0.000000); \n"},
          {SHD_e_PsBody, "\tfloat @_tmp2 = 1.0f-step(1.000392,0.000000); \n"}}},
        {"ConstantColor with intensity 2",
         eSID_ConstantColor,
         [](SHD_cl_ShaderNode* n) {
             // The intensity scales all four components, alpha included, without a clamp: 0.5,
             // 0.25, 1 and 0.5 times 2 give 1, 0.5, 2 and 1. The diffuse material colour tested
             // further down leaves its alpha unscaled.
             EmitSetParam(n, "fR", 0.5f);
             EmitSetParam(n, "fG", 0.25f);
             EmitSetParam(n, "fB", 1.0f);
             EmitSetParam(n, "fA", 0.5f);
             EmitSetParam(n, "fI", 2.0f);
         },
         0,
         0,
         {{SHD_e_PsDeclarations, "static const float4 @ = float4(1.000000,0.500000,2.000000,1.000000);\n"}}},
        {"saw wave of frequency 0.5 and amplitude 1",
         eSID_SawWave,
         [](SHD_cl_ShaderNode* n) {
             // The input is multiplied by 2.0, which is 1 / 0.5. abs(frac(x) - 0.5) runs from 0 to
             // 0.5, so the final factor of 2 brings the peak to the amplitude of 1.
             EmitSetParam(n, "m_fFrequency", 0.5f);
             EmitSetParam(n, "m_fAmplitude", 1.0f);
         },
         0,
         0,
         {{SHD_e_PsBody,
           "float fDivision@ = 0.000000 * ( 2.000000 ); \nfloat @ = abs( (frac(fDivision@)) - 0.5f ) * 2.000000; "
           "\n"}}},
        {"UV scroll speed of 100",
         eSID_UVScroll,
         [](SHD_cl_ShaderNode* n) { EmitSetParam(n, "m_fSpeedX", 100.0f); },
         0,
         0,
         {{SHD_e_PsBody, ".x+0.010000*g_vTimeVector.x,"}}},
        {"box animation of 16 frames on 4 columns",
         eSID_VertexUVBoxAnim,
         nullptr,
         0,
         0,
         {{SHD_e_VsBody, "float fBoxFrame = floor(fBoxTime * 16.000000);\n"},
          {SHD_e_VsBody, "float fBoxLine = floor(fBoxFrame / 4.000000);\n"},
          {SHD_e_VsBody, "float fBoxColumn = floor(fBoxFrame - fBoxLine * 4.000000);\n"},
          {SHD_e_VsBody,
           "@ = float4(0.000000,0.000000,0.000000,0.000000) * float4(1.0f / 4.000000, 1.0f / 4.000000, 0.0f, 0.0f) + "
           "float4(fBoxColumn / 4.000000, (4.000000 - 1.0f - fBoxLine) / 4.000000, 0.0f, 0.0f);\n"}}},
        {"DayTimeBlendGlobal at 12 hours",
         eSID_DayTimeBlendGlobal,
         [](SHD_cl_ShaderNode* n) { EmitSetParam(n, "m_fThreshold", 12.0f); },
         0,
         0,
         {{SHD_e_PsBody,
           "\tfloat fDelta1@ = saturate(g_vTimeVector.z / 0.500000);\n\tfloat fDelta2@ = saturate((g_vTimeVector.z - "
           "0.500000)/(1.0f-0.500000));\n"}}},
        {"FurLayer with equal limits",
         eSID_FurLayer,
         [](SHD_cl_ShaderNode* n) {
             // With equal limits there is no range to blend over, so the line is a plain constant
             // and the fog parameter does not appear in it.
             EmitSetParam(n, "mf_AlphaMin", 0.3f);
             EmitSetParam(n, "mf_AlphaMax", 0.3f);
         },
         0,
         0,
         {{SHD_e_PsDeclarations, "static const float @ = 0.300000; \n"}}},
        {"FurLayer from 0.2 to 0.8",
         eSID_FurLayer,
         [](SHD_cl_ShaderNode* n) {
             // Written as minimum plus z times the range, 0.8 - 0.2 = 0.6: z = 0 gives 0.2 and z =
             // 1 gives 0.8.
             EmitSetParam(n, "mf_AlphaMin", 0.2f);
             EmitSetParam(n, "mf_AlphaMax", 0.8f);
         },
         0,
         0,
         {{SHD_e_PsDeclarations, "static const float @ = 0.200000 + gaf_AdditionnalFogParameters.z * 0.600000;\n"}}},
        {"unconnected ZOffset writes the pixel's own depth",
         eSID_ZOffset,
         nullptr,
         0,
         0,
         {{SHD_e_PsOutputStruct, "\tfloat NewZ : DEPTH0;\n"},
          {SHD_e_PsBody, "\tOutput.NewZ = ScreenZ + 0.000000*v4ProjPosition_Temp.x;\n"},
          {SHD_e_VsBody, "float4 v4ProjPosition_Tmp = float4(ZOffsetParam2.x, vProjPosition.y"}}},
        {"sun shadow term at pixel level 12",
         eSID_ShadowTermSunLight,
         nullptr,
         0,
         12,
         {{SHD_e_VsBody, "\tfloat2 v2DPos_Temp = vClipPos.xy / vProjPosition.w;\n"},
          {SHD_e_PsBody, "\tfloat3 v3LightAmount = vComputeLightAmount(vViewPosition, 0.5f * floor(float2("},
          {SHD_e_PsDeclarations, "sampler2D gs_ShadowMap : register(s15);\n"}}},
        {"sun shadow term at pixel level 13",
         eSID_ShadowTermSunLight,
         nullptr,
         0,
         13,
         {{SHD_e_PsParameters, "\tin float2 _v2DPos    : VPOS,\n"},
          {SHD_e_PsBody, "{\n    v3LightAmount = vComputeLightAmount(vViewPosition, 0.5f * _v2DPos.xy);\n}\n"}}},
        {"local shadow term at pixel level 13",
         eSID_ShadowTermLocal,
         nullptr,
         0,
         13,
         {{SHD_e_VsBody, "    // Sunlight shadows perform this from the world pos in the pixel shader\n"},
          {SHD_e_PsParameters, "\tin float2 _v2DPos       : VPOS,\n"},
          {SHD_e_PsBody, "\tfloat3 v3LightAmount = vComputeLightAmount(_vShadowInfos, 0.5f * _v2DPos.xy);\n"}}},
        {"DiffuseLighting with two pixel lights",
         eSID_DiffuseLighting,
         nullptr,
         2u << 8,
         0,
         {{SHD_e_PsDeclarations, "#define NUMBER_OF_LIGHTS 2\n"},
          {SHD_e_PsBody, "\t@ = CalculateDiffuseLightingPixelLight(vViewPosition, "},
          {SHD_e_PsBody, "\t@ += CalculateDiffuseLighting("}}},
        {"ConstantMUL scales by its four parameters",
         eSID_ConstantMUL,
         [](SHD_cl_ShaderNode* n) {
             // Only the first and the last component are set, to different values, so a swapped
             // order would show. The two in between keep their default of 1.
             EmitSetParam(n, "fX", 2.0f);
             EmitSetParam(n, "fW", 0.5f);
         },
         0,
         0,
         {{SHD_e_PsBody,
           "\tfloat4 @ = (float4(1.000000,1.000000,1.000000,1.000000))*float4(2.000000, 1.000000,1.000000,0.500000);\n"}}},
        {"the wet multiplier on a dry surface passes its input through",
         eSID_WetMultiplier,
         [](SHD_cl_ShaderNode* n) { EmitSetParam(n, "m_fMultiplier", 2.0f); },
         0,
         0,
         {{SHD_e_PsBody, "\tfloat4 @ = float4(1.000000,1.000000,1.000000,1.000000);\n"}}},
        {"the wet multiplier on a wet surface",
         eSID_WetMultiplier,
         [](SHD_cl_ShaderNode* n) { EmitSetParam(n, "m_fMultiplier", 2.0f); },
         0,
         0,
         {{SHD_e_PsBody, "\tfloat4 @ = 2.000000 * float4(1.000000,1.000000,1.000000,1.000000);\n"}},
         SHD_k_CtxAWet},
        {"a vertex node's header goes to PsBody and its statement to VsBody",
         eSID_VERTEX_MUL,
         nullptr,
         0,
         0,
         {{SHD_e_PsBody, "\n\t// ---- eSID_VERTEX_MUL ----\n"},
          {SHD_e_VsBody, "\tfloat4 @ = (float4(1.000000,"},
          {SHD_e_PsBody, "\tfloat4 @ = ", true},
          {SHD_e_VsBody, "// ---- eSID_VERTEX_MUL ----", true}}},
    };
    for (const EmitCase& k : cases) {
        SCOPED_TRACE(k.name);
        // The test runner has already called SetUp() for the first case. Calling SetUp() again
        // without this would lose the context's memory and save the previous case's shader level
        // as the one to restore.
        TearDown();
        SetUp();
        // These settings have to follow SetUp(), which zeroes the context, and TearDown(), which
        // puts the saved level back.
        GDRV_g_ulPixelShaderProfile = k.pixelLevel;
        ctx->m_ulPassWord = k.passWord;
        ctx->m_ulFlagsA = k.flagsA;
        SHD_cl_ShaderNode* node = nodes.make(k.typeId);
        ASSERT_NE(node, nullptr);
        if (k.setUp) k.setUp(node);
        const uint32_t before = used();
        // An ASSERT, so a refused emission ends the whole test and later cases do not run. The
        // checks below are EXPECTs and let the remaining lines and cases go on.
        ASSERT_TRUE(emit(node));
        EXPECT_EQ(used(), before) << "the chunks the casts took go back to the pool";
        const std::string header =
            std::string("\n\t// ---- ") + SHD_fn_pstGetNodeDescriptor(k.typeId)->szEnumName + " ----\n";
        // Position 0 is required, not just presence. Nodes whose statements go to the vertex
        // shader or to the declarations must meet this too, since the header goes to PsBody for
        // them as well.
        EXPECT_EQ(section(SHD_e_PsBody).find(header), 0u) << "the header comes first";
        for (const EmitLine& line : k.lines) {
            // The name is read only now because emission can change it: a shadow term, for
            // example, takes the fixed name v3LightAmount while it is being emitted.
            const std::string want = EmitExpand(line.text, node->szGetOutputName(0));
            // Compares "not found" with absent, so one check serves both kinds of line: a wanted
            // text that is found gives false == false, and an unwanted one that is missing gives
            // true == true.
            EXPECT_EQ(section(line.section).find(want) == std::string::npos, line.absent)
                << "section " << line.section << (line.absent ? " holds\n" : " lacks\n") << want << "\nit holds\n"
                << section(line.section);
        }
    }
}

// The emitter object must give its chunks back in its destructor, because an exception skips any
// code placed at the end of an emitter.
TEST_F(EmitTest, TheTextMarkComesBackWhenAnEmissionThrows) {
    auto* node = dynamic_cast<SHD_cl_SN_Row*>(nodes.make(eSID_MUL));
    ASSERT_NE(node, nullptr);
    const uint32_t before = used();
    try {
        SHD_cl_Emitter e(node, ctx);
        e.In4(0, 1, 1, 1, 1);
        e.Fmt("TMP_%s", e.Out());
        // Shows that chunks really are out at this point. Without it the final check would also
        // pass if nothing had been taken.
        EXPECT_EQ(used(), before + 2);
        // Unwinding destroys e before the handler is entered, so the count after the try block
        // already reflects its destructor.
        throw std::runtime_error("emitter stopped");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(used(), before);
}

// The context's shared blocks take chunks for their interpolator reads; each
// gives them back on its way out, whether it wrote or found its block done.
TEST_F(EmitTest, EachSharedBlockEmitterRestoresItsMark) {
    using Emit = void (*)(SHD_st_HlslContext*, SHD_cl_ShaderNode*);
    // The shared emitters have one signature, so a table of function pointers can run the same
    // check on each of them.
    const struct {
        const char* name;
        Emit emit;
    } emitters[] = {
        {"view normal", SHD_fn_vEmitViewNormal},
        {"tangent eye vector", SHD_fn_vEmitTangentEyeVector},
        {"tangent space", SHD_fn_vEmitTangentSpace},
        {"view position", SHD_fn_vEmitViewPosition},
        {"custom projection position", SHD_fn_vEmitCustomProjPosition},
        {"screen position", SHD_fn_vEmitScreenPosition},
    };
    SHD_cl_ShaderNode* node = nodes.make(eSID_MUL);
    ASSERT_NE(node, nullptr);
    (void)SHD_fn_szTakeTextChunk();  // a mark above 0
    // The context is not reset between the passes, so the second one runs against blocks already
    // written and covers the early way out.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& e : emitters) {
            const uint32_t before = used();
            e.emit(ctx, node);
            EXPECT_EQ(used(), before) << e.name << " pass " << pass;
        }
    }
    // Guards against a pass by inaction: emitters that did nothing would also leave the mark
    // unchanged.
    EXPECT_NE(section(SHD_e_VsBody).find("vViewPosition"), std::string::npos);
}

TEST_F(EmitTest, DiffuseLightingWritesItsDeclarationsOnceAndThePixelLightsFirst) {
    // Two pixel lights: 2 << 8 is 0x200.
    ctx->m_ulPassWord = 2u << 8;
    SHD_cl_ShaderNode* node = nodes.make(eSID_DiffuseLighting);
    ASSERT_TRUE(emit(node));
    const std::string decl = section(SHD_e_PsDeclarations);
    const std::string body = section(SHD_e_PsBody);
    EXPECT_EQ(EmitCount(decl, "#define NUMBER_OF_LIGHTS"), 1u);
    EXPECT_EQ(EmitCount(decl, "register(c36)"), 1u) << "the pixel point-light block once";
    const size_t pixel = body.find("= CalculateDiffuseLightingPixelLight(");
    // The opening parenthesis belongs to the pattern. It keeps the search from matching
    // CalculateDiffuseLightingPixelLight, whose name starts the same way.
    const size_t merged = body.find("+= CalculateDiffuseLighting(");
    ASSERT_NE(pixel, std::string::npos);
    ASSERT_NE(merged, std::string::npos);
    // The order matters for the result: the first pixel light assigns the output and the merged
    // call adds to it. The other way round, the assignment would throw the merged light away.
    EXPECT_LT(pixel, merged);
    // Searching again from just past the first hit shows that there is one merged call, however
    // many pixel lights there are.
    EXPECT_EQ(body.find("+= CalculateDiffuseLighting(", merged + 1), std::string::npos);
    // Without a vertex light colour the merged call passes black.
    EXPECT_NE(body.find("(float3)0.0, fAmbientOcclusion"), std::string::npos);
}

TEST_F(EmitTest, WithoutLightsTheAttenuationLibraryStaysOutOfThePixelShader) {
    SHD_cl_ShaderNode* node = nodes.make(eSID_DiffuseLighting);
    ASSERT_TRUE(emit(node));
    // The pass word is still 0, so there are no pixel lights. The attenuation function is then
    // declared for the vertex shader only, as the next check shows.
    EXPECT_EQ(section(SHD_e_PsDeclarations).find("fComputeNearFarAttenuation"), std::string::npos);
    EXPECT_NE(section(SHD_e_VsDeclarations).find("fComputeNearFarAttenuation"), std::string::npos);
    EXPECT_NE(section(SHD_e_VsDeclarations).find("register(i0)"), std::string::npos);
}

TEST_F(EmitTest, EachSamplerRegisterIsDeclaredOnce) {
    SHD_cl_ShaderNode* add = nodes.make(eSID_ADD);
    SHD_cl_ShaderNode* mul = nodes.make(eSID_MUL);
    SHD_cl_ShaderNode* a = nodes.make(eSID_Tex2D);
    SHD_cl_ShaderNode* b = nodes.make(eSID_Tex2D);
    SHD_cl_ShaderNode* c = nodes.make(eSID_Tex2D);
    // The other two textures keep their default stage, so they share register s0 while this one
    // uses s3.
    EmitSetParam(c, "m_uiTextureStage", 3);
    nodekit::link(mul, 0, a);
    nodekit::link(mul, 1, b);
    nodekit::link(add, 0, mul);
    nodekit::link(add, 1, c);
    ASSERT_TRUE(emit(add));
    const std::string decl = section(SHD_e_PsDeclarations);
    EXPECT_EQ(EmitCount(decl, "\tsampler s0 : register(s0);\n"), 1u);
    EXPECT_EQ(EmitCount(decl, "\tsampler s3 : register(s3);\n"), 1u);
    // Only the declaration is shared. Both textures on s0 still write their own read, at the
    // default coordinates of an unconnected input.
    EXPECT_EQ(EmitCount(section(SHD_e_PsBody), "= tex2D(s0, float2(0.500000,0.500000));"), 2u);
}

TEST_F(EmitTest, RainDeclaresItsBaseChannelOnceAndFreesItsGraph) {
    SHD_cl_ShaderNode* add = nodes.make(eSID_ADD);
    SHD_cl_ShaderNode* first = nodes.make(eSID_RainProcess);
    SHD_cl_ShaderNode* second = nodes.make(eSID_RainProcess);
    // Both rain nodes ask for the same channel, so the second one finds the vertex parameter
    // already declared. A second vUV2 in the parameter list would not compile.
    EmitSetParam(first, "m_uiBaseUVChannel", 2);
    EmitSetParam(second, "m_uiBaseUVChannel", 2);
    nodekit::link(add, 0, first);
    nodekit::link(add, 1, second);
    // Taken after the graph is built, so the comparison covers just the emission, including the
    // temporary graphs the rain nodes make.
    const uint32_t before = used();
    ASSERT_TRUE(emit(add));
    EXPECT_EQ(used(), before);
    EXPECT_EQ(EmitCount(section(SHD_e_VsParameters), "\tfloat4 vUV2 : TEXCOORD2,\n"), 1u);
    // The temporary graph is emitted with its own headers, inside the rain node's.
    const std::string ps = section(SHD_e_PsBody);
    // One header for each rain node: the temporary graph is emitted anew for each, unlike the
    // vertex parameter above.
    EXPECT_EQ(EmitCount(ps, "// ---- eSID_Blender ----"), 2u);
    EXPECT_EQ(EmitCount(ps, "// ---- eSID_SpecularCubeMap ----"), 2u);
    EXPECT_NE(ps.find("vWetCubeSpec = vWetCubeSpec + float3("), std::string::npos) << ps;
}

TEST_F(EmitTest, ASecondShadowTermFailsAndGivesItsChunksBack) {
    SHD_cl_ShaderNode* mul = nodes.make(eSID_MUL);
    SHD_cl_ShaderNode* first = nodes.make(eSID_ShadowTermParallel);
    SHD_cl_ShaderNode* second = nodes.make(eSID_ShadowTermSunLightOneSM);
    nodekit::link(mul, 0, first);
    nodekit::link(mul, 1, second);
    const uint32_t before = used();
    // The refusal comes from the second input and has to travel up through the MUL node to the
    // caller.
    EXPECT_FALSE(emit(mul));
    // The chunks must come back on the failing path too, for the MUL node that was waiting on its
    // inputs as well as for the term that refused.
    EXPECT_EQ(used(), before);
    // A fixed name without a node number in it, so two shadow terms in one shader would share the
    // same variable.
    EXPECT_STREQ(first->szGetOutputName(0), "v3LightAmount");
    EXPECT_STRNE(second->szGetOutputName(0), "v3LightAmount") << "named only past its declared-once test";
    // The refused term adds no sampler declaration; the single one comes from the first term.
    EXPECT_EQ(EmitCount(section(SHD_e_PsDeclarations), "gs_ShadowMap : register(s15)"), 1u);
}

TEST_F(EmitTest, PlaceholdersAndUnknownNodes) {
    // result is what bEmit() returns, and header tells whether PsBody holds anything afterwards.
    // The two are separate because the main output succeeds without writing.
    struct Case {
        uint32_t typeId;
        bool result;
        bool header;
    } cases[] = {
        {eSID_Unknown, false, false},
        {eSID_LightCurveBase, false, false},
        {eSID_MainOutput, true, false},
        {eSID_PostNZCondition, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(SHD_fn_szNodeName(k.typeId));
        TearDown();
        SetUp();
        SHD_cl_ShaderNode* node = nodes.make(k.typeId);
        // Calls the node directly instead of through emit(), so the result is that of the node's
        // own emission, without the early pass or the walk over its inputs.
        EXPECT_EQ(node->bEmit(ctx), k.result);
        EXPECT_EQ(section(SHD_e_PsBody).empty(), !k.header);
        for (uint32_t s = 0; s < SHD_k_HlslSectionCount; ++s) {
            // PsBody was checked above. Any text in another section is an error here, even for the
            // node that writes a header.
            if (s == SHD_e_PsBody) continue;
            EXPECT_TRUE(section(s).empty()) << s;
        }
    }
}

TEST_F(EmitTest, TheConditionalMultiplierHoldsItsSecondInputInsideItsBlock) {
    SHD_cl_ShaderNode* cond = nodes.make(eSID_ConditionalMUL);
    SHD_cl_ShaderNode* test = nodes.make(eSID_ConstantVector);
    SHD_cl_ShaderNode* body = nodes.make(eSID_Invert);
    nodekit::link(cond, 0, test);
    nodekit::link(cond, 1, body);
    // emit() clears the visited marks but makes no branch calls, so the test sets the branch marks
    // itself before emitting.
    cond->vClearBranch();
    cond->vMarkBranch(1);
    ASSERT_TRUE(emit(cond));
    const std::string ps = section(SHD_e_PsBody);
    const std::string out = cond->szGetOutputName(0);
    const size_t open = ps.find("\tif (dot(" + out + "," + out + ").x == 0.0f)\n\t{ \n");
    // The names are read after emission and built into the patterns, so a match also proves that
    // the block uses these two nodes and not some other variable.
    const size_t inside = ps.find("\tfloat4 " + std::string(body->szGetOutputName(0)) + " = 1.0 - ");
    const size_t close = ps.find("\t" + out + " *= (" + body->szGetOutputName(0) + ");\n\t} \n");
    ASSERT_NE(open, std::string::npos) << ps;
    ASSERT_NE(inside, std::string::npos) << ps;
    ASSERT_NE(close, std::string::npos) << ps;
    // The three positions in this order put the second input's statement between the braces. Were
    // it emitted ahead of the condition like an ordinary input, it would run whether or not the
    // block is entered.
    EXPECT_LT(open, inside);
    EXPECT_LT(inside, close);
}

TEST_F(EmitTest, TheUnterminatedRampLineIsFollowedByALineBreak) {
    SHD_cl_ShaderNode* add = nodes.make(eSID_ADD);
    SHD_cl_ShaderNode* ramp = nodes.make(eSID_RGBARamp4X);
    nodekit::link(add, 0, ramp);
    ASSERT_TRUE(emit(add));
    const std::string ps = section(SHD_e_PsBody);
    // The ramp's last line has no line break of its own. The one expected here is the "\n" that
    // starts the next node's header, and without it the header's comment would continue the ramp's
    // line. A break added to the ramp would leave an empty line and fail this search.
    EXPECT_NE(ps.find(") );\n\t// ---- eSID_ADD ----\n"), std::string::npos) << ps;
}

TEST_F(EmitTest, SpecularResultStandsInOnlyWithoutASpecularNode) {
    SHD_cl_ShaderNode* alone = nodes.make(eSID_SpecularResult);
    ASSERT_TRUE(emit(alone));
    EXPECT_NE(section(SHD_e_PsBody).find("\tfloat4 v4SpecularResult = float4(0,0,0,0); \n"), std::string::npos);

    // A new context and pool, because the text of the first half would otherwise be counted in the
    // second.
    TearDown();
    SetUp();
    SHD_cl_ShaderNode* add = nodes.make(eSID_ADD);
    SHD_cl_ShaderNode* specular = nodes.make(eSID_SpecularLighting);
    SHD_cl_ShaderNode* result = nodes.make(eSID_SpecularResult);
    nodekit::link(add, 0, specular);
    nodekit::link(add, 1, result);
    ASSERT_TRUE(emit(add));
    EXPECT_EQ(EmitCount(section(SHD_e_PsBody), "float4 v4SpecularResult = "), 1u);
}

TEST_F(EmitTest, LightCurvesWriteTheCurvesTheirRoleAsksOnce) {
    // Made through the typed form because the curve flags are a member of the light curve class,
    // not of the general node.
    auto* first = nodes.make<SHD_cl_SN_LightCurveBase>(eSID_LightCurve_Ramp);
    auto* second = nodes.make<SHD_cl_SN_LightCurveBase>(eSID_LightCurve_Linear);
    // 3 sets the two lowest bits, and both the plain and the Spec curve are expected from it. The
    // second node asks for the same two, so it has nothing left to write.
    first->m_ulCurveFlags = 3;
    second->m_ulCurveFlags = 3;
    ASSERT_TRUE(first->bEmit(ctx));
    ASSERT_TRUE(second->bEmit(ctx));
    const std::string decl = section(SHD_e_PsDeclarations);
    EXPECT_EQ(EmitCount(decl, "float4 CustomDotProductCurve(float _originalDot)"), 1u);
    EXPECT_EQ(EmitCount(decl, "float CustomDotProductCurveSpec(float _originalDot)"), 1u);
    EXPECT_NE(decl.find("0.8f"), std::string::npos) << "the first node's curves";
    // The marks live in the context, one per curve, which is how one node's emission can be seen
    // by another's.
    EXPECT_EQ(ctx->m_aucCurveWritten[0], 1);
    EXPECT_EQ(ctx->m_aucCurveWritten[1], 1);
}

TEST_F(EmitTest, MaterialColoursGoToTheTreeNotTheText) {
    SHD_st_ShaderTree tree;
    std::memset(static_cast<void*>(&tree), 0, sizeof tree);
    // Needed before the emission, since the node stores its colour in the tree the context points
    // to and the zeroed context has none.
    ctx->m_pstTree = &tree;
    SHD_cl_ShaderNode* node = nodes.make(eSID_MaterialColor_Diffuse);
    EmitSetParam(node, "fR", 0.5f);
    EmitSetParam(node, "fA", 0.25f);
    EmitSetParam(node, "fI", 2.0f);
    ASSERT_TRUE(emit(node));
    EXPECT_STREQ(node->szGetOutputName(0), "MaterialDiffuse");
    EXPECT_STREQ(node->szGetOutputName(1), "MaterialDiffuse");
    // 0.5 times the intensity of 2.
    EXPECT_FLOAT_EQ(tree.m_afDiffuse[0], 1.0f);
    EXPECT_FLOAT_EQ(tree.m_afDiffuse[3], 0.25f) << "alpha is not scaled by the intensity";
    // Compares the whole section, not a part of it: the header is the only thing the node may
    // write there.
    EXPECT_EQ(section(SHD_e_PsBody), "\n\t// ---- eSID_MaterialColor_Diffuse ----\n");
}

// Bit 0 of the mask stands for x and bit 1 for y. Only the marked components are passed from the
// vertex to the pixel shader, packed from the front, and the others are rebuilt as 0. With the
// mask 0x2, y travels alone in a float, so the pixel shader reads it as .x and puts it back in the
// second place.
TEST_F(EmitTest, UVChannelsPassOnlyTheComponentsTheTreeReads) {
    struct Case {
        const char* name;
        uint8_t mask;
        const char* passed;   // the pixel read's type
        const char* rebuilt;  // "@": out0
    } cases[] = {
        {"x and y", 0x3, "\tfloat2 @_tmp = float2(", "\tfloat4 @ = float4(@_tmp.x, @_tmp.y, 0.0f, 0.0f); \n"},
        {"only y", 0x2, "\tfloat @_tmp = float(", "\tfloat4 @ = float4(0.0f, @_tmp.x, 0.0f, 0.0f); \n"},
        {"nothing", 0x0, nullptr, "\tfloat4 @ = float4(0,0,0,0);\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TearDown();
        SetUp();
        SHD_cl_ShaderNode* node = nodes.make(eSID_UVChannel1);
        // The array is indexed by channel, so UV channel 1 reads entry 1. It is set after SetUp(),
        // whose zeroing would otherwise turn each case into the "nothing" one.
        ctx->aucUVMask[1] = k.mask;
        ASSERT_TRUE(emit(node));
        const std::string name = node->szGetOutputName(0);
        const std::string ps = section(SHD_e_PsBody);
        EXPECT_NE(ps.find(EmitExpand(k.rebuilt, name)), std::string::npos) << ps;
        if (k.passed) {
            EXPECT_NE(ps.find(EmitExpand(k.passed, name)), std::string::npos) << ps;
            // Holds for both cases that pass something, since each of them includes y.
            EXPECT_NE(section(SHD_e_VsBody).find("vUV1.y"), std::string::npos);
        } else {
            // With an empty mask the full count of 32 components must still be free, so an unread
            // channel costs nothing.
            EXPECT_EQ(SHD_fn_ulFreeComponentsAll(ctx), 32u) << "no interpolator taken";
        }
    }
}

}  // namespace
