#pragma once
// Shader compilation services of the driver: the HLSL include handler and
// its embedded library, the table of shader profiles, the two compile calls
// with their error codes, the assembled pass-through pixel shader, and the
// optional texture-compression library.
#include <cstdint>

#include "platform/d3d9/d3d9_api.h"

// ---- Includes ---------------------------------------------------------------------------------------
// The library of HLSL texts built into the program, searched in this order:
// PsGlobal, PsGlobal_1_1, PsGlobal_2_0, VsGlobal, VsGlobal_1_1, VsGlobal_2_0,
// ShaderIO, ShaderIO_1_1, ShaderIO_2_0, Transform, BasicLighting,
// PsLighting, VsLighting, main_vs, main_ps, Particles, SimpleShaders. Each
// text is the file of that base name under engine/rendering/hlsl/,
// embedded when the program is built; an entry whose file is not in the
// tree has no text and matches no name.
struct GDRV_st_EmbeddedInclude {
    const char* m_szName;
    const char* m_szText;  // null when the file is missing
    uint32_t m_ulLength;   // bytes of the text
};
constexpr uint32_t GDRV_C_EmbeddedIncludeCount = 17;
extern const GDRV_st_EmbeddedInclude GDRV_g_astEmbeddedIncludes[GDRV_C_EmbeddedIncludeCount];

// Looks a file name up in the embedded library: its base name (after the
// last '/', else after the last '\', cut at the first '.') is compared with
// the first characters of each entry's name; the first match gives its text
// and length. D3DERR_NOTFOUND when nothing matches (an empty base name
// matches nothing).
long GDRV_fn_lOpenEmbeddedInclude(const char* szFileName, const void** ppData, UINT* pulBytes);

namespace nD3d9 {
// Serves the compiler's includes: local includes are read from the shader
// source folder "..\GraphicDRiVer\HLSL\" (names beginning with ".." from its
// VS folder) into engine memory, or else taken from the embedded library.
// A name that leads out of the shader source folder is not looked for on
// disk. System includes are refused with E_INVALIDARG. No state of its own.
class GDRV_cl_IncluderHandlerExtern : public ID3DXInclude {
public:
    HRESULT Open(D3DXINCLUDE_TYPE eIncludeType, const char* szFileName, const void* pParentData,
                 const void** ppData, UINT* pulBytes) override;
    // An embedded text is left as it is; a text read from disk is freed.
    HRESULT Close(const void* pData) override;
    virtual ~GDRV_cl_IncluderHandlerExtern() = default;
};
}  // namespace nD3d9

// Profile texts by the indices GDRV_g_ulVertexShaderProfile and
// GDRV_g_ulPixelShaderProfile hold. Indices 2 and 8 name console profiles
// that the desktop device never selects.
constexpr uint32_t GDRV_C_ProfileCount = 15;
extern const char* const GDRV_k_ProfileNames[GDRV_C_ProfileCount];

// ---- Compiling --------------------------------------------------------------------------------------
// Error codes of the compile calls, from the number after "error X" in the
// compiler's messages.
constexpr int32_t GDRV_C_CompileErrorOpen = -97;       // 1507, from a file
constexpr int32_t GDRV_C_CompileErrorSubscript = -98;  // 3018
constexpr int32_t GDRV_C_CompileErrorRegisters = -99;  // 5608
constexpr int32_t GDRV_C_CompileErrorOther = -100;

// Compiles HLSL text for an entry point with the profile at that index (an
// index past the table counts as 0), with the driver's include handler and
// the flags D3DXSHADER_PACKMATRIX_COLUMNMAJOR | D3DXSHADER_USE_LEGACY_D3DX9_31_DLL.
// Returns the code buffer, or null. On failure with messages, *plErrorCode
// becomes -98 for error 3018, -99 for 5608, -100 for any other number and 0
// when the messages hold no "error X"; on failure without messages and on
// success it is left as it is. The messages (warnings on success) go to
// *ppoErrors when asked for, else they are released. Both outputs may be null.
ID3DXBuffer* GDRV_fn_pCompileShader(const char* szSource, uint32_t ulLength, const D3DXMACRO* pstMacros,
                                    const char* szEntryPoint, uint32_t ulProfile, int32_t* plErrorCode,
                                    ID3DXBuffer** ppoErrors);
// The same for a file (looked for on disk, else in the embedded library).
// On success *plErrorCode becomes 0; on failure with messages -97 for error
// 1507, -98 for 3018, -99 for 5608 and -100 otherwise. The messages are
// always released.
ID3DXBuffer* GDRV_fn_pCompileShaderFromFile(const char* szFileName, const D3DXMACRO* pstMacros,
                                            const char* szEntryPoint, uint32_t ulProfile, int32_t* plErrorCode);

// ---- Other shader services ----------------------------------------------------------------------------
// "ps_1_1\nmov r0, v0\n" assembled (no macros, no include handler, flags 0):
// the code buffer, or null when assembly fails.
ID3DXBuffer* GDRV_fn_pAssemblePassThroughShader();

// ---- The texture-compression library --------------------------------------------------------------------
// The texture-compression library "GRZforPC.dll", looked for in the
// program's folder only. Loading when it is loaded already does nothing; a
// missing library leaves every export null and is no error.
void GDRV_fn_vLoadCompressionDLL();
// Frees the library when loaded and forgets it and its exports.
void GDRV_fn_vUnloadCompressionDLL();
// True when the library is loaded and all four exports were found.
bool GDRV_fn_bCompressionDLLComplete();

// The library's surface conversions: width, height, address of the
// destination bits, out count, device class, source data, pitch, data class.
typedef bool (*GDRV_tdpfnCompressSurface)(unsigned int, unsigned int, void**, unsigned int*, int, const void*,
                                          unsigned int, int);
// Looks up the two surface conversions in the loaded library (null when it
// is not loaded or lacks them).
void GDRV_fn_vResolveCompressionFunctions();
// True when both conversions were found.
bool GDRV_fn_bCompressionDLLReady();
// Calls the conversion from the library's layout with its eight arguments in
// order and returns its result; false when it is absent.
bool GDRV_fn_bDecodeDLLSurface(unsigned int ulWidth, unsigned int ulHeight, void** ppvBits, unsigned int* pulCount,
                               int lDeviceClass, const void* pvSource, unsigned int ulPitch, int lDataClass);
