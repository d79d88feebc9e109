// The driver's shader compilation services: the profile table against the
// compiler, the pass-through shader, and the compression library's loading.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/rendering/driver/detail/GDRV_ShaderCompile.h"
#include "platform/d3d9/d3d9_api.h"
#include "platform/kernel/kernel_api.h"
#include "platform/kernel/kernel_testing.h"

namespace {

// The tests compile small shaders for each profile the driver may choose, then follow includes and
// source files through a temporary folder tree, and finally offer a simulated compression library
// to the loader. Compiled code is judged by its leading version token, failures by the driver's
// own negative codes. Working directory, folder tree and offered modules are shared state, so the
// fixtures set them up before a test and undo them afterwards. Buffers returned by the compiler
// belong to the test and have to be released.
TEST(GDRVShaderProfiles, EveryProfileTheStartUpChoosesCompiles) {
    const char source[] = "float4 VertexShader_Main(float4 p : POSITION) : POSITION { return p; }\n"
                          "float4 PixelShader_Main(float4 c : COLOR0) : COLOR0 { return c; }\n";
    struct Case {
        uint32_t index;
        const char* entry;
        DWORD version;
    };
    const Case chosen[] = {
        {1, "VertexShader_Main", 0xFFFE0101u}, {3, "VertexShader_Main", 0xFFFE0200u},
        {4, "VertexShader_Main", 0xFFFE0201u}, {5, "VertexShader_Main", 0xFFFE0300u},
        {6, "VertexShader_Main", 0xFFFE0300u}, {7, "PixelShader_Main", 0xFFFF0101u},
        {9, "PixelShader_Main", 0xFFFF0104u},  {10, "PixelShader_Main", 0xFFFF0200u},
        {11, "PixelShader_Main", 0xFFFF0201u}, {12, "PixelShader_Main", 0xFFFF0201u},
        {13, "PixelShader_Main", 0xFFFF0300u}, {14, "PixelShader_Main", 0xFFFF0300u},
    };
    for (const Case& c : chosen) {
        SCOPED_TRACE(GDRV_k_ProfileNames[c.index]);
        ID3DXBuffer* code = nullptr;
        ASSERT_EQ(D3DXCompileShader(source, sizeof source - 1, nullptr, nullptr, c.entry,
                                    GDRV_k_ProfileNames[c.index], 0x10010, &code, nullptr, nullptr),
                  D3D_OK);
        EXPECT_EQ(*static_cast<const DWORD*>(code->GetBufferPointer()), c.version);
        code->Release();
    }
    // The placeholder and the console profiles are not for this device.
    for (const uint32_t index : {0u, 2u, 8u}) {
        SCOPED_TRACE(GDRV_k_ProfileNames[index]);
        ID3DXBuffer* code = nullptr;
        EXPECT_EQ(D3DXCompileShader(source, sizeof source - 1, nullptr, nullptr, "PixelShader_Main",
                                    GDRV_k_ProfileNames[index], 0x10010, &code, nullptr, nullptr),
                  D3DERR_INVALIDCALL);
        EXPECT_EQ(code, nullptr);
    }
    EXPECT_STREQ(GDRV_k_ProfileNames[0], "undefined shader version");
    EXPECT_STREQ(GDRV_k_ProfileNames[2], "xvs.1.1");
    EXPECT_STREQ(GDRV_k_ProfileNames[8], "xps.1.1");
}

TEST(GDRVShaderProfiles, PassThroughShaderMovesTheColourToTheOutput) {
    // The returned buffer belongs to the caller, who releases it at the end.
    ID3DXBuffer* code = GDRV_fn_pAssemblePassThroughShader();
    ASSERT_NE(code, nullptr);
    const DWORD* tokens = static_cast<const DWORD*>(code->GetBufferPointer());
    // version, mov with its destination r0 and source v0, end
    const DWORD expected[] = {0xFFFF0101u, 0x00000001u, 0x800F0000u, 0x90E40000u, 0x0000FFFFu};
    // The size is compared first, so that memcmp cannot read past the end of a shorter buffer.
    if (code->GetBufferSize() == sizeof expected) {
        EXPECT_EQ(std::memcmp(tokens, expected, sizeof expected), 0);
    } else {
        ADD_FAILURE() << code->GetBufferSize() << " bytes";
    }
    code->Release();
}

// ---- Includes and compiling ----------------------------------------------------------------------------
// Runs each test in "<tmp>/run" with the shader source folder at
// "<tmp>/GraphicDRiVer/HLSL", where "..\\GraphicDRiVer\\HLSL\\" leads from there.
class GDRVShaderSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random suffix keeps runs that happen at the same time out of each other's folders.
        root = std::filesystem::temp_directory_path() / ("kolm-gdrv-hlsl-" + std::to_string(std::random_device{}()));
        hlsl = root / "GraphicDRiVer" / "HLSL";
        // VS must exist even where a test puts nothing into it, because names beginning with ".."
        // are resolved from there.
        for (const char* folder : {"VS", "IO", "SimpleShaders"}) std::filesystem::create_directories(hlsl / folder);
        std::filesystem::create_directories(root / "run");
        // Remembered before the change of directory, since TearDown has to return there.
        previous = std::filesystem::current_path();
        ASSERT_TRUE(SetCurrentDirectoryA((root / "run").string().c_str()));
    }
    void TearDown() override {
        // The directory is left before the tree is removed, because a process's current directory
        // cannot be deleted on Windows.
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(root);
        // Holds each test to releasing the code and message buffers it was given.
        EXPECT_EQ(D3DX_LiveBufferCount(), 0u);
    }
    static void Write(const std::filesystem::path& path, const std::string& text) {
        // Binary mode keeps line ends as written, so the text read back can be compared byte for
        // byte.
        std::ofstream(path, std::ios::binary) << text;
    }
    // Opens a local include and returns a copy of its text, or an empty string where a failure is
    // expected. The copy is made before Close, because the data must not be read once it has been
    // closed.
    std::string Opened(const char* name, HRESULT expected = S_OK) {
        const void* data = nullptr;
        UINT bytes = 0;
        EXPECT_EQ(includer.Open(D3DXINC_LOCAL, name, nullptr, &data, &bytes), expected) << name;
        if (expected != S_OK) return {};
        std::string text(static_cast<const char*>(data), bytes);
        EXPECT_EQ(includer.Close(data), S_OK);
        return text;
    }
    std::filesystem::path root, hlsl, previous;
    nD3d9::GDRV_cl_IncluderHandlerExtern includer;
};

TEST_F(GDRVShaderSourceTest, LocalIncludesAreReadFromTheShaderFolder) {
    Write(hlsl / "IO" / "ShaderIO.vsh", "float4 gv_FromDisk;\n");
    Write(hlsl / "Lib.vsh", "float4 gv_Lib;\n");
    Write(hlsl / "Empty.vsh", "");
    // A name beginning with ".." is taken from VS, so it reaches VS's siblings.
    EXPECT_EQ(Opened("..\\IO\\ShaderIO.vsh"), "float4 gv_FromDisk;\n");
    // Both kinds of slash are accepted, whatever the platform's own separator is.
    EXPECT_EQ(Opened("../IO/ShaderIO.vsh"), "float4 gv_FromDisk;\n");
    EXPECT_EQ(Opened("Lib.vsh"), "float4 gv_Lib;\n");
    // A ".." in the middle is resolved as well. From the shader folder it goes into IO and back
    // out, which stays inside.
    EXPECT_EQ(Opened("IO\\..\\Lib.vsh"), "float4 gv_Lib;\n");
    // An empty file is a success with zero bytes, not a missing file.
    EXPECT_EQ(Opened("Empty.vsh"), "");
}

TEST_F(GDRVShaderSourceTest, NamesLeavingTheShaderFolderAreNotReadFromDisk) {
    // Real files stand where several of the names would lead, so a refusal cannot be explained by
    // absence. From VS, "..\\..\\Secret.vsh" is GraphicDRiVer/Secret.vsh, and the name through run
    // reaches the second file.
    Write(root / "GraphicDRiVer" / "Secret.vsh", "secret\n");
    Write(root / "run" / "Secret.vsh", "secret\n");
    for (const char* name : {"..\\..\\Secret.vsh", "../../Secret.vsh", "VS\\..\\..\\Secret.vsh",
                             "..\\..\\..\\run\\Secret.vsh", "/etc/hostname", "C:\\Secret.vsh"}) {
        SCOPED_TRACE(name);
        const void* data = nullptr;
        UINT bytes = 0;
        // Not on disk and not in the library: nothing is read.
        EXPECT_EQ(includer.Open(D3DXINC_LOCAL, name, nullptr, &data, &bytes), D3DERR_NOTFOUND);
        EXPECT_EQ(data, nullptr);
    }
}

TEST_F(GDRVShaderSourceTest, SystemIncludesAndMissingOutputsAreRefused) {
    Write(hlsl / "VS" / "ShaderIO.vsh", "x\n");
    const void* data = nullptr;
    UINT bytes = 0;
    // Bad arguments give E_INVALIDARG, which callers can tell from the D3DERR_NOTFOUND of a name
    // that leads nowhere.
    EXPECT_EQ(includer.Open(D3DXINC_SYSTEM, "ShaderIO.vsh", nullptr, &data, &bytes), E_INVALIDARG);
    EXPECT_EQ(includer.Open(D3DXINC_LOCAL, "ShaderIO.vsh", nullptr, nullptr, &bytes), E_INVALIDARG);
    EXPECT_EQ(includer.Open(D3DXINC_LOCAL, "ShaderIO.vsh", nullptr, &data, nullptr), E_INVALIDARG);
    // Closing what is not a file buffer is harmless.
    EXPECT_EQ(includer.Close(nullptr), S_OK);
}

TEST_F(GDRVShaderSourceTest, TheEmbeddedLookupNeedsABaseName) {
    const void* data = nullptr;
    UINT bytes = 0;
    // The first four have nothing left once folder and extension are taken away. The last has a
    // base name, but no entry carries it.
    for (const char* name : {"", "..\\IO\\", "../IO/", ".vsh", "NoSuchFile.vsh"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(GDRV_fn_lOpenEmbeddedInclude(name, &data, &bytes), D3DERR_NOTFOUND);
    }
    // Every entry with a text is found by its name, and closing it twice does nothing.
    for (const GDRV_st_EmbeddedInclude& entry : GDRV_g_astEmbeddedIncludes) {
        // An entry may stand in the table without a text; such a one cannot be opened and is
        // passed over.
        if (!entry.m_szText) continue;
        SCOPED_TRACE(entry.m_szName);
        ASSERT_EQ(GDRV_fn_lOpenEmbeddedInclude(entry.m_szName, &data, &bytes), S_OK);
        EXPECT_EQ(bytes, entry.m_ulLength);
        EXPECT_EQ(includer.Close(data), S_OK);
        EXPECT_EQ(includer.Close(data), S_OK);
    }
}

TEST_F(GDRVShaderSourceTest, CompileErrorCodesFromMemoryAndFromAFile) {
    // The two codes are separate because the ways of compiling disagree in places. A missing
    // include is -100 from memory but -97 from a file, and a message without an error number
    // leaves 0 from memory but -100 from a file.
    struct Case {
        const char* what;
        std::string source;
        uint32_t profile;
        int32_t fromMemory;
        int32_t fromFile;
    };
    // Profile 10 is pixel shader 2.0. It has 32 float constants, so c40 is out of range and gives
    // -99, while the invalid component q in the swizzle gives -98. Index 99 lies past the profile
    // table and is answered like the placeholder at 0.
    const Case cases[] = {
        {"include", "#include \"Missing.vsh\"\nfloat4 PixelShader_Main() : COLOR0 { return 1; }\n", 10, -100, -97},
        {"subscript", "float4 g;\nfloat4 PixelShader_Main() : COLOR0 { return g.xyzq; }\n", 10, -98, -98},
        {"registers", "float4 g : register(c40);\nfloat4 PixelShader_Main() : COLOR0 { return g; }\n", 10, -99,
         -99},
        {"other", "float4 PixelShader_Main() : COLOR0 { return nothing; }\n", 10, -100, -100},
        {"no error X", "float4 PixelShader_Main() : COLOR0 { return 1; }\n", 0, 0, -100},
        {"profile past the table", "float4 PixelShader_Main() : COLOR0 { return 1; }\n", 99, 0, -100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts at 1, a value that no row expects, so even an expected 0 must have been written
        // by the call.
        int32_t code = 1;
        ID3DXBuffer* messages = nullptr;
        EXPECT_EQ(GDRV_fn_pCompileShader(c.source.data(), static_cast<uint32_t>(c.source.size()), nullptr,
                                         "PixelShader_Main", c.profile, &code, &messages),
                  nullptr);
        EXPECT_EQ(code, c.fromMemory);
        // Messages are handed out on failure, also for a profile that does not exist, and the
        // caller has to release them.
        ASSERT_NE(messages, nullptr);
        messages->Release();
        code = 1;
        // The message output is optional, and leaving it out must not change the code.
        EXPECT_EQ(GDRV_fn_pCompileShader(c.source.data(), static_cast<uint32_t>(c.source.size()), nullptr,
                                         "PixelShader_Main", c.profile, &code, nullptr),
                  nullptr);
        EXPECT_EQ(code, c.fromMemory);

        Write(hlsl / "VS" / "Broken.hlsl", c.source);
        code = 1;
        // The path is relative to the run folder, from where ".." leads to the root of the
        // temporary tree.
        EXPECT_EQ(GDRV_fn_pCompileShaderFromFile("..\\GraphicDRiVer\\HLSL\\VS\\Broken.hlsl", nullptr,
                                                 "PixelShader_Main", c.profile, &code),
                  nullptr);
        EXPECT_EQ(code, c.fromFile);
    }
    // A file that is nowhere is error 1507.
    int32_t code = 1;
    EXPECT_EQ(GDRV_fn_pCompileShaderFromFile("Nowhere.hlsl", nullptr, "PixelShader_Main", 10, &code), nullptr);
    EXPECT_EQ(code, -97);
}

TEST_F(GDRVShaderSourceTest, SuccessLeavesOrClearsTheCode) {
    // The include is resolved by the driver's own handler even though no file name goes with the
    // source. Its ".." starts from VS and so finds IO.
    const std::string source = "#include \"..\\IO\\Colour.vsh\"\n"
                               "float4 PixelShader_Main() : COLOR0 { return gv_Colour; }\n";
    Write(hlsl / "IO" / "Colour.vsh", "float4 gv_Colour;\n");
    int32_t code = 5;
    ID3DXBuffer* buffer = GDRV_fn_pCompileShader(source.data(), static_cast<uint32_t>(source.size()), nullptr,
                                                 "PixelShader_Main", 13, &code, nullptr);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(*static_cast<const DWORD*>(buffer->GetBufferPointer()), 0xFFFF0300u);
    buffer->Release();
    // A successful compile from memory does not touch the code, so callers should judge by the
    // returned buffer and not by an old value.
    EXPECT_EQ(code, 5);

    // A main file not beside the program is looked for in the shader folder,
    // as the simple shaders are.
    Write(hlsl / "SimpleShaders" / "SimpleShaders.hlsl", source);
    buffer = GDRV_fn_pCompileShaderFromFile("SimpleShaders/SimpleShaders.hlsl", nullptr, "PixelShader_Main", 10, &code);
    ASSERT_NE(buffer, nullptr);
    buffer->Release();
    // The file version does write 0 on success, replacing the 5 from above.
    EXPECT_EQ(code, 0);
    // Macros reach the compiler.
    const D3DXMACRO macros[] = {{"COLOUR", "gv_Colour"}, {nullptr, nullptr}};
    const std::string macroSource = "float4 gv_Colour;\nfloat4 PixelShader_Main() : COLOR0 { return COLOUR; }\n";
    buffer = GDRV_fn_pCompileShader(macroSource.data(), static_cast<uint32_t>(macroSource.size()), macros,
                                    "PixelShader_Main", 10, nullptr, nullptr);
    ASSERT_NE(buffer, nullptr);
    buffer->Release();
}

// ---- The compression library ------------------------------------------------------------------
bool Compress() { return true; }

// A conversion of the library that records its arguments.
struct DecodeCall {
    unsigned int width, height;
    void** bits;
    unsigned int* count;
    int deviceClass;
    const void* source;
    unsigned int pitch;
    int dataClass;
};
DecodeCall g_decode;
bool Decode(unsigned int width, unsigned int height, void** bits, unsigned int* count, int deviceClass,
            const void* source, unsigned int pitch, int dataClass) {
    g_decode = {width, height, bits, count, deviceClass, source, pitch, dataClass};
    // The answer depends on the width, so a test can provoke both results: 64 gives true and 16
    // gives false.
    return width == 64;
}

class GDRVCompressionDLL : public ::testing::Test {
protected:
    void SetUp() override { library_testing::Reset(); }
    void TearDown() override {
        // Unloading comes first, so that the count of zero proves the driver gave its module back.
        // It has to work for tests that loaded nothing, too.
        GDRV_fn_vUnloadCompressionDLL();
        EXPECT_EQ(library_testing::LoadedModuleCount(), 0u);
        library_testing::Reset();
    }
    // Offers the library with the first so many of the four names. Offer(2) therefore has the two
    // surface conversions and lacks both shader compilers.
    void Offer(int exports) {
        static const char* const names[4] = {
            "?DLL_b_XGCompressSurfaceFromXenon@@YA_NIIPAPAXPAIHPBXIH@Z",
            "?DLL_b_XGCompressSurfaceToXenon@@YA_NIIPAPAXPAIHPBXIH@Z",
            "?XEN_bCompileHLSLShader@@YA_NPAPAKPAKP6APAXI@ZPBDK3PBX31@Z",
            "?XEN_bCompileAsmShader@@YAHPAPAKPAKP6APAXI@ZPBDKPBX1@Z",
        };
        std::vector<library_testing::Export> list;
        // One function stands behind all the names. These tests look at whether an export is found
        // and do not call it.
        for (int i = 0; i < exports; ++i) list.push_back(library_testing::ExportOf(names[i], &Compress));
        library_testing::OfferModule("GRZforPC.dll", list);
    }
};

TEST_F(GDRVCompressionDLL, CompleteOnlyWithAllFourExports) {
    Offer(4);
    GDRV_fn_vLoadCompressionDLL();
    EXPECT_TRUE(GDRV_fn_bCompressionDLLComplete());
    GDRV_fn_vUnloadCompressionDLL();
    EXPECT_FALSE(GDRV_fn_bCompressionDLLComplete());
    EXPECT_EQ(library_testing::LoadedModuleCount(), 0u);

    Offer(2);
    GDRV_fn_vLoadCompressionDLL();
    // A library lacking some exports stays loaded, and callers have to ask whether it is complete
    // before relying on the shader compilers.
    EXPECT_EQ(library_testing::LoadedModuleCount(), 1u);
    EXPECT_FALSE(GDRV_fn_bCompressionDLLComplete());
}

TEST_F(GDRVCompressionDLL, LoadedOnceFromTheProgramFolderAndAbsenceIsNoError) {
    GDRV_fn_vLoadCompressionDLL();
    EXPECT_FALSE(GDRV_fn_bCompressionDLLComplete());
    EXPECT_EQ(library_testing::LoadedModuleCount(), 0u);
    GDRV_fn_vUnloadCompressionDLL();  // nothing loaded: nothing to free

    Offer(4);
    GDRV_fn_vLoadCompressionDLL();
    GDRV_fn_vLoadCompressionDLL();
    const std::vector<library_testing::Load> loads = library_testing::Loads();
    ASSERT_EQ(loads.size(), 2u);  // the missing one, then one load for both calls
    EXPECT_EQ(loads[1].name, "GRZforPC.dll");
    // The second load call finds the module already there and takes no further reference, so a
    // single unload is enough.
    EXPECT_EQ(library_testing::ReferenceCount(loads[1].module), 1);
    char program[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameA(nullptr, program, MAX_PATH), 0u);
    std::string folder(program);
    // Cuts the name after its last separator and keeps the separator, so the prefix check below
    // cannot match a folder whose name merely begins the same way.
    folder.resize(folder.find_last_of("/\\") + 1);
    EXPECT_EQ(loads[1].path.rfind(folder, 0), 0u) << loads[1].path;
}

TEST_F(GDRVCompressionDLL, SurfaceConversionsAreCalledWithTheirArgumentsInOrder) {
    // Resolving without a module is allowed. It leaves the conversions unset, and a conversion
    // then answers false without looking at its null arguments.
    GDRV_fn_vResolveCompressionFunctions();  // nothing loaded
    EXPECT_FALSE(GDRV_fn_bCompressionDLLReady());
    EXPECT_FALSE(GDRV_fn_bDecodeDLLSurface(64, 64, nullptr, nullptr, 0, nullptr, 0, 0));

    library_testing::OfferModule(
        "GRZforPC.dll",
        {library_testing::ExportOf("?DLL_b_XGCompressSurfaceFromXenon@@YA_NIIPAPAXPAIHPBXIH@Z", &Decode),
         library_testing::ExportOf("?DLL_b_XGCompressSurfaceToXenon@@YA_NIIPAPAXPAIHPBXIH@Z", &Decode)});
    GDRV_fn_vLoadCompressionDLL();
    // Loading and resolving are separate steps, and resolving has to come second, once there is a
    // module to search.
    GDRV_fn_vResolveCompressionFunctions();
    EXPECT_TRUE(GDRV_fn_bCompressionDLLReady());
    // Ready asks for the surface conversions, complete for the shader compilers as well, so a
    // library can be the first without being the second.
    EXPECT_FALSE(GDRV_fn_bCompressionDLLComplete());  // two of the four exports
    void* bits = nullptr;
    unsigned int count = 0;
    const char source[4] = {};
    // The classes 39 and 40 and the sizes 64 and 32 differ on purpose, so that swapped arguments
    // would show in the record.
    EXPECT_TRUE(GDRV_fn_bDecodeDLLSurface(64, 32, &bits, &count, 39, source, 256, 40));
    EXPECT_EQ(g_decode.width, 64u);
    EXPECT_EQ(g_decode.height, 32u);
    EXPECT_EQ(g_decode.bits, &bits);
    EXPECT_EQ(g_decode.count, &count);
    EXPECT_EQ(g_decode.deviceClass, 39);
    EXPECT_EQ(g_decode.source, source);
    EXPECT_EQ(g_decode.pitch, 256u);
    EXPECT_EQ(g_decode.dataClass, 40);
    EXPECT_FALSE(GDRV_fn_bDecodeDLLSurface(16, 16, &bits, &count, 39, source, 64, 39));  // its own answer

    GDRV_fn_vUnloadCompressionDLL();
    // Unloading also drops the resolved functions, which would otherwise point into a module that
    // is gone.
    EXPECT_FALSE(GDRV_fn_bCompressionDLLReady());
}

}  // namespace
