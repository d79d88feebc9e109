// Shader handles compiled from HLSL on the driver's device, and their
// function tokens read back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/rendering/driver/detail/GDRV_ShaderHandle.h"
#include "engine/foundation/memory/MEM.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/d3d9/d3d9_api.h"
#include "tests/engine/rendering/driver/DriverKit.h"

namespace {

// Compiles one HLSL source through the engine's vertex and pixel compile functions and compares
// the tokens each handle gives back with those of a direct D3DX compilation. It then starts the
// driver under several adapter profiles and checks the register tables and caches against the
// shader versions on offer. The results live in driver globals, so create(true) has to run before
// they are read. The last test sets its adapter profile before each start and destroys the driver
// after it, so that each pass begins from a fresh start.
class ShaderHandleCompileTest : public driverkit::DriverTest {};

// One source serves both compile functions. They receive only the text and its length, so the
// entry points must carry the names those functions look for.
const char kShaders[] = R"(
float4x4 gm_WorldViewProjMat : register(c0);
float4 gv_Color : register(c4);
float4 VertexShader_Main(float4 p : POSITION) : POSITION { return mul(p, gm_WorldViewProjMat); }
float4 PixelShader_Main(float4 c : COLOR0) : COLOR0 { return c * gv_Color; }
)";

TEST_F(ShaderHandleCompileTest, CompiledHandlesGiveBackTheirTokens) {
    ASSERT_TRUE(create(true));
    struct Case {
        GDRV_st_ShaderHandle* (*compile)(const char*, uint32_t);
        bool (*function)(const GDRV_st_ShaderHandle*, void**, uint32_t*);
        const char* entry;
        const char* profile;
    };
    // Built after create(true), so the profile globals are read from a started driver. A profile
    // other than the expected one leaves a null string here, which ends the test before it can
    // reach D3DXCompileShader.
    const Case cases[] = {
        {GDRV_fn_pCompileVertexShaderHandle, GDRV_fn_bGetVertexShaderFunction, "VertexShader_Main",
         GDRV_g_ulVertexShaderProfile == 5 ? "vs_3_0" : nullptr},
        {GDRV_fn_pCompilePixelShaderHandle, GDRV_fn_bGetPixelShaderFunction, "PixelShader_Main",
         GDRV_g_ulPixelShaderProfile == 13 ? "ps_3_0" : nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        ASSERT_NE(c.profile, nullptr) << "the default adapter offers shader model 3";
        // The length leaves out the terminating null of the literal.
        GDRV_st_ShaderHandle* handle = c.compile(kShaders, sizeof kShaders - 1);
        ASSERT_NE(handle, nullptr);
        // Compiling does not count as a reference: the new handle starts at zero.
        EXPECT_EQ(handle->m_uwRefCount, 0);
        ASSERT_NE(handle->m_poShader, nullptr);

        // The same compilation, made directly, gives the tokens the handle holds.
        ID3DXBuffer* code = nullptr;
        // Profile and flags must agree with those behind the handle, because the tokens are
        // compared byte for byte.
        ASSERT_EQ(D3DXCompileShader(kShaders, sizeof kShaders - 1, nullptr, nullptr, c.entry, c.profile, 0x10010,
                                    &code, nullptr, nullptr),
                  D3D_OK);
        // Copied before the release, since the bytes belong to the D3DX buffer. The explicit
        // length matters: tokens may contain zero bytes, which would cut a plain C string short.
        const std::string expected(static_cast<const char*>(code->GetBufferPointer()), code->GetBufferSize());
        code->Release();
        EXPECT_EQ(handle->m_ulFunctionSize, expected.size());

        // Into a buffer of the engine heap...
        void* buffer = nullptr;
        uint32_t size = 0;
        // A null buffer pointer asks the function to allocate. The caller then owns the block and
        // gives it back with MEM_fn_vFree.
        ASSERT_TRUE(c.function(handle, &buffer, &size));
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(std::string(static_cast<const char*>(buffer), size), expected);
        MEM_fn_vFree(buffer);
        // ...or into the caller's.
        std::vector<char> own(expected.size());
        // A pointer that is not null is taken as the destination. The size goes in as 0 and the
        // call still succeeds, so it is an output and no capacity limit: the caller must provide
        // m_ulFunctionSize bytes beforehand.
        buffer = own.data();
        size = 0;
        ASSERT_TRUE(c.function(handle, &buffer, &size));
        EXPECT_EQ(buffer, own.data());
        EXPECT_EQ(std::string(own.data(), size), expected);

        // Without a shader there is nothing to give.
        GDRV_fn_vReleaseVertexShaderObject(handle);
        // The shader object is gone but the handle still exists, for both kinds through the vertex
        // release function. Clearing the pointer shows that the refused call allocates nothing.
        buffer = nullptr;
        EXPECT_FALSE(c.function(handle, &buffer, &size));
        EXPECT_EQ(buffer, nullptr);
        GDRV_fn_vReleaseVertexShaderHandle(handle);
    }
    void* buffer = nullptr;
    uint32_t size = 0;
    // A null handle is accepted and answered with false.
    EXPECT_FALSE(GDRV_fn_bGetVertexShaderFunction(nullptr, &buffer, &size));
}

TEST_F(ShaderHandleCompileTest, ASourceThatDoesNotCompileGivesNoHandle) {
    ASSERT_TRUE(create(true));
    const char broken[] = "float4 PixelShader_Main() : COLOR0 { return nothing; }\n";
    // The pixel entry point exists but uses an undeclared name, so this one fails inside the
    // shader body, unlike the vertex call below.
    EXPECT_EQ(GDRV_fn_pCompilePixelShaderHandle(broken, sizeof broken - 1), nullptr);
    EXPECT_EQ(GDRV_fn_pCompileVertexShaderHandle(broken, sizeof broken - 1), nullptr);  // no vertex entry point
}

TEST_F(ShaderHandleCompileTest, StartUpFillsTheRegisterTablesOfTheChosenModels) {
    const std::vector<int32_t> vertex2{5,   0,  0,  84, 104, 106, 103, 119, 119, 54, 52, 15, 113, 114, 48,
                                       110, 56, 4,  0,  0,   36,  30,  24,  18,  12, 11, 10, 9,   8,   118};
    const std::vector<int32_t> vertex1{0,  0,  0, 12, -1, 12, 16, 51, 51, 49, 47, 46, -1, 45, 43,
                                       -1, 49, 4, 0,  0,  33, 28, 23, 18, 12, 11, 10, 9,  8,  -1};
    const std::vector<int32_t> pixel2{31, 28, 27, 14, 15, 13, 9, 7, 5, 3, 2, 1, 0};
    const std::vector<int32_t> pixel1{-1, -1, -1, -1, -1, 6, -1, -1, -1, 5, 2, 1, 0};
    struct Case {
        DWORD vs, ps;
        bool vertexModel2, pixelModel2;
    };
    // The vertex and pixel tables are chosen independently, as the last row shows: vertex version
    // 0x0300 takes the model 2 table while pixel version 0x0104 stays with model 1. Version 3
    // shares the tables of version 2.
    const Case cases[] = {
        {0x0101, 0x0101, false, false}, {0x0101, 0x0104, false, false}, {0x0200, 0x0200, true, true},
        {0x0201, 0x0201, true, true},   {0x0300, 0x0300, true, true},   {0x0300, 0x0104, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "vs " << c.vs << " ps " << c.ps);
        // Each case starts again from the default profile, so no capability carries over from the
        // case before.
        d3d9_testing::AdapterProfile profile = d3d9_testing::DefaultProfile();
        // Direct3D version words carry the shader kind in the high half, 0xFFFE for vertex and
        // 0xFFFF for pixel, so 0x0200 becomes 0xFFFE0200 here.
        profile.caps.VertexShaderVersion = 0xFFFE0000u | c.vs;
        profile.caps.PixelShaderVersion = 0xFFFF0000u | c.ps;
        profile.caps.PS20Caps.NumInstructionSlots = 96;
        d3d9_testing::SetAdapterProfile(profile);
        ASSERT_TRUE(create(true));
        EXPECT_EQ(std::vector<int32_t>(GDRV_g_alVertexRegisters, GDRV_g_alVertexRegisters + 30),
                  c.vertexModel2 ? vertex2 : vertex1);
        EXPECT_EQ(std::vector<int32_t>(GDRV_g_alPixelRegisters, GDRV_g_alPixelRegisters + 13),
                  c.pixelModel2 ? pixel2 : pixel1);
        EXPECT_EQ(GDRV_g_ulVertexRegisterCacheCount, c.vertexModel2 ? 6u : 5u);
        EXPECT_EQ(GDRV_g_ulPixelRegisterCacheCount, c.pixelModel2 ? 2u : 0u);

        // Clearing the caches touches the first count values only.
        for (uint16_t& v : GDRV_g_auwVertexRegisterCache) v = 7;
        for (uint16_t& v : GDRV_g_auwPixelRegisterCache) v = 7;
        GDRV_fn_vClearVertexRegisterCache();
        GDRV_fn_vClearPixelRegisterCache();
        // The 7 marks untouched entries. With model 1 the vertex count is 5, so entries 0 to 4
        // become 0xFFFF and entry 5 keeps its 7; the pixel count is 0, so all four pixel entries
        // keep theirs.
        for (uint32_t i = 0; i < 6; ++i)
            EXPECT_EQ(GDRV_g_auwVertexRegisterCache[i], i < GDRV_g_ulVertexRegisterCacheCount ? 0xFFFF : 7);
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(GDRV_g_auwPixelRegisterCache[i], i < GDRV_g_ulPixelRegisterCacheCount ? 0xFFFF : 7);
        GDRV_fn_vDestroyDriver();
    }
}

}  // namespace
