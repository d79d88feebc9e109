// HLSL compilation: function tokens the device takes, the constant table,
// includes through the handler, macros, the legacy compiler's acceptances,
// and the numbered error messages.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/d3d9/detail/d3dx.h"
#include "tests/platform/d3d9/D3D9Kit.h"

using d3d9kit::D3D9Test;

namespace {

// Serves includes from a map of names to texts and records every call.
class MapInclude final : public ID3DXInclude {
public:
    // The request is recorded before the lookup, so names that are not served show up in opens
    // too. On success the caller gets a pointer straight into the stored text, which must stay
    // unchanged until Close; open counts only these successes.
    HRESULT Open(D3DXINCLUDE_TYPE type, const char* name, const void* parent, const void** data,
                 UINT* bytes) override {
        opens.push_back({type, name, parent});
        const auto it = files.find(name);
        if (it == files.end()) return E_FAIL;
        *data = it->second.data();
        *bytes = static_cast<UINT>(it->second.size());
        ++open;
        return S_OK;
    }
    HRESULT Close(const void* data) override {
        closed.push_back(data);
        --open;
        return S_OK;
    }
    // The name is copied so that tests can read it after the compilation. The parent is kept as a
    // bare address, only to be compared with the text a file was served from.
    struct Call {
        D3DXINCLUDE_TYPE type;
        std::string name;
        const void* parent;
    };
    // Names are matched exactly as the #include spells them, backslashes included. Adding an entry
    // does not move texts already in the map, so addresses handed out stay good.
    std::map<std::string, std::string> files;
    std::vector<Call> opens;
    std::vector<const void*> closed;
    // Texts handed out and not yet closed; tests expect 0 again once a compilation ends, whether
    // or not it succeeded.
    int open = 0;
};

// A null buffer gives an empty string, so a failure message can print errors even when the
// compiler left none. Reading stops at the terminating zero, not at the buffer size.
std::string Text(ID3DXBuffer* buffer) {
    if (!buffer) return {};
    return std::string(static_cast<const char*>(buffer->GetBufferPointer()));
}

// Copies the words, so the result outlives the buffer, which the next Compile releases. The buffer
// must not be null.
std::vector<DWORD> Tokens(ID3DXBuffer* buffer) {
    const DWORD* words = static_cast<const DWORD*>(buffer->GetBufferPointer());
    return std::vector<DWORD>(words, words + buffer->GetBufferSize() / 4);
}

// Works on one set of results: Compile releases the previous code, errors and table and stores the
// new ones, and Constant looks names up in the current table. A test that needs an earlier result
// has to copy it out first, as Tokens does.
class D3DXCompileTest : public D3D9Test {
protected:
    void SetUp() override {
        D3D9Test::SetUp();
        OpenDefault();
    }
    // The count is taken last, after the fixture's own buffers are gone, so a buffer that a test
    // took itself and did not release shows up as a leak.
    void TearDown() override {
        Drop();
        D3D9Test::TearDown();
        EXPECT_EQ(D3DX_LiveBufferCount(), 0u);
    }
    void Drop() {
        if (code) code->Release();
        if (errors) errors->Release();
        if (table) table->Release();
        code = errors = nullptr;
        table = nullptr;
    }
    // Drop comes first because the outputs are written over the members. The default flags leave
    // legacy mode off; tests that want it pass 0x10010. The length is passed separately, so the
    // terminating zero is not part of the source.
    HRESULT Compile(const std::string& source, const char* entry, const char* profile,
                    DWORD flags = D3DXSHADER_PACKMATRIX_COLUMNMAJOR, ID3DXInclude* include = nullptr,
                    const D3DXMACRO* macros = nullptr) {
        Drop();
        return D3DXCompileShader(source.data(), static_cast<UINT>(source.size()), macros, include, entry, profile,
                                 flags, &code, &errors, &table);
    }
    // The constant of that name, or a desc with a null name.
    D3DXCONSTANT_DESC Constant(const char* name) {
        D3DXCONSTANT_DESC desc{};
        UINT count = 1;
        // After a failed compilation table is null, which ends the same way as an unknown name: a
        // zeroed desc.
        D3DXHANDLE handle = table ? table->GetConstantByName(nullptr, name) : nullptr;
        if (handle) {
            EXPECT_EQ(table->GetConstantDesc(handle, &desc, &count), D3D_OK);
        }
        return desc;
    }

    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    ID3DXConstantTable* table = nullptr;
};

// Both entry points share one source, so a test picks the stage through the entry name and
// profile. The pixel shader uses two constants, gs_Texture0 and gv_Color, and the damaged-table
// test relies on that number.
const char kSimple[] = R"(
float4x4 gm_WorldViewProjMat : register(c0);
float4 gv_Color;
sampler2D gs_Texture0 : register(s1);
struct VsOut { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
VsOut VertexShader_Main(float4 p : POSITION, float2 uv : TEXCOORD0) {
    VsOut o;
    o.pos = mul(p, gm_WorldViewProjMat);
    o.col = gv_Color;
    o.uv = uv;
    return o;
}
float4 PixelShader_Main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 {
    return tex2D(gs_Texture0, uv) * col * gv_Color;
}
)";

TEST_F(D3DXCompileTest, TokensCarryVersionTableProgramAndEndAndTheDeviceTakesThem) {
    struct Case {
        const char* profile;
        const char* entry;
        DWORD version;
    };
    // The upper half of the version tells the stages apart, 0xFFFE for vertex and 0xFFFF for
    // pixel. ps_2_a and ps_2_b share the token 0xFFFF0201, so the profile cannot be told from it.
    const Case cases[] = {
        {"vs_1_1", "VertexShader_Main", 0xFFFE0101u}, {"vs_2_0", "VertexShader_Main", 0xFFFE0200u},
        {"vs_2_a", "VertexShader_Main", 0xFFFE0201u}, {"vs_3_0", "VertexShader_Main", 0xFFFE0300u},
        {"ps_1_1", "PixelShader_Main", 0xFFFF0101u},  {"ps_1_4", "PixelShader_Main", 0xFFFF0104u},
        {"ps_2_0", "PixelShader_Main", 0xFFFF0200u},  {"ps_2_a", "PixelShader_Main", 0xFFFF0201u},
        {"ps_2_b", "PixelShader_Main", 0xFFFF0201u},  {"ps_3_0", "PixelShader_Main", 0xFFFF0300u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        ASSERT_EQ(Compile(kSimple, c.entry, c.profile), D3D_OK) << Text(errors);
        const std::vector<DWORD> tokens = Tokens(code);
        ASSERT_GE(tokens.size(), 4u);
        EXPECT_EQ(tokens[0], c.version);
        EXPECT_EQ(tokens[1] & 0xFFFF, 0xFFFEu);
        EXPECT_EQ(tokens[2], 0x42415443u);  // "CTAB"
        EXPECT_EQ(tokens.back(), 0x0000FFFFu);
        // Bits 16 to 30 of a comment token hold its length in words. The next token follows the
        // version, the comment token and those words: a length of 40 puts it at 2 + 40 = 42.
        const size_t program = 2 + ((tokens[1] >> 16) & 0x7FFF);
        ASSERT_LT(program + 1, tokens.size());
        EXPECT_EQ(tokens[program] & 0xFFFF, 0xFFFEu);
        EXPECT_EQ(tokens[program + 1], 0x56525053u);  // "SPRV"
        EXPECT_EQ(tokens[program + 2], 0x07230203u);  // the program's own magic number

        D3DXCONSTANTTABLE_DESC desc{};
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->GetDesc(&desc), D3D_OK);
        EXPECT_EQ(desc.Version, c.version);

        // GetFunction gives back exactly the tokens the shader was made from.
        std::vector<DWORD> back(tokens.size() + 4, 0);
        // The capacity is in bytes and four words larger than needed, so the size that comes back
        // must be the shader's own and not an echo of what was passed in.
        UINT size = static_cast<UINT>(back.size() * 4);
        if ((c.version >> 16) == 0xFFFE) {
            IDirect3DVertexShader9* shader = nullptr;
            ASSERT_EQ(device->CreateVertexShader(tokens.data(), &shader), D3D_OK);
            ASSERT_EQ(shader->GetFunction(back.data(), &size), D3D_OK);
            shader->Release();
        } else {
            IDirect3DPixelShader9* shader = nullptr;
            ASSERT_EQ(device->CreatePixelShader(tokens.data(), &shader), D3D_OK);
            ASSERT_EQ(shader->GetFunction(back.data(), &size), D3D_OK);
            shader->Release();
        }
        ASSERT_EQ(size, tokens.size() * 4);
        back.resize(tokens.size());
        EXPECT_EQ(back, tokens);
    }
}

// A vertex shader is compiled between the two identical runs, so that state carried from one
// compilation to the next can show as a difference. The first tokens are copied out because
// Compile releases their buffer.
TEST_F(D3DXCompileTest, TheSameSourceGivesTheSameTokens) {
    ASSERT_EQ(Compile(kSimple, "PixelShader_Main", "ps_2_0"), D3D_OK);
    const std::vector<DWORD> first = Tokens(code);
    ASSERT_EQ(Compile(kSimple, "VertexShader_Main", "vs_2_0"), D3D_OK);
    ASSERT_EQ(Compile(kSimple, "PixelShader_Main", "ps_2_0"), D3D_OK);
    EXPECT_EQ(Tokens(code), first);
}

TEST_F(D3DXCompileTest, ConstantTableKeepsBindingsAndFillsTheFreeRegisters) {
    const char source[] = R"(
float4x4 gm_Bound : register(c0);
float4 gv_Free;
float4 gv_Next : register(c4);
float4x3 gm_Columns;
row_major float4x3 gm_Rows;
float4 gav_Array[3];
float4 gv_Unused;
int gi_Count : register(i5);
bool gb_Flag : register(b2);
bool gb_Free;
sampler2D gs_Bound : register(s1);
samplerCUBE gs_Free;
float4 PixelShader_Main(float2 uv : TEXCOORD0) : COLOR0 {
    float4 c = mul(float4(uv, 0, 1), gm_Bound) + gv_Free + gv_Next;
    c.xyz += mul(c, gm_Columns) + mul(c, gm_Rows);
    for (int i = 0; i < gi_Count; ++i) c += gav_Array[i % 3];
    if (gb_Flag) c *= 2;
    if (gb_Free) c *= 3;
    return c + tex2D(gs_Bound, uv) + texCUBE(gs_Free, uv.xyx);
}
)";
    ASSERT_EQ(Compile(source, "PixelShader_Main", "ps_3_0"), D3D_OK) << Text(errors);
    // Describes one constant the shader uses. Registers are numbered separately in each set, so
    // gb_Free can take b0 and gs_Free s0 although gm_Bound holds c0.
    struct Expect {
        const char* name;
        D3DXREGISTER_SET set;
        UINT index;
        UINT count;
        D3DXPARAMETER_CLASS cls;
        D3DXPARAMETER_TYPE type;
        UINT rows, columns, elements;
    };
    // Free registers go in declaration order to the first run that fits:
    // c4 is bound, so the three columns of gm_Columns start at c6.
    const Expect expected[] = {
        {"gm_Bound", D3DXRS_FLOAT4, 0, 4, D3DXPC_MATRIX_COLUMNS, D3DXPT_FLOAT, 4, 4, 1},
        {"gv_Free", D3DXRS_FLOAT4, 5, 1, D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 4, 1},
        {"gv_Next", D3DXRS_FLOAT4, 4, 1, D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 4, 1},
        {"gm_Columns", D3DXRS_FLOAT4, 6, 3, D3DXPC_MATRIX_COLUMNS, D3DXPT_FLOAT, 4, 3, 1},
        {"gm_Rows", D3DXRS_FLOAT4, 9, 4, D3DXPC_MATRIX_ROWS, D3DXPT_FLOAT, 4, 3, 1},
        {"gav_Array", D3DXRS_FLOAT4, 13, 3, D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 4, 3},
        {"gi_Count", D3DXRS_INT4, 5, 1, D3DXPC_SCALAR, D3DXPT_INT, 1, 1, 1},
        {"gb_Flag", D3DXRS_BOOL, 2, 1, D3DXPC_SCALAR, D3DXPT_BOOL, 1, 1, 1},
        {"gb_Free", D3DXRS_BOOL, 0, 1, D3DXPC_SCALAR, D3DXPT_BOOL, 1, 1, 1},
        {"gs_Bound", D3DXRS_SAMPLER, 1, 1, D3DXPC_OBJECT, D3DXPT_SAMPLER2D, 1, 1, 1},
        {"gs_Free", D3DXRS_SAMPLER, 0, 1, D3DXPC_OBJECT, D3DXPT_SAMPLERCUBE, 1, 1, 1},
    };
    // The float constants end up without gaps: gm_Bound on c0-c3, gv_Next on c4, gv_Free on c5,
    // gm_Columns on c6-c8, gm_Rows on c9-c12 and gav_Array on c13-c15. A float4x3 takes three
    // registers when stored by columns and four when stored by rows.
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.name);
        const D3DXCONSTANT_DESC d = Constant(e.name);
        ASSERT_NE(d.Name, nullptr);
        EXPECT_STREQ(d.Name, e.name);
        EXPECT_EQ(d.RegisterSet, e.set);
        EXPECT_EQ(d.RegisterIndex, e.index);
        EXPECT_EQ(d.RegisterCount, e.count);
        EXPECT_EQ(d.Class, e.cls);
        EXPECT_EQ(d.Type, e.type);
        EXPECT_EQ(d.Rows, e.rows);
        EXPECT_EQ(d.Columns, e.columns);
        EXPECT_EQ(d.Elements, e.elements);
    }
    // Only what the shader uses is listed, as the compiler's table did.
    EXPECT_EQ(Constant("gv_Unused").Name, nullptr);
    D3DXCONSTANTTABLE_DESC desc{};
    ASSERT_EQ(table->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Constants, std::size(expected));
    EXPECT_EQ(table->GetSamplerIndex(table->GetConstantByName(nullptr, "gs_Bound")), 1u);
    // A constant's name can stand in for its handle. A constant that is no sampler has no sampler
    // index and gives -1.
    EXPECT_EQ(table->GetSamplerIndex("gv_Free"), static_cast<UINT>(-1));
    // Indices run from 0 to Constants - 1, so the count itself is one too far and gives null.
    EXPECT_EQ(table->GetConstant(nullptr, desc.Constants), nullptr);

    // The table read from the tokens is the same one.
    ID3DXConstantTable* again = nullptr;
    // The token vector is a temporary that is gone after this statement, so the new table has to
    // own a copy of its bytes for the comparisons below.
    ASSERT_EQ(D3DXGetShaderConstantTable(Tokens(code).data(), &again), D3D_OK);
    ASSERT_EQ(again->GetBufferSize(), table->GetBufferSize());
    EXPECT_EQ(std::memcmp(again->GetBufferPointer(), table->GetBufferPointer(), table->GetBufferSize()), 0);
    again->Release();
}

TEST_F(D3DXCompileTest, RowMajorPackingFlagCountsMatrixRows) {
    const char source[] = "float4x3 gm_M;\nfloat4 PixelShader_Main(float4 c : COLOR0) : COLOR0 { "
                          "return float4(mul(c, gm_M), 1); }\n";
    // Stored by rows, a float4x3 fills four registers; by columns it would be three.
    ASSERT_EQ(Compile(source, "PixelShader_Main", "ps_2_0", D3DXSHADER_PACKMATRIX_ROWMAJOR), D3D_OK) << Text(errors);
    EXPECT_EQ(Constant("gm_M").Class, D3DXPC_MATRIX_ROWS);
    EXPECT_EQ(Constant("gm_M").RegisterCount, 4u);
}

TEST_F(D3DXCompileTest, LegacyShadersOfTheDirect3D9DialectCompile) {
    // Samplers with tex2D, texCUBE, tex2Dproj and tex2Dlod, boolean
    // registers, VPOS, COLOR0 on vertex outputs, two constants on c87 and
    // implicit truncations.
    const char source[] = R"(
float4 gv_A : register(c87);
float4 gv_B : register(c87);
bool gb_Fog : register(b0);
sampler2D gs_Texture0 : register(s0);
samplerCUBE gs_EnvtMap : register(s1);
struct VsOut { float4 pos : POSITION; float4 col : COLOR0; float4 uv : TEXCOORD0; };
VsOut VertexShader_Main(float4 p : POSITION) {
    VsOut o;
    o.pos = p;
    o.col = gv_A + gv_B;
    float2 t = p;
    o.uv = float4(t, 0, 1);
    if (gb_Fog) o.col *= 0.5;
    return o;
}
float4 PixelShader_Main(float4 uv : TEXCOORD0, float2 vpos : VPOS) : COLOR0 {
    float3 n = uv;
    return tex2D(gs_Texture0, uv.xy) + texCUBE(gs_EnvtMap, n) + tex2Dproj(gs_Texture0, uv) +
           tex2Dlod(gs_Texture0, float4(vpos, 0, 0)) + gv_A;
}
)";
    // The default flags are used, so these acceptances do not depend on legacy mode. gv_A and gv_B
    // both report c87 because an explicit binding is taken as given, even where it overlaps
    // another.
    ASSERT_EQ(Compile(source, "VertexShader_Main", "vs_3_0"), D3D_OK) << Text(errors);
    EXPECT_EQ(Constant("gv_A").RegisterIndex, 87u);
    EXPECT_EQ(Constant("gv_B").RegisterIndex, 87u);
    EXPECT_EQ(Constant("gb_Fog").RegisterSet, D3DXRS_BOOL);
    // The same source serves the pixel stage; VPOS and tex2Dlod need ps_3_0.
    ASSERT_EQ(Compile(source, "PixelShader_Main", "ps_3_0"), D3D_OK) << Text(errors);
    EXPECT_EQ(Constant("gs_EnvtMap").RegisterIndex, 1u);
}

TEST_F(D3DXCompileTest, WritesToNonStaticGlobalsGetAWritableCopyInLegacyMode) {
    const char source[] = R"(
float fBackLightingCoefficient : register(c3);
float4 gav_Lights[2];
uniform float gf_Counter;
float4 PixelShader_Main(float4 c : COLOR0) : COLOR0 {
    fBackLightingCoefficient = fBackLightingCoefficient * 2;
    gav_Lights[1].x += 1;
    gf_Counter++;
    return c * fBackLightingCoefficient + gav_Lights[1] + gf_Counter;
}
)";
    // Either value turns legacy mode on by itself, so both have to give the same result.
    for (const DWORD flags : {0x10010u, static_cast<DWORD>(D3DXSHADER_ENABLE_BACKWARDS_COMPATIBILITY)}) {
        SCOPED_TRACE(flags);
        ASSERT_EQ(Compile(source, "PixelShader_Main", "ps_2_0", flags), D3D_OK) << Text(errors);
        // The constants stay in the table, bindings kept; the copies are not constants.
        EXPECT_EQ(Constant("fBackLightingCoefficient").RegisterIndex, 3u);
        EXPECT_EQ(Constant("gav_Lights").RegisterCount, 2u);
        EXPECT_NE(Constant("gf_Counter").Name, nullptr);
        D3DXCONSTANTTABLE_DESC desc{};
        ASSERT_EQ(table->GetDesc(&desc), D3D_OK);
        // Three uniforms in, three constants out: a writable copy that got into the table would
        // raise the count.
        EXPECT_EQ(desc.Constants, 3u);
    }
    // Without the legacy flags the write is an error.
    EXPECT_EQ(Compile(source, "PixelShader_Main", "ps_2_0", D3DXSHADER_PACKMATRIX_COLUMNMAJOR), D3DXERR_INVALIDDATA);
    EXPECT_NE(Text(errors).find("error X3000"), std::string::npos) << Text(errors);
    EXPECT_EQ(code, nullptr);
}

TEST_F(D3DXCompileTest, ASingleValueReturnedAsAStructureFillsItInLegacyMode) {
    // A shadow-map pass returns its depth from an entry point declared to
    // return the output structure; its own structure and a plain return stay
    // as they were.
    const char source[] = R"(
struct PS_OUTPUT { float4 Color : COLOR0; };
struct Pair { float a; float b; };
float Half(float v) { return v * 0.5; }
Pair MakePair(float v) { Pair p; p.a = v; p.b = v; return p; }
PS_OUTPUT PixelShader_Main(float4 v : TEXCOORD0) {
    PS_OUTPUT Output;
    Output.Color = v * MakePair(v.x).b;
    if (v.x > 0.5) { return Half(v.z); }
    return Output;
}
)";
    // The early return yields a float from Half where PS_OUTPUT is declared. MakePair returns its
    // own structure, which must go through without being treated as a single value.
    ASSERT_EQ(Compile(source, "PixelShader_Main", "ps_3_0", 0x10010), D3D_OK) << Text(errors);
    EXPECT_NE(code, nullptr);
    // Without the legacy flags the scalar return is an error.
    EXPECT_EQ(Compile(source, "PixelShader_Main", "ps_3_0", D3DXSHADER_PACKMATRIX_COLUMNMAJOR), D3DXERR_INVALIDDATA);
    EXPECT_NE(Text(errors).find("error X3000"), std::string::npos) << Text(errors);
}

TEST_F(D3DXCompileTest, AGlobalPassedAsAnInoutArgumentCompilesInBothModes) {
    const char source[] = R"(
float gf_Scale : register(c2);
float4 gv_Tint;
void Twice(inout float v) { v *= 2; }
float4 PixelShader_Main(float4 c : COLOR0) : COLOR0 {
    Twice(gf_Scale);
    return c * gf_Scale * gv_Tint;
}
)";
    // The inout parameter writes back to the global, yet unlike a plain assignment this is
    // accepted without the legacy flags too. gf_Scale keeps its c2 in the table.
    ASSERT_EQ(Compile(source, "PixelShader_Main", "ps_2_0", 0x10010), D3D_OK) << Text(errors);
    EXPECT_EQ(Constant("gf_Scale").RegisterIndex, 2u);
    EXPECT_NE(Constant("gv_Tint").Name, nullptr);
    EXPECT_EQ(Compile(source, "PixelShader_Main", "ps_2_0", D3DXSHADER_PACKMATRIX_COLUMNMAJOR), D3D_OK)
        << Text(errors);
}

TEST_F(D3DXCompileTest, StaticAndConstGlobalsAndLookAlikesAreLeftAlone) {
    // A member named like a global, a local shadowing one and a comparison
    // are no writes; static globals are writable as they are.
    const char source[] = R"(
float gf_Scale;
static float gf_Static = 1;
struct S { float gf_Scale; };
float4 PixelShader_Main(float4 c : COLOR0) : COLOR0 {
    S s;
    s.gf_Scale = 2;
    gf_Static = 3;
    if (gf_Scale == 1) c *= 2;
    return c * gf_Scale * s.gf_Scale * gf_Static;
}
)";
    // Legacy mode is off, where a write to a uniform global is an error. Success therefore shows
    // that the member assignment, the comparison and the write to the static global were not taken
    // for one.
    ASSERT_EQ(Compile(source, "PixelShader_Main", "ps_2_0", D3DXSHADER_PACKMATRIX_COLUMNMAJOR), D3D_OK)
        << Text(errors);
    EXPECT_NE(Constant("gf_Scale").Name, nullptr);
}

TEST_F(D3DXCompileTest, IncludesGoThroughTheHandlerWithTheirKindAndParent) {
    MapInclude include;
    include.files["..\\IO\\ShaderIO.vsh"] = "#include \"Nested.vsh\"\nfloat4 gv_FromIO;\n";
    include.files["Nested.vsh"] = "float4 gv_Nested;\n";
    include.files["System.vsh"] = "float4 gv_System;\n";
    const std::string source = "#include \"..\\IO\\ShaderIO.vsh\"\n#include <System.vsh>\n"
                               "float4 PixelShader_Main() : COLOR0 { return gv_FromIO + gv_Nested + gv_System; }\n";
    ASSERT_EQ(Compile(source, "PixelShader_Main", "ps_2_0", D3DXSHADER_PACKMATRIX_COLUMNMAJOR, &include), D3D_OK)
        << Text(errors);
    // Includes are opened depth first: ShaderIO.vsh, then Nested.vsh from inside it, and
    // System.vsh last.
    ASSERT_EQ(include.opens.size(), 3u);
    EXPECT_EQ(include.opens[0].type, D3DXINC_LOCAL);
    EXPECT_EQ(include.opens[0].name, "..\\IO\\ShaderIO.vsh");
    EXPECT_EQ(include.opens[1].name, "Nested.vsh");
    // The parent is the text of the including file, recognised by its address, so the compiler has
    // to pass back the very pointer Open gave it.
    EXPECT_EQ(include.opens[1].parent, include.files["..\\IO\\ShaderIO.vsh"].data());
    EXPECT_EQ(include.opens[2].type, D3DXINC_SYSTEM);
    EXPECT_EQ(include.opens[2].name, "System.vsh");
    EXPECT_EQ(include.open, 0);  // every text handed out was handed back
    EXPECT_EQ(include.closed.size(), 3u);
    EXPECT_NE(Constant("gv_Nested").Name, nullptr);
}

// Windows-style include names must survive branches the preprocessor skips
// and a second pass through an include guard, where a backslash used to read
// as a bad escape; the handler still gets the names as written.
TEST_F(D3DXCompileTest, BackslashIncludeNamesWorkInSkippedBranchesAndBehindGuards) {
    MapInclude include;
    // GUARDED is defined on the first pass, so on the second the file is opened again but its
    // body, with the include of Light.vsh, is skipped.
    include.files["..\\IO\\Guarded.vsh"] =
        "#ifndef GUARDED\n#define GUARDED\n#include \"..\\Lighting\\Light.vsh\"\nfloat4 gv_Guarded;\n#endif\n";
    include.files["..\\Lighting\\Light.vsh"] = "float4 gv_Light;\n";
    const std::string source =
        "#if 0\n#include \"..\\Skipped\\Never.vsh\"\n#endif\n"
        "#include \"..\\IO\\Guarded.vsh\"\n#include \"..\\IO\\Guarded.vsh\"\n"
        "#ifdef NOT_DEFINED\n#include <..\\Skipped\\Never.vsh>\n#else\nfloat4 gv_Taken;\n#endif\n"
        "float4 PixelShader_Main() : COLOR0 { return gv_Guarded + gv_Light + gv_Taken; }\n";
    ASSERT_EQ(Compile(source, "PixelShader_Main", "ps_2_0", D3DXSHADER_PACKMATRIX_COLUMNMAJOR, &include), D3D_OK)
        << Text(errors);
    std::vector<std::string> names;
    for (const MapInclude::Call& call : include.opens) names.push_back(call.name);
    // Three requests in all: Guarded.vsh twice, Light.vsh once, and the names under #if 0 and the
    // untaken #ifdef not at all.
    EXPECT_EQ(names, (std::vector<std::string>{"..\\IO\\Guarded.vsh", "..\\Lighting\\Light.vsh",
                                               "..\\IO\\Guarded.vsh"}));
    EXPECT_EQ(include.open, 0);
    EXPECT_NE(Constant("gv_Light").Name, nullptr);
}

TEST_F(D3DXCompileTest, AnIncludeThatCannotBeOpenedIsError1507) {
    MapInclude include;
    const std::string source = "#include \"Missing.vsh\"\nfloat4 PixelShader_Main() : COLOR0 { return 1; }\n";
    EXPECT_EQ(Compile(source, "PixelShader_Main", "ps_2_0", 0x10010, &include), D3DXERR_INVALIDDATA);
    EXPECT_NE(Text(errors).find("memory(1): error X1507:"), std::string::npos) << Text(errors);
    // A quoted include is asked for once, as a local one.
    ASSERT_EQ(include.opens.size(), 1u);
    EXPECT_EQ(include.opens[0].type, D3DXINC_LOCAL);
    // From memory without a handler no include is served.
    EXPECT_EQ(Compile(source, "PixelShader_Main", "ps_2_0"), D3DXERR_INVALIDDATA);
    EXPECT_NE(Text(errors).find("error X1507:"), std::string::npos) << Text(errors);
}

TEST_F(D3DXCompileTest, MacrosEntryPointAndProfileAreHonoured) {
    const char source[] = R"(
float4 PixelShader_Main() : COLOR0 {
#if defined(KOLM_PC) && PS_VERSION == 7
    return GREY;
#else
    return undefined_name;
#endif
}
float4 Other() : COLOR0 { return 0.25; }
)";
    // The pair of null pointers ends the list; no count is passed, so the compiler has nothing
    // else to stop at.
    const D3DXMACRO macros[] = {{"KOLM_PC", "1"}, {"PS_VERSION", "7"}, {"GREY", "float4(0.5, 0.5, 0.5, 1)"},
                                {nullptr, nullptr}};
    EXPECT_EQ(Compile(source, "PixelShader_Main", "ps_3_0", 0x10010, nullptr, macros), D3D_OK) << Text(errors);
    // Without the macros the #else branch is taken, where undefined_name does not resolve.
    EXPECT_EQ(Compile(source, "PixelShader_Main", "ps_3_0", 0x10010), D3DXERR_INVALIDDATA);
    EXPECT_EQ(Compile(source, "Other", "ps_2_0"), D3DXERR_INVALIDDATA);  // PixelShader_Main still has to parse
    EXPECT_EQ(Compile(source, "Missing", "ps_3_0", 0x10010, nullptr, macros), D3DXERR_INVALIDDATA);
    EXPECT_NE(Text(errors).find("error X3000: entry point 'Missing' not found"), std::string::npos) << Text(errors);

    // Profiles the compiler does not know are refused without an error number.
    for (const char* profile : {"undefined shader version", "xps.1.1", "vs_4_0", ""}) {
        SCOPED_TRACE(profile);
        // An unknown profile is a bad argument and gives D3DERR_INVALIDCALL, whereas faults in the
        // source give D3DXERR_INVALIDDATA. The message must still say something.
        EXPECT_EQ(Compile(source, "PixelShader_Main", profile, 0x10010, nullptr, macros), D3DERR_INVALIDCALL);
        EXPECT_NE(Text(errors), "");
        EXPECT_EQ(Text(errors).find("error X"), std::string::npos);
        EXPECT_EQ(code, nullptr);
    }
    // The calls below bypass Compile and take the members directly, so earlier results have to be
    // released first or their pointers could be overwritten.
    Drop();
    EXPECT_EQ(D3DXCompileShader(nullptr, 0, nullptr, nullptr, "main", "ps_2_0", 0, &code, &errors, nullptr),
              D3DERR_INVALIDCALL);
    // The pointer for the code is the required output. Those for errors and the table may be null,
    // as the thread test at the end passes them.
    EXPECT_EQ(D3DXCompileShader("x", 1, nullptr, nullptr, "main", "ps_2_0", 0, nullptr, nullptr, nullptr),
              D3DERR_INVALIDCALL);
}

TEST_F(D3DXCompileTest, ErrorsCarryTheirNumbers) {
    struct Case {
        const char* what;
        std::string source;
        const char* profile;
        const char* message;
    };
    const std::string head = "struct S { float a; };\nfloat4 gv_C;\n";
    // The register cases overrun their profile. ps_2_0 has 32 float registers, so c40 lies outside
    // and an array of 40 fits nowhere. ps_3_0 has 16 samplers, and 70000 does not even fit in 16
    // bits.
    const Case cases[] = {
        {"swizzle", head + "float4 PixelShader_Main() : COLOR0 { return gv_C.xyzq; }\n", "ps_2_0",
         "memory(3): error X3018:"},
        {"field", head + "float4 PixelShader_Main() : COLOR0 { S s; s.a = 1; return s.b; }\n", "ps_2_0",
         "memory(3): error X3018:"},
        {"registers", "float4 gv_High : register(c40);\nfloat4 PixelShader_Main() : COLOR0 { return gv_High; }\n",
         "ps_2_0", "error X5608:"},
        {"registers free", "float4 gav_Big[40];\nfloat4 PixelShader_Main() : COLOR0 { return gav_Big[3]; }\n",
         "ps_2_0", "error X5608:"},
        {"sampler out of range",
         "sampler2D gs_Far : register(s70000);\nfloat4 PixelShader_Main(float2 uv : TEXCOORD0) : COLOR0 { "
         "return tex2D(gs_Far, uv); }\n",
         "ps_3_0", "error X5608:"},
        {"syntax", head + "float4 PixelShader_Main() : COLOR0 { return gv_C +; }\n", "ps_2_0",
         "memory(3): error X3000:"},
        {"undeclared", head + "float4 PixelShader_Main() : COLOR0 { return nothing; }\n", "ps_2_0",
         "memory(3): error X3000:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Compile(c.source, "PixelShader_Main", c.profile, 0x10010), D3DXERR_INVALIDDATA);
        EXPECT_EQ(code, nullptr);
        EXPECT_EQ(table, nullptr);
        EXPECT_NE(Text(errors).find(c.message), std::string::npos) << Text(errors);
    }
    // The same registers fit a profile with more room.
    EXPECT_EQ(Compile(cases[2].source, "PixelShader_Main", "ps_3_0", 0x10010), D3D_OK) << Text(errors);
    static_assert(std::size(cases) > 2);
}

TEST_F(D3DXCompileTest, WarningsComeBackOnSuccessWithoutAnErrorNumber) {
    // An unknown register kind is ignored with a warning; integer and
    // boolean registers are honoured, so they bring none.
    const char source[] = "float4 gv_A : register(q1);\nint gi_N : register(i1);\n"
                          "float4 PixelShader_Main(float4 c : COLOR0) : COLOR0 { return c * gv_A * gi_N; }\n";
    ASSERT_EQ(Compile(source, "PixelShader_Main", "ps_2_0", 0x10010), D3D_OK);
    // The whole text is compared, so this one warning with its newline is all that may come back;
    // the i1 binding adds nothing.
    EXPECT_EQ(Text(errors), "memory(1): warning: 'register' : ignoring unrecognized register type q\n");
    ASSERT_EQ(Compile(kSimple, "PixelShader_Main", "ps_2_0", 0x10010), D3D_OK);
    // With nothing to report no errors buffer is made at all, so callers must allow for null after
    // a success.
    EXPECT_EQ(errors, nullptr);
}

// ---- From files -----------------------------------------------------------------------------------------
class D3DXCompileFileTest : public D3DXCompileTest {
protected:
    // The random suffix keeps runs side by side out of each other's files. Write does not create
    // folders, so VS and IO are made here.
    void SetUp() override {
        D3DXCompileTest::SetUp();
        root = std::filesystem::temp_directory_path() / ("kolm-hlsl-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(root / "VS");
        std::filesystem::create_directories(root / "IO");
    }
    void TearDown() override {
        std::filesystem::remove_all(root);
        D3DXCompileTest::TearDown();
    }
    // The stream is a temporary, so the file is flushed and closed when the statement ends, and a
    // compilation right after it reads the whole text.
    void Write(const std::string& relative, const std::string& text) { std::ofstream(root / relative) << text; }
    // Fixes the entry point, profile and legacy flags, so tests vary only the path and the
    // handler. Results land in the same members as with Compile.
    HRESULT CompileFile(const std::string& path, ID3DXInclude* include = nullptr) {
        Drop();
        return D3DXCompileShaderFromFileA(path.c_str(), nullptr, include, "PixelShader_Main", "ps_2_0", 0x10010,
                                          &code, &errors, &table);
    }
    std::filesystem::path root;
};

TEST_F(D3DXCompileFileTest, IncludesWithoutAHandlerAreReadBesideTheIncludingFile) {
    // Globals.vsh exists only in IO while the main file is in VS, so it is found only if the
    // lookup starts from the file that holds the #include.
    Write("IO/ShaderIO.vsh", "#include \"Globals.vsh\"\nfloat4 gv_IO;\n");
    Write("IO/Globals.vsh", "float4 gv_Globals;\n");
    Write("VS/main.hlsl", "#include \"..\\IO\\ShaderIO.vsh\"\n"
                          "float4 PixelShader_Main() : COLOR0 { return gv_IO + gv_Globals; }\n");
    ASSERT_EQ(CompileFile((root / "VS" / "main.hlsl").string()), D3D_OK) << Text(errors);
    EXPECT_NE(Constant("gv_Globals").Name, nullptr);
}

TEST_F(D3DXCompileFileTest, AFileOnDiskSendsItsIncludesToTheHandler) {
    Write("VS/main.hlsl", "#include \"Lib.vsh\"\nfloat4 PixelShader_Main() : COLOR0 { return gv_Lib; }\n");
    MapInclude include;
    include.files["Lib.vsh"] = "float4 gv_Lib;\n";
    ASSERT_EQ(CompileFile((root / "VS" / "main.hlsl").string(), &include), D3D_OK) << Text(errors);
    // The one request is for Lib.vsh: main.hlsl was found on disk and not asked of the handler.
    ASSERT_EQ(include.opens.size(), 1u);
    EXPECT_EQ(include.open, 0);
}

TEST_F(D3DXCompileFileTest, AMissingFileIsAskedOfTheHandlerOrIsError1507) {
    MapInclude include;
    include.files["SimpleShaders/SimpleShaders.hlsl"] =
        "#include \"Lib.vsh\"\nfloat4 PixelShader_Main() : COLOR0 { return gv_Lib; }\n";
    include.files["Lib.vsh"] = "float4 gv_Lib;\n";
    // The path is not expected to exist on disk, so the main file itself is asked of the handler,
    // as a local include, before anything it includes.
    ASSERT_EQ(CompileFile("SimpleShaders/SimpleShaders.hlsl", &include), D3D_OK) << Text(errors);
    ASSERT_EQ(include.opens.size(), 2u);
    EXPECT_EQ(include.opens[0].type, D3DXINC_LOCAL);
    EXPECT_EQ(include.opens[0].name, "SimpleShaders/SimpleShaders.hlsl");
    EXPECT_EQ(include.opens[1].parent, include.files["SimpleShaders/SimpleShaders.hlsl"].data());
    EXPECT_EQ(include.open, 0);

    const std::string missing = (root / "none.hlsl").string();
    EXPECT_EQ(CompileFile(missing), D3DXERR_INVALIDDATA);
    EXPECT_NE(Text(errors).find("error X1507:"), std::string::npos) << Text(errors);
    // Neither the disk nor the handler has the file now; the error is the same as without a
    // handler, and no text stays open.
    EXPECT_EQ(CompileFile(missing, &include), D3DXERR_INVALIDDATA);
    EXPECT_NE(Text(errors).find("error X1507:"), std::string::npos) << Text(errors);
    EXPECT_EQ(include.open, 0);
}

// ---- Damaged tables -------------------------------------------------------------------------------------
TEST_F(D3DXCompileTest, DamagedConstantTablesAreRefused) {
    ASSERT_EQ(Compile(kSimple, "PixelShader_Main", "ps_2_0"), D3D_OK);
    const std::vector<DWORD> good = Tokens(code);
    // Words of the table block after "CTAB": 0 size, 1 creator, 2 version,
    // 3 count, 4 constant info; the first constant's name offset follows.
    struct Case {
        const char* what;
        size_t word;
        DWORD value;
    };
    // The header is seven words, 28 bytes, so 27 is one byte short. The first constant's record
    // starts right after it with the name offset, hence word 7.
    const Case cases[] = {
        {"header size", 0, 27},         {"creator past the end", 1, 0x10000},
        {"count too large", 3, 0x7FFF}, {"info past the end", 4, 0xFFFFFFF0u},
        {"name past the end", 7, 0x10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<DWORD> bad = good;
        // Three tokens come before the block's words: the version, the comment token and "CTAB".
        // The name offset, word 7, is therefore token 10. Each pass damages one word of a fresh
        // copy, so no other fault can cause the refusal.
        bad[3 + c.word] = c.value;
        ID3DXConstantTable* t = nullptr;
        EXPECT_EQ(D3DXGetShaderConstantTable(bad.data(), &t), D3DXERR_INVALIDDATA);
        EXPECT_EQ(t, nullptr);
    }
    // A string without its terminator inside the block.
    std::vector<DWORD> bad = good;
    const size_t words = (bad[1] >> 16) & 0x7FFF;
    // The comment length counts "CTAB", so the block ends before token 2 + words. The strings
    // start at token 3 + 7 + 2 * 5 + 2 * 4 = 28, after the header, two five-word records and two
    // four-word types. 0x41414141 has no zero byte, so no string ends inside the block.
    for (size_t i = 3; i < 2 + words; ++i)
        if (i >= 3 + 7 + 2 * 5 + 2 * 4) bad[i] = 0x41414141u;  // the strings after the two records and types
    ID3DXConstantTable* t = nullptr;
    EXPECT_EQ(D3DXGetShaderConstantTable(bad.data(), &t), D3DXERR_INVALIDDATA);
    // No table at all: tokens of the assembler.
    ID3DXBuffer* assembled = nullptr;
    const char asmText[] = "ps_1_1\nmov r0, v0\n";
    ASSERT_EQ(D3DXAssembleShader(asmText, sizeof asmText - 1, nullptr, nullptr, 0, &assembled, nullptr), D3D_OK);
    EXPECT_EQ(D3DXGetShaderConstantTable(static_cast<const DWORD*>(assembled->GetBufferPointer()), &t),
              D3DXERR_INVALIDDATA);
    assembled->Release();
    // Null tokens are a bad argument rather than damaged data, hence the different code.
    EXPECT_EQ(D3DXGetShaderConstantTable(nullptr, &t), D3DERR_INVALIDCALL);
}

}  // namespace

namespace {

// Compilations on several threads at once give each the same tokens.
TEST(D3DXCompileThreads, ConcurrentCompilationsAgree) {
    // Each run keeps its buffer in a local and writes only to the vector it was given, so the
    // threads need no lock of their own. A failed compilation leaves the vector empty.
    auto compile = [](std::vector<DWORD>* out) {
        ID3DXBuffer* code = nullptr;
        if (SUCCEEDED(D3DXCompileShader(kSimple, sizeof kSimple - 1, nullptr, nullptr, "PixelShader_Main", "ps_2_0",
                                        0x10010, &code, nullptr, nullptr))) {
            *out = Tokens(code);
            code->Release();
        }
    };
    std::vector<DWORD> results[4];
    std::vector<std::thread> threads;
    for (auto& r : results) threads.emplace_back(compile, &r);
    for (auto& t : threads) t.join();
    // If every compilation failed, all results would be empty and still equal, so success is
    // checked first.
    ASSERT_FALSE(results[0].empty());
    for (const auto& r : results) EXPECT_EQ(r, results[0]);
}

}  // namespace
