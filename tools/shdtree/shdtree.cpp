// shdtree: converts shader-tree sets between their text archive and their
// bigfile record (type 19716), reading both through the engine's readers.
//
//   shdtree pack IN OUT   reads the set's text archive IN, writes its record
//                         as a bigfile entry holds it (key count 0, the set)
//   shdtree dump FILE     reads a record or a text archive, prints the set as
//                         a text archive
//   shdtree hlsl FILE [N] prints the vertex and pixel text of variant N
//                         (default 0) of level 0, for a draw with one light
//   shdtree compile FILE  generates the eight variants of level 0 and
//                         compiles each pair ("vs_3_0", "ps_3_0"); exits 0
//                         only when all sixteen texts compile
//   shdtree builtin N     prints built-in graph N (1 to 15) as a text archive
//   shdtree post          compiles every embedded post-processing shader: the
//                         vertex shader for "vs_2_0", each pixel shader for
//                         "ps_3_0" and "ps_2_a"; one line per shader, "ok" or
//                         the profile and the compiler's first message; exits
//                         0 when all compile, a shader that compiles for
//                         "ps_3_0" but needs more constant registers than
//                         "ps_2_a" offers being a note (it can run on shader
//                         model 3 only), not a failure
//   shdtree particles [KEY...] compiles the particle shader variants of the
//                         hexadecimal keys (default: every variant of at most
//                         two features) for "vs_3_0" and "ps_3_0"; one line
//                         per key, "ok" or the compiler's first message
//
// Usage and errors go to stderr; a command line it cannot take exits with 2,
// bad input with 1.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/renderer/GDRV_Renderer.h"
#include "engine/rendering/shaders/SHD.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/particles/effects/PAR_Effects.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tools/shader_writers/ShaderWriters.h"
#include "platform/kernel/kernel_api.h"
#include "tools/toolio/ToolInput.h"

namespace {

constexpr const char* shdtree_kUsage =
    "usage: shdtree pack IN OUT   text archive IN to a type-19716 record OUT\n"
    "       shdtree dump FILE     record or text archive FILE printed as a text archive\n"
    "       shdtree hlsl FILE [N] vertex and pixel text of variant N (0 to 7, default 0) of level 0\n"
    "       shdtree compile FILE  the eight variants of level 0 compiled (vs_3_0, ps_3_0)\n"
    "       shdtree builtin N     built-in graph N (1 to 15) printed as a text archive\n"
    "       shdtree post          every embedded post-processing shader compiled (vs_2_0; ps_3_0\n"
    "                             and ps_2_a); a shader beyond ps_2_a's registers is a note\n"
    "       shdtree particles [KEY...] particle shader variants (hexadecimal keys; default: every\n"
    "                             variant of at most two features) compiled (vs_3_0, ps_3_0)\n"
    "FILE and IN: a shader-tree set as a text archive or as its bigfile record.\n"
    "Exit codes: 0 done, 1 bad input or a shader that does not compile, 2 a bad command line.\n";

int shdtree_usage(const char* why = nullptr) { return toolio::usageError("shdtree", shdtree_kUsage, why); }

bool shdtree_readFile(const char* path, std::vector<uint8_t>* out) {
    std::string why;
    if (toolio::readInput(PATH_NativePath(path), out, &why)) return true;
    std::fprintf(stderr, "shdtree: cannot read %s: %s\n", path, why.c_str());
    return false;
}

// A text archive starts with its comment line or a section; a record with
// its key count.
bool shdtree_isText(const std::vector<uint8_t>& bytes) {
    for (uint8_t c : bytes) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        return c == ';' || c == '[';
    }
    return false;
}

SHD_st_ShaderTreeSet* shdtree_readText(const std::vector<uint8_t>& bytes, const char* path) {
    if (bytes.size() >= 0xFFFF0000u) {
        std::fprintf(stderr, "shdtree: %s is too large for a text archive\n", path);
        return nullptr;
    }
    SHD_cl_MemoryFileAccess access;
    access.vAttach(bytes.data(), static_cast<uint32_t>(bytes.size()));
    SHD_cl_FileArchive archive(&access, true);
    if (!archive.bIsValid()) {
        std::fprintf(stderr, "shdtree: %s is not a text archive\n", path);
        return nullptr;
    }
    SHD_st_ShaderTreeSet* set = SHD_fn_pstNewShaderTreeSet();
    if (!SHD_fn_bReadShaderTreeSetText(set, archive)) {
        std::fprintf(stderr, "shdtree: %s does not hold a readable shader-tree set\n", path);
        set->m_uwRefCount = 1;
        SHD_fn_vReleaseShaderTreeSet(set);
        return nullptr;
    }
    return set;
}

SHD_st_ShaderTreeSet* shdtree_readRecord(const std::vector<uint8_t>& bytes, const char* path) {
    LOA_cl_Record reader = LOA_fn_oRecordOfBytes(bytes.data(), uint32_t(bytes.size()), path);
    SHD_st_ShaderTreeSet* set = SHD_fn_pstReadShaderTreeSet(reader, 0xFFFFFFFFu);
    if (!set) std::fprintf(stderr, "shdtree: %s does not hold a readable shader-tree set record\n", path);
    return set;
}

void shdtree_release(SHD_st_ShaderTreeSet* set) {
    set->m_uwRefCount = 1;
    SHD_fn_vReleaseShaderTreeSet(set);
}

int shdtree_pack(const char* in, const char* out) {
    std::vector<uint8_t> bytes;
    if (!shdtree_readFile(in, &bytes)) return 1;
    SHD_st_ShaderTreeSet* set = shdtree_readText(bytes, in);
    if (!set) return 1;
    const std::vector<uint8_t> record = shaderwriters::treeSetRecord(shaderwriters::fromEngine(*set));
    shdtree_release(set);
    std::FILE* file = CRT_fopen(out, "wb");
    if (!file) {
        std::fprintf(stderr, "shdtree: cannot create %s\n", out);
        return 1;
    }
    const bool written = std::fwrite(record.data(), 1, record.size(), file) == record.size();
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "shdtree: cannot write %s\n", out);
        return 1;
    }
    return 0;
}

int shdtree_dump(const char* path) {
    std::vector<uint8_t> bytes;
    if (!shdtree_readFile(path, &bytes)) return 1;
    SHD_st_ShaderTreeSet* set = shdtree_isText(bytes) ? shdtree_readText(bytes, path) : shdtree_readRecord(bytes, path);
    if (!set) return 1;
    const std::string text = shaderwriters::treeSetText(shaderwriters::fromEngine(*set));
    shdtree_release(set);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

SHD_st_ShaderTreeSet* shdtree_readSet(const char* path) {
    std::vector<uint8_t> bytes;
    if (!shdtree_readFile(path, &bytes)) return nullptr;
    return shdtree_isText(bytes) ? shdtree_readText(bytes, path) : shdtree_readRecord(bytes, path);
}

// The eight variants of level 0 for a draw with one light; the texts, or
// null (with a message) when the set cannot be read or generated.
SHD_st_TreeTexts* shdtree_generate(const char* path) {
    SHD_st_ShaderTreeSet* set = shdtree_readSet(path);
    if (!set) return nullptr;
    GFX_st_DrawState draw{};
    draw.m_ucLightCount = 1;
    SHD_st_VertexInputList inputs;
    SHD_fn_vTreeVertexInputs(&draw, &inputs);
    uint32_t pass[2] = {0, 0};
    SHD_st_TreeTexts* texts = SHD_fn_pstAllocTreeTexts();
    const bool generated = SHD_fn_bGenerateTreeVariants(&set->m_astTrees[0], texts, &inputs.m_ulCount, &draw, pass);
    shdtree_release(set);
    if (!generated) {
        std::fprintf(stderr, "shdtree: %s: a node of level 0 cannot be generated\n", path);
        SHD_fn_vFreeTreeTexts(texts);
        return nullptr;
    }
    return texts;
}

bool shdtree_parseNumber(const char* text, uint32_t low, uint32_t high, uint32_t* out) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (!*text || *end || value < low || value > high) return false;
    *out = static_cast<uint32_t>(value);
    return true;
}

int shdtree_hlsl(const char* path, const char* variantText) {
    uint32_t variant = 0;
    if (variantText && !shdtree_parseNumber(variantText, 0, SHD_k_VariantCount - 1, &variant))
        return shdtree_usage((std::string("variant ") + variantText + " is not 0 to 7").c_str());
    SHD_st_TreeTexts* texts = shdtree_generate(path);
    if (!texts) return 1;
    std::printf("// ---- vertex shader, variant %u ----\n%s\n// ---- pixel shader, variant %u ----\n%s", variant,
                texts->m_aszVs[variant], variant, texts->m_aszPs[variant]);
    SHD_fn_vFreeTreeTexts(texts);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// The compiler's first message line, or an empty text.
std::string shdtree_firstLine(ID3DXBuffer* errors) {
    if (!errors) return std::string();
    const char* text = static_cast<const char*>(errors->GetBufferPointer());
    std::string line(text, strnlen(text, errors->GetBufferSize()));
    const size_t end = line.find('\n');
    return end == std::string::npos ? line : line.substr(0, end);
}

bool shdtree_compileOne(const char* text, const char* entry, const char* profile, const D3DXMACRO* macros,
                        std::string* message, ID3DXInclude* include = nullptr) {
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    // The flags the engine compiles with (GDRV_fn_pCompileShader).
    const DWORD flags = D3DXSHADER_PACKMATRIX_COLUMNMAJOR | D3DXSHADER_USE_LEGACY_D3DX9_31_DLL;
    const HRESULT hr = D3DXCompileShader(text, static_cast<UINT>(std::strlen(text)), macros, include, entry, profile, flags,
                                         &code, &errors, nullptr);
    if (FAILED(hr)) *message = shdtree_firstLine(errors);
    if (code) code->Release();
    if (errors) errors->Release();
    return SUCCEEDED(hr);
}

int shdtree_compile(const char* path) {
    SHD_st_TreeTexts* texts = shdtree_generate(path);
    if (!texts) return 1;
    GFX_st_DrawState draw{};
    draw.m_ucLightCount = 1;
    SHD_st_TreeMacros macros;
    SHD_fn_vTreeMacros(&draw, &macros);
    bool all = true;
    for (uint32_t v = 0; v < SHD_k_VariantCount; ++v) {
        std::string message;
        const bool ok = shdtree_compileOne(texts->m_aszVs[v], "VertexShader_Main", "vs_3_0", macros.m_astMacros, &message) &&
                        shdtree_compileOne(texts->m_aszPs[v], "PixelShader_Main", "ps_3_0", macros.m_astMacros, &message);
        if (ok) std::printf("variant %u: ok\n", v);
        else std::printf("variant %u: failed: %s\n", v, message.c_str());
        all = all && ok;
    }
    SHD_fn_vFreeTreeTexts(texts);
    return (std::fflush(stdout) == 0 && all) ? 0 : 1;
}

int shdtree_builtin(const char* numberText) {
    uint32_t number = 0;
    if (!shdtree_parseNumber(numberText, 1, SHD_k_BuiltinTreeCount, &number))
        return shdtree_usage((std::string("built-in graph ") + numberText + " is not 1 to " +
                              std::to_string(SHD_k_BuiltinTreeCount)).c_str());
    SHD_st_ShaderTreeSet* set = SHD_fn_pstNewShaderTreeSet();
    SHD_fn_bBuildBuiltinTree(number, &set->m_astTrees[0]);
    const std::string text = shaderwriters::treeSetText(shaderwriters::fromEngine(*set));
    shdtree_release(set);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// Whether the compiler refused the text only for needing more constant
// registers than the profile offers.
bool shdtree_beyondRegisters(const std::string& message) {
    return message.find("error X5608: the constants need ") != std::string::npos;
}

int shdtree_post() {
    bool all = true;
    std::string beyond;  // the shaders past ps_2_a's registers
    for (const GDRV_st_PostShaderSource& source : GDRV_g_astPostShaderSources) {
        std::string message;
        bool ok = false;
        if (source.m_lNumber == GDRV_C_PostVertexShaderNumber) {
            ok = shdtree_compileOne(source.m_szText, "VertexShader_Main", "vs_2_0", nullptr, &message);
            if (ok) std::printf("vertex shader: ok\n");
            else std::printf("vertex shader: %s\n", message.c_str());
        } else {
            const char* profile = "ps_3_0";
            ok = shdtree_compileOne(source.m_szText, "PixelShader_Main", profile, nullptr, &message);
            if (ok) {
                profile = "ps_2_a";
                if (!shdtree_compileOne(source.m_szText, "PixelShader_Main", profile, nullptr, &message)) {
                    // Compiled for shader model 3 and too large for ps_2_a:
                    // a limit of the smaller profile, not a fault of the text.
                    if (shdtree_beyondRegisters(message)) {
                        std::printf("shader %d: ok for ps_3_0; note: %s: %s\n", source.m_lNumber, profile,
                                    message.c_str());
                        beyond += (beyond.empty() ? "" : ", ") + std::to_string(source.m_lNumber);
                        continue;
                    }
                    ok = false;
                }
            }
            if (ok) std::printf("shader %d: ok\n", source.m_lNumber);
            else std::printf("shader %d: %s: %s\n", source.m_lNumber, profile, message.c_str());
        }
        all = all && ok;
    }
    if (!beyond.empty())
        std::printf("note: shaders %s need more constant registers than ps_2_a offers; they compile for ps_3_0\n",
                    beyond.c_str());
    return (std::fflush(stdout) == 0 && all) ? 0 : 1;
}

// The particle shader variants of the keys (default: the tests' table), with
// the engine's macros and its include library, for vs_3_0 and ps_3_0.
int shdtree_particles(int count, char** keyTexts) {
    std::vector<uint32_t> keys;
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(keyTexts[i], &end, 16);
        if (!*keyTexts[i] || *end || value > 0xFFFFFFFFul)
            return shdtree_usage((std::string(keyTexts[i]) + " is not a hexadecimal key").c_str());
        keys.push_back(static_cast<uint32_t>(value));
    }
    if (keys.empty()) keys = particlekeys::twoFeatureKeys();
    const void* data = nullptr;
    UINT bytes = 0;
    if (GDRV_fn_lOpenEmbeddedInclude("Particles/Particles.hlsl", &data, &bytes) != 0 || !data) {
        std::fprintf(stderr, "shdtree: the program holds no particle shader text\n");
        return 1;
    }
    const std::string text(static_cast<const char*>(data), bytes);
    nD3d9::GDRV_cl_IncluderHandlerExtern include;
    bool all = true;
    for (uint32_t key : keys) {
        D3DXMACRO macros[PAR_k_MacroRoom] = {};
        PAR_fn_vBuildShaderMacros(macros, key);
        std::string message;
        const bool ok =
            shdtree_compileOne(text.c_str(), "VertexShader_Main", "vs_3_0", macros, &message, &include) &&
            shdtree_compileOne(text.c_str(), "PixelShader_Main", "ps_3_0", macros, &message, &include);
        if (ok) std::printf("0x%08x: ok\n", key);
        else std::printf("0x%08x: %s\n", key, message.c_str());
        all = all && ok;
    }
    return (std::fflush(stdout) == 0 && all) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // The texts are generated and compiled for shader model 3, as the
    // default adapter offers it.
    GDRV_g_ulVertexShaderProfile = 5;
    GDRV_g_ulPixelShaderProfile = 13;
    if (toolio::asksForHelp(argc, argv)) return toolio::printHelp(shdtree_kUsage);
    if (argc < 2) return shdtree_usage();
    const std::string command = argv[1];
    if (command == "pack") return argc == 4 ? shdtree_pack(argv[2], argv[3]) : shdtree_usage("pack takes IN and OUT");
    if (command == "dump") return argc == 3 ? shdtree_dump(argv[2]) : shdtree_usage("dump takes one FILE");
    if (command == "hlsl")
        return argc == 3 || argc == 4 ? shdtree_hlsl(argv[2], argc == 4 ? argv[3] : nullptr)
                                      : shdtree_usage("hlsl takes a FILE and a variant if wanted");
    if (command == "compile") return argc == 3 ? shdtree_compile(argv[2]) : shdtree_usage("compile takes one FILE");
    if (command == "builtin") return argc == 3 ? shdtree_builtin(argv[2]) : shdtree_usage("builtin takes one number");
    if (command == "post") return argc == 2 ? shdtree_post() : shdtree_usage("post takes no argument");
    if (command == "particles") return shdtree_particles(argc - 2, argv + 2);
    return shdtree_usage(("unknown command \"" + command + "\"").c_str());
}
