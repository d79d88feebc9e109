/*
 * Compiles shader source, from memory or from a file, through D3DX and hands back the compiled
 * code. The compiler asks an include handler for included text, which is looked for in a shader
 * folder on disk and then in an embedded table; the compiler's messages are boiled down to one
 * error code. A second part loads a helper library at run time and keeps its state in one
 * file-wide structure. Its calls have an order: load, resolve, decode, unload.
 */
#include "engine/rendering/driver/detail/GDRV_ShaderCompile.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/memory/MEM.h"
#include "platform/kernel/kernel_api.h"

// Profiles are passed around as indices into this table, so its order is fixed: the register
// layouts test 3 to 6 for vertex models 2.0 to 3.0 and 10 to 14 for the pixel ones. An entry added
// in the middle would shift those ranges.
const char* const GDRV_k_ProfileNames[GDRV_C_ProfileCount] = {
    "undefined shader version",
    "vs_1_1",
    "xvs.1.1",
    "vs_2_0",
    "vs_2_a",
    "vs_3_0",
    "vs_3_0",
    "ps_1_1",
    "xps.1.1",
    "ps_1_4",
    "ps_2_0",
    "ps_2_a",
    "ps_2_b",
    "ps_3_0",
    "ps_3_0",
};

// ---- Includes ---------------------------------------------------------------------------------------
namespace {

const char kShaderFolder[] = "..\\GraphicDRiVer\\HLSL\\";

// Whether a name, taken inside the shader source folder, stays inside it.
// The names come from shader text, which may come from game data: one that
// is absolute or climbs above the folder is not opened on disk.
bool StaysInShaderFolder(const std::string& relative) {
    if (relative.empty() || relative[0] == '/' || relative[0] == '\\' || relative.find(':') != std::string::npos)
        return false;
    // depth is how far below the shader folder the path stands. "VS\..\PS\a.h" goes 1, 0, 1, 2 and
    // passes; "VS\..\..\a.h" drops to -1 at the second ".." and is refused there, whatever
    // follows.
    int depth = 0;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find_first_of("/\\", start);
        if (end == std::string::npos) end = relative.size();
        const std::string part = relative.substr(start, end - start);
        if (part == "..") {
            if (--depth < 0) return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    // A path that ends at the folder itself, such as "VS\..", names no file and is refused too.
    return depth > 0;
}

bool IsEmbeddedText(const void* data) {
    for (const GDRV_st_EmbeddedInclude& entry : GDRV_g_astEmbeddedIncludes)
        if (entry.m_szText && data == entry.m_szText) return true;
    return false;
}

}  // namespace

// Searches by base name alone, without folders and without anything from the first dot on:
// "VS/Common.v2.h" is looked up as "Common", length 6. The outputs are written only on success,
// and the text still belongs to the table.
long GDRV_fn_lOpenEmbeddedInclude(const char* szFileName, const void** ppData, UINT* pulBytes) {
    if (!szFileName || !ppData || !pulBytes) return E_INVALIDARG;
    const char* base = std::strrchr(szFileName, '/');
    if (!base) base = std::strrchr(szFileName, '\\');
    base = base ? base + 1 : szFileName;
    const char* dot = std::strchr(base, '.');
    const size_t length = dot ? static_cast<size_t>(dot - base) : std::strlen(base);
    // A name ending in a separator has no base name and names no entry.
    if (length == 0) return D3DERR_NOTFOUND;
    for (const GDRV_st_EmbeddedInclude& entry : GDRV_g_astEmbeddedIncludes) {
        if (!entry.m_szText || std::strncmp(entry.m_szName, base, length) != 0) continue;
        *ppData = entry.m_szText;
        *pulBytes = entry.m_ulLength;
        return S_OK;
    }
    return D3DERR_NOTFOUND;
}

namespace nD3d9 {

HRESULT GDRV_cl_IncluderHandlerExtern::Open(D3DXINCLUDE_TYPE eIncludeType, const char* szFileName, const void*,
                                            const void** ppData, UINT* pulBytes) {
    if (!ppData || !pulBytes || eIncludeType != D3DXINC_LOCAL || !szFileName) return E_INVALIDARG;
    std::string relative = szFileName;
    // Such a name is taken relative to the VS folder: "..\PS\a.h" becomes "VS\..\PS\a.h", which
    // the folder check accepts. Without the prefix it would begin by climbing out and be refused.
    if (relative.compare(0, 2, "..") == 0) relative = "VS\\" + relative;
    if (StaysInShaderFolder(relative)) {
        const std::string path = kShaderFolder + relative;
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            const DWORD size = GetFileSize(file, nullptr);
            // An empty file still gets one byte, so that the null test below does not take it for
            // a failure.
            void* buffer = size == INVALID_FILE_SIZE ? nullptr : MEM_fn_pvAlloc(size ? size : 1);
            DWORD read = 0;
            const bool whole = buffer && (size == 0 || (ReadFile(file, buffer, size, &read, nullptr) && read == size));
            CloseHandle(file);
            if (whole) {
                *ppData = buffer;
                *pulBytes = size;
                return S_OK;
            }
            // A file that was opened but not read whole is an error; the embedded text does not
            // replace it.
            if (buffer) MEM_fn_vFree(buffer);
            *ppData = nullptr;
            *pulBytes = 0;
            return E_FAIL;
        }
    }
    return GDRV_fn_lOpenEmbeddedInclude(szFileName, ppData, pulBytes);
}

// Text from the table is told apart by its address and left alone; buffers that Open allocated are
// freed.
HRESULT GDRV_cl_IncluderHandlerExtern::Close(const void* pData) {
    if (pData && !IsEmbeddedText(pData)) MEM_fn_vFree(const_cast<void*>(pData));
    return S_OK;
}

}  // namespace nD3d9

// ---- Compiling --------------------------------------------------------------------------------------
namespace {

constexpr DWORD kCompileFlags = D3DXSHADER_PACKMATRIX_COLUMNMAJOR | D3DXSHADER_USE_LEGACY_D3DX9_31_DLL;

const char* ProfileText(uint32_t index) {
    return GDRV_k_ProfileNames[index < GDRV_C_ProfileCount ? index : 0];
}

// The number after the first "error X" of the messages; -1 when there is none.
long ErrorNumber(ID3DXBuffer* messages) {
    const char* text = static_cast<const char*>(messages->GetBufferPointer());
    const DWORD size = messages->GetBufferSize();
    if (!text || size == 0) return -1;
    const std::string all(text, strnlen(text, size));
    const size_t at = all.find("error X");
    if (at == std::string::npos) return -1;
    // Seven is the length of "error X": from "error X3018: ..." strtol reads 3018 and stops at the
    // colon.
    return std::strtol(all.c_str() + at + 7, nullptr, 10);
}

// Compiling from a file has two cases of its own: a failure without a number still yields an error
// code, and 1507 is reported as a failed open. From memory these give 0 and the general code.
int32_t ErrorCode(long number, bool fromFile) {
    if (number < 0) return fromFile ? GDRV_C_CompileErrorOther : 0;
    switch (number) {
        case 1507: return fromFile ? GDRV_C_CompileErrorOpen : GDRV_C_CompileErrorOther;
        case 3018: return GDRV_C_CompileErrorSubscript;
        case 5608: return GDRV_C_CompileErrorRegisters;
        default: return GDRV_C_CompileErrorOther;
    }
}

}  // namespace

// The caller owns the returned code, and the messages too if it passed ppoErrors. *plErrorCode is
// written only when the compile fails with messages; otherwise it keeps the value it had.
ID3DXBuffer* GDRV_fn_pCompileShader(const char* szSource, uint32_t ulLength, const D3DXMACRO* pstMacros,
                                    const char* szEntryPoint, uint32_t ulProfile, int32_t* plErrorCode,
                                    ID3DXBuffer** ppoErrors) {
    if (ppoErrors) *ppoErrors = nullptr;
    nD3d9::GDRV_cl_IncluderHandlerExtern includer;
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* messages = nullptr;
    const HRESULT hr = D3DXCompileShader(szSource, ulLength, pstMacros, &includer, szEntryPoint,
                                         ProfileText(ulProfile), kCompileFlags, &code, &messages, nullptr);
    if (FAILED(hr)) {
        if (code) code->Release();
        code = nullptr;
        if (messages && plErrorCode) *plErrorCode = ErrorCode(ErrorNumber(messages), false);
    }
    // A successful compile can bring messages too, as warnings, so they are dealt with outside the
    // failure branch.
    if (messages) {
        if (ppoErrors)
            *ppoErrors = messages;
        else
            messages->Release();
    }
    return code;
}

// Unlike the compile from memory, success writes 0 to *plErrorCode, and the messages are released
// here once their number has been taken.
ID3DXBuffer* GDRV_fn_pCompileShaderFromFile(const char* szFileName, const D3DXMACRO* pstMacros,
                                            const char* szEntryPoint, uint32_t ulProfile, int32_t* plErrorCode) {
    nD3d9::GDRV_cl_IncluderHandlerExtern includer;
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* messages = nullptr;
    const HRESULT hr = D3DXCompileShaderFromFileA(szFileName, pstMacros, &includer, szEntryPoint,
                                                  ProfileText(ulProfile), kCompileFlags, &code, &messages, nullptr);
    if (FAILED(hr)) {
        if (code) code->Release();
        code = nullptr;
        if (messages && plErrorCode) *plErrorCode = ErrorCode(ErrorNumber(messages), true);
    } else if (plErrorCode) {
        *plErrorCode = 0;
    }
    if (messages) messages->Release();
    return code;
}

// ---- Other shader services ----------------------------------------------------------------------------
ID3DXBuffer* GDRV_fn_pAssemblePassThroughShader() {
    static const char kPassThrough[] = "ps_1_1\nmov r0, v0\n";
    ID3DXBuffer* code = nullptr;
    if (FAILED(D3DXAssembleShader(kPassThrough, sizeof kPassThrough - 1, nullptr, nullptr, 0, &code, nullptr)))
        return nullptr;
    return code;
}

namespace {

// The library's exports by their decorated names, as it was built.
const char* const kCompressionExports[4] = {
    "?DLL_b_XGCompressSurfaceFromXenon@@YA_NIIPAPAXPAIHPBXIH@Z",
    "?DLL_b_XGCompressSurfaceToXenon@@YA_NIIPAPAXPAIHPBXIH@Z",
    "?XEN_bCompileHLSLShader@@YA_NPAPAKPAKP6APAXI@ZPBDK3PBX31@Z",
    "?XEN_bCompileAsmShader@@YAHPAPAKPAKP6APAXI@ZPBDKPBX1@Z",
};

// The addresses in exports follow the order of kCompressionExports and serve the completeness
// check. The two typed pointers are set apart from them, by the resolve step, and are the ones
// used for calls.
struct CompressionLibrary {
    HMODULE module = nullptr;
    FARPROC exports[4] = {};
    GDRV_tdpfnCompressSurface fromLibraryLayout = nullptr;
    GDRV_tdpfnCompressSurface toLibraryLayout = nullptr;
};
CompressionLibrary g_compression;

}  // namespace

void GDRV_fn_vLoadCompressionDLL() {
    if (g_compression.module) return;
    // LoadLibraryA of the kernel layer looks in the program's folder only.
    g_compression.module = LoadLibraryA("GRZforPC.dll");
    if (!g_compression.module) return;
    for (int i = 0; i < 4; ++i) g_compression.exports[i] = GetProcAddress(g_compression.module, kCompressionExports[i]);
}

void GDRV_fn_vUnloadCompressionDLL() {
    if (g_compression.module) FreeLibrary(g_compression.module);
    // The reset also clears the function pointers, which would otherwise point into unloaded code.
    g_compression = CompressionLibrary{};
}

bool GDRV_fn_bCompressionDLLComplete() {
    if (!g_compression.module) return false;
    for (FARPROC address : g_compression.exports)
        if (!address) return false;
    return true;
}

// Loading alone leaves both pointers null and the ready test false, so this has to follow it.
// Clearing them first means that a call without a library leaves no old address behind.
void GDRV_fn_vResolveCompressionFunctions() {
    g_compression.fromLibraryLayout = nullptr;
    g_compression.toLibraryLayout = nullptr;
    if (!g_compression.module) return;
    g_compression.fromLibraryLayout =
        reinterpret_cast<GDRV_tdpfnCompressSurface>(GetProcAddress(g_compression.module, kCompressionExports[0]));
    g_compression.toLibraryLayout =
        reinterpret_cast<GDRV_tdpfnCompressSurface>(GetProcAddress(g_compression.module, kCompressionExports[1]));
}

bool GDRV_fn_bCompressionDLLReady() { return g_compression.fromLibraryLayout && g_compression.toLibraryLayout; }

bool GDRV_fn_bDecodeDLLSurface(unsigned int ulWidth, unsigned int ulHeight, void** ppvBits, unsigned int* pulCount,
                               int lDeviceClass, const void* pvSource, unsigned int ulPitch, int lDataClass) {
    if (!g_compression.fromLibraryLayout) return false;
    return g_compression.fromLibraryLayout(ulWidth, ulHeight, ppvBits, pulCount, lDeviceClass, pvSource, ulPitch,
                                           lDataClass);
}
